// The packet and payload headers of the container's data packets: the
// packet's correction byte, length kinds, properties and fixed fields, then
// each payload's stream, object, replicated data and length. A fetch that
// comes back short is "data missing" (3), the variable-width fields too.
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace cp = container_parser;

namespace {

// Parses a packet in two stages that share the parser record. The first routine reads the packet
// header, records the field widths the payloads will use and leaves `kPacketOffset` at the first
// payload. The second then runs once per payload and moves that offset past it, so the header
// routine must have succeeded first. Offsets count from `kReadPos`, which neither routine moves. A
// short fetch in the payload routine leaves `kPacketOffset` alone, so the same payload can be read
// again.
const uint32_t kFieldWidths[4] = {0, 1, 2, 4};

uint32_t fetch(uint32_t parser, uint32_t offset, uint32_t count, uint32_t return_address) {
    return window_fetch(parser, rd32(parser + cp::kPayloadSource), rd32(parser + cp::kReadPos) + offset, count,
                        return_address);
}

// A little-endian field of 0, 1, 2 or 4 bytes at a packet offset; false when short.
bool read_field(uint32_t parser, uint32_t offset, uint32_t width, uint32_t return_address, uint32_t& value) {
    // An absent field succeeds without a fetch and leaves `value` as the caller set it.
    if (width == 0) return true;
    const uint32_t at = fetch(parser, offset, width, return_address);
    if (at == 0) return false;
    value = width == 1 ? rd8(at) : width == 2 ? rd16(at) : rd32(at);
    return true;
}

// The pop count differs by routine: the header routine leaves its argument to the caller, the
// payload routine removes 4 bytes.
void answer(uint32_t result, uint32_t pops) {
    g_eax = result;
    vavodo_ret(pops);
}

}  // namespace

