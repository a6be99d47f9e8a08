// The process's first exception handler, the unhandled-exception handler and
// the crash reports they print.
#include <atomic>
#include <cstdio>

#include "audio/apu.h"
#include "input/ohci_controller.h"
#include "platform/crash_notice.h"
#include "platform/program_image.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/diagnostics.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/icall_record.h"

static const uint64_t kWindow = uint64_t{1} << 32;
static const int kMaxOtherReports = 4;
static const uint64_t kStatsPeriodMs = 10000;

// Trap statistics (MK_VEH_STATS): per 4 KB page of the trapped range, traps
// the USB controller does not own and traps it owns.
static std::atomic<int> s_stats_on{-1};
// Indexed by the low six bits of the guest page number, then by owner (1 for the USB controller).
// Guest 0xFED08123 is page 0xFED08 and lands in row 8; pages 64 apart share a row.
static std::atomic<uint32_t> s_stats_cnt[64][2];
static std::atomic<uint32_t> s_stats_tot;
static std::atomic<uint64_t> s_stats_t;
static std::atomic<int> s_other_reports;
// Set while this thread prints a report. Code the report calls (the symbol
// lookup) may raise and handle exceptions of its own; those pass through.
static thread_local int t_reporting;

void exe_text_range(uint64_t* lo, uint64_t* hi) {
    // Worked out once, at the first call, and kept. If the image gives no code range, the 64 MB
    // from its base stand in for it.
    static const uint64_t* range = [] {
        static uint64_t r[2];
        const plat_program_image& image = plat_program_image_info();
        if (image.code_hi > image.code_lo) {
            r[0] = image.code_lo;
            r[1] = image.code_hi;
        } else {
            r[0] = image.base;
            r[1] = image.base + (64u << 20);
        }
        return r;
    }();
    *lo = range[0];
    *hi = range[1];
}

static void print_guest_registers() {
    fprintf(stderr, "  Xbox regs: eax=0x%08X ecx=0x%08X edx=0x%08X esp=0x%08X\n", g_eax, g_ecx, g_edx, g_esp);
    fprintf(stderr, "  Xbox regs: ebx=0x%08X esi=0x%08X edi=0x%08X\n", g_ebx, g_esi, g_edi);
}

// The crashing thread's recent targets (zeros when it made no indirect call).
static void print_icall_ring() {
    fprintf(stderr, "  recent ICALL targets:");
    uint32_t recent[VAVODO_ICALL_RING] = {};
    if (const vavodo_icall_record* record = t_icall_record) vavodo_icall_recent(record, recent);
    for (uint32_t target : recent) fprintf(stderr, " %08X", target);
    fprintf(stderr, "\n");
}

void print_guest_context(uint64_t host_address) {
    char name[256];
    uint64_t displacement = 0;
    if (plat_symbol_of_address(host_address, name, sizeof name, &displacement))
        fprintf(stderr, "  in %s+0x%llX\n", name, static_cast<unsigned long long>(displacement));
    uint32_t esp = g_esp;
    int found = 0;
    if (g_xbox_mem_offset && esp) {
        fprintf(stderr, "  guest stack (return addresses, innermost first):\n");
        // Looks at no more than 256 words (1 KB) and prints up to 24. These are candidates: any
        // word that falls inside the guest code range is taken, so stale return addresses and
        // stored code pointers show up too.
        for (uint32_t i = 0; i < 256 && found < 24; i++) {
            uint32_t at = esp + 4 * i;
            if (!xbox_IsMappedWord(at)) break;
            uint32_t w = rd32(at);
            if (w > g_xbox_code_lo && w < g_xbox_code_hi) {
                fprintf(stderr, "    [esp+%-4d] 0x%08X\n", static_cast<int>(4 * i), w);
                found++;
            }
        }
    }
    if (found) return;
    fprintf(stderr, "    (no return addresses in range)\n");
    print_icall_ring();
    if (!g_xbox_mem_offset) return;
    for (uint32_t i = 0; i < 20; i++) {
        uint32_t at = esp + 4 * i;
        if (!xbox_IsMappedWord(at)) break;
        fprintf(stderr, "    raw[esp+%-4d] 0x%08X\n", static_cast<int>(4 * i), rd32(at));
    }
}

