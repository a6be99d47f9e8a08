// The container parser of one pass: the header opening the pump runs, the
// record's creation and destruction, the format summary, the five header
// texts and the conversion of container durations to milliseconds.
#include "guest/decoder/decoder_calls.h"

using namespace decoder;
namespace ad = audio_decoder;
namespace cp = container_parser;

namespace {

// The tag table: a count and a packed entry array of name and value copies.
namespace tag_table {
// These offsets must match the ones sub_0015148F writes when it fills the table.
const uint32_t kCount = 0, kEntries = 2, kEntryBytes = 14, kName = 2, kValue = 10;
}

const uint32_t kCodecRefused = 0x80040000;
// Guest address of the routine handed to the codec when sub_00150B11 sets it up.
const uint32_t kDeliveryRoutine = 0x001507DF;
const uint32_t kHighWordBias = 0x00170628, kHighWordScale = 0x00185D94;

// The code is the rate's index among the seven entries of kRateOfCode. Only an exact match counts,
// and 0xFFFFFFFF means there is none.
uint32_t rate_code(uint32_t rate) {
    for (uint32_t code = 0; code < 7; code++)
        if (kRateOfCode[code] == rate) return code;
    return 0xFFFFFFFFu;
}

}  // namespace

// ecx object: eax 0 or 0x80004005.
void sub_0014F951() {
    // Read before anything is called, since guest calls may overwrite the register.
    const uint32_t object = g_ecx;
    DecoderLock lock(object, 0x0014F952);
    uint32_t result = kFailed;
    // The three steps depend on each other: create the record, walk the header and set up the
    // codec, then fill the format summary from the record. A failure in any of them leaves kFailed
    // in place. The record then stays with the object until the next creation or destruction.
    vavodo_call_args(sub_00150216, 0x0014F953, {object + ad::kParser, object});
    if (g_eax == 0) {
        vavodo_call_args(sub_00150B11, 0x0014F954, {rd32(object + ad::kParser)});
        if (g_eax == 0) {
            vavodo_call_args(sub_00150262, 0x0014F955, {rd32(object + ad::kParser), object + ad::kFormatInfo});
            if (g_eax == 0) {
                // Makes the first decode request re-synchronise before it asks the codec for
                // frames.
                wr32(object + ad::kFlags, rd32(object + ad::kFlags) | decoder_flags::kRestartDecoding);
                result = kOk;
            }
        }
    }
    // All paths come through this one leave. The result waits in a local because the calls use
    // g_eax.
    lock.leave(0x0014F956);
    g_eax = result;
    vavodo_ret();
}

// (address of the parser word, source): eax 0, or 1 without memory; pops 8.
void sub_00150216() {
    const uint32_t slot = vavodo_arg(0), source = vavodo_arg(1);
    // An earlier record is destroyed first, which also clears the parser word. If the allocation
    // then fails, the word is 0 rather than the address of a freed record.
    vavodo_call_args(sub_0015012F, 0x00150217, {slot});
    const uint32_t parser = parser_alloc(cp::kBytes, 0x00150218);
    if (parser == 0) {
        g_eax = 1;
        vavodo_ret(8);
        return;
    }
    // Other routines rely on these zeros: sub_0015148F takes a nonzero tag table for one already
    // read, and sub_0015012F frees whatever addresses it finds.
    for (uint32_t i = 0; i < cp::kBytes; i += 4) wr32(parser + i, 0);
    wr32(parser + cp::kByteSource, source);
    wr32(parser + cp::kPayloadSource, source);
    wr32(parser + cp::kParseState, 1);
    wr32(slot, parser);
    g_eax = 0;
    vavodo_ret(8);
}

