// Winsock 2.2, started once per process for every socket of the platform
// layer; false when it would not start.
#pragma once

bool plat_winsock_started();
