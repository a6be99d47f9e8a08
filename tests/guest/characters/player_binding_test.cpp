// Binding the player: a null character sets only the player word, a
// character without a brain also the brain word; a full binding holds the
// brain, sets the view up on the player and starts the history, queue and
// toggles afresh.
#include <gtest/gtest.h>

#include <string>

#include "player_bench.h"
#include "support/guest_call.h"
#include "support/guest_snapshot.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class PlayerBinding : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        setup_.emplace(0x00068750, 0);
    }
    uint32_t bind(uint32_t c) {
        return GuestCall(0x00099000).args({c}).pops(4).result(Result::Eax).run().eax;
    }
    std::optional<FakeFn> setup_;
};

TEST_F(PlayerBinding, AMissingCharacterOrBrainStopsEarly) {
    struct Case {
        const char* name;
        bool character, brain;
        uint32_t player_after, brain_after;
    };
    const uint32_t other = heap(character::kBytes);
    wr32(other + character::kBrain, 0);
    bind(0);  // a first call poisons the x87 slot below the top, as every later one does
    for (const Case& k : {Case{"null character", false, false, 0, brain_}, Case{"no brain", true, false, other, 0}}) {
        SCOPED_TRACE(k.name);
        wr32(kPlayer, c_);
        wr32(kBrainWord, brain_);
        const uint32_t target = k.character ? other : 0;
        GuestSnapshot before;
        EXPECT_EQ(bind(target), 0u);
        EXPECT_EQ(rd32(kPlayer), k.player_after);
        EXPECT_EQ(rd32(kBrainWord), k.brain_after);
        EXPECT_EQ(before.changes({{0x0119F000, 0x011A0000}, {kPlayer, kPlayer + 8}}, false), "") << "nothing else is touched";
        EXPECT_EQ(setup_->calls.size(), 0u);
    }
}

TEST_F(PlayerBinding, ABoundPlayerStartsAfresh) {
    wr32(kPlayer, 0);
    wr32(kBrainWord, 0);
    wr32(brain_, 0x00010001);
    wr32(brain_ + 0x114, 0x55);
    put(c_ + game_object::kPosition, 1.5f, -2.5f, 7.25f, 1.0f);
    for (uint32_t a = 0x0043B114; a <= 0x0043B150; a += 4) wrf(a, 0.25f);
    for (uint32_t a = 0x0043B298; a < 0x0043B388; a += 4) wr32(a, 0x77777777);
    wr32(0x0043B388, 0x12345678);  // just past the history
    wr8(0x0043B190, 1);
    wrf(0x001B0C40, 2.0f);
    for (uint32_t a = 0x0043B198; a < 0x0043B1A8; a += 4) wr32(a, 9);
    wr32(0x0043B1A8, 0x5A5A5A5A);  // the word after the queue
    wr8(0x0043B214, 1);
    wr8(0x0043B215, 1);
    wr8(0x0043B216, 1);
    wr8(0x0043B217, 1);
    wr32(0x001B0C5C, 3);

    EXPECT_EQ(bind(c_), c_);
    EXPECT_EQ(rd32(kPlayer), c_);
    EXPECT_EQ(rd32(kBrainWord), brain_);
    EXPECT_EQ(rd32(brain_), 0x00018001u) << "held, the other flags kept";
    EXPECT_EQ(rd32(brain_ + 0x114), 0u);
    ASSERT_EQ(setup_->calls.size(), 1u);
    EXPECT_EQ(setup_->calls[0].ecx, view_);
    EXPECT_EQ(setup_->calls[0].ra, 0x00099001u);
    const float want[4] = {1.5f, -2.5f, 7.25f, 1.0f};
    for (uint32_t i = 0; i < 4; i++) {
        EXPECT_EQ(rdf(kLastPosition + 4 * i), want[i]);
        EXPECT_EQ(rdf(0x001B1080 + 4 * i), want[i]);
        for (uint32_t n = 0; n < 15; n++) EXPECT_EQ(rdf(0x0043B298 + 16 * n + 4 * i), want[i]) << n;
    }
    for (uint32_t n = 0; n < 15; n++) EXPECT_EQ(rdf(0x0043B114 + 4 * n), 1.0f) << n;
    EXPECT_EQ(rd32(0x0043B150), vavodo_bits(0.25f)) << "the word after the weights";
    EXPECT_EQ(rd32(0x0043B388), 0x12345678u);
    EXPECT_EQ(rd8(0x0043B190), 0);
    EXPECT_EQ(rdf(0x001B0C40), 1000.0f);
    for (uint32_t a = 0x0043B198; a < 0x0043B1A8; a += 4) EXPECT_EQ(rd32(a), 0u);
    EXPECT_EQ(rd32(0x0043B1A8), 0x5A5A5A5Au);
    EXPECT_EQ(rd8(0x0043B214), 0);
    EXPECT_EQ(rd8(0x0043B215), 0);
    EXPECT_EQ(rd8(0x0043B216), 0);
    EXPECT_EQ(rd8(0x0043B217), 1) << "the fixed target stays";
    EXPECT_EQ(rd32(0x001B0C5C), 0xFFFFFFFFu);
}

TEST_F(PlayerBinding, TheViewSetUpSeesTheViewTheBlockHolds) {
    const uint32_t own = heap(0x1A0);
    wr32(kViewWord, own);
    bind(c_);
    ASSERT_EQ(setup_->calls.size(), 1u);
    EXPECT_EQ(setup_->calls[0].ecx, own);
}

// A level whose camera record could not be allocated: no view set-up, the
// rest of the binding as with one; the line comes once.
TEST_F(PlayerBinding, WithoutACameraRecordThePlayerIsBoundWithoutAViewSetUp) {
    wr32(kViewWord, 0);
    put(c_ + game_object::kPosition, 1.5f, -2.5f, 7.25f, 1.0f);
    wr32(0x001B0C5C, 3);
    for (int n = 0; n < 2; n++) {
        wr32(kBrainWord, 0);
        wr32(brain_ + 0x114, 0x55);
        testing::internal::CaptureStderr();
        EXPECT_EQ(bind(c_), c_);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log.find("[PLAYER] no camera record") != std::string::npos, n == 0) << n;
        EXPECT_EQ(setup_->calls.size(), 0u);
        EXPECT_EQ(rd32(kPlayer), c_);
        EXPECT_EQ(rd32(kBrainWord), brain_);
        EXPECT_EQ(rd32(brain_ + 0x114), 0u);
        EXPECT_EQ(rdf(kLastPosition + 8), 7.25f);
        EXPECT_EQ(rdf(0x0043B298 + 16 * 14 + 4), -2.5f) << "the history's last entry";
        EXPECT_EQ(rd32(0x001B0C5C), 0xFFFFFFFFu);
    }
}

}  // namespace
