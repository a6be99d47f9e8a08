// The process heap's free blocks: inserting a free run (split into pieces a
// segment block can hold), joining a free block with its free neighbours,
// where a block's trailing record lies, and the lowest-set-bit scan the
// bitmap search uses.
#include "guest/xapi/heap_records.h"

// Insert free block: (heap, block, granules); pops 12. Runs longer than a
// block can hold become pieces of 0xFF00 granules (0xFEF0 + 0x11 for
// exactly 0xFF01, so no 1-granule piece), later pieces with flags 0.
void sub_000FBE1C() {
    const uint32_t heap = vavodo_arg(0);
    uint32_t block = vavodo_arg(1), n = vavodo_arg(2);
    uint32_t previous = rd16(block + heap_at::previous_size);
    const uint8_t index = rd8(block + heap_at::segment_index), flags = rd8(block + heap_at::flags);
    const uint32_t segment = rd32(heap + heap_h::segments + 4 * index);
    heap_add_free(heap, static_cast<int32_t>(n));
    while (n != 0) {
        uint32_t piece = n;
        uint8_t piece_flags = flags;
        if (n > HEAP_MAX_BLOCK) {
            piece = n == HEAP_MAX_BLOCK + 1 ? 0xFEF0 : HEAP_MAX_BLOCK;
            piece_flags = 0;
        }
        wr8(block + heap_at::flags, piece_flags & 0xF8);
        wr16(block + heap_at::previous_size, static_cast<uint16_t>(previous));
        wr8(block + heap_at::segment_index, index);
        wr16(block + heap_at::size, static_cast<uint16_t>(piece));
        previous = piece;
        heap_link(heap, block, piece);
        n -= piece;
        block += piece * 16;
        if (block >= rd32(segment + heap_s::last_valid)) break;
        if (n == 0 && !(flags & HEAP_LAST)) {
            wr16(block + heap_at::previous_size, static_cast<uint16_t>(previous));
            break;
        }
    }
    vavodo_ret(12);
}

// Coalesce: (heap, block, pointer to granules, remove-first byte): the
// joined block, in no list; the granules word updated; pops 16. With
// remove-first the block is still listed and leaves its list when it joins.
void sub_000FBB77() {
    const uint32_t heap = vavodo_arg(0), count = vavodo_arg(2);
    uint32_t block = vavodo_arg(1), n = rd32(count);
    bool remove_first = (vavodo_arg(3) & 0xFF) != 0;
    const auto take_out_first = [&] {
        if (!remove_first) return;
        heap_unlink(heap, block);
        heap_add_free(heap, -static_cast<int32_t>(rd16(block + heap_at::size)));
        remove_first = false;
    };
    const uint32_t previous_size = rd16(block + heap_at::previous_size);
    if (previous_size != 0) {
        const uint32_t before = block - previous_size * 16;
        if (!(rd8(before + heap_at::flags) & HEAP_BUSY) && rd16(before + heap_at::size) + n <= HEAP_MAX_BLOCK) {
            take_out_first();
            heap_unlink(heap, before);
            const uint8_t last = rd8(block + heap_at::flags) & HEAP_LAST;
            wr8(before + heap_at::flags, last);
            if (last) wr32(heap_segment_of(heap, before) + heap_s::last_entry, before);
            const uint32_t size = rd16(before + heap_at::size);
            n += size;
            heap_add_free(heap, -static_cast<int32_t>(size));
            wr16(before + heap_at::size, static_cast<uint16_t>(n));
            block = before;
            if (!last) wr16(block + n * 16 + heap_at::previous_size, static_cast<uint16_t>(n));
        }
    }
    if (!(rd8(block + heap_at::flags) & HEAP_LAST)) {
        const uint32_t next = block + n * 16;
        if (!(rd8(next + heap_at::flags) & HEAP_BUSY) && n + rd16(next + heap_at::size) <= HEAP_MAX_BLOCK) {
            take_out_first();
            const uint8_t last = rd8(next + heap_at::flags) & HEAP_LAST;
            wr8(block + heap_at::flags, last);
            if (last) wr32(heap_segment_of(heap, block) + heap_s::last_entry, block);
            heap_unlink(heap, next);
            const uint32_t size = rd16(next + heap_at::size);
            n += size;
            heap_add_free(heap, -static_cast<int32_t>(size));
            wr16(block + heap_at::size, static_cast<uint16_t>(n));
            if (!last) wr16(block + n * 16 + heap_at::previous_size, static_cast<uint16_t>(n));
        }
    }
    wr32(count, n);
    g_eax = block;
    vavodo_ret(16);
}

// The block's trailing record: (block); pops 4. A big block keeps it in its
// header 24 bytes before the entry; any other block in its last 16 bytes.
void sub_000FBF16() {
    const uint32_t block = vavodo_arg(0);
    if (rd8(block + heap_at::flags) & HEAP_BIG)
        g_eax = block - 24;
    else
        g_eax = block + rd16(block + heap_at::size) * 16 - 16;
    vavodo_ret(4);
}

// Lowest set bit: ecx the value; eax its index, unchanged for 0.
void sub_000FEF70() {
    g_eax = vavodo_bsf(g_ecx, g_eax);
    vavodo_ret();
}
