// The depth-sorted sprite queue: the sort (keys by both bytes, stable,
// the bytes after the key not copied, an empty queue), and the drawing on a
// library-made device (back to front, the constants of each quad, one
// binding per run of a texture, an index the bank lacks made 0, the quad
// count).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "draw_fixture.h"
#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using S = fx::EffectSprite;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::effects;
using namespace fx;

constexpr uint32_t kSort = 0x00037180, kDraw = 0x00038400;

// Record i with key and a tag in its size word.
void put_sprite(uint32_t i, uint16_t key, float tag, uint32_t texture = 0) {
    const uint32_t r = sprite(g_fx_sprites, i);
    for (uint32_t w = 0; w < 15; w++) wr32(r + 4 * w, 0x01000000 * (i + 1) + w);
    wrf(r + S::kSize, tag);
    wr32(r + S::kTexture, texture);
    wr16(r + S::kKey, key);
    wr16(r + 0x3A, 0xEEEE);
    wr32(g_fx_sprite_count, i + 1);
}
std::vector<float> tags(uint32_t n) {
    std::vector<float> out;
    for (uint32_t i = 0; i < n; i++) out.push_back(rdf(sprite(g_fx_sprites, i) + S::kSize));
    return out;
}

class SpriteSort : public GuestCodeTest {
protected:
    void sort() { GuestCall(kSort).pops(0).result(Result::None).run(); }
};

TEST_F(SpriteSort, AscendingByBothBytesAndStable) {
    const uint16_t keys[] = {0x0100, 0x00FF, 0xFFFF, 0x0000, 0x0100, 0x8001, 0x00FF, 0x0001};
    for (uint32_t i = 0; i < 8; i++) put_sprite(i, keys[i], static_cast<float>(i));
    sort();
    // Equal keys keep their order (4 after 0, 6 after 1).
    EXPECT_EQ(tags(8), (std::vector<float>{3, 7, 1, 6, 0, 4, 5, 2}));
    // Every word of a record moves with it, the key too; the bytes after it are not copied.
    const uint32_t r = sprite(g_fx_sprites, 0);
    for (uint32_t w = 0; w < 14; w++)
        if (w != S::kSize / 4 && w != S::kTexture / 4) {
            EXPECT_EQ(rd32(r + 4 * w), 0x04000000u + w) << w;
        }
    EXPECT_EQ(rd16(r + S::kKey), 0u);
    EXPECT_EQ(rd16(sprite(g_fx_sprites_tmp, 0) + 0x3A), 0u) << "the second array never received them";
}

TEST_F(SpriteSort, AnEmptyQueueIsLeftAlone) {
    put_sprite(0, 5, 1.0f);
    put_sprite(1, 2, 2.0f);
    wr32(g_fx_sprite_count, 0);
    sort();
    EXPECT_EQ(tags(2), (std::vector<float>{1, 2}));
    EXPECT_EQ(rd32(g_fx_sprites_tmp), 0u);
}

TEST_F(SpriteSort, AFullQueueSorts) {
    for (uint32_t i = 0; i < kSpriteCount; i++) put_sprite(i, static_cast<uint16_t>(kSpriteCount - 1 - i), static_cast<float>(i));
    sort();
    EXPECT_EQ(rdf(sprite(g_fx_sprites, 0) + S::kSize), 4095.0f);
    EXPECT_EQ(rdf(sprite(g_fx_sprites, kSpriteCount - 1) + S::kSize), 0.0f);
    EXPECT_EQ(rd32(g_fx_mesh_objects), 0u) << "nothing past the second array";
}

class SpriteDraw : public EffectDrawTest {
protected:
    std::vector<PbCommand> draw() {
        const uint32_t from = put();
        GuestCall(kDraw).args({1}).pops(0).result(Result::None).run();
        return decode_pushbuffer(from, put());
    }
};

