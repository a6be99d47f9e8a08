// The player control block: the level start (the registration once, the
// tweaks found or not, the camera record or none, the reset values) and
// the one-line setters and getters.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the level start at 0x00097B10 and a row of tiny neighbouring routines as guest code, then
// checks the guest memory and registers they leave. SetUp puts fakes at the addresses of the
// helpers the level start calls, so the tests can read the recorded calls and decide what the
// tweak lookup and the pool answer. The byte at 0x001B10A0 steers the registration: a test sets it
// to 1 before the level start, which clears it.
class PlayerControlState : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Answers with the address of a value word, not the value itself, or 0 for a name missing
        // from tweaks_.
        tweak_.emplace(0x000E3AF0, 0);
        tweak_->args(1).body([this](const FakeCall& c) {
            const auto it = tweaks_.find(c.arg(0));
            g_eax = it == tweaks_.end() ? 0 : it->second;
        });
        // This value has to turn up again as the second argument of the integer registration.
        progress_word_.emplace(0x000D2370, 0);
        progress_word_->returns_eax(0x004AB698);
        ints_.emplace(0x000E4D70, 0);
        ints_->args(7);
        floats_.emplace(0x000E4DC0, 0);
        floats_->args(5);
        toggles_.emplace(0x000E4E00, 0);
        toggles_->args(2);
        pool_.emplace(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall&) { g_eax = give_block_ ? heap(800) : 0; });
        // Returns its ecx as a constructor does, so the level start's result can be compared with
        // the pool block.
        camera_.emplace(0x00068700, 0);
        camera_->body([](const FakeCall& c) { g_eax = c.ecx; });
    }
    uint32_t level_start() { return GuestCall(0x00097B10).pops(0).result(Result::Eax).run().eax; }
    std::optional<FakeFn> tweak_, progress_word_, ints_, floats_, toggles_, pool_, camera_;
    // Maps the address of a tweak's name to the address of its value word.
    std::map<uint32_t, uint32_t> tweaks_;
    bool give_block_ = true;
};

TEST_F(PlayerControlState, TheFirstLevelStartRegistersOnce) {
    wr8(0x001B10A0, 1);
    // 0 and 7 are the values that must survive, since the empty tweaks_ makes each lookup fail.
    wr8(0x001B1074, 0);
    wr8(0x001B0C58, 7);
    level_start();  // no tweaks: the flags stay
    EXPECT_EQ(rd8(0x001B1074), 0u);
    EXPECT_EQ(rd8(0x001B0C58), 7u);
    EXPECT_EQ(rd8(0x001B10A0), 0u);
    ASSERT_EQ(ints_->count(), 1u);
    EXPECT_EQ(ints_->calls[0].arg(0), 0x00174EB4u);
    EXPECT_EQ(ints_->calls[0].arg(1), 0x004AB698u);
    EXPECT_EQ(ints_->calls[0].arg(3), 2u);
    EXPECT_EQ(ints_->calls[0].arg(4), 1u);
    ASSERT_EQ(floats_->count(), 12u);
    // names[i] and vars[i] describe the same call, so the order matters: the last variable,
    // 0x1B1060, is registered after the others although its address lies among them.
    const uint32_t names[12] = {0x174EA4, 0x174E94, 0x174E80, 0x174E6C, 0x174E54, 0x174E44,
                                0x174E34, 0x174E20, 0x174E0C, 0x174DBC, 0x174D98, 0x174D74};
    const uint32_t vars[12] = {0x1B104C, 0x1B1050, 0x1B1054, 0x1B1058, 0x1B105C, 0x1B1064,
                               0x1B1068, 0x1B106C, 0x1B1070, 0x43B218, 0x43B21C, 0x1B1060};
    for (uint32_t i = 0; i < 12; i++) {
        EXPECT_EQ(floats_->calls[i].arg(0), names[i]) << i;
        EXPECT_EQ(floats_->calls[i].arg(1), vars[i]) << i;
    }
    EXPECT_EQ(floats_->calls[4].arg(3), vavodo_bits(1.0f));
    EXPECT_EQ(floats_->calls[4].arg(4), vavodo_bits(0.005f));
    EXPECT_EQ(floats_->calls[9].arg(2), vavodo_bits(-20.0f));
    EXPECT_EQ(floats_->calls[11].arg(3), vavodo_bits(20.0f));
    EXPECT_EQ(toggles_->calls.at(0).arg(1), 0x0043B217u);
    // seq orders calls across different fakes: the toggle comes before the tenth float.
    EXPECT_LT(toggles_->calls[0].seq, floats_->calls[9].seq);
    // The byte at 0x001B10A0 is now 0, so this run adds no calls and the count stays at twelve.
    level_start();
    EXPECT_EQ(floats_->count(), 12u) << "not again";
}

