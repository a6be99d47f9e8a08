// Reallocating heap blocks: shrinking in place, growing into the free block
// or the uncommitted pages behind, moving, big blocks; and the block size.
// The reallocation keeps its state in its frame, so the pieces other code
// enters (the move path, the end, the raise, the filters' continuations)
// finish exactly as the routine does.
#include <algorithm>

#include "guest/xapi/heap_frame.h"

namespace {

constexpr uint32_t kScope = 0x00184F28, kLocals = 0x13C;
// Frame words: working flags, rounded size, old size, result, and the old
// block's user value when it has a trailing record.
constexpr uint32_t kFlags = 0x24, kRounded = 0x28, kOld = 0x2C, kResult = 0x30, kUser = 0x34, kHasUser = 0x38;
constexpr uint32_t kNoMemory = 0xC0000017u;

uint32_t frame(uint32_t word) {
    return rd32(g_ebp - word);
}
void set_frame(uint32_t word, uint32_t v) {
    wr32(g_ebp - word, v);
}
uint32_t arg_heap() {
    return rd32(g_ebp + 8);
}
uint32_t arg_pointer() {
    return rd32(g_ebp + 16);
}
uint32_t arg_bytes() {
    return rd32(g_ebp + 20);
}

// The rest of `rest` granules behind a block that now has n granules:
// free again, joined with a free block behind it. `free_flags` are the
// flags the rest starts with.
void free_rest(uint32_t heap, uint32_t rest_block, uint32_t rest, uint8_t free_flags, uint32_t return_address) {
    const uint32_t segment = heap_segment_of(heap, rest_block);
    wr8(rest_block + heap_at::flags, free_flags);
    if (free_flags & HEAP_LAST) {
        wr32(segment + heap_s::last_entry, rest_block);
        wr16(rest_block + heap_at::size, static_cast<uint16_t>(rest));
        wr8(rest_block + heap_at::flags, free_flags & 0xF8);
        heap_link(heap, rest_block, rest);
        heap_add_free(heap, static_cast<int32_t>(rest));
        return;
    }
    const uint32_t after = rest_block + rest * 16;
    if (rd8(after + heap_at::flags) & HEAP_BUSY) {
        wr16(rest_block + heap_at::size, static_cast<uint16_t>(rest));
        wr16(after + heap_at::previous_size, static_cast<uint16_t>(rest));
        wr8(rest_block + heap_at::flags, free_flags & 0xF8);
        heap_link(heap, rest_block, rest);
        heap_add_free(heap, static_cast<int32_t>(rest));
        return;
    }
    wr8(rest_block + heap_at::flags, rd8(after + heap_at::flags));
    heap_unlink(heap, after);
    const uint32_t after_size = rd16(after + heap_at::size);
    heap_add_free(heap, -static_cast<int32_t>(after_size));
    rest += after_size;
    if (rest > HEAP_MAX_BLOCK) {
        vavodo_call_args(sub_000FBE1C, return_address, {heap, rest_block, rest});
        return;
    }
    wr16(rest_block + heap_at::size, static_cast<uint16_t>(rest));
    if (rd8(rest_block + heap_at::flags) & HEAP_LAST)
        wr32(segment + heap_s::last_entry, rest_block);
    else
        wr16(rest_block + rest * 16 + heap_at::previous_size, static_cast<uint16_t>(rest));
    wr8(rest_block + heap_at::flags, rd8(rest_block + heap_at::flags) & 0xF8);
    heap_link(heap, rest_block, rest);
    heap_add_free(heap, static_cast<int32_t>(rest));
}

// The reallocation of a block in place; false when it must move.
bool resize_in_place(uint32_t heap, uint32_t block, uint32_t flags, uint32_t s, uint32_t b) {
    const uint32_t pointer = block + 16;
    if (rd8(block + heap_at::flags) & HEAP_BIG) {
        const uint32_t big = block - 32, commit = rd32(big + heap_big::commit_size);
        const uint32_t k = commit / 16;
        s = (s + 32 + 4095) & ~4095u;
        const uint32_t n = s / 16;
        set_frame(kOld, commit - rd16(block + heap_at::size));
        if (n > k) return false;
        const uint32_t o = frame(kOld);
        wr16(block + heap_at::size, static_cast<uint16_t>(s - b));
        if (o < b && (flags & HEAP_ZERO_MEMORY)) vavodo_fill(pointer + o, 0, b - o);
        if (n < k) {
            // The size released is the one asked for: the kernel clears its
            // size word on a release.
            const uint32_t tail = k * 16 - s;
            HeapVmWords w{big + s, tail};
            if (!xapi_failed(heap_vm(HEAP_VM_FREE, 0x000FD680, w, HEAP_RELEASE)))
                wr32(big + heap_big::commit_size, commit - tail);
        }
        return true;
    }
    const uint32_t k = rd16(block + heap_at::size);
    uint32_t n = s / 16;
    const uint32_t o = k * 16 - rd8(block + heap_at::unused_bytes);
    set_frame(kOld, o);
    if (n > k) {
        vavodo_call_args(sub_000FBF32, 0x000FD681, {heap, flags, block, b, n});
        return (g_eax & 0xFF) != 0;
    }
    if (k == n + 1) {
        n = k;
        s += 16;
    }
    wr8(block + heap_at::unused_bytes, static_cast<uint8_t>(s - b));
    if (o < b && (flags & HEAP_ZERO_MEMORY)) vavodo_fill(pointer + o, 0, b - o);
    if (n < k) {
        const uint32_t rest_block = block + n * 16;
        const uint8_t block_flags = rd8(block + heap_at::flags);
        wr16(rest_block + heap_at::previous_size, static_cast<uint16_t>(n));
        wr8(rest_block + heap_at::segment_index, rd8(block + heap_at::segment_index));
        wr16(block + heap_at::size, static_cast<uint16_t>(n));
        wr8(block + heap_at::flags, block_flags & ~HEAP_LAST);
        free_rest(heap, rest_block, k - n, block_flags & ~HEAP_BUSY, 0x000FD682);
    }
    return true;
}

// The body with its entries: 0 the routine, 1 the move path from the new
// block's allocation, 2 the end (raise check and close), 3 the raise, 4
// the close.
void body_000FD67D(int at) {
    switch (at) {
    case 1: goto move;
    case 2: goto end;
    case 3: goto raise;
    case 4: goto close;
    default: break;
    }
    {
        const uint32_t heap = vavodo_arg(0), pointer = vavodo_arg(2), b = vavodo_arg(3);
        if (pointer == 0 || b >= 0x80000000u) {
            g_eax = 0;
            vavodo_ret(16);
            return;
        }
        if (!heap_frame_open(heap, kLocals, kScope, 0x000FD67E)) {
            g_eax = 0;
            vavodo_ret(16);
            return;
        }
        xapi_try_level(0);
        const uint32_t block = pointer - 16;
        uint32_t flags = rd32(g_ebp + 12) | rd32(heap + heap_h::force_flags);
        uint32_t s = ((b == 0 ? 1 : b) + rd32(heap + heap_h::align_round)) & rd32(heap + heap_h::align_mask);
        if ((flags & 0x3C000100) || rd32(heap + heap_h::tag_entries) != 0 ||
            (rd8(block + heap_at::flags) & HEAP_EXTRA))
            s += 16;
        if (!(flags & HEAP_NO_SERIALIZE)) {
            heap_enter_lock(heap, 0x000FD67F);
            flags |= HEAP_NO_SERIALIZE;
        }
        set_frame(kFlags, flags);
        set_frame(kRounded, s);
        set_frame(kResult, pointer);
        set_frame(kHasUser, 0);
        if (!(rd8(block + heap_at::flags) & HEAP_BUSY)) goto end;
        if (resize_in_place(heap, block, flags, s, b)) goto end;
        if (flags & HEAP_IN_PLACE_ONLY) {
            set_frame(kResult, 0);
            goto end;
        }
        // The old block's trailing record, read in the inner guarded step.
        if (rd8(block + heap_at::flags) & HEAP_EXTRA) {
            xapi_try_level(1);
            vavodo_call_args(sub_000FBF16, 0x000FD683, {block});
            set_frame(kUser, rd32(g_eax + 4));
            set_frame(kHasUser, 1);
            xapi_try_level(0);
        }
    }
move: {
    const uint32_t heap = arg_heap(), pointer = arg_pointer(), b = arg_bytes(), flags = frame(kFlags);
    vavodo_call_args(sub_000FCCD2, 0x000FD684, {heap, flags & ~HEAP_ZERO_MEMORY, b});
    const uint32_t moved = g_eax;
    set_frame(kResult, moved);
    if (moved != 0) {
        const uint32_t o = frame(kOld);
        if (rd8(moved - 16 + heap_at::flags) & HEAP_EXTRA) {
            vavodo_call_args(sub_000FBF16, 0x000FD685, {moved - 16});
            const uint32_t extra = g_eax;
            if (frame(kHasUser))
                wr32(extra + 4, frame(kUser));
            else
                vavodo_fill(extra, 0, 16);
        }
        vavodo_call_cdecl(sub_00100F50, 0x000FD686, {moved, pointer, std::min(b, o)});
        if (o < b && (flags & HEAP_ZERO_MEMORY)) vavodo_fill(moved + o, 0, b - o);
        vavodo_call_args(sub_000FD489, 0x000FD687, {heap, flags, pointer});
    }
}
end:
    if (frame(kResult) != 0 || !(frame(kFlags) & HEAP_RAISE_FAILURE)) goto close;
raise:
    heap_raise_no_memory(frame(kRounded), 0x000FD688);
close: {
    xapi_try_level(0xFFFFFFFFu);
    vavodo_call(sub_000FDDB3, 0x000FD689);
    const uint32_t result = frame(kResult), pointer = arg_pointer();
    if (result == pointer) {
        heap_notify(11, pointer, 0, 0x000FD68A);
        heap_notify(10, pointer, arg_bytes(), 0x000FD68B);
    }
    g_eax = result;
    xapi_frame_close(true, 0x000FD68C, 16);
}
}

// The frame's stack back after a scope's handler.
void after_handler(uint32_t try_level) {
    g_esp = rd32(g_ebp - 0x18);
    xapi_try_level(try_level);
}

uint32_t exception_code() {
    return rd32(rd32(rd32(g_ebp - 0x14)));
}

}  // namespace

