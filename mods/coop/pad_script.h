// The extra players' pad script: a text of timed entries
//   start-ms end-ms CONTROL value
// separated by blanks, tabs and line ends, read from a file the user names.
// The parser is a pure function over the text, so its tests and its fuzz
// target call it alone; the pad poll reads the file and applies the entries.
#pragma once
#include <cstddef>
#include <cstdint>

// One entry: active from start (inclusive) to end (exclusive) milliseconds
// after the player's take-over. The control name holds at most 7 characters.
struct coop_pad_entry {
    uint32_t start;
    uint32_t end;
    char control[8];
    int32_t value;
};
static_assert(sizeof(coop_pad_entry) == 20);

constexpr int kCoopPadEntries = 256;
// The file's text buffer: at most one byte less is read, so it always ends
// in a zero inside the buffer.
constexpr size_t kCoopPadTextBytes = 16384;

// Parses at most `length` bytes of `text` (less when a zero comes first)
// into at most `max` entries and gives the number kept. Parsing ends at the
// end of the text, at a character below '!' other than a blank, tab, line
// feed or carriage return, and at the first start, end or value that does
// not read as a number or does not fit its 32 bits; only an entry whose
// value was read counts.
int coop_pad_parse(const char* text, size_t length, coop_pad_entry* out, int max);

// The 18 bytes of a pad from its buttons word on: buttons (u16), the eight
// analog bytes, the four stick words.
constexpr size_t kCoopPadBytes = 18;

// Applies every entry active at `t` ms, in table order, to `pad`: analog
// names set their byte to the value's low byte, stick names their word to
// its low 16 bits, button names add their bit. Other names do nothing.
void coop_pad_apply(const coop_pad_entry* entries, int n, uint32_t t, unsigned char* pad);
