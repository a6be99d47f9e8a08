// The two frame step routines: for one block, its side information, its
// coefficients into each coded channel's spectrum, then the signal (silence
// for uncoded channels, the stereo sum and difference, the block transform)
// and each channel's window state. Resumable by `frame_phase`.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace fd = frame_decoder;
namespace ch = channel_record;

namespace {

// Decodes one block as a three-step state machine kept in `kFramePhase`, with `Step` giving both
// entry routines the same view of the guest records. Phase 0 reads side information, phase 1 fills
// coefficients or spectra, and phase 2 rebuilds the signal. Each finished phase is stored before
// control falls into the next, so a later call resumes at the stage that stopped. In phase 2 the
// stereo step must come before the transform, because it can mark a channel as coded and the
// transform skips channels that are not.
const uint32_t kBlockScale = 0x0018AC9C;

// Holds guest addresses only. Each accessor reads guest memory again, so a loop sees flags and
// counts that a called stage or `stereo_sum` has just changed.
struct Step {
    uint32_t d, tally, c;
    uint32_t channels() const { return rd16(c + cs::kChannelCount); }
    uint32_t channel(uint32_t k) const { return rd32(c + cs::kChannels) + ch::kBytes * k; }
    bool coded(uint32_t k) const { return rd32(channel(k) + ch::kCoded) != 0; }
    uint32_t frame_len() const { return rd32(c + cs::kFrameLen); }
};

void clear_floats(uint32_t at, uint32_t count) {
    for (uint32_t i = 0; i < count; i++) wr32(at + 4 * i, 0);
}

// The side information; false when the call ends with `status`.
bool side_information(const Step& S, uint32_t ra, uint32_t& status) {
    vavodo_call_args(sub_00157BE7, ra, {S.d, S.tally});
    status = g_eax;
    return !negative(status);
}
// A non-negative status does not mean the side information is complete. While this is false the
// phase stays 0 and the next call enters the side information stage again.
bool side_finished(const Step& S) { return rd32(S.d + fd::kSideState) == fd::kSideFinished; }

// The gain routine leaves exactly one value on the x87 stack, so each call needs this one pop to
// keep the stack balanced.
void take_frame_scale(const Step& S, uint32_t ra) {
    vavodo_call_args(sub_0015412B, ra, {rd32(S.c + cs::kFrameGain)});
    wrf(S.c + cs::kFrameScale, vavodo_f32(vavodo_fpop()));
}

// The sum and difference of the two channels' first `count` spectrum values.
void stereo_sum(const Step& S, uint32_t count) {
    if (S.channels() != 2 || rd32(S.c + cs::kStereoBit) != 1 || !(S.coded(0) || S.coded(1))) return;
    const uint32_t x = rd32(S.channel(0) + ch::kSpectrum), y = rd32(S.channel(1) + ch::kSpectrum);
    for (uint32_t i = 0; i < count; i++) {
        // Both values are read before either is written, because the results replace the inputs.
        // There is no halving: 3 and 1 become 4 and 2.
        const float a = rdf(x + 4 * i), b = rdf(y + 4 * i);
        wrf(x + 4 * i, a + b);
        wrf(y + 4 * i, a - b);
    }
    // The difference channel may have been uncoded before. With inputs 3 and 0 both outputs are 3,
    // so both channels now need the transform.
    wr32(S.channel(0) + ch::kCoded, 1);
    wr32(S.channel(1) + ch::kCoded, 1);
}

// The block scale, each coded channel's transform and every channel's window state.
void transform(const Step& S, uint32_t ra) {
    float scale;
    // The fixed-level mode takes a stored scale; otherwise the scale shrinks as the frame length
    // grows.
    if (rd32(S.c + cs::kFirstLevelFixed) == 1)
        scale = rdf(S.c + cs::kLevelSqrt);
    else
        scale = vavodo_f32(static_cast<double>(rdf(kBlockScale)) / static_cast<double>(rds32(S.c + cs::kFrameLen)));
    for (uint32_t k = 0; k < S.channels(); k++) {
        const uint32_t rec = S.channel(k);
        if (S.coded(k))
            vavodo_icall_args(rd32(S.c + cs::kTransformFn), ra,
                              {S.c, rd32(rec + ch::kSignalStart), std::bit_cast<uint32_t>(scale), 0});
        // Done for uncoded channels too, so that their window state stays in step with the block
        // just processed.
        for (uint32_t i = 0; i < cs::kWinConstsCopied; i++)
            wr32(rec + ch::kWindowState + 4 * i, rd32(S.c + cs::kWinConsts + 4 * i));
    }
}

}  // namespace

