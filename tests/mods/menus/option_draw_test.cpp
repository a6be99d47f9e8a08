// Drawing the option pages through a stand-in of the game's element draw
// that records every element it is handed: the hub, the window of 7 rows
// with its "..." marks, the Back item, the element budget of a frame, the
// texts' storage, the value of each kind of row, the device texts, page 6's
// pad line, page 5's Co-op, Versus and Online menus, the requests from the
// main menu and the background still.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "front_end_test.h"
#include "input/bindings.h"
#include "input/controllers.h"
#include "input/gfx_settings.h"
#include "input/input_testing.h"
#include "input/pads.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/heroes/pack_fixture.h"
#include "mods/heroes/pictures.h"
#include "mods/menus/lang_pack_test.h"
#include "mods/menus/option_draw.h"
#include "mods/menus/option_pages.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using app::MenuElement;

constexpr uint32_t kScreenId = 0x004AD050;
// Guest addresses of the game's element templates. SetUp writes each address into the template's
// own kState word, so a copy made in a slot still tells which template it came from.
constexpr uint32_t kLabel = 0x00434FEC, kValue = 0x00435514, kMmText = 0x00432E08;
constexpr uint32_t kMarker1 = 0x00433EBC, kMarker2 = 0x00433F98, kSlider = 0x00433B4C, kBackground = 0x004338B8;
constexpr uint32_t kLast1 = 0x00435DAC, kLast2 = 0x00435E88;
// The word at kPictureBase is what the marker pictures are counted from (base + 64 and up), and on
// page 5 it is read as the address of the background's record. The word at kBackY is the game's
// own y for the Back item.
constexpr uint32_t kPictureBase = 0x00433970, kBackY = 0x00435E94;
constexpr uint32_t kBase = 0x00250000;  // the markers' base picture planted
constexpr uint32_t kSelected = 0xFF77EAF8, kNormal = 0xFF9C978C;
// SetUp tags exactly these. A template used by a new row kind has to be added here too, or of()
// cannot find its copies.
constexpr uint32_t kTemplates[] = {kLabel, kValue, kMmText, kMarker1, kMarker2, kSlider, kBackground, kLast1, kLast2};

// One element as the game's element draw was handed it.
struct Drawn {
    uint32_t at, from;  // its address, the template it is a copy of (by the planted tag)
    int32_t x, y, w, h;
    uint32_t colour, on, picture;
    std::string text;  // the low bytes of its UTF-16 text
};

// Fixture for the drawing code. It hooks the game's element draw, turns every call into a Drawn in
// drawn_, and lets the tests ask for elements by template or by text. Two ways of use: draw() runs
// a whole page, while draw() followed by a changed s_page, drawn_.clear() and draw_value() looks
// at a single row on its own.
class OptionDraw : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        xbox_input_reset_for_tests();
        // No controller library and no scan thread: the pad queries answer
        // from the published device list.
        g_pads_os.open_system = [](const char*) -> plat_library* { return nullptr; };
        g_pads_os.open_sdl = []() -> plat_library* { return nullptr; };
        // Answers true, as if the thread had started, but runs nothing, so the device list changes
        // only when a test publishes one.
        g_pads_os.start_thread = [](void (*)(), uint32_t, int32_t) { return true; };
        // An empty save handler: a setting changed by a test is handed to it and goes no further.
        xbox_GfxSetSaveHandler([](const char*, const char*) {});
        net_reset_for_tests();
        wr32(kScreenId, 5);
        // Each template carries its own address as a tag, x 7, width 11.
        for (const uint32_t t : kTemplates) {
            // Cleared first, so the fields not planted below are 0 (y, height, on, picture, text).
            // A nonzero one in a recorded copy was then put there by the drawing code.
            vavodo_fill(t, 0, MenuElement::kBytes);
            wr32(t + MenuElement::kState, t);
            wr32(t + MenuElement::kX, 7);
            wr32(t + MenuElement::kW, 11);
            wr32(t + MenuElement::kColour, 0xFF010203);
        }
        wr32(kPictureBase, kBase);
        element_ = std::make_unique<FakeFn>(0x000C8940, 0);
        // The element's address arrives in ecx. Its fields are read during the call, because the
        // slots are filled again in the next frame and an address alone would then show the later
        // contents.
        element_->body([this](const FakeCall& c) { drawn_.push_back(seen(c.ecx)); });
    }
    // The hook goes first, since its body writes to this fixture. The pads' functions are put back
    // after the input reset, so that reset still runs with the ones that open no library.
    void TearDown() override {
        element_.reset();
        xbox_input_reset_for_tests();
        g_pads_os = pads_os_defaults();
        net_reset_for_tests();
        FrontEndTest::TearDown();
    }

    static Drawn seen(uint32_t e) {
        Drawn d{e, rd32(e + MenuElement::kState),
                static_cast<int32_t>(rd32(e + MenuElement::kX)), static_cast<int32_t>(rd32(e + MenuElement::kY)),
                static_cast<int32_t>(rd32(e + MenuElement::kW)), static_cast<int32_t>(rd32(e + MenuElement::kH)),
                rd32(e + MenuElement::kColour), rd8(e + MenuElement::kOn), rd32(e + MenuElement::kPicture), {}};
        d.text = text_at(rd32(e + MenuElement::kText));
        return d;
    }
    // Reads up to `max` units from guest memory and stops at the zero unit; address 0 gives an
    // empty string. The default of 400 lies above the 255 units a stored text can have, so a text
    // that was not cut would show up as too long.
    static std::string text_at(uint32_t at, int max = 400) {
        std::string s;
        for (int i = 0; at && i < max; i++) {
            const uint16_t u = rd16(at + 2 * static_cast<uint32_t>(i));
            if (!u) break;
            s += static_cast<char>(u & 0xFF);
        }
        return s;
    }
    // A new frame of page `page` drawn (the frame count moved on by one),
    // after a first draw when there was none (which starts at the hub).
    int draw(int page) {
        // The first draw sets the page to the hub, so it has to happen before s_page is set below;
        // otherwise the page asked for would be lost.
        if (!front_end::s_drawn) mk_opt_draw(0x00300000);
        s_page = page;
        // Moving on by a single frame gives a fresh set of slots and keeps the gap since the last
        // draw below the one that sends the pages back to the hub.
        front_end::s_frames++;
        drawn_.clear();
        // 1 when the page was drawn here, 0 when the draw is left to the game.
        return mk_opt_draw(0x00300000);
    }
    // The drawn texts' elements of template `from`.
    std::vector<Drawn> of(uint32_t from) const {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn_)
            if (d.from == from) out.push_back(d);
        return out;
    }
    // The first element in draw order with exactly this text, or null. The pointer goes into
    // drawn_, so it holds only until the next draw() or drawn_.clear().
    const Drawn* text(const std::string& t) const {
        for (const Drawn& d : drawn_)
            if (d.text == t) return &d;
        return nullptr;
    }
    std::vector<std::string> texts(uint32_t from) const {
        std::vector<std::string> out;
        for (const Drawn& d : of(from)) out.push_back(d.text);
        return out;
    }

    std::unique_ptr<FakeFn> element_;
    std::vector<Drawn> drawn_;
};

