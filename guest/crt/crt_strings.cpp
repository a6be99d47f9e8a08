// The runtime's string and character routines (cdecl: the caller removes
// the arguments). The C locale: only A-Z fold, only 0-9 are digits.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

bool is_space(uint32_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

uint32_t fold(uint32_t c) {
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

// atoi: leading white space, an optional sign, digits. Overflow wraps
// modulo 2^32 (computed unsigned, as the guest's register arithmetic does).
void sub_00100231() {
    uint32_t p = vavodo_arg(0);
    while (is_space(rd8(p))) p++;
    const uint8_t sign = rd8(p);
    if (sign == '-' || sign == '+') p++;
    uint32_t v = 0;
    for (uint8_t c = rd8(p); c >= '0' && c <= '9'; c = rd8(++p)) v = v * 10 + (c - '0');
    g_eax = sign == '-' ? 0 - v : v;
    vavodo_ret();
}

// isdigit: non-zero for '0' ... '9' (0 ... 255 in the C locale).
void sub_00100236() {
    const uint32_t c = vavodo_arg(0);
    g_eax = c >= '0' && c <= '9' ? 4u : 0u;  // the digit bit of the character table
    vavodo_ret();
}

// strncpy (destination, source, count): stops at the source's terminator
// and pads the rest of count with zeros; eax = destination.
void sub_00100740() {
    const uint32_t destination = vavodo_arg(0), source = vavodo_arg(1), count = vavodo_arg(2);
    uint32_t i = 0;
    for (; i < count; i++) {
        const uint8_t c = rd8(source + i);
        if (!c) break;
        wr8(destination + i, c);
    }
    for (; i < count; i++) wr8(destination + i, 0);
    g_eax = destination;
    vavodo_ret();
}

// strchr (text, character): the first occurrence or 0; character 0 finds
// the terminator.
void sub_001008B0() {
    uint32_t p = vavodo_arg(0);
    const uint8_t wanted = static_cast<uint8_t>(vavodo_arg(1));
    for (;; p++) {
        const uint8_t c = rd8(p);
        if (c == wanted) break;
        if (!c) {
            p = 0;
            break;
        }
    }
    g_eax = p;
    vavodo_ret();
}

// Case-insensitive compare (a, b): A-Z fold to a-z, so letters sort after
// '[' and '_'; eax < 0, 0 or > 0.
void sub_001012E4() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    int32_t d = 0;
    for (uint32_t i = 0;; i++) {
        const uint32_t x = fold(rd8(a + i)), y = fold(rd8(b + i));
        d = static_cast<int32_t>(x) - static_cast<int32_t>(y);
        if (d || !x) break;
    }
    g_eax = static_cast<uint32_t>(d);
    vavodo_ret();
}

// Bounded compare (a, b, count): count 0 gives 0; stops after the first
// zero byte of a; eax = ecx = -1, 0 or 1.
void sub_000FF950() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1), count = vavodo_arg(2);
    int32_t r = 0;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t x = rd8(a + i), y = rd8(b + i);
        if (x != y) {
            r = x < y ? -1 : 1;
            break;
        }
        if (!x) break;
    }
    g_eax = g_ecx = static_cast<uint32_t>(r);
    vavodo_ret();
}

// Wide counted copy (destination, source, n): pads with zero units up to n;
// eax = destination.
void sub_00101405() {
    const uint32_t destination = vavodo_arg(0), source = vavodo_arg(1), n = vavodo_arg(2);
    uint32_t i = 0;
    for (; i < n; i++) {
        const uint16_t c = rd16(source + 2 * i);
        if (!c) break;
        wr16(destination + 2 * i, c);
    }
    for (; i < n; i++) wr16(destination + 2 * i, 0);
    g_eax = destination;
    vavodo_ret();
}

// Wide substring search (text, needle): the first match or 0; an empty
// needle matches at the start.
void sub_00101442() {
    const uint32_t text = vavodo_arg(0), needle = vavodo_arg(1);
    uint32_t found = 0;
    for (uint32_t at = text;; at += 2) {
        uint32_t i = 0;
        while (rd16(needle + 2 * i) && rd16(at + 2 * i) == rd16(needle + 2 * i)) i++;
        if (!rd16(needle + 2 * i)) {
            found = at;
            break;
        }
        if (!rd16(at)) break;
    }
    g_eax = found;
    vavodo_ret();
}

// strcmp (a, b): unsigned bytes; eax -1, 0 or 1.
void crt_strcmp() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1);
    int32_t r = 0;
    for (uint32_t i = 0;; i++) {
        const uint8_t x = rd8(a + i), y = rd8(b + i);
        if (x != y) {
            r = x < y ? -1 : 1;
            break;
        }
        if (!x) break;
    }
    g_eax = static_cast<uint32_t>(r);
    vavodo_ret();
}

// strstr (text, needle): the first match or 0; an empty needle matches at
// the start. The walk never runs past the top of the guest window.
void crt_strstr() {
    const uint64_t text = vavodo_arg(0), needle = vavodo_arg(1), top = 0x100000000ull;
    uint32_t found = 0;
    bool matched = false;
    for (uint64_t at = text; at < top && !matched; at++) {
        for (uint64_t i = 0; needle + i < top && at + i < top; i++) {
            const uint8_t c = rd8(static_cast<uint32_t>(needle + i));
            if (!c) {
                found = static_cast<uint32_t>(at);
                matched = true;
                break;
            }
            if (rd8(static_cast<uint32_t>(at + i)) != c) break;
        }
        if (!matched && !rd8(static_cast<uint32_t>(at))) break;
    }
    g_eax = found;
    vavodo_ret();
}

// isspace (c): non-zero for blank, tab, line feed, vertical tab, form feed
// and carriage return.
void crt_isspace() {
    const uint32_t c = vavodo_arg(0);
    g_eax = c < 256 && is_space(c) ? 8u : 0u;  // the space bit of the character table
    vavodo_ret();
}

// itoa (value, buffer, radix): the digits of value, lower-case letters past
// 9; radix 10 reads it as signed (a leading '-'), every other radix as
// unsigned. A radix outside 2 to 36 writes an empty text.
void crt_itoa() {
    const uint32_t value = vavodo_arg(0), buffer = vavodo_arg(1), radix = vavodo_arg(2);
    char digits[34];
    uint32_t n = 0;
    if (radix >= 2 && radix <= 36) {
        const bool negative = radix == 10 && static_cast<int32_t>(value) < 0;
        uint32_t v = negative ? 0u - value : value;
        do {
            const uint32_t d = v % radix;
            digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
            v /= radix;
        } while (v);
        if (negative) digits[n++] = '-';
    }
    for (uint32_t i = 0; i < n; i++) wr8(buffer + i, static_cast<uint8_t>(digits[n - 1 - i]));
    wr8(buffer + n, 0);
    g_eax = buffer;
    vavodo_ret();
}
