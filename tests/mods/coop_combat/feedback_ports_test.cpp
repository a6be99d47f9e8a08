// Controller feedback for the extra players: the rumble update runs as
// called, then again for every other player's port in clone mode, with the
// same argument and the repeat's return address; the port word comes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "coop_combat_test.h"
#include "mods/coop/coop_state.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

namespace VAVODO_TEST_FILE {
using namespace vavodo_test;

constexpr uint32_t kRa = 0x00041234;
constexpr uint32_t kNone = 0xFFFFFFFF;

// One run of the body as its port query saw it.
struct BodyRun {
    uint32_t port, argument, ra;
    bool operator==(const BodyRun&) const = default;
};

class FeedbackPorts : public CoopCombatTest {
protected:
    void SetUp() override {
        CoopCombatTest::SetUp();
        port_query_ = std::make_unique<FakeFn>(0x000E8460, 0);
        motor0_ = std::make_unique<FakeFn>(0x000E82C0, 0);
        motor1_ = std::make_unique<FakeFn>(0x000E82A0, 0);
        motor0_->args(2);
        motor1_->args(2);
        // The body's query answers the port word; the body's own argument and
        // return address lie above the query's return address.
        port_query_->body([this](const FakeCall&) {
            runs.push_back({rd32(kPort), rd32(g_esp + 8), rd32(g_esp + 4)});
            g_eax = rd32(kPort);
        });
        take_by_hand(0, plant_character(1.5f, 2.5f, 1));
    }
    void TearDown() override {
        port_query_.reset();
        motor0_.reset();
        motor1_.reset();
        CoopCombatTest::TearDown();
    }
    uint32_t rumble(uint32_t port, uint32_t argument = 0x3C888889) {
        wr32(kPort, port);
        runs.clear();
        const uint32_t eax = GuestCall(0x0001F8A0).args({argument}).ra(kRa).pops(0).run().eax;
        EXPECT_EQ(rd32(kPort), port) << "the port word as before";
        return eax;
    }
    std::vector<BodyRun> runs;
    std::unique_ptr<FakeFn> port_query_, motor0_, motor1_;
};

TEST_F(FeedbackPorts, EveryOtherPlayersPortIsRunAgainInCloneMode) {
    constexpr uint32_t a = 0x3C888889;  // 1/60 s
    struct Case {
        const char* name;
        int mode, players;
        uint32_t port;
        std::vector<BodyRun> want;
    } cases[] = {
        {"two players from port 0", 3, 2, 0, {{0, a, kRa}, {1, a, 0x0001F8A0}}},
        {"four players from port 2", 3, 4, 2, {{2, a, kRa}, {1, a, 0x0001F8A0}, {3, a, 0x0001F8A0}}},
        {"four players from port 0", 3, 4, 0, {{0, a, kRa}, {1, a, 0x0001F8A0}, {2, a, 0x0001F8A0}, {3, a, 0x0001F8A0}}},
        {"three players from port 3", 3, 3, 3, {{3, a, kRa}, {1, a, 0x0001F8A0}, {2, a, 0x0001F8A0}}},
        {"from port 1: player 2's own", 3, 4, 1, {{1, a, kRa}}},
        {"no port", 3, 2, kNone, {{kNone, a, kRa}, {1, a, 0x0001F8A0}}},
        {"co-op on, not clone", 1, 2, 0, {{0, a, kRa}}},
        {"ally mode", 2, 2, 0, {{0, a, kRa}}},
        {"co-op off", 0, 2, 0, {{0, a, kRa}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_coop_mode(c.mode);
        set_players(c.players);
        rumble(c.port);
        EXPECT_EQ(runs, c.want);
    }
}

TEST_F(FeedbackPorts, TheSwitchIsReadAtEveryCall) {
    set_coop_mode(3);
    set_players(2);
    set_switch("MK_COOP_NOP2RUMBLE", "0");  // any value is set
    rumble(0);
    EXPECT_EQ(runs.size(), 1u);
    set_switch("MK_COOP_NOP2RUMBLE", nullptr);
    rumble(0);
    EXPECT_EQ(runs.size(), 2u);
}

// Each repeat drives its own port's motors, as the game's update does for
// the primary port (with no effect running, at the floor).
TEST_F(FeedbackPorts, EachRepeatDrivesItsOwnPort) {
    set_coop_mode(3);
    set_players(3);
    rumble(0);
    ASSERT_EQ(motor0_->calls.size(), 3u);
    EXPECT_EQ(motor0_->calls[0].args[0], 0u);
    EXPECT_EQ(motor0_->calls[1].args[0], 1u);
    EXPECT_EQ(motor0_->calls[2].args[0], 2u);
}

// The extra player's character outside guest RAM is no player: no repeat.
// The argument is only passed on, whatever its value.
TEST_F(FeedbackPorts, PointersOutsideGuestRamAndAnyArgument) {
    set_coop_mode(3);
    set_players(2);
    for (uint32_t word : {0x00000000u, 0x0000FFFFu, 0x88000000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(testing::Message() << std::hex << word);
        coop_p2 = word;
        rumble(0, word);
        EXPECT_EQ(runs, (std::vector<BodyRun>{{0, word, kRa}}));
        coop_p2 = 0x87FFFFFF;  // the last valid word
        rumble(0, word);
        EXPECT_EQ(runs, (std::vector<BodyRun>{{0, word, kRa}, {1, word, 0x0001F8A0}}));
    }
}

}  // namespace VAVODO_TEST_FILE