TEST_F(OptionDraw, TheHubShowsItsEntriesTheBackItemAndTheGamesLastElements) {
    ASSERT_EQ(draw(kPageHub), 1);
    EXPECT_EQ(front_end::s_opt_obj, 0x00300000u);
    EXPECT_EQ(front_end::s_drawn & 1, 1u);
    // The background, four entries, Back and the two last elements: 1 + 4 + 1 + 2 = 8. This also
    // keeps the size() - 2 below in range.
    ASSERT_GE(drawn_.size(), 8u);
    EXPECT_EQ(drawn_.front().at, kBackground) << "the game's background element itself";
    // Compared by address, not by template: these two are handed over in place and take no slot of
    // the frame's block.
    EXPECT_EQ(drawn_[drawn_.size() - 2].at, kLast1);
    EXPECT_EQ(drawn_.back().at, kLast2);
    const std::vector<Drawn> labels = of(kLabel);
    ASSERT_EQ(labels.size(), 5u);
    const char* names[4] = {"General Options", "Display Options", "Controls", "Co-op Options"};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(labels[i].text, names[i]);
        EXPECT_EQ(labels[i].x, 200);
        // The hub's entries stand 60 apart: 150, 210, 270, 330.
        EXPECT_EQ(labels[i].y, 150 + 60 * i);
        EXPECT_EQ(labels[i].w, 300);
        EXPECT_EQ(labels[i].on, 1u);
        EXPECT_EQ(labels[i].colour, i == 0 ? kSelected : kNormal);
    }
    EXPECT_EQ(labels[4].text, "Back");
    EXPECT_EQ(labels[4].x, 40);
    EXPECT_EQ(labels[4].colour, kNormal);
    // The Back item selected: the hub entry loses its colour.
    s_on_back = 1;
    draw(kPageHub);
    EXPECT_EQ(of(kLabel)[0].colour, kNormal);
    EXPECT_EQ(of(kLabel)[4].colour, kSelected);
}

TEST_F(OptionDraw, TheBackItemTakesTheGamesYOnlyBetween301And469) {
    const struct {
        int32_t game;
        // Both ends of the range are included: 301 and 469 are kept, while 300 and 470 give the
        // fixed 428. The -5 is planted as 0xFFFFFFFB and must end at 428 as well.
        int y;
    } cases[] = {{300, 428}, {301, 301}, {469, 469}, {470, 428}, {-5, 428}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        wr32(kBackY, static_cast<uint32_t>(c.game));
        draw(kPageDisplay);
        const Drawn* back = text("Back");
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->y, c.y);
    }
    // This switch takes the item away altogether, whatever y the game has.
    set_switch("MK_NOBACKLEAF", "1");
    draw(kPageDisplay);
    EXPECT_EQ(text("Back"), nullptr);
}

TEST_F(OptionDraw, ALongPageShowsSevenRowsAroundTheSelectionWithBothMarks) {
    s_sel = 10;
    draw(kPageDisplay);
    // With 7 rows shown, the smallest top that keeps row 10 in view is 10 - 6 = 4, so rows 4 to 10
    // are drawn.
    EXPECT_EQ(s_top, 4) << "the selection at the window's foot";
    std::vector<Drawn> labels = of(kLabel);
    ASSERT_EQ(labels.size(), 8u);  // 7 rows and Back
    for (int k = 0; k < 7; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(labels[k].text, s_display[4 + k].label);
        EXPECT_EQ(labels[k].x, 24);
        // Rows are 52 apart, from 28 for k = 0 to 340 for k = 6, which leaves room for the lower
        // mark at 382.
        EXPECT_EQ(labels[k].y, 28 + 52 * k);
        EXPECT_EQ(labels[k].colour, k == 6 ? kSelected : kNormal);
    }
    int marks = 0;
    for (const Drawn& d : of(kValue))
        if (d.text == "...") {
            EXPECT_EQ(d.x, 560);
            EXPECT_TRUE(d.y == 4 || d.y == 382) << d.y;
            marks++;
        }
    EXPECT_EQ(marks, 2);
    // Moving above the window brings its top to the selection; at the top
    // only the lower mark stays.
    s_sel = 0;
    draw(kPageDisplay);
    EXPECT_EQ(s_top, 0);
    const Drawn* mark = text("...");
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->y, 382);
}

// A frame has 160 element slots. Asking for more must drop the extra elements and not write beyond
// the slots.
TEST_F(OptionDraw, The161stElementOfAFrameIsNotDrawn) {
    // Before the first draw there is no block: nothing is drawn.
    text_el(kValue, 1, 2, 0, kNormal, "early");
    marker(10, 10, true);
    EXPECT_TRUE(drawn_.empty());
    // Address 0 means that no text was stored; text_at reads it as empty.
    EXPECT_EQ(word("early"), 0u);
    draw(kPageHub);
    // Only the labels are counted, since the hub's background and last elements are the game's own
    // and use no slot. With five labels the loop below asks for 165 more elements and 155 are
    // drawn.
    const size_t slots = of(kLabel).size();  // the hub's slots this frame
    drawn_.clear();
    for (size_t i = slots; i < 170; i++) text_el(kValue, 1, 2, 0, kNormal, "x");
    EXPECT_EQ(drawn_.size(), 160 - slots);
    // One kBytes is added on both sides because n slots span n - 1 steps: with 155 drawn, the last
    // starts 154 steps after the first.
    EXPECT_EQ(drawn_.back().at + MenuElement::kBytes, drawn_.front().at + MenuElement::kBytes * (160 - slots))
        << "the slots lie one after the other";
}

