// The HUD's set-up at level start: the copies in component order, the
// published drawing switch, the flags and globals reset, the black fade;
// the pictures loaded by index from the level's type-350 resources (the
// last index and the first past the table) and handed out; the health bar
// laid out for 0 to 6 health upgrades.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/game_progress.h"
#include "guest/app/hud.h"
#include "guest/app/package_area.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::Hud;
using app::MenuElement;

namespace VAVODO_TEST_FILE {

// The directory's header has the entry count at +0, the base address of the buffer at +8 and the
// pointer to the entry array at +12.
constexpr uint32_t kDirectory = 0x4ACC20;
// Each value is an exact binary fraction and differs from the others, so the results can be
// compared with EXPECT_EQ and a mixed-up constant shows.
constexpr float kFullPie = 5.25f, kFactor = -0.375f, kBlink = 0.6875f, kLetterbox = 1.375f;
constexpr double kDialOffset = 0.3125;

// Turns a resource's address into a handle that is never 0 for the addresses used here: 0x650010
// gives 0xD50010. A picture word then tells which resource it came from.
uint32_t texture_for(uint32_t address) { return 0x700000 + address; }

// Fakes the upgrade count and the texture loader, so the picture step runs for real on a directory
// each test builds itself.
class HudSetUp : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // No upgrades unless a test says otherwise; the segment layout then leaves its items'
        // pictures alone.
        upgrades_ = std::make_unique<FakeFn>(0x000CCA50, 0);
        upgrades_->returns_eax(0);
        // The loader is reached through a vtable, not at a fixed guest address: it goes into slot
        // 11 (byte offset 0x2C) of the object whose pointer is kept at 0x4B8328.
        load_ = std::make_unique<FakeFn>(0, 4);
        load_->args(1).body([](const FakeCall& c) { g_eax = texture_for(c.arg(0)); });
        const uint32_t vtable = heap(0x40, 4), view = heap(0x10, 4);
        FakeVtable(vtable).slot(11 * 4, *load_);
        wr32(view, vtable);
        wr32(0x4B8328, view);
        wr32(Hud::kFullPie, vavodo_bits(kFullPie));
        ImagePlanter()
            .f32(Hud::kStartAngleFactor, kFactor)
            .f64(Hud::kMeterStartAngle, kDialOffset)
            .f32(Hud::kBlinkPeriod, kBlink)
            .f32(Hud::kLetterboxTime, kLetterbox);
    }
    // A directory of (type, offset, key) entries over a buffer at 0x650000.
    void directory(const std::vector<std::vector<uint32_t>>& entries) {
        // Three words an entry; the extra 4 bytes keep the allocation from being empty when there
        // are no entries.
        const uint32_t array = heap(12 * static_cast<uint32_t>(entries.size()) + 4, 4);
        for (size_t i = 0; i < entries.size(); i++)
            for (uint32_t k = 0; k < 3; k++) wr32(array + 12 * static_cast<uint32_t>(i) + 4 * k, entries[i][k]);
        wr32(kDirectory, static_cast<uint32_t>(entries.size()));
        wr32(kDirectory + 8, 0x650000);
        wr32(kDirectory + 12, array);
    }
    static uint8_t on(uint32_t c, uint32_t n) { return rd8(Hud::item(c, n) + MenuElement::kOn); }
    static uint32_t picture(uint32_t c, uint32_t n) { return rd32(Hud::item(c, n) + MenuElement::kPicture); }
    std::unique_ptr<FakeFn> upgrades_, load_;
};

