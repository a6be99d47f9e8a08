// The co-op overlay's stand-ins: the items of the rings, player 2's panel and
// the panels of players 3 and 4 taken from the published pictures, with
// their places, sizes, identities and time windows; the panel text, the
// hero record block, the down word, the extra overlay hook's forwarder and
// the netplay frame comparison's record.
#include <algorithm>
#include <cstring>
#include <vector>

#include "coop_test.h"
#include "input/gfx_settings.h"
#include "input/input_host.h"
#include "input/input_testing.h"
#include "kernel/handles.h"
#include "mods/coop/overlay_standins.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/fonts.h"
#include "mods/coop_hud/meters.h"
#include "runtime/contiguous_memory.h"
#include "runtime/hook_word.h"
#include "runtime/placeholders.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kBit31 = 0x80000000u, kBit30 = 0x40000000u;
constexpr uint32_t kNow = 50000;  // the fixture's clock

// A picture published as `version`, every pixel `word`; its buffer.
const uint32_t* publish(coop_picture& picture, uint32_t version, uint32_t word) {
    std::fill_n(coop_pic_draw(picture), picture.width * picture.height, word);
    coop_pic_publish(picture, version);
    uint32_t seen = 0;
    return coop_pic_take(picture, &seen);
}

struct shown {
    const uint32_t* pixels;
    int32_t width, height;
    uint32_t id;
    float x, y, w, h;
};
bool operator==(const shown& a, const shown& b) {
    return a.pixels == b.pixels && a.width == b.width && a.height == b.height && a.id == b.id && a.x == b.x &&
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
    return out << "{" << s.width << "x" << s.height << " id " << std::hex << s.id << std::dec << " at " << s.x << ","
               << s.y << " " << s.w << "x" << s.h << "}";
}

class CoopOverlay : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        coop_ring_r = 30.0f;  // not the natural 25 and 398
        coop_ring_y = 300.0f;
    }
    void TearDown() override {
        g_movie_handle = 0;
        CoopTest::TearDown();
    }
    // What coop_overlay gives into `count` items (the rest must stay zero).
    std::vector<shown> overlay(int count = 8) {
        xbox_overlay_item items[10] = {};
        const int n = coop_overlay(items, count);
        EXPECT_GE(n, 0);
        EXPECT_LE(n, count);
        for (int i = n; i < 10; i++) EXPECT_EQ(items[i].pixels, nullptr) << "item " << i << " past the count";
        return shown_of(items, n);
    }
    std::vector<shown> px_overlay(int room) {
        xbox_overlay_item items[4] = {};
        return shown_of(items, mk_coop_px_overlay(items, room));
    }
    // Both rings current and published as versions 4 and 7.
    void rings_on() {
        ring0_ = publish(coop_ring_px[0], 4, 0xFF010203u);
        ring1_ = publish(coop_ring_px[1], 7, 0xFF040506u);
        coop_ring_on[0] = coop_ring_on[1] = 1;
        coop_ring_t = kNow | 1;
    }
    shown ring0() const { return {ring0_, 128, 128, (4 + 9100) | kBit31, 82.5f - 30, 270, 60, 60}; }
    shown ring1() const { return {ring1_, 128, 128, (7 + 109100) | kBit30, 557.5f - 30, 270, 60, 60}; }
    // Player 2's panel shown, published as version 12.
    shown panel_on() {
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
        return i == 0 ? shown{px0_, 280, 68, 3 + 9500, 176, 438, 140, 34}
                      : shown{px1_, 280, 68, 5 + 109500, 324, 438, 140, 34};
    }
    shown px_name(int i) const {
        return i == 0 ? shown{px0_, 280, 68, (3 + 9500) | kBit31, 23, 124, 90, 22}
                      : shown{px1_, 280, 68, (5 + 109500) | kBit30, 517, 124, 90, 22};
    }
    const uint32_t *ring0_ = nullptr, *ring1_ = nullptr, *px0_ = nullptr, *px1_ = nullptr;
};

TEST_F(CoopOverlay, RingsThenPanelThenPlayersThreeAndFourInTheirPlaces) {
    rings_on();
    const shown panel = panel_on();
    px_on();
    set_switch("MK_COOP_NOPXSWORD", "1");
    EXPECT_EQ(overlay(), (std::vector<shown>{ring0(), ring1(), panel, px_bar(0), px_bar(1)}));
}

