// The text overlay: the queue (formatting, grouping per font, its limits),
// the draw through the real debug fonts (glyph positions and colours seen
// through the draw recorder), the colour markup with its tables planted in a
// permuted order, the reset and set-up, and the small accessors.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core_recorders.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace vavodo_test::overlay;

// Scratch strings in guest memory: the format text, which each queued line overwrites, and a
// string for %s to point at.
const uint32_t kFormat = 0x00300000, kValueText = 0x00300800;
// The colour markup goes through two tables: the code character picks a byte from the first, and
// that byte picks a jump address from the second. The fifteen 4-byte addresses end exactly where
// the byte table begins (0xE44AC + 60 = 0xE44E8).
const uint32_t kCodeCases = 0xE44E8, kCaseTargets = 0xE44AC;
// Two different widths, so that the step over a blank can be told from the step over a glyph.
const uint32_t kCharWidth = 6, kBlankWidth = 5;

uint32_t font_at(uint32_t k) {
    return kFonts + kFontBytes * k;
}

// The real queue, draw and font code run here; only the render calls beneath them are faked or
// recorded. The fonts are planted directly instead of being built from a strip.
class DebugOverlay : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        render_reset_ = std::make_unique<FakeFn>(0x000E1DE0, 0);
        vertex_format_ = std::make_unique<FakeFn>(0x000E2000, 0);
        vertex_format_->args(1);
        shader_ = std::make_unique<FakeFn>(0x00119260, 4);
        texture_ = std::make_unique<FakeFn>(0x00117AD0, 8);
        fill_ = std::make_unique<FakeFn>(0x00115240, 4);
        states_ = std::make_unique<StateRecorder>();
        draws_ = std::make_unique<DrawRecorder>();
        // Fonts 0 and 1 built (10 pixels high), font 2 never built.
        for (uint32_t k = 0; k < 3; k++) {
            const uint32_t f = font_at(k);
            wr32(f, 10);
            // A different texture word for each font lets a test see from the recorded texture
            // calls which font was prepared, and in what order.
            wr32(f + 5140, 0x00A00000 + k);
            // The draw skips lines of a font whose loaded byte is 0, which is what font 2 is for.
            wr8(f + kFontLoaded, k < 2 ? 1 : 0);
            for (uint32_t c = 0; c < 256; c++) wr16(f + 20 + 20 * c + 16, static_cast<uint16_t>(kCharWidth));
            wr16(f + 20 + 20 * ' ' + 16, static_cast<uint16_t>(kBlankWidth));
        }
        // Starts each test with an empty queue, white text and font 1 as the current font.
        GuestCall(0x000E45C0).pops(0).result(Result::None).run();
    }

    // Queues `text` (as the format, with optional values) in the current font.
    void queue(uint32_t x, uint32_t y, const std::string& text, std::vector<uint32_t> values = {}) {
        // The text goes through the guest's formatting, so a percent sign in it acts as a
        // directive.
        ImagePlanter().cstr(kFormat, text);
        std::vector<uint32_t> args{x, y, kFormat};
        args.insert(args.end(), values.begin(), values.end());
        g_ebx = 0x0B0B0B0B;
        GuestCall call(0x000E4600);
        // The argument list must be spelled out for each count, so this helper passes two values
        // at most; further ones would be dropped.
        switch (args.size()) {
        case 3: call.args({args[0], args[1], args[2]}); break;
        case 4: call.args({args[0], args[1], args[2], args[3]}); break;
        default: call.args({args[0], args[1], args[2], args[3], args[4]}); break;
        }
        call.pops(0).result(Result::None).run();
    }

    // The call answers with the index it was given, so each selection is checked on the way.
    void select_font(uint32_t k) {
        EXPECT_EQ(GuestCall(0x000E41F0).args({k}).pops(0).result(Result::Eax).run().eax, k);
    }

    void draw() {
        // Dropping the earlier quads makes glyphs() describe this draw alone. Calls recorded by
        // the other fakes keep adding up.
        draws_->draws.clear();
        EXPECT_EQ(GuestCall(0x000E4270).pops(0).result(Result::Eax).run().eax, 0u);
    }

    // (x, y, colour) of each glyph drawn.
    struct Glyph {
        float x, y;
        uint32_t colour;
        // Lets whole vectors of glyphs be compared at once.
        bool operator==(const Glyph&) const = default;
    };
    // One recorded draw is one glyph, and vertex 0 is its left top corner.
    std::vector<Glyph> glyphs() const {
        std::vector<Glyph> out;
        for (const RecordedDraw& d : draws_->draws) out.push_back({d.vertices[0].x, d.vertices[0].y, d.vertices[0].colour});
        return out;
    }

    std::unique_ptr<FakeFn> render_reset_, vertex_format_, shader_, texture_, fill_;
    std::unique_ptr<StateRecorder> states_;
    std::unique_ptr<DrawRecorder> draws_;
};