// Only the copy, the publishing and the fade's colour call are faked here; the picture step runs
// too, on an empty directory.
TEST_F(HudSetUp, LevelStart) {
    FakeFn copy(0x000C88A0, 0), publish(0x000E4E00, 0), colour(0x0003EBE0, 12);
    copy.args(4);
    publish.args(2);
    colour.args(3);
    directory({});
    // 0xFFFFFFFF must count as above 1: the level is compared unsigned, not taken as -1.
    for (uint32_t level : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(level);
        copy.calls.clear();
        publish.calls.clear();
        colour.calls.clear();
        // A non-zero fill, so that a word the set-up fails to reset cannot pass for a zero.
        for (uint32_t a = 0x4A0000; a < 0x4A9100; a += 4) wr32(a, 0x3F3F3F3F);  // every HUD global
        wr32(Hud::kLetterboxState, 0x3F);
        wr32(app::LevelState::kNumber, level);
        GuestCall(0x000CF4B0).pops(0).result(Result::None).run();

        // Not plain numeric order: 13 comes before 11, 16 before 14 and 19 before 17. Each of the
        // 21 components is copied once.
        const uint32_t order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 11, 12, 16, 14, 15, 19, 17, 18, 20};
        ASSERT_EQ(copy.calls.size(), 21u);
        for (uint32_t k = 0; k < 21; k++) {
            const app::HudComponent& g = Hud::kGroups[order[k]];
            EXPECT_EQ(copy.calls[k].args, (std::vector<uint32_t>{g.templ, g.live, g.items, 220})) << k;
        }
        ASSERT_EQ(publish.calls.size(), 1u);
        EXPECT_EQ(publish.calls[0].args, (std::vector<uint32_t>{0x17B65C, 0x4A8C74}));
        EXPECT_EQ(rd8(Hud::kDrawing), 1);
        for (uint32_t c = 0; c < 21; c++) EXPECT_EQ(rd8(Hud::kShowFlags + c), c < 2 ? 1 : 0) << c;
        const uint8_t counters = level > 1 ? 1 : 0;
        for (uint32_t n = 24; n <= 26; n++) EXPECT_EQ(on(0, n), counters) << n;
        // Seven tables of eight words, each cleared to its last entry.
        for (uint32_t table : {0x4A3754u, 0x4A8490u, 0x4A55C0u, 0x4A5A34u, 0x4A7E40u, 0x4A7E1Cu, 0x4A6C84u})
            for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd32(table + 4 * i), 0u) << std::hex << table << " " << i;
        for (uint32_t a : {0x4A72C8u, 0x4A32F4u, 0x4A32F8u, 0x4A79C0u, 0x4A0390u, 0x4A6C80u, 0x4A7E60u, 0x4A79BCu,
                           0x4A6CA4u, 0x4A1AD0u, 0x4A82BCu, 0x4A8488u, 0x4A5EA8u, 0x4A55E0u, 0x4A90C8u, 0x4A84B4u,
                           0x4A3750u, 0x4A848Cu, 0x4A7E18u, 0x4A79B4u, 0x4A7E14u, 0x4A5EA4u, 0x4A62FCu, 0x4A374Cu,
                           0x4A7E3Cu, 0x4A72C4u, 0x4A79B8u, 0x4A82B4u, 0x4A6CBCu, 0x4A32FCu, 0x4A5598u, 0x4A90CCu,
                           0x4A6C7Cu, 0x4A55B8u})
            EXPECT_EQ(rd32(a), 0u) << std::hex << a;
        // These two are checked as bytes; nothing is claimed about the rest of their words.
        EXPECT_EQ(rd8(0x4A3774), 0);
        EXPECT_EQ(rd8(0x4A6CB8), 0);
        EXPECT_EQ(rd32(0x4A55B4), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(0x4A1F24), 0xFFFFFFFFu);
        EXPECT_EQ(rdf(Hud::kBlinkClock), kBlink);
        EXPECT_EQ(rdf(Hud::kMeterScale), 100.0f);
        EXPECT_EQ(rd32(Hud::kLetterboxState), 3u);
        EXPECT_EQ(rdf(Hud::kLetterboxDuration), kLetterbox);
        EXPECT_EQ(rd32(Hud::kVillagersLeft), 8u);
        EXPECT_EQ(rd32(Hud::kProgressNumber), 1u);
        EXPECT_EQ(rd32(0x4A6CAC), 0x3F3F3F3Fu);  // the fade's own words are the fade's
        ASSERT_EQ(colour.calls.size(), 1u);
        // The fade object is passed in ecx and the three zeros are the black colour.
        EXPECT_EQ(colour.calls[0].ecx, Hud::kFade);
        EXPECT_EQ(colour.calls[0].args, (std::vector<uint32_t>{0, 0, 0}));
        EXPECT_EQ(upgrades_->calls.size(), 1u);  // the pictures and layout ran last
        EXPECT_GT(upgrades_->calls[0].seq, colour.calls[0].seq);
        // This fake belongs to the fixture and outlives the pass, so its calls are dropped here to
        // keep the count at one per level.
        upgrades_->calls.clear();
    }
}

