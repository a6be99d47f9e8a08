// The level-select map's place questions: the handle slots by key, every
// place rule of the image's table (permuted over the places), the highest
// available place, the hero count, the lit markers and the picture a
// place's marker shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/entry_probe.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using screens::FrontEndAssetSlots;
using screens::LevelEntry;
using screens::LevelSelectScreen;
using screens::PlaceElements;
using screens::PlaceMarker;

namespace VAVODO_TEST_FILE {

// The rule table holds 28 words of 4 bytes, one per place, and each is the address of the code
// that decides the place. kUnlockAll is read as a byte, while kKey27 is a full word holding an
// object handle.
constexpr uint32_t kRuleTable = 0x73B6C, kUnlockAll = 0x430BBC, kKey27 = 0x430BB8;
// kByte opens place p when hero 1, 2 or 3 has byte p - 1 set, so byte 3 opens place 4. kAs4, kAs6
// and kAs7 carry no condition of their own: the place is open exactly when place 4, 6 or 7 is.
constexpr uint32_t kAlways = 0x73B22, kByte = 0x739D5, kAs4 = 0x739B7, kAs6 = 0x739BE, kAs7 = 0x739C5;
// kSecret needs both level 11 and level 13 beaten, though not by the same hero. Each route rule
// needs 4 banked by its own hero and another place open: hero 1 with place 7, hero 2 with place 6,
// hero 3 with place 4.
constexpr uint32_t kSecret = 0x73A1A, kRoute1 = 0x73A67, kRoute2 = 0x73AAB, kRoute3 = 0x73AEC;
// A bonus rule wants level 11 beaten and 9 banked by its own hero, or else the unlock-all byte
// set. kFourth looks at byte 12 of hero 4 alone.
constexpr uint32_t kBonus1 = 0x73A8C, kBonus2 = 0x73AD0, kBonus3 = 0x73B19, kFourth = 0x73B53;

// The rule of each place as this test plants it (not the image's order).
const uint32_t kRules[28] = {kAlways, kByte,   kByte,   kByte,   kByte,   kAs4,    kByte,
                             kByte,   kAs6,    kAs7,    kAlways, kByte,   kSecret, kRoute1,
                             kRoute2, kRoute3, kBonus1, kBonus2, kBonus3, kFourth, kAlways,
                             kByte,   kByte,   kByte,   kByte,   kByte,   kByte,   kByte};

// Replaces the two progress queries of the guest code with maps that a test fills, so a place's
// answer depends only on the planted rule table, the maps and the unlock-all byte. With empty maps
// and that byte at 0, places 0, 10 and 20 are open.
class LevelSelectPlaces : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Planted anew for each test, because some tests overwrite single words of the table.
        for (uint32_t p = 0; p < 28; p++) wr32(kRuleTable + 4 * p, kRules[p]);
        level_ = std::make_unique<FakeFn>(0xD2420, 0);
        banked_ = std::make_unique<FakeFn>(0xD2610, 0);
        level_->body([this](const FakeCall& c) {
            const auto it = bytes_.find({c.arg(0), c.arg(1)});
            // Only the low byte is the answer. The upper bytes are filled with 0x5A so that guest
            // code testing the whole register would take an unbeaten level (0x5A5A5A00) for a
            // beaten one and fail the tests.
            g_eax = 0x5A5A5A00u | (it == bytes_.end() ? 0u : it->second);
        }).args(2);
        banked_->body([this](const FakeCall& c) {
            const auto it = banked_levels_.find(c.arg(0));
            // Unlike the level query, the count fills the whole register; a hero without an entry
            // has banked 0.
            g_eax = it == banked_levels_.end() ? 0u : it->second;
        }).args(1);
    }
    // Takes the hero first, but the key is (level, hero), the order in which the guest code passes
    // its arguments. Swapping the key would make each lookup miss or hit the wrong hero.
    void beat(uint32_t hero, uint32_t level) { bytes_[{level, hero}] = 1; }
    // The answer is in the low byte only; the upper bits may hold leftovers, so they are masked
    // off before the test.
    bool open(uint32_t place) {
        return (GuestCall(0x000739A0).args({place}).pops(0).result(Result::Al).run().eax & 0xFF) != 0;
    }
    // Asks for the 28 places in rising order, so the expected lists must be sorted too.
    std::vector<uint32_t> open_places() {
        std::vector<uint32_t> out;
        for (uint32_t p = 0; p < 28; p++)
            if (open(p)) out.push_back(p);
        return out;
    }

    std::map<std::pair<uint32_t, uint32_t>, uint8_t> bytes_;  // (level, hero)
    std::map<uint32_t, uint32_t> banked_levels_;
    // Made after the fixture's set-up, which clears the overrides.
    std::unique_ptr<FakeFn> level_, banked_;
};

