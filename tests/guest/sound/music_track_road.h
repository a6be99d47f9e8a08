// MusicTrackRoad: where the road of a compressed music track starts. The
// audio runtime as its creation leaves it (laid out by hand: empty lists,
// the creator's reference, two stream voices to take, the instance word);
// a wave file whose entry 0 is a compressed container, 16-bit mono PCM at
// the processor's 48 kHz, made a wave source "music" through the stream
// entry; and a bank written by `SoundBuilder` whose entry "theme" plays
// wave 0 of "music".
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "guest/sound/runtime_layout.h"
#include "runtime/guest_memory.h"
#include "sound_builder.h"
#include "support/guest_call.h"
#include "wave_file_builder.h"

namespace vavodo_test {

struct MusicTrackRoad {
    // Zeroed guest memory of (bytes, alignment): the fixture's heap.
    using Heap = std::function<uint32_t(uint32_t, uint32_t)>;
    // The file's base offset, the source's packet time, the file's block:
    // a packet of 10 ms at 48 kHz is one block.
    static constexpr uint32_t kBase = 0x200, kPacketMs = 10, kBlockBytes = 1024;

    // The runtime; `device` the library's device or 0.
    static uint32_t plant_runtime(const Heap& heap, uint32_t device, uint32_t table = 0) {
        using namespace audio_runtime;
        const uint32_t r = heap(288, 16);
        for (uint32_t l = 0x14; l < 0x14 + 13 * 8; l += 8) list_init(r + l);
        wr32(r, table);
        wr32(r + runtime::kReferences, 1);
        wr32(r + runtime::kDevice, device);
        wr32(r + runtime::kStreamBudget, 2);
        wr32(kInstance, r);
        return r;
    }
    static std::vector<uint8_t> wave_file(const std::vector<uint8_t>& container) {
        WaveFileBuilder w;
        const uint32_t format = 0x80000000u | 48000u << 5 | 1u << 2 | audio_runtime::wave_entry::kKindDecoded;
        w.name("music").streamed(true).block(kBlockBytes).base(kBase);
        w.entry({0, format, std::string(container.begin(), container.end())});
        const std::string bytes = w.bytes();
        return {bytes.begin(), bytes.end()};
    }
    // The wave source of the file open as `handle`.
    static uint32_t wave_source(const Heap& heap, uint32_t runtime, uint32_t handle) {
        const uint32_t description = heap(16, 4), out = heap(4, 4);
        wr32(description, handle);
        wr32(description + 4, kBase);
        wr32(description + 8, kPacketMs);
        wr32(description + 12, 4 * kPacketMs);
        EXPECT_EQ(GuestCall(0x001349E0).args({runtime + 8, description, out}).pops(12).result(Result::Eax).run().eax,
                  0u);
        return rd32(out);
    }
    // The bank: one sound, attenuated by `attenuation` steps, whose one track
    // plays wave 0 of "music" with `loops` loop passes.
    static uint32_t bank(const Heap& heap, uint32_t runtime, uint16_t loops, uint16_t attenuation) {
        SoundBuilder b;
        SoundEvent play(0);
        play.steps(loops).u16(8, 0).u16(10, 0);
        b.entry("theme", b.sound({.levels = attenuation, .tracks = {{play}}}));
        b.wave_reference("music");
        const std::string bytes = b.bytes();
        const uint32_t data = heap(static_cast<uint32_t>(bytes.size()), 16), out = heap(4, 4);
        vavodo_copy_in(data, bytes.data(), static_cast<uint32_t>(bytes.size()));
        // The third argument is the image's size: the bank's events and records
        // are taken only inside it.
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        EXPECT_EQ(GuestCall(0x0013499D).args({runtime + 8, data, size, out}).pops(16).result(Result::Eax).run().eax,
                  0u);
        return rd32(out);
    }
};

}  // namespace vavodo_test
