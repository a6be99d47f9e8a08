// The game-thread profiler: one thread sampled every millisecond, counted by
// instruction address, plus the program's callers of time spent elsewhere.
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/program_image.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/profilers_core.h"

prof_slot s_prof[PROF_SLOTS];
prof_slot s_prof_caller[PROF_SLOTS];
plat_sample_target* s_prof_thread_h;

void prof_count_sample(const plat_thread_sample& sample, const uint8_t* stack) {
    // Every sample is counted here by its exact address, inside the image or not; the shift of 4
    // affects only where the search for a slot starts.
    prof_table_add(s_prof, sample.ip, 4);
    if (prof_in_image(sample.ip)) return;
    uint64_t callers[PROF_UNWIND_FRAMES];
    const int n = g_prof_host.callers(sample, stack, callers, PROF_UNWIND_FRAMES);
    // The search ends at the first caller inside the image, so one sample adds at most one count
    // to s_prof_caller and callers further out are not credited.
    for (int i = 0; i < n; ++i) {
        if (!prof_in_image(callers[i])) continue;
        if (callers[i] != sample.ip) prof_table_add(s_prof_caller, callers[i], 4);
        break;
    }
}

void prof_report(FILE* out) {
    static const char kReplay[] = "VAVODO_REPLAY";
    static prof_slot sorted[PROF_SLOTS];
    const uint64_t base = plat_program_image_info().base;

    size_t n = prof_table_sorted(s_prof, sorted);
    const size_t hot_lines = mk_getenv(kReplay) ? 600 : 25;
    fprintf(out, "[PROF] hottest host RIPs:\n");
    for (size_t i = 0; i < n && i < hot_lines; ++i) {
        char module[260];
        uint64_t module_base = 0;
        if (!g_prof_host.module_of(sorted[i].key, module, sizeof module, &module_base)) {
            strcpy(module, "?");
            // With the base at 0, the offset printed for an unknown module is the full address.
            module_base = 0;
        }
        fprintf(out, "[PROF]   %6u  0x%llX  %s+0x%llX\n", sorted[i].count, static_cast<unsigned long long>(sorted[i].key),
                module, static_cast<unsigned long long>(sorted[i].key - module_base));
    }
    // The same buffer is filled again, so the first list must be fully printed before this call.
    n = prof_table_sorted(s_prof_caller, sorted);
    fprintf(out, "[PROF] exe callers of time spent in DLLs:\n");
    for (size_t i = 0; i < n && i < 15; ++i)
        fprintf(out, "[PROF]   %6u  exe+0x%llX\n", sorted[i].count,
                static_cast<unsigned long long>(sorted[i].key - base));
    // Clearing both tables makes each report cover only the time since the previous one, and frees
    // slots for new addresses.
    memset(s_prof, 0, sizeof s_prof);
    memset(s_prof_caller, 0, sizeof s_prof_caller);
    fflush(out);
}

void prof_thread() {
    // Room for a few frames of a system library; see plat_sample_callers.
    static uint8_t stack[16384];
    uint64_t last_report = mk_tick_ms();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        plat_thread_sample sample;
        // A failed sample ends this profiler for good, and counts gathered since the last report
        // are not printed.
        if (!g_prof_host.sample(s_prof_thread_h, stack, sizeof stack, &sample)) return;
        prof_count_sample(sample, stack);
        const uint64_t now = mk_tick_ms();
        // Checked only after a sample, so reports come slightly more than 20 seconds apart.
        if (now - last_report > 20000) {
            prof_report(stdout);
            last_report = now;
        }
    }
}