// (parser), caller removes it: eax 0, 1 (unsupported packet), 2 or 3.
void sub_00151A20() {
    const uint32_t parser = vavodo_arg(0);
    if (parser == 0) return answer(2, 0);
    uint32_t at = fetch(parser, 0, 1, 0x00151A21);
    if (at == 0) return answer(3, 0);
    uint8_t kinds = rd8(at);
    wr32(parser + cp::kOpaquePacket, 0);
    wr32(parser + cp::kPacketOffset, 0);
    wr8(parser + cp::kCorrectionLength, 0);
    wr32(parser + cp::kCorrectionPresent, kinds >> 7);
    if ((kinds & 0x80) != 0) {
        // An opaque packet also answers 0, but nothing after this byte is parsed, so a caller has
        // to look at `kOpaquePacket` before using the other fields.
        if ((kinds & 0x10) != 0) {
            wr32(parser + cp::kOpaquePacket, 1);
            return answer(0, 0);
        }
        // Together with the low-nibble test below, this accepts only 0x82 among the correction
        // bytes that are not opaque.
        if ((kinds & 0x60) != 0) return answer(1, 0);
        wr8(parser + cp::kCorrectionLength, kinds & 0x0F);
        if ((kinds & 0x0F) != 2) return answer(1, 0);
        // Skips the correction byte and its two data bytes; the byte that follows takes over the
        // role of `kinds`.
        wr32(parser + cp::kPacketOffset, 3);
        if ((at = fetch(parser, 3, 1, 0x00151A22)) == 0) return answer(3, 0);
        kinds = rd8(at);
    }
    uint32_t offset = rd32(parser + cp::kPacketOffset);
    wr32(parser + cp::kFlagsOffset, offset);
    // For example 0x49 gives length kind 2, padding kind 1, sequence kind 0 and multiple payloads:
    // a two-byte length, one byte of padding length and no sequence.
    const uint8_t length_kind = (kinds >> 5) & 3, padding_kind = (kinds >> 3) & 3, sequence_kind = (kinds >> 1) & 3;
    wr8(parser + cp::kLengthKind, length_kind);
    // This bit is the low bit of the length kind, so kinds 1 and 3 are refused and the packet
    // length is either absent or two bytes.
    if ((kinds & 0x20) != 0) return answer(1, 0);
    wr8(parser + cp::kPaddingKind, padding_kind);
    if (padding_kind == 3) return answer(1, 0);
    wr8(parser + cp::kSequenceKind, sequence_kind);
    wr32(parser + cp::kMultiplePayloads, kinds & 1);
    offset += 1;
    wr32(parser + cp::kPacketOffset, offset);
    if ((at = fetch(parser, offset, 1, 0x00151A23)) == 0) return answer(3, 0);
    const uint8_t property = rd8(at);
    // These defaults are what the general path below would derive for 0x5D, whose middle bits give
    // g = 3.
    wr8(parser + cp::kOffsetWidth, 4);
    wr8(parser + cp::kOffsetKind, 3);
    if (property != 0x5D) {
        if ((property >> 6) != 1 || ((property >> 4) & 3) != 1) return answer(1, 0);
        const uint8_t g = (property >> 2) & 3;
        if (g == 0) return answer(1, 0);
        wr8(parser + cp::kOffsetKind, g);
        // Kinds 1 and 2 equal their width in bytes, while kind 3 means 4 and keeps the default.
        // Thus 0x59 gives g = 2 and a two-byte offset.
        if (g != 3) wr8(parser + cp::kOffsetWidth, g);
        if ((property & 3) != 1) return answer(1, 0);
    }
    offset += 1;
    struct Field {
        uint32_t at_field, value_field, width, site;
    };
    // The array order is the order in the packet, since each field starts where the one before
    // ended. With 0x49 and no correction data, the length is at 2, the empty sequence at 4 and the
    // padding length at 4, ending at 5.
    const Field fields[] = {
        {cp::kLengthFieldOffset, cp::kPacketLength, kFieldWidths[length_kind], 0x00151A24},
        {cp::kSequenceOffset, cp::kSequence, kFieldWidths[sequence_kind], 0x00151A25},
        {cp::kPaddingOffset, cp::kPaddingLength, kFieldWidths[padding_kind], 0x00151A26},
    };
    for (const Field& f : fields) {
        wr32(parser + cp::kPacketOffset, offset);
        wr32(parser + f.at_field, offset);
        // Starts from the stored value because a field of width 0 is not read and then keeps what
        // the record held.
        uint32_t value = rd32(parser + f.value_field);
        if (!read_field(parser, offset, f.width, f.site, value)) return answer(3, 0);
        wr32(parser + f.value_field, value);
        offset += f.width;
    }
    wr32(parser + cp::kPacketOffset, offset);
    if ((at = fetch(parser, offset, 6, 0x00151A27)) == 0) return answer(3, 0);
    wr32(parser + cp::kPacketTime, rd32(at));
    wr16(parser + cp::kPacketDuration, rd16(at + 4));
    wr32(parser + cp::kPayloadFlagsOffset, 0);
    wr8(parser + cp::kPayloadLengthKind, 0);
    // A packet with a single payload returns with this 0, and the payload routine relies on it
    // when it adds the width of the length field to the span.
    wr8(parser + cp::kPayloadLengthWidth, 0);
    offset += 6;
    wr32(parser + cp::kPacketOffset, offset);
    wr32(parser + cp::kPayloadCount, 1);
    if ((kinds & 1) == 0) return answer(0, 0);
    if ((at = fetch(parser, offset, 1, 0x00151A28)) == 0) return answer(3, 0);
    const uint8_t flags = rd8(at);
    wr32(parser + cp::kPayloadFlagsOffset, offset);
    const uint8_t payload_kind = flags >> 6;
    wr8(parser + cp::kPayloadLengthKind, payload_kind);
    // The two accepted kinds equal their widths in bytes, which is why the kind is stored as the
    // width below.
    if (payload_kind != 1 && payload_kind != 2) return answer(1, 0);
    wr8(parser + cp::kPayloadLengthWidth, payload_kind);
    wr32(parser + cp::kPayloadCount, flags & 0x3F);
    // At least one payload is required; the payload routine subtracts 1 from this unsigned count.
    if ((flags & 0x3F) == 0) return answer(1, 0);
    wr32(parser + cp::kPacketOffset, offset + 1);
    answer(0, 0);
}

