// The decode driver: a decode request served in steps of at most 2048 sample
// frames, each short step preceded by the re-synchronisation that walks the
// container to the next payload and primes the codec, and the production of
// interleaved or per-channel frames through the codec cell.
#include "guest/decoder/codec_calls.h"
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace cp = container_parser;
namespace ap = audio_packet;

namespace {

namespace parse {
// The re-synchronisation handles states 6 and 7 itself. Any other state, 8 included, goes to the
// packet state machine.
const uint32_t kBeginFrame = 6, kCodecInput = 7, kNextPayload = 8;
}
namespace sync_hold {
// Remembers which codec step ran out of bits while packets were still to come, so that the next
// re-synchronisation can take it up again.
const uint8_t kNone = 0, kInput = 1, kBegin = 2;
}
namespace resync {
const uint32_t kReady = 0, kCodecFailed = 1, kNoCodec = 2, kEndOfData = 6;
}
const uint32_t kStepFrames = 2048;
// Steps in one request that may give no frames before it gives up; a stream
// whose codec never produces output otherwise keeps the request going.
const uint32_t kEmptyStepLimit = 0x10000;
// Bounds the state changes within one re-synchronisation, so a container that leads round in
// circles ends in an error.
const uint32_t kResyncLimit = 0x100000;

// Goes through two words: the record points to the cell, and the cell's first word is the decoder.
// The answer is 0 if either is missing.
uint32_t frame_decoder_of(uint32_t parser) {
    const uint32_t cell = rd32(parser + cp::kCodecCell);
    return cell == 0 ? 0 : rd32(cell);
}

// Equality counts as more, since kLastPacketPos is the start of the last packet and that packet is
// still to be read.
bool more_packets(uint32_t parser) {
    return rd32(parser + cp::kNextPacketPos) <= rd32(parser + cp::kLastPacketPos);
}

}  // namespace

// (decoder, packet): eax 0, the outcome in the packet's words; pops 8.
void sub_0014F9B5() {
    const uint32_t object = vavodo_arg(0), packet = vavodo_arg(1);
    const uint32_t C = rd32(object + format_info::kChannels), frame = 2 * C;
    const uint32_t size = rd32(packet + ap::kMaxBytes), buffer = rd32(packet + ap::kBuffer);
    uint32_t status = 0, done = 0;
    // A buffer too small for one frame is no error: the request ends with 0 bytes and status 0.
    if (size >= frame) {
        // A stereo buffer of 10000 bytes holds 2500 frames of 4 bytes, served in steps of 2048 and
        // 452. Bytes beyond the last whole frame stay unused.
        const uint32_t wanted = vavodo_div32u(size, frame, 0x0014F9B6);
        uint32_t empty = 0;
        do {
            const uint32_t flags = rd32(object + audio_decoder::kFlags);
            if (flags & decoder_flags::kRestartDecoding) {
                // The flag is cleared before the call and set again only after a short step. Any
                // nonzero answer, the end of the data included, ends the request as failed, though
                // the frames already made are still reported.
                wr32(object + audio_decoder::kFlags, flags & ~decoder_flags::kRestartDecoding);
                vavodo_call_args(sub_0015059B, 0x0014F9B7, {rd32(object + audio_decoder::kParser)});
                if (g_eax != 0) {
                    status = kFailed;
                    break;
                }
            }
            const uint32_t n = wanted - done < kStepFrames ? wanted - done : kStepFrames;
            vavodo_call_args(sub_00150718, 0x0014F9B8,
                             {rd32(object + audio_decoder::kParser), buffer + C * done * 2, 0, n});
            const uint32_t got = g_eax;
            // Fewer frames than asked means the codec needs the next payload. The flag lives in
            // the object, so if this was the request's last step, the next request begins with the
            // re-synchronisation.
            if (got < n)
                wr32(object + audio_decoder::kFlags,
                     rd32(object + audio_decoder::kFlags) | decoder_flags::kRestartDecoding);
            done += got;
            // Only empty steps in a row count; a single frame starts the count anew.
            empty = got == 0 ? empty + 1 : 0;
            if (empty == kEmptyStepLimit) {
                VAVODO_LOG_ONCE("[DECODER] decode request: %u steps without frames, request ended\n", empty);
                status = kFailed;
                break;
            }
        } while (done < wanted);
    }
    // The three addresses are optional, and 0 skips each. The byte count covers the frames
    // finished before a failure as well.
    if (const uint32_t completed = rd32(packet + ap::kCompletedSize)) wr32(completed, C * done * 2);
    if (const uint32_t event = rd32(packet + ap::kEvent)) vavodo_call_args(sub_000F8D39, 0x0014F9B9, {event});
    if (const uint32_t out = rd32(packet + ap::kStatus)) wr32(out, status);
    g_eax = 0;
    vavodo_ret(8);
}