// (parser): eax 0, 1 (codec set-up failed), 3 (header walk failed) or 7 (format refused); pops 4.
void sub_00150B11() {
    const uint32_t parser = vavodo_arg(0);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(4);
    };
    vavodo_call_args(sub_001518B7, 0x00150B12, {parser, 1});
    // The walk's own codes are not passed on; each of them becomes 3.
    if (g_eax != 0) return answer(3);
    // Version, channels and options are stored as 16-bit fields, so a 32-bit read also brings in
    // the two bytes behind them. The mask removes those.
    auto low16 = [&](uint32_t field) { return rd32(parser + field) & 0xFFFF; };
    vavodo_call_args(sub_00152122, 0x00150B13,
                     {parser + cp::kCodecCell, parser, kDeliveryRoutine, low16(cp::kFormatVersion),
                      low16(cp::kFormatBlockSamples), low16(cp::kFormatRate), low16(cp::kFormatChannels),
                      low16(cp::kFormatByteRate), low16(cp::kFormatBlockAlign), low16(cp::kFormatOptions), 0});
    if (g_eax == kCodecRefused) return answer(7);
    if (g_eax != 0) return answer(1);
    const uint32_t header_end = rd32(parser + cp::kHeaderEnd), count = rd32(parser + cp::kPacketCount);
    // Gives the start of the last packet, not its end. With the header end at 5000 and 10 packets
    // of 3200 bytes it is 5000 + 9 * 3200 = 33800. A count of 0 must be kept apart because count -
    // 1 would wrap.
    wr32(parser + cp::kLastPacketPos,
         count != 0 ? header_end + (count - 1) * rd32(parser + cp::kPacketSize) : header_end);
    // The walk leaves the read position somewhere at or behind the header's bound, so it is set
    // back to the first packet. State 3 hands over to the packet state machine.
    wr32(parser + cp::kReadPos, rd32(parser + cp::kDataStart));
    wr32(parser + cp::kNextPacketPos, rd32(parser + cp::kDataStart));
    wr32(parser + cp::kParseState, 3);
    answer(0);
}

// (parser, format summary): eax 0, 2 (null record) or 7 (a rate without a code); pops 8.
void sub_00150262() {
    const uint32_t parser = vavodo_arg(0), info = vavodo_arg(1);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    if (parser == 0 || info == 0) return answer(2);
    wr32(info + 0, rd16(parser + cp::kFormatVersion));
    wr32(info + 8, rd16(parser + cp::kFormatChannels));
    // An unknown rate ends the summary here. Version and channels have been written by then, but
    // the other words keep their old contents.
    const uint32_t code = rate_code(rd32(parser + cp::kFormatRate));
    if (code == 0xFFFFFFFFu) return answer(7);
    wr32(info + 4, code);
    wr32(info + 12, rd32(parser + cp::kDurationMs));
    wr32(info + 16, rd32(parser + cp::kPacketSize));
    wr32(info + 20, rd32(parser + cp::kHeaderEnd));
    wr32(info + 24, rd32(parser + cp::kLastPacketPos));
    wr32(info + 28, 0);
    wr32(info + 32, rd32(parser + cp::kAttachedLength));
    // Bytes per second become bits per second: 16000 gives 128000.
    wr32(info + 36, rd32(parser + cp::kFormatByteRate) * 8);
    answer(0);
}

