// The trail pass's view copy (every byte but five padding bytes, through
// the inner block and its three blocks) and the mirrored trail pass: a
// private copy reflected across z = h handed to the trail pass with its
// mirrored flag, the caller's view untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using scene::RenderView;

namespace VAVODO_TEST_FILE {

// Fills views with byte patterns, runs the copy routines and the mirrored pass on them, and
// compares the bytes afterwards. The copy test calls the three routines directly. The mirrored
// test replaces the transform and the trail pass with fakes, so the copy reaches the pass
// unreflected, and the reflection is checked through the matrix handed to the transform.
class MirroredTrails : public GuestCodeTest {
protected:
    static void fill(uint32_t at, uint32_t bytes, uint8_t seed) {
        // Two fills with different seeds differ at every byte, because the gap between them is
        // constant: seeds 3 and 200 give 3 and 200 at byte 0, 10 and 207 at byte 1. A kept byte
        // can thus never pass for a copied one.
        for (uint32_t b = 0; b < bytes; b++) wr8(at + b, static_cast<uint8_t>(seed + 7 * b));
    }
    static std::vector<uint8_t> bytes(uint32_t at, uint32_t n) {
        std::vector<uint8_t> out(n);
        for (uint32_t b = 0; b < n; b++) out[b] = rd8(at + b);
        return out;
    }
};

TEST_F(MirroredTrails, CopiesKeepOnlyThePaddingBytes) {
    struct Case {
        uint32_t routine, bytes;
        std::vector<uint32_t> kept;  // offsets left as they were
    } cases[] = {
        {0x000243B0, 124, {}},
        {0x00024A40, 1040, {0x40E, 0x40F}},
        {0x00025180, RenderView::kBytes, {0x426, 0x427, 0x42D, 0x42E, 0x42F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        const uint32_t src = heap(c.bytes, 16), dst = heap(c.bytes, 16);
        fill(src, c.bytes, 3);
        fill(dst, c.bytes, 200);
        const std::vector<uint8_t> before = bytes(dst, c.bytes);
        // The destination goes in ecx and the source on the stack, which the routine pops itself.
        // It returns the destination.
        const GuestCallResult r = GuestCall(c.routine).ecx(dst).args({src}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, dst);
        for (uint32_t b = 0; b < c.bytes; b++) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), b) != c.kept.end();
            ASSERT_EQ(rd8(dst + b), kept ? before[b] : rd8(src + b)) << "byte " << b;
        }
    }
}

TEST_F(MirroredTrails, PassDrawsAReflectedCopyWithTheMirroredFlag) {
    for (const float h : {0.0f, 2.5f, 0.1f}) {
        SCOPED_TRACE(h);
        const uint32_t view = heap(RenderView::kBytes, 16);
        fill(view, RenderView::kBytes, 11);
        const std::vector<uint8_t> before = bytes(view, RenderView::kBytes);
        std::vector<uint32_t> mirror;
        uint32_t transformed = 0;
        FakeFn transform(0x0004EFA0, 4);
        transform.body([&](const FakeCall& c) {
            transformed = c.ecx;
            // The words are appended, so a second transform call would leave 32 of them and fail
            // the comparison below.
            for (uint32_t e = 0; e < 16; e++) mirror.push_back(rd32(c.arg(0) + 4 * e));
            EXPECT_EQ(bytes(c.ecx + 0x430, 64), bytes(view + 0x430, 64)) << "the copy is made first";
        });
        std::vector<uint8_t> drawn;
        FakeFn pass(0x00024C80, 0);
        // The view must be saved during the call, since the private copy lies in the caller's
        // stack frame and is gone once that returns.
        pass.args(2).body([&](const FakeCall& c) { drawn = bytes(c.arg(0), RenderView::kBytes); });
        GuestCall(0x000252B0).args({view, vavodo_bits(h)}).pops(0).result(Result::None).run();
        ASSERT_EQ(pass.calls.size(), 1u);
        EXPECT_EQ(pass.calls[0].arg(0), transformed);
        EXPECT_EQ(pass.calls[0].arg(1) & 0xFF, 1u);
        EXPECT_NE(transformed, view);
        EXPECT_EQ(transformed % 16, 0u) << "the private view lies in the aligned frame";
        // Element 14 holds 2h and element 10 is -1, so z becomes 2h - z: with h = 2.5, z = 1 goes
        // to 4 and z = 2.5 stays put.
        const std::vector<uint32_t> want = {0x3F800000, 0, 0, 0, 0, 0x3F800000, 0, 0, 0, 0, 0xBF800000, 0,
                                            0,          0, vavodo_bits(h + h), 0x3F800000};
        EXPECT_EQ(mirror, want);
        EXPECT_EQ(bytes(view, RenderView::kBytes), before) << "the caller's view is never written";
        // The five skipped offsets are the padding the copy leaves alone, so in a stack copy they
        // hold whatever was there before.
        for (uint32_t b = 0; b < RenderView::kBytes; b++)
            if (b != 0x426 && b != 0x427 && (b < 0x42D || b > 0x42F)) { ASSERT_EQ(drawn[b], before[b]) << b; }
    }
}

}  // namespace