// (parser): eax 0 (ready), 1 (the codec failed), 2 (no codec), 6 (end of
// data) or a packet state machine result; pops 4.
void sub_0015059B() {
    const uint32_t parser = vavodo_arg(0);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(4);
    };
    if (parser == 0 || rd32(parser + cp::kCodecCell) == 0) return answer(resync::kNoCodec);
    const uint32_t decoder = frame_decoder_of(parser);
    auto byte = [&](uint32_t f) { return rd8(parser + f); };
    auto set_byte = [&](uint32_t f, uint8_t v) { wr8(parser + f, v); };
    auto set_state = [&](uint32_t s) { wr32(parser + cp::kParseState, s); };
    // Puts the decoder in front of the arguments and passes on at most one more. Without a decoder
    // no call is made and the result is kBadArgument.
    auto codec_call = [&](vavodo_fn f, uint32_t ra, std::initializer_list<uint32_t> rest) {
        if (decoder == 0) return codec_status::kBadArgument;
        if (rest.size() == 0)
            vavodo_call_args(f, ra, {decoder});
        else
            vavodo_call_args(f, ra, {decoder, *rest.begin()});
        return g_eax;
    };
    for (uint32_t pass = 0; pass < kResyncLimit; pass++) {
        const uint32_t state = rd32(parser + cp::kParseState);
        if (state == parse::kBeginFrame) {
            // The frame was already begun and it was the input step that ran short, so beginning
            // it again is left out.
            if (byte(cp::kSyncHold) == sync_hold::kInput) {
                set_state(parse::kCodecInput);
                continue;
            }
            // Decides whether the frame has to be begun. A held begin is retried, and its hold is
            // dropped while the primed mark stays. A primed codec without that hold loses its mark
            // and begins anew. If neither applies and a frame was begun before, the begin is
            // skipped and the input step follows.
            if (byte(cp::kCodecPrimed) == 1) {
                if (byte(cp::kSyncHold) == sync_hold::kBegin)
                    set_byte(cp::kSyncHold, sync_hold::kNone);
                else
                    set_byte(cp::kCodecPrimed, 0);
            } else if (byte(cp::kSyncHold) == sync_hold::kBegin) {
                set_byte(cp::kSyncHold, sync_hold::kNone);
            } else if (byte(cp::kFrameBegun) != 0) {
                set_state(parse::kCodecInput);
                continue;
            }
            set_byte(cp::kFrameBegun, 1);
            const uint32_t r = codec_call(sub_00152540, 0x0015059C, {});
            // The state stays at kBeginFrame, so the hold makes the next re-synchronisation repeat
            // this call. With no packets left there is nothing to retry with.
            if (r == codec_status::kTooFewBits) {
                if (!more_packets(parser)) return answer(resync::kEndOfData);
                set_byte(cp::kSyncHold, sync_hold::kBegin);
                return answer(resync::kReady);
            }
            // Out of sequence is let through to the input step, which has its own handling for it.
            if (negative(r) && r != codec_status::kOutOfSequence) return answer(resync::kCodecFailed);
            set_state(parse::kCodecInput);
        } else if (state == parse::kCodecInput) {
            // This is the retry after the input step ran short. The state is set to kBeginFrame
            // before the call, so a plain success leaves the next re-synchronisation to start
            // there.
            if (byte(cp::kSyncHold) == sync_hold::kInput) {
                set_byte(cp::kSyncHold, sync_hold::kNone);
                set_state(parse::kBeginFrame);
            }
            const uint32_t mark = g_esp, count = vavodo_locals(4, 4);
            wr32(count, 0);
            const uint32_t r = codec_call(sub_0015271A, 0x0015059D, {count});
            // Released before the result is looked at, because nearly every branch below returns
            // or starts a new pass.
            vavodo_locals_release(mark);
            // The codec still holds output from before. After sub_0015250C it is marked as primed,
            // and the next pass goes to the packet state machine for another payload.
            if (r == codec_status::kOutputPending) {
                codec_call(sub_0015250C, 0x0015059E, {});
                set_byte(cp::kCodecPrimed, 1);
                set_state(parse::kNextPayload);
                continue;
            }
            // The primed mark makes the next re-synchronisation begin a frame anew even though
            // kFrameBegun is set.
            if (r == codec_status::kOutOfSequence || r == codec_status::kFramesUsedUp) {
                set_byte(cp::kCodecPrimed, 1);
                set_state(parse::kBeginFrame);
                return answer(resync::kReady);
            }
            if (r == codec_status::kTooFewBits) {
                if (!more_packets(parser)) return answer(resync::kEndOfData);
                set_byte(cp::kSyncHold, sync_hold::kInput);
                return answer(resync::kReady);
            }
            if (r == 0) return answer(resync::kReady);
            if (r == 5) return answer(resync::kEndOfData);
            // A codec error here is not reported: the cell is passed to sub_001521C8 and the
            // answer is ready. If the codec keeps failing without frames, the empty step limit in
            // sub_0014F9B5 ends the request.
            if (negative(r)) vavodo_call_args(sub_001521C8, 0x0015059F, {rd32(parser + cp::kCodecCell)});
            set_state(parse::kBeginFrame);
            return answer(resync::kReady);
        } else {
            // A zero result means the machine may have changed the state, so the loop looks at it
            // again. Other results go to the caller unchanged.
            const uint32_t r = run_packet_machine(parser, 0x001505A0);
            if (r != 0) return answer(r);
        }
    }
    VAVODO_LOG_ONCE("[DECODER] re-synchronisation found no frame in %u passes\n", kResyncLimit);
    answer(resync::kCodecFailed);
}

