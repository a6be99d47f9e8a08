// The initialiser stretch target's seeds: stretches assembled from the
// family's forms (whole groups, a gap entry, a copy, a negation) with the
// walk over them, and the same with a byte of a form changed and a group's
// steps out of order. The input: an entry count, that many 16-bit offsets
// from the stretch's start (0xFFFF: an entry outside it), then the
// stretch's first bytes.
#pragma once
#include <string>
#include <vector>

#include "support/initialiser_code.h"

namespace vavodo_fuzz {

inline std::string initialiser_stretch_input(const std::vector<uint16_t>& offsets,
                                             const vavodo_test::InitialiserCode& code, size_t bytes) {
    std::string in(1, static_cast<char>(offsets.size()));
    for (uint16_t o : offsets) {
        in += static_cast<char>(o & 0xFF);
        in += static_cast<char>(o >> 8);
    }
    in.append(reinterpret_cast<const char*>(code.bytes().data()), bytes);
    return in;
}

inline std::vector<std::string> initialiser_stretch_seeds() {
    using vavodo_test::InitialiserCode;
    constexpr uint32_t kStart = InitialiserCode::kStart;
    constexpr uint16_t kOffsets[8] = {0x00, 0x10, 0x30, 0x50, 0x60, 0x80, 0xA0, 0xC0};
    auto assembled = [&](bool swapped) {
        InitialiserCode code;
        for (uint32_t g = 0; g < 3; g++) {
            uint32_t dests[8];
            InitialiserCode::common_layout(0x001E0114 + 0x100 * g, dests);
            code.group(kStart + 0xE0 * g, 0x00170200 + 8 * g, dests);
        }
        code.filler(kStart + 0xE0 * 2 + 0x0F, 1);
        code.initialiser(kStart + 0x2A0, {{DerivedOp::copy, 0x001E0400, 0x00170300, 0, 1}});
        code.initialiser(kStart + 0x2B0, {{DerivedOp::negate, 0x001E0404, 0x001E0400}});
        if (swapped) {
            code.initialiser(kStart + 0x60, {{DerivedOp::quotient, 0x001E0104, 0x00170570, 0x00170204}});
            code.initialiser(kStart + 0x80, {{DerivedOp::product, 0x001E0118, 0x00170204, 0x0017056C}});
        }
        return code;
    };
    std::vector<uint16_t> walk;
    for (uint16_t g = 0; g < 3; g++)
        for (uint16_t off : kOffsets) walk.push_back(static_cast<uint16_t>(0xE0 * g + off));
    walk.push_back(0x1CF);  // the gap entry
    walk.push_back(0x2A0);
    walk.push_back(0x2B0);
    std::vector<uint16_t> outside = walk;
    outside.push_back(0xFFFF);
    InitialiserCode broken = assembled(false);
    broken.byte(kStart + 0x67, 0x25);
    return {
        initialiser_stretch_input(walk, assembled(false), 0x2C0),
        initialiser_stretch_input(walk, assembled(true), 0x2C0),
        initialiser_stretch_input(outside, broken, 0x2C0),
        initialiser_stretch_input(walk, assembled(false), 0x150),
    };
}

}  // namespace vavodo_fuzz
