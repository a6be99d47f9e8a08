// The level-select map's reveal of newly opened places: each reveal byte's
// case (the image's table planted permuted), its test, the markers,
// accents and label effects it shows, and the byte cleared only once the
// place is open.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens::PlaceElements;
using screens::PlaceMarker;

namespace VAVODO_TEST_FILE {

// These tests run the routine at 0x73C60 over planted guest memory and compare what it shows with
// a list. SetUp fills the case table, the places' effect entries and the accents, and puts fakes
// in place of the progress queries and the two display calls. A test then sets reveal bytes and
// progress, calls run(), and reads back seen_ and the bytes. The table must be planted before
// run(), because the routine picks its case from guest memory. A byte whose case passes ends at 0,
// and one whose case fails stays set for a later visit.
constexpr uint32_t kCaseTable = 0x74468, kRevealBytes = 0x4AB8CC, kUnlockAll = 0x430BBC;

// The cases in code order; reveal byte n + 2 names kCases[kOrder[n]].
const uint32_t kCases[18] = {0x73C8B, 0x73E2A, 0x73E7A, 0x73EFE, 0x73F4E, 0x73FD2, 0x74056, 0x740A6, 0x740F6,
                             0x74146, 0x74196, 0x74208, 0x74245, 0x74298, 0x742F3, 0x7434D, 0x743A7, 0x743FE};
// Byte n + 2 runs case kOrder[n]: byte 2 runs case 5 and byte 3 runs case 0. The order is mixed,
// so a routine that assumed table order equals code order would show the wrong places.
const uint32_t kOrder[18] = {5, 0, 17, 9, 2, 14, 11, 7, 3, 16, 1, 12, 6, 10, 4, 15, 8, 13};

// Inverts kOrder by search and adds the offset of 2, so tests can name a case and get its byte.
// Case 1 sits at n = 10 and gives byte 12; case 12 sits at n = 11 and gives byte 13. The result 0
// for an unknown case cannot be mistaken for a real one, as the lowest real byte is 2.
uint32_t byte_of_case(uint32_t k) {
    for (uint32_t n = 0; n < 18; n++)
        if (kOrder[n] == k) return n + 2;
    return 0;
}

// What the element array is asked, as text: "show E" or "label N at X,Y".
class LevelSelectReveal : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        for (uint32_t n = 0; n < 18; n++) wr32(kCaseTable + 4 * n, kCases[kOrder[n]]);
        for (uint32_t p = 0; p < 28; p++) {
            // 5 and 28 share no factor, so the 28 places get 28 different entries: place 0 gets 3,
            // place 1 gets 8 and place 5 gets 0. Using the place number directly as an entry would
            // therefore be caught.
            const uint32_t index = (5 * p + 3) % 28;  // each place's own effect entry, below the accents
            wr32(PlaceMarker::at(p) + 0xC, index);
            wr32(PlaceElements::at(index), 0x500 + p);  // its element: 0x500 + place
            wr32(PlaceElements::entry(index) + 4, 1000 + p);
            wr32(PlaceElements::entry(index) + 8, 2000 + p);
        }
        for (uint32_t e = 28; e <= 37; e++) wr32(PlaceElements::at(e), 0x900 + e);  // the accents
        // The guest passes the level first and the hero second, while beaten_ is keyed (hero,
        // level), hence the swap below. The high bytes of the answer are filled with 0x777777, so
        // the routine must test only the low byte.
        level_ = std::make_unique<FakeFn>(0xD2420, 0);
        level_->args(2).body([this](const FakeCall& c) {
            g_eax = 0x77777700u | (beaten_.count({c.arg(1), c.arg(0)}) ? 1u : 0u);
        });
        banked_ = std::make_unique<FakeFn>(0xD2610, 0);
        // A hero without an entry reads as 0 banked levels, since the map's operator[] inserts a
        // zero.
        banked_->args(1).body([this](const FakeCall& c) { g_eax = banked_levels_[c.arg(0)]; });
        open_ = std::make_unique<FakeFn>(0x739A0, 0);
        open_->args(1).body([this](const FakeCall& c) { g_eax = 0x33333300u | (open_places_.count(c.arg(0)) ? 1u : 0u); });
        last_ = std::make_unique<FakeFn>(0x73960, 0);
        last_->body([this](const FakeCall&) { g_eax = 0x44444400u | (last_level_ ? 1u : 0u); });
        // The 8 is the two stack arguments that the callee itself removes; label_ likewise removes
        // 12. The second argument must be 1 here, where the hiding tests expect 0 for the same
        // address.
        show_ = std::make_unique<FakeFn>(0xCB130, 8);
        show_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 0x4A02F8u);
            EXPECT_EQ(c.arg(1), 1u);
            seen_.push_back("show " + std::to_string(c.arg(0)));
        });
        label_ = std::make_unique<FakeFn>(0xCB720, 12);
        label_->args(3).body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 0x4A02F8u);
            seen_.push_back("label " + std::to_string(c.arg(0)) + " at " + std::to_string(c.arg(1)) + "," +
                            std::to_string(c.arg(2)));
        });
    }
    // The routine takes no argument, so ecx goes in as junk to show that nothing depends on it.
    void run() { GuestCall(0x00073C60).ecx(0xDEADBEEF).pops(0).result(Result::None).run(); }

    std::map<std::pair<uint32_t, uint32_t>, int> beaten_;  // (hero, level)
    std::map<uint32_t, uint32_t> banked_levels_;
    std::map<uint32_t, int> open_places_;
    bool last_level_ = false;
    std::vector<std::string> seen_;
    std::unique_ptr<FakeFn> level_, banked_, open_, last_, show_, label_;
};

