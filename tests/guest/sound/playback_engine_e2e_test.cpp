// The engine over the real sound library and the audio processor emulation:
// the interface's start-up with the engine's, a 16-bit sound of the sound
// set played through the one-shot entry and mixed by the frame pass at the
// level the conversions give, and its stop silencing the frames after it.
// Only the stream context, the effects image and the debug registrations
// are stood in for.
#include <cstdint>
#include <memory>
#include <vector>

#include "../dsound/playback_fixture.h"
#include "game_bodies.h"
#include "../dsound/playback_levels.h"
#include "guest/sound/engine_layout.h"
#include "guest/sound/interface_globals.h"
#include "guest/sound/runtime_layout.h"
#include "guest/sound/sound_bank.h"
#include "runtime/guest_args.h"
#include "runtime/x87.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

const float kMaster = 0.8f, kClassZero = 0.9f;
const uint32_t kSamples = 2048, kLead = 512, kSoundId = 77, kEntryWord = 0x80000000u | 48000u << 4 | 1u << 1;

int16_t ramp(uint32_t i) { return static_cast<int16_t>((i % kSamples) * 16 - 16384); }

class PlaybackEngineE2E : public PlaybackTest {
protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        sound_bodies_alone();
        // The image's track descriptions, all one record without marks.
        const uint32_t plain = heap(24);
        wr32(plain + description::kMarks, heap(4));
        for (uint32_t i = 0; i < kTrackDescriptionCount; i++) ImagePlanter().u32(kTrackDescriptions + 4 * i, plain);
        // The play path's and the conversions' constants.
        ImagePlanter()
            .f32(kLowerBound, 0.01f)
            .f32(kUpperBound, 0.95f)
            .f32(0x00170334, -1.0f)        // the lowest pan and balance
            .u32(0x001D7E74, 0xFFFFFFFFu)  // the id of no sound
            .f32(kEffectsMaster, kMaster)
            .f32(kClassZeroVolume, kClassZero)
            .f32(kMasterLevel, 1.0f)
            .f32(kHalfPower, 0.6f)
            .f32(kDecibelFloor, 1.0e-5f)
            .f32(kReverbSend, 0.0f)
            // The pitch terms: a 48 kHz sound plays at pitch 0, one step a sample.
            .f32(0x0017D3D0, 1.0f / 48000.0f)
            .f64(kDistanceBase, 2.0)
            .f64(0x0017D3C8, 4096.0);
        fakes_ = std::make_unique<Fakes>();
        // The engine object as the game's static construction leaves it.
        GuestCall(0x000EA820).ecx(kEngine).pops(0).result(Result::Eax).run();
        fakes_->image_part.returns_eax(1);
        fakes_->context.args(2).returns_eax(0);
        fakes_->image.returns_eax(0);
        fakes_->registered.args(4);
    }

    // The sound set as its load leaves it: the set's sample data attached
    // to every channel buffer, one 16-bit mono entry at 48 kHz over the
    // ramp at an offset inside it, its id in the id list.
    void plant_sound_set() {
        const uint32_t bytes = kLead + 2 * kSamples, data = heap(bytes, 4096), ids = heap(8);
        for (uint32_t i = 0; i < kLead; i += 2) wr16(data + i, 0x5A5A);
        for (uint32_t i = 0; i < kSamples; i++) wr16(data + kLead + 2 * i, static_cast<uint16_t>(ramp(i)));
        for (uint32_t n = 0; n < pool::kChannelCount; n++) {
            const uint32_t buffer = rd32(channel_record(n) + channel::kBuffer);
            ASSERT_EQ(GuestCall(0x0012B4EA).args({buffer, data, bytes}).pops(12).result(Result::Eax).run().eax, 0u);
        }
        const uint32_t entry = kEngine + engine::kSoundTable;
        wr32(entry, kEntryWord);
        wr32(entry + 4, kLead);
        wr32(entry + 8, 2 * kSamples);
        wr32(ids, kSoundId);
        wr32(ids + 4, 0);
        wr32(kEngine + engine::kSoundCount, 1);
        wr32(kEngine + engine::kIdListCount, 1);
        wr32(kEngine + engine::kIdListFirst, ids);
    }

    // The front levels the conversion gives a volume and pan, balance 0.
    std::vector<int32_t> front_levels(float volume, float pan) {
        const uint32_t out = heap(16);
        g_esi = out;
        g_edi = out + 4;
        g_ebx = 0;
        GuestCall(0x000E9870)
            .args({out + 8, out + 12, vavodo_bits(volume), vavodo_bits(pan), vavodo_bits(0.0f)})
            .pops(0)
            .result(Result::None)
            .run();
        return {static_cast<int32_t>(rd32(out)), static_cast<int32_t>(rd32(out + 4))};
    }

    void TearDown() override {
        fakes_.reset();
        PlaybackTest::TearDown();
    }

    // Made after the guest machine is laid out, released before it goes.
    struct Fakes {
        FakeFn context{0x00135E3E, 8}, image{0x0012A16F, 16}, image_part{0x000F9CE1, 4}, give_back{0x000F9CFC, 4},
            registered{0x000E51B0, 0};
    };
    std::unique_ptr<Fakes> fakes_;
};