TEST_F(DebugOverlay, QueueGroupsLinesPerFontAndTheDrawTakesFontsInOrder) {
    // 0x10010 is kept as 0x10, which is the 16 seen in the drawn positions below.
    queue(0x10010, 0x20020, "ab");  // only the low 16 bits of x and y are kept
    ImagePlanter().cstr(kValueText, "z");
    queue(100, 30, "%d:%s", {42, kValueText});
    select_font(0);
    queue(5, 6, "d");
    queue(7, 8, "");  // an empty line is not queued
    select_font(2);
    queue(9, 9, "e");  // its font was never built
    // In the order of queueing, each with the font that was current at the time; the first two use
    // font 1 from the reset.
    const std::vector<QueuedLine> want = {
        {1, 0x10, 0x20, "ab"}, {1, 100, 30, "42:z"}, {0, 5, 6, "d"}, {2, 9, 9, "e"}};
    EXPECT_EQ(overlay_lines(), want);
    // Each text is stored with its terminating zero, so "ab" takes 3 bytes and "42:z" takes 5.
    EXPECT_EQ(rd32(kTextUsed), 3u + 5u + 2u + 2u);
    // The text area fills from its end downwards: the first line's 3 bytes are the last 3. The
    // second word of a line entry is the address of its text.
    EXPECT_EQ(rd32(kLineEntries + 4), kTextEnd - 3);

    draw();
    // Font 0's "d" comes first although it was queued third. Within a font the queueing order
    // holds, and each glyph moves x on by 6.
    const std::vector<Glyph> drawn = {{5, 6, 0xFFFFFFFF},
                                      {16, 32, 0xFFFFFFFF},
                                      {16 + 6, 32, 0xFFFFFFFF},
                                      {100, 30, 0xFFFFFFFF},
                                      {106, 30, 0xFFFFFFFF},
                                      {112, 30, 0xFFFFFFFF},
                                      {118, 30, 0xFFFFFFFF}};
    EXPECT_EQ(glyphs(), drawn);
    // Font 0 prepared first, then again for its lines, then font 1.
    ASSERT_EQ(texture_->calls.size(), 3u);
    EXPECT_EQ(texture_->calls[0].arg(1), 0x00A00000u);
    EXPECT_EQ(texture_->calls[1].arg(1), 0x00A00000u);
    EXPECT_EQ(texture_->calls[2].arg(1), 0x00A00001u);
    // The reset of the render state happens once for the whole draw, not once for each font.
    EXPECT_EQ(render_reset_->calls.size(), 1u);
    // The queue stays: a second draw draws the same lines again.
    draw();
    EXPECT_EQ(glyphs(), drawn);
}

