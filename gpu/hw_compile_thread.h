// The background thread that compiles translated vertex programs and
// specialised pixel shaders. It wakes on g_hwvp_ev (at most every 100 ms),
// claims each waiting entry by an exchange of its claim flag and compiles it.
// The program never joins it; tests stop it.
#pragma once

struct replay_counters;

// Starts the thread (once); false when it cannot be made.
bool hw_compile_thread_start();
// One pass over the waiting entries (what the thread does when it wakes).
void hw_compile_pass();
// Tests: stops the thread and waits until it has left its loop.
void hw_compile_thread_stop_for_tests();

// The shader figures of the replay report: compiled and failed programs and
// combiner shaders, lookups served by a specialised or the generic shader.
void hw_shader_counters(replay_counters* out);
