// The front end's element hooks through the game fixes' bridges and the
// game's own element draw: the frame capture (elements with their callers,
// boxes and texts, lists), every one-draw override put back, the level
// lock's "Already Beaten", the Impossible words with their copies drawn
// through the element draw and the swoosh, the key label, and the small
// queries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "input/bindings.h"
#include "input/gfx_settings.h"
#include "input/input_testing.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/screen_tick.h"
#include "mods/menus/front_end.h"
#include "mods/menus/lang_pack_test.h"
#include "mods/menus/menu_hooks.h"
#include "mods/mods_calls.h"
#include "runtime/guest_call.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"
#include "support/test_files.h"

using namespace vavodo_test;
using app::MenuElement;

namespace VAVODO_TEST_FILE {
using namespace front_end;

// The guest words the cases plant to choose where the game is. kGameApp holds the screen: 1 is the
// map, 4 the main menu, 9 the stats and 10 the shop, while General Options is planted on 5, 6 and
// 8. kPlace is the map's chosen place.
constexpr uint32_t kGameApp = 0x004AD050, kPlace = 0x004AD068;
constexpr uint32_t kMmState = 0x004B08C4, kMmNext = 0x004B08B8, kMmDifficulty = 0x004B08CC;
constexpr uint32_t kText = 0, kRect = 1;  // the planted kinds
// Texts drawn from inside the element draw are not captured, so a default caller within 0x000C8940
// to 0x000C9053 would change what the text cases count.
constexpr uint32_t kRa = 0x00051234;      // a caller outside the element draw

// A guest UTF-16 text.
void put16(uint32_t at, const std::u16string& s) {
    // The loop runs one past the end to write the closing zero, so a text of n units takes 2n + 2
    // bytes: "Game word" fills 20 of the 64 its block has.
    for (size_t i = 0; i <= s.size(); i++) wr16(at + 2 * uint32_t(i), i < s.size() ? s[i] : 0);
}
// Stops at the zero or after `max` units, so a text without an end can't run on through guest
// memory.
std::u16string get16(uint32_t at, size_t max = 200) {
    std::u16string s;
    for (size_t i = 0; i < max; i++) {
        const uint16_t u = rd16(at + 2 * uint32_t(i));
        if (!u) break;
        s += char16_t(u);
    }
    return s;
}
// A copy of the whole element as words, to be compared before and after a draw. A field that was
// changed and not put back shows up even when no case names it.
std::vector<uint32_t> bytes_of(uint32_t e) {
    std::vector<uint32_t> words(MenuElement::kBytes / 4);
    for (uint32_t i = 0; i < words.size(); i++) words[i] = rd32(e + 4 * i);
    return words;
}

// What the game's element draw saw of one element: the rectangle's words,
// the picture and shown byte of the element at that moment, or the text
// handed to the text draw.
struct Drawn {
    // These come from the rectangle draw's arguments, except `element` and `picture`, which are
    // taken from the element named by drawing_. A text draw leaves them zero.
    uint32_t element, x, w, colour, picture;
    // Zero marks a rectangle, which is how the two sorts of entry are told apart in drawn_.
    uint32_t text;  // text kind: the text pointer drawn
};

// The fixture runs the real element draw with its last step faked. draw() enters through the
// bridge, the hooks make their changes, the game's code picks the kind, and the fake rectangle or
// text draw notes in drawn_ what arrived. Overrides that last for one draw can be seen only there,
// because they are gone again when draw() returns.
class MenuHooks : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        front_end_reset_for_tests();
        // The hooks read these globals, so a value left by another case would change texts or lock
        // levels here. TearDown clears them again for the cases that follow.
        mk_coop_menu_on = 0;
        mk_unav_word_el = mk_unav_text = 0;
        // The element draw's kind table: kind 0 a text box, 1 a rectangle.
        ImagePlanter().u32(0x0C9054, 0x000C896F).u32(0x0C9058, 0x000C8A3F);
        // The text draws' begin, flush and end need a loaded font: left out.
        for (const uint32_t at : {0x0003ED90u, 0x0003F4A0u, 0x0003EDD0u}) text_steps_.push_back(std::make_unique<FakeFn>(at, 0));
        // Stands in for the game's rectangle draw, which ends the path of a kind 1 element. Of its
        // five arguments the first is x, the third the width and the fifth the colour.
        rect_ = std::make_unique<FakeFn>(0x000E09B0, 0);
        rect_->args(5).body([this](const FakeCall& c) {
            // The picture is read from guest memory during the draw, while a swapped texture is
            // still in place. The element is the one given to draw(), so a copy that a hook draws
            // inside that call is noted under the outer element and can be told by its x.
            drawn_.push_back({drawing_, c.arg(0), c.arg(2), c.arg(4), rd32(drawing_ + MenuElement::kPicture), 0});
        });
    }
    // The fakes come off before the base fixture is torn down, in the reverse of the order in
    // which SetUp put things up.
    void TearDown() override {
        rect_.reset();
        text_.reset();
        text_steps_.clear();
        front_end_reset_for_tests();
        mk_coop_menu_on = 0;
        mk_unav_word_el = mk_unav_text = 0;
        HeroHookTest::TearDown();
    }