// Program return addresses among the first 64 words of the faulting thread's
// stack, up to the first zero word.
static void print_native_stack(uint64_t rsp) {
    fprintf(stderr, "  Native stack (first 8 return addrs):\n");
    uint64_t words[64];
    size_t n = plat_read_memory(rsp, words, sizeof words) / sizeof words[0];
    uint64_t base = plat_program_image_info().base;
    for (size_t i = 0; i < n && words[i]; i++) {
        // Keeps words that point from 0x1000 up to 32 MB past the program base and prints them
        // relative to it, so they can be matched to the program wherever it was loaded: base +
        // 0x1234 prints as +0x1234.
        if (words[i] >= base + 0x1000 && words[i] < base + 0x2000000)
            fprintf(stderr, "    [%d] +0x%llX\n", static_cast<int>(i),
                    static_cast<unsigned long long>(words[i] - base));
    }
}

static void count_trap(uint32_t guest, int usb) {
    int on = s_stats_on.load(std::memory_order_relaxed);
    if (on < 0) {
        on = mk_getenv("MK_VEH_STATS") ? 1 : 0;
        s_stats_on.store(on, std::memory_order_relaxed);
    }
    if (!on) return;
    s_stats_cnt[(guest >> 12) & 63][usb ? 1 : 0].fetch_add(1, std::memory_order_relaxed);
    uint32_t total = s_stats_tot.fetch_add(1, std::memory_order_relaxed) + 1;
    uint64_t now = mk_tick_ms();
    // Reporting happens from within a trap: the first one more than 10 seconds after the last line
    // prints and clears the counts. Without traps nothing is printed, however long that lasts.
    if (now - s_stats_t.load(std::memory_order_relaxed) <= kStatsPeriodMs) return;
    s_stats_t.store(now, std::memory_order_relaxed);
    fprintf(stderr, "[VEHSTAT] %u traps:", total);
    for (int page = 0; page < 64; page++) {
        // Reading and zeroing in one step keeps a trap that another thread counts meanwhile: it
        // goes into this line or the next.
        uint32_t other = s_stats_cnt[page][0].exchange(0, std::memory_order_relaxed);
        uint32_t owned = s_stats_cnt[page][1].exchange(0, std::memory_order_relaxed);
        if (other || owned) fprintf(stderr, " page%02X:%u/%u", page, other, owned);
    }
    fprintf(stderr, " (last %08X)\n", guest);
    s_stats_tot.store(0, std::memory_order_relaxed);
}

static int access_violation(plat_fault* f) {
    uint64_t fault = f->fault_address;
    uint64_t offset = g_xbox_mem_offset;
    // Cut to 32 bits, so the value alone cannot prove a guest access: with an offset of
    // 0x100000000, both 0x1FED08000 and 0x2FED08000 give 0xFED08000. Only the first passes the
    // window test below.
    uint32_t guest = static_cast<uint32_t>(fault - offset);
    // A host address outside the guest window is never a device access.
    bool in_window = offset && fault >= offset && fault - offset < kWindow;
    if (in_window) {
        // Left to a later handler, without a report or a count.
        if (guest >> 24 == 0xFD) return PLAT_FAULT_CONTINUE_SEARCH;
        int usb = xbox_OhciOwnsAddress(guest);
        count_trap(guest, usb);
        // A device that has dealt with the access lets the thread resume. If the USB controller
        // owns the address but does not handle it, control goes on to the audio check and the
        // report below.
        if (usb && xbox_OhciHandleMmio(f, guest)) return PLAT_FAULT_CONTINUE_EXECUTION;
        // The mask selects 512 KB, 0xFE800000 to 0xFE87FFFF.
        if ((guest & 0xFFF80000u) == 0xFE800000u && apu_hook_handle_mmio(f, fault, guest, f->is_write))
            return PLAT_FAULT_CONTINUE_EXECUTION;
    }
    const plat_program_image& image = plat_program_image_info();
    fprintf(stderr, "[CRASH] Access violation at RIP=0x%llX, fault addr=0x%llX (%s)\n",
            static_cast<unsigned long long>(f->rip), static_cast<unsigned long long>(fault),
            f->is_write ? "write" : "read");
    fprintf(stderr, "  program at 0x%llX: RIP is +0x%llX in it\n", static_cast<unsigned long long>(image.base),
            static_cast<unsigned long long>(f->rip - image.base));
    print_guest_registers();
    fprintf(stderr, "  Xbox VA of fault: 0x%08X\n", guest);
    print_guest_context(f->rip);
    print_native_stack(f->regs[PLAT_RSP]);
    fflush(stderr);
    // Printing does not decide the outcome: a later handler may still resolve the fault, so a
    // report does not by itself mean that the process ended.
    return PLAT_FAULT_CONTINUE_SEARCH;
}