TEST_F(HudSetUp, PicturesByIndex) {
    // Stale values in the whole table: an index with no resource must end as 0, not keep its old
    // picture.
    for (uint32_t n = 0; n < 114; n++) wr32(Hud::picture(n), 0xBAD);
    wr32(Hud::picture(114), 0x1234);  // past the table
    // Types 349 and 351 are the neighbours, and 0x1015E has 350 in its low 16 bits only, so the
    // whole word must match. Keys 114 and 0xFFFFFFFF have the right type but lie outside the
    // table.
    directory({{350, 0x10, 7}, {349, 0x20, 8}, {351, 0x30, 9}, {350, 0x40, 113}, {350, 0x50, 114},
               {350, 0x60, 0xFFFFFFFF}, {0x1015E, 0x70, 10}, {350, 0x80, 0}});
    testing::internal::CaptureStderr();
    GuestCall(0x000CCC10).pops(0).result(Result::None).run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[HUD] picture index 114 outside 0-113"), std::string::npos) << err;
    for (uint32_t n = 0; n < 114; n++) {
        SCOPED_TRACE(n);
        const uint32_t expected = n == 7 ? texture_for(0x650010) : n == 113 ? texture_for(0x650040)
                                : n == 0 ? texture_for(0x650080) : 0;
        EXPECT_EQ(rd32(Hud::picture(n)), expected);
    }
    EXPECT_EQ(rd32(Hud::picture(114)), 0x1234u);
    // Only keys 7, 113 and 0 reach the loader; the two outside the table are turned away before
    // any load.
    ASSERT_EQ(load_->calls.size(), 3u);
    EXPECT_EQ(load_->calls[0].ecx, rd32(0x4B8328));
}

TEST_F(HudSetUp, PicturesHandedOut) {
    std::vector<std::vector<uint32_t>> all;  // picture n is the resource at offset 16 n
    for (uint32_t n = 0; n < 30; n++) all.push_back({350, 16 * n, n});
    directory(all);
    // Switched on beforehand, as the sweep below is made non-zero, so that the reset is visible.
    for (uint32_t n = 7; n <= 14; n++) wr8(Hud::item(1, n) + MenuElement::kOn, 1);
    wr32(Hud::item(1, 5) + MenuElement::kSweep, 0x12345);
    GuestCall(0x000CCC10).pops(0).result(Result::None).run();
    auto pic = [](uint32_t n) { return texture_for(0x650000 + 16 * n); };
    EXPECT_EQ(picture(0, 7), pic(7));
    EXPECT_EQ(picture(0, 8), pic(7));
    EXPECT_EQ(picture(0, 0), pic(1));
    EXPECT_EQ(picture(0, 16), pic(0));
    EXPECT_EQ(picture(0, 24), pic(6));
    // Pairs of item and picture index; items 1 and 2 share picture 12.
    const uint32_t bar[][2] = {{0, 24}, {1, 12}, {2, 12}, {3, 21}, {4, 10}, {5, 22}, {6, 20},
                               {7, 26}, {8, 25}, {9, 27}, {10, 23}, {11, 14}, {12, 28}, {13, 15}};
    for (const auto& [n, p] : bar) EXPECT_EQ(picture(1, n), pic(p)) << n;
    for (uint32_t c = 2; c <= 6; c++) {
        EXPECT_EQ(picture(c, 0), pic(29)) << c;
        EXPECT_EQ(picture(c, 1), pic(7)) << c;
        EXPECT_EQ(picture(c, 2), pic(7)) << c;
    }
    EXPECT_EQ(picture(7, 0), 0u);  // component 7 keeps its own
    for (uint32_t n = 7; n <= 14; n++) EXPECT_EQ(on(1, n), 0) << n;
    EXPECT_EQ(rd32(Hud::item(1, 5) + MenuElement::kSweep), 0u);
    // -0.375 x 5.25 - 0.3125 = -2.28125, worked out in double and rounded to float once.
    EXPECT_EQ(rdf(Hud::item(1, 5) + MenuElement::kStartAngle),
              static_cast<float>(static_cast<double>(kFactor) * kFullPie - kDialOffset));
}

