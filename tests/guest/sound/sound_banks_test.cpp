// The stream banks: set-up, description lookups, schedules, mix bins, ramps.
#include <gtest/gtest.h>

#include <bit>

#include "engine_bench.h"
#include "guest/sound/sound_bank.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Runs the guest's stream-bank routines on a bank at a fixed address and compares its fields with
// expected values. Tests fill the bank with a pattern or set single fields first, so that written
// and untouched fields can be told apart. The two tracks share one set of checks through their
// field-offset tables, kTrackA and kTrackB. Float arguments travel as raw 32-bit words. The ramp
// test works on global words instead of the bank, with its constants planted in the image, and its
// later steps build on the state left by earlier requests.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }
constexpr uint32_t kBank = 0x6B2D60;

class SoundBanks : public EngineBench {
protected:
    // The closing zero matters when a shorter name replaces a longer one: TRACK over TRACK600
    // leaves old digits behind it.
    void put_name(uint32_t at, const char* text) {
        uint32_t i = 0;
        for (; text[i]; i++) wr8(at + i, static_cast<uint8_t>(text[i]));
        wr8(at + i, 0);
    }
};

TEST_F(SoundBanks, SetUpRegistersForKindThreeAndAbove) {
    FakeFn value(0x000E51B0, 0);
    value.args(4);
    // Filled once, before the constructor runs four times, so a field that still holds 0x5A5A5A5A
    // was left alone by all the runs.
    for (uint32_t a = kBank; a < kBank + kSoundBankBytes; a += 4) wr32(a, 0x5A5A5A5A);
    struct Case {
        uint32_t kind;
        size_t registered;
    };
    // The kind is compared as a signed number: 0xFFFFFFFF is -1, below 3, and registers nothing.
    for (const Case c : {Case{2, 0}, Case{0xFFFFFFFF, 0}, Case{3, 12}, Case{4, 12}}) {
        value.calls.clear();
        GuestCall(0x000E9E30).ecx(kBank).args({c.kind, 0x77}).pops(8).result(Result::None).run();
        ASSERT_EQ(value.calls.size(), c.registered) << c.kind;
    }
    // The recorded calls are those of the last case, kind 4, because the list is cleared before
    // each run. The fourth argument is the address of a field inside the bank.
    EXPECT_EQ(value.calls[0].args, (std::vector<uint32_t>{9, 0x17D018, 9, kBank + 0x004}));
    EXPECT_EQ(value.calls[5].args, (std::vector<uint32_t>{9, 0x17CFC4, 7, kBank + 0x10E}));
    EXPECT_EQ(value.calls[11].args, (std::vector<uint32_t>{9, 0x17CF6C, 7, kBank + 0x10F}));
    // What the constructor writes, and what it leaves.
    EXPECT_EQ(rd32(kBank + bank::kStream), 0u);
    EXPECT_EQ(rd32(kBank + kTrackB.kind), 5u);
    EXPECT_EQ(rd32(kBank + bank::kPendingKind), 5u);
    EXPECT_EQ(rd32(kBank + kTrackA.main_sound), 0xFFFFFFFFu);
    EXPECT_EQ(rd8(kBank + kTrackB.second_stopped), 1u);
    EXPECT_EQ(rdf(kBank + 0x0B8), 1.0f);
    EXPECT_EQ(rdf(kBank + bank::kGroupFactors + 12), 1.0f);
    EXPECT_EQ(rd32(kBank + kTrackB.area + 4 * 67), 0u);
    EXPECT_EQ(rd32(kBank + kTrackA.main_instance), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(kBank + kTrackA.volume), 0x5A5A5A5Au);
    EXPECT_EQ(rd32(kBank), 0x5A5A5A5Au);
    EXPECT_EQ(GuestCall(0x000E9C20).ecx(kBank).pops(0).result(Result::Eax).run().eax, 0u);
}