TEST_F(PlayerControlState, TheTweaks) {
    const uint32_t on = heap(4), off = heap(4);
    // Any nonzero value counts as on: 5 is stored as 1 in both bytes.
    wr32(on, 5);
    wr32(off, 0);
    struct Case {
        uint32_t marker, flag;
        uint8_t marker_after, flag_after;
    };
    for (const Case& c : {Case{on, on, 1, 1}, Case{off, off, 0, 0}}) {
        tweaks_ = {{0x00174ECC, c.marker}, {0x00174D5C, c.flag}};
        // The previous round's level start cleared this byte, so it is set again for each case.
        wr8(0x001B10A0, 1);
        wr8(0x001B1074, 0);
        wr8(0x001B0C58, 9);
        level_start();
        EXPECT_EQ(rd8(0x001B1074), c.marker_after);
        EXPECT_EQ(rd8(0x001B0C58), c.flag_after);
    }
}

TEST_F(PlayerControlState, TheResetValues) {
    // The fill makes a zero found later proof of a write, and shows which words the reset leaves
    // alone.
    for (uint32_t a = 0x0043B0E0; a < 0x0043B220; a += 4) wr32(a, 0x5A5A5A5A);
    for (uint32_t a = 0x0043B3A4; a < 0x0043B3B4; a += 4) wr32(a, 0x5A5A5A5A);
    const uint32_t record = level_start();
    EXPECT_NE(record, 0u);
    EXPECT_EQ(rd32(0x0043B164), record);
    EXPECT_EQ(pool_->calls[0].arg(0), 800u);
    EXPECT_EQ(rd32(0x0043B15C), 0u);
    EXPECT_EQ(rd8(0x0043B0E4), 1u);
    EXPECT_EQ(rd8(0x0043B112), 1u);
    EXPECT_EQ(rdf(0x0043B1C4), 20.0f);
    EXPECT_EQ(rdf(0x0043B1C8), 15.0f);
    EXPECT_EQ(rdf(0x001B0C60), 1.0f);
    EXPECT_EQ(rdf(0x001B0C40), 10000.0f);
    EXPECT_EQ(rdf(0x0043B3B0), 1.0f);
    for (uint32_t a : {0x43B0E0u, 0x43B0E8u, 0x43B0F4u, 0x43B0F8u, 0x43B0FCu, 0x43B100u, 0x43B108u, 0x43B10Cu,
                       0x43B150u, 0x43B168u, 0x43B1D4u, 0x43B210u, 0x43B3A4u, 0x43B3ACu})
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    // These are single bytes, so they are read with rd8; the reset need not clear the bytes beside
    // them.
    for (uint32_t b : {0x43B104u, 0x43B111u, 0x43B158u, 0x43B110u, 0x43B1C0u, 0x43B190u})
        EXPECT_EQ(rd8(b), 0u) << std::hex << b;
    EXPECT_EQ(rd32(0x0043B1A8), 0x5A5A5A5Au) << "the gate is not reset";
    // Without a block the level start returns 0 and also overwrites the record pointer stored by
    // the first run.
    give_block_ = false;
    EXPECT_EQ(level_start(), 0u);
    EXPECT_EQ(rd32(0x0043B164), 0u);
}

TEST_F(PlayerControlState, SettersAndGetters) {
    // Only the low byte counts: 0x1234AB stores 0xAB and returns it in al.
    const GuestCallResult b = GuestCall(0x000982E0).args({0x1234ABu}).pops(0).result(Result::Al).run();
    EXPECT_EQ(b.eax & 0xFF, 0xABu);
    EXPECT_EQ(rd8(0x0043B191), 0xABu);
    GuestCall(0x00098470).pops(0).run();
    EXPECT_EQ(rd8(0x0043B190), 1u);
    EXPECT_EQ(GuestCall(0x00098480).args({5}).pops(0).result(Result::Eax).run().eax, 5u);
    EXPECT_EQ(rd32(0x001B0C5C), 5u);
    GuestCall(0x00098490).pops(0).run();
    EXPECT_EQ(rd32(0x001B0C5C), 0xFFFFFFFFu);
    // Only mode 2 gives 1, and the mode itself stays in ecx, which is checked as well.
    for (uint32_t mode : {0u, 1u, 2u, 3u}) {
        wr32(0x001B1078, mode);
        const GuestCallResult r = GuestCall(0x00098970).pops(0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, mode == 2 ? 1u : 0u) << mode;
        EXPECT_EQ(r.ecx, mode);
    }
    GuestCall(0x00098980).pops(0).run();
    EXPECT_EQ(rd32(0x001B1078), 3u);
    // 0.375 is exact in binary, so the x87 result can be compared without a tolerance.
    ImagePlanter().f32(0x0018AC58, 0.375f);
    EXPECT_EQ(GuestCall(0x00098460).pops(0).result(Result::X87).run().st0, 0.375);
    EXPECT_EQ(GuestCall(0x000987E0).args({0xCAFE}).pops(0).result(Result::Eax).run().eax, 0xCAFEu);
}

}  // namespace
