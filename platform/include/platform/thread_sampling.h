// Looking at other threads of the process from outside: which threads exist,
// where one of them is right now (instruction and stack pointer, a copy of
// the top of its stack), and the process-wide set-up the sampling profilers
// and the hang watchdog want. Used only by diagnostics, never by the game.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Ids of the process's threads (as plat_thread_id gives them), at most `max`
// written to `ids`. Returns how many were written (0 when none can be listed).
size_t plat_list_threads(uint32_t* ids, size_t max);

// A thread that can be sampled. Opened once, kept for as long as wanted.
struct plat_sample_target;

// Opens thread `tid` for sampling. Null when it cannot be opened (gone, or
// no access).
plat_sample_target* plat_sample_open(uint32_t tid);
// A handle of the calling thread that another thread can sample later.
plat_sample_target* plat_sample_open_self();
void plat_sample_close(plat_sample_target* target);
// The id of the thread behind `target`.
uint32_t plat_sample_thread_id(const plat_sample_target* target);

struct plat_thread_sample {
    uint64_t ip;           // instruction pointer
    uint64_t sp;           // stack pointer
    uint64_t fp;           // frame pointer register
    uint32_t stack_bytes;  // bytes of the stack copied from sp
};

// Stops the thread, reads its registers and copies `want` bytes of its stack
// from its stack pointer into `stack` (512 bytes when that many cannot be
// read, none when that fails too), and lets it run again. Nothing is
// allocated and no lock other threads may hold is taken while it is stopped.
// False when the thread could not be stopped or read (it has ended, it is the
// calling thread, or it did not answer in time); `out` is then undefined.
// Samples are taken one at a time across the process.
bool plat_sample_thread(plat_sample_target* target, uint8_t* stack, uint32_t want, plat_thread_sample* out);

// Caller addresses of a sampled thread, innermost first, from the sample and
// its stack copy only (the thread runs on meanwhile). Where the host keeps
// unwind tables they are used, a frame without an entry popping one return
// address; elsewhere the result is the copied stack words that point into the
// program's code. Returns how many of at most `max` were written.
int plat_sample_callers(const plat_thread_sample& sample, const uint8_t* stack, uint64_t* callers, int max);

// Raises the calling thread's priority to the highest normal level. False
// when refused.
bool plat_raise_thread_priority();
// The calling thread's priority as the host ranks it, higher running first
// (the Windows level; the negated nice value on Linux).
int plat_thread_priority();

// Process timing for fine-grained sampling: a 1 ms system timer resolution,
// and no power throttling of the process where the host offers the switch.
// A no-op where the host needs neither.
void plat_process_timing_setup();

// A function symbol of the program file: start address relative to the
// program image's base, and its (linker) name.
struct plat_function_symbol {
    uint32_t address;
    std::string name;
};

// The function symbols of the program file's own symbol table, unsorted.
// Empty when the file carries none or cannot be read.
std::vector<plat_function_symbol> plat_program_function_symbols();
