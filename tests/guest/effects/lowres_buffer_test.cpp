// The low-resolution buffer's preparation on a library-made device, the
// render helpers faked: its calls in order with the two vertex arrays of
// the image, the depth states, the format codes traded for the depth copy
// and given back, the depth buffer viewed as a 640 x 480 texture, and the
// texture stage it leaves.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "draw_fixture.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;
using namespace vavodo_test::effects;
using namespace fx;

namespace {

constexpr uint32_t kPrepare = 0x000365B0;
constexpr uint32_t kFillQuad = 0x0018D5C8, kDepthQuad = 0x0018D568;

struct HelperFakes {
    FakeFn reset{0x000E1DE0, 0}, target{0x000E0490, 0}, shader{0x000E2000, 0}, pixel{0x000E1FC0, 0},
        copy{0x000E05D0, 0};
};

class LowresBuffer : public EffectDrawTest {
protected:
    void SetUp() override {
        EffectDrawTest::SetUp();
        h.emplace();
        FakeFn &target = h->target, &shader = h->shader, &pixel = h->pixel, &copy = h->copy;
        target.args(2);
        shader.args(1);
        pixel.args(1);
        copy.args(1);
        depth_memory = heap(640 * 480 * 4);
        copy.body([this](const FakeCall& c) {
            for (uint32_t i = 0; i < 24; i += 4) wr32(c.arg(0) + i, 0xDE000000u + i);
            wr32(c.arg(0) + 4, depth_memory);
        });
        // Odd vertex data in the image: 4 x 20 and 4 x 24 bytes.
        ImagePlanter planter;
        for (uint32_t i = 0; i < 20; i++) planter.u32(kFillQuad + 4 * i, 0x3F100000u + i);
        for (uint32_t i = 0; i < 24; i++) planter.u32(kDepthQuad + 4 * i, 0x3F200000u + i);
        // The library's bytes-per-texel switch: format 0x12 takes 4 bytes.
        ImagePlanter().u32(0x00127D0C, 0x00127CF9);
        wr8(0x00127D1C + 0x12, 0);
        wr32(g_fx_target_surface + 0x0C, 0x00001229);
        wr32(g_fx_depth_surface + 0x0C, 0x00002E29);
    }
    // The inline words of each triangle strip sent.
    static std::vector<std::vector<uint32_t>> inline_strips(const std::vector<PbCommand>& sent) {
        std::vector<std::vector<uint32_t>> out;
        bool open = false;
        for (const PbCommand& c : sent) {
            if (c.method == 0x17FC) {
                open = c.data == 6;
                if (open) out.emplace_back();
            } else if (open && c.method == 0x1818) {
                out.back().push_back(c.data);
            }
        }
        return out;
    }
    // What the library's own draw sends for four vertices at `data`.
    std::vector<uint32_t> library_strip(uint32_t data, uint32_t stride) {
        const uint32_t from = put();
        GuestCall(0x001181A0).args({6, 4, data, stride}).pops(16).result(Result::None).run();
        const auto s = inline_strips(decode_pushbuffer(from, put()));
        return s.empty() ? std::vector<uint32_t>{} : s[0];
    }
    void TearDown() override {
        h.reset();
        EffectDrawTest::TearDown();
    }
    std::optional<HelperFakes> h;
    uint32_t depth_memory = 0;
};

TEST_F(LowresBuffer, ItsCallsInOrderAndWhatItLeaves) {
    FakeFn &reset = h->reset, &target = h->target, &shader = h->shader, &pixel = h->pixel, &copy = h->copy;
    std::vector<std::pair<uint32_t, uint32_t>> formats_at_target;  // the two format codes at each target call
    target.body([&](const FakeCall&) { formats_at_target.push_back({rd8(0x002AAEAD), rd8(0x002A96B5)}); });
    uint32_t texture_data = 0;
    f->bind.body([&](const FakeCall& c) {
        if (c.arg(1) != 0) texture_data = rd32(c.arg(1) + 4);
    });
    const uint32_t from = put();
    GuestCall(kPrepare).pops(0).result(Result::None).run();
    const std::vector<PbCommand> sent = decode_pushbuffer(from, put());

    EXPECT_EQ(call_order({&reset, &target, &shader, &pixel, &copy, &f->bind}),
              (std::vector<uint32_t>{0x000E1DE0, 0x000E0490, 0x000E2000, 0x000E1FC0, 0x000E0490, 0x000E05D0,
                                     0x00117AD0, 0x000E2000, 0x000E1FC0, 0x00117AD0, 0x000E0490}));
    ASSERT_EQ(target.calls.size(), 3u);
    EXPECT_EQ(target.calls[0].args, (std::vector<uint32_t>{g_fx_target_surface, 0}));
    EXPECT_EQ(target.calls[1].args, (std::vector<uint32_t>{g_fx_depth_surface, g_fx_target_surface}));
    EXPECT_EQ(target.calls[2].args, (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(formats_at_target, (std::vector<std::pair<uint32_t, uint32_t>>{{0x12, 0x2E}, {0x2E, 0x12}, {0x12, 0x2E}}));
    EXPECT_EQ(rd32(g_fx_target_surface + 0x0C), 0x00001229u) << "the other bits kept";
    EXPECT_EQ(rd32(g_fx_depth_surface + 0x0C), 0x00002E29u);
    EXPECT_EQ(shader.calls[0].arg(0), 36u);
    EXPECT_EQ(shader.calls[1].arg(0), 37u);
    EXPECT_EQ(pixel.calls[0].arg(0), 0u);
    EXPECT_EQ(pixel.calls[1].arg(0), 0xFFFFFFFFu);
    ASSERT_EQ(f->bind.calls.size(), 2u);
    EXPECT_EQ(f->bind.calls[1].arg(1), 0u);
    EXPECT_EQ(texture_data, depth_memory) << "the texture views the screen's depth buffer";

    // Depth always, no depth writes; both copies.
    EXPECT_EQ(rd32(0x00124474), 0x207u);
    EXPECT_EQ(rd32(0x00124490), 0u);
    bool function = false, writes = false;
    for (const PbCommand& c : sent) {
        function |= c.method == 0x354 && c.data == 0x207;
        writes |= c.method == 0x35C && c.data == 0;
    }
    EXPECT_TRUE(function);
    EXPECT_TRUE(writes);
    // Two strips, each what the library sends for the image's array.
    std::vector<std::vector<uint32_t>> strips_sent = inline_strips(sent);
    ASSERT_EQ(strips_sent.size(), 2u);

    EXPECT_EQ(strips_sent[0], library_strip(kFillQuad, 20));
    EXPECT_EQ(strips_sent[1], library_strip(kDepthQuad, 24));
    EXPECT_FALSE(strips_sent[0].empty());
    EXPECT_NE(strips_sent[0], strips_sent[1]);
    // Stage 0 clamped, selecting the texture colour.
    EXPECT_EQ(rd32(stage0_word(0)), 3u);
    EXPECT_EQ(rd32(stage0_word(1)), 3u);
    EXPECT_EQ(rd32(stage0_word(14)), 2u);
    EXPECT_EQ(rd32(stage0_word(12)), 2u);
}

}  // namespace
