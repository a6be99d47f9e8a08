// Pause and resume of all sound, a channel's mix bins, the make-silent
// routine and the frame timer.
#include <gtest/gtest.h>

#include "engine_bench.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Calls the mix-bin setter at 0x000EC3C0 and copies out the bin lists it hands to the library. The
// tests change guest memory directly and then check what the routines ask of the library fakes, so
// a test that looks at the lists must call record_bins first.
class SoundEngineChannels : public EngineBench {
protected:
    // Bins 0, 1, 4 and 5 take the four levels, each held between -10000 and 0. Bin 10 has no
    // argument: its level comes from kEffectsMaster and kReverbSend, plus the lower of v0 and v1.
    // The routine removes its own five words, 5 × 4 = 20 bytes. It answers 0, 48 when no channel
    // fits, or the library's failure code.
    GuestCallResult set_bins(uint32_t id, int32_t v0, int32_t v1, int32_t v4, int32_t v5) {
        return GuestCall(0x000EC3C0)
            .ecx(kEngine)
            .args({id, static_cast<uint32_t>(v0), static_cast<uint32_t>(v1), static_cast<uint32_t>(v4),
                   static_cast<uint32_t>(v5)})
            .pops(20)
            .result(Result::Eax)
            .run();
    }
    // One entry per library call, in call order; a set_bins call that finds no channel adds none.
    std::vector<std::vector<MixPair>> assigned, volumes;
    // The lists are read while the call is still running, because they lie in guest memory that
    // may be reused once it returns.
    void record_bins() {
        lib().assign_bins.body([this](const FakeCall& c) { assigned.push_back(read_mix_bins(c.arg(1))); });
        lib().bin_volumes.body([this](const FakeCall& c) { volumes.push_back(read_mix_bins(c.arg(1))); });
    }
};

TEST_F(SoundEngineChannels, MixBinSetterFindsTheChannelById) {
    record_bins();
    // Ids are matched on the record, not the position: move id 7 to channel 2.
    wr32(channel_record(2) + channel::kId, 7);
    // Channel 7 gives up its own id, which leaves channel 2 as the single holder of 7.
    wr32(channel_record(7) + channel::kId, 99);
    ImagePlanter().f32(kEffectsMaster, 0.5f).f32(kReverbSend, 0.5f);  // 0.25: 2500 × log10 = -1505
    // 5 is cut to 0 and -20000 is raised to -10000. Bin 10 adds the low v1 to -1505, falls below
    // the limit and is raised to -10000 as well.
    EXPECT_EQ(set_bins(7, 5, -20000, -3000, 0).eax, 0u);
    ASSERT_EQ(lib().assign_bins.calls.size(), 1u);
    EXPECT_EQ(lib().assign_bins.calls[0].arg(0), buffer(2));
    const std::vector<MixPair> want = {{0, 0}, {1, -10000}, {4, -3000}, {5, 0}, {10, -10000}};
    EXPECT_EQ(assigned[0], want);
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0], want);
    EXPECT_EQ(set_bins(48, 0, 0, 0, 0).eax, 48u);   // no channel has it
    EXPECT_EQ(set_bins(99, -100, -200, 0, 0).eax, 0u);
    // Index 1 is the second assign because the unknown id 48 made no library call. The lower of
    // -100 and -200 is added to the send level, giving -1705.
    EXPECT_EQ(assigned[1][4], (MixPair{10, -1505 - 200}));
}

