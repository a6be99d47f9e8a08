// The kernel call path: the indirect-call lookup of the synthetic addresses
// and the dispatcher that runs a slot's bridge with the console's stdcall
// stack handling, counters, per-call lines and the in-call records.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "kernel/bridge_table.h"
#include "kernel/guest_priority.h"
#include "kernel/kernel_binding.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/checked_calls.h"
#include "runtime/clock.h"
#include "runtime/env.h"

// Routes a guest's indirect call on a synthetic kernel address to the host function bound to its
// slot. The lookup leaves the slot number in a thread-local and returns one shared dispatcher, so
// the call must follow on the same thread before another lookup overwrites it. The dispatcher pops
// the return address, runs the bridge, which finds its arguments at g_esp and leaves its answer in
// g_eax, then pops the argument bytes. Counting, the budgeted lines, the I/O trace, the watched
// word and the in-call records wrap around that core. Guest threads share those counters and
// switches, hence the atomics.
thread_local constinit uint32_t g_kernel_dispatch_slot;
thread_local constinit uint32_t g_xbox_kernel_caller;

uint64_t g_kernel_call_count;
uint64_t g_ordinal_calls[KERNEL_SLOT_COUNT];

// Guest address of the word watched for changes, 0 for none; watch_address fills it from
// VAVODO_KERNEL_WATCH.
uint32_t g_kernel_watch_va;

// A thread inside a kernel call: start tick 0 means "not in a call".
struct kcall_record {
    // 0 marks a free record. A thread claims one by compare-exchange and keeps it between calls.
    std::atomic<uint32_t> tid;
    std::atomic<uint32_t> ordinal;
    std::atomic<uint32_t> stack_word;
    // Stored last, with release order, so a reader that sees a non-zero tick also sees the ordinal
    // and stack word written before it.
    std::atomic<uint32_t> start;
};
static kcall_record s_kcall[64];
static thread_local constinit int s_my_kcall = -1;

// -1 means the environment has not been read yet; 0 is a valid budget that silences the lines.
static int s_log_budget = -1;
static uint64_t s_last_summary_tick;
static uint8_t s_warned[KERNEL_SLOT_COUNT];
static int s_io_trace = -1;
static int s_watch_read;
// Used by the VAVODO_KERNEL_WATCH_ALL report alone. It starts at 0, so a word that is still 0 is
// not reported.
static uint32_t s_watch_last_reported;

// Four address bytes belong to a slot: 0xFE000008 to 0xFE00000B give slot 2, and the last address,
// 0xFE0005E7, gives 377. An address outside the range leaves the thread's slot as it was.
vavodo_fn vavodo_lookup_kernel(uint32_t address) {
    if (address < KERNEL_THUNK_VA || address > KERNEL_THUNK_LAST) return nullptr;
    g_kernel_dispatch_slot = (address - KERNEL_THUNK_VA) / 4u;
    return kernel_thunk_dispatch;
}

// Threads that race on the first call read the same variable and store the same number, so relaxed
// order is enough. Base 0 accepts hexadecimal, and text that is not a number becomes 0, which
// turns the lines off.
int kernel_log_budget() {
    int b = __atomic_load_n(&s_log_budget, __ATOMIC_RELAXED);
    if (b >= 0) return b;
    b = 200;
    if (const char* v = mk_getenv("VAVODO_KERNEL_LOG_BUDGET")) {
        long n = strtol(v, nullptr, 0);
        b = n < 1 ? 0 : (n > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(n));
    }
    __atomic_store_n(&s_log_budget, b, __ATOMIC_RELAXED);
    return b;
}

// The dispatcher counts a call before its bridge runs, so with a budget of 200 a bridge in call
// 200 still gets true. The count covers the calls of other threads too.
bool kernel_log_within_budget() {
    int budget = kernel_log_budget();
    return budget > 0 && __atomic_load_n(&g_kernel_call_count, __ATOMIC_RELAXED) <= static_cast<uint64_t>(budget);
}

static uint32_t stack_word(uint32_t esp) {
    return esp ? rd32(esp) : 0;
}

static uint32_t tick_ms32() {
    return static_cast<uint32_t>(mk_tick_ms());
}

