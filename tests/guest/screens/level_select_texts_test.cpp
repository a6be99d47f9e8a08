// The level-select texts: every marker and accent hidden (from the start
// and from the loop's entry), and the panel's hero line for each place,
// rank and level-12 state.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/entry_probe.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens::LevelSelectScreen;
using screens::PlaceElements;
using screens::PlaceMarker;

namespace VAVODO_TEST_FILE {

// Two level-select routines are run against planted tables and fakes that record what they are
// asked. The first fixture plants an element number for each place and accent, and compares the
// hide calls with the expected sequence, once from the routine's start and once from an address
// inside it. The second gives every text an address computed from its id, so that the copy and
// append fakes can turn addresses back into ids and keep the built line as a list of numbers. One
// of its tests drops those string fakes and reads the finished line from guest memory. Tables and
// the screen's place field must be set before the call.
class LevelSelectHideMarkers : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        for (uint32_t p = 0; p < 29; p++) wr32(PlaceMarker::at(p) + 0xC, 40 + p);  // 28 is past the table
        // Seventy entries cover the accents at 28 to 37 and the markers at 40 to 68. The extra
        // place 28 thus has a valid element too, and a loop running one step too far would add
        // 0x544 to the list.
        for (uint32_t i = 0; i < 70; i++) wr32(PlaceElements::at(i), 0x500 + i);
        hide_ = std::make_unique<FakeFn>(0xCB130, 8);
        hide_->args(2);
    }
    std::vector<uint32_t> hidden() const {
        std::vector<uint32_t> out;
        for (const FakeCall& c : hide_->calls) {
            EXPECT_EQ(c.ecx, 0x4A02F8u);
            EXPECT_EQ(c.arg(1), 0u);
            out.push_back(c.arg(0));
        }
        return out;
    }
    // Marker p is found through its own entry 40 + p, while the accents are named directly by
    // entry. The order matters, as the lists are compared element by element.
    static std::vector<uint32_t> expected() {
        std::vector<uint32_t> v;
        for (uint32_t p = 0; p < 28; p++) v.push_back(0x500 + 40 + p);
        for (uint32_t i = 28; i < 38; i++) v.push_back(0x500 + i);
        return v;
    }
    std::unique_ptr<FakeFn> hide_;
};

TEST_F(LevelSelectHideMarkers, EveryMarkerThenTheTenAccents) {
    GuestCall(0x000744B0).ecx(0x4A02F8).pops(0).result(Result::None).run();
    EXPECT_EQ(hidden(), expected());
}

TEST_F(LevelSelectHideMarkers, EntryAtTheLoopRunsTheSame) {
    const uint32_t top = 0x0119F000, caller = 0x00012345;
    // Two words lie on the stack when the loop is reached: the saved esi and, above it, the return
    // address. That is why the probe is given 8 bytes and why esp + 8 equals top.
    EntryProbe probe(0x000744C0, 8);
    g_esp = top;
    vavodo_push32(caller);
    g_esi = 0x05050505;
    g_ecx = 0x4A02F8;
    sub_000744B0();
    ASSERT_TRUE(probe.hit());
    EXPECT_EQ(g_esp, top);
    EXPECT_EQ(g_esi, 0x05050505u);
    // The loop expects its pointer in esi already. A direct entry is valid only with this register
    // value and the two stack words in place.
    EXPECT_EQ(probe.snapshot().gprs.esi, 0x1A49DCu);
    EXPECT_EQ(probe.stack(0), 0x05050505u);
    EXPECT_EQ(probe.stack(1), caller);
    EXPECT_EQ(probe.esp() + 8, top);
    // The calls of the full run must go first, or the second comparison would see both lists. The
    // restored state then supplies the esi and the stack that sub_000744C0 relies on.
    hide_->calls.clear();
    probe.restore();
    sub_000744C0();
    EXPECT_EQ(hidden(), expected());
    EXPECT_EQ(g_esp, top);
    EXPECT_EQ(g_esi, 0x05050505u);
}

