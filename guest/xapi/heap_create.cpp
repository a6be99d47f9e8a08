// Creating a process heap: parameters and their image defaults, the sizes
// to reserve and commit, the memory (reserved here, or given by the caller
// with or without a commit routine), the header with its range records, tag
// array and lock, and segment 0 behind it.
#include <algorithm>

#include "guest/xapi/heap_records.h"

namespace {

// Image words the creation reads and nothing writes.
constexpr uint32_t kGlobalFlags = 0x008D91D4, kDefaultReserve = 0x001D80D8, kDefaultCommit = 0x001D80DC,
                   kDefaultDecommitTotal = 0x001D80E0, kDefaultDecommitBlock = 0x001D80E4;
// The locals must reach past both frame words named below: the status sits at ebp - 0x50 and the
// parameters copy starts at ebp - 0x4C.
constexpr uint32_t kScopeTable = 0x00184EF8, kLocalBytes = 0x68;
// The frame's words: the guarded copy's status and the parameters copy.
constexpr uint32_t kStatus = 0x50, kParameters = 0x4C;
constexpr uint32_t kMemoryCommitted = 0x1000, kMemoryReserved = 0x2000, kMemoryFree = 0x10000;

// The unit must be a power of two: 0x1001 with unit 0x1000 gives 0x2000. A value within unit - 1
// of 2^32 wraps to 0.
uint32_t round_up(uint32_t v, uint32_t unit) {
    return (v + unit - 1) & ~(unit - 1);
}

uint32_t parameter(uint32_t field) {
    return rd32(g_ebp - kParameters + field);
}
void set_parameter(uint32_t field, uint32_t v) {
    wr32(g_ebp - kParameters + field, v);
}
// Reads through ebp, above the saved ebp and the return address, so the arguments stay reachable
// however far esp has moved, also when the creation resumes after an exception.
uint32_t creation_arg(uint32_t k) {
    return rd32(g_ebp + 8 + 4 * k);
}

// NtQueryVirtualMemory into a 28-byte record: (status, base, region size, state).
struct Query {
    uint32_t status, base, size, state;
};
// The record lives on the guest stack, so its words are copied out before the locals are released.
// The other fields mean something only when status is a success.
Query query(uint32_t address, uint32_t return_address) {
    const uint32_t mark = g_esp;
    const uint32_t record = vavodo_locals(28, 4);
    Query q{};
    q.status = vavodo_kernel_call(HEAP_VM_QUERY, return_address, {address, record});
    q.base = rd32(record + 0x00);
    q.size = rd32(record + 0x0C);
    q.state = rd32(record + 0x10);
    vavodo_locals_release(mark);
    return q;
}

// The rest of the creation after the guarded parameter copy; the result.
uint32_t create_after_copy() {
    if (xapi_failed(rd32(g_ebp - kStatus))) return 0;
    uint32_t flags = creation_arg(0), reserve = creation_arg(2), commit = creation_arg(3);
    const uint32_t base = creation_arg(1), lock = creation_arg(4);
    if (rd32(kGlobalFlags) & 0x00200000) flags |= 0x80;
    using P = HeapParameters;
    // Zero counts as not given, so an explicit 0 also takes the image's default. With no
    // parameters at all the copy is all zeros and each default applies.
    const auto fallback = [](uint32_t field, uint32_t v) {
        if (parameter(field) == 0) set_parameter(field, v);
    };
    fallback(offsetof(P, segment_reserve), rd32(kDefaultReserve));
    fallback(offsetof(P, segment_commit), rd32(kDefaultCommit));
    fallback(offsetof(P, decommit_block_threshold), rd32(kDefaultDecommitBlock));
    fallback(offsetof(P, decommit_total_threshold), rd32(kDefaultDecommitTotal));
    fallback(offsetof(P, max_allocation), 0x7FFDEFFF);
    const uint32_t big = parameter(offsetof(P, big_threshold));
    // 0xFF000 bytes are 0xFF00 granules of 16, the longest run a block's 16-bit size is allowed to
    // hold, so a larger threshold is cut down to it.
    if (big == 0 || big > 0xFF000) set_parameter(offsetof(P, big_threshold), 0xFF000);

    // With no commit size one page is committed and 0x40000 bytes are reserved by default.
    // Otherwise the reserve follows the commit: a commit of 0x1800 with no reserve gives 0x10000
    // reserved and 0x2000 committed.
    if (commit == 0) {
        commit = 4096;
        reserve = reserve == 0 ? 0x40000 : round_up(reserve, 4096);
    } else {
        reserve = reserve == 0 ? round_up(commit, 0x10000) : round_up(reserve, 4096);
        commit = round_up(commit, 4096);
    }

    // Counts the bytes of everything laid out from the heap's start. The 28 lock bytes are added
    // early, though the lock itself is placed last.
    uint32_t header_bytes = sizeof(ProcessHeap);
    bool owned_lock = false;
    if (!(flags & 0x1)) {
        if (lock == 0) {
            owned_lock = true;
            header_bytes += 28;
        } else {
            flags |= 0x80000000u;
        }
    } else if (lock != 0) {
        // A heap that takes no lock cannot be given one.
        return 0;
    }

    const uint32_t routine = parameter(offsetof(P, commit_routine));
    uint32_t committed_base, uncommitted_base, segment_flags;
    if (base == 0) {
        // A commit routine only goes with memory the caller supplies.
        if (routine != 0) return 0;
        HeapVmWords w{0, reserve};
        if (xapi_failed(heap_vm(HEAP_VM_ALLOCATE, 0x000FC8B1, w, HEAP_RESERVE))) return 0;
        // The kernel may round the size up, so the segment's end comes from the size it returned.
        reserve = w.size;
        committed_base = uncommitted_base = w.address;
        segment_flags = 0;
    } else if (routine != 0) {
        const uint32_t initial_commit = parameter(offsetof(P, initial_commit)),
                       initial_reserve = parameter(offsetof(P, initial_reserve));
        // The commit routine's case takes its sizes from the parameters, not from the arguments,
        // and refuses a growable heap. The non-zero initial commit also keeps uncommitted_base
        // apart from the base, which skips the commit step below.
        if (initial_commit == 0 || initial_reserve == 0 || initial_commit > initial_reserve || (flags & 0x2)) return 0;
        committed_base = base;
        uncommitted_base = base + initial_commit;
        reserve = initial_reserve;
        vavodo_fill(base, 0, 4096);
        segment_flags = 1;
    } else {
        const Query q = query(base, 0x000FC8B2);
        // The given address must be the start of its region, not a place inside it.
        if (xapi_failed(q.status) || q.base != base || q.state == kMemoryFree) return 0;
        committed_base = base;
        if (q.state == kMemoryCommitted) {
            vavodo_fill(base, 0, 4096);
            commit = q.size;
            uncommitted_base = base + commit;
            const Query behind = query(uncommitted_base, 0x000FC8B3);
            reserve = commit;
            // The heap spans the committed region plus a reserved one directly behind it: 0x10000
            // committed and 0x30000 reserved give 0x40000.
            if (!xapi_failed(behind.status) && behind.state == kMemoryReserved) reserve += behind.size;
        } else {
            commit = 4096;
            uncommitted_base = base;
        }
        segment_flags = 1;
    }

    // Equal bases mean nothing is committed yet: memory reserved above, or a caller's region that
    // is only reserved.
    if (uncommitted_base == committed_base) {
        HeapVmWords w{committed_base, commit};
        if (xapi_failed(heap_vm(HEAP_VM_ALLOCATE, 0x000FC8B4, w, HEAP_COMMIT))) {
            // Only a reservation made here is given back; the caller's memory stays the caller's.
            if (base == 0) {
                HeapVmWords release{committed_base, reserve};
                heap_vm(HEAP_VM_FREE, 0x000FC8B5, release, HEAP_RELEASE);
            }
            return 0;
        }
        uncommitted_base += w.size;
    }

    // Header fields not written below, such as the free-list bitmap, count on starting at zero:
    // fresh pages come zeroed, and committed memory from the caller had its first page cleared.
    const uint32_t heap = committed_base;
    uint32_t place = heap + sizeof(ProcessHeap);
    // Chains the eight 16-byte range records into the spare list; the last one ends it with 0.
    for (uint32_t i = 0; i < 8; i++) wr32(place + 16 * i + heap_r::next, i < 7 ? place + 16 * (i + 1) : 0);
    wr32(heap + heap_h::spare_ranges, place);
    place += 128;
    header_bytes += 128;
    if (rd32(kGlobalFlags) & 0x00000800) {
        wr32(heap + heap_h::tag_entries, place);
        place += 129 * 12;
        header_bytes += 129 * 12;
    }
    const uint32_t header_size = round_up(header_bytes, 16);
    // The header is itself described as a busy block, its size in granules.
    wr16(heap + heap_at::size, static_cast<uint16_t>(header_size / 16));
    wr8(heap + heap_at::flags, HEAP_BUSY);
    wr32(heap + heap_h::signature, 0xEEFFEEFFu);
    wr32(heap + heap_h::flags, flags);
    // Allocate and free OR these bits into each call's flags, so a heap created with 0x1 never
    // takes its lock. The growable bit 0x2 is not in the mask; allocation reads it from the flags
    // word.
    wr32(heap + heap_h::force_flags, flags & 0x6001007D);
    wr16(heap + heap_h::bitmap_end, 0xFFFF);
    wr16(heap + heap_h::validate_length, static_cast<uint16_t>(place - heap));
    wr32(heap + heap_h::validate_copy, 0);
    // An empty list's head points at itself both ways, which is how the allocator tells that it is
    // empty.
    for (uint32_t n = 0; n < 128; n++) {
        wr32(heap_list_head(heap, n), heap_list_head(heap, n));
        wr32(heap_list_head(heap, n) + 4, heap_list_head(heap, n));
    }
    wr32(heap + heap_h::big_blocks, heap + heap_h::big_blocks);
    wr32(heap + heap_h::big_blocks + 4, heap + heap_h::big_blocks);
    if (owned_lock) {
        // By now place is past the range records and any tag array, at the 28 bytes counted for
        // the lock.
        vavodo_kernel_call(HEAP_INIT_LOCK, 0x000FC8B6, {place});
        wr32(heap + heap_h::lock, place);
    } else {
        wr32(heap + heap_h::lock, lock);
    }

    vavodo_call_args(sub_000FC35F, 0x000FC8B7,
                     {heap, heap + header_size, 0, segment_flags, committed_base, uncommitted_base,
                      committed_base + reserve});
    // Only the low byte of eax carries the answer.
    if ((g_eax & 0xFF) == 0) return 0;

    wr16(heap + heap_h::list_index, 0);
    wr32(heap + heap_h::segment_reserve, parameter(offsetof(P, segment_reserve)));
    wr32(heap + heap_h::segment_commit, parameter(offsetof(P, segment_commit)));
    wr32(heap + heap_h::max_allocation, parameter(offsetof(P, max_allocation)));
    // Thresholds are kept in granules because free compares them with block sizes in granules. The
    // decommit ones round down, the big-block one rounds up.
    wr32(heap + heap_h::decommit_block_threshold, parameter(offsetof(P, decommit_block_threshold)) / 16);
    wr32(heap + heap_h::decommit_total_threshold, parameter(offsetof(P, decommit_total_threshold)) / 16);
    wr32(heap + heap_h::big_threshold, (parameter(offsetof(P, big_threshold)) + 15) / 16);
    wr32(heap + heap_h::commit_routine, routine);
    // Matches the allocator's rounding, 16 header bytes plus up to 15 of padding: 20 bytes become
    // (20 + 31) & ~15 = 48, three granules.
    wr32(heap + heap_h::align_round, 31);
    wr32(heap + heap_h::align_mask, 0xFFFFFFF0u);
    return heap;
}

// Both ways out of an opened frame end here, the straight one and the one after an exception;
// closing the frame also pops the 24 argument bytes.
void finish(uint32_t result) {
    g_eax = result;
    xapi_frame_close(true, 0x000FC8B8, 24);
}

}  // namespace

