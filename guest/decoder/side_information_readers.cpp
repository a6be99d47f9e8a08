// The per-channel side-information readers: the code tables of a channel's
// coefficients, each channel's envelope parameters, and its band flags and
// band steps. Resumable through `channel_index` and `value_index`.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace fd = frame_decoder;
namespace ch = channel_record;

namespace {

// Guest addresses of the three tables that are stored together in a channel record; they have to
// come from the same row.
struct Triple {
    uint32_t pairs, runs, levels;
};
// By table class 1 to 3: the stereo-bit triple, then the other.
const Triple kStereoTables[3] = {{0x0015E8F8, 0x001676A8, 0x00167B00},
                                 {0x0015CF98, 0x00165B88, 0x001663E8},
                                 {0x0015C8F8, 0x00163FD8, 0x00164340}};
const Triple kPlainTables[3] = {{0x0015DF40, 0x00166C48, 0x00167178},
                                {0x0015B2B8, 0x001646A8, 0x00165118},
                                {0x0015ABE8, 0x00163868, 0x00163C20}};
// kOne is the bit pattern of the float 1.0, so it can be stored with the integer writes.
const uint32_t kStepTable = 0x0015AB50, kEnvelopeIndices = 10, kOne = 0x3F800000;
// The 7-bit first step covers -19 to 108. Later steps are differences, where symbol 18 means no
// change.
const uint32_t kFirstStepBits = 7, kFirstStepBias = 19, kStepBias = 18;
namespace side {
const uint32_t kBandFlags = 2, kBandSteps = 3;
}

// A view that holds only the guest address: its accessors read guest memory each time, and its
// const setters write there. Progress therefore survives a return in the middle of a channel.
struct Frame {
    uint32_t d;
    uint32_t codec() const { return rd32(d + fd::kCodec); }
    uint32_t reader() const { return d + fd::kReader; }
    uint32_t channel_index() const { return rd16(d + fd::kChannelIndex); }
    uint32_t value_index() const { return rd16(d + fd::kValueIndex); }
    void set_value_index(uint32_t v) const { wr16(d + fd::kValueIndex, static_cast<uint16_t>(v)); }
    void next_channel() const {
        set_value_index(0);
        wr16(d + fd::kChannelIndex, static_cast<uint16_t>(channel_index() + 1));
    }
    bool more_channels() const {
        return static_cast<int16_t>(rd16(d + fd::kChannelIndex)) < static_cast<int32_t>(rd16(codec() + cs::kChannelCount));
    }
    // Channel records stand one after another, ch::kBytes apart.
    uint32_t channel() const { return rd32(codec() + cs::kChannels) + ch::kBytes * channel_index(); }
};

}  // namespace

// (frame decoder, channel): pops 8; eax as it was. The code tables for the
// table class and the stereo bit; a class outside 1 to 3 changes nothing.
void sub_00157697() {
    const uint32_t d = vavodo_arg(0), channel = vavodo_arg(1), c = rd32(d + fd::kCodec);
    // Unsigned, so a class of 0 wraps to 0xFFFFFFFF and fails the range test below just as a class
    // above 3 does.
    const uint32_t k = rd32(c + cs::kTableClass) - 1;
    if (k <= 2) {
        const Triple& t = rd32(c + cs::kStereoBit) == 1 ? kStereoTables[k] : kPlainTables[k];
        wr32(channel + ch::kPairCodes, t.pairs);
        wr32(channel + ch::kRunTable, t.runs);
        wr32(channel + ch::kLevelTable, t.levels);
    }
    vavodo_ret(8);
}