TEST_F(SoundEngineChannels, ReverbSendAtTheFloor) {
    record_bins();
    struct Case {
        float master, send;
        // Expected level of bin 10. At the floor, -6400 - 100 = -6500; just above it, 2500 ×
        // log10(0.0021) = -6694.4 truncates to -6694, lower than the fixed floor level. -6400 -
        // 4000 goes past the limit and gives -10000, while -6400 - 3599 = -9999 stays just inside
        // it.
        int32_t v0, v1, reverb;
    };
    // 0.002 is the planted floor: not above it gives -6400; NaN too.
    for (const Case c : {Case{1.0f, 0.002f, -100, -50, -6500}, Case{1.0f, 0.0021f, 0, 0, -6694},
                         Case{1.0f, 0.001f, -4000, -3000, -10000}, Case{1.0f, -1.0f, -3599, -3600, -10000},
                         Case{1.0f, -1.0f, -3599, -3599, -9999}, Case{1.0f, 1.0f, -9999, 0, -9999}}) {
        assigned.clear();
        ImagePlanter().f32(kEffectsMaster, c.master).f32(kReverbSend, c.send);
        set_bins(3, c.v0, c.v1, 0, 0);
        ASSERT_EQ(assigned.size(), 1u);
        EXPECT_EQ(assigned[0][4], (MixPair{10, c.reverb})) << c.send << " " << c.v0 << " " << c.v1;
    }
    assigned.clear();
    // Planted as raw bits. A NaN is not above the floor in a comparison, so it takes the fixed
    // -6400, to which the lower level, 0, is added.
    ImagePlanter().f32(kEffectsMaster, 1.0f).u32(kReverbSend, 0x7FC00000);  // NaN
    set_bins(3, 0, 0, 0, 0);
    EXPECT_EQ(assigned[0][4], (MixPair{10, -6400}));
}

TEST_F(SoundEngineChannels, MixBinSetterStopsAtAFailedAssign) {
    // The setter hands the library's code back unchanged and never goes on to the volumes.
    lib().assign_bins.returns_eax(0x80004005);
    EXPECT_EQ(set_bins(0, 0, 0, 0, 0).eax, 0x80004005u);
    EXPECT_EQ(lib().bin_volumes.calls.size(), 0u);
    // A channel without a buffer (a failed start-up) answers as an unknown id.
    wr32(channel_record(5) + channel::kBuffer, 0);
    // The assign count checked next stays at 1, so the empty channel is turned away before the
    // library is called.
    EXPECT_EQ(set_bins(5, 0, 0, 0, 0).eax, 48u);
    EXPECT_EQ(lib().assign_bins.calls.size(), 1u);
}

TEST_F(SoundEngineChannels, MakeSilentGivesUpAfterTenThousandPasses) {
    // A buffer that reports paused and playing for ever.
    lib().status.body([](const FakeCall& c) { wr32(c.arg(1), 3); });
    // Unlike the mix-bin setter, this routine leaves its argument for the caller to remove. Its
    // answer is in al, so the upper bytes of eax are masked off.
    GuestCallResult r = GuestCall(0x000EB080).args({buffer(0)}).pops(0).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 1u);
    EXPECT_EQ(lib().pause.calls.size(), 10000u);
    EXPECT_EQ(lib().stop.calls.size(), 10000u);
    // 2 × 10000 + 2: a change in how often the loop polls shows here even if the resumes and stops
    // stay the same.
    EXPECT_EQ(lib().status.calls.size(), 20002u);
    // The last argument of the pause call is 0, which resumes; pausing all sound passes 1 there.
    EXPECT_EQ(lib().pause.calls[0].args, (std::vector<uint32_t>{buffer(0), 0, 0, 0}));
    EXPECT_EQ(lib().stop.calls[0].args, (std::vector<uint32_t>{buffer(0), 0, 0, 0}));
}

