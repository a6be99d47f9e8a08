// The process heap's segments: the records of uncommitted ranges (kept
// sorted and merged, taken from their own stores), committing pages out of
// a range, setting up a segment, growing the heap by a range or a new
// segment, and giving whole free pages of a freed block back.
#include <algorithm>

#include "guest/xapi/heap_records.h"

namespace {

// The full walk is needed when the range that held the maximum shrinks, because the list is sorted
// by address and not by size. An empty list gives 0.
uint32_t largest_range(uint32_t segment) {
    uint32_t largest = 0;
    for (uint32_t r = rd32(segment + heap_s::ranges); r != 0; r = rd32(r + heap_r::next))
        largest = std::max(largest, rd32(r + heap_r::size));
    return largest;
}

// This can just raise the cached maximum. Lowering it is done in sub_000FB9EC, which sets it to 0
// and recounts.
void raise_largest(uint32_t segment, uint32_t bytes) {
    const uint32_t at = segment + heap_s::largest_uncommitted;
    wr32(at, std::max(rd32(at), bytes));
}

// A negative step works through unsigned wraparound: -1 is added as 0xFFFFFFFF.
void add_range_count(uint32_t segment, int32_t by) {
    wr32(segment + heap_s::range_count, rd32(segment + heap_s::range_count) + static_cast<uint32_t>(by));
}

}  // namespace

// Take a spare range record: (segment): the record or 0; pops 4. An empty
// spare list is refilled from the newest store's next page, or from a new
// 64 KB store.
void sub_000FB818() {
    // The record comes back with its old next word still in it, so the caller must fill in all
    // three words before linking it.
    const uint32_t segment = vavodo_arg(0), heap = rd32(segment + heap_s::heap);
    if (rd32(heap + heap_h::spare_ranges) == 0) {
        uint32_t store = rd32(heap + heap_h::range_stores), first;
        // The store's word at +4 is its reserved size and the one at +8 its committed size. While
        // they differ, the next page to commit lies at store + committed.
        if (store != 0 && rd32(store + 8) != rd32(store + 4)) {
            HeapVmWords w{store + rd32(store + 8), 4096};
            if (xapi_failed(heap_vm(HEAP_VM_ALLOCATE, 0x000FB819, w, HEAP_COMMIT))) {
                g_eax = 0;
                vavodo_ret(4);
                return;
            }
            first = store + rd32(store + 8);
            // heap_vm has rounded w.size to whole pages, so the committed size stays a multiple of
            // 4096 and meets the reserved size exactly when the store is used up.
            wr32(store + 8, rd32(store + 8) + w.size);
        } else {
            HeapVmWords reserve{0, 0x10000};
            if (xapi_failed(heap_vm(HEAP_VM_ALLOCATE, 0x000FB81A, reserve, HEAP_RESERVE))) {
                g_eax = 0;
                vavodo_ret(4);
                return;
            }
            HeapVmWords commit{reserve.address, 4096};
            if (xapi_failed(heap_vm(HEAP_VM_ALLOCATE, 0x000FB81B, commit, HEAP_COMMIT))) {
                // A release with size 0 gives back the whole reservation, so a failed commit
                // leaves no address space behind.
                HeapVmWords release{reserve.address, 0};
                heap_vm(HEAP_VM_FREE, 0x000FB81C, release, HEAP_RELEASE);
                g_eax = 0;
                vavodo_ret(4);
                return;
            }
            // The new store goes in front of the older ones, so range_stores names the one that
            // may still have pages to commit.
            wr32(reserve.address + 0, store);
            wr32(reserve.address + 4, 0x10000);
            wr32(reserve.address + 8, 4096);
            wr32(heap + heap_h::range_stores, reserve.address);
            store = reserve.address;
            // The store's own header takes the first 16 bytes: the first page yields 255 records,
            // each later page 256.
            first = store + 16;
        }
        const uint32_t end = store + rd32(store + 8);
        // Threads the new records into a chain in address order. The last one gets 0, which is
        // correct because this runs with an empty spare list.
        for (uint32_t r = first; r < end; r += 16) wr32(r + heap_r::next, r + 16 < end ? r + 16 : 0);
        wr32(heap + heap_h::spare_ranges, first);
    }
    const uint32_t record = rd32(heap + heap_h::spare_ranges);
    wr32(heap + heap_h::spare_ranges, rd32(record + heap_r::next));
    g_eax = record;
    vavodo_ret(4);
}

