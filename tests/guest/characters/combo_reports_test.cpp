// The combo block: the queue pop, the forced-attack report (both branches),
// the attack reports' tracker step, report D's effect stop, the breaks, the
// action starter (each action, held by the input, the target's brain), the
// delayed effect (a delay at the zero never fires, 2.5 steps fire in the
// third) and the toggles.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// The queue is four 32-bit words and the trackers are eight signed ones. The combo flag is a
// single byte that directly follows the two bytes flipped in TheToggles, so it is read and written
// as a byte.
constexpr uint32_t kQueue = 0x0043B198, kTrackers = 0x0043B264, kMode = 0x001B1078, kComboFlag = 0x0043B216;

// Runs guest functions by address and checks what they leave in guest memory. A test plants the
// queue, trackers and mode, makes the call and reads the same globals back, with fakes standing in
// for functions reached on the way.
class ComboReports : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        player_ = heap(character::kBytes);
        // The guest code reaches the player through this global, so it has to be set before a test
        // makes its first call.
        wr32(0x0043B15C, player_);
    }
    // Slots past the end of q are written as 0, so {12} becomes 12, 0, 0, 0 and nothing from an
    // earlier case stays behind.
    static void queue(std::vector<uint32_t> q) {
        for (uint32_t i = 0; i < 4; i++) wr32(kQueue + 4 * i, i < q.size() ? q[i] : 0);
    }
    static std::vector<uint32_t> queue() {
        std::vector<uint32_t> q;
        for (uint32_t i = 0; i < 4; i++) q.push_back(rd32(kQueue + 4 * i));
        return q;
    }
    // t must hold eight values, as each index from 0 to 7 is read.
    static void trackers(std::vector<int32_t> t) {
        for (uint32_t i = 0; i < 8; i++) wr32(kTrackers + 4 * i, static_cast<uint32_t>(t[i]));
    }
    static std::vector<int32_t> trackers() {
        std::vector<int32_t> t;
        for (uint32_t i = 0; i < 8; i++) t.push_back(static_cast<int32_t>(rd32(kTrackers + 4 * i)));
        return t;
    }
    void run(uint32_t address) { GuestCall(address).pops(0).run(); }
    uint32_t player_ = 0;
};

