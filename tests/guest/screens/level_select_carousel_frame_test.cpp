// The level-select carousel's frame: the layouts of each slot with three
// and four heroes (the image's tables planted permuted), the figures' turn
// with its arrival, greeting and wrap, the long-frame step, the placement
// on the circle, the model values and the idle animations.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using screens::LevelSelectScreen;

namespace VAVODO_TEST_FILE {

// kAngles is an array of four floats, one per figure. The two case tables have four words each and
// lie next to each other, so a fifth word written to the first would land in the second.
constexpr uint32_t kAngles = 0x4312F4, kFourCases = 0x7636C, kThreeCases = 0x7637C;

// Layout angle floats: three heroes 0x173DA0.., four heroes 0x173DAC..
const float kThreeAngles[3] = {1.5f, 0.75f, 2.25f};       // 0x173DA0, A4, A8
// Doubled by the layout scale, these become 0.5, 0.875, 1.25 and 3.0. The first is the front,
// where the chosen figure stands.
const float kFourAngles[4] = {0.25f, 0.4375f, 0.625f, 1.5f};  // 0x173DAC, B0, B4, B8

class LevelSelectCarouselFrame : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        self_ = heap(LevelSelectScreen::kBytes);
        // Stands for the sound already playing. A greeting made inside the frame must stop this
        // handle and store the new one in its place.
        wr32(self_ + 0x214, 0xAAAA);
        for (uint32_t k = 0; k < 3; k++) wrf(0x173DA0 + 4 * k, kThreeAngles[k]);
        for (uint32_t k = 0; k < 4; k++) wrf(0x173DAC + 4 * k, kFourAngles[k]);
        // The planted numbers are sums of a few powers of two, so the results are exact and the
        // tests can compare floats with EXPECT_EQ. A full turn of 6.0 serves the same end.
        wrf(0x4312F0, 2.0f);    // layout scale
        wrf(0x4312EC, 2.0f);    // front scale
        wrf(0x430BC0, 6.0f);    // one full turn
        wrf(0x18AC58, 0.0625f); // the zero angle
        wrf(0x4B8B98, 0.25f);   // frame time
        // A frame as long as this limit still counts as normal; only a longer one gets the fixed
        // step of speed x 100.
        wrf(0x1705F8, 1.0f);    // its limit
        wrf(0x173E64, 0.5f);    // speed
        wrf(0x173DBC, 7.5f);    // depth
        wrf(0x173DC0, 4.0f);    // radius
        wrf(0x173DC4, 0.5f);    // far value
        wrf(0x173DC8, 0.875f);  // side value
        wrf(0x173DCC, 1.5f);    // front value
        plant_cases(kFourCases, {0, 1, 2, 3}, 0x75A00);
        plant_cases(kThreeCases, {0, 1, 2, 3}, 0x75B00);