// A text takes two bytes a unit plus two for its zero unit, rounded up to a multiple of 4. The
// differences between neighbouring addresses show the size of the earlier text, so the order of
// these calls matters.
TEST_F(OptionDraw, TextsAreStoredOnWordsAndCutAt255Units) {
    draw(kPageHub);
    const uint32_t a = word("ab");          // 4 bytes + 2 -> 8
    const uint32_t b = word("abc");         // 6 + 2 -> 8
    const uint32_t c = word("abcd");        // 8 + 2 -> 12
    const uint32_t d = word("");            // 0 + 2 -> 4
    const uint32_t e = word("Player 12");   // digits kept without a pack
    EXPECT_EQ(b - a, 8u);
    EXPECT_EQ(c - b, 8u);
    EXPECT_EQ(d - c, 12u);
    EXPECT_EQ(e - d, 4u);
    EXPECT_EQ(a % 4, 0u);
    EXPECT_EQ(text_at(c), "abcd");
    EXPECT_EQ(text_at(e), "Player 12");
    // A template with its argument after the 0x01 byte.
    EXPECT_EQ(text_at(word("Automatic ({1})\x01Pad Seven")), "Automatic (Pad Seven)");
    // A template longer than 199 characters is cut there before its argument goes in.
    const std::string long_template = std::string(205, 't') + "{1}";
    // The cut at 199 removes the "{1}", so the argument has no place to go and is dropped. The
    // literal is split after \x01 because the a of "arg" is a hexadecimal digit and would
    // otherwise become part of the escape.
    EXPECT_EQ(text_at(word((long_template + "\x01" "arg").c_str()), 600), std::string(199, 't'));
    const uint32_t long_text = word(std::string(300, 'q').c_str());
    EXPECT_EQ(text_at(long_text, 600), std::string(255, 'q'));
    // Unit 255, at byte 510, is the closing zero. The longest text therefore takes 512 bytes, the
    // figure the page-full test counts with.
    EXPECT_EQ(rd16(long_text + 510), 0);
}

// With a pack: a text's digits become placeholders for its lookup and come
// back in the translation; a template takes its argument after 0x01; the
// unplugged controller's device text goes through both.
TEST_F(OptionDraw, TextsAreTranslatedWithTheirNumbersAndArguments) {
    PlantedPack pack("fr", program());
    // Each entry is the English text and its translation with a tab between them. The English side
    // has to hold {1} where the number stands: "Controller 12 (not connected)" is looked up as
    // "Controller {1} (not connected)", and the 12 is put into the answer.
    pack.game({"P:Controller {1} (not connected)\tManette {1} absente", "P:Automatic ({1})\tAuto ({1})",
               "P:Back\tRetour"});
    devices(2);
    draw(kPageHub);
    EXPECT_EQ(text_at(word("Controller 12 (not connected)")), "Manette 12 absente");
    EXPECT_EQ(text_at(word("Automatic ({1})\x01Pad 7")), "Auto (Pad 7)");
    EXPECT_EQ(text_at(word("Players 3")), "Players 3") << "no translation: the English text";
    EXPECT_NE(text("Retour"), nullptr) << "the page's own texts too";
    s_page = kPageCoop;
    const opt_row row = {"P2 Device:", 1, kRowDevice, {}};
    // Index 1 is player 2, as in the row's second field. Only two controllers are published, so
    // choice 5 gives the "not connected" text.
    xbox_input_dev_choice[1] = 5;
    drawn_.clear();
    draw_value(&row, 150, false);
    // A device row is three elements, "<", the text and ">", so the text is at index 1.
    ASSERT_EQ(of(kValue).size(), 3u);
    EXPECT_EQ(of(kValue)[1].text, "Manette 5 absente");
}

// A page of 160 elements with texts of 255 units (more than the text area
// holds): the texts that fit are drawn, the others are left out with their
// elements, nothing is written past the block, and the count is said at
// most once a second.
TEST_F(OptionDraw, TextsThatDoNotFitAreLeftOutWithTheirElementsAndNothingPassesTheBlock) {
    draw(kPageHub);
    const size_t hub_texts = of(kLabel).size();
    const uint32_t block = of(kLabel)[0].at;  // the first slot starts the block
    const uint32_t guard = block + 0x10000;
    // Two known words directly behind the 0x10000 bytes of the block. They are checked again after
    // the overfull frame, so a write past the end shows.
    wr32(guard, 0x5AFEC0DE);
    wr32(guard + 4, 0x5AFEC0DE);
    // On the frame's first draw (the background) the long texts take the slots.
    const std::string long_text(300, 'w');
    bool filling = false;
    element_->body([&](const FakeCall& c) {
        drawn_.push_back(seen(c.ecx));
        // The texts drawn below come back through this same hook. They are recorded above and
        // return here, so the fill runs once a frame and does not start itself again.
        if (c.ecx != kBackground || filling) return;
        filling = true;
        for (int i = 0; i < 160; i++) {
            // The two ways of drawing a text take turns, so both have to give their slot back when
            // the text does not fit.
            if (i % 2)
                mm_text(300, kNormal, long_text.c_str());
            else
                text_el(kValue, 1, 2, 0, kNormal, long_text.c_str());
        }
        filling = false;
    });
    LogLines log;
    draw(kPageHub);
    // 30336 bytes hold 59 texts of 512 bytes; the hub's five texts (124
    // bytes) fit in the 128 left.
    size_t long_drawn = 0, hub_drawn = 0;
    for (const Drawn& d : drawn_) {
        // Elements that carry no text, such as the background, are passed over; the checks below
        // are about text addresses.
        if (d.from != kValue && d.from != kMmText && d.from != kLabel) continue;
        EXPECT_NE(rd32(d.at + MenuElement::kText), 0u);
        // Two bytes a unit and two for the zero unit: the whole text, its end included, must lie
        // before the guard.
        EXPECT_LE(rd32(d.at + MenuElement::kText) + 2 * d.text.size() + 2, guard);
        if (d.text == long_text.substr(0, 255))
            long_drawn++;
        else
            hub_drawn++;
    }
    EXPECT_EQ(long_drawn, 59u);
    // The hub's five texts take 32 + 32 + 20 + 28 + 12 = 124 bytes. They also need free slots: had
    // the 101 elements left out kept theirs, the fill would have used up all 160 and no label
    // could be drawn.
    EXPECT_EQ(hub_drawn, hub_texts);
    EXPECT_EQ(rd32(guard), 0x5AFEC0DEu);
    EXPECT_EQ(rd32(guard + 4), 0x5AFEC0DEu);
    char line[80];
    std::snprintf(line, sizeof line, "[OPTIONS] the page's texts do not fit: %d left out\n",
                  static_cast<int>(160 - long_drawn));
    // The elements left out gave their slots back: the slots drawn lie one
    // after the other.
    std::vector<uint32_t> slots;
    for (const Drawn& d : drawn_)
        if (d.at >= block && d.at < guard) slots.push_back(d.at);
    for (size_t k = 0; k < slots.size(); k++) EXPECT_EQ(slots[k], block + MenuElement::kBytes * k) << k;
    // Said once a second at most (the second frame says nothing, the third
    // again); a frame whose texts fit has the whole area again and says nothing.
    now() += 999;
    draw(kPageHub);
    now() += 1;
    draw(kPageHub);
    // Back to the plain recorder, which ends the fill. The 5000 ms that follow would allow a new
    // line, so silence here means that there was nothing to say.
    element_->body([this](const FakeCall& c) { drawn_.push_back(seen(c.ecx)); });
    now() += 5000;
    draw(kPageHub);
    EXPECT_EQ(of(kLabel).size(), hub_texts);
    EXPECT_EQ(log.text(), std::string(line) + line);
    EXPECT_EQ(rd32(guard), 0x5AFEC0DEu);
}

