// The compressed-audio decoder of the translated game on a 60 s stereo
// 44.1 kHz track in each of its two coding modes, band levels and envelopes
// (this one without noise substitution): about 14000 bytes a second, the
// codec's 2048-sample frames at this rate, some 370 coefficients a channel
// and frame, written with the decoder tests' stream writer and container
// builder. The decoder is made through its one way in and its file read into
// the ring by the read-ahead; each iteration is one decode request of 2048
// sample frames through the real driver, codec, transform and output, checks
// off. The figure is decoded seconds of audio per second of one core.
//
// The system library's memory and file calls are host stand-ins reached
// through checked calls, on only while the decoder opens, restarts and is
// released (the whole file is in the ring, so decoding reads nothing); the
// kernel's critical sections, which every request takes, are stand-ins of
// the manual table (one thread: nothing to wait for).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "bench/guest_program.h"
#include "bench/guest_window.h"
#include "guest/decoder/codec_layout.h"
#include "guest/decoder/decoder_layout.h"
#include "runtime/checked_calls.h"
#include "runtime/guest_calls.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"
#include "tests/guest/decoder/decoder_vtable.h"
#include "tests/guest/decoder/envelope_stream_tables.h"
#include "tests/guest/decoder/written_stream_file.h"

namespace {

using vavodo_test::CodecStreamWriter;
using vavodo_test::ContainerBuilder;
using vavodo_test::WrittenStreamFile;
using W = CodecStreamWriter;
namespace ad = decoder::audio_decoder;
namespace ap = decoder::audio_packet;
namespace op = decoder::open_params;

constexpr uint32_t kRate = 44100, kChannels = 2, kByteRate = 16000, kSeconds = 60;
constexpr uint32_t kCodecPacket = 2048, kContainerPacket = 8192;
// The frame length the codec takes at this rate, the run width of an escape
// and the band count of its band set with the planted frequencies (checked
// once the header is open).
constexpr uint32_t kFrame = 2048, kLenLog2 = 11, kBands = 17;
// The packet header's field width the configuration derives for this format
// and the planted scales (checked once the header is open).
constexpr uint32_t kFieldWidth = 13;
constexpr uint32_t kRequestFrames = 2048, kRequestBytes = 4 * kRequestFrames;

// The image's values at their roles (the benchmark plants no odd values).
struct Planter : bench_guest::Planter {
    const Planter& roles() const {
        f32(0x18AC58, 0.0f).f32(0x18AC38, 1.0f).f32(0x18AC34, 0.5f).f32(0x18AC50, 3.0f);
        return *this;
    }
};

enum class Mode { BandLevels, Envelopes };

// One channel of a frame: its band levels walking by the codes' steps, or
// its ten envelope indices, and coefficients from the pair table (seven in
// eight) and escapes up to position 1400 of the 1864 the frame codes.
W::Frame channel_frame(Mode mode, uint32_t& seed) {
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    W::Frame f;
    int32_t level = 36;
    for (uint32_t b = 0; mode == Mode::BandLevels && b < kBands; b++) {
        const int32_t step = level > 44 ? -3 : level < 30 ? 5 : W::kSteps[next(6)].step;
        level += step;
        f.levels.push_back(level);
    }
    for (uint32_t v = 0; mode == Mode::Envelopes && v < 10; v++) f.envelope.push_back(next(v == 0 || v >= 8 ? 8 : 16));
    uint32_t pos = 0;
    while (true) {
        const uint32_t kind = next(8);
        W::Coefficient c{};
        if (kind < 7) {  // a pair: its run and level
            const uint32_t i = next(4);
            c.pos = pos + W::kRuns[i];
            c.value = W::kLevels[i];
        } else {  // an escape
            c.pos = pos + next(12);
            c.value = static_cast<int32_t>(10 + next(190));
        }
        if (c.pos >= 1400) break;
        if (next(2)) c.value = -c.value;
        f.coefficients.push_back(c);
        pos = c.pos + 1;
    }
    return f;
}

// The 60 s track of a mode, built once for the program.
ContainerBuilder::Bytes make_track(Mode mode) {
    std::vector<W::StereoFrame> frames;
    uint32_t seed = 12345;
    const uint32_t count = (kSeconds * kRate + kFrame - 1) / kFrame + 1;
    for (uint32_t k = 0; k < count; k++) {
        W::StereoFrame f;
        f.gain = 24 + k % 8;
        f.channels[0] = channel_frame(mode, seed);
        f.channels[1] = channel_frame(mode, seed);
        frames.push_back(f);
    }
    ContainerBuilder::Format format = WrittenStreamFile::format(kChannels, kRate, kByteRate, kCodecPacket);
    format.samples = kFrame;
    if (mode == Mode::Envelopes) format.options &= ~1u;  // option bit 0: band levels
    return WrittenStreamFile::file(frames, kFieldWidth, kLenLog2, format, kContainerPacket);
}
const ContainerBuilder::Bytes& track(Mode mode) {
    if (mode == Mode::BandLevels) {
        static const ContainerBuilder::Bytes bytes = make_track(mode);
        return bytes;
    }
    static const ContainerBuilder::Bytes bytes = make_track(mode);
    return bytes;
}

// Guest memory from 0x10000 up to 0x02000000: the image's tables, the
// decoder's blocks from 0x01000000, the stack below 0x01F00000.
struct GuestWindow;
GuestWindow* g_window = nullptr;

struct GuestWindow : bench_guest::RecordWindow<0x01FF0000, 0x01F00000> {
    static constexpr uint32_t kHeapEnd = 0x01E00000, kHandle = 0x00000A10, kName = 0x00300000;
    // Free code addresses for the critical sections' stand-ins.
    static constexpr uint32_t kLeave = 0x0016FF10, kEnter = 0x0016FF14, kInit = 0x0016FF18;
    const Mode mode;
    bench_guest::BumpHeap heap{kRecords, kHeapEnd};
    std::vector<uint32_t> completions;  // the bytes of each read, in the order issued
    std::vector<vavodo_entry> manual;

