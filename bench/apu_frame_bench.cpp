// The voice processor frame for 16 to 768 active voices, as a share of the
// 667 us a frame may take at 1500 frames per second; and a 10-second soak of
// the real frame thread on the real-time-paced output: periods per second,
// the largest gap between periods and the queue depth seen at each one.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/apu.h"
#include "platform/audio_sinks.h"
#include "platform/memory.h"
#include "runtime/guest_memory.h"

namespace {

// Measures the voice processor in two ways over one guest window of sample data, which machine()
// builds once. BM_VpFrame calls the frame function directly on a state of its own and does the
// clearing and counting around it, so no thread or output takes part. BM_Soak10s starts the
// standalone processor instead, with recording_device in place of the output, and derives its
// figures from the submission times once the processor has shut down. Both get their load from
// Machine::voices, which writes the descriptors and list heads into whichever state it is given.
constexpr uint64_t kSpan = 1ull << 33;
constexpr uint32_t kContig = 0x80000000u, kContigBytes = 16u << 20;
constexpr uint32_t kVoices = 0x00100000, kSge = 0x00300000, kData = 0x00400000;
constexpr double kFrameBudgetNs = 1e9 / 1500.0;

struct Machine {
    uint8_t* span = nullptr;
    bool ok = false;
    Machine() {
        span = plat_span_reserve(kSpan);
        if (!span || !plat_commit_fixed(span + kContig, kContigBytes)) return;
        // The guest writes below resolve through this offset, so it has to be set first.
        g_xbox_mem_offset = reinterpret_cast<uintptr_t>(span);
        for (uint32_t page = 0; page < 256; page++) wr32(kContig + kSge + 8 * page, kData + 0x1000 * page);
        uint32_t x = 12345;
        for (uint32_t i = 0; i < 0x100000; i += 2) {
            x = x * 1103515245 + 12345;
            // The shift keeps samples within 0 to 16383: 0xFFFF becomes 0x3FFF.
            wr16(kContig + kData + i, static_cast<uint16_t>(x >> 16) >> 2);
        }
        ok = true;
    }
    // Looping 16-bit voices with varied pitch, filters and volumes, chained
    // v -> v + 1 in one list; `lists` lists share the chain.
    void voices(MCPXAPUState* s, int n, int lists) {
        s->regs[APU_VPVADDR] = kVoices;
        s->regs[APU_VPSGEADDR] = kSge;
        // Every list register starts out as no voice, so lists that get no head below stay empty.
        for (const auto& row : voice_list_regs)
            for (uint32_t r : row) s->regs[r] = APU_NO_VOICE;
        for (int v = 0; v < n; v++) {
            uint32_t d = kContig + kVoices + v * 128;
            for (uint32_t o = 0; o < 128; o += 4) wr32(d + o, 0);
            bool stereo = v % 4 == 3;
            // The first two five-bit fields rotate with the voice number, so voice 7 gets 7 and 0;
            // the others are the same for all voices.
            wr32(d + 0x00, (v % 8) | ((v + 1) % 8) << 5 | 2 << 10 | 3 << 16 | 4 << 21 | 5 << 26);
            wr32(d + VD_FMT, 0x50000000u | 1u << 25 | (stereo ? (1u << 27 | 1u << 16) : 0) | 6 | 7 << 5);
            wr32(d + VD_STATE, VS_ACTIVE | VS_NEW);
            // Buffers start 512 bytes apart and overlap. The last of 256 voices is stereo and ends
            // at 130560 + 4096 * 4 = 146944 bytes, well inside the mapped 1 MB.
            wr32(d + VD_BASE, static_cast<uint32_t>(v) * 512);
            wr32(d + VD_END, 4095);
            wr32(d + VD_PREL, (v % 3 == 0 ? 1u : 0u) << 16);
            wr32(d + 0x60, 0xFFF0000Fu | (static_cast<uint32_t>(v * 7) & 0x3FF) << 4 | 0x100u << 20);
            wr32(d + 0x64, 0xFFFFFFFFu);
            wr32(d + 0x68, 0xFFFFFFFFu);
            // The 16-bit cast keeps the sign bits of the negative number out of the upper half;
            // voice 0 gives 0x4000F800.
            wr32(d + 0x74, 0x4000u << 16 | static_cast<uint16_t>(-2048 - v));
            wr32(d + 0x78, 0x3000u << 16 | static_cast<uint16_t>(-1024 - v));
            int16_t pitch = static_cast<int16_t>((v * 97) % 2048 - 1024);
            uint32_t next = v + 1 < n ? static_cast<uint32_t>(v + 1) : APU_NO_VOICE;
            // Pitch goes in the upper half and the next voice in the lower: voice 11 of 64 has
            // pitch 1067 - 1024 = 43 and stores 0x002B000C.
            wr32(d + VD_NEXT, static_cast<uint32_t>(static_cast<uint16_t>(pitch)) << 16 | next);
        }
        // Every list enters the chain at voice 0; with no voices no head is set.
        for (int l = 0; l < lists && n > 0; l++) s->regs[voice_list_regs[l][0]] = 0;
    }
};

Machine& machine() {
    static Machine m;
    return m;
}

void BM_VpFrame(benchmark::State& st) {
    Machine& m = machine();
    if (!m.ok) {
        st.SkipWithError("no guest window");
        return;
    }
    int active = static_cast<int>(st.range(0));
    MCPXAPUState* s = apu_state_create(m.span);
    apu_state_publish(s);
    apu_phys_cache_reset();
    // Loads above 256 walk the same 256 descriptors from three lists, which makes 768; an argument
    // of 512 would also run 768.
    int lists = active > 256 ? 3 : 1;
    m.voices(s, active > 256 ? 256 : active, lists);
    static float bins[APU_BINS][APU_FRAME_SAMPLES];
    double total_ns = 0;
    for (auto _ : st) {
        auto t0 = std::chrono::steady_clock::now();
        memset(bins, 0, sizeof bins);
        mcpx_apu_vp_frame(s, bins);
        s->frame_counter++;
        benchmark::DoNotOptimize(bins);
        total_ns += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    }
    uint32_t walked = g_apu_list_n[0] + g_apu_list_n[1] + g_apu_list_n[2];
    st.counters["voices"] = walked;
    // A mean of 100 us per frame, for example, reports 15 percent.
    st.counters["budget_pct"] = 100.0 * total_ns / static_cast<double>(st.iterations()) / kFrameBudgetNs;
    apu_state_destroy(s);
}
BENCHMARK(BM_VpFrame)->Arg(16)->Arg(64)->Arg(256)->Arg(768)->Unit(benchmark::kMicrosecond);

// The real-time output, with a record of every submission.
class recording_device : public plat_audio_device {
public:
    plat_rt_queue_device inner{"rt-null"};
    // Guards times and hist, which submit() fills while the processor runs.
    std::mutex m;
    std::vector<std::chrono::steady_clock::time_point> times;
    int hist[17] = {};