        last_ = std::make_unique<FakeFn>(0x73960, 0);
        last_->body([this](const FakeCall&) { g_eax = 0x44444400u | (four_ ? 1u : 0u); });
        // Answers yes only when the second argument is 2 and four_ is set. Together with the
        // answer above, four_ thus switches the frame between three and four heroes.
        level_ = std::make_unique<FakeFn>(0xD2420, 0);
        level_->args(2).body([this](const FakeCall& c) { g_eax = four_ && c.arg(1) == 2 ? 1u : 0u; });
        // Writes the three floats at offsets 48, 52 and 56 of the object. With an angle of 3.0 and
        // a radius of 4.0 they become 3.0, 8.0 and 3.0, so a wrong angle or a lost radius shows up
        // in the final position.
        rotate_ = std::make_unique<FakeFn>(0x25800, 12);
        rotate_->args(3).body([](const FakeCall& c) {
            // The rotated offset as this test tells it apart: the angle, the
            // radius doubled, 3.
            wr32(c.ecx + 48, c.arg(2));
            wrf(c.ecx + 52, rdf(c.ecx + 52) * 2);
            wrf(c.ecx + 56, 3.0f);
        });
        // The third argument points at room for three floats, which the fake fills with 10, 20 and
        // 30. The frame has to add them to the rotated offset.
        point_ = std::make_unique<FakeFn>(0xCAEF0, 16);
        point_->args(4).body([](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 0x49FBE0u);
            EXPECT_EQ(c.arg(0), 320u);
            EXPECT_EQ(c.arg(1), 340u);
            EXPECT_EQ(c.arg(3), vavodo_bits(7.5f));
            wrf(c.arg(2), 10.0f), wrf(c.arg(2) + 4, 20.0f), wrf(c.arg(2) + 8, 30.0f);
        });
        // The floats are copied during the call, since the pointer need not hold the same values
        // after the frame has returned.
        move_ = std::make_unique<FakeFn>(0xCAA10, 8);
        move_->args(2).body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, 0x49F440u);
            moved_.push_back({c.arg(0), rdf(c.arg(1)), rdf(c.arg(1) + 4), rdf(c.arg(1) + 8)});
        });
        // The value arrives as the raw bits of a float in an integer argument, so it is turned
        // back bit for bit and not converted.
        value_ = std::make_unique<FakeFn>(0xCAAD0, 8);
        value_->args(2).body([this](const FakeCall& c) { values_.push_back(std::bit_cast<float>(c.arg(1))); });
        action_ = std::make_unique<FakeFn>(0xCA960, 16);
        action_->args(4);
        ended_ = std::make_unique<FakeFn>(0xCA9A0, 4);
        // Only the low byte carries the answer. An item not listed in ended_items_ counts as still
        // running.
        ended_->args(1).body([this](const FakeCall& c) { g_eax = 0x11111100u | (ended_items_.count(c.arg(0)) ? 1u : 0u); });
        current_ = std::make_unique<FakeFn>(0xCA9E0, 4);
        // An item that has no entry is answered with 0, because the map creates a missing entry
        // with that value.
        current_->args(1).body([this](const FakeCall& c) { g_eax = current_anim_[c.arg(0)]; });
        stop_ = std::make_unique<FakeFn>(0xC36E0, 0);
        stop_->args(1);
        // 0xBBBB must end up at offset 0x214 after a greeting made inside the frame.
        play_ = std::make_unique<FakeFn>(0xC3640, 0);
        play_->args(6).returns_eax(0xBBBB);
        // The separate greeting routine used when a figure arrives turning up. While turning down,
        // the frame makes the greeting calls itself.
        sound_ = std::make_unique<FakeFn>(0x73830, 0);
    }
    // Slot s of the table names the case of layout order[s] (cases at
    // code + 0x40 k in code order).
    void plant_cases(uint32_t table, std::vector<uint32_t> order, uint32_t code) {
        // The order list is read by slot: {2, 1, 0, 3} with code 0x75B00 gives slot 0 the address
        // 0x75B80. All four words are written even for three heroes, since a test may look at the
        // fourth.
        for (uint32_t s = 0; s < 4; s++) wr32(table + 4 * s, code + 0x40 * order[s]);
    }
    // Sets slot, mode and direction and runs one frame. Only moved_ and values_ are cleared here;
    // the fakes keep their recorded calls, so a test that counts them over several frames clears
    // them itself.
    void run(uint32_t slot, uint32_t mode, uint8_t direction = 1) {
        wr32(self_ + 0x18, slot);
        wr32(self_ + 0x20, mode);
        wr8(self_ + 0x210, direction);
        moved_.clear(), values_.clear();
        GuestCall(0x000758A0).ecx(self_).pops(0).result(Result::None).run();
    }
    // Reads the first n angles back. With three heroes n is 3, since the fourth float belongs to
    // no figure.
    std::vector<float> angles(uint32_t n) const {
        std::vector<float> out;
        for (uint32_t i = 0; i < n; i++) out.push_back(rdf(kAngles + 4 * i));
        return out;
    }
    struct Moved {
        uint32_t item;
        float x, y, z;
    };

    uint32_t self_ = 0;
    bool four_ = false;
    std::vector<Moved> moved_;
    std::vector<float> values_;
    std::map<uint32_t, int> ended_items_;
    std::map<uint32_t, uint32_t> current_anim_;
    std::unique_ptr<FakeFn> last_, level_, rotate_, point_, move_, value_, action_, ended_, current_, stop_, play_,
        sound_;
};