    explicit GuestWindow(Mode m) : mode(m) {
        g_window = this;
        bench_guest::g_stand_in_heap = &heap;
        vavodo_bind_program();
        bench_guest::set_manual_with(manual, {{kLeave, 0, critical_section}, {kEnter, 0, critical_section},
                                              {kInit, 0, critical_section}});
        // Indirect calls resolve through the flat table, as in the game.
        if (!vavodo_dispatch_init()) abort();
        wr32(decoder::kSlotLeaveCs, kLeave);
        wr32(decoder::kSlotEnterCs, kEnter);
        wr32(decoder::kSlotInitCs, kInit);
        vavodo_test::plant_decoder_vtable();
        ContainerBuilder::plant_identifiers();
        const uint32_t record = alloc(64);
        WrittenStreamFile::plant(record, Planter(), Planter(), kFrame);
        if (mode == Mode::Envelopes) vavodo_test::EnvelopeStreamTables::plant(record, Planter(), Planter());
        const struct {
            uint32_t at;
            vavodo_fn fn;
        } stand_ins[] = {
            {0x00107E93, bench_guest::allocate_stand_in}, {0x001017D0, bench_guest::allocate_stand_in},
            {0x000FFDE6, release},      {0x00101725, release},      {0x000F9A92, answer<kHandle, 28>},
            {0x000F95E9, read_file},    {0x000FA03E, read_result},  {0x000F9C1D, answer<1, 4>},
            {0x000F9FD1, answer<0, 0>}, {0x00107747, answer<1, 4>}, {0x00158553, answer<0, 4>},
        };
        for (const auto& s : stand_ins) vavodo_test_override_set(s.at, s.fn);
        // The band levels need no envelope tables; the envelopes have the real ones.
        if (mode == Mode::BandLevels) vavodo_test_override_set(0x00159A7D, answer<255, 4>);
    }
    ~GuestWindow() {
        bench_guest::unbind_program();
        bench_guest::g_stand_in_heap = nullptr;
        g_window = nullptr;
    }
    uint32_t alloc(uint32_t n) { return heap.alloc(n); }

