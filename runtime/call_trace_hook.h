// The modifications' indirect call trace: null until a trace starts. The
// indirect-call path hands every target to it (a hook word,
// runtime/hook_word.h: guest threads call it while the game thread sets it).
#pragma once
#include <cstdint>

extern void (*vavodo_calltrace_hook)(uint32_t address);
