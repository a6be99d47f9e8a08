// Allocating and freeing process heap blocks, and the library's entries
// built on them: the process heap's handle, the LocalAlloc-style and
// LocalFree-style forms and the 0-or-1 free.
#include <atomic>

#include "guest/xapi/heap_frame.h"

namespace {

constexpr uint32_t kProcessHeap = 0x008D91D0;
constexpr uint32_t kAllocScope = 0x00184F08, kAllocLocals = 0x184, kFreeScope = 0x00184F18, kFreeLocals = 0x5C;
// Requests this large fail as no memory would: their rounded size would
// wrap in 32 bits and take a block from the wrong list.
constexpr uint32_t kLargestRequest = 0x80000000u;

uint32_t tail_block(uint32_t heap, uint32_t list) {
    return rd32(heap_list_head(heap, list) + 4) - 8;
}

// The first block of list 0 of at least g granules, or 0 when the list's
// largest (its tail) is smaller.
uint32_t best_fit(uint32_t heap, uint32_t g) {
    const uint32_t head = heap_list_head(heap, 0);
    if (rd32(head) == head || rd16(tail_block(heap, 0) + heap_at::size) < g) return 0;
    uint32_t link = rd32(head);
    while (rd16(link - 8 + heap_at::size) < g) link = rd32(link);
    return link - 8;
}

// A block of list 0 for g granules: the best fit, else a block of new space
// (listed too); 0 when the heap cannot grow.
uint32_t from_list0(uint32_t heap, uint32_t g, uint32_t s) {
    if (const uint32_t fit = best_fit(heap, g)) return fit;
    vavodo_call_args(sub_000FC47D, 0x000FCCD8, {heap, s});
    return g_eax;
}

// The bitmap search: the lowest non-empty small list at or above g, 0 when
// none. The bit index comes from the lowest-set-bit routine.
uint32_t small_list_at_or_above(uint32_t heap, uint32_t g) {
    const uint32_t bitmap = heap + heap_h::free_bitmap;
    uint32_t word = g / 32, bits = rd32(bitmap + 4 * word) & (0xFFFFFFFFu << (g % 32));
    for (;;) {
        if (bits != 0) {
            g_ecx = bits;
            vavodo_call(sub_000FEF70, 0x000FCCD5);
            return word * 32 + g_eax;
        }
        if (++word == 4) return 0;
        bits = rd32(bitmap + 4 * word);
    }
}

// Hands out g granules of a taken (unlinked) free block; the rest is free
// again, joined with a free block behind it.
void split(uint32_t heap, uint32_t block, uint32_t g, uint32_t s, uint32_t b) {
    const uint32_t taken = rd16(block + heap_at::size);
    const uint8_t old_flags = rd8(block + heap_at::flags);
    heap_add_free(heap, -static_cast<int32_t>(taken));
    wr8(block + heap_at::flags, HEAP_BUSY);
    wr16(block + heap_at::size, static_cast<uint16_t>(g));
    wr8(block + heap_at::unused_bytes, static_cast<uint8_t>(s - b));
    wr8(block + heap_at::small_tag, 0);
    uint32_t rest_size = taken - g;
    if (rest_size < 2) {
        if (rest_size == 1) {
            wr16(block + heap_at::size, static_cast<uint16_t>(g + 1));
            wr8(block + heap_at::unused_bytes, static_cast<uint8_t>(s - b + 16));
        }
        if (old_flags & HEAP_LAST) wr8(block + heap_at::flags, HEAP_BUSY | HEAP_LAST);
        return;
    }
    const uint32_t rest = block + g * 16;
    wr8(rest + heap_at::flags, old_flags);
    wr16(rest + heap_at::previous_size, static_cast<uint16_t>(g));
    wr8(rest + heap_at::segment_index, rd8(block + heap_at::segment_index));
    wr16(rest + heap_at::size, static_cast<uint16_t>(rest_size));
    if (old_flags & HEAP_LAST) {
        wr8(rest + heap_at::flags, HEAP_LAST);
        heap_link(heap, rest, rest_size);
        heap_add_free(heap, static_cast<int32_t>(rest_size));
    } else {
        const uint32_t next = rest + rest_size * 16;
        if (rd8(next + heap_at::flags) & HEAP_BUSY) {
            wr16(next + heap_at::previous_size, static_cast<uint16_t>(rest_size));
            wr8(rest + heap_at::flags, old_flags & HEAP_LAST);
            heap_link(heap, rest, rest_size);
            heap_add_free(heap, static_cast<int32_t>(rest_size));
        } else {
            wr8(rest + heap_at::flags, rd8(next + heap_at::flags));
            heap_unlink(heap, next);
            const uint32_t next_size = rd16(next + heap_at::size);
            heap_add_free(heap, -static_cast<int32_t>(next_size));
            rest_size += next_size;
            if (rest_size > HEAP_MAX_BLOCK) {
                vavodo_call_args(sub_000FBE1C, 0x000FCCD6, {heap, rest, rest_size});
            } else {
                wr16(rest + heap_at::size, static_cast<uint16_t>(rest_size));
                const uint8_t last = rd8(rest + heap_at::flags) & HEAP_LAST;
                if (!last) wr16(rest + rest_size * 16 + heap_at::previous_size, static_cast<uint16_t>(rest_size));
                wr8(rest + heap_at::flags, last);
                heap_link(heap, rest, rest_size);
                heap_add_free(heap, static_cast<int32_t>(rest_size));
            }
        }
    }
    if (rd8(rest + heap_at::flags) & HEAP_LAST) wr32(heap_segment_of(heap, rest) + heap_s::last_entry, rest);
}

// A block straight from the kernel; the result, 0 when refused.
uint32_t big_block(uint32_t heap, uint32_t flags, uint32_t s, uint32_t b) {
    HeapVmWords w{0, s + 32};
    const uint32_t type = HEAP_COMMIT | (flags & HEAP_ZERO_MEMORY ? 0 : 0x800000);
    if (xapi_failed(heap_vm(HEAP_VM_ALLOCATE, 0x000FCCD7, w, type))) return 0;
    const uint32_t big = w.address;
    vavodo_fill(big, 0, 48);
    wr16(big + heap_big::entry + heap_at::size, static_cast<uint16_t>(w.size - b));
    wr8(big + heap_big::entry + heap_at::flags, HEAP_BUSY | HEAP_EXTRA | HEAP_BIG);
    wr32(big + heap_big::commit_size, w.size);
    wr32(big + heap_big::reserve_size, w.size);
    const uint32_t head = heap + heap_h::big_blocks, last = rd32(head + 4);
    wr32(big, head);
    wr32(big + 4, last);
    wr32(last, big);
    wr32(head + 4, big);
    return big + 48;
}

}  // namespace

