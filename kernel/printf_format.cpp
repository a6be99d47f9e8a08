// The directive walker behind the guest formatters.
#include "kernel/printf_format.h"

#include <cstdio>
#include <cstring>

#include "kernel/bridge.h"
#include "runtime/guest_strings.h"

namespace {

const int kTempBytes = 512;
const int kMaxFlags = 7;
const int kMaxField = 4096;  // widths and precisions beyond the temporary change nothing
const uint64_t kWindowEnd = 0x100000000ull;

// The guest argument area, read word by word; nothing is read past the window.
struct arg_cursor {
    uint64_t address;

    uint32_t word() {
        uint32_t v = address + 4 <= kWindowEnd ? rd32(static_cast<uint32_t>(address)) : 0;
        address += 4;
        return v;
    }
    uint64_t quad() {
        address = (address + 7) & ~7ull;
        uint64_t v = address + 8 <= kWindowEnd ? rd64(static_cast<uint32_t>(address)) : 0;
        address += 8;
        return v;
    }
};

// The format text, which ends at its terminator or at the window's end.
struct format_cursor {
    const char* p;
    const char* end;  // null: no bound

    char peek(size_t ahead = 0) const { return (end && p + ahead >= end) ? 0 : p[ahead]; }
    char next() {
        char c = peek();
        if (c) p++;
        return c;
    }
};

struct directive {
    char flags[kMaxFlags + 2];
    int flag_count;
    bool has_width, has_precision;
    int width, precision;
    int size;  // 0 plain, 1 "hh", 2 "h", 3 64-bit
};

int clamp_field(int64_t v) {
    return v > kMaxField ? kMaxField : static_cast<int>(v);
}

void add_flag(directive* d, char c) {
    if (d->flag_count < kMaxFlags) d->flags[d->flag_count++] = c;
}

// "%<flags><width>.<precision><modifier><conversion>"
void build(char* out, const directive& d, bool width, bool precision, const char* modifier, char conversion) {
    char* p = out;
    *p++ = '%';
    for (int i = 0; i < d.flag_count; i++) *p++ = d.flags[i];
    if (width && d.has_width) p += snprintf(p, 8, "%d", d.width);
    if (precision && d.has_precision) p += snprintf(p, 9, ".%d", d.precision);
    for (const char* m = modifier; *m;) *p++ = *m++;
    *p++ = conversion;
    *p = 0;
}

// Formats one directive into `temp`; returns the characters produced, or -1
// for an 'n' directive (nothing printed).
int format_one(const directive& d, char conversion, arg_cursor* args, char* temp, size_t written) {
    char host_directive[40];
    switch (conversion) {
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o': {
        bool is_signed = conversion == 'd' || conversion == 'i';
        if (d.size == 3) {
            build(host_directive, d, true, true, "ll", conversion);
            uint64_t v = args->quad();
            return is_signed ? snprintf(temp, kTempBytes, host_directive, static_cast<long long>(v))
                             : snprintf(temp, kTempBytes, host_directive, static_cast<unsigned long long>(v));
        }
        build(host_directive, d, true, true, d.size == 1 ? "hh" : d.size == 2 ? "h" : "", conversion);
        uint32_t v = args->word();
        return is_signed ? snprintf(temp, kTempBytes, host_directive, static_cast<int>(v))
                         : snprintf(temp, kTempBytes, host_directive, static_cast<unsigned>(v));
    }
    case 'c':
        build(host_directive, d, true, false, "", 'c');
        return snprintf(temp, kTempBytes, host_directive, static_cast<int>(args->word()));
    case 'e':
    case 'E':
    case 'f':
    case 'g':
    case 'G': {
        build(host_directive, d, true, true, "", conversion);
        uint64_t bits = args->quad();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        return snprintf(temp, kTempBytes, host_directive, v);
    }
    case 's': {
        build(host_directive, d, true, true, "", 's');
        uint32_t address = args->word();
        if (!address) return snprintf(temp, kTempBytes, host_directive, "(null)");
        char text[kTempBytes];
        int limit = d.has_precision && d.precision < kTempBytes - 1 ? d.precision : kTempBytes - 1;
        vavodo_guest_cstr(text, static_cast<uint32_t>(limit) + 1, address);
        return snprintf(temp, kTempBytes, host_directive, text);
    }
    case 'p': {
        bool alternate = std::memchr(d.flags, '#', static_cast<size_t>(d.flag_count)) != nullptr;
        return snprintf(temp, kTempBytes, alternate ? "%#08x" : "%08x", args->word());
    }
    case 'n': {
        uint32_t address = args->word();
        if (bridge_range_ok(address, 4)) wr32(address, static_cast<uint32_t>(written));
        return -1;
    }
    default:
        temp[0] = '%';
        temp[1] = conversion;
        return 2;
    }
}

}  // namespace

