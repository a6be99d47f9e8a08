// Settings and switches reach the code as environment variables, read through
// two caches keyed by the address of the name constant; and the log writer.
#pragma once
#include <cstdio>

// Cached lookups: the first call per name constant reads the environment, later
// calls return the same pointer. Names must be string constants.
const char* mk_getenv(const char* name);
const char* vavodo_cgetenv(const char* name);

// Sets or removes (null value) a process environment variable, under the same
// lock as every read.
void mk_setenv(const char* name, const char* value);

// Tests only: forgets both caches (and the MK_DEBUG flag) so a switch can be
// varied within one test process. Values already handed out stay valid.
void mk_env_reset_for_tests();

int mk_dbg_on();
// printf-style line onto standard error in one write, copied to mk_dbg_tee when set.
void mk_dbg(const char* format, ...) __attribute__((format(printf, 1, 2)));
extern FILE* mk_dbg_tee;
// When set (atomically), each line mk_dbg writes is also handed to it, cut to
// 255 characters (the pad scripts' log anchors). It must not log itself.
extern void (*mk_dbg_watch)(const char* line);

extern char g_game_dir[520];
extern char g_exe_dir[520];
const char* mk_game_dir();
const char* mk_exe_dir();
FILE* mk_game_fopen(const char* name);
FILE* mk_exe_fopen(const char* name);

// Moves the previous log aside and sends standard output and error into
// "marrowgate_log.txt" in `exe_dir`, unbuffered. Returns 1 when redirected.
// A last run's log that cannot be moved aside within a second (another
// program holds it, or the older "marrowgate_log_prev.txt") is kept: the
// streams write after it, from a line that says so.
int mk_log_redirect(const char* exe_dir);
