// The shared printf directive walker: parsing, the argument cursor, and the
// digits of integers and doubles.
#include "runtime/guest_printf.h"

#include <cstring>

#include "runtime/guest_memory.h"

namespace {

// One past the last 32-bit address, held in 64 bits so that an end address can be compared with it
// without wrapping.
const uint64_t kWindowEnd = 0x100000000ull;

// Caps only the top, so callers must pass a non-negative value. The 64-bit parameter leaves room
// for 2147483648, the negated form of the lowest int32_t.
int clamp_field(int64_t v) {
    return v > kPrintfMaxField ? kPrintfMaxField : static_cast<int>(v);
}

bool is_digit(uint32_t c) {
    return c >= '0' && c <= '9';
}

// Digits with no field limit beyond the clamp.
int read_number(printf_reader& f) {
    int64_t v = 0;
    while (is_digit(f.peek(0))) {
        v = v * 10 + (f.next() - '0');
        // Clamping after each digit, not once at the end, keeps v small, so a digit string of any
        // length cannot overflow it.
        if (v > kPrintfMaxField) v = kPrintfMaxField;
    }
    return static_cast<int>(v);
}

// Consumes at most one size modifier. A letter the dialect does not know stays in the reader, and
// printf_parse then takes it as the conversion: "%Lf" in the kernel dialect yields conversion 'L'.
void read_modifier(printf_reader& f, printf_dialect dialect, printf_directive* d) {
    uint32_t c = f.peek(0);
    if (c == 'h') {
        f.advance();
        d->size = 'h';
        if (f.peek(0) == 'h') {
            f.advance();
            // The console's runtime knows no "hh": its second h changes nothing.
            if (dialect == printf_dialect::kernel) d->size = 'H';
        }
    } else if (c == 'l') {
        f.advance();
        d->size = 'l';
        if (f.peek(0) == 'l') {
            f.advance();
            d->size = 'q';
        }
    } else if (c == 'I' && f.peek(1) == '6' && f.peek(2) == '4') {
        f.advance();
        f.advance();
        f.advance();
        d->size = 'q';
    } else if (c == 'q' && dialect == printf_dialect::kernel) {
        f.advance();
        d->size = 'q';
    } else if (c == 'L' && dialect == printf_dialect::crt) {
        f.advance();
        d->size = 'L';
    }
}

// Pads `body` (already holding prefix and digits) to the width: `prefix`
// characters at its start stay in front of zero padding.
int finish_field(const printf_directive& d, const char* prefix, int prefix_length, const char* body,
                 int body_length, bool zero_allowed, char* out) {
    // Width 8 with prefix "-" and body "42" leaves a pad of 5: "-0000042" with zero padding, five
    // spaces before "-42" without, and five after it when left-aligned, which overrides the zero
    // flag. Text longer than the width is never cut.
    int length = prefix_length + body_length;
    int pad = d.has_width && d.width > length ? d.width - length : 0;
    char* p = out;
    if (pad && !d.left && !(d.zero && zero_allowed)) {
        std::memset(p, ' ', static_cast<size_t>(pad));
        p += pad;
    }
    std::memcpy(p, prefix, static_cast<size_t>(prefix_length));
    p += prefix_length;
    if (pad && !d.left && d.zero && zero_allowed) {
        std::memset(p, '0', static_cast<size_t>(pad));
        p += pad;
    }
    // For integers the body lies at the end of this same buffer, so the ranges may overlap and
    // memcpy would not do. The pad and prefix are already written by now, so they must end before
    // the body starts: the whole field has to fit in kPrintfTextBytes.
    std::memmove(p, body, static_cast<size_t>(body_length));
    p += body_length;
    if (pad && d.left) {
        std::memset(p, ' ', static_cast<size_t>(pad));
        p += pad;
    }
    return static_cast<int>(p - out);
}

// --- exact decimal digits of a double ---------------------------------------

// A non-negative integer in base 10^9 limbs, least significant first. The
// largest needed is m * 5^1074 with m < 2^53: 767 decimal digits.
struct big_decimal {
    // 90 limbs hold 810 digits; the 767 needed take 86 limbs.
    uint32_t limb[90];
    int count;

    // A limb below 10^9 times a 32-bit factor plus the carry fits in 64 bits. The last carry can
    // itself exceed 10^9, so it may append more than one limb.
    void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (int i = 0; i < count; i++) {
            uint64_t v = static_cast<uint64_t>(limb[i]) * factor + carry;
            limb[i] = static_cast<uint32_t>(v % 1000000000u);
            carry = v / 1000000000u;
        }
        while (carry) {
            limb[count++] = static_cast<uint32_t>(carry % 1000000000u);
            carry /= 1000000000u;
        }
    }
};

