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

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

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

namespace VAVODO_TEST_FILE {

struct PassFakes {
    RendererNeighbourFakes renderer;
    FakeFn prepare{0x000365B0, 0}, target{0x000E0490, 0}, remake{0x0004EB40, 0}, composite{0x000362B0, 0},
        queue{0x00039DD0, 0};
};

// The renderer's pass 3 through the buffer with the real sprite drawing:
// the second drawing sees the texture index the first corrected.
class LowresPass : public EffectDrawTest {
protected:
    void SetUp() override {
        EffectDrawTest::SetUp();
        p.emplace();
        p->target.args(2);
        p->queue.args(1);
        plant_view(0, 0, 1);
        const uint32_t view = rd32(g_fx_view);
        for (uint32_t m : {0x530u, 0x570u, 0x5B0u, 0x670u})
            for (uint32_t i = 0; i < 16; i++) wr32(view + m + 4 * i, i % 5 == 0 ? kOneBits : 0);
        wr8(g_fx_enabled, 1);
        wr8(g_fx_draw_switch, 1);
        wr8(g_fx_lowres_switch, 1);
        wr32(g_fx_quad_vb, vertex_buffer(80));
    }
    void TearDown() override {
        p.reset();
        EffectDrawTest::TearDown();
    }
    std::optional<PassFakes> p;
};

TEST_F(LowresPass, TheSecondDrawingSeesTheIndicesTheFirstCorrected) {
    textures(10);
    make_emitter(0);  // flags byte 0: queued as a sprite
    wr32(g_fx_draw_list, emitter);
    wr32(g_fx_draw_count, 1);
    // Two sprites: key 1 with texture 12 (not in the bank), key 2 with 3.
    p->queue.body([](const FakeCall&) {
        const uint32_t a = sprite(g_fx_sprites, 0), b = sprite(g_fx_sprites, 1);
        wr32(a + EffectSprite::kTexture, 12);
        wr16(a + EffectSprite::kKey, 1);
        wr32(b + EffectSprite::kTexture, 3);
        wr16(b + EffectSprite::kKey, 2);
        wr32(g_fx_sprite_count, 2);
    });
    std::vector<uint32_t> stored_at_bind;  // the key-1 sprite's index at each binding
    f->bind.body([&](const FakeCall&) { stored_at_bind.push_back(rd32(sprite(g_fx_sprites, 0) + EffectSprite::kTexture)); });
    GuestCall(0x0003A170).args({0}).pops(0).result(Result::None).run();
    EXPECT_EQ(p->prepare.calls.size(), 1u);
    EXPECT_EQ(bound(), (std::vector<uint32_t>{3, 0, 3, 0}));
    EXPECT_EQ(stored_at_bind, (std::vector<uint32_t>{12, 0, 0, 0})) << "corrected in the first drawing, seen so in the second";
}

}  // namespace