// Every guest thread passes here: one of them claims each summary by moving
// the last tick on, and the counts are read as the others add to them.
static void summary(uint64_t n, uint32_t ordinal, uint32_t slot) {
    uint64_t now = mk_tick_ms();
    uint64_t last = __atomic_load_n(&s_last_summary_tick, __ATOMIC_RELAXED);
    // The first call just starts the interval; there is nothing to sum up yet.
    if (!last) {
        __atomic_compare_exchange_n(&s_last_summary_tick, &last, now, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED);
        return;
    }
    if (now - last < 2000 || n <= 200) return;
    // Threads that loaded the same old tick compete here, and the one whose exchange succeeds
    // prints.
    if (!__atomic_compare_exchange_n(&s_last_summary_tick, &last, now, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
        return;
    // Ranking works on a copy, because the live counters could change between two passes and upset
    // the order.
    uint64_t counts[KERNEL_SLOT_COUNT];
    for (int o = 0; o < static_cast<int>(KERNEL_SLOT_COUNT); o++)
        counts[o] = __atomic_load_n(&g_ordinal_calls[o], __ATOMIC_RELAXED);
    fprintf(stderr, "  [KERNEL] summary: %llu total calls, latest ordinal %u (slot %d) esp=0x%08X\n",
            static_cast<unsigned long long>(n), ordinal, static_cast<int>(slot), g_esp);
    bool listed[KERNEL_SLOT_COUNT] = {};
    for (int k = 0; k < 6; k++) {
        int best = -1;
        // The strict comparison lets the lower ordinal win a tie: counts of 5 for ordinal 10 and 9
        // for ordinals 20 and 30 are listed as 20, 30, 10.
        for (int o = 0; o < static_cast<int>(KERNEL_SLOT_COUNT); o++)
            if (!listed[o] && counts[o] && (best < 0 || counts[o] > counts[best])) best = o;
        if (best < 0) break;
        listed[best] = true;
        fprintf(stderr, "  [KERNEL]   ordinal %3d x%llu\n", best, static_cast<unsigned long long>(counts[best]));
    }
    fflush(stderr);
}

static bool io_traced(uint32_t ordinal) {
    static const uint16_t kTraced[] = {65,  66,  67,  69,  187, 190, 194, 195, 196, 198, 199, 202, 203,
                                       207, 211, 215, 218, 219, 226, 228, 236, 335, 336, 337, 340};
    for (uint16_t o : kTraced)
        if (o == ordinal) return true;
    return false;
}

static bool io_trace_on() {
    // The variable's presence decides, not its value, so setting it to 0 also turns the trace on.
    if (s_io_trace < 0) s_io_trace = mk_getenv("VAVODO_IO_TRACE") != nullptr;
    return s_io_trace != 0;
}

// A word of guest memory for the diagnostics, 0 where nothing is mapped.
static uint32_t peek32(uint32_t address) {
    return xbox_IsMappedWord(address) ? rd32(address) : 0;
}

// The object name of an open's attributes (argument 2), for the trace line.
static void io_trace_open(uint32_t attributes) {
    // Large enough for the longest 16-bit length, 65535, plus the terminating zero. Static thread
    // storage keeps it off the host stack.
    static thread_local char s_path[65536];
    uint32_t root = peek32(attributes);
    uint32_t name = peek32(attributes + 4);
    const char* text = "(null)";
    if (name && xbox_IsMappedWord(name) && xbox_IsMappedWord(name + 4)) {
        // The counted string holds its length at +0, its maximum at +2 and the text address at +4.
        // A length above the maximum, or text whose first or last byte is not mapped, is shown as
        // (null) instead of being copied.
        uint16_t length = rd16(name), maximum = rd16(name + 2);
        uint32_t buffer = rd32(name + 4);
        if (length == 0) {
            text = "";
        } else if (length <= maximum && buffer >= 0x1000 && xbox_IsMappedWord(buffer) &&
                   xbox_IsMappedWord(buffer + length - 1u)) {
            vavodo_copy_out(s_path, buffer, length);
            s_path[length] = 0;
            text = s_path;
        }
    }
    fprintf(stderr, "  [IOT] open name \"%s\" root %08X\n", text, root);
}

// Takes the arguments saved before the call, because by now the dispatcher has moved g_esp past
// them. g_eax already holds the call's result.
static void io_trace_after(uint32_t ordinal, const uint32_t* args) {
    fprintf(stderr, "  [IOT] ord %u from %08X args %08X %08X %08X %08X -> %08X\n", ordinal, g_xbox_kernel_caller, args[0],
            args[1], args[2], args[3], g_eax);
    if (ordinal == 207) {
        uint32_t info = args[5];
        // The buffer is read just when the call answered 0, as otherwise it may not have been
        // filled.
        if (g_eax == 0 && info) {
            static thread_local char s_name[64];
            uint32_t name_length = peek32(info + 0x3C);
            // Leaves room for the terminating zero in the 64-byte buffer: a length of 80 is cut to
            // 63.
            uint32_t n = name_length > 63 ? 63 : name_length;
            // The last byte tested is at info + 0x40 + n - 1; if either end is unmapped the name
            // is printed empty.
            if (n && !(xbox_IsMappedWord(info + 0x40) && xbox_IsMappedWord(info + 0x40 + n - 1))) n = 0;
            vavodo_copy_out(s_name, info + 0x40, n);
            s_name[n] = 0;
            fprintf(stderr,
                    "  [IOT]   class %u mask %08X: attrs %08X size %08X%08X write %08X%08X name \"%s\"\n",
                    args[7], args[8], peek32(info + 0x38), peek32(info + 0x2C), peek32(info + 0x28),
                    peek32(info + 0x1C), peek32(info + 0x18), s_name);
        } else {
            fprintf(stderr, "  [IOT]   class %u mask %08X\n", args[7], args[8]);
        }
    }
    fflush(stderr);
}

static uint32_t watch_address() {
    if (!__atomic_load_n(&s_watch_read, __ATOMIC_ACQUIRE)) {
        if (const char* v = mk_getenv("VAVODO_KERNEL_WATCH"))
            __atomic_store_n(&g_kernel_watch_va, static_cast<uint32_t>(strtoul(v, nullptr, 0)), __ATOMIC_RELAXED);
        // Released after the address is stored, so a thread that finds the flag set also finds the
        // address.
        __atomic_store_n(&s_watch_read, 1, __ATOMIC_RELEASE);
    }
    return __atomic_load_n(&g_kernel_watch_va, __ATOMIC_RELAXED);
}

// This thread's in-call record, claimed on first use (-1: none free).
static int my_kcall_record() {
    if (s_my_kcall >= 0) return s_my_kcall;
    uint32_t tid = plat_thread_id();
    for (int i = 0; i < 64; i++) {
        // Reset for each record, since a failed exchange overwrites it with the id of the thread
        // that got there first.
        uint32_t expected = 0;
        if (s_kcall[i].tid.load(std::memory_order_relaxed) == 0 &&
            s_kcall[i].tid.compare_exchange_strong(expected, tid, std::memory_order_acq_rel)) {
            s_my_kcall = i;
            return i;
        }
    }
    // The thread's index stays -1, so its next call searches again; the call itself runs without a
    // record.
    return -1;
}

// The callee removes its own arguments, as stdcall requires. With 8 argument bytes and g_esp at
// 0x1000 on entry, the return address is at 0x1000, the arguments are at 0x1004 and 0x1008, and
// g_esp ends at 0x100C.
void kernel_thunk_dispatch() {
    // Copied at once, because a nested kernel call on this thread would replace the thread-local
    // slot.
    uint32_t slot = g_kernel_dispatch_slot;
    char line[64];
    if (slot >= KERNEL_SLOT_COUNT) {
        snprintf(line, sizeof line, "[KERNEL] bad slot %d", static_cast<int>(slot));
        vavodo_unresolved_report(line);
        fprintf(stderr, "  [KERNEL] bad slot %d\n", static_cast<int>(slot));
        g_eax = 0;
        // Without a valid slot there is no argument size to look up, so just the return address is
        // popped.
        g_esp += 4;
        return;
    }
    uint32_t ordinal = g_slot_ordinals[slot];
    vavodo_fn bridge = g_slot_bridges[slot];
    uint64_t n = __atomic_add_fetch(&g_kernel_call_count, 1, __ATOMIC_RELAXED);
    // This array is indexed by ordinal, not slot, so an ordinal beyond its end goes uncounted.
    if (ordinal < KERNEL_SLOT_COUNT) __atomic_fetch_add(&g_ordinal_calls[ordinal], 1, __ATOMIC_RELAXED);

    uint64_t budget = static_cast<uint64_t>(kernel_log_budget());
    if (n <= budget) {
        fprintf(stderr, "  [KERNEL] #%llu: ordinal %u (slot %d) esp=0x%08X ret=0x%08X\n",
                static_cast<unsigned long long>(n), ordinal, static_cast<int>(slot), g_esp, stack_word(g_esp));
        fflush(stderr);
    }
    summary(n, ordinal, slot);
    // Has to be read before g_esp moves past the return address below.
    g_xbox_kernel_caller = stack_word(g_esp);

    bool trace = io_trace_on() && io_traced(ordinal);
    uint32_t args[10] = {};
    if (trace) {
        // The extra 4 skips the return address, which is still on the stack here. Ten words are
        // peeked whatever the call's real argument count, so unmapped ones read as 0.
        for (int k = 0; k < 10; k++) args[k] = peek32(g_esp + 4u + 4u * k);
        if ((ordinal == 190 || ordinal == 202) && args[2]) io_trace_open(args[2]);
    }

    g_esp += 4;  // the return address; argument k is now at esp + 4k

    uint32_t watch = watch_address();
    uint32_t watch_before = 0;
    if (watch) {
        watch_before = peek32(watch);
        // Catches changes made between kernel calls, for example by guest code. The last reported
        // value is updated here alone, so a change already reported after a bridge shows up again
        // before the next call.
        if (mk_getenv("VAVODO_KERNEL_WATCH_ALL") && watch_before != s_watch_last_reported) {
            fprintf(stderr, "  [KWATCH] 0x%08X = %08X before ordinal %u (call #%llu)\n", watch, watch_before, ordinal,
                    static_cast<unsigned long long>(n));
            fflush(stderr);
            s_watch_last_reported = watch_before;
        }
    }

    if (bridge) {
        // Every kernel call is a point where a waiting guest thread of higher
        // priority gets the processor, as the console's would have taken it
        // at the interrupt that woke it.
        gp_preempt_point();
        int rec = my_kcall_record();
        if (rec >= 0) {
            s_kcall[rec].ordinal.store(ordinal, std::memory_order_relaxed);
            s_kcall[rec].stack_word.store(stack_word(g_esp), std::memory_order_relaxed);
            // Setting the low bit keeps a tick of 0 from reading as "not in a call".
            s_kcall[rec].start.store(tick_ms32() | 1u, std::memory_order_release);
        }
        bridge();
        if (rec >= 0) s_kcall[rec].start.store(0, std::memory_order_release);
    } else {
        snprintf(line, sizeof line, "[KERNEL] no bridge for ordinal %u (slot %d)", ordinal, static_cast<int>(slot));
        // Reported on each such call, while the warning below is printed once per slot.
        vavodo_unresolved_report(line);
        if (!s_warned[slot]) {
            s_warned[slot] = 1;
            fprintf(stderr, "  [KERNEL] WARNING: no bridge for ordinal %u (slot %d), returning 0\n", ordinal,
                    static_cast<int>(slot));
            if (g_slot_arg_unknown[slot])
                fprintf(stderr,
                        "  [KERNEL]   ordinal %u has no entry in stdcall_args_for_ordinal(). If it takes arguments, "
                        "this call is corrupting the caller's stack -- add its argument size there before anything "
                        "else.\n",
                        ordinal);
            fflush(stderr);
        }
        g_eax = 0;
    }

    // Also done when no bridge ran, because the guest caller expects its arguments gone; otherwise
    // g_esp would stay too low by their size after the call.
    g_esp += g_slot_arg_bytes[slot];

    if (watch) {
        // The comparison spans the whole bridge, so a write by another thread meanwhile is put
        // down to this ordinal as well.
        uint32_t after = peek32(watch);
        if (after != watch_before) {
            fprintf(stderr, "  [KWATCH] ordinal %u changed Xbox VA 0x%08X: %08X -> %08X\n", ordinal, watch, watch_before,
                    after);
            fflush(stderr);
        }
    }
    if (trace) io_trace_after(ordinal, args);
    // Tests the current count, not this call's own number: if call 201 starts while call 200 is
    // inside its bridge, a budget of 200 prints the entry line of call 200 but not its return
    // line.
    if (__atomic_load_n(&g_kernel_call_count, __ATOMIC_RELAXED) <= budget) {
        fprintf(stderr, "  [KERNEL] \u2192 returned 0x%08X\n", g_eax);
        fflush(stderr);
    }
}

// Reads the records while their threads keep running, so the lines are a snapshot. A claimed
// record whose thread is outside a kernel call is skipped.
void xbox_KernelCallsDump() {
    uint32_t now = tick_ms32();
    for (kcall_record& r : s_kcall) {
        uint32_t tid = r.tid.load(std::memory_order_relaxed);
        uint32_t start = r.start.load(std::memory_order_acquire);
        if (!tid || !start) continue;
        fprintf(stderr, "  [KCALL]   tid %ld in ordinal %lu for %lu ms (guest stack top %08X)\n", static_cast<long>(tid),
                static_cast<unsigned long>(r.ordinal.load(std::memory_order_relaxed)),
                static_cast<unsigned long>(now - start), r.stack_word.load(std::memory_order_relaxed));
    }
    fflush(stderr);
}

// Uses plain stores, so no guest thread may be making kernel calls meanwhile. The in-call records
// stay claimed, since their threads still hold the indexes.
void xbox_kernel_reset_for_tests() {
    for (uint32_t i = 0; i < KERNEL_SLOT_COUNT; i++) {
        g_slot_ordinals[i] = 0;
        g_slot_bridges[i] = nullptr;
        g_slot_arg_bytes[i] = 0;
        g_slot_arg_unknown[i] = 0;
        g_ordinal_calls[i] = 0;
        s_warned[i] = 0;
    }
    g_thunk_table_base = 0;
    g_thunk_table_count = 0;
    g_kernel_call_count = 0;
    s_log_budget = -1;
    s_last_summary_tick = 0;
    s_io_trace = -1;
    s_watch_read = 0;
    g_kernel_watch_va = 0;
    s_watch_last_reported = 0;
}