TEST_F(ComboReports, TheQueueAndTheForcedAttack) {
    queue({5, 6, 7, 8});
    // The pop returns the new front, not the value it removes: 5 goes, the rest move up one slot,
    // the last slot becomes 0 and eax is 6.
    EXPECT_EQ(GuestCall(0x00098990).pops(0).result(Result::Eax).run().eax, 6u);
    EXPECT_EQ(queue(), (std::vector<uint32_t>{6, 7, 8, 0}));
    struct Case {
        std::vector<int32_t> t;
        // before may be short because queue() pads it with zeros; after needs its four values, as
        // it is compared with the whole queue read back.
        std::vector<uint32_t> before, after;
    };
    // Trackers 1, 3 and 7 decide whether the queue survives. Each clearing row has one of them at
    // 0: tracker 3 in the first, 1 in the fourth, 7 in the fifth. The last two have 48 in front,
    // which would otherwise be popped and leave 4 behind.
    const Case cases[] = {
        {{0, 1, 0, 0, 0, 0, 0, 1}, {12, 4}, {0, 0, 0, 0}},        // tracker 3 = 0: cleared
        {{0, 1, 0, 2, 0, 0, 0, 1}, {12, 4}, {12, 4, 0, 0}},       // front 12: left alone
        {{0, 1, 0, 2, 0, 0, 0, 1}, {48, 4, 9}, {4, 9, 0, 0}},     // front 48: popped
        {{0, 0, 0, 2, 0, 0, 0, 1}, {48, 4}, {0, 0, 0, 0}},
        {{0, 3, 0, 2, 0, 0, 0, 0}, {48, 4}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        trackers(c.t);
        queue(c.before);
        // Cleared for each row, so the 1 expected below has to come from the call itself.
        wr8(kComboFlag, 0);
        run(0x000989C0);
        EXPECT_EQ(queue(), c.after);
        EXPECT_EQ(rd8(kComboFlag), 1u);
        EXPECT_EQ(rd32(kMode), 1u);
    }
}

TEST_F(ComboReports, TheAttackReportsAndTheBreaks) {
    // In these two tables trackers 4, 6 and 7 advance, from 1 to 2, 1 to 2 and 2 to 3. The second
    // table gives them 2, 0 and 3 instead, and they go to 100 like the rest.
    trackers({0, 1, 0, 0, 1, 0, 1, 2});
    // No report in this test is expected to store 9, so finding it afterwards shows the mode was
    // not written.
    wr32(kMode, 9);
    EXPECT_EQ(GuestCall(0x00098A20).pops(0).result(Result::Eax).run().eax, 100u);
    EXPECT_EQ(trackers(), (std::vector<int32_t>{100, 100, 100, 100, 2, 100, 2, 3}));
    EXPECT_EQ(rd32(kMode), 9u) << "report C leaves the mode";
    trackers({1, 1, 1, 1, 2, 1, 0, 3});
    GuestCall(0x00098A20).pops(0).result(Result::Eax).run();
    EXPECT_EQ(trackers(), (std::vector<int32_t>{100, 100, 100, 100, 100, 100, 100, 100}));

    FakeFn stop(0x0008E1B0, 0);
    stop.args(2);
    // Two globals are filled but one stop is expected: the value of the first is passed on, and
    // both are zeroed.
    wr32(0x0043B22C, 0x77);
    wr32(0x0043B248, 0x88);
    wr8(kComboFlag, 1);
    trackers({0, 0, 0, 0, 1, 0, 0, 0});
    run(0x00098A90);
    EXPECT_EQ(rd32(kMode), 4u);
    ASSERT_EQ(stop.count(), 1u);
    EXPECT_EQ(stop.calls[0].arg(0), 0x77u);
    EXPECT_EQ(stop.calls[0].arg(1), 0u);
    EXPECT_EQ(rd32(0x0043B22C), 0u);
    EXPECT_EQ(rd32(0x0043B248), 0u);
    EXPECT_EQ(rdf(player_ + 0x444), 1.0f);
    EXPECT_EQ(rd8(kComboFlag), 0u);
    EXPECT_EQ(trackers()[4], 2);
    // The first run zeroed the effect global, so this one finds nothing to stop and the call count
    // stays at 1.
    run(0x00098A90);
    EXPECT_EQ(stop.count(), 1u) << "no effect: no stop";

    // The hit list is ten words, 40 bytes. Filling it, the queue and the mode beforehand makes
    // visible which of them each break touches.
    for (uint32_t i = 0; i < 40; i += 4) wr32(0x0043B1E8 + i, 0xFF);
    queue({1, 2});
    wr32(kMode, 1);
    // This break sets the trackers to 100 and empties the hit list but keeps queue and mode.
    EXPECT_EQ(GuestCall(0x00098B70).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(trackers(), std::vector<int32_t>(8, 100));
    EXPECT_EQ(rd32(0x0043B1E8 + 36), 0u);
    EXPECT_EQ(queue()[0], 1u) << "the queue and the mode stay";
    EXPECT_EQ(rd32(kMode), 1u);
    // The second break starts from the 100s and the queue the first one left. It sets the trackers
    // to 0, empties the queue and sets mode 4.
    EXPECT_EQ(GuestCall(0x00098AF0).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(trackers(), std::vector<int32_t>(8, 0));
    EXPECT_EQ(queue(), std::vector<uint32_t>(4, 0));
    EXPECT_EQ(rd32(kMode), 4u);
}

TEST_F(ComboReports, TheActionStarter) {
    FakeFn held(0x00053130, 4), command(0x00080410, 4), input(0x00053090, 4), seen(0x00053F20, 4),
        flag(0x00054100, 4);
    // The low byte is 0 and the upper ones are set, so a caller that tested the whole of eax
    // instead of al would take the action for held.
    held.returns_eax(0xFFFFFF00);
    const uint32_t brain = heap(0x100), target = heap(character::kBytes), target_brain = heap(0x100);
    wr32(0x0043B160, brain);
    struct Case {
        uint32_t action;
        int32_t command;  // -1 none
    };
    // Actions 12, 13 and 15 map to commands 0, 3 and 2. For 14 and 0 not even the input is asked,
    // hence the expected held count of 0.
    for (const Case& c : {Case{12, 0}, Case{13, 3}, Case{15, 2}, Case{14, -1}, Case{0, -1}}) {
        command.calls.clear();
        held.calls.clear();
        queue({c.action, 5});
        run(0x00098BE0);
        EXPECT_EQ(held.count(), c.command >= 0 ? 1u : 0u) << c.action;
        ASSERT_EQ(command.count(), c.command >= 0 ? 1u : 0u) << c.action;
        if (c.command >= 0) {
            EXPECT_EQ(held.calls[0].ecx, player_ + 0x3D8);
            EXPECT_EQ(held.calls[0].arg(0), c.action);
            EXPECT_EQ(command.calls[0].ecx, player_);
            EXPECT_EQ(command.calls[0].arg(0), static_cast<uint32_t>(c.command));
        }
        EXPECT_EQ(queue()[0], c.action) << "not popped";
    }
    held.returns_eax(1);
    queue({12});
    command.calls.clear();
    run(0x00098BE0);
    EXPECT_EQ(command.count(), 0u) << "held by the input";
    held.returns_eax(0);
    // Action 48 takes another path: it is posted to the input, then the target at brain + 0x98 is
    // looked at. The target is completed in stages, first bare, then with class flag 0x200, then
    // with a brain, and the brain calls are expected in the last stage.
    queue({48});
    wr32(brain + 0x98, target);  // not a character
    run(0x00098BE0);
    EXPECT_EQ(input.calls.at(0).arg(0), 48u);
    EXPECT_EQ(seen.count() + flag.count(), 0u);
    wr32(target + game_object::kClassFlags, 0x200);
    run(0x00098BE0);
    EXPECT_EQ(seen.count(), 0u) << "a character without a brain";
    wr32(target + character::kBrain, target_brain);
    run(0x00098BE0);
    ASSERT_EQ(seen.count(), 1u);
    EXPECT_EQ(seen.calls[0].ecx, target_brain);
    EXPECT_EQ(seen.calls[0].arg(0), player_);
    // seq is compared across two fakes: the call to 0x00053F20 has to come before the one to
    // 0x00054100.
    EXPECT_LT(seen.calls[0].seq, flag.calls.at(0).seq);
}

TEST_F(ComboReports, TheDelayedEffect) {
    // The constant used as zero is planted as 0.25, so a comparison with a literal 0 would give
    // other results than one that reads the constant.
    ImagePlanter().f32(0x0018AC58, 0.25f);
    FakeFn start(0x0008E470, 0), rotate(0x00025800, 12), transform(0x0002F710, 8);
    start.args(4);
    // The rotate fake builds no matrix, so this body supplies a fixed turn itself. The offset (1,
    // 2, 3) becomes (-2, 1, 3) with w = 1.
    transform.body([](const FakeCall& c) {
        // A quarter turn: (x, y, z) -> (-y, x, z).
        wrf(c.arg(0), -rdf(c.arg(1) + 4));
        wrf(c.arg(0) + 4, rdf(c.arg(1)));
        wrf(c.arg(0) + 8, rdf(c.arg(1) + 8));
        wrf(c.arg(0) + 12, 1.0f);
    });
    for (uint32_t i = 0; i < 4; i++) wrf(player_ + 0xF0 + 4 * i, 10.0f * static_cast<float>(i + 1));
    // This is the third float of the vector at player_ + 0xE0 that is passed to the start call;
    // the rotate call receives it as its third argument.
    wrf(player_ + 0xE8, 1.5f);
    const uint32_t offset = heap(16);
    wrf(offset, 1.0f);
    wrf(offset + 4, 2.0f);
    wrf(offset + 8, 3.0f);
    auto arm = [&](float delay) { GuestCall(0x00098D10).args({61, offset, vavodo_bits(delay)}).pops(0).run(); };
    auto step = [&] { GuestCall(0x00098D50).args({vavodo_bits(1.0f)}).pops(0).run(); };
    arm(0.25f);
    step();
    step();
    EXPECT_EQ(start.count(), 0u) << "at the zero: never";
    // Steps of 1.0 take the delay from 2.75 to 1.75, 0.75 and -0.25. The third value is the first
    // one below 0.25.
    arm(2.75f);  // 2.5 steps above the zero
    step();
    step();
    EXPECT_EQ(start.count(), 0u);
    step();
    ASSERT_EQ(start.count(), 1u);
    EXPECT_EQ(start.calls[0].arg(0), 61u);
    EXPECT_EQ(start.calls[0].arg(1), 0x0043B388u);
    EXPECT_EQ(start.calls[0].arg(2), player_ + 0xE0);
    EXPECT_EQ(start.calls[0].arg(3), vavodo_bits(-1.0f));
    EXPECT_EQ(rotate.calls.at(0).arg(2), vavodo_bits(1.5f));
    // The turned offset (-2, 1, 3, 1) is added to the player's (10, 20, 30, 40) in all four
    // components, so w becomes 41 as well.
    EXPECT_EQ(rdf(0x0043B388), 10.0f - 2.0f);
    EXPECT_EQ(rdf(0x0043B38C), 20.0f + 1.0f);
    EXPECT_EQ(rdf(0x0043B390), 33.0f);
    EXPECT_EQ(rdf(0x0043B394), 41.0f);
    step();
    EXPECT_EQ(start.count(), 1u) << "once per arming";
}

TEST_F(ComboReports, TheToggles) {
    for (uint32_t address : {0x00098F10u, 0x00098F20u}) {
        const uint32_t flag = address == 0x00098F10 ? 0x0043B214 : 0x0043B215;
        // Starting from 7 tells a logical toggle from a bit flip: a nonzero flag becomes 0, while
        // an exclusive-or with 1 would leave 6.
        wr8(flag, 7);
        EXPECT_EQ(GuestCall(address).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
        EXPECT_EQ(GuestCall(address).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
        EXPECT_EQ(GuestCall(address).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
        EXPECT_EQ(rd8(flag), 0u);
    }
}

}  // namespace
