// The character-select screen's texts and voices with the extra heroes: the
// select voice in the cues, the cue release from the list draw, the
// unavailable word and hero 4's level word around the screen draw, and the
// extra places' captions and levels at their projected positions.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mods/fixes/hook_select.h"
#include "mods/heroes/heroes_switch.h"
#include "runtime/contiguous_memory.h"
#include "select_screen_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the two phases of the select hooks on a planted character-select screen and looks at what
// they write, draw and give back. The game's functions behind the labels are faked, with an item's
// number as its x, so that a label's position tells which item it follows. The before phase swaps
// level texts and hero 4's level word and the after phase must restore them, so they run in that
// order. Tests with several rows share one setup and set or restore what a row changes.
constexpr uint32_t kCaption0 = 0x0042DAB8, kLevel0 = 0x0042DE28, kLevelWord = 0x004AC32C;
constexpr uint32_t kUnavailable = 0x00030000;  // the word's block, as made before (s_unav_mem)

class SelectTexts : public SelectScreenBench {
protected:
    // One element as it was at its draw call. The words are copied at once because the labels use
    // the same memory again in the next draw.
    struct Drawn {
        uint32_t element, x, y, colour, text, shadow;
        uint8_t large;
    };
    std::vector<Drawn> drawn;
    std::map<uint32_t, float> depth;  // per item: z of its point (2 unless given)
    uint32_t view_m = 0, projection_m = 0;

    void SetUp() override {
        SelectScreenBench::SetUp();
        plant_bank();
        // The screen constants, each with an odd value.
        wrf(0x0018AC38, 1.5f);
        wrf(0x00173E5C, 300.0f);
        wrf(0x001705F8, 7.0f);
        wrf(0x00173E58, 220.0f);
        wrf(0x00173E54, 11.0f);
        wrf(0x00173E60, 100.0f);
        // The elements: text pointers at their own buffers, a shadow and the large flag set.
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t caption = kCaption0 + 220 * k, level = kLevel0 + 220 * k;
            wr32(caption + 52, caption + 56);
            wr32(level + 52, level + 56);
            wr32(caption + 192, 0x11111111);
            wr8(caption + 48, 1);
        }
        wr32(kLevelWord, 33);
        // Hero records: skin s at level 10 + s; skin 4 has none; skin 2 owns the slot.
        for (int s = 0; s < 7; s++) {
            // Unlike levels per skin tell whose record a label or the level word was read from. A
            // label shows one more than the stored number, so skin 0's 10 appears as 11.
            const int32_t level = 10 + s;
            std::memcpy(&s_recs[record_row(s)][155], &level, sizeof level);
            s_rec_have[record_row(s)] = s != 4;
        }
        const int32_t halvard = 0x2A;
        std::memcpy(&s_recs[7][155], &halvard, sizeof halvard);
        s_rec_owner = 2;
        for (float& a : s_lab_alpha) a = 2.0f;
        // The room's scene and matrices: the view the identity, the projection w = z.
        wr32(0x0049F444, 0x00020000);
        view_m = guest_ram(0x100);
        projection_m = view_m + 0x40;
        // Elements 0, 5, 10 and 15 are the diagonal. The projection has 0 at 15 and gets a 1 at
        // 11, so the clip w of a point is its z, and the depth map alone decides whether a place
        // is in front of the eye.
        for (uint32_t e = 0; e < 16; e++) {
            wrf(view_m + 4 * e, e % 5 == 0 ? 1.0f : 0.0f);
            wrf(projection_m + 4 * e, e % 5 == 0 && e != 15 ? 1.0f : 0.0f);
        }
        wrf(projection_m + 4 * 11, 1.0f);
        f_->view.returns_eax(view_m);
        f_->projection.returns_eax(projection_m);
        // The item stands at (n, 2, z), and the offset below adds (0.5, 0.25, 0), so item 4 ends
        // at (4.5, 2.25, z). The address goes back in eax because the label code checks the
        // returned pointer and leaves the place out when it isn't one.
        f_->item_point.body([this](const FakeCall& c) {
            const uint32_t n = c.arg(1), out = c.arg(0);
            const auto it = depth.find(n);
            wrf(out, static_cast<float>(n));
            wrf(out + 4, 2.0f);
            wrf(out + 8, it == depth.end() ? 2.0f : it->second);
            g_eax = out;
        });
        f_->item_offset.body([](const FakeCall& c) {
            wrf(c.arg(0), 0.5f);
            wrf(c.arg(0) + 4, 0.25f);
            wrf(c.arg(0) + 8, 0.0f);
            wrf(c.arg(0) + 12, 1.0f);
            g_eax = c.arg(0);
        });
        f_->draw.body([this](const FakeCall& c) {
            const uint32_t e = c.ecx;
            drawn.push_back({e, rd32(e + 8), rd32(e + 12), rd32(e + 32), rd32(e + 52), rd32(e + 192), rd8(e + 48)});
        });
    }
    static void plant_bank() {
        wr32(0x006B4588, 0x52544E49);
        wr32(0x006B458C, 0x45434146);
    }
    // One screen draw's two phases.
    void draw_screen() {
        hook(kHookSelectScreenDraw, 0);
        hook(kHookSelectScreenDraw, 1);
    }
    // The screen position the labels use for an item at depth z.
    static int32_t screen_x(uint32_t n, float z) {
        // For item 4 at z 2 the result is (4.5 / 2 + 1.5) * 300 - 7 = 1118.
        const float x = static_cast<float>(n) + 0.5f;
        return static_cast<int32_t>(std::lround((x / z + 1.5f) * 300.0f - 7.0f));
    }
    // At z 2 this is 220 - 247.5 + 11 = -16.5, which lround takes away from zero to -17. A
    // position can be negative, so the checks cast the stored word to int32_t.
    static int32_t screen_y(float z) { return static_cast<int32_t>(std::lround(220.0f - 2.25f / z * 220.0f + 11.0f)); }
};

