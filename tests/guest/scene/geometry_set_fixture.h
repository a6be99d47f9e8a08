// A planted level geometry set for the world passes' tests: 16 textures (the
// set's count) and
// 16 vertex and index buffers, index buffer b's data at index_data(b),
// installed as the world draw's geometry by plant_geometry().
#pragma once
#include <cstdint>

#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"

namespace scene_test {

class GeometrySetTest : public vavodo_test::GuestCodeTest {
protected:
    static constexpr uint32_t kBuffers = 16;
    void plant_geometry() {
        using scene::GeometryBuffer;
        set = heap(0x20);
        textures = heap(scene::GeometryTexture::kBytes * kBuffers);
        vertex_buffers = heap(GeometryBuffer::kBytes * kBuffers);
        index_buffers = heap(GeometryBuffer::kBytes * kBuffers);
        wr32(set + scene::GeometrySet::kCount, kBuffers);
        wr32(set + scene::GeometrySet::kTextures, textures);
        wr32(set + scene::GeometrySet::kVertexBuffers, vertex_buffers);
        wr32(set + scene::GeometrySet::kIndexBuffers, index_buffers);
        for (uint32_t b = 0; b < kBuffers; b++)
            wr32(index_buffers + GeometryBuffer::kBytes * b + GeometryBuffer::kData, index_data(b));
        wr32(scene::WorldDrawBuckets::kGeometry, set);
    }
    static uint32_t index_data(uint32_t b) { return 0x00800000 + 0x1000 * b; }
    uint32_t header(uint32_t t) const {
        return textures + scene::GeometryTexture::kBytes * t + scene::GeometryTexture::kHeader;
    }
    uint32_t vertices(uint32_t b) const { return vertex_buffers + scene::GeometryBuffer::kBytes * b; }

    uint32_t set = 0, textures = 0, vertex_buffers = 0, index_buffers = 0;
};

}  // namespace scene_test
