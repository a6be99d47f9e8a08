// The save game screen's question list by state, through a permuted case
// table: each case's message and items, the overwrite question, the
// out-of-room message cut to its buffer, the table's bounds and a foreign
// word jumped to.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const uint32_t kCases = 0x7D2EC, kMessage = 0x436DC8, kNumber = 0x436CC8;
// The seven cases named once, lowest address first (the first at the
// routine's start, the last at the byte before the table, above the last
// case), and the word of the states that change nothing, among them.
const uint32_t kCode[7] = {0x7D0E0, 0x7D130, 0x7D160, 0x7D190, 0x7D1C0, 0x7D1F0, 0x7D2EB};
const uint32_t kNothing = 0x7D14C, kLast = 0x7D2C3;
// Table slot of each state: states 0, 1, 2, 6, 7, 8, 13 name cases 3, 0,
// 6, 1, 5, 2, 4; state 10 the last case.
std::vector<uint32_t> permuted() {
    std::vector<uint32_t> t(14, kNothing);
    const uint32_t states[7] = {0, 1, 2, 6, 7, 8, 13}, order[7] = {3, 0, 6, 1, 5, 2, 4};
    for (int i = 0; i < 7; i++) t[states[i]] = kCode[order[i]];
    t[10] = kLast;
    return t;
}

void plant_table(const std::vector<uint32_t>& t) {
    for (size_t i = 0; i < t.size(); i++) ImagePlanter().u32(kCases + 4 * static_cast<uint32_t>(i), t[i]);
}

class SaveGameQuestions : public GuestCodeTest {
protected:
    uint32_t screen_ = 0;
    std::unique_ptr<FakeFn> reset_, append_, two_, time_, texts_, blocks_, format_;

    void SetUp() override {
        GuestCodeTest::SetUp();
        screen_ = heap(0x400);
        plant_table(permuted());
        reset_ = std::make_unique<FakeFn>(0x000D04B0, 0);
        append_ = std::make_unique<FakeFn>(0x000D0510, 4);
        two_ = std::make_unique<FakeFn>(0x000C9200, 0);
        time_ = std::make_unique<FakeFn>(0x000D0D30, 0);
        time_->args(2);
        texts_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        texts_->body([](const FakeCall& c) { g_eax = 0x02100000 + 0x100 * c.arg(0); });
        blocks_ = std::make_unique<FakeFn>(0x000D10F0, 0);
        blocks_->returns_eax(7);
        format_ = std::make_unique<FakeFn>(0x000F8A60, 0);
        format_->args(3).body([](const FakeCall& c) {  // 8-bit text, as the formatter writes
            const std::string n = "<" + std::to_string(c.arg(2)) + ">";
            for (size_t i = 0; i <= n.size(); i++) wr8(c.arg(0) + static_cast<uint32_t>(i), i < n.size() ? n[i] : 0);
        });
    }
    void run(uint32_t state, uint32_t mode, uint32_t page = 1) {
        wr32(screen_ + 0x14, state);
        wr32(screen_ + 0x204, mode);
        wr32(screen_ + 0x10, page);
        wr32(screen_ + 0x1E0, 0xAAAA);
        for (FakeFn* f : {reset_.get(), append_.get(), two_.get(), time_.get(), texts_.get(), blocks_.get()})
            f->calls.clear();
        GuestCall(0x0007D0E0).ecx(screen_).pops(0).result(Result::None).run();
    }
    void wtext(uint32_t at, const std::u16string& s) {
        for (size_t i = 0; i <= s.size(); i++) wr16(at + 2 * static_cast<uint32_t>(i), i < s.size() ? s[i] : 0);
    }
    std::u16string read(uint32_t at) {
        std::u16string s;
        for (uint32_t i = 0; i < 600 && rd16(at + 2 * i) != 0; i++) s += static_cast<char16_t>(rd16(at + 2 * i));
        return s;
    }
};

