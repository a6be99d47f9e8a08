// The channel drivers that read every coded channel's coefficients, the
// code-word lookup in the tree-coded tables, and the envelope remapping for
// a block that reuses the previous block's envelope at another length.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace fd = frame_decoder;
namespace ch = channel_record;
namespace ct = code_table;

namespace {

// The coefficient reader over a channel's whole count: its status.
uint32_t read_channel(uint32_t d, uint32_t channel, uint32_t tally, uint32_t return_address) {
    vavodo_call_args(sub_0015761A, return_address, {d, channel, 0, rd32(channel + ch::kCoefCount), tally});
    return g_eax;
}

}  // namespace

// (frame decoder, channel, bit tally): eax the reader's status, 0 for an
// uncoded channel; pops 12.
void sub_0015816D() {
    const uint32_t d = vavodo_arg(0), channel = vavodo_arg(1), tally = vavodo_arg(2);
    if (rd32(channel + ch::kCoded) != 0)
        read_channel(d, channel, tally, 0x0015816E);
    else
        g_eax = 0;
    vavodo_ret(12);
}

// (frame decoder, channel records, bit tally): eax 0 or the first negative
// reader status; pops 12. Resumes at `channel_index`.
void sub_0015818D() {
    const uint32_t d = vavodo_arg(0), channels = vavodo_arg(1), tally = vavodo_arg(2);
    const uint32_t c = rd32(d + fd::kCodec);
    uint32_t status = 0;
    while (static_cast<int16_t>(rd16(d + fd::kChannelIndex)) < static_cast<int32_t>(rd16(c + cs::kChannelCount))) {
        const uint32_t k = rd16(d + fd::kChannelIndex), rec = channels + ch::kBytes * k;
        if (rd32(rec + ch::kCoded) != 0) {
            status = read_channel(d, rec, tally, 0x0015818E);
            if (negative(status)) {
                g_eax = status;
                vavodo_ret(12);
                return;
            }
        }
        if (rd32(c + cs::kFirstLevelFixed) == 1) align_to_byte(d, tally);
        wr16(c + cs::kCvPos, 0);
        wr16(d + fd::kChannelIndex, static_cast<uint16_t>(k + 1));
    }
    g_eax = status;
    vavodo_ret(12);
}

// (table, reader, length out, symbol out, rest out or 0): eax the peek's
// status, or 0x80040002 for a walk that meets no leaf; pops 20. Consumes no bits.
void sub_0015A41B() {
    const uint32_t table = vavodo_arg(0), reader = vavodo_arg(1), length_out = vavodo_arg(2),
                   symbol_out = vavodo_arg(3), rest_out = vavodo_arg(4);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(20);
    };
    const uint32_t peek = rd32(reader - fd::kReader + fd::kPeekFn);
    uint32_t peeked = 0;
    const uint32_t status = with_scratch_word([&](uint32_t u) {
        vavodo_icall_args(peek, 0x0015A41C, {reader, ct::kPeekBits, u});
        peeked = rd32(u);
    });
    if (negative(status)) return answer(status);
    uint32_t u = peeked, node = table;
    for (uint32_t step = 0; step < ct::kTwoBitSteps + ct::kOneBitSteps; step++) {
        const uint32_t bits = step < ct::kTwoBitSteps ? 2 : 1;
        const uint32_t word_at = node + 2 * (u >> (32 - bits));
        u <<= bits;
        const uint32_t w = rd16(word_at);
        if ((w & ct::kLeafBit) == 0) {
            node = word_at + 2 * w;
            continue;
        }
        const uint32_t length = (w >> ct::kLengthShift) & ct::kLengthMask;
        uint32_t symbol = w & ct::kSymbolMask;
        if (symbol >= ct::kFirstEscape) symbol = rd16(word_at + 2 * (1 + symbol - ct::kFirstEscape));
        wr32(length_out, length);
        wr32(symbol_out, symbol);
        if (rest_out != 0) wr32(rest_out, peeked << length);
        return answer(status);
    }
    // Damaged bits can walk a table to its end without a leaf.
    VAVODO_LOG_ONCE("[DECODER] code table %08X: no code word in 22 bits\n", table);
    answer(codec_status::kOutputPending);
}

// (codec, channel): pops 8. The channel's envelope values squeezed or
// stretched from the previous block's length to the current one.
void sub_001588D3() {
    const uint32_t c = vavodo_arg(0), channel = vavodo_arg(1);
    const uint32_t k = rd32(c + cs::kBlockIndex);
    const int32_t fresh = rds32(c + cs::kCurrentLayout + block_layout::kBlockLength + 4 * k);
    const int32_t old = rds32(c + cs::kCurrentLayout + 4 * k);
    const uint32_t v = rd32(channel + ch::kLineEnvelope), n = rd32(c + cs::kFrameLen);
    if (fresh < old) {
        const uint32_t step = static_cast<uint32_t>(vavodo_div32s(old, fresh, 0x001588D4));
        for (uint32_t i = 0; i < n; i++) wr32(v + 4 * i, rd32(v + 4 * i * step));
    } else if (fresh > old) {
        const int32_t r = vavodo_div32s(fresh, old, 0x001588D5);
        if (r >= 1) {
            const int32_t h = vavodo_div32s(static_cast<int32_t>(n), r, 0x001588D6);
            for (int32_t j = h - 1; j >= 0; j--) {
                const uint32_t value = rd32(v + 4 * static_cast<uint32_t>(j));
                for (int32_t i = 0; i < r; i++) wr32(v + 4 * static_cast<uint32_t>(j * r + i), value);
            }
        }
    }
    vavodo_ret(8);
}