// Give a range record back: (segment, record): the record; pops 8.
void sub_000FB938() {
    const uint32_t record = vavodo_arg(1);
    heap_return_range(rd32(vavodo_arg(0) + heap_s::heap), record);
    g_eax = record;
    vavodo_ret(8);
}

// Record an uncommitted range: (segment, address, bytes); pops 12. Merges
// with the ranges on either side; without a spare record nothing is kept.
void sub_000FB959() {
    const uint32_t segment = vavodo_arg(0), heap = rd32(segment + heap_s::heap);
    uint32_t address = vavodo_arg(1), bytes = vavodo_arg(2);
    // link is the address of the word that points to the current record, either the segment's list
    // head or a record's next. Unlinking and inserting therefore need no special case for the
    // first record.
    uint32_t link = segment + heap_s::ranges;
    for (uint32_t r; (r = rd32(link)) != 0;) {
        const uint32_t at = rd32(r + heap_r::address);
        if (at <= address) {
            // The recorded range ends where the new one starts, so it is absorbed and its record
            // freed. link stays put, since it now leads to the following record. Example: with
            // 0x10000 and 0x12000 recorded, 0x1000 bytes each, adding 0x11000 first becomes
            // 0x10000 with 0x2000 bytes; the next pass then joins it to 0x12000, leaving one range
            // of 0x3000.
            if (at + rd32(r + heap_r::size) == address) {
                address = at;
                bytes += rd32(r + heap_r::size);
                wr32(link, rd32(r + heap_r::next));
                heap_return_range(heap, r);
                add_range_count(segment, -1);
                raise_largest(segment, bytes);
            } else {
                link = r + heap_r::next;
            }
            continue;
        }
        // The new range ends where this one starts, so the existing record is extended downwards
        // and no spare record is needed.
        if (address + bytes == at) {
            wr32(r + heap_r::address, address);
            wr32(r + heap_r::size, rd32(r + heap_r::size) + bytes);
            raise_largest(segment, rd32(r + heap_r::size));
            vavodo_ret(12);
            return;
        }
        // The list is sorted by address, so the first higher range that does not touch marks the
        // insertion point, and link already addresses it.
        break;
    }
    // After a merge with the range in front, this take succeeds at once, because the absorbed
    // record was just put on the spare list.
    vavodo_call_args(sub_000FB818, 0x000FB95A, {segment});
    const uint32_t record = g_eax;
    if (record != 0) {
        wr32(record + heap_r::address, address);
        wr32(record + heap_r::size, bytes);
        wr32(record + heap_r::next, rd32(link));
        wr32(link, record);
        add_range_count(segment, 1);
        if (bytes >= rd32(segment + heap_s::largest_uncommitted)) wr32(segment + heap_s::largest_uncommitted, bytes);
    }
    vavodo_ret(12);
}