TEST_F(PlaybackEngineE2E, APlayedSoundIsMixedAtItsConvertedLevelAndItsStopSilencesIt) {
    GuestCall(0x000C3830).pops(0).result(Result::Eax).run();
    ASSERT_EQ(rd8(kStartedUp), 1u);
    ASSERT_EQ(fakes_->context.calls.size(), 1u);
    ASSERT_EQ(fakes_->image.calls.size(), 1u);
    EXPECT_EQ(fakes_->give_back.calls.size(), 1u);
    // The engine's two debug registrations, among the banks' own.
    std::vector<std::vector<uint32_t>> engine_registrations;
    for (const FakeCall& c : fakes_->registered.calls)
        if (c.ra == 0x000EDEEE || c.ra == 0x000EDEEF) engine_registrations.push_back(c.args);
    ASSERT_EQ(engine_registrations.size(), 2u);
    EXPECT_EQ(engine_registrations[0][3], kEngine + engine::kWholeSeconds);
    EXPECT_EQ(engine_registrations[1][3], kEngine + engine::kWholeScaled);
    ASSERT_NE(rd32(kEngine + engine::kDirectSound), 0u);
    plant_sound_set();

    const float volume = 0.5f, pan = 0.4f;
    const auto play = [&](uint32_t id) {
        return GuestCall(0x000C3640)
            .args({id, vavodo_bits(volume), vavodo_bits(0.0f), vavodo_bits(pan), vavodo_bits(0.0f), 0})
            .pops(0)
            .result(Result::Eax)
            .run()
            .eax;
    };
    const auto expect_silence = [&](int frames) {
        for (int f = 0; f < frames; f++) {
            const Frame out = mixed_frame();
            for (uint32_t k = 0; k < 32; k++) {
                ASSERT_EQ(out.left[k], 0) << "frame " << f << " sample " << k;
                ASSERT_EQ(out.right[k], 0) << "frame " << f << " sample " << k;
            }
        }
    };
    // An id the set does not hold plays nothing and gives its channel back.
    EXPECT_EQ(play(kSoundId + 1), 0u);
    EXPECT_EQ(rd32(kPool + pool::kTaken), 0u);
    expect_silence(2);
    const uint32_t handle = play(kSoundId);
    ASSERT_NE(handle, 0u);

    // The level the one-shot path hands the conversion: the volume by the
    // effects master and the class-0 volume; the buffer's default headroom
    // of 600 below it, the bins' headroom 1.
    const float scaled = vavodo_f32(static_cast<double>(kMaster) * (static_cast<double>(kClassZero) * 1.0) *
                                    static_cast<double>(volume));
    const std::vector<int32_t> levels = front_levels(scaled, pan);
    ASSERT_LT(levels[0], 0);
    ASSERT_GT(levels[0], -6400);
    ASSERT_NE(levels[0], levels[1]);  // the pan tells the two sides apart
    const float left = gain(attenuation(levels[0] - 600), 1), right = gain(attenuation(levels[1] - 600), 1);
    uint32_t position = 0;
    for (int f = 0; f < 8; f++) {
        const Frame out = mixed_frame();
        for (uint32_t k = 0; k < 32; k++, position++) {
            ASSERT_EQ(out.left[k], output(normalised(ramp(position)), left)) << "frame " << f << " sample " << k;
            ASSERT_EQ(out.right[k], output(normalised(ramp(position)), right)) << "frame " << f << " sample " << k;
        }
    }

    GuestCall(0x000ED6A0).args({handle}).pops(0).result(Result::None).run();
    expect_silence(4);
}

