// Process-level services: clocks, the process environment, exit, message box.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Milliseconds since an arbitrary start (monotonic), like GetTickCount64.
uint64_t plat_tick_ms();
// High-resolution counter and its frequency in counts per second.
uint64_t plat_perf_counter();
uint64_t plat_perf_frequency();
// Wall-clock time in 100-nanosecond units since 1601-01-01 (UTC).
uint64_t plat_system_time_100ns();
// Local time of day, for log line stamps.
struct plat_time_of_day {
    int hour, minute, second, millisecond;
};
plat_time_of_day plat_local_time_of_day();
// The host's id of the calling thread (non-zero).
uint32_t plat_thread_id();
// The calling thread's last system error number (GetLastError, errno), as
// the last failed system call left it: read before any other call.
unsigned long plat_thread_last_error();

// The process environment. Every read and write goes through these two, under
// one lock: a C library setenv racing a getenv on another thread can crash.
// plat_env_get returns a fresh heap copy (malloc) of the value, or null when unset.
char* plat_env_get(const char* name);
// A null value removes the variable.
void plat_env_set(const char* name, const char* value);

// Ends the process at once with `code`: no destructors, no joins. Standard
// output and error are flushed first.
[[noreturn]] void plat_exit_now(int code);

// An error message box captioned `caption`. On hosts without a desktop it goes
// to standard error as "[caption] text".
void plat_message_box(const char* caption, const char* text);
// Test seam: when set, message boxes go to this function instead.
void plat_set_message_box_hook(void (*hook)(const char* caption, const char* text));

// Opens a file for reading in binary mode. Either "/" or "\\" separates folders;
// on case-sensitive hosts a component that does not exist as written is
// matched without regard to case (the game's files use mixed case).
FILE* plat_fopen_read(const char* path);

// Points standard output and error at `path` (created anew, readable by
// others while open), both unbuffered. Returns 1 on success; on failure the
// streams stay where they were and 0 is returned.
int plat_redirect_stdio(const char* path);
// The same, but a file already at `path` is kept: the streams write after
// its end (it is created when missing).
int plat_redirect_stdio_append(const char* path);
// Writes `n` bytes of `text` to standard error, wherever it points now, as
// one write of the system: a log line stays whole beside other writers.
void plat_stderr_write(const char* text, size_t n);
// Writes `text` to the standard error the process was started with (the
// terminal) once plat_redirect_stdio has sent the streams to the log; before
// that, standard error is still the terminal and nothing is written here.
void plat_console_error(const char* text);
// Keeps the file standard error writes to as the program starts (once; a
// test program's entry point), so that a program about to abort can still
// be heard after standard error was sent elsewhere: a test framework holds
// it in a file of its own while a death test's child runs, and reads that
// file only if the program lives on.
void plat_stderr_keep();
// When standard error now writes to a regular file other than the kept one,
// flushes it, writes `preface` and then the last `limit` bytes of that file
// to the kept one (ending them with a line end if they have none), and
// returns true; false (and nothing written) otherwise.
bool plat_stderr_hand_back(const char* preface, size_t limit);
// The folder separator of this host's own paths.
#ifdef _WIN32
inline constexpr char PLAT_PATH_SEP = '\\';
#else
inline constexpr char PLAT_PATH_SEP = '/';
#endif
