// The graphics library's fixture with surfaces and textures: the format
// flags of the formats these tests use, with the values the library holds
// for them, their cases in the surface-format, depth-value and clear switch
// tables, and helpers that make a linear 32-bit colour surface, a 24-bit
// depth surface and a texture through the library's own routines, and a
// vertex buffer over contiguous memory. The contiguous blocks they take go
// back at tear-down.
#pragma once
#include <vector>

#include "d3d_fixture.h"

namespace vavodo_test {

class D3DSurfaceTest : public D3DTest {
protected:
    // Format codes.
    static constexpr uint32_t kSwizzledA8R8G8B8 = 0x06, kSwizzledR5G6B5 = 0x05;
    static constexpr uint32_t kLinearA1R5G5B5 = 0x10, kLinearR5G6B5 = 0x11, kLinearA8R8G8B8 = 0x12;
    static constexpr uint32_t kDxt1 = 0x0C, kDxt3 = 0x0E;
    static constexpr uint32_t kD24S8 = 0x2A, kF24S8 = 0x2B, kD16 = 0x2C, kF16 = 0x2D;
    static constexpr uint32_t kLinearD24S8 = 0x2E, kLinearF24S8 = 0x2F, kLinearD16 = 0x30, kLinearF16 = 0x31;

    void TearDown() override {
        for (uint32_t block : blocks_) release_contiguous(block);
        blocks_.clear();
        D3DTest::TearDown();
    }

    // Format flags: bit 0 swizzled, bits 2-5 bits per pixel, bit 6 depth
    // stencil, bit 7 render target.
    struct FormatEntry {
        uint32_t code;
        uint8_t flags;
    };
    static constexpr FormatEntry kFormats[] = {
        {kSwizzledR5G6B5, 0x91},  {kSwizzledA8R8G8B8, 0xA1}, {kDxt1, 0x05},   {kDxt3, 0x09},
        {kLinearA1R5G5B5, 0x90},  {kLinearR5G6B5, 0x90},     {kLinearA8R8G8B8, 0xA0},
        {kD24S8, 0x61},           {kF24S8, 0x61},            {kD16, 0x51},    {kF16, 0x51},
        {kLinearD24S8, 0x60},     {kLinearF24S8, 0x60},      {kLinearD16, 0x50}, {kLinearF16, 0x50},
    };

    // The library's tables (after plant_library_tables) and the helper
    // library's own copy of the format flags, for the formats above.
    static void plant_surface_formats() {
        for (const FormatEntry& e : kFormats) {
            wr8(d3d_format_flags(e.code), e.flags);
            wr8(0x00128B08 + e.code, e.flags);
        }
        // Surface-format word cases (the colour table's entries as the
        // shared fixture plants them: 0 swizzled 0x208, 1 linear 0x108).
        for (uint32_t code : {kSwizzledA8R8G8B8}) wr8(0x0011BD05 + code, 0);
        for (uint32_t code : {kLinearA8R8G8B8}) wr8(0x0011BD05 + code, 1);
        wr8(0x0011BD05 + kSwizzledR5G6B5, 6);  // 0x0011BCA5: swizzled 0x201
        wr8(0x0011BD05 + kLinearR5G6B5, 7);    // 0x0011BCAC: 0x101
        // Largest depth values: 24-bit fixed, 16-bit fixed, and the floats.
        for (uint32_t z : {kD24S8, kLinearD24S8}) wr32(0x0011BCE0 + 4 * z, 0x0011BD5F);
        for (uint32_t z : {kD16, kLinearD16}) wr32(0x0011BCE0 + 4 * z, 0x0011BD52);
        for (uint32_t z : {kF24S8, kLinearF24S8}) wr32(0x0011BCE0 + 4 * z, 0x0011BD79);
        for (uint32_t z : {kF16, kLinearF16}) wr32(0x0011BCE0 + 4 * z, 0x0011BD6C);
        plant_clear_cases();
    }

    // The clear's switch tables: colour conversions in a permuted order
    // (unchanged, 5-6-5, 1-5-5-5), depth conversions by depth code.
    static constexpr uint32_t kKeepColour = 0x00118B65, kTo565 = 0x00118B1E, kTo1555 = 0x00118B3B;
    static constexpr uint32_t kDepthFixed16 = 0x00118B8D, kDepthFixed24 = 0x00118BBF;
    static constexpr uint32_t kDepthFloat16 = 0x00118BF1, kDepthFloat24 = 0x00118C27;
    static void plant_clear_cases() {
        wr32(0x00118E2C, kKeepColour);
        wr32(0x00118E30, kTo565);
        wr32(0x00118E34, kTo1555);
        for (uint32_t code = 3; code <= 28; code++) wr8(0x00118E38 + code - 3, 0);
        for (uint32_t code : {kSwizzledR5G6B5, kLinearR5G6B5}) wr8(0x00118E38 + code - 3, 1);
        wr8(0x00118E38 + kLinearA1R5G5B5 - 3, 2);
        for (uint32_t z : {kD24S8, kLinearD24S8}) wr32(0x00118DAC + 4 * z, kDepthFixed24);
        for (uint32_t z : {kD16, kLinearD16}) wr32(0x00118DAC + 4 * z, kDepthFixed16);
        for (uint32_t z : {kF24S8, kLinearF24S8}) wr32(0x00118DAC + 4 * z, kDepthFloat24);
        for (uint32_t z : {kF16, kLinearF16}) wr32(0x00118DAC + 4 * z, kDepthFloat16);
    }
    static uint32_t d3d_format_flags(uint32_t code) { return 0x00122D70 + code; }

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

    std::vector<uint32_t> blocks_;
};

}  // namespace vavodo_test