// Reallocate: (heap, flags, pointer, bytes): the (possibly moved) pointer
// or 0; pops 16. A block that is not busy comes back unchanged.
void sub_000FD67D() { body_000FD67D(0); }
// The pieces reached by jumps inside the routine, with the body's stack
// pointer (the one the frame keeps at ebp - 0x18).
// The move path from the new block's allocation.
void sub_000FDC79() {
    g_esp = rd32(g_ebp - 0x18);
    body_000FD67D(1);
}
// The end: the raise when the result is 0 and asked for, then the close.
void sub_000FDB15() {
    g_esp = rd32(g_ebp - 0x18);
    body_000FD67D(2);
}
// The raise of the end, then the close.
void sub_000FDB2F() {
    g_esp = rd32(g_ebp - 0x18);
    body_000FD67D(3);
}

// The closing step: leaves the lock when the frame holds it.
void sub_000FDDB3() {
    heap_leave_lock(0x000FDDB4);
    vavodo_ret();
}

// The outer scope's filter: handle everything but no memory.
void sub_000FDD11() {
    g_eax = exception_code() == kNoMemory ? 0 : 1;
    vavodo_ret();
}
// After the outer handler: result 0 and the close.
void sub_000FDD25() {
    after_handler(0xFFFFFFFFu);
    set_frame(kResult, 0);
    body_000FD67D(4);
}
// The inner scope's filter (the old block's trailing record): handle.
void sub_000FDBEB() {
    g_eax = 1;
    vavodo_ret();
}
// After the inner handler: the old block loses 0x02 and the move goes on.
void sub_000FDBEF() {
    after_handler(0);
    const uint32_t block = arg_pointer() - 16;
    wr8(block + heap_at::flags, rd8(block + heap_at::flags) & ~HEAP_EXTRA);
    set_frame(kHasUser, 0);
    body_000FD67D(1);
}

