// The printf directive walker shared by the kernel's formatters and the
// guest C runtime's: it parses one directive, reads its arguments from the
// guest argument area and produces the text of numbers itself, so that both
// tiers print the same digits (host printf families differ in exponent width
// and in rounding).
#pragma once
#include <cstdint>

// Widths and precisions beyond this change nothing but the size of the text.
const int kPrintfMaxField = 4096;
// Room for the longest text one numeric directive can produce: 309 integer
// digits of the largest double, the point and kPrintfMaxField decimals.
const int kPrintfTextBytes = 4608;

// The guest argument area: consecutive 4-byte slots, as 32-bit guest code
// pushes them. A double or 64-bit value takes the next two slots, without
// alignment. Nothing is read past the end of the 4 GB window.
struct printf_args {
    uint64_t address;
    uint32_t word();
    uint64_t quad();
};

// Which formatter's grammar and rules apply.
enum class printf_dialect {
    kernel,  // modifiers hh h l ll I64 q; a negative '*' precision means 0
    crt,     // modifiers h l ll I64 L; a negative '*' precision means none
};

struct printf_directive {
    bool left, plus, space, zero, alternate;
    bool has_width, has_precision;
    int width, precision;
    // 0 none, 'H' hh, 'h', 'l', 'q' (64-bit: ll, I64, q), 'L' (long double)
    char size;
    uint32_t conversion;  // 0 when the format ended inside the directive
};

// The format text as units: peek(k) is the unit k ahead (0 at the end),
// next() consumes one.
struct printf_reader {
    virtual uint32_t peek(int ahead) = 0;
    uint32_t next() {
        uint32_t c = peek(0);
        if (c) advance();
        return c;
    }
    virtual void advance() = 0;

protected:
    ~printf_reader() = default;
};

// Parses the directive after a '%': flags, width, precision (with '*' taken
// from `args`), modifier and conversion.
void printf_parse(printf_reader& format, printf_args& args, printf_dialect dialect, printf_directive* d);

// The value of an integer conversion (d i u o x X) read from `args`: one
// slot, or two with a 64-bit modifier; narrowed by h/hh and sign-extended for
// d and i.
uint64_t printf_integer_arg(const printf_directive& d, printf_args& args);

// The text of an integer conversion (d i u o x X) with flags, width and
// precision applied; returns its length. `out` holds kPrintfTextBytes.
int printf_integer_text(const printf_directive& d, uint64_t value, char* out);

// The text of a floating conversion (e E f g G) of `value`, with flags,
// width and precision applied; returns its length. `out` holds
// kPrintfTextBytes.
int printf_float_text(const printf_directive& d, double value, char* out);

// Spaces (or zeros with the '0' flag) that pad a text of `length` units to
// the directive's width: before it, or after it with the '-' flag.
int printf_padding(const printf_directive& d, int length);
