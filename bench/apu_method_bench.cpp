// The front-end method writes of a voice configuration change, as the sound
// library sends them for an envelope on a three-voice record (27 methods:
// select, lock, seven configuration words, unlock per hardware voice):
// through the register-window call, against the same writes as plain guest
// stores that fault and are emulated.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "audio/apu.h"
#include "platform/faults.h"
#include "platform/memory.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint64_t kSpan = 1ull << 33;
constexpr uint32_t kContig = 0x80000000u, kContigBytes = 1u << 20;
constexpr uint32_t kVoices = 0x00010000;

// A guest window whose register window stays reserved without access.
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
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

// The 27 (method, value) pairs of the envelope routine on voices 0x40-0x42.
struct Write {
    uint32_t method, value;
};
struct Sequence {
    Write w[27];
    Sequence() {
        const uint32_t words[][2] = {{0x318, 0x0001F0F0}, {0x308, 0x11223344}, {0x30C, 0x55667788},
                                     {0x310, 0x99AABBCC}, {0x314, 0xDDEEFF00}, {0x36C, 0x05060708}};
        int n = 0;
        for (uint32_t v = 0; v < 3; v++) {
            w[n++] = {0x2F8, 0x40 + v};
            w[n++] = {0x2FC, 1};
            for (const auto& word : words) w[n++] = {word[0], word[1]};
            w[n++] = {0x2FC, 0};
        }
    }
};

void BM_EnvelopeMethodsThroughTheCall(benchmark::State& st) {
    Machine& m = machine();
    if (!m.state) {
        st.SkipWithError("no guest window");
        return;
    }
    const Sequence s;
    for (auto _ : st)
        for (const Write& w : s.w) xbox_apu_w32(APU_BASE + APU_VP_BASE + w.method, w.value);
    st.SetItemsProcessed(st.iterations() * 27);
}
BENCHMARK(BM_EnvelopeMethodsThroughTheCall);

int trap(plat_fault* f) {
    const uint64_t guest = f->fault_address - g_xbox_mem_offset;
    if (f->kind != PLAT_FAULT_ACCESS || guest < APU_BASE || guest >= APU_BASE + 0x80000)
        return PLAT_FAULT_CONTINUE_SEARCH;
    return apu_mmio_emulate(machine().state, f, f->fault_address, static_cast<uint32_t>(guest), f->is_write)
               ? PLAT_FAULT_CONTINUE_EXECUTION
               : PLAT_FAULT_CONTINUE_SEARCH;
}

[[gnu::noinline]] void store(volatile uint32_t* p, uint32_t v) {
    *p = v;
}

void BM_EnvelopeMethodsAsTrappedStores(benchmark::State& st) {
    Machine& m = machine();
    plat_fault_registration* reg = m.state ? plat_fault_add_first(trap) : nullptr;
    if (!reg) {
        st.SkipWithError("no fault hook");
        return;
    }
    const Sequence s;
    for (auto _ : st)
        for (const Write& w : s.w)
            store(reinterpret_cast<volatile uint32_t*>(vavodo_host(APU_BASE + APU_VP_BASE + w.method)), w.value);
    st.SetItemsProcessed(st.iterations() * 27);
    plat_fault_remove(reg);
}
BENCHMARK(BM_EnvelopeMethodsAsTrappedStores);

}  // namespace
