// EngineBench: the sound engine at 0x6B4550 built by its own constructor,
// with a buffer in every channel record, the engine's constants planted at
// odd values, and fakes for the library calls the engine makes. Tests of
// the engine's routines and the later parts of the sound engine build on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/sound/engine_layout.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

// A mix-bin list {count, pointer} as the library received it, as pairs.
struct MixPair {
    uint32_t bin;
    int32_t level;
    bool operator==(const MixPair&) const = default;
};
inline std::vector<MixPair> read_mix_bins(uint32_t list) {
    std::vector<MixPair> pairs;
    const uint32_t count = rd32(list), first = rd32(list + 4);
    for (uint32_t k = 0; k < count && k < 16; k++)
        pairs.push_back({rd32(first + 8 * k), static_cast<int32_t>(rd32(first + 8 * k + 4))});
    return pairs;
}

class EngineBench : public GuestCodeTest {
protected:
    // Odd values of the engine's constants: a decibel scale of 2500, a floor
    // of 0.002 (the image holds 2000 and a smaller floor).
    static constexpr float kScale = 2500.0f, kFloor = 0.002f, kSecondsScale = 30.5f;
    static constexpr uint32_t kContext = 0x02F00000;  // the audio-stream context word

    void SetUp() override {
        GuestCodeTest::SetUp();
        fakes_ = std::make_unique<Fakes>();
        for (FakeFn* f : {&lib().status, &lib().pause, &lib().stop, &lib().assign_bins, &lib().bin_volumes,
                          &lib().apply_reverb, &lib().pause_streams})
            f->returns_eax(0);
        lib().apply_reverb.args(3);
        lib().pause_streams.args(3);
        ImagePlanter()
            .f32(sound::kDecibelScale, kScale)
            .f32(sound::kDecibelFloor, kFloor)
            .f32(sound::kTimeScale, kSecondsScale);
        GuestCall(0x000EA820).ecx(sound::kEngine).pops(0).result(Result::Eax).run();
        wr32(sound::kEngine + sound::engine::kStreamContext, kContext);
        buffers_.clear();
        for (uint32_t n = 0; n < sound::pool::kChannelCount; n++) {
            buffers_.push_back(heap(64));
            wr32(sound::channel_record(n) + sound::channel::kBuffer, buffers_.back());
        }
    }

    // Channel n's buffer (a guest record of the bench).
    uint32_t buffer(uint32_t n) const { return buffers_[n]; }
    // Takes the channel at stack[taken] as the play paths do; returns its record.
    uint32_t take_channel() {
        const uint32_t taken = rd32(sound::kPool + sound::pool::kTaken);
        wr32(sound::kPool + sound::pool::kTaken, taken + 1);
        return rd32(sound::stack_entry(taken));
    }

    // The fakes, made after the fixture has cleared the test overrides.
    struct Fakes {
        // The library's buffer calls, all answering 0.
        FakeFn status{0x0012A079, 8}, pause{0x0012A035, 16}, stop{0x0012A011, 16};
        FakeFn assign_bins{0x00129F79, 8}, bin_volumes{0x00129F95, 8};
        // The audio-stream entries (caller-cleaned).
        FakeFn apply_reverb{0x00134A99, 12}, pause_streams{0x00134AB9, 12};
    };
    Fakes& lib() { return *fakes_; }

private:
    std::vector<uint32_t> buffers_;
    std::unique_ptr<Fakes> fakes_;
};

}  // namespace vavodo_test
