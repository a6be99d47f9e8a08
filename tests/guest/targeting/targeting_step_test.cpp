// The targeting step's order, the aim-list build's two pairings with their
// weights and the alternation, the build's buffers bounded to 64 aimers and
// 128 candidates, and the flag test.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "guest/targeting/log_capture.h"
#include "guest/targeting/targeting_bench.h"
#include "mods/coop_combat/eng_lists.h"
#include "runtime/log_once.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks how the aim-list build pairs four actor lists into aimers and candidates. The routines it
// calls are replaced by fakes, and the fake reset records what the build hands over. The byte at
// 0x004114BD picks the pairing and is flipped by each build. At 0, the player and lists 0 and 1
// aim at lists 2 and 3; at 1, list 2 aims at the player and lists 0, 1 and 3. Further tests cover
// the buffer bounds with their log line, the order of the targeting step, and a flag test on an
// actor.
constexpr uint32_t kTable = 0x00411510;
// Matched by index with kCounts: list k has its length at kCounts[k], which does not lie next to
// the list.
const uint32_t kLists[4] = {0x004110C0, 0x00411250, 0x00411140, 0x00411398};
const uint32_t kCounts[4] = {0x00411394, 0x004114A4, 0x004114AC, 0x004110BC};

class AimListBuild : public TargetingBench {
protected:
    void SetUp() override {
        TargetingBench::SetUp();
        // The build's override lets the lists take turns after a world pass;
        // these tests plant the lists themselves, with no pass before.
        eng_lists_reset_for_tests();
        // The second number is the bytes of arguments the fake removes; the reset takes four
        // words.
        tuning_ = std::make_unique<FakeFn>(0x000560D0, 0);
        reset_ = std::make_unique<FakeFn>(0x00057A70, 16);
        // Copies both arrays during the call, because the build may pass buffers from its own
        // stack frame that are gone once it returns.
        reset_->body([this](const FakeCall& c) {
            aimers.clear();
            candidates.clear();
            for (uint32_t i = 0; i < c.arg(2); i++) aimers.push_back(rd32(c.arg(0) + 4 * i));
            for (uint32_t i = 0; i < c.arg(3); i++) candidates.push_back(rd32(c.arg(1) + 4 * i));
            // Leaves the number of aimers in the table, at most 64, since the real reset does not
            // run here.
            wr32(kTable + 0x340, c.arg(2) < 64 ? c.arg(2) : 64);
        });
        context_ = std::make_unique<FakeFn>(0x00059EE0, 4);
        assign_ = std::make_unique<FakeFn>(0x0005A330, 4);
    }
    // Overwrites from the front and sets the count; older entries past the count stay and must be
    // ignored.
    void fill(uint32_t k, const std::vector<uint32_t>& actors) {
        for (uint32_t i = 0; i < actors.size(); i++) wr32(kLists[k] + 4 * i, actors[i]);
        wr32(kCounts[k], static_cast<uint32_t>(actors.size()));
    }
    // Makes up addresses without creating actors. Lists of different length never share a word:
    // entry 31 of 32 is 0x070001F0. Lists of equal length are identical.
    std::vector<uint32_t> actors(uint32_t n) {
        std::vector<uint32_t> v;
        for (uint32_t i = 0; i < n; i++) v.push_back(0x05000000 + 16 * i + 0x100000 * n);
        return v;
    }
    void build() {
        // Only the context calls are cleared, so their number is per build, while the other fakes
        // go on counting over builds.
        context_->calls.clear();
        GuestCall(0x0005A920).pops(0).result(Result::None).run();
    }
    std::vector<uint32_t> aimers, candidates;
    std::unique_ptr<FakeFn> tuning_, reset_, context_, assign_;
};

