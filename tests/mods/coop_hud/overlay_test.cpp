// The co-op overlay pictures: the results picture, the rings, the panels of
// players 3 and 4, the respawn strips and player 2's panel text, in their
// order, places, sizes, keys and time windows, and cut by the room.
#include <algorithm>
#include <ostream>
#include <vector>

#include "coop_hud_test.h"
#include "input/gfx_settings.h"
#include "input/input_host.h"
#include "input/input_testing.h"
#include "kernel/handles.h"
#include "mods/coop/coop_respawn.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/coop_hud/overlay.h"
#include "mods/coop_hud/results.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Bit 31 is expected in the keys of ring 0 and name strip 0, bit 30 in those of ring 1 and name
// strip 1. The low bits hold a base plus the version, so a new publication changes the key and
// leaves these bits alone.
constexpr uint32_t kBit31 = 0x80000000u, kBit30 = 0x40000000u;
// The value is even, so kNow | 1 is 50001, one ahead of the clock. An unsigned age taken from it
// wraps to 0xFFFFFFFF, yet the tests expect such a stamp to count as current.
constexpr uint32_t kNow = 50000;  // the fixture's clock

// A picture published as `version`, every pixel `word`; its buffer.
const uint32_t* publish(coop_picture& picture, uint32_t version, uint32_t word) {
    // The pixels go in before the publish, and the buffer is then fetched with coop_pic_take.
    // Tests compare its address with an item's, which shows that the overlay hands out the
    // published buffer itself and not a copy.
    std::fill_n(coop_pic_draw(picture), picture.width * picture.height, word);
    coop_pic_publish(picture, version);
    uint32_t seen = 0;
    return coop_pic_take(picture, &seen);
}

// One overlay item reduced to the values under test, with `key` holding the item's `change`.
// Expected items are built with braces, so the order of the fields matters.
struct shown {
    const uint32_t* pixels;
    int32_t width, height;
    uint32_t key;
    float x, y, w, h;
};
// Floats are compared exactly, so an expected place has to be computed in float steps: 81.9f - 30
// may differ from 51.9f in its last bit.
bool operator==(const shown& a, const shown& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.key == b.key && a.x == b.x &&
           a.y == b.y && a.w == b.w && a.h == b.h;
}
std::vector<shown> shown_of(const xbox_overlay_item* items, int n) {
    std::vector<shown> out;
    for (int i = 0; i < n; i++)
        out.push_back({items[i].pixels, items[i].width, items[i].height, items[i].change, items[i].x, items[i].y,
                       items[i].shown_w, items[i].shown_h});
    return out;
}
std::ostream& operator<<(std::ostream& out, const shown& s) {
    // GoogleTest prints mismatches through this. The pixel address is left out, so two items that
    // differ in nothing else print alike. The base goes back to decimal because the stream would
    // keep hex.
    return out << "{" << s.width << "x" << s.height << " key " << std::hex << s.key << std::dec << " at " << s.x
               << "," << s.y << " " << s.w << "x" << s.h << "}";
}

