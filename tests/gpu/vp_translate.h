// Translation of a test program written as instruction fields.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "gpu/hwvp.h"
#include "gpu/sw3d.h"
#include "vp_encoder.h"

namespace vp_test {

// Marks the last instruction final, decodes the program and translates it
// into `e`.
inline void translate_fields(std::vector<Fields> prog, hwvp_entry* e) {
    prog.back().final_flag = 1;
    std::vector<vpd_instr> d(prog.size());
    for (size_t i = 0; i < prog.size(); i++) {
        const auto w = encode(prog[i]);
        vpd_decode(w.data(), &d[i]);
    }
    hwvp_translate(d.data(), static_cast<uint32_t>(d.size()), e);
}

}  // namespace vp_test