// Texts are planted at 0x02F00000 + 0x100 * id; the line is kept as the
// ids appended, the separator as -1.
class LevelSelectHeroLine : public GuestCodeTest {
public:
    // Plants the two jump tables and fakes all the routines the line is built with. The fakes
    // share state: widen_ stores the buffer address that append_ compares with, and rank_ stores
    // the hero that level_ checks, so each must run before the other.
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        const uint32_t titles[] = {0x74607, 0x745FE, 0x745F5, 0x745EC};  // permuted
        for (uint32_t k = 0; k < 4; k++) wr32(0x746D0 + 4 * k, titles[k]);
        // Rank 0 leads to text 452, 1 to 453, 2 to 450 and 3 to 451. The mixed order shows that
        // the rank goes through the table and is not simply added to a base id.
        const uint32_t ranks[] = {0x746A1, 0x746A8, 0x74693, 0x7469A};
        for (uint32_t k = 0; k < 4; k++) wr32(0x746E0 + 4 * k, ranks[k]);
        text_ = std::make_unique<FakeFn>(0x3FA60, 4);
        // Text 29 lies at 0x02F01D00. Subtracting the base and dividing by 0x100 gives the id
        // back, which is what the copy and append fakes do.
        text_->args(1).body([](const FakeCall& c) { g_eax = 0x02F00000 + 0x100 * c.arg(0); });
        copy_ = std::make_unique<FakeFn>(0xC90D0, 0);
        copy_->args(3).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 0x42D5C8u);
            EXPECT_EQ(c.arg(2), 128u);
            // Assigning a fresh list mirrors a copy that overwrites the line, whereas append_ adds
            // to it.
            line_ = {static_cast<int>((c.arg(1) - 0x02F00000) / 0x100)};
        });
        widen_ = std::make_unique<FakeFn>(0xC9080, 0);
        widen_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 0x173E3Cu);  // (source, destination)
            separator_ = c.arg(1);
        });
        append_ = std::make_unique<FakeFn>(0xC9150, 0);
        append_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 0x42D5C8u);
            line_.push_back(c.arg(1) == separator_ ? -1 : static_cast<int>((c.arg(1) - 0x02F00000) / 0x100));
            // The value grows with the line, so the caller's eax shows that the last append's
            // result is returned: 0x9155 after five pieces.
            g_eax = 0x9150 + static_cast<uint32_t>(line_.size());
        });
        rank_ = std::make_unique<FakeFn>(0xD2440, 0);
        rank_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 12u);
            hero_asked_ = c.arg(1);
            g_eax = rank_value_;
        });
        level_ = std::make_unique<FakeFn>(0xD2420, 0);
        level_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.arg(0), 12u);
            EXPECT_EQ(c.arg(1), hero_asked_);
            // The high bytes are never zero, so testing the whole register would take a low byte
            // of 0 for a set one.
            g_eax = 0xABCDEF00u | beat_;
        });
    }
    uint32_t self_ = 0, separator_ = 0, hero_asked_ = 0, rank_value_ = 0;
    uint8_t beat_ = 0;
    std::vector<int> line_;
    std::unique_ptr<FakeFn> text_, copy_, widen_, append_, rank_, level_;
};

