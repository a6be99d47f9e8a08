// What the kernel's hardware and memory services ask of the host machine
// itself: its free physical memory and whether a debugger watches.
#pragma once
#include <cstdint>

// Bytes of physical memory the host has free right now. Returns false when
// the host cannot tell.
bool plat_available_physical_memory(uint64_t* bytes);

// Whether a debugger is attached to the process.
bool plat_debugger_attached();
// Stops in the attached debugger; does nothing when none is attached.
void plat_debug_break();
