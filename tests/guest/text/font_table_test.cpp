// The font table: installing and loading fonts (from memory and from the
// package area), the range and glyph lookups at their bounds, the metrics
// with their control units, and the text bracket on the render interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/text/font_table.h"
#include "support/unreached_entries.h"
#include "text_bench.h"

using text::FontTable;

namespace VAVODO_TEST_FILE {
using namespace text_test;

// Font 1's entry, which the calls below pass in ecx. An entry is two words: the image address at
// +0 and, at +4, what the texture slot answered.
constexpr uint32_t kEntry1 = 0x003A7AC0;

class FontTableTest : public TextBench {
protected:
    // Font 1: A advance 8, B advance 5, C advance 3, space 4, line height 13.
    uint32_t install_metrics_font() { return install(1, 13, {{' ', 1, 4}, {'A', 1, 8}, {'B', 1, 5}, {'C', 1, 3}}); }
    // Measures in font 1, so a test must install that font before it asks for a width.
    uint32_t width(const std::u16string& s) {
        return GuestCall(0x0003EEA0).args({1, wstr(s)}).result(Result::Eax).run().eax;
    }
};

// Each glyph adds its advance, and a control unit repeats the advance of the last glyph. So
// "B\x01A" is 5 + 5 + 8 = 18. A line feed ends the count, which is why "A\r\nB" gives 8 and the B
// is not measured.
TEST_F(FontTableTest, WidthOfTheFirstLine) {
    install_metrics_font();
    // Some literals are split in two because a hex escape swallows all hex digits that follow it:
    // an A or B written directly after \xE000 or \x01 would become part of the escape.
    struct Case {
        const char* name;
        std::u16string s;
        uint32_t width;
    } cases[] = {
        {"empty", u"", 0},
        {"line feed first", u"\nAB", 0},
        {"carriage return adds nothing", u"A\r\nB", 8},
        {"sum of advances", u"ABC A", 8 + 5 + 3 + 4 + 8},
        {"missing glyph adds nothing", u"A\xE000" u"B", 13},
        {"control unit adds the last glyph's advance", u"B\x01" u"A", 5 + 5 + 8},
        {"control unit before any glyph adds nothing", u"\x01" u"A", 8},
        {"control unit after a missing glyph adds nothing", u"\xE000\x01" u"A", 8},
        {"control unit after a carriage return keeps the glyph", u"C\r\x02", 3 + 3},
    };
    for (const Case& c : cases) EXPECT_EQ(width(c.s), c.width) << c.name;
}

// Each triple is first character, count and advance, so the ranges cover 0x41-0x43, 0x44-0x45 and
// 0x100 alone. The first two touch, which makes 0x43 and 0x44 the test of the upper bound. Just
// the low 16 bits of the argument count: 0x10041 finds the same range as 0x41.
TEST_F(FontTableTest, RangeAndGlyphLookupAtTheBounds) {
    const uint32_t image = install(1, 10, {{0x41, 3, 6}, {0x44, 2, 7}, {0x100, 1, 9}});
    // Read after the install, when this word holds an address; in a fresh image it is an offset
    // from the image start.
    const uint32_t ranges = rd32(image + text::FontImage::kRanges);
    struct Case {
        uint32_t argument;
        int range;  // -1 none
        uint32_t index_in_range;
    } cases[] = {
        {0x40, -1, 0},   {0x41, 0, 0},      {0x43, 0, 2}, {0x44, 1, 0}, {0x45, 1, 1},
        {0x46, -1, 0},   {0x10041, 0, 0},   {0xFF, -1, 0}, {0x100, 2, 0}, {0x101, -1, 0},
        {0xFFFF0044, 1, 0},
    };
    for (const Case& c : cases) {
        const uint32_t range = GuestCall(0x0003F510).ecx(kEntry1).args({c.argument}).pops(4).result(Result::Eax).run().eax;
        const uint32_t glyph = GuestCall(0x0003F550).ecx(kEntry1).args({c.argument}).pops(4).result(Result::Eax).run().eax;
        // A miss answers 0 from both lookups, and the loop moves on because there is no range or
        // glyph record to read back.
        if (c.range < 0) {
            EXPECT_EQ(range, 0u) << std::hex << c.argument;
            EXPECT_EQ(glyph, 0u) << std::hex << c.argument;
            continue;
        }
        // The glyph's address is the range's glyph word plus the distance from the first
        // character: 0x43 lies in the range that starts at 0x41, so it is the glyph record at
        // index 2.
        const uint32_t r = ranges + text::FontRange::kBytes * static_cast<uint32_t>(c.range);
        EXPECT_EQ(range, r) << std::hex << c.argument;
        EXPECT_EQ(glyph, rd32(r + text::FontRange::kGlyphs) + text::Glyph::kBytes * c.index_in_range)
            << std::hex << c.argument;
        EXPECT_EQ(rd16(glyph), (c.argument & 0xFFFF)) << "the glyph of the character itself";
    }
}

// Nothing is installed here, so entry 1 holds no image. The first two calls take the entry in ecx,
// while the advance query takes the font number on the stack; all three must answer 0.
TEST_F(FontTableTest, EmptyEntryFindsNothing) {
    EXPECT_EQ(GuestCall(0x0003F510).ecx(kEntry1).args({0x41}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x0003F550).ecx(kEntry1).args({0x41}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x0003ED60).args({1, 0x41}).result(Result::Eax).run().eax, 0u);
}

TEST_F(FontTableTest, InstallRelocatesOnceAndMakesTheTexture) {
    // Marker values, so that the checks at the end can tell a word left alone from one that was
    // reset.
    wr32(text::kCurrentFont, 3);
    wr32(text::kTextColour, 0x12345678);
    wr32(text::kFlushWord, 7);
    const uint32_t image = font_image(12, {{'A', 2, 8}, {'a', 1, 9}});
    // The offsets are taken before the call because the install overwrites them in the image with
    // addresses.
    const uint32_t ranges_offset = rd32(image + 0x0C), texture_offset = rd32(image + 0x10);
    // A range record is 12 bytes with its glyph word at +8, so the second range's glyph word lies
    // at ranges_offset + 20.
    const uint32_t glyphs0 = rd32(image + ranges_offset + 8), glyphs1 = rd32(image + ranges_offset + 12 + 8);
    GuestCallResult r = GuestCall(0x0003F4B0).ecx(kEntry1).args({image, 0x5A}).pops(8).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 1u);
    EXPECT_EQ(rd32(kEntry1), image);
    // Each word must be its old offset plus the image address exactly once. Adding the base twice
    // would give an address far outside the image.
    EXPECT_EQ(rd32(image + 0x0C), image + ranges_offset);
    EXPECT_EQ(rd32(image + 0x10), image + texture_offset);
    EXPECT_EQ(rd32(image + ranges_offset + 8), image + glyphs0);
    EXPECT_EQ(rd32(image + ranges_offset + 12 + 8), image + glyphs1);
    ASSERT_EQ(make_texture_->calls.size(), 1u);
    EXPECT_EQ(make_texture_->calls[0].ecx, interface_);
    // The slot receives the relocated texture address, not the offset, so relocation has to come
    // before this call. The 0x5A passed to the install arrives unchanged as the last argument.
    EXPECT_EQ(make_texture_->calls[0].args, (std::vector<uint32_t>{image + texture_offset, 0, 0x5A}));
    EXPECT_EQ(rd32(kEntry1 + 4), kTextureRecordBase);
    // The install alone leaves the current font, colour and flush word.
    EXPECT_EQ(rd32(text::kCurrentFont), 3u);
    EXPECT_EQ(rd32(text::kTextColour), 0x12345678u);
    EXPECT_EQ(rd32(text::kFlushWord), 7u);
}