// |v| = 0.d[0]d[1]... x 10^point exactly, with no leading or trailing zero
// digit; zero has no digits.
struct decimal_digits {
    char d[800];
    int count;
    int point;

    // Positions outside the stored digits read as '0', which lets the put functions ask for
    // leading and trailing zeros without range checks.
    char at(int i) const { return i >= 0 && i < count ? d[i] : '0'; }

    // Dropping trailing zeros leaves the value alone because point counts from the first digit.
    void strip() {
        while (count > 0 && d[count - 1] == '0') count--;
    }

    // Keeps `keep` digits, rounding the exact value half away from zero,
    // as the console's runtime rounds its printed digits.
    void round_to(int keep) {
        // Nothing to round; the digits that are lacking print as '0' through at().
        if (keep >= count) return;
        // The first digit lies at least one place below the rounding digit, so the value rounds to
        // zero: 0.004 to one decimal has point -2 and keep -1. The point is left as it was, so
        // users must test count before trusting it.
        if (keep < 0) {
            count = 0;
            return;
        }
        // The digits are exact, so this one digit settles whether the rest is at least a half: 2.5
        // kept to one digit becomes 3.
        bool up = d[keep] >= '5';
        count = keep;
        if (!up) {
            strip();
            return;
        }
        int i = count - 1;
        while (i >= 0 && d[i] == '9') i--;
        if (i < 0) {  // all nines (or nothing kept): the value becomes 10^point
            d[0] = '1';
            count = 1;
            point++;
            return;
        }
        d[i]++;
        // The nines after i turned into zeros and are dropped: 1299 kept to three digits becomes
        // 13, with the same point.
        count = i + 1;
    }
};

// Ignores the sign. Infinities and NaNs must be dealt with before the call, since their exponent
// field would be read as an ordinary one.
void exact_digits(double value, decimal_digits* out) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    uint64_t mantissa = bits & ((1ull << 52) - 1);
    int exponent_field = static_cast<int>((bits >> 52) & 0x7FF);
    out->count = 0;
    out->point = 0;
    if (exponent_field == 0 && mantissa == 0) return;
    int e;
    // Subnormals have no implicit leading bit and share the exponent of field 1, which is 1 - 1075
    // = -1074.
    if (exponent_field == 0) {
        e = -1074;
    } else {
        mantissa |= 1ull << 52;
        e = exponent_field - 1075;
    }
    big_decimal n;
    n.count = 0;
    while (mantissa) {
        n.limb[n.count++] = static_cast<uint32_t>(mantissa % 1000000000u);
        mantissa /= 1000000000u;
    }
    // value = mantissa * 2^e: an integer when e >= 0, else (mantissa * 5^-e) / 10^-e.
    int shift = 0;
    if (e >= 0) {
        for (; e >= 29; e -= 29) n.multiply(1u << 29);
        if (e) n.multiply(1u << e);
    } else {
        // Since 2^-k = 5^k / 10^k, multiplying by 5^k leaves only a decimal shift. For 0.5 the
        // mantissa is 2^52 and k is 53: the product 5 * 10^52 has 53 digits, so point becomes 0.
        shift = -e;
        int k = shift;
        // 5^13 is the largest power of five that fits the 32-bit factor.
        for (; k >= 13; k -= 13) n.multiply(1220703125u);  // 5^13
        uint32_t rest = 1;
        while (k-- > 0) rest *= 5;
        if (rest != 1) n.multiply(rest);
    }
    char* p = out->d;
    char limb_text[10];
    for (int i = n.count - 1; i >= 0; i--) {
        uint32_t v = n.limb[i];
        for (int k = 8; k >= 0; k--) {
            limb_text[k] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        int from = 0;
        // Only the top limb loses its leading zeros; in the lower limbs they are real digits of
        // the number.
        if (i == n.count - 1)
            while (from < 8 && limb_text[from] == '0') from++;
        std::memcpy(p, limb_text + from, static_cast<size_t>(9 - from));
        p += 9 - from;
    }
    out->count = static_cast<int>(p - out->d);
    // Must be taken before strip() shortens count, or the point would move with the dropped zeros.
    out->point = out->count - shift;
    out->strip();
}

