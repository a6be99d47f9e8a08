// The results tally: the rating rules through the permuted hero table, the
// completion unlocks on first and later completions, and the tally's
// record, completion, shop, opening-level and banking paths with the hero
// routines faked.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/app/game_progress.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using app::GameProgress;
using app::HeroProgress;
using app::LevelState;
using app::UpgradeShop;

namespace VAVODO_TEST_FILE {

// Checks the rating of a hero's four counters, the setter that marks an index completed and opens
// level flags, and the tally run at a level's end. Tally makes the direct calls and plants the
// table that turns the hero byte into a record number; TallyRun adds fakes that log their calls.
// Three hero numbers must be kept apart: the hero byte picks the counters, the argument h picks
// the stored rating and the banking, and the faked current hero gets the completion and the
// experience. The routines read their state from guest memory, so a test writes it before the
// call.
class Tally : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().words(0x0D29B4, {3, 1, 4, 2});  // hero byte b selects record word b-1
    }
    // Writes the counters as four consecutive 32-bit words, so a -1 goes in as 0xFFFFFFFF.
    static void counters(uint32_t h, std::vector<int32_t> c) {
        for (uint32_t i = 0; i < 4; i++)
            wr32(GameProgress::hero_progress(h) + HeroProgress::kHitQuality + 4 * i, static_cast<uint32_t>(c[i]));
    }
    static uint32_t rating() { return GuestCall(0x000D2920).pops(0).result(Result::Eax).run().eax; }
    static void set_completed(uint32_t c, uint32_t v, uint32_t h) {
        GuestCall(0x000D2A30).args({c, v, h}).pops(0).result(Result::None).run();
    }
    // Collects the numbers of the nonzero flag bytes in ascending order. Comparing the whole set
    // makes an extra flag fail a case just as a missing one does.
    static std::vector<uint32_t> flags() {
        std::vector<uint32_t> set;
        for (uint32_t n = 0; n < 20; n++)
            if (rd8(GameProgress::kLevelFlags + n)) set.push_back(n);
        return set;
    }
};

TEST_F(Tally, Rating) {
    // Several cases sit on either side of a bound. With 3 in the first counter, 4 in the second
    // still rates 0 but 5 rates 1; 8 of 10 in the fourth counter rates 1 but 9 of 11 rates 3. Four
    // zeros rate 3.
    struct Case {
        std::vector<int32_t> c;
        uint32_t rating;
    } cases[] = {{{5, 0, 0, 0}, 0}, {{0, 5, 0, 0}, 1}, {{0, 0, 5, 0}, 2}, {{0, 0, 0, 5}, 3}, {{1, 0, 0, 4}, 1},
                 {{0, 0, 0, 0}, 3}, {{3, 4, 0, 0}, 0}, {{3, 5, 0, 0}, 1}, {{0, 3, 5, 0}, 2}, {{2, 0, 0, 9}, 3},
                 {{2, 0, 0, 8}, 1}, {{-1, 0, 0, 0}, 1}};
    wr8(GameProgress::kHero, 1);  // record 3 by the planted table
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.c));
        counters(3, c.c);
        // Hero 1 gets counters weighted wholly to the first. If hero byte 1 were taken as the
        // record number without the table, the cases that want another rating would fail.
        counters(1, {9, 0, 0, 0});
        EXPECT_EQ(rating(), c.rating);
    }
    counters(3, {0, 0, 0, 5});
    counters(1, {5, 0, 0, 0});
    counters(2, {0, 5, 0, 0});
    // Byte 1 leads to word 3 and so to hero 3's rating 3, byte 2 to hero 1 and byte 4 to hero 2.
    // Bytes 0 and 5 lie outside the four words and rate hero 1, which gives 0 here.
    for (const auto& [byte, want] : std::vector<std::pair<uint8_t, uint32_t>>{{1, 3}, {2, 0}, {4, 1}, {0, 0}, {5, 0}}) {
        wr8(GameProgress::kHero, byte);
        EXPECT_EQ(rating(), want) << int(byte);
    }
}

