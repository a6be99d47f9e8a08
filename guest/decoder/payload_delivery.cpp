// Payload delivery: the packet state machine that walks the data packets and
// their payloads, and the fetch routine that hands the codec the audio
// stream's payload data block by block, at most 128 bytes a call. A payload
// whose length is not a whole number of blocks ends with a partial block.
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace cp = container_parser;

namespace {

namespace state {
// kDelivering has no case in the packet machine: it marks a payload handed over, and running the
// machine in that state gives 17. The fetch routine therefore writes kSkipPayload before it runs
// the machine again.
const uint32_t kNextPacket = 3, kNextPayload = 4, kPlainFound = 5, kDelivering = 6, kSkipPayload = 8,
               kGroupedFound = 9;
}
namespace machine {
const uint32_t kFound = 0, kBadPacket = 4, kNoMorePackets = 6, kUnknownState = 17, kNotInRing = 18;
}
namespace sub {
// Steps through one grouped payload: kFirst, then kDelivering and kNext in turn for each
// sub-payload, then kDone. kIdle means that no grouped payload is open.
const uint8_t kIdle = 0, kFirst = 1, kDelivering = 2, kNext = 3, kDone = 4;
}
const uint32_t kChunk = 128;
const uint32_t kBadArgument = 0x80070057;

uint32_t smaller(uint32_t a, uint32_t b) { return a < b ? a : b; }

}  // namespace

// esi parser (kept): eax 0 (a payload found), 4, 6, 17 or 18 (the next packet not in the ring yet).
void sub_0014FF72() {
    const uint32_t parser = g_esi;
    // Reads guest memory afresh at each use, so values the called parsers have just written are
    // seen.
    auto field = [&](uint32_t f) { return rd32(parser + f); };
    for (;;) {
        switch (field(cp::kParseState)) {
        case state::kNextPacket: {
            // Packets step by their size: a header that gave none (no packet
            // layout, or a size of 0) would keep the walk on its first packet.
            if (field(cp::kPacketSize) == 0) {
                VAVODO_LOG_ONCE("[DECODER] no packet size: no packets read\n");
                g_eax = machine::kNoMorePackets;
                vavodo_ret();
                return;
            }
            // A packet that starts exactly at the last position is still read; only one beyond it
            // ends the walk.
            if (field(cp::kNextPacketPos) > field(cp::kLastPacketPos)) {
                g_eax = machine::kNoMorePackets;
                vavodo_ret();
                return;
            }
            // A packet ending past the 32-bit positions would bring the walk
            // back to the file's start, for ever.
            if (uint64_t{field(cp::kNextPacketPos)} + field(cp::kPacketSize) > 0xFFFFFFFFu) {
                VAVODO_LOG_ONCE("[DECODER] packet at %u runs past the 32-bit positions\n", field(cp::kNextPacketPos));
                g_eax = machine::kNoMorePackets;
                vavodo_ret();
                return;
            }
            wr32(parser + cp::kReadPos, field(cp::kNextPacketPos));
            // The next position moves on before the header is parsed, so after a bad packet a
            // later call goes on with the packet behind it.
            wr32(parser + cp::kNextPacketPos, field(cp::kNextPacketPos) + field(cp::kPacketSize));
            vavodo_call_cdecl(sub_00151A20, 0x0014FF73, {parser});
            // With the packet not in the ring, the next position goes back to the read position.
            // The state is still kNextPacket, so a later call tries the same packet again.
            if (g_eax == 3) {
                wr32(parser + cp::kNextPacketPos, field(cp::kReadPos));
                g_eax = machine::kNotInRing;
                vavodo_ret();
                return;
            }
            if (g_eax != 0) {
                g_eax = machine::kBadPacket;
                vavodo_ret();
                return;
            }
            // When both fields are set the state stays kNextPacket, and the loop passes over this
            // packet without looking at its payloads.
            if (field(cp::kCorrectionPresent) == 0 || field(cp::kOpaquePacket) == 0) {
                wr32(parser + cp::kParseState, state::kNextPayload);
                wr32(parser + cp::kPayloadIndex, 0);
            }
            break;
        }
        case state::kNextPayload:
            if (field(cp::kPayloadIndex) >= field(cp::kPayloadCount)) {
                wr32(parser + cp::kParseState, state::kNextPacket);
                break;
            }
            vavodo_call_args(sub_00151E28, 0x0014FF74, {parser});
            // A payload whose header does not parse is stepped over by its index; the rest of the
            // packet is still tried.
            if (g_eax != 0) {
                wr32(parser + cp::kParseState, state::kSkipPayload);
                break;
            }
            // The data lies at the end of the payload's span, so its offset is start plus span
            // less data length, kept to 16 bits. A start of 20, a span of 110 and 100 data bytes
            // give 30.
            wr16(parser + cp::kPayloadDataOffset,
                 static_cast<uint16_t>(rd16(parser + cp::kPayloadSpan) + rd16(parser + cp::kPayloadStart) -
                                       rd16(parser + cp::kPayloadDataLength)));
            // A replicated length of exactly 1 selects the grouped form, whose data is a run of
            // sub-payloads, each led by a length byte. The flag written here picks the branch the
            // fetch routine takes.
            if (rd8(parser + cp::kReplicatedLength) == 1) {
                wr32(parser + cp::kParseState, state::kGroupedFound);
                wr8(parser + cp::kPayloadCompressed, 1);
            } else {
                wr32(parser + cp::kParseState, state::kPlainFound);
                wr8(parser + cp::kPayloadCompressed, 0);
            }
            break;
        case state::kPlainFound:
        case state::kGroupedFound: {
            const bool grouped = field(cp::kParseState) == state::kGroupedFound;
            // Payloads of other streams are skipped here, after the compressed flag was written
            // but before any delivery field changes.
            if (rd16(parser + cp::kStreamNumber) != rd8(parser + cp::kPayloadStream)) {
                wr32(parser + cp::kParseState, state::kSkipPayload);
                break;
            }
            wr32(parser + cp::kPayloadPos, field(cp::kReadPos) + rd16(parser + cp::kPayloadDataOffset));
            const uint32_t align = field(cp::kFormatBlockAlign);
            // For a grouped payload this is only a starting value: the fetch routine replaces it
            // once it has read the first length byte.
            uint32_t first = align;
            if (grouped) {
                wr16(parser + cp::kSubOffset, 0);
                wr8(parser + cp::kSubState, sub::kFirst);
            } else {
                const uint32_t length = rd16(parser + cp::kPayloadDataLength);
                // The first block is cut off here and the rest stays in kPayloadLeft. With an
                // alignment of 744 and 2000 bytes, the first block is 744 and 1256 are left, which
                // later give blocks of 744 and 512.
                first = smaller(align, length);
                wr32(parser + cp::kPayloadLeft, length - first);
            }
            wr32(parser + cp::kBlockStart, 1);
            wr32(parser + cp::kBlockLeft, first);
            wr32(parser + cp::kParseState, state::kDelivering);
            g_eax = machine::kFound;
            vavodo_ret();
            return;
        }
        case state::kSkipPayload:
            wr32(parser + cp::kPayloadIndex, field(cp::kPayloadIndex) + 1);
            wr32(parser + cp::kParseState, state::kNextPayload);
            break;
        default:
            g_eax = machine::kUnknownState;
            vavodo_ret();
            return;
        }
    }
}

