// A checker of a process heap in guest memory, written from the record
// layouts alone (none of the heap's code): it walks every segment's
// committed runs, the free lists, the bitmap, the big-block list and the
// uncommitted ranges, and names the first broken rule with its address.
#pragma once
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "runtime/guest_memory.h"

namespace vavodo_test {

// Walks a heap's records in guest memory and returns the first broken rule as text. The segments
// come first: each walk checks the uncommitted ranges, then steps from block to block and collects
// the free ones in free_. The free lists are then matched against that collection in both
// directions, and the big blocks come last. The order matters, because the list check needs the
// free blocks of all segments, so a failure stops the later steps.
class HeapValidator {
public:
    explicit HeapValidator(uint32_t heap) : heap_(heap) {}

    // "" when every rule holds, else the first broken one.
    std::string check() {
        if (rd32(heap_ + 0x10) != 0xEEFFEEFFu) return fail(heap_, "heap signature");
        std::string e;
        for (uint32_t i = 0; i < 64 && e.empty(); i++)
            if (const uint32_t segment = rd32(heap_ + 0x60 + 4 * i)) e = check_segment(segment, i);
        if (e.empty()) e = check_lists();
        if (e.empty()) e = check_big_blocks();
        return e;
    }

private:
    static std::string fail(uint32_t at, const char* rule) {
        char text[96];
        std::snprintf(text, sizeof text, "0x%08X: %s", at, rule);
        return text;
    }

    std::string check_segment(uint32_t segment, uint32_t index) {
        if (rd32(segment + 0x10) != 0xFFEEFFEEu) return fail(segment, "segment signature");
        if (rd32(segment + 0x18) != heap_) return fail(segment, "segment's heap");
        if (rd8(segment + 4) != index) return fail(segment, "segment index");
        const uint32_t base = rd32(segment + 0x20), last_valid = rd32(segment + 0x2C);
        if (last_valid != base + rd32(segment + 0x24) * 4096) return fail(segment, "last_valid against page_count");
        // Uncommitted ranges: sorted, merged, inside the segment.
        ranges_.clear();
        // The ranges are read before the blocks because the walk below needs them to cross gaps.
        uint32_t pages = 0, largest = 0, count = 0, end_before = 0;
        for (uint32_t r = rd32(segment + 0x38); r != 0; r = rd32(r)) {
            const uint32_t at = rd32(r + 4), size = rd32(r + 8);
            if (++count > 4096) return fail(r, "range list does not end");
            if (size == 0 || (size & 4095) || (at & 4095)) return fail(r, "range not whole pages");
            if (at < base || at + size > last_valid) return fail(r, "range outside its segment");
            // Touching counts as broken too: after a range that ends at 0x12000 the next must
            // start higher, or the two should have been one.
            if (count > 1 && at <= end_before) return fail(r, "ranges unsorted or merged late");
            end_before = at + size;
            ranges_.emplace_back(at, size);
            pages += size / 4096;
            if (size > largest) largest = size;
        }
        if (count != rd32(segment + 0x34)) return fail(segment, "range_count");
        if (pages != rd32(segment + 0x30)) return fail(segment, "uncommitted_pages");
        // Zero is accepted as no size noted; any other value must be exact.
        const uint32_t noted = rd32(segment + 0x1C);
        if (noted != 0 && noted != largest) return fail(segment, "largest_uncommitted");
        // Committed runs from first_entry, each up to its block with 0x10.
        uint32_t block = rd32(segment + 0x28), previous = rd16(segment);
        // The 72-byte segment record is rounded up to 16, so for an aligned segment the first
        // block starts at offset 80. Its previous_size must repeat the size word at the segment's
        // start.
        if (block != ((segment + 72 + 15) & ~15u)) return fail(segment, "first_entry");
        bool previous_free = false;
        uint32_t previous_size = 0;
        for (uint32_t steps = 0;; steps++) {
            if (steps > 0x100000) return fail(block, "walk does not end");
            const uint32_t size = rd16(block), flags = rd8(block + 5);
            // Such a block would be its own successor and hold the walk in place.
            if (size == 0) return fail(block, "block of size 0");
            if (rd16(block + 2) != previous) return fail(block, "previous_size");
            if (rd8(block + 4) != index) return fail(block, "block's segment index");
            if (flags & 0x0E) return fail(block, "flags 0x02, 0x04 or 0x08 in a segment");
            const bool free = !(flags & 1);
            if (free) {
                free_.emplace_back(block, size);
                // Two free neighbours may stay apart only if together they exceed 0xFF00 granules,
                // that is 1,044,480 bytes.
                if (previous_free && previous_size + size <= 0xFF00) return fail(block, "free neighbours not joined");
            }
            previous_free = free;
            previous_size = size;
            previous = size;
            const uint32_t next = block + size * 16;
            if (next > last_valid) return fail(block, "block passes the segment's end");
            // Flag 0x10 and the gaps must agree both ways: a block without it needs another block
            // right behind, and one with it needs a range or the segment's end.
            if (!(flags & 0x10)) {
                if (next == last_valid || range_at(next)) return fail(block, "block before a gap lacks 0x10");
                block = next;
                continue;
            }
            if (next == last_valid) break;
            const std::pair<uint32_t, uint32_t>* range = range_at(next);
            if (!range) return fail(block, "0x10 block not followed by a range");
            block = range->first + range->second;
            if (block == last_valid) break;
            // Nothing carries over a gap: the first block behind it notes a previous size of 0 and
            // has no free neighbour in front.
            previous = 0;
            previous_free = false;
        }
        return "";
    }