// Grow a busy block in place: (heap, flags, block, bytes, granules):
// BOOLEAN; pops 20. Into the free block behind it, or into pages committed
// right behind the end of its committed run.
void sub_000FBF32() {
    const uint32_t heap = vavodo_arg(0), flags = vavodo_arg(1), block = vavodo_arg(2), b = vavodo_arg(3);
    uint32_t n = vavodo_arg(4);
    const auto answer = [](bool grown) {
        vavodo_set_al(grown ? 1 : 0);
        vavodo_ret(20);
    };
    if (n > rd32(heap + heap_h::big_threshold)) return answer(false);
    const uint32_t k = rd16(block + heap_at::size), next = block + k * 16;
    uint8_t free_flags;
    uint32_t total;
    if (rd8(block + heap_at::flags) & HEAP_LAST) {
        const uint32_t mark = g_esp;
        const uint32_t count = vavodo_locals(4, 4);
        wr32(count, ((n - k) * 16 + 4095) & ~4095u);
        vavodo_call_args(sub_000FB9EC, 0x000FBF33, {heap, heap_segment_of(heap, block), count, next});
        if (g_eax == 0) {
            vavodo_locals_release(mark);
            return answer(false);
        }
        wr32(count, rd32(count) / 16);
        vavodo_call_args(sub_000FBB77, 0x000FBF34, {heap, g_eax, count, 0});
        const uint32_t joined = g_eax, r = rd32(count);
        vavodo_locals_release(mark);
        free_flags = rd8(joined + heap_at::flags);
        if (r + k < n) {
            vavodo_call_args(sub_000FBE1C, 0x000FBF35, {heap, joined, r});
            return answer(false);
        }
        total = r + k;
    } else {
        if ((rd8(next + heap_at::flags) & HEAP_BUSY) || k + rd16(next + heap_at::size) < n) return answer(false);
        heap_unlink(heap, next);
        const uint32_t next_size = rd16(next + heap_at::size);
        heap_add_free(heap, -static_cast<int32_t>(next_size));
        free_flags = rd8(next + heap_at::flags);
        total = k + next_size;
    }
    const uint32_t o = k * 16 - rd8(block + heap_at::unused_bytes);
    uint32_t rest = total - n;
    if (rest == 1 || rest == 2) {
        n += rest;
        rest = 0;
    }
    wr16(block + heap_at::size, static_cast<uint16_t>(n));
    wr8(block + heap_at::unused_bytes, static_cast<uint8_t>(n * 16 - b));
    if (rest != 0) {
        const uint32_t rest_block = block + n * 16;
        wr16(rest_block + heap_at::previous_size, static_cast<uint16_t>(n));
        wr8(rest_block + heap_at::segment_index, rd8(block + heap_at::segment_index));
        free_rest(heap, rest_block, rest, free_flags, 0x000FBF36);
    } else {
        const uint8_t last = free_flags & HEAP_LAST;
        wr8(block + heap_at::flags, rd8(block + heap_at::flags) | last);
        if (last)
            wr32(heap_segment_of(heap, block) + heap_s::last_entry, block);
        else
            wr16(block + n * 16 + heap_at::previous_size, static_cast<uint16_t>(n));
    }
    if ((flags & HEAP_ZERO_MEMORY) && o < b) vavodo_fill(block + 16 + o, 0, b - o);
    wr8(block + heap_at::flags, static_cast<uint8_t>((rd8(block + heap_at::flags) & 0x1F) | ((flags >> 4) & 0xE0)));
    answer(true);
}

// Block size: (heap, flags, pointer): the bytes, 0xFFFFFFFF for a block that
// is not busy; pops 12. No lock: heap and flags are not used.
void sub_000FC330() {
    const uint32_t block = vavodo_arg(2) - 16;
    const uint8_t flags = rd8(block + heap_at::flags);
    if (!(flags & HEAP_BUSY))
        g_eax = 0xFFFFFFFFu;
    else if (flags & HEAP_BIG)
        g_eax = rd32(block - 8) - rd16(block + heap_at::size);
    else
        g_eax = rd16(block + heap_at::size) * 16u - rd8(block + heap_at::unused_bytes);
    vavodo_ret(12);
}
