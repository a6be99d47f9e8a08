// DamagedBankBench: one definition bank written by `SoundBuilder` at a
// chosen place with a chosen data size, a playing sound set up on it and the
// set-up's and the feed's callees faked (the track players' allocation, the
// mix target, the stream pump, the event pool, the activation and the track
// preparation), for the tests of banks whose offsets lead where they should
// not.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "runtime_test.h"
#include "sound_builder.h"

namespace vavodo_test {

class DamagedBankBench : public RuntimeTest {
protected:
    static constexpr uint32_t kRuntime = 0x00352000, kBank = 0x00353000, kSound = 0x00353100,
                              kTracks = 0x00353400;
    static constexpr uint32_t kEventBytes = 76;

    void SetUp() override {
        RuntimeTest::SetUp();
        wr32(audio_runtime::kInstance, kRuntime);
        f = std::make_unique<Fakes>();
        f->alloc.returns_eax(kTracks);
    }
    // The bank's data at `data`, the bank's words pointing there with the
    // data's `size` as the loader read it.
    void place(const SoundBuilder& b, uint32_t data, uint32_t size) {
        const std::string bytes = b.bytes();
        vavodo_copy_in(data, bytes.data(), static_cast<uint32_t>(bytes.size()));
        wr32(kBank + audio_runtime::def_bank::kData, data);
        wr32(kBank + audio_runtime::def_bank::kParameter, size);
    }
    uint32_t set_up(uint32_t entry) {
        wr32(kSound + audio_runtime::playing::kRecord, 0);
        return GuestCall(0x00139320).ecx(kSound).args({kBank, entry, 0}).pops(12).result(Result::Eax).run().eax;
    }
    static std::string logged(const std::function<void()>& run) {
        testing::internal::CaptureStderr();
        run();
        return testing::internal::GetCapturedStderr();
    }
    // One sound of one track with two events behind entry 0.
    static SoundBuilder two_events() {
        SoundBuilder b;
        b.entry("bell", b.sound({.tracks = {{SoundEvent(4), SoundEvent(10)}}}));
        return b;
    }
    struct Fakes {
        FakeFn alloc{0x00137197, 8}, target{0x00138753, 4}, pump{0x00139643, 4}, take{0x001353DC, 0},
            activate{0x001389BE, 4}, prepare{0x00139864, 8};
    };
    std::unique_ptr<Fakes> f;
};

}  // namespace vavodo_test