    const char* library() override { return inner.library(); }
    plat_audio_open_result open(void (*cb)(uint32_t)) override { return inner.open(cb); }
    int queued() override { return inner.queued(); }
    uint32_t submit(const int16_t* f, uint32_t n) override {
        // Read before the submission, so the depth leaves out the period being added.
        int q = inner.queued();
        {
            std::lock_guard<std::mutex> hold(m);
            times.push_back(std::chrono::steady_clock::now());
            // Depths outside the table go to its end buckets: -1 counts as 0 and 20 as 16.
            hist[q < 0 ? 0 : q > 16 ? 16 : q]++;
        }
        return inner.submit(f, n);
    }
    void close() override { inner.close(); }
};

void BM_Soak10s(benchmark::State& st) {
    Machine& m = machine();
    if (!m.ok) {
        st.SkipWithError("no guest window");
        return;
    }
    for (auto _ : st) {
        auto owned = std::make_unique<recording_device>();
        recording_device& dev = *owned;
        apu_output_reset_for_tests();
        // The recorder is in place before the processor starts, so that its output goes there.
        apu_output_use_for_tests(&dev, nullptr);
        auto* s = static_cast<MCPXAPUState*>(mcpx_apu_init_standalone(reinterpret_cast<uintptr_t>(m.span)));
        if (!s) {
            st.SkipWithError("no processor");
            return;
        }
        {
            // The voices and the unpausing change under the state lock, so the woken thread sees
            // them complete.
            std::lock_guard<std::recursive_mutex> hold(s->lock);
            m.voices(s, static_cast<int>(st.range(0)), 1);
            s->regs[APU_SECTL] = 0x18;
            s->paused = 0;
            s->work.notify_all();
        }
        std::this_thread::sleep_for(std::chrono::seconds(10));
        // The processor stops before the recorder is detached and closed, since the recorder is
        // destroyed at the end of this iteration.
        apu_shutdown_for_tests(s);
        apu_output_reset_for_tests();
        apu_output_use_for_tests(nullptr, nullptr);

        dev.close();
        std::lock_guard<std::mutex> hold(dev.m);
        double span_s = dev.times.size() > 1
                            ? std::chrono::duration<double>(dev.times.back() - dev.times.front()).count()
                            : 0.0;
        double gap_ms = 0;
        for (size_t i = 1; i < dev.times.size(); i++)
            gap_ms = std::max(gap_ms, std::chrono::duration<double, std::milli>(dev.times[i] - dev.times[i - 1]).count());
        // N submissions span N - 1 intervals: 1501 of them over one second give 1500 per second.
        st.counters["periods_per_s"] = span_s > 0 ? static_cast<double>(dev.times.size() - 1) / span_s : 0.0;
        st.counters["largest_gap_ms"] = gap_ms;
        st.counters["periods"] = static_cast<double>(dev.times.size());
        printf("queue depth at submission:");
        for (int q = 0; q <= 16; q++)
            if (dev.hist[q]) printf(" %d:%d", q, dev.hist[q]);
        printf("\n");
    }
}
// One iteration already lasts ten seconds, and wall time is reported because this thread sleeps
// through nearly all of it.
BENCHMARK(BM_Soak10s)->Arg(0)->Arg(16)->Arg(64)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

}  // namespace
