// The frame hash of one frame of an online step over 256 friendly
// characters: the hash of their five words, the hero and camera copies and
// the character ring with each character's memory hash (the whole per-frame
// cost of mk_simhash_frame, which allocates nothing).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "bench/guest_window.h"
#include "mods/coop/coop_state.h"
#include "mods/net/frame_hash.h"
#include "mods/net/net_state.h"
#include "runtime/address_space.h"
#include "runtime/protection_shadow.h"
#include "runtime/vavodo.h"

namespace {

// 256 characters of 0x800 bytes from the records' start, the window known
// to the address queries as the program's layout is; the play screen.
struct Characters : bench_guest::RecordWindow<> {
    static constexpr uint32_t kScreen = 0x004AD050, kCharacterBytes = 0x800;
    uint8_t* base_;
    uint64_t size_;
    std::unique_ptr<net_state> record = std::make_unique<net_state>();
    Characters() : base_(g_memory_base), size_(g_memory_size) {
        g_memory_base = reinterpret_cast<uint8_t*>(g_xbox_mem_offset);
        g_memory_size = kBase + kBytes;
        xbox_protect_note(kBase, kBytes, PLAT_PROT_RW);
        wr32(kScreen, 6);
        for (int i = 0; i < kCoopChars; i++) {
            const uint32_t c = kRecords + kCharacterBytes * static_cast<uint32_t>(i);
            for (uint32_t off = 0; off < kCharacterBytes; off += 4) wr32(c + off, c ^ off);
            coop_chars[i] = c;
        }
        coop_nchars = kCoopChars;
        coop_first_char = coop_chars[0];
        net_bind_thread(record.get());
        net_set_for_tests({.role = 1, .meeting = 1, .step_running = 1});
    }
    ~Characters() {
        net_bind_thread(nullptr);
        coop_nchars = 0;
        coop_first_char = 0;
        xbox_protect_note(kBase, kBytes, XBOX_PROT_UNMAPPED);
        g_memory_base = base_;
        g_memory_size = size_;
    }
};

void BM_SimhashFrame256(benchmark::State& state) {
    Characters world;
    for (auto _ : state) {
        world.record->s_step++;
        mk_simhash_frame();
        benchmark::DoNotOptimize(world.record->s_last_hash);
    }
}
BENCHMARK(BM_SimhashFrame256);

}  // namespace