// Find and commit: (heap, segment, pointer to bytes, wanted address or 0):
// the new block (in no list) or 0; the bytes word holds what was
// committed; pops 16. A refused commit, or a commit routine with no
// translation, fails with nothing changed.
void sub_000FB9EC() {
    const uint32_t heap = vavodo_arg(0), segment = vavodo_arg(1), count = vavodo_arg(2), wanted = vavodo_arg(3);
    const auto fail = [] {
        g_eax = 0;
        vavodo_ret(16);
    };
    uint32_t before = 0, record = rd32(segment + heap_s::ranges);
    const uint32_t asked = rd32(count);
    // First fit in address order. With a wanted address the range must start exactly there, which
    // is how a block grows into the pages directly behind it. before trails by one record for the
    // later unlinking.
    while (record != 0 && !(rd32(record + heap_r::size) >= asked &&
                            (wanted == 0 || rd32(record + heap_r::address) == wanted))) {
        before = record;
        record = rd32(record + heap_r::next);
    }
    if (record == 0) return fail();

    const uint32_t range_at = rd32(record + heap_r::address), routine = rd32(heap + heap_h::commit_routine);
    const uint32_t mark = g_esp;
    // The address goes through a word on the guest stack because both the kernel and the commit
    // routine take pointers to address and size.
    const uint32_t where = vavodo_locals(4, 4);
    wr32(where, range_at);
    uint32_t status;
    if (routine != 0 && vavodo_resolve(routine) == nullptr) {
        // An unresolved call answers eax 0, which reads as success: the
        // pages would be taken as committed.
        VAVODO_LOG_ONCE("[HEAP] commit routine %08X has no translation: the heap does not grow\n", routine);
        vavodo_locals_release(mark);
        return fail();
    }
    if (routine != 0) {
        // Arguments are pushed last to first, so the routine sees heap, pointer to address,
        // pointer to size.
        vavodo_push32(count);
        vavodo_push32(where);
        vavodo_push32(heap);
        vavodo_icall(routine, 0x000FB9ED);
        status = g_eax;
    } else {
        // This bypasses heap_vm and its rounding of the size, so callers must ask for whole pages;
        // sub_000FC47D and sub_000FBF32 both round up to 4096 first.
        status = vavodo_kernel_call(HEAP_VM_ALLOCATE, 0x000FB9EE, {where, 0, count, HEAP_COMMIT, 4});
    }
    const uint32_t committed_at = rd32(where);
    vavodo_locals_release(mark);
    if (xapi_failed(status)) return fail();

    // The size is read again because the callee may have changed the word. The accounting below
    // follows what was committed, not what was asked.
    const uint32_t bytes = rd32(count), range_size = rd32(record + heap_r::size);
    wr32(segment + heap_s::uncommitted_pages, rd32(segment + heap_s::uncommitted_pages) - bytes / 4096);
    // If this range was the largest, 0 marks the cached maximum as stale. It is recounted at the
    // end, once the record has its new size or is gone.
    if (rd32(segment + heap_s::largest_uncommitted) == range_size) wr32(segment + heap_s::largest_uncommitted, 0);

    // The block in front of the range.
    const uint32_t last_valid = rd32(segment + heap_s::last_valid);
    // last_entry serves as a shortcut: it is taken as the block in front if it is marked last and
    // ends exactly where the range begins. Otherwise the blocks are walked.
    uint32_t front = rd32(segment + heap_s::last_entry);
    if (!((rd8(front + heap_at::flags) & HEAP_LAST) && front + rd16(front + heap_at::size) * 16 == range_at)) {
        // The walk starts where the committed run in front of the range starts: behind the
        // previous range, or at the segment's first entry when there is none.
        front = before != 0 ? rd32(before + heap_r::address) + rd32(before + heap_r::size)
                            : rd32(segment + heap_s::first_entry);
        while (!(rd8(front + heap_at::flags) & HEAP_LAST)) {
            const uint32_t next = front + rd16(front + heap_at::size) * 16;
            // The chain can end without a HEAP_LAST block, at the segment's end or at a zero size,
            // which could not advance the walk. front is then accepted if it reaches exactly to
            // the committed pages.
            if (next >= last_valid || rd16(next + heap_at::size) == 0) {
                if (next != committed_at) return fail();
                break;
            }
            front = next;
        }
    }

    // The block in front is now followed by the new one, so it must lose HEAP_LAST or walks would
    // stop short of the new block.
    wr8(front + heap_at::flags, rd8(front + heap_at::flags) & ~HEAP_LAST);
    // Pages are taken from the low end, so the remaining range begins right behind the new block
    // and the list order holds.
    wr32(record + heap_r::address, range_at + bytes);
    wr32(record + heap_r::size, range_size - bytes);
    uint8_t flags;
    if (range_size - bytes != 0) {
        flags = HEAP_LAST;
        wr32(segment + heap_s::last_entry, committed_at);
    } else {
        // The range is used up, so the new block is last just when the range reached the segment's
        // end; otherwise another committed run follows it.
        flags = range_at + range_size == last_valid ? HEAP_LAST : 0;
        // Falls back to the first entry. The shortcut test above checks flag and end address, so a
        // value that does not fit costs a walk and nothing more.
        wr32(segment + heap_s::last_entry, rd32(segment + heap_s::first_entry));
        wr32(before != 0 ? before + heap_r::next : segment + heap_s::ranges, rd32(record + heap_r::next));
        heap_return_range(heap, record);
        add_range_count(segment, -1);
    }
    const uint32_t granules = bytes / 16;
    wr8(committed_at + heap_at::flags, flags);
    wr8(committed_at + heap_at::segment_index, rd8(front + heap_at::segment_index));
    wr16(committed_at + heap_at::size, static_cast<uint16_t>(granules));
    wr16(committed_at + heap_at::previous_size, rd16(front + heap_at::size));
    // A block that is not last has a neighbour behind it, whose previous_size must match so that
    // steps backwards land on this header.
    if (!(flags & HEAP_LAST)) wr16(committed_at + granules * 16 + heap_at::previous_size, static_cast<uint16_t>(granules));
    if (rd32(segment + heap_s::largest_uncommitted) == 0)
        wr32(segment + heap_s::largest_uncommitted, largest_range(segment));
    g_eax = committed_at;
    vavodo_ret(16);
}

