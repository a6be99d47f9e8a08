// The window in front as the system last told it, kept until one of this
// process's windows hears that the activation changed (input_keys_win32.cpp).
#pragma once
#include <cstdint>

// A window of ours was activated or deactivated, or went away: the next
// question asks the system again. Any thread.
void front_window_changed();

// True for the messages that tell a window of ours the activation changed.
bool front_window_message(uint32_t msg);