TEST_F(SpriteDraw, AnEmptyQueueOnlyMakesTheMarkerCalls) {
    wr32(g_fx_stat_quads, 6);
    for (int32_t n : {0, -1}) {
        wr32(g_fx_sprite_count, static_cast<uint32_t>(n));
        EXPECT_TRUE(draw().empty());
    }
    EXPECT_EQ(rd32(g_fx_stat_quads), 6u);
    EXPECT_EQ(f->bind.calls.size(), 0u);
    EXPECT_EQ(f->leave.calls.size(), 2u);
    EXPECT_EQ(f->marker.calls[0].arg(0), 7u);
}

TEST_F(SpriteDraw, OneRecordItsConstantsAndOneDraw) {
    put_sprite(0, 9, 2.5f, 3);
    const uint32_t r = sprite(g_fx_sprites, 0);
    for (uint32_t i = 0; i < 4; i++) wrf(r + S::kColour + 4 * i, 0.25f * i);
    for (uint32_t i = 0; i < 4; i++) wrf(r + S::kPosition + 4 * i, 5.0f + i);
    wrf(r + S::kMirrorX, -1.0f);
    wr32(r + 0x2C, 0);
    wrf(r + S::kMirrorY, 1.0f);
    wr32(r + 0x34, 0);
    wr32(g_fx_stat_quads, 6);
    const std::vector<PbCommand> sent = draw();
    EXPECT_EQ(quads(sent), 1u);
    EXPECT_EQ(rd32(g_fx_stat_quads), 7u);
    EXPECT_EQ(bound(), (std::vector<uint32_t>{3}));
    EXPECT_EQ(loads_of(sent, 104)[0], words({5, 6, 7, 8}));
    EXPECT_EQ(loads_of(sent, 105)[0], words({2.5f, 2.5f, 0, 0}));
    EXPECT_EQ(loads_of(sent, 106)[0], words({0, 0.25f, 0.5f, 0.75f}));
    EXPECT_EQ(loads_of(sent, 107)[0], words({-1, 0, 1, 0}));
}

TEST_F(SpriteDraw, LargerKeysFirstEqualKeysNewestFirstAfterTheSort) {
    put_sprite(0, 0x0100, 1.0f);
    put_sprite(1, 0x00FF, 2.0f);
    put_sprite(2, 0x00FF, 3.0f);
    GuestCall(kSort).pops(0).result(Result::None).run();
    const std::vector<PbCommand> sent = draw();
    std::vector<float> order;
    for (const auto& w : loads_of(sent, 105)) order.push_back(std::bit_cast<float>(w[0]));
    EXPECT_EQ(order, (std::vector<float>{1, 3, 2}));
    EXPECT_EQ(quads(sent), 3u);
}

TEST_F(SpriteDraw, OneBindingPerRunOfATextureAndMissingTexturesMadeZero) {
    textures(10);
    // Drawn from the last: 9, 9, 200 (-> 0), 0, 10 (-> 0), 4. The test is on
    // the index as stored, so 10 binds texture 0 again after 0.
    const uint32_t textures_in_order[] = {4, 10, 0, 200, 9, 9};
    for (uint32_t i = 0; i < 6; i++) put_sprite(i, 1, static_cast<float>(i), textures_in_order[i]);
    draw();
    EXPECT_EQ(bound(), (std::vector<uint32_t>{9, 0, 0, 4}));
    EXPECT_EQ(rd32(sprite(g_fx_sprites, 3) + S::kTexture), 0u);
    EXPECT_EQ(rd32(sprite(g_fx_sprites, 1) + S::kTexture), 0u);
    EXPECT_EQ(rd32(sprite(g_fx_sprites, 4) + S::kTexture), 9u);
    // The last record's own index checked first.
    put_sprite(0, 1, 0.0f, 200);
    f->bind.calls.clear();
    draw();
    EXPECT_EQ(bound(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(rd32(sprite(g_fx_sprites, 0) + S::kTexture), 0u);
}

}  // namespace
