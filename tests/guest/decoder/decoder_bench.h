// DecoderBench: the decoder object's routines over the real kernel critical
// sections, with the system library's memory and file calls faked and
// scripted (`DecoderFileFakes`), and the image's virtual table naming the
// object's own routines.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <vector>

#include "decoder_file_fakes.h"
#include "decoder_vtable.h"
#include "guest/decoder/decoder_layout.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/import_slots.h"

namespace vavodo_test {

class DecoderBench : public GuestCodeTest {
protected:
    static constexpr uint32_t kHandle = DecoderFileFakes::kHandle, kName = 0x00300000;

    void SetUp() override {
        GuestCodeTest::SetUp();
        imports_ = std::make_unique<BoundImports>(ImportSlotTable::guest_libraries());
        fakes_ = std::make_unique<DecoderFileFakes>([this](uint32_t n) { return heap(n); }, completions, blocks);
        header_open_ = std::make_unique<FakeFn>(0x0014F951, 0);
        parser_destroy_ = std::make_unique<FakeFn>(0x0015012F, 4);
        cancel_ = std::make_unique<FakeFn>(0x00107747, 4);
        cancel_->returns_eax(1);
        plant_decoder_vtable();
    }
    void TearDown() override {
        cancel_.reset();
        header_open_.reset();
        parser_destroy_.reset();
        fakes_.reset();
        imports_.reset();
        GuestCodeTest::TearDown();
    }

    // One decode request through the decoder's slot 4 into a fresh packet of
    // `bytes`: its completed size, with its status and buffer.
    uint32_t decode_packet(uint32_t o, uint32_t bytes, uint32_t* status, uint32_t* out) {
        namespace ap = decoder::audio_packet;
        const uint32_t pkt = heap(ap::kBytes), buffer = heap(bytes), size = heap(4), st = heap(4);
        wr32(pkt + ap::kBuffer, buffer);
        wr32(pkt + ap::kMaxBytes, bytes);
        wr32(pkt + ap::kCompletedSize, size);
        wr32(pkt + ap::kStatus, st);
        EXPECT_EQ(GuestCall(0x0014FE35).args({o, 0, pkt}).pops(12).result(Result::Eax).run().eax, 0u);
        *status = rd32(st);
        *out = buffer;
        return rd32(size);
    }

    // The file read answered from `bytes` at the overlapped offset, completed at once.
    void serve_file(const std::vector<uint8_t>& bytes) { sys().serve_file(bytes); }
    // The n-th allocation from now answers 0 (1 = the next one).
    void refuse_allocation(uint32_t n) { sys().refuse_allocation(n); }
    void set_last_error(uint32_t e) { sys().set_last_error(e); }

    // Open parameters in the test heap.
    uint32_t params(uint32_t name, uint32_t handle, uint32_t start, uint32_t ring) {
        const uint32_t p = heap(decoder::open_params::kBytes);
        wr32(p + decoder::open_params::kFileName, name);
        wr32(p + decoder::open_params::kFileHandle, handle);
        wr32(p + decoder::open_params::kStartOffset, start);
        wr32(p + decoder::open_params::kRingSize, ring);
        return p;
    }

    // Creation through the one way in; the object, or 0 with `result` set.
    uint32_t create(uint32_t p, uint32_t* result = nullptr) {
        const uint32_t out = heap(4);
        wr32(out, 0xDEADBEEF);
        const GuestCallResult r = GuestCall(0x0014FF1E).args({p, out}).pops(8).result(Result::Eax).run();
        if (result) *result = r.eax;
        return rd32(out);
    }

    // A constructed object whose fields a test sets by hand (no file, no ring).
    uint32_t constructed() {
        const uint32_t o = heap(decoder::audio_decoder::kBytes);
        GuestCall(0x0014FE8C).ecx(o).pops(0).result(Result::Eax).run();
        return o;
    }

    DecoderFileFakes& sys() { return *fakes_; }
    // The cancel of a file's requests, faked unless a test runs the real one.
    FakeFn& cancel() { return *cancel_; }
    void run_real_cancel() { cancel_.reset(); }
    // The header opening and the parser's destruction, faked unless a test runs the real ones.
    FakeFn& header_open() { return *header_open_; }
    FakeFn& parser_destroy() { return *parser_destroy_; }
    void run_real_parser() {
        header_open_.reset();
        parser_destroy_.reset();
    }

    // A parser whose two sources are a decoder with the whole of `file` read
    // into its ring (the last read issued: bytes past the file come back short).
    uint32_t parser_over(const std::vector<uint8_t>& file) {
        const uint32_t o = constructed(), ring = 0x10000;
        wr32(o + decoder::audio_decoder::kRingSize, ring);
        wr32(o + decoder::audio_decoder::kReadRing, heap(ring));
        wr32(o + decoder::audio_decoder::kReadOffset, static_cast<uint32_t>(file.size()));
        wr32(o + decoder::audio_decoder::kFlags, decoder::decoder_flags::kLastReadIssued);
        const uint32_t base = rd32(o + decoder::audio_decoder::kReadRing);
        for (size_t i = 0; i < file.size(); i++) wr8(base + static_cast<uint32_t>(i), file[i]);
        const uint32_t p = heap(decoder::container_parser::kBytes);
        wr32(p + decoder::container_parser::kByteSource, o);
        wr32(p + decoder::container_parser::kPayloadSource, o);
        return p;
    }

    using Completion = DecoderFileFakes::Completion;
    std::deque<Completion> completions;  // the overlapped-result query's answers; then success with 0 bytes
    std::vector<uint32_t> blocks;        // allocations handed out, in order

private:
    std::unique_ptr<BoundImports> imports_;
    std::unique_ptr<DecoderFileFakes> fakes_;
    std::unique_ptr<FakeFn> cancel_, header_open_, parser_destroy_;
};

}  // namespace vavodo_test
