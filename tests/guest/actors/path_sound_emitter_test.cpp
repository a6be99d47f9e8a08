// The path sound emitter: its constructor, the 32-point table, the start,
// move and stop limits of the update, the toggle, and the hand-over to the
// shared actor method. The sound engine and the shared method are faked;
// the nearest-point driver is real.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/path_sound_emitter.h"

using namespace vavodo_test;
namespace ps = actors::path_sound;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Builds an emitter with its real constructor, feeds it points, moves a planted player around and
// checks which start, move and stop calls each update makes. The emitter's handle carries the
// state between updates: zero means silent, so an update may start the sound, and nonzero means
// playing, so it may move or stop it. Starting and stopping use different limits, the range of 200
// plus 5 and plus 10, so a player between 205 and 210 changes nothing either way. Points must be
// added before an update can place the sound.
constexpr float kStopMargin = 10.0f, kStartMargin = 5.0f;

class PathSoundEmitter : public ActorBodiesBench {
protected:
    void SetUp() override {
        ActorBodiesBench::SetUp();
        ImagePlanter::natural().f32(kOneConstant, 1.0f).f32(kZeroConstant, 0.0f);
        ImagePlanter().f32(ps::kStopMargin, kStopMargin).f32(ps::kStartMargin, kStartMargin);
        start_ = std::make_unique<FakeFn>(0x000ED2F0, 0);
        // The fake hands out handle_ as it stands at the call, so a test can make a start fail by
        // setting it to 0.
        start_->args(12).body([this](const FakeCall&) { g_eax = handle_; });
        stop_ = std::make_unique<FakeFn>(0x000ED6A0, 0);
        stop_->args(1);
        move_ = std::make_unique<FakeFn>(0x000EA740, 0);
        move_->args(5);
        e_ = heap(ps::kBytes);
        // The constructor runs before the sound id and parameter are planted, so nothing it writes
        // can replace them.
        GuestCall(0x000C54E0).ecx(e_).pops(0).result(Result::Eax).run();
        wr32(e_ + ps::kSoundId, 77);
        wr32(e_ + ps::kParameter, 3);
        player_ = heap(0x200);
        wr32(0x0043B15C, player_);
    }
    void add(float x, float y, float z) {
        GuestCall(0x000C56C0).ecx(e_).args({vavodo_bits(x), vavodo_bits(y), vavodo_bits(z)}).pops(12).result(Result::None).run();
    }
    void player_at(float x, float y) {
        wrf(player_ + game_object::kPosition, x);
        wrf(player_ + game_object::kPosition + 4, y);
        wrf(player_ + game_object::kPosition + 8, 0.0f);
        wrf(player_ + game_object::kPosition + 12, 1.0f);
    }
    void update() { GuestCall(0x000C5570).ecx(e_).pops(0).result(Result::None).run(); }
    void toggle() { GuestCall(0x000C54A0).ecx(e_).pops(0).result(Result::None).run(); }
    uint32_t e_ = 0, player_ = 0, handle_ = 0x4444;
    std::unique_ptr<FakeFn> start_, stop_, move_;
};

TEST_F(PathSoundEmitter, TheConstructorLeavesItEnabledSilentAndEmpty) {
    EXPECT_EQ(rd32(e_), ps::kVtable);
    EXPECT_EQ(rd32(e_ + ps::kCount), 0u);
    EXPECT_EQ(rd32(e_ + ps::kHandle), 0u);
    EXPECT_EQ(rd32(e_ + ps::kRange), 200u);
    EXPECT_EQ(rd32(e_ + ps::kUnread), 20u);
    EXPECT_EQ(rd8(e_ + ps::kEnabled), 1u);
    EXPECT_EQ(rd32(e_ + game_object::kClassFlags) & 0x10002u, 0x10002u);
    EXPECT_EQ(rd32(e_ + game_object::kFlags) & 0x80000u, 0u);
    EXPECT_EQ(rd32(e_ + 0x16C), 0u);
}

TEST_F(PathSoundEmitter, Appending40PointsKeepsTheFirst32) {
    // Points 0 to 31 fill the table and the last eight are dropped, so the last slot holds x = 31.
    // The fourth float of a slot is set to 1.0 by the routine, as add() passes only three.
    for (int i = 0; i < 40; i++) add(static_cast<float>(i), 1, 2);
    EXPECT_EQ(rd32(e_ + ps::kCount), 32u);
    EXPECT_EQ(rdf(e_ + ps::kPoints + 16 * 31), 31.0f);
    EXPECT_EQ(rdf(e_ + ps::kPoints + 16 * 31 + 12), 1.0f);
    // This is the sound id planted in SetUp; a changed value would mean that an append had written
    // past the count.
    EXPECT_EQ(rd32(e_ + ps::kCount + 4), 77u) << "the word after the table";
}