public:  // for the cases' planting and checking functions
    using HeroHookTest::set_coop_mode;
    using HeroHookTest::set_switch;
    using GuestCodeTest::heap;
    // Records the text draws (the element draw's and others') instead of
    // running them: the texts drawn, in order.
    void watch_texts() {
        // Assigning builds the new fake before the old one is destroyed. Loops that call this
        // again therefore reset text_ first, so that two fakes never sit on the same function.
        text_ = std::make_unique<FakeFn>(0x0003F1C0, 0);
        // Just the pointer is kept. The units are read later with get16, so they are what the
        // memory holds at the time of the check.
        text_->args(1).body([this](const FakeCall& c) { drawn_.push_back({0, 0, 0, 0, 0, c.arg(0)}); });
    }
    // An element at `e`: its kind, x, y, shown byte, colour, and for the
    // text kind its text (planted in a block of its own).
    uint32_t element(uint32_t e, uint32_t kind, int32_t x, int32_t y, uint8_t shown = 1, uint32_t colour = 0xFF102030) {
        // Clears what an earlier pass left at the same fixed address. Extra fields must be written
        // after this call, or they are wiped.
        vavodo_fill(e, 0, MenuElement::kBytes);
        wr32(e + MenuElement::kKind, kind);
        wr32(e + MenuElement::kX, uint32_t(x));
        wr32(e + MenuElement::kY, uint32_t(y));
        wr32(e + MenuElement::kW, 100);
        wr32(e + MenuElement::kH, 20);
        wr32(e + MenuElement::kColour, colour);
        wr8(e + MenuElement::kOn, shown);
        wr32(e + MenuElement::kPicture, 0x02A00000);
        if (kind == kText) {
            // A new block on each call, so a case that compares text pointers has to read the
            // pointer after planting.
            const uint32_t text = heap(64);
            put16(text, u"Game word");
            wr32(e + MenuElement::kText, text);
        }
        return e;
    }
    // The element drawn through the game fixes' bridge, called from `ra`.
    void draw(uint32_t e, uint32_t ra = kRa) {
        // Must be set before the call, since the rectangle fake reads it while the guest code
        // runs.
        drawing_ = e;
        // The element goes in ecx, and `ra` is the return address that the hook records as the
        // caller. Some overrides depend on it, such as the map's, which want 0x00076F17.
        GuestCall(0x000C8940).ecx(e).ra(ra).pops(0).result(Result::None).run();
    }
    // Counts the buffer now being filled, so it is 0 again right after fe_capture_flip().
    static int captured() { return s_nel[s_cur]; }
    static bool was_captured(uint32_t e) {
        for (int i = 0; i < s_nel[s_cur]; i++)
            if (s_el[s_cur][i] == e) return true;
        return false;
    }
    // Keeps the order of drawing, which the cases rely on when they index the last text as the
    // Impossible word.
    std::vector<uint32_t> texts_drawn() const {
        std::vector<uint32_t> t;
        for (const Drawn& d : drawn_)
            if (d.text) t.push_back(d.text);
        return t;
    }
    // The main menu's difficulty row up (screen 4, state 3, next screen 0).
    static void difficulty_row() {
        wr32(kGameApp, 4);
        wr32(kMmState, 3);
        wr32(kMmNext, 0);
    }
    // General Options' difficulty row up on screen `screen`.
    void general_options(uint32_t screen = 5) {
        // Together with the y of 333 below, the screen is what the hooks recognise the row by. The
        // same element at y 334 makes go_here() answer 0.
        wr32(kGameApp, screen);
        element(0x00435CD0, kText, 300, 333);
        // Written after element(), which zeroes the block.
        wr32(0x00435CD0 + 0x30, 1);  // its content kind: text
    }

    std::unique_ptr<FakeFn> rect_, text_;
    std::vector<std::unique_ptr<FakeFn>> text_steps_;
    // Shared by the rectangle and text fakes, so it also shows their order. It grows until a case
    // clears it.
    std::vector<Drawn> drawn_;
    uint32_t drawing_ = 0;
};

TEST_F(MenuHooks, EachDrawnElementIsCapturedWithItsCallerUpTo256AFrame) {
    const uint32_t a = element(heap(MenuElement::kBytes), kRect, 10, 10);
    const uint32_t b = element(heap(MenuElement::kBytes), kRect, 20, 20);
    // Planted with its shown byte at 0. The capture comes before the game looks at that byte, so
    // the element still takes a place in the list.
    const uint32_t hidden = element(heap(MenuElement::kBytes), kRect, 30, 30, 0);
    draw(a, 0x00011111);
    draw(b, 0x00022222);
    draw(hidden, 0x00033333);
    ASSERT_EQ(captured(), 3);
    EXPECT_EQ(s_el[s_cur][0], a);
    EXPECT_EQ(s_ret[s_cur][0], 0x00011111u);
    EXPECT_EQ(s_el[s_cur][1], b);
    EXPECT_EQ(s_ret[s_cur][1], 0x00022222u);
    EXPECT_EQ(s_el[s_cur][2], hidden) << "drawn or not, the game asked for it";
    // Three are in already, so 253 more fill the buffer. The same element is drawn again and
    // again, which shows that repeats are recorded and not merged.
    for (int i = 3; i < 256; i++) draw(a);
    EXPECT_EQ(captured(), 256);
    // The 257th is drawn but not recorded.
    const uint32_t late = element(heap(MenuElement::kBytes), kRect, 77, 40);
    // With the buffer full the hook must still let the draw through: the x of 77 reaching the
    // rectangle fake proves it.
    draw(late);
    EXPECT_EQ(captured(), 256);
    EXPECT_FALSE(was_captured(late));
    ASSERT_FALSE(drawn_.empty());
    EXPECT_EQ(drawn_.back().x, 77u);
    // The next frame fills the other buffer; the last one stays for the readers.
    const int frame = s_cur;
    // The two buffers take turns. The flip moves s_cur to the other one and empties that, so the
    // finished frame keeps its 256 entries while the new one starts at 0.
    fe_capture_flip();
    EXPECT_EQ(s_cur, frame ^ 1);
    EXPECT_EQ(s_nel[s_cur], 0);
    EXPECT_EQ(s_nel[frame], 256);
    draw(b, 0x00044444);
    EXPECT_EQ(s_nel[s_cur], 1);
    // Slot 0 of the new buffer, so the fresh frame is written from the start and not after the old
    // entries.
    EXPECT_EQ(s_ret[s_cur][0], 0x00044444u);
}

TEST_F(MenuHooks, OnlyElementsInGuestRamOrTheContiguousWindowAreCaptured) {
    // The limits from both sides: 0x00010000 to 0x03FFFFFF is guest RAM, 0x80000000 to 0x87FFFFFF
    // the contiguous window. An address just outside either must be refused, or the readers of the
    // capture would follow a bad pointer.
    const struct {
        uint32_t element;
        bool captured;
    } cases[] = {
        {0x00000000, false}, {0x0000FFFF, false}, {0x00010000, true},  {0x03FFFFFF, true},  {0x04000000, false},
        {0x7FFFFFFF, false}, {0x80000000, true},  {0x87FFFFFF, true},  {0x88000000, false}, {0xFFFFFFFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.element);
        // Entries pile up over the loop, so the growth is checked and not the total.
        const int before = captured();
        // The hook is called directly because these addresses hold no planted element that the
        // game's draw could work on. The done call below closes the pair, as the bridge would
        // after a draw.
        mk_menu_el(c.element, kRa);
        EXPECT_EQ(captured() - before, c.captured ? 1 : 0);
        mk_menu_el_done(c.element);
    }
}

