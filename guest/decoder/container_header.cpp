// The container header walk: the header object's opening, then one reader
// per known object (packet layout, audio stream and its format, text
// lengths, tag table, attached data); everything else is skipped. Every
// read goes through the byte window; a short one is "data missing" (3).
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace cp = container_parser;

namespace {

// The image's sixteen-byte object identifiers.
const uint32_t kHeaderId = 0x0015A568, kPacketLayoutId = 0x0015A578, kStreamId = 0x0015A588,
               kStreamId2 = 0x0015A638, kTextLengthsId = 0x0015A598, kTagTableId = 0x0015A608,
               kAttachedId = 0x0015A628, kAudioStreamKind = 0x0015A5E8, kSpanCorrection9 = 0x0015A5D8,
               kSpanCorrection8 = 0x0015A5C8;

// An object header is a 16-byte identifier and an 8-byte size. The opening is the same 24 bytes
// for the header object itself plus 6 more, of which the last two are checked.
const uint32_t kObjectHeaderBytes = 24, kOpeningBytes = 30, kPacketAreaGap = 50, kFetchChunk = 128;

// Both arguments are guest addresses. Four 32-bit words are compared, so the bytes must match
// exactly and in order.
bool same_id(uint32_t at, uint32_t image_id) {
    for (uint32_t i = 0; i < 16; i += 4)
        if (rd32(at + i) != rd32(image_id + i)) return false;
    return true;
}

// Gives the address of the bytes inside the window, or 0 when they can't all be had. The read
// position stays where it is, so a reader must call advance() itself. A later fetch may move the
// window, so copy out what is needed beyond it.
uint32_t fetch(uint32_t parser, uint32_t pos, uint32_t count, uint32_t return_address) {
    return window_fetch(parser, rd32(parser + cp::kByteSource), pos, count, return_address);
}

// `count` bytes from `pos` in fetches of at most 128; byte i goes to
// `put(i, value)`. False at a short fetch.
template <class Put>
bool read_chunked(uint32_t parser, uint32_t pos, uint32_t count, uint32_t return_address, Put put) {
    // With a count of 0 nothing is fetched and the result is true. A count of 300 is fetched as
    // 128, 128 and 44 bytes. Bytes delivered before a short fetch have already gone to `put`.
    for (uint32_t done = 0; done < count;) {
        const uint32_t chunk = count - done < kFetchChunk ? count - done : kFetchChunk;
        const uint32_t at = fetch(parser, pos + done, chunk, return_address);
        if (at == 0) return false;
        for (uint32_t i = 0; i < chunk; i++) put(done + i, rd8(at + i));
        done += chunk;
    }
    return true;
}

// The addition wraps at 32 bits. The walk checks each object's end against that limit before a
// reader may advance over its body.
void advance(uint32_t parser, uint32_t by) { wr32(parser + cp::kReadPos, rd32(parser + cp::kReadPos) + by); }

// Ends the guest call by setting the result and popping the arguments, so the caller must return
// straight after it. `pops` is the byte size of the arguments: 8 for two, 12 for three.
void answer(uint32_t result, uint32_t pops) {
    g_eax = result;
    vavodo_ret(pops);
}

}  // namespace

