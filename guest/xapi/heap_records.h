// The process heap's records in guest memory and the steps every heap
// routine shares: unlinking and linking free blocks (with the bitmap of
// non-empty small lists) and handing a range record back. The records are
// read and written at these offsets through the guest memory accessors; the
// packed views exist only to fix the offsets and sizes byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>

#include "guest/xapi/xapi_calls.h"
#include "runtime/vavodo.h"

#pragma pack(push, 1)
struct HeapEntry {
    uint16_t size;           // granules, header included (big block: bytes beyond the request)
    uint16_t previous_size;  // granules of the block before, 0 for the first
    uint8_t segment_index;
    uint8_t flags;
    uint8_t unused_bytes;
    uint8_t small_tag;
    uint32_t flink;  // free block: the +8 of the next free block or the list head
    uint32_t blink;
};
struct ProcessHeap {
    HeapEntry header;
    uint32_t signature;
    uint32_t flags;
    uint32_t force_flags;
    uint32_t big_threshold;
    uint32_t segment_reserve;
    uint32_t segment_commit;
    uint32_t decommit_block_threshold;
    uint32_t decommit_total_threshold;
    uint32_t total_free;
    uint32_t max_allocation;
    uint16_t list_index;
    uint16_t validate_length;
    uint32_t validate_copy;
    uint8_t reserved_40[8];
    uint32_t range_stores;
    uint32_t spare_ranges;
    uint32_t align_round;
    uint32_t align_mask;
    uint32_t big_blocks[2];
    uint32_t segments[64];
    uint8_t free_bitmap[16];
    uint16_t bitmap_end;
    uint8_t reserved_172[10];
    uint32_t tag_entries;
    uint32_t free_lists[128][2];
    uint32_t lock;
    uint32_t commit_routine;
    uint8_t reserved_588[8];
};
struct HeapSegment {
    HeapEntry header;
    uint32_t signature;
    uint32_t flags;
    uint32_t heap;
    uint32_t largest_uncommitted;
    uint32_t base;
    uint32_t page_count;
    uint32_t first_entry;
    uint32_t last_valid;
    uint32_t uncommitted_pages;
    uint32_t range_count;
    uint32_t ranges;
    uint32_t reserved_3c;
    uint32_t last_entry;
    uint32_t reserved_44;
};
struct HeapExtra {
    uint16_t reserved_0;
    uint16_t tag_index;
    uint32_t user_value;
    uint8_t reserved_8[8];
};
struct HeapBigBlock {
    uint32_t flink;
    uint32_t blink;
    HeapExtra extra;
    uint32_t commit_size;
    uint32_t reserve_size;
    HeapEntry entry;
};
struct HeapRange {
    uint32_t next;
    uint32_t address;
    uint32_t size;
    uint32_t reserved;
};
struct HeapRangeStore {
    uint32_t next;
    uint32_t reserved_size;
    uint32_t committed_size;
    uint32_t reserved;
};
struct HeapParameters {
    uint32_t length;
    uint32_t segment_reserve;
    uint32_t segment_commit;
    uint32_t decommit_block_threshold;
    uint32_t decommit_total_threshold;
    uint32_t max_allocation;
    uint32_t big_threshold;
    uint32_t initial_commit;
    uint32_t initial_reserve;
    uint32_t commit_routine;
    uint8_t reserved_28[8];
};
#pragma pack(pop)

static_assert(sizeof(HeapEntry) == 16);
static_assert(sizeof(ProcessHeap) == 0x590);
static_assert(sizeof(HeapSegment) == 72);
static_assert(sizeof(HeapExtra) == 16);
static_assert(sizeof(HeapBigBlock) == 32 + sizeof(HeapEntry));
static_assert(sizeof(HeapRange) == 16);
static_assert(sizeof(HeapRangeStore) == 16);
static_assert(sizeof(HeapParameters) == 48);

