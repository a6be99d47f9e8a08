// The frame side-information machine: the frame's block lengths, the
// channels' coded bits, the frame gain, the further parameters, the
// per-block flag and, in band-level coding, each coded channel's band
// levels. Resumable at `side_state` with the channel and value indices.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace fd = frame_decoder;
namespace ch = channel_record;
namespace bl = block_layout;

namespace {

namespace side {
const uint32_t kFrameStart = 0, kGain = 1, kExtraParams = 2, kExtraParams2 = 3, kBlockHead = 4,
               kChannelParams = 5, kFrameDone = 6;
}
// The gain limit of 127 is the largest value 7 bits can hold, so it can double as the sign that
// another 7-bit part follows.
const uint32_t kLevelTable = 0x0015A988, kGainBits = 7, kGainContinues = 127, kFirstLevelBits = 5,
               kFirstLevelBias = 10, kLevelStart = 36, kLevelBias = 60;

// The width of a block-length code for the block ratio.
uint32_t code_width(uint32_t ratio) {
    // i becomes the whole part of log2 of the ratio, which is the largest shift a length code
    // needs. The result is the number of bits that hold i: a ratio of 32 gives i = 5, j = 2 and a
    // 3-bit code; ratios up to 3 take one bit.
    uint32_t i = 0;
    while ((ratio >> i) > 1) i++;
    if (i < 2) return 1;
    uint32_t j = 0;
    while ((i >> j) > 1) j++;
    return j + 1;
}

}  // namespace

