// Fuzz target of the compressed-audio decoder: a decoder made through its one
// way in over a file that holds the input (the read-ahead's reads answered
// from it at once), its pump opening the header through the real walk, its
// status and length asked, then decode requests until the stream ends or 64
// of them, each pulling the audio payload through the real fetch (a stand-in
// for the codec's driver), and the release. The system library's file calls
// (a read at the file's end failing with the end-of-file error, as the file
// services answer), the runtime library's allocations and the codec are fakes.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "../guest/decoder/container_builder.h"
#include "../guest/decoder/decoder_bench.h"
#include "guest/decoder/decoder_layout.h"
#include "guest_fuzz.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/import_slots.h"

using namespace vavodo_test;
using namespace decoder;
namespace ad = decoder::audio_decoder;

namespace {

const uint32_t kHandle = 0x00000A10, kName = 0x00300000;
const uint32_t kBlocks = 0x02000000, kBlocksEnd = 0x03000000;
const uint32_t kRequests = 64, kFetches = 100, kOut = 0x400;

// Guest blocks from a bump region, refused past its end.
struct Blocks {
    uint32_t next = kBlocks;
    uint32_t take(uint32_t bytes) {
        const uint64_t n = bytes ? bytes : 4;
        if (n > kBlocksEnd - next) return 0;
        const uint32_t at = next;
        next = static_cast<uint32_t>((next + n + 15) & ~uint64_t{15});
        return at;
    }
};

struct Fakes {
    FakeFn alloc{0x00107E93, 0}, free_block{0x000FFDE6, 0}, create_file{0x000F9A92, 28}, read_file{0x000F95E9, 20},
        overlapped_result{0x000FA03E, 16}, close_handle{0x000F9C1D, 4}, last_error{0x000F9FD1, 0},
        cancel{0x00107747, 4};
    FakeFn parser_alloc{0x001017D0, 0}, parser_release{0x00101725, 0}, codec{0x00152122, 44},
        codec_release{0x0015219C, 4}, driver{0x0014F9B5, 8};
    Blocks blocks;
    // The reads' completions: bytes, and the error of a read at or past the
    // file's end (the file services' end-of-file error, 38).
    struct Completion {
        uint32_t bytes, error;
    };
    std::deque<Completion> completions;
    uint32_t error = 0;

    explicit Fakes(const std::string& file) {
        alloc.args(1).body([this](const FakeCall& c) { g_eax = blocks.take(c.arg(0)); });
        parser_alloc.args(1).body([this](const FakeCall& c) { g_eax = blocks.take(c.arg(0)); });
        free_block.args(1);
        parser_release.args(1);
        create_file.returns_eax(kHandle);
        close_handle.returns_eax(1);
        cancel.returns_eax(1);
        // The read: the file's bytes at the overlapped offset, completed at once.
        read_file.body([this, &file](const FakeCall& c) {
            const uint32_t offset = rd32(c.arg(4) + 8);
            uint32_t n = 0;
            for (; n < c.arg(2) && uint64_t{offset} + n < file.size(); n++)
                wr8(c.arg(1) + n, static_cast<uint8_t>(file[offset + n]));
            completions.push_back({n, offset >= file.size() ? 38u : 0u});
            g_eax = 1;
        });
        overlapped_result.body([this](const FakeCall& c) {
            Completion done{0, 0};
            if (!completions.empty()) {
                done = completions.front();
                completions.pop_front();
            }
            wr32(c.arg(2), done.bytes);
            error = done.error;
            g_eax = done.error == 0 ? 1 : 0;
        });
        last_error.body([this](const FakeCall&) { g_eax = error; });
        codec.body([](const FakeCall& c) {
            wr32(c.arg(0), 0x00310000);
            g_eax = 0;
        });
        // The codec's driver pulls the payload through the fetch routine into the request's buffer.
        const uint32_t words = 0x01F00000, scratch = 0x01F00010;
        driver.body([=](const FakeCall& c) {
            const uint32_t pkt = c.arg(1), parser = rd32(c.arg(0) + ad::kParser);
            const uint32_t out = rd32(pkt + audio_packet::kBuffer), room = rd32(pkt + audio_packet::kMaxBytes);
            uint32_t total = 0;
            for (uint32_t i = 0; i < kFetches; i++) {
                vavodo_icall_args(0x001507DF, 0x00012345, {words, words + 4, parser, scratch});
                const uint32_t n = rd32(words + 4);
                if (n == 0) break;
                for (uint32_t k = 0; k < n && total < room; k++, total++) wr8(out + total, rd8(rd32(words) + k));
            }
            wr32(rd32(pkt + audio_packet::kCompletedSize), total);
            wr32(rd32(pkt + audio_packet::kStatus), 0);
            g_eax = total == 0 ? 1 : 0;
        });
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    const std::string file(reinterpret_cast<const char*>(data), size);
    BoundImports imports(ImportSlotTable::guest_libraries());
    ContainerBuilder::plant_identifiers();
    plant_decoder_vtable();
    Fakes fakes(file);
    const uint32_t params = 0x01E00000, out = 0x01E00100, word = 0x01E00104;
    wr32(params + open_params::kFileName, kName);
    wr32(params + open_params::kRingSize, 0x4000);
    if (GuestCall(0x0014FF1E).args({params, out}).pops(8).result(Result::Eax).run().eax != 0) return 0;
    const uint32_t o = rd32(out);
    if (GuestCall(0x0014FB72).args({o}).pops(4).result(Result::Eax).run().eax == 0) {
        GuestCall(0x0014FC17).args({o, word}).pops(8).result(Result::Eax).run();
        GuestCall(0x0014FCAC).args({o, word}).pops(8).result(Result::Eax).run();
        const uint32_t pkt = 0x01E00200, buffer = 0x01E01000, done = 0x01E00300, status = 0x01E00304;
        for (uint32_t i = 0; i < kRequests; i++) {
            wr32(pkt + audio_packet::kBuffer, buffer);
            wr32(pkt + audio_packet::kMaxBytes, kOut);
            wr32(pkt + audio_packet::kCompletedSize, done);
            wr32(pkt + audio_packet::kStatus, status);
            wr32(done, 0);
            if (GuestCall(0x0014FE35).args({o, 0, pkt}).pops(12).result(Result::Eax).run().eax != 0) break;
            if (rd32(done) == 0) break;
        }
    }
    GuestCall(0x0014FEE1).args({o}).pops(4).result(Result::Eax).run();
    return 0;
}