int bridge_format_printf(char* destination, uint32_t size, const char* format, uint32_t arguments) {
    if (size == 0 || !destination) return 0;
    const size_t room = size - 1;
    size_t out = 0;
    format_cursor f{format, nullptr};
    uintptr_t base = g_xbox_mem_offset, at = reinterpret_cast<uintptr_t>(format);
    if (base && at >= base && at - base < kWindowEnd) f.end = reinterpret_cast<const char*>(base + kWindowEnd);
    arg_cursor args{arguments};

    while (format && out < room) {
        char c = f.next();
        if (!c) break;
        if (c != '%') {
            destination[out++] = c;
            continue;
        }
        if (f.peek() == '%') {
            f.next();
            destination[out++] = '%';
            continue;
        }
        directive d{};
        while (f.peek() && std::strchr(" #+-0", f.peek())) add_flag(&d, f.next());
        if (f.peek() == '*') {
            f.next();
            int64_t w = static_cast<int32_t>(args.word());
            if (w < 0) {
                add_flag(&d, '-');
                w = -w;
            }
            d.has_width = true;
            d.width = clamp_field(w);
        } else {
            int64_t w = 0;
            while (f.peek() >= '0' && f.peek() <= '9') {
                d.has_width = true;
                w = w * 10 + (f.next() - '0');
                if (w > kMaxField) w = kMaxField;
            }
            d.width = static_cast<int>(w);
        }
        if (f.peek() == '.') {
            f.next();
            d.has_precision = true;
            int64_t p = 0;
            if (f.peek() == '*') {
                f.next();
                p = static_cast<int32_t>(args.word());
                if (p < 0) p = 0;
            } else {
                while (f.peek() >= '0' && f.peek() <= '9') {
                    p = p * 10 + (f.next() - '0');
                    if (p > kMaxField) p = kMaxField;
                }
            }
            d.precision = clamp_field(p);
        }
        if (f.peek() == 'h') {
            f.next();
            d.size = 2;
            if (f.peek() == 'h') {
                f.next();
                d.size = 1;
            }
        } else if (f.peek() == 'l') {
            f.next();
            if (f.peek() == 'l') {
                f.next();
                d.size = 3;
            }
        } else if (f.peek() == 'I' && f.peek(1) == '6' && f.peek(2) == '4') {
            f.next();
            f.next();
            f.next();
            d.size = 3;
        } else if (f.peek() == 'q') {
            f.next();
            d.size = 3;
        }
        char conversion = f.next();
        if (!conversion) break;  // the format ended inside the directive
        char temp[kTempBytes];
        int n = format_one(d, conversion, &args, temp, out);
        if (n < 0) continue;
        size_t len = static_cast<size_t>(n < kTempBytes ? n : kTempBytes - 1);
        if (len > room - out) len = room - out;
        std::memcpy(destination + out, temp, len);
        out += len;
    }
    destination[out] = 0;
    return static_cast<int>(out);
}
