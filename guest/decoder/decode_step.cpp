// The decode step and its neighbours: the packet start that finds the next
// codec packet and handles a break in the packet numbers, the resumable step
// that takes one block through the frame step and starts its output, the
// block schedule, the PCM request and the channel records' set-up.
#include "guest/decoder/codec_calls.h"

using namespace decoder;
namespace cs = codec_state;
namespace fd = frame_decoder;
namespace br = bit_reader;
namespace ch = channel_record;
namespace bl = block_layout;

namespace {

namespace step {
const uint32_t kFrameStart = 0, kNextFrame = 1, kBetweenBlocks = 2, kFrameStep = 3, kOutputStart = 4, kFrameEnd = 5;
}
const uint32_t kSkipStep = 24;
const uint16_t kTailTaken = 0x7FFF;

struct Decoder {
    uint32_t d;
    uint32_t codec() const { return rd32(d + fd::kCodec); }
    uint32_t reader() const { return d + fd::kReader; }
    uint32_t packet_word() const { return rd32(reader() + br::kPacketWord); }
    bool starved() const { return rd32(d + fd::kStarved) != 0; }
    int16_t frames_left() const { return static_cast<int16_t>(rd16(d + fd::kFramesLeft)); }
};

uint32_t channel(uint32_t codec, uint32_t c) { return rd32(codec + cs::kChannels) + ch::kBytes * c; }

// Reset and refill the reader: the refill's status.
uint32_t fresh_packet(const Decoder& D, uint32_t reset_ra, uint32_t refill_ra) {
    vavodo_call_args(sub_00154EAD, reset_ra, {D.reader()});
    return with_scratch_word([&](uint32_t scratch) { vavodo_call_args(sub_00154EC6, refill_ra, {D.reader(), scratch}); });
}

}  // namespace

// (frame decoder): eax 0, a negative reader status, 0x80040004 when the
// source ran dry, 0x80004005 when it ran dry without packet headers; pops 4.
void sub_00152540() {
    const Decoder D{vavodo_arg(0)};
    const uint32_t c = D.codec();
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(4);
    };
    wr32(D.d + fd::kDecodeState, step::kFrameStart);
    wr32(D.d + fd::kDiscontinuity, 0);
    wr16(D.d + fd::kFramesLeft, 1);
    uint32_t skip = 0;
    if (rd32(c + cs::kPacketHeaders) != 0) {
        while (D.packet_word() == 0) {
            const uint32_t s = fresh_packet(D, 0x00152541, 0x00152542);
            if (negative(s)) return answer(s);
            if (D.starved()) return answer(codec_status::kTooFewBits);
        }
        const uint32_t word = D.packet_word(), number = word >> codec_packet::kNumberShift;
        const int32_t step = static_cast<int32_t>(number - rd32(c + cs::kLastPacketNumber));
        if (step != 1 && step != -15) wr32(D.d + fd::kDiscontinuity, 1);
        wr32(c + cs::kLastPacketNumber, number);
        wr16(D.d + fd::kFramesLeft, static_cast<uint16_t>((word >> codec_packet::kFrameCountShift) & codec_packet::kFrameCountMask));
        skip = (word << 8) >> ((29 - rd32(c + cs::kPacketFieldWidth)) & 31);
        if (skip == 0) vavodo_call_args(sub_00155052, 0x00152543, {D.reader()});
        wr32(D.reader() + br::kPacketWord, 0);
    } else {
        if (rds32(c + cs::kLastPacketNumber) < 0) wr32(c + cs::kLastPacketNumber, D.packet_word());
        if (D.packet_word() != rd32(c + cs::kLastPacketNumber))
            vavodo_call_args(sub_00155052, 0x00152544, {D.reader()});
        while (D.packet_word() == rd32(c + cs::kLastPacketNumber)) {
            const uint32_t s = fresh_packet(D, 0x00152545, 0x00152546);
            if (negative(s)) return answer(s);
            if (D.starved()) return answer(codec_status::kTooFewBits);
        }
        wr32(c + cs::kLastPacketNumber, D.packet_word());
        if (D.starved()) return answer(codec_status::kFailed);
    }
    if (rd32(D.d + fd::kDiscontinuity) == 0) return answer(0);
    while (skip > kSkipStep) {
        vavodo_call_args(sub_00155225, 0x00152547, {D.reader(), kSkipStep});
        if (negative(g_eax)) return answer(g_eax);
        skip -= kSkipStep;
    }
    vavodo_call_args(sub_00155225, 0x00152548, {D.reader(), skip});
    if (negative(g_eax)) return answer(g_eax);
    const uint32_t C = rd16(c + cs::kChannelCount);
    for (uint32_t k = 0; k < C; k++) wr16(channel(c, k) + ch::kOutPos, static_cast<uint16_t>(rd32(c + cs::kPhase3End)));
    if (const uint32_t tail = rd32(c + cs::kTailStore)) {
        const int32_t samples = rds32(c + cs::kFrameLength) * static_cast<int32_t>(C);
        const uint32_t bytes = static_cast<uint32_t>(samples) * 2 + static_cast<uint32_t>(samples / 8) + 2 * C;
        for (uint32_t i = 0; i < bytes; i++) wr8(tail + i, 0);
    }
    wr32(c + cs::kSkipRequest, 1);
    wr32(c + cs::kSkipWholeBlock, 1);
    answer(0);
}