// (frame decoder, bit tally): eax the last stage's status, or the first
// negative one; pops 8. Envelope-mode and noise-substituted streams.
void sub_001528E3() {
    const uint32_t d = vavodo_arg(0);
    const Step S{d, vavodo_arg(1), rd32(d + fd::kCodec)};
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    uint32_t status = 0;
    switch (rd32(d + fd::kFramePhase)) {
    case 0:
        if (!side_information(S, 0x001528E4, status) || !side_finished(S)) return answer(status);
        wr32(d + fd::kFramePhase, 1);
        // These positions are reset only on the way out of phase 0. A call that resumes in phase 1
        // must find them as the coefficient stage left them.
        wr16(S.c + cs::kCvPos, 0);
        wr16(d + fd::kChannelIndex, 0);
        wr32(d + fd::kCoefStep, 0);
        [[fallthrough]];
    case 1:
        vavodo_icall_args(rd32(d + fd::kCoefDriverFn), 0x001528E5, {d, rd32(S.c + cs::kChannels), S.tally});
        status = g_eax;
        if (negative(status)) return answer(status);
        wr32(d + fd::kFramePhase, 2);
        [[fallthrough]];
    case 2: {
        // The flag is refreshed only in this run state. The scan stops at the first nonzero 16-bit
        // coefficient, and an empty list gives 0.
        if (rd32(S.c + cs::kRunState) == 3) {
            for (uint32_t k = 0; k < S.channels(); k++) {
                if (!S.coded(k)) continue;
                const uint32_t rec = S.channel(k), coef = rd32(rec + ch::kCoefPtr), n = rd32(rec + ch::kCoefCount);
                uint32_t any = 0;
                for (uint32_t i = 0; i < n && any == 0; i++) any = rd16(coef + 2 * i) != 0;
                wr32(rec + ch::kNonZero, any);
            }
        }
        take_frame_scale(S, 0x001528E6);
        for (uint32_t k = 0; k < S.channels(); k++) {
            const uint32_t rec = S.channel(k);
            if (S.coded(k)) {
                vavodo_icall_args(rd32(S.c + cs::kSpectrumFn), 0x001528E7, {S.c, rec, rd32(rec + ch::kLineEnvelope)});
                status = g_eax;
                // Phase 2 is already stored, so the next call repeats this phase from channel 0,
                // including the channels that succeeded.
                if (negative(status)) return answer(status);
            } else {
                clear_floats(rd32(rec + ch::kSignalStart), S.frame_len());
            }
        }
        stereo_sum(S, S.frame_len());
        if (rd32(S.c + cs::kEnergyMode) == 0) {
            // Runs after the stereo step so that neither channel keeps values above the coded
            // range. The length test guards the unsigned subtraction: 2048 and 1800 clear 248
            // values, while a `high` beyond the frame would wrap to a huge count.
            const uint32_t high = rd32(S.c + cs::kCodedHigh);
            for (uint32_t k = 0; k < S.channels(); k++)
                if (S.frame_len() > high) clear_floats(rd32(S.channel(k) + ch::kSpectrum) + 4 * high, S.frame_len() - high);
        }
        transform(S, 0x001528E8);
        return answer(status);
    }
    default:
        return answer(0);
    }
}

// (frame decoder, bit tally): eax the last stage's status, or the first
// negative one; pops 8. Band-level coding.
void sub_00152C09() {
    const uint32_t d = vavodo_arg(0);
    const Step S{d, vavodo_arg(1), rd32(d + fd::kCodec)};
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    uint32_t status = 0;
    const uint32_t high = rd32(S.c + cs::kCodedHigh);
    switch (rd32(d + fd::kFramePhase)) {
    case 0:
        if (!side_information(S, 0x00152C0A, status)) return answer(status);
        take_frame_scale(S, 0x00152C0B);
        if (!side_finished(S)) return answer(status);
        // Uncoded channels are skipped in phase 1, so without this the stereo step would mix in
        // values from an earlier block.
        for (uint32_t k = 0; k < S.channels(); k++) clear_floats(rd32(S.channel(k) + ch::kSpectrum), high);
        wr32(d + fd::kFramePhase, 1);
        // Starts one below the first coded position; a low bound of 0 is stored as 0xFFFF, which
        // is -1 as a signed 16-bit value.
        wr16(S.c + cs::kCvPos, static_cast<uint16_t>(rd32(S.c + cs::kCodedLow) - 1));
        wr16(d + fd::kChannelIndex, 0);
        wr32(d + fd::kCoefStep, 0);
        [[fallthrough]];
    case 1:
        // The index lives in the guest record and moves on only after a channel succeeds, so a
        // resumed call goes back to the channel that stopped.
        while (static_cast<int16_t>(rd16(d + fd::kChannelIndex)) < static_cast<int32_t>(S.channels())) {
            const uint32_t k = rd16(d + fd::kChannelIndex);
            if (S.coded(k)) {
                vavodo_call_args(sub_001541D6, 0x00152C0C, {S.c, d, S.channel(k), S.tally});
                status = g_eax;
                if (negative(status)) return answer(status);
            }
            // Alignment happens after uncoded channels as well as coded ones.
            if (rd32(S.c + cs::kFirstLevelFixed) == 1) align_to_byte(d, S.tally);
            wr16(S.c + cs::kCvPos, static_cast<uint16_t>(rd32(S.c + cs::kCodedLow) - 1));
            wr16(d + fd::kChannelIndex, static_cast<uint16_t>(k + 1));
        }
        wr32(d + fd::kFramePhase, 2);
        [[fallthrough]];
    case 2:
        for (uint32_t k = 0; k < S.channels(); k++) {
            const uint32_t rec = S.channel(k);
            if (!S.coded(k)) {
                clear_floats(rd32(rec + ch::kSignalStart), S.frame_len());
                wr32(rec + ch::kNonZero, 0);
                continue;
            }
            wr32(rec + ch::kNonZero, 0);
            if (rd32(S.c + cs::kRunState) == 3) {
                const uint32_t spectrum = rd32(rec + ch::kSpectrum);
                uint32_t any = 0;
                // Compares bit patterns, so a negative zero counts as nonzero.
                for (uint32_t i = 0; i < S.frame_len() && any == 0; i++) any = rd32(spectrum + 4 * i) != 0;
                wr32(rec + ch::kNonZero, any);
            }
        }
        // Limited to `high`, the same range that phase 0 cleared.
        stereo_sum(S, high);
        transform(S, 0x00152C0D);
        return answer(status);
    default:
        return answer(0);
    }
}