// Field offsets, named as the records name them.
#define HEAP_AT(record, field) static_cast<uint32_t>(offsetof(record, field))
namespace heap_at {
inline constexpr uint32_t size = HEAP_AT(HeapEntry, size), previous_size = HEAP_AT(HeapEntry, previous_size),
                          segment_index = HEAP_AT(HeapEntry, segment_index), flags = HEAP_AT(HeapEntry, flags),
                          unused_bytes = HEAP_AT(HeapEntry, unused_bytes), small_tag = HEAP_AT(HeapEntry, small_tag),
                          flink = HEAP_AT(HeapEntry, flink), blink = HEAP_AT(HeapEntry, blink);
}
namespace heap_h {
inline constexpr uint32_t signature = HEAP_AT(ProcessHeap, signature), flags = HEAP_AT(ProcessHeap, flags),
                          force_flags = HEAP_AT(ProcessHeap, force_flags),
                          big_threshold = HEAP_AT(ProcessHeap, big_threshold),
                          segment_reserve = HEAP_AT(ProcessHeap, segment_reserve),
                          segment_commit = HEAP_AT(ProcessHeap, segment_commit),
                          decommit_block_threshold = HEAP_AT(ProcessHeap, decommit_block_threshold),
                          decommit_total_threshold = HEAP_AT(ProcessHeap, decommit_total_threshold),
                          total_free = HEAP_AT(ProcessHeap, total_free),
                          max_allocation = HEAP_AT(ProcessHeap, max_allocation),
                          list_index = HEAP_AT(ProcessHeap, list_index),
                          validate_length = HEAP_AT(ProcessHeap, validate_length),
                          validate_copy = HEAP_AT(ProcessHeap, validate_copy),
                          range_stores = HEAP_AT(ProcessHeap, range_stores),
                          spare_ranges = HEAP_AT(ProcessHeap, spare_ranges),
                          align_round = HEAP_AT(ProcessHeap, align_round),
                          align_mask = HEAP_AT(ProcessHeap, align_mask), big_blocks = HEAP_AT(ProcessHeap, big_blocks),
                          segments = HEAP_AT(ProcessHeap, segments), free_bitmap = HEAP_AT(ProcessHeap, free_bitmap),
                          bitmap_end = HEAP_AT(ProcessHeap, bitmap_end),
                          tag_entries = HEAP_AT(ProcessHeap, tag_entries),
                          free_lists = HEAP_AT(ProcessHeap, free_lists), lock = HEAP_AT(ProcessHeap, lock),
                          commit_routine = HEAP_AT(ProcessHeap, commit_routine);
}
namespace heap_s {
inline constexpr uint32_t signature = HEAP_AT(HeapSegment, signature), flags = HEAP_AT(HeapSegment, flags),
                          heap = HEAP_AT(HeapSegment, heap),
                          largest_uncommitted = HEAP_AT(HeapSegment, largest_uncommitted),
                          base = HEAP_AT(HeapSegment, base), page_count = HEAP_AT(HeapSegment, page_count),
                          first_entry = HEAP_AT(HeapSegment, first_entry),
                          last_valid = HEAP_AT(HeapSegment, last_valid),
                          uncommitted_pages = HEAP_AT(HeapSegment, uncommitted_pages),
                          range_count = HEAP_AT(HeapSegment, range_count), ranges = HEAP_AT(HeapSegment, ranges),
                          last_entry = HEAP_AT(HeapSegment, last_entry);
}
namespace heap_r {
inline constexpr uint32_t next = HEAP_AT(HeapRange, next), address = HEAP_AT(HeapRange, address),
                          size = HEAP_AT(HeapRange, size);
}
namespace heap_big {
inline constexpr uint32_t extra = HEAP_AT(HeapBigBlock, extra), commit_size = HEAP_AT(HeapBigBlock, commit_size),
                          reserve_size = HEAP_AT(HeapBigBlock, reserve_size), entry = HEAP_AT(HeapBigBlock, entry);
}
#undef HEAP_AT

// Block flags.
inline constexpr uint8_t HEAP_BUSY = 0x01, HEAP_EXTRA = 0x02, HEAP_BIG = 0x08, HEAP_LAST = 0x10;
// Granules of the largest block a segment holds, and the first size of list 0.
inline constexpr uint32_t HEAP_MAX_BLOCK = 0xFF00, HEAP_SMALL_LISTS = 128;
// Import slots of the kernel's services the heap uses.
inline constexpr uint32_t HEAP_LEAVE_LOCK = 0x0016FFA0, HEAP_ENTER_LOCK = 0x0016FFA4, HEAP_INIT_LOCK = 0x0016FFA8,
                          HEAP_VM_ALLOCATE = 0x0017001C, HEAP_VM_FREE = 0x00170020, HEAP_VM_QUERY = 0x00170024,
                          HEAP_RAISE = 0x00170078;