TEST_F(LevelSelectCarouselFrame, FixedModesTakeEachSlotsLayoutAtOnce) {
    // Angles are the layout scale (2) times the layout's floats; the figure
    // in front gets the front value, the others the side value.
    const float F = 1.5f, S = 0.875f;
    // With three heroes, slot s puts figure s at 2 x 1.5 = 3.0. With four, the chosen figure
    // stands at 2 x 0.25 = 0.5. The other figures take the remaining angles of the layout, and
    // each slot distributes them differently.
    const struct {
        bool four;
        uint32_t slot;
        std::vector<float> angles, values;
    } cases[] = {
        {false, 0, {3.0f, 1.5f, 4.5f}, {F, S, S}},
        {false, 1, {4.5f, 3.0f, 1.5f}, {S, F, S}},
        {false, 2, {1.5f, 4.5f, 3.0f}, {S, S, F}},
        {true, 0, {0.5f, 1.25f, 3.0f, 0.875f}, {F, S, S, S}},
        {true, 1, {3.0f, 0.5f, 0.875f, 1.25f}, {S, F, S, S}},
        {true, 2, {1.25f, 0.875f, 0.5f, 3.0f}, {S, S, F, S}},
        {true, 3, {0.875f, 3.0f, 1.25f, 0.5f}, {S, S, S, F}},
    };
    // Mode 2 is left out because it is the one that turns step by step. The other modes tested,
    // the all-ones word among them, place the figures at once.
    for (uint32_t mode : {0u, 1u, 3u, 4u, 5u, 0xFFFFFFFFu}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " slot " + std::to_string(c.slot) +
                         (c.four ? " four" : " three"));
            four_ = c.four;
            // 9.0 occurs in no layout, so a figure that was not placed would show it.
            for (uint32_t i = 0; i < 4; i++) wrf(kAngles + 4 * i, 9.0f);
            run(c.slot, mode);
            EXPECT_EQ(angles(c.four ? 4 : 3), c.angles);
            EXPECT_EQ(values_, c.values);
            ASSERT_EQ(moved_.size(), c.angles.size());
            for (uint32_t i = 0; i < moved_.size(); i++) {
                EXPECT_EQ(moved_[i].item, i);
                EXPECT_EQ(moved_[i].x, c.angles[i] + 10.0f);  // the rotated offset plus the room point
                EXPECT_EQ(moved_[i].y, 8.0f + 20.0f);
                EXPECT_EQ(moved_[i].z, 3.0f + 30.0f);
            }
            // Only the third argument of the rotation carries the angle; the other two stay 0.
            EXPECT_EQ(rotate_->calls.back().arg(0), 0u);
            EXPECT_EQ(rotate_->calls.back().arg(1), 0u);
            // The object passed to the rotation must lie on a 16-byte boundary.
            EXPECT_EQ(rotate_->calls.back().ecx % 16, 0u);
            EXPECT_EQ(action_->calls.size(), 0u);  // no greeting
            EXPECT_EQ(sound_->calls.size(), 0u);
            rotate_->calls.clear();
        }
    }
}

TEST_F(LevelSelectCarouselFrame, LayoutsFollowTheImagesTables) {
    // Slot 0 reads layout 2's case and slot 2 layout 0's.
    plant_cases(kThreeCases, {2, 1, 0, 3}, 0x75B00);
    run(0, 0);
    // Slot 0 now runs the case of layout 2, so figure 2 stands at 3.0 although slot 0 is chosen.
    EXPECT_EQ(angles(3), (std::vector<float>{1.5f, 4.5f, 3.0f}));
    plant_cases(kFourCases, {3, 0, 1, 2}, 0x75A00);
    four_ = true;
    run(0, 0);
    // The word for slot 0 now names the fourth case, which puts figure 3 at the front angle 0.5.
    EXPECT_EQ(angles(4), (std::vector<float>{0.875f, 3.0f, 1.25f, 0.5f}));
}