TEST_F(SoundEngineChannels, MakeSilentFollowsTheStatusBits) {
    struct Case {
        uint32_t bits;
        size_t resumes, stops;
    };
    // The buffer's state, shared by the three fakes: a resume clears bit 2 and a stop clears bit
    // 1, so the loop can see its own calls take effect and end.
    uint32_t now = 0;
    lib().status.body([&now](const FakeCall& call) { wr32(call.arg(1), now); });
    lib().pause.body([&now](const FakeCall&) { now &= ~2u; });
    lib().stop.body([&now](const FakeCall&) { now &= ~1u; });
    // Each bit alone; the looping bit (4) asks for nothing.
    for (const Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 1, 0}, Case{4, 0, 0}, Case{7, 1, 1}}) {
        // Bits 7 trace as one resume, 7 to 5, and one stop, 5 to 4; the looping bit that remains
        // does not keep the loop going.
        now = c.bits;
        lib().pause.calls.clear();
        lib().stop.calls.clear();
        GuestCall(0x000EB080).args({buffer(1)}).pops(0).result(Result::Al).run();
        EXPECT_EQ(lib().pause.calls.size(), c.resumes) << c.bits;
        EXPECT_EQ(lib().stop.calls.size(), c.stops) << c.bits;
    }
    // A failing status read ends the loop at once; buffer 0 calls nothing.
    now = 2;
    // The resume no longer clears bit 2, so only the failed status read can end the loop. One
    // resume is still made on the way out.
    lib().pause.body([](const FakeCall&) {});
    lib().pause.calls.clear();
    lib().status.returns_eax(0x80000000);
    GuestCall(0x000EB080).args({buffer(1)}).pops(0).result(Result::Al).run();
    EXPECT_EQ(lib().pause.calls.size(), 1u);
    // The count has built up over all the cases, so buffer 0 is judged by its not growing.
    const size_t reads = lib().status.calls.size();
    EXPECT_EQ(GuestCall(0x000EB080).args({0}).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(lib().status.calls.size(), reads);
}

