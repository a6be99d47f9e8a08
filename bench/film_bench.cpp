// The film player of the translated game on a 640 x 480 film with one
// stereo 22050 Hz track, built with the film tests' builders: frame 1 an
// intra picture (every block a coded 8 x 8 transform block), frame 2 a
// predicted one from it (copies, motion, inter transform and residue
// blocks), each frame's packet one sound block in cosine mode with coded
// coefficients up to a third of the band. The film's header gives 30 frames
// a second (30 / 1), so the goal is 300 frames a second of one core:
// x_film_rate, each figure over the film's rate, is read against 10.
//
// Each picture iteration is one frame as the frame decode and the game's copy
// do it, whole guest calls with checks off: the block map cleared, the
// picture's planes decoded (luma and both chroma planes) into the buffer the
// frame decode would fill, then the whole picture copied to a 640 x 480
// destination of 32-bit pixels through the real copy with the game's flags
// (plain 32-bit, never dropped), which converts the changed areas (all of
// them after the intra frame) through the plain set's span blitters. The
// decode and the copy also run alone, to show where a frame's time goes.
// The figure is frames per second of one core.
//
// The sound iteration is one block through the block decoder with the
// cross-fade on the decoder record the track's set-up makes, the frames'
// blocks in turn. Its figures are blocks per second and the film frames of
// sound they give per second (a block gives 960 sample frames after the
// overlap, a film frame lasts 735).
//
// The image tables are planted as the film tests plant them (code trees of
// the 4-bit identity, the kind table in handler order, the pattern masks,
// the plain 32-bit set, the sound tables), the quantisers rising with the
// scale and the position; the
// runtime heap's allocation is a host stand-in reached through checked
// calls, on only while the track's decoder record is made.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <vector>

#include "bench/guest_window.h"
#include "guest/film/conversion_state.h"
#include "guest/film/film_bits.h"
#include "guest/film/film_layout.h"
#include "guest/film/picture_decoder.h"
#include "runtime/checked_calls.h"
#include "runtime/guest_calls.h"
#include "runtime/program/program_table.h"
#include "runtime/vavodo.h"
#include "tests/guest/film/bit_writer.h"
#include "tests/guest/film/film_file_builder.h"
#include "tests/guest/film/picture_masks.h"
#include "tests/guest/film/plain_converter_set.h"
#include "tests/guest/film/plane_writer.h"
#include "tests/guest/film/sound_block_writer.h"