TEST_F(SelectTexts, TheSelectVoiceLeavesTheCuesAloneUnlessPreparedAllowedAndTheBankIsThere) {
    // The select screen's two cue records and their slots, each holding the game's sound.
    const uint32_t list = guest_ram(16);
    wr32(list, 2728);
    wr32(list + 8, 2729);
    wr32(0x006B6DCC, 2);
    wr32(0x006B6DD0, list);
    wr32(0x006B4584, 2);
    for (uint32_t w = 0; w < 6; w++) wr32(0x006B45C8 + 20 * (w / 3) + 4 * (w % 3), 0x70 + w);
    struct Case {
        int ok;
        const char* novoice;
        bool bank;
    };
    // Each row breaks one condition and keeps the other two: s_selv_ok must be exactly 1, so both
    // 0 and 2 fail; MK_NOVOICE must be off; and the bank's first word must match, which the last
    // row makes one less.
    const Case cases[] = {{0, nullptr, true}, {2, nullptr, true}, {1, "1", true}, {1, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ok << " " << (c.novoice ? "MK_NOVOICE " : "") << c.bank);
        s_selv_ok = c.ok;
        set_switch("MK_NOVOICE", c.novoice);
        wr32(0x006B4588, c.bank ? 0x52544E49 : 0x52544E48);
        select_voice(3);
        for (uint32_t w = 0; w < 6; w++) EXPECT_EQ(rd32(0x006B45C8 + 20 * (w / 3) + 4 * (w % 3)), 0x70 + w) << w;
    }
}

TEST_F(SelectTexts, ThePlaceSoundsPutTheCursorsVoiceInWithEveryExtraPlace) {
    s_selv_ok = 1;
    s_cursor = 5;
    EXPECT_EQ(hook(kHookSelectSounds, 0), 0);
    s_cursor = 2;
    EXPECT_EQ(hook(kHookSelectSounds, 0), 0);
    s_fe_extra = 6;
    EXPECT_EQ(hook(kHookSelectSounds, 0), 0);
}

TEST_F(SelectTexts, TheListDrawGivesTheCuesBackWithExtraHeroesOn) {
    s_sel_set = 1;
    s_sel_tick = 1000;
    s_on = 0;
    hook(kHookSelectListDraw, 0);
    EXPECT_EQ(s_sel_set, 1);
    s_on = 1;
    EXPECT_EQ(hook(kHookSelectListDraw, 0), 0);
    EXPECT_EQ(s_sel_set, 0);
}

