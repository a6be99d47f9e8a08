// The game program's start-up and shutdown on the process's main thread, the
// per-thread start hook, the two process-exit handlers that are not crash
// reports, and the main menu's launcher queries.
#pragma once
#include <cstdint>

// Guest address of the translated game's entry point.
inline constexpr uint32_t XBE_ENTRY_POINT_VA = 0x000FB71D;

// The neighbours start-up calls, in the order it calls them. Tests substitute
// fakes to see what was called and when; runtime_default_services() gives the
// real entries.
struct runtime_services {
    void (*setup_paths_and_log)();  // settings file, folders, environment export, log
    void (*symbols_init)();         // the symbol helper for symbolised reports (plat_symbols_init)
    void (*install_diagnostics)();  // first exception handler and unhandled-exception handler
    void* (*apu_init)(uintptr_t memory_base);
    void (*usb_init)();
    void (*kernel_init)();
    void (*path_init)(const char* game_dir, const char* save_dir);
    void (*kernel_bridge_init)();
    void (*watchdog_start)();  // the test-run time limit
    void (*prof_start)();      // profilers and the hang watchdog
    void (*fps_init)();
    void (*lang_init)();
    void (*entry_point)();  // the translated game; returns when the game ends
    int (*replay)(const char* path);
    void (*kernel_shutdown)();
};

// The modifications' set-up run before the entry point (netplay's start-up:
// the missing-file callback and the frame rate): a hook word set by the
// binding of the translated game (vavodo_bind_program), empty in programs
// without it. runtime_default_services() takes it as fps_init.
extern void (*g_fps_init_hook)();

runtime_services runtime_default_services();

// The whole start-up, the game, and the shutdown. `program_dir` is the folder
// holding the settings file, the log and the saves; null takes the folder of
// the program file. Returns the process exit code: 1 when the image cannot be
// loaded, is not the supported release or cannot be laid out, the replay's result in replay mode, 0 after an orderly
// shutdown (MK_EXIT_CLEANUP). Without MK_EXIT_CLEANUP the process ends with
// code 0 inside this call when the game returns.
int runtime_main(const runtime_services& services, const char* program_dir = nullptr);

// The game program takes no arguments: when it was given any, says which and
// what it takes instead, once: in a message box, whose text goes to standard
// error (the terminal) as well. Returns the exit code 2; 0 when there are none.
int runtime_refuse_arguments(int argc, const char* const* argv);

// When the game gave up on a game file it could not find before it showed
// its first screen (runtime_note_missing_game_file), says so as the other
// refused starts do (the file, what to do, a message box) and ends the
// process with code 1. Returns when there was none.
void runtime_refuse_missing_game_file();

// The default entry_point: runs the dispatch table's function at
// XBE_ENTRY_POINT_VA on this thread, or says that the program carries none.
void runtime_dispatch_entry();

// The per-thread start hook (acts on a thread start, PLAT_THREAD_ATTACH only):
// a thread started in the program image, or whose start is unknown, gets a
// 64 KB stack guarantee and, while g_mk_pin_threads is set, the main thread's
// processor only (xbox_MainProcessor).
// Threads started by system libraries keep their settings.
void mk_tls_pin(void* module, unsigned long reason);
// Its decision: whether a thread with this start address is the program's.
bool mk_tls_pin_applies(bool start_known, uint64_t start, uint64_t image_lo, uint64_t image_hi);

// SIGABRT: one line with the guest registers, then exit code 3.
void mk_abort_handler(int signal);
// Console events (Ctrl+C, window closed, log-off, shutdown): one line, then
// exit code 0. Reports the event as handled.
int mk_console_ctrl(unsigned long event);

// The in-game main menu offers no launcher entry.
int mk_launcher_avail();
int mk_launcher_open();
