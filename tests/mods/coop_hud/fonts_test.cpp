// The co-op HUD's bitmap font: the strip and panel painters (glyph shapes,
// scale, advance, clipping at every edge), the translated down word, the
// name a hero gives a special move, the popup override that gives the name
// popup to the player whose move opened it, and the test entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "coop_hud_test.h"
#include "guest/app/hud.h"
#include "guest/app/menu_element.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/painted_text.h"
#include "mods/coop/pictures.h"
#include "mods/coop_hud/fonts.h"
#include "mods/coop_hud/hud_model.h"
#include "mods/menus/lang_pack_test.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

// Paints text into pixel buffers or runs the guest's popup entry, then compares the outcome with
// shapes, pixel counts and texts worked out here. The strip painter is handed its buffer, so its
// tests pass a GuardedStrip; the panel painter writes to a shared picture that its fixture must
// open with coop_pic_draw first. The name tests plant name ids and texts in guest memory, answer
// three guest functions with fakes, and call the popup between mk_coop_enter_ctx and mk_coop_leave
// when the move is to count as player 2's. Their results are read from globals that outlive a
// call, so several tests preset them.
constexpr uint32_t kInk = 0xFF12AB34u, kGuard = 0x5EEDF00Du;
constexpr int kW = 280, kH = 68, kGuardWords = 64;

// A strip picture with guard words on both sides.
struct GuardedStrip {
    // Everything starts as guard words and the constructor then zeroes the middle, so a write
    // before the first or past the last pixel changes a guard. A write past a row's right edge
    // lands in the next row instead, which the guards can't show; the ink counts and text_painted
    // catch that.
    std::vector<uint32_t> words = std::vector<uint32_t>(kGuardWords + kW * kH + kGuardWords, kGuard);
    GuardedStrip() { std::fill_n(pixels(), kW * kH, 0u); }
    uint32_t* pixels() { return words.data() + kGuardWords; }
    std::vector<uint32_t> picture() { return {pixels(), pixels() + kW * kH}; }
    // Looks at 64 words on either side, so a stray write further out than that goes unseen here.
    bool guards_kept() const {
        for (int i = 0; i < kGuardWords; i++)
            if (words[i] != kGuard || words[kGuardWords + kW * kH + i] != kGuard) return false;
        return true;
    }
    // Counts exact matches of kInk; neither the zero background nor a guard word equals it.
    int ink() { return static_cast<int>(std::count(pixels(), pixels() + kW * kH, kInk)); }
    bool row_inked(int y) { return std::count(pixels() + y * kW, pixels() + (y + 1) * kW, kInk) > 0; }
    // Goes column by column, so the first hit is the leftmost inked column in rows from_row to
    // to_row, both included; -1 means no ink there.
    int column_first(int from_row, int to_row) {
        for (int x = 0; x < kW; x++)
            for (int y = from_row; y <= to_row; y++)
                if (pixels()[y * kW + x] == kInk) return x;
        return -1;
    }
};

// Set pixels of a glyph's rows.
int bits(const uint8_t* glyph) {
    // Byte 0 of a glyph is its character and bytes 1 to 7 are its rows, five bits wide. At scale s
    // each set bit becomes s x s pixels, so a glyph with 14 set bits inks 56 pixels at scale 2, as
    // long as s is at most 6 and nothing is clipped.
    int n = 0;
    for (int r = 1; r <= 7; r++) n += __builtin_popcount(glyph[r] & 0x1F);
    return n;
}

// --- the painters ---------------------------------------------------------------------