// (parser, tag flag): eax 0 or the first reader's nonzero code; pops 8.
void sub_001518B7() {
    // The flag decides here whether a tag table is read or skipped. It is also handed to the
    // packet layout and stream readers, which don't look at it.
    const uint32_t parser = vavodo_arg(0), tags = vavodo_arg(1);
    if (parser == 0) return answer(2, 8);
    // Position and text fields start at zero because a header need not hold a text lengths object.
    // A text position of 0 is how sub_0015033D later knows there are no texts.
    wr32(parser + cp::kReadPos, 0);
    wr32(parser + cp::kTextPos, 0);
    for (uint32_t k = 0; k < 5; k++) wr16(parser + cp::kTextLengths + 2 * k, 0);
    // The opening has to be read first: it leaves the read position on the first object and puts
    // the header object's size in kDataStart, which the next lines build on.
    vavodo_call_args(sub_00150D48, 0x001518B8, {parser, 0});
    if (g_eax != 0) return answer(g_eax, 8);
    // kDataStart holds the header object's size up to here and becomes the position of the first
    // packet. With a size of 1000 both it and kHeaderEnd are 1050. The walk's bound thus lies 50
    // bytes past the header object, so the object starting at 1000 is walked as well, and skipping
    // it by its size carries the position beyond the bound.
    wr32(parser + cp::kDataStart, rd32(parser + cp::kDataStart) + kPacketAreaGap);
    wr32(parser + cp::kHeaderEnd, rd32(parser + cp::kDataStart));
    // The identifier and size sit on the guest stack because sub_00150C91 writes them through
    // guest addresses. From here on, errors leave the loop with break rather than return, so that
    // the stack mark is restored below.
    const uint32_t mark = g_esp, id = vavodo_locals(16, 4), size = vavodo_locals(8, 4);
    uint32_t result = 0;
    while (rd32(parser + cp::kReadPos) < rd32(parser + cp::kHeaderEnd)) {
        // Taken before the object header is read, so start plus the object's size is the position
        // where the next object begins.
        const uint32_t start = rd32(parser + cp::kReadPos);
        vavodo_call_args(sub_00150C91, 0x001518B9, {parser, id, size});
        if ((result = g_eax) != 0) break;
        // The size counts the 24 header bytes too. A smaller value would make the readers'
        // subtraction wrap to a huge body. For the upper limit, a start of 1000 and a size of
        // 0xFFFFFF00 add up to 0x1000002E8, which is why the sum is made in 64 bits.
        const uint32_t bytes = rd32(size);
        // An object past the 32-bit positions would carry the read position
        // back to the header's start, and the walk would never end.
        if (bytes < kObjectHeaderBytes || uint64_t{start} + bytes > 0xFFFFFFFFu) {
            VAVODO_LOG_ONCE("[DECODER] container object of %u bytes: header walk ends\n", bytes);
            result = 3;
            break;
        }
        // Each reader gets the full object size with the read position on the body. When it
        // answers 0 it must have advanced by exactly the body, since the next pass takes that
        // position for an object header.
        if (same_id(id, kPacketLayoutId)) {
            vavodo_call_args(sub_00150E39, 0x001518BA, {parser, bytes, tags});
        } else if (same_id(id, kStreamId) || same_id(id, kStreamId2)) {
            vavodo_call_args(sub_00150EF2, 0x001518BB, {parser, bytes, tags});
        } else if (same_id(id, kTextLengthsId)) {
            vavodo_call_args(sub_001513EF, 0x001518BC, {parser, bytes});
        } else if (tags != 0 && same_id(id, kTagTableId)) {
            // With the flag at 0 a tag table matches no branch and is skipped like an unknown
            // object.
            vavodo_call_args(sub_0015148F, 0x001518BD, {parser, bytes});
        } else if (same_id(id, kAttachedId)) {
            vavodo_call_args(sub_001517DE, 0x001518BE, {parser, bytes});
        } else {
            // The 24 header bytes were already passed by sub_00150C91, so just the body remains.
            // The zero in g_eax lets the skip share the result test below with the readers.
            advance(parser, bytes - kObjectHeaderBytes);
            g_eax = 0;
        }
        if ((result = g_eax) != 0) break;
    }
    vavodo_locals_release(mark);
    answer(result, 8);
}