TEST_F(SaveGameQuestions, MessageStatesByTheirCase) {
    // Each state runs the case its table word names, with the mode's text.
    struct Case {
        uint32_t state;
        uint32_t text;  // 0xAAAA: untouched
        bool items;
    } cases[] = {
        {6, 274, false}, {2, 291, false}, {8, 276, true}, {13, 283, false}, {7, 285, false},
        {10, 299, false}, {3, 0xAAAA, false}, {4, 0xAAAA, false}, {5, 0xAAAA, false}, {9, 0xAAAA, false},
        {11, 0xAAAA, false}, {12, 0xAAAA, false}, {14, 0xAAAA, false}, {0xFFFFFFFF, 0xAAAA, false},
    };
    for (const Case& c : cases) {
        for (uint32_t mode : {0u, 0x80000000u}) {
            SCOPED_TRACE(std::to_string(c.state) + " mode " + std::to_string(mode));
            run(c.state, mode);
            const bool changes = c.text != 0xAAAA;
            EXPECT_EQ(rd32(screen_ + 0x1E0), changes ? c.text + (mode != 0 ? 1 : 0) : 0xAAAAu);
            ASSERT_EQ(reset_->calls.size(), changes ? 1u : 0u);
            if (changes) { EXPECT_EQ(reset_->calls[0].ecx, screen_ + 0x18); }
            ASSERT_EQ(append_->calls.size(), c.items ? 2u : 0u);
            if (c.items) {
                EXPECT_EQ(texts_->calls[0].arg(0), 60u);
                EXPECT_EQ(texts_->calls[1].arg(0), 61u);
                EXPECT_EQ(texts_->calls[0].ecx, 0x3A7B44u);
                EXPECT_EQ(append_->calls[0].arg(0), 0x02100000u + 0x100 * 60);
                EXPECT_EQ(append_->calls[1].arg(0), 0x02100000u + 0x100 * 61);
                EXPECT_EQ(append_->calls[1].ecx, screen_ + 0x18);
            }
            EXPECT_TRUE(two_->calls.empty());
        }
    }
}

TEST_F(SaveGameQuestions, OverwriteQuestionOnlyOnItsPage) {
    // State 1's word names the first case, the overwrite question.
    struct Case {
        uint32_t page, saved;
        uint32_t title;
    } cases[] = {{2, 1, 67}, {2, 0, 62}, {2, 0x100, 67}, {1, 1, 0xAAAA}, {0, 1, 0xAAAA}, {3, 1, 0xAAAA}};
    two_->body([this](const FakeCall&) { wr32(screen_ + 0x1E0, 62); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page * 1000 + c.saved);
        wr32(screen_ + 0x214, 4);
        time_->returns_eax(c.saved);
        run(1, 1, c.page);
        EXPECT_EQ(rd32(screen_ + 0x1E0), c.title);
        if (c.page != 2) {
            EXPECT_TRUE(two_->calls.empty());
            EXPECT_TRUE(time_->calls.empty());
            continue;
        }
        ASSERT_EQ(two_->calls.size(), 1u);
        EXPECT_EQ(two_->calls[0].ecx, screen_ + 0x18);
        ASSERT_EQ(time_->calls.size(), 1u);
        EXPECT_EQ(time_->calls[0].arg(0), 4u);
        EXPECT_LT(time_->calls[0].arg(1), time_->calls[0].esp + 0x100);
        EXPECT_GT(time_->calls[0].arg(1), time_->calls[0].esp);
        EXPECT_TRUE(reset_->calls.empty());
    }
}