// Each case sets up progress and names the complete list of open places. The cases around a limit
// come in pairs: 3 banked leaves place 13 closed and 4 opens it, 8 banked leaves place 17 closed
// and 9 opens it. The unlock-all case writes 0x80, so any reading of bit 0 alone would fail.
TEST_F(LevelSelectPlaces, PlaceRulesOverProgress) {
    using V = std::vector<uint32_t>;
    // The three places planted with kAlways; they appear in every expected list.
    const V always = {0, 10, 20};
    struct Case {
        const char* name;
        std::function<void(LevelSelectPlaces&)> set;
        V open;
    } cases[] = {
        {"no progress", [](LevelSelectPlaces&) {}, always},
        {"byte 0 of hero 3 opens place 1", [](LevelSelectPlaces& t) { t.beat(3, 0); }, {0, 1, 10, 20}},
        {"byte 1 of hero 4 opens nothing", [](LevelSelectPlaces& t) { t.beat(4, 1); }, always},
        {"byte 3 opens 4 and the place that follows it",
         [](LevelSelectPlaces& t) { t.beat(2, 3); },
         {0, 4, 5, 10, 20}},
        {"byte 5 opens 6 and its follower", [](LevelSelectPlaces& t) { t.beat(1, 5); }, {0, 6, 8, 10, 20}},
        {"byte 6 opens 7 and its follower", [](LevelSelectPlaces& t) { t.beat(1, 6); }, {0, 7, 9, 10, 20}},
        {"byte 20 opens place 21, byte 26 place 27",
         [](LevelSelectPlaces& t) { t.beat(2, 20), t.beat(1, 26); },
         {0, 10, 20, 21, 27}},
        {"last level alone", [](LevelSelectPlaces& t) { t.beat(2, 11); }, always},
        {"secret level alone", [](LevelSelectPlaces& t) { t.beat(3, 13); }, always},
        {"last and secret levels", [](LevelSelectPlaces& t) { t.beat(2, 11), t.beat(3, 13); },
         {0, 10, 12, 20}},
        {"hero 1 banked 3 with place 7 open",
         [](LevelSelectPlaces& t) { t.beat(1, 6), t.banked_levels_[1] = 3; },
         {0, 7, 9, 10, 20}},
        {"hero 1 banked 4 with place 7 open",
         [](LevelSelectPlaces& t) { t.beat(1, 6), t.banked_levels_[1] = 4; },
         {0, 7, 9, 10, 13, 20}},
        {"hero 1 banked 4 with place 7 closed", [](LevelSelectPlaces& t) { t.banked_levels_[1] = 4; }, always},
        {"hero 2 banked 4 with place 6 open",
         [](LevelSelectPlaces& t) { t.beat(1, 5), t.banked_levels_[2] = 4; },
         {0, 6, 8, 10, 14, 20}},
        {"hero 3 banked 4 with place 4 open",
         [](LevelSelectPlaces& t) { t.beat(1, 3), t.banked_levels_[3] = 4; },
         {0, 4, 5, 10, 15, 20}},
        {"unlock-all byte", [](LevelSelectPlaces&) { wr8(kUnlockAll, 0x80); }, {0, 10, 16, 17, 18, 20}},
        {"bonus needs the last level: banked 9 without it",
         [](LevelSelectPlaces& t) { t.banked_levels_ = {{1, 9}, {2, 9}, {3, 9}}; },
         always},
        {"last level and hero 1 banked 9",
         [](LevelSelectPlaces& t) { t.beat(1, 11), t.banked_levels_[1] = 9; },
         {0, 10, 16, 20}},
        {"last level and hero 2 banked 8", [](LevelSelectPlaces& t) { t.beat(1, 11), t.banked_levels_[2] = 8; },
         always},
        {"last level and hero 2 banked 9",
         [](LevelSelectPlaces& t) { t.beat(1, 11), t.banked_levels_[2] = 9; },
         {0, 10, 17, 20}},
        {"last level and hero 3 banked 9",
         [](LevelSelectPlaces& t) { t.beat(1, 11), t.banked_levels_[3] = 9; },
         {0, 10, 18, 20}},
        {"hero 4 byte 12", [](LevelSelectPlaces& t) { t.beat(4, 12); }, {0, 10, 19, 20}},
        {"hero 3 byte 12 is not the fourth hero's", [](LevelSelectPlaces& t) { t.beat(3, 12); }, always},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one fixture, so the earlier progress has to go first. A leftover
        // unlock-all byte, for instance, would keep places 16 to 18 open in the cases after it.
        bytes_.clear();
        banked_levels_.clear();
        wr8(kUnlockAll, 0);
        c.set(*this);
        // Comparing the whole list also catches a place that opens when it should not.
        EXPECT_EQ(open_places(), c.open);
    }
}

