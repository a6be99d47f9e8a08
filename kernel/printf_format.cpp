// The directive walker behind the guest formatters.
#include "kernel/printf_format.h"

#include <cstdio>
#include <cstring>

#include "kernel/bridge.h"
#include "runtime/guest_printf.h"
#include "runtime/guest_strings.h"

namespace {

// Bounds each directive: a string argument is read to at most 511 bytes, and so is the text a
// directive adds to the output.
const int kTempBytes = 512;
const uint64_t kWindowEnd = 0x100000000ull;

// The format text, which ends at its terminator or at the window's end.
struct format_cursor final : printf_reader {
    const char* p;
    const char* end;  // null: no bound

    format_cursor(const char* text, const char* bound) : p(text), end(bound) {}
    uint32_t peek(int ahead) override {
        // Reaching the bound reads as a zero, so a format that runs up to the window's end stops
        // as if it were terminated there.
        return (end && p + ahead >= end) ? 0 : static_cast<unsigned char>(p[ahead]);
    }
    void advance() override { p++; }
};

// Formats one directive into `text` (kPrintfTextBytes); returns the
// characters produced, or -1 for an 'n' directive (nothing printed).
int format_one(const printf_directive& d, printf_args* args, char* text, size_t written) {
    switch (d.conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
        return printf_integer_text(d, printf_integer_arg(d, *args), text);
    case 'c': {
        // The argument takes a whole word, of which the low byte is printed. A zero byte is stored
        // and counted like any other character.
        char c = static_cast<char>(args->word());
        int pad = printf_padding(d, 1);
        int n = 0;
        if (!d.left) for (; n < pad; n++) text[n] = ' ';
        text[n++] = c;
        if (d.left) for (int i = 0; i < pad; i++) text[n++] = ' ';
        return n;
    }
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': {
        uint64_t bits = args->quad();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return printf_float_text(d, v, text);
    }
    case 's': {
        uint32_t address = args->word();
        char value[kTempBytes];
        if (address) {
            // The precision also limits how much guest memory is asked for: "%.3s" gives a limit
            // of 3 and a size of 4 with the terminator, while no precision, or one of 511 and
            // more, gives 511 and 512.
            int limit = d.has_precision && d.precision < kTempBytes - 1 ? d.precision : kTempBytes - 1;
            vavodo_guest_cstr(value, static_cast<uint32_t>(limit) + 1, address);
        } else {
            std::snprintf(value, sizeof value, "%s", "(null)");
            // "(null)" has six characters, so only a smaller precision shortens it: "%.3s" leaves
            // "(nu".
            if (d.has_precision && d.precision < 6) value[d.precision] = 0;
        }
        int length = static_cast<int>(std::strlen(value));
        int pad = printf_padding(d, length);
        int n = 0;
        if (!d.left) for (; n < pad; n++) text[n] = ' ';
        std::memcpy(text + n, value, static_cast<size_t>(length));
        n += length;
        if (d.left) for (int i = 0; i < pad; i++) text[n++] = ' ';
        return n;
    }
    case 'p': {
        // "%08x", or "%#08x" with '#': width and precision do not apply.
        printf_directive hex{};
        hex.conversion = 'x';
        hex.zero = hex.has_width = true;
        hex.width = 8;
        hex.alternate = d.alternate;
        return printf_integer_text(hex, args->word(), text);
    }
    case 'n': {
        uint32_t address = args->word();
        // Stores the characters placed in the destination before this directive. An address
        // outside the window skips the store, but its argument is consumed all the same, which
        // keeps the later ones in step.
        if (bridge_range_ok(address, 4)) wr32(address, static_cast<uint32_t>(written));
        return -1;
    }
    default:
        // An unknown conversion is echoed as '%' and its letter; flags and width are dropped and
        // no argument is fetched for it here.
        text[0] = '%';
        text[1] = static_cast<char>(d.conversion);
        return 2;
    }
}

}  // namespace

int bridge_format_printf(char* destination, uint32_t size, const char* format, uint32_t arguments) {
    if (size == 0 || !destination) return 0;
    // One byte is kept for the terminator. With size 1 the room is 0, the loop never runs and only
    // the terminator is written.
    const size_t room = size - 1;
    size_t out = 0;
    const char* bound = nullptr;
    uintptr_t base = g_xbox_mem_offset, at = reinterpret_cast<uintptr_t>(format);
    // Only a format inside the guest window gets a bound; a host string elsewhere must carry its
    // own terminator.
    if (base && at >= base && at - base < kWindowEnd) bound = reinterpret_cast<const char*>(base + kWindowEnd);
    format_cursor f(format, bound);
    printf_args args{arguments};

    // A null format gives an empty text. Once the room is used up the rest of the format is not
    // walked, so a later 'n' directive stores nothing.
    while (format && out < room) {
        uint32_t c = f.next();
        if (!c) break;
        if (c != '%') {
            destination[out++] = static_cast<char>(c);
            continue;
        }
        if (f.peek(0) == '%') {
            f.advance();
            destination[out++] = '%';
            continue;
        }
        printf_directive d;
        printf_parse(f, args, printf_dialect::kernel, &d);
        if (!d.conversion) break;  // the format ended inside the directive
        char text[kPrintfTextBytes];
        int n = format_one(d, &args, text, out);
        if (n < 0) continue;
        // Each directive's text is cut to the 512-byte temporary.
        size_t len = static_cast<size_t>(n < kTempBytes ? n : kTempBytes - 1);
        // The last piece is cut to what is left, so the result counts the characters stored, not
        // the length the full text would have had.
        if (len > room - out) len = room - out;
        std::memcpy(destination + out, text, len);
        out += len;
    }
    destination[out] = 0;
    return static_cast<int>(out);
}