namespace {

using namespace film;
using vavodo_test::BitWriter;
using vavodo_test::PlaneBlock;
using bench_guest::Planter;

constexpr uint32_t kWidth = 640, kHeight = 480, kRate = 22050, kChannels = 2;
// 16-bit stereo, playable, the channels coded apart (cosine mode).
constexpr uint32_t kTrackFormat = 0x70000000u | kRate;
// The game's copy: plain 32-bit pixels, never dropped as late.
constexpr uint32_t kCopyFlags = 0x0008000D;
constexpr uint32_t kFullTable = 0x00140138, kPartialTable = 0x00140164;
constexpr uint32_t kPlainRowLabel = 0x0013FD21, kPlainBlockLabel = 0x0013FF20;
// The block handlers in the order the planted kind table names them.
constexpr uint32_t kHandlers[10] = {0x00145786, 0x0014581D, 0x00145A08, 0x00145AAF, 0x00145BF0,
                                    0x00145D63, 0x00145DEC, 0x00146104, 0x001461CE, 0x00146267};
enum Kind : uint32_t { kCopy = 0, kIntra = 2, kResidue = 3, kInter = 4, kMotion = 7 };

void bits(BitWriter& w, std::initializer_list<uint32_t> list) {
    for (uint32_t b : list) w.put(b, 1);
}

// A block's AC coefficients in the coefficient reader's bit planes, one of
// three streams by `pick`: none, three coefficients of three planes, or six
// in two planes through a group's splits and appended squares.
void coefficients(BitWriter& w, uint32_t pick) {
    if (pick == 0) {
        w.put(0, 4);
    } else if (pick == 1) {
        w.put(3, 4);
        bits(w, {0, 0, 0, 1});
        w.put(3, 2);
        bits(w, {1, 0, 0, 0, 0, 0, 1});
        w.put(1, 1);
        bits(w, {0, 0, 0, 0, 0, 1, 1});
    } else {
        w.put(2, 4);
        bits(w, {1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 0});
        bits(w, {1, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0});
        bits(w, {1, 0, 1, 1, 1, 1, 0, 0});
    }
}

// A residue of eight events over three planes, refined away from zero.
void residue(BitWriter& w) {
    w.put(127, 7);
    w.put(2, 3);
    bits(w, {0, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0});
}

// Block (r, c) of a w x h plane: intra, or predicted from the previous picture.
PlaneBlock intra_block(uint32_t, uint32_t, uint32_t r, uint32_t c) {
    const uint32_t pick = (5 * r + 3 * c) % 3, q = (r + 2 * c) % 16;
    return {kIntra, {{bundle::kIntraDc, {static_cast<int32_t>(700 + (37 * r + 11 * c) % 900)}}},
            [pick, q](BitWriter& w) {
                coefficients(w, pick);
                w.put(q, 4);
            }};
}
// A third of the 16 x 16 areas stand still (all copies); in the others the
// blocks move by offsets that keep them inside the w x h plane.
PlaneBlock predicted_block(uint32_t w, uint32_t h, uint32_t r, uint32_t c) {
    if ((7 * (r / 2) + 3 * (c / 2)) % 3 == 0) return {kCopy, {}, nullptr};
    const int32_t x = static_cast<int32_t>(8 * c), y = static_cast<int32_t>(8 * r);
    const int32_t dx = std::clamp(static_cast<int32_t>((r + 3 * c) % 9) - 4, -x, static_cast<int32_t>(w) - 8 - x);
    const int32_t dy = std::clamp(static_cast<int32_t>((2 * r + c) % 7) - 3, -y, static_cast<int32_t>(h) - 8 - y);
    const std::map<uint32_t, std::vector<int32_t>> moved = {{bundle::kOffsetsX, {dx}}, {bundle::kOffsetsY, {dy}}};
    switch ((5 * r + 3 * c) % 6) {
    case 0: return {kCopy, {}, nullptr};
    case 1:
    case 2: return {kMotion, moved, nullptr};
    case 3:
    case 4: {
        auto values = moved;
        values[bundle::kInterDc] = {static_cast<int32_t>((r + c) % 41) - 20};
        const uint32_t pick = (r + c) % 3, q = (3 * r + c) % 16;
        return {kInter, values, [pick, q](BitWriter& bw) {
                    coefficients(bw, pick);
                    bw.put(q, 4);
                }};
    }
    default: return {kResidue, moved, residue};
    }
}

// A plane's stream: its rows of blocks by the rule.
template <class Rule>
std::vector<uint32_t> plane(uint32_t width, uint32_t height, Rule rule) {
    std::vector<std::vector<PlaneBlock>> rows(height / 8);
    for (uint32_t r = 0; r < height / 8; r++)
        for (uint32_t c = 0; c < width / 8; c++) rows[r].push_back(rule(width, height, r, c));
    return vavodo_test::PlaneWriter(width).build(rows).words();
}

// Frame f's sound block: per channel the two float codes, the 22 band
// bytes, coded runs of 8 over coefficients 2 .. 337, zero runs to the end.
constexpr uint32_t kBlockValues = 1024, kCodedTo = 338;
std::vector<uint32_t> sound_block(uint32_t f) {
    BitWriter w;
    w.put(0, 2);
    uint32_t seed = 977 * (f + 1);
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    for (uint32_t c = 0; c < kChannels; c++) {
        vavodo_test::put_float(w, 20, 3000 + 100 * c + f, false);
        vavodo_test::put_float(w, 20, 1000 + next(1000), c == 1);
        for (uint32_t k = 0; k < 22; k++) w.put(8 + k, 8);
        uint32_t i = 2;
        for (; i < kCodedTo; i += 8) {
            std::vector<int32_t> run;
            for (uint32_t k = 0; k < 8; k++) run.push_back(static_cast<int32_t>(next(15)) - 7);
            vavodo_test::put_run(w, 3, run);
        }
        for (; i < kBlockValues; i += 136) vavodo_test::put_run(w, 0, {}, 15);
    }
    return w.words();
}

// The film: frame 1 intra, frame 2 predicted, each with its sound block.
constexpr uint32_t kFrames = 2;
const std::vector<uint8_t>& film_bytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::vector<std::vector<uint32_t>> frames;
        for (uint32_t f = 0; f < kFrames; f++) {
            std::vector<std::vector<uint32_t>> planes;
            for (uint32_t p = 0; p < 3; p++) {
                const uint32_t w = p ? kWidth / 2 : kWidth, h = p ? kHeight / 2 : kHeight;
                planes.push_back(f == 0 ? plane(w, h, intra_block) : plane(w, h, predicted_block));
            }
            // The packet asks for one film frame of sound.
            const uint32_t wanted = kRate / vavodo_test::kFilmFileRateNum * 2 * kChannels;
            frames.push_back(vavodo_test::film_frame_words(sound_block(f), wanted, planes));
        }
        return vavodo_test::film_file({kWidth, kHeight, 8192, kTrackFormat}, frames);
    }();
    return bytes;
}

