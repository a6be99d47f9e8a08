// Loading a model image in place, shared by the two loaders (data area the
// image itself, or a separate area): relocate the part table, sum the data
// sizes, make the data write-combined, register every resource header
// against the data base. Images come from the game's files: the load uses
// at most 32 parts and skips an empty part entry in every step, logging
// each once.
#pragma once
#include <cstdint>

#include "guest/text/model_image.h"
#include "runtime/vavodo.h"

namespace text {

// The part count the loaders and the size sum use: at most the table's 32.
inline uint32_t model_parts_used(uint32_t image) {
    const uint32_t n = rd32(image + ModelImage::kPartCount);
    if (n > ModelImage::kMaxParts) {
        VAVODO_LOG_ONCE("[MODEL] image %08X: %u parts\n", image, n);
        return ModelImage::kMaxParts;
    }
    return n;
}

// Part j's record, or 0 for an empty entry (logged once).
inline uint32_t model_part_or_empty(uint32_t image, uint32_t j) {
    const uint32_t part = rd32(image + ModelImage::part(j));
    if (part == 0) VAVODO_LOG_ONCE("[MODEL] image %08X: entry %u empty\n", image, j);
    return part;
}

// Sum of the part data sizes through the relocated entries (wrapping).
inline uint32_t model_data_bytes(uint32_t image) {
    uint32_t total = 0;
    for (uint32_t j = 0; j < model_parts_used(image); j++) {
        const uint32_t part = model_part_or_empty(image, j);
        if (part == 0) continue;
        total += model_part_bytes(rd32(part + ModelPart::kFirstSize), rd32(part + ModelPart::kSecondSize));
    }
    return total;
}

// Whether an image in file form whose `bytes` from its start are known
// keeps its header and every part record the load reads inside them.
inline bool model_image_fits(uint32_t image, uint32_t bytes) {
    constexpr uint32_t kHeaderBytes = ModelImage::kDataOffset + 4, kPartBytes = ModelPart::kSecondSize + 4;
    if (bytes < kHeaderBytes) return false;
    for (uint32_t j = 0; j < model_parts_used(image); j++) {
        const uint32_t part = rd32(image + ModelImage::part(j));
        if (part != 0 && (part > bytes || bytes - part < kPartBytes)) return false;
    }
    return true;
}

// Loads `image` for `instance` with data base `base`; `start` is the
// loader's own address (its calls' return addresses follow it).
inline void model_load(uint32_t instance, uint32_t image, uint32_t base, uint32_t start) {
    wr32(instance + ModelInstance::kImage, image);
    for (uint32_t j = 0; j < model_parts_used(rd32(instance + ModelInstance::kImage)); j++) {
        const uint32_t entry = image + ModelImage::part(j);
        if (rd32(entry) != 0) wr32(entry, rd32(entry) + image);
    }
    const int32_t total = static_cast<int32_t>(model_data_bytes(image));
    const uint32_t data = base + rd32(image + ModelImage::kDataOffset);
    const uint32_t size = static_cast<uint32_t>(total) - static_cast<uint32_t>(total % 4096) + 4096u;
    vavodo_call_args(sub_000F8A33, start + 1, {data, size, 0x402});
    for (uint32_t j = 0; j < model_parts_used(rd32(instance + ModelInstance::kImage)); j++) {
        const uint32_t part = model_part_or_empty(image, j);
        if (part == 0) continue;
        const uint32_t at = base + rd32(image + ModelImage::kDataOffset);
        vavodo_call_cdecl(sub_000DFE60, start + 2, {at, part + ModelPart::kVertexHeader});
        vavodo_call_cdecl(sub_000DFE60, start + 3, {at, part + ModelPart::kIndexHeader});
    }
}

}  // namespace text