// (parser, unread word): eax 0, 2, 3 or 4 (not a container of this kind); pops 8.
void sub_00150D48() {
    const uint32_t parser = vavodo_arg(0);
    if (parser == 0) return answer(2, 8);
    // The identifier lies at 0, the size at 16, and the bytes at 28 and 29 must be 1 and 2. The
    // position moves before these are checked, so it stands at 30 even when the answer is 4.
    const uint32_t at = fetch(parser, rd32(parser + cp::kReadPos), kOpeningBytes, 0x00150D49);
    if (at == 0) return answer(3, 8);
    advance(parser, kOpeningBytes);
    if (!same_id(at, kHeaderId) || rd8(at + 28) != 1 || rd8(at + 29) != 2) return answer(4, 8);
    wr32(parser + cp::kDataStart, rd32(at + 16));
    answer(0, 8);
}

// (parser, identifier out, size out): eax 0, 2 or 3; pops 12.
void sub_00150C91() {
    const uint32_t parser = vavodo_arg(0), id = vavodo_arg(1), size = vavodo_arg(2);
    if (parser == 0) return answer(2, 12);
    const uint32_t at = fetch(parser, rd32(parser + cp::kReadPos), kObjectHeaderBytes, 0x00150C92);
    if (at == 0) return answer(3, 12);
    advance(parser, kObjectHeaderBytes);
    // The header is copied to the caller's locals because the readers' own fetches may move the
    // window. On a short fetch both outputs and the position stay untouched.
    for (uint32_t i = 0; i < 16; i += 4) wr32(id + i, rd32(at + i));
    wr32(size, rd32(at + 16));
    wr32(size + 4, rd32(at + 20));
    answer(0, 12);
}

// (parser, object size, unread flag): eax 0, 1 (sizes differ or no packets), 2 or 3; pops 12.
void sub_00150E39() {
    // The walk has refused sizes below 24, so this subtraction can't wrap when called from there.
    const uint32_t parser = vavodo_arg(0), body = vavodo_arg(1) - kObjectHeaderBytes;
    if (parser == 0) return answer(2, 12);
    if (body < 80) return answer(3, 12);
    const uint32_t at = fetch(parser, rd32(parser + cp::kReadPos), 80, 0x00150E3A);
    if (at == 0) return answer(3, 12);
    // The two packet sizes must agree because packets are later located by multiplication:
    // sub_00150B11 finds the last one from the count and this single size.
    if (rd32(at + 68) != rd32(at + 72)) return answer(1, 12);
    // The packet count takes two words, and the answer is 1 when both are zero.
    if (rd32(at + 32) == 0 && rd32(at + 36) == 0) return answer(1, 12);
    wr32(parser + cp::kPacketSize, rd32(at + 72));
    wr32(parser + cp::kPacketCount, rd32(at + 32));
    const uint32_t lead = rd32(at + 56);
    // The duration is a 64-bit count of 100 ns units, passed as low and high word. The
    // milliseconds come back in g_eax.
    vavodo_call_args(sub_00150BE5, 0x00150E3B, {rd32(at + 48), rd32(at + 52)});
    wr32(parser + cp::kDurationMs, g_eax);
    advance(parser, body);
    wr32(parser + cp::kLeadTime, lead);
    answer(0, 12);
}

