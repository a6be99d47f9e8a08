// Value equality, the conversions between numbers and strings, the
// formatted error, the short description of a source, and the power-of-two
// rule of table sizes.
#include <cstring>

#include "guest/crt/crt.h"
#include "guest/script/report_texts.h"
#include "guest/script/script_values.h"

namespace script {

namespace {

const uint32_t kNumberFormat = 0x0017AD80, kNumberTextBytes = 32;
const uint32_t kAtTailFormat = 0x0017ACB8, kAtWholeFormat = 0x0017ACA8, kPlainWholeFormat = 0x0017AC84;
const uint32_t kLineBreaks = 0x00173D84, kPlainPrefix = 0x0017AC9C, kPlainSuffix = 0x0017AC94;
const uint32_t kErrorBufferBytes = 280;
// The longest source name and line-break list a short description reads.
const uint32_t kSourceBytes = 0x10000, kLineBreakBytes = 64;

// Reads a number as the whole text (blanks around it allowed); the float
// stored only on success.
bool read_number(uint32_t text, uint32_t result, uint32_t ra);

}  // namespace

void crt_host_call(void (*fn)(), uint32_t ra, std::initializer_list<uint32_t> args) {
    const uint32_t after = g_esp;
    vavodo_push_words(args);
    vavodo_push32(ra);
    fn();
    g_esp = after;
}

bool values_equal(Key a, Key b) {
    if (a.tag != b.tag) return false;
    switch (a.tag) {
    case kTagNumber: {
        float x, y;
        std::memcpy(&x, &a.payload, 4);
        std::memcpy(&y, &b.payload, 4);
        return x == y;
    }
    case kTagNil: return true;
    case kTagUserdata:
    case kTagString:
    case kTagTable:
    case kTagFunction: return a.payload == b.payload;
    default: return true;
    }
}

void push_value(uint32_t state, int32_t tag, uint32_t payload, uint32_t ra) {
    const uint32_t top = state_top(state);
    if (top < rd32(state + ScriptState::kStack) || top > rd32(state + ScriptState::kStackLast)) {
        VAVODO_LOG_ONCE("[SCRIPT] stack top %08X outside the stack: value dropped\n", top);
        return;
    }
    set_value(top, tag, payload);
    if (top == rd32(state + ScriptState::kStackLast)) {
        vavodo_call_cdecl(sub_0009FF50, ra, {state, 1});
        if (state_top(state) == rd32(state + ScriptState::kStackLast)) {
            VAVODO_LOG_ONCE("[SCRIPT] stack full: value dropped\n");
            return;
        }
    }
    wr32(state + ScriptState::kTop, state_top(state) + ScriptValue::kSize);
}

namespace {

bool read_number(uint32_t text, uint32_t result, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t end_slot = vavodo_locals(4, 4);
    wr32(end_slot, 0);
    crt_host_call(crt_strtod, ra, {text, end_slot});
    const double value = vavodo_fpop();
    uint32_t end = rd32(end_slot);
    vavodo_locals_release(mark);
    if (end == text) return false;
    for (;;) {
        crt_host_call(crt_isspace, ra, {rd8(end)});
        if (g_eax == 0) break;
        end++;
    }
    if (rd8(end) != 0) return false;
    wr32(result, vavodo_bits(vavodo_f32(value)));
    return true;
}

}  // namespace

}  // namespace script

using namespace script;

// (a, b): eax 1 when the two values are equal, else 0; pops 0.
void sub_000B46F0() {
    g_eax = values_equal(read_key(vavodo_arg(0)), read_key(vavodo_arg(1))) ? 1 : 0;
    vavodo_ret();
}

// (text, float address): eax 1 and the float stored when the text reads as
// a number, else 0; pops 0.
void sub_000B4750() {
    g_eax = read_number(vavodo_arg(0), vavodo_arg(1), 0x000B4751) ? 1 : 0;
    vavodo_ret();
}

// (value): a string value that reads as a number becomes that number;
// eax 0 converted, 1 not a string, 2 not a number; pops 0.
void sub_000B4FC0() {
    const uint32_t value = vavodo_arg(0);
    uint32_t status = 1;
    if (value_tag(value) == kTagString) {
        status = 2;
        const uint32_t chars = string_chars(value_payload(value));
        // The null reference reads as the empty text, which is no number.
        if (chars != 0 && read_number(chars, value + ScriptValue::kPayload, 0x000B4FC1)) {
            wr32(value + ScriptValue::kTag, kTagNumber);
            status = 0;
        }
    }
    g_eax = status;
    vavodo_ret();
}

