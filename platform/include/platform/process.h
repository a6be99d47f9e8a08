// Process-level hooks of the game program's start-up: the console control
// handler, the per-thread start hook, the start address of a new thread, the
// symbol helper used by crash reports, and starting processes (another
// program, or this one again).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Console events as the handler receives them.
enum : unsigned long {
    PLAT_CONSOLE_CTRL_C = 0,
    PLAT_CONSOLE_CLOSE = 2,
    PLAT_CONSOLE_SHUTDOWN = 6,
};

// Installs `handler` for console events: Ctrl+C, Ctrl+Break, closing the
// console window, log-off and shutdown on Windows; SIGINT (Ctrl+C), SIGHUP
// (the terminal went away, reported as a close) and SIGTERM (reported as a
// shutdown) on Linux. A non-zero result means the event was handled.
void plat_set_console_ctrl_handler(int (*handler)(unsigned long event));

// Thread start and stop notifications from the loader, delivered on the new
// (or ending) thread before its start routine runs. `reason` is 2 for a thread
// start, 3 for its end. Windows calls the hook from a thread-local-storage
// callback registered in the program image; Linux has no such loader hook and
// never calls it.
enum : unsigned long {
    PLAT_THREAD_ATTACH = 2,
    PLAT_THREAD_DETACH = 3,
};
void plat_set_thread_start_hook(void (*hook)(void* module, unsigned long reason));

// The calling thread's start address as the system recorded it when the
// thread was created. Returns false when it cannot be learnt (always on
// Linux), and for threads made through the C runtime's thread start (such as
// std::thread), whose recorded address is the runtime's trampoline, not the
// routine the thread will run.
bool plat_thread_start_address(uint64_t* address);

// Prepares the symbol helper for symbolised crash reports (undecorated names,
// modules loaded on demand, the process's loaded modules enumerated). Does
// nothing on hosts without one.
void plat_symbols_init();

// Starts `command_line` (UTF-8; the program and its arguments, with double
// quotes around any that hold spaces) as a new process whose working folder
// is `folder`, without waiting for it. True when it was started.
bool plat_process_start(const char* command_line, const char* folder);

// A started process that its starter waits for: plat_process_spawn starts
// `command_line` in `folder` as plat_process_start does and keeps its
// handle (null when it could not be started); plat_process_wait waits at
// most `ms` milliseconds for it to end and, when it has, gives its exit
// code (on Linux a process ended by a signal gives 128 + the signal);
// plat_process_close ends it when it still runs, and every process it
// started that still runs (they stay in its process group, or its job),
// and frees the handle.
// With `processors` (bit n = processor n, within the caller's own) the
// process and every thread it starts run on those processors only; it is
// not started when they cannot be given to it.
struct plat_process;
plat_process* plat_process_spawn(const char* command_line, const char* folder, uint64_t processors = 0);
bool plat_process_wait(plat_process* process, unsigned ms, int* exit_code);
void plat_process_close(plat_process* process);
// Splits a command line as plat_process_start does on hosts that take an
// argument list: white space separates, double quotes group.
std::vector<std::string> plat_split_command_line(const char* command_line);

// Starts this program again: its own file (plat_program_path) with its
// unchanged command line, in the current working folder, with the process
// environment as it is now and no handles but the standard ones. Does not
// wait for it. True when the new process started; else false with the
// system's error number in `error` (when not null).
bool plat_process_restart_self(unsigned long* error);
