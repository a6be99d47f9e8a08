// A block's output start: the channels' read pointers, the samples the block
// delivers, and the start-up skip (one block, or two frame lengths, of the
// first samples a fresh stream produces) consumed by starting a block late
// or by dropping PCM already made. Then the PCM request loop over the
// output routine chosen at configuration, and the two non-zero probes.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace ch = channel_record;
namespace bl = block_layout;

namespace {

const uint32_t kHalfTurnWeight = 0x00185DA0;
// `run_state` of a codec configured but not yet started.
const uint32_t kConfigured = 3, kRunning = 1;
const uint32_t kLongestRequest = 0x7FFF;

uint32_t channel(uint32_t c, uint32_t n) { return rd32(c + cs::kChannels) + ch::kBytes * n; }
uint32_t channel_count(uint32_t c) { return rd16(c + cs::kChannelCount); }
int32_t s16(uint32_t at) { return static_cast<int16_t>(rd16(at)); }
void add16(uint32_t at, int32_t d) { wr16(at, static_cast<uint16_t>(rd16(at) + static_cast<uint32_t>(d))); }
void add32(uint32_t at, int32_t d) { wr32(at, rd32(at) + static_cast<uint32_t>(d)); }

// The samples of phases 1, 2 and 3 that [p, p + m) covers, each phase
// counted from where the previous one ended.
struct PhaseSpans {
    int32_t s1, s2, s3;
};
PhaseSpans spans(uint32_t c, int32_t p, int32_t m) {
    const int32_t L = p + m, e1 = rds32(c + cs::kPhase1End), e2 = rds32(c + cs::kPhase2End),
                  e3 = rds32(c + cs::kPhase3End);
    auto upto = [L](int32_t e) { return L < e ? L : e; };
    PhaseSpans s{0, 0, 0};
    int32_t q1 = p, q2;
    if (e1 > p) {
        s.s1 = upto(e1) - p;
        q1 = upto(e1);
    }
    q2 = q1;
    if (q1 < e2) {
        s.s2 = upto(e2) - q1;
        q2 = upto(e2);
    }
    if (q2 < e3) s.s3 = upto(e3) - q2;
    return s;
}

// The channels' window recurrence turned on by the skipped samples: (C, S)
// from how many times the skip fits the shorter overlap.
void rotate_window(uint32_t c, int32_t G, double& C, double& S, uint32_t rec, uint32_t site) {
    const int32_t shorter = rds32(c + cs::kPrevLen) < rds32(c + cs::kCurLen) ? rds32(c + cs::kPrevLen)
                                                                              : rds32(c + cs::kCurLen);
    const int32_t q = vavodo_div32s(shorter, static_cast<int16_t>(G), site);
    if (q == 1) {
        C = 1.0;
        S = 0.0;
    } else if (q == 2) {
        C = S = static_cast<double>(rdf(kHalfTurnWeight));
    }
    const uint32_t w = rec + ch::kWindowState;
    const double a = static_cast<double>(rdf(w)), b = static_cast<double>(rdf(w + 4));
    wrf(w + 0, vavodo_f32(b * C + a * S));
    wrf(w + 4, vavodo_f32(b * S - a * C));
    wrf(w + 8, vavodo_f32(b * C - a * S));
    wrf(w + 12, vavodo_f32(a * C + b * S));
}

}  // namespace

// (codec): the start-up skip, the whole block when block 0 carries no block
// parameters or a channel is uncoded or non-zero, else two frame lengths;
// eax the codec; pops 4.
void sub_00154496() {
    const uint32_t c = vavodo_arg(0);
    bool whole = rd32(c + cs::kCurrentLayout + bl::kBlockParamsCoded) == 0;
    for (uint32_t n = 0; n < channel_count(c); n++)
        if (rd32(channel(c, n) + ch::kCoded) == 0 || rd32(channel(c, n) + ch::kNonZero) != 0) whole = true;
    wr32(c + cs::kSkipWholeBlock, whole ? 1 : 0);
    wr32(c + cs::kSkipLeft, whole ? rd32(c + cs::kBlockLenCur) : rd32(c + cs::kFrameLenX2));
    g_eax = c;
    vavodo_ret(4);
}

