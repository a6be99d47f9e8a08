// The shield orc's shield for the versus tests that hide and show it: a
// signature of two vertices as the shield-mesh code records it, and one
// copy of the mesh at a place of guest RAM the test gives.
#pragma once
#include <cstdint>
#include <cstring>

#include "mods/heroes/res_override.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

class ShieldCopy {
public:
    static constexpr uint32_t kBytes = 2 * 48;
    explicit ShieldCopy(uint32_t at) : at_(at) {
        s_shv_n = 2;
        for (uint32_t i = 0; i < kBytes / 4; i++) {
            const uint32_t word = 0x40100000u + 0x1000u * i;
            std::memcpy(s_shv_sig + 4 * i, &word, 4);
        }
        vavodo_copy_in(at_, s_shv_sig, kBytes);
    }
    // The mesh as the signature has it.
    bool shown() const { return std::memcmp(vavodo_host(at_), s_shv_sig, kBytes) == 0; }
    // The second vertex's position on the first's, the rest untouched.
    bool hidden() const {
        return std::memcmp(vavodo_host(at_ + 48), s_shv_sig, 12) == 0 &&
               std::memcmp(vavodo_host(at_ + 60), s_shv_sig + 60, 36) == 0 &&
               std::memcmp(vavodo_host(at_), s_shv_sig, 48) == 0;
    }

private:
    uint32_t at_;
};

}  // namespace vavodo_test
