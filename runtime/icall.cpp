// Indirect calls and jumps of translated code, and their reports.
#include <cstdio>
#include <cstdlib>

#include "runtime/call_trace_hook.h"
#include "runtime/checked_calls.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/exit_notices.h"
#include "runtime/hook_word.h"
#include "runtime/icall_record.h"
#include "runtime/icall_reports.h"
#include "runtime/miss_tally.h"

// Bounds for may_be_code, with hi itself outside the range. While hi is 0 no range is set and
// every target goes on to be resolved.
uint32_t g_xbox_code_lo;
uint32_t g_xbox_code_hi;

// Manual entry, table entry, kernel step: the flat table holds the first two
// already merged (manual first), so a hit is one load.
static inline vavodo_fn resolve(uint32_t target) {
    if (__builtin_expect(g_vavodo_checked, 0)) {
        if (vavodo_fn o = vavodo_test_override(target)) return o;
    }
    if (vavodo_fn* flat = g_flat_table) {
        // Called before the lookup, so the hook also sees targets that then resolve to nothing.
        if (auto trace = vavodo_hook_get(vavodo_calltrace_hook)) trace(target);
        // A target below the base wraps around in the unsigned subtraction (4 below it gives
        // 0xFFFFFFFC), so the one comparison refuses targets on both sides of the table.
        uint32_t index = target - VAVODO_FLAT_BASE;
        if (index <= VAVODO_FLAT_COUNT - 1) {
            if (vavodo_fn f = flat[index]) return f;
        }
        return vavodo_lookup_kernel(target);
    }
    // Without a flat table the steps are asked one by one, in the same order of precedence.
    vavodo_fn f = vavodo_lookup_manual(target);
    if (!f) f = vavodo_lookup(target);
    if (!f) f = vavodo_lookup_kernel(target);
    return f;
}

// The callee's return address is on the stack.
static inline void run(vavodo_fn f, uint32_t target) {
    if (__builtin_expect(g_vavodo_checked, 0))
        vavodo_checked_run(f, target);
    else
        f();
}

// A cheap filter ahead of resolve. Targets from 0xFE000000 up pass whatever the range is. With lo
// 0x00012000 and hi 0x00170000, 0x0016FFFF passes, while 0x00170000 and a null pointer are
// refused.
static inline bool may_be_code(uint32_t target) {
    return target > 0xFDFFFFFFu || g_xbox_code_hi == 0 || (target >= g_xbox_code_lo && target < g_xbox_code_hi);
}

// On success the callee leaves ESP and EAX as it wants them. On a miss the guest goes on as if the
// call had returned 0: with ESP at 0x1000 the push makes it 0xFFC, and the saved value puts it
// back to 0x1000.
void vavodo_icall(uint32_t target, uint32_t return_address) {
    uint32_t esp_before = g_esp;
    vavodo_push32(return_address);
    // Recorded before the target is judged, so the total includes failed calls and the failing
    // target is the newest entry in the ring that the full report prints.
    vavodo_icall_record_target(target);
    if (may_be_code(target)) {
        if (vavodo_fn f = resolve(target)) {
            run(f, target);
            return;
        }
        vavodo_icall_fail_log(target);
    } else {
        vavodo_icall_not_code_log(target);
    }
    // Restored only after the reports, whose stack listing starts at the current ESP and so still
    // includes the pushed return address.
    g_esp = esp_before;
    g_eax = 0;
}

// A jump pushes nothing: the word at ESP is the return address of the routine that jumps. A miss
// therefore drops that word, which acts as a return to that routine's caller with EAX 0. Jumps are
// not recorded, so the call totals leave them out.
void vavodo_ijump(uint32_t target) {
    if (vavodo_fn f = resolve(target)) {
        run(f, target);
        return;
    }
    vavodo_icall_fail_log(target);
    g_esp += 4;
    g_eax = 0;
}

vavodo_fn vavodo_resolve(uint32_t target) {
    return resolve(target);
}