// "d.ddde+XXX": the exponent has at least three digits, as the console's
// toolchain prints it.
char* put_exponent_form(const decimal_digits& digits, int precision, bool point, bool upper, char* p) {
    // Without digits the value is zero and prints exponent 0, whatever point rounding left behind.
    int exponent = digits.count ? digits.point - 1 : 0;
    *p++ = digits.at(0);
    if (precision > 0 || point) *p++ = '.';
    for (int i = 1; i <= precision; i++) *p++ = digits.at(i);
    *p++ = upper ? 'E' : 'e';
    *p++ = exponent < 0 ? '-' : '+';
    int magnitude = exponent < 0 ? -exponent : exponent;
    *p++ = static_cast<char>('0' + magnitude / 100);
    *p++ = static_cast<char>('0' + magnitude / 10 % 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
    return p;
}

char* put_fixed_form(const decimal_digits& digits, int precision, bool point, char* p) {
    if (digits.point <= 0) {
        *p++ = '0';
    } else {
        for (int i = 0; i < digits.point; i++) *p++ = digits.at(i);
    }
    if (precision > 0 || point) *p++ = '.';
    // A negative index gives the zeros after the point: 0.05 has the digit 5 and point -1, so two
    // decimals read at(-1) and at(0), "05".
    for (int i = 0; i < precision; i++) *p++ = digits.at(digits.point + i);
    return p;
}

// %g without '#': trailing zeros of the fraction go, and the point with them.
char* strip_fraction_zeros(char* begin, char* end) {
    char* dot = static_cast<char*>(std::memchr(begin, '.', static_cast<size_t>(end - begin)));
    // Without a point the zeros are part of the integer, so "100" stays whole.
    if (!dot) return end;
    char* exponent = dot;
    while (exponent < end && *exponent != 'e' && *exponent != 'E') exponent++;
    char* last = exponent;
    while (last > dot + 1 && last[-1] == '0') last--;
    // No fraction digit is left, so the point goes too: "2.000" becomes "2", while "1.500e+010"
    // becomes "1.5e+010".
    if (last == dot + 1) last = dot;
    size_t tail = static_cast<size_t>(end - exponent);
    std::memmove(last, exponent, tail);
    return last + tail;
}

}  // namespace

// A word reaching past the 32-bit window reads as 0, but the cursor still advances.
uint32_t printf_args::word() {
    uint32_t v = address + 4 <= kWindowEnd ? rd32(static_cast<uint32_t>(address)) : 0;
    address += 4;
    return v;
}

// Takes two consecutive words, low one first, with no alignment to eight bytes. Separate
// statements fix the order of the two reads.
uint64_t printf_args::quad() {
    uint64_t low = word();
    uint64_t high = word();
    return low | high << 32;
}

// The reader must already be past the '%'. Star arguments are taken here, width before precision,
// so the value itself may be fetched from args only afterwards.
void printf_parse(printf_reader& f, printf_args& args, printf_dialect dialect, printf_directive* d) {
    *d = printf_directive{};
    for (;;) {
        uint32_t c = f.peek(0);
        if (c == '-') d->left = true;
        else if (c == '+') d->plus = true;
        else if (c == ' ') d->space = true;
        else if (c == '0') d->zero = true;
        else if (c == '#') d->alternate = true;
        else break;
        f.advance();
    }
    if (f.peek(0) == '*') {
        f.advance();
        // Widened before the negation below, which the lowest int32_t would overflow in 32 bits.
        int64_t w = static_cast<int32_t>(args.word());
        if (w < 0) {
            d->left = true;
            w = -w;
        }
        d->has_width = true;
        d->width = clamp_field(w);
    } else if (is_digit(f.peek(0))) {
        d->has_width = true;
        d->width = read_number(f);
    }
    if (f.peek(0) == '.') {
        f.advance();
        d->has_precision = true;
        if (f.peek(0) == '*') {
            f.advance();
            int32_t p = static_cast<int32_t>(args.word());
            // A negative star precision counts as absent for crt, which brings the defaults back,
            // but as an explicit 0 for the kernel dialect.
            if (p < 0) {
                p = 0;
                if (dialect == printf_dialect::crt) d->has_precision = false;
            }
            d->precision = clamp_field(p);
        } else {
            d->precision = read_number(f);
        }
    }
    read_modifier(f, dialect, d);
    d->conversion = f.next();
}

// Only size 'q' takes two words. The rest take one, narrowed for 'h' and 'H': 0x0001FFFF gives -1
// for "%hd" and 65535 for "%hu". Unsigned values are zero-extended, so "%x" never gains upper
// digits.
uint64_t printf_integer_arg(const printf_directive& d, printf_args& args) {
    bool is_signed = d.conversion == 'd' || d.conversion == 'i';
    if (d.size == 'q') return args.quad();
    uint32_t v = args.word();
    if (d.size == 'H') v = is_signed ? static_cast<uint32_t>(static_cast<int8_t>(v)) : (v & 0xFF);
    if (d.size == 'h') v = is_signed ? static_cast<uint32_t>(static_cast<int16_t>(v)) : (v & 0xFFFF);
    return is_signed ? static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(v))) : v;
}

