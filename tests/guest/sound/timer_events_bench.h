// TimerEventsBench: a sound's track events on the audio runtime's own timer.
// The runtime made by its real constructor (timer, DPC and lists) with its
// scheduler, its slot table and 60 notification slots; a bank written by
// `SoundBuilder` made a definition bank and one of its entries a playing
// sound, its first track with a voice; the engine's runtime handle and its
// bank watching the sound. The voice's own routines, the stream pump, the
// due times (a fixed step after the system time) and the engine's other
// frame steps are fakes. A test chooses the clocks and how the kernel's timer
// runs before `plant`.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/sound/engine_layout.h"
#include "kernel/time_services.h"
#include "runtime_test.h"
#include "sound_builder.h"

namespace vavodo_test {

class TimerEventsBench : public RuntimeTest {
protected:
    static constexpr uint32_t kJumpTable = 0x0013867D, kRuntimeTable = 0x00185248, kSeed = 0x00139F7C;
    static constexpr uint32_t kHandlers[15] = {0x0013864F, 0x00138462, 0x00138462, 0x00138439, 0x0013847A,
                                               0x00138498, 0x001384B6, 0x001383E2, 0x00138595, 0x00138595,
                                               0x00138600, 0x00138504, 0x00138607, 0x00138504, 0x0013864F};
    static constexpr uint32_t kPitchRamp = 4, kFade = 7, kMarker = 10, kMarkerData = 0xCAFEF00D;
    static constexpr uint32_t kBankA = 0x006B2D60, kBankB = 0x006B3234;