TEST_F(SelectTexts, TheUnavailablePlacesLevelShowsNothingDuringTheDrawAndComesBackAfter) {
    // A block already in s_unav_mem is used as it is and none is allocated, which the check
    // further down confirms. The word is at its start and an empty text 48 bytes on; the level is
    // hidden by pointing at that empty text.
    s_unav_mem = kUnavailable;
    const uint32_t text_word = kLevel0 + 220 + 52;
    mk_select_unavail = 1;
    hook(kHookSelectScreenDraw, 0);
    EXPECT_EQ(rd32(text_word), kUnavailable + 48);
    EXPECT_EQ(mk_unav_word_el, kCaption0 + 220);
    EXPECT_EQ(mk_unav_text, kUnavailable);
    EXPECT_EQ(s_unav_mem, kUnavailable);
    hook(kHookSelectScreenDraw, 1);
    EXPECT_EQ(rd32(text_word), kLevel0 + 220 + 56);
    EXPECT_EQ(mk_unav_word_el, 0u);
    // Twice more: each draw saves and gives back its own.
    draw_screen();
    EXPECT_EQ(rd32(text_word), kLevel0 + 220 + 56);

    struct Case {
        const char* name;
        int unavail;
        int extra;
        uint32_t word;
        uint32_t changed;  // the level element whose text goes, 0 none
    };
    // The level texts are indexed by item, and only items 0 to 3 have one here. With seven extras
    // place 9 is looked up in the room, where actor 10 holds item 3, so element 3 at 660 changes.
    // With six extras the place number is used directly: place 2 gives element 2 although actor 2
    // holds item 9.
    const Case cases[] = {
        {"none", -1, 7, kUnavailable, 0},
        {"an extra place's item", 7, 7, kUnavailable, 0},
        {"no word", 1, 7, 0, 0},
        {"the place itself without every extra place", 2, 6, kUnavailable, kLevel0 + 440 + 52},
        {"the place's room item", 9, 7, kUnavailable, kLevel0 + 660 + 52},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mk_select_unavail = c.unavail;
        s_fe_extra = c.extra;
        wr32(s_actor[2] + 440, 9);
        wr32(s_actor[10] + 440, 3);  // place 9's item
        // No word: none made yet, and no guest memory to make it.
        s_unav_mem = c.word;
        const uint32_t used = xbox_ContiguousAllocatedBytes();
        if (!c.word) xbox_ContiguousSetAllocatedBytes(XBOX_CONTIG_BUMP_TOP - 0x80000000u);
        mk_unav_word_el = 0;
        hook(kHookSelectScreenDraw, 0);
        if (!c.word) xbox_ContiguousSetAllocatedBytes(used);
        for (uint32_t k = 0; k < 4; k++) {
            const uint32_t at = kLevel0 + 220 * k + 52;
            EXPECT_EQ(rd32(at), at == c.changed ? kUnavailable + 48 : kLevel0 + 220 * k + 56) << k;
        }
        hook(kHookSelectScreenDraw, 1);
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(kLevel0 + 220 * k + 52), kLevel0 + 220 * k + 56) << k;
        wr32(s_actor[2] + 440, 2);
        wr32(s_actor[10] + 440, 10);
    }
}