TEST_F(DebugOverlay, TabsAndBlanksMoveTheNextGlyph) {
    // A tab goes on to the next multiple of 32, and from a multiple to the one after it: 37
    // becomes 64, and 64 becomes 96. In "A\tB" the A ends at 10 + 6 = 16, so the B lands on 32.
    struct Case {
        uint32_t x;
        const char* text;
        float second_x;
    } cases[] = {
        {37, "\tA", 64},
        {64, "\tA", 96},
        {10, "A B", 10 + kCharWidth + kBlankWidth},
        {10, "A\tB", 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A draw leaves the lines queued, so without this reset the earlier cases would be drawn
        // again.
        GuestCall(0x000E45C0).pops(0).result(Result::None).run();
        queue(c.x, 50, c.text);
        draw();
        const std::vector<Glyph> g = glyphs();
        ASSERT_FALSE(g.empty());
        EXPECT_EQ(g.back().x, c.second_x);
        // Tabs and blanks move the position without issuing a quad.
        EXPECT_EQ(g.size(), std::string(c.text) == "\tA" ? 1u : 2u);
    }
}

TEST_F(DebugOverlay, ColourCodesFollowThePlantedTables) {
    // The fifteen cases, each selected by its own code character through a
    // permuted case numbering.
    const uint32_t targets[] = {0xE4352, 0xE4364, 0xE4374, 0xE4384, 0xE4394, 0xE43A4, 0xE43B4, 0xE43C4,
                                0xE43D4, 0xE43E1, 0xE43EE, 0xE43FB, 0xE4455, 0xE4456, 0xE435E};
    // A shuffled numbering makes the result depend on both tables being read. For 'a' the byte is
    // 7, so its address goes into word 7 of the jump table; a draw with a built-in numbering would
    // take the wrong case.
    const uint32_t number[] = {7, 14, 2, 9, 0, 11, 4, 13, 1, 6, 10, 3, 12, 5, 8};
    const char codes[] = "abcdefghijklmno";
    for (uint32_t i = 0; i < 15; i++) {
        wr32(kCaseTargets + 4 * number[i], targets[i]);
        wr8(kCodeCases + static_cast<uint8_t>(codes[i]), static_cast<uint8_t>(number[i]));
    }
    // Two recognisable colours: one waits in stack entry 1 to show a scope that writes no colour,
    // the other sits in the colour table under the code character.
    const uint32_t kKept = 0x0BADC0DE, kTableColour = 0x5566AA77;
    // The codes differ in three ways: whether the character after the brace is swallowed, whether
    // a scope opens, and which colour the scope gets. 'a' and 'o' open none, so the code is drawn
    // in white at depth 0, while 'n' opens a scope and is still drawn.
    struct Case {
        char code;
        bool code_drawn;   // the code character is drawn as text after the brace
        uint32_t colour;   // of the glyph after the code
        uint32_t depth;    // colour_depth after the line
    } cases[] = {
        {'a', true, 0xFFFFFFFF, 0}, {'b', false, 0xFFFF2020, 1}, {'c', false, 0xFFFF8000, 1},
        {'d', false, 0xFFFFFF00, 1}, {'e', false, 0xFF00FF00, 1}, {'f', false, 0xFF0000FF, 1},
        {'g', false, 0xFFFF00FF, 1}, {'h', false, 0xFF00FFFF, 1}, {'i', false, 0xFFFFFFFF, 1},
        {'j', false, 0x48FFFFFF, 1}, {'k', false, 0xFF808080, 1}, {'l', false, kTableColour, 1},
        {'m', false, kKept, 1},      {'n', true, kKept, 1},       {'o', true, 0xFFFFFFFF, 0},
        {'~', false, kKept, 1},  // above 0x7D: skipped, the scope keeps its entry
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        GuestCall(0x000E45C0).pops(0).result(Result::None).run();
        // Planted between the reset and the draw; depth 1 uses this entry, so it shows through
        // unless the code overwrites it.
        wr32(kColourStack + 4, kKept);
        wr32(kColours + 4 * static_cast<uint32_t>(c.code), kTableColour);
        queue(0, 0, std::string("{") + c.code + "X");
        draw();
        const std::vector<Glyph> g = glyphs();
        ASSERT_EQ(g.size(), c.code_drawn ? 2u : 1u);
        EXPECT_EQ(g.back().colour, c.colour);
        // The brace takes no room: X stands at 0, or at 6 when the code character was drawn before
        // it.
        EXPECT_EQ(g.back().x, c.code_drawn ? 6.0f : 0.0f);
        EXPECT_EQ(rd32(kColourDepth), c.depth);
    }
}

TEST_F(DebugOverlay, UnlistedColourCaseGoesOnThroughTheIndirectJump) {
    FakeFn elsewhere(0x0016F100, 0);
    elsewhere.returns_eax(0x66);
    // Sends 'q' to case 3, whose address (3 * 4 = 12 bytes into the table) is none of the listed
    // ones but that of the fake.
    wr8(kCodeCases + 'q', 3);
    wr32(kCaseTargets + 12, 0x0016F100);
    queue(0, 0, "A{qBC");
    draws_->draws.clear();
    // Called directly, because draw() expects 0. Here the fake's 0x66 becomes the result of the
    // whole draw, and the text after the code is not reached.
    EXPECT_EQ(GuestCall(0x000E4270).pops(0).result(Result::Eax).run().eax, 0x66u);
    EXPECT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(glyphs().size(), 1u);  // only the A before the brace
}

TEST_F(DebugOverlay, ScopesNestAndARunOfClosingBracesClosesOne) {
    wr8(kCodeCases + 'r', 0);
    wr8(kCodeCases + 'g', 1);
    wr32(kCaseTargets, 0xE4364);      // red
    wr32(kCaseTargets + 4, 0xE4394);  // green
    // A is green in the inner scope, B is red again, and C is white outside both. D opens a new
    // red scope, and the closing run brings E back to white.
    queue(0, 0, "{r{gA}B}C{rD}}}E");
    draw();
    const std::vector<uint32_t> want = {0xFF00FF00, 0xFFFF2020, 0xFFFFFFFF, 0xFFFF2020, 0xFFFFFFFF};
    std::vector<uint32_t> got;
    for (const Glyph& g : glyphs()) got.push_back(g.colour);
    EXPECT_EQ(got, want);
    EXPECT_EQ(rd32(kColourDepth), 0u);
}

TEST_F(DebugOverlay, ColourDepthStaysWithinTheStack) {
    wr8(kCodeCases + 'r', 0);
    wr32(kCaseTargets, 0xE4364);
    // Distinct values in the digit colours would expose a push that ran out of the stack and into
    // them.
    for (uint32_t d = 0; d < 10; d++) wr32(kDigitColours + 4 * d, 0xD0D0D000 + d);
    std::string deep;
    for (int i = 0; i < 20; i++) deep += "{r";
    queue(0, 0, deep + "A");
    draw();
    // The stack has 16 entries. Twenty scopes stop at depth 15, and the later ones go on writing
    // that last entry.
    EXPECT_EQ(rd32(kColourDepth), 15u);
    EXPECT_EQ(rd32(kColourStack + 4 * 15), 0xFFFF2020u);
    for (uint32_t d = 0; d < 10; d++) EXPECT_EQ(rd32(kDigitColours + 4 * d), 0xD0D0D000 + d);
    EXPECT_EQ(glyphs().back().colour, 0xFFFF2020u);

    // More closing than opening braces: the depth stays at 0.
    GuestCall(0x000E45C0).pops(0).result(Result::None).run();
    queue(0, 0, "}A}B}");
    draw();
    EXPECT_EQ(rd32(kColourDepth), 0u);
    EXPECT_EQ(glyphs().back().colour, 0xFFFFFFFFu);
}

TEST_F(DebugOverlay, QueueDropsWhatWouldPassItsLimits) {
    // Line entries: the 257th line is dropped whole.
    for (uint32_t i = 0; i < 256; i++) queue(i, 0, "x");
    // Taken after the 256th line, to show that a refused line uses up no text bytes either.
    const uint32_t used = rd32(kTextUsed);
    queue(999, 0, "y");
    EXPECT_EQ(rd32(kLineCount), 256u);
    EXPECT_EQ(rd32(kTextUsed), used);
    // The first word of a font's list is its count of lines; this is the list of font 1.
    EXPECT_EQ(rd32(kFontLists + kFontListBytes), 256u);

    // Text bytes: 128 lines of 127 characters fill the 16384 bytes.
    GuestCall(0x000E45C0).pops(0).result(Result::None).run();
    // 127 characters and the terminating zero make 128 bytes, and 128 * 128 = 16384.
    const std::string long_text(127, 'w');
    for (uint32_t i = 0; i < 128; i++) queue(i, 0, long_text);
    EXPECT_EQ(rd32(kTextUsed), 16384u);
    // Two bytes would be enough for this line, but none are left, although 128 line entries are
    // still free.
    queue(0, 0, "z");
    EXPECT_EQ(rd32(kLineCount), 128u);
    EXPECT_EQ(rd32(kTextUsed), 16384u);
    EXPECT_EQ(rd32(kLineEntries + 8 * 127 + 4), kTextArea);

    // A font's list: the set-up leaves the lists as they were.
    GuestCall(0x000E45C0).pops(0).result(Result::None).run();
    // Planted after the reset, which sets the counts to 0. No line is queued at this point, so
    // only the font's own limit can refuse the next one.
    wr32(kFontLists + kFontListBytes, 256);
    queue(0, 0, "v");
    EXPECT_EQ(rd32(kLineCount), 0u);
    EXPECT_EQ(rd32(kFontLists + kFontListBytes), 256u);

    // A text longer than the 128-byte buffer is cut at 127 characters.
    GuestCall(0x000E45C0).pops(0).result(Result::None).run();
    queue(0, 0, std::string(300, 'k'));
    ASSERT_EQ(overlay_lines().size(), 1u);
    EXPECT_EQ(overlay_lines()[0].text, std::string(127, 'k'));
}

// Two routines that are easily confused: 0xE45C0 also empties the lists of the fonts but leaves
// the digit colours alone, while 0xE4570 whitens the digit colours, builds font 1 and leaves the
// lists.
TEST_F(DebugOverlay, ResetAndSetUp) {
    for (uint32_t d = 0; d < 10; d++) wr32(kDigitColours + 4 * d, 0x01020300 + d);
    queue(1, 1, "a");
    // Dirties the words that the reset must bring back: depth 0, white in stack entry 0, and font
    // 1.
    ImagePlanter().u32(kColourDepth, 3).u32(kColourStack, 5).u32(kFontIndex, 2);
    GuestCall(0x000E45C0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(kLineCount), 0u);
    EXPECT_EQ(rd32(kColourStack), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kColourDepth), 0u);
    EXPECT_EQ(rd32(kFontIndex), 1u);
    EXPECT_EQ(rd32(kTextUsed), 0u);
    for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd32(kFontLists + kFontListBytes * k), 0u);
    for (uint32_t d = 0; d < 10; d++) EXPECT_EQ(rd32(kDigitColours + 4 * d), 0x01020300 + d);

    FakeFn build(0x000E58C0, 0);
    // Raises the count in font 1's list to 1, which is still there after the set-up.
    queue(1, 1, "a");
    ImagePlanter().u32(kColourDepth, 3).u32(kFontIndex, 2);
    // Only the low byte carries the result, hence the mask.
    EXPECT_EQ(GuestCall(0x000E4570).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    for (uint32_t d = 0; d < 10; d++) EXPECT_EQ(rd32(kDigitColours + 4 * d), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kLineCount), 0u);
    EXPECT_EQ(rd32(kColourDepth), 0u);
    EXPECT_EQ(rd32(kFontIndex), 1u);
    EXPECT_EQ(rd32(kFontLists + kFontListBytes), 1u);  // the lists are not the set-up's
    ASSERT_EQ(build.calls.size(), 1u);
    // The build gets its font in ecx; with a single call recorded, fonts 0 and 2 are not built
    // here.
    EXPECT_EQ(build.calls[0].ecx, font_at(1));
}

