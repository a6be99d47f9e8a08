// A session of the engine over its real routines: channels taken and given
// mix bins, all sound paused over a frame and resumed, the channels released.
#include <gtest/gtest.h>

#include "engine_bench.h"
#include "runtime/guest_memory.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Runs reset, bin setting, pause, frame, resume, frame and release on one engine, so each routine
// works on the state the one before it left. The library calls, the counter and the environment
// routine are faked.
class SoundEngineEndToEnd : public EngineBench {};

TEST_F(SoundEngineEndToEnd, PauseOverAFrameThenRelease) {
    FakeFn counter(0x000F8F3F, 4);
    uint64_t now = 4000;
    counter.returns_eax(1).body([&now](const FakeCall& c) { wr64(c.arg(0), now); });
    FakeFn environment(0x000EAFE0, 8);
    wr64(kEngine + engine::kFrequency, 1000);
    // With an environment set, the resume has to apply it again, which puts the call into the
    // order checked at the end.
    wr32(kEngine + engine::kEnvironment, 2);
    ImagePlanter().f32(kEffectsMaster, 1.0f).f32(kReverbSend, 0.1f);  

    std::vector<MixPair> bins;
    lib().bin_volumes.body([&bins](const FakeCall& c) { bins = read_mix_bins(c.arg(1)); });

    // The reset stores 4000 as the last counter, the start of the first interval.
    GuestCall(0x000EB5C0).ecx(kEngine).pops(0).result(Result::Eax).run();
    // Three channels are taken in all, so the taken count stands at 3 before the release.
    const uint32_t first = take_channel(), second = take_channel();
    take_channel();
    EXPECT_EQ(GuestCall(0x000EC3C0)
                  .ecx(kEngine)
                  .args({rd32(second + channel::kId), static_cast<uint32_t>(-300), static_cast<uint32_t>(-100), 0,
                         static_cast<uint32_t>(-50)})
                  .pops(20)
                  .result(Result::Eax)
                  .run()
                  .eax,
              0u);

    GuestCall(0x000EC2F0).ecx(kEngine).pops(0).result(Result::Al).run();
    now = 6000;
    GuestCall(0x000EB500).ecx(kEngine).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kEngine + engine::kSeconds), 0.0f);
    GuestCall(0x000EC350).ecx(kEngine).pops(0).result(Result::Al).run();
    // The paused step moved the last counter to 6000, so this one measures 500 / 1000 = 0.5
    // second. Counting from 4000 would give 2.5.
    now = 6500;
    GuestCall(0x000EB500).ecx(kEngine).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kEngine + engine::kSeconds), 0.5f);
    EXPECT_EQ(rdf(kEngine + engine::kScaledSeconds), 15.25f);

    GuestCall(0x000EB630).ecx(kPool).args({first}).pops(4).result(Result::Eax).run();
    // The count drops from 3 to 2, and the released record lies at stack[2], where the next take
    // will find it.
    EXPECT_EQ(rd32(kPool + pool::kTaken), 2u);
    EXPECT_EQ(rd32(stack_entry(2)), first);

    // The library and stream calls in the order the session made them.
    const std::vector<uint32_t> order = call_order({&lib().assign_bins, &lib().bin_volumes, &lib().apply_reverb, &lib().pause_streams,
                                                    &environment});
    // Assign and volumes from the setter, reverb and streams from the pause, then environment and
    // streams from the resume. The buffer calls are counted apart: 48 for the pause and 48 for the
    // resume.
    const std::vector<uint32_t> want = {0x00129F79, 0x00129F95, 0x00134A99, 0x00134AB9, 0x000EAFE0, 0x00134AB9};
    EXPECT_EQ(order, want);
    EXPECT_EQ(lib().pause.calls.size(), 96u);
    EXPECT_EQ(environment.calls[0].args, (std::vector<uint32_t>{2, 0}));
    // 0.1 as a float lies just above a tenth: -2499.99998 truncates to -2499.
    EXPECT_EQ(bins, (std::vector<MixPair>{{0, -300}, {1, -100}, {4, 0}, {5, -50}, {10, -2799}}));
}

}  // namespace
