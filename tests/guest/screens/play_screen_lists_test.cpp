// The play screen's pause and end lists: title word before the reset, the
// texts by id from the string table in order, the pause list's third item by
// level number and the end list's first by the checkpoint word.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/screens/play_screen.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
using screens::PlayScreen;

namespace VAVODO_TEST_FILE {

// The lookup fake answers kTextBase plus the id it was asked for, and items() subtracts the base
// again: id 18 comes back as 0x00500012 and is compared as 18.
const uint32_t kStrings = 0x3A7B44, kTextBase = 0x00500000;

class PlayScreenLists : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(PlayScreen::kBytes);
        checkpoint_ = heap(16);
        lookup_ = std::make_unique<FakeFn>(0x0003FA60, 4);
        append_ = std::make_unique<FakeFn>(0x000D0510, 4);
        reset_ = std::make_unique<FakeFn>(0x000D04B0, 0);
        level_ = std::make_unique<FakeFn>(0x000D1BF0, 0);
        record_ = std::make_unique<FakeFn>(0x000D24E0, 0);
        lookup_->args(1).body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, kStrings);
            g_eax = kTextBase + c.arg(0);
        });
        append_->args(1).body([this](const FakeCall& c) { items_.push_back({c.ecx, c.arg(0)}); });
        // The title word is read while the reset is being called, which is what pins the order: a
        // title stored after the reset would show up here as the old word.
        reset_->body([this](const FakeCall& c) { titles_.push_back({c.ecx, rd32(c.ecx + 0x1C8)}); });
        level_->returns_eax(0);
        record_->returns_eax(checkpoint_);
    }
    // Turns the appended text addresses back into ids in call order, and expects each append to
    // have gone to the given list.
    std::vector<uint32_t> items(uint32_t list) const {
        std::vector<uint32_t> out;
        for (const auto& i : items_) {
            EXPECT_EQ(i.first, list);
            out.push_back(i.second - kTextBase);
        }
        return out;
    }

    uint32_t self_ = 0, checkpoint_ = 0;
    std::unique_ptr<FakeFn> lookup_, append_, reset_, level_, record_;
    std::vector<std::pair<uint32_t, uint32_t>> items_, titles_;
};

TEST_F(PlayScreenLists, PauseListHasTheRestartItemPastLevelZero) {
    // 0xFFFFFFFF is -1 as a signed word and still brings item 150, so the level is tested for
    // non-zero, not for being above zero as a signed number.
    struct Case {
        uint32_t level;
        std::vector<uint32_t> ids;
    } cases[] = {{0, {18, 151}}, {1, {18, 151, 150}}, {0xFFFFFFFF, {18, 151, 150}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The logs belong to the fixture and grow over the loop, so without clearing them the
        // second case would see two titles.
        items_.clear();
        titles_.clear();
        level_->returns_eax(c.level);
        const uint32_t list = self_ + PlayScreen::kPauseList;
        // Overwrites the title the previous case left, so the 24 seen at the reset has to be
        // stored by this call.
        wr32(list + 0x1C8, 0xDEAD);
        GuestCall(0x0007B880).ecx(self_).pops(0).result(Result::None).run();
        ASSERT_EQ(titles_.size(), 1u);
        EXPECT_EQ(titles_[0].first, list);
        EXPECT_EQ(titles_[0].second, 24u);
        EXPECT_EQ(items(list), c.ids);
    }
}

TEST_F(PlayScreenLists, EndListNamesTheCheckpointWhenOneIsKept) {
    struct Case {
        // The word counts as signed: 0x7FFFFFFF is the largest positive value and gives 156, while
        // 0x80000000 and 0xFFFFFFFF are negative and give 154 just as zero does.
        uint32_t word, first;
    } cases[] = {{0, 154}, {1, 156}, {0xFFFFFFFF, 154}, {0x80000000, 154}, {0x7FFFFFFF, 156}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        items_.clear();
        titles_.clear();
        wr32(checkpoint_, c.word);
        const uint32_t list = self_ + PlayScreen::kEndList;
        GuestCall(0x0007B8F0).ecx(self_).pops(0).result(Result::None).run();
        ASSERT_EQ(titles_.size(), 1u);
        EXPECT_EQ(titles_[0].first, list);
        EXPECT_EQ(titles_[0].second, 153u);
        EXPECT_EQ(items(list), (std::vector<uint32_t>{c.first, 155}));
    }
}

}  // namespace
