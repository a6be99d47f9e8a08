// The runtime's formatters: sprintf, vsprintf, the bounded form and the
// bounded wide form, on the shared directive walker. Choices, as the
// console's runtime behaves:
// - %p prints 8 upper-case hex digits; an unknown conversion prints its
//   character (the '%' and the directive's fields dropped);
// - in the wide formatter %s and %c take wide arguments and %S and %C narrow
//   ones (%hs, %ls explicit); in the narrow one the other way round; a wide
//   unit above 0xFF prints as '?' in narrow text, bytes widen unchanged;
// - %n stores the count only when its target is a mapped guest word;
// - the bounded forms write at most size units and the terminator only when
//   it fits; they return -1 when the text was cut.
#include <cstring>

#include "guest/crt/crt.h"
#include "runtime/address_space.h"
#include "runtime/guest_printf.h"
#include "runtime/vavodo.h"

namespace {

const uint64_t kWindowEnd = 0x100000000ull;

// The format text in guest memory, bytes or 16-bit units; it ends at its
// terminator or at the window's end.
struct guest_format final : printf_reader {
    uint64_t at;
    uint32_t unit;

    guest_format(uint32_t address, uint32_t unit_bytes) : at(address), unit(unit_bytes) {}
    uint32_t peek(int ahead) override {
        const uint64_t a = at + static_cast<uint64_t>(ahead) * unit;
        if (a + unit > kWindowEnd) return 0;
        return unit == 2 ? rd16(static_cast<uint32_t>(a)) : rd8(static_cast<uint32_t>(a));
    }
    void advance() override { at += unit; }
};

// The output: guest bytes or units from `buffer`, at most `limit` of them;
// `count` goes on past the limit so the caller sees how long the text was.
struct guest_output {
    uint32_t buffer;
    uint64_t limit;
    uint32_t unit;
    uint64_t count = 0;

    void put(uint32_t c) {
        const uint64_t a = buffer + count * unit;
        if (count < limit && a + unit <= kWindowEnd) {
            if (unit == 2) wr16(static_cast<uint32_t>(a), static_cast<uint16_t>(c));
            else wr8(static_cast<uint32_t>(a), static_cast<uint8_t>(c));
        }
        count++;
    }
    void fill(uint32_t c, int n) {
        for (int i = 0; i < n; i++) put(c);
    }
    void text(const char* p, int n) {
        for (int i = 0; i < n; i++) put(static_cast<unsigned char>(p[i]));
    }
    // A unit of the other width, converted for this output.
    uint32_t convert(uint32_t c, bool wide_source) const {
        if (unit == 2 || !wide_source) return c;
        return c <= 0xFF ? c : '?';
    }
};

// Whether a %s or %c argument of this directive is wide text.
bool wide_argument(const printf_directive& d, bool wide_formatter) {
    if (d.size == 'h') return false;
    if (d.size == 'l') return true;
    const bool upper = d.conversion == 'S' || d.conversion == 'C';
    return wide_formatter != upper;
}

void padded_units(guest_output& out, const printf_directive& d, int length, const auto& body) {
    const int pad = printf_padding(d, length);
    const uint32_t fill = d.zero && !d.left ? '0' : ' ';
    if (!d.left) out.fill(fill, pad);
    body();
    if (d.left) out.fill(' ', pad);
}

void put_string(guest_output& out, const printf_directive& d, uint32_t address, bool wide_source) {
    static const char kNull[] = "(null)";
    const uint32_t max = d.has_precision ? static_cast<uint32_t>(d.precision) : 0xFFFFFFFFu;
    if (!address) {
        const int length = static_cast<int>(max < 6 ? max : 6);
        padded_units(out, d, length, [&] { out.text(kNull, length); });
        return;
    }
    const uint32_t length = wide_source ? vavodo_guest_wstrlen(address, max) : vavodo_guest_strlen(address, max);
    padded_units(out, d, static_cast<int>(length < 0x7FFFFFFFu ? length : 0x7FFFFFFFu), [&] {
        for (uint32_t i = 0; i < length; i++)
            out.put(out.convert(wide_source ? rd16(address + 2 * i) : rd8(address + i), wide_source));
    });
}

// Formats `format` (bytes, or units for the wide formatter) with the
// arguments from `arguments` into `out`.
void format_text(guest_output& out, uint32_t format, uint32_t arguments) {
    const bool wide = out.unit == 2;
    guest_format f(format, out.unit);
    printf_args args{arguments};
    static thread_local char text[kPrintfTextBytes];
    for (;;) {
        const uint32_t c = f.next();
        if (!c) break;
        if (c != '%') {
            out.put(c);
            continue;
        }
        printf_directive d;
        printf_parse(f, args, printf_dialect::crt, &d);
        switch (d.conversion) {
        case 0: return;  // the format ended inside the directive
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X':
            out.text(text, printf_integer_text(d, printf_integer_arg(d, args), text));
            break;
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            const uint64_t bits = args.quad();  // long double is double here
            double v;
            std::memcpy(&v, &bits, sizeof v);
            out.text(text, printf_float_text(d, v, text));
            break;
        }
        case 'c':
        case 'C': {
            const bool wide_source = wide_argument(d, wide);
            const uint32_t v = args.word();
            const uint32_t unit = out.convert(wide_source ? (v & 0xFFFF) : (v & 0xFF), wide_source);
            padded_units(out, d, 1, [&] { out.put(unit); });
            break;
        }
        case 's':
        case 'S':
            put_string(out, d, args.word(), wide_argument(d, wide));
            break;
        case 'p': {
            printf_directive hex = d;
            hex.conversion = 'X';
            hex.alternate = false;
            hex.has_precision = true;
            hex.precision = 8;
            out.text(text, printf_integer_text(hex, args.word(), text));
            break;
        }
        case 'n': {
            const uint32_t target = args.word();
            if (xbox_IsMappedWord(target)) wr32(target, static_cast<uint32_t>(out.count));
            break;
        }
        default:  // '%' among them
            out.put(d.conversion);
            break;
        }
    }
}