TEST_F(CoopOverlay, TheCountCutsTheListInItsOrder) {
    rings_on();
    const shown panel = panel_on();
    px_on();
    set_switch("MK_COOP_NOPXSWORD", "1");
    EXPECT_TRUE(overlay(0).empty());
    EXPECT_EQ(overlay(1), (std::vector<shown>{ring0()}));
    EXPECT_EQ(overlay(3), (std::vector<shown>{ring0(), ring1(), panel}));
    EXPECT_EQ(overlay(4), (std::vector<shown>{ring0(), ring1(), panel, px_bar(0)}));
    xbox_overlay_item item{};
    EXPECT_EQ(coop_overlay(&item, -1), 0);
    EXPECT_EQ(coop_overlay(nullptr, 8), 0);
}

TEST_F(CoopOverlay, NothingWhileAFilmPlays) {
    rings_on();
    panel_on();
    px_on();
    set_switch("MK_COOP_NOPXSWORD", "1");
    g_movie_handle = 0x00001234;
    EXPECT_TRUE(overlay().empty());
    g_movie_handle = 0;
    EXPECT_EQ(overlay().size(), 5u);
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
    EXPECT_EQ(overlay(), (std::vector<shown>{ring1()}));
}

TEST_F(CoopOverlay, ThePanelOnlyWhileShown) {
    const shown panel = panel_on();
    EXPECT_EQ(overlay(), (std::vector<shown>{panel}));
    coop_hud_show = 0;
    EXPECT_TRUE(overlay().empty());
    coop_hud_show = 2;
    EXPECT_TRUE(overlay().empty());
}

TEST_F(CoopOverlay, TheIdentityFollowsEachPublication) {
    panel_on();
    uint32_t* pixels = coop_pic_draw(coop_hud_px);
    pixels[0] = 0xFFABCDEFu;
    coop_pic_publish(coop_hud_px, 13);
    const std::vector<shown> items = overlay();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 13u + 9000);
    EXPECT_EQ(items[0].pixels, pixels);
    EXPECT_EQ(items[0].pixels[0], 0xFFABCDEFu);
}

// With a full-screen resolution chosen the rings move out and down.
TEST_F(CoopOverlay, AFullScreenResolutionMovesTheRings) {
    static const auto offered = [](uint32_t index, plat_display_mode* out) {
        static const plat_display_mode kModes[] = {{1920, 1080, 32}, {1280, 720, 32}};
        if (index >= 2) return false;
        *out = kModes[index];
        return true;
    };
    const auto saved_modes = g_input_host.display_mode;
    const uint32_t saved = xbox_GfxIndex(GFX_FS_RESOLUTION);
    g_input_host.display_mode = offered;
    xbox_gfx_reset_for_tests();
    ASSERT_GE(xbox_GfxItemCount(GFX_FS_RESOLUTION), 2);
    xbox_GfxSetIndex(GFX_FS_RESOLUTION, 1);
    rings_on();
    const std::vector<shown> items = overlay();
    xbox_GfxSetIndex(GFX_FS_RESOLUTION, static_cast<int>(saved));
    g_input_host.display_mode = saved_modes;
    xbox_gfx_reset_for_tests();

    shown left = ring0(), right = ring1();
    left.x = 81.9f - 30, right.x = 558.1f - 30;
    left.y = right.y = 404.0f - 30;
    EXPECT_EQ(items, (std::vector<shown>{left, right}));
}

TEST_F(CoopOverlay, PlayersThreeAndFourNeedAPlaceSwitch) {
    px_on();
    EXPECT_TRUE(px_overlay(2).empty()) << "the default layout is shown only with MK_COOP_PXNAMES";
    set_switch("MK_COOP_PXNAMES", "1");
    EXPECT_EQ(px_overlay(2), (std::vector<shown>{px_name(0), px_name(1)}));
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
    for (const age_case& c : cases) {
        coop_px_t = c.stamp;
        EXPECT_EQ(px_overlay(2).size(), c.shown) << "stamp " << c.stamp;
    }
    coop_px_t = kNow | 1;
    coop_px_on[0] = 0;
    EXPECT_EQ(px_overlay(1), (std::vector<shown>{px_bar(1)})) << "player 4 takes the first room";
}

// --- the hero record block, the forwarder, the frame comparison ----------------

