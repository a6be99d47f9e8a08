// The codec handle: a 4-byte cell holding the frame decoder, its creation
// with the stream format's configuration, its release, the reset of the
// codec's input side and the four entries that forward through the cell.
#include "guest/decoder/codec_calls.h"
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace fd = frame_decoder;
namespace cs = codec_state;

namespace {

// The frame decoder in the cell, or 0 for a null or empty cell.
uint32_t decoder_in(uint32_t cell) { return cell == 0 ? 0 : rd32(cell); }

}  // namespace

// (out, fetch context, fetch routine, version, block samples, sample rate,
// channels, byte rate, block size, options, reserved): eax 0, 0x8007000E,
// 0x80040000 or 0x80004005; pops 44. A refused format releases what the
// creation made and leaves out unwritten.
void sub_00152122() {
    const uint32_t out = vavodo_arg(0), ctx = vavodo_arg(1), fetch = vavodo_arg(2);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(44);
    };
    const uint32_t cell = parser_alloc(4, 0x00152123);
    if (cell == 0) return answer(codec_status::kNoMemory);
    wr32(cell, 0);
    vavodo_call_args(sub_00152277, 0x00152124, {0, 0});
    const uint32_t decoder = g_eax;
    wr32(cell, decoder);
    if (decoder == 0) {
        parser_free(cell, 0x00152125);
        return answer(codec_status::kNoMemory);
    }
    auto low16 = [](uint32_t k) { return vavodo_arg(k) & 0xFFFF; };
    vavodo_call_args(sub_00152ED4, 0x00152126,
                     {decoder, low16(3), low16(4), low16(5), vavodo_arg(6), low16(7), low16(8), vavodo_arg(9),
                      vavodo_arg(10), fetch, ctx, 0});
    const uint32_t r = g_eax;
    if (negative(r)) {
        vavodo_call_args(sub_00152253, 0x00152127, {decoder});
        parser_free(cell, 0x00152128);
        return answer(r == codec_status::kFormatRefused ? r : codec_status::kFailed);
    }
    wr32(out, cell);
    answer(0);
}

// (unused, unused): eax a fresh frame decoder or 0; pops 8.
void sub_00152277() {
    const uint32_t d = codec_alloc(fd::kBytes, 0x00152278);
    if (d != 0) {
        for (uint32_t f : {fd::kCodec, fd::kDiscontinuity, fd::kPendingBuffer, fd::kDecodeState, fd::kFramePhase,
                           fd::kSideState, fd::kCoefStep, fd::kStarved})
            wr32(d + f, 0);
        for (uint32_t f : {fd::kFramesLeft, fd::kPendingLength, fd::kChannelIndex, fd::kValueIndex}) wr16(d + f, 0);
        wr32(d + fd::kBlocksComplete, 1);
        for (uint32_t f = fd::kReader; f < fd::kBytes; f += 4) wr32(d + f, 0);
    }
    g_eax = d;
    vavodo_ret(8);
}

// (address of the cell word): eax 0; pops 4.
void sub_0015219C() {
    const uint32_t word = vavodo_arg(0), cell = rd32(word);
    if (cell != 0) {
        if (const uint32_t decoder = rd32(cell)) {
            vavodo_call_args(sub_00152253, 0x0015219D, {decoder});
            wr32(cell, 0);
        }
        parser_free(cell, 0x0015219E);
        wr32(word, 0);
    }
    g_eax = 0;
    vavodo_ret(4);
}

// (frame decoder): pops 4. A decoder whose codec state was never made frees
// only itself.
void sub_00152253() {
    const uint32_t decoder = vavodo_arg(0);
    vavodo_call_args(sub_001531D8, 0x00152254, {2, 0, 0});
    if (const uint32_t codec = rd32(decoder + fd::kCodec)) vavodo_call_args(sub_00153495, 0x00152255, {codec});
    wr32(decoder + fd::kCodec, 0);
    codec_free(decoder, 0x00152256);
    vavodo_ret(4);
}

// (cell): eax the reset's result, 0x80070057 for a null or empty cell; pops 4.
void sub_001521C8() {
    const uint32_t decoder = decoder_in(vavodo_arg(0));
    if (decoder == 0)
        g_eax = codec_status::kBadArgument;
    else
        vavodo_call_args(sub_0015250C, 0x001521C9, {decoder});
    vavodo_ret(4);
}

// (cell): eax the packet start's result, 0x80070057 for a null or empty cell; pops 4.
void sub_001521E6() {
    const uint32_t decoder = decoder_in(vavodo_arg(0));
    if (decoder == 0)
        g_eax = codec_status::kBadArgument;
    else
        vavodo_call_args(sub_00152540, 0x001521E7, {decoder});
    vavodo_ret(4);
}

// (cell): eax the decode step's result, 0x80070057 for a null or empty cell;
// pops 4. The step's count goes into a word of this entry's own and is dropped.
void sub_00152204() {
    const uint32_t decoder = decoder_in(vavodo_arg(0));
    if (decoder == 0)
        g_eax = codec_status::kBadArgument;
    else
        with_scratch_word([&](uint32_t count) { vavodo_call_args(sub_0015271A, 0x00152205, {decoder, count}); });
    vavodo_ret(4);
}

// (cell, count address, output, output bytes): eax the PCM request's result,
// 0x80070057 for a null or empty cell; pops 16.
void sub_00152229() {
    const uint32_t decoder = decoder_in(vavodo_arg(0));
    if (decoder == 0)
        g_eax = codec_status::kBadArgument;
    else
        vavodo_call_args(sub_001528B2, 0x0015222A, {decoder, vavodo_arg(1), vavodo_arg(2), vavodo_arg(3)});
    vavodo_ret(16);
}

// (frame decoder): eax 0; pops 4. The reader waits for a fresh packet header.
void sub_0015250C() {
    const uint32_t decoder = vavodo_arg(0);
    if (decoder != 0) {
        vavodo_call_args(sub_00154EAD, 0x0015250D, {decoder + fd::kReader});
        wr32(decoder + fd::kReader + bit_reader::kPacketWord, 0);
        const uint32_t codec = rd32(decoder + fd::kCodec);
        if (rd32(codec + cs::kRunState) == 5) wr32(codec + cs::kRunState, 1);
        wr32(codec + cs::kLastPacketNumber, 0xFFFFFFFE);
    }
    g_eax = 0;
    vavodo_ret(4);
}