TEST_F(OptionDraw, MarkersSitOnTheValueColumnAndRingTheSelectionOnPagesFourAndFive) {
    mk_coop_setting_set(2, 1);  // Camera Zoom: Normal
    // Field 1002 stands for co-op setting 2, the one set above. Value 1 picks the middle column,
    // which the expected positions count from x 340.
    const opt_row zoom = {"Camera Zoom:", 1002, kRowColumns, {"Off", "Normal", "Wide"}};
    const struct {
        int page;
        bool selected, ringover;
        int x, y, size;
        uint32_t offset;
    } cases[] = {
        {kPageDisplay, false, false, 340 + 64 - 32, 100 + 17 - 32, 11, 64},
        {kPageDisplay, true, false, 340 + 64 - 32, 100 + 17 - 32, 11, 0},
        {kPageCoop, true, false, 340 + 64 - 102, 100 + 17 - 18, 36, 0},
        {kPageMenu, true, false, 340 + 64 - 102, 100 + 17 - 18, 36, 0},
        {kPageCoop, false, false, 340 + 64 - 32, 100 + 17 - 32, 11, 64},
        {kPageCoop, true, true, 340 + 64 - 32, 100 + 17 - 32, 11, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.selected << " " << c.ringover);
        // Nothing in the loop turns the switch off again, so the case that sets it has to stay
        // last.
        if (c.ringover) set_switch("MK_COOP_RINGOVER", "1");
        // A hub draw starts a new frame with fresh slots. The page is then changed directly, so
        // draw_value sees the case's page without any of that page's own elements in drawn_.
        draw(kPageHub);
        s_page = c.page;
        drawn_.clear();
        draw_value(&zoom, 100, c.selected);
        const std::vector<Drawn> m1 = of(kMarker1), m2 = of(kMarker2);
        ASSERT_EQ(m1.size(), 1u);
        ASSERT_EQ(m2.size(), 1u);
        for (const Drawn& m : {m1[0], m2[0]}) {
            EXPECT_EQ(m.x, c.x);
            EXPECT_EQ(m.y, c.y);
            EXPECT_EQ(m.w, c.size);
            EXPECT_EQ(m.on, 1u);
        }
        // The selected picture is at offset 0 and the other one 64 further on. For marker 1
        // unselected that is 0x00250000 + 96 + 64 = 0x002500A0.
        EXPECT_EQ(m1[0].picture, kBase + 96 + c.offset);
        EXPECT_EQ(m2[0].picture, kBase + 64 + c.offset);
        EXPECT_EQ(texts(kValue), (std::vector<std::string>{"Off", "Normal", "Wide"}));
        EXPECT_EQ(of(kValue)[2].x, 466);
    }
}

TEST_F(OptionDraw, ASliderPutsItsMarkerAlongTheBar) {
    const opt_row slider = {"Zoom:", 1002, kRowSlider, {}};  // three values
    const struct {
        int value, x;
    } cases[] = {{0, 262}, {1, 262 + 317 / 2}, {2, 579}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        mk_coop_setting_set(2, c.value);
        draw(kPageHub);
        s_page = kPageDisplay;
        drawn_.clear();
        draw_value(&slider, 80, false);
        ASSERT_EQ(of(kSlider).size(), 1u);
        EXPECT_EQ(of(kSlider)[0].x, 230);
        EXPECT_EQ(of(kSlider)[0].y, 80);
        ASSERT_EQ(of(kMarker1).size(), 1u);
        EXPECT_EQ(of(kMarker1)[0].x, c.x - 32);
        EXPECT_EQ(of(kMarker1)[0].y, 80 + 25 - 32);
    }
}