// Allocate: (heap, flags, bytes): the caller's data or 0; pops 12.
void sub_000FCCD2() {
    const uint32_t heap = vavodo_arg(0), b = vavodo_arg(2);
    const uint32_t flags = vavodo_arg(1) | rd32(heap + heap_h::force_flags);
    const uint32_t s = ((b == 0 ? 1 : b) + 31) & ~15u, g = s / 16;
    if (!heap_frame_open(heap, kAllocLocals, kAllocScope, 0x000FCCD3)) {
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    uint32_t result = 0, raise_with = s;
    bool zero_after = false;
    if (b >= kLargestRequest) {
        VAVODO_LOG_ONCE("[HEAP] a request of 0x%08X bytes fails as no memory\n", b);
        raise_with = b;
    } else {
        if (!(flags & HEAP_NO_SERIALIZE)) heap_enter_lock(heap, 0x000FCCD4);
        uint32_t block = 0;
        bool whole = false;
        if (g < HEAP_SMALL_LISTS && rd32(heap_list_head(heap, g)) != heap_list_head(heap, g)) {
            block = tail_block(heap, g);
            whole = true;
        } else if (g < HEAP_SMALL_LISTS) {
            const uint32_t m = small_list_at_or_above(heap, g);
            block = m != 0 ? tail_block(heap, m) : from_list0(heap, g, s);
        } else if (g > rd32(heap + heap_h::big_threshold)) {
            if (rd32(heap + heap_h::flags) & HEAP_GROWABLE) {
                result = big_block(heap, flags, s, b);
                if (result == 0) raise_with = s + 32;
            }
        } else {
            block = from_list0(heap, g, s);
        }
        if (block != 0) {
            heap_unlink(heap, block);
            if (whole) {
                heap_add_free(heap, -static_cast<int32_t>(g));
                wr8(block + heap_at::flags, HEAP_BUSY | (rd8(block + heap_at::flags) & HEAP_LAST));
                wr8(block + heap_at::unused_bytes, static_cast<uint8_t>(s - b));
                wr8(block + heap_at::small_tag, 0);
            } else {
                split(heap, block, g, s, b);
            }
            result = block + 16;
            heap_leave_lock(0x000FCCD9);
            zero_after = (flags & HEAP_ZERO_MEMORY) != 0;
        }
    }
    if (zero_after) vavodo_fill(result, 0, b);
    if (result == 0 && (flags & HEAP_RAISE_FAILURE)) heap_raise_no_memory(raise_with, 0x000FCCDA);
    vavodo_call(sub_000FD476, 0x000FCCDB);
    if (result != 0) heap_notify(10, result, b, 0x000FCCDC);
    g_eax = result;
    xapi_frame_close(true, 0x000FCCDD, 12);
}

// The allocation's closing step: leaves the lock when the frame holds it.
void sub_000FD476() {
    heap_leave_lock(0x000FD477);
    vavodo_ret();
}

// Its unwind entry: ebx and esi back from the frame first.
void sub_000FD46D() {
    g_ebx = rd32(g_ebp - HEAP_FRAME_HEAP);
    g_esi = rd32(g_ebp - 0x128);
    vavodo_jump(sub_000FD476);
}

// Free: (heap, flags, pointer): BOOLEAN; pops 12. A block that is not busy
// (freed already, or never handed out) is left alone and answers FALSE: a
// second free would list it twice and give it to two owners.
void sub_000FD489() {
    const uint32_t heap = vavodo_arg(0), pointer = vavodo_arg(2);
    if (pointer == 0) {
        vavodo_set_al(1);
        vavodo_ret(12);
        return;
    }
    heap_notify(11, pointer, 0, 0x000FD48A);
    const uint32_t flags = vavodo_arg(1) | rd32(heap + heap_h::force_flags);
    if (!heap_frame_open(heap, kFreeLocals, kFreeScope, 0x000FD48B)) {
        vavodo_set_al(0);
        vavodo_ret(12);
        return;
    }
    if (!(flags & HEAP_NO_SERIALIZE)) heap_enter_lock(heap, 0x000FD48C);
    uint32_t block = pointer - 16;
    bool result = true;
    const uint8_t block_flags = rd8(block + heap_at::flags);
    if (!(block_flags & HEAP_BUSY)) {
        static std::atomic<int> reports{0};
        if (reports.fetch_add(1, std::memory_order_relaxed) < 8)
            mk_dbg("[HEAP] free of 0x%08X, which is not a busy block (called from 0x%08X); left alone\n", pointer,
                   rd32(g_ebp + 4));
        result = false;
    } else if (block_flags & HEAP_BIG) {
        const uint32_t big = block - 32, flink = rd32(big), blink = rd32(big + 4);
        wr32(blink, flink);
        wr32(flink + 4, blink);
        heap_leave_lock(0x000FD48D);
        HeapVmWords w{big, 0};
        result = !xapi_failed(heap_vm(HEAP_VM_FREE, 0x000FD48E, w, HEAP_RELEASE));
    } else {
        const uint32_t mark = g_esp;
        const uint32_t count = vavodo_locals(4, 4);
        wr32(count, rd16(block + heap_at::size));
        vavodo_call_args(sub_000FBB77, 0x000FD48F, {heap, block, count, 0});
        block = g_eax;
        const uint32_t n = rd32(count);
        vavodo_locals_release(mark);
        const bool keep = n < rd32(heap + heap_h::decommit_block_threshold) ||
                          rd32(heap + heap_h::total_free) + n < rd32(heap + heap_h::decommit_total_threshold);
        if (n < HEAP_SMALL_LISTS || (keep && n <= HEAP_MAX_BLOCK)) {
            wr8(block + heap_at::flags, rd8(block + heap_at::flags) & HEAP_LAST);
            heap_link(heap, block, n);
            heap_add_free(heap, static_cast<int32_t>(n));
        } else if (keep) {
            vavodo_call_args(sub_000FBE1C, 0x000FD490, {heap, block, n});
        } else {
            vavodo_call_args(sub_000FC604, 0x000FD491, {heap, block, n});
        }
    }
    vavodo_call(sub_000FD66A, 0x000FD492);
    vavodo_set_al(result ? 1 : 0);
    xapi_frame_close(true, 0x000FD493, 12);
}

// The free's closing step: leaves the lock when the frame holds it.
void sub_000FD66A() {
    heap_leave_lock(0x000FD66B);
    vavodo_ret();
}

// Its unwind entry: ebx back from the frame first.
void sub_000FD667() {
    g_ebx = rd32(g_ebp - HEAP_FRAME_HEAP);
    vavodo_jump(sub_000FD66A);
}

// HeapFree with a 0-or-1 result: (heap, flags, pointer); pops 12.
void sub_000FDDC9() {
    vavodo_call_args(sub_000FD489, 0x000FDDCA, {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2)});
    g_eax &= 0xFF;
    vavodo_ret(12);
}

// GetProcessHeap: the handle the start-up stored.
void sub_000FDDE0() {
    g_eax = rd32(kProcessHeap);
    vavodo_ret();
}

// LocalAlloc-style: (flags, bytes): 0x40 asks for zeroed memory, every other
// bit is ignored; pops 8.
void sub_000FDDE6() {
    const uint32_t heap_flags = vavodo_arg(0) & 0x40 ? HEAP_ZERO_MEMORY : 0;
    vavodo_call_args(sub_000FCCD2, 0x000FDDE7, {rd32(kProcessHeap), heap_flags, vavodo_arg(1)});
    vavodo_ret(8);
}

// LocalFree-style: (pointer): 0 when freed, else the pointer; pops 4.
void sub_000FDE03() {
    const uint32_t pointer = vavodo_arg(0);
    vavodo_call_args(sub_000FD489, 0x000FDE04, {rd32(kProcessHeap), 0, pointer});
    g_eax = (g_eax & 0xFF) != 0 ? 0 : pointer;
    vavodo_ret(4);
}
