// Entry points of neighbouring subsystems that are not built yet. Each has a
// small stand-in body in placeholders.cpp (same name, same contract as far as
// the runtime relies on it); the stand-in is deleted when its owner lands.
#pragma once
#include <cstdint>

#include "runtime/dispatch.h"

// Call tracer of the game fixes: records only, never changes a lookup.
void mk_calltrace(uint32_t address);
// Write watches: armed at the end of the address-space layout.
void xbox_WatchInit();
// NV2A acknowledge thread body, started by the layout when the aperture exists.
void nv2a_ack_thread();

// Overrides named by the manual lookup table whose owners are not built yet.
void sub_0001B580();
void sub_0001B740();
void sub_0004E890();
void sub_0008FB60();
void sub_000CC9C0();
void sub_000CCA50();
void sub_000CF450();
void sub_000E3350();
void sub_000E3AF0();
void sub_000E6080();
void sub_000E60B0();
void sub_000E6AC0();
void sub_00117AD0();
void sub_0011A710();
void sub_0011A740();
void sub_0011A8E0();
void sub_0011C522();
void sub_0011DA80();
void sub_0012F10A();
void sub_00134940();
// AC97 bus-master write trap: installs the exception handler that completes a
// channel reset on write (1 on success); disarm removes it again.
int xbox_ac97_trap_arm();
void xbox_ac97_trap_disarm();