// The unbounded forms write the whole text and its terminator.
uint32_t format_unbounded(uint32_t buffer, uint32_t format, uint32_t arguments) {
    guest_output out{buffer, ~0ull, 1};
    format_text(out, format, arguments);
    const uint64_t count = out.count;
    out.put(0);
    return static_cast<uint32_t>(count);
}

// At most `size` units; the terminator only when it fits; -1 when cut.
uint32_t format_bounded(uint32_t buffer, uint32_t size, uint32_t unit, uint32_t format, uint32_t arguments) {
    guest_output out{buffer, size, unit};
    format_text(out, format, arguments);
    const uint64_t count = out.count;
    if (count > size) return 0xFFFFFFFFu;
    out.put(0);
    return static_cast<uint32_t>(count);
}

}  // namespace

uint32_t crt_format_into(uint32_t buffer, uint32_t size, uint32_t format, uint32_t arguments) {
    guest_output out{buffer, size - 1, 1};
    format_text(out, format, arguments);
    const uint64_t written = out.count < size - 1 ? out.count : size - 1;
    wr8(buffer + static_cast<uint32_t>(written), 0);
    return static_cast<uint32_t>(written);
}

// sprintf (buffer, format, ...): eax = the characters written.
void sub_000FF763() {
    g_eax = format_unbounded(vavodo_arg(0), vavodo_arg(1), g_esp + 12);
    vavodo_ret();
}

// vsprintf (buffer, format, address of the first value).
void sub_00100E08() {
    g_eax = format_unbounded(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2));
    vavodo_ret();
}

// Bounded sprintf (buffer, size, format, ...).
void sub_0010128D() {
    g_eax = format_bounded(vavodo_arg(0), vavodo_arg(1), 1, vavodo_arg(2), g_esp + 16);
    vavodo_ret();
}

// Bounded wide sprintf (buffer, count, format, ...): eax = the units written.
void sub_001014A0() {
    g_eax = format_bounded(vavodo_arg(0), vavodo_arg(1), 2, vavodo_arg(2), g_esp + 16);
    vavodo_ret();
}