// (frame decoder, count address): eax 0, 4 (the packet's frames are used
// up), 0x80040002 (output still pending) or a stage's status; pops 8.
void sub_0015271A() {
    const Decoder D{vavodo_arg(0)};
    const uint32_t count = vavodo_arg(1), c = D.codec();
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    wr16(count, 0);
    uint32_t status = 0;
    if (D.starved()) {
        const uint32_t s = with_scratch_word(
            [&](uint32_t scratch) { vavodo_call_args(sub_00154EC6, 0x0015271B, {D.reader(), scratch}); });
        if (negative(s)) return answer(s);
    }
    auto set_state = [&](uint32_t s) { wr32(D.d + fd::kDecodeState, s); };
    uint32_t state = rd32(D.d + fd::kDecodeState);
    switch (state) {
    case step::kFrameStart:
        wr32(c + cs::kFirstFrame, 1);
        set_state(step::kNextFrame);
        [[fallthrough]];
    case step::kNextFrame:
        wr32(c + cs::kFramesBegun, rd32(c + cs::kFramesBegun) + 1);
        wr32(c + cs::kBlockIndex, 0);
        wr32(D.d + fd::kBlocksComplete, 0);
        set_state(step::kBetweenBlocks);
        if (D.frames_left() == 0) return answer(codec_status::kFramesUsedUp);
        [[fallthrough]];
    case step::kBetweenBlocks:
        if (rd32(D.d + fd::kBlocksComplete) == 0) {
            const uint32_t C = rd16(c + cs::kChannelCount);
            for (uint32_t k = 0; k < C; k++) {
                const uint32_t rec = channel(c, k);
                const int32_t pos = static_cast<int16_t>(rd16(rec + ch::kOutPos));
                if (pos != rds32(c + cs::kPhase3End) && pos < rds32(c + cs::kTailEnd))
                    return answer(codec_status::kOutputPending);
                vavodo_call_args(sub_0015541B, 0x0015271C, {c, rec});
                wr16(rec + ch::kOutPos, kTailTaken);
            }
            set_state(step::kFrameStep);
            wr32(D.d + fd::kFramePhase, 0);
            wr32(D.d + fd::kSideState, 0);
            wr16(D.d + fd::kChannelIndex, 0);
            wr16(D.d + fd::kValueIndex, 0);
        } else {
            set_state(step::kFrameEnd);
        }
        [[fallthrough]];
    case step::kFrameStep: {
        const uint32_t mark = g_esp, tally = vavodo_locals(4, 4);
        wr32(tally, 0);
        vavodo_icall_args(rd32(D.d + fd::kFrameStepFn), 0x0015271D, {D.d, tally});
        vavodo_locals_release(mark);
        status = g_eax;
        if (negative(status)) return answer(status);
        if (rd32(D.d + fd::kFramePhase) == 2) set_state(step::kOutputStart);
        [[fallthrough]];
    }
    case step::kOutputStart:
        vavodo_call_args(sub_001547CB, 0x0015271E, {c, count});
        wr32(c + cs::kBlockIndex, rd32(c + cs::kBlockIndex) + 1);
        [[fallthrough]];
    case step::kFrameEnd:
        if (rd32(D.d + fd::kBlocksComplete) == 0) {
            set_state(step::kBetweenBlocks);
            return answer(status);
        }
        if (rd32(c + cs::kPacketHeaders) == 1) {
            for (uint32_t i = 0; i < bl::kBytes; i += 4) {
                wr32(c + cs::kPrevLayout + i, rd32(c + cs::kCurrentLayout + i));
                wr32(c + cs::kCurrentLayout + i, rd32(c + cs::kNextLayout + i));
            }
        }
        wr16(D.d + fd::kFramesLeft, static_cast<uint16_t>(D.frames_left() - 1));
        set_state(step::kNextFrame);
        if (D.frames_left() <= 0) status = codec_status::kFramesUsedUp;
        return answer(status);
    default:
        return answer(status);
    }
}