// Initialise a segment: (heap, segment, index, segment flags, base,
// uncommitted address, commit limit): BOOLEAN; pops 28.
void sub_000FC35F() {
    // The segment memory must come zeroed, as newly committed pages do: the range list, the range
    // count and the largest range are not set here, yet sub_000FB959 reads them.
    const uint32_t heap = vavodo_arg(0), segment = vavodo_arg(1), index = vavodo_arg(2), segment_flags = vavodo_arg(3),
                   base = vavodo_arg(4), limit = vavodo_arg(6);
    uint32_t uncommitted = vavodo_arg(5);
    const uint32_t pages = (limit - base) / 4096;
    // When the heap header lies at the base, it is the block in front of the segment header, so
    // its size becomes previous_size; otherwise the segment header is first and gets 0.
    const uint32_t previous = heap == base ? rd16(heap + heap_at::size) : 0;
    // The 72-byte header is rounded up to a 16-byte border: an aligned segment has its first entry
    // at +80 and a header of 5 granules.
    const uint32_t first = (segment + 72 + 15) & ~15u, header_granules = (first - segment) / 16;
    // The first entry's own 16-byte header must lie in committed memory before it is written, so
    // missing pages are committed here, or the call fails if the limit leaves no room.
    if (first + 16 >= uncommitted) {
        if (first + 16 >= limit) {
            vavodo_set_al(0);
            vavodo_ret(28);
            return;
        }
        HeapVmWords w{uncommitted, first + 16 - uncommitted};
        if (xapi_failed(heap_vm(HEAP_VM_ALLOCATE, 0x000FC360, w, HEAP_COMMIT))) {
            vavodo_set_al(0);
            vavodo_ret(28);
            return;
        }
        uncommitted += w.size;
    }
    wr16(segment + heap_at::previous_size, static_cast<uint16_t>(previous));
    wr16(segment + heap_at::size, static_cast<uint16_t>(header_granules));
    wr8(segment + heap_at::flags, HEAP_BUSY);
    wr8(segment + heap_at::segment_index, static_cast<uint8_t>(index));
    wr32(segment + heap_s::signature, 0xFFEEFFEEu);
    wr32(segment + heap_s::flags, segment_flags);
    wr32(segment + heap_s::heap, heap);
    wr32(segment + heap_s::base, base);
    wr32(segment + heap_s::page_count, pages);
    // Counted in whole pages from the base, so a partial page below the limit is left out.
    wr32(segment + heap_s::last_valid, base + pages * 4096);
    wr32(segment + heap_s::first_entry, first);
    const uint32_t uncommitted_pages = (limit - uncommitted) / 4096;
    wr32(segment + heap_s::uncommitted_pages, uncommitted_pages);
    // Must follow the write of the segment's heap field, because sub_000FB959 finds the spare
    // records through it.
    if (uncommitted_pages != 0)
        vavodo_call_args(sub_000FB959, 0x000FC361, {segment, uncommitted, uncommitted_pages * 4096});
    // heap_segment_of looks segments up in this table by a block's segment_index, so the entry is
    // set before the first block is handed on.
    wr32(heap + heap_h::segments + 4 * index, segment);
    wr16(first + heap_at::previous_size, static_cast<uint16_t>(header_granules));
    wr8(first + heap_at::flags, HEAP_LAST);
    wr8(first + heap_at::segment_index, static_cast<uint8_t>(index));
    wr32(segment + heap_s::last_entry, first);
    // All committed space behind the header becomes one free block. With 4096 bytes committed at
    // an aligned segment, that is (4096 - 80) / 16 = 251 granules.
    vavodo_call_args(sub_000FBE1C, 0x000FC362, {heap, first, (uncommitted - first) / 16});
    vavodo_set_al(1);
    vavodo_ret(28);
}