// Guest memory from 0x10000 up to 0x02000000: the image's tables, the film,
// its picture buffers and the destination from 0x01000000, the stack below
// 0x01F00000.
struct GuestWindow : bench_guest::RecordWindow<0x01FF0000, 0x01F00000> {
    static constexpr uint32_t kHeapEnd = 0x01E00000, kDestPitch = 4 * kWidth;
    bench_guest::BumpHeap heap{kRecords, kHeapEnd};
    uint32_t file = 0, f = 0, map = 0, work = 0, dest = 0, stride = 0, rows = 0, map_bytes = 0;
    uint32_t buffers[2] = {};

    GuestWindow() {
        vavodo_bind_program();
        // Indirect calls (the colour readers, the converters) resolve through the flat table, as in the game.
        if (!vavodo_dispatch_init()) abort();
        // The runtime heap's allocate.
        bench_guest::g_stand_in_heap = &heap;
        vavodo_test_override_set(0x001017D0, bench_guest::allocate_stand_in);
        // The sound tables first: the image's last five exponent scales
        // share their bytes with the picture's first code trees, which hold.
        plant_sound_tables();
        plant_picture_tables();
        plant_conversion();
        plant_film();
    }
    ~GuestWindow() {
        bench_guest::unbind_program();
        bench_guest::g_stand_in_heap = nullptr;
    }
    uint32_t alloc(uint32_t n) { return heap.alloc(n); }