// (parser, destination, second destination or 0, frames): eax the frames
// produced; pops 16. Two destinations apart take one channel each.
void sub_00150718() {
    const uint32_t parser = vavodo_arg(0), dest = vavodo_arg(1), dest2 = vavodo_arg(2), n = vavodo_arg(3);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(16);
    };
    // An answer of 0 frames looks like a short step to the caller, which then asks for a
    // re-synchronisation.
    if (parser == 0 || rd32(parser + cp::kCodecCell) == 0 || dest == 0) return answer(0);
    const uint32_t decoder = frame_decoder_of(parser);
    if (decoder == 0) return answer(0);
    const uint32_t C = rd32(parser + cp::kFormatChannels), bytes = n * C * 2;
    // A second destination two bytes behind the first is simply the second channel of an
    // interleaved buffer, so no split is needed. The same goes for a single channel.
    const bool interleaved = dest2 == 0 || dest2 == dest + 2 || C == 1;
    const uint32_t mark = g_esp, count = vavodo_locals(4, 4);
    wr32(count, 0);
    // The codec reads the wanted frames from this 16-bit word and writes back the number made. For
    // a split, half is asked because the first destination holds both channels for a while: with n
    // at 1000, 500 stereo frames fill 2000 bytes, the room of 1000 single samples.
    wr16(count, static_cast<uint16_t>(interleaved ? n : (n / 2) & 0x7FFF));
    vavodo_call_args(sub_001528B2, interleaved ? 0x00150719 : 0x0015071A, {decoder, count, dest, bytes});
    const uint32_t got = rd16(count);
    if (!interleaved && g_eax == 0)
        for (uint32_t i = 0; i < got; i++) {
            // Frame i is read at 4 * i and its first sample is written at 2 * i. Going upward, the
            // writes to the first destination stay behind the frames still to be read, so it can
            // be packed in place.
            wr16(dest + 2 * i, rd16(dest + 4 * i));
            wr16(dest2 + 2 * i, rd16(dest + 4 * i + 2));
        }
    vavodo_locals_release(mark);
    // Counts the frames over the whole life of the record; a re-synchronisation doesn't reset it.
    wr32(parser + cp::kFramesOut, rd32(parser + cp::kFramesOut) + got);
    answer(got);
}