// With the byte set, a bonus place must be answered before any progress is looked up, hence the
// two empty call lists.
TEST_F(LevelSelectPlaces, UnlockAllAsksNoHero) {
    wr8(kUnlockAll, 1);
    EXPECT_TRUE(open(16));
    EXPECT_TRUE(open(18));
    EXPECT_EQ(level_->calls.size(), 0u);
    EXPECT_EQ(banked_->calls.size(), 0u);
}

// The heroes are asked in the order 1, 2, 3, and the search ends at the first one who has the
// byte. Hero 2 has byte 2 as well, yet a single call is expected.
TEST_F(LevelSelectPlaces, AnyHeroStopsAtTheFirstHit) {
    beat(1, 2);
    beat(2, 2);
    EXPECT_TRUE(open(3));
    // An ASSERT, since the next lines index the call list and must not run on an empty one.
    ASSERT_EQ(level_->calls.size(), 1u);
    EXPECT_EQ(level_->calls[0].arg(0), 2u);
    EXPECT_EQ(level_->calls[0].arg(1), 1u);
    // Drops the recorded call so that the next count covers the second question alone.
    level_->calls.clear();
    EXPECT_FALSE(open(3 + 1));  // byte 3 of nobody: heroes 1, 2, 3 asked
    ASSERT_EQ(level_->calls.size(), 3u);
    for (uint32_t h = 0; h < 3; h++) EXPECT_EQ(level_->calls[h].arg(1), h + 1);
}

// The whole table is set to kAlways, so place 27 is open and a closed answer for 28 can only come
// from the range check, not from a rule.
TEST_F(LevelSelectPlaces, PlacesFromTwentyEightAreClosedKeepingTheUpperBits) {
    for (uint32_t p = 0; p < 28; p++) wr32(kRuleTable + 4 * p, kAlways);
    EXPECT_TRUE(open(27));
    // Only the low byte is cleared and the rest of the place number stays in eax: 0x1234 gives
    // 0x1200. The value 0xFFFFFFFF must count as too large, so the comparison is unsigned.
    const struct {
        uint32_t place, eax;
    } cases[] = {{28, 0}, {0x1234, 0x1200}, {0xFFFFFFFF, 0xFFFFFF00}};
    for (const auto& c : cases) {
        // Compares all 32 bits, where open() would have masked off the very bits under test.
        EXPECT_EQ(GuestCall(0x000739A0).args({c.place}).pops(0).result(Result::Al).run().eax, c.eax) << c.place;
    }
}

