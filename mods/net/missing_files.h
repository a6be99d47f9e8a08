// Game files this machine lacks: the kernel's file open reports each one it
// cannot find, and netplay logs it and shows it under a banner, so that a
// player sees why the machines play different games. Movies are left out
// (a relaunched game skips them on purpose).
#pragma once

// The kernel's missing-file callback (8-bit host path).
void net_missing_file(const char* host_path);
// Installs net_missing_file as the kernel's missing-file callback; the
// game program's start-up runs it in every run (mods/net/net_startup.h).
void net_missing_hook();