TEST_F(HudSetUp, HealthUpgradeSegments) {
    std::vector<std::vector<uint32_t>> all;
    for (uint32_t n = 0; n < 8; n++) all.push_back({350, 16 * n, n});
    directory(all);
    auto pic = [](uint32_t n) { return texture_for(0x650000 + 16 * n); };
    for (uint32_t t = 0; t <= 6; t++) {
        SCOPED_TRACE(t);
        upgrades_->returns_eax(t);
        // Markers that are neither on nor off, nor a loaded picture, tell an item left alone from
        // one that was written.
        for (uint32_t n = 1; n <= 22; n++) {
            wr8(Hud::item(0, n) + MenuElement::kOn, 0x55);
            wr32(Hud::item(0, n) + MenuElement::kPicture, 0xEE);
        }
        wr32(Hud::item(0, 9) + MenuElement::kW, 0x99);
        wr32(Hud::kHealthExtraWidth, 0x77);
        GuestCall(0x000CCC10).pops(0).result(Result::None).run();
        // Segment k has an item in each of three rows: k, 9 + k and 16 + k. The last lit segment
        // gets the end pictures 3 and 2, those before it 5 and 4. With t = 3, items 1 and 2 show 5
        // and item 3 shows 3; items 10 and 11 show 4 and item 12 shows 2.
        for (uint32_t k = 1; k <= 6; k++) {
            SCOPED_TRACE(k);
            const uint8_t lit = k <= t ? 1 : 0;
            EXPECT_EQ(on(0, k), lit);
            EXPECT_EQ(on(0, 9 + k), lit);
            EXPECT_EQ(on(0, 16 + k), lit);
            EXPECT_EQ(picture(0, k), k > t ? 0xEEu : pic(k == t ? 3 : 5));
            EXPECT_EQ(picture(0, 9 + k), k > t ? 0xEEu : pic(k == t ? 2 : 4));
            EXPECT_EQ(picture(0, 16 + k), 0xEEu);  // row C keeps its pictures
        }
        EXPECT_EQ(on(0, 9), t == 0 ? 0 : 1);
        // The first upgrade adds 28, each further one 27: t = 3 gives 82. Without upgrades the
        // global is cleared, but item 9 is only switched off and keeps its old width.
        EXPECT_EQ(rd32(Hud::kHealthExtraWidth), t == 0 ? 0u : 28 + 27 * (t - 1));
        EXPECT_EQ(rd32(Hud::item(0, 9) + MenuElement::kW), t == 0 ? 0x99u : 28 + 27 * (t - 1));
        EXPECT_EQ(picture(0, 9), t == 0 ? 0xEEu : pic(7));
        EXPECT_EQ(on(0, 7), 0x55);  // items 7, 8 and 16 are not the layout's
        EXPECT_EQ(on(0, 8), 0x55);
        EXPECT_EQ(on(0, 16), 0x55);
    }
    // The last pass had six upgrades: 28 + 27 x 5.
    EXPECT_EQ(rd32(Hud::kHealthExtraWidth), 163u);
}

}  // namespace
