// The coefficient run reader: (run, level, sign) triples from the channel's
// pair-code table or an escape code, placed into the channel's 16-bit
// coefficients until a limit. Resumable: an escape whose payload has not
// arrived is finished first on the next call.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace fd = frame_decoder;
namespace ch = channel_record;

namespace {
// Symbol 0 is an escape.
const uint32_t kEndOfBlock = 1, kFirstPair = 2;
}

// (frame decoder, channel, bit tally): eax 0 or the reader's negative
// status; pops 12. One triple into `cv_run`, `cv_level`, `cv_sign`.
void sub_001574C3() {
    const uint32_t d = vavodo_arg(0), channel = vavodo_arg(1);
    const uint32_t c = rd32(d + fd::kCodec), reader = d + fd::kReader;
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(12);
    };
    const uint32_t step = rd32(d + fd::kCoefStep);
    if (step != fd::kEscapePending) {
        if (step != fd::kTripleStart) return answer(0);
        const CodeWord code = look_up_code(rd32(channel + ch::kPairCodes), reader, 0x001574C4, true);
        if (negative(code.status)) return answer(code.status);
        const uint32_t s = code.symbol;
        vavodo_call_args(sub_00155225, 0x001574C5, {reader, code.length});
        if (negative(g_eax)) return answer(g_eax);
        if (s == kEndOfBlock) {
            wr16(c + cs::kCvLevel, 0);
            wr32(c + cs::kLastCoefPos, 0xFFFFFFFF);
            wr32(c + cs::kBandEndPos, 0xFFFFFFFF);
            wr32(c + cs::kCvRun, static_cast<uint32_t>(rds32(channel + ch::kCoefCount) -
                                                       static_cast<int16_t>(rd16(c + cs::kCvPos)) - 1));
            return answer(0);
        }
        if (s >= kFirstPair) {
            vavodo_call_args(sub_00155225, 0x001574C6, {reader, 1});
            if (negative(g_eax)) return answer(g_eax);
            wr32(c + cs::kCvRun, rd16(rd32(channel + ch::kRunTable) + 2 * (s - kFirstPair)));
            wr16(c + cs::kCvLevel, rd16(rd32(channel + ch::kLevelTable) + 2 * (s - kFirstPair)));
            wr32(c + cs::kCvSign, (code.rest >> 31) - 1);
            return answer(0);
        }
        wr32(d + fd::kCoefStep, fd::kEscapePending);  // s = 0: an escape
    }
    const uint32_t log2 = rd32(c + cs::kFrameLenLog2);
    const uint32_t w = (log2 + rd32(c + cs::kFieldWidth) + 1) & 0xFFFF;
    vavodo_call_args(sub_001551B6, 0x001574C7, {reader, w});
    if (negative(g_eax)) return answer(g_eax);
    uint32_t payload = 0;
    const uint32_t status = read_bits(reader, w, payload, 0x001574C8);
    if (negative(status)) return answer(status);
    wr16(c + cs::kCvLevel, static_cast<uint16_t>(payload >> ((log2 + 1) & 31)));
    wr32(c + cs::kCvSign, (payload & 1) - 1);
    const int32_t mask = static_cast<int16_t>(static_cast<uint16_t>((1u << ((log2 + 1) & 31)) - 1)) >> 1;
    wr32(c + cs::kCvRun, (payload >> 1) & static_cast<uint32_t>(mask));
    wr32(d + fd::kCoefStep, fd::kTripleStart);
    answer(0);
}

// (frame decoder, channel, spare, limit, bit tally): eax 0, the reader's
// negative status, or 0x80040002 for a run past the limit (nothing
// written); pops 20.
void sub_0015761A() {
    const uint32_t d = vavodo_arg(0), channel = vavodo_arg(1), tally = vavodo_arg(4);
    const int32_t limit = static_cast<int32_t>(vavodo_arg(3));
    const uint32_t c = rd32(d + fd::kCodec);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(20);
    };
    while (limit > static_cast<int16_t>(rd16(c + cs::kCvPos))) {
        vavodo_call_args(sub_001574C3, 0x0015761B, {d, channel, tally});
        if (negative(g_eax)) return answer(g_eax);
        const uint16_t sign = static_cast<uint16_t>(rd32(c + cs::kCvSign));
        const uint16_t level = static_cast<uint16_t>((rd16(c + cs::kCvLevel) ^ sign) - sign);
        wr16(c + cs::kCvLevel, level);
        const int32_t p = static_cast<int16_t>(rd16(c + cs::kCvPos)) + rds32(c + cs::kCvRun);
        if (p >= limit) return answer(codec_status::kOutputPending);
        wr16(rd32(channel + ch::kCoefPtr) + 2 * static_cast<uint32_t>(p), level);
        wr16(c + cs::kCvPos, static_cast<uint16_t>(p + 1));
        wr32(d + fd::kCoefStep, fd::kTripleStart);
    }
    answer(0);
}
