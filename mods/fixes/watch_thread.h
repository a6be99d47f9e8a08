// The diagnostic watch thread of the extra heroes' developers: a health
// search and freeze, the holders of an animation set, two weapon objects
// word by word, the hero's position, and a timed cycle of the composed
// set's slots. It reads and writes guest memory directly and runs no guest
// code; it stops with the runtime's other threads.
#pragma once
#include <cstdint>

// Starts the thread, once a process (the extra heroes' start-up calls it
// when one of the thread's switches is set).
void mk_watch_start();

// Tests only: one pass of the thread's loop on the calling thread, with the
// thread not running; and every found address, snapshot and timer back to
// their start (the thread stopped first, and startable again).
void watch_pass_for_tests();
void watch_thread_reset();