// Element numbers are logged in decimal, so place 3 reads "show 1283", from 0x500 + 3.
std::string marker(uint32_t place) { return "show " + std::to_string(0x500 + place); }
std::string accent(uint32_t entry) { return "show " + std::to_string(0x900 + entry); }
// A label names the effect entry itself, not the element stored in it, and takes its position from
// the place's own entry: label(13, 30) is "label 30 at 1013,2013".
std::string label(uint32_t place, uint32_t entry) {
    return "label " + std::to_string(entry) + " at " + std::to_string(1000 + place) + "," +
           std::to_string(2000 + place);
}

TEST_F(LevelSelectReveal, EachCaseShowsItsPlacesWhenItsTestPasses) {
    using V = std::vector<std::string>;
    struct Case {
        uint32_t k;  // the case in code order
        // Each function sets up progress on a cleared fixture. A null fail marks a case without a
        // condition, which has no failing run.
        std::function<void(LevelSelectReveal&)> pass, fail;
        V shown;
    };
    const auto nothing = [](LevelSelectReveal&) {};
    const auto byte = [](uint32_t hero, uint32_t level) {
        return [=](LevelSelectReveal& t) { t.beaten_[{hero, level}] = 1; };
    };
    // A route needs enough banked levels for the hero and also an open neighbouring place, so a
    // failing row spoils just one of the inputs.
    const auto route = [](uint32_t hero, uint32_t banked, uint32_t via) {
        return [=](LevelSelectReveal& t) { t.banked_levels_[hero] = banked, t.open_places_[via] = 1; };
    };
    const auto bonus = [](uint32_t hero, uint32_t banked, bool last) {
        return [=](LevelSelectReveal& t) { t.banked_levels_[hero] = banked, t.last_level_ = last; };
    };
    // Failing rows sit next to the limits. Case 11 passes with 4 banked levels and fails with 3;
    // case 12 fails when place 7 is open instead of 6; case 1 accepts hero 3 but not hero 4, while
    // case 17 accepts hero 4 but not hero 3. Case 16 passes on an unlock byte of 0x40, so the
    // value need not be 1.
    const Case cases[] = {
        {0, nothing, nullptr,
         {accent(30), accent(31), accent(32), accent(33), accent(34), label(13, 30), label(14, 31), label(15, 32),
          label(16, 33), label(17, 34), label(0, 35), marker(1), accent(37), label(1, 36), marker(2),
          label(2, 37)}},
        {1, byte(3, 2), byte(4, 2), {marker(3), label(3, 30)}},
        {2, byte(1, 3), byte(1, 2), {marker(4), marker(18), accent(35), accent(30), label(4, 35), label(18, 30)}},
        {3, byte(2, 4), byte(2, 3), {marker(5), label(5, 30)}},
        {4, byte(1, 5), nothing, {marker(6), marker(19), accent(35), accent(30), label(6, 35), label(19, 30)}},
        {5, byte(3, 6), byte(4, 6), {marker(7), marker(20), accent(35), accent(30), label(7, 35), label(20, 30)}},
        {6, byte(1, 7), nothing, {marker(8), label(8, 30)}},
        {7, byte(2, 8), nothing, {marker(9), label(9, 30)}},
        {8, byte(3, 9), nothing, {marker(10), label(10, 30)}},
        {9, byte(1, 10), byte(1, 11), {marker(11), label(11, 30)}},
        {10, [](LevelSelectReveal& t) { t.last_level_ = true, t.beaten_[{2, 13}] = 1; },
         [](LevelSelectReveal& t) { t.beaten_[{2, 13}] = 1; },
         {marker(12), accent(30), label(12, 30)}},
        {11, route(1, 4, 7), route(1, 3, 7), {marker(21), accent(31), label(21, 31)}},
        {12, route(2, 4, 6), route(2, 4, 7), {marker(23), accent(31), label(23, 31)}},
        {13, route(3, 5, 4), route(2, 5, 4), {marker(25), accent(31), label(25, 31)}},
        {14, bonus(1, 9, true), bonus(1, 8, true), {marker(22), accent(32), label(22, 32)}},
        {15, bonus(2, 9, true), bonus(2, 9, false), {marker(24), accent(33), label(24, 33)}},
        {16, [](LevelSelectReveal&) { wr8(kUnlockAll, 0x40); }, bonus(1, 12, true),
         {marker(26), accent(34), label(26, 34)}},
        {17, byte(4, 12), byte(3, 12), {marker(27), label(27, 35)}},
    };
    for (const Case& c : cases) {
        const uint32_t n = byte_of_case(c.k);
        for (int passing = 1; passing >= 0; passing--) {
            if (!passing && !c.fail) continue;
            SCOPED_TRACE("case " + std::to_string(c.k) + (passing ? " passing" : " failing"));
            beaten_.clear(), banked_levels_.clear(), open_places_.clear(), last_level_ = false, seen_.clear();
            // Case 16 writes this guest byte, which the clearing of the host-side maps does not
            // reach. It has to be zeroed before the row's own function runs.
            wr8(kUnlockAll, 0);
            for (uint32_t b = 0; b < 20; b++) wr8(kRevealBytes + b, b == n ? 1 : 0);
            (passing ? c.pass : c.fail)(*this);
            run();
            EXPECT_EQ(seen_, passing ? c.shown : V{});
            // A failed test must leave the byte at 1, or the place could not be revealed on a
            // later visit.
            EXPECT_EQ(rd8(kRevealBytes + n), passing ? 0u : 1u);
        }
    }
}

