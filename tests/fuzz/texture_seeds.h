// The texture target's input form and its seeds: "xb" texture files (the
// signature, version 5, the library header, the data word and the texel
// byte count, the texels after the header) and texture banks in the model
// image form (part count, part entries, the data offset, part records with
// their two data sizes).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "guest/render/xb_texture.h"
#include "guest/text/model_image.h"
#include "wave_seeds.h"

namespace vavodo_fuzz {

// The input: one byte of choices, then the file.
inline constexpr uint8_t kTextureByName = 0x01;  // an "xb" file loaded by name; else a bank from the package

inline std::string xb_file(uint32_t texels, uint32_t width = 0, uint32_t height = 0) {
    std::string f(128 + texels, '\0');
    f[0] = 'x', f[1] = 'b';
    f[2] = 5;
    namespace xb = render::xb;
    put32(f, xb::kWidth, width);
    put32(f, xb::kHeight, height);
    put32(f, xb::kResource, 0x00040001);
    put32(f, xb::kDataOffset, 128);
    put32(f, xb::kByteCount, texels);
    for (uint32_t k = 0; k < texels; k++) f[128 + k] = static_cast<char>(k * 7);
    return f;
}

inline std::string texture_bank(uint32_t parts) {
    using text::ModelImage;
    using text::ModelPart;
    const uint32_t records = 0x120, data = records + 0x100 * parts;
    std::string f(data + 0x40 * parts, '\0');
    put32(f, ModelImage::kPartCount, parts);
    put32(f, ModelImage::kDataOffset, data);
    for (uint32_t j = 0; j < parts; j++) {
        const uint32_t part = records + 0x100 * j;
        put32(f, ModelImage::part(j), part);
        put32(f, part + ModelPart::kIndexCount, 6);
        // A vertex and an index buffer, each of one reference, their data
        // words offsets into the part's data.
        put32(f, part + ModelPart::kVertexHeader, render::xb::kTypeVertexBuffer | 1);
        put32(f, part + ModelPart::kVertexHeader + render::xb::kResourceData, 0x40 * j);
        put32(f, part + ModelPart::kIndexHeader, render::xb::kTypeIndexBuffer | 1);
        put32(f, part + ModelPart::kIndexHeader + render::xb::kResourceData, 0x40 * j + 0x30);
        put32(f, part + ModelPart::kFirstSize, 0x30);
        put32(f, part + ModelPart::kSecondSize, 0x10);
    }
    return f;
}

inline std::vector<std::string> texture_seeds() {
    return {std::string(1, kTextureByName) + xb_file(64), std::string(1, kTextureByName) + xb_file(0),
            std::string(1, 0) + texture_bank(2), std::string(1, 0) + texture_bank(0)};
}

}  // namespace vavodo_fuzz