// The helpers ending in _on put one kind of picture up; the expected items come from them or from
// the functions beside them. ring0(), px_bar() and the like read the buffers kept by rings_on()
// and px_on(), so those must run first: until then the addresses are null.
class CoopOverlay : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        coop_ring_r = 30.0f;  // not the natural 25 and 398
        coop_ring_y = 300.0f;
    }
    void TearDown() override {
        g_movie_handle = 0;
        CoopHudTest::TearDown();
    }
    // What coop_overlay gives into `room` items (the rest must stay zero).
    std::vector<shown> overlay(int room = 8) {
        xbox_overlay_item items[10] = {};
        const int n = coop_overlay(items, room);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, std::max(room, 0));
        // The array has two items beyond the default room, so a write past the room shows up here.
        // max(n, 0) keeps the index valid when the check above has already failed on a negative
        // count.
        for (int i = std::max(n, 0); i < 10; i++) EXPECT_EQ(items[i].pixels, nullptr) << "item " << i << " past the count";
        return shown_of(items, n);
    }
    std::vector<shown> px_overlay(int room) {
        // The panels of players 3 and 4 are asked for alone, so their room is tested with no other
        // picture ahead of them. Four items is the largest room a test may pass.
        xbox_overlay_item items[4] = {};
        return shown_of(items, mk_coop_px_overlay(items, room));
    }

    // The results picture up, built (version 0x21: not the natural 1).
    shown results_on() {
        set_switch("MK_VS_RESOVL", "1");
        vs_res_on.store(1);
        vs_res_ver.store(0x21);
        // The version is ORed into the key: 0x21 | 0x1E14 is 0x1E35.
        return {vs_res_px, 160, 100, 0x21 | 0x1E14, 90, 90, 460, 330};
    }
    // Both rings current and published as versions 4 and 7.
    void rings_on() {
        ring0_ = publish(coop_ring_px[0], 4, 0xFF010203u);
        ring1_ = publish(coop_ring_px[1], 7, 0xFF040506u);
        coop_ring_on[0] = coop_ring_on[1] = 1;
        coop_ring_t = kNow | 1;
    }
    // The centre is at (81.9, 300) and the radius is 30, so the box starts at (51.9, 270) and is
    // 60 wide. The key is 9104 with bit 31 set.
    shown ring0() const { return {ring0_, 128, 128, (4 + 9100) | kBit31, 81.9f - 30, 270, 60, 60}; }
    // Mirrored across a width of 640: 81.9 + 558.1 = 640. The base lies 100000 above that of ring
    // 0, which gives 109107 with bit 30 set.
    shown ring1() const { return {ring1_, 128, 128, (7 + 109100) | kBit30, 558.1f - 30, 270, 60, 60}; }
    // Player 2's panel text shown, published as version 12.
    shown text_on() {
        const uint32_t* pixels = publish(coop_hud_px, 12, 0x90000000u);
        coop_hud_show = 1;
        return {pixels, 320, 80, 12 + 9000, 470, 14, 160, 40};
    }
    // Both panels of players 3 and 4 current, published as versions 3 and 5.
    void px_on() {
        px0_ = publish(coop_px_px[0], 3, 0x70000000u);
        px1_ = publish(coop_px_px[1], 5, 0x70000001u);
        coop_px_on[0] = coop_px_on[1] = 1;
        coop_px_t = kNow | 1;
    }
    shown px_bar(int i) const {
        // The 280x68 pictures are shown at half size. The bars span 176 to 316 and 324 to 464,
        // mirrored about x 320.
        return i == 0 ? shown{px0_, 280, 68, 3 + 9500, 176, 438, 140, 34}
                      : shown{px1_, 280, 68, 5 + 109500, 324, 438, 140, 34};
    }
    shown px_name(int i) const {
        // The same buffers and key numbers as the bars; the edge bits, the place and the smaller
        // box tell the two layouts apart.
        return i == 0 ? shown{px0_, 280, 68, (3 + 9500) | kBit31, 23, 124, 90, 22}
                      : shown{px1_, 280, 68, (5 + 109500) | kBit30, 517, 124, 90, 22};
    }
    // `n` respawn strips current at base y 200, counter 6.
    void strips_on(int n) {
        coop_rs_n.store(n);
        coop_rs_ver.store(6);
        coop_rs_y.store(200);
        coop_rs_t.store(kNow | 1);
    }
    static shown strip(int i, float dy = 42) {
        // The height keeps the picture's ratio: 190 * 68 / 280 = 46.142857. Strip 1 at the default
        // offset has key 109706 and y 200 + 42 + 17 - 13.571428 = 245.428572.
        return {coop_rs_px[i], 280, 68, 6 + 9700 + 100000u * static_cast<uint32_t>(i), 225,
                200.0f + dy + 17.0f * static_cast<float>(i) - 13.571428f, 190, 46.142857f};
    }
    const uint32_t *ring0_ = nullptr, *ring1_ = nullptr, *px0_ = nullptr, *px1_ = nullptr;
};

TEST_F(CoopOverlay, ResultsRingsPanelsStripsThenTheTextInTheirPlaces) {
    const shown results = results_on();
    rings_on();
    const shown text = text_on();
    px_on();
    strips_on(1);
    set_switch("MK_COOP_NOPXSWORD", "1");
    // The order comes from the overlay and not from the set-up: the text was put up before the
    // panels and still comes last.
    EXPECT_EQ(overlay(), (std::vector<shown>{results, ring0(), ring1(), px_bar(0), px_bar(1), strip(0), text}));
}

TEST_F(CoopOverlay, TheRoomCutsTheListInItsOrder) {
    const shown results = results_on();
    rings_on();
    const shown text = text_on();
    px_on();
    strips_on(2);
    set_switch("MK_COOP_NOPXSWORD", "1");
    EXPECT_TRUE(overlay(0).empty());
    EXPECT_EQ(overlay(1), (std::vector<shown>{results})) << "room 1 with the results picture on: only it";
    EXPECT_EQ(overlay(3), (std::vector<shown>{results, ring0(), ring1()}));
    EXPECT_EQ(overlay(4), (std::vector<shown>{results, ring0(), ring1(), px_bar(0)}));
    EXPECT_EQ(overlay(6), (std::vector<shown>{results, ring0(), ring1(), px_bar(0), px_bar(1), strip(0)}));
    // Eight items are on, so a room of 7 drops just the text.
    EXPECT_EQ(overlay(7), (std::vector<shown>{results, ring0(), ring1(), px_bar(0), px_bar(1), strip(0), strip(1)}));
    EXPECT_EQ(overlay(8).back(), text);
    xbox_overlay_item item{};
    EXPECT_EQ(coop_overlay(&item, -1), 0);
    EXPECT_EQ(coop_overlay(nullptr, 8), 0);
}