TEST_F(LevelSelectHeroLine, TitleSeparatorsAndRank) {
    // The level answer is tested before the rank. Any low byte other than 1, such as 0 or 2, ends
    // the line with text 83 whatever the rank is. With 1, ranks 0 to 3 add their text, while 4 and
    // 0xFFFFFFFF add nothing, so the range check is unsigned.
    const struct {
        uint32_t place, hero, rank;
        uint8_t beat;
        std::vector<int> line;
    } cases[] = {
        // Slot 3 (every place but 22, 24 and 26) reads the table's last
        // entry, planted here with the case of string 116.
        {22, 1, 0, 1, {119, -1, 29, -1, 452}},
        {24, 2, 1, 1, {118, -1, 29, -1, 453}},
        {26, 3, 2, 1, {117, -1, 29, -1, 450}},
        {12, 4, 3, 1, {116, -1, 29, -1, 451}},
        {0, 4, 4, 1, {116, -1, 29, -1}},
        {27, 4, 0xFFFFFFFF, 1, {116, -1, 29, -1}},
        {23, 4, 0, 0, {116, -1, 29, -1, 83}},
        {25, 4, 2, 2, {116, -1, 29, -1, 83}},
        {21, 4, 9, 0, {116, -1, 29, -1, 83}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.place);
        // 0x7F is neither of the values expected later, so a byte the routine skipped would show.
        for (uint32_t a : {0x42D5B4u, 0x42D690u, 0x42D76Cu, 0x42D848u}) wr8(a, 0x7F);
        line_.clear();
        wr32(self_ + 0x10, c.place);
        rank_value_ = c.rank;
        beat_ = c.beat;
        const uint32_t eax = GuestCall(0x000745A0).ecx(self_).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(line_, c.line);
        EXPECT_EQ(hero_asked_, c.hero);
        // A rank above 3 appends nothing after the level test.
        if (c.line.size() == 5) { EXPECT_EQ(eax, 0x9150 + c.line.size()); }
        EXPECT_EQ(rd8(0x42D5B4), 1u);
        EXPECT_EQ(rd8(0x42D690), 0u);
        EXPECT_EQ(rd8(0x42D76C), 0u);
        EXPECT_EQ(rd8(0x42D848), 0u);
        EXPECT_GT(separator_, 0x01000000u);  // on the guest stack
    }
}

// Through the real copy, widen and append: the separator is widened from
// the image into the stack buffer, and the image's string is left as it was.
TEST_F(LevelSelectHeroLine, LineBuiltThroughTheStringRoutines) {
    // Destroying these fakes gives their addresses back to the real string routines. The text,
    // rank and level fakes stay.
    copy_.reset(), widen_.reset(), append_.reset();
    ImagePlanter().cstr(0x173E3C, " / ");
    const std::u16string title = u"Hero", tag = u"Rank", best = u"Gold";
    // The loop runs to i == size so that each string also gets its terminating zero, two bytes
    // wide like its characters.
    for (const auto& [id, s] : {std::pair<uint32_t, std::u16string>{116, title}, {29, tag}, {451, best}})
        for (size_t i = 0; i <= s.size(); i++) wr16(0x02F00000 + 0x100 * id + 2 * i, i < s.size() ? s[i] : 0);
    wr32(self_ + 0x10, 12);
    rank_value_ = 3;
    beat_ = 1;
    GuestCall(0x000745A0).ecx(self_).pops(0).result(Result::Eax).run();
    std::u16string line;
    for (uint32_t a = 0x42D5C8; rd16(a) != 0 && line.size() < 128; a += 2) line.push_back(static_cast<char16_t>(rd16(a)));
    EXPECT_EQ(line, u"Hero / Rank / Gold");
    EXPECT_EQ(rd32(0x173E3C), 0x202F20u);  // " / " and its zero
}

TEST_F(LevelSelectHeroLine, UnknownTitleCaseLeavesThroughTheIndirectJump) {
    FakeFn other(0x00012340, 0);
    // Offset 12 is the fourth word, the one place 5 selects. The title is chosen before anything
    // is copied, so the line is still empty when control leaves.
    wr32(0x746D0 + 12, 0x00012340);
    wr32(self_ + 0x10, 5);
    GuestCall(0x000745A0).ecx(self_).pops(0).result(Result::Eax).run();
    EXPECT_EQ(other.calls.size(), 1u);
    EXPECT_TRUE(line_.empty());
}

class LevelSelectTextsDeathTest : public GuestCodeTest {};

// The layout's entry among its text assignments: nothing in the game reaches it.
TEST_F(LevelSelectTextsDeathTest, LayoutEntryIsUnreached) { expect_unreached({0x00074CAE}); }

}  // namespace