TEST_F(DebugOverlay, AccessorsOfTheCurrentFontAndTheColourTable) {
    // Font 2 has no loaded byte set, so these two queries are seen to answer without looking at
    // it.
    wr32(font_at(2), 17);
    wr16(font_at(2) + 20 + 20 * 'M' + 16, 0xFFFE);
    select_font(2);
    EXPECT_EQ(GuestCall(0x000E4220).pops(0).result(Result::Eax).run().eax, 17u);
    // The low byte of 0x1200 | 'M' picks the glyph, and its width 0xFFFE is sign-extended to -2.
    EXPECT_EQ(GuestCall(0x000E4200).args({0x1200 | 'M'}).pops(0).result(Result::Eax).run().eax, 0xFFFFFFFEu);
    EXPECT_EQ(GuestCall(0x000E4260).args({'0'}).pops(0).result(Result::Eax).run().eax, 0x4CEB10u);
    // The character is taken as signed: '0' gives 0x4CEA50 + 4 * 0x30 = 0x4CEB10, but 0xFF is -1
    // and gives the word before the table.
    EXPECT_EQ(GuestCall(0x000E4260).args({0xFF}).pops(0).result(Result::Eax).run().eax, 0x4CEA4Cu);
    EXPECT_EQ(GuestCall(0x000E4240).pops(0).result(Result::Eax).run().eax, 640u);
    EXPECT_EQ(GuestCall(0x000E4250).pops(0).result(Result::Eax).run().eax, 480u);
}

}  // namespace
