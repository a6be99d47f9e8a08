// Seeds of the image checks' target: the supported release's layout (with
// either key), an image of another layout, and the supported one with a
// word of its kernel import table that is no ordinal.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/supported_release.h"
#include "support/xbe_builder.h"

namespace vavodo_fuzz {

inline std::vector<std::string> xbe_seeds() {
    using vavodo_test::XbeBuilder;
    const XbeBuilder images[] = {
        XbeBuilder::supported(),
        XbeBuilder::supported().debug_key(),
        XbeBuilder::typical(),
        XbeBuilder::supported().poke32(supported_release::kImportTable + 4 * 7, 0x5EC2D0B1),
    };
    std::vector<std::string> seeds;
    for (const XbeBuilder& image : images) {
        const std::vector<uint8_t> bytes = image.build();
        seeds.emplace_back(bytes.begin(), bytes.end());
    }
    return seeds;
}

}  // namespace vavodo_fuzz