    // The system library's calls, with its pops; blocks are never reused.
    static void release() { vavodo_ret(); }
    // (handle, buffer, size, moved, overlapped): answered from the track at the overlapped offset.
    static void read_file() {
        const ContainerBuilder::Bytes& file = track(g_window->mode);
        const uint32_t offset = rd32(vavodo_arg(4) + 8), size = vavodo_arg(2);
        const uint32_t n = offset < file.size() ? std::min<uint32_t>(size, static_cast<uint32_t>(file.size()) - offset) : 0;
        if (n) vavodo_copy_in(vavodo_arg(1), file.data() + offset, n);
        g_window->completions.push_back(n);
        g_eax = 1;
        vavodo_ret(20);
    }
    // (handle, overlapped, bytes, wait): the oldest read, complete.
    static void read_result() {
        uint32_t done = 0;
        if (!g_window->completions.empty()) {
            done = g_window->completions.front();
            g_window->completions.erase(g_window->completions.begin());
        }
        wr32(vavodo_arg(2), done);
        g_eax = 1;
        vavodo_ret(16);
    }
    // A call answered with a fixed eax: the handle's creation and close, the
    // last error, the cancel of its reads; no noise substitution.
    template <uint32_t Eax, uint32_t Pops>
    static void answer() {
        g_eax = Eax;
        vavodo_ret(Pops);
    }
    static void critical_section() { vavodo_ret(4); }
};

// A call of one of the decoder's routines, which remove their arguments: eax.
uint32_t call(vavodo_fn f, std::initializer_list<uint32_t> args) {
    vavodo_call_args(f, 0x00012345, args);
    return g_eax;
}

template <Mode M>
void BM_Decode(benchmark::State& state) {
    GuestWindow w(M);
    const ContainerBuilder::Bytes& file = track(M);
    const uint32_t ring = 2 * ((static_cast<uint32_t>(file.size()) + 0xFFFF) & ~0xFFFFu);
    const uint32_t params = w.alloc(op::kBytes), out = w.alloc(4);
    wr32(params + op::kFileName, GuestWindow::kName);
    wr32(params + op::kRingSize, ring);
    // Opening, the header and the first read: the stand-ins answer through checked calls.
    g_vavodo_checked = 1;
    const uint32_t created = call(sub_0014FF1E, {params, out});
    const uint32_t o = rd32(out);
    if (created != 0 || o == 0) {
        state.SkipWithError("the decoder did not open");
        return;
    }
    auto pump = [&] { return call(sub_0014FB72, {o}); };
    if (pump() != 0 || (rd32(o + ad::kFlags) & decoder::decoder_flags::kReady) == 0) {
        state.SkipWithError("the header did not open");
        return;
    }
    const uint32_t codec = rd32(rd32(rd32(rd32(o + ad::kParser) + decoder::container_parser::kCodecCell)));
    namespace cs = decoder::codec_state;
    if (rd32(codec + cs::kPacketFieldWidth) != kFieldWidth || rd32(codec + cs::kFrameLen) != kFrame ||
        rd32(codec + cs::kLevelMode) != (M == Mode::BandLevels ? 1u : 0u) || rd32(codec + cs::kEnergyMode) != 0 ||
        (M == Mode::BandLevels && rd32(codec + cs::kLevelCount) != kBands)) {
        state.SkipWithError("the track's packet headers do not match the codec's");
        return;
    }
    g_vavodo_checked = 0;

    const uint32_t packet = w.alloc(ap::kBytes), buffer = w.alloc(kRequestBytes), size = w.alloc(4), status = w.alloc(4);
    wr32(packet + ap::kBuffer, buffer);
    wr32(packet + ap::kMaxBytes, kRequestBytes);
    wr32(packet + ap::kCompletedSize, size);
    wr32(packet + ap::kStatus, status);
    // The first request must give a whole buffer of sound.
    call(sub_0014FE35, {o, 0, packet});
    bool heard = false;
    for (uint32_t i = 0; i < kRequestBytes / 2; i++) heard |= rd16(buffer + 2 * i) != 0;
    if (rd32(status) != 0 || rd32(size) != kRequestBytes || !heard) {
        state.SkipWithError("the first request gave no sound");
        return;
    }
    uint64_t bytes = 0, pass_bytes = rd32(size), passes = 0;
    for (auto _ : state) {
        call(sub_0014FE35, {o, 0, packet});
        bytes += rd32(size);
        pass_bytes += rd32(size);
        if (rd32(status) != 0) {
            // The end of the track: a new pass reads the file again.
            state.PauseTiming();
            if (rd32(status) != 0x80004005u || pass_bytes < uint64_t{4} * kRate * (kSeconds - 1))
                state.SkipWithError("the track ended early");
            passes++;
            pass_bytes = 0;
            g_vavodo_checked = 1;
            call(sub_0014FDF1, {o});
            pump();
            g_vavodo_checked = 0;
            state.ResumeTiming();
        }
    }
    g_vavodo_checked = 1;
    call(sub_0014FEE1, {o});
    g_vavodo_checked = 0;
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    const double seconds = static_cast<double>(bytes) / (4.0 * kRate);
    state.counters["audio_s/s"] = benchmark::Counter(seconds, benchmark::Counter::kIsRate);
    state.counters["passes"] = static_cast<double>(passes);
}
BENCHMARK(BM_Decode<Mode::BandLevels>)->Name("BM_DecodeBandLevelsStereo44k");
BENCHMARK(BM_Decode<Mode::Envelopes>)->Name("BM_DecodeEnvelopesStereo44k");

}  // namespace