TEST_F(OptionDraw, BindingRowsShowTheKeysAndThePadButtonOrTheStick) {
    draw(kPageHub);
    s_page = kPageControls;
    const struct {
        int action;
        // Action 23 is selected and still expects a plain "R Stick": the "< >" frame belongs to
        // actions with a pad button, as the last part of this test shows.
        bool selected, capturing;
        const char* pad;  // null: only the capture text
    } cases[] = {
        {16, false, false, "L Stick"}, {20, false, false, "R Stick"}, {23, true, false, "R Stick"},
        {24, false, false, "Stick"},   {0, true, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const opt_row row = {"Key:", c.action, kRowKey, {}};
        s_cap = c.capturing ? 1 : 0;
        drawn_.clear();
        draw_value(&row, 60, c.selected);
        const std::vector<Drawn> v = of(kValue);
        if (!c.pad) {
            ASSERT_EQ(v.size(), 1u);
            EXPECT_EQ(v[0].text, "Press a key...  (Esc: cancel, Delete: clear)");
            EXPECT_EQ(v[0].colour, kSelected);
            EXPECT_EQ(v[0].w, 400);
            continue;
        }
        ASSERT_EQ(v.size(), 2u);
        // The first element holds the keys. Only its place and width are checked, so the test does
        // not depend on which keys are bound.
        EXPECT_EQ(v[0].x, 222);
        EXPECT_EQ(v[0].w, 260);
        EXPECT_EQ(v[1].text, c.pad);
        EXPECT_EQ(v[1].x, 490);
        EXPECT_EQ(v[1].w, 140);
    }
    // A pad-button action shows its button, framed while selected.
    s_cap = 0;
    const opt_row a = {"A Button:", 0, kRowKey, {}};
    drawn_.clear();
    draw_value(&a, 60, true);
    ASSERT_EQ(of(kValue).size(), 2u);
    const std::string framed = of(kValue)[1].text;
    // Only the frame is compared; the button's name between the marks comes from the current
    // binding.
    EXPECT_EQ(framed.substr(0, 2), "< ");
    EXPECT_EQ(framed.substr(framed.size() - 2), " >");
}

TEST_F(OptionDraw, EachDeviceChoiceHasItsText) {
    devices(2);
    draw(kPageHub);
    s_page = kPageCoop;
    char second[80] = {};
    // Device names count from 0 and choices from 1, because choice 0 is the keyboard and mouse.
    // Choice 2 is therefore device 1, and its text carries the number 2 in front.
    xbox_InputDeviceName(1, second, sizeof second);
    const struct {
        int32_t choice;
        uint32_t two_players;
        std::string want;
    } cases[] = {
        {-1, 0, "Automatic"},
        {0, 1, "Keyboard & Mouse"},
        {2, 0, std::string("2: ") + second},
        {3, 0, "Controller 3 (not connected)"},
        {9, 1, "Controller 9 (not connected)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        const opt_row row = {"P2 Device:", 1, kRowDevice, {}};
        xbox_input_dev_choice[1] = c.choice;
        xbox_input_two_players = c.two_players;
        drawn_.clear();
        draw_value(&row, 150, true);
        const std::vector<Drawn> v = of(kValue);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_EQ(v[0].text, "<");
        EXPECT_EQ(v[0].x, 214);
        EXPECT_EQ(v[1].text, c.want);
        EXPECT_EQ(v[1].x, 234);
        EXPECT_EQ(v[1].w, 340);
        EXPECT_EQ(v[1].colour, kSelected) << "the row's colour";
        EXPECT_EQ(v[2].text, ">");
        EXPECT_EQ(v[2].x, 585);
        EXPECT_EQ(v[2].w, 40);
    }
}

TEST_F(OptionDraw, AutomaticWithTwoPlayerInputNamesWhatThePlayerHasNow) {
    draw(kPageHub);
    s_page = kPageCoop;
    xbox_input_two_players = 1;
    xbox_input_dev_choice[2] = -1;
    const opt_row row = {"P3 Device:", 2, kRowDevice, {}};
    draw_value(&row, 150, false);
    ASSERT_EQ(of(kValue).size(), 3u);
    // No device for player 3, who is not the keyboard's player.
    EXPECT_EQ(of(kValue)[1].text, "Automatic (none connected)");
    EXPECT_EQ(of(kValue)[1].colour, kNormal);
}

// The names come in the fixed order of the function's own list, not in bit order: 0x1000 with
// 0x0020 gives "A Back". With nothing held the text is "-".
TEST_F(OptionDraw, PadHeldWordsFollowTheButtonBitsTriggersAndSticks) {
    const struct {
        uint16_t buttons;
        uint8_t lt, rt;
        int16_t lx, ly, rx, ry;
        const char* want;
    } cases[] = {
        {0, 0, 0, 0, 0, 0, 0, "-"},
        {0x1000, 0, 0, 0, 0, 0, 0, "A"},
        {0x2000, 0, 0, 0, 0, 0, 0, "B"},
        {0x4000, 0, 0, 0, 0, 0, 0, "X"},
        {0x8000, 0, 0, 0, 0, 0, 0, "Y"},
        {0x0100, 0, 0, 0, 0, 0, 0, "LB"},
        {0x0200, 0, 0, 0, 0, 0, 0, "RB"},
        {0x0010, 0, 0, 0, 0, 0, 0, "Start"},
        {0x0020, 0, 0, 0, 0, 0, 0, "Back"},
        {0x0001, 0, 0, 0, 0, 0, 0, "Up"},
        {0x0002, 0, 0, 0, 0, 0, 0, "Down"},
        {0x0004, 0, 0, 0, 0, 0, 0, "Left"},
        {0x0008, 0, 0, 0, 0, 0, 0, "Right"},
        {0x0040, 0, 0, 0, 0, 0, 0, "LS"},
        {0x0080, 0, 0, 0, 0, 0, 0, "RS"},
        {0, 30, 31, 0, 0, 0, 0, "RT"},
        {0, 31, 0, 16000, -16000, 0, 0, "LT"},
        {0, 0, 0, 16001, 0, 0, -16001, "L stick R stick"},
        {0x1000 | 0x0020, 0, 0, 0, 0, 0, 0, "A Back"},
        // Past about 40 characters further names are dropped.
        {0xF3FF, 255, 255, 20000, 0, 20000, 0, "A B X Y LB RB Start Back Up Down Left Right"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.want);
        char out[64];
        pad_held_text(c.buttons, c.lt, c.rt, c.lx, c.ly, c.rx, c.ry, out, sizeof out);
        EXPECT_STREQ(out, c.want);
    }
}

TEST_F(OptionDraw, ThePadPageShowsTheConnectedPadsOrThatThereAreNone) {
    s_ctl_player = 2;
    draw(kPagePad);
    const Drawn* none = text("No controller connected");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->x, 24);
    EXPECT_EQ(none->y, 406);
    EXPECT_EQ(none->w, 600);
    EXPECT_EQ(none->colour, kNormal);
}

TEST_F(OptionDraw, ThePadPageNamesEachConnectedPadAndMarksThePagesPlayer) {
    devices(2);
    s_ctl_player = 2;
    // Pads and players count from 0 here, while s_ctl_player and the printed numbers count from 1.
    // Asking the input code keeps the test free of assumptions about which pad player 2 gets.
    const int own = xbox_InputPlayerPadIndex(1);
    draw(kPagePad);
    std::string want;
    for (int i = 0; i < 2; i++)
        want += std::string(i ? "   " : "") + std::to_string(i + 1) + (own == i ? " (P2)" : "") + ": -";
    const Drawn* line = text(want);
    ASSERT_NE(line, nullptr) << want;
    EXPECT_EQ(line->y, 406);
    EXPECT_EQ(line->from, kValue);
}

TEST_F(OptionDraw, ButtonRowsShowAMarkerOrTheirWords) {
    draw(kPageHub);
    s_page = kPageControls;
    const struct {
        int kind;
        bool selected;
        size_t markers;
        const char* word;  // of the value element, null for none
        int x, w;
    } cases[] = {
        {kRowResetAll, true, 1, nullptr, 0, 0},  {kRowResetAll, false, 0, nullptr, 0, 0},
        {kRowResetPad, true, 1, nullptr, 0, 0},  {kRowResetPad, false, 0, nullptr, 0, 0},
        {kRowPadPage, false, 0, "Press A", 222, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.selected);
        const opt_row row = {"Row", 2, c.kind, {}};
        drawn_.clear();
        draw_value(&row, 200, c.selected);
        ASSERT_EQ(of(kMarker1).size(), c.markers);
        if (c.markers) {
            EXPECT_EQ(of(kMarker1)[0].x, 250 - 32);
            EXPECT_EQ(of(kMarker1)[0].y, 200 + 17 - 32);
        }
        ASSERT_EQ(of(kValue).size(), c.word ? 1u : 0u);
        if (!c.word) continue;
        EXPECT_EQ(of(kValue)[0].text, c.word);
        EXPECT_EQ(of(kValue)[0].x, c.x);
        EXPECT_EQ(of(kValue)[0].w, c.w);
    }
    // A player's pad button, framed while selected.
    s_ctl_player = 3;
    const opt_row pad = {"A Button:", 0, kRowPadButton, {}};
    // The expected name is read from player 3's binding for action 0, the action in the row, so
    // other default bindings do not break the test.
    const std::string name = xbox_BindPadName(xbox_BindPadP(3, 0));
    for (const bool selected : {false, true}) {
        drawn_.clear();
        draw_value(&pad, 200, selected);
        ASSERT_EQ(of(kValue).size(), 1u);
        EXPECT_EQ(of(kValue)[0].text, selected ? "< " + name + " >" : name);
        EXPECT_EQ(of(kValue)[0].x, 300);
        EXPECT_EQ(of(kValue)[0].w, 220);
    }
}

TEST_F(OptionDraw, LockedRowsAreDimmedFromPlay) {
    s_fe_before = 6;  // the Options screen reached from play
    // s_fe_before is set before this draw, so the rows are already locked in both frames.
    draw(kPageCoop);
    s_sel = 1;  // Difficulty
    draw(kPageCoop);
    const std::vector<Drawn> labels = of(kLabel);
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[0].colour, kNormal) << "Players is not locked";
    EXPECT_EQ(labels[1].text, "Difficulty:");
    // A locked row has two greys of its own, a lighter one while selected and a darker one
    // otherwise. The selection therefore stays visible on rows that cannot be changed.
    EXPECT_EQ(labels[1].colour, 0xFF8A8A80u);
    EXPECT_EQ(labels[5].text, "P2 Bot:");
    EXPECT_EQ(labels[5].colour, 0xFF4C4A46u);
}

