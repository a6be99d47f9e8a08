// What a picture drawn through the game's 2D helpers needs on a device made
// for the front end's walk: a cleared target with the screen vertex
// shaders' handles, and a kind-13 "xb" file of swizzled 8-bit luminance in
// contiguous memory, its texture header filled by the library's helper and
// its texels swizzled by the helper library.
#pragma once
#include <cstdint>
#include <functional>

#include "guest/d3d/frontend_walk.h"
#include "guest/d3d/surface_fixture.h"
#include "guest/render/render_state.h"
#include "guest/render/xb_texture.h"

namespace vavodo_test {

template <class Walk>
class Screen2dPicture : public Walk {
protected:
    static constexpr uint32_t kScreenFormat = 0x044, kScreenTexturedFormat = 0x144;  // position with 1/w, diffuse (, one set)
    static constexpr uint32_t kSwizzledY8 = 0x00;
    static constexpr uint32_t kFileTexels = 0x80;  // the texel data's offset in the file

    // Colour and depth surfaces, the target bound with a full viewport and
    // cleared; the screen vertex shaders' handles are the formats.
    uint32_t prepare(uint32_t width, uint32_t height, uint32_t clear_colour) {
        this->create_for_walk();
        const uint32_t target = this->bound_target(width, height).colour;
        GuestCall(0x00118A90).args({0, 0, 0xF3, clear_colour, vavodo_bits(1.0f), 0}).pops(24).run();
        wr32(render::kVsHandles + 4 * render::kVsScreen, kScreenFormat);
        wr32(render::kVsHandles + 4 * render::kVsScreenTextured, kScreenTexturedFormat);
        wr32(render::kVsCurrent, 0);
        return target;
    }

    // A square file of `texels` x `texels`, texel (x, y) of luminance
    // `luminance(x, y)`; the texture header's data word as registration
    // leaves it (the texel data's address, low 28 bits).
    uint32_t xb_file(uint32_t texels, const std::function<uint8_t(uint32_t, uint32_t)>& luminance) {
        for (uint32_t f : {this->d3d_format_flags(kSwizzledY8), 0x00128B08 + kSwizzledY8}) wr8(f, 0x09);  // swizzled, 8 bits
        const uint32_t file = this->contiguous(0x1000);
        EXPECT_NE(file, 0u);
        this->blocks_.push_back(file);
        wr8(file, 'x');
        wr8(file + 1, 'b');
        wr16(file + 2, 5);
        wr32(file + render::xb::kWidth, texels);
        wr32(file + render::xb::kHeight, texels);
        wr32(file + render::xb::kKind, render::xb::kKindBytePerTexel);
        wr32(file + render::xb::kByteCount, texels * texels);
        const uint32_t data = (file + kFileTexels) & 0x0FFFFFFF;
        GuestCall(0x00127827)
            .args({texels, texels, 1, 0, kSwizzledY8, 0, file + render::xb::kResource, data, 0})
            .pops(36)
            .result(Result::Eax)
            .run();
        const uint32_t linear = this->heap(texels * texels);
        for (uint32_t y = 0; y < texels; y++)
            for (uint32_t x = 0; x < texels; x++) wr8(linear + texels * y + x, luminance(x, y));
        GuestCall(0x00128159).args({linear, texels, 0, data | 0x80000000u, texels, texels, 0, 1}).pops(32).run();
        return file;
    }
};

}  // namespace vavodo_test
