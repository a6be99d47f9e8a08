// CodecBench: the codec's routines over the test heap. The runtime library's
// allocations hand out heap blocks (or refuse the n-th) and keep a balance of
// blocks still held; a fetch routine at a free code address serves codec
// packets written by a BitWriter; the image constants the configuration
// reads are planted at odd values; `make()` creates a codec through the
// handle's creation as the container does.
#pragma once

#include <deque>
#include <memory>
#include <set>
#include <vector>

#include "bit_writer.h"
#include "codec_constants.h"
#include "guest/decoder/codec_layout.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

// The configuration's constants at odd values (codec_constants.h).
inline void plant_codec_constants() { plant_codec_constants(ImagePlanter()); }

class CodecBench : public GuestCodeTest {
protected:
    // A free code address for the fetch routine.
    static constexpr uint32_t kFetch = 0x0016FF10;

    void SetUp() override {
        GuestCodeTest::SetUp();
        fakes_ = std::make_unique<Fakes>();
        for (FakeFn* a : {&fakes_->alloc, &fakes_->parser_alloc})
            a->args(1).body([this](const FakeCall& c) {
                if (refuse_at_ != 0 && --refuse_at_ == 0) {
                    g_eax = 0;
                    return;
                }
                g_eax = heap(c.arg(0) ? c.arg(0) + 4 : 4, 4);
                blocks.push_back(g_eax);
                sizes.push_back(c.arg(0));
                held.insert(g_eax);
            });
        for (FakeFn* f : {&fakes_->free_block, &fakes_->parser_free})
            f->args(1).body([this](const FakeCall& c) {
                freed.push_back(c.arg(0));
                if (c.arg(0) != 0 && held.erase(c.arg(0)) == 0) bad_frees.push_back(c.arg(0));
            });
        fakes_->fetch.body([this](const FakeCall& c) { serve(c); });
        later_ = std::make_unique<LaterStages>();
        later_->noise_setup.returns_eax(0);
        later_->envelope_tables.returns_eax(255);
        plant_constants();
    }
    void TearDown() override {
        later_.reset();
        fakes_.reset();
        GuestCodeTest::TearDown();
    }

    // The n-th allocation from now answers 0 (1 = the next one).
    void refuse_allocation(uint32_t n) { refuse_at_ = n; }

    static void plant_constants() { plant_codec_constants(); }

    // Codec packets handed out one fetch at a time: each at most 128 bytes,
    // the first fetch of a packet answering 3.
    struct Delivery {
        std::vector<uint8_t> bytes;
        bool new_packet;
        uint32_t status = 3;
    };
    void queue_packet(const std::vector<uint8_t>& packet, uint32_t chunk = 128) {
        for (size_t at = 0; at < packet.size(); at += chunk) {
            const size_t n = packet.size() - at < chunk ? packet.size() - at : chunk;
            deliveries.push_back({std::vector<uint8_t>(packet.begin() + at, packet.begin() + at + n), at == 0,
                                  at == 0 ? 3u : 0u});
        }
    }
    void serve(const FakeCall& c) {
        if (deliveries.empty()) {
            wr32(c.arg(1), 0);
            g_eax = 3;
            return;
        }
        const Delivery d = deliveries.front();
        deliveries.pop_front();
        for (size_t i = 0; i < d.bytes.size() && i < 128; i++) wr8(c.arg(3) + static_cast<uint32_t>(i), d.bytes[i]);
        wr32(c.arg(0), c.arg(3));
        wr32(c.arg(1), reported_count_ ? reported_count_ : static_cast<uint32_t>(d.bytes.size()));
        g_eax = d.status;
    }
    void report_count(uint32_t n) { reported_count_ = n; }

    struct Format {
        uint32_t version = 2, block_samples = 2048, rate = 44100, channels = 2, byte_rate = 16000, align = 2048,
                 options = 0, reserved = 0;
    };
    // Creation through the handle: the cell, or 0 with `result` set.
    uint32_t make(const Format& f, uint32_t* result = nullptr, uint32_t fetch = kFetch, uint32_t ctx = 0x00AB0000) {
        const uint32_t out = heap(4);
        wr32(out, 0xDEADBEEF);
        const GuestCallResult r = GuestCall(0x00152122)
                                      .args({out, ctx, fetch, f.version, f.block_samples, f.rate, f.channels,
                                             f.byte_rate, f.align, f.options, f.reserved})
                                      .pops(44)
                                      .result(Result::Eax)
                                      .run();
        if (result) *result = r.eax;
        const uint32_t cell = rd32(out);
        return cell == 0xDEADBEEF ? 0 : cell;
    }
    static uint32_t frame_decoder_of(uint32_t cell) { return rd32(cell); }
    static uint32_t codec_of(uint32_t cell) { return rd32(rd32(cell)); }
    static int32_t s32(uint32_t at) { return static_cast<int32_t>(rd32(at)); }

    struct Fakes {
        FakeFn alloc{0x00107E93, 0}, free_block{0x000FFDE6, 0}, parser_alloc{0x001017D0, 0},
            parser_free{0x00101725, 0}, fetch{kFetch, 16};
    };
    Fakes& sys() { return *fakes_; }
    // Later stages of the configuration, faked unless a test runs the real ones.
    struct LaterStages {
        FakeFn noise_setup{0x00158553, 4}, envelope_tables{0x00159A7D, 4};
    };
    LaterStages& later() { return *later_; }
    void run_real_later_stages() { later_.reset(); }

    std::deque<Delivery> deliveries;
    std::vector<uint32_t> blocks, sizes, freed, bad_frees;
    std::set<uint32_t> held;

private:
    std::unique_ptr<Fakes> fakes_;
    std::unique_ptr<LaterStages> later_;
    uint32_t refuse_at_ = 0, reported_count_ = 0;
};

}  // namespace vavodo_test
