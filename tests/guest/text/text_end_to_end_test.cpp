// End to end on the text bench: the front end's fonts reloaded from a
// planted package area, the game's texts loaded from the same area and
// looked up by id in language 1, laid out with word wrap and flushed
// centred between the text bracket; then a credits roll of three entries
// stepped and drawn until it reports empty. Only the render interface, the
// 2D bind and quad draw, the scissor, the package queries and the debug
// print are fakes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "guest/text/credits_roll.h"
#include "guest/text/string_tables.h"
#include "guest/text/text_box.h"
#include "text_bench.h"

using text::TextBox;

namespace VAVODO_TEST_FILE {
using namespace text_test;

constexpr uint32_t kBox = TextBox::kAddress;

class TextEndToEndTest : public TextBench {
protected:
    void SetUp() override {
        TextBench::SetUp();
        const std::vector<RangeSpec> glyphs{{' ', 1, 10}, {'A', 26, 10}};
        for (uint32_t n = 0; n < 4; n++)
            resources.push_back({1, 800, n, font_image(static_cast<uint16_t>(16 + 4 * n), glyphs)});
        const uint32_t lang0 = string_table({{100, u"HELLO"}, {200, u"ONLY IN THE FIRST"}, {300, u"CREDITS"}});
        const uint32_t lang1 = string_table({{100, u"HELLO WORLD AND AGAIN AND AGAIN"}, {300, u"ROLL"}});
        resources.push_back({1, 901, 0, lang1});
        resources.push_back({1, 900, 0, lang0});
        resources.push_back({1, 900, 1, lang1});  // another slot's
        ImagePlanter().words(text::StringSlot::record(0), {text::kGameTexts, 1, 0});
        scissor_ = std::make_unique<FakeFn>(0x000E1300, 0);
        scissor_->args(4);
        unclip_ = std::make_unique<FakeFn>(0x000E1340, 0);
    }
    uint32_t lookup(uint32_t id) {
        return GuestCall(0x0003FA60).ecx(text::kGameTexts).args({id}).pops(4).result(Result::Eax).run().eax;
    }
    std::unique_ptr<FakeFn> scissor_, unclip_;
};

TEST_F(TextEndToEndTest, FontsStringTableLayoutAndFlush) {
    ASSERT_EQ(GuestCall(0x0003F120).result(Result::Al).run().eax & 0xFF, 1);
    ASSERT_EQ(GuestCall(0x0003FC60).args({0}).result(Result::Al).run().eax & 0xFF, 1);
    GuestCall(0x0003ED40).args({2}).result(Result::Eax).run();  // line height 24

    wr32(text::kLanguage, 1);
    const uint32_t s = lookup(100);
    ASSERT_NE(s, 0u);
    EXPECT_EQ(read_wstr(s), u"HELLO WORLD AND AGAIN AND AGAIN");
    EXPECT_EQ(lookup(200), 0u) << "language 1 has its own table";
    EXPECT_EQ(print_->calls.back().args, (std::vector<uint32_t>{text::kMissingIdFormat, 200}));
    wr32(text::kLanguage, 2);
    EXPECT_EQ(read_wstr(lookup(200)), u"ONLY IN THE FIRST") << "language 2 has none: language 0's";

    GuestCall(0x0003ED90).result(Result::Eax).run();
    set_box(220, 100, 200, 100);
    wr32(kBox + TextBox::kAlignX, 0);
    wr32(kBox + TextBox::kAlignY, 0);
    wr32(text::kTextColour, 0xC0FFEE11);
    wr8(text::kWordWrap, 1);
    GuestCall(0x0003EDB0).result(Result::Eax).run();
    GuestCall(0x0003F1C0).args({s}).run();
    GuestCall(0x0003F4A0).run();
    GuestCall(0x0003EDD0).result(Result::Eax).run();

    // "HELLO WORLD AND " (160) and "AGAIN AND AGAIN" (150); the block of 48
    // is centred in 100 (26 down), each line in 200 (20 and 25 in).
    const std::u16string first = u"HELLO WORLD AND ", second = u"AGAIN AND AGAIN";
    ASSERT_EQ(quads.size(), first.size() + second.size());
    for (size_t k = 0; k < quads.size(); k++) {
        const bool on_first = k < first.size();
        const size_t column = on_first ? k : k - first.size();
        const char16_t c = on_first ? first[column] : second[column];
        const int16_t x = static_cast<int16_t>((on_first ? 240 : 245) + 10 * column), y = on_first ? 126 : 150;
        const Quad& q = quads[k];
        EXPECT_EQ(q.x0, x) << k;
        EXPECT_EQ(q.y0, y) << k;
        EXPECT_EQ(q.x1, x + 10) << k;
        EXPECT_EQ(q.y1, y + 24) << k;
        EXPECT_EQ(q.u0, c) << k;
        EXPECT_EQ(q.v1, c + 3) << k;
        EXPECT_EQ(q.colour0, 0xC0FFEE11u);
        EXPECT_EQ(q.colour1, 0xC0FFEE11u);
    }
    EXPECT_EQ(box_word(TextBox::kDrawnCount), box_word(TextBox::kRevealLimit));
    EXPECT_EQ(box_word(TextBox::kCaretLeft), 245 + 150 + 1);
    EXPECT_EQ(box_word(TextBox::kCaretTop), 150);
    const uint32_t texture = kTextureRecordBase + 0x200;  // font 2's
    ASSERT_EQ(bind_->calls.size(), 2u);
    EXPECT_EQ(bind_->calls[0].arg(0), texture);
    EXPECT_EQ(begin_->calls.at(0).args, (std::vector<uint32_t>{texture, 0}));
    EXPECT_EQ(flush_->calls.at(0).args, (std::vector<uint32_t>{texture}));
    EXPECT_EQ(end_->calls.at(0).args, (std::vector<uint32_t>{texture}));
    EXPECT_EQ(rd32(text::kFlushWord), 0u);
}

TEST_F(TextEndToEndTest, CreditsRollRunsOut) {
    using R = text::CreditsRoll;
    ASSERT_EQ(GuestCall(0x0003F120).result(Result::Al).run().eax & 0xFF, 1);
    const uint32_t roll = heap(R::kEntries + R::kEntryBytes * R::kMaxEntries);
    const uint32_t position = heap(8), size = heap(8);
    ImagePlanter().words(position, {0, 0}).words(size, {200, 60});
    GuestCall(0x0003F660).ecx(roll).run();
    GuestCall(0x0003F680).ecx(roll).args({position, size}).pops(8).run();
    GuestCall(0x0003F6B0).ecx(roll).args({std::bit_cast<uint32_t>(10.0f)}).pops(4).run();
    // Heights 16, 20 and 24: one line each in fonts 0, 1 and 2.
    for (uint32_t n = 0; n < 3; n++)
        GuestCall(0x0003F760).ecx(roll).args({wstr(u"CREDIT"), 0xFF000000u + n, n}).pops(12).run();
    int steps = 0;
    size_t drawn_last = 0;
    for (; steps < 100; steps++) {
        quads.clear();
        GuestCall(0x0003F7B0).ecx(roll).run();
        drawn_last = quads.size();
        EXPECT_GT(drawn_last, 0u) << steps;
        if ((GuestCall(0x0003F9A0).ecx(roll).args({0}).pops(4).result(Result::Al).run().eax & 0xFF) == 0) break;
    }
    // Six steps of lead-in, then the three entries scroll out by the
    // twelfth; the window had grown to all three by the fourth.
    EXPECT_EQ(steps + 1, 12);
    EXPECT_EQ(rd32(roll + R::kFirstVisible), 3u);
    EXPECT_EQ(rd32(roll + R::kWindow), 0u);
    quads.clear();
    GuestCall(0x0003F7B0).ecx(roll).run();
    EXPECT_TRUE(quads.empty()) << "nothing left to draw";
    EXPECT_EQ(scissor_->calls.size(), unclip_->calls.size());
}

}  // namespace
