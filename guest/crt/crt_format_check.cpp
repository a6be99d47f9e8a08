// What the formatters would read, checked before image data is handed to
// them: a format's directives against the values a caller gives, and texts
// against the mapped memory.
#include "guest/crt/crt.h"
#include "runtime/address_space.h"
#include "runtime/guest_printf.h"
#include "runtime/vavodo.h"

namespace {

const uint64_t kWindowEnd = 0x100000000ull;
const uint64_t kPage = 0x1000;

// Whether the byte at `at` lies in mapped memory; the page of the last
// answer is kept. Without a memory layout (a bare test window) every
// address inside the window counts as mapped.
struct mapped_bytes {
    uint64_t page = ~0ull;
    bool mapped = false;
    bool at(uint64_t a) {
        if (a >= kWindowEnd) return false;
        if (xbox_GetMemorySize() == 0) return true;
        if (a / kPage != page) {
            page = a / kPage;
            mapped = xbox_IsMappedWord(static_cast<uint32_t>(a & ~3ull)) != 0;
        }
        return mapped;
    }
};

// The format as the narrow formatter reads it, up to `end` and while its
// bytes are mapped (`cut` past either). A '*' reads as the end, so the
// walker never takes a field from the values, and is remembered.
struct checked_format final : printf_reader {
    uint64_t at, end;
    mapped_bytes memory;
    bool cut = false, star = false;

    checked_format(uint32_t format, uint32_t max) : at(format), end(uint64_t{format} + max) {}
    uint32_t peek(int ahead) override {
        const uint64_t a = at + static_cast<uint64_t>(ahead);
        if (a >= end || !memory.at(a)) {
            cut = true;
            return 0;
        }
        const uint32_t c = rd8(static_cast<uint32_t>(a));
        if (c == '*') {
            star = true;
            return 0;
        }
        return c;
    }
    void advance() override { at++; }
};

// The kind of value a directive takes: 'i', 'f', 's', 0 for none, '!' for
// one no caller may give.
char value_kind(const printf_directive& d) {
    switch (d.conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'o':
    case 'x':
    case 'X': return d.size == 'q' ? '!' : 'i';
    case 'c':
    case 'C':
    case 'p': return 'i';
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': return 'f';
    case 's':
    case 'S': {
        const bool narrow = d.size == 'h' || (d.size != 'l' && d.conversion == 's');
        return narrow ? 's' : '!';
    }
    case 'n': return '!';
    default: return 0;  // '%' and an unknown conversion print a character
    }
}

}  // namespace

bool crt_format_takes(uint32_t format, const char* kinds, uint32_t max) {
    if (format == 0) return false;
    checked_format f(format, max);
    printf_args unused{0};  // never read: a '*' ends the walk
    const char* next = kinds;
    for (;;) {
        const uint32_t c = f.next();
        if (c == 0) break;
        if (c != '%') continue;
        printf_directive d;
        printf_parse(f, unused, printf_dialect::crt, &d);
        if (d.conversion == 0) break;
        const char kind = value_kind(d);
        if (kind == 0) continue;
        if (kind == '!' || *next != kind) return false;
        next++;
    }
    return !f.cut && !f.star;
}

bool crt_text_ends(uint32_t text, uint32_t max) {
    if (text == 0) return false;
    mapped_bytes memory;
    for (uint64_t a = text; a < uint64_t{text} + max; a++) {
        if (!memory.at(a)) return false;
        if (rd8(static_cast<uint32_t>(a)) == 0) return true;
    }
    return false;
}

bool crt_bytes_mapped(uint32_t at, uint32_t n) {
    mapped_bytes memory;
    for (uint64_t a = at; a < uint64_t{at} + n; a++)
        if (!memory.at(a)) return false;
    return true;
}
