// The sound-track decoder's record: a 64-byte header and its band table,
// transform work areas and sample buffers in one block of the request
// registry.
#include <cmath>

#include "guest/film/film_heap.h"
#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

constexpr uint32_t kFilmBandEdges = 0x008E4B60, kBandEdgeCount = 25;
constexpr uint32_t kFilmDecoderGain = 0x0018AC9C, kUnsignedFixup = 0x0018AC60;

}  // namespace

// ecx rate; (channels, flags): eax the record or 0; pops 8.
void sub_001477F0() {
    uint32_t rate = g_ecx, channels = vavodo_arg(0);
    const uint32_t flags = vavodo_arg(1);
    // The sound blocks hold one or two channels; a track table's other
    // counts would overrun the block decoder's planes.
    if (channels != 1 && channels != 2) {
        VAVODO_LOG_ONCE("[FILM] sound track of %u channels refused\n", channels);
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    const uint32_t n = rate < 22050 ? 512 : rate < 44100 ? 1024 : 2048;
    const uint32_t block_bytes = 2 * channels * n;
    uint32_t transform_size = n;
    if ((flags & 1) == 0) {  // channels interleaved into one transform
        rate *= channels;
        transform_size = channels * n;
        channels = 1;
    }
    const uint32_t half = transform_size / 2, nyquist = (rate + 1) / 2;
    uint32_t bands = 0;
    while (bands < kBandEdgeCount && rd32(kFilmBandEdges + 4 * bands) < nyquist) bands++;
    const int32_t root = vavodo_fist32(std::sqrt(static_cast<double>(half)));
    const uint32_t table_bytes = (flags & 1) ? 5 * transform_size : 4 * half - 1;

    // The registry writes each buffer's address into a local of its own.
    const uint32_t mark = g_esp;
    const uint32_t slots = vavodo_locals(20, 4);
    const uint32_t sizes[5] = {(bands + 1) * 4, (static_cast<uint32_t>(root) + 2) * 4, table_bytes,
                               block_bytes / 2, block_bytes};
    for (uint32_t k = 0; k < 5; k++) vavodo_call_args(sub_00012000, 0x001477F1 + k, {slots + 4 * k, sizes[k]});
    const uint32_t record = commit_requests(kAudioDecoderHeaderBytes, 0x001477F6);
    uint32_t band_table = 0, index = 0, tables = 0, tail = 0, output = 0;
    if (record != 0) {
        band_table = rd32(slots);
        index = rd32(slots + 4);
        tables = rd32(slots + 8);
        tail = rd32(slots + 12);
        output = rd32(slots + 16);
    }
    vavodo_locals_release(mark);
    if (record == 0) {
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    for (uint32_t k = 0; k < kAudioDecoderHeaderBytes; k += 4) wr32(record + k, 0);
    double points = static_cast<double>(static_cast<int32_t>(transform_size));
    if (static_cast<int32_t>(transform_size) < 0) points += rdd(kUnsignedFixup);
    wr32(record + audio_decoder::kTransformSize, transform_size);
    wrf(record + audio_decoder::kScale, vavodo_f32(rdf(kFilmDecoderGain) / std::sqrt(points)));
    wr32(record + audio_decoder::kBlockBytes, block_bytes);
    wr32(record + audio_decoder::kOverlapBytes, block_bytes >> 4);
    wr32(record + audio_decoder::kChannels, channels);
    wr32(record + audio_decoder::kOutput, output);
    wr32(record + audio_decoder::kFirstBlock, 1);
    wr32(record + audio_decoder::kBandCount, bands);
    wr32(record + audio_decoder::kBandTable, band_table);
    wr32(record + audio_decoder::kTransformIndex, index);
    wr32(record + audio_decoder::kTransformTables, tables);
    wr32(record + audio_decoder::kTail, tail);
    wr32(record + audio_decoder::kFlags, flags);
    for (uint32_t i = 0; i < bands; i++) {
        const uint32_t bin = vavodo_div32u(rd32(kFilmBandEdges + 4 * i) * half, nyquist, 0x001477F0);
        wr32(band_table + 4 * i, bin == 0 ? 1 : bin);
    }
    wr32(band_table + 4 * bands, half);
    wr32(index, 0);  // the transform builds its tables on first use
    g_eax = record;
    vavodo_ret(8);
}