TEST(CoopFontTables, TheShapesAndTheirOrder) {
    // A glyph is found by its place in these strings: 'G' is entry 6 of the strip font and ':'
    // entry 22 of the panel font, which the row checks below rely on. A glyph inserted in the
    // middle moves both.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&coop_px_font[0][0]), 1), "A");
    std::string px, hud;
    for (const auto& g : coop_px_font) px += static_cast<char>(g[0]);
    for (const auto& g : coop_font) hud += static_cast<char>(g[0]);
    EXPECT_EQ(px, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/");
    EXPECT_EQ(hud, "0123456789ADEILNOPRSWY:/");
    const uint8_t g_rows[7] = {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}, colon[7] = {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0};
    EXPECT_EQ(std::vector<uint8_t>(coop_px_font[6] + 1, coop_px_font[6] + 8), std::vector<uint8_t>(g_rows, g_rows + 7));
    EXPECT_EQ(std::vector<uint8_t>(coop_font[22] + 1, coop_font[22] + 8), std::vector<uint8_t>(colon, colon + 7));
    for (const auto& h : coop_font) {
        const uint8_t* p = font_glyph(false, static_cast<char>(h[0]));
        // The colon is in the panel font's list but not in the strip font's, so there is no strip
        // shape to compare it with.
        if (h[0] == ':') continue;
        ASSERT_NE(p, nullptr) << h[0];
        EXPECT_EQ(std::vector<uint8_t>(h, h + 8), std::vector<uint8_t>(p, p + 8)) << "the same shape: " << h[0];
    }
}

TEST(CoopPxText, EachGlyphItsShapeAtItsScale) {
    // The lower-case "a" must paint the shape of 'A'. "W0" at scale 5 puts its second glyph 30
    // columns on, as the advance is six columns times the scale: five for the glyph and one for
    // the gap.
    struct Case {
        const char* text;
        int x, y, scale;
    } cases[] = {{"A", 10, 4, 1}, {"a", 10, 4, 2}, {"Z9/", 3, 0, 2}, {"M", 100, 20, 3}, {"W0", 0, 10, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GuardedStrip s;
        coop_px_text(s.pixels(), c.x, c.y, c.text, c.scale, kInk);
        EXPECT_TRUE(text_painted(s.picture(), kW, kH, c.x, c.y, c.text, c.scale, kInk));
        // text_painted looks for the right shapes; the count of ink adds that no further pixel was
        // written elsewhere in the picture.
        int expected = 0;
        for (const char* p = c.text; *p; p++) expected += bits(font_glyph(false, *p)) * c.scale * c.scale;
        EXPECT_EQ(s.ink(), expected) << "nothing but the glyphs' pixels";
    }
}

TEST(CoopPxText, ABlockIsAtMostSixRowsHigh) {
    GuardedStrip s;
    // Bit 4 is the leftmost column, so 0x0E sets columns 1 to 3, which scale 7 widens to 7 to 27.
    // Glyph rows still start 7 apart, so a block fills picture rows 0 to 5, leaves row 6 empty,
    // and the next block begins at row 7. That is why the ink is 7 x 6 per bit, not 7 x 7.
    coop_px_text(s.pixels(), 0, 0, "I", 7, kInk);  // row 1 of 'I' is 0x0E: columns 7 to 27
    EXPECT_TRUE(s.row_inked(5));
    EXPECT_FALSE(s.row_inked(6)) << "the seventh row of the block stays";
    EXPECT_TRUE(s.row_inked(7));
    EXPECT_EQ(s.ink(), bits(font_glyph(false, 'I')) * 7 * 6);
}

TEST(CoopPxText, OtherCharactersOnlyAdvance) {
    GuardedStrip s;
    coop_px_text(s.pixels(), 0, 0, "? :-a", 1, kInk);
    // Four characters without a glyph advance 6 columns each at scale 1, which puts the 'A' at
    // column 24.
    EXPECT_EQ(s.column_first(0, 6), 24) << "the 'a' in the fifth place";
    EXPECT_EQ(s.ink(), bits(font_glyph(false, 'A')));
}

TEST(CoopPxText, TheRightAndLeftEdges) {
    GuardedStrip right;
    // A glyph is 10 columns wide at scale 2, so the first 'M' covers 270 to 279 and just fits the
    // 280 columns; the second would start at 282.
    coop_px_text(right.pixels(), 270, 0, "MM", 2, kInk);
    EXPECT_EQ(right.ink(), bits(font_glyph(false, 'M')) * 4) << "the first glyph whole, nothing after";
    EXPECT_TRUE(text_painted(right.picture(), kW, kH, 270, 0, "M", 2, kInk));
    EXPECT_EQ(right.pixels()[279], kInk) << "its right column at 279";
    EXPECT_TRUE(right.guards_kept());

    GuardedStrip left;
    // The 'W' covers columns -12 to -3 and is wholly outside, but its advance of 12 still counts
    // and brings the 'L' to column 0.
    coop_px_text(left.pixels(), -12, 0, "WL", 2, kInk);
    EXPECT_EQ(left.ink(), bits(font_glyph(false, 'L')) * 4) << "the first character not seen";
    EXPECT_EQ(left.column_first(0, kH - 1), 0) << "the second starts at column 0";
    EXPECT_TRUE(left.guards_kept());
}

TEST(CoopPxText, RowsOutsideThePictureAreNotWritten) {
    // Seven glyph rows at scale 2 are 14 picture rows: from 60 they run to 73 and are cut at 67,
    // from -4 they run to 9, from 54 they just fit, and from -14 they end at -1, outside. At scale
    // 30 the blocks are six rows high and start 30 apart, so row 35 ends the second one.
    struct Case {
        int y, scale;
        int first_row, last_row;  // rows of the picture inked
    } cases[] = {{60, 2, 60, 67}, {-4, 2, 0, 9}, {54, 2, 54, 67}, {0, 30, 0, 35}, {68, 1, -1, -1}, {-14, 2, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        GuardedStrip s;
        coop_px_text(s.pixels(), 4, c.y, "B8", c.scale, kInk);
        EXPECT_TRUE(s.guards_kept());
        if (c.first_row < 0) {
            EXPECT_EQ(s.ink(), 0);
            continue;
        }
        EXPECT_TRUE(text_painted(s.picture(), kW, kH, 4, c.y, "B8", c.scale, kInk));
        EXPECT_TRUE(s.row_inked(c.first_row));
        EXPECT_TRUE(s.row_inked(c.last_row));
    }
    // Scale 0, a null text and a null picture must each return without painting; the last of them
    // is checked by the call coming back at all.
    GuardedStrip none;
    coop_px_text(none.pixels(), 0, 0, "A", 0, kInk);
    coop_px_text(none.pixels(), 0, 0, nullptr, 2, kInk);
    coop_px_text(nullptr, 0, 0, "A", 2, kInk);
    EXPECT_EQ(none.ink(), 0);
}

class CoopHudTextPainter : public CoopHudTest {
protected:
    void SetUp() override {
        CoopHudTest::SetUp();
        // Opens the panel's picture for drawing. coop_hud_text takes no buffer and paints into
        // this one, so without the call there would be nothing for the tests to read.
        pixels_ = coop_pic_draw(coop_hud_px);
    }
    std::vector<uint32_t> picture() const { return {pixels_, pixels_ + kCoopHudPxW * kCoopHudPxH}; }
    int ink() const { return static_cast<int>(std::count(pixels_, pixels_ + kCoopHudPxW * kCoopHudPxH, kInk)); }
    // Borrowed from the picture module, not owned. It is the buffer being drawn, so after a
    // publish the picture has to be read through coop_pic_take instead.
    uint32_t* pixels_ = nullptr;
};

TEST_F(CoopHudTextPainter, PlayerTwoSevenGlyphsTheSpaceAdvancingTwelve) {
    coop_hud_text(10, 8, "PLAYER 2", kInk);
    EXPECT_TRUE(text_painted(picture(), kCoopHudPxW, kCoopHudPxH, 10, 8, "PLAYER 2", 2, kInk, true));
    // The space is left out of this count because the panel font has no glyph for it. The factor 4
    // is the fixed scale of 2, squared.
    int expected = 0;
    for (const char* p = "PLAYER2"; *p; p++) expected += bits(font_glyph(true, *p)) * 4;
    EXPECT_EQ(ink(), expected);
    // The '2' at 10 + 7 x 12 = 94: its top row 0x0E from column 96.
    EXPECT_EQ(pixels_[8 * kCoopHudPxW + 95], 0u);
    EXPECT_EQ(pixels_[8 * kCoopHudPxW + 96], kInk);
    EXPECT_EQ(pixels_[8 * kCoopHudPxW + 101], kInk);
    EXPECT_EQ(pixels_[8 * kCoopHudPxW + 102], 0u);
}

TEST_F(CoopHudTextPainter, OnlyThePanelFontIsDrawn) {
    // 'B', 'C' and 'K' are missing from the panel font, while 'A' and 'D' are in it: unlike the
    // strip painter, this one doesn't turn lower case into capitals.
    coop_hud_text(0, 0, "BCadK", kInk);
    EXPECT_EQ(ink(), 0) << "letters outside the panel font and lower case only advance";
    coop_hud_text(0, 0, "b:", kInk);
    EXPECT_TRUE(text_painted(picture(), kCoopHudPxW, kCoopHudPxH, 12, 0, ":", 2, kInk, true));
}

TEST_F(CoopHudTextPainter, ClippedAtEveryEdge) {
    coop_hud_text(315, 72, "88", kInk);  // rows 72 to 85, columns 315 to 338
    EXPECT_TRUE(text_painted(picture(), kCoopHudPxW, kCoopHudPxH, 315, 72, "88", 2, kInk, true));
    // Counts the ink in the corner where the text belongs. If a pixel past the right edge wrapped
    // to the start of the next row, the whole picture would hold more ink than this corner.
    int inside = 0;
    for (int y = 72; y < kCoopHudPxH; y++)
        for (int x = 315; x < kCoopHudPxW; x++) inside += pixels_[y * kCoopHudPxW + x] == kInk;
    EXPECT_EQ(ink(), inside) << "rows 72 to 79 of the first glyph";
    EXPECT_GT(inside, 0);
    // Cleared so that the ink of the first text doesn't enter the count for the top-left corner.
    std::fill_n(pixels_, kCoopHudPxW * kCoopHudPxH, 0u);
    // At scale 2 the glyph covers columns -6 to 3 and rows -10 to 3, so just a 4 x 4 corner can
    // show. The three texts after it lie one step beyond the bottom, right and top edges and must
    // add nothing.
    coop_hud_text(-6, -10, "0", kInk);
    EXPECT_TRUE(text_painted(picture(), kCoopHudPxW, kCoopHudPxH, -6, -10, "0", 2, kInk, true));
    coop_hud_text(0, 80, "0", kInk);
    coop_hud_text(320, 0, "0", kInk);
    coop_hud_text(0, -14, "0", kInk);
    int corner = 0;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) corner += pixels_[y * kCoopHudPxW + x] == kInk;
    EXPECT_EQ(ink(), corner) << "nothing from the texts outside";
}

TEST_F(CoopHudTextPainter, NothingWhileThePanelIsNotBeingRedrawn) {
    // Publishing ends the drawing, so the text that follows has no open picture. Taking the
    // published one then shows that it wasn't written to after being handed over.
    coop_pic_publish(coop_hud_px, 1);
    coop_hud_text(0, 0, "0", kInk);
    uint32_t version = 0;
    const uint32_t* shown = coop_pic_take(coop_hud_px, &version);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(std::count(shown, shown + kCoopHudPxW * kCoopHudPxH, kInk), 0);
}

// --- the down word ----------------------------------------------------------------------

TEST_F(CoopHudTest, TheDownWordInTheFontsLetters) {
    // One letter may become two, as ß gives SS. Full stops are dropped, while spaces, '-' and '!'
    // stay. A digit, '_' or unknown character makes the whole word empty, unless it comes after
    // the 20th letter, where the walk has already ended. With 19 letters before it, ß adds one S
    // and the second is cut.
    struct Case {
        const char* translation;
        const char* word;
    } cases[] = {
        {nullptr, "DOWN"},
        {"down", "DOWN"},
        {"BeSiEgT", "BESIEGT"},
        {"\xC3\x89TOURDI", "ETOURDI"},                              // É
        {"stra\xC3\x9F" "e", "STRASSE"},                            // ß
        {"\xC3\xBE\xC3\x90\xC3\x86\xC3\xB8\xC5\x82\xC4\x91\xC4\xB0", "THDAEOLDI"},  // þ Ð Æ ø ł đ İ
        {"\xC5\xB7", "Y"},                                         // ŷ, the table's last
        {"k.o. - ok!", "KO - OK!"},
        {"down2", ""},
        {"a_b", ""},
        {"\xE2\x82\xAC", ""},  // € is no letter of the table
        {"AB\xC3", ""},        // a sequence cut by the text's end
        {"ABCDEFGHIJKLMNOPQRSTUVWXY", "ABCDEFGHIJKLMNOPQRST"},
        {"ABCDEFGHIJKLMNOPQRST1", "ABCDEFGHIJKLMNOPQRST"},  // the walk ends at 20
        {"ABCDEFGHIJKLMNOPQRS\xC3\x9F", "ABCDEFGHIJKLMNOPQRSS"},
        {"", ""},
    };
    PlantedPack lang;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // A null translation plants a pack without the line, so the word falls back to DOWN; an
        // empty translation is a line of its own and gives an empty word.
        if (c.translation) lang.text({std::string("L:DOWN\t") + c.translation});
        else lang.text({});
        EXPECT_STREQ(coop_px_word(), c.word);
    }
}

TEST_F(CoopHudTest, AWordStaysForThreeFurtherCalls) {
    PlantedPack lang;
    lang.text({"L:DOWN\tone"});
    const char* first = coop_px_word();
    lang.text({"L:DOWN\ttwo"});
    const char* second = coop_px_word();
    // The returned pointers go round four buffers, and these two calls use up the third and
    // fourth. Both texts are compared before the fifth call, since that one writes TWO over the
    // buffer `first` points to.
    coop_px_word();
    coop_px_word();
    EXPECT_STREQ(first, "ONE");
    EXPECT_STREQ(second, "TWO");
    EXPECT_NE(first, second);
    EXPECT_EQ(coop_px_word(), first) << "the fifth call takes the first buffer again";
}

// --- names of special moves -------------------------------------------------------------

class CoopMoveNames : public CoopHudTest {
protected:
    // The popup's text lives in the text field of gauge item 15; the tests clear it to make the
    // next popup's text count as new.
    static constexpr uint32_t kPopupText = HudModel::gauge_item(15) + app::MenuElement::kText;
    static constexpr uint32_t kNameIds = app::Hud::kMovePopup;  // 16 bytes a move, a column per hero
    static constexpr uint32_t kTextBase = 0x00310000;
    void SetUp() override {
        CoopHudTest::SetUp();
        // The -4 and the column + 1 cancel out, so column 0 of a move sits at kNameIds + 16 *
        // move. Move 27, column 1 gets id 0x700 + 0x1B0 + 1 = 0x8B1. Ids are planted well beyond
        // moves 27 to 35, so a move outside that range isn't passed over for want of an id.
        for (uint32_t move = 20; move <= 40; move++)
            for (uint32_t column = 0; column < 3; column++) wr32(kNameIds - 4 + 16 * move + 4 * (column + 1), 0x700 + 16 * move + column);
        wr32(kNameIds - 4 + 16 * 27, 0xABCD);  // the word before the columns is no id
        wrf(app::Hud::kMovePopupTime, 2.75f);
        texts_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        // Texts of neighbouring ids are 4 bytes apart, just two UTF-16 units, so they overlap.
        // Plant one name at a time: a lookup in the next column then reads the same text from its
        // third letter and fails the comparison.
        texts_->body([](const FakeCall& c) { g_eax = kTextBase + 4 * c.arg(0); });
        hero_ = std::make_unique<FakeFn>(0x000D2310, 0);
        // Makes the game's own body take column 0, the column of hero 1, whichever hero player 2
        // has picked.
        hero_->returns_eax(1);
        owns_ = std::make_unique<FakeFn>(0x0009CAB0, 4);
        // The low byte is 1 and the upper bytes are set, so code comparing the whole of eax with 1
        // would get a different result from code reading the byte.
        owns_->returns_eax(0xFFFFFF01u);
        mk_coop_p2_char_now = nullptr;
    }
    void TearDown() override {
        // The fakes go before the base fixture takes down the guest state they are hooked into.
        owns_.reset();
        hero_.reset();
        texts_.reset();
        mk_coop_p2_char_now = nullptr;
        CoopHudTest::TearDown();
    }
    // The game's text of a move's name for hero column k (0 to 2).
    static uint32_t name_of(uint32_t move, uint32_t k) { return kTextBase + 4 * (0x700 + 16 * move + k); }
    // Goes through the guest address, so the co-op override runs as well as the game's own body.
    static void popup(uint32_t move) { GuestCall(0x000CCB30).args({move}).pops(0).result(Result::None).run(); }
    // A UTF-16 text with its zero at `at`, and the text at `at` (low bytes).
    static void put_text(uint32_t at, const std::string& text) {
        // Runs one step past the last letter to write the closing zero.
        for (size_t i = 0; i <= text.size(); i++) wr16(at + 2 * static_cast<uint32_t>(i), i < text.size() ? text[i] : 0);
    }
    static std::string text_at(uint32_t at) {
        std::string s;
        // Address 0 reads as an empty text, and the limit of 300 units ends the loop when no zero
        // follows.
        for (uint32_t i = 0; at && i < 300 && rd16(at + 2 * i); i++) s.push_back(static_cast<char>(rd16(at + 2 * i)));
        return s;
    }
    std::unique_ptr<FakeFn> texts_, hero_, owns_;
};

TEST_F(CoopMoveNames, TheHerosColumnForMovesTwentySevenToThirtyFive) {
    // text: the move's text asked of the extra heroes (0 none); his: what the
    // answer reads ("" the game's text at `name` itself, no answer).
    struct Case {
        // Moves 27 to 35 take the hero's column: caldrin 0, ithvane 1, borrik 2. The column text
        // is enough even when `text` is 0. Moves 26 and 36 fall just outside and reword `text`
        // instead, which counts as an address from 0x10000 on, so 0xFFFF gives no answer. For mira
        // the table's text comes back unchanged and, outside the table, 0.
        const char* pick;
        uint32_t move, text;
        uint32_t name;  // the game's text of the column (0 none)
        const char* his;
    } cases[] = {
        {nullptr, 30, 0x00400000, 0, nullptr},
        {"caldrin", 27, 0x00400000, name_of(27, 0), "Caldrin's Gambit"},
        {"ithvane", 27, 0x00400000, name_of(27, 1), "Ithvane' Gambit"},
        {"borrik", 35, 0x00400000, name_of(35, 2), "Borrik's Gambit"},
        {"mira", 31, 0x00400000, name_of(31, 0), ""},
        {"borrik", 33, 0, name_of(33, 2), "Borrik's Gambit"},
        {"ithvane", 26, 0x00400000, 0, "Ithvane' Gambit"},  // outside: the popup text's wording
        {"ithvane", 36, 0x00400000, 0, "Ithvane' Gambit"},
        {"mira", 36, 0x00400000, 0, nullptr},
        {"ithvane", 36, 0xFFFF, 0, nullptr},
        {"ithvane", 36, 0x10000, 0, "Ithvane' Gambit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.pick ? c.pick : "none") << " " << c.move);
        mk_coop_p2_char_now = c.pick;
        // The game's texts: the column's (only there, so a text of another
        // column reads otherwise) and the popup's.
        vavodo_fill(kTextBase, 0, 0x10000);
        if (c.name) put_text(c.name, "Halvard's Gambit");
        if (c.text > 0xFFFF) put_text(c.text, "Halvard's Gambit");
        // The number of lookups is checked case by case, so earlier cases must not be counted.
        texts_->calls.clear();
        // Distinct values in the registers show any that is not put back. The lookup overwrites
        // g_eax with its answer, so coop_name_text has to save and restore it around the call.
        g_eax = 0xA1, g_ecx = 0xC1, g_edx = 0xD1, g_ebx = 0xB1, g_esi = 0x51, g_edi = 0xD2;
        const uint32_t esp = g_esp;
        const uint32_t got = coop_name_text(c.move, c.text);
        EXPECT_EQ(std::vector<uint32_t>({g_eax, g_ecx, g_edx, g_ebx, g_esi, g_edi, g_esp}),
                  std::vector<uint32_t>({0xA1, 0xC1, 0xD1, 0xB1, 0x51, 0xD2, esp}));
        if (!c.his) {
            EXPECT_EQ(got, 0u);
        } else if (!*c.his) {
            EXPECT_EQ(got, c.name) << "no answer: the column's own text";
        } else {
            EXPECT_EQ(text_at(got), c.his);
        }
        // The text lookup runs once for a picked hero's move inside the table and not at all
        // otherwise; the call must carry this ecx and this return address.
        const bool table = c.pick && c.move >= 27 && c.move <= 35;
        ASSERT_EQ(texts_->recorded().size(), table ? 1u : 0u);
        if (table) {
            EXPECT_EQ(texts_->recorded()[0].ecx, 0x003A7B44u);
            EXPECT_EQ(texts_->recorded()[0].ra, 0x000D19A2u);
        }
    }
}

TEST_F(CoopMoveNames, AMissingTextOfTheTableFallsBackToThePopupText) {
    mk_coop_p2_char_now = "caldrin";
    put_text(0x00430000, "Halvard's Judgment");
    // 0xFFFF is below 0x10000 and so no text address, which sends the move to the popup text
    // although 28 lies inside the table.
    texts_->body([](const FakeCall&) { g_eax = 0xFFFF; });
    EXPECT_EQ(text_at(coop_name_text(28, 0x00430000)), "Caldrin's Judgment");
}

TEST_F(CoopMoveNames, HisMoveMakesTheNameHisAndPlayerOnesTakesItBack) {
    set_coop_mode(3);
    const uint32_t p2 = plant_character({});
    take_by_hand(0, p2);
    mk_coop_p2_char_now = "ithvane";
    // Planted in ithvane's column 1, while the game's body shows column 0. The two differ on
    // purpose: the popup element keeps the game's text, and his own name is built from the other.
    put_text(name_of(29, 1), "Halvard's Gambit");
    now() = 80000;
    LogLines log;
    // The popup counts as player 2's because it is opened while this context is held; the later
    // popups in this test run after the leave and count as player 1's.
    ASSERT_NE(mk_coop_enter_ctx(), 0);
    ASSERT_EQ(coop_depth, 1);
    popup(29);
    mk_coop_leave();
    const uint32_t text = name_of(29, 0);  // the game's own body: hero 1's column
    EXPECT_EQ(rd32(kPopupText), text);
    EXPECT_EQ(coop_p2name_on, 1u);
    EXPECT_EQ(coop_p2name_txt, text);
    EXPECT_EQ(coop_p2name_id, 29u);
    EXPECT_EQ(coop_p2name_t, coop_now());
    EXPECT_EQ(text_at(coop_pxname_b), "Ithvane' Gambit") << "the name in his hero's column, his own";
    EXPECT_EQ(coop_nm_t0, text);
    EXPECT_EQ(coop_nm_f0, 2.75f);
    EXPECT_TRUE(log.has("[COOPHUD] player 2's special move 29's name: on his side\n")) << log.text();

    // The same popup again from player 1: no new text, his name stays.
    popup(29);
    EXPECT_EQ(coop_p2name_on, 1u);
    // Player 1's own move: a new text takes the popup back.
    popup(30);
    EXPECT_EQ(rd32(kPopupText), name_of(30, 0));
    EXPECT_EQ(coop_p2name_on, 0u);
    EXPECT_EQ(coop_p2name_txt, text) << "the rest as it was";
}

TEST_F(CoopMoveNames, TheSwitchesAndAMoveWithoutAPopup) {
    set_coop_mode(3);
    take_by_hand(0, plant_character({}));
    mk_coop_p2_char_now = "borrik";
    struct Case {
        const char* what;
        const char* no_move;
        const char* old_name;
        uint32_t move;
        uint32_t on, name;  // name 1: his own version of his column's text
    } cases[] = {
        {"his", nullptr, nullptr, 31, 1, 1},
        {"the game's own wording", nullptr, "1", 32, 1, 0},
        {"not taken as his", "1", nullptr, 33, 0, 0x77},
        {"no popup for move 20: nothing changes", nullptr, nullptr, 20, 1, 0x77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.no_move) set_switch("MK_COOP_NOP2POPMOVE", c.no_move);
        if (c.old_name) set_switch("MK_COOP_OLDPXNAME", c.old_name);
        // Both values are preset so that "unchanged" can be told from "written": 0x77 must survive
        // where no name is built, and the flag must drop from 1 to 0 when the move is not taken as
        // his.
        coop_p2name_on = 1;
        coop_pxname_b = 0x77;
        put_text(name_of(31, 2), "Halvard's Gambit");
        // Without this the previous case's text would still be there; cleared, the popup's text
        // counts as new in each case that opens one.
        wr32(kPopupText, 0);
        wrf(app::Hud::kMovePopupTimer, 2.75f);
        ASSERT_NE(mk_coop_enter_ctx(), 0);
        popup(c.move);
        mk_coop_leave();
        EXPECT_EQ(coop_p2name_on, c.on);
        if (c.name == 1) {
            EXPECT_EQ(text_at(coop_pxname_b), "Borrik's Gambit") << "his column's name, his own";
        } else {
            EXPECT_EQ(coop_pxname_b, c.name);
        }
        // The switches are cleared here because the next case sets only those it names.
        set_switch("MK_COOP_NOP2POPMOVE", nullptr);
        set_switch("MK_COOP_OLDPXNAME", nullptr);
    }
}

TEST_F(CoopMoveNames, TwentyNoticesAPlayer) {
    set_coop_mode(3);
    take_by_hand(0, plant_character({}));
    LogLines log;
    ASSERT_NE(mk_coop_enter_ctx(), 0);
    for (int i = 0; i < 22; i++) {
        // The text is cleared each time so that each of the 22 popups is a new one. Only the
        // notices stop at 20: the name is still given to player 2 afterwards.
        wr32(kPopupText, 0);
        popup(27 + i % 9);
    }
    mk_coop_leave();
    EXPECT_EQ(count_of(log.text(), "[COOPHUD] player 2's special move "), 20u);
    EXPECT_EQ(coop_p2name_on, 1u);
}

TEST_F(CoopMoveNames, TheTestEntry) {
    mk_coop_p2_char_now = "borrik";
    const uint32_t name = name_of(0x1C, 2);
    // U+0146 has the low byte 0x46, which is 'F', so both text_at and the log line read "HammerF
    // fall". The text holds no hero's name, so his version has the same words.
    const char16_t units[] = u"Hammer\u0146 fall";
    // The array's size includes the closing zero, so the loop plants that too.
    for (uint32_t i = 0; i < sizeof units / 2; i++) wr16(name + 2 * i, static_cast<uint16_t>(units[i]));
    now() = 91000;
    LogLines log;
    const uint32_t his = coop_test_name(0x1C);
    EXPECT_EQ(text_at(his), "HammerF fall") << "his version of his column's text";
    EXPECT_EQ(coop_p2name_id, 0x1Cu);
    // The test entry opens no real popup and records 0x10000 as the popup's text.
    EXPECT_EQ(coop_p2name_txt, 0x10000u);
    EXPECT_EQ(coop_p2name_on, 1u);
    EXPECT_EQ(coop_p2name_t, coop_now());
    EXPECT_EQ(coop_pxname_b, his);
    EXPECT_TRUE(log.has("[COOPHUD] test: player 2 (borrik) move 1C: 'HammerF fall'\n")) << log.text();
}

TEST_F(CoopMoveNames, TheTestLineKeepsSixtyCharacters) {
    mk_coop_p2_char_now = nullptr;
    // With no hero picked there is no name to build, and the entry returns 0.
    EXPECT_EQ(coop_test_name(27), 0u);
    mk_coop_p2_char_now = "caldrin";
    const uint32_t name = name_of(27, 0);
    for (uint32_t i = 0; i < 70; i++) wr16(name + 2 * i, 'a' + i % 26);
    // 70 units of 2 bytes put the closing zero at offset 140. The expected log text stops after 60
    // letters, at 'h' (59 mod 26 = 7), with the quote right behind it.
    wr16(name + 140, 0);
    LogLines log;
    coop_test_name(27);
    std::string sixty;
    for (int i = 0; i < 60; i++) sixty += static_cast<char>('a' + i % 26);
    EXPECT_TRUE(log.has("move 1B: '" + sixty + "'\n")) << log.text();
}

}  // namespace VAVODO_TEST_FILE
