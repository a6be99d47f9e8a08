// The rating and target wrappers: the co-op Perfect length before the
// game's frame step, the extra player's drain time, the target log.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_rating.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

constexpr uint32_t kRecords = 0x004AB598, kRecordBytes = 840;
constexpr uint32_t kPerfectLeft = 0x5C, kPerfectLength = 0x60;
constexpr float kCoopPerfect = 3.3333333f;

class CoopRating : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        // The frame step's zero and band limits, off their image values.
        ImagePlanter().f32(0x0018AC58, -0.25f).f32(0x00171084, 40.5f).f32(0x00175320, 70.5f).f32(0x00175324, 90.5f);
    }
    // One frame step of 0.5 s on record r with a Perfect length and time left.
    void frame_step(uint32_t r, float length, float left) {
        wrf(r + kPerfectLength, length);
        wrf(r + kPerfectLeft, left);
        GuestCall(0x0009DF70).ecx(r).args({vavodo_bits(0.5f)}).pops(4).run();
    }
};

TEST_F(CoopRating, ThePerfectLengthOfTheFrameStep) {
    struct Case {
        const char* name;
        int mode;
        const char* secs;
        const char* ten;
        float length, want;
    } cases[] = {
        {"clone shortens the game's 10", 3, nullptr, nullptr, 10.0f, kCoopPerfect},
        {"mode 1 keeps 10", 1, nullptr, nullptr, 10.0f, 10.0f},
        {"mode 1 gives the setting's length back 10", 1, nullptr, nullptr, kCoopPerfect, 10.0f},
        {"MK_PERFECT_SECS 0: the co-op length", 1, "0", nullptr, 10.0f, kCoopPerfect},
        {"MK_PERFECT_SECS 2 in mode 1", 1, "2", nullptr, 10.0f, 2.0f},
        {"MK_PERFECT10 wins", 3, "2", "1", 10.0f, 10.0f},
        {"a length of 6 is the game's own", 3, nullptr, nullptr, 6.0f, 6.0f},
    };
    const uint32_t r = kRecords + 3 * kRecordBytes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_coop_mode(c.mode);
        set_switch("MK_PERFECT_SECS", c.secs);
        set_switch("MK_PERFECT10", c.ten);
        coop_rating_reset_for_tests();
        frame_step(r, c.length, 5.0f);
        EXPECT_EQ(rdf(r + kPerfectLength), c.want);
        // The time left lowered to the length, then the step's 0.5 s.
        const float left = c.want < 5.0f ? c.want : 5.0f;
        EXPECT_EQ(rdf(r + kPerfectLeft), static_cast<float>(static_cast<double>(left) - 0.5));
    }
}

TEST_F(CoopRating, OnlyTheHeroRecordsOfTheBlockAndTheCurrentOne) {
    set_coop_mode(3);
    struct Case {
        uint32_t r;
        bool changed;
    } cases[] = {
        {kRecords, true},
        {kRecords + 15 * kRecordBytes, true},
        {kRecords + 16 * kRecordBytes, false},
        {kRecords + kRecordBytes + 4, false},
        {kRecords - kRecordBytes, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.r);
        frame_step(c.r, 10.0f, 0.0f);
        EXPECT_EQ(rdf(c.r + kPerfectLength), c.changed ? kCoopPerfect : 10.0f);
    }
    const uint32_t own = guest_ram(kRecordBytes);
    coop_rec_addr = own;
    frame_step(own, 10.0f, 0.0f);
    EXPECT_EQ(rdf(own + kPerfectLength), kCoopPerfect);
}

TEST_F(CoopRating, TheDrainInTheExtraPlayersContextIsStamped) {
    set_coop_mode(3);
    const uint32_t p2 = plant_character(1.0f, 1.0f, 1);
    const uint32_t r = kRecords + kRecordBytes;
    wrf(r + kPerfectLeft, 1.0f);  // the Perfect state runs: the drain changes nothing
    take_by_hand(0, p2);
    wr32(kPlayer, 0x00012340);
    GuestCall(0x0009DEC0).ecx(r).args({0}).pops(4).run();
    EXPECT_EQ(coop_p2_drain_t, 0u) << "player 1's drain";
    wr32(kPlayer, p2);
    now() = 0x50000;
    GuestCall(0x0009DEC0).ecx(r).args({0}).pops(4).run();
    EXPECT_EQ(coop_p2_drain_t, coop_now() | 1u);
}