// (frame decoder, bit tally): eax 0, the envelope evaluation's status, or a
// negative status that stops the call; pops 8.
void sub_00157766() {
    const Frame F{vavodo_arg(0)};
    const uint32_t tally = vavodo_arg(1), c = F.codec();
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    const uint32_t block = rd32(c + cs::kBlockIndex);
    const uint32_t own = rd32(c + cs::kCurrentLayout + block_layout::kBlockParamsCoded + 4 * block);
    uint32_t status = 0;
    // Goes on from the stored channel index and leaves it at the channel count, so the index has
    // to be set back before another pass.
    while (F.more_channels()) {
        const uint32_t rec = F.channel();
        // A block without parameters of its own reads no bits here. The call is made only for
        // blocks after the first, as block 0 has none before it in the layout.
        if (own != 1) {
            if (static_cast<int32_t>(block) > 0) vavodo_call_args(sub_001588D3, 0x00157767, {c, rec});
        } else if (rd32(rec + ch::kCoded) == 0) {
            // A channel that is not coded gets a flat envelope, 1.0 for its maximum and for each
            // line, and takes no bits.
            wr32(rec + ch::kEnvelopeMax, kOne);
            const int16_t n = static_cast<int16_t>(rd32(c + cs::kFrameLen) & 0xFFFF);
            for (int32_t i = 0; i < n; i++) wr32(rd32(rec + ch::kLineEnvelope) + 4 * static_cast<uint32_t>(i), kOne);
        } else {
            while (F.value_index() < kEnvelopeIndices) {
                // Indices 0, 8 and 9 take 3 bits and the other seven take 4, so a coded channel's
                // envelope costs 9 + 28 = 37 bits.
                const uint32_t v = F.value_index(), w = (v == 0 || v == 8 || v == 9) ? 3 : 4;
                uint32_t index = 0;
                const uint32_t s = read_bits(F.reader(), w, index, 0x00157768);
                if (negative(s)) return answer(s);
                wr8(rd32(rec + ch::kEnvelope) + v, static_cast<uint8_t>(index));
                wr32(tally, rd32(tally) + w);
                // Moved on only after the index is stored, so a call resumed after a failed read
                // asks for the same index again.
                F.set_value_index(v + 1);
            }
            const uint32_t mark = g_esp, coefficients = vavodo_locals(4 * kEnvelopeIndices, 4);
            vavodo_call_args(sub_00159A47, 0x00157769, {c, rd32(rec + ch::kEnvelope), coefficients, kEnvelopeIndices});
            vavodo_call_args(sub_00159D0F, 0x0015776A, {c, coefficients, rec});
            vavodo_locals_release(mark);
            status = g_eax;
            // The value index is still 10 here, so a repeated call skips the reads and evaluates
            // the stored indices again.
            if (negative(status)) return answer(status);
        }
        F.next_channel();
    }
    answer(status);
}