TEST_F(MenuHooks, TextsAreCapturedWithTheLastBoxAndColourButNotTheElementDrawsOwn) {
    // Setting the box draws nothing; it is remembered in s_box. The text draw has no position of
    // its own, so a captured text takes the last box set and the colour word current at that
    // moment.
    GuestCall(0x0007E500).args({11, 22, 33, 44}).ra(kRa).pops(0).result(Result::Regs).run();
    wr32(0x003A783C, 0xFF445566);
    const uint32_t text = heap(64);
    put16(text, u"Loose text");
    GuestCall(0x0003F1C0).args({text}).ra(0x00077777).pops(0).result(Result::None).run();
    ASSERT_EQ(s_ntx[s_cur], 1);
    const fe_text& t = s_tx[s_cur][0];
    EXPECT_EQ((std::vector<uint32_t>{t.x, t.y, t.w, t.h, t.colour, t.text, t.caller}),
              (std::vector<uint32_t>{11, 22, 33, 44, 0xFF445566, text, 0x00077777}));
    // A text element: its box reaches s_box, its text is the element's.
    const uint32_t e = element(heap(MenuElement::kBytes), kText, 5, 6);
    draw(e);
    // Still 1, because this text came from within the element draw. It would otherwise be listed
    // twice, as an element and as a loose text.
    EXPECT_EQ(s_ntx[s_cur], 1);
    EXPECT_EQ(s_box[0], 5u);
    EXPECT_EQ(s_box[1], 6u);
    // The element draw's range, both ends.
    for (const auto& [caller, kept] : {std::pair<uint32_t, bool>{0x000C893F, true}, {0x000C8940, false},
                                       {0x000C9053, false}, {0x000C9054, true}}) {
        SCOPED_TRACE(caller);
        const int before = s_ntx[s_cur];
        // The excluded range takes in its first address and stops before 0x000C9054, where the
        // kind table begins: 0x000C8940 is dropped and 0x000C893F is kept.
        mk_menu_text(text, caller);
        EXPECT_EQ(s_ntx[s_cur] - before, kept ? 1 : 0);
    }
    while (s_ntx[s_cur] < 128) mk_menu_text(text, kRa);
    // Shifted by one unit so that it differs from the rest. Slot 127 still holding `text` shows
    // that the 129th entry was dropped and overwrote nothing.
    mk_menu_text(text + 2, kRa);
    EXPECT_EQ(s_ntx[s_cur], 128);
    EXPECT_EQ(s_tx[s_cur][127].text, text);
}

TEST_F(MenuHooks, AListDrawnAgainIsUpdatedInPlaceAndEightAreKept) {
    mk_menu_list(0x02001000, 1, 2);
    mk_menu_list(0x02002000, 3, 4);
    // The same address as the first list, so its position changes to 5, 6 and the count stays at
    // 2. The address is the key.
    mk_menu_list(0x02001000, 5, 6);
    ASSERT_EQ(s_nls[s_cur], 2);
    EXPECT_EQ(s_ls[s_cur][0].list, 0x02001000u);
    EXPECT_EQ(s_ls[s_cur][0].x, 5u);
    EXPECT_EQ(s_ls[s_cur][0].y, 6u);
    // Seven more addresses after the first two make nine. The last slot ends up with 0x02008000,
    // and 0x02009000 finds no room.
    for (uint32_t k = 3; k <= 9; k++) mk_menu_list(0x02000000 + 0x1000 * k, k, k);
    EXPECT_EQ(s_nls[s_cur], 8);
    EXPECT_EQ(s_ls[s_cur][7].list, 0x02008000u);
    mk_menu_list(0x02002000, 7, 8);  // still updated when full
    EXPECT_EQ(s_ls[s_cur][1].x, 7u);
}

// Each change made for one draw: what the draw saw, and the element's 220
// bytes as they were once it is done.
TEST_F(MenuHooks, EveryOneDrawOverrideIsPutBack) {
    // `plant` sets the conditions for one override and `check` looks at what the draw received.
    // The caller is part of the case because the two map overrides apply just for 0x00076F17.
    struct Case {
        const char* name;
        uint32_t element, kind, caller;
        std::function<void(MenuHooks&, uint32_t)> plant;
        std::function<void(MenuHooks&, uint32_t)> check;  // after the draw
    };
    const Case cases[] = {
        {"Already Beaten", 0x0042D590, kText, 0x00076F17,
         [](MenuHooks&, uint32_t) {
             // Status 1 at hero 2's place 3, with the co-op menu on, is what makes the level count
             // as locked.
             wr32(kGameApp, 1), wr32(kPlace, 3), wr8(front_end::hero_row(2) + 3, 1), mk_coop_menu_on = 1;
         },
         [](MenuHooks& t, uint32_t) {
             ASSERT_EQ(t.texts_drawn().size(), 1u);
             EXPECT_EQ(get16(t.texts_drawn()[0]), u"Already Beaten");
         }},
        {"a place panel element hidden", 0x0042D748, kRect, 0x00076F17,
         [](MenuHooks&, uint32_t) {
             wr32(kGameApp, 1), wr32(kPlace, 12), wr8(front_end::hero_row(1) + 12, 1), mk_coop_menu_on = 1;
         },
         [](MenuHooks& t, uint32_t) { EXPECT_TRUE(t.drawn_.empty()); }},
        {"the unavailable hero's word", 0x02100000, kText, kRa,
         [](MenuHooks& t, uint32_t e) {
             // The word is swapped for the one element whose address is in mk_unav_word_el,
             // whatever the screen.
             mk_unav_word_el = e;
             mk_unav_text = t.heap(64);
             put16(mk_unav_text, u"Taken");
         },
         [](MenuHooks& t, uint32_t) {
             ASSERT_EQ(t.texts_drawn().size(), 1u);
             EXPECT_EQ(t.texts_drawn()[0], mk_unav_text);
         }},
        {"the pointer's colour", 0x02100000, kRect, kRa, [](MenuHooks&, uint32_t e) { s_tint_el = e, s_tint_col = 0xFF4DDAF4; },
         [](MenuHooks& t, uint32_t) {
             ASSERT_EQ(t.drawn_.size(), 1u);
             EXPECT_EQ(t.drawn_[0].colour, 0xFF4DDAF4u);
         }},
        {"the pointer's texture", 0x02100000, kRect, kRa,
         [](MenuHooks&, uint32_t e) { s_tint2_el = e, s_tint2_dim = 0x02A00000, s_tint2_tex = 0x02B00000; },
         [](MenuHooks& t, uint32_t) {
             // The replacement applies because s_tint2_dim is 0x02A00000, the very picture that
             // element() plants. The draw then sees 0x02B00000 in its place.
             ASSERT_EQ(t.drawn_.size(), 1u);
             EXPECT_EQ(t.drawn_[0].picture, 0x02B00000u);
         }},
        {"the Press label", 0x00432A98, kText, kRa,
         [](MenuHooks&, uint32_t) {
             wr32(kGameApp, 4);
             xbox_GfxSetIndex(13, 4);
         },
         [](MenuHooks& t, uint32_t) {
             ASSERT_EQ(t.texts_drawn().size(), 1u);
             // The address of the hook's own label buffer. The element points to it during the
             // draw and to the game's text again afterwards.
             EXPECT_EQ(t.texts_drawn()[0], 0x004BA540u);
         }},
        {"General Options' marker beside Impossible", 0x00434F10, kRect, kRa,
         [](MenuHooks& t, uint32_t) {
             t.general_options(8);
             t.set_switch("MK_IMPOSSIBLE", "1");
         },
         [](MenuHooks& t, uint32_t) { EXPECT_TRUE(t.drawn_.empty()); }},
        {"player 2's shop turn: no Replay", 0x004256D8, kRect, kRa,
         [](MenuHooks& t, uint32_t) {
             t.set_coop_mode(3);
             coop_p2 = 0x02300000;
             wr32(kGameApp, 10);
         },
         [](MenuHooks& t, uint32_t) { EXPECT_TRUE(t.drawn_.empty()); }},
    };
    xbox_input_reset_for_tests();
    // An empty handler takes the saves, so choosing a prompt setting here stores nothing.
    xbox_GfxSetSaveHandler([](const char*, const char*) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        front_end_reset_for_tests();
        // Clears the heroes' level records, so that a status planted by one case can't lock a
        // place in the next.
        vavodo_fill(0x004AB68F, 0, 0x60);
        mk_coop_menu_on = 0;
        drawn_.clear();
        watch_texts();
        element(c.element, c.kind, 40, 50);
        c.plant(*this, c.element);
        // Taken after planting and right before the draw, so a difference can come from the draw
        // alone.
        const std::vector<uint32_t> before = bytes_of(c.element);
        draw(c.element, c.caller);
        c.check(*this, c.element);
        // Compared for the hidden elements too: their shown byte has to be back at 1, or the game
        // would lose them for good.
        EXPECT_EQ(bytes_of(c.element), before);
        // Dropped here because the next pass installs it anew with watch_texts().
        text_.reset();
        mk_unav_word_el = mk_unav_text = 0;
    }
    xbox_input_reset_for_tests();
    xbox_gfx_reset_for_tests();
    // A planted address with no hero behind it. The fixture's TearDown does not clear it, so it is
    // cleared here.
    coop_p2 = 0;
}