inline constexpr uint32_t HEAP_COMMIT = 0x1000, HEAP_RESERVE = 0x2000, HEAP_DECOMMIT = 0x4000,
                          HEAP_RELEASE = 0x8000;

inline uint32_t heap_list_head(uint32_t heap, uint32_t n) {
    return heap + heap_h::free_lists + 8 * n;
}

// Takes a free block out of its list; the list's bitmap bit goes when the
// list is left empty.
inline void heap_unlink(uint32_t heap, uint32_t block) {
    const uint32_t flink = rd32(block + heap_at::flink), blink = rd32(block + heap_at::blink);
    wr32(blink, flink);
    wr32(flink + 4, blink);
    const uint32_t size = rd16(block + heap_at::size);
    if (flink == blink && size < HEAP_SMALL_LISTS) {
        const uint32_t at = heap + heap_h::free_bitmap + size / 8;
        wr8(at, rd8(at) & ~(1u << (size % 8)));
    }
}

// Puts a free block of n granules into its list: at the tail of small list
// n, or into list 0 before the first block at least as large.
inline void heap_link(uint32_t heap, uint32_t block, uint32_t n) {
    uint32_t next;
    if (n < HEAP_SMALL_LISTS) {
        next = heap_list_head(heap, n);
        if (rd32(next) == next) {
            const uint32_t at = heap + heap_h::free_bitmap + n / 8;
            wr8(at, rd8(at) | (1u << (n % 8)));
        }
    } else {
        const uint32_t head = heap_list_head(heap, 0);
        next = rd32(head);
        while (next != head && rd16(next - 8 + heap_at::size) < n) next = rd32(next);
    }
    const uint32_t link = block + heap_at::flink, previous = rd32(next + 4);
    wr32(link, next);
    wr32(link + 4, previous);
    wr32(previous, link);
    wr32(next + 4, link);
}

// A range record back on the heap's spare list.
inline void heap_return_range(uint32_t heap, uint32_t record) {
    wr32(record + heap_r::next, rd32(heap + heap_h::spare_ranges));
    wr32(heap + heap_h::spare_ranges, record);
    wr32(record + heap_r::address, 0);
    wr32(record + heap_r::size, 0);
}

inline void heap_add_free(uint32_t heap, int32_t granules) {
    wr32(heap + heap_h::total_free, rd32(heap + heap_h::total_free) + static_cast<uint32_t>(granules));
}

inline uint32_t heap_segment_of(uint32_t heap, uint32_t block) {
    return rd32(heap + heap_h::segments + 4 * rd8(block + heap_at::segment_index));
}

// A kernel virtual-memory service with its address and size in words on the
// guest stack (the services take pointers to them); both words come back as
// the kernel left them. NtAllocateVirtualMemory gets protection 4.
struct HeapVmWords {
    uint32_t address, size;
};
inline uint32_t heap_vm(uint32_t slot, uint32_t return_address, HeapVmWords& w, uint32_t type) {
    const uint32_t mark = g_esp;
    const uint32_t words = vavodo_locals(8, 4);
    wr32(words, w.address);
    wr32(words + 4, w.size);
    uint32_t status;
    if (slot == HEAP_VM_ALLOCATE)
        status = vavodo_kernel_call(slot, return_address, {words, 0, words + 4, type, 4});
    else
        status = vavodo_kernel_call(slot, return_address, {words, words + 4, type});
    w.address = rd32(words);
    w.size = rd32(words + 4);
    // A commit covers whole pages; the kernel here leaves the size word as
    // asked, so the heap counts the pages itself (a run ending inside a page
    // would leave the segment's records out of step with its blocks).
    if (slot == HEAP_VM_ALLOCATE && type == HEAP_COMMIT && !xapi_failed(status)) w.size = (w.size + 4095) & ~4095u;
    vavodo_locals_release(mark);
    return status;
}