// Resolves before it pushes, so a target without a routine returns 0 with the guest stack
// unchanged and no miss reported.
int vavodo_call_guest(uint32_t target, uint32_t return_address) {
    vavodo_fn f = resolve(target);
    if (!f) return 0;
    vavodo_push32(return_address);
    run(f, target);
    return 1;
}

// Guest stack words that look like return addresses into the game's code.
static void print_stack_code_addresses(int words) {
    for (int i = 0; i < words; i++) {
        uint32_t v = rd32(g_esp + 4u * static_cast<uint32_t>(i));
        // Tests the value alone: a data word that happens to lie in the range is printed too, so
        // the lines are candidates and not a proven call chain.
        if (v >= 0x00012000u && v <= 0x0016FFFFu) fprintf(stderr, "    [esp+%3d] 0x%08X\n", i * 4, v);
    }
}

namespace {

// A target's first misses get the full report; later ones a line when the
// count reaches a power of ten.
constexpr uint64_t kFullReports = 3;

vavodo_miss_tally s_unresolved{vavodo_miss_tally::kMostTargets, {}, {}, 0};
// Room for 16 distinct targets; misses of further ones are counted together.
vavodo_miss_tally s_not_code{16, {}, {}, 0};
int s_unresolved_detailed;  // full reports with the registers, process-wide
int s_not_code_detailed;
int s_totals_listed;

void totals_at_exit() {
    vavodo_miss_totals_print(s_unresolved, "[ICALL] unresolved calls");
    vavodo_miss_totals_print(s_not_code, "[ICALL] calls of targets that are not code");
}

void list_totals_at_exit() {
    // The exchange returns the old value, so of several threads that miss at once just one adds
    // the notice.
    if (!__atomic_exchange_n(&s_totals_listed, 1, __ATOMIC_ACQ_REL)) mk_exit_notice_add(totals_at_exit);
}

void full_unresolved_report(uint32_t target) {
    fprintf(stderr, "[ICALL] Failed to resolve VA 0x%08X (total calls: %llu)\n", target,
            static_cast<unsigned long long>(vavodo_icall_total()));
    // The failing thread's own recent targets.
    fprintf(stderr, "  Recent ICALL targets:\n");
    uint32_t recent[VAVODO_ICALL_RING];
    vavodo_icall_recent(vavodo_icall_thread_record(), recent);
    for (uint32_t k = 0; k < VAVODO_ICALL_RING; k++) {
        // A zero is a slot never written or a call of target 0; both are left out.
        if (recent[k]) fprintf(stderr, "    [%2d] 0x%08X\n", static_cast<int>(k), recent[k]);
    }
    // The limit of 8 is shared by all targets. Two targets with three full reports each use six,
    // which leaves the registers and stack for two more reports.
    if (__atomic_fetch_add(&s_unresolved_detailed, 1, __ATOMIC_RELAXED) < 8) {
        fprintf(stderr, "  guest esp=0x%08X ecx=0x%08X esi=0x%08X edi=0x%08X; stack code addresses:\n", g_esp, g_ecx,
                g_esi, g_edi);
        print_stack_code_addresses(96);
    }
}

}  // namespace

// Each miss is passed to vavodo_unresolved_report and tallied; only the stderr output is thinned.
// A target that misses 100 times gets the full report at 1, 2 and 3, then one line at 10 and one
// at 100.
void vavodo_icall_fail_log(uint32_t target) {
    char line[64];
    snprintf(line, sizeof line, "[ICALL] Failed to resolve VA 0x%08X", target);
    vavodo_unresolved_report(line);
    list_totals_at_exit();
    const uint64_t count = vavodo_miss_count(&s_unresolved, target);
    if (count == 0) {
        // A target past the table's: its misses are counted together.
        const uint64_t others = __atomic_load_n(&s_unresolved.others, __ATOMIC_RELAXED);
        if (!vavodo_is_power_of_ten(others)) return;
        fprintf(stderr, "%s -- %llu time(s) for targets past the first %d (total calls: %llu)\n", line,
                static_cast<unsigned long long>(others), s_unresolved.capacity,
                static_cast<unsigned long long>(vavodo_icall_total()));
    } else if (count <= kFullReports) {
        full_unresolved_report(target);
    } else if (vavodo_is_power_of_ten(count)) {
        fprintf(stderr, "%s -- %llu time(s) (total calls: %llu)\n", line, static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(vavodo_icall_total()));
    } else {
        return;
    }
    fflush(stderr);
}

