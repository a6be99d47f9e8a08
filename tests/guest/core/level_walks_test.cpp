// The level object walks: the start-up message and start of the level's
// objects with the pool bytes taken, and the level switch told to every
// role-3 object.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "guest/core/level_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs two guest walks over the level's object database and checks which objects they reach.
// placed() files an object in a bucket with its quiet byte, role and faked vtable slots; the
// start-up walk then posts messages and starts objects, and the switch walk flips a byte and
// passes the new state on. Both take the record in ecx, and the tests read the outcome from the
// recorded calls.
class LevelWalks : public LevelBench {
protected:
    void SetUp() override {
        LevelBench::SetUp();
        post_ = std::make_unique<FakeFn>(0x000C7030, 16);
        top_ = std::make_unique<FakeFn>(0x000E6DB0, 0);
        top_->returns_eax(0x02A00000);
        wr32(0x8D24E0, 0x02A12340);
    }
    uint32_t placed(uint32_t bucket, uint32_t id, uint8_t quiet = 0, uint32_t role = 0) {
        const uint32_t o = object(bucket, id);
        vtable(o).slot(0x6C, start_).slot(0x1C, state_);
        wr8(o + 0x3B8, quiet);
        wr32(o + 0x114, role);
        return o;
    }
    std::unique_ptr<FakeFn> post_, top_;
    FakeFn start_{0, 0}, state_{0, 4};
};

// The quiet byte holds back b3q's message but not its start, while b2 and b23 get a message
// without a start. The object in bucket 5 gets neither.
TEST_F(LevelWalks, StartUpMessagesStartsAndPoolBytes) {
    const uint32_t b1 = placed(1, 1), b2 = placed(2, 2), b3q = placed(3, 3, 1), b23 = placed(23, 4), b5 = placed(5, 5);
    (void)b5;
    GuestCallResult r = GuestCall(0x000F55E0).ecx(record()).pops(0).result(Result::Regs).run();
    std::vector<uint32_t> told;
    for (auto& c : post_->calls) {
        told.push_back(c.arg(1));
        EXPECT_EQ(c.ecx, 0x43C628u);
        EXPECT_EQ(c.arg(0), 1u);
        EXPECT_EQ(c.arg(2), 0u);
        EXPECT_EQ(c.arg(3), 0u);
    }
    EXPECT_EQ(told, (std::vector<uint32_t>{b1, b2, b23}));
    std::vector<uint32_t> started;
    for (auto& c : start_.calls) started.push_back(c.ecx);
    EXPECT_EQ(started, (std::vector<uint32_t>{b1, b3q}));
    EXPECT_EQ(r.eax, 0x02A00000u);
    // The word planted in SetUp less the faked routine's answer: 0x02A12340 - 0x02A00000 =
    // 0x12340.
    EXPECT_EQ(r.ecx, 0x12340u);
    EXPECT_EQ(rd32(0x8D24D8), 0x12340u);
}

TEST_F(LevelWalks, EmptyDatabase) {
    wr8(0x8D24DC, 0);
    GuestCall(0x000F55E0).ecx(record()).pops(0).result(Result::Regs).run();
    EXPECT_TRUE(post_->calls.empty());
    EXPECT_EQ(rd32(0x8D24D8), 0x12340u);
    EXPECT_EQ(GuestCall(0x000F5750).ecx(record()).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd8(0x8D24DC), 1u);
}

// Role 3 alone is not enough: b has it but sits in bucket 12 and is not told.
TEST_F(LevelWalks, TwoFlipsRestoreTheSwitchAndTellEachRoleThreeObjectBothStates) {
    const uint32_t a = placed(0, 1, 0, 3), b = placed(12, 2, 0, 3), c = placed(17, 3, 0, 3), d = placed(4, 4, 0, 2);
    (void)b;
    (void)d;
    // 0x40 counts as on, so the first flip gives 0 and the second gives 1, not 0x40 again.
    wr8(0x8D24DC, 0x40);
    GuestCall(0x000F5750).ecx(record()).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd8(0x8D24DC), 0u);
    GuestCall(0x000F5750).ecx(record()).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd8(0x8D24DC), 1u);
    std::vector<std::pair<uint32_t, uint32_t>> told;
    for (auto& call : state_.calls) told.push_back({call.ecx, call.arg(0)});
    EXPECT_EQ(told, (std::vector<std::pair<uint32_t, uint32_t>>{{a, 0}, {c, 0}, {a, 1}, {c, 1}}));
    GuestCall(0x000F5750).ecx(record()).pops(0).result(Result::Eax).run();
    EXPECT_EQ(rd8(0x8D24DC), 0u);
}

}  // namespace
