// Crash diagnostics and the process's first exception handler: emulated
// register accesses (USB controller, audio processor), crash reports that tie
// the host state back to the guest, the test-run time limit and the guest
// memory probe.
#pragma once
#include <cstdint>

#include "platform/faults.h"

// Puts veh_handler at the front of the exception chain and mk_unhandled as
// the unhandled-exception handler. Called once at start-up.
void mk_diagnostics_install();

// First handler: continues execution after an emulated register access,
// prints a crash report for other access violations and arithmetic faults,
// and otherwise continues the search.
int veh_handler(plat_fault* fault);
// Last word on an exception: one line, then the process ends with code 3
// (unless MK_CRASH_KEEP is set, which leaves it to the system).
int mk_unhandled(plat_fault* fault);
// The shared tail of crash reports: the host symbol of `host_address`, guest
// return addresses on the guest stack, else the recent indirect-call targets
// and raw stack words.
void print_guest_context(uint64_t host_address);

// Host address range of the program's code section: [*lo, *hi). When no
// section is marked as code, the program image's first 64 MB.
void exe_text_range(uint64_t* lo, uint64_t* hi);

// Starts the test-run limit (VAVODO_WATCHDOG_SECS) on a thread of its own.
// Call it from the game thread: the report shows that thread's registers.
void xbox_WatchdogStart();

// Prints the guest words named by VAVODO_PEEK, headed by `label` ("peek" when null).
void xbox_PeekSample(const char* label);
