#include "support/guest_fixture.h"

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/memory.h"
#include "runtime/contiguous_memory.h"

namespace vavodo_test {

// The 4 GB window plus a 4 GB no-access guard behind it.
static const uint64_t kSpan = uint64_t{8} << 30;
static const uint64_t kContiguous = 0x80000000u;
static const uint64_t kContiguousBytes = 64u << 20;

// How many spans a window is tried in before the fixture gives up.
static const int kWindowAttempts = 4;

GuestMemory::GuestMemory(uint32_t ram_bytes) : outer_offset_(g_xbox_mem_offset), ram_bytes_(ram_bytes) {
    build_window();
    g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span_);
}

// Placing a mapping at a fixed address frees that part of the span for a
// moment, and another thread of the process (a graphics driver's, under
// Wine) can allocate inside it meanwhile. The range is lost to the window
// then, so the window is built again in a fresh span.
void GuestMemory::build_window() {
    for (int attempt = 0; attempt < kWindowAttempts; attempt++) {
        span_ = plat_span_reserve(kSpan);
        ram_ = plat_shm_create(ram_bytes_);
        if (span_ && ram_ && plat_shm_map_fixed(ram_, 0, span_, ram_bytes_) &&
            plat_commit_fixed(span_ + kContiguous, kContiguousBytes)) {
            reserve_physical_zero();
            return;
        }
        release_window();
    }
    ADD_FAILURE() << "guest memory fixture: could not map guest RAM (error " << plat_last_error() << ")";
    abort();
}

void GuestMemory::release_window() {
    if (span_) {
        plat_unmap_fixed(span_ + kContiguous, kContiguousBytes);
        plat_unmap_fixed(span_, ram_bytes_);
    }
    plat_shm_close(ram_);
    plat_span_release(span_, kSpan);
    span_ = nullptr;
    ram_ = nullptr;
}

// As the runtime's layout does: the window's first page (physical 0, where
// the GPU's get pointer starts) is never handed out. A program whose tests
// reset the allocator gets it back here at the next zeroing.
void GuestMemory::reserve_physical_zero() {
    xbox_ContiguousReserveRange(static_cast<uint32_t>(kContiguous), 4096);
}

GuestMemory::~GuestMemory() {
    release_window();
    g_xbox_mem_offset = outer_offset_;
}

void GuestMemory::zero() {
    // The contiguous window is plain committed memory: a fresh commit is zeroed.
    plat_unmap_fixed(span_ + kContiguous, kContiguousBytes);
    if (plat_shm_zero(ram_, 0, ram_bytes_) && plat_commit_fixed(span_ + kContiguous, kContiguousBytes)) {
        reserve_physical_zero();
        return;
    }
    // Part of the range was taken while it was unmapped: a new window (fresh
    // memory is zero) in a fresh span.
    const bool in_force = g_xbox_mem_offset == reinterpret_cast<uintptr_t>(span_);
    release_window();
    build_window();
    if (in_force) g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span_);
}

GuestThread::GuestThread(uint32_t esp, uint32_t fs_base) : saved_(vavodo_save_gprs()), saved_fs_(g_fs_base) {
    vavodo_restore_gprs({0, 0, 0, esp, 0, 0, 0});
    g_fs_base = fs_base;
}

GuestThread::~GuestThread() {
    vavodo_restore_gprs(saved_);
    g_fs_base = saved_fs_;
}

DispatchTable::DispatchTable(std::initializer_list<vavodo_entry> entries, bool flat)
    : entries_(entries), prev_entries_(g_vavodo_table), prev_count_(g_vavodo_table_count) {
    std::sort(entries_.begin(), entries_.end(),
              [](const vavodo_entry& a, const vavodo_entry& b) { return a.address < b.address; });
    if (!vavodo_table_is_valid(entries_.data(), entries_.size())) ADD_FAILURE() << "duplicate test table address";
    vavodo_set_table(entries_.data(), entries_.size());
    if (flat && !vavodo_dispatch_init()) ADD_FAILURE() << "flat table allocation failed";
}

DispatchTable::~DispatchTable() {
    vavodo_set_table(prev_entries_, prev_count_);
}


}  // namespace vavodo_test