// Runs two builds from the reset state to see both pairings and the return to the first. With
// empty lists only the player is left, first as the one aimer and then as the one candidate.
TEST_F(AimListBuild, EmptyListsBothPairings) {
    build();
    EXPECT_EQ(aimers, (std::vector<uint32_t>{player()}));
    EXPECT_TRUE(candidates.empty());
    // Read as floats, both weights are 1.15 in the first pairing; the second sets 1.35 and 1.05.
    EXPECT_EQ(rd32(0x0019CA28), 0x3F933333u);
    EXPECT_EQ(rd32(0x0019CA2C), 0x3F933333u);
    // Already set for the next build, which takes the other pairing.
    EXPECT_EQ(rd8(0x004114BD), 1u);
    ASSERT_EQ(context_->calls.size(), 1u);
    EXPECT_EQ(context_->calls[0].ecx, kTable);
    EXPECT_EQ(context_->calls[0].args, (std::vector<uint32_t>{0}));
    ASSERT_EQ(assign_->calls.size(), 1u);
    EXPECT_EQ(assign_->calls[0].args, (std::vector<uint32_t>{1}));
    EXPECT_EQ(tuning_->calls[0].ecx, kTable);
    build();
    EXPECT_TRUE(aimers.empty());
    EXPECT_EQ(reset_->calls[1].arg(0), kLists[2]) << "list 2 itself";
    EXPECT_EQ(candidates, (std::vector<uint32_t>{player()}));
    EXPECT_EQ(rd32(0x0019CA28), 0x3FACCCCDu);
    EXPECT_EQ(rd32(0x0019CA2C), 0x3F866666u);
    EXPECT_EQ(rd8(0x004114BD), 0u) << "back after two builds";
    // No aimers, so no context is prepared; elsewhere there is one call for each aimer.
    EXPECT_TRUE(context_->calls.empty());
}

// One or two entries in each list show the order of joining: the player first, then the lists by
// number.
TEST_F(AimListBuild, PairingsOfTheLists) {
    const uint32_t l0 = actor(), l1 = actor(), a = actor(), b = actor(), c = actor();
    fill(0, {l0});
    fill(1, {l1});
    fill(2, {a, b});
    fill(3, {c});
    build();
    EXPECT_EQ(aimers, (std::vector<uint32_t>{player(), l0, l1}));
    EXPECT_EQ(candidates, (std::vector<uint32_t>{a, b, c}));
    EXPECT_EQ(context_->calls.size(), 3u);
    build();
    EXPECT_EQ(aimers, (std::vector<uint32_t>{a, b}));
    EXPECT_EQ(candidates, (std::vector<uint32_t>{player(), l0, l1, c}));
    EXPECT_EQ(context_->calls.size(), 2u);
}

TEST_F(AimListBuild, BuffersKeepSixtyFourAimersAndOneHundredTwentyEightCandidates) {
    // As many as each list holds before the next word in use: 0x004110C0 + 32 x 4 = 0x00411140,
    // where list 2 begins.
    const auto many0 = actors(32), many1 = actors(63), many2 = actors(64), many3 = actors(64);
    fill(0, many0);
    fill(1, many1);
    fill(2, many2);
    fill(3, many3);
    // The caller's stack above the build's frame holds sentinels.
    const uint32_t caller = 0x0119FFF0;
    // A write past the end of the build's stack buffers would run upward into these words.
    for (uint32_t k = 0; k < 4; k++) wr32(caller + 4 * k, 0xA0A0A000 + k);
    capture();
    build();
    std::string log = captured();
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(caller + 4 * k), 0xA0A0A000 + k);
    // Offered are 1 + 32 + 63 = 96 aimers. The player takes place 0, list 0 places 1 to 32, and
    // list 1 starts at 33, so the last place, 63, holds its entry 30.
    ASSERT_EQ(aimers.size(), 64u);
    EXPECT_EQ(aimers[0], player());
    EXPECT_EQ(aimers[32], many0[31]);
    EXPECT_EQ(aimers[63], many1[30]);
    EXPECT_EQ(candidates.size(), 128u);
    EXPECT_NE(log.find("[AIM] aim-list build: 96 aimers, 128 candidates offered; kept 64/128"), std::string::npos)
        << log;
    // Pairing B: 64 kept aimers and list 3 fill the 128 exactly, of 96 + 64.
    capture();
    build();
    log = captured();
    EXPECT_EQ(aimers.size(), 64u);
    ASSERT_EQ(candidates.size(), 128u);
    EXPECT_EQ(candidates[64], many3[0]);
    EXPECT_EQ(log.find("[AIM]"), std::string::npos) << "one line only: " << log;
}