void vavodo_icall_not_code_log(uint32_t target) {
    char line[64];
    snprintf(line, sizeof line, "[ICALL] target 0x%08X is not code", target);
    vavodo_unresolved_report(line);
    list_totals_at_exit();
    // Counted over all targets and apart from the tally, so the first three refusals dump
    // registers even if they share one target.
    if (__atomic_fetch_add(&s_not_code_detailed, 1, __ATOMIC_RELAXED) < 3) {
        fprintf(stderr,
                "  [ICALL] not-code target 0x%08X: esp=0x%08X ebx=0x%08X esi=0x%08X edi=0x%08X; stack code "
                "addresses:\n",
                target, g_esp, g_ebx, g_esi, g_edi);
        print_stack_code_addresses(64);
    }
    const uint64_t count = vavodo_miss_count(&s_not_code, target);
    // A target that found no slot has count 0, which is not a power of ten, so it prints no line
    // here and appears only in the totals.
    if (vavodo_is_power_of_ten(count)) {
        fprintf(stderr,
                "[ICALL] target 0x%08X is not code -- skipped %llu time(s) (null or wild function pointer, at call "
                "#%llu)\n",
                target, static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(vavodo_icall_total()));
        fflush(stderr);
    }
}

void vavodo_icall_reports_totals() {
    totals_at_exit();
}

void vavodo_icall_reports_reset_for_tests() {
    vavodo_miss_tally_clear(&s_unresolved);
    vavodo_miss_tally_clear(&s_not_code);
    __atomic_store_n(&s_unresolved_detailed, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&s_not_code_detailed, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&s_totals_listed, 0, __ATOMIC_RELEASE);
}

void vavodo_unreached_entry(uint32_t address) {
    // Only a code pointer read from data leads here (no routine's code
    // reaches the entry), so it is refused as a target that resolves to
    // nothing: bad data must not stop the game.
    static int s_printed;
    char line[96];
    snprintf(line, sizeof line, "[UNREACHED] guest entry 0x%08X was reached (return address 0x%08X)", address,
             rd32(g_esp));
    vavodo_unresolved_report(line);
    // One counter serves all such entries: the first 16 arrivals print a line, and the first 3 of
    // these list the stack as well.
    int printed = __atomic_fetch_add(&s_printed, 1, __ATOMIC_RELAXED);
    if (printed < 16) {
        fprintf(stderr, "%s -- skipped\n", line);
        if (printed < 3) print_stack_code_addresses(96);
        fflush(stderr);
    }
    // Does what a plain return would: drops the return address at ESP and hands back 0.
    g_esp += 4;
    g_eax = 0;
}

void vavodo_unimpl(const char* text, uint32_t address) {
    static int s_reports;
    const char* v = mk_getenv("VAVODO_UNIMPL_TRAP");
    // Unset, empty or starting with '0' means off; any other value stops the program.
    bool trap = v && v[0] && v[0] != '0';
    // The trap ignores the limit of 50, so the message naming the instruction is printed before
    // the abort however many came earlier.
    if (trap || __atomic_load_n(&s_reports, __ATOMIC_RELAXED) < 50) {
        fprintf(stderr,
                "[UNIMPL] untranslated instruction REACHED: `%s` at 0x%08X (a no-op; set VAVODO_UNIMPL_TRAP=1 to "
                "stop here)\n",
                text, address);
        __atomic_fetch_add(&s_reports, 1, __ATOMIC_RELAXED);
        fflush(stderr);
    }
    if (trap) abort();
}
