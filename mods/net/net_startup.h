// Netplay's part of the game program's start-up, run once before the game's
// entry point through the start-up's hook word (runtime/startup.h): the
// relaunch armed, the missing-file callback, then frame pacing's start-up.
#pragma once

void mk_net_startup();
