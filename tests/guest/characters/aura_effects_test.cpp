// The hero's aura: the condition by each of its four bytes, the effect per
// hero, hero 2's second slot and a failed start retried, turning off with
// either slot empty, the motion matrix from the stepped matrix and the
// displacement (zero displacement: the identity); the knock-down command
// with upgrade 12, 11 or neither and the queue shift at 15 only.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the hero's aura frame and the knock-down command against faked callees, with their state
// planted in guest globals. The frame compares the wanted condition with the state byte: a change
// to on starts the effects for the current hero, a change to off stops them and empties their
// slots, and while the aura is on the motion matrices of the slot objects are rebuilt. Ids and
// objects sit in two adjoining tables of seven words, of which the aura uses slots 5 and 6. A
// start can be made to fail per slot, and the state may become 1 only when no start failed.
constexpr uint32_t kRequest = 0x0043B191, kSecond = 0x0043B214, kSuspended = 0x0043B1C0, kLock = 0x0043B158,
                   kState = 0x0043B3DA, kIds = 0x0043B22C, kObjects = 0x0043B248, kDisplacement = 0x001B1090;

class AuraEffects : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        hero_.emplace(0x000D2310, 0);
        start_.emplace(0x0009BEA0, 0);
        stop_.emplace(0x0008E1B0, 0);
        step_.emplace(0x00027A30, 0);
        start_->args(3).body([this](const FakeCall& c) {
            const bool ok = fails_.count(c.arg(0)) == 0;
            // Only the low byte is the answer. The upper bits are set even for a failure, so a
            // caller that tested all of eax would take a failure for success.
            g_eax = 0xFFFFFF00u | (ok ? 1u : 0u);
        });
        stop_->args(2);
        for (uint32_t a : {kRequest, kSecond, kSuspended, kLock, kState}) wr8(a, 0);
        for (uint32_t i = 0; i < 7; i++) {
            wr32(kIds + 4 * i, 0);
            wr32(kObjects + 4 * i, 0);
        }
    }
    void frame() { GuestCall(0x0009BFD0).pops(0).run(); }
    std::optional<FakeFn> hero_, start_, stop_, step_;
    std::set<uint32_t> fails_;
};

TEST_F(AuraEffects, TheConditionAndTheEffectPerHero) {
    struct Case {
        uint32_t request, second, suspended, lock;
        bool on;
    };
    hero_->returns_eax(1);
    // Either of the first two bytes asks for the aura, and either of the last two forbids it, even
    // when both requests are set.
    for (const Case& c : {Case{1, 0, 0, 0, true}, Case{0, 1, 0, 0, true}, Case{1, 1, 1, 0, false},
                          Case{1, 1, 0, 1, false}, Case{0, 0, 0, 0, false}}) {
        // The state must go back to 0 before each case, since a frame that finds the aura on
        // starts nothing.
        wr8(kState, 0);
        wr8(kRequest, static_cast<uint8_t>(c.request));
        wr8(kSecond, static_cast<uint8_t>(c.second));
        wr8(kSuspended, static_cast<uint8_t>(c.suspended));
        wr8(kLock, static_cast<uint8_t>(c.lock));
        start_->calls.clear();
        frame();
        EXPECT_EQ(rd8(kState), c.on ? 1u : 0u);
        EXPECT_EQ(start_->count(), c.on ? 1u : 0u);
    }
    struct Hero {
        uint32_t hero, id, starts;
    };
    // Hero 2 gets the same id in slot 5 and slot 6, with a last argument of 0 and then 1; the
    // other heroes fill slot 5 alone.
    for (const Hero& h : {Hero{1, 145, 1}, Hero{2, 292, 2}, Hero{3, 288, 1}, Hero{4, 145, 1}}) {
        wr8(kState, 0);
        wr8(kRequest, 1);
        wr8(kSuspended, 0);
        wr8(kLock, 0);
        hero_->returns_eax(h.hero);
        start_->calls.clear();
        frame();
        ASSERT_EQ(start_->count(), h.starts) << h.hero;
        EXPECT_EQ(start_->calls[0].arg(0), 5u);
        EXPECT_EQ(start_->calls[0].arg(1), h.id);
        EXPECT_EQ(start_->calls[0].arg(2), 0u);
        if (h.starts == 2) {
            EXPECT_EQ(start_->calls[1].arg(0), 6u);
            EXPECT_EQ(start_->calls[1].arg(1), h.id);
            EXPECT_EQ(start_->calls[1].arg(2), 1u);
        }
        start_->calls.clear();
        frame();
        EXPECT_EQ(start_->count(), 0u) << "on stays on";
    }
}

TEST_F(AuraEffects, AFailedStartIsRetriedAndTurningOff) {
    hero_->returns_eax(2);
    wr8(kRequest, 1);
    // Whichever slot fails, both are tried in the first frame and both again in the next: 2 + 2 =
    // 4 starts. A slot that had succeeded is not remembered while the state is still 0.
    for (uint32_t failing : {6u, 5u}) {
        wr8(kState, 0);
        fails_ = {failing};
        start_->calls.clear();
        frame();
        EXPECT_EQ(rd8(kState), 0u) << failing;
        fails_.clear();
        frame();
        EXPECT_EQ(start_->count(), 4u) << "both slots started again";
        EXPECT_EQ(rd8(kState), 1u);
    }

    struct Off {
        uint32_t id5, id6;
        std::vector<uint32_t> stopped;
    };
    wr8(kRequest, 0);
    // A slot with id 0 is not stopped, but it must not keep the other one from being stopped. Ids
    // and objects are cleared in every case, even when there was nothing to stop.
    for (const Off& o : {Off{0, 77, {77}}, Off{66, 0, {66}}, Off{66, 77, {66, 77}}, Off{0, 0, {}}}) {
        wr8(kState, 1);
        wr32(kIds + 20, o.id5);
        wr32(kIds + 24, o.id6);
        wr32(kObjects + 20, 0x1234);
        wr32(kObjects + 24, 0x5678);
        stop_->calls.clear();
        frame();
        std::vector<uint32_t> stopped;
        for (const FakeCall& c : stop_->calls) {
            stopped.push_back(c.arg(0));
            EXPECT_EQ(c.arg(1), 0u);
        }
        EXPECT_EQ(stopped, o.stopped);
        for (uint32_t at : {kIds + 20, kIds + 24, kObjects + 20, kObjects + 24}) EXPECT_EQ(rd32(at), 0u);
        EXPECT_EQ(rd8(kState), 0u);
    }
}

