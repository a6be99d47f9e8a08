// The film player's test fixture: the guest C runtime's allocate and release
// over the test heap, keeping the live blocks, and the request registry's
// first arrays as the image holds them.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "guest/film/film_layout.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

// A zero-terminated guest text.
inline std::string film_guest_text(uint32_t at) {
    std::string text;
    while (const uint8_t c = rd8(at++)) text.push_back(static_cast<char>(c));
    return text;
}

// The sound back end: the default sound system opener answers a track
// opener that fills each track's operation slots with these fakes and its
// latency. `slot` is a guest word for the track opener's code address.
struct FakeSoundBackEnd {
    FakeFn sound_opener{0x00148F30, 4}, track_opener{0, 24};
    FakeFn ready{0, 4}, lock{0, 12}, unlock{0, 8}, set_volume{0, 8}, set_paused{0, 8}, set_playing{0, 8},
        close{0, 4};
    uint32_t latency_ms = 0, track_opener_address = 0;

    explicit FakeSoundBackEnd(uint32_t slot) {
        FakeVtable(slot).slot(0, track_opener);
        track_opener_address = rd32(slot);
        sound_opener.returns_eax(track_opener_address);
        track_opener.body([this](const FakeCall& c) {
            FakeVtable(c.arg(0))
                .slot(0x00, ready)
                .slot(0x04, lock)
                .slot(0x08, unlock)
                .slot(0x0C, set_volume)
                .slot(0x14, set_paused)
                .slot(0x18, set_playing)
                .slot(0x1C, close);
            wr32(c.arg(0) + film::track::kLatencyMs, latency_ms);
            g_eax = 1;
        });
    }
    // Always ready; each lock grants 40 bytes at `grant`, each unlock adds
    // the bytes it commits to `heard` (under `lock`: the feeding also runs
    // on the sound service's thread); a close gives the open count back.
    void record(uint32_t grant, std::vector<uint8_t>* heard, std::mutex* lock) {
        ready.returns_eax(1);
        this->lock.body([grant](const FakeCall& c) {
            wr32(c.arg(1), grant);
            wr32(c.arg(2), 40);
            g_eax = 1;
        });
        unlock.body([grant, heard, lock](const FakeCall& c) {
            std::lock_guard<std::mutex> hold(*lock);
            for (uint32_t k = 0; k < c.arg(1); k++) heard->push_back(rd8(grant + k));
        });
        close.body([](const FakeCall&) { wr32(film::kFilmOpenTracks, rd32(film::kFilmOpenTracks) - 1); });
    }
};

class FilmTest : public GuestCodeTest {
protected:
    struct RuntimeHeap {
        FakeFn allocate{0x001017D0, 0}, release{0x00101725, 0};
    };
    std::unique_ptr<RuntimeHeap> runtime;
    std::map<uint32_t, uint32_t> live;  // raw block -> size
    uint32_t raw_offset = 0;            // added to each raw block (its alignment)
    bool runtime_refuses = false;
    uint32_t first_targets = 0, first_sizes = 0;

    // A fixture that lays out a guest window of its own (the system
    // library's, with its kernel bound) does it here, before anything is
    // planted or taken from the heap.
    virtual void lay_out_guest() {}

    void SetUp() override {
        GuestCodeTest::SetUp();
        lay_out_guest();
        runtime = std::make_unique<RuntimeHeap>();
        runtime->allocate.args(1).body([this](const FakeCall& c) {
            if (runtime_refuses) {
                g_eax = 0;
                return;
            }
            const uint32_t raw = heap(c.arg(0) + 64, 64) + raw_offset;
            live[raw] = c.arg(0);
            g_eax = raw;
        });
        runtime->release.args(1).body([this](const FakeCall& c) {
            EXPECT_EQ(live.erase(c.arg(0)), 1u) << "released a block that is not live: " << c.arg(0);
        });
        // The image's first request arrays: 32 entries each. The growth rule
        // knows them by that capacity, so it is planted at its image value.
        first_targets = heap(4 * 32);
        first_sizes = heap(4 * 32);
        ImagePlanter::natural()
            .u32(film::kFilmRequestTargets, first_targets)
            .u32(film::kFilmRequestSizes, first_sizes)
            .u32(film::kFilmRequestCapacity, 32);
    }

    // The checked calls of the registry's routines.
    static void register_request(uint32_t target, uint32_t size) {
        GuestCall(0x00012000).args({target, size}).pops(8).result(Result::None).run();
    }
    static uint32_t commit(uint32_t lead) {
        return GuestCall(0x00012100).eax(lead).pops(0).result(Result::Eax).run().eax;
    }
    static uint32_t allocate(uint32_t n) {
        return GuestCall(0x00140FC0).eax(n).pops(0).result(Result::Eax).run().eax;
    }
    static void release(uint32_t block) {
        GuestCall(0x00141030).eax(block).pops(0).result(Result::None).run();
    }
};

}  // namespace vavodo_test