// (codec, count word): the channels' read pointers for the block's output and
// the samples it delivers per channel, less those the start-up skip takes;
// pops 8.
void sub_001547CB() {
    const uint32_t c = vavodo_arg(0), count = vavodo_arg(1);
    const uint32_t channels = channel_count(c);
    const int32_t half = rds32(c + cs::kFrameLen) / 2;
    for (uint32_t n = 0; n < channels; n++) {
        const uint32_t rec = channel(c, n);
        wr32(rec + ch::kSignalPtr, rd32(rec + ch::kSignalStart) + 4 * static_cast<uint32_t>(half));
        wr16(rec + ch::kOutPos, 0);
        wr32(rec + ch::kTailPtr, rd32(rec + ch::kTailStart));
    }
    wr16(count, static_cast<uint16_t>(rd32(c + cs::kBlockLenCur)));
    const int32_t cur = rds32(c + cs::kCurLen);
    const uint32_t d = static_cast<uint32_t>(cur - rds32(c + cs::kPrevLen));
    if (static_cast<int32_t>(d) > 0) {
        const int32_t lead = static_cast<int32_t>(d / 2);
        add16(count, -lead);
        for (uint32_t n = 0; n < channels; n++) {
            add32(channel(c, n) + ch::kSignalPtr, 4 * lead);
            add16(channel(c, n) + ch::kOutPos, lead);
        }
    }
    const uint32_t f = static_cast<uint32_t>(cur - rds32(c + cs::kNextLen));
    if (static_cast<int32_t>(f) > 0) add16(count, static_cast<int32_t>(f / 2));

    if (rd32(c + cs::kRunState) == kConfigured) vavodo_call_args(sub_00154496, 0x001547CC, {c});
    else if (rd32(c + cs::kSkipRequest) == 1) wr32(c + cs::kSkipLeft, rd32(c + cs::kBlockLenCur));
    wr32(c + cs::kSkipRequest, 0);

    const int32_t skip = rds32(c + cs::kSkipLeft);
    if (skip == 0) {
        vavodo_ret(8);
        return;
    }
    // The block starts m samples late: whole blocks deliver nothing.
    const int32_t whole = s16(count);
    const bool partial = skip < whole;
    const int32_t m = partial ? static_cast<int16_t>(skip) : whole;
    wr16(count, static_cast<uint16_t>(partial ? whole - m : 0));
    double C = 0.0, S = 0.0;
    for (uint32_t n = 0; n < channels; n++) {
        const uint32_t rec = channel(c, n);
        const int32_t p = s16(rec + ch::kOutPos);
        const PhaseSpans s = spans(c, p, m);
        add32(rec + ch::kSignalPtr, 4 * (s.s1 - s.s2 - s.s3));
        const int32_t to_phase2 = rds32(c + cs::kPhase2End) - p;
        const int32_t G = static_cast<int16_t>(to_phase2 < m ? to_phase2 : m);
        add32(rec + ch::kTailPtr, static_cast<int32_t>(2 * channels) * G);
        add16(rec + ch::kOutPos, m);
        if (partial) rotate_window(c, G, C, S, rec, 0x001547CD);
    }
    if (partial) {
        const int32_t h = rds32(c + cs::kPhase2End) - s16(channel(c, 0) + ch::kOutPos);
        if (h > 0) add32(c + cs::kRiseWinPtr, 4 * (h < m ? h : m));
    }
    wr32(c + cs::kSkipLeft, static_cast<uint32_t>(skip - static_cast<int16_t>(m)));
    if (rd32(c + cs::kRunState) == kConfigured) wr32(c + cs::kRunState, kRunning);
    vavodo_ret(8);
}

// (codec, count word, channels, out): drops what is left of the start-up
// skip from the front of freshly made PCM and moves the rest to the start;
// pops 16.
void sub_00154516() {
    const uint32_t c = vavodo_arg(0), count = vavodo_arg(1), channels = vavodo_arg(2), out = vavodo_arg(3);
    const int32_t skip = rds32(c + cs::kSkipLeft), made = s16(count);
    if (skip < made) {
        const uint32_t from = out + 2 * static_cast<uint32_t>(skip) * channels;
        const uint32_t samples = static_cast<uint32_t>(made - skip) * channels;
        for (uint32_t i = 0; i < samples; i++) wr16(out + 2 * i, rd16(from + 2 * i));  // forwards: the source lies above
        add16(count, -skip);
        wr32(c + cs::kSkipLeft, 0);
    } else {
        wr32(c + cs::kSkipLeft, static_cast<uint32_t>(skip - made));
        wr16(count, 0);
    }
    vavodo_ret(16);
}

// (codec, count word, out, bytes): PCM of the current block into `out`, as
// many samples per channel as fit and the block still has, passes through
// the output routine repeated while the start-up skip swallows all they make;
// the count word the samples delivered; eax 0; pops 16.
void sub_00154AB0() {
    const uint32_t c = vavodo_arg(0), count = vavodo_arg(1), out = vavodo_arg(2), bytes = vavodo_arg(3);
    uint32_t left = rd16(count);
    const uint32_t room = vavodo_div32u(bytes >> 1, channel_count(c), 0x00154AB0);
    const uint32_t mark = g_esp, w = vavodo_locals(4, 4);
    for (;;) {
        uint32_t n = left < room ? left : room;
        if (n >= kLongestRequest) n = kLongestRequest;
        wr16(w, static_cast<uint16_t>(n));
        vavodo_icall_args(rd32(c + cs::kOutputFn), 0x00154AB1, {c, out, w, 0});
        const int32_t made = s16(w);
        if (made == 0) break;
        left -= static_cast<uint32_t>(made);
        if (rd32(c + cs::kSkipLeft) == 0) break;
        vavodo_call_args(sub_00154516, 0x00154AB2, {c, w, channel_count(c), out});
        if (rd16(w) != 0 || left == 0) break;
    }
    if (rd32(c + cs::kRunState) == kConfigured) wr32(c + cs::kRunState, kRunning);
    wr16(count, rd16(w));
    vavodo_locals_release(mark);
    g_eax = 0;
    vavodo_ret(16);
}

namespace {

// The probes' one rule over 16- or 32-bit values.
template <uint32_t Width>
void probe_non_zero() {
    const uint32_t values = vavodo_arg(0), channel = vavodo_arg(2), status = vavodo_arg(3);
    const int32_t n = static_cast<int32_t>(vavodo_arg(1));
    wr32(channel + ch::kNonZero, 0);
    if (status == 3 && rd32(channel + ch::kCoded) != 0 && values != 0) {
        for (int32_t i = 0; i < n; i++) {
            const uint32_t at = values + Width * static_cast<uint32_t>(i);
            if ((Width == 2 ? rd16(at) : rd32(at)) != 0) {
                wr32(channel + ch::kNonZero, 1);
                break;
            }
        }
    }
    vavodo_ret(16);
}

}  // namespace

// (values, n, channel, status): the channel's non-zero flag over n 16-bit
// values; pops 16.
void sub_0015456F() { probe_non_zero<2>(); }
// The same over 32-bit values.
void sub_001545AD() { probe_non_zero<4>(); }