// A table word that is none of the known rule addresses must still be jumped to, and the result of
// the code found there becomes the answer for the place.
TEST_F(LevelSelectPlaces, UnknownRuleWordLeavesThroughTheIndirectJump) {
    FakeFn other(0x00012340, 0);
    // Bit 8 is set besides the low byte, so the mask in the check below matters: 0x101 & 0xFF is
    // 1.
    other.returns_eax(0x101);
    wr32(kRuleTable + 4 * 9, 0x00012340);
    EXPECT_EQ(GuestCall(0x000739A0).args({9}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(other.calls.size(), 1u);
}

// The search covers places 0 to 12 only, so open places 19 and 27 leave the answer at 10. The
// result 0 is ambiguous: it comes back both when place 0 is the highest open one and when nothing
// is open.
TEST_F(LevelSelectPlaces, HighestAvailablePlaceUpToTwelve) {
    const struct {
        const char* name;
        std::function<void(LevelSelectPlaces&)> set;
        uint32_t highest;
    } cases[] = {
        {"only the always-open ones", [](LevelSelectPlaces&) {}, 10},
        {"place 12 open", [](LevelSelectPlaces& t) { t.beat(1, 11), t.beat(2, 13); }, 12},
        {"later places do not count", [](LevelSelectPlaces& t) { t.beat(4, 12), t.beat(1, 26); }, 10},
        {"nothing open", [](LevelSelectPlaces&) { wr32(kRuleTable, kByte), wr32(kRuleTable + 40, kByte); }, 0},
        {"only place 0", [](LevelSelectPlaces&) { wr32(kRuleTable + 40, kByte); }, 0},
        {"place 11", [](LevelSelectPlaces& t) { t.beat(2, 10); }, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes_.clear();
        // Some cases overwrite the words of place 0 and of place 10 (offset 40 = 4 * 10), so the
        // table is restored before each case.
        for (uint32_t p = 0; p < 28; p++) wr32(kRuleTable + 4 * p, kRules[p]);
        c.set(*this);
        EXPECT_EQ(GuestCall(0x00073BE0).pops(0).result(Result::Eax).run().eax, c.highest);
    }
}

// Two questions on the same progress. The first is whether hero 1, 2 or 3 beat level 11. The
// second gives 4 heroes if level 13 is beaten by one of those three as well, otherwise 3. What
// hero 4 has beaten counts for neither.
TEST_F(LevelSelectPlaces, LastLevelAndHeroCount) {
    const struct {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> beaten;  // (hero, level)
        uint32_t last, heroes;
    } cases[] = {
        {"nobody", {}, 0, 3},
        {"hero 1 beat 13 but nobody 11", {{1, 13}}, 0, 3},
        {"hero 1 beat 11", {{1, 11}}, 1, 3},
        {"hero 2 beat 11", {{2, 11}}, 1, 3},
        {"hero 3 beat 11 and hero 1 13", {{3, 11}, {1, 13}}, 1, 4},
        {"hero 4 beat 11 and 13", {{4, 11}, {4, 13}}, 0, 3},
        {"hero 1 beat 11 and hero 3 13", {{1, 11}, {3, 13}}, 1, 4},
        {"hero 2 beat 11 and 12", {{2, 11}, {2, 12}}, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bytes_.clear();
        for (const auto& b : c.beaten) beat(b.first, b.second);
        // Only the low byte carries this answer, while the hero count below is compared as a full
        // word.
        EXPECT_EQ(GuestCall(0x00073960).pops(0).result(Result::Eax).run().eax & 0xFF, c.last);
        EXPECT_EQ(GuestCall(0x00074F20).pops(0).result(Result::Eax).run().eax, c.heroes);
    }
}

// The call stores a handle in word 0x18 of the first entry whose word 0x14 equals the key. Key 27
// goes to a separate slot instead, and an unknown key stores nothing.
TEST_F(LevelSelectPlaces, HandleSlotsByKey) {
    // Keys from 0x80 up are distinct and stay clear of 27, the key with its own slot.
    for (uint32_t p = 0; p < 28; p++) wr32(LevelEntry::at(p) + 0x14, 0x80 + p);
    // Places 3 and 9 now share key 0x51, and only the first may receive the handle. This also
    // leaves key 0x83 without an entry, which the last case relies on.
    wr32(LevelEntry::at(3) + 0x14, 0x51);
    wr32(LevelEntry::at(9) + 0x14, 0x51);
    wr32(LevelEntry::at(28) + 0x14, 0x7F);  // past the table
    const struct {
        uint32_t key;
        int place;  // -1 none, 28 the key-27 slot
    } cases[] = {{0x51, 3}, {0x80, 0}, {0x80 + 27, 27}, {27, 28}, {0x7F, -1}, {0x80 + 3, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Clears 29 entries, one more than the table has, so that a write past its end would show
        // up in the check below.
        for (uint32_t p = 0; p < 29; p++) wr32(LevelEntry::at(p) + 0x18, 0);
        wr32(kKey27, 0);
        const GuestCallResult r = GuestCall(0x00073720).args({0xCAFE0000, c.key}).pops(0).result(Result::Eax).run();
        // Each slot is checked, not just the expected one. The p < 28 condition is needed because
        // 28 stands for the key-27 slot in the cases and must not match the entry past the table.
        for (uint32_t p = 0; p < 29; p++)
            EXPECT_EQ(rd32(LevelEntry::at(p) + 0x18), static_cast<int>(p) == c.place && p < 28 ? 0xCAFE0000u : 0u) << p;
        EXPECT_EQ(rd32(kKey27), c.place == 28 ? 0xCAFE0000u : 0u);
        // The registers left behind are checked too: after a miss ecx has counted through 28
        // entries, after a hit eax points at the key word of the matching entry.
        if (c.place < 0) {
            EXPECT_EQ(r.eax, 0x1A46D8u);
            EXPECT_EQ(r.ecx, 28u);
        } else if (c.place < 28) {
            EXPECT_EQ(r.eax, LevelEntry::at(c.place) + 0x14);
        }
    }
    EXPECT_EQ(rd32(LevelEntry::at(9) + 0x18), 0u);
}

// Here a shared key reaches each matching entry, unlike the handle store, which stops at the
// first. The object is passed in ecx, and the value and the third argument are handed on
// unchanged.
TEST_F(LevelSelectPlaces, LineTableValueGoesToEveryObjectOfTheKey) {
    for (uint32_t p = 0; p < 28; p++) {
        wr32(LevelEntry::at(p) + 0x14, 0x80 + p);
        // Gives each place a recognisable object: place 27 gets 0x02100000 + 0x1B00 = 0x02101B00.
        wr32(LevelEntry::at(p) + 0x18, 0x02100000 + 0x100 * p);
    }
    wr32(LevelEntry::at(3) + 0x14, 0x51);
    wr32(LevelEntry::at(27) + 0x14, 0x51);
    wr32(LevelEntry::at(5) + 0x14, 0x60);
    // Place 5 has a key but a null handle, the set-up for the last part of the test.
    wr32(LevelEntry::at(5) + 0x18, 0);
    wr32(kKey27, 0x02300000);
    FakeFn store(0xDB940, 8);
    store.args(2);
    const struct {
        uint32_t key;
        std::vector<uint32_t> objects;
    } cases[] = {{0x51, {0x02100300, 0x02101B00}}, {27, {0x02300000}}, {0x7F, {}}, {0x80, {0x02100000}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        store.calls.clear();
        GuestCall(0x00073760).args({0x0BADF00D, c.key, 2}).pops(0).result(Result::None).run();
        // Must stop the test on a mismatch, because the loop below indexes the recorded calls. For
        // key 0x7F both sides are empty.
        ASSERT_EQ(store.calls.size(), c.objects.size());
        for (size_t i = 0; i < c.objects.size(); i++) {
            EXPECT_EQ(store.calls[i].ecx, c.objects[i]);
            EXPECT_EQ(store.calls[i].arg(0), 0x0BADF00Du);
            EXPECT_EQ(store.calls[i].arg(1), 2u);
        }
    }
    // A place whose object never loaded is passed over.
    store.calls.clear();
    // Capturing starts just before the call, so the log holds only what this call writes. The
    // message gives the key in decimal: 0x60 is 96.
    testing::internal::CaptureStderr();
    GuestCall(0x00073760).args({1, 0x60, 0}).pops(0).result(Result::None).run();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(store.calls.size(), 0u);
    EXPECT_NE(log.find("[LEVELSEL] no object loaded for key 96"), std::string::npos) << log;
}

// Clearing zeroes the 28 handles and the key-27 slot but leaves the keys alone. The slot must
// still hold its value while the function at 0x3ED30 runs.
TEST_F(LevelSelectPlaces, ClearHandlesAndReadKey27) {
    // Fills one entry beyond the table as well; it must keep 0x700 + 28 after the clearing.
    for (uint32_t p = 0; p < 29; p++) wr32(LevelEntry::at(p) + 0x18, 0x700 + p);
    wr32(LevelEntry::at(27) + 0x14, 0x33);
    wr32(kKey27, 0x4444);
    EXPECT_EQ(GuestCall(0x00073710).pops(0).result(Result::Eax).run().eax, 0x4444u);
    FakeFn text_state(0x3ED30, 0);
    text_state.body([](const FakeCall&) { EXPECT_EQ(rd32(0x430BB8), 0x4444u); });  // cleared after it
    EXPECT_EQ(GuestCall(0x000736D0).pops(0).result(Result::Eax).run().eax, 0x1A46DCu);
    EXPECT_EQ(text_state.calls.size(), 1u);
    for (uint32_t p = 0; p < 28; p++) EXPECT_EQ(rd32(LevelEntry::at(p) + 0x18), 0u) << p;
    EXPECT_EQ(rd32(LevelEntry::at(28) + 0x18), 0x700u + 28);
    EXPECT_EQ(rd32(LevelEntry::at(27) + 0x14), 0x33u);
    EXPECT_EQ(rd32(kKey27), 0u);
    EXPECT_EQ(GuestCall(0x00073710).pops(0).result(Result::Eax).run().eax, 0u);
}

TEST_F(LevelSelectPlaces, LoadingScreenToldAScreenIsLeft) {
    FakeFn loading(0xE7340, 0);
    loading.args(1);
    const GuestCallResult r = GuestCall(0x00073820).pops(0).result(Result::None).run();
    ASSERT_EQ(loading.calls.size(), 1u);
    EXPECT_EQ(loading.calls[0].arg(0), 1u);
    // The argument value is also expected in ecx on return.
    EXPECT_EQ(r.ecx, 1u);
}

// The screen object holds the place at offset 0x10 and a level at 0x14. Places 12, 22, 24 and 26
// override that level with 12; the other places tried pass it on.
TEST_F(LevelSelectPlaces, CurrentLevelIsTwelveForFixedHeroPlaces) {
    const uint32_t self = heap(LevelSelectScreen::kBytes);
    wr32(self + 0x14, 0x77);
    FakeFn set_level(0xD1C00, 0);
    set_level.args(1);
    // The odd places between 22 and 26 are included so that a plain range check from 22 to 26
    // would fail.
    const struct {
        uint32_t place, level;
    } cases[] = {{12, 12}, {22, 12}, {24, 12}, {26, 12}, {11, 0x77}, {13, 0x77}, {21, 0x77},
                 {23, 0x77}, {25, 0x77}, {27, 0x77}, {0, 0x77}};
    for (const auto& c : cases) {
        set_level.calls.clear();
        wr32(self + 0x10, c.place);
        GuestCall(0x00073930).ecx(self).pops(0).result(Result::None).run();
        ASSERT_EQ(set_level.calls.size(), 1u);
        EXPECT_EQ(set_level.calls[0].arg(0), c.level) << c.place;
    }
}

// A marker leads to its element in two steps: word 0xC of the marker is an index, and the element
// table at that index holds the number to light. Place 10 has index 17, whose entry holds 0x30A.
TEST_F(LevelSelectPlaces, MarkersLitForAvailablePlacesOnly) {
    for (uint32_t p = 0; p < 28; p++) {
        // The indices run backwards, so code that used the place itself as the index would light
        // the wrong element.
        wr32(PlaceMarker::at(p) + 0xC, 27 - p);               // element index
        wr32(PlaceElements::at(27 - p), 0x300 + p);             // element number
    }
    beat(1, 26);  // opens place 27, the last
    FakeFn light(0xCB130, 8);
    light.args(2);
    // The function must not depend on ecx, so it gets a value that is no object.
    GuestCall(0x00073C10).ecx(0xDEAD).pops(0).result(Result::None).run();
    const std::vector<uint32_t> places = {0, 10, 20, 27};
    // The count shows that closed places get no call at all, rather than a call that turns them
    // off.
    ASSERT_EQ(light.calls.size(), places.size());
    for (size_t i = 0; i < places.size(); i++) {
        EXPECT_EQ(light.calls[i].ecx, 0x4A02F8u);
        EXPECT_EQ(light.calls[i].arg(0), 0x300 + places[i]);
        EXPECT_EQ(light.calls[i].arg(1), 1u);
    }
}

// Word 8 of the marker names the picture slot for an open place, word 4 the one for a closed
// place. Place 10 is open and uses 2 * 10 + 2 = 22; place 27 is closed and uses 2 * 27 + 1 = 55.
TEST_F(LevelSelectPlaces, MarkerPictureByAvailability) {
    const uint32_t self = heap(LevelSelectScreen::kBytes);
    for (uint32_t p = 0; p < 28; p++) {
        wr32(PlaceMarker::at(p) + 4, 2 * p + 1);
        wr32(PlaceMarker::at(p) + 8, 2 * p + 2);
    }
    for (uint32_t v = 0; v < FrontEndAssetSlots::kCount; v++) wr32(FrontEndAssetSlots::at(v), 0xA000 + v);
    const struct {
        uint32_t place, slot;
    } cases[] = {{0, 2}, {1, 3}, {10, 22}, {27, 55}};
    for (const auto& c : cases) {
        wr32(self + 0x10, c.place);
        // Reset for each case, so a value left by the previous one cannot pass for a fresh write.
        wr32(0x42D2D8, 0);
        const uint32_t eax = GuestCall(0x00074EE0).ecx(self).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, 0xA000 + c.slot) << c.place;
        EXPECT_EQ(rd32(0x42D2D8), 0xA000 + c.slot);
    }
}

// Records the block copies made through 0xC88A0 without moving the real data; the fake only writes
// the source address into the first word of the destination.
class LevelSelectTemplates : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        copy_ = std::make_unique<FakeFn>(0xC88A0, 0);
        copy_->args(4).body([](const FakeCall& c) { wr32(c.arg(1), c.arg(0)); });
        self_ = heap(LevelSelectScreen::kBytes);
    }
    // Returns the arguments in call order, so a comparison with kCopies checks the sequence as
    // well.
    std::vector<std::vector<uint32_t>> copies() const {
        std::vector<std::vector<uint32_t>> out;
        for (const FakeCall& c : copy_->calls) out.push_back(c.args);
        return out;
    }
    std::unique_ptr<FakeFn> copy_;
    uint32_t self_ = 0;
};

// Each row is source, destination, count and size. The sources lie end to end: 74 * 220 = 0x3F98,
// and 0x1A4B90 + 0x3F98 = 0x1A8B28, the next row's source. The destinations follow another order,
// as the second row's lies beyond the fourth's.
const std::vector<std::vector<uint32_t>> kCopies = {{0x1A4B90, 0x429B20, 74, 220},
                                                    {0x1A8B28, 0x4304D8, 8, 220},
                                                    {0x1A9208, 0x42DAB8, 8, 220},
                                                    {0x1A98E8, 0x42E198, 41, 220}};

TEST_F(LevelSelectTemplates, FourBlocksCopiedThenTheFadeStateCleared) {
    wr32(self_ + 0x200, 7);
    // The neighbouring word must survive, which shows that just the one word at 0x200 is cleared.
    wr32(self_ + 0x204, 0x3F800000);
    // Replaces the fixture's body with a check that word 0x200 is still 7 during each copy, so the
    // clearing must come last.
    copy_->body([this](const FakeCall&) { EXPECT_EQ(rd32(self_ + 0x200), 7u); });
    GuestCall(0x000737B0).ecx(self_).pops(0).result(Result::None).run();
    EXPECT_EQ(copies(), kCopies);
    EXPECT_EQ(rd32(self_ + 0x200), 0u);
    EXPECT_EQ(rd32(self_ + 0x204), 0x3F800000u);
}

// Runs the function once from its start while the probe catches the state at 0x737C2, then enters
// there directly with that state. Both runs must make the same copies and leave the same stack and
// esi.
TEST_F(LevelSelectTemplates, EntryAtTheFirstCopyRunsTheRest) {
    const uint32_t top = 0x0119F000, caller = 0x00012345;
    // The 24 bytes are six words on the stack at that point: four copy arguments, the saved esi
    // and the return address.
    EntryProbe probe(0x000737C2, 24);
    g_esp = top;
    // The return address goes on the stack by hand because the function is called directly,
    // without GuestCall. Returning pops it, so esp must end at top again.
    vavodo_push32(caller);
    g_esi = 0x05050505;
    g_ecx = self_;
    wr32(self_ + 0x200, 7);
    sub_000737B0();
    ASSERT_TRUE(probe.hit());
    EXPECT_EQ(g_esp, top);
    EXPECT_EQ(g_esi, 0x05050505u);
    const std::vector<uint32_t> first = {probe.stack(0), probe.stack(1), probe.stack(2), probe.stack(3)};
    EXPECT_EQ(first, kCopies[0]);
    EXPECT_EQ(probe.stack(4), 0x05050505u);
    EXPECT_EQ(probe.stack(5), caller);
    EXPECT_EQ(probe.snapshot().gprs.ecx, self_);
    EXPECT_EQ(probe.esp() + 24, top);
    // Kept before the list is cleared, as the reference for the second run.
    const auto whole = copies();
    copy_->calls.clear();
    // The first run cleared this word, so it is set again; otherwise the check after the second
    // run would prove nothing.
    wr32(self_ + 0x200, 7);
    probe.restore();
    // The first copy's arguments are already on the stack here, so this entry point still makes
    // all four copies.
    sub_000737C2();
    EXPECT_EQ(copies(), whole);
    EXPECT_EQ(rd32(self_ + 0x200), 0u);
    EXPECT_EQ(g_esp, top);
    EXPECT_EQ(g_esi, 0x05050505u);
}

class LevelSelectCarouselSound : public GuestCodeTest {};

// The slot at offset 0x18 picks a case through four code addresses at 0x7391C. The case triggers
// an action, stops the sound whose handle is at 0x214, starts a new one and stores its handle
// there.
TEST_F(LevelSelectCarouselSound, EachSlotActsAndReplacesItsSound) {
    const uint32_t self = heap(LevelSelectScreen::kBytes);
    // The table's cases permuted over the slots.
    wr32(0x7391C, 0x738D9);
    wr32(0x7391C + 4, 0x73896);
    wr32(0x7391C + 8, 0x73846);
    wr32(0x7391C + 12, 0x73853);
    FakeFn action(0xCA960, 16), stop(0xC36E0, 0), play(0xC3640, 0);
    stop.args(1);
    play.args(6).returns_eax(0x5150);
    // Item and sound belong to the code address, not to the slot number. Slot 0 is planted with
    // 0x738D9 and so expects item 3 and sound 2728.
    const struct {
        uint32_t slot, item, sound;
    } cases[] = {{0, 3, 2728}, {1, 2, 2730}, {2, 0, 2728}, {3, 1, 2732}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.slot);
        action.calls.clear(), stop.calls.clear(), play.calls.clear();
        wr32(self + 0x18, c.slot);
        // A different old handle per slot shows that the stopped sound is the one stored in the
        // object.
        wr32(self + 0x214, 0x4000 + c.slot);
        GuestCall(0x00073830).ecx(self).pops(0).result(Result::None).run();
        ASSERT_EQ(action.calls.size(), 1u);
        EXPECT_EQ(action.calls[0].ecx, 0x49F440u);
        EXPECT_EQ(action.calls[0].args, (std::vector<uint32_t>{c.item, 37, 0, 100}));
        ASSERT_EQ(stop.calls.size(), 1u);
        EXPECT_EQ(stop.calls[0].arg(0), 0x4000 + c.slot);
        ASSERT_EQ(play.calls.size(), 1u);
        EXPECT_EQ(play.calls[0].args, (std::vector<uint32_t>{c.sound, 0x3F800000, 0, 0, 0x3F800000, 0}));
        // The order matters: action first, then the old sound is stopped, then the new one starts.
        EXPECT_LT(action.calls[0].seq, stop.calls[0].seq);
        EXPECT_LT(stop.calls[0].seq, play.calls[0].seq);
        EXPECT_EQ(rd32(self + 0x214), 0x5150u);
    }
    // Slot 4 is the first past the table, and 0xFFFFFFFF would pass a signed comparison. Both must
    // do nothing and keep the stored handle.
    for (uint32_t slot : {4u, 0xFFFFFFFFu}) {
        action.calls.clear(), stop.calls.clear(), play.calls.clear();
        wr32(self + 0x18, slot);
        wr32(self + 0x214, 0x77);
        GuestCall(0x00073830).ecx(self).pops(0).result(Result::None).run();
        EXPECT_EQ(action.calls.size() + stop.calls.size() + play.calls.size(), 0u) << slot;
        EXPECT_EQ(rd32(self + 0x214), 0x77u);
    }
}

// As with the place rules, an unfamiliar address in the case table is still jumped to, and the
// screen object must arrive there in ecx.
TEST_F(LevelSelectCarouselSound, UnknownCaseWordLeavesThroughTheIndirectJump) {
    const uint32_t self = heap(LevelSelectScreen::kBytes);
    FakeFn other(0x00012340, 0);
    wr32(0x7391C + 8, 0x00012340);
    wr32(self + 0x18, 2);
    GuestCall(0x00073830).ecx(self).pops(0).result(Result::None).run();
    EXPECT_EQ(other.calls.size(), 1u);
    EXPECT_EQ(other.calls[0].ecx, self);
}

}  // namespace