TEST_F(CoopOverlay, NothingWhileAFilmPlays) {
    results_on();
    rings_on();
    text_on();
    px_on();
    strips_on(3);
    set_switch("MK_COOP_NOPXSWORD", "1");
    g_movie_handle = 0x00001234;
    EXPECT_TRUE(overlay().empty());
    g_movie_handle = 0;
    // Nine items are on (1 + 2 + 2 + 3 + 1), and the room of 8 cuts the text.
    EXPECT_EQ(overlay().size(), 8u);
}

TEST_F(CoopOverlay, TheResultsPictureNeedsItsScreenAndItsSwitch) {
    const shown results = results_on();
    EXPECT_EQ(overlay(), (std::vector<shown>{results}));
    vs_res_ver.store(0);
    // Version 0 does not hide the picture; its key is then the bare base.
    EXPECT_EQ(overlay()[0].key, 0x1E14u) << "not built yet";
    vs_res_on.store(0);
    EXPECT_TRUE(overlay().empty());
    vs_res_on.store(1);
    set_switch("MK_VS_RESOVL", nullptr);
    EXPECT_TRUE(overlay().empty());
}

TEST_F(CoopOverlay, ThreeRespawnStripsStack17ApartAndAFourthNever) {
    strips_on(3);
    EXPECT_EQ(overlay(), (std::vector<shown>{strip(0), strip(1), strip(2)}));
    // The helper stores the count as given, so the limits of 0 and 3 are the overlay's own.
    strips_on(4);
    EXPECT_EQ(overlay(), (std::vector<shown>{strip(0), strip(1), strip(2)}));
    strips_on(0);
    EXPECT_TRUE(overlay().empty());
    strips_on(-1);
    EXPECT_TRUE(overlay().empty());
}

TEST_F(CoopOverlay, RespawnStripsWhileAtMost249MsOldAtTheirOffset) {
    strips_on(1);
    struct age_case {
        uint32_t stamp;
        bool shown;
    } const cases[] = {{kNow - 249, true}, {kNow - 250, false}, {kNow | 1, true}, {0, false}};
    for (const age_case& c : cases) {
        coop_rs_t.store(c.stamp);
        EXPECT_EQ(overlay().size(), c.shown ? 1u : 0u) << "stamp " << c.stamp;
    }
    coop_rs_t.store(kNow | 1);
    set_switch("MK_COOP_RSDY", "-7.5");
    // The switch replaces the offset of 42, so the strip's y is 200 - 7.5 - 13.571428 =
    // 178.928572.
    EXPECT_EQ(overlay(), (std::vector<shown>{strip(0, -7.5f)}));
}

TEST_F(CoopOverlay, ARingIsShownWhileOnAndAtMost249MsOld) {
    rings_on();
    struct age_case {
        uint32_t stamp;
        bool shown;
    } const cases[] = {
        {kNow - 249, true}, {kNow - 250, false}, {kNow | 1, true},  // a stamp of this even ms is one ahead
        {0, false},
    };
    for (const age_case& c : cases) {
        coop_ring_t = c.stamp;
        EXPECT_EQ(overlay().size(), c.shown ? 2u : 0u) << "stamp " << c.stamp;
    }
    coop_ring_t = kNow - 249;
    coop_ring_on[0] = 0;
    EXPECT_EQ(overlay(), (std::vector<shown>{ring1()}));
    coop_ring_on[0] = 1;
    coop_ring_on[1] = 2;  // only 1 means on
    EXPECT_EQ(overlay(), (std::vector<shown>{ring0()}));
}

TEST_F(CoopOverlay, APictureNeverPublishedIsLeftOut) {
    coop_ring_on[0] = coop_ring_on[1] = 1;
    coop_ring_t = kNow | 1;
    coop_hud_show = 1;
    EXPECT_TRUE(overlay().empty());
    ring1_ = publish(coop_ring_px[1], 7, 0xFF040506u);
    // The list is packed: ring 1 takes the first item when ring 0 has nothing to show.
    EXPECT_EQ(overlay(), (std::vector<shown>{ring1()}));
}