// (frame decoder, bit tally): eax 0, 0x80040002 for a block length out of
// range, or the first failing step's status; pops 8.
void sub_00157BE7() {
    const uint32_t d = vavodo_arg(0), tally = vavodo_arg(1);
    const uint32_t c = rd32(d + fd::kCodec), reader = d + fd::kReader;
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    auto set_state = [&](uint32_t s) { wr32(d + fd::kSideState, s); };
    auto channel = [&](uint32_t k) { return rd32(c + cs::kChannels) + ch::kBytes * k; };
    const uint32_t channels = rd16(c + cs::kChannelCount);
    uint32_t status = 0;
    // Both readers leave their result in the shared status, so a caller that gets false returns
    // status as it stands. Only negative values count as failure.
    auto ensure = [&](uint32_t n, uint32_t ra) {
        vavodo_call_args(sub_001551B6, ra, {reader, n});
        status = g_eax;
        return !negative(status);
    };
    auto read = [&](uint32_t n, uint32_t& value, uint32_t ra) {
        status = read_bits(reader, n, value, ra);
        return !negative(status);
    };
    auto add_tally = [&](uint32_t n) { wr32(tally, rd32(tally) + n); };
    const uint32_t block = rd32(c + cs::kBlockIndex);
    // The guest address of the current block's flag, not its value: the block head writes it and
    // the channel loop reads it back, also when a later call resumes there.
    const uint32_t params_coded = c + cs::kCurrentLayout + bl::kBlockParamsCoded + 4 * block;

    // A step stores the next state only once it has succeeded, then falls through. A failing read
    // therefore returns with the state still at its own step, and the next call starts again
    // there.
    switch (rd32(d + fd::kSideState)) {
    case side::kFrameStart: {
        uint32_t length = 0, first = 0, second = 0;
        if (rd32(c + cs::kBlockSwitching) != 0) {
            const uint32_t J = code_width(rd32(c + cs::kBlockRatio));
            const int32_t frame = rds32(c + cs::kFrameLength), least = rds32(c + cs::kMinBlockLength);
            auto out_of_range = [&](uint32_t v) {
                return static_cast<int32_t>(v) < least || static_cast<int32_t>(v) > frame;
            };
            // Twelve bits match the longest usual start: three 3-bit length codes and three single
            // flags.
            if (!ensure(12, 0x00157BE8)) return answer(status);
            uint32_t e = 0;
            // The first frame carries two extra lengths ahead of its own; later frames carry one
            // code. A code is a right shift of the frame length, so code 3 in a frame of 2048
            // gives 256.
            if (rd32(c + cs::kFirstFrame) != 0) {
                if (!read(J, e, 0x00157BE9)) return answer(status);
                first = static_cast<uint32_t>(frame) >> e;
                if (!read(J, e, 0x00157BEA)) return answer(status);
                second = static_cast<uint32_t>(frame) >> e;
                wr32(c + cs::kFirstFrame, 0);
                // This is the 0x80040002 of the header comment, whatever the constant's name
                // suggests.
                if (out_of_range(first) || out_of_range(second)) return answer(codec_status::kOutputPending);
            }
            if (!read(J, e, 0x00157BEB)) return answer(status);
            length = static_cast<uint32_t>(frame) >> e;
            if (out_of_range(length)) return answer(codec_status::kOutputPending);
        }
        // Without block switching all three lengths go in as 0; after the first frame only the
        // last two do.
        vavodo_call_args(sub_00152B4C, 0x00157BEC, {d, length, first, second});
        status = g_eax;
        if (negative(status)) return answer(status);
        vavodo_call_args(sub_00153E54, 0x00157BED, {c});
        status = g_eax;
        if (negative(status)) return answer(status);
        bool silent;
        uint32_t bit = 0;
        if (channels == 1) {
            if (!read(1, bit, 0x00157BEE)) return answer(status);
            wr32(channel(0) + ch::kCoded, bit);
            silent = bit == 0;
        } else {
            if (!read(1, bit, 0x00157BEF)) return answer(status);
            wr32(c + cs::kStereoBit, bit);
            uint32_t a = 0, b = 0;
            if (!read(1, a, 0x00157BF0)) return answer(status);
            wr32(channel(0) + ch::kCoded, a);
            if (!read(1, b, 0x00157BF1)) return answer(status);
            wr32(channel(1) + ch::kCoded, b);
            silent = a == 0 && b == 0;
            vavodo_call_args(sub_00157697, 0x00157BF2, {d, channel(1)});
        }
        // The gain is a running sum that starts at 1, so a silent frame, which has no gain code,
        // keeps 1.
        wr32(c + cs::kFrameGain, 1);
        // With no coded channel the gain, parameter and level steps are skipped and the frame goes
        // straight to done.
        if (silent) {
            if (rd32(c + cs::kLevelMode) == 0) {
                vavodo_call_args(sub_00157766, 0x00157BF3, {d, tally});
                status = g_eax;
            }
            if (!negative(status)) set_state(side::kFrameDone);
            return answer(status);
        }
        set_state(side::kGain);
        [[fallthrough]];
    }
    case side::kGain: {
        if (!ensure(21, 0x00157BF4)) return answer(status);
        uint32_t x = 0;
        if (!read(kGainBits, x, 0x00157BF5)) return answer(status);
        // Each 127 adds 127 and asks for another part; the first smaller value ends the sum. Parts
        // 127, 127 and 5 give 1 + 127 + 127 + 5 = 260.
        while (x == kGainContinues) {
            wr32(c + cs::kFrameGain, rd32(c + cs::kFrameGain) + kGainContinues);
            if (!read(kGainBits, x, 0x00157BF6)) return answer(status);
        }
        wr32(c + cs::kFrameGain, rd32(c + cs::kFrameGain) + x);
        vavodo_call_args(sub_001540BF, 0x00157BF7, {c, rd32(c + cs::kFrameGain)});
        status = g_eax;
        if (negative(status)) return answer(status);
        wr16(d + fd::kChannelIndex, 0);
        // The first-band start holds only for the further parameters; the block head sets the
        // index back to 0 before the levels.
        wr16(d + fd::kValueIndex, static_cast<uint16_t>(rd32(c + cs::kFirstBand)));
        set_state(side::kExtraParams);
        [[fallthrough]];
    }
    // Both states resume at the same call; this routine itself stores only the first of them.
    case side::kExtraParams:
    case side::kExtraParams2:
        if (rd32(c + cs::kEnergyMode) == 1) {
            vavodo_call_args(sub_00157894, 0x00157BF8, {d, tally});
            status = g_eax;
            if (negative(status)) return answer(status);
        }
        set_state(side::kBlockHead);
        [[fallthrough]];
    case side::kBlockHead: {
        if (!ensure(1, 0x00157BF9)) return answer(status);
        const uint32_t frame = rd32(c + cs::kFrameLength), signal = rd32(c + cs::kSignalBuffer);
        for (uint32_t k = 0; k < channels && k < 2; k++) {
            const uint32_t rec = channel(k), count = rd32(rec + ch::kCoefCount);
            // Each channel owns 2 * frame 16-bit values and its coefficients sit at the end of
            // that span. With a frame of 2048 and 1800 coefficients, channel 0 starts at value
            // 2296 and channel 1 at 6392; the outer 2 turns values into bytes.
            const uint32_t at = signal + 2 * (2 * (k + 1) * frame - count);
            wr32(rec + ch::kCoefPtr, at);
            // Cleared so that a position no later step fills reads as 0 and not as an old
            // coefficient.
            for (uint32_t i = 0; i < count; i++) wr16(at + 2 * i, 0);
        }
        // A lone block has no flag in the stream and always counts as carrying its own parameters.
        wr32(params_coded, 1);
        if (rd32(c + cs::kBlockSwitching) != 0 && rds32(c + cs::kCurrentLayout + bl::kBlockCount) > 1) {
            uint32_t bit = 0;
            if (!read(1, bit, 0x00157BFA)) return answer(status);
            wr32(params_coded, bit);
            add_tally(1);
        }
        // Both indices are reset before the state moves on, so a resumed level run keeps its place
        // instead of starting over.
        wr16(d + fd::kChannelIndex, 0);
        wr16(d + fd::kValueIndex, 0);
        set_state(side::kChannelParams);
        [[fallthrough]];
    }
    case side::kChannelParams: {
        // Outside band-level coding the whole step is delegated. If it fails, the state stays here
        // and the next call repeats it.
        if (rd32(c + cs::kLevelMode) != 1) {
            vavodo_call_args(sub_00157766, 0x00157BFB, {d, tally});
            status = g_eax;
            if (!negative(status)) {
                if (rd32(c + cs::kEnergyMode) == 1) vavodo_call_args(sub_00157AB4, 0x00157BFC, {d});
                set_state(side::kFrameDone);
            }
            return answer(status);
        }
        const int32_t levels = rds32(c + cs::kLevelCount);
        // The indices live in guest memory and are read afresh each pass, which is what lets a
        // stalled run continue at the same channel and band.
        while (static_cast<int16_t>(rd16(d + fd::kChannelIndex)) < static_cast<int32_t>(channels)) {
            const uint32_t rec = channel(rd16(d + fd::kChannelIndex)), band = rd32(rec + ch::kBandLevels);
            // When the flag is 0 neither branch below runs, so the channel keeps the levels and
            // the maximum it already has.
            const bool own = rd32(params_coded) == 1;
            auto level = [&](int32_t k) { return rds32(band + 4 * static_cast<uint32_t>(k)); };
            if (rd32(rec + ch::kCoded) != 0 && own) {
                // The fixed first level only on a fresh channel: a stall later in
                // the run comes back with the index past it.
                if (rd32(c + cs::kFirstLevelFixed) == 1 && rd16(d + fd::kValueIndex) == 0) {
                    uint32_t v = 0;
                    if (!read(kFirstLevelBits, v, 0x00157BFD)) return answer(status);
                    // Five bits plus the bias give a first level from 10 to 41; the index then
                    // moves to 1, and band 1 is coded against this level.
                    wr32(band, v + kFirstLevelBias);
                    add_tally(kFirstLevelBits);
                    wr16(d + fd::kValueIndex, 1);
                }
                while (static_cast<int16_t>(rd16(d + fd::kValueIndex)) < levels) {
                    const int32_t k = static_cast<int16_t>(rd16(d + fd::kValueIndex));
                    const CodeWord code = look_up_code(kLevelTable, reader, 0x00157BFE);
                    status = code.status;
                    if (negative(status)) return answer(status);
                    // The look-up only finds the code; its length goes to the reader here. The
                    // index advances after both succeed, so a failure leaves the same band to be
                    // done.
                    vavodo_call_args(sub_00155225, 0x00157BFF, {reader, code.length});
                    status = g_eax;
                    if (negative(status)) return answer(status);
                    // Levels are coded as differences biased by 60, band 0 against 36. Symbols 62
                    // and 57 give 36 + 62 - 60 = 38, then 38 + 57 - 60 = 35.
                    const int32_t previous = k == 0 ? static_cast<int32_t>(kLevelStart) : level(k - 1);
                    wr32(band + 4 * static_cast<uint32_t>(k),
                         static_cast<uint32_t>(previous + static_cast<int32_t>(code.symbol) - static_cast<int32_t>(kLevelBias)));
                    wr16(d + fd::kValueIndex, static_cast<uint16_t>(k + 1));
                }
                wr32(c + cs::kLevelsBlockLength, rd32(c + cs::kCurrentLayout + bl::kBlockLength + 4 * block));
                // Back to 0 for the next channel, whose fixed first level is read only at index 0.
                wr16(d + fd::kValueIndex, 0);
                // Starts from the first level and not from 0, so a run of negative levels still
                // yields its true maximum.
                int32_t most = level(0);
                for (int32_t k = 1; k < levels; k++)
                    if (level(k) > most) most = level(k);
                wr32(rec + ch::kBandLevelMax, static_cast<uint32_t>(most));
            } else if (rd32(rec + ch::kCoded) == 0 && own) {
                // An uncoded channel in a block with its own parameters gets zero levels, so
                // nothing from an earlier block lingers.
                for (int32_t k = 0; k < levels; k++) wr32(band + 4 * static_cast<uint32_t>(k), 0);
                wr32(rec + ch::kBandLevelMax, 0);
            }
            wr16(d + fd::kChannelIndex, static_cast<uint16_t>(rd16(d + fd::kChannelIndex) + 1));
        }
        set_state(side::kFrameDone);
        return answer(status);
    }
    // A finished frame lands here too: further calls read nothing and return 0 until the state is
    // set back.
    default:
        set_state(side::kFrameDone);
        return answer(0);
    }
}