TEST_F(SoundBanks, DescriptionLookupOverBothTracks) {
    const uint32_t records = heap(24 * 61), names = heap(16 * 61), marks = heap(8);
    wr32(marks, 4321);
    for (uint32_t i = 0; i < 61; i++) {
        const uint32_t r = records + 24 * i;
        std::string n = "TRACK" + std::to_string(i);
        put_name(names + 16 * i, n.c_str());
        wr32(r + description::kName, names + 16 * i);
        // Each record has its own loop value, so the number copied to the bank tells which record
        // was found: 1060 is record 60.
        wr32(r + description::kLoop, 1000 + i);
        wr32(r + description::kMarks, marks);
        // The table holds pointers to the records, one word per track.
        ImagePlanter().u32(kTrackDescriptions + 4 * i, r);
    }
    struct Case {
        uint32_t address;
        const TrackFields* t;
    };
    for (const Case c : {Case{0x000E9F60, &kTrackA}, Case{0x000EA000, &kTrackB}}) {
        GuestCall(0x000E9C20).ecx(kBank).pops(0).result(Result::Eax).run();
        // A nonzero mark shows that a hit resets it.
        wr32(kBank + c.t->mark, 9);
        put_name(kBank + c.t->track_name, "TRACK60");  // the 61st
        EXPECT_EQ(GuestCall(c.address).ecx(kBank).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
        EXPECT_EQ(rd32(kBank + c.t->description), records + 24 * 60);
        EXPECT_EQ(rd32(kBank + c.t->loop), 1060u);
        EXPECT_EQ(rd32(kBank + c.t->mark), 0u);
        EXPECT_EQ(rd32(kBank + c.t->remaining), 4321u);
        // The name must match whole and in case: the misses are a lower-case name, one past the
        // last record, a longer name and a bare prefix. A miss answers 0 and leaves the loop field
        // at 7.
        for (const char* miss : {"track60", "TRACK61", "TRACK600", "TRACK"}) {
            put_name(kBank + c.t->track_name, miss);
            wr32(kBank + c.t->loop, 7);
            EXPECT_EQ(GuestCall(c.address).ecx(kBank).pops(0).result(Result::Al).run().eax & 0xFF, 0u) << miss;
            EXPECT_EQ(rd32(kBank + c.t->loop), 7u);
        }
    }
}

TEST_F(SoundBanks, ScheduleClearAndPending) {
    for (uint32_t a = kBank; a < kBank + kSoundBankBytes; a += 4) wr32(a, 0x01010101);
    EXPECT_EQ(GuestCall(0x000EA180).ecx(kBank).pops(0).result(Result::Eax).run().eax, 0u);
    for (uint32_t at : {kTrackA.description, kTrackA.loop, kTrackA.mark, kTrackA.remaining, kTrackA.position,
                        kTrackA.area + 4 * 67, kTrackA.main_instance, kTrackA.second_instance})
        EXPECT_EQ(rd32(kBank + at), 0u) << std::hex << at;
    EXPECT_EQ(rd8(kBank + kTrackA.switch_queued), 0u);
    EXPECT_EQ(rd8(kBank + kTrackA.pending), 1u);
    EXPECT_EQ(rd32(kBank + kTrackB.description), 0x01010101u);
    // The old pending flag comes back in the low byte of edx and the upper bytes survive: 0xAB00
    // becomes 0xAB01. The call also clears the flag, so the next one gives 0xAB00.
    GuestCallResult r = GuestCall(0x000EA1D0).ecx(kBank).edx(0xAB00).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.eax, 1u);
    EXPECT_EQ(r.edx, 0xAB01u);
    EXPECT_EQ(rd8(kBank + kTrackA.pending), 0u);
    r = GuestCall(0x000EA1D0).ecx(kBank).edx(0xAB00).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.edx, 0xAB00u);
    wr8(kBank + kTrackB.pending, 1);
    r = GuestCall(0x000EA1F0).ecx(kBank).edx(0).pops(0).result(Result::Regs).run();
    EXPECT_EQ(r.edx & 0xFF, 1u);
    EXPECT_EQ(rd32(kBank + kTrackB.position), 0u);
    EXPECT_EQ(rd8(kBank + kTrackB.pending), 0u);
}

TEST_F(SoundBanks, MixBinsAndState) {
    FakeFn bins(0x00134C86, 8);
    std::vector<MixPair> got;
    // The pairs are copied out during the call, so got holds what the callee would have read at
    // that moment.
    bins.args(2).body([&got](const FakeCall& c) { got = read_mix_bins(c.arg(1)); });
    auto send = [](int32_t fl, int32_t fr, int32_t bl, int32_t br) {
        GuestCall(0x000EA250).ecx(kBank).args({static_cast<uint32_t>(fl), static_cast<uint32_t>(fr),
                                                static_cast<uint32_t>(bl), static_cast<uint32_t>(br)})
            .pops(0).result(Result::None).run();
    };
    send(0, 0, 0, 0);
    EXPECT_EQ(bins.calls.size(), 0u);  // no stream
    wr32(kBank + bank::kStream, 0x4444);
    ImagePlanter().f32(kReverbSend, 0.002f).f32(kEffectsMaster, 1.0f);  // at the floor
    send(500, -20000, -9999, -10000);
    ASSERT_EQ(bins.calls.size(), 1u);
    EXPECT_EQ(bins.calls[0].arg(0), 0x4444u);
    // Levels are held to the range -10000 to 0: 500 becomes 0, -20000 becomes -10000, and -9999
    // passes unchanged.
    EXPECT_EQ(got, (std::vector<MixPair>{{0, 0}, {1, -10000}, {4, -9999}, {5, -10000}, {10, -10000}}));
    send(-100, -50, 0, 0);
    // At the floor the send counts as -6400. The lower level, -100 and not -50, is added to it:
    // -6400 - 100 = -6500.
    EXPECT_EQ(got[4], (MixPair{10, -6500}));
    ImagePlanter().f32(kReverbSend, 0.5f).f32(kEffectsMaster, 0.5f);
    send(-100, -50, 0, 0);
    // The two planted factors multiply to 0.25, and -1505 - 100 = -1605.
    EXPECT_EQ(got[4], (MixPair{10, -1605}));  // 2500 × log10 0.25 = -1505
    for (uint32_t state = 0; state < 5; state++) {
        wr32(kBank + bank::kState, state);
        // States 1 to 3 answer 1; the neighbours 0 and 4 answer 0.
        EXPECT_EQ(GuestCall(0x000C3780).ecx(kBank).pops(0).result(Result::Eax).run().eax, state >= 1 && state <= 3 ? 1u : 0u);
    }
}