// (state, value): a number value becomes the interned string of its text
// (the null reference when none has that text's hash), the text from the
// image's number format cut at 31 characters, the empty text when that
// format does not take the number; eax 0 converted, 1 not a number; pops 0.
void sub_000B5000() {
    const uint32_t state = vavodo_arg(0), value = vavodo_arg(1);
    if (value_tag(value) != kTagNumber) {
        g_eax = 1;
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t text = vavodo_locals(kNumberTextBytes + 8, 4), args = text + kNumberTextBytes;
    uint64_t wide;
    const double number = rdf(value + ScriptValue::kPayload);
    std::memcpy(&wide, &number, sizeof wide);
    wr32(args, static_cast<uint32_t>(wide));
    wr32(args + 4, static_cast<uint32_t>(wide >> 32));
    // The image's format, used only when it takes the one double, and cut
    // at the text's buffer: otherwise the empty text.
    wr8(text, 0);
    if (report_format_fits(kNumberFormat, "f")) crt_format_into(text, kNumberTextBytes, kNumberFormat, args);
    vavodo_call_cdecl(sub_000B4940, 0x000B5002, {state, text});
    vavodo_locals_release(mark);
    set_value(value, kTagString, g_eax);
    g_eax = 0;
    vavodo_ret();
}

// (state, format, arguments...): formats the message into a 280-byte frame
// buffer and raises it; returns only when no protected run is active;
// pops 0. The arguments are script names, so the text is cut at 279
// characters.
void sub_000B47C0() {
    const uint32_t state = vavodo_arg(0), format = vavodo_arg(1), arguments = g_esp + 12;
    const uint32_t mark = g_esp;
    const uint32_t buffer = vavodo_locals(kErrorBufferBytes, 4);
    crt_format_into(buffer, kErrorBufferBytes, format, arguments);
    vavodo_call_cdecl(sub_0009FEC0, 0x000B47C1, {state, buffer});
    vavodo_locals_release(mark);
    vavodo_ret();
}

namespace {

// The short description's formats are image data: each is formatted
// bounded into the n bytes, and only when it takes the one text given;
// else the description is the empty text.
void short_format(uint32_t buffer, uint32_t n, uint32_t format, uint32_t text, uint32_t ra) {
    wr8(buffer, 0);
    if (!report_format_fits(format, "s")) return;
    vavodo_call_cdecl(sub_0010128D, ra, {buffer, n - 1, format, text});
    wr8(buffer + n - 1, 0);
}

}  // namespace

// (buffer, source, n): the short description of a source in n bytes, always
// ended within them; a source or line-break list of the image that does not
// end in mapped memory reads as the empty text; pops 0.
void sub_000B4800() {
    const uint32_t buffer = vavodo_arg(0), source = vavodo_arg(1), n = vavodo_arg(2);
    if (n == 0) {
        vavodo_ret();
        return;
    }
    if (!crt_text_ends(source, kSourceBytes)) {
        VAVODO_LOG_ONCE("[SCRIPT] source name at %08X does not end: described as the empty text\n", source);
        wr8(buffer, 0);
        vavodo_ret();
        return;
    }
    const bool breaks = crt_text_ends(kLineBreaks, kLineBreakBytes);
    const uint8_t first = rd8(source);
    if (first == '=') {
        vavodo_call_cdecl(sub_00100740, 0x000B4801, {buffer, source + 1, n});
        wr8(buffer + n - 1, 0);
    } else if (first == '@') {
        const uint32_t rest = source + 1, l = vavodo_guest_strlen(rest, kSourceBytes);
        const uint32_t keep = n - 13;
        if (static_cast<int32_t>(l) > static_cast<int32_t>(keep)) {
            short_format(buffer, n, kAtTailFormat, rest + l - keep, 0x000B4802);
        } else {
            short_format(buffer, n, kAtWholeFormat, rest, 0x000B4803);
        }
    } else {
        uint32_t len = 0;
        for (; rd8(source + len) != 0; len++) {
            bool stop = false;
            for (uint32_t s = kLineBreaks; breaks && rd8(s) != 0; s++) stop = stop || rd8(s) == rd8(source + len);
            if (stop) break;
        }
        const int32_t limit = static_cast<int32_t>(n) - 17;
        if (static_cast<int32_t>(len) > limit) len = limit > 0 ? static_cast<uint32_t>(limit) : 0;
        if (rd8(source + len) != 0) {
            uint32_t out = buffer;
            for (uint32_t i = 0; i < 8 && out < buffer + n; i++) wr8(out++, rd8(kPlainPrefix + i));
            for (uint32_t i = 0; i < len && out < buffer + n; i++) wr8(out++, rd8(source + i));
            for (uint32_t i = 0; i < 5 && out < buffer + n; i++) wr8(out++, rd8(kPlainSuffix + i));
            wr8(buffer + n - 1, 0);
        } else {
            short_format(buffer, n, kPlainWholeFormat, source, 0x000B4804);
        }
    }
    vavodo_ret();
}

// (n): eax the smallest power of two above n and at least 4; pops 0. No
// power of two lies above 2^31 - 1 or more: those answer 0x80000000.
void sub_000B46D0() {
    const uint32_t n = vavodo_arg(0);
    uint32_t p = 4;
    if (n >= 0x80000000u) {
        p = 0x80000000u;
    } else {
        while (p <= n) p <<= 1;
    }
    g_eax = p;
    vavodo_ret();
}