TEST_F(LevelSelectCarouselFrame, SlotsWithoutALayoutLeaveTheFiguresWhereTheyStand) {
    // Slots above 3 lie outside both tables, and 0xFFFFFFFF must be taken as unsigned to be one of
    // them. Slot 3 with three heroes does read a table word, so the case named there decides: its
    // own fourth case does nothing, while slot 1's case lays the figures out.
    const struct {
        const char* name;
        bool four;
        uint32_t slot;
        std::vector<uint32_t> three_order;
        bool laid_out;
    } cases[] = {
        {"slot 4", false, 4, {0, 1, 2, 3}, false},
        {"slot 0xFFFFFFFF with four", true, 0xFFFFFFFF, {0, 1, 2, 3}, false},
        {"slot 3 with three: the fourth case", false, 3, {0, 1, 2, 3}, false},
        {"slot 3 with three sharing slot 1's case", false, 3, {0, 1, 2, 1}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        four_ = c.four;
        plant_cases(kThreeCases, c.three_order, 0x75B00);
        for (uint32_t i = 0; i < 4; i++) wrf(kAngles + 4 * i, 9.0f);
        // Figure 0 has ended an animation other than its idle 34, so one restart is due in each
        // row, with or without a layout.
        ended_items_ = {{0, 1}};
        current_anim_[0] = 5;
        action_->calls.clear();
        run(c.slot, 0);
        if (c.laid_out) {
            EXPECT_EQ(angles(3), (std::vector<float>{4.5f, 3.0f, 1.5f}));
        } else {
            // Without a layout the frame writes no angle, and it also skips moving the figures and
            // setting their model values.
            EXPECT_EQ(angles(4), (std::vector<float>{9.0f, 9.0f, 9.0f, 9.0f}));
            EXPECT_TRUE(moved_.empty());
            EXPECT_TRUE(values_.empty());
        }
        ASSERT_EQ(action_->calls.size(), 1u);  // the idle animations run all the same
        EXPECT_EQ(action_->calls[0].args, (std::vector<uint32_t>{0, 34, 1, 0}));
    }
}

TEST_F(LevelSelectCarouselFrame, TurningStepsTowardsTheTargetAndGreetsOnArrival) {
    // Three heroes, slot 0: targets 3.0, 1.5, 4.5. Step 0.5 x 0.25 = 0.125.
    enum Greeting { kNone, kInline, kRoutine };
    // Turning down, 3.0625 - 0.125 falls below 3.0, so the angle is set to 3.0 and greeted; 3.125
    // lands exactly on 3.0 and is not. Turning up, landing exactly is enough. The wrap down takes
    // 0.125 to 0, below the zero angle 0.0625, and adds 6. The wrap up takes 5.9375 to 6.0625 and
    // subtracts 6. The long frame goes from 2.0 to 52.0 and wraps to 46.0.
    const struct {
        const char* name;
        uint32_t slot;
        uint8_t direction;
        uint32_t figure;
        float before, after;
        // kInline expects the animation, stop and play calls from the frame itself, kRoutine one
        // call of the greeting routine and none of the three. Only the chosen slot's figure
        // greets: in the row with slot 1, figure 0 stops on its target in silence.
        Greeting greeting;
        float frame_time;
    } cases[] = {
        {"down a step", 0, 1, 0, 3.5f, 3.375f, kNone, 0.25f},
        {"down across the target", 0, 1, 0, 3.0625f, 3.0f, kInline, 0.25f},
        {"down onto the target exactly", 0, 1, 0, 3.125f, 3.0f, kNone, 0.25f},
        {"down across another slot's figure", 1, 1, 0, 4.5625f, 4.5f, kNone, 0.25f},
        {"down below the zero angle wraps", 0, 1, 1, 0.125f, 6.0f, kNone, 0.25f},
        {"up across the target", 0, 0, 0, 2.9375f, 3.0f, kRoutine, 0.25f},
        {"up onto the target exactly", 0, 0, 0, 2.875f, 3.0f, kRoutine, 0.25f},
        {"up past a full turn wraps", 0, 0, 2, 5.9375f, 0.0625f, kNone, 0.25f},
        {"up on the limit", 0, 0, 1, 2.0f, 2.5f, kNone, 1.0f},
        {"a long frame steps speed x 100", 0, 0, 1, 2.0f, 46.0f, kNone, 1.0625f},
        {"any direction byte but 0 turns down", 0, 0x80, 0, 3.5f, 3.375f, kNone, 0.25f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The other figures stand on their targets and take no step, so whatever happens in a row
        // comes from the one figure moved off its place below.
        const float targets[3] = {3.0f, 1.5f, 4.5f};
        const float slot1_targets[3] = {4.5f, 3.0f, 1.5f};
        for (uint32_t i = 0; i < 3; i++) wrf(kAngles + 4 * i, c.slot == 1 ? slot1_targets[i] : targets[i]);
        wrf(kAngles + 4 * c.figure, c.before);
        wrf(0x4B8B98, c.frame_time);
        action_->calls.clear(), stop_->calls.clear(), play_->calls.clear(), sound_->calls.clear();
        // An earlier row's greeting replaces the handle, so it is planted afresh for each row.
        wr32(self_ + 0x214, 0xAAAA);
        run(c.slot, 2, c.direction);
        EXPECT_EQ(rdf(kAngles + 4 * c.figure), c.after);
        EXPECT_EQ(moved_.size(), 3u);
        const size_t greeted = action_->calls.size();
        if (c.greeting == kInline) {
            ASSERT_EQ(greeted, 1u);
            EXPECT_EQ(action_->calls[0].args, (std::vector<uint32_t>{0, 37, 0, 100}));
            EXPECT_EQ(action_->calls[0].ecx, 0x49F440u);
            ASSERT_EQ(stop_->calls.size(), 1u);
            EXPECT_EQ(stop_->calls[0].arg(0), 0xAAAAu);
            ASSERT_EQ(play_->calls.size(), 1u);
            EXPECT_EQ(play_->calls[0].args,
                      (std::vector<uint32_t>{2728, vavodo_bits(1.0f), 0, 0, vavodo_bits(1.0f), 0}));
            EXPECT_EQ(rd32(self_ + 0x214), 0xBBBBu);
        } else {
            EXPECT_EQ(greeted, 0u);
            EXPECT_EQ(rd32(self_ + 0x214), 0xAAAAu);
        }
        ASSERT_EQ(sound_->calls.size(), c.greeting == kRoutine ? 1u : 0u);
        // The routine gets the screen in ecx. The handle at 0x214 stays as planted above, because
        // the fake does not touch it.
        if (c.greeting == kRoutine) { EXPECT_EQ(sound_->calls[0].ecx, self_); }
    }
}

TEST_F(LevelSelectCarouselFrame, EachSlotsFigureGreetsWithItsSound) {
    // Indexed by slot; slots 0 and 3 share a sound.
    const uint32_t sounds[4] = {2728, 2732, 2730, 2728};
    four_ = true;
    // Four heroes' targets of each slot, the chosen figure just above its own.
    const float targets[4][4] = {{0.5f, 1.25f, 3.0f, 0.875f},
                                 {3.0f, 0.5f, 0.875f, 1.25f},
                                 {1.25f, 0.875f, 0.5f, 3.0f},
                                 {0.875f, 3.0f, 1.25f, 0.5f}};
    for (uint32_t s = 0; s < 4; s++) {
        SCOPED_TRACE(s);
        for (uint32_t i = 0; i < 4; i++) wrf(kAngles + 4 * i, targets[s][i]);
        // The chosen figure's target is 0.5 in each slot. It starts at 0.5625, and one step of
        // 0.125 would take it to 0.4375, past the target, so it stops at 0.5 and greets.
        wrf(kAngles + 4 * s, targets[s][s] + 0.0625f);
        action_->calls.clear(), play_->calls.clear();
        run(s, 2, 1);
        ASSERT_EQ(action_->calls.size(), 1u);
        EXPECT_EQ(action_->calls[0].arg(0), s);
        ASSERT_EQ(play_->calls.size(), 1u);
        EXPECT_EQ(play_->calls[0].arg(0), sounds[s]);
    }
}

TEST_F(LevelSelectCarouselFrame, TurningModelValueFallsWithTheDistanceFromTheFront) {
    // Four heroes: front 2 x 0.25 = 0.5, a neighbour's distance 6 / 4 = 1.5;
    // figures at 0.5, 1.25, 3.0, 0.875 (their targets: no step).
    four_ = true;
    const float at[4] = {0.5f, 1.25f, 3.0f, 0.875f};
    for (uint32_t i = 0; i < 4; i++) wrf(kAngles + 4 * i, at[i]);
    run(0, 2);
    // far 0.5 + (1.5 - 0.5) x (1.5 - d) / 1.5 for d = 0, 0.75, 1.5 (2.5 cut), 0.375
    EXPECT_EQ(values_, (std::vector<float>{1.5f, 1.0f, 0.5f, 1.25f}));
    // The chosen figure already stands on its target. Standing there is not an arrival, so it must
    // not greet again on each frame.
    EXPECT_EQ(action_->calls.size(), 0u);
    // Three heroes: the front is 2 x 1.5 = 3.0, the distance 6 / 3 = 2.
    four_ = false;
    const float three[3] = {3.0f, 1.5f, 4.5f};
    for (uint32_t i = 0; i < 3; i++) wrf(kAngles + 4 * i, three[i]);
    run(0, 2);
    // Figures 1 and 2 are both 1.5 from the front: 0.5 + 1.0 x (2 - 1.5) / 2 = 0.75. With fewer
    // heroes the value falls more slowly, because the neighbour distance is larger.
    EXPECT_EQ(values_, (std::vector<float>{1.5f, 0.75f, 0.75f}));
}

TEST_F(LevelSelectCarouselFrame, IdleAnimationsRestartOnceEnded) {
    four_ = true;
    ended_items_ = {{0, 1}, {1, 1}, {2, 1}};
    // Figure 2 runs 34, which is the idle of the others but not its own, so it has to be restarted
    // with 160.
    current_anim_ = {{0, 37}, {1, 34}, {2, 34}, {3, 37}};
    run(7, 0);  // no layout: only the idles
    std::vector<std::vector<uint32_t>> started;
    for (const FakeCall& c : action_->calls) started.push_back(c.args);
    // Figure 1 already idles, figure 3 has not ended; figure 2 idles with 160.
    EXPECT_EQ(started, (std::vector<std::vector<uint32_t>>{{0, 34, 1, 0}, {2, 160, 1, 0}}));
    EXPECT_EQ(ended_->calls.size(), 4u);
    // The current animation is asked only for the three figures that have ended, not for figure 3.
    EXPECT_EQ(current_->calls.size(), 3u);
    // Three heroes: the fourth figure is not asked.
    four_ = false;
    ended_->calls.clear();
    run(7, 0);
    EXPECT_EQ(ended_->calls.size(), 3u);
}

TEST_F(LevelSelectCarouselFrame, ForeignLayoutWordLeavesThroughTheIndirectJump) {
    // The frame takes no stack arguments, so the jump's target pops nothing.
    FakeFn other(0x00012340, 0);
    // Slot 1 reads the second word of the three-hero table, which is the one replaced here.
    wr32(kThreeCases + 4, 0x00012340);
    run(1, 0);
    EXPECT_EQ(other.calls.size(), 1u);
    EXPECT_TRUE(moved_.empty());
    // After the jump nothing of the frame is left to run, so even the idle animations are not
    // asked about. That differs from a slot without a layout, where they still run.
    EXPECT_EQ(ended_->calls.size(), 0u);
}

// A bare fixture for the entries check, without the planted floats, tables and fakes of the frame
// tests.
class LevelSelectCarouselFrameDeathTest : public GuestCodeTest {};

TEST_F(LevelSelectCarouselFrameDeathTest, GreetingEntriesAreUnreached) {
    expect_unreached({0x00075D14, 0x00075E60});
}

}  // namespace