TEST_F(PathSoundEmitter, TheStartAndStopLimits) {
    add(0, 0, 0);  // one point: it plays there
    player_at(205.5f, 0);
    update();
    EXPECT_TRUE(start_->calls.empty()) << "beyond 200 + 5";
    EXPECT_TRUE(move_->calls.empty());
    // The start limit is inclusive: 200 + 5 = 205 starts the sound, and the same update also moves
    // it.
    player_at(205, 0);
    update();
    ASSERT_EQ(start_->calls.size(), 1u);
    // The emitter's integer parameter 3 arrives as the float 3.0.
    EXPECT_EQ(start_->calls[0].args, (std::vector<uint32_t>{77, vavodo_bits(1.0f), 0, 0, 0, 0, vavodo_bits(1.0f),
                                                            vavodo_bits(3.0f), 1, 0, 0, 0}));
    EXPECT_EQ(rd32(e_ + ps::kHandle), handle_);
    ASSERT_EQ(move_->calls.size(), 1u);
    EXPECT_EQ(move_->calls[0].arg(0), handle_);
    player_at(210, 0);  // exactly the stop limit: kept and moved
    update();
    EXPECT_TRUE(stop_->calls.empty());
    EXPECT_EQ(move_->calls.size(), 2u);
    player_at(210.5f, 0);
    update();
    ASSERT_EQ(stop_->calls.size(), 1u);
    EXPECT_EQ(stop_->calls[0].arg(0), handle_);
    EXPECT_EQ(rd32(e_ + ps::kHandle), 0u);
    EXPECT_EQ(move_->calls.size(), 2u) << "no move once stopped";
}

TEST_F(PathSoundEmitter, ASoundFollowsTheNearestPoint) {
    add(0, 0, 0);
    add(100, 0, 0);
    player_at(40, 30);
    update();
    ASSERT_EQ(move_->calls.size(), 1u);
    // The sound is placed on the segment between the points, not at an end: from (40, 30) the
    // nearest place is (40, 0). The second update gives x = 70 and only moves the sound, since the
    // handle is still set.
    EXPECT_EQ(as_float(move_->calls[0].arg(1)), 40.0f);
    EXPECT_EQ(as_float(move_->calls[0].arg(2)), 0.0f);
    player_at(70, -10);
    update();
    EXPECT_EQ(as_float(move_->calls[1].arg(1)), 70.0f);
    EXPECT_EQ(start_->calls.size(), 1u);
}

TEST_F(PathSoundEmitter, AZeroHandleTriesAgainNextFrame) {
    add(0, 0, 0);
    player_at(1, 0);
    handle_ = 0;
    update();
    EXPECT_EQ(rd32(e_ + ps::kHandle), 0u);
    // The move is made even though the start returned 0, and it carries that zero handle.
    ASSERT_EQ(move_->calls.size(), 1u);
    EXPECT_EQ(move_->calls[0].arg(0), 0u);
    handle_ = 0x55;
    update();
    EXPECT_EQ(start_->calls.size(), 2u);
    EXPECT_EQ(rd32(e_ + ps::kHandle), 0x55u);
}

TEST_F(PathSoundEmitter, DisabledOrWithoutAPlayerNothingHappens) {
    add(0, 0, 0);
    player_at(1, 0);
    // At distance 1 the sound would start, so each of the two updates is held back by one
    // condition alone: first the null player pointer, then the cleared enabled byte.
    wr32(0x0043B15C, 0);
    update();
    wr32(0x0043B15C, player_);
    wr8(e_ + ps::kEnabled, 0);
    update();
    EXPECT_TRUE(start_->calls.empty());
    EXPECT_TRUE(move_->calls.empty());
}

TEST_F(PathSoundEmitter, TheToggle) {
    add(0, 0, 0);
    player_at(1, 0);
    update();
    toggle();  // off while playing
    EXPECT_EQ(rd8(e_ + ps::kEnabled), 0u);
    ASSERT_EQ(stop_->calls.size(), 1u);
    EXPECT_EQ(rd32(e_ + ps::kHandle), 0u);
    toggle();  // on: nothing starts by itself
    EXPECT_EQ(rd8(e_ + ps::kEnabled), 1u);
    EXPECT_EQ(start_->calls.size(), 1u);
    toggle();  // off while silent
    EXPECT_EQ(stop_->calls.size(), 1u);
    EXPECT_EQ(rd8(e_ + ps::kEnabled), 0u);
    wr8(e_ + ps::kEnabled, 2);  // any other byte: switched off, no stop asked
    // A nonzero handle is planted so that the absent stop call comes from the byte 2 and not from
    // a silent emitter.
    wr32(e_ + ps::kHandle, 9);
    toggle();
    EXPECT_EQ(rd8(e_ + ps::kEnabled), 0u);
    EXPECT_EQ(stop_->calls.size(), 1u);
}

TEST_F(PathSoundEmitter, TheSharedMethodIsReachedWithTheStackUnchanged) {
    FakeFn shared(0x00092250, 0);
    GuestCall(0x000C5490).ecx(e_).pops(0).result(Result::None).run();
    ASSERT_EQ(shared.calls.size(), 1u);
    EXPECT_EQ(shared.calls[0].ecx, e_);
    // A nested call would push a return address of its own, so the recorded one tells a jump to
    // the shared method from a call to it.
    EXPECT_EQ(shared.calls[0].ra, 0x00012345u);
}

}  // namespace