// The word has to be the level of whoever stands where item 3 is. In Halvard's place with skin 2
// owning the slot that is row 7's 0x2A; in actor 7's place it is skin 3's 13, or 0 without a
// record. When the right record is already in the slot the planted 33 stays.
TEST_F(SelectTexts, HeroFoursLevelWordIsTheHeroInHisPlaceForTheDrawOnly) {
    struct Case {
        const char* name;
        int owner;
        uint32_t hero4_item_at;  // actor index holding item 3
        int have;                // the skin's row holds a record
        uint32_t during;
    };
    const Case cases[] = {
        {"Halvard's place, another's record in the slot", 2, 3, 1, 0x2A},
        {"Halvard's place, his own record", -1, 3, 1, 33},
        {"an extra place, its record", 2, 7, 1, 13},
        {"an extra place without a record", 2, 7, 0, 0},
        {"an extra place that owns the slot", 3, 7, 1, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_rec_owner = c.owner;
        s_rec_have[3] = static_cast<uint8_t>(c.have);
        wr32(s_actor[3] + 440, c.hero4_item_at == 3 ? 3 : 7);
        wr32(s_actor[7] + 440, c.hero4_item_at == 7 ? 3 : 7);
        hook(kHookSelectScreenDraw, 0);
        EXPECT_EQ(rd32(kLevelWord), c.during);
        hook(kHookSelectScreenDraw, 1);
        EXPECT_EQ(rd32(kLevelWord), 33u);
    }
    // Without every extra place the word is the game's.
    s_fe_extra = 6;
    s_rec_owner = 2;
    wr32(s_actor[3] + 440, 3);
    hook(kHookSelectScreenDraw, 0);
    EXPECT_EQ(rd32(kLevelWord), 33u);
}

TEST_F(SelectTexts, TheInputLogSkipsTheSelectWork) {
    set_switch("MK_INPLOG", "1");
    s_unav_mem = kUnavailable;
    mk_select_unavail = 1;
    s_wobj[2] = screen;
    const uint32_t esp = g_esp;
    for (uint32_t k = 8; k > 0; k--) vavodo_push32(0x100 * k);
    vavodo_push32(0x00010002);  // input 2
    vavodo_push32(0x00075555);
    HookRegs r{0, screen, 0, g_esp};
    char line[256];
    std::snprintf(line, sizeof line,
                  "[INP] player actor %08X\n[INP] 50000 %08X inp 2 arg 00000100 ret 00075555 PLAYER m 00000100 00000200 "
                  "00000300 00000400 00000500 00000600 00000700 00000800\n",
                  screen, screen);
    {
        LogLines log;
        EXPECT_EQ(mk_hk(kHookSelectScreenDraw, 0, &r), 0);
        EXPECT_EQ(log.text(), line);
    }
    // The hook returned before the select work: an unavailable place and its word were prepared,
    // yet neither the level text nor hero 4's level word was changed.
    EXPECT_EQ(rd32(kLevel0 + 220 + 52), kLevel0 + 220 + 56);
    EXPECT_EQ(rd32(kLevelWord), 33u);
    // Inputs outside the list are left out, unless all are asked for; the
    // high half of the word is not the input.
    const std::vector<uint32_t> listed = {1, 2, 3, 6, 15, 16, 28, 30};
    for (uint32_t inp = 0; inp <= 32; inp++) {
        for (const char* all : {static_cast<const char*>(nullptr), "1"}) {
            set_switch("MK_INPALL", all);
            wr32(r.esp + 4, 0xFFFF0000u | inp);
            LogLines log;
            mk_hk(kHookSelectScreenDraw, 0, &r);
            const bool on_list = std::find(listed.begin(), listed.end(), inp) != listed.end();
            EXPECT_EQ(log.has(" inp " + std::to_string(inp) + " "), on_list || all) << inp;
        }
    }
    g_esp = esp;
}

TEST_F(SelectTexts, EachExtraPlaceGetsItsCaptionAndLevelAtItsScreenPosition) {
    draw_screen();
    ASSERT_EQ(drawn.size(), 14u);
    ASSERT_EQ(f_->format.calls.size(), 7u);
    const int places[7] = {4, 5, 6, 7, 8, 9, 10};
    // Stored level plus one. Place 6 is skin 2, which owns the slot, so it shows the live 33 + 1;
    // place 8 is skin 4 without a record, so 0 + 1. Places 9 and 10 are skins 6 and 5, hence 17
    // before 16.
    const int32_t levels[7] = {11, 12, 34, 14, 1, 17, 16};
    for (int i = 0; i < 7; i++) {
        SCOPED_TRACE(places[i]);
        const uint32_t n = room_item(places[i]);
        const Drawn& caption = drawn[2 * i];
        const Drawn& level = drawn[2 * i + 1];
        EXPECT_EQ(level.element, caption.element + 220);
        EXPECT_EQ(caption.element, drawn[0].element + 440 * i);
        EXPECT_EQ(static_cast<int32_t>(caption.x), screen_x(n, 2.0f));
        EXPECT_EQ(static_cast<int32_t>(caption.y), screen_y(2.0f));
        EXPECT_EQ(level.x, caption.x);
        EXPECT_EQ(level.y, caption.y + 20);
        EXPECT_EQ(caption.colour, 0xC8FFFFFFu);
        EXPECT_EQ(level.colour, 0xC8FFFFFFu);
        EXPECT_EQ(caption.large, 0);
        EXPECT_EQ(caption.shadow, 0x11111111u);
        // The label starts as a copy of a game element, so its text pointer has to be moved to its
        // own buffer; kept as copied, it would point into the planted element's text.
        EXPECT_EQ(caption.text, caption.element + 56);
        EXPECT_EQ(level.text, level.element + 56);
        EXPECT_EQ(f_->format.calls[i].args, (std::vector<uint32_t>{level.element + 56, static_cast<uint32_t>(levels[i])}));
    }
    EXPECT_EQ(f_->item_point.calls[0].args, (std::vector<uint32_t>{(g_esp & ~15u) - 0x3000, 4}));
    EXPECT_EQ(f_->item_offset.calls[0].args, (std::vector<uint32_t>{(g_esp & ~15u) - 0x2FC0, 4}));
    EXPECT_EQ(f_->item_point.calls[0].ecx, 0x0049F440u);
    EXPECT_EQ(f_->view.calls[0].ecx, 0x00020000u);
    EXPECT_EQ(f_->projection.calls[0].ecx, 0x00020000u);
    // The labels' memory is allocated once.
    const uint32_t first = drawn[0].element;
    drawn.clear();
    draw_screen();
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn[0].element, first);
}