TEST_F(SaveGameQuestions, NoRoomMessageJoinsTheBlocksIntoItsBuffer) {
    ImagePlanter().u32(0x17401C, 0x00250025);
    wtext(0x02100000 + 0x100 * 280, u"Need ");
    wtext(0x02100000 + 0x100 * 281, u" free");
    wr8(screen_ + 0x1E4, 1);
    run(0, 1);  // state 0's word names the fourth case
    EXPECT_EQ(read(kMessage), u"Need <7> free");
    EXPECT_EQ(rd32(kNumber), 0x003E373Cu) << "the formatter's text";
    ASSERT_EQ(format_->calls.size(), 1u);
    EXPECT_EQ(format_->calls[0].arg(0), kNumber);
    EXPECT_EQ(format_->calls[0].arg(1), 0x17401Cu);
    EXPECT_EQ(format_->calls[0].arg(2), 7u);
    EXPECT_EQ(rd32(screen_ + 0x1E0), 0u);
    EXPECT_EQ(rd8(screen_ + 0x1E4), 0u);
    EXPECT_EQ(rd32(screen_ + 0x1EC), kMessage);
    EXPECT_EQ(reset_->calls.size(), 1u);

    blocks_->returns_eax(1234);
    run(0, 0);
    EXPECT_EQ(read(kMessage), u"Need <1234> free");
    // A formatter's text that fills its buffer unterminated is read to the
    // buffer's last byte.
    format_->body([](const FakeCall& c) {
        for (uint32_t i = 0; i < 256; i++) wr8(c.arg(0) + i, 'n');
    });
    wtext(0x02100000 + 0x100 * 280, u"");
    run(0, 0);
    EXPECT_EQ(read(kMessage), std::u16string(255, u'n'));
    blocks_->returns_eax(7);
    format_->body([](const FakeCall& c) {
        const std::string n = "<" + std::to_string(c.arg(2)) + ">";
        for (size_t i = 0; i <= n.size(); i++) wr8(c.arg(0) + static_cast<uint32_t>(i), i < n.size() ? n[i] : 0);
    });
    wtext(0x02100000 + 0x100 * 280, u"Need ");
    // Texts longer than the buffer are cut at its 256 units, terminated.
    for (uint32_t i = 0; i < 600; i++) wr16(0x02200000 + 2 * i, i < 599 ? u'a' + i % 26 : 0);
    texts_->body([](const FakeCall& c) { g_eax = c.arg(0) == 280 ? 0x02200000 : 0x02100000 + 0x100 * c.arg(0); });
    wr16(kMessage + 2 * 256, 0x7777);
    run(0, 0);
    EXPECT_EQ(read(kMessage).size(), 255u);
    EXPECT_EQ(rd16(kMessage + 2 * 255), 0u);
    EXPECT_EQ(rd16(kMessage + 2 * 256), 0x7777u);
    // A missing text leaves the number and the text after it.
    texts_->body([](const FakeCall& c) { g_eax = c.arg(0) == 280 ? 0 : 0x02100000 + 0x100 * c.arg(0); });
    run(0, 0);
    EXPECT_EQ(read(kMessage), u"<7> free");
}

TEST_F(SaveGameQuestions, TableWordsOutsideTheRoutineAreJumpedTo) {
    for (uint32_t word : {0x0007D0DFu, 0x0007D2ECu}) {
        SCOPED_TRACE(word);
        std::vector<uint32_t> t = permuted();
        t[1] = word;
        plant_table(t);
        FakeFn other(word, 0);
        run(1, 0);
        ASSERT_EQ(other.calls.size(), 1u);
        EXPECT_EQ(other.calls[0].ecx, screen_);
        EXPECT_EQ(rd32(screen_ + 0x1E0), 0xAAAAu);
    }
}

TEST_F(SaveGameQuestions, ATableOfOtherShapeChangesNothing) {
    std::vector<uint32_t> t = permuted();
    t[2] = t[1];  // two states share a case: six cases named once
    plant_table(t);
    testing::internal::CaptureStderr();
    run(7, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[SCREEN] save question table 0007D2EC names 5 cases once, not 7"),
              std::string::npos);
    EXPECT_EQ(rd32(screen_ + 0x1E0), 0xAAAAu);
    EXPECT_TRUE(reset_->calls.empty());
}

}  // namespace
