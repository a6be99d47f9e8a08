// The guest test fixture: a guest address space, a guest thread, and a small
// dispatch table of test functions. Every guest-code test builds on it.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "runtime/dispatch.h"
#include "runtime/guest_call.h"

struct plat_shm;

namespace vavodo_test {

// A bare guest window: the address span reserved, RAM (64 MB by default)
// mapped at guest 0 and the 64 MB contiguous window committed at 0x80000000,
// without the executable-image layout. For tests of code that only needs
// guest memory.
class GuestMemory {
public:
    explicit GuestMemory(uint32_t ram_bytes = 64u << 20);
    ~GuestMemory();
    GuestMemory(const GuestMemory&) = delete;
    GuestMemory& operator=(const GuestMemory&) = delete;

    // Zeroes RAM and the contiguous window, as a fresh window would be.
    void zero();

private:
    // Reserves a span and places RAM and the contiguous window in it, in a
    // fresh span again when a placement fails (a few times, then the test
    // program stops).
    void build_window();
    void release_window();
    static void reserve_physical_zero();
    // The window in force before this one (a test's own inside a program's
    // shared one): in force again when this one ends.
    uintptr_t outer_offset_;
    uint8_t* span_ = nullptr;
    ::plat_shm* ram_ = nullptr;
    uint32_t ram_bytes_;
};

// Gives the calling host thread a guest stack pointer and TIB, and clears its
// general registers; restores the previous values when it ends.
class GuestThread {
public:
    explicit GuestThread(uint32_t esp = 0x0119FFF0, uint32_t fs_base = 0x4000);
    ~GuestThread();

private:
    vavodo_gpr_snapshot saved_;
    uint32_t saved_fs_;
};

// Binds a synthetic dispatch table (sorted here) for the test's lifetime, in
// flat or binary-search mode; the previous binding comes back afterwards.
class DispatchTable {
public:
    DispatchTable(std::initializer_list<vavodo_entry> entries, bool flat = true);
    ~DispatchTable();

private:
    std::vector<vavodo_entry> entries_;
    const vavodo_entry* prev_entries_;
    size_t prev_count_;
};

}  // namespace vavodo_test