TEST_F(SelectTexts, AlphaTwoHundredAndOneDrawsLargeWithAGreyShadow) {
    struct Case {
        float alpha;
        uint32_t a;
    };
    // Alpha is scaled by 100 and held between 0 and 255: 2.015 gives 201, 3.0 would give 300 and
    // becomes 255, and -1.0 becomes 0, where the label is still drawn.
    const Case cases[] = {{2.0f, 200}, {2.015f, 201}, {3.0f, 255}, {-1.0f, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        drawn.clear();
        s_lab_alpha[4] = c.alpha;
        draw_screen();
        ASSERT_GE(drawn.size(), 2u);
        const bool large = c.a >= 201;
        for (int half = 0; half < 2; half++) {
            EXPECT_EQ(drawn[half].colour, (c.a << 24) + 0x00FFFFFFu);
            EXPECT_EQ(drawn[half].large, large ? 1 : 0);
            // A large label has a grey shadow with its own alpha on both halves. Otherwise the
            // caption keeps the 0x11111111 it was copied with, and the level has 0.
            EXPECT_EQ(drawn[half].shadow, large ? (c.a << 24) + 0x00808080u : (half ? 0u : 0x11111111u));
        }
    }
}

TEST_F(SelectTexts, APlaceBehindTheEyeLockedOrWithoutItsPointsGetsNoLabel) {
    depth[5] = 0.001f;  // w at the bound: behind
    depth[6] = -1.0f;
    depth[7] = 0.0011f;  // just in front
    set_locks(6);  // places 9 and 10 locked
    f_->item_offset.body([](const FakeCall& c) {
        for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, k == 3 ? 1.0f : 0.0f);
        g_eax = c.arg(1) == 8 ? 0x0000FFFFu : c.arg(0);  // place 8's offset: no pointer
    });
    draw_screen();
    std::vector<uint32_t> numbers;
    for (const FakeCall& c : f_->format.calls) numbers.push_back(c.arg(1));
    // Places 4 (11) and 7 (14) only.
    EXPECT_EQ(numbers, (std::vector<uint32_t>{11, 14}));
    ASSERT_EQ(drawn.size(), 4u);
    EXPECT_EQ(drawn[2].element, drawn[0].element + 440);  // the next free label pair
}