TEST_F(SoundBanks, RampRequestsAndSteps) {
    ImagePlanter().f32(kLowerBound, -0.25f).f32(kRampThreshold, 0.0625f).f32(kFrameTime, 0.5f);
    auto request = [](uint32_t which, float target, float rate, uint32_t how) {
        GuestCall(0x000EA3D0).args({0xDEAD, which, bits(target), bits(rate), how}).pops(0).result(Result::None).run();
    };
    // Even words belong to the first ramp and odd words to the second.
    auto ramps = [](float a, float b) {
        for (uint32_t k = 0; k < 6; k++) wrf(kRampCurrent + 4 * k, k % 2 ? b : a);
    };
    ramps(9.0f, 9.0f);
    request(2, 0.5f, 3.0f, 0);
    request(0, 0.5f, 3.0f, 2);
    // Selector 2 and mode 2 are both ignored, so all six words keep their 9.0.
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rdf(kRampCurrent + 4 * k), 9.0f);
    request(0, 0.5f, 3.0f, 0);
    EXPECT_EQ(rdf(kRampTarget), 0.5f);
    // Mode 0 stores a rate of 1.0 whatever rate was passed; mode 1, below, keeps the 3.0 it is
    // given.
    EXPECT_EQ(rdf(kRampRate), 1.0f);
    EXPECT_EQ(rdf(kRampTarget + 4), 9.0f);
    request(1, 0.25f, 3.0f, 1);
    EXPECT_EQ(rdf(kRampTarget + 4), 0.25f);
    EXPECT_EQ(rdf(kRampRate + 4), 3.0f);
    request(3, 0.75f, 2.0f, 1);
    // Selector 3 sets both ramps, while 0 and 1 pick one.
    EXPECT_EQ(rdf(kRampTarget), 0.75f);
    EXPECT_EQ(rdf(kRampTarget + 4), 0.75f);
    // These two setters take the rate first and the target second, the reverse of a request: 0.5
    // lands in the first ramp's rate and 0.0 in the second ramp's target.
    GuestCall(0x000EA210).args({bits(0.5f), bits(1.0f)}).pops(0).result(Result::None).run();
    GuestCall(0x000EA230).args({bits(4.0f), bits(0.0f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kRampRate), 0.5f);
    EXPECT_EQ(rdf(kRampTarget + 4), 0.0f);

    struct Case {
        float current, target, rate, after;
    };
    // Step = rate × 0.5, at most the distance; within 0.0625 nothing moves.
    // The direction turns on diff < -0.25 (the planted Z): a diff of -0.2 goes up.
    for (const Case c : {Case{0.0f, 1.0f, 1.0f, 0.5f}, Case{0.0f, 0.25f, 1.0f, 0.25f}, Case{1.0f, 0.0f, 1.0f, 0.5f},
                         Case{0.5f, 0.55f, 1.0f, 0.5f}, Case{0.5f, 0.3f, 0.2f, 0.6f}, Case{0.5f, 0.5625f, 1.0f, 0.5f}}) {
        // The first case moves by 1.0 × 0.5 = 0.5. In the second that step would overshoot, so it
        // is cut to the distance of 0.25. In the last the distance is exactly 0.0625, and the
        // value still stays put.
        wrf(kRampCurrent, c.current);
        wrf(kRampTarget, c.target);
        wrf(kRampRate, c.rate);
        GuestCall(0x000EA0A0).pops(0).result(Result::None).run();
        EXPECT_FLOAT_EQ(rdf(kRampCurrent), c.after) << c.current << " → " << c.target;
    }
    // The bits 0x7FC00000 are a NaN. Comparisons with it are false, and the current value must not
    // become a NaN too.
    wrf(kRampTarget + 4, std::bit_cast<float>(0x7FC00000u));
    wrf(kRampCurrent + 4, 0.125f);
    GuestCall(0x000EA0A0).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kRampCurrent + 4), 0.125f);
}

}  // namespace