// (parser, object size, unread flag): eax 0, 1 (unsupported format or
// correction), 2 or 3; pops 12. Other streams than audio are skipped.
void sub_00150EF2() {
    const uint32_t parser = vavodo_arg(0), body = vavodo_arg(1) - kObjectHeaderBytes;
    if (parser == 0) return answer(2, 12);
    if (body < 54) return answer(3, 12);
    // The body's start is kept and all fetches below are offsets from it. The read position moves
    // once, when the whole object has been dealt with.
    const uint32_t pos = rd32(parser + cp::kReadPos);
    const uint32_t at = fetch(parser, pos, 54, 0x00150EF3);
    if (at == 0) return answer(3, 12);
    // Other kinds leave the format fields alone, so a stream object without audio can't disturb an
    // audio format read earlier.
    if (!same_id(at, kAudioStreamKind)) {
        advance(parser, body);
        return answer(0, 12);
    }
    // The fixed part is read before later fetches may move the window.
    uint32_t correction_kind[4];
    for (uint32_t i = 0; i < 4; i++) correction_kind[i] = rd32(at + 16 + 4 * i);
    // These two lengths lay out the rest of the body: 54 fixed bytes, then the format, then the
    // correction data. The stream number is the low seven bits of the word at 48.
    const uint32_t format_bytes = rd32(at + 40), correction_bytes = rd32(at + 44);
    wr16(parser + cp::kStreamNumber, rd16(at + 48) & 0x7F);
    if (format_bytes != 0) {
        if (format_bytes + 54 > body) return answer(3, 12);
        const uint32_t f = fetch(parser, pos + 54, format_bytes, 0x00150EF4);
        if (f == 0) return answer(3, 12);
        const uint16_t code = rd16(f);
        // The two formats differ behind byte 18. Code 352 has a 16-bit block sample count there
        // and its options at 20, hence at least 22 bytes. Code 353 reads 32 bits at 18 and its
        // options at 22, and must have 28.
        if (code == 352) {
            if (format_bytes < 22) return answer(1, 12);
            wr16(parser + cp::kFormatVersion, 1);
            wr32(parser + cp::kFormatBlockSamples, rd16(f + 18));
            wr16(parser + cp::kFormatOptions, rd16(f + 20));
        } else if (code == 353) {
            if (format_bytes < 28) return answer(1, 12);
            wr16(parser + cp::kFormatVersion, 2);
            wr32(parser + cp::kFormatBlockSamples, rd32(f + 18));
            wr16(parser + cp::kFormatOptions, rd16(f + 22));
        } else {
            return answer(1, 12);
        }
        // These fields have the same offsets for both codes and lie below byte 22, so the length
        // checks above cover them.
        wr16(parser + cp::kFormatChannels, rd16(f + 2));
        wr32(parser + cp::kFormatRate, rd32(f + 4));
        wr32(parser + cp::kFormatByteRate, rd32(f + 8));
        wr32(parser + cp::kFormatBlockAlign, rd16(f + 12));
    }
    const uint32_t offset = 54 + format_bytes;
    if (correction_bytes != 0) {
        // Compares the host copy of the kind, since the format fetch may have replaced the
        // window's contents.
        auto kind_is = [&](uint32_t image_id) {
            for (uint32_t i = 0; i < 4; i++)
                if (correction_kind[i] != rd32(image_id + 4 * i)) return false;
            return true;
        };
        const bool nine = kind_is(kSpanCorrection9);
        if (!nine && !kind_is(kSpanCorrection8)) return answer(1, 12);
        const uint32_t length = nine ? 9 : 8;
        if (offset + length > body) return answer(3, 12);
        const uint32_t c = fetch(parser, pos + offset, length, 0x00150EF5);
        if (c == 0) return answer(3, 12);
        // The nine-byte form gives the span's byte count directly in its first word. The
        // eight-byte form multiplies a byte by the 16-bit word after it. As that byte may be at
        // most 1, an accepted product is either 0 or the word itself.
        if (nine) {
            wr32(parser + cp::kSpanOutputBytes, rd32(c));
        } else {
            wr32(parser + cp::kSpanOutputBytes, rd8(c) * static_cast<uint32_t>(rd16(c + 1)));
            if (rd8(c) > 1) return answer(1, 12);
        }
    }
    // The block size is the divisor below. It is still 0 in a fresh record when the stream object
    // came with no format bytes.
    const uint32_t align = rd32(parser + cp::kFormatBlockAlign);
    if (align == 0) {
        VAVODO_LOG_ONCE("[DECODER] stream format with block size 0 refused\n");
        return answer(1, 12);
    }
    // Turns the span from coded bytes into output bytes at two bytes a sample. For 5945 bytes in
    // blocks of 1189 this gives 5 blocks. With 2 channels and 2048 samples a block the result is 5
    // * 2 * 2048 * 2 = 40960. A partial block is dropped.
    const uint32_t spans = rd32(parser + cp::kSpanOutputBytes) / align;
    wr32(parser + cp::kSpanOutputBytes,
         spans * rd16(parser + cp::kFormatChannels) * rd32(parser + cp::kFormatBlockSamples) * 2);
    advance(parser, body);
    answer(0, 12);
}