// A table word that is no hero id (the last valid and first invalid at both
// ends) rates hero 1, never a record outside the progress block.
TEST_F(Tally, RatingOfATableWordThatIsNoHero) {
    counters(1, {0, 5, 0, 0});
    counters(4, {0, 0, 5, 0});
    wr8(GameProgress::kHero, 2);
    for (const auto& [word, want] : std::vector<std::pair<uint32_t, uint32_t>>{
             {4, 2}, {5, 1}, {0, 1}, {0x80000000u, 1}, {0xFFFFFFFFu, 1}}) {
        // Hero byte 2 reads the second word, so that is the one varied. Word 4 gives hero 4's
        // rating 2; the others fall back to hero 1 and its rating 1.
        ImagePlanter().words(0x0D29B4, {3, word, 4, 2});
        // The message is logged once, so without this reset the second bad word would stay silent
        // and fail the check on the captured text.
        vavodo_log_once_reset_for_tests();
        testing::internal::CaptureStderr();
        EXPECT_EQ(rating(), want) << std::hex << word;
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_EQ(logged.find("is no hero id; hero 1") != std::string::npos, word != 4) << logged;
    }
}

TEST_F(Tally, CompletionUnlocks) {
    // Completing c, from 3 to 10 here, opens flag c + 1 if none of heroes 1 to 3 had completed it;
    // hero 4's completion does not count. In addition 6, 5 and 3 open 13, 14 and 15 when hero 1, 2
    // or 3 is at level 4. Index 11 opens 16, 17 and 18 for heroes 1, 2 and 3 above level 8. Index
    // 12 opens 12 the first time, and 19 on a later completion that finds hero 4 without it.
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> before;  // (hero, index) completed
        uint32_t levels[4];                                 // heroes' current levels
        uint32_t c, v, h;
        std::vector<uint32_t> flags;
    } cases[] = {
        {"first completion of 4 by hero 2", {}, {0, 0, 0, 0}, 4, 1, 2, {5}},
        {"again by hero 1", {{2, 4}}, {0, 0, 0, 0}, 4, 1, 1, {}},
        {"by hero 4 after hero 3", {{3, 4}}, {0, 0, 0, 0}, 4, 1, 4, {}},
        {"hero 4 only does not count", {{4, 4}}, {0, 0, 0, 0}, 4, 1, 1, {5}},
        {"value 0", {}, {0, 0, 0, 0}, 4, 0, 1, {}},
        {"6 with hero 1 at 3", {}, {3, 9, 9, 9}, 6, 1, 1, {7}},
        {"6 with hero 1 at 4", {}, {4, 0, 0, 0}, 6, 1, 2, {7, 13}},
        {"5 with hero 2 at 4", {}, {0, 4, 0, 0}, 5, 1, 3, {6, 14}},
        {"3 with hero 3 at 4", {}, {0, 0, 4, 0}, 3, 1, 1, {4, 15}},
        {"10: the last with a next", {}, {0, 0, 0, 0}, 10, 1, 1, {11}},
        {"11 with heroes above 8", {}, {9, 9, 9, 0}, 11, 1, 1, {16, 17, 18}},
        {"11 with heroes at 8", {}, {8, 8, 8, 0}, 11, 1, 1, {}},
        {"11 with a huge level (unsigned)", {}, {0xFFFFFFFF, 0, 0, 0}, 11, 1, 1, {16}},
        {"12 first", {}, {0, 0, 0, 0}, 12, 1, 4, {12}},
        {"12 again, hero 4 not yet", {{1, 12}}, {0, 0, 0, 0}, 12, 1, 2, {19}},
        {"12 again, hero 4 already", {{1, 12}, {4, 12}}, {0, 0, 0, 0}, 12, 1, 2, {}},
        {"13: no flag", {}, {0, 0, 0, 0}, 13, 1, 1, {}},
        {"the byte of 0x104", {}, {0, 0, 0, 0}, 0x104, 1, 1, {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share guest memory, so the 4 by 15 completed bytes and the 20 flags are
        // cleared before each one.
        for (uint32_t i = 0; i < 60; i++) wr8(GameProgress::kCompleted + i, 0);
        for (uint32_t i = 0; i < 20; i++) wr8(GameProgress::kLevelFlags + i, 0);
        // Written straight to memory, because the setter would open flags of its own.
        for (const auto& [h, j] : c.before) wr8(GameProgress::completed(h, j), 1);
        for (uint32_t h = 1; h <= 4; h++) wr32(GameProgress::hero_progress(h) + HeroProgress::kLevel, c.levels[h - 1]);
        set_completed(c.c, c.v, c.h);
        EXPECT_EQ(flags(), c.flags);
        // The index is the low byte of c: 0x104 marks index 4 and opens flag 5.
        EXPECT_EQ(rd8(GameProgress::completed(c.h, c.c & 0xFF)), c.v);
    }
}

// Surrounds the tally with fakes. log_ keeps their calls in order, and the current hero is 2, so a
// test that passes h as 3 can tell which of the two a result belongs to.
class TallyRun : public Tally {
protected:
    std::vector<std::string> log_;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    uint32_t current_hero_ = 2;
    void SetUp() override {
        Tally::SetUp();
        // Keeps the fake in fakes_ until the fixture ends; the vector holds pointers, so the
        // returned reference stays good as it grows. The body logs the name, then the hero block
        // that ecx points at, then the stack words in decimal, as in "commit upgrades3 1".
        auto fake = [this](uint32_t address, uint32_t pops, const char* name) -> FakeFn& {
            fakes_.push_back(std::make_unique<FakeFn>(address, pops));
            std::string n = name;
            fakes_.back()->body([this, n](const FakeCall& c) {
                std::string line = n;
                for (uint32_t h = 1; h <= 4; h++) {
                    if (c.ecx == GameProgress::hero_progress(h)) line += " progress" + std::to_string(h);
                    if (c.ecx == GameProgress::hero_upgrades(h)) line += " upgrades" + std::to_string(h);
                }
                for (uint32_t a : c.args) line += " " + std::to_string(a);
                log_.push_back(line);
            });
            return *fakes_.back();
        };
        // The new body takes the place of the logging one, so these two lookups answer from
        // current_hero_ and leave no line in the log.
        fake(0xD2310, 0, "hero id").body([this](const FakeCall&) { g_eax = current_hero_; });
        fake(0x98EE0, 0, "current record").body([this](const FakeCall&) { g_eax = GameProgress::hero_progress(current_hero_); });
        fake(0x9DC30, 8, "init");
        fake(0x9D3D0, 0, "no level-up");
        fake(0x9CB90, 4, "defaults");
        fake(0x9DD90, 4, "experience");
        fake(0x9D6E0, 4, "bank");
        fake(0x9CB50, 4, "commit");
        fake(0xD22C0, 0, "own upgrades back");
        fake(0xE47D0, 0, "empty");
        wr8(GameProgress::kHero, 2);  // record 1 by the planted table
        for (uint32_t h = 1; h <= 3; h++) wr8(GameProgress::completed(h, 2), 1);  // not a new game
    }
    // The game's tally alone, without the extra heroes' answer the fixes add.
    void tally(uint32_t h, uint32_t done) {
        vavodo_test_override_set(0x000D2B90, sub_000D2B90_gen);
        GuestCall(0x000D2B90).args({h, done}).pops(0).result(Result::None).run();
    }
    // Compares whole lines, so the block and the arguments must match as well as the name.
    bool logged(const std::string& line) const { return std::find(log_.begin(), log_.end(), line) != log_.end(); }
};

TEST_F(TallyRun, BestRatingAndCompletion) {
    struct Case {
        uint32_t level, stored;
        std::vector<int32_t> counters;
        uint32_t record, want;
    } cases[] = {{5, 1, {0, 0, 5, 0}, 4, 1}, {5, 1, {5, 0, 0, 0}, 4, 0}, {14, 3, {0, 5, 0, 0}, 12, 1}, {15, 3, {5, 0, 0, 0}, 14, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        log_.clear();
        wr32(LevelState::kNumber, c.level);
        wr32(GameProgress::record(3, c.record), c.stored);
        // The counters go to hero 1, because hero byte 2 selects record 1, although the stored
        // rating is hero 3's.
        counters(1, c.counters);
        for (uint32_t j = 0; j < 15; j++) wr8(GameProgress::completed(2, j), 0);
        tally(3, 1);
        EXPECT_EQ(rd32(GameProgress::record(3, c.record)), c.want);
        // Completion goes to the current hero id (2), not to h.
        if (c.level == 14) {
            // Level 14 marks index 12 together with its own 13.
            EXPECT_EQ(rd8(GameProgress::completed(2, 12)), 1u);
            EXPECT_EQ(rd8(GameProgress::completed(2, 13)), 1u);
        } else {
            EXPECT_EQ(rd8(GameProgress::completed(2, c.level - 1)), 1u);
        }
        // Banking and then the commit must be the last two calls, both on h's blocks and with the
        // done byte as argument.
        EXPECT_EQ(log_[log_.size() - 2], "bank progress3 1");
        EXPECT_EQ(log_.back(), "commit upgrades3 1");
    }
}

TEST_F(TallyRun, ShopClosed) {
    wr32(LevelState::kNumber, 6);
    // On a completed level the tally closes an open shop and stores its spent points in the hero's
    // progress; the available points stay.
    ImagePlanter().u8(UpgradeShop::kOpen, 1).u32(UpgradeShop::kAvailable, 40).u32(UpgradeShop::kSpent, 17);
    tally(2, 1);
    EXPECT_EQ(rd8(UpgradeShop::kOpen), 0u);
    EXPECT_EQ(rd32(GameProgress::hero_progress(2) + HeroProgress::kSpentPoints), 17u);
    EXPECT_EQ(rd32(UpgradeShop::kAvailable), 40u);

    log_.clear();
    ImagePlanter().u8(UpgradeShop::kOpen, 1).u32(UpgradeShop::kSpent, 23);
    wr32(GameProgress::record(2, 5), 3);
    // The low byte of 0x100 is 0, so the level counts as not done. The available points are then
    // lost, the 23 spent do not replace the stored 17, and the rating of 3 is left alone.
    tally(2, 0x100);  // the byte: abandoned
    EXPECT_EQ(rd32(UpgradeShop::kAvailable), 0u);
    EXPECT_EQ(rd32(GameProgress::hero_progress(2) + HeroProgress::kSpentPoints), 17u);
    EXPECT_EQ(rd32(GameProgress::record(2, 5)), 3u);
    EXPECT_EQ(log_, (std::vector<std::string>{"bank progress2 0", "commit upgrades2 0"}));

    log_.clear();
    ImagePlanter().u32(UpgradeShop::kAvailable, 40);
    tally(2, 0);  // shop closed: nothing of it changes
    EXPECT_EQ(rd32(UpgradeShop::kAvailable), 40u);
}

TEST_F(TallyRun, OpeningLevels) {
    // Level 1 of a new game: hero 1 made again, the experience credited to the current hero.
    for (uint32_t h = 1; h <= 3; h++) wr8(GameProgress::completed(h, 2), 0);
    wr32(LevelState::kNumber, 1);
    // The fraction is dropped, not rounded: 41.75 is credited as 41, where rounding would give 42.
    wrf(GameProgress::hero_progress(3) + HeroProgress::kExperience, 41.75f);
    tally(3, 1);
    // The float arrives as a raw stack word, so the log shows its bits: 41.0 is 0x42240000, which
    // prints as 1109655552.
    const std::string credit = "experience progress2 " + std::to_string(vavodo_bits(41.0f));
    EXPECT_TRUE(logged("init progress1 0 0"));
    EXPECT_TRUE(logged("no level-up progress1"));
    EXPECT_TRUE(logged("defaults upgrades1 0"));
    EXPECT_TRUE(logged(credit));
    EXPECT_FALSE(logged("own upgrades back"));

    // Level 1 otherwise: hero 1's own upgrades back.
    log_.clear();
    // Index 2 completed by a single one of heroes 1 to 3 is enough for the game to be no longer
    // new.
    wr8(GameProgress::completed(2, 2), 1);
    tally(3, 1);
    EXPECT_TRUE(logged("own upgrades back"));
    EXPECT_FALSE(logged(credit));
    log_.clear();
    // With done 0 the upgrades are not brought back, even outside a new game.
    tally(3, 0);
    EXPECT_FALSE(logged("own upgrades back"));

    // Level 2 of a new game: the first two levels completed for heroes 1 to 3.
    for (uint32_t h = 1; h <= 3; h++) wr8(GameProgress::completed(h, 2), 0);
    // Gives hero 1 later completions that the tally has to wipe. Without them the check on index 5
    // would pass even if the tally merely set the first two.
    for (uint32_t j = 3; j < 15; j++) wr8(GameProgress::completed(1, j), 1);
    wr32(LevelState::kNumber, 2);
    log_.clear();
    tally(1, 1);
    for (uint32_t h = 1; h <= 3; h++) {
        EXPECT_EQ(rd8(GameProgress::completed(h, 0)), 1u) << h;
        EXPECT_EQ(rd8(GameProgress::completed(h, 1)), 1u) << h;
        EXPECT_EQ(rd8(GameProgress::completed(h, 5)), 0u) << h;
    }
    EXPECT_FALSE(logged("init progress1 0 0"));
}

}  // namespace

namespace VAVODO_TEST_FILE {

// GoogleTest runs suites whose names end in DeathTest ahead of the others, so the ending of this
// name has an effect.
class AppEntriesDeathTest : public vavodo_test::GuestCodeTest {};

// The entries inside the panel's two-choice fill, the completion setter and
// the tally: nothing in the game enters there.
TEST_F(AppEntriesDeathTest, InnerEntriesAreUnreached) { vavodo_test::expect_unreached({0x000C9235, 0x000D2A50, 0x000D2D48}); }

}  // namespace
