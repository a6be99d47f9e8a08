// The time limit of unattended test runs (VAVODO_WATCHDOG_SECS): when the
// game has not exited by then, report where the game thread stands and end
// the process with code 3.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/diagnostics.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/icall_record.h"

static unsigned s_watchdog_secs;
// The game thread's guest registers, read from this thread: esp, then eax,
// ecx, edx, ebx, esi, edi.
static const uint32_t* s_watchdog_esp;
static const uint32_t* s_watchdog_regs[6];
// The game thread's record of indirect calls.
static const vavodo_icall_record* s_watchdog_icalls;

static uint32_t peek_reg(const uint32_t* r) {
    return __atomic_load_n(r, __ATOMIC_RELAXED);
}

static void xbox_watchdog_thread() {
    std::this_thread::sleep_for(std::chrono::seconds(s_watchdog_secs));
    uint32_t esp = peek_reg(s_watchdog_esp);
    fprintf(stderr,
            "[WATCHDOG] no exit after %us; guest esp=0x%08X\n  regs: eax=%08X ecx=%08X edx=%08X ebx=%08X esi=%08X "
            "edi=%08X\n",
            s_watchdog_secs, esp, peek_reg(s_watchdog_regs[0]), peek_reg(s_watchdog_regs[1]),
            peek_reg(s_watchdog_regs[2]), peek_reg(s_watchdog_regs[3]), peek_reg(s_watchdog_regs[4]),
            peek_reg(s_watchdog_regs[5]));
    fprintf(stderr, "  icalls so far: %llu\n",
            static_cast<unsigned long long>(vavodo_icall_total()));
    fprintf(stderr, "  recent ICALL targets:");
    uint32_t recent[VAVODO_ICALL_RING];
    vavodo_icall_recent(s_watchdog_icalls, recent);
    for (uint32_t target : recent) fprintf(stderr, " %08X", target);
    fprintf(stderr, "\n");
    xbox_PeekSample("peek");
    if (g_nv2a_memory)
        fprintf(stderr, "  NV2A USER  PUT=%08X GET=%08X\n  NV2A PFIFO PUT=%08X GET=%08X REF=%08X SUBR=%08X\n",
                rd32(0xFD800040), rd32(0xFD800044), rd32(0xFD003240), rd32(0xFD003244), rd32(0xFD003248),
                rd32(0xFD00324C));
    if (g_memory_base) {
        for (uint32_t i = 0; i < 400; i++) {
            uint64_t at = uint64_t{esp} + 4 * i;
            if (at < XBOX_STACK_VA || at > XBOX_INITIAL_ESP - 1) break;
            fprintf(stderr, "    GS %08X %08X\n", static_cast<uint32_t>(at), rd32(static_cast<uint32_t>(at)));
        }
    }
    fflush(stderr);
    plat_exit_now(3);
}

void xbox_WatchdogStart() {
    static std::atomic<int> s_started;
    const char* text = mk_getenv("VAVODO_WATCHDOG_SECS");
    if (!text) return;
    unsigned long secs = strtoul(text, nullptr, 10);
    if (secs == 0 || secs > 0xFFFFFFFFul || s_started.exchange(1)) return;
    s_watchdog_secs = static_cast<unsigned>(secs);
    s_watchdog_esp = &g_esp;
    s_watchdog_regs[0] = &g_eax;
    s_watchdog_regs[1] = &g_ecx;
    s_watchdog_regs[2] = &g_edx;
    s_watchdog_regs[3] = &g_ebx;
    s_watchdog_regs[4] = &g_esi;
    s_watchdog_regs[5] = &g_edi;
    s_watchdog_icalls = vavodo_icall_thread_record();
    try {
        std::thread(xbox_watchdog_thread).detach();
    } catch (...) {
        // Thread creation is the one failure std::thread reports by throwing.
        fprintf(stderr, "[WATCHDOG] could not start the time limit thread\n");
    }
}