// (frame decoder, bit tally): eax 0 or a negative status that stops the
// call; pops 8. In side state 2 the band flags, then in state 3 the steps.
void sub_00157894() {
    const Frame F{vavodo_arg(0)};
    const uint32_t tally = vavodo_arg(1), c = F.codec();
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    const uint32_t state = rd32(F.d + fd::kSideState);
    if (state != side::kBandFlags && state != side::kBandSteps) return answer(0);
    if (state == side::kBandFlags) {
        const int32_t levels = rds32(c + cs::kLevelCount), first = rds32(c + cs::kFirstBand);
        const int32_t low = rds32(c + cs::kNoiseLow), high = rds32(c + cs::kCodedHigh);
        const uint32_t edges = rd32(c + cs::kNoiseBandTable);
        while (F.more_channels()) {
            // Passes the largest number of flag bits the channel can need, one for each band from
            // `first` on. A negative answer stops before any of the channel's fields change.
            vavodo_call_args(sub_001551B6, 0x00157895, {F.reader(), static_cast<uint32_t>(levels - first)});
            if (negative(g_eax)) return answer(g_eax);
            const uint32_t rec = F.channel(), flags = rd32(rec + ch::kBandFlags);
            if (rd32(rec + ch::kCoded) == 0) {
                wr32(rec + ch::kCoefCount, 0);
            } else {
                // Byte 0 holds the number of flagged bands and byte k the flag of band k, so the
                // scan has to begin at band 1 or above to keep the count intact.
                wr8(flags, 0);
                // Counts the lines that carry coefficients: those below `low`, plus the width of
                // each unflagged band. With coded_low 0, low 100, high 300 and band edges 80, 160,
                // 240 and 320, flags 0, 1, 0 give 100 + 60 + 60 = 220.
                int32_t count = low - rds32(c + cs::kCodedLow);
                int32_t k = static_cast<int16_t>(F.value_index());
                // The scan stops at the last band too: a band set may end below `coded_high`.
                for (; k < levels; k++) {
                    const int32_t start = rds32(edges + 4 * static_cast<uint32_t>(k));
                    const int32_t lo = start > low ? start : low;
                    if (lo >= high) break;
                    // The last band has no following edge to read, so it runs up to `high`.
                    const int32_t end = k + 1 == levels ? high : rds32(edges + 4 * static_cast<uint32_t>(k + 1));
                    const int32_t hi = end < high ? end : high;
                    uint32_t bit = 0;
                    const uint32_t s = read_bits(F.reader(), 1, bit, 0x00157896);
                    if (negative(s)) return answer(s);
                    wr8(flags + static_cast<uint32_t>(k), static_cast<uint8_t>(bit));
                    wr32(tally, rd32(tally) + 1);
                    if (bit == 1)
                        wr8(flags, static_cast<uint8_t>(rd8(flags) + 1));
                    else
                        count += hi - lo;
                }
                // Clears the flag behind the last band read; when the scan used every band there
                // is no such entry to write.
                if (k < levels) wr8(flags + static_cast<uint32_t>(k), 0);
                wr32(rec + ch::kCoefCount, static_cast<uint32_t>(count));
            }
            F.next_channel();
            // Must follow next_channel, which sets the value index to 0. The first channel starts
            // at whatever index the caller left.
            F.set_value_index(static_cast<uint32_t>(first));
        }
        // From here a resumed call goes straight to the steps. The value index of 0 tells the loop
        // below that a channel's first step is still to be read.
        wr32(F.d + fd::kSideState, side::kBandSteps);
        wr16(F.d + fd::kChannelIndex, 0);
        F.set_value_index(0);
    }
    while (F.more_channels()) {
        const uint32_t rec = F.channel(), flagged = rd8(rd32(rec + ch::kBandFlags));
        const uint32_t steps = rd32(rec + ch::kNoiseCodes);
        // Byte 0 is not rewritten for a channel that is not coded and may be left from an earlier
        // block, so kCoded is tested as well.
        if (rd32(rec + ch::kCoded) != 0 && flagged != 0) {
            if (F.value_index() == 0) {
                uint32_t v = 0;
                const uint32_t s = read_bits(F.reader(), kFirstStepBits, v, 0x00157897);
                if (negative(s)) return answer(s);
                wr32(steps, v - kFirstStepBias);
                wr32(tally, rd32(tally) + kFirstStepBits);
                F.set_value_index(1);
            }
            while (F.value_index() < flagged) {
                const CodeWord code = look_up_code(kStepTable, F.reader(), 0x00157898);
                if (negative(code.status)) return answer(code.status);
                vavodo_call_args(sub_00155225, 0x00157899, {F.reader(), code.length});
                if (negative(g_eax)) return answer(g_eax);
                const uint32_t k = F.value_index();
                // Each step builds on the one stored before it, which also lets a resumed call
                // continue. A first value of 40 gives 21; symbols 20 and 15 then give 23 and 20.
                wr32(steps + 4 * k, rd32(steps + 4 * (k - 1)) + code.symbol - kStepBias);
                F.set_value_index(k + 1);
            }
        }
        F.next_channel();
    }
    // The side state stays at 3 and the channel index at the channel count, so another call with
    // neither reset reads nothing and answers 0.
    answer(0);
}
