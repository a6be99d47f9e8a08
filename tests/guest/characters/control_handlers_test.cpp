// The hero's control handlers: each button's inputs, view mode and move
// target; the block's hold timer and facing warning; the attack's combo
// upgrade (never on level 1) and the target brain's reply; the stand-still
// case of the right stick's x; the partner move and its fall-back action.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "player_bench.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The hold timer counts up from 0 while the block is held, and -1 means it is not running.
constexpr uint32_t kQueue = 0x0043B198, kModeChoice = 0x0043B0E4, kStage = 0x0043B1A8, kHide = 0x0043B222;
constexpr uint32_t kHoldTimer = 0x001B112C, kPartnerTimer = 0x001B0C44;

// Drives one control handler at a time on top of PlayerBench. A test sets the buttons down, the
// sticks and the owned upgrades, runs the handler with a time step, then checks the posted inputs,
// the mode calls and the globals.
class ControlHandlers : public PlayerBench {
protected:
    void SetUp() override {
        PlayerBench::SetUp();
        // The limits are exact binary fractions, so a test can land exactly on one and tell "at
        // the limit" from "past it".
        ImagePlanter()
            .f32(0x00174F48, 0.75f)    // hold limit
            .f32(0x00172484, 0.375f)   // facing share of the half turn
            .f32(0x0018AC34, 0.4375f)  // stick limit
            .f32(0x00174D4C, 1.5f);    // partner timer limit
        wr32(0x0043B0E0, 3);
        // Five separate button queries share this body. A press belongs to a pair of query address
        // and button, so the same button asked through another query reads as up.
        for (const uint32_t a : {0x000D3F00u, 0x000D3ED0u, 0x000D3F30u, 0x000E8960u, 0x000E8510u}) {
            // Growing the vector moves the pointers, not the fakes, so each fake keeps its
            // address.
            buttons_.emplace_back(std::make_unique<FakeFn>(a, 0));
            buttons_.back()->args(2).body([this, a](const FakeCall& k) {
                EXPECT_EQ(k.arg(0), 3u) << "the controller";
                // The upper bytes are set in both answers, so a handler has to look at al alone.
                g_eax = down_.count({a, k.arg(1)}) ? 0xFFFFFF01u : 0xFFFFFF00u;
            });
        }
        owns_.emplace(0x00099A90, 0);
        owns_->args(1).body([this](const FakeCall& k) { g_eax = owned_.count(k.arg(0)) ? 1 : 0; });
        level_.emplace(0x000D1BF0, 0);
        // Level 2 is the default because level 1 blocks the combo upgrade.
        level_->returns_eax(2);
        action_.emplace(0x00080410, 4);
        // A marker in front of the queue shows whether a handler clears it.
        wr32(kQueue, 0x99);
    }
    double run(uint32_t address, float dt = 0.125f) {
        return GuestCall(address).args({vavodo_bits(dt)}).pops(0).result(Result::X87).run().st0;
    }
    // A button stays down over several runs until down_ is cleared, which is how the tests tell a
    // new press from a held one.
    void press(uint32_t query, uint32_t button) { down_.insert({query, button}); }
    size_t count(uint32_t input) const {
        const auto p = posted();
        return static_cast<size_t>(std::count(p.begin(), p.end(), input));
    }
    std::vector<std::unique_ptr<FakeFn>> buttons_;
    std::set<std::pair<uint32_t, uint32_t>> down_;
    std::set<uint32_t> owned_;
    std::optional<FakeFn> owns_, level_, action_;
};

TEST_F(ControlHandlers, ButtonFiveTurns) {
    EXPECT_EQ(run(0x0009A890), 0.0);
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(rd32(kQueue), 0x99u);
    press(0x000D3F00, 5);
    EXPECT_EQ(run(0x0009A890), 0.0);
    // The order matters here: 35 is posted before 23.
    EXPECT_EQ(posted(), (std::vector<uint32_t>{35, 23}));
    EXPECT_EQ(rd32(kQueue), 0u);
}