// (parser, object size): eax 0, 2 or 3; pops 8.
void sub_001513EF() {
    const uint32_t parser = vavodo_arg(0), body = vavodo_arg(1) - kObjectHeaderBytes;
    if (parser == 0) return answer(2, 8);
    if (body < 10) return answer(3, 8);
    const uint32_t pos = rd32(parser + cp::kReadPos);
    const uint32_t at = fetch(parser, pos, 10, 0x001513F0);
    if (at == 0) return answer(3, 8);
    for (uint32_t k = 0; k < 5; k++) wr16(parser + cp::kTextLengths + 2 * k, rd16(at + 2 * k));
    // Only the place of the texts is noted. They follow the five lengths back to back, and
    // sub_0015033D reads them later from this position.
    wr32(parser + cp::kTextPos, pos + 10);
    advance(parser, body);
    answer(0, 8);
}

// (parser, object size): eax 0, 2, 3 or 5 (no memory); pops 8. Only the
// first tag table counts.
void sub_0015148F() {
    const uint32_t parser = vavodo_arg(0), body = vavodo_arg(1) - kObjectHeaderBytes;
    if (parser == 0) return answer(2, 8);
    // A second table would replace the address of the first, which sub_0015012F needs in order to
    // free it.
    if (rd32(parser + cp::kTagTable) != 0) {
        advance(parser, body);
        return answer(0, 8);
    }
    // Six bytes hold the 16-bit count at 0 and the address of the entries at 2. The table goes
    // into the record at once, so on a later error it is released with the record.
    const uint32_t table = parser_alloc(6, 0x00151490);
    if (table == 0) return answer(5, 8);
    wr32(parser + cp::kTagTable, table);
    const uint32_t pos = rd32(parser + cp::kReadPos);
    const uint32_t at = fetch(parser, pos, 2, 0x00151491);
    if (at == 0) return answer(3, 8);
    const int16_t count = static_cast<int16_t>(rd16(at));
    wr16(table, static_cast<uint16_t>(count));
    int32_t left = static_cast<int32_t>(body) - 2;
    uint32_t offset = 2;
    // An entry takes 14 packed bytes: name length at 0, name address at 2, a 16-bit word at 6,
    // value length at 8 and value address at 10. sub_0015012F relies on this layout.
    const uint32_t entries = parser_alloc(static_cast<uint32_t>(static_cast<int32_t>(count) * 14), 0x00151492);
    wr32(table + 2, entries);
    if (entries == 0) return answer(5, 8);
    if (count < 1) {
        advance(parser, body);
        return answer(0, 8);
    }
    for (uint16_t i = 0; i < static_cast<uint16_t>(count); i++) {
        const uint32_t e = entries + 14u * i;
        const uint32_t n_at = fetch(parser, pos + offset, 2, 0x00151493);
        if (n_at == 0) return answer(3, 8);
        const int16_t name_length = static_cast<int16_t>(rd16(n_at));
        wr16(e, static_cast<uint16_t>(name_length));
        left -= 2;
        offset += 2;
        // Behind the name come two more 16-bit words, and all of it is read in one go. For a name
        // of 12 bytes that is 16: bytes 0 to 11 go to the name copy, 12 and 13 to the word at
        // entry offset 6, and 14 and 15 are the value length.
        const uint32_t with_tail = static_cast<uint32_t>(static_cast<int32_t>(name_length) + 4);
        if (static_cast<uint32_t>(left) < with_tail) return answer(3, 8);
        wr32(e + 2, 0);
        const uint32_t name = parser_alloc(static_cast<uint32_t>(static_cast<int32_t>(name_length)), 0x00151494);
        if (name == 0) return answer(5, 8);
        wr32(e + 2, name);
        const uint32_t n = with_tail - 4;
        uint8_t tail[4] = {};
        if (!read_chunked(parser, pos + offset, with_tail, 0x00151495, [&](uint32_t k, uint8_t v) {
                if (k < n) wr8(name + k, v); else tail[k - n] = v;
            }))
            return answer(3, 8);
        wr16(e + 6, static_cast<uint16_t>(tail[0] | (tail[1] << 8)));
        const int16_t value_length = static_cast<int16_t>(tail[2] | (tail[3] << 8));
        wr16(e + 8, static_cast<uint16_t>(value_length));
        offset += with_tail;
        left -= static_cast<int32_t>(with_tail);
        const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(value_length));
        if (static_cast<uint32_t>(left) < v) return answer(3, 8);
        wr32(e + 10, 0);
        const uint32_t value = parser_alloc(v, 0x00151496);
        if (value == 0) return answer(5, 8);
        wr32(e + 10, value);
        // A value may be longer than one fetch of 128 bytes. An empty one needs no fetch and
        // succeeds.
        if (!read_chunked(parser, pos + offset, v, 0x00151497, [&](uint32_t k, uint8_t b) { wr8(value + k, b); }))
            return answer(3, 8);
        offset += v;
        left -= static_cast<int32_t>(v);
    }
    // Advances by the object's size rather than by the bytes the entries used, so any bytes left
    // behind the last entry are skipped.
    advance(parser, body);
    answer(0, 8);
}