TEST_F(SelectTexts, HalvardsPlaceIsLabelledWhenAnotherItemStandsThere) {
    // The label follows the item that now stands in the place, so x is (12.5 / 2 + 1.5) * 300 - 7
    // = 2318. It comes before the labels of the extra places, with Halvard's own level 0x2A + 1.
    wr32(s_actor[3] + 440, 12);
    draw_screen();
    ASSERT_EQ(f_->format.calls.size(), 8u);
    EXPECT_EQ(f_->format.calls[0].arg(1), 0x2Bu);  // row 7's level + 1
    EXPECT_EQ(static_cast<int32_t>(drawn[0].x), screen_x(12, 2.0f));
}

TEST_F(SelectTexts, TheUnavailablePlaceShowsTheWordAndNoLevel) {
    mk_select_unavail = 5;
    draw_screen();
    // Place 5 gives a caption and no level, so 13 elements instead of 14 and six formatted
    // numbers. Its pair still takes both label slots, which is why place 6's caption is two pairs
    // after the first.
    ASSERT_EQ(drawn.size(), 13u);
    ASSERT_NE(s_unav_mem, 0u);  // the word made
    EXPECT_EQ(drawn[2].text, s_unav_mem);                    // place 5's caption
    EXPECT_EQ(rd16(s_unav_mem), 'U');
    EXPECT_EQ(rd16(s_unav_mem + 48), 0);
    EXPECT_EQ(drawn[3].element, drawn[0].element + 440 * 2);  // then place 6's caption
    EXPECT_EQ(f_->format.calls.size(), 6u);
}

TEST_F(SelectTexts, NoLabelsWithoutMemoryTheSceneItsMatricesOrEveryExtraPlace) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"MK_NOLABELS", [this] { set_switch("MK_NOLABELS", "1"); }},
        {"no scene object", [] { wr32(0x0049F444, 0x0000FFFF); }},
        {"no view", [this] { f_->view.returns_eax(0x0000FFFF); }},
        {"no projection", [this] { f_->projection.returns_eax(0); }},
        {"six extra places", [] { s_fe_extra = 6; }},
        {"extra heroes off", [] { s_on = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        draw_screen();
        EXPECT_TRUE(drawn.empty());
        // All that a row may have changed is put back, so each row has one cause for the missing
        // labels. The draw after the loop shows that labels do come with everything restored.
        set_switch("MK_NOLABELS", nullptr);
        wr32(0x0049F444, 0x00020000);
        f_->view.returns_eax(view_m);
        f_->projection.returns_eax(projection_m);
        s_fe_extra = 7;
        s_on = 1;
    }
    draw_screen();
    EXPECT_EQ(drawn.size(), 14u);
}

TEST_F(SelectTexts, NoContiguousMemoryDrawsTheScreenWithoutLabels) {
    set_switch("VAVODO_CONTIG_STRICTREST", "1");
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    xbox_ContiguousSetAllocatedBytes(XBOX_CONTIG_BUMP_TOP - 0x80000000u);
    {
        LogLines quiet;
        // Two draws fail in a row: a failed allocation must not be taken as done, or the draw with
        // memory further down would have no labels.
        draw_screen();
        draw_screen();
    }
    xbox_ContiguousSetAllocatedBytes(used);
    EXPECT_TRUE(drawn.empty());
    draw_screen();  // memory again: the labels come
    EXPECT_EQ(drawn.size(), 14u);
}

TEST_F(SelectTexts, TheLabelLogTellsThePlacesAndTheirPositions) {
    set_switch("MK_LABLOG", "1");
    LogLines log;
    draw_screen();
    EXPECT_TRUE(log.has("[LAB] places 11 view/proj ...\n"));
    char line[96];
    std::snprintf(line, sizeof line, "[LAB] view %08X proj %08X\n", view_m, projection_m);
    EXPECT_TRUE(log.has(line));
    EXPECT_TRUE(log.has("[LAB]  p 8 aid 8 locked 0\n"));
    // 4.50 and 2.25 are item 4's point plus its offset, and the last clip number is w, equal to z.
    // The y works out at -16.5, which the log shows as -16 while the element holds -17.
    EXPECT_TRUE(log.has("[LAB] place 4 num 4 g 0 lv 11 pos 4.50 2.25 2.00 clip 4.50 2.25 2.00 -> 1118 -16 alpha 2.00\n"));
}

}  // namespace
