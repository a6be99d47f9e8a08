/*
 * Polls the count of presented frames and writes a report to standard error when it stands still
 * too long. wd_thread owns the wd_state and hands it to wd_tick once per period; wd_tick gathers
 * the clock, the frame count and the test switch, and wd_step decides from those alone what is
 * due. wd_step does no output and reads no clock, so its timing rules can be exercised with chosen
 * times. wd_dump then samples the other threads one after another.
 */
#include "runtime/hang_watchdog.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "gpu/nv2a_exec.h"
#include "kernel/irql.h"
#include "kernel/kernel_binding.h"
#include "kernel/time_services.h"
#include "kernel/timer_thread.h"
#include "platform/program_image.h"
#include "platform/system.h"
#include "platform/thread_sampling.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/profilers_core.h"
#include "runtime/service_threads.h"

void (*g_wd_device_lines)();

wd_state wd_init(uint64_t now_ms) {
    wd_state s;
    // Starting the timers at the current time rather than 0 keeps the first step from seeing a
    // stall as long as the clock's value.
    s.start_ms = now_ms;
    s.last_change_ms = now_ms;
    s.last_dev_ms = now_ms;
    return s;
}

unsigned wd_step(wd_state& s, uint64_t now_ms, uint32_t count, bool test_dump) {
    unsigned action = 0;
    if (now_ms - s.last_dev_ms > WD_DEVICE_EVERY_MS) {
        action |= WD_DEVICE_LINES;
        s.last_dev_ms = now_ms;
    }
    auto dump = [&] {
        action |= WD_DUMP;
        s.dumps++;
        s.last_dump_ms = now_ms;
    };
    // The test dump waits until frames flow and is made only if no other dump came first; it
    // counts towards WD_MAX_DUMPS.
    if (test_dump && !s.test_dump_made && count > 200 && s.dumps == 0) {
        s.test_dump_made = true;
        dump();
    }
    if (count != s.last_count) {
        // A new frame restarts the stall timer but leaves dumps alone, so WD_MAX_DUMPS limits the
        // whole run, not each stall.
        s.last_count = count;
        s.last_change_ms = now_ms;
    } else if (!(action & WD_DUMP)) {
        // With frames flowing and the last change at 10000 ms, the first step after 18000 ms
        // dumps, and a further dump needs at least 30001 ms more. While the count is still 0 the
        // limit is 20000 ms.
        const uint64_t limit = count ? WD_STALL_MS : WD_STALL_BEFORE_FIRST_MS;
        if (now_ms - s.last_change_ms > limit && s.dumps < static_cast<int>(WD_MAX_DUMPS) &&
            (s.dumps == 0 || now_ms - s.last_dump_ms >= WD_DUMP_SPACING_MS))
            dump();
    }
    return action;
}

void wd_tick(wd_state& s) {
    static const char kWdTest[] = "MK_WD_TEST";
    // Relaxed order is enough because only the number is compared; no other data is read on the
    // strength of it.
    const uint32_t count = __atomic_load_n(&g_nv2a_flips, __ATOMIC_RELAXED);
    const unsigned action = wd_step(s, mk_tick_ms(), count, mk_getenv(kWdTest) != nullptr);
    if (action & WD_DEVICE_LINES) {
        if (g_wd_device_lines) g_wd_device_lines();
        xbox_DelayReport();
    }
    if (action & WD_DUMP) wd_dump();
}

void wd_thread() {
    xbox_UnpinServiceThread();
    wd_state s = wd_init(mk_tick_ms());
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(WD_PERIOD_MS));
        wd_tick(s);
    }
}

void wd_dump() {
    // One report at a time; the buffers are the watchdog's own.
    static uint8_t stk[4096];
    static uint32_t ids[1024];

    fprintf(stderr,
            "[HANG] no new frame for a while; where every thread is (map exe+ offsets with the _syms.txt file):\n");
    fprintf(stderr, "[HANG] timer thread phase %d; kernel calls in progress:\n", g_timer_phase);
    xbox_KernelCallsDump();
    xbox_IrqlDumpHolders();

    const plat_program_image& image = plat_program_image_info();
    uint64_t code_lo, code_hi;
    prof_code_range(&code_lo, &code_hi);
    const uint32_t self = plat_thread_id();
    const size_t n = plat_list_threads(ids, sizeof ids / sizeof ids[0]);
    for (size_t i = 0; i < n; ++i) {
        if (ids[i] == self) continue;
        plat_sample_target* t = plat_sample_open(ids[i]);
        if (!t) continue;
        plat_thread_sample s;
        const bool sampled = plat_sample_thread(t, stk, sizeof stk, &s);
        // Closed before the result is tested, so a failed sample releases its target too.
        plat_sample_close(t);
        if (!sampled) continue;

        char module[260];
        uint64_t module_base = 0;
        if (!plat_module_of_address(s.ip, module, sizeof module, &module_base)) {
            // With base 0 the line shows the full address after "?+0x".
            module[0] = '?';
            module[1] = 0;
            module_base = 0;
        }
        fprintf(stderr, "[HANG] thread %lu at %s+0x%llX; exe frames:", static_cast<unsigned long>(ids[i]), module,
                static_cast<unsigned long long>(s.ip - module_base));
        int frames = 0;
        // This is a scan, not an unwind: each aligned 8-byte stack word that falls in the
        // program's code range is printed, up to 12, so leftovers of finished calls can appear
        // among the real return addresses. A partial word at the end is not read: 20 bytes give
        // offsets 0 and 8.
        for (uint32_t off = 0; off + 8 <= s.stack_bytes && frames < 12; off += 8) {
            uint64_t word;
            memcpy(&word, stk + off, 8);
            if (word < code_lo || word >= code_hi) continue;
            fprintf(stderr, " %llX", static_cast<unsigned long long>(word - image.base));
            frames++;
        }
        fprintf(stderr, "\n");
    }
    if (g_wd_device_lines) g_wd_device_lines();
    fflush(stderr);
}