TEST_F(LevelSelectReveal, BytesOutsideTheCasesAndUnsetBytesRevealNothing) {
    // Bytes 0 and 1 have no case; byte 20 lies past the loop; a negative
    // byte is not set.
    for (uint32_t b = 0; b < 21; b++) wr8(kRevealBytes + b, 0);
    wr8(kRevealBytes + 0, 1);
    wr8(kRevealBytes + 1, 0x7F);
    wr8(kRevealBytes + 20, 1);
    // Case 0 has no condition, so its byte would reveal places at once if it counted as set. 0x80
    // is -128 as a signed byte, and only values above zero are set.
    wr8(kRevealBytes + byte_of_case(0), 0x80);
    run();
    EXPECT_TRUE(seen_.empty());
    EXPECT_EQ(rd8(kRevealBytes + 0), 1u);
    EXPECT_EQ(rd8(kRevealBytes + 1), 0x7Fu);
    EXPECT_EQ(rd8(kRevealBytes + 20), 1u);
    EXPECT_EQ(rd8(kRevealBytes + byte_of_case(0)), 0x80u);
}

TEST_F(LevelSelectReveal, SeveralBytesInByteOrderAndTheFailedOneKept) {
    for (uint32_t b = 0; b < 20; b++) wr8(kRevealBytes + b, 0);
    beaten_[{1, 2}] = 1;  // case 1 passes, case 3 (level byte 4) fails
    // The bytes are 12, 10 and 14. Byte 10 is reached first and fails, and the loop must still go
    // on to 12 and 14.
    for (uint32_t k : {1u, 3u, 6u}) wr8(kRevealBytes + byte_of_case(k), 1);
    beaten_[{2, 7}] = 1;  // case 6
    run();
    std::vector<std::pair<uint32_t, std::string>> expected = {{byte_of_case(1), marker(3)},
                                                              {byte_of_case(6), marker(8)}};
    // Sorting by byte number derives the order from kOrder, so the expectation still holds if the
    // planted permutation changes.
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> order;
    for (const auto& e : expected) {
        order.push_back(e.second);
        order.push_back(label(e.second == marker(3) ? 3 : 8, 30));
    }
    EXPECT_EQ(seen_, order);
    EXPECT_EQ(rd8(kRevealBytes + byte_of_case(1)), 0u);
    EXPECT_EQ(rd8(kRevealBytes + byte_of_case(3)), 1u);
    EXPECT_EQ(rd8(kRevealBytes + byte_of_case(6)), 0u);
}

