// Unsticking the extra player: the hanging states, the two-second wait and
// the push every second after it, what stops the watch, the log and its cap,
// and one watch per slot.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kState = 0x41C;
constexpr uint32_t kStepMs = 10;

struct Push {
    uint64_t at;  // ms since the run began
    uint32_t value;
    uint32_t ecx;
};

class CoopUnstick : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        input_ = std::make_unique<FakeFn>(0x00053090, 4);
        input_->body([this](const FakeCall& c) { pushes_.push_back({now() - start_, c.arg(0), c.ecx}); });
    }
    // Clone co-op with slot 0's player on a character of his own.
    uint32_t clone_player() {
        set_coop_mode(3);
        const uint32_t c = plant_character(1, 2, 1);
        take_by_hand(0, c);
        return c;
    }
    // One step every kStepMs for each (state, ms) in turn.
    void run(uint32_t c, const std::vector<std::pair<uint32_t, uint32_t>>& script) {
        start_ = now();
        for (const auto& [state, ms] : script) {
            wr32(c + kState, state);
            for (uint32_t t = 0; t < ms; t += kStepMs) {
                coop_p2_unstick();
                now() += kStepMs;
            }
        }
    }
    std::unique_ptr<FakeFn> input_;  // made after the fixture's set-up, which drops test overrides
    std::vector<Push> pushes_;
    uint64_t start_ = 0;
};

TEST_F(CoopUnstick, PushesThirtyAfterTwoSecondsThenFiveEverySecond) {
    const uint32_t c = clone_player();
    run(c, {{46, 3100}});
    ASSERT_EQ(pushes_.size(), 2u);
    // The state is seen at 0; the first step more than 2000 ms later pushes.
    EXPECT_EQ(pushes_[0].at, 2010u);
    EXPECT_EQ(pushes_[0].value, 30u);
    EXPECT_EQ(pushes_[0].ecx, c + 0x3D8) << "the character's input component";
    EXPECT_EQ(pushes_[1].at, 3020u);
    EXPECT_EQ(pushes_[1].value, 5u);
}

TEST_F(CoopUnstick, StatesAndTheirTimes) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> script;
        std::vector<uint32_t> values;
    } cases[] = {
        {"state 46 for 2.5 s", {{46, 2500}, {0, 2000}}, {30}},
        {"state 12 for 5 s", {{12, 5000}}, {}},
        {"a state that ends at 1.9 s", {{46, 1900}, {11, 1900}, {0, 2000}}, {}},
        {"a new state starts the count again", {{46, 3100}, {13, 2100}}, {30, 5, 30}},
        {"the same state after another starts from 30", {{46, 2100}, {0, 10}, {46, 2100}}, {30, 30}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_reset_for_tests();
        const uint32_t c = clone_player();
        pushes_.clear();
        run(c, k.script);
        std::vector<uint32_t> values;
        for (const Push& p : pushes_) values.push_back(p.value);
        EXPECT_EQ(values, k.values);
    }
}

TEST_F(CoopUnstick, OnlyTheHangingStates) {
    // Each state of the set alone, its neighbours, the first state past the
    // set's range and two that share a bit position with 11 in a narrower
    // or wrapped mask.
    struct Case {
        uint32_t state;
        bool pushed;
    } cases[] = {{11, true},  {13, true},  {46, true},  {49, true},  {56, true},  {57, true},
                 {10, false}, {12, false}, {14, false}, {45, false}, {47, false}, {48, false},
                 {50, false}, {55, false}, {58, false}, {43, false}, {75, false}, {0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.state);
        coop_reset_for_tests();
        const uint32_t c = clone_player();
        pushes_.clear();
        run(c, {{0, 10}, {k.state, 2100}});
        EXPECT_EQ(pushes_.size(), k.pushed ? 1u : 0u);
    }
}