// The engine's start-up over the real audio runtime: the creation through
// the entry makes the one runtime on the library's own device and hands the
// engine its handle; each pump runs the library's work and the runtime's
// periodic work; a notification posted on the runtime is taken through the
// entry with the engine's handle and key and copied out.
class RuntimeEngineE2E : public PlaybackTest {
protected:
    void SetUp() override {
        PlaybackTest::SetUp();
        sound_bodies_alone();
        const uint32_t plain = heap(24);
        wr32(plain + description::kMarks, heap(4));
        for (uint32_t i = 0; i < kTrackDescriptionCount; i++) ImagePlanter().u32(kTrackDescriptions + 4 * i, plain);
        ImagePlanter().u32(0x00185248, 0x00137CD2);  // the runtime's table, first slot planted
        wr32(0x00139F74, 0);
        fakes_ = std::make_unique<Fakes>();
        GuestCall(0x000EA820).ecx(kEngine).pops(0).result(Result::Eax).run();
        fakes_->image_part.returns_eax(1);
        fakes_->image.returns_eax(0);
        fakes_->registered.args(4);
        // The runtime's memory from the test's heap (the game's process heap
        // is not made here), zeroed as the heap classes ask.
        fakes_->alloc.body([this](const FakeCall& c) {
            g_eax = heap(c.arg(1), 16);
            for (uint32_t k = 0; k < c.arg(1); k++) wr8(g_eax + k, 0);
        });
    }
    void TearDown() override {
        fakes_.reset();
        wr32(0x00139F74, 0);
        PlaybackTest::TearDown();
    }
    struct Fakes {
        FakeFn image{0x0012A16F, 16}, image_part{0x000F9CE1, 4}, give_back{0x000F9CFC, 4}, registered{0x000E51B0, 0};
        FakeFn scheduler{0x00137F26, 4}, sound_update{0x00139BF9, 0}, alloc{0x00137197, 8}, source{0x0013723C, 8};
    };
    std::unique_ptr<Fakes> fakes_;
};

TEST_F(RuntimeEngineE2E, StartUpCreatesTheRuntimeThatPumpsAndNotifies) {
    GuestCall(0x000C3830).pops(0).result(Result::Eax).run();
    ASSERT_EQ(rd8(kStartedUp), 1u);
    const uint32_t runtime = rd32(0x00139F74);
    ASSERT_NE(runtime, 0u);
    const uint32_t handle = rd32(kEngine + engine::kStreamContext);
    EXPECT_EQ(handle, runtime + 8);
    EXPECT_EQ(rd32(runtime + 8), 1u);
    EXPECT_NE(rd32(runtime + 0x10), 0u) << "the library's device";
    EXPECT_EQ(rd32(runtime + 0x8C), 96u) << "the engine's notification slots";
    EXPECT_EQ(rd32(runtime + 0x80), 48u - 16u);
    ASSERT_EQ(fakes_->scheduler.calls.size(), 1u);
    EXPECT_EQ(fakes_->scheduler.calls[0].ecx, runtime);

    // Two pumps, each with the periodic work over one playing sound.
    const uint32_t sound = heap(64);
    audio_runtime::list_append(runtime + 0x5C, sound + 24);
    FakeFn work(0x0012A146, 0);
    for (int frame = 0; frame < 2; frame++) GuestCall(0x00135CAB).pops(0).result(Result::None).run();
    EXPECT_EQ(work.calls.size(), 2u);
    ASSERT_EQ(fakes_->sound_update.calls.size(), 2u);
    EXPECT_EQ(fakes_->sound_update.calls[1].ecx, sound);
    EXPECT_LT(work.calls[1].seq, fakes_->sound_update.calls[1].seq);
    audio_runtime::list_unlink(sound + 24);

    // A notification of kind 3 posted on the runtime, taken with key 0.
    const uint32_t n = heap(40), out = heap(40);
    for (uint32_t k = 0; k < 40; k += 4) wr32(n + k, 0x01010101u * (k + 1));
    wr16(n, 3);
    wr32(n + 20, 0);
    GuestCall(0x001354F1).ecx(runtime).args({n, 1u << 3}).pops(8).result(Result::None).run();
    EXPECT_EQ(GuestCall(0x00134B33).args({handle, 0, out}).pops(12).result(Result::Eax).run().eax, 0u);
    for (uint32_t k = 0; k < 32; k += 4) EXPECT_EQ(rd32(out + k), rd32(n + k)) << k;
    EXPECT_EQ(GuestCall(0x00134B33).args({handle, 0, out}).pops(12).result(Result::Eax).run().eax, 0x80004005u)
        << "taken once";
}

}  // namespace