TEST_F(CoopRating, TheTargetLogNamesAChangedTargetOfAPlayersBrain) {
    set_switch("MK_COOP_TGTLOG", "1");
    const uint32_t p1 = plant_character(1.0f, 1.0f, 1);
    const uint32_t other = plant_character(5.0f, 1.0f, 3);
    coop_first_char = p1;
    const uint32_t brain = rd32(p1 + 0x494);
    wr32(brain + 0x98, 0x00013000);
    LogLines log;
    GuestCall(0x00053AE0).ecx(brain).args({0x00013000}).pops(4).result(Result::Eax).run();
    GuestCall(0x00053AE0).ecx(rd32(other + 0x494)).args({0x00014000}).pops(4).result(Result::Eax).run();
    GuestCall(0x00053AE0).ecx(brain).args({0x00014000}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(count_of(log.text(), "[COOPTGT]"), 1u);
    EXPECT_TRUE(log.has("[COOPTGT] 53AE0 P1 target 00013000 -> 00014000"));
    EXPECT_EQ(rd32(brain + 0x98), 0x00014000u);
}

TEST_F(CoopRating, TheOtherMembersRunTheirBodiesUnchanged) {
    set_coop_mode(3);
    const uint32_t r = kRecords + 2 * kRecordBytes;
    wrf(r + 0x04, 12.5f);
    ImagePlanter().f32(0x00170590, 2.0f).f32(0x001752A8, 99.5f);  // the gain scale and the meter's ceiling
    GuestCall(0x0009D9D0).ecx(r).args({vavodo_bits(1.5f)}).pops(4).run();
    EXPECT_EQ(rdf(r + 0x04), 15.5f);
    wr32(r + 0x94, 40);
    GuestCall(0x0009D3E0).ecx(r).args({2}).pops(4).result(Result::Regs).run();
    EXPECT_EQ(rd32(r + 0x94), 42u);
    const GuestCallResult band = GuestCall(0x0009DA00).args({5}).pops(4).result(Result::X87).run();
    EXPECT_EQ(band.st0, -0.25);
    const uint32_t brain = guest_ram(0x100);
    GuestCall(0x000539F0).ecx(brain).args({0x00013000, 0, 0, 0}).pops(16).run();
    EXPECT_EQ(rd32(brain + 0x98), 0x00013000u);
    FakeFn change_check(0x00053A30, 0);
    GuestCall(0x00054410).ecx(brain).args({0x00014000, 0, 0, 0}).pops(16).run();
    EXPECT_EQ(rd32(brain + 0x98), 0x00014000u);
    EXPECT_EQ(change_check.count(), 1u);
}

TEST_F(CoopRating, TheRatingEventIsLoggedForTheCurrentRecord) {
    set_coop_mode(3);
    set_switch("MK_COOP_RATELOG", "1");
    const uint32_t r = kRecords + 2 * kRecordBytes;
    coop_rec_addr = r;
    wr8(r, 1);  // the record's tuning is loaded
    // The band table: its code addresses name the four limits (the case
    // labels of the band query).
    ImagePlanter::natural().words(0x0009DA34, {0x0009DA10, 0x0009DA19, 0x0009DA22, 0x0009DA2B, 0x0009DA2B});
    FakeFn hero(0x000D2310, 0);
    hero.returns_eax(2);
    FakeFn record(0x000D26F0, 0);
    record.args(1).returns_eax(r);
    FakeFn popup(0x000CCB30, 0);
    popup.args(1);
    FakeFn points(0x0009CA90, 4);
    points.body([](const FakeCall&) { vavodo_fpush(0.0); });
    FakeFn tuning(0x0009D8E0, 0);
    FakeFn clock(0x000E41F0, 0);
    clock.args(1);
    LogLines log;
    GuestCall(0x00099AB0).args({1}).pops(0).run();
    EXPECT_TRUE(log.has("[COOPRATE] 099AB0 on P1's record (ecx not the hero record): +4 0.00 -> 0.00")) << log.text();
}

}  // namespace VAVODO_TEST_FILE

namespace VAVODO_TEST_FILE {

// With MK_COOP_RATELOG every rating call is counted per kind and player; the
// counts are reported every five seconds of the co-op clock, the first
// report five seconds after the first counted call.
TEST_F(CoopRating, TheCallCountsAreReportedEveryFiveSeconds) {
    set_coop_mode(3);
    const uint32_t r = kRecords + 2 * kRecordBytes;
    const uint32_t p2 = plant_character(1.0f, 1.0f, 1);
    take_by_hand(0, p2);
    const uint32_t p1 = guest_ram(0x800);
    coop_rec_addr = r;
    wrf(r + kPerfectLeft, 1.0f);  // the Perfect state runs: the drain changes nothing
    // The co-op clock odd, so that a timer started at it is the clock itself.
    if (!(coop_now() & 1)) now() += 1;
    const uint32_t t0 = coop_now();
    const auto points = [&](uint32_t player, uint32_t at) {
        wr32(kPlayer, player);
        now() += at - coop_now();
        GuestCall(0x0009D3E0).ecx(r).args({1}).pops(4).result(Result::Regs).run();
    };
    {
        LogLines quiet;
        points(p1, t0);
        EXPECT_FALSE(quiet.has("[COOPRATE]")) << "not without the switch";
    }
    set_switch("MK_COOP_RATELOG", "1");
    {
        LogLines none;
        points(p1, t0);
        points(p2, t0 + 4999);
        EXPECT_EQ(count_of(none.text(), "[COOPRATE] calls "), 0u) << none.text();
    }
    {
        LogLines first;
        points(p1, t0 + 5000);
        EXPECT_EQ(count_of(first.text(), "[COOPRATE] calls "), 6u) << first.text();
        EXPECT_TRUE(first.has("[COOPRATE] calls 0: P1 0 P2 0\n[COOPRATE] calls 1: P1 0 P2 0\n")) << first.text();
        EXPECT_TRUE(first.has("[COOPRATE] calls 5: P1 2 P2 1\n")) << first.text();
    }
    // The next report five seconds after that one.
    {
        LogLines none;
        wr32(kPlayer, p1);
        GuestCall(0x0009DEC0).ecx(r).args({0}).pops(4).run();  // the drain, at the same time
        points(p2, t0 + 9999);
        EXPECT_EQ(count_of(none.text(), "[COOPRATE] calls "), 0u) << none.text();
    }
    LogLines next;
    points(p2, t0 + 10000);
    EXPECT_EQ(count_of(next.text(), "[COOPRATE] calls "), 6u) << next.text();
    EXPECT_TRUE(next.has("[COOPRATE] calls 1: P1 1 P2 0\n")) << next.text();
    EXPECT_TRUE(next.has("[COOPRATE] calls 5: P1 2 P2 3\n")) << next.text();
}

}  // namespace VAVODO_TEST_FILE