TEST_F(ControlHandlers, TheBlockAndItsHoldTimer) {
    FakeFn facing(0x00098F70, 0), tracking(0x00098710, 0);
    facing.args(2).returns_eax(1);
    tracking.args(1);
    // The block has two triggers, button 15 through one query and button 7 through another, and
    // both must have the same effect.
    for (const auto& b : {std::pair<uint32_t, uint32_t>{0x000E8960, 15}, {0x000D3F00, 7}}) {
        SCOPED_TRACE(b.second);
        down_.clear();
        post_->calls.clear();
        ahead_->calls.clear();
        press(b.first, b.second);
        wr8(kSteered, 0);
        run(0x0009A8E0);
        EXPECT_EQ(posted(), (std::vector<uint32_t>{16}));
        EXPECT_EQ(modes().back(), 6u);
        ASSERT_EQ(ahead_->calls.size(), 1u);
        EXPECT_EQ(as_f32(ahead_->calls[0].arg(1)), 0.5f) << "ahead along the hero's heading";
        EXPECT_EQ(rd32(kQueue), 0u);
        EXPECT_EQ(rd8(kSteered), 1);
        EXPECT_EQ(rdf(kHoldTimer), 0.125f) << "started, then counted";
    }
    down_.clear();
    post_->calls.clear();
    // 0.625 + 0.125 is exactly 0.75, which does not yet warn. The next small step goes past the
    // limit and posts 52.
    wrf(kHoldTimer, 0.625f);
    run(0x0009A8E0);  // 0.75: at the limit
    EXPECT_EQ(count(52), 0u);
    run(0x0009A8E0, 0.0078125f);
    EXPECT_EQ(count(52), 1u);
    // Release is asked through two other queries, and either one stops a running timer by setting
    // it to -1.
    for (const auto& b : {std::pair<uint32_t, uint32_t>{0x000E8510, 15}, {0x000D3F30, 7}}) {
        down_.clear();
        press(b.first, b.second);
        wrf(kHoldTimer, 0.625f);
        run(0x0009A8E0);
        EXPECT_EQ(rdf(kHoldTimer), -1.0f) << "released: stopped";
    }
    down_.clear();
    // A stopped timer is not counted on: -1 stays -1 and does not become -0.875.
    run(0x0009A8E0);
    EXPECT_EQ(rdf(kHoldTimer), -1.0f) << "not running";
    // Two pressed, two held, two released and one idle run make 7, so tracking is called on each
    // run whatever the buttons do.
    EXPECT_EQ(tracking.calls.size(), 7u);
    EXPECT_EQ(as_f32(tracking.calls[0].arg(0)), 0.125f);
    EXPECT_EQ(facing.calls.size(), 0u) << "nothing to face";
}

TEST_F(ControlHandlers, TheBlockWarnsWhenTheHeroDoesNotFaceHisObject) {
    FakeFn facing(0x00098F70, 0), tracking(0x00098710, 0);
    facing.args(2);
    tracking.args(1);
    const uint32_t o = heap(0x200);
    wr32(0x0043B1CC, o);
    // The timer is kept stopped so that the hold warning plays no part in these runs.
    wrf(kHoldTimer, -1.0f);
    for (const uint32_t faces : {1u, 0u}) {
        post_->calls.clear();
        facing.returns_eax(faces);
        run(0x0009A8E0);
        EXPECT_EQ(count(55), faces ? 0u : 1u);
    }
    // The two positions are passed in eax and ecx, the angles on the stack. The allowed angle is
    // 0.375 of the half turn, 3.0 on this bench, so 1.125.
    const FakeCall& k = facing.calls.at(0);
    EXPECT_EQ(k.eax, c_ + game_object::kPosition);
    EXPECT_EQ(k.ecx, o + game_object::kPosition);
    EXPECT_EQ(as_f32(k.arg(0)), 0.5f);
    EXPECT_EQ(as_f32(k.arg(1)), 3.0f * 0.375f);
}