// Create a heap: (flags, base or 0, reserve, commit, lock or 0, parameters
// or 0): the heap or 0; pops 24. Runs in the guest C runtime's guarded
// frame; the parameter copy is its guarded step.
void sub_000FC8AE() {
    if (!xapi_frame_open(kLocalBytes, kScopeTable, 0x000FC8AF)) {
        VAVODO_LOG_ONCE("[HEAP] no guarded frame: no heap is created\n");
        g_eax = 0;
        vavodo_ret(24);
        return;
    }
    vavodo_fill(g_ebp - kParameters, 0, sizeof(HeapParameters));
    // Stays 0 when the copy is skipped or succeeds, so the creation goes on; only the filter
    // changes it.
    wr32(g_ebp - kStatus, 0);
    const uint32_t given = creation_arg(5);
    // A block whose first word is not the expected length is ignored rather than refused, and the
    // defaults apply.
    if (given != 0 && rd32(given) == sizeof(HeapParameters)) {
        xapi_try_level(0);
        vavodo_call_cdecl(sub_00100F50, 0x000FC8B0, {g_ebp - kParameters, given, sizeof(HeapParameters)});
        xapi_try_level(0xFFFFFFFFu);
    }
    finish(create_after_copy());
}

// The guarded copy's filter: the exception code into the status word; 1.
void sub_000FC8EF() {
    // Three reads: the frame's exception pointers, the exception record, then its first word, the
    // code. An access violation leaves 0xC0000005, negative as a status, so the creation gives 0.
    // The answer 1 selects the handler.
    wr32(g_ebp - kStatus, rd32(rd32(rd32(g_ebp - 0x14))));
    g_eax = 1;
    vavodo_ret();
}

// After the guarded copy's handler: the frame's stack back, the step
// closed, and on as the creation goes on after the copy (a negative status
// gives 0).
void sub_000FC8FD() {
    // The stack pointer must be back before anything else uses the stack; ebp still names the same
    // frame, so the arguments and the status are read as before.
    g_esp = rd32(g_ebp - 0x18);
    xapi_try_level(0xFFFFFFFFu);
    finish(create_after_copy());
}
