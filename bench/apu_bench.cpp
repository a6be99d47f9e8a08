// The audio processor's hot paths: IMA ADPCM block decoding, the voices'
// sample fetch (PCM and ADPCM buffers through the scatter-gather table), and
// one trapped register access (host fault, decode, emulate, continue).
#include <benchmark/benchmark.h>

#include <cstring>

#include "audio/apu.h"
#include "platform/faults.h"
#include "platform/memory.h"
#include "runtime/guest_memory.h"

namespace {

// Times three layers of the processor one by one. The block decoder works on a local buffer alone,
// while the fetch and register benchmarks share one guest window and processor state, built by the
// first call to machine() and kept until exit. For a fetch, voice() writes a descriptor into guest
// memory and rs_fetch takes the samples it points to. For a register read, a plain load faults and
// trap() hands it to the emulation with that same state.
constexpr uint64_t kSpan = 1ull << 33;
constexpr uint32_t kContig = 0x80000000u, kContigBytes = 16u << 20;
constexpr uint32_t kVoices = 0x00100000, kSge = 0x00300000, kData = 0x00400000;

// A guest window with 16 MB at the physical +0x80000000 view; the register
// window stays reserved without access, so touching it faults.
struct Machine {
    uint8_t* span = nullptr;
    MCPXAPUState* state = nullptr;
    Machine() {
        span = plat_span_reserve(kSpan);
        if (!span || !plat_commit_fixed(span + kContig, kContigBytes)) return;
        g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span);
        state = apu_state_create(span);
        apu_state_publish(state);
        state->regs[APU_VPVADDR] = kVoices;
        state->regs[APU_VPSGEADDR] = kSge;
        // Entries are 8 bytes apart and map buffer pages in order, so page 3 holds 0x00403000; the
        // 256 pages cover exactly the 1 MB of samples filled below.
        for (uint32_t page = 0; page < 256; page++) wr32(kContig + kSge + 8 * page, kData + 0x1000 * page);
        uint32_t x = 12345;
        for (uint32_t i = 0; i < 0x100000; i += 4) {
            x = x * 1103515245 + 12345;
            wr32(kContig + kData + i, x);
        }
    }
    void voice(uint32_t v, uint32_t format, uint32_t end) {
        uint32_t d = kContig + kVoices + v * 128;
        wr32(d + VD_FMT, format);
        wr32(d + VD_STATE, VS_ACTIVE);
        wr32(d + VD_BASE, 0);
        wr32(d + VD_END, end);
        wr32(d + VD_LOOP, 0);
        wr32(d + VD_CUR, 0);
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

void BM_AdpcmDecodeStereoBlock(benchmark::State& st) {
    uint8_t block[72];
    for (int i = 0; i < 72; i++) block[i] = static_cast<uint8_t>(i * 37 + 11);
    // Bytes 2 and 6 are the step indices of the two channel headers. The fill leaves 85 and 233
    // there, and the step table ends at index 88.
    block[2] = 20;
    block[6] = 30;
    int16_t out[2][65];
    for (auto _ : st) {
        adpcm_decode_block(block, 2, out);
        benchmark::DoNotOptimize(out);
    }
    st.SetItemsProcessed(st.iterations() * 64);
}
BENCHMARK(BM_AdpcmDecodeStereoBlock);

void fetch_frames(benchmark::State& st, uint32_t format) {
    Machine& m = machine();
    if (!m.state) {
        st.SkipWithError("no guest window");
        return;
    }
    m.voice(1, format | (1u << 25), 0x3FFF);  // looping
    // The state outlives each run, so without this voice 1 would start with what the previous run,
    // perhaps in the other format, left in its fifo.
    m.state->fifo[1] = apu_fifo{};
    apu_frame f{};
    float sum = 0;
    for (auto _ : st) {
        for (int i = 0; i < 256; i++) {
            rs_fetch(m.state, 1, &f);
            sum += f.left + f.right;
        }
    }
    benchmark::DoNotOptimize(sum);
    st.SetItemsProcessed(st.iterations() * 256);
}

void BM_RsFetchPcm16Stereo(benchmark::State& st) {
    fetch_frames(st, 0x50000000u | (1u << 27) | (1u << 16));
}
BENCHMARK(BM_RsFetchPcm16Stereo);

void BM_RsFetchAdpcmStereo(benchmark::State& st) {
    fetch_frames(st, 0x80000000u | (1u << 27) | (1u << 16));
}
BENCHMARK(BM_RsFetchAdpcmStereo);

int trap(plat_fault* f) {
    // An address below the window wraps to a huge unsigned value, which the upper bound then
    // rejects.
    uint64_t guest = f->fault_address - g_xbox_mem_offset;
    if (f->kind != PLAT_FAULT_ACCESS || guest < APU_BASE || guest >= APU_BASE + 0x80000)
        return PLAT_FAULT_CONTINUE_SEARCH;
    return apu_mmio_emulate(machine().state, f, f->fault_address, static_cast<uint32_t>(guest), f->is_write)
               ? PLAT_FAULT_CONTINUE_EXECUTION
               : PLAT_FAULT_CONTINUE_SEARCH;
}

[[gnu::noinline]] uint32_t load(volatile uint32_t* p) {
    return *p;
}

void BM_TrappedRegisterRead(benchmark::State& st) {
    Machine& m = machine();
    // The handler is added only once the state exists, because trap() passes that state on
    // unchecked.
    plat_fault_registration* reg = m.state ? plat_fault_add_first(trap) : nullptr;
    if (!reg) {
        st.SkipWithError("no fault hook");
        return;
    }
    m.state->regs[0x1234] = 42;
    auto* p = reinterpret_cast<volatile uint32_t*>(vavodo_host(APU_BASE + 0x1234));
    uint32_t sum = 0;
    for (auto _ : st) sum += load(p);
    benchmark::DoNotOptimize(sum);
    plat_fault_remove(reg);
}
BENCHMARK(BM_TrappedRegisterRead);

}  // namespace
