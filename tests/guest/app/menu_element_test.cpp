// The menu element draw through a permuted kind table: text with and
// without its shadow, rectangles, the picture kinds and their clip, the
// plain and textured pies with their segment rule and reversal; hidden and
// out-of-range elements; the template copy and the pie's texture coordinate.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "guest/app/menu_element.h"
#include "menu_draw_fakes.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::MenuElement;
using app_test::fmt;

namespace VAVODO_TEST_FILE {

// The draw's case addresses by what they draw (kinds 0..8 in the image).
enum Drawn { kText, kRect, kPicture, kOption, kClipped, kGradient, kPie, kTexPie, kPicture2 };
// Indexed by Drawn, so the order here must match the enum.
const uint32_t kTargets[9] = {0xC896F, 0xC8A3F, 0xC8A67, 0xC8B7E, 0xC8C35, 0xC8D34, 0xC8D67, 0xC8E97, 0xC8ACC};
// The planted table: kind k draws kPermuted[k].
const Drawn kPermuted[9] = {kPie, kText, kPicture2, kGradient, kRect, kTexPie, kClipped, kOption, kPicture};
// The picture word is only passed through to fakes. The shadow word's four bytes all differ, which
// shows that its low three reach the shadow's colour while the top one is replaced.
const uint32_t kPic = 0x2500040, kShadowWord = 0x33445566;

// Finds the kind number that draws d under the planted table, for example 4 for kRect. The 99 for
// a missing entry lies outside the nine kinds.
uint32_t kind_of(Drawn d) {
    for (uint32_t k = 0; k < 9; k++)
        if (kPermuted[k] == d) return k;
    return 99;
}

// The fixture plants a shuffled jump table and its own constants, so a draw with built-in kind
// numbers or values would fail the tests.
class MenuElements : public GuestCodeTest {
protected:
    uint32_t e_ = 0;
    void SetUp() override {
        GuestCodeTest::SetUp();
        // The table holds one 4-byte code address per kind.
        for (uint32_t k = 0; k < 9; k++) ImagePlanter().u32(0x0C9054 + 4 * k, kTargets[kPermuted[k]]);
        ImagePlanter()
            .u32(0x1B150C, kShadowWord)
            .f32(0x18AC58, 0.0625f)   // pie threshold
            .f32(0x18AC38, 1.5f)      // segment base
            .f32(0x170448, 3.0f)      // segments per radian
            .f32(0x170334, -1.25f);   // reversal factor
        e_ = heap(MenuElement::kBytes);
        // The element starts visible, with a box of 40 by 20 at (100, 50). The tests change only
        // the fields that matter to them.
        wr8(e_ + MenuElement::kOn, 1);
        wr32(e_ + MenuElement::kX, 100);
        wr32(e_ + MenuElement::kY, 50);
        wr32(e_ + MenuElement::kW, 40);
        wr32(e_ + MenuElement::kH, 20);
        wr32(e_ + MenuElement::kTexU, 64);
        wr32(e_ + MenuElement::kTexV, 32);
        wr32(e_ + MenuElement::kColour, 0x80FF0102);
        wr32(e_ + MenuElement::kColour2, 0x40030405);
        wr32(e_ + MenuElement::kPicture, kPic);
        wr32(e_ + MenuElement::kPicOption, 7);
        wr32(e_ + MenuElement::kClipLeft, 10);
        wr32(e_ + MenuElement::kClipRight, 300);
        wr32(e_ + MenuElement::kClipTop, 20);
        wr32(e_ + MenuElement::kClipBottom, 200);
        // Makes font 1 the current one, so an element in font 1 needs no font call while one in
        // font 2 does.
        wr32(0x3A7838, 1);
    }
    void draw() { GuestCall(0x000C8940).ecx(e_).pops(0).result(Result::None).run(); }
};

TEST_F(MenuElements, TextBox) {
    struct Case {
        const char* name;
        uint32_t font, align, text;
        uint8_t shadow;
        std::vector<std::string> want;
    };
    const uint32_t buf = 0;  // marks the inline buffer in the table
    // The alignment is handed on unchanged, even a value such as 5. The expected logs are built in
    // the loop, so the last member stays empty.
    std::vector<Case> cases = {
        {"inline buffer with its shadow in a new font", 2, 0, buf, 1, {}},
        {"own text, right-aligned, current font, no shadow", 1, 2, 0x2600000, 0, {}},
        {"left-aligned by any other value", 1, 5, 0x2600000, 0, {}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_test::MenuDrawFakes fakes(heap(4), heap(64));
        // A draw with a shadow overwrites this word, so each case plants it again.
        ImagePlanter().u32(0x1B150C, kShadowWord);
        wr32(e_ + MenuElement::kKind, kind_of(kText));
        wr32(e_ + MenuElement::kFont, c.font);
        wr32(e_ + MenuElement::kAlign, c.align);
        wr32(e_ + MenuElement::kText, c.text);
        wr8(e_ + MenuElement::kShadow, c.shadow);
        // A stale vertical alignment of 9 is planted; the draw must set it to 0, as the flush
        // lines below expect.
        wr32(0x3A7824, 9);
        wr8(0x3A7AE0, 0);
        draw();
        // A text field of 0 makes the draw use the buffer inside the element.
        const uint32_t t = c.text ? c.text : e_ + MenuElement::kTextBuf;
        std::vector<std::string> want;
        if (c.font != 1) want.push_back(fmt("font %u", c.font));
        want.push_back("begin");
        // The shadow is laid out and flushed first, one pixel right and down, so the text covers
        // it. Its colour takes the top byte of the element's colour and the low three of the
        // shadow word: 0x80FF0102 and 0x33445566 give 0x80445566.
        if (c.shadow) {
            want.push_back("reset");
            want.push_back(fmt("layout %X box 101,51,40,20", t));
            want.push_back(fmt("flush c 80445566 align %u,0 box 101,51,40,20", c.align));
        }
        want.push_back("reset");
        want.push_back(fmt("layout %X box 100,50,40,20", t));
        want.push_back(fmt("flush c 80FF0102 align %u,0 box 100,50,40,20", c.align));
        want.push_back("end");
        EXPECT_EQ(fakes.log, want);
        EXPECT_EQ(rd8(0x3A7AE0), 1u);
        // The combined shadow colour is written back to the global word, and without a shadow that
        // word stays as it was.
        EXPECT_EQ(rd32(0x1B150C), c.shadow ? 0x80445566u : kShadowWord);
    }
}

TEST_F(MenuElements, KindsByTable) {
    // The second corner is the first plus the size, 100 + 40 and 50 + 20, and the texture runs
    // from 0,0 to the element's 64,32.
    const std::string quad = fmt("quad %X 100,50 80FF0102 0,0 -> 140,70 80FF0102 64,32", kPic);
    struct Case {
        const char* name;
        int kind;  // -1: from `drawn`
        Drawn drawn;
        std::vector<std::string> want;
    } cases[] = {
        {"rectangle", -1, kRect, {"rect 100,50,40,20 80FF0102"}},
        {"gradient", -1, kGradient, {"gradient 100,50,40,20 80FF0102 40030405"}},
        {"picture", -1, kPicture, {fmt("slot13 %X 0", kPic), fmt("slot14 %X", kPic), quad + " mode 0", fmt("slot15 %X", kPic)}},
        {"picture with option", -1, kOption, {fmt("slot13 %X 7", kPic), fmt("slot14 %X", kPic), quad + " mode 0", fmt("slot15 %X", kPic)}},
        {"picture, second form", -1, kPicture2, {fmt("slot13 %X 0", kPic), fmt("slot14 %X", kPic), quad + " mode 1", fmt("slot15 %X", kPic)}},
        {"clipped picture", -1, kClipped,
         {fmt("slot13 %X 0", kPic), fmt("slot14 %X", kPic), "clip 10,20,300,200", quad + " mode 1", "unclip", fmt("slot15 %X", kPic)}},
        {"kind 9", 9, kText, {}},
        {"kind -1", -1 - 1000, kText, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_test::MenuDrawFakes fakes(heap(4), heap(64));
        // Since -1 already means a lookup by what is drawn, the real kind -1 is written as -1001
        // in the table and turned into 0xFFFFFFFF here. Both it and 9 must draw nothing.
        wr32(e_ + MenuElement::kKind, c.kind == -1 ? kind_of(c.drawn) : c.kind == -1001 ? 0xFFFFFFFFu : static_cast<uint32_t>(c.kind));
        draw();
        EXPECT_EQ(fakes.log, c.want);
    }
}

// The log must stay empty, so a missing picture or an empty clip also prevents the texture slot
// calls and not just the quad.
TEST_F(MenuElements, NothingDrawn) {
    struct Case {
        const char* name;
        Drawn drawn;
        uint32_t offset, value;
    } cases[] = {
        {"hidden text", kText, MenuElement::kOn, 0},
        {"hidden rectangle", kRect, MenuElement::kOn, 0},
        {"picture without a picture", kPicture, MenuElement::kPicture, 0},
        {"second form without a picture", kPicture2, MenuElement::kPicture, 0},
        {"clip left = right", kClipped, MenuElement::kClipRight, 10},
        {"clip top = bottom", kClipped, MenuElement::kClipBottom, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_test::MenuDrawFakes fakes(heap(4), heap(64));
        // Restores the fields that earlier cases changed, so that each case has a single reason
        // for drawing nothing.
        wr8(e_ + MenuElement::kOn, 1);
        wr32(e_ + MenuElement::kPicture, kPic);
        wr32(e_ + MenuElement::kClipRight, 300);
        wr32(e_ + MenuElement::kClipBottom, 200);
        wr32(e_ + MenuElement::kKind, kind_of(c.drawn));
        // The visibility flag is a byte while the other fields are 32-bit words.
        if (c.offset == MenuElement::kOn) wr8(e_ + c.offset, 0); else wr32(e_ + c.offset, c.value);
        draw();
        // The message is only evaluated on failure, when the log has at least one line, so front()
        // is never called on an empty log.
        EXPECT_TRUE(fakes.log.empty()) << fakes.log.front();
    }
}

// A table word the draw does not list goes where it points.
TEST_F(MenuElements, UnlistedTableWordIsJumpedTo) {
    // This address is not among the nine targets, so the fake is reached only if the draw jumps to
    // whatever word the table holds.
    FakeFn elsewhere(0x000C8E00, 0);
    ImagePlanter().u32(0x0C9054 + 4 * 3, 0x000C8E00);
    wr32(e_ + MenuElement::kKind, 3);
    draw();
    ASSERT_EQ(elsewhere.calls.size(), 1u);
    EXPECT_EQ(elsewhere.calls[0].ecx, e_);
}

// Builds the expected log line for a rim vertex. Screen y grows downwards, so the sine is
// subtracted; the texture coordinate is the vertex's position inside the square of side 2r around
// the centre.
std::string vertex(bool textured, double x, double y, double r, double theta, uint32_t colour) {
    const float px = static_cast<float>(x + r * std::cos(theta)), py = static_cast<float>(y - r * std::sin(theta));
    if (!textured) return fmt("vertex %.6g,%.6g %08X", px, py, colour);
    const float u = static_cast<float>((px - (x - r)) / (2 * r)), v = static_cast<float>((py - (y - r)) / (2 * r));
    return fmt("tvertex %.6g,%.6g %.6g,%.6g %08X", u, v, px, py, colour);
}

TEST_F(MenuElements, Pies) {
    struct Case {
        const char* name;
        Drawn drawn;
        float sweep;
        int32_t h;
        std::vector<double> rim;  // angles from the start of the rim vertices
    } cases[] = {
        // n = trunc(1.5 + 3 a): 4 for a = 1.0, the last step the remainder.
        {"four segments", kPie, 1.0f, 20, {0, 0.2, 0.4, 0.6, 1.0}},
        {"reversed: the sweep times the factor", kPie, 1.0f, 1, {0, -0.2, -0.4, -0.6, -1.25}},
        {"one segment spans the sweep", kPie, 0.0625f + 0.001f, 20, {0, 0.0635}},
        {"at the threshold: two vertices", kPie, 0.0625f, 20, {0}},
        {"textured, four segments", kTexPie, 1.0f, 20, {0, 0.2, 0.4, 0.6, 1.0}},
        {"textured at the threshold", kTexPie, 0.0625f, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        app_test::MenuDrawFakes fakes(heap(4), heap(64));
        const bool tex = c.drawn == kTexPie;
        wr32(e_ + MenuElement::kKind, kind_of(c.drawn));
        wrf(e_ + MenuElement::kSweep, c.sweep);
        wrf(e_ + MenuElement::kStartAngle, 0.5f);
        // For a plain pie the height is not a size: a value of 1 reverses the direction. The
        // segment count and the step still come from the unscaled sweep, and only the last vertex
        // shows the factor, 1.0 x -1.25.
        wr32(e_ + MenuElement::kH, static_cast<uint32_t>(c.h));
        draw();
        std::vector<std::string> want;
        if (tex) {
            want.push_back(fmt("slot13 %X 0", kPic));
            want.push_back(fmt("slot14 %X", kPic));
        }
        // The fan has one vertex more than the rim because the centre comes first. At the
        // threshold that leaves two.
        want.push_back(fmt("fan %zu", c.rim.size() + 1));
        want.push_back(tex ? "tvertex 0.5,0.5 100,50 80FF0102" : "vertex 100,50 80FF0102");
        for (double a : c.rim) {
            // The case table's 0.0635 marks the end of the sweep. The exact float sweep is used
            // for it, so the expected vertex starts from the same value as the draw.
            const double angle = a == 0.0635 ? static_cast<double>(c.sweep) : a;
            // The radius is the element's width, 40, and all angles are counted from the start
            // angle of 0.5.
            want.push_back(vertex(tex, 100, 50, 40, 0.5 + angle, 0x80FF0102));
        }
        want.push_back(tex ? "draw tfan" : "draw fan");
        if (tex) want.push_back(fmt("slot15 %X", kPic));
        EXPECT_EQ(fakes.log, want);
        EXPECT_EQ(fakes.fake(0xE14C0).calls[0].ra, 0x000C8955u);
    }
}

// Source records are packed at the given size, while destination records are always 220 bytes
// apart. Bytes past the size are left alone, and a count of zero or less copies nothing.
TEST_F(MenuElements, TemplateCopy) {
    struct Case {
        int32_t count;
        uint32_t size;
        uint32_t records;  // destination records written
    } cases[] = {{3, 100, 3}, {1, 6, 1}, {1, 220, 1}, {0, 220, 0}, {-1, 220, 0}};
    for (const Case& c : cases) {
        // Gives each case its own number in a failure message, for example 3100 for three records
        // of 100 bytes.
        SCOPED_TRACE(c.count * 1000 + static_cast<int32_t>(c.size));
        const uint32_t src = heap(700), dst = heap(4 * 220);
        for (uint32_t i = 0; i < 700; i++) wr8(src + i, static_cast<uint8_t>(i * 7 + 1));
        for (uint32_t i = 0; i < 4 * 220; i++) wr8(dst + i, 0xEE);
        GuestCall(0x000C88A0).args({src, dst, static_cast<uint32_t>(c.count), c.size}).pops(0).result(Result::None).run();
        for (uint32_t k = 0; k < 4; k++)
            for (uint32_t i = 0; i < 220; i++) {
                const bool written = k < c.records && i < c.size;
                // With a size of 100, byte 5 of record 1 comes from source byte 105, whose value
                // is 105 x 7 + 1 = 736, or 0xE0 in a byte.
                const uint8_t want = written ? static_cast<uint8_t>((k * c.size + i) * 7 + 1) : 0xEE;
                if (rd8(dst + 220 * k + i) != want) {
                    ADD_FAILURE() << "record " << k << " byte " << i;
                    // Ends the outer loop too, so a case reports only its first wrong byte.
                    k = 4;
                    break;
                }
            }
    }
}

// The width is the radius, so the square runs from 80 to 120 and from 30 to 70. The point (110,
// 40) gives 30 / 40 = 0.75 and 10 / 40 = 0.25, both exact in binary.
TEST_F(MenuElements, PieTextureCoordinate) {
    wr32(e_ + MenuElement::kX, 100);
    wr32(e_ + MenuElement::kY, 50);
    wr32(e_ + MenuElement::kW, 20);
    const uint32_t out = heap(8);
    const uint32_t eax = GuestCall(0x000C88F0)
                             .ecx(e_)
                             .args({vavodo_bits(110.0f), vavodo_bits(40.0f), out})
                             .pops(12)
                             .result(Result::Eax)
                             .run()
                             .eax;
    // The routine also returns its output pointer in eax.
    EXPECT_EQ(eax, out);
    EXPECT_EQ(rdf(out), 0.75f);
    EXPECT_EQ(rdf(out + 4), 0.25f);
}

}  // namespace
