// A window of committed guest memory for one benchmark run: the guest span
// reserved, [base, base + bytes) committed in it and the guest offset set,
// all undone when the run ends, so each run starts on fresh zeroed memory.
// A host that refuses the memory aborts the program: no figure is worth
// reporting without it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"
#include "runtime/vavodo.h"

namespace bench_guest {

class GuestWindowMemory {
public:
    GuestWindowMemory(uint32_t base, uint32_t bytes) : base_(base), bytes_(bytes) {
        span_ = plat_span_reserve(kSpan);
        if (!span_ || !plat_commit_fixed(span_ + base_, bytes_)) {
            fprintf(stderr, "guest window: error %lu\n", plat_last_error());
            abort();
        }
        g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span_);
    }
    ~GuestWindowMemory() {
        plat_unmap_fixed(span_ + base_, bytes_);
        plat_span_release(span_, kSpan);
        g_xbox_mem_offset = 0;
    }
    GuestWindowMemory(const GuestWindowMemory&) = delete;
    GuestWindowMemory& operator=(const GuestWindowMemory&) = delete;

private:
    static constexpr uint64_t kSpan = uint64_t{8} << 30;
    uint8_t* span_ = nullptr;
    uint32_t base_, bytes_;
};

// The layout the guest-routine benchmarks share: the image's tables and
// constants from 0x10000, records from 0x01000000, the stack below
// `StackTop`; checked calls off and esp at the stack's top. A benchmark
// derives its window from it and plants its constants in its own constructor.
template <uint32_t Bytes = 0x013F0000, uint32_t StackTop = 0x01300000>
struct RecordWindow {
    static constexpr uint32_t kBase = 0x00010000, kBytes = Bytes;
    static constexpr uint32_t kRecords = 0x01000000, kStackTop = StackTop;
    GuestWindowMemory memory{kBase, kBytes};
    RecordWindow() {
        g_vavodo_checked = 0;
        g_esp = kStackTop - 16;
    }
};

// Guest records handed out upwards from `next`, 16-byte aligned and never
// reused (the window starts zeroed); a run that outgrows `end` aborts.
struct RecordHeap {
    uint32_t next, end;
    uint32_t alloc(uint32_t n) {
        const uint32_t at = next;
        next += ((n < 4 ? 4 : n) + 15) & ~15u;
        if (next > end) abort();
        return at;
    }
};

}  // namespace bench_guest
