// The guest RAM as the game sees it, for routines that ask whether an
// address is mapped: the test window's first 64 MB noted as RAM for the
// life of one test, and forgotten after it.
#pragma once
#include <cstdint>

#include "runtime/address_space.h"
#include "runtime/guest_memory.h"
#include "runtime/protection_shadow.h"

namespace vavodo_test {

class MappedRam {
public:
    explicit MappedRam(uint32_t unmapped_from = kRamBytes) {
        saved_base_ = g_memory_base;
        saved_size_ = g_memory_size;
        g_memory_base = vavodo_host(0);
        g_memory_size = kRamBytes;
        xbox_protect_note(0x10000, unmapped_from - 0x10000, PLAT_PROT_RW);
    }
    ~MappedRam() {
        xbox_protect_reset();
        g_memory_base = saved_base_;
        g_memory_size = saved_size_;
    }
    MappedRam(const MappedRam&) = delete;
    MappedRam& operator=(const MappedRam&) = delete;

    static const uint32_t kRamBytes = 64u << 20;

private:
    uint8_t* saved_base_;
    uint64_t saved_size_;
};

}  // namespace vavodo_test
