// The plane decoder's bundle readers: at each block row a bundle whose
// values are used up reads a count and that many values (block kinds,
// colours, patterns, motion offsets, DC values, run lengths); a count of 0
// closes it for the rest of the plane.
#include "guest/film/film_bits.h"
#include "guest/film/picture_decoder.h"
#include "runtime/vavodo.h"

using namespace film;

namespace {

// The common opening: false when the bundle still holds values or closes
// now; else the count c, the buffer set as read = buffer, end = buffer +
// c × unit. A count beyond the values the buffer was sized for is held to
// that number (a damaged film; the guest wrote past the buffer).
bool open_refill(uint32_t b, FilmBits& in, uint32_t unit, uint32_t& count) {
    if (rd32(b + bundle::kRead) != rd32(b + bundle::kEnd)) return false;
    count = in.bits(rd32(b + bundle::kCountBits));
    if (const uint32_t limit = bundle_value_limit(b); count > limit) {
        VAVODO_LOG_ONCE("[FILM] picture bundle count %u past its buffer of %u values\n", count, limit);
        count = limit;
    }
    const uint32_t buffer = rd32(b + bundle::kBuffer);
    if (count == 0) {
        wr32(b + bundle::kRead, buffer + 4);
        wr32(b + bundle::kEnd, buffer);
        return false;
    }
    wr32(b + bundle::kRead, buffer);
    wr32(b + bundle::kEnd, buffer + unit * count);
    return true;
}

void fill(uint32_t at, uint32_t value, uint32_t n) {
    for (uint32_t k = 0; k < n; k++) wr8(at + k, value);
}

// One reader's call: the opening, the values when it refills, the bit
// reader stored back; a plain return.
template <class Values>
void refill(uint32_t b, uint32_t reader, uint32_t unit, Values values) {
    FilmBits in(reader);
    uint32_t count = 0;
    if (open_refill(b, in, unit, count)) values(in, rd32(b + bundle::kBuffer), count);
    in.store();
    vavodo_ret();
}

// A value run in literal mode (bit 1: one 4-bit value for all) or symbols.
template <class Value>
void literal_or_each(FilmBits& in, uint32_t buffer, uint32_t count, Value each) {
    if (in.bit()) {
        fill(buffer, in.bits(4), count);
        return;
    }
    for (uint32_t k = 0; k < count; k++) wr8(buffer + k, each());
}

// One colour: high nibble from the colour tree of the last high nibble,
// low nibble from the bundle's tree.
template <bool Fold>
void read_colours() {
    const uint32_t b = vavodo_arg(0), reader = vavodo_arg(1), trees = vavodo_arg(2);
    refill(b, reader, 1, [&](FilmBits& in, uint32_t buffer, uint32_t count) {
        uint32_t high = rd32(trees + colour_trees::kLastHigh);
        const FilmTree low_tree = FilmTree::at(b + bundle::kTree);
        auto colour = [&]() {
            const FilmTree high_tree = {trees + colour_trees::kOrders + 16 * high,
                                        rd32(trees + colour_trees::kWidths + 4 * high),
                                        rd32(trees + colour_trees::kTables + 4 * high)};
            high = in.symbol(high_tree);
            const uint32_t value = high * 16 + in.symbol(low_tree);
            if (!Fold) return value;
            return value < 128 ? value + 128 : (256 - value) & 0xFF;
        };
        if (in.bit()) {
            fill(buffer, colour(), count);
        } else {
            for (uint32_t k = 0; k < count; k++) wr8(buffer + k, colour());
        }
        wr32(trees + colour_trees::kLastHigh, high);
    });
}

}  // namespace

// (bundle, reader): block kinds or scaled sub-kinds; codes 12 to 15 repeat
// the last kind by the image's run table, never past the count.
void sub_00143E30() {
    const uint32_t b = vavodo_arg(0);
    refill(b, vavodo_arg(1), 1, [&](FilmBits& in, uint32_t buffer, uint32_t count) {
        if (in.bit()) {
            fill(buffer, in.bits(4), count);
        } else {
            const FilmTree tree = FilmTree::at(b + bundle::kTree);
            uint32_t stored = 0, last = 0;
            while (stored < count) {
                const uint32_t v = in.symbol(tree);
                if (v < 12) {
                    wr8(buffer + stored++, v);
                    last = v;
                    continue;
                }
                uint32_t run = rd8(kFilmKindRuns + v);
                if (run > count - stored) run = count - stored;
                fill(buffer + stored, last, run);
                stored += run;
            }
        }
    });
}

// (bundle, reader, colour trees): colours folded about 128.
void sub_00144090() { read_colours<true>(); }

// (bundle, reader, colour trees): colours as read.
void sub_00144370() { read_colours<false>(); }

// (bundle, reader): run lengths.
void sub_00144620() {
    const uint32_t b = vavodo_arg(0);
    refill(b, vavodo_arg(1), 1, [&](FilmBits& in, uint32_t buffer, uint32_t count) {
        const FilmTree tree = FilmTree::at(b + bundle::kTree);
        literal_or_each(in, buffer, count, [&] { return in.symbol(tree); });
    });
}

// edi bundle; (reader): patterns, low nibble first.
void sub_00144810() {
    const uint32_t b = g_edi;
    refill(b, vavodo_arg(0), 1, [&](FilmBits& in, uint32_t buffer, uint32_t count) {
        const FilmTree tree = FilmTree::at(b + bundle::kTree);
        for (uint32_t k = 0; k < count; k++) {
            const uint32_t low = in.symbol(tree);
            wr8(buffer + k, in.symbol(tree) * 16 + low);
        }
    });
}

// (bundle, reader): motion offsets, -15 to 15, a sign bit after each
// magnitude that is not 0.
void sub_00144A10() {
    const uint32_t b = vavodo_arg(0);
    refill(b, vavodo_arg(1), 1, [&](FilmBits& in, uint32_t buffer, uint32_t count) {
        if (in.bit()) {
            fill(buffer, static_cast<uint32_t>(in.signed_after(in.bits(4))), count);
        } else {
            const FilmTree tree = FilmTree::at(b + bundle::kTree);
            for (uint32_t k = 0; k < count; k++)
                wr8(buffer + k, static_cast<uint32_t>(in.signed_after(in.symbol(tree))));
        }
    });
}

// (bundle, reader): DC values as 16-bit words: a first value, then groups
// of up to 8 differences of a common width.
void sub_00144C80() {
    const uint32_t b = vavodo_arg(0);
    refill(b, vavodo_arg(1), 2, [&](FilmBits& in, uint32_t buffer, uint32_t count) {
        const uint32_t width = rd32(b + bundle::kValueBits);
        uint32_t v = rd32(b + bundle::kSign) != 0 ? static_cast<uint32_t>(in.signed_after(in.bits(width - 1)))
                                                   : in.bits(width);
        wr16(buffer, v);
        for (uint32_t stored = 1; stored < count;) {
            const uint32_t group = count - stored < 8 ? count - stored : 8;
            const uint32_t step = in.bits(4);
            for (uint32_t k = 0; k < group; k++) {
                if (step != 0) v += static_cast<uint32_t>(in.signed_after(in.bits(step)));
                wr16(buffer + 2 * stored++, v);
            }
        }
    });
}