TEST_F(CoopTest, EachSlotTakesItsZeroedRecordBlockOnce) {
    const uint32_t first = coop_p2rec_va();
    ASSERT_NE(first, 0x004BB300u);
    EXPECT_EQ(first, coop_p2rec_mem_[0]);
    for (uint32_t i = 0; i < 1024; i += 4) ASSERT_EQ(rd32(first + i), 0u) << i;
    wr32(first + 1020, 0x12345678u);
    EXPECT_EQ(coop_p2rec_va(), first);
    EXPECT_EQ(rd32(first + 1020), 0x12345678u) << "zeroed only when taken";
    coop_slot_set(2);
    const uint32_t third = coop_p2rec_va();
    EXPECT_NE(third, first);
    EXPECT_EQ(third, coop_p2rec_mem_[2]);
    EXPECT_EQ(coop_p2rec_mem_[1], 0u);
    coop_slot_set(0);
    EXPECT_EQ(coop_p2rec_va(), first);
    xbox_ContiguousFree(first);
    xbox_ContiguousFree(third);
}

TEST_F(CoopTest, TheNetplayFrameComparisonIsRecorded) {
    mk_netdiff_frame();
    mk_netdiff_frame();
    EXPECT_EQ(g_hero_neighbours.calls[HERO_CALL_NETDIFF_FRAME], 2);
}

struct forwarder_calls {
    int before = 0, extra = 0;
    int extra_room = 0;
    xbox_overlay_item* extra_items = nullptr;
    int before_answer = 2, extra_answer = 1;
};
forwarder_calls g_forwarded;

int before_cb(xbox_overlay_item* items, int capacity) {
    g_forwarded.before++;
    for (int i = 0; i < g_forwarded.before_answer && i < capacity; i++) items[i].width = 100 + i;
    return g_forwarded.before_answer;
}
int extra_cb(xbox_overlay_item* items, int room) {
    g_forwarded.extra++;
    g_forwarded.extra_room = room;
    g_forwarded.extra_items = items;
    return g_forwarded.extra_answer;
}

class CoopOverlayForwarder : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        g_forwarded = {};
    }
    void TearDown() override {
        xbox_overlay_cb.store(nullptr);
        CoopTest::TearDown();
    }
    int present(int capacity) {
        const xbox_overlay_fn hook = xbox_overlay_cb.load();
        return hook ? hook(items, capacity) : -1;
    }
    xbox_overlay_item items[8] = {};
};

TEST_F(CoopOverlayForwarder, TheCallbackFoundFirstThenTheExtraWithTheItemsLeft) {
    xbox_overlay_cb.store(before_cb);
    coop_overlay_forwarder_install();
    coop_overlay_forwarder_install();  // a second call changes nothing
    vavodo_hook_set(mk_ovl_extra, &extra_cb);
    EXPECT_EQ(present(8), 3);
    EXPECT_EQ(g_forwarded.before, 1);
    EXPECT_EQ(g_forwarded.extra, 1);
    EXPECT_EQ(g_forwarded.extra_items, items + 2);
    EXPECT_EQ(g_forwarded.extra_room, 6);
    EXPECT_EQ(items[1].width, 101);
}

TEST_F(CoopOverlayForwarder, CountsOutOfRangeAreCut) {
    xbox_overlay_cb.store(before_cb);
    coop_overlay_forwarder_install();
    vavodo_hook_set(mk_ovl_extra, &extra_cb);
    g_forwarded.before_answer = 8;
    EXPECT_EQ(present(8), 8);
    EXPECT_EQ(g_forwarded.extra, 0) << "no room left";
    g_forwarded.before_answer = 9;
    EXPECT_EQ(present(8), 8);
    g_forwarded.before_answer = -3;
    g_forwarded.extra_answer = 20;
    EXPECT_EQ(present(8), 8);
    EXPECT_EQ(g_forwarded.extra_items, items) << "a negative count is none";
    g_forwarded.extra_answer = -1;
    EXPECT_EQ(present(8), 0);
}

TEST_F(CoopOverlayForwarder, WithoutACallbackBeforeTheExtraGetsEveryItem) {
    coop_overlay_forwarder_install();
    EXPECT_EQ(present(8), 0) << "no extra hook yet";
    vavodo_hook_set(mk_ovl_extra, &coop_overlay);
    coop_hud_show = 1;
    publish(coop_hud_px, 1, 0x90000000u);
    EXPECT_EQ(present(8), 1);
    EXPECT_EQ(items[0].change, 9001u);
    EXPECT_EQ(items[0].width, 320);
}

TEST_F(CoopOverlayForwarder, TheResetTakesItOut) {
    coop_overlay_forwarder_install();
    vavodo_hook_set(mk_ovl_extra, &extra_cb);
    coop_overlay_forwarder_reset_for_tests();
    EXPECT_EQ(xbox_overlay_cb.load(), nullptr);
    EXPECT_EQ(vavodo_hook_get(mk_ovl_extra), nullptr);
}

}  // namespace