TEST_F(OptionDraw, TheCoopMenuScrollsItsRowsBelowTheButtons) {
    // On page 5 the selection counts the two buttons first and then the rows, so 12 is row 10. The
    // rows scroll in a window of 7, which puts its top at 10 - 6 = 4.
    s_sel = 2 + 10;  // row 10 of 13
    draw(kPageMenu);
    const std::vector<Drawn> mm = of(kMmText);
    ASSERT_EQ(mm.size(), 3u);
    EXPECT_EQ(mm[0].text, "Co-op");
    EXPECT_EQ(mm[0].y, 22);
    EXPECT_EQ(mm[0].x, 7) << "the main menu's x kept";
    EXPECT_EQ(mm[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(mm[1].text, "New Game");
    EXPECT_EQ(mm[1].y, 62);
    EXPECT_EQ(mm[1].colour, kNormal);
    EXPECT_EQ(mm[2].text, "Load Game");
    EXPECT_EQ(mm[2].y, 98);
    EXPECT_EQ(s_cm_rtop, 4);
    const std::vector<Drawn> labels = of(kLabel);
    ASSERT_EQ(labels.size(), 7u) << "no Back item on page 5";
    for (int k = 0; k < 7; k++) {
        EXPECT_EQ(labels[k].text, s_coop[4 + k].label);
        EXPECT_EQ(labels[k].y, 150 + 38 * k);
        EXPECT_EQ(labels[k].colour, k == 6 ? kSelected : kNormal);
    }
    std::vector<int> marks;
    for (const Drawn& d : of(kValue))
        if (d.text == "...") marks.push_back(d.y);
    // Rows are hidden on both sides, 0 to 3 above and 11 and 12 below, so both marks are drawn,
    // the lower one at 144 + 266 = 410.
    EXPECT_EQ(marks, (std::vector<int>{128, 144 + 7 * 38}));
    // The first button selected.
    s_sel = 0;
    draw(kPageMenu);
    EXPECT_EQ(of(kMmText)[1].colour, kSelected);
    EXPECT_EQ(s_cm_rtop, 4) << "the window stays while a button is selected";
}

TEST_F(OptionDraw, TheVersusListsAreDrawnWholeWithTheirValues) {
    s_vsmenu = 1;
    s_vs_mode = kVsFreeForAll;
    s_vs_p4on = 0;
    s_vs_goal_i = 1;
    draw(kPageMenu);
    const std::vector<Drawn> mm = of(kMmText);
    ASSERT_EQ(mm.size(), 2u);
    EXPECT_EQ(mm[0].text, "Versus");
    EXPECT_EQ(mm[1].text, "Start Match");
    const std::vector<Drawn> labels = of(kLabel);
    ASSERT_EQ(labels.size(), 8u);
    // Eight rows take a pitch of 33 so that the last one lies at 381. A pitch of 38, which the
    // seven-row list keeps, would put an eighth row at 416.
    for (int k = 0; k < 8; k++) EXPECT_EQ(labels[k].y, 150 + 33 * k);
    std::vector<std::string> values;
    for (const Drawn& d : of(kValue))
        if (d.x == 234) values.push_back(d.text);
    ASSERT_EQ(values.size(), 8u);
    EXPECT_EQ(values[0], "Free-for-all");
    EXPECT_EQ(values[4], "-") << "player 4 does not play";
    EXPECT_EQ(values[5], "No (three players)");
    EXPECT_EQ(values[7], "First to 5");
    // Troll Battle: player 4 plays only while player 3 does.
    s_vs_mode = kVsTrollBattle;
    // Player 4's own setting is on, but player 3's is off, so row 4 must show "-" and not a yes.
    s_vs_tp3 = 0, s_vs_tp4 = 1;
    draw(kPageMenu);
    values.clear();
    for (const Drawn& d : of(kValue))
        if (d.x == 234) values.push_back(d.text);
    ASSERT_EQ(values.size(), 7u);
    EXPECT_EQ(values[3], "No");
    EXPECT_EQ(values[4], "-");
    EXPECT_EQ(of(kLabel)[1].y, 150 + 38) << "the other lists' pitch";
}

TEST_F(OptionDraw, TheOnlineMenuShowsTheLobbysStatusButtonsAndRows) {
    s_netmenu = 1;
    draw(kPageMenu);
    const Drawn* status = text("Host Game, or set the host's address and Join Game");
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->x, 24);
    EXPECT_EQ(status->y, 124);
    EXPECT_EQ(status->w, 600);
    EXPECT_EQ(of(kMmText)[0].text, "Online");
    const std::vector<Drawn> labels = of(kLabel);
    ASSERT_EQ(labels.size(), 8u);
    EXPECT_EQ(labels[0].text, "Mode:");
    EXPECT_EQ(labels[7].text, "Online Options");
    EXPECT_EQ(labels[7].y, 150 + 33 * 7);
    const Drawn* value = text("Co-op");
    // The menu's title is "Online", so this text can only be the value of the Mode row; its y of
    // 150 is that of the first row.
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->y, 150);
}