TEST_F(ControlHandlers, TheAttackAndItsComboUpgrade) {
    FakeFn approach(0x00053F20, 4), flag62(0x00054100, 4);
    const uint32_t t = heap(character::kBytes), tb = heap(0x100);
    // The target needs class flag 0x200 and a brain at 0x494 before the attack reaches that brain.
    wr32(t + 0x124, 0x200);
    wr32(t + 0x494, tb);
    wr32(brain_ + 0x98, t);
    struct Case {
        const char* name;
        uint32_t level;
        bool upgrade;
        // Posts of 53 expected on a new press. While the button is held, one is expected if this
        // is nonzero and none otherwise.
        size_t fifty_three;
    } cases[] = {{"level 1", 1, true, 0}, {"level 2 with 13", 2, true, 2}, {"level 0 without 13", 0, false, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        post_->calls.clear();
        approach.calls.clear();
        level_->returns_eax(k.level);
        owned_ = k.upgrade ? std::set<uint32_t>{13} : std::set<uint32_t>{12, 14};
        // This byte remembers whether the attack was held in the last run; clearing it makes the
        // press below count as new.
        wr8(0x0043B3D8, 0);
        wr8(kHide, 1);
        press(0x000D3ED0, 8);
        run(0x0009AA90);
        EXPECT_EQ(count(48), 1u);
        EXPECT_EQ(count(53), k.fifty_three);
        EXPECT_EQ(rd8(0x0043B3D8), 1);
        // The hide byte is cleared by the upgrade alone; a plain attack leaves it at 1.
        EXPECT_EQ(rd8(kHide), k.fifty_three ? 0 : 1);
        ASSERT_EQ(approach.calls.size(), 1u);
        EXPECT_EQ(approach.calls[0].ecx, tb);
        EXPECT_EQ(approach.calls[0].arg(0), c_);
        EXPECT_EQ(flag62.calls.back().ecx, tb);
        post_->calls.clear();
        // The button is still down, so the attack 48 is not posted again, but the upgrade keeps
        // posting one 53 for each run.
        run(0x0009AA90);  // held
        EXPECT_EQ(count(48), 0u);
        EXPECT_EQ(count(53), k.fifty_three ? 1u : 0u);
        down_.clear();
    }
}

TEST_F(ControlHandlers, TheRightStickYAttacksFromItsLimit) {
    // The limit counts as reached in both directions, while 0.4 is below 0.4375. Steering is set
    // in all three cases, attack or not.
    for (const float y : {0.4375f, -0.4375f, 0.4f}) {
        SCOPED_TRACE(y);
        post_->calls.clear();
        wr8(0x0043B3D8, 0);
        wrf(kRightY, y);
        wr8(kSteered, 0);
        run(0x0009AA90);
        EXPECT_EQ(count(48), y == 0.4f ? 0u : 1u);
        EXPECT_EQ(rd8(kSteered), 1);
        EXPECT_EQ(rd8(0x0043B3D8), y == 0.4f ? 0 : 1);
    }
}

// The mode choice byte picks the view mode, 8 for 0 and 2 for 1; the action is 2 either way.
TEST_F(ControlHandlers, ButtonsSeventeenAndTwelveAct) {
    for (const auto& b : {std::pair<uint32_t, uint32_t>{0x000E8960, 17}, {0x000D3F00, 12}}) {
        for (const uint8_t choice : {0, 1}) {
            down_.clear();
            action_->calls.clear();
            mode_->calls.clear();
            press(b.first, b.second);
            wr8(kModeChoice, choice);
            wr32(kQueue, 0x99);
            run(0x0009AC80);
            ASSERT_EQ(action_->calls.size(), 1u);
            EXPECT_EQ(action_->calls[0].ecx, c_);
            EXPECT_EQ(action_->calls[0].arg(0), 2u);
            EXPECT_EQ(modes(), (std::vector<uint32_t>{choice ? 2u : 8u}));
            EXPECT_EQ(rd32(kQueue), 0u);
        }
    }
    down_.clear();
    action_->calls.clear();
    run(0x0009AC80);
    EXPECT_EQ(action_->calls.size(), 0u);
}

TEST_F(ControlHandlers, TheRightStickXWhileStandingStill) {
    // While standing still, any of the four controls posts 51 and starts no action, even button 9
    // and the x axis, which act in the next test.
    wr8(kStandStill, 1);
    struct Case {
        const char* name;
        float x, y;
        bool nine, eight;
        bool posts;
    } cases[] = {
        {"nothing held", 0.0f, 0.0f, false, false, false},
        {"the right stick's y", 0.0f, 0.4375f, false, false, true},
        {"button 8", 0.0f, 0.0f, false, true, true},
        {"button 9", 0.0f, 0.0f, true, false, true},
        {"the right stick's x", -0.4375f, 0.0f, false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        post_->calls.clear();
        down_.clear();
        if (k.nine) press(0x000D3ED0, 9);
        if (k.eight) press(0x000D3ED0, 8);
        wrf(kRightX, k.x);
        wrf(kRightY, k.y);
        run(0x0009AD50);
        EXPECT_EQ(posted(), k.posts ? std::vector<uint32_t>{51} : std::vector<uint32_t>{});
        EXPECT_EQ(action_->calls.size(), 0u);
    }
}

TEST_F(ControlHandlers, TheRightStickXActsWhenNewlyHeld) {
    // Stage 1 moves on to 2 when the action starts, and the hide byte is cleared with it.
    wr32(kStage, 1);
    wr8(kHide, 1);
    press(0x000D3ED0, 9);
    run(0x0009AD50);
    ASSERT_EQ(action_->calls.size(), 1u);
    EXPECT_EQ(action_->calls[0].arg(0), 0u);
    EXPECT_EQ(rd32(kStage), 2u);
    EXPECT_EQ(rd8(kHide), 0);
    EXPECT_EQ(rd8(0x0043B3D9), 1);
    run(0x0009AD50);
    EXPECT_EQ(action_->calls.size(), 1u) << "held: not new";
    down_.clear();
    // This run without the button clears the held byte, so the stick at 0.5 further down counts as
    // a new press.
    run(0x0009AD50);
    EXPECT_EQ(rd8(0x0043B3D9), 0);
    wr32(kStage, 3);
    wrf(kRightX, 0.5f);
    run(0x0009AD50);
    EXPECT_EQ(action_->calls.size(), 2u);
    EXPECT_EQ(rd32(kStage), 3u) << "only stage 1 moves on";
}

// Sets up everything the throw needs: a linked partner, stage 2, a timer below 1.5, the owned
// upgrade and button 11 down. The tests then take away one condition at a time and expect action 3
// instead.
class PartnerMove : public ControlHandlers {
protected:
    void SetUp() override {
        ControlHandlers::SetUp();
        partner_ = heap(character::kBytes);
        wr32(c_ + character::kLinkedCharacter, partner_);
        put(partner_ + game_object::kPosition, 4.0f, 5.0f, 6.0f, 1.0f);
        body_ = heap(0x180);
        wr32(c_ + character::kBody, body_);
        wr32(kStage, 2);
        wrf(kPartnerTimer, 1.25f);
        owned_ = {33, 34, 35};
        press(0x000D3F00, 11);
        kind_.emplace(0x000985C0, 0);
        // Kind 1 asks for upgrade 34 and scores move 34; kinds 3 and 4 rule the throw out.
        kind_->returns_eax(1);
        pair_.emplace(0x00026D20, 4);
        pair_->returns_eax(1);
        random_.emplace(0x000F8980, 0);
        // Successive draws give 0.125, 0.25 and so on, so the stored values show which draw went
        // where.
        random_->body([this](const FakeCall&) { vavodo_fpush(++draws_ * 0.125); });
        score_.emplace(0x00099AB0, 0);
        score_->args(2);
        target_.emplace(0x00053AE0, 4);
        add_.emplace(0x0001CB90, 8);
        // Adds two four-float vectors into arg(0) and returns that address, so the camera point
        // below is a real sum.
        add_->body([](const FakeCall& k) {
            for (uint32_t c = 0; c < 16; c += 4) wrf(k.arg(0) + c, rdf(k.ecx + c) + rdf(k.arg(1) + c));
            g_eax = k.arg(0);
        });
        camera_.emplace(0x00069310, 12);
        // The point is copied during the call, so the check does not depend on what that memory
        // holds later.
        camera_->body([this](const FakeCall& k) {
            for (uint32_t c = 0; c < 16; c += 4) point_.push_back(rdf(k.arg(2) + c));
        });
    }
    uint32_t partner_ = 0, body_ = 0;
    int draws_ = 0;
    std::vector<float> point_;
    std::optional<FakeFn> kind_, pair_, random_, score_, target_, add_, camera_;
};

TEST_F(PartnerMove, ThePartnerIsThrown) {
    run(0x0009AF00);
    EXPECT_EQ(kind_->calls.at(0).eax, partner_);
    EXPECT_EQ(owns_->calls.at(0).arg(0), 34u);
    EXPECT_EQ(pair_->calls.at(0).ecx, body_);
    EXPECT_EQ(pair_->calls.at(0).arg(0), partner_);
    EXPECT_EQ(rdf(0x0043B224), 0.125f);
    EXPECT_EQ(rdf(0x0043B228), 0.25f);
    EXPECT_EQ(score_->calls.at(0).arg(0), 34u);
    // At 0x4B8 hero and partner point at each other. The linked character ends up one-sided: the
    // partner links to the hero, and the hero's own link is cleared.
    EXPECT_EQ(rd32(c_ + 0x4B8), partner_);
    EXPECT_EQ(rd32(partner_ + 0x4B8), c_);
    // 41 goes to the hero's input first, then 42 to the partner's.
    EXPECT_EQ(posted(), (std::vector<uint32_t>{41, 42}));
    EXPECT_EQ(post_->calls[1].ecx, partner_ + character::kInput);
    EXPECT_EQ(target_->calls.at(0).ecx, brain_);
    EXPECT_EQ(target_->calls.at(0).arg(0), partner_);
    // The point is the partner's position (4, 5, 6) with 4 added to z.
    EXPECT_EQ(point_, (std::vector<float>{4.0f, 5.0f, 10.0f, 1.0f}));
    EXPECT_EQ(camera_->calls.at(0).ecx, view_);
    EXPECT_EQ(as_f32(camera_->calls[0].arg(1)), 1.5f);
    EXPECT_EQ(rd32(partner_ + character::kLinkedCharacter), c_);
    EXPECT_EQ(rd32(c_ + character::kLinkedCharacter), 0u);
    EXPECT_EQ(rd32(kStage), 0u);
    EXPECT_EQ(rdf(kPartnerTimer), 0.0f);
    EXPECT_EQ(action_->calls.size(), 0u);
    EXPECT_EQ(ahead_->calls.size(), 1u);
    EXPECT_EQ(rd8(kSteered), 1);
}

TEST_F(PartnerMove, ARefusedPairStillEndsTheStage) {
    // The low byte is 0, so this counts as a refusal. Nothing is scored, but stage and timer are
    // reset as after a throw, and action 3 is not used as a fall-back.
    pair_->returns_eax(0xFFFFFF00u);
    run(0x0009AF00);
    EXPECT_EQ(score_->calls.size() + camera_->calls.size(), 0u);
    EXPECT_EQ(rd32(kStage), 0u);
    EXPECT_EQ(rdf(kPartnerTimer), 0.0f);
    EXPECT_EQ(action_->calls.size(), 0u);
}

TEST_F(PartnerMove, OtherwiseActionThree) {
    // Each row breaks one condition. A timer of exactly 1.5 is already too late.
    struct Case {
        const char* name;
        uint32_t kind, stage;
        float timer;
        bool partner, owned;
    } cases[] = {
        {"kind 3", 3, 2, 1.25f, true, true},    {"kind 4", 4, 2, 1.25f, true, true},
        {"no partner", 0, 2, 1.25f, false, true}, {"not owned", 2, 2, 1.25f, true, false},
        {"stage 1", 0, 1, 1.25f, true, true},   {"timer at its limit", 0, 2, 1.5f, true, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        action_->calls.clear();
        kind_->returns_eax(k.kind);
        wr32(kStage, k.stage);
        wrf(kPartnerTimer, k.timer);
        wr32(c_ + character::kLinkedCharacter, k.partner ? partner_ : 0);
        owned_ = k.owned ? std::set<uint32_t>{33, 34, 35} : std::set<uint32_t>{};
        wr32(kQueue, 0x99);
        run(0x0009AF00);
        ASSERT_EQ(action_->calls.size(), 1u);
        EXPECT_EQ(action_->calls[0].arg(0), 3u);
        EXPECT_EQ(rd32(kQueue), 0u);
        // The fall-back leaves the stage as it was, unlike a refused pair.
        EXPECT_EQ(rd32(kStage), k.stage);
        EXPECT_EQ(pair_->calls.size(), 0u);
    }
    // The count covers the whole loop. The stage and timer rows do ask for the upgrade, so
    // ownership is tested before those two; together with the row that does not own it they make
    // 3.
    EXPECT_EQ(owns_->calls.size(), 3u) << "kinds 3 and 4 and no partner test no upgrade";
    down_.clear();
    action_->calls.clear();
    ahead_->calls.clear();
    run(0x0009AF00);
    EXPECT_EQ(action_->calls.size() + ahead_->calls.size(), 0u) << "not pressed: nothing";
}

}  // namespace