TEST_F(CoopUnstick, NothingWithoutAWatchableExtraPlayer) {
    struct Case {
        const char* what;
        int mode;
        int down;
        uint8_t depth;
        const char* off;
    } cases[] = {
        {"clone", 3, 0, 0, nullptr},
        {"mode 1", 1, 0, 0, nullptr},
        {"ally", 2, 0, 0, nullptr},
        {"down", 3, 1, 0, nullptr},
        {"inside a context", 3, 0, 1, nullptr},
        {"MK_COOP_NOP2UNSTICK", 3, 0, 0, "MK_COOP_NOP2UNSTICK"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        coop_reset_for_tests();
        const uint32_t c = plant_character(1, 2, 1);
        set_coop_mode(k.mode);
        if (k.off) set_switch(k.off, "1");
        take_by_hand(0, c);
        coop_down[1] = k.down;
        pushes_.clear();
        start_ = now();
        wr32(c + kState, 46);
        for (uint32_t t = 0; t < 2100; t += kStepMs) {
            coop_depth = k.depth;
            coop_p2_unstick();
            coop_depth = 0;
            now() += kStepMs;
        }
        EXPECT_EQ(pushes_.size(), k.mode == 3 && !k.down && !k.depth && !k.off ? 1u : 0u);
        if (k.off) set_switch(k.off, nullptr);
    }
}

TEST_F(CoopUnstick, CharacterPointerBound) {
    set_coop_mode(3);
    for (uint32_t c : {0x00010000u, 0x0000FFFFu}) {
        SCOPED_TRACE(c);
        coop_reset_for_tests();
        wr32(c + kState, 0);
        coop_p2 = c;
        pushes_.clear();
        run(c, {{0, 10}, {49, 2100}});
        EXPECT_EQ(pushes_.size(), c == 0x00010000u ? 1u : 0u);
        wr32(c + kState, 0);
    }
}

TEST_F(CoopUnstick, TheLineAndItsCapOfThirtyForTheRun) {
    const uint32_t c = clone_player();
    wrf(c + 0x420, 2.25f);
    wr32(c + 0x414, 0x0A0B0C0D);
    wr32(c + 0x410, 0x01020304);
    wr32(c + 0x3E4, 0x11223344);
    wr32(c + 0x3E0, 0x55667788);
    {
        LogLines log;
        run(c, {{0, 10}, {56, 2100}});
        EXPECT_TRUE(log.has("[COOPSTUCK] player 2 2.0 s since state 56, now in 56 time 2.25 (inputs at its start "
                            "0A0B0C0D 01020304, pending 11223344 55667788): input 30 raised\n"))
            << log.text();
    }
    // 30 pushes in this state, then 10 in a new one: the cap does not start
    // over with the state.
    LogLines log;
    run(c, {{56, 30000}, {57, 12000}});
    ASSERT_EQ(pushes_.size(), 40u);
    EXPECT_EQ(pushes_[30].value, 30u);
    EXPECT_EQ(count_of(log.text(), "[COOPSTUCK]"), 29u);
}

TEST_F(CoopUnstick, EachSlotKeepsItsOwnWatch) {
    set_coop_mode(3);
    set_players(3);
    const uint32_t a = plant_character(1, 2, 1), b = plant_character(3, 4, 1);
    take_by_hand(0, a);
    take_by_hand(1, b);
    wr32(a + kState, 46);
    wr32(b + kState, 11);
    start_ = now();
    for (uint32_t t = 0; t < 3100; t += kStepMs) {
        // Player 3 reaches his state a second after player 2.
        if (t == 1000) wr32(b + kState, 13);
        coop_slot_set(0);
        coop_p2_unstick();
        coop_slot_set(1);
        coop_p2_unstick();
        now() += kStepMs;
    }
    coop_slot_set(0);
    ASSERT_EQ(pushes_.size(), 3u);
    EXPECT_EQ(pushes_[0].ecx, a + 0x3D8);
    EXPECT_EQ(pushes_[0].value, 30u);
    EXPECT_EQ(pushes_[0].at, 2010u);
    EXPECT_EQ(pushes_[1].ecx, b + 0x3D8);
    EXPECT_EQ(pushes_[1].value, 30u);
    EXPECT_EQ(pushes_[1].at, 3010u);
    EXPECT_EQ(pushes_[2].ecx, a + 0x3D8);
    EXPECT_EQ(pushes_[2].value, 5u);
    EXPECT_EQ(pushes_[2].at, 3020u);
}

}  // namespace
