// Sampling profilers and the start of the hang watchdog.
#pragma once

// Process timing set-up and the hang watchdog on the first call; then the
// profiler VAVODO_PROFILE asks for ("all": every thread, any other value: the
// calling thread). Safe to call more than once.
void prof_start();
