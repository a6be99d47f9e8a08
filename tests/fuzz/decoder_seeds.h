// The compressed-audio target's seeds: containers the decoder's tests lay
// out with their builder (the header with its packet layout, audio stream and
// texts, then packets of the audio stream and of another), over the image's
// identifiers as the builder plants them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "../guest/decoder/container_builder.h"

namespace vavodo_fuzz {

inline std::vector<std::string> decoder_seeds() {
    using CB = vavodo_test::ContainerBuilder;
    CB::plant_identifiers();
    std::vector<std::string> seeds;
    const uint32_t kPacket = 256;
    for (uint32_t block : {16u, 64u}) {
        CB::Format f;
        f.block = block;
        CB::Bytes file = CB::file({CB::packet_layout(3, kPacket, kPacket), CB::stream(f), CB::texts({"Ti", "Au", "", "C", ""})},
                                  0, 0);
        for (const CB::Bytes& p : {CB::packet(1, CB::Bytes(100, 0x11), kPacket), CB::packet(2, CB::Bytes(60, 0x22), kPacket),
                                   CB::packet(1, CB::Bytes(40, 0x33), kPacket, block == 64)})
            file.insert(file.end(), p.begin(), p.end());
        seeds.emplace_back(file.begin(), file.end());
    }
    return seeds;
}

}  // namespace vavodo_fuzz