int printf_integer_text(const printf_directive& d, uint64_t value, char* out) {
    const uint32_t c = d.conversion;
    char prefix[2];
    int prefix_length = 0;
    uint64_t magnitude = value;
    if (c == 'd' || c == 'i') {
        if (static_cast<int64_t>(value) < 0) {
            prefix[prefix_length++] = '-';
            // Unsigned negation also gives the right magnitude, 2^63, for the lowest int64_t.
            magnitude = 0 - value;
        } else if (d.plus) {
            prefix[prefix_length++] = '+';
        } else if (d.space) {
            prefix[prefix_length++] = ' ';
        }
    }
    const unsigned base = c == 'o' ? 8 : (c == 'x' || c == 'X') ? 16 : 10;
    const char* digit_set = c == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[24];
    int n = 0;
    // Zero produces no digits here; the minimum of 1 supplies its "0", and an explicit precision
    // of 0 prints none.
    for (uint64_t v = magnitude; v; v /= base) reversed[n++] = digit_set[v % base];
    int minimum = d.has_precision ? d.precision : 1;
    // Added only if the precision brings no zero already: 8 prints as "010", and a zero value
    // still prints a single "0".
    if (d.alternate && base == 8 && minimum <= n) minimum = n + 1;  // a leading 0
    if (d.alternate && base == 16 && magnitude) {
        prefix[prefix_length++] = '0';
        prefix[prefix_length++] = static_cast<char>(c);
    }
    int digits = n > minimum ? n : minimum;
    // The digits are built at the end of `out`, then padded into place.
    char* body = out + kPrintfTextBytes - digits;
    for (int i = 0; i < digits - n; i++) body[i] = '0';
    for (int i = 0; i < n; i++) body[digits - 1 - i] = reversed[i];
    // An explicit precision turns the zero flag off for integers, so the field is then padded with
    // spaces.
    return finish_field(d, prefix, prefix_length, body, digits, !d.has_precision, out);
}

int printf_float_text(const printf_directive& d, double value, char* out) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Taken from the sign bit rather than a comparison, so -0.0 keeps its minus, as does a
    // negative value that rounds to zero.
    const bool negative = bits >> 63;
    char prefix[1];
    int prefix_length = 0;
    if (negative) prefix[prefix_length++] = '-';
    else if (d.plus) prefix[prefix_length++] = '+';
    else if (d.space) prefix[prefix_length++] = ' ';
    const int precision = d.has_precision ? d.precision : 6;
    // Must hold the longest fixed form: up to 309 integer digits, the point and the full
    // precision.
    char body[kPrintfTextBytes];
    char* p = body;
    const uint32_t c = d.conversion;
    if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull) {
        // Infinities and NaNs as the console's runtime prints them: "1.#INF00",
        // "1.#QNAN0", and the x87's default NaN (negative) "-1.#IND00"; the
        // precision counts the units after the point, the tag always whole.
        const bool infinite = (bits & ((1ull << 52) - 1)) == 0;
        const char* tag = infinite ? "#INF" : negative ? "#IND" : "#QNAN";
        *p++ = '1';
        *p++ = '.';
        int length = static_cast<int>(std::strlen(tag));
        std::memcpy(p, tag, static_cast<size_t>(length));
        p += length;
        for (int i = length; i < precision; i++) *p++ = '0';
    } else {
        decimal_digits digits;
        exact_digits(value, &digits);
        if (c == 'f') {
            // round_to counts from the first digit, so the integer digits are added: 1.25 to one
            // decimal has point 1 and keeps 2 digits, giving 1.3.
            digits.round_to(digits.point + precision);
            p = put_fixed_form(digits, precision, d.alternate, p);
        } else if (c == 'e' || c == 'E') {
            digits.round_to(precision + 1);
            p = put_exponent_form(digits, precision, d.alternate, c == 'E', p);
        } else {  // g, G
            const int significant = precision == 0 ? 1 : precision;
            digits.round_to(significant);
            // Read after rounding, which can raise it: 999999.5 at six digits becomes 10^6, so
            // exponent 6 selects "1e+006".
            const int exponent = digits.count ? digits.point - 1 : 0;
            if (exponent < -4 || exponent >= significant)
                p = put_exponent_form(digits, significant - 1, d.alternate, c == 'G', p);
            else
                p = put_fixed_form(digits, significant - 1 - exponent, d.alternate, p);
            if (!d.alternate) p = strip_fraction_zeros(body, p);
        }
    }
    return finish_field(d, prefix, prefix_length, body, static_cast<int>(p - body), true, out);
}

// Only counts the padding and writes nothing; text as long as the width or longer gets 0.
int printf_padding(const printf_directive& d, int length) {
    return d.has_width && d.width > length ? d.width - length : 0;
}