    // Everything planted; each event falls due `due_step` (100 ns units)
    // after the system time when it is (re)scheduled.
    void plant(uint64_t due_step) {
        using namespace audio_runtime;
        namespace tp = audio_runtime::track_player;
        f_ = std::make_unique<Fakes>();
        f_->alloc.body([this](const FakeCall& c) {
            g_eax = heap(c.arg(1), 16);
            for (uint32_t k = 0; k < c.arg(1); k++) wr8(g_eax + k, 0);
        });
        ImagePlanter()
            .u32(kRuntimeTable + 0, 0x0013825F)
            .u32(kRuntimeTable + 4, 0x00137CD2)
            .u32(kRuntimeTable + 8, 0x00138303)
            .u32(kRuntimeTable + 12, 0x00138398)
            .u32(kSeed, 0x1234);
        for (uint32_t k = 0; k < 15; k++) ImagePlanter().u32(kJumpTable + 4 * k, kHandlers[k]);
        runtime = heap(288);
        GuestCall(0x00134CD5).ecx(runtime).pops(0).result(Result::Eax).run();
        ASSERT_EQ(GuestCall(0x00137F26).ecx(runtime).args({50}).pops(4).result(Result::Eax).run().eax, 0u);
        const uint32_t slots = heap(60 * 48);
        for (uint32_t i = 0; i < 60; i++)
            list_append(runtime + runtime::kFreeNotificationSlots, slots + 48 * i + notification::kSlotLink);
        // The bank's notification templates: the kind and key 0.
        f_->templ.body([this](const FakeCall& c) {
            const uint32_t tm = heap(24);
            wr16(tm, static_cast<uint16_t>(c.arg(1)));
            g_eax = tm;
        });
        f_->due.body([due_step](const FakeCall& c) {
            const uint32_t e = c.arg(1);
            const uint64_t due = xbox_KeQuerySystemTime() + due_step;
            wr32(e + scheduled::kDue, static_cast<uint32_t>(due));
            wr32(e + scheduled::kDue + 4, static_cast<uint32_t>(due >> 32));
        });
        f_->pitch.body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, sound);
            pitches.push_back(static_cast<int16_t>(rd16(c.arg(0) + tp::kPitch)));
        });
        f_->playing.returns_eax(0);
        f_->track_pump.returns_eax(0);
        wr32(sound::kEngine + 0x20, runtime + 8);
        for (uint32_t k = 0; k < 1236; k += 4) {
            wr32(kBankA + k, 0);
            wr32(kBankB + k, 0);
        }
        for (uint32_t b : {kBankA, kBankB})
            for (uint32_t at : {260u, 264u, 316u, 320u}) wr32(b + at, 0xFFFFFFFF);
    }
    // The built bank read into guest memory and made a definition bank; its
    // entry found by name and a playing sound made of it, its first track
    // given a voice and the sound playing (the track preparation and the
    // start stood in for); the engine's bank watches the sound.
    void play(const SoundBuilder& b, const std::string& name) {
        using namespace audio_runtime;
        namespace ps = audio_runtime::playing;
        const std::string bytes = b.bytes();
        data = heap(static_cast<uint32_t>(bytes.size()));
        vavodo_copy_in(data, bytes.data(), static_cast<uint32_t>(bytes.size()));
        const uint32_t out = heap(4), text = heap(static_cast<uint32_t>(name.size()) + 1);
        vavodo_copy_in(text, name.c_str(), static_cast<uint32_t>(name.size()) + 1);
        ASSERT_EQ(GuestCall(0x00135675).args({runtime, data, static_cast<uint32_t>(bytes.size()), out}).pops(16).result(Result::Eax).run().eax, 0u);
        bank = rd32(out);
        ASSERT_EQ(GuestCall(0x00136440).args({bank, text, out}).pops(12).result(Result::Eax).run().eax, 0u);
        entry = rd32(out);
        ASSERT_EQ(GuestCall(0x00136046).ecx(bank).args({entry, 0, out}).pops(12).result(Result::Eax).run().eax, 0u);
        sound = rd32(out);
        t = rd32(sound + ps::kTracks);
        voice = heap(track_voice::kBytes);
        wr32(voice + track_voice::kBuffer, heap(16));
        wr32(t + track_player::kVoice, voice);
        wr16(sound + ps::kState, sound_state::kPlaying);
        wr32(kBankA + 260, entry);
    }
    // The sound's tracks take the events due within the 17 ms look-ahead.
    void service() {
        GuestCall(0x001396EE).ecx(sound).args({170000}).pops(4).result(Result::Eax).run();
    }
    void TearDown() override {
        f_.reset();
        wr32(audio_runtime::kInstance, 0);
        RuntimeTest::TearDown();
    }

    // A sound of one track with these events behind the entry "bell" (the
    // second entry; its flags end the track with its events), attenuated by
    // 5 × 16 in the master category.
    static SoundBuilder one_track(std::vector<SoundEvent> events) {
        SoundBuilder b;
        b.entry("wind", b.sound({}));
        b.entry("bell", b.sound({.levels = 5, .tracks = {std::move(events)}}), 0x04);
        return b;
    }
    static SoundEvent marker() { return SoundEvent(kMarker).u32(8, kMarkerData); }
    // The notifications queued on the runtime, oldest first.
    std::vector<uint32_t> queued() const {
        using namespace audio_runtime;
        std::vector<uint32_t> out;
        const uint32_t head = runtime + runtime::kQueuedNotifications;
        for (uint32_t n = rd32(head); n != head && out.size() < 60; n = rd32(n))
            out.push_back(n - notification::kSlotLink);
        return out;
    }
    // The marker alone queued, with its data and entry, and then taken by
    // the engine's frame update.
    void expect_marker_taken_by_the_engine() const {
        using namespace audio_runtime;
        const std::vector<uint32_t> q = queued();
        ASSERT_EQ(q.size(), 1u);
        EXPECT_EQ(rd16(q[0] + notification::kKind), 2u) << "the marker";
        EXPECT_EQ(rd32(q[0] + 24), kMarkerData);
        EXPECT_EQ(rd32(q[0] + notification::kIndex), entry);
        EXPECT_EQ(engine_frame(), 1u);
        EXPECT_TRUE(queued().empty()) << "the marker taken by the engine";
    }
    static uint32_t engine_frame() {
        return GuestCall(0x000EEC60).ecx(sound::kEngine).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    struct Fakes {
        FakeFn alloc{0x00137197, 8}, templ{0x001361A8, 8}, due{0x00137BBF, 12}, pitch{0x0013886D, 4},
            playing{0x00136DB5, 0}, voice_level{0x00136EF4, 4}, voice_release{0x001370E2, 4}, track_pump{0x00139643, 4};
        // The engine's other frame steps.
        FakeFn timer{0x000EB500, 0}, ramps{0x000EA0A0, 0}, step1{0x000EEAC0, 4}, step2{0x000EEA00, 4},
            step3{0x000ED960, 0}, alive{0x000EC520, 4}, channels{0x000EC880, 0}, pump{0x00135CAB, 0},
            post{0x000C7100, 8}, stop{0x00134C45, 16};
    };
    std::unique_ptr<Fakes> f_;
    std::vector<int16_t> pitches;
    uint32_t runtime = 0, data = 0, bank = 0, entry = 0, sound = 0, t = 0, voice = 0;
};

}  // namespace vavodo_test