// The slot's answer is stored in the entry even when it is 0, and the install still returns 1, so
// its return value does not tell whether a texture exists.
TEST_F(FontTableTest, InstallAnswersOneWhateverTheSlotAnswers) {
    make_texture_->body([](const FakeCall&) { g_eax = 0; });
    const uint32_t image = font_image(12, {});
    EXPECT_EQ(GuestCall(0x0003F4B0).ecx(kEntry1).args({image, 0}).pops(8).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(rd32(kEntry1 + 4), 0u);
}

TEST_F(FontTableTest, ZeroRangesRelocateTheHeaderOnly) {
    const uint32_t image = font_image(12, {});
    // A relocation loop that ran once despite the zero count would add the image address to this
    // word, and 0x77 would no longer be there.
    wr32(image + text::FontImage::kHeaderBytes + 8, 0x77);  // where a first range's glyph word would lie
    GuestCall(0x0003F4B0).ecx(kEntry1).args({image, 0}).pops(8).result(Result::Al).run();
    EXPECT_EQ(rd32(image + 0x0C), image + text::FontImage::kHeaderBytes);
    EXPECT_EQ(rd32(image + text::FontImage::kHeaderBytes + 8), 0x77u);
    for (uint32_t c : {0x20u, 0x41u, 0xFFFFu})
        EXPECT_EQ(GuestCall(0x0003F550).ecx(kEntry1).args({c}).pops(4).result(Result::Eax).run().eax, 0u);
}

// Unlike the bare install above, this load resets the text state: font 0 becomes current although
// font 4 was loaded, the colour becomes white and the flush word 0.
TEST_F(FontTableTest, LoadFromMemoryMakesFontZeroCurrentInWhite) {
    wr32(text::kCurrentFont, 3);
    wr32(text::kTextColour, 0x12345678);
    wr32(text::kFlushWord, 7);
    const uint32_t image = install(4, 12, {{'A', 1, 8}});
    EXPECT_EQ(rd32(FontTable::entry(4)), image);
    EXPECT_EQ(make_texture_->calls.at(0).arg(2), 0u) << "flag as given";
    EXPECT_EQ(rd32(text::kCurrentFont), 0u);
    EXPECT_EQ(rd32(text::kTextColour), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(text::kFlushWord), 0u);
}

TEST_F(FontTableTest, LoadFromMemoryRefusesAFontOutsideTheTable) {
    wr32(text::kCurrentFont, 3);
    const uint32_t image = font_image(12, {{'A', 1, 8}});
    // The table is five entries of 8 bytes, 40 in all, so this is the word where an entry 5 would
    // begin.
    const uint32_t after_table = FontTable::kAddress + 40;
    wr32(after_table, 0x5555);
    testing::internal::CaptureStderr();
    // The call answers 1 although it refuses the font. The refusal shows in the log line, the
    // untouched word after the table, the unrelocated image and the unchanged current font.
    EXPECT_EQ(GuestCall(0x0003F180).args({5, image, 0}).result(Result::Eax).run().eax, 1u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[TEXT] font 5 outside the font table"), std::string::npos) << log;
    EXPECT_EQ(rd32(after_table), 0x5555u);
    EXPECT_EQ(rd32(image + 0x0C), text::FontImage::kHeaderBytes) << "not relocated";
    EXPECT_EQ(rd32(text::kCurrentFont), 3u);
}

TEST_F(FontTableTest, ReloadStopsAtAMissingFont) {
    const uint32_t f0 = font_image(10, {{'A', 1, 8}}), f1 = font_image(11, {{'A', 1, 8}}),
                   f3 = font_image(13, {{'A', 1, 8}}), decoy = font_image(14, {{'A', 1, 8}});
    // The first two resources are near misses for font 2: one has the right id under type 801, the
    // other the right type and id in area 2. Taking either would put the decoy in entry 2 and let
    // the reload go on.
    resources = {{1, 801, 2, decoy}, {2, 800, 2, decoy}, {1, 800, 1, f1}, {1, 800, 3, f3}, {1, 800, 0, f0}};
    // Every entry gets its own marker, so afterwards a loaded, a cleared and an untouched entry
    // can be told apart.
    for (uint32_t n = 0; n < 5; n++) {
        wr32(FontTable::entry(n), 0x1110 + n);
        wr32(FontTable::entry(n) + 4, 0x2220 + n);
    }
    wr32(text::kCurrentFont, 3);
    wr32(text::kTextColour, 0x12345678);
    EXPECT_EQ(GuestCall(0x0003F120).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(rd32(FontTable::entry(0)), f0);
    EXPECT_EQ(rd32(FontTable::entry(1)), f1);
    // The missing font's entry is cleared in both words, and there the reload ends: entries 3 and
    // 4 keep their markers even though f3 is available, and the current font and colour are not
    // reset.
    EXPECT_EQ(rd32(FontTable::entry(2)), 0u);
    EXPECT_EQ(rd32(FontTable::entry(2) + 4), 0u);
    EXPECT_EQ(rd32(FontTable::entry(3)), 0x1113u);
    EXPECT_EQ(rd32(FontTable::entry(4) + 4), 0x2224u);
    EXPECT_EQ(rd32(text::kCurrentFont), 3u);
    EXPECT_EQ(rd32(text::kTextColour), 0x12345678u);
    for (const FakeCall& c : make_texture_->calls) EXPECT_EQ(c.arg(2), 1u) << "package fonts use flag 1";
    // Of the four in area 1, font 0 is the last and font 1 the second; font
    // 2's search asks the count once per resource and once more.
    EXPECT_EQ(count_->calls.size(), 4u + 2 + 5);
}

// With fonts 0 to 3 all found, the reload answers 1, empties entry 4, and makes font 0 current in
// white. A font put in entry 4 from memory therefore does not survive a full reload.
TEST_F(FontTableTest, ReloadOfAllFourClearsEntryFour) {
    for (uint32_t n = 0; n < 4; n++) resources.push_back({1, 800, n, font_image(10, {{'A', 1, 8}})});
    wr32(FontTable::entry(4), 0x1114);
    wr32(text::kCurrentFont, 3);
    EXPECT_EQ(GuestCall(0x0003F120).result(Result::Al).run().eax & 0xFF, 1u);
    for (uint32_t n = 0; n < 4; n++) EXPECT_EQ(rd32(FontTable::entry(n)), resources[n].data);
    EXPECT_EQ(rd32(FontTable::entry(4)), 0u);
    EXPECT_EQ(rd32(text::kCurrentFont), 0u);
    EXPECT_EQ(rd32(text::kTextColour), 0xFFFFFFFFu);
}

TEST_F(FontTableTest, LoadOneFontReadsTheIdOnceBeforeTheType) {
    const uint32_t f2 = font_image(10, {{'A', 1, 8}});
    resources = {{1, 800, 1, font_image(10, {})}, {1, 800, 2, f2}};
    EXPECT_EQ(GuestCall(0x0003F5E0).ecx(kEntry1).args({2}).pops(4).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(rd32(kEntry1), f2);
    // The resource with id 1 is passed over after the same four calls as the match with id 2, so
    // the sequence appears twice. The order is fixed here call by call; a search that asked in
    // another order would fail.
    EXPECT_EQ(call_order({data_.get(), id_.get(), type_.get()}),
              (std::vector<uint32_t>{0xD3BB0, 0xD3B00, 0xD3B50, 0xD3B00, 0xD3BB0, 0xD3B00, 0xD3B50, 0xD3B00}));
    // With no resources left to search, the same call answers 0.
    resources.clear();
    EXPECT_EQ(GuestCall(0x0003F5E0).ecx(kEntry1).args({2}).pops(4).result(Result::Al).run().eax & 0xFF, 0u);
}

TEST_F(FontTableTest, LineHeightAndAdvance) {
    const uint32_t image = install_metrics_font();
    GuestCallResult r = GuestCall(0x0003ED50).args({1}).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 13u);
    // The routine leaves the image address in ecx, and the test holds it to that as well as to the
    // returned height.
    EXPECT_EQ(r.ecx, image);
    EXPECT_EQ(GuestCall(0x0003ED60).args({1, 'B'}).result(Result::Eax).run().eax, 5u) << "low 16 bits";
    EXPECT_EQ(GuestCall(0x0003ED60).args({1, 'Z'}).result(Result::Eax).run().eax, 0u);
}

TEST_F(FontTableTest, ForgottenFontHasNoLineHeight) {
    install(4, 13, {{'A', 1, 8}});
    // Clears both words of entry 4; the line height of the emptied entry is then 0, with 0 in ecx
    // too.
    EXPECT_EQ(GuestCall(0x0003ED30).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(FontTable::entry(4)), 0u);
    EXPECT_EQ(rd32(FontTable::entry(4) + 4), 0u);
    GuestCallResult r = GuestCall(0x0003ED50).args({4}).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0u);
    EXPECT_EQ(r.ecx, 0u);
    // Installed again because the first call already emptied the entry. The next call enters two
    // bytes earlier and must still clear it.
    install(4, 13, {{'A', 1, 8}});
    EXPECT_EQ(GuestCall(0x0003ED2E).result(Result::Eax).run().eax, 0u) << "the filler entry";
    EXPECT_EQ(rd32(FontTable::entry(4)), 0u);
}

TEST_F(FontTableTest, SelectAndTextBracket) {
    // Texture records are handed out in install order, not by font number, so font 0 gets the base
    // and font 2 the record after it.
    install(0, 10, {{'A', 1, 8}});
    install(2, 10, {{'A', 1, 8}});  // texture record base + 0x100
    EXPECT_EQ(GuestCall(0x0003ED40).args({2}).result(Result::Eax).run().eax, 2u);
    EXPECT_EQ(rd32(text::kCurrentFont), 2u);
    const uint32_t texture = kTextureRecordBase + 0x100;
    // The begin and end calls take no font: they use the current one, here font 2, and hand back
    // what the interface slot answered.
    EXPECT_EQ(GuestCall(0x0003ED90).result(Result::Eax).run().eax, 0x3401u);
    EXPECT_EQ(begin_->calls.at(0).args, (std::vector<uint32_t>{texture, 0}));
    EXPECT_EQ(begin_->calls.at(0).ecx, interface_);
    EXPECT_EQ(GuestCall(0x0003EDD0).result(Result::Eax).run().eax, 0x3C01u);
    EXPECT_EQ(end_->calls.at(0).args, (std::vector<uint32_t>{texture}));
    // These three take an entry in ecx and ignore the current font: font 2 is still selected, yet
    // the flush receives the texture of font 0.
    EXPECT_EQ(GuestCall(0x0003F5A0).ecx(FontTable::entry(0)).result(Result::Eax).run().eax, 0x3801u);
    EXPECT_EQ(flush_->calls.at(0).args, (std::vector<uint32_t>{kTextureRecordBase}));
    EXPECT_EQ(GuestCall(0x0003F580).ecx(FontTable::entry(0)).result(Result::Eax).run().eax, 0x3401u);
    EXPECT_EQ(GuestCall(0x0003F5C0).ecx(FontTable::entry(0)).result(Result::Eax).run().eax, 0x3C01u);
}

TEST_F(FontTableTest, MetricsOfTheLastFontAndBeyond) {
    const uint32_t image = install(4, 13, {{'A', 1, 8}});
    GuestCallResult last = GuestCall(0x0003ED50).args({4}).result(Result::Eax).run();
    EXPECT_EQ(last.eax, 13u);
    EXPECT_EQ(last.ecx, image);
    EXPECT_EQ(GuestCall(0x0003ED60).args({4, 'A'}).result(Result::Eax).run().eax, 8u);
    EXPECT_EQ(GuestCall(0x0003EEA0).args({4, wstr(u"AA")}).result(Result::Eax).run().eax, 16u);
    // A real image is planted there, so a lookup without a bound would answer 13, 8 and 16 instead
    // of 0.
    wr32(FontTable::kAddress + 40, image);  // what lies after the table must not be taken for entry 5
    GuestCallResult beyond = GuestCall(0x0003ED50).args({5}).result(Result::Eax).run();
    EXPECT_EQ(beyond.eax, 0u);
    EXPECT_EQ(beyond.ecx, 0u);
    EXPECT_EQ(GuestCall(0x0003ED60).args({5, 'A'}).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x0003EEA0).args({5, wstr(u"AA")}).result(Result::Eax).run().eax, 0u);
    // As a signed number this is -1, which would pass a signed "less than 5" test and read the
    // memory before the table. The bound has to be unsigned.
    EXPECT_EQ(GuestCall(0x0003ED60).args({0xFFFFFFFF, 'A'}).result(Result::Eax).run().eax, 0u);
}

// The answer is 0 for both, and the interface is not called at all, so no texture word is fetched
// from beyond the table.
TEST_F(FontTableTest, BracketOfACurrentFontOutsideTheTableCallsNothing) {
    wr32(text::kCurrentFont, 5);
    EXPECT_EQ(GuestCall(0x0003ED90).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(GuestCall(0x0003EDD0).result(Result::Eax).run().eax, 0u);
    EXPECT_TRUE(begin_->calls.empty());
    EXPECT_TRUE(end_->calls.empty());
}

// GoogleTest runs suites whose names end in DeathTest before the others, so the suffix matters.
// The plain guest fixture is enough, as no font is needed.
class TextEntriesDeathTest : public vavodo_test::GuestCodeTest {};

TEST_F(TextEntriesDeathTest, InnerEntriesAreUnreached) {
    expect_unreached({0x0003F5FA, 0x0003EF50, 0x0003F000, 0x0003FB5E, 0x0003EC8C});
}

}  // namespace