TEST_F(OptionDraw, TheMainMenusRequestsOpenTheirMenusOnce) {
    const struct {
        int* request;
        int netmenu, vsmenu;
        const char* line;
        int heroes_checks;
    } cases[] = {
        {&mk_coop_screen_req, 0, 0, "[COOPMENU] the Co-op menu opened\n", 0},
        {&mk_vs_screen_req, 0, 1, "[VSMENU] the Versus menu opened\n", 0},
        {&mk_net_screen_req, 1, 0, "[NETMENU] the Online menu opened\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        net_reset_for_tests();
        // Values other than 0, so that the checks below show the opened menu starting at its first
        // button with its rows scrolled to the top.
        s_sel = 3, s_cm_rtop = 2;
        draw(kPageHub);
        *c.request = 1;
        LogLines log;
        // Called directly, because draw() would set s_page itself and hide whether the request
        // did.
        mk_opt_draw(0x00300000);
        EXPECT_TRUE(log.has(c.line)) << log.text();
        EXPECT_EQ(*c.request, 0);
        EXPECT_EQ(s_page, kPageMenu);
        EXPECT_EQ(s_netmenu, c.netmenu);
        EXPECT_EQ(s_vsmenu, c.vsmenu);
        EXPECT_EQ(s_sel, 0);
        EXPECT_EQ(s_cm_rtop, 0);
        // The heroes check (the extra heroes are not on here: it asks to start again).
        EXPECT_EQ(log.has("[NET] the Online menu: the Extra heroes mod turned on -- the game starts again with it\n"),
                  c.heroes_checks == 1)
            << log.text();
    }
}

TEST_F(OptionDraw, PagesStartAtTheHubAfterMoreThanThreeFramesWithoutADraw) {
    draw(kPageDisplay);
    const struct {
        uint32_t frames_later;
        int page;
    } cases[] = {{3, kPageDisplay}, {4, kPageHub}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames_later);
        s_page = kPageDisplay;
        s_hub_sel = 2;
        s_on_back = 1;
        front_end::s_exit_frames = 5;
        // Counted from the last drawn frame. A gap of 3 keeps the page and its state; a gap of 4
        // is taken as a new visit, which opens the hub with its selection and s_exit_frames at 0.
        front_end::s_frames = front_end::s_drawn_frame + c.frames_later;
        drawn_.clear();
        mk_opt_draw(0x00300000);
        EXPECT_EQ(s_page, c.page);
        EXPECT_EQ(s_hub_sel, c.page == kPageHub ? 0 : 2);
        EXPECT_EQ(front_end::s_exit_frames, c.page == kPageHub ? 0 : 5);
        EXPECT_EQ(front_end::s_drawn_frame, front_end::s_frames);
    }
}

TEST_F(OptionDraw, TheGamesOwnPageAndTheSwitchLeaveTheDrawToTheGame) {
    draw(kPageHub);
    // The return value 0 tells the caller to draw the game's own page. s_drawn stays set, so
    // coming back from that page is not taken for a first draw.
    EXPECT_EQ(draw(kPageGame), 0);
    EXPECT_TRUE(drawn_.empty());
    EXPECT_NE(front_end::s_drawn, 0u) << "the pages count as shown";
    set_switch("MK_NOOPTPAGES", "1");
    EXPECT_EQ(draw(kPageDisplay), 0);
    // The switch also moves s_page to the game's page, so the state agrees with what is on the
    // screen.
    EXPECT_EQ(s_page, kPageGame);
    EXPECT_TRUE(drawn_.empty());
}

// Page 5's still: the game's background record and texture planted in the
// contiguous window, which the address queries know.
class MenuStill : public OptionDraw {
protected:
    void SetUp() override {
        OptionDraw::SetUp();
        layout_ = std::make_unique<KnownGuestLayout>();
        texture_ = xbox_ContiguousAlloc(0x1000, 4096);
        record_ = xbox_ContiguousAlloc(64, 16);
        plant();
    }
    // The front end is reset first, while the planted memory and the layout it was working with
    // still exist. The memory is then freed before the layout goes.
    void TearDown() override {
        front_end_reset_for_tests();
        xbox_ContiguousFree(texture_);
        xbox_ContiguousFree(record_);
        layout_.reset();
        OptionDraw::TearDown();
    }
    // Fills the texture's first 32 words and the record's 8 words with numbered values, so that a
    // copied word can be matched to its index. The words with a meaning go on top: width and
    // height at +4 and +8, the format at +56, and the texture's address at +16 of the record.
    // Calling it again repairs whatever a case has changed.
    void plant() const {
        for (uint32_t i = 0; i < 32; i++) wr32(texture_ + 4 * i, 0x1000 + i);
        wr32(texture_ + 4, 512);
        wr32(texture_ + 8, 256);
        wr32(texture_ + 56, 0x12345678);
        for (uint32_t i = 0; i < 8; i++) wr32(record_ + 4 * i, 0x2000 + i);
        wr32(record_ + 16, texture_);
        wr32(kPictureBase, record_);
    }
    uint32_t texture_ = 0, record_ = 0;
    std::unique_ptr<KnownGuestLayout> layout_;
};