// (parser): eax 0, 2, 3 or 6 (the payload runs past its packet); pops 4.
void sub_00151E28() {
    const uint32_t parser = vavodo_arg(0);
    if (parser == 0) return answer(2, 4);
    uint16_t sub_lengths = 0;
    const uint32_t offset = rd32(parser + cp::kPacketOffset);
    uint32_t at = fetch(parser, offset, 2, 0x00151E29);
    if (at == 0) return answer(3, 4);
    wr16(parser + cp::kPayloadStart, static_cast<uint16_t>(offset));
    wr8(parser + cp::kPayloadStream, rd8(at) & 3);
    wr8(parser + cp::kPayloadObject, rd8(at + 1));
    // The width places the fields that follow and the kind selects how many bytes are read, so the
    // two must agree as the header routine set them.
    const uint32_t width = rd8(parser + cp::kOffsetWidth);
    uint32_t object_offset = 0;
    if (!read_field(parser, offset + 2, kFieldWidths[rd8(parser + cp::kOffsetKind) & 3], 0x00151E2A, object_offset))
        return answer(3, 4);
    wr32(parser + cp::kPayloadObjectOffset, object_offset);
    uint32_t replicated = 0;
    if (!read_field(parser, offset + 2 + width, 1, 0x00151E2B, replicated)) return answer(3, 4);
    // All ones stays as the time when the replicated data is neither 1 byte nor at least 8 bytes
    // long.
    wr32(parser + cp::kPayloadTime, 0xFFFFFFFFu);
    wr8(parser + cp::kReplicatedLength, static_cast<uint8_t>(replicated));
    const bool multiple = rd32(parser + cp::kMultiplePayloads) != 0;
    if (replicated == 1) {
        wr32(parser + cp::kPayloadObjectSize, 0);
        // With one replicated byte the object offset field carries the time instead, so the value
        // moves there and the offset becomes 0.
        wr32(parser + cp::kPayloadTime, object_offset);
        wr32(parser + cp::kPayloadObjectOffset, 0);
        wr8(parser + cp::kPayloadCompressed, 1);
        if ((at = fetch(parser, offset + 3 + width, 3, 0x00151E2C)) == 0) return answer(3, 4);
        if (rd8(at) != 0 && multiple) sub_lengths = rd16(at + 1);
    } else if (replicated >= 8) {
        // Only the first eight bytes are used; longer replicated data is skipped because its full
        // length goes into `header`.
        if ((at = fetch(parser, offset + 3 + width, 8, 0x00151E2D)) == 0) return answer(3, 4);
        wr32(parser + cp::kPayloadObjectSize, rd32(at));
        wr32(parser + cp::kPayloadTime, rd32(at + 4));
        wr8(parser + cp::kPayloadCompressed, 0);
    }
    // The 3 covers the stream, object and replicated length bytes. A four-byte offset and 8
    // replicated bytes make 15.
    const uint16_t header = static_cast<uint16_t>(width + replicated + 3);
    wr16(parser + cp::kPayloadSpan, header);
    const uint32_t length_width = rd8(parser + cp::kPayloadLengthWidth);
    uint32_t length = 0;
    if (multiple) {
        if (!read_field(parser, offset + header, length_width > 2 ? 4 : length_width, 0x00151E2E, length))
            return answer(3, 4);
    } else {
        // A single payload has no length field and takes what the packet has left. With a length
        // of 3200, offset 11, header 15 and padding 4, that is 3170.
        const uint32_t packet_length = rd32(parser + cp::kPacketLength);
        length = (packet_length != 0 ? packet_length : rd32(parser + cp::kPacketSize)) -
                 (header + rd32(parser + cp::kPaddingLength) + offset);
    }
    if (sub_lengths == 0) sub_lengths = static_cast<uint16_t>(length);
    wr16(parser + cp::kPayloadDataLength, static_cast<uint16_t>(length));
    // Replaces the header-only span stored above. A header of 15, 1000 data bytes and a two-byte
    // length field make 1017.
    const uint16_t span = static_cast<uint16_t>(header + length + length_width);
    wr16(parser + cp::kPayloadSpan, span);
    wr16(parser + cp::kPayloadBytes, sub_lengths);
    const uint32_t next = offset + span;
    // Stored before the bounds checks, so the offset has moved even when the answer is 6.
    wr32(parser + cp::kPacketOffset, next);
    const uint32_t packet_size = rd32(parser + cp::kPacketSize);
    if (next > packet_size) return answer(6, 4);
    // Ending exactly at the packet's end is valid only for the last payload: with a count of 2,
    // index 0 answers 6 and index 1 answers 0.
    if (next == packet_size && rd32(parser + cp::kPayloadIndex) < rd32(parser + cp::kPayloadCount) - 1)
        return answer(6, 4);
    answer(0, 4);
}
