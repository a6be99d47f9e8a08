// A model image builder for the model tests: parts with transforms, vertex
// and index resource headers, data sizes and index counts, corner points
// and the data offset, laid out unrelocated (part table entries are offsets
// from the image) in the test heap.
#pragma once
#include <cstdint>
#include <vector>

#include "guest/text/model_image.h"
#include "runtime/vavodo.h"

namespace text_test {

struct PartSpec {
    float transform[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    uint32_t first_size = 0, second_size = 0, index_count = 4;
    uint32_t vertex_data = 0, index_data = 0;  // the headers' data words
    bool empty_entry = false;                  // the table entry 0 (no record)
};

constexpr uint32_t kPartRecordBytes = 0xF0;
constexpr uint32_t kImageHeaderBytes = 0x120;

// Bytes an image of n parts takes.
constexpr uint32_t model_image_bytes(uint32_t n) { return kImageHeaderBytes + kPartRecordBytes * n; }

// Writes the image at `at`; `count` is the part count word (may differ from
// the number of records, to test the bound). Returns the image address.
inline uint32_t build_model_image(uint32_t at, const std::vector<PartSpec>& parts, uint32_t count,
                                  uint32_t data_offset = 0x40) {
    using namespace text;
    wr32(at + ModelImage::kPartCount, count);
    for (uint32_t j = 0; j < parts.size(); j++) {
        const uint32_t off = kImageHeaderBytes + kPartRecordBytes * j, rec = at + off;
        const PartSpec& p = parts[j];
        wr32(at + ModelImage::part(j), p.empty_entry ? 0 : off);
        for (uint32_t k = 0; k < 12; k++) wrf(rec + 4 * k, p.transform[k]);
        wr32(rec + ModelPart::kIndexCount, p.index_count);
        wr32(rec + ModelPart::kVertexHeader, 0x00000001);        // vertex buffer, one reference
        wr32(rec + ModelPart::kVertexHeader + 4, p.vertex_data);
        wr32(rec + ModelPart::kIndexHeader, 0x00010001);         // index buffer
        wr32(rec + ModelPart::kIndexHeader + 4, p.index_data);
        wr32(rec + ModelPart::kFirstSize, p.first_size);
        wr32(rec + ModelPart::kSecondSize, p.second_size);
    }
    wr32(at + ModelImage::kDataOffset, data_offset);
    return at;
}

}  // namespace text_test
