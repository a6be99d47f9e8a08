// The indirect call trace (MK_CALLTRACE): from the moment the game opens a
// file whose path holds the switch's text, every guest function below
// 0x200000 reached through an indirect call is written once, with the
// milliseconds since that moment, to "calltrace.txt" in the current folder.
#pragma once
#include <cstdint>

// One indirect call's target, from any thread that runs guest code.
void mk_calltrace(uint32_t address);

// The path redirect's check on every file open: starts the trace (once)
// when MK_CALLTRACE is set and `path` contains its text.
void mk_calltrace_start(const char* path);

// Tests only: no trace, no map, the file closed.
void call_trace_reset();
