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

}  // namespace bench_guest
