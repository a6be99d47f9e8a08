// Functions run once at the program's orderly ends (the game returned, the
// window closed, Exit in the main menu, a console event, return to firmware),
// just before the process ends without exit handlers. Crash reports, abort,
// the hang watchdog and the test-run limit do not run them.
#pragma once

// Adds `fn` to the list (once: a function already listed is not added again),
// from any thread.
// At most 16 functions; a further one is refused with a log line.
void mk_exit_notice_add(void (*fn)());
// Runs the listed functions in the order they were added, once per process:
// later calls do nothing.
void mk_exit_notices_run();

// Tests only: an empty list that runs again.
void mk_exit_notices_reset_for_tests();