static int handle(plat_fault* f) {
    if (f->kind == PLAT_FAULT_ACCESS && f->code == PLAT_EXC_ACCESS_VIOLATION) return access_violation(f);
    switch (f->code) {
    case PLAT_EXC_FLT_DIVIDE_BY_ZERO:
    case PLAT_EXC_INT_DIVIDE_BY_ZERO:
    case PLAT_EXC_INT_OVERFLOW:
    case PLAT_EXC_PRIVILEGED_INSTRUCTION:
    case PLAT_EXC_STACK_OVERFLOW:
    case PLAT_EXC_ILLEGAL_INSTRUCTION:
        // fetch_add returns the old count, so 0 to 3 print and the fifth such exception onward is
        // passed on silently. The limit is for the whole process and does not cover access
        // violations.
        if (s_other_reports.fetch_add(1, std::memory_order_relaxed) >= kMaxOtherReports) break;
        fprintf(stderr, "[CRASH] Exception 0x%08lX at RIP=0x%llX\n", static_cast<unsigned long>(f->code),
                static_cast<unsigned long long>(f->rip));
        print_guest_registers();
        // A stack overflow leaves too little stack for the symbol lookup.
        if (f->code != PLAT_EXC_STACK_OVERFLOW) print_guest_context(f->rip);
        fflush(stderr);
        break;
    default:
        break;
    }
    return PLAT_FAULT_CONTINUE_SEARCH;
}

int veh_handler(plat_fault* f) {
    // The flag is per thread, so a crash in another thread is still reported. It is also set
    // during device accesses, so a fault raised on this thread while a device handler runs is
    // passed on.
    if (t_reporting) return PLAT_FAULT_CONTINUE_SEARCH;
    t_reporting = 1;
    int answer = handle(f);
    t_reporting = 0;
    return answer;
}

// The one line that tells the user the program crashed and where the report
// is: the report itself goes to the log, which nobody reads unasked.
static void tell_the_user(const plat_fault* f) {
    char reason[64];
    if (f->code == PLAT_EXC_ACCESS_VIOLATION)
        snprintf(reason, sizeof reason, "an access violation");
    else
        snprintf(reason, sizeof reason, "exception 0x%08lX", static_cast<unsigned long>(f->code));
    // Without a log path the line points to the report as printed above it instead of naming a
    // file.
    const char* log = plat_stdio_log_path();
    char line[1300];
    snprintf(line, sizeof line, "The game program stopped after a crash (%s at 0x%llX). The crash report is %s%s.\n",
             reason, static_cast<unsigned long long>(f->rip), log ? "in " : "above", log ? log : "");
    fputs(line, stderr);
    fflush(stderr);
    plat_crash_notice("Vavodo", line);
}

int mk_unhandled(plat_fault* f) {
    fprintf(stderr, "[CRASH] unhandled exception 0x%08lX at RIP=0x%llX (guest esp=%08X eax=%08X ecx=%08X)\n",
            static_cast<unsigned long>(f->code), static_cast<unsigned long long>(f->rip), g_esp, g_eax, g_ecx);
    fflush(stderr);
    // Setting MK_CRASH_KEEP to any value, even "0", skips the notice and the exit with status 3
    // and lets the platform's own handling go on.
    if (!mk_getenv("MK_CRASH_KEEP")) {
        tell_the_user(f);
        fflush(stdout);
        plat_exit_now(3);
    }
    return PLAT_FAULT_CONTINUE_SEARCH;
}

void mk_diagnostics_install() {
    static std::atomic<int> s_installed;
    // exchange hands 0 to just one caller, so repeated or simultaneous calls register the handlers
    // once.
    if (s_installed.exchange(1)) return;
    // Placed first so that device traps, which are part of normal running, reach it before other
    // handlers. The unhandled handler is for exceptions that none of them settled.
    plat_fault_add_first(veh_handler);
    plat_fault_set_unhandled(mk_unhandled);
}
