// Entry points of neighbouring subsystems that are not built yet. Each has a
// small stand-in body in placeholders.cpp (same name, same contract as far as
// the runtime relies on it); the stand-in is deleted when its owner lands.
#pragma once
#include <cstdint>

#include "runtime/dispatch.h"

// Call tracer of the game fixes: records only, never changes a lookup.
void mk_calltrace(uint32_t address);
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

// --- start-up and diagnostics neighbours ------------------------------------

// Audio processor: created at start-up from the RAM view's host address.
void* mcpx_apu_init_standalone(uintptr_t memory_base);
extern void* g_apu_state;
// USB host controller emulation: starts when VAVODO_USB is set.
void xbox_OhciInit();
// Graphics replay of a capture file (VAVODO_REPLAY); its result is the exit code.
int nv2a_replay(const char* path);
// Presented frames so far: the hang watchdog's measure of progress.
extern uint32_t g_nv2a_flips;
// Frame clock and languages, set up just before the entry point.
void mk_fps_init();
void mk_lang_init();
// Alternative HUD: its hooks start during the settings export.
void mk_e3hud_init();
// How often the stand-in above ran (tests only).
extern int g_e3hud_init_calls;
// Device-state lines of the hang report (graphics library overrides).
void mk_dump_dev();
// Kernel services the hang report names (built: declared with their owners).
#include "kernel/irql.h"           // xbox_IrqlDumpHolders
#include "kernel/time_services.h"  // xbox_DelayReport
#include "kernel/timer_thread.h"   // g_timer_phase

// --- register-trap neighbours -------------------------------------------------

struct plat_fault;
// Audio processor: emulates one faulting access to its register window.
bool apu_hook_handle_mmio(plat_fault* context, uint64_t host_address, uint32_t guest_address, int is_write);
// USB host controller: whether it traps `address`, and emulating one access there.
int xbox_OhciOwnsAddress(uint32_t address);
int xbox_OhciHandleMmio(plat_fault* context, uint32_t address);
// Test seams: while set, the three stand-ins above answer through them; unset,
// they answer "not handled".
extern bool (*g_apu_mmio_fake)(plat_fault* context, uint64_t host_address, uint32_t guest_address, int is_write);
extern int (*g_ohci_owns_fake)(uint32_t address);
extern int (*g_ohci_mmio_fake)(plat_fault* context, uint32_t address);
