// A window of committed guest memory for one benchmark run: the guest span
// reserved, [base, base + bytes) committed in it and the guest offset set,
// all undone when the run ends, so each run starts on fresh zeroed memory.
// A host that refuses the memory aborts the program: no figure is worth
// reporting without it.
//
// Beside it, what the guest-routine benchmarks share: the window layout, a
// planter for the tests' builders, a bump heap of guest blocks with the
// allocation stand-in that takes from it, and the program's unbinding.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/memory.h"
#include "runtime/checked_calls.h"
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

// The image's values written straight into guest memory, through the calls
// of the tests' ImagePlanter, for the tests' builders that plant through any
// planter (a benchmark plants the values its routines need, none odd).
struct Planter {
    const Planter& u8(uint32_t at, uint8_t v) const {
        wr8(at, v);
        return *this;
    }
    const Planter& u32(uint32_t at, uint32_t v) const {
        wr32(at, v);
        return *this;
    }
    const Planter& f32(uint32_t at, float v) const {
        wrf(at, v);
        return *this;
    }
    const Planter& f64(uint32_t at, double v) const {
        wrd(at, v);
        return *this;
    }
};

// Guest blocks handed out upwards from `from` to `end`, 16-byte aligned and
// never given back, so each is zeroed (the window's memory is fresh). A run
// that outgrows it aborts.
class BumpHeap {
public:
    BumpHeap(uint32_t from, uint32_t end) : next_(from), end_(end) {}
    uint32_t alloc(uint32_t n) {
        const uint32_t at = next_;
        next_ += (std::max(n, 4u) + 15) & ~15u;
        if (next_ > end_) abort();
        return at;
    }

private:
    uint32_t next_, end_;
};

// The heap the running benchmark's allocation stand-ins take from, and the
// stand-in of a guest allocator that takes the size and removes nothing:
// eax a fresh zeroed block.
inline BumpHeap* g_stand_in_heap = nullptr;
inline void allocate_stand_in() {
    g_eax = g_stand_in_heap->alloc(vavodo_arg(0));
    vavodo_ret();
}

// Undoes a run's binding of the translated game: its test overrides and
// checked calls, the flat table, the dispatch and manual tables.
inline void unbind_program() {
    vavodo_test_overrides_clear();
    g_vavodo_checked = 0;
    vavodo_dispatch_shutdown();
    vavodo_set_table(nullptr, 0);
    vavodo_set_manual(nullptr, 0);
}

}  // namespace bench_guest
