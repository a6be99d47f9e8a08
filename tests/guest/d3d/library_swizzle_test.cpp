// The helper library's swizzle against the front end's texture decoder: a
// linear image swizzled by the guest routine (tile routines and the
// general path) decodes back to the same texels.
#include <vector>

#include <gtest/gtest.h>

#include "gpu/texel_formats.h"
#include "gpu/texture_cache.h"
#include "runtime/dispatch.h"
#include "runtime/guest_memory.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kSource = 0x00600000u, kSwizzled = 0x00700000u;

class D3DLibrarySwizzle : public GuestCodeTest {
protected:
    // Swizzles a w x h image of `bpt`-byte texels (whole image, or through
    // a pitch, which takes the general path) and decodes it as `format`.
    std::vector<uint32_t> round_trip(uint32_t w, uint32_t h, uint32_t bpt, uint32_t format, bool general) {
        for (uint32_t i = 0; i < w * h * bpt; i++) wr8(kSource + i, static_cast<uint8_t>(i * 37 + (i >> 7)));
        GuestCall(0x00128159)
            .args({kSource, general ? w * bpt : 0, 0, kSwizzled, w, h, 0, bpt})
            .pops(32)
            .run();
        tex_record t{kSwizzled, w, h, 0, format, 1, 1, 1};
        std::vector<uint32_t> out(size_t{w} * h);
        texc_decode(t, out.data());
        return out;
    }
    // The source's texels as the decoder converts the linear twin format.
    static std::vector<uint32_t> source_texels(uint32_t w, uint32_t h, uint32_t bpt, uint32_t linear_format) {
        std::vector<uint32_t> v(size_t{w} * h);
        for (uint32_t i = 0; i < w * h; i++) texc_conv(linear_format, vavodo_host(kSource + i * bpt), &v[i]);
        return v;
    }
};

TEST_F(D3DLibrarySwizzle, DecoderUnswizzlesTheOutput) {
    const struct {
        uint32_t bpt, swizzled, linear;
    } formats[] = {{4, 0x06, 0x12}, {2, 0x05, 0x11}, {1, 0x00, 0x13}};
    const struct {
        uint32_t w, h;
    } sizes[] = {{256, 256}, {64, 16}, {16, 128}, {8, 8}, {32, 4}};
    for (const auto& f : formats)
        for (const auto& s : sizes)
            for (bool general : {false, true}) {
                SCOPED_TRACE(testing::Message() << s.w << "x" << s.h << " format " << f.swizzled
                                                << (general ? " general" : " whole image"));
                const std::vector<uint32_t> decoded = round_trip(s.w, s.h, f.bpt, f.swizzled, general);
                EXPECT_EQ(decoded, source_texels(s.w, s.h, f.bpt, f.linear));
            }
}

}  // namespace