    void plant_picture_tables() {
        const Planter planter;
        const uint32_t tree = alloc(16);  // the one decoding table
        vavodo_test::TestTree::identity().plant(tree, planter);
        for (uint32_t t = 0; t < 16; t++) planter.u32(kFilmTreeTables + 4 * t, tree).u8(kFilmTreeWidths + t, 4);
        for (uint32_t k = 0; k < 10; k++) planter.u32(kFilmKindJumps + 4 * k, kHandlers[k]);
        vavodo_test::plant_picture_masks(planter);
        // Sixteen quantisers of each kind, rising with q and position.
        for (uint32_t q = 0; q < 16; q++)
            for (uint32_t i = 0; i < 64; i++)
                planter.u32(kFilmIntraQuant + 256 * q + 4 * i, 24576 + 512 * q + 96 * i)
                    .u32(kFilmInterQuant + 256 * q + 4 * i, 2048 + 256 * q + 32 * i);
    }
    static void plant_conversion() {
        const Planter planter;
        for (uint32_t k = 0; k < 11; k++)
            planter.u32(kPartialTable + 4 * k, kPlainBlockLabel).u32(kFullTable + 4 * k, kPlainRowLabel);
        vavodo_test::plant_plain_blitters(planter);
        vavodo_test::plant_studio_lanes(planter);
        planter.u32(kFilmTscState, 1).u32(kFilmMmxProbe, 0xFFFFFFFFu);  // the counter present; MMX not probed yet
    }
    void plant_sound_tables() {
        const Planter planter;
        vavodo_test::plant_sound_block_tables(planter);
        vavodo_test::plant_sound_setup_and_transforms(planter, planter);
        // The request registry's first arrays: 32 entries each.
        planter.u32(kFilmRequestTargets, alloc(4 * 32)).u32(kFilmRequestSizes, alloc(4 * 32)).u32(kFilmRequestCapacity, 32);
    }
    // The film in memory and its record in the open's layout: the planes'
    // stride and rows, two picture buffers, the block map and the bundle buffers.
    void plant_film() {
        const std::vector<uint8_t>& bytes = film_bytes();
        file = alloc(static_cast<uint32_t>(bytes.size()) + 64);
        vavodo_copy_in(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
        const uint32_t w = rd32(file + file::kWidth), h = rd32(file + file::kHeight);
        stride = 2 * ((((w + 1) >> 1) + 7) & ~7u);
        rows = 2 * ((((h + 1) >> 1) + 7) & ~7u);
        map_bytes = (rows / 16) * (stride / 16);
        const uint32_t index = file + file::kTables + 12 * rd32(file + file::kTrackCount);
        f = alloc(film_obj::kBytes);
        const struct {
            uint32_t at, value;
        } words[] = {
            {film_obj::kWidth, w}, {film_obj::kHeight, h}, {film_obj::kFileWidth, w}, {film_obj::kFileHeight, h},
            {film_obj::kFrameCount, rd32(file + file::kFrameCount)}, {film_obj::kCurrentFrame, 1},
            {film_obj::kRateNum, rd32(file + file::kRateNum)}, {film_obj::kRateDen, rd32(file + file::kRateDen)},
            {film_obj::kFileRateNum, rd32(file + file::kRateNum)}, {film_obj::kFileRateDen, rd32(file + file::kRateDen)},
            {film_obj::kHeaderFlags, rd32(file + file::kHeaderFlags)}, {film_obj::kFileSize, rd32(file + file::kFileSize)},
            {film_obj::kLumaStride, stride}, {film_obj::kLumaRows, rows}, {film_obj::kChromaStride, stride / 2},
            {film_obj::kChromaRows, rows / 2}, {film_obj::kBlocksAcross, stride / 16},
            {film_obj::kBlockMapSize, map_bytes}, {film_obj::kFrameIndex, index},
            {film_obj::kMemoryFrames, file + (rd32(index) & ~1u)}, {film_obj::kTrackCount, 1},
            {film_obj::kVideoOn, 1},
        };
        for (const auto& word : words) wr32(f + word.at, word.value);
        const uint32_t frame_size = stride * rows + 2 * (stride / 2) * (rows / 2);
        for (uint32_t b = 0; b < 2; b++) {
            buffers[b] = alloc(frame_size);
            wr32(f + film_obj::kFrameBuffers + 4 * b, buffers[b]);
        }
        map = alloc(map_bytes + 16);
        wr32(f + film_obj::kBlockMap, map);
        const vavodo_test::PlaneWriter pw(w);
        for (uint32_t n = 0; n < bundle::kCount; n++) {
            const uint32_t unit = n == bundle::kIntraDc || n == bundle::kInterDc ? 2 : 1;
            wr32(f + film_obj::kWorkBuffers + 4 * n, alloc(((1u << pw.count_bits[n]) - 1) * unit));
        }
        dest = alloc(kDestPitch * kHeight);
    }

    // Frame n's (1-based) data and end, from the index, as the frame read finds them in memory.
    uint32_t frame_data(uint32_t n) const {
        const uint32_t index = rd32(f + film_obj::kFrameIndex);
        return rd32(f + film_obj::kMemoryFrames) + (rd32(index + 4 * (n - 1)) & ~1u) - (rd32(index) & ~1u);
    }
    uint32_t frame_end(uint32_t n) const {
        const uint32_t index = rd32(f + film_obj::kFrameIndex);
        return frame_data(n) + (rd32(index + 4 * n) & ~1u) - (rd32(index + 4 * (n - 1)) & ~1u);
    }
    // Frame n's picture: behind its one sound packet.
    uint32_t picture(uint32_t n) const {
        const uint32_t p = frame_data(n);
        return p + 4 + rd32(p);
    }

    // Frame n's picture decoded into buffer `into` from the other one, as
    // the frame decode does it; the copy then shows that buffer.
    void decode(uint32_t n, uint32_t into) const {
        for (uint32_t k = 0; k < map_bytes; k += 4) wr32(map + k, 0);
        const uint32_t index = rd32(f + film_obj::kFrameIndex), data = picture(n);
        g_eax = stride;
        g_ecx = rd32(f + film_obj::kFileHeight);
        g_edx = rd32(f + film_obj::kFileWidth);
        set_picture_data_bound(data, frame_end(n));
        vavodo_call_args(sub_00146FF0, 0x00012345,
                         {buffers[into], buffers[into ^ 1], 0, 0, map, rows, data, rd32(index + 4 * (n - 1)) & 1,
                          f + film_obj::kWorkBuffers, rd32(f + film_obj::kFlags), rd32(f + film_obj::kHeaderFlags)});
        set_picture_data_bound(0, 0);
        wr32(f + film_obj::kBufferIndex, into);
    }
    // The whole picture to the destination through the game's copy: eax its answer.
    uint32_t copy() const {
        vavodo_call_args(sub_0013F950, 0x00012345, {f, dest, kDestPitch, kHeight, 0, 0, kCopyFlags});
        return g_eax;
    }
    uint32_t changed_areas() const {
        uint32_t n = 0;
        for (uint32_t k = 0; k < map_bytes; k++) n += rd8(map + k) != 0;
        return n;
    }
};

double film_rate(const GuestWindow& w) {
    return static_cast<double>(rd32(w.f + film_obj::kRateNum)) / rd32(w.f + film_obj::kRateDen);
}

void frame_counters(benchmark::State& state, const GuestWindow& w) {
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    const double frames = static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["x_film_rate"] = benchmark::Counter(frames / film_rate(w), benchmark::Counter::kIsRate);
}

enum class Work { Frame, Decode, Copy };

// Frame 1 (intra) decodes into buffer 1; frame 2 (predicted) into buffer 0
// from frame 1's picture in buffer 1.
template <uint32_t N, Work P>
void BM_Picture(benchmark::State& state) {
    GuestWindow w;
    const uint32_t into = N == 1 ? 1 : 0;
    if (N == 2) w.decode(1, 1);
    w.decode(N, into);
    // The decode read each plane to its end (the picture's length words
    // lead to the chroma planes, so a luma stream out of step would still
    // leave them whole): the luma plane's stream decoded alone ends where
    // the chroma planes' words begin.
    const uint32_t data = w.picture(N), chroma = data + rd32(data);
    g_ecx = data + 4;
    vavodo_call_cdecl(sub_00145050, 0x00012345,
                      {w.buffers[into], w.buffers[into ^ 1], kWidth, kHeight, w.stride, 0, w.map, 1,
                       w.f + film_obj::kWorkBuffers, 0});
    if (g_eax != chroma) {
        state.SkipWithError("the luma plane's stream was not read to its end");
        return;
    }
    w.decode(N, into);
    const uint32_t changed = w.changed_areas();
    if (w.copy() != 0) {
        state.SkipWithError("the copy did not convert the picture");
        return;
    }
    for (auto _ : state) {
        if (P != Work::Copy) w.decode(N, into);
        if (P != Work::Decode) w.copy();
    }
    frame_counters(state, w);
    state.counters["changed_areas"] = static_cast<double>(changed);
}
BENCHMARK(BM_Picture<1, Work::Frame>)->Name("BM_IntraFrame");
BENCHMARK(BM_Picture<2, Work::Frame>)->Name("BM_PredictedFrame");
BENCHMARK(BM_Picture<1, Work::Decode>)->Name("BM_IntraDecode");
BENCHMARK(BM_Picture<2, Work::Decode>)->Name("BM_PredictedDecode");
BENCHMARK(BM_Picture<1, Work::Copy>)->Name("BM_IntraCopy");
BENCHMARK(BM_Picture<2, Work::Copy>)->Name("BM_PredictedCopy");

void BM_SoundBlocks(benchmark::State& state) {
    GuestWindow w;
    // The track's decoder record, as the open makes it for the film's format.
    g_vavodo_checked = 1;
    g_ecx = kTrackFormat & 0xFFFFF;
    vavodo_call_args(sub_001477F0, 0x00012345, {kChannels, 1});
    g_vavodo_checked = 0;
    const uint32_t d = g_eax;
    if (d == 0 || rd32(d + audio_decoder::kTransformSize) != kBlockValues || rd32(d + audio_decoder::kBandCount) != 22) {
        state.SkipWithError("the track's decoder record does not match its blocks");
        return;
    }
    const uint32_t out = w.alloc(12);
    auto block = [&](uint32_t n) {
        const uint32_t p = w.frame_data(n), packet_end = p + 4 + rd32(p);
        g_ebx = d;
        set_sound_data_bound(p + 8, packet_end);
        vavodo_call_args(sub_00147AD0, 0x00012345, {out, out + 4, p + 8, out + 8});
        set_sound_data_bound(0, 0);
        return rd32(out + 8) == packet_end;
    };
    // Each block is read to its packet's end and gives sound.
    for (uint32_t n = 1; n <= kFrames; n++) {
        const bool read = block(n);
        bool heard = false;
        for (uint32_t i = 0; i < rd32(out + 4) / 2; i++) heard |= rd16(rd32(out) + 2 * i) != 0;
        if (!read || !heard) {
            state.SkipWithError("a sound block was not read to its end or gave no sound");
            return;
        }
    }
    uint32_t n = 0;
    for (auto _ : state) block(1 + n++ % kFrames);
    if (g_esp != GuestWindow::kStackTop - 16) state.SkipWithError("guest stack out of balance");
    // Sample frames a block gives after the overlap, and a film frame's.
    const double block_frames = (rd32(d + audio_decoder::kBlockBytes) - rd32(d + audio_decoder::kOverlapBytes)) /
                                (2.0 * kChannels);
    const double film_frame = kRate / film_rate(w), blocks = static_cast<double>(state.iterations());
    state.counters["blocks/s"] = benchmark::Counter(blocks, benchmark::Counter::kIsRate);
    state.counters["film_frames/s"] = benchmark::Counter(blocks * block_frames / film_frame, benchmark::Counter::kIsRate);
    state.counters["x_film_rate"] =
        benchmark::Counter(blocks * block_frames / film_frame / film_rate(w), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SoundBlocks);

}  // namespace