// (address of the parser word): eax 0; pops 4. Frees the codec, the attached
// data, the tag table with its copies, and the record.
void sub_0015012F() {
    // Takes the address of the parser word instead of the record so that the word can be cleared
    // at the end. Calling it again then does nothing.
    const uint32_t slot = vavodo_arg(0), parser = rd32(slot);
    if (parser == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    vavodo_call_args(sub_0015219C, 0x00150130, {parser + cp::kCodecCell});
    if (const uint32_t attached = rd32(parser + cp::kAttachedData)) {
        parser_free(attached, 0x00150131);
        wr32(parser + cp::kAttachedData, 0);
    }
    if (const uint32_t table = rd32(parser + cp::kTagTable)) {
        const int16_t count = static_cast<int16_t>(rd16(table + tag_table::kCount));
        uint32_t entries = rd32(table + tag_table::kEntries);
        if (count > 0 && entries != 0) {
            // Each entry owns two allocations, its value and its name. Their addresses exist only
            // in the entry array, so they must go before the array does, and the array before the
            // table.
            for (int16_t i = 0; i < count; i++) {
                const uint32_t e = entries + tag_table::kEntryBytes * static_cast<uint32_t>(i);
                parser_free(rd32(e + tag_table::kValue), 0x00150132);
                wr32(e + tag_table::kValue, 0);
                parser_free(rd32(e + tag_table::kName), 0x00150133);
                wr32(e + tag_table::kName, 0);
            }
        }
        entries = rd32(table + tag_table::kEntries);
        if (entries != 0) {
            parser_free(entries, 0x00150134);
            wr32(table + tag_table::kEntries, 0);
        }
        parser_free(table, 0x00150135);
        wr32(parser + cp::kTagTable, 0);
    }
    // The record goes last because the addresses of everything else were read from it.
    parser_free(parser, 0x00150136);
    wr32(slot, 0);
    g_eax = 0;
    vavodo_ret(4);
}

// (parser, text-block request): eax 0, 2 (null record) or 3 (a copy came back short); pops 8.
void sub_0015033D() {
    namespace tb = text_block_request;
    const uint32_t parser = vavodo_arg(0), request = vavodo_arg(1);
    auto answer = [](uint32_t v) {
        g_eax = v;
        vavodo_ret(8);
    };
    if (parser == 0 || request == 0) return answer(2);
    const uint32_t first = rd32(parser + cp::kTextPos);
    // A position of 0 means the walk met no text lengths object; a real one is at least 10. The
    // caller sees five lengths of 0.
    if (first == 0) {
        for (uint32_t k = 0; k < tb::kTexts; k++) wr16(request + tb::kCapacities + 2 * k, 0);
        return answer(0);
    }
    uint32_t pos = first;
    for (uint32_t k = 0; k < tb::kTexts; k++) {
        // This word works both ways: the buffer's size on entry, the text's full length on return,
        // even if less was copied. With a capacity of 20 and a length of 50, 20 bytes are copied
        // and the word becomes 50.
        const uint32_t capacity_at = request + tb::kCapacities + 2 * k;
        const uint16_t length = rd16(parser + cp::kTextLengths + 2 * k);
        const uint16_t capacity = rd16(capacity_at);
        // The capacity is tested as a signed number, so 0 and values from 0x8000 up skip the text
        // and leave the word as it was.
        if (static_cast<int16_t>(capacity) > 0) {
            const uint32_t buffer = rd32(request + tb::kBuffers + 4 * k);
            // Without a buffer the text's length is still reported below, so a caller can ask for
            // sizes first.
            if (buffer != 0) {
                if (length != 0) {
                    const uint32_t n = length < capacity ? length : capacity;
                    vavodo_call_args(sub_00150C1E, 0x0015033E, {parser, pos, n, buffer});
                    if (g_eax != n) return answer(3);
                } else {
                    wr16(buffer, 0);
                }
            }
            wr16(capacity_at, length);
        }
        // The texts lie back to back, so the position moves by the full length even when a text
        // was skipped or cut.
        pos += length;
    }
    answer(0);
}

// (low, high of a 100 ns duration): eax milliseconds, ecx the whole part from
// the high word, edx low mod 10000; pops 8.
void sub_00150BE5() {
    const uint32_t low = vavodo_arg(0), high = vavodo_arg(1);
    // The high word is converted as a signed number, so one with its top bit set comes out
    // negative and gets the bias from the image added.
    double whole = static_cast<double>(static_cast<int32_t>(high));
    if (static_cast<int32_t>(high) < 0) whole += static_cast<double>(rdf(kHighWordBias));
    // The product is rounded to single precision before it becomes an integer, which can change
    // the milliseconds for large values.
    const double product = static_cast<double>(vavodo_f32(whole * static_cast<double>(rdf(kHighWordScale))));
    const uint16_t control = g_fp_control_word;
    // Setting both rounding bits makes the x87 conversion cut toward zero. The caller's control
    // word is put back right after.
    g_fp_control_word = static_cast<uint16_t>(control | 0x0C00);
    const uint32_t w = static_cast<uint32_t>(vavodo_fist32(product));
    g_fp_control_word = control;
    g_ecx = w;
    g_edx = low % 10000;
    // A millisecond is 10000 units of 100 ns. With a high word of 0 and a low word of 1234567890
    // the result is 123456, and g_edx holds the remaining 7890. Both parts are cut to whole
    // milliseconds before they are added.
    g_eax = w + low / 10000;
    vavodo_ret(8);
}
