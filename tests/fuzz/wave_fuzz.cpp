// Fuzz target of the audio runtime's wave files: a wave source opened over
// the input, its header read in one or two steps and checked, the prefetch of
// its streamed entries started, the steps that complete it, and the drain.
// The file reads are answered from the input at once; the allocator hands out
// guest blocks up to a bound and refuses beyond it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "guest/sound/runtime_layout.h"
#include "guest_fuzz.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "wave_seeds.h"

using namespace vavodo_test;
namespace ws = audio_runtime::wave_source;
namespace prefetch = audio_runtime::prefetch;

namespace {

const uint32_t kSource = 0x00352000, kDescription = 0x00353000;
const uint32_t kBlocks = 0x02000000, kBlocksEnd = 0x02800000;
const uint32_t kSteps = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vavodo_fuzz::FuzzGuest guest;
    vavodo_fuzz::InputReader input(data, size);
    const uint32_t packet_ms = input.byte(), preload_ms = input.byte();
    const std::string file = input.rest();
    for (uint32_t list : {ws::kPrefetched, ws::kInFlight, ws::kAttached, ws::kLink})
        audio_runtime::list_init(kSource + list);
    wr32(kSource + ws::kPacketMs, packet_ms);
    wr32(kSource + ws::kPreloadMs, preload_ms);
    uint32_t next = kBlocks;
    std::vector<std::pair<uint32_t, uint32_t>> blocks;  // (start, bytes) handed out
    FakeFn alloc(0x00137197, 8), release(0x001371E1, 8), reader(0x001372E4, 16), done(0x000FA03E, 16);
    alloc.body([&](const FakeCall& c) {
        const uint32_t bytes = c.arg(1);
        if (bytes > kBlocksEnd - next) {
            g_eax = 0;
            return;
        }
        blocks.emplace_back(next, bytes);
        g_eax = next;
        next = (next + bytes + 15) & ~15u;
    });
    // (buffer, bytes, 0, record): the record's offset in the file; complete at once.
    reader.body([&](const FakeCall& c) {
        const uint32_t buffer = c.arg(0), bytes = c.arg(1), record = c.arg(3);
        const uint32_t offset = rd32(record + prefetch::kOffset);
        bool inside = false;
        for (const auto& b : blocks)
            if (buffer >= b.first && uint64_t{buffer} + bytes <= uint64_t{b.first} + b.second) inside = true;
        if (!inside) {
            fprintf(stderr, "[FUZZ] a read of %u bytes at %08X lies outside every block handed out\n", bytes, buffer);
            __builtin_trap();
        }
        for (uint32_t i = 0; i < bytes; i++) {
            const uint64_t at = uint64_t{offset} + i;
            wr8(buffer + i, at < file.size() ? static_cast<uint8_t>(file[at]) : 0);
        }
        wr32(record + prefetch::kStatus, 0);
        g_eax = 0;
    });
    done.returns_eax(1);
    GuestCall(0x00137586).ecx(kSource).args({kDescription}).pops(4).result(Result::Eax).run();
    for (uint32_t i = 0; i < kSteps; i++) GuestCall(0x00137813).ecx(kSource).result(Result::Eax).run();
    GuestCall(0x0013747F).ecx(kSource).run();
    return 0;
}
