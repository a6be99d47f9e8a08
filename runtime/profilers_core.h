// Inside the sampling profilers: the count tables, the game-thread profiler,
// the all-thread profiler and their reports. Sampling, counting and reporting
// are separate steps so the counting and the reports can be driven from
// recorded samples.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/thread_sampling.h"

// --- shared ------------------------------------------------------------------

// One slot of an open-addressed count table; a zero count marks it empty.
struct prof_slot {
    uint64_t key;
    uint32_t count;
};

enum : unsigned {
    PROF_SLOTS = 4096,
    PROF_PROBES = 64,
};

// The program image as the profilers see it: its first 64 MB.
constexpr uint64_t PROF_IMAGE_SPAN = 64ull << 20;

// Counts `key` once. The first slot is ((key >> shift) * 2481) & 0xFFF in
// 16-bit arithmetic; the following slots are tried in order (wrapping) up to
// 64 in all. Returns false when all 64 hold other keys (the sample is lost).
bool prof_table_add(prof_slot* table, uint64_t key, unsigned shift);
// The non-empty slots, highest count first (ties: lower key first); `out`
// holds PROF_SLOTS entries. Returns how many were written.
size_t prof_table_sorted(const prof_slot* table, prof_slot* out);

// Whether `address` lies in the program image (base ... base + 64 MB).
bool prof_in_image(uint64_t address);
// The program's code section, or the image's first 64 MB when none is known.
void prof_code_range(uint64_t* lo, uint64_t* hi);

// The host services the profilers use; tests put recorded ones in.
struct prof_host {
    size_t (*list_threads)(uint32_t* ids, size_t max);
    plat_sample_target* (*open)(uint32_t tid);
    bool (*sample)(plat_sample_target* target, uint8_t* stack, uint32_t want, plat_thread_sample* out);
    int (*callers)(const plat_thread_sample& sample, const uint8_t* stack, uint64_t* callers, int max);
    bool (*module_of)(uint64_t address, char* name, size_t name_size, uint64_t* module_base);
    uint32_t (*self_id)();
};
extern prof_host g_prof_host;
prof_host prof_platform_host();

// --- game-thread profiler ----------------------------------------------------

extern prof_slot s_prof[PROF_SLOTS];         // hottest instruction addresses
extern prof_slot s_prof_caller[PROF_SLOTS];  // program addresses that called into other modules
extern plat_sample_target* s_prof_thread_h;  // the thread prof_start was called on

enum : int { PROF_UNWIND_FRAMES = 23 };

// Counts one sample (and, outside the image, its nearest caller inside it).
void prof_count_sample(const plat_thread_sample& sample, const uint8_t* stack);
// "[PROF]" report of both tables, then clears them.
void prof_report(FILE* out);
void prof_thread();

// --- all-thread profiler -----------------------------------------------------

enum : int {
    PA_MAX_THREADS = 48,
    PA_MAX_MODULES = 63,
    PA_MODNAME = 40,  // 39 characters and the terminator
    PA_MAX_AGG = 512,
    PA_MIN_SAMPLES = 200,
    PA_HOT_KEYS = 14,
};

constexpr uint64_t PA_OUTSIDE = 1ull << 63;
constexpr int PA_MODULE_SHIFT = 56;
constexpr uint64_t PA_ADDRESS_MASK = (1ull << 56) - 1;

struct pa_record {
    uint32_t tid;
    plat_sample_target* handle;
    uint32_t samples;
    uint32_t outside;  // samples "in system calls"
    prof_slot slots[PROF_SLOTS];
};
extern pa_record s_pa[PA_MAX_THREADS];
extern int s_pa_n;
extern char s_pa_modname[PA_MAX_MODULES][PA_MODNAME];  // module n is entry n - 1

struct prof_fn {
    uint32_t address;  // relative to the image base
    const char* name;
};
extern const prof_fn* s_fn;
extern uint32_t s_fn_n;
// Sort order of s_fn: unsigned start addresses (qsort comparator).
int fn_cmp(const void* a, const void* b);
// Takes `symbols` as the function table (sorted here); an empty list clears it.
void pa_set_symbols(std::vector<plat_function_symbol> symbols);
// Index in s_fn of the function holding `address` (relative to the image
// base): the greatest start at or below it. -1 when none.
int pa_function_of(uint64_t relative);

// Module number (1 ... 63) of the module holding `address`, registering it on
// first sight; 0 when unknown or when 63 are registered.
int pa_module_number(uint64_t address);
// The count key of one sample; `outside` tells whether it was taken outside
// the program image.
uint64_t pa_sample_key(const plat_thread_sample& sample, const uint8_t* stack, bool* outside);
void pa_count(pa_record& record, uint64_t key, bool outside);
// Adds threads not yet known (other than the caller) until 48 are known.
void pa_discover();
// Samples every known thread once.
void pa_sample_all();
// "[PROFT]"/"[PROFF]" report of every thread with at least 200 samples; their
// counts are cleared.
void pa_report(FILE* out);
void pa_thread();
// Tests only: forgets the registered modules.
void pa_forget_modules_for_tests();

// --- start ---------------------------------------------------------------------

// Tests only: thread starts go to `launch` instead of new threads (null
// restores real threads).
void prof_set_launcher_for_tests(void (*launch)(void (*routine)()));
// Tests only: forgets every table, counter, module, symbol and the host
// substitution (the all-thread records' handles are dropped, not closed).
void prof_reset_for_tests();