TEST_F(LevelSelectReveal, AnyHeroStopsAtTheFirstHitAndRouteAsksTheBankedLevelFirst) {
    for (uint32_t b = 0; b < 20; b++) wr8(kRevealBytes + b, 0);
    wr8(kRevealBytes + byte_of_case(1), 1);
    beaten_[{1, 2}] = 1;
    beaten_[{2, 2}] = 1;
    run();
    // Heroes 1 and 2 both have level 2 beaten, yet one query is enough, and it asks about hero 1.
    ASSERT_EQ(level_->calls.size(), 1u);
    EXPECT_EQ(level_->calls[0].arg(1), 1u);
    // A route case with too little banked never asks the place.
    level_->calls.clear();
    // The first run has already cleared case 1's byte, so this run handles case 12 alone. Hero 2
    // has 3 banked levels where 4 are needed, so place 6 is not asked about although it is open.
    wr8(kRevealBytes + byte_of_case(12), 1);
    banked_levels_[2] = 3;
    open_places_[6] = 1;
    run();
    EXPECT_EQ(open_->calls.size(), 0u);
    ASSERT_EQ(banked_->calls.size(), 1u);
    EXPECT_EQ(banked_->calls[0].arg(0), 2u);
    EXPECT_EQ(rd8(kRevealBytes + byte_of_case(12)), 1u);
}

TEST_F(LevelSelectReveal, ForeignCaseWordLeavesThroughTheIndirectJump) {
    for (uint32_t b = 0; b < 20; b++) wr8(kRevealBytes + b, 0);
    wr8(kRevealBytes + 9, 1);
    wr8(kRevealBytes + 12, 1);
    FakeFn other(0x00012340, 0);
    // Byte b reads table word b - 2, so byte 9 reads word 7. Its replacement is not one of the
    // routine's own cases, and control goes to the fake at that address without coming back to
    // clear the byte.
    wr32(kCaseTable + 4 * (9 - 2), 0x00012340);
    run();
    EXPECT_EQ(other.calls.size(), 1u);
    EXPECT_TRUE(seen_.empty());  // nothing after the jump
    EXPECT_EQ(rd8(kRevealBytes + 9), 1u);
}

// googletest runs suites whose names end in DeathTest before the others. This one needs none of
// the planted tables, so it starts from the plain guest fixture.
class LevelSelectRevealDeathTest : public GuestCodeTest {};

TEST_F(LevelSelectRevealDeathTest, LoopEntriesAreUnreached) { expect_unreached({0x00073C67, 0x00074000}); }

}  // namespace