TEST_F(SoundEngineChannels, PauseAllAndResumeAll) {
    wr32(channel_record(9) + channel::kBuffer, 0);  // a channel the start-up left empty
    lib().pause_streams.returns_eax(0);
    EXPECT_EQ(GuestCall(0x000EC2F0).ecx(kEngine).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    EXPECT_EQ(rd8(kEngine + engine::kPaused), 1u);
    ASSERT_EQ(lib().apply_reverb.calls.size(), 1u);
    EXPECT_EQ(lib().apply_reverb.calls[0].args, (std::vector<uint32_t>{kContext, kDefaultReverb, 0}));
    // 48 channels less the one emptied above; a null buffer must never reach the library.
    ASSERT_EQ(lib().pause.calls.size(), 47u);
    for (const FakeCall& c : lib().pause.calls) {
        EXPECT_NE(c.arg(0), 0u);
        EXPECT_EQ(c.arg(3), 1u);
    }
    ASSERT_EQ(lib().pause_streams.calls.size(), 1u);
    EXPECT_EQ(lib().pause_streams.calls[0].args, (std::vector<uint32_t>{kContext, 255, 1}));

    // Resume with no environment: no reverb call; a failed stream resume gives 0.
    FakeFn environment(0x000EAFE0, 8);
    // Only the answer follows the stream call. The paused flag is still cleared and the 47 buffers
    // are still resumed, which makes 94 pause calls in all.
    lib().pause_streams.returns_eax(0xFFFFFFFF);
    EXPECT_EQ(GuestCall(0x000EC350).ecx(kEngine).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(rd8(kEngine + engine::kPaused), 0u);
    EXPECT_EQ(environment.calls.size(), 0u);
    EXPECT_EQ(lib().pause.calls.size(), 94u);
    EXPECT_EQ(lib().pause.calls.back().arg(3), 0u);
    EXPECT_EQ(lib().pause_streams.calls[1].args, (std::vector<uint32_t>{kContext, 255, 0}));

    // Environment 0 is applied again with its level.
    wr32(kEngine + engine::kEnvironment, 0);
    wrf(kEngine + engine::kReverbLevel, 0.75f);
    GuestCall(0x000EC350).ecx(kEngine).pops(0).result(Result::Al).run();
    ASSERT_EQ(environment.calls.size(), 1u);
    EXPECT_EQ(environment.calls[0].ecx, kEngine);
    // The level travels as the raw bits of the float: 0x3F400000 is 0.75.
    EXPECT_EQ(environment.calls[0].args, (std::vector<uint32_t>{0, 0x3F400000}));
}

class SoundEngineTimer : public EngineBench {
protected:
    // Held by pointer because the fake has to be made after the base SetUp, which clears the test
    // overrides.
    std::unique_ptr<FakeFn> counter_;
    // Read at the moment of the call, so a test sets it just before step().
    uint64_t now = 0;
    FakeFn& counter() { return *counter_; }
    void SetUp() override {
        EngineBench::SetUp();
        counter_ = std::make_unique<FakeFn>(0x000F8F3F, 4);
        counter().returns_eax(1).body([this](const FakeCall& c) { wr64(c.arg(0), now); });
    }
    void step() { GuestCall(0x000EB500).ecx(kEngine).pops(0).result(Result::None).run(); }
};

TEST_F(SoundEngineTimer, StepsOverPlantedCounters) {
    // seconds = (now - last) / frequency, and scaled = seconds × 30.5. Both whole fields are cut
    // from their own float: 3.0 × 30.5 = 91.5 gives 91, not a multiple of 3. The last case starts
    // at 2 to the 32nd, so both halves of the counters matter.
    struct Case {
        uint64_t last, now, frequency;
        float seconds, scaled;
        int32_t whole, whole_scaled;
    };
    // The scale planted at 30.5; truncation toward zero, a backwards counter negative.
    for (const Case c : {Case{1000, 1500, 1000, 0.5f, 15.25f, 0, 15},
                         Case{0, 3000000, 1000000, 3.0f, 91.5f, 3, 91},
                         Case{5000, 4000, 1000, -1.0f, -30.5f, -1, -30},
                         Case{0x100000000ull, 0x100000000ull + 733333333ull * 2, 733333333, 2.0f, 61.0f, 2, 61}}) {
        wr64(kEngine + engine::kLastCounter, c.last);
        wr64(kEngine + engine::kFrequency, c.frequency);
        now = c.now;
        step();
        EXPECT_EQ(rdf(kEngine + engine::kSeconds), c.seconds);
        EXPECT_EQ(rdf(kEngine + engine::kScaledSeconds), c.scaled);
        EXPECT_EQ(static_cast<int32_t>(rd32(kEngine + engine::kWholeSeconds)), c.whole);
        EXPECT_EQ(static_cast<int32_t>(rd32(kEngine + engine::kWholeScaled)), c.whole_scaled);
        // The new reading becomes the start of the next step's interval.
        EXPECT_EQ(rd64(kEngine + engine::kLastCounter), c.now);
        EXPECT_EQ(rd64(kEngine + engine::kCounter), c.now);
    }
}

TEST_F(SoundEngineTimer, PausedStepIsZeroAndResetClears) {
    GuestCall(0x000EC2F0).ecx(kEngine).pops(0).result(Result::Al).run();
    wr64(kEngine + engine::kFrequency, 1000);
    now = 90000;
    step();
    // Compared as words, which serves floats and integers alike, since 0.0f is all zero bits.
    for (uint32_t field : {engine::kSeconds, engine::kScaledSeconds, engine::kWholeSeconds, engine::kWholeScaled})
        EXPECT_EQ(rd32(kEngine + field), 0u);
    // A paused step still moves the last counter on, so paused time is never counted later: the
    // next step sees 92000 - 90000 = 2000 ticks, or 2 seconds.
    EXPECT_EQ(rd64(kEngine + engine::kLastCounter), 90000u);

    wr8(kEngine + engine::kPaused, 0);
    now = 92000;
    step();
    EXPECT_EQ(rd32(kEngine + engine::kWholeSeconds), 2u);
    now = 777;
    counter().returns_eax(0x55);
    // The reset passes the address of the last counter straight to the counter routine and returns
    // that routine's answer.
    EXPECT_EQ(GuestCall(0x000EB5C0).ecx(kEngine).pops(0).result(Result::Eax).run().eax, 0x55u);
    for (uint32_t field : {engine::kSeconds, engine::kScaledSeconds, engine::kWholeSeconds, engine::kWholeScaled})
        EXPECT_EQ(rd32(kEngine + field), 0u);
    EXPECT_EQ(rd64(kEngine + engine::kCounter), 0u);
    EXPECT_EQ(rd64(kEngine + engine::kLastCounter), 777u);
    EXPECT_EQ(counter().calls.back().arg(0), kEngine + engine::kLastCounter);
}

}  // namespace