// (parser, object size): eax 0, 1 (the data ran out), 2, 3, 5 (no memory) or 7 (too long); pops 8.
void sub_001517DE() {
    const uint32_t parser = vavodo_arg(0), body = vavodo_arg(1) - kObjectHeaderBytes;
    if (parser == 0) return answer(2, 8);
    if (body < 8) return answer(3, 8);
    const uint32_t pos = rd32(parser + cp::kReadPos);
    const uint32_t at = fetch(parser, pos, 8, 0x001517DF);
    if (at == 0) return answer(3, 8);
    const uint32_t length = rd32(at + 4);
    wr32(parser + cp::kAttachedLength, length);
    // The second test catches the wrap: a length of 0xFFFFFFFC plus 8 is 4, which would pass the
    // first test. The length is already in the record at this point, even when the answer is 7.
    if (length + 8 > body || length + 8 < length) return answer(7, 8);
    const uint32_t copy = parser_alloc(length, 0x001517E0);
    // The copy belongs to the record from here on, so a read that fails below leaves it to
    // sub_0015012F to free.
    wr32(parser + cp::kAttachedData, copy);
    if (copy == 0) {
        VAVODO_LOG_ONCE("[DECODER] no memory for %u bytes of attached data\n", length);
        return answer(5, 8);
    }
    const uint32_t mark = g_esp, pointer = vavodo_locals(4, 4);
    uint32_t done = 0, result = 0;
    while (done < length) {
        // This source call may give fewer bytes than asked for, so the loop goes on from what has
        // arrived. It puts the address of the bytes into the local word and their number into
        // g_eax.
        vavodo_call_args(sub_0014FCC5, 0x001517E1,
                         {parser, rd32(parser + cp::kByteSource), pos + 8 + done, length - done, pointer});
        uint32_t got = g_eax;
        if (got == 0) {
            result = 1;
            break;
        }
        // Keeps the copy inside its allocation should the source report more than was asked for.
        if (got > length - done) got = length - done;
        const uint32_t from = rd32(pointer);
        for (uint32_t i = 0; i < got; i++) wr8(copy + done + i, rd8(from + i));
        done += got;
    }
    vavodo_locals_release(mark);
    if (result != 0) return answer(result, 8);
    advance(parser, body);
    answer(0, 8);
}