// (data pointer word, byte count word, parser, 128-byte buffer): eax 0, 3
// (a block starts, or no more data with a count of 0) or 0x80070057; pops 16.
void sub_001507DF() {
    const uint32_t data = vavodo_arg(0), count = vavodo_arg(1), parser = vavodo_arg(2), buffer = vavodo_arg(3);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(16);
    };
    if (parser == 0 || data == 0 || count == 0) {
        if (data != 0) wr32(data, 0);
        if (count != 0) wr32(count, 0);
        return answer(kBadArgument);
    }
    // Cleared before any work, so a return that delivers nothing reports a null pointer and a
    // count of 0.
    wr32(data, 0);
    wr32(count, 0);
    const uint32_t align = rd32(parser + cp::kFormatBlockAlign);
    // Cuts the next block from a remaining length, held in 16 bits for a sub-payload and 32 for a
    // plain payload, and marks it as starting. An alignment of 100 and 255 bytes left give blocks
    // of 100, 100 and 55.
    auto next_block = [&](uint32_t left_field, bool sixteen) {
        const uint32_t left = sixteen ? rd16(parser + left_field) : rd32(parser + left_field);
        const uint32_t block = smaller(align, left);
        if (sixteen)
            wr16(parser + left_field, static_cast<uint16_t>(left - block));
        else
            wr32(parser + left_field, left - block);
        wr32(parser + cp::kBlockLeft, block);
        wr32(parser + cp::kBlockStart, 1);
    };
    // Bounds the turns spent without delivering: an empty sub-payload, for one, uses turns but
    // yields no bytes.
    for (uint32_t guard = 0; guard < 0x10000; guard++) {
        bool deliver = false;
        if (rd8(parser + cp::kPayloadCompressed) == 1) {
            const uint8_t step = rd8(parser + cp::kSubState);
            if (step == sub::kFirst || step == sub::kNext) {
                // kSubOffset counts the length bytes as well as the data, so reaching
                // kPayloadBytes means the whole group is used up.
                if (step == sub::kNext && rd16(parser + cp::kSubOffset) >= rd16(parser + cp::kPayloadBytes)) {
                    wr8(parser + cp::kSubState, sub::kDone);
                    continue;
                }
                const uint32_t pos = rd32(parser + cp::kPayloadPos);
                // Nothing has been changed yet, so when the byte is missing the next call comes
                // back to the same position and step.
                const uint32_t at = window_fetch(parser, rd32(parser + cp::kPayloadSource), pos, 1, 0x001507E0);
                if (at == 0) return answer(0);  // the length byte is not in the ring yet
                const uint8_t length = rd8(at);
                wr32(parser + cp::kPayloadPos, pos + 1);
                wr8(parser + cp::kSubLength, length);
                wr16(parser + cp::kSubLeft, length);
                next_block(cp::kSubLeft, true);
                // Adds this sub-payload and its length byte to the offset. In a group of 30 bytes,
                // a first length of 9 gives 10, and a second of 19 gives 10 + 19 + 1 = 30, which
                // ends the group. A first length equal to the total is stored without the extra 1
                // and ends it too.
                const uint16_t consumed = rd16(parser + cp::kSubOffset), total = rd16(parser + cp::kPayloadBytes);
                if (step == sub::kFirst) {
                    if (length < total) wr16(parser + cp::kSubOffset, static_cast<uint16_t>(length + 1));
                    else if (length == total) wr16(parser + cp::kSubOffset, length);
                } else {
                    wr16(parser + cp::kSubOffset, static_cast<uint16_t>(consumed + length + 1));
                }
                wr8(parser + cp::kSubState, sub::kDelivering);
                continue;
            }
            if (step == sub::kDelivering) {
                // A used-up block is followed by the next one of the same sub-payload, or, when
                // that is empty too, by the next length byte.
                if (rd32(parser + cp::kBlockLeft) == 0) {
                    if (rd16(parser + cp::kSubLeft) == 0) {
                        wr8(parser + cp::kSubState, sub::kNext);
                        continue;
                    }
                    next_block(cp::kSubLeft, true);
                }
                deliver = true;
            } else if (step == sub::kDone) {
                // The group is finished. The sub state goes to kIdle first, so that kFirst after
                // the machine has run can only come from a newly found grouped payload.
                const uint32_t kept = rd32(parser + cp::kParseState);
                wr8(parser + cp::kSubState, sub::kIdle);
                wr32(parser + cp::kPayloadLeft, 0);
                wr8(parser + cp::kPayloadCompressed, 0);
                wr32(parser + cp::kParseState, state::kSkipPayload);
                const uint32_t r = run_packet_machine(parser, 0x001507E1);
                if (r == machine::kNotInRing) return answer(0);
                // Put back after every result but kNotInRing, for which the state stays where the
                // machine stopped.
                wr32(parser + cp::kParseState, kept);
                if (r != 0) return answer(3);
                // Still idle after a success means a plain payload was found. This call ends with
                // a count of 0, and the block the machine set up is left for the next call.
                if (rd8(parser + cp::kSubState) == sub::kIdle) return answer(3);
                continue;
            } else {
                return answer(3);
            }
        } else {
            // Plain data is taken in order: the rest of the current block, then the next block of
            // this payload, then the stream's next payload.
            if (rd32(parser + cp::kBlockLeft) != 0) {
                deliver = true;
            } else if (rd32(parser + cp::kPayloadLeft) != 0) {
                next_block(cp::kPayloadLeft, false);
                deliver = true;
            } else {
                const uint32_t kept = rd32(parser + cp::kParseState);
                wr32(parser + cp::kParseState, state::kSkipPayload);
                const uint32_t r = run_packet_machine(parser, 0x001507E2);
                if (r == machine::kNotInRing) return answer(0);
                wr32(parser + cp::kParseState, kept);
                // For a grouped payload no length byte has been read yet, so it must go through
                // the compressed branch before anything is delivered.
                if (rd8(parser + cp::kPayloadCompressed) == 1) continue;
                if (r != 0) return answer(3);
                // The machine has already set the position and first block of the plain payload,
                // so its data goes out in this same call.
                deliver = true;
            }
        }
        if (deliver) {
            const uint32_t left = rd32(parser + cp::kBlockLeft);
            const uint32_t want = left <= 127 ? left : kChunk;
            const uint32_t mark = g_esp, pointer = vavodo_locals(4, 4);
            wr32(pointer, 0);
            vavodo_call_args(sub_0014FCC5, 0x001507E3,
                             {parser, rd32(parser + cp::kPayloadSource), rd32(parser + cp::kPayloadPos), want, pointer});
            // The count that came back is held to what was asked for, so the copy cannot run past
            // the 128-byte buffer.
            const uint32_t got = smaller(g_eax, want);
            // Read before the release, since the word lies in the guest stack space that is given
            // back on the next line.
            const uint32_t from = rd32(pointer);
            vavodo_locals_release(mark);
            for (uint32_t i = 0; i < got; i++) wr8(buffer + i, rd8(from + i));
            wr32(count, got);
            wr32(data, buffer);
            // Position and block advance by the bytes received, not those wanted, so a short read
            // resumes where it stopped.
            wr32(parser + cp::kPayloadPos, rd32(parser + cp::kPayloadPos) + got);
            wr32(parser + cp::kBlockLeft, left - got);
            // Only the first piece of a block answers 3. A block of 300 bytes, fully available,
            // goes out as 128, 128 and 44 with answers 3, 0 and 0.
            if (rd32(parser + cp::kBlockStart) == 0) return answer(0);
            wr32(parser + cp::kBlockStart, 0);
            return answer(3);
        }
    }
    VAVODO_LOG_ONCE("[DECODER] payload fetch found no data in 65536 steps\n");
    answer(3);
}