TEST_F(CoopOverlay, TheTextOnlyWhileShown) {
    const shown text = text_on();
    EXPECT_EQ(overlay(), (std::vector<shown>{text}));
    coop_hud_show = 0;
    EXPECT_TRUE(overlay().empty());
    // Any value but 1 hides the text, as with the rings' flags; the text has no stamp of its own.
    coop_hud_show = 2;
    EXPECT_TRUE(overlay().empty());
}

TEST_F(CoopOverlay, TheKeyFollowsEachPublication) {
    text_on();
    // The buffer must be written before the publish. Afterwards the item points at this same
    // buffer, under key 9013.
    uint32_t* pixels = coop_pic_draw(coop_hud_px);
    pixels[0] = 0xFFABCDEFu;
    coop_pic_publish(coop_hud_px, 13);
    const std::vector<shown> items = overlay();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].key, 13u + 9000);
    EXPECT_EQ(items[0].pixels, pixels);
    EXPECT_EQ(items[0].pixels[0], 0xFFABCDEFu);
}

// With a full-screen resolution chosen (overlay setting 27) the rings move
// in and down.
TEST_F(CoopOverlay, AFullScreenResolutionMovesTheRings) {
    // Offers two display modes and ends the list by returning false from index 2 on.
    static const auto offered = [](uint32_t index, plat_display_mode* out) {
        static const plat_display_mode kModes[] = {{1920, 1080, 32}, {1280, 720, 32}};
        if (index >= 2) return false;
        *out = kModes[index];
        return true;
    };
    const auto saved_modes = g_input_host.display_mode;
    const uint32_t saved = xbox_GfxIndex(GFX_FS_RESOLUTION);
    g_input_host.display_mode = offered;
    // The reset follows the change of the hook, here and again at the end, so that the settings
    // start over with the modes then on offer.
    xbox_gfx_reset_for_tests();
    ASSERT_GE(xbox_GfxItemCount(GFX_FS_RESOLUTION), 2);
    xbox_GfxSetIndex(GFX_FS_RESOLUTION, 1);
    ASSERT_NE(xbox_GfxGet(27), 0u);
    rings_on();
    // The items are taken while the resolution is chosen and compared after everything is
    // restored. The old index goes back first, while the two modes are still offered.
    const std::vector<shown> items = overlay();
    xbox_GfxSetIndex(GFX_FS_RESOLUTION, static_cast<int>(saved));
    g_input_host.display_mode = saved_modes;
    xbox_gfx_reset_for_tests();

    shown left = ring0(), right = ring1();
    // Both centres move 0.6 towards the middle, and down to y 404 although coop_ring_y is 300. The
    // radius stays 30.
    left.x = 82.5f - 30, right.x = 557.5f - 30;
    left.y = right.y = 404.0f - 30;
    EXPECT_EQ(items, (std::vector<shown>{left, right}));
}

TEST_F(CoopOverlay, PlayersThreeAndFourNeedAPlaceSwitch) {
    px_on();
    text_on();
    EXPECT_TRUE(px_overlay(2).empty()) << "the default layout is shown only with MK_COOP_PXNAMES";
    EXPECT_EQ(overlay().size(), 1u) << "the text only: no name strips while the panels are on";
    set_switch("MK_COOP_PXNAMES", "1");
    EXPECT_EQ(px_overlay(2), (std::vector<shown>{px_name(0), px_name(1)}));
    // With both switches set, the bar layout wins over the name strips.
    set_switch("MK_COOP_NOPXSWORD", "1");
    EXPECT_EQ(px_overlay(2), (std::vector<shown>{px_bar(0), px_bar(1)}));
}

TEST_F(CoopOverlay, PlayersThreeAndFourWithinTheirRoomAnd250Ms) {
    px_on();
    set_switch("MK_COOP_NOPXSWORD", "1");
    EXPECT_TRUE(px_overlay(0).empty());
    EXPECT_EQ(px_overlay(1), (std::vector<shown>{px_bar(0)}));
    struct age_case {
        uint32_t stamp;
        size_t shown;
    } const cases[] = {{kNow - 250, 2}, {kNow - 251, 0}, {kNow | 1, 2}, {0, 0}};
    // The limit lies 1 ms later than for the rings and strips: an age of 250 still shows and 251
    // does not.
    for (const age_case& c : cases) {
        coop_px_t = c.stamp;
        EXPECT_EQ(px_overlay(2).size(), c.shown) << "stamp " << c.stamp;
    }
    coop_px_t = kNow | 1;
    coop_px_on[0] = 0;
    EXPECT_EQ(px_overlay(1), (std::vector<shown>{px_bar(1)})) << "player 4 takes the first room";
}

}  // namespace VAVODO_TEST_FILE