TEST_F(MenuStill, TheVersusPictureBecomesTheMenusBackground) {
    write_bytes(program() / "versus" / "menu_bg.bmp", bmp_file(1, 1, {0x00C86432u}, 24));
    s_vsmenu = 1;
    LogLines log;
    draw(kPageMenu);
    ASSERT_TRUE(log.has("[COOPMENU] background: the three trackers (stills3 key 2)")) << log.text();
    ASSERT_FALSE(drawn_.empty());
    const Drawn& background = drawn_.front();
    EXPECT_EQ(background.from, kBackground);
    EXPECT_NE(background.at, kBackground) << "a copy";
    // Copied out by value because `background` refers into drawn_, which the second draw() below
    // clears.
    const uint32_t ours = background.picture;
    ASSERT_NE(ours, record_);
    // The copied record must match the game's word for word except word 4, the texture's address,
    // which has to lead to the new texture.
    for (uint32_t i = 0; i < 8; i++)
        if (i != 4) { EXPECT_EQ(rd32(ours + 4 * i), 0x2000 + i) << i; }
    const uint32_t tex = rd32(ours + 16);
    ASSERT_GE(tex, 0x80000000u);
    EXPECT_EQ(tex % 4096, 0u);
    EXPECT_EQ(rd32(tex + 4), 512u);
    EXPECT_EQ(rd32(tex + 56), 0x12340678u) << "bits 8 to 15 the swizzled 32-bit format";
    EXPECT_EQ(rd32(tex + 60), 0u);
    // The pixels start 128 bytes after the texture's header, and the word at +48 holds their
    // address without the window's high bits. A texture at 0x80123000 would give 0x00123080.
    EXPECT_EQ(rd32(tex + 48), (tex + 128) & 0x3FFFFFFu);
    std::vector<uint32_t> want(512 * 256);
    ASSERT_EQ(mk_vs_image_pixels("menu_bg.bmp", want.data(), 0.55f), 1);
    EXPECT_EQ(rd32(tex + 128), want[0]);
    // The first and the last pixel are the two whose place is the same in row order and in
    // swizzled order, so they can be compared without reordering. The last lies at 128 + 4 *
    // 131071.
    EXPECT_EQ(rd32(tex + 128 + 4 * (512 * 256 - 1)), want.back());
    char line[160];
    // The format changes only in its second byte, 56 to 06; the other bytes are kept from the
    // game's texture.
    std::snprintf(line, sizeof line, "texture %08X, format 12345678 -> 12340678\n", ours);
    EXPECT_TRUE(log.has(line)) << log.text();
    // Made once: the next frame draws the same copy.
    draw(kPageMenu);
    EXPECT_EQ(drawn_.front().picture, ours);
}

TEST_F(MenuStill, WithoutAPictureTheStillFailsOnceAndTheGamesBackgroundStays) {
    // No picture is written here, so making the still fails. Both frames are logged together to
    // show that the failure is remembered and not tried again in the second one.
    LogLines log;
    draw(kPageMenu);
    draw(kPageMenu);
    const std::string& t = log.text();
    const std::string line = "[COOPMENU] background: the still could not be made, the Options one stays\n";
    const size_t at = t.find(line);
    ASSERT_NE(at, std::string::npos) << t;
    EXPECT_EQ(t.find(line, at + 1), std::string::npos) << "tried once";
    EXPECT_EQ(drawn_.front().at, kBackground);
}

TEST_F(MenuStill, TheDiagnosticsShowTheBackgroundAndTheTemplatesOnce) {
    set_switch("MK_COOP_BGLOG", "1");
    set_switch("MK_COOP_ELLOG", "1");
    LogLines log;
    draw(kPageMenu);
    draw(kPageMenu);
    const std::string& t = log.text();
    char record[64];
    std::snprintf(record, sizeof record, "\n[COOPBG] +B8 %08X: 0:00002000 4:00002001", record_);
    // The planted template can be read back in this line: its tag at offset 0, the cleared word at
    // 4 and the x of 7 at 8.
    EXPECT_NE(t.find("[COOPBG] element: 0:004338B8 4:00000000 8:00000007"), std::string::npos) << t;
    EXPECT_NE(t.find(record), std::string::npos) << t;
    // The first and the last place found are the same only if the text occurs once. Both would
    // also agree if it did not occur, which the check on the longer text above rules out.
    EXPECT_EQ(t.find("[COOPBG] element:"), t.rfind("[COOPBG] element:")) << "once";
    for (const char* e : {"[COOPEL] 00434FEC: 00434FEC 00000000 00000007 ", "[COOPEL] 00433EBC:", "[COOPEL] 00433F98:",
                          "[COOPEL] 00432E08:"}) {
        EXPECT_NE(t.find(e), std::string::npos) << e;
        EXPECT_EQ(t.find(e), t.rfind(e)) << e;
    }
}

TEST_F(MenuStill, OnlyA512By256TextureInTheWindowIsTakenAndTheSwitchKeepsTheOldOne) {
    // The picture is there for every case, so a background left unchanged comes from the case's
    // own change and not from a picture that could not be read.
    write_bytes(program() / "versus" / "menu_bg.bmp", bmp_file(1, 1, {0x00C86432u}, 24));
    const struct {
        const char* name;
        std::function<void(uint32_t, uint32_t)> plant;
    } cases[] = {
        {"a record below the window", [](uint32_t, uint32_t) { wr32(kPictureBase, 0x00200000); }},
        {"a texture below the window", [](uint32_t rec, uint32_t) { wr32(rec + 16, 0x00200000); }},
        {"511 wide", [](uint32_t, uint32_t tex) { wr32(tex + 4, 511); }},
        {"257 high", [](uint32_t, uint32_t tex) { wr32(tex + 8, 257); }},
        {"MK_COOP_OLDBG", [this](uint32_t, uint32_t) { set_switch("MK_COOP_OLDBG", "1"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The still is tried once and its outcome kept, so without this reset the later cases
        // would only see the first one's result. The record is then planted whole before the case
        // spoils one thing in it.
        front_end_reset_for_tests();
        plant();
        s_vsmenu = 1;
        c.plant(record_, texture_);
        LogLines log;
        draw(kPageMenu);
        // The prefix is shared by the lines for success and failure, so its absence shows that
        // making the still was not even tried.
        EXPECT_FALSE(log.has("[COOPMENU] background:")) << log.text();
        EXPECT_EQ(drawn_.front().at, kBackground);
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