// Each case starts with the line not yet written, so it reads only its own.
TEST_F(AimListBuild, OffersAtTheBufferBounds) {
    // Cases come in pairs, one that just fits and one with a single entry too many. 1 + 31 + 32 =
    // 64 aimers fit and log nothing; 1 + 32 + 32 = 65 lose one and log it. In the other pairing 64
    // + 64 = 128 candidates fit and 65 + 64 = 129 do not.
    const struct {
        bool pairing_b;
        uint32_t n0, n1, n2, n3;
        size_t kept_aimers, kept_candidates;
        const char* line;
    } cases[] = {
        {false, 31, 32, 0, 0, 64, 0, nullptr},
        {false, 32, 32, 0, 0, 64, 0, "[AIM] aim-list build: 65 aimers, 0 candidates offered; kept 64/128"},
        {false, 0, 63, 64, 64, 64, 128, nullptr},
        {false, 1, 63, 64, 64, 64, 128, "[AIM] aim-list build: 65 aimers, 128 candidates offered; kept 64/128"},
        // Pairing B: the player and lists 0 and 1, then list 3, as candidates.
        {true, 31, 32, 64, 64, 64, 128, nullptr},
        {true, 32, 32, 64, 64, 64, 128, "[AIM] aim-list build: 64 aimers, 129 candidates offered; kept 64/128"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n0 << " " << c.n1 << " " << c.n2 << " " << c.n3 << " B=" << c.pairing_b);
        fill(0, actors(c.n0));
        fill(1, actors(c.n1));
        fill(2, actors(c.n2));
        fill(3, actors(c.n3));
        // Sets the pairing directly, so a case does not depend on how many builds ran before it.
        wr8(0x004114BD, c.pairing_b ? 1 : 0);
        vavodo_log_once_reset_for_tests();
        capture();
        build();
        const std::string log = captured();
        EXPECT_EQ(aimers.size(), c.kept_aimers);
        EXPECT_EQ(candidates.size(), c.kept_candidates);
        if (c.line == nullptr) {
            EXPECT_EQ(log.find("[AIM]"), std::string::npos) << log;
        } else {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
    }
}

TEST_F(AimListBuild, StepOrderAndFlagTest) {
    // All three parts are faked, so only their order and return addresses are under test.
    FakeFn pass(0x0005A450, 0), build_fake(0x0005A920, 0), slots(0x00059140, 0);
    GuestCall(0x0005AAC0).ra(0x000F3001).pops(0).result(Result::None).run();
    EXPECT_EQ(call_order({&pass, &build_fake, &slots}), (std::vector<uint32_t>{0x0005A450, 0x0005A920, 0x00059140}));
    // The step reaches its last part by a jump, leaving its own return address on the stack for
    // it.
    EXPECT_EQ(slots.calls[0].ra, 0x000F3001u) << "the slot step returns to the step's caller";
    const uint32_t a = actor();
    // al becomes 1 only if bits 0x100, 0x1000 and 0x4000 are all set, and the upper 24 bits of the
    // flags stay in eax. So 0x5100 gives 0x5101, while 0x4100 lacks 0x1000 and keeps al at 0.
    const struct {
        uint32_t flags, eax;
    } cases[] = {{0x5000, 0x5000}, {0x5100, 0x5101}, {0xFFFFFFFF, 0xFFFFFF01}, {0x4100, 0x4100}, {0x1100, 0x1100},
                 {0x01FF, 0x0100}};
    for (const auto& c : cases) {
        wr32(a + 0x110, c.flags);
        EXPECT_EQ(GuestCall(0x0005AAD0).ecx(a).pops(0).result(Result::Al).run().eax, c.eax) << std::hex << c.flags;
    }
}

}  // namespace
