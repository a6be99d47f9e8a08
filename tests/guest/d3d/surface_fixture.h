// The graphics library's fixture with surfaces and textures: helpers that
// make a linear 32-bit colour surface, a 24-bit depth surface and a texture
// through the library's own routines, and a vertex buffer over contiguous
// memory (the formats' tables are the shared fixture's). The contiguous
// blocks they take go back at tear-down.
#pragma once
#include <vector>

#include "d3d_fixture.h"

namespace vavodo_test {

class D3DSurfaceTest : public D3DTest {
protected:
    void TearDown() override {
        for (uint32_t block : blocks_) release_contiguous(block);
        blocks_.clear();
        D3DTest::TearDown();
    }

    // A surface over library-allocated memory: format and size words from
    // the library's computation, the memory from its contiguous allocation,
    // the header filled by its fill routine (in test heap memory).
    uint32_t linear_surface(uint32_t width, uint32_t height, uint32_t code) {
        const uint32_t words = heap(8);
        const uint32_t bytes = GuestCall(0x0011C2A0)
                                   .args({width, height, 1, 1, code, 0, 0, 0, words, words + 4})
                                   .pops(40)
                                   .result(Result::Eax)
                                   .run()
                                   .eax;
        const uint32_t data = GuestCall(0x00119200).args({bytes, 0x1000}).pops(8).result(Result::Eax).run().eax;
        EXPECT_NE(data, 0u) << "no contiguous memory";
        if (data != 0) blocks_.push_back(data);
        const uint32_t surface = heap(24);
        GuestCall(0x00118A20).args({surface, rd32(words), rd32(words + 4), data}).pops(16).result(Result::Eax).run();
        return surface;
    }
    uint32_t colour_surface(uint32_t width, uint32_t height) { return linear_surface(width, height, kLinearA8R8G8B8); }
    uint32_t depth_surface(uint32_t width, uint32_t height) { return linear_surface(width, height, kLinearD24S8); }

    // Colour and depth surfaces of width x height bound as the render
    // target, with a viewport over the whole of them (depths 0 to 1).
    struct Target {
        uint32_t colour, depth;
    };
    Target bound_target(uint32_t width, uint32_t height) {
        const Target t{colour_surface(width, height), depth_surface(width, height)};
        GuestCall(0x00117180).args({t.colour, t.depth}).pops(8).run();
        const uint32_t viewport = heap(24);
        for (uint32_t k = 0; k < 4; k++) wr32(viewport + 4 * k, k < 2 ? 0 : k == 2 ? width : height);
        wrf(viewport + 16, 0.0f);
        wrf(viewport + 20, 1.0f);
        GuestCall(0x00117970).args({viewport}).pops(4).run();
        return t;
    }

    // A texture made by the library's creation routine (plain type), or 0.
    uint32_t texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t code) {
        const uint32_t t =
            GuestCall(0x00118870).args({width, height, 1, levels, 0, code, 3}).pops(28).result(Result::Eax).run().eax;
        if (t != 0) blocks_.push_back(rd32(t + 4) | 0x80000000u);
        return t;
    }

    // A vertex buffer (type 0, one game reference) over a contiguous block
    // of `bytes`, its header in test heap memory.
    uint32_t vertex_buffer(uint32_t bytes) {
        const uint32_t data = contiguous(bytes);
        EXPECT_NE(data, 0u) << "no contiguous memory";
        if (data != 0) blocks_.push_back(data);
        const uint32_t buffer = heap(16);
        wr32(buffer, 1);
        wr32(buffer + 4, data & 0x7FFFFFFFu);
        wr32(buffer + 8, 0);
        wr32(buffer + 12, 0);
        return buffer;
    }

    // The CPU address of a resource's data.
    static uint32_t cpu(uint32_t resource) { return rd32(resource + 4) | 0x80000000u; }
    // A surface's row pitch as the library answers it, and one 32-bit pixel.
    static uint32_t pitch(uint32_t surface) {
        return GuestCall(0x00114DF0).args({surface}).pops(4).result(Result::Eax).run().eax;
    }
    static uint32_t pixel(uint32_t surface, uint32_t x, uint32_t y) {
        return rd32(cpu(surface) + pitch(surface) * y + 4 * x);
    }

    std::vector<uint32_t> blocks_;
};

}  // namespace vavodo_test