    std::string check_lists() {
        uint32_t total = 0;
        // Sorted by address, for the binary searches below and so that duplicates end up side by
        // side.
        std::sort(free_.begin(), free_.end());
        for (size_t i = 1; i < free_.size(); i++)
            if (free_[i].first == free_[i - 1].first) return fail(free_[i].first, "block walked twice");
        std::vector<bool> listed(free_.size());
        for (uint32_t n = 0; n < 128; n++) {
            const uint32_t head = heap_ + 0x180 + 8 * n;
            uint32_t link = rd32(head), back = head, last_size = 0, steps = 0;
            for (; link != head; back = link, link = rd32(link)) {
                // List links point 8 bytes into a block, at its link pair, not at its header.
                const uint32_t block = link - 8;
                if (++steps > 0x100000) return fail(head, "free list does not end");
                if (rd32(link + 4) != back) return fail(block, "blink");
                // Walked sizes are at least 1, so searching with size 0 lands on the block's own
                // entry.
                const auto walked = std::lower_bound(free_.begin(), free_.end(), std::make_pair(block, 0u));
                if (walked == free_.end() || walked->first != block)
                    return fail(block, "listed block is not a free block of a segment");
                const size_t index = static_cast<size_t>(walked - free_.begin());
                if (listed[index]) return fail(block, "block listed twice");
                listed[index] = true;
                const uint32_t size = walked->second;
                // Lists 1 to 127 hold blocks of exactly that many granules. List 0 takes those
                // from 128 up in ascending order, equal sizes allowed.
                if (n != 0 && size != n) return fail(block, "block in the list of another size");
                if (n == 0 && size < 128) return fail(block, "small block in list 0");
                if (n == 0 && size < last_size) return fail(block, "list 0 not sorted");
                last_size = size;
                total += size;
            }
            if (rd32(head + 4) != back) return fail(head, "list head's blink");
            if (n != 0) {
                // Bit n tells whether list n has blocks. For n = 72 it is bit 0 of byte 9; list 0
                // is left out.
                const bool bit = (rd8(heap_ + 0x160 + n / 8) >> (n % 8)) & 1;
                if (bit != (steps != 0)) return fail(head, "bitmap bit against the list");
            }
        }
        // The other direction: a block that is marked free but that no list reached.
        for (size_t i = 0; i < free_.size(); i++)
            if (!listed[i]) return fail(free_[i].first, "free block in no list");
        if (total != rd32(heap_ + 0x30)) return fail(heap_, "total_free against the lists");
        return "";
    }

    std::string check_big_blocks() {
        const uint32_t head = heap_ + 0x58;
        uint32_t back = head, steps = 0;
        for (uint32_t link = rd32(head); link != head; back = link, link = rd32(link)) {
            if (++steps > 0x100000) return fail(head, "big-block list does not end");
            if (rd32(link + 4) != back) return fail(link, "big block's blink");
            // The block's header lies 0x20 into its record and its flags 5 bytes further. Big
            // blocks belong to no segment walk, so they are checked only here.
            if (rd8(link + 0x25) != 0x0B) return fail(link, "big block's entry flags");
        }
        if (rd32(head + 4) != back) return fail(head, "big-block head's blink");
        return "";
    }

    // The segment's range that starts at `at` (the list is sorted).
    const std::pair<uint32_t, uint32_t>* range_at(uint32_t at) const {
        const auto it = std::lower_bound(ranges_.begin(), ranges_.end(), std::make_pair(at, 0u));
        return it != ranges_.end() && it->first == at ? &*it : nullptr;
    }

    uint32_t heap_;
    // Free blocks add up over all segments, while the ranges are cleared for each one.
    std::vector<std::pair<uint32_t, uint32_t>> free_, ranges_;
};

// A fresh object for each call, because check() does not empty free_; a second run on the same
// object would report its free blocks as walked twice.
inline std::string validate_heap(uint32_t heap) {
    return HeapValidator(heap).check();
}

}  // namespace vavodo_test