// Extend the heap: (heap, bytes): a free block of the new space, already
// listed, or 0; pops 8. First a range of an existing segment, then (for a
// growable heap with a free index) a new segment.
void sub_000FC47D() {
    const uint32_t heap = vavodo_arg(0), n = vavodo_arg(1);
    // A request of 5000 bytes becomes 2 pages, 8192 bytes.
    const uint32_t pages = (n + 4095) / 4096, bytes = pages * 4096;
    uint32_t free_index = 64;
    for (uint32_t i = 0; i < 64; i++)
        if (rd32(heap + heap_h::segments + 4 * i) == 0) {
            free_index = i;
            break;
        }
    for (uint32_t i = 0; i < 64; i++) {
        const uint32_t segment = rd32(heap + heap_h::segments + 4 * i);
        // Both tests are needed: the page total may be spread over several ranges, while the
        // commit needs a single range that is large enough.
        if (segment == 0 || rd32(segment + heap_s::uncommitted_pages) < pages ||
            rd32(segment + heap_s::largest_uncommitted) < bytes)
            continue;
        const uint32_t mark = g_esp;
        const uint32_t count = vavodo_locals(4, 4);
        wr32(count, bytes);
        vavodo_call_args(sub_000FB9EC, 0x000FC47E, {heap, segment, count, 0});
        if (g_eax != 0) {
            // The word changes its unit from bytes to granules for sub_000FBB77. Block and count
            // are both taken anew after that call, since it may return a different block and size.
            wr32(count, rd32(count) / 16);
            vavodo_call_args(sub_000FBB77, 0x000FC47F, {heap, g_eax, count, 0});
            const uint32_t block = g_eax;
            vavodo_call_args(sub_000FBE1C, 0x000FC480, {heap, block, rd32(count)});
            vavodo_locals_release(mark);
            g_eax = block;
            vavodo_ret(8);
            return;
        }
        vavodo_locals_release(mark);
    }
    g_eax = 0;
    if (free_index < 64 && (rd32(heap + heap_h::flags) & 0x2)) {
        // One page more than the request leaves room for the segment header and the first entry.
        const uint32_t least = n + 4096;
        uint32_t want = std::max(rd32(heap + heap_h::segment_reserve), least);
        HeapVmWords reserve{0, want};
        while (xapi_failed(heap_vm(HEAP_VM_ALLOCATE, 0x000FC481, reserve, HEAP_RESERVE))) {
            if (want == least) {
                g_eax = 0;
                vavodo_ret(8);
                return;
            }
            // Halves the request until it reaches the least usable size. Example: a
            // segment_reserve of 0x100000 and n = 0x30000 try 0x100000, 0x80000, 0x40000 and
            // 0x31000, then give up.
            want = std::max(want / 2, least);
            reserve = {0, want};
        }
        // Later segments start from a larger request: 0x100000 granted on top of 0x100000 makes
        // the next one 0x200000.
        wr32(heap + heap_h::segment_reserve, rd32(heap + heap_h::segment_reserve) + reserve.size);
        HeapVmWords commit{reserve.address, std::max(least, rd32(heap + heap_h::segment_commit))};
        bool ready = !xapi_failed(heap_vm(HEAP_VM_ALLOCATE, 0x000FC482, commit, HEAP_COMMIT));
        if (ready) {
            vavodo_call_args(sub_000FC35F, 0x000FC483,
                             {heap, reserve.address, free_index, 0, reserve.address, reserve.address + commit.size,
                              reserve.address + reserve.size});
            // The answer is a BOOLEAN in al, so the upper bits of eax are masked off.
            ready = (g_eax & 0xFF) != 0;
        }
        if (!ready) {
            HeapVmWords release{reserve.address, 0};
            heap_vm(HEAP_VM_FREE, 0x000FC484, release, HEAP_RELEASE);
            g_eax = 0;
        } else {
            g_eax = rd32(reserve.address + heap_s::first_entry);
        }
    }
    vavodo_ret(8);
}