// (frame decoder, block length, first extra length, second extra length):
// eax 0, or 0x80040002 for a block past the frame; pops 16.
void sub_00152B4C() {
    const uint32_t d = vavodo_arg(0), length = vavodo_arg(1), first = vavodo_arg(2), second = vavodo_arg(3);
    const uint32_t c = rd32(d + fd::kCodec);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(16);
    };
    if (length == 0) {
        wr32(d + fd::kBlocksComplete, 1);
        return answer(0);
    }
    const uint32_t prev = c + cs::kPrevLayout, cur = c + cs::kCurrentLayout, next = c + cs::kNextLayout;
    if (first != 0) {
        wr32(prev + bl::kBlockCount, 1);
        wr32(prev + bl::kBlockLength, first);
    }
    if (second != 0) {
        wr32(cur + bl::kBlockOffset, 0);
        wr32(cur + bl::kBlockLength, second);
        wr32(cur + bl::kBlockCount, 1);
    }
    // Block lengths come from the stream: a frame of more blocks than the
    // layout holds would write past it.
    const uint32_t k = rd32(c + cs::kBlockIndex);
    if (k >= 15) {
        VAVODO_LOG_ONCE("[DECODER] block index %u past the block layout\n", k);
        return answer(codec_status::kOutputPending);
    }
    const int32_t end = rds32(cur + bl::kBlockOffset + 4 * k) + rds32(cur + bl::kBlockLength + 4 * k);
    const int32_t frame = rds32(c + cs::kFrameLength);
    if (end < frame) {
        wr32(cur + bl::kBlockOffset + 4 * (k + 1), static_cast<uint32_t>(end));
        wr32(cur + bl::kBlockLength + 4 * (k + 1), length);
        if (end + static_cast<int32_t>(length) > frame) return answer(codec_status::kOutputPending);
        wr32(cur + bl::kBlockCount, rd32(cur + bl::kBlockCount) + 1);
        return answer(0);
    }
    wr32(d + fd::kBlocksComplete, 1);
    wr32(next + bl::kBlockCount, 1);
    wr32(next + bl::kBlockLength, length);
    wr32(next + bl::kBlockOffset, 0);
    answer(0);
}

// (frame decoder, count address, output, output bytes): eax 0 or the output
// stage's result; pops 16. Only a started block has PCM to give.
void sub_001528B2() {
    const uint32_t d = vavodo_arg(0), count = vavodo_arg(1);
    const uint32_t state = rd32(d + fd::kDecodeState);
    if (state == step::kNextFrame || state == step::kBetweenBlocks) {
        vavodo_call_args(sub_00154AB0, 0x001528B3, {rd32(d + fd::kCodec), count, vavodo_arg(2), vavodo_arg(3)});
    } else {
        wr16(count, 0);
        g_eax = 0;
    }
    vavodo_ret(16);
}