TEST_F(MenuHooks, AlreadyBeatenOnlyForAPlaceBelow14WhoseLevelIsLocked) {
    const struct {
        const char* name;
        uint32_t screen, place, caller;
        // `locked` says whether status 1 is planted and `beaten` whether the text is expected to
        // change. The rows with true and false show that the place, caller or screen decides as
        // well.
        bool locked, beaten;
    } cases[] = {
        {"place 12 locked", 1, 12, 0x00076F17, true, true},
        {"place 14", 1, 14, 0x00076F17, true, false},
        {"place 0xFFFFFFFF", 1, 0xFFFFFFFF, 0x00076F17, true, false},
        {"not locked", 1, 5, 0x00076F17, false, false},
        {"another caller", 1, 5, 0x00076F18, true, false},
        {"another screen", 4, 5, 0x00076F17, true, false},
    };
    watch_texts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drawn_.clear();
        vavodo_fill(0x004AB68F, 0, 0x60);
        mk_coop_menu_on = 1;
        wr32(kGameApp, c.screen);
        wr32(kPlace, c.place);
        // The mask keeps the write inside the record: 0xFFFFFFFF becomes 15, while 12 and 14 stay
        // as they are. Place 14 is thus planted with status 1 and refused for its number alone.
        if (c.locked) wr8(front_end::hero_row(4) + (c.place & 15), 1);
        const uint32_t e = element(0x0042D590, kText, 1, 2);
        const uint32_t game_text = rd32(e + MenuElement::kText);
        draw(e, c.caller);
        ASSERT_EQ(texts_drawn().size(), 1u);
        // Compares pointers, as the hook points the element to another text and does not write
        // over the game's.
        EXPECT_EQ(texts_drawn()[0] != game_text, c.beaten);
        EXPECT_EQ(rd32(e + MenuElement::kText), game_text);
    }
}