// Decommit a freed block: (heap, block, granules); pops 12. The whole pages
// inside the block go back to the kernel and become an uncommitted range;
// what is left in front and behind stays free (never a 1-granule piece: a
// page more is kept and the piece becomes 257 granules). Without a spare
// range record, or when the kernel refuses, the block is simply inserted.
void sub_000FC604() {
    // The block must be in no list on entry, because heap_link overwrites its links without
    // unlinking it.
    const uint32_t heap = vavodo_arg(0), block = vavodo_arg(1), n = vavodo_arg(2);
    const auto insert_whole = [&] {
        vavodo_call_args(sub_000FBE1C, 0x000FC605, {heap, block, n});
        vavodo_ret(12);
    };
    if (rd32(heap + heap_h::commit_routine) != 0) return insert_whole();
    const uint32_t segment = heap_segment_of(heap, block);
    // The start is rounded up to a page. For a block at 0x10FF0 the lead would be 1 granule, so
    // the start moves from 0x11000 to 0x12000 and the lead becomes 257.
    uint32_t start = (block + 4095) & ~4095u, lead = (start - block) / 16, noted_before = 0;
    if (lead == 1) {
        start += 4096;
        lead = 257;
    } else if (lead == 0 && rd16(block + heap_at::previous_size) != 0) {
        // Nothing is left in front, so the neighbour there will end the committed run. A
        // previous_size of 0 means there is no such neighbour.
        noted_before = block - rd16(block + heap_at::previous_size) * 16;
    }
    const uint32_t end = block + n * 16;
    uint32_t stop = end & ~4095u, trail = (end - stop) / 16, noted_after = 0;
    if (trail == 1) {
        stop -= 4096;
        trail = 257;
    } else if (trail == 0 && !(rd8(block + heap_at::flags) & HEAP_LAST)) {
        noted_after = end;
    }
    // Rounding inwards can leave no whole page: a 4096-byte block at 0x10800 gives start and stop
    // both 0x11000.
    const uint32_t size = start < stop ? stop - start : 0;
    if (size == 0) return insert_whole();
    // Taken before the decommit to prove that a record is available, then returned so that
    // sub_000FB959 finds it. Otherwise the pages could be decommitted with no range to record
    // them.
    vavodo_call_args(sub_000FB818, 0x000FC606, {segment});
    const uint32_t record = g_eax;
    if (record == 0) return insert_whole();
    HeapVmWords w{start, size};
    const uint32_t status = heap_vm(HEAP_VM_FREE, 0x000FC607, w, HEAP_DECOMMIT);
    heap_return_range(heap, record);
    if (xapi_failed(status)) return insert_whole();

    vavodo_call_args(sub_000FB959, 0x000FC608, {segment, w.address, w.size});
    // sub_000FB959 keeps the range list and its count, but not this page total.
    wr32(segment + heap_s::uncommitted_pages, rd32(segment + heap_s::uncommitted_pages) + w.size / 4096);
    if (lead != 0) {
        // The piece in front now borders on uncommitted pages, so it is the last of its run. Its
        // previous_size and segment_index still hold.
        wr8(block + heap_at::flags, HEAP_LAST);
        wr16(block + heap_at::size, static_cast<uint16_t>(lead));
        wr32(segment + heap_s::last_entry, block);
        heap_link(heap, block, lead);
        heap_add_free(heap, static_cast<int32_t>(lead));
    } else if (noted_before != 0) {
        wr8(noted_before + heap_at::flags, rd8(noted_before + heap_at::flags) | HEAP_LAST);
        wr32(segment + heap_s::last_entry, noted_before);
    } else {
        const uint32_t last = rd32(segment + heap_s::last_entry);
        // last_entry must not point into the pages just given back, since its header would be read
        // from uncommitted memory.
        if (last >= w.address && last < w.address + w.size)
            wr32(segment + heap_s::last_entry, rd32(segment + heap_s::first_entry));
    }
    if (trail != 0) {
        const uint32_t piece = end - trail * 16;
        // A previous_size of 0 marks the first block behind a gap, so nothing steps back into the
        // uncommitted pages.
        wr16(piece + heap_at::previous_size, 0);
        wr8(piece + heap_at::segment_index, rd8(segment + heap_at::segment_index));
        wr8(piece + heap_at::flags, 0);
        wr16(piece + heap_at::size, static_cast<uint16_t>(trail));
        // A block does follow here: committed runs end on page borders, so a block that ends
        // inside a page is not the last of its run.
        wr16(end + heap_at::previous_size, static_cast<uint16_t>(trail));
        heap_link(heap, piece, trail);
        heap_add_free(heap, static_cast<int32_t>(trail));
    } else if (noted_after != 0) {
        // The decommitted pages reach right up to this neighbour, which now becomes the first
        // block of its run.
        wr16(noted_after + heap_at::previous_size, 0);
    }
    vavodo_ret(12);
}