// The faked step changes nothing, so the stepped matrix is the object's own. The displacement (1,
// 2, 3) goes through its rows: 1 x (0, 1, 0) + 2 x (1, 0, 0) + 3 x (0, 0, 2) = (2, 1, 6). The row
// of nines and the displacement's fourth number must not enter the sum.
TEST_F(AuraEffects, TheMotionMatrices) {
    hero_->returns_eax(1);
    wr8(kState, 1);
    wr8(kRequest, 1);
    const uint32_t five = heap(0x300), six = heap(0x300);
    wr32(kObjects + 20, five);
    wr32(kObjects + 24, six);
    // Rows 0..2 of the object's matrix swap x and y and double z.
    const float rows[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 9, 9, 9, 1};
    for (uint32_t i = 0; i < 16; i++) {
        wrf(five + 0xA0 + 4 * i, rows[i]);
        wrf(six + 0xA0 + 4 * i, rows[i]);
    }
    const float d[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (uint32_t i = 0; i < 4; i++) wrf(kDisplacement + 4 * i, d[i]);
    frame();
    ASSERT_EQ(step_->count(), 2u);
    for (uint32_t o : {five, six}) {
        // Among the first twelve numbers, the indices divisible by 5 are 0, 5 and 10, the
        // diagonal: the turning part stays the identity and only the last row moves.
        for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(rdf(o + 0x2C0 + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(rdf(o + 0x2C0 + 48), 2.0f);
        EXPECT_EQ(rdf(o + 0x2C0 + 52), 1.0f);
        EXPECT_EQ(rdf(o + 0x2C0 + 56), 6.0f);
        EXPECT_EQ(rdf(o + 0x2C0 + 60), 1.0f);
        EXPECT_EQ(rdf(o + 0xA0 + 4), 1.0f) << "the step works on a copy";
    }
    for (uint32_t i = 0; i < 4; i++) wrf(kDisplacement + 4 * i, 0.0f);
    // With one slot empty, the frame must still handle the other.
    wr32(kObjects + 24, 0);
    frame();
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(five + 0x2C0 + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << i;
}

TEST_F(AuraEffects, TheKnockDownCommand) {
    FakeFn upgrades(0x000D2710, 0), test(0x0009CAB0, 4);
    hero_->returns_eax(2);
    // Each hero has a record of 80 bytes, so hero 2's lies 160 bytes in; the upgrade test must get
    // that address in ecx.
    upgrades.args(1).body([](const FakeCall& c) { g_eax = 0x004AC5B0 + 80 * c.arg(0); });
    std::set<uint32_t> owned;
    test.args(1).body([&](const FakeCall& c) { g_eax = 0x12345600u | (owned.count(c.arg(0)) ? 1u : 0u); });
    struct Case {
        std::set<uint32_t> owned;
        uint32_t front, tests, starts;
        bool shifted;
    };
    // Upgrade 12 is asked for first and ends the search, so owning it costs one test; otherwise 11
    // is asked for as well. The queue shift depends on the front entry alone: it happens at 15
    // without any upgrade, and not at 14 or 16.
    for (const Case& c : {Case{{12}, 15, 1, 1, true}, Case{{11}, 14, 2, 1, false}, Case{{}, 15, 2, 0, true},
                          Case{{11, 12}, 16, 1, 1, false}}) {
        owned = c.owned;
        test.calls.clear();
        start_->calls.clear();
        wr32(0x001B1078, 7);
        wr8(0x0043B216, 0);
        const uint32_t queue[4] = {c.front, 5, 6, 7};
        for (uint32_t i = 0; i < 4; i++) wr32(0x0043B198 + 4 * i, queue[i]);
        GuestCall(0x0009C2F0).pops(0).run();
        // These two writes happen in every case, also when neither upgrade is owned and nothing is
        // started.
        EXPECT_EQ(rd32(0x001B1078), 2u);
        EXPECT_EQ(rd8(0x0043B216), 1u);
        ASSERT_EQ(test.count(), c.tests);
        EXPECT_EQ(test.calls[0].arg(0), 12u);
        EXPECT_EQ(test.calls[0].ecx, 0x004AC5B0u + 160);
        ASSERT_EQ(start_->count(), c.starts);
        if (c.starts != 0) {
            EXPECT_EQ(start_->calls[0].arg(0), 0u);
            EXPECT_EQ(start_->calls[0].arg(1), 253u);
            EXPECT_EQ(start_->calls[0].arg(2), 6u);
        }
        // The shift drops the front, moves the rest up by one and fills the end with 0.
        const uint32_t want[4] = {5, 6, 7, 0};
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_EQ(rd32(0x0043B198 + 4 * i), c.shifted ? want[i] : queue[i]) << i;
        }
    }
}

}  // namespace