TEST_F(MenuHooks, TheLevelLockCountsLevelsAHeroHasBegunButTheGameNotCleared) {
    struct Case {
        const char* name;
        int level;
        // Applied over a base in which heroes 1 to 4 have status 2 at level 2, so an empty list
        // means that level is won by them all.
        std::vector<std::pair<uint32_t, uint32_t>> rows;  // {hero, level} with status 1
        std::vector<const char*> switches;
        bool h4_extra;
        int locked;
    };
    const Case cases[] = {
        {"hero 1 at level 2", 2, {{1, 2}}, {}, false, 1},
        {"status 2: won", 2, {}, {}, false, 0},
        {"level 14", 14, {{1, 14}}, {}, false, 0},
        {"level -1", -1, {{1, 0}}, {}, false, 0},
        {"the game cleared (level 11)", 2, {{1, 2}, {3, 11}}, {}, false, 0},
        {"the game cleared (level 13)", 2, {{1, 2}, {2, 13}}, {}, false, 0},
        {"cleared, but MK_COOP_TESTNOTCLEARED", 2, {{1, 2}, {3, 11}}, {"MK_COOP_TESTNOTCLEARED"}, false, 1},
        {"MK_COOP_TESTCLEARED", 2, {{1, 2}}, {"MK_COOP_TESTCLEARED"}, false, 0},
        {"MK_COOP_NOLEVELLOCK", 2, {{1, 2}}, {"MK_COOP_NOLEVELLOCK"}, false, 0},
        {"hero 4 is an extra hero's", 2, {{4, 2}}, {}, true, 0},
        {"hero 4 is an extra hero's, MK_COOP_LOCKH4OLD", 2, {{4, 2}}, {"MK_COOP_LOCKH4OLD"}, true, 1},
        {"hero 4's own record", 2, {{4, 2}}, {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vavodo_fill(0x004AB68F, 0, 0x60);
        // This has to come before the case's own rows: with {1, 2}, hero 1's status 2 is replaced
        // by 1, and that one hero is enough to lock level 2. Status 1 at level 11 or 13 instead
        // counts as the game cleared and lifts the lock.
        for (uint32_t h = 1; h <= 4; h++) wr8(front_end::hero_row(h) + 2, 2);
        for (const auto& [hero, level] : c.rows) wr8(front_end::hero_row(hero) + level, 1);
        for (const char* s : c.switches) set_switch(s, "1");
        // Owner 3 means that the fourth record belongs to an extra hero and is passed over, unless
        // MK_COOP_LOCKH4OLD asks for the old way. With -1 it counts as hero 4's own.
        s_rec_owner = c.h4_extra ? 3 : -1;
        mk_coop_menu_on = 1;
        EXPECT_EQ(mk_coop_level_locked(c.level), c.locked);
        // The same records once more with the menu off. The lock must not reach into a single
        // player game.
        mk_coop_menu_on = 0;
        EXPECT_EQ(mk_coop_level_locked(c.level), 0) << "co-op not chosen in the menu";
        // Switches outlast a pass, so they are removed before the next case reads them.
        for (const char* s : c.switches) set_switch(s, nullptr);
    }
    s_rec_owner = -1;
}

TEST_F(MenuHooks, TheTestSwitchZeroesALevelOfEveryRowOnce) {
    mk_coop_menu_on = 1;
    set_switch("MK_COOP_TESTZEROLV", "3");
    for (uint32_t h = 1; h <= 4; h++) wr8(front_end::hero_row(h) + 3, 1);
    wr8(front_end::hero_row(2) + 4, 1);
    // The query itself does the zeroing before it looks at the records. It therefore answers 0
    // although four heroes had status 1 a moment ago.
    EXPECT_EQ(mk_coop_level_locked(3), 0);
    for (uint32_t h = 1; h <= 4; h++) EXPECT_EQ(rd8(front_end::hero_row(h) + 3), 0u);
    EXPECT_EQ(rd8(front_end::hero_row(2) + 4), 1u);
    // Planted again after the switch has done its work. An answer of 1 shows that the second query
    // left the record alone.
    wr8(front_end::hero_row(1) + 3, 1);
    EXPECT_EQ(mk_coop_level_locked(3), 1) << "once per process";
    // A level outside the rows writes nothing.
    front_end_reset_for_tests();
    mk_coop_menu_on = 1;
    set_switch("MK_COOP_TESTZEROLV", "15");
    // Level 15 lies past the last one the switch accepts. The 7 must survive, since the byte is
    // not a level of this hero.
    wr8(front_end::hero_row(2) + 15, 7);
    mk_coop_level_locked(3);
    EXPECT_EQ(rd8(front_end::hero_row(2) + 15), 7u);
}

TEST_F(MenuHooks, TheImpossibleWordIsDrawnAfterTheThirdDifficultyThroughTheElementDraw) {
    set_switch("MK_IMPOSSIBLE", "1");
    difficulty_row();
    // The third difficulty is the chosen one and Impossible is on. That is the case in which the
    // highlight has to move from the third word to the fourth.
    wr32(kMmDifficulty, 2);
    watch_texts();
    const uint32_t words[3] = {0x00432B74, 0x00432C50, 0x00432D2C};
    for (uint32_t i = 0; i < 3; i++) {
        // Planted at x 100, 250 and 400 in the highlight colour, so both the move and the change
        // of colour can be seen.
        element(words[i], kText, 100 + 150 * int32_t(i), 394, 1, 0xFF9FD2F0);
        draw(words[i]);
    }
    const int32_t centres[3] = {85, 228, 375};
    for (uint32_t i = 0; i < 3; i++) {
        // Each word is 170 wide and starts 85 left of its centre, which gives x 0, 143 and 290.
        // Unlike the one-draw overrides, this change stays in the element after the draw.
        EXPECT_EQ(int32_t(rd32(words[i] + MenuElement::kX)), centres[i] - 85) << i;
        EXPECT_EQ(rd32(words[i] + MenuElement::kW), 170u) << i;
    }
    EXPECT_EQ(rd32(words[2] + MenuElement::kColour), 0xFF28364Eu) << "the highlight is Impossible's";
    // Four texts: the three words, then the copy the bridge saw.
    const std::vector<uint32_t> texts = texts_drawn();
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(get16(texts[3]), u"Impossible");
    // The copy's text lies 256 bytes after the start of its element, so the element can be found
    // from the pointer that was drawn.
    const uint32_t copy = texts[3] - 256;
    EXPECT_TRUE(was_captured(copy));
    // The copy is the last entry of the capture because it goes through the hooked element draw as
    // well, after the third word. Readers of the capture find it like one of the game's own words.
    EXPECT_EQ(s_el[s_cur][captured() - 1], copy);
    // The fourth centre is 545, and 545 - 85 = 460.
    EXPECT_EQ(rd32(copy + MenuElement::kX), 460u);
    EXPECT_EQ(rd32(copy + MenuElement::kW), 170u);
    EXPECT_EQ(rd32(copy + MenuElement::kY), 394u);
    EXPECT_EQ(rd32(copy + MenuElement::kColour), 0xFF9FD2F0u);
    // Another difficulty chosen: Impossible in the normal colour.
    wr32(kMmDifficulty, 1);
    // Drawing the third word again is what refreshes the copy, and its colour follows the
    // difficulty chosen at that moment.
    draw(words[2]);
    EXPECT_EQ(rd32(copy + MenuElement::kColour), 0xFF28364Eu);
}

TEST_F(MenuHooks, TheImpossibleWordIsLeftOutWhereTheDifficultyRowIsNotTheMainMenus) {
    const struct {
        const char* name;
        std::function<void(MenuHooks&)> plant;
    } cases[] = {
        {"the main list", [](MenuHooks&) { wr32(kMmState, 0); }},
        {"leaving for play", [](MenuHooks&) { wr32(kMmNext, 6); }},
        {"another screen", [](MenuHooks&) { wr32(kGameApp, 5); }},
        {"the co-op menu", [](MenuHooks&) { mk_coop_menu_on = 1; }},
        {"the versus menu", [](MenuHooks&) { mk_vs_menu_on = 1; }},
        {"MK_NOIMPWORD", [](MenuHooks& t) { t.set_switch("MK_NOIMPWORD", "1"); }},
    };
    watch_texts();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drawn_.clear();
        // Plants the full set of conditions again, so each case then breaks just one of them.
        difficulty_row();
        mk_coop_menu_on = mk_vs_menu_on = 0;
        c.plant(*this);
        const uint32_t e = element(0x00432D2C, kText, 333, 394);
        draw(e);
        EXPECT_EQ(texts_drawn().size(), 1u);
        EXPECT_EQ(rd32(e + MenuElement::kX), 333u);
        // The word, the moved positions and the swoosh depend on the same test. When it answers 0,
        // the third word keeps its x of 333 and the swoosh the x it was given.
        EXPECT_EQ(diff_here(), 0);
        EXPECT_EQ(mk_diff_swoosh_x(1, 320), 320);
        set_switch("MK_NOIMPWORD", nullptr);
    }
    // The versus flag is not among those that the fixture clears.
    mk_coop_menu_on = mk_vs_menu_on = 0;
}

TEST_F(MenuHooks, TheChosenDifficultysSwooshMovesToItsCentreOnce) {
    // The game's function that moves the swoosh, faked so that its object in ecx and its three
    // arguments can be read.
    FakeFn mover(0x000CB590, 12);
    mover.args(3);
    difficulty_row();
    const uint32_t e = element(0x00432D2C, kRect, 1, 394);
    const int32_t centres[4] = {85, 228, 375, 545};
    // Goes one past the four centres. For 4 there is nowhere to move to, yet the request must
    // still be cleared or it would stay pending.
    for (int d = 0; d <= 4; d++) {
        SCOPED_TRACE(d);
        mover.calls.clear();
        // A request left for the next element draw, which takes it and sets it back to -1.
        s_diff_swoosh = d;
        draw(e);
        EXPECT_EQ(s_diff_swoosh, -1);
        if (d > 3) {
            EXPECT_TRUE(mover.calls.empty());
            continue;
        }
        ASSERT_EQ(mover.calls.size(), 1u);
        EXPECT_EQ(mover.calls[0].ecx, 0x004A02F8u);
        EXPECT_EQ(mover.calls[0].args, (std::vector<uint32_t>{26, uint32_t(centres[d]), 394}));
        // The request is gone by now, so this draw must not move the swoosh a second time.
        draw(e);
        EXPECT_EQ(mover.calls.size(), 1u) << "taken";
    }
    set_switch("MK_NODIFFSWOOSH", "1");
    mover.calls.clear();
    // With the switch set, the request is still taken, but no move follows.
    s_diff_swoosh = 1;
    draw(e);
    EXPECT_TRUE(mover.calls.empty());
    EXPECT_EQ(s_diff_swoosh, -1);
}

TEST_F(MenuHooks, TheDifficultyHighlightIsPlacedAtTheCentresWhileTheWordIsShown) {
    difficulty_row();
    const int32_t centres[3] = {85, 228, 375};
    // The given 999 is ignored for rows 0 to 2. It comes back unchanged for 3 and -1, which have
    // no centre here.
    for (int32_t i = 0; i < 3; i++) EXPECT_EQ(mk_diff_swoosh_x(i, 999), centres[i]) << i;
    EXPECT_EQ(mk_diff_swoosh_x(3, 999), 999);
    EXPECT_EQ(mk_diff_swoosh_x(-1, 999), 999);
    set_switch("MK_NODIFFSWOOSH", "1");
    EXPECT_EQ(mk_diff_swoosh_x(1, 320), 320);
}

TEST_F(MenuHooks, GeneralOptionsDrawsImpossibleWithTheMarkersBesideItsRow) {
    // With Impossible on, the markers belong beside its word and the game's own are hidden; with
    // it off they stay on the third difficulty. The word is drawn in both passes.
    for (const int imp : {1, 0}) {
        SCOPED_TRACE(imp);
        front_end_reset_for_tests();
        set_switch("MK_IMPOSSIBLE", imp ? "1" : "0");
        drawn_.clear();
        general_options();
        element(0x00435438, kRect, 0, 0, 0, 0xFF77EAF8);  // the highlighted row's colour
        element(0x00434E34, kRect, 400, 333);
        element(0x00434F10, kRect, 420, 333);
        // The first marker also tells the hook whether the highest difficulty is chosen. It is
        // drawn before the row's text, which needs that answer.
        draw(0x00434E34);
        draw(0x00434F10);
        EXPECT_EQ(drawn_.size(), imp ? 0u : 2u) << "the game's markers";
        // Read after the draw, so even a marker that was hidden has its shown byte back.
        EXPECT_EQ(rd8(0x00434E34 + MenuElement::kOn), 1u);
        EXPECT_EQ(rd8(0x00434F10 + MenuElement::kOn), 1u);
        drawn_.clear();
        watch_texts();
        draw(0x00435CD0);
        // The row was planted at x 300. This move stays in the element, like the one of the main
        // menu's words.
        EXPECT_EQ(rd32(0x00435CD0 + MenuElement::kX), 427u);
        EXPECT_EQ(s_go_seen, 1);
        EXPECT_EQ(s_go_row, 1);
        EXPECT_EQ(s_go_expert, 1);
        // The row's value, then the two marker copies at 558 (shown while
        // Impossible is on), then the word's copy at 526.
        size_t rects = 0;
        for (const Drawn& d : drawn_)
            if (!d.text) {
                // The fake notes the copies under the row's element, so their x is what identifies
                // them. The game's markers at 400 and 420 were cleared from drawn_ before.
                EXPECT_EQ(d.x, 558u);
                rects++;
            }
        EXPECT_EQ(rects, imp ? 2u : 0u);
        // (Each text with its shadow: the row's texts carry one.)
        const std::vector<uint32_t> texts = texts_drawn();
        // Two texts for the row's value and two for the word, as each comes with its shadow. The
        // last one is the word itself.
        ASSERT_EQ(texts.size(), 4u);
        EXPECT_EQ(get16(texts[3]), u"Impossible");
        // On this screen the copy's text lies 768 bytes after its element, not 256 as in the main
        // menu.
        EXPECT_EQ(rd32(texts[3] - 768 + MenuElement::kX), 526u);
        EXPECT_TRUE(was_captured(texts[3] - 768));
        EXPECT_EQ(mk_coop_setting(6), imp) << "Impossible left as it was";
        // Must go before the second pass calls watch_texts() again.
        text_.reset();
    }
}

TEST_F(MenuHooks, LeavingTheHighestDifficultyTurnsImpossibleOffOnce) {
    set_switch("MK_IMPOSSIBLE", "1");
    general_options(6);
    // The shown byte of 0 is the game's own doing here, and the hook takes it to mean that another
    // difficulty is chosen.
    element(0x00434E34, kRect, 400, 333, 0);  // another difficulty: the game hides the marker
    LogLines log;
    draw(0x00434E34);
    EXPECT_EQ(s_go_expert, 0);
    EXPECT_EQ(mk_coop_setting(6), 0);
    EXPECT_TRUE(log.has("[MENU] General Options: Impossible off (another difficulty)\n")) << log.text();
    // A marker this hook hid still counts as shown.
    mk_coop_setting_set(6, 1);
    // Shown again, so the next call hides the marker itself and writes the 0 that the line after
    // checks.
    wr8(0x00434E34 + MenuElement::kOn, 1);
    mk_menu_el(0x00434E34, kRa);
    EXPECT_EQ(rd8(0x00434E34 + MenuElement::kOn), 0u);
    // Called a second time without the done call between. The shown byte is now 0 through the
    // hook, and reading that as the game's would turn Impossible off by mistake.
    mk_menu_el(0x00434E34, kRa);
    EXPECT_EQ(s_go_expert, 1);
    EXPECT_EQ(mk_coop_setting(6), 1) << "not turned off again";
    // Gives back the 1 from before the first of the two calls, not the 0 that the second one
    // found.
    mk_menu_el_done(0x00434E34);
    EXPECT_EQ(rd8(0x00434E34 + MenuElement::kOn), 1u);
    // Not General Options' row (y 334): nothing.
    wr32(0x00435CD0 + MenuElement::kY, 334);
    EXPECT_EQ(go_here(), 0);
}

// Draws the main menu's Press element and compares its text. The prompt setting, the key bindings
// and the language pack are global, so they are reset around each case.
class PressLabel : public MenuHooks {
protected:
    void SetUp() override {
        MenuHooks::SetUp();
        xbox_input_reset_for_tests();
        xbox_GfxSetSaveHandler([](const char*, const char*) {});
        // Keeps the keys bound in these cases from being saved, as the handler above does for the
        // prompt setting.
        xbox_BindSetSaveHandler([](const char*, const char*) {});
        wr32(kGameApp, 4);
        element(0x00432A98, kText, 200, 400);
        watch_texts();
    }
    void TearDown() override {
        // The planted pack goes first, while the rest of the fixture still stands.
        pack_.reset();
        xbox_input_reset_for_tests();
        xbox_gfx_reset_for_tests();
        MenuHooks::TearDown();
    }
    std::u16string label() {
        drawn_.clear();
        draw(0x00432A98);
        const std::vector<uint32_t> t = texts_drawn();
        // The label counts as replaced when exactly one text was drawn and it came from the hook's
        // buffer. Otherwise a fixed phrase is returned, so a failed check shows which of the two
        // happened.
        return t.size() == 1 && t[0] == 0x004BA540 ? get16(t[0], 64) : u"(the game's)";
    }
    std::unique_ptr<PlantedPack> pack_;
};

TEST_F(PressLabel, TheLabelNamesTheKeyBoundToStart) {
    xbox_GfxSetIndex(13, 4);
    // Clearing first leaves the space bar as the one key bound to Start, so the label has a single
    // name to show.
    xbox_BindClearKeys(ACT_START);
    xbox_BindAssignKey(ACT_START, 0x20);
    const std::string space = xbox_BindKeyName(0x20);
    // The expected name comes from the bindings' own function and is widened unit by unit.
    EXPECT_EQ(label(), u"Press " + std::u16string(space.begin(), space.end()));
    xbox_BindClearKeys(ACT_START);
    EXPECT_EQ(label(), u"Press Enter") << "no key bound";
    // The label was drawn from the buffer, and the element must be back on the game's text by now.
    EXPECT_EQ(rd32(0x00432A98 + MenuElement::kText) != 0x004BA540, true);
}

TEST_F(PressLabel, OnlyWithTheKeyboardsPromptsOrAutomaticAfterTheKeyboard) {
    xbox_GfxSetIndex(13, 1);
    EXPECT_EQ(label(), u"(the game's)");
    xbox_GfxSetIndex(13, 0);  // automatic: no input yet counts as the keyboard's
    EXPECT_EQ(label().substr(0, 6), u"Press ");
    xbox_GfxSetIndex(13, 4);
    // The keyboard's prompts are still chosen, so it is the screen that keeps the game's label
    // here.
    wr32(kGameApp, 5);
    EXPECT_EQ(label(), u"(the game's)");
}

TEST_F(PressLabel, ALongKeyNameIsCutAtThirtyUnits) {
    xbox_GfxSetIndex(13, 4);
    // With no key bound the label falls back to "Enter", which is the name that the pack below
    // translates.
    xbox_BindClearKeys(ACT_START);
    pack_ = std::make_unique<PlantedPack>("xx");
    const std::string forty(40, 'K');
    pack_->game({"P:Enter\t" + forty});
    const std::u16string got = label();
    EXPECT_EQ(got.size(), 30u);
    // "Press " takes 6 of the 30 units, which leaves 24 of the forty letters.
    EXPECT_EQ(got, u"Press " + std::u16string(24, u'K'));
}

TEST_F(MenuHooks, ThePostLevelReplayIsHiddenOnlyInPlayerTwosTurn) {
    set_coop_mode(3);
    coop_p2 = 0x02300000;
    const struct {
        const char* name;
        uint32_t element, screen;
        // The shop's two elements are hidden at phase 0 and at phase 3, so the phase plays no part
        // there. The stats screen's are hidden at phase 1 and shown at phase 0.
        int phase;
        bool hidden;
    } cases[] = {
        {"shop, first", 0x00425520, 10, 0, true},
        {"shop, second", 0x004256D8, 10, 3, true},
        {"shop's on the stats screen", 0x00425520, 9, 1, false},
        {"stats, player 2's turn", 0x00426CD0, 9, 1, true},
        {"stats, second", 0x00426E88, 9, 1, true},
        {"stats, player 1's turn", 0x00426CD0, 9, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drawn_.clear();
        wr32(kGameApp, c.screen);
        mk_coop_post_ph = c.phase;
        element(c.element, kRect, 10, 10);
        draw(c.element);
        EXPECT_EQ(drawn_.empty(), c.hidden);
        // Hidden for the draw alone: the shown byte is 1 again in the rows that hide the element
        // too.
        EXPECT_EQ(rd8(c.element + MenuElement::kOn), 1u);
    }
    // The stats screen's line, at most every 5001 ms.
    wr32(kGameApp, 9);
    mk_coop_post_ph = 1;
    LogLines log;
    const std::string line = "[COOPPOST] player 2's stats screen: Replay not drawn\n";
    draw(0x00426CD0);
    // The gaps between the three draws are 5000 and 5001 ms, one on each side of the limit, and
    // one line is expected from them together.
    now() += 5000;
    draw(0x00426CD0);
    now() += 5001;
    draw(0x00426CD0);
    EXPECT_EQ(count_of(log.text(), line), 1u) << "5001 ms after it was last hidden";
    // Neither of these two is cleared by the fixture, so a later case would start in player 2's
    // turn.
    mk_coop_post_ph = 0;
    coop_p2 = 0;
}

TEST_F(MenuHooks, TheElementDumpLogsEachElementOfItsScreenOnce) {
    // The value is the number of the screen to dump, the same 5 that is planted below.
    set_switch("MK_ELDUMP", "5");
    wr32(kGameApp, 5);
    const uint32_t e = element(heap(MenuElement::kBytes), kRect, 12, 34);
    const uint32_t text = heap(128);
    put16(text, u"A text of forty characters, cut at 30!!");
    // A rectangle with a text pointer, because the dump prints the text whatever the kind. It cuts
    // after 30 units, hence the end at "cu".
    wr32(e + MenuElement::kText, text);
    wr32(e + MenuElement::kFont, 2);
    LogLines log;
    draw(e, 0x00012345);
    draw(e, 0x00012345);
    // Seventy different elements, more than the log has room for. `e` took one line for its two
    // draws, so 63 of these fill it up to 64.
    for (int i = 0; i < 70; i++) draw(element(heap(MenuElement::kBytes), kRect, 1, 1));
    wr32(kGameApp, 4);  // the main menu: only its difficulty row
    draw(element(heap(MenuElement::kBytes), kRect, 1, 1));
    char line[200];
    std::snprintf(line, sizeof line,
                  "[ELDUMP] %08X from 00012345: x 12 y 34 w 100 h 20 col FF102030 on 1 font 2 text 0 "
                  "'A text of forty characters, cu' tex 02A00000\n",
                  e);
    EXPECT_TRUE(log.has(line)) << log.text();
    EXPECT_EQ(count_of(log.text(), "[ELDUMP]"), 64u);
}

TEST_F(MenuHooks, TheGeneralOptionsLogIsCountedAndPaced) {
    set_switch("MK_GOLOG", "1");
    general_options();
    const uint32_t e = element(heap(MenuElement::kBytes), kRect, 430, 300);
    // At x 419 this element lies too far left to belong to the row's right side, so it must leave
    // no line.
    const uint32_t away = element(heap(MenuElement::kBytes), kRect, 419, 300);
    LogLines log;
    draw(away);
    draw(e, 0x00022222);
    draw(e);
    // 50 ms after the logged draw is still too soon; the 1 ms added below makes it 51, which is
    // enough.
    now() += 50;
    draw(e);
    now() += 1;
    draw(e);
    // Sixty draws 51 ms apart offer far more lines than the limit of 40, so the count below is set
    // by the limit and not by the pace.
    for (int i = 0; i < 60; i++) now() += 51, draw(e);
    char line[200];
    std::snprintf(line, sizeof line,
                  "[GOLOG] %08X x 430 y 300 w 100 h 20 on 1 tex 02A00000 col FF102030 from 00022222\n", e);
    EXPECT_TRUE(log.has(line)) << log.text();
    EXPECT_EQ(count_of(log.text(), "[GOLOG]"), 40u);
    // Builds the start of a line with the address of `away`, which must not occur in the log.
    EXPECT_EQ(count_of(log.text(), "[GOLOG] " + [&] {
                  char a[12];
                  std::snprintf(a, sizeof a, "%08X", away);
                  return std::string(a);
              }()),
              0u);
}

TEST_F(MenuHooks, TheMapsBoxesAreDumpedOnceAfter120DrawsOfTheMap) {
    wr32(kGameApp, 1);
    // Places: 0 with two boxes from box 5, 1 none, 2 five (too many), 3 from box 81.
    const uint32_t table = 0x001A4344;
    // Each place has 32 bytes in the table, with the number of boxes at +4 and the first box at
    // +8. Place 2 is thus at +64 and place 3 at +96.
    wr32(table + 4, 2), wr32(table + 8, 5);
    wr32(table + 64 + 4, 5);
    wr32(table + 96 + 4, 1), wr32(table + 96 + 8, 81);
    for (uint32_t b = 5; b < 7; b++) {
        // The boxes are elements in a row, 220 bytes apart. Box 5 gets x 105 and y 205, which is
        // what the dump must print.
        const uint32_t box = 0x00429B20 + 220 * b;
        wr32(box + MenuElement::kX, 100 + b), wr32(box + MenuElement::kY, 200 + b);
        wr32(box + MenuElement::kW, 30), wr32(box + MenuElement::kH, 40);
    }
    const uint32_t picture = element(heap(MenuElement::kBytes), kRect, 7, 8);
    const uint32_t big = element(heap(MenuElement::kBytes), kRect, 9, 9);
    // One wider than the 200 that still counts as a picture, so this element stays out of the dump
    // though its caller is right.
    wr32(big + MenuElement::kW, 201);
    draw(picture, 0x00076F17);
    draw(big, 0x00076F17);
    fe_capture_flip();  // the map was drawn in the last frame
    LogLines log;
    // One call short of the 120 after which the dump is made.
    for (int i = 0; i < 119; i++) mk_map_research();
    EXPECT_EQ(count_of(log.text(), "[MAPRECT]"), 0u);
    // Begins after the quiet calls, so it holds just what the 120th and 121st write. The full
    // comparison also shows that the second of them adds nothing, and that places 2 and 3 are left
    // out.
    LogLines log2;
    mk_map_research();
    mk_map_research();
    const std::string text = log2.text();
    EXPECT_EQ(text, "[MAPRECT] place 0 box 5: 105 205 30 40\n"
                    "[MAPRECT] place 0 box 6: 106 206 30 40\n"
                    "[MAPRECT] picture 7 8 100 20\n");
}

TEST_F(MenuHooks, TheMapLogFollowsThePlace) {
    set_switch("MK_COOP_MAPLOG", "1");
    set_switch("MK_NOMAPLOG", "1");
    wr32(kGameApp, 1);
    draw(element(heap(MenuElement::kBytes), kRect, 7, 8), 0x00076F17);
    fe_capture_flip();
    wr32(0x001A4344 + 32 * 2, 6);  // place 2's kind
    wr32(0x001BB2A4, 9);
    // 0x0A is 1010 in binary, and its low three bits give the 2 that opens hero 1's row of fifteen
    // digits.
    wr8(front_end::hero_row(1) + 0, 0x0A);  // only the low three bits
    wr32(kPlace, 2);
    LogLines log;
    mk_map_research();
    // The place has not changed since the last call, so this one writes nothing.
    mk_map_research();
    // No such place on the map: the log shows it as -1 with type 0, and the heroes' rows are
    // printed once more because the place changed.
    wr32(kPlace, 28);
    mk_map_research();
    EXPECT_EQ(log.text(),
              "[MAPLOG] place 2 (type 6), level [1BB2A4] 9\n"
              "[MAPLOG]   hero 0 completed: 000000000000000\n"
              "[MAPLOG]   hero 1 completed: 200000000000000\n"
              "[MAPLOG]   hero 2 completed: 000000000000000\n"
              "[MAPLOG]   hero 3 completed: 000000000000000\n"
              "[MAPLOG]   hero 4 completed: 000000000000000\n"
              "[MAPLOG] place -1 (type 0), level [1BB2A4] 9\n"
              "[MAPLOG]   hero 0 completed: 000000000000000\n"
              "[MAPLOG]   hero 1 completed: 200000000000000\n"
              "[MAPLOG]   hero 2 completed: 000000000000000\n"
              "[MAPLOG]   hero 3 completed: 000000000000000\n"
              "[MAPLOG]   hero 4 completed: 000000000000000\n");
}

TEST_F(MenuHooks, TheMessageBoxQueryAnswersThePointersWord) {
    // The fixture's reset has just run, so the flag starts at 0. The query then follows s_msg_up
    // directly, with no frame drawn between.
    EXPECT_EQ(mk_msg_up(), 0);
    s_msg_up = 1;
    EXPECT_EQ(mk_msg_up(), 1);
}

}  // namespace VAVODO_TEST_FILE
