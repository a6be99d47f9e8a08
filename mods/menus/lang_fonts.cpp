// Font rebuilding: the game's fonts get the pack's letters, and the output
// buffer the translated package is written into.
//
// A font chunk ("XF") is a header, a range table, glyph records and an "xb"
// texture of 8-bit coverage in the console's swizzled order. A rebuild draws
// the pack's private-use glyphs that the package's translations use into
// free rows below the font's own pixels (the atlas grows as needed), adds
// them as one range from 0xE000 and applies the pack's advance changes.
// Everything read of the chunk is bounded by it: the chunk comes from the
// game's package or a replacement file, the glyphs from the pack.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gpu/sw3d.h"
#include "mods/menus/lang.h"
#include "mods/menus/lang_internal.h"

namespace {

constexpr size_t kBufStart = 64 * 1024;
size_t s_cap_for_tests;  // not per player: tests' growth cap (0 none)

// The chunk's fields.
constexpr uint32_t kHeaderBytes = 20, kRangeCount = 8, kCellHeight = 10, kRangeTable = 12, kTextureHeader = 16;
constexpr uint32_t kLength = 4;
constexpr uint32_t kRangeBytes = 12, kRecordBytes = 20, kRecordAdvance = 16;
constexpr uint32_t kMaxRanges = 64;
// The "xb" texture header's fields.
constexpr uint32_t kTexBytes = 128, kTexWidth = 4, kTexHeight = 8, kTexData = 48, kTexFormat = 56, kTexSize = 64;
constexpr uint32_t kMinSide = 8, kMaxSide = 4096;
constexpr uint8_t kFormatA8Swizzled = 0x19;
constexpr uint32_t kFormatKept = 0xF000FFFFu;  // bits 0-15 and 28-31
// The atlas and the glyph scratch.
constexpr int64_t kAtlasMinWidth = 256, kAtlasMaxSide = 2048;
constexpr int kScratchRows = 64, kScratchColumns = 512;
constexpr int kInk = 96;  // pixels above this are the base letter's ink
constexpr uint32_t kPrivateUse = 0xE000;

uint32_t u16_at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t u32_at(const uint8_t* p) { return u16_at(p) | u16_at(p + 2) << 16; }
void put_u16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void put_u32(uint8_t* p, uint32_t v) { put_u16(p, v), put_u16(p + 2, v >> 16); }

// log2 rounded up.
uint32_t log2_up(uint32_t v) {
    uint32_t b = 0;
    while (b < 31 && (1u << b) < v) b++;
    return b;
}

// The font chunk being rebuilt, its fields checked against the chunk.
struct SourceFont {
    const uint8_t* c = nullptr;  // the chunk's first byte
    uint32_t len = 0;
    uint32_t ranges = 0, cell = 0;  // R and H
    const uint8_t* table = nullptr;
    uint32_t tex = 0;  // the texture header's offset in the chunk
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // unswizzled, rows from the top

    // The glyph record of `code` in the last range that holds it; null when none.
    const uint8_t* record(uint32_t code) const {
        const uint8_t* found = nullptr;
        for (uint32_t r = 0; r < ranges; r++) {
            const uint8_t* e = table + kRangeBytes * r;
            const uint64_t count = u32_at(e), first = u32_at(e + 4);
            if (code >= first && code < first + count) found = c + u32_at(e + 8) + kRecordBytes * (code - first);
        }
        return found;
    }
};

// The checks of a font worth rebuilding; false declines it.
bool read_font(const uint8_t* source, uint32_t chunk, uint32_t chunk_end, SourceFont& f) {
    if (chunk_end < chunk || chunk_end - chunk < kHeaderBytes) return false;
    f.c = source + chunk;
    f.len = chunk_end - chunk;
    if (std::memcmp(f.c, "XF", 2) != 0) return false;
    f.ranges = u16_at(f.c + kRangeCount);
    f.cell = u16_at(f.c + kCellHeight);
    if (f.ranges == 0 || f.ranges > kMaxRanges) return false;
    f.tex = u32_at(f.c + kTextureHeader);
    if (uint64_t(f.tex) + kTexBytes > f.len) return false;
    const uint8_t* t = f.c + f.tex;
    if (std::memcmp(t, "xb", 2) != 0) return false;
    f.width = u32_at(t + kTexWidth), f.height = u32_at(t + kTexHeight);
    if (f.width < kMinSide || f.width > kMaxSide || f.height < kMinSide || f.height > kMaxSide) return false;
    if (t[kTexFormat + 1] != kFormatA8Swizzled) return false;
    const uint64_t data = uint64_t(f.tex) + u32_at(t + kTexData), bytes = uint64_t(f.width) * f.height;
    if (data + bytes > f.len) return false;
    // The range table and every range's records within the chunk.
    const uint64_t table = u32_at(f.c + kRangeTable);
    if (table + uint64_t(kRangeBytes) * f.ranges > f.len) return false;
    f.table = f.c + table;
    for (uint32_t r = 0; r < f.ranges; r++) {
        const uint8_t* e = f.table + kRangeBytes * r;
        if (uint64_t(u32_at(e + 8)) + uint64_t(kRecordBytes) * u32_at(e) > f.len) return false;
    }
    // Unswizzled; an index past the data (a side that is no power of two) reads 0.
    f.pixels.assign(size_t(bytes), 0);
    const uint8_t* px = f.c + data;
    for (uint32_t y = 0; y < f.height; y++)
        for (uint32_t x = 0; x < f.width; x++) {
            const uint32_t i = swizzle_index(x, y, f.width, f.height);
            if (i < bytes) f.pixels[size_t(y) * f.width + x] = px[i];
        }
    return true;
}

// The last glyph size for the cell height; -1 when none.
int size_for(uint32_t cell) {
    int found = -1;
    for (int i = 0; i < s_nslot; i++)
        if (s_slot[i].height == cell) found = i;
    return found;
}

uint32_t glyph_count(const glyph_size& gs) { return std::min<uint32_t>(gs.count, uint32_t(gs.recs.size())); }

// Width of a base letter's record (right - left + 1); 0 with no record.
int64_t base_width(const uint8_t* rec) {
    if (!rec) return 0;
    return int64_t(int32_t(u32_at(rec + 8))) - int32_t(u32_at(rec)) + 1;
}

// One glyph drawn into the scratch (64 rows of 512 columns).
struct Scratch {
    uint8_t px[kScratchRows][kScratchColumns];
    int rows;  // min(H, 64)
    int width;
    int advance;
};

void draw_bitmap(const glyph_rec& g, Scratch& s) {
    s.width = std::min<int>(g.width, kScratchColumns);
    s.advance = g.advance;
    for (int y = 0; y < s.rows; y++) std::memcpy(s.px[y], g.data + size_t(y) * g.width, size_t(s.width));
}

// The base letter's pixels, its ink box and the parts placed around it;
// false skips the glyph (no base letter, or a base width outside 1 to 512).
bool draw_composed(const glyph_rec& g, const SourceFont& f, Scratch& s) {
    const uint8_t* rec = f.record(g.base);
    const int64_t bw = base_width(rec);
    if (!rec || bw < 1 || bw > kScratchColumns) return false;
    const int64_t left = int32_t(u32_at(rec)), top = int32_t(u32_at(rec + 4));
    const int w = int(bw);
    int ink_top = s.rows, ink_bottom = -1, ink_left = w, ink_right = -1;
    for (int y = 0; y < s.rows; y++)
        for (int x = 0; x < w; x++) {
            const int64_t fx = left + x, fy = top + y;
            const bool inside = fx >= 0 && fx < f.width && fy >= 0 && fy < f.height;
            const uint8_t v = inside ? f.pixels[size_t(fy) * f.width + size_t(fx)] : 0;
            s.px[y][x] = v;
            if (v > kInk) {
                ink_top = std::min(ink_top, y), ink_bottom = std::max(ink_bottom, y);
                ink_left = std::min(ink_left, x), ink_right = std::max(ink_right, x);
            }
        }
    const int cell = int(f.cell);
    if (ink_bottom < 0 || cell == 0) ink_top = cell / 3, ink_bottom = cell * 3 / 4, ink_left = 0, ink_right = w - 1;
    const int centre = (ink_left + ink_right + 1) / 2;
    s.width = w;
    int climb = ink_top;  // stacked operation-0 parts climb from here
    const uint8_t* p = g.data;
    for (uint32_t i = 0; i < g.parts; i++) {
        const int op = p[0], dx = int8_t(p[1]), dy = int8_t(p[2]), pw = p[3], ph = p[4];
        const uint8_t* cover = p + 5;
        p += 5 + size_t(pw) * ph;
        if (op == 5) {
            const int n = std::min(std::min(dy, cell), s.rows);
            for (int y = 0; y < n; y++) std::memset(s.px[y], 0, size_t(s.width));
            continue;
        }
        int row = 0, column = 0;
        switch (op) {
        case 0:
            row = climb = std::max(0, climb + dy - ph);
            column = centre - pw / 2 + dx;
            break;
        case 1: row = ink_bottom + 1 + dy, column = centre - pw / 2 + dx; break;
        case 2: row = ink_bottom + 1 + dy, column = ink_right + 1 - pw + dx; break;
        case 3: row = ink_top + dy, column = ink_left + dx; break;
        default: row = ink_top + dy, column = ink_right + 1 + dx; break;
        }
        for (int y = 0; y < ph; y++) {
            const int ty = row + y;
            if (ty < 0 || ty >= s.rows) continue;
            for (int x = 0; x < pw; x++) {
                const int tx = column + x;
                if (tx < 0 || tx >= kScratchColumns) continue;
                s.px[ty][tx] = std::max(s.px[ty][tx], cover[y * pw + x]);
            }
        }
        // The scratch holds 512 columns: a glyph widened past them keeps 512.
        if (op == 4) s.width = std::clamp(column + pw, s.width, kScratchColumns);
    }
    s.advance = s.width;
    return true;
}

// The atlas: the font's pixels in its top-left corner, the glyphs in rows
// below them.
struct Atlas {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> px;
};

// The atlas size for the glyphs the package uses: the width from
// max(256, font width), doubled while the rows they need do not fit in 2048.
void plan_atlas(const SourceFont& f, const glyph_size& gs, Atlas& a) {
    int64_t width = std::max<int64_t>(kAtlasMinWidth, f.width), height = 8;
    for (;;) {
        int64_t rows = 1, used = 0;
        for (uint32_t i = 0; i < glyph_count(gs); i++) {
            const glyph_rec& g = gs.recs[i];
            if (g.kind > 1 || !lang_used(g.code)) continue;
            int64_t w = g.kind == 0 ? int64_t(g.width) : base_width(f.record(g.base));
            if (g.kind == 1 && w < 1) w = f.cell;
            if (w + used < width) {
                used += w + 1;
            } else {
                rows++;
                used = w + 1;
            }
        }
        const int64_t need = int64_t(f.height) + rows * (int64_t(f.cell) + 1);
        height = 8;
        while (height < need && height <= kAtlasMaxSide) height *= 2;
        if (height <= kAtlasMaxSide || width >= kAtlasMaxSide) break;
        width *= 2;
    }
    a.width = uint32_t(width);
    a.height = uint32_t(std::min(height, kAtlasMaxSide));
    a.px.assign(size_t(a.width) * a.height, 0);
    for (uint32_t y = 0; y < std::min(f.height, a.height); y++)
        std::memcpy(&a.px[size_t(y) * a.width], &f.pixels[size_t(y) * f.width], f.width);
}

// Places the package's private-use glyphs: their records (P of them, from
// 0xE000; those that got no glyph stay zero) and the placed list.
void place_glyphs(const SourceFont& f, const glyph_size& gs, uint32_t p, Atlas& a, std::vector<uint8_t>& records,
                  std::vector<placed_glyph>& placed) {
    records.assign(size_t(p) * kRecordBytes, 0);
    std::vector<Scratch> scratch_holder(1);  // 32 KB: off the stack
    Scratch& s = scratch_holder[0];
    const int cell = int(f.cell);
    int64_t cursor = 0, row = f.height;
    for (uint32_t i = 0; i < glyph_count(gs); i++) {
        const glyph_rec& g = gs.recs[i];
        if (g.kind == 2 || !lang_used(g.code) || g.code < kPrivateUse || g.code >= kPrivateUse + p) continue;
        std::memset(s.px, 0, sizeof s.px);
        s.rows = std::min(cell, kScratchRows);
        if (g.kind == 0) draw_bitmap(g, s);
        else if (!draw_composed(g, f, s)) continue;
        // A glyph as wide as the atlas fits on no row.
        if (s.width >= int64_t(a.width)) continue;
        if (cursor + s.width >= a.width) row += cell + 1, cursor = 0;
        if (row + cell > a.height) break;
        for (int y = 0; y < s.rows; y++)
            std::memcpy(&a.px[size_t(row + y) * a.width + size_t(cursor)], s.px[y], size_t(s.width));
        uint8_t* rec = &records[size_t(g.code - kPrivateUse) * kRecordBytes];
        put_u32(rec, uint32_t(cursor));
        put_u32(rec + 4, uint32_t(row));
        put_u32(rec + 8, uint32_t(cursor + s.width - 1));
        put_u32(rec + 12, uint32_t(row + cell - 1));
        put_u16(rec + 16, uint32_t(s.advance));
        put_u16(rec + 18, uint32_t(cell));
        placed.push_back({int(i), int(cursor), int(row), s.width});
        cursor += s.width + 1;
    }
}

size_t pad_to(size_t base, size_t n, size_t k) { return (k - (base + n) % k) % k; }

// The rebuilt chunk as it goes into the output at `base`.
std::vector<uint8_t> write_chunk(const SourceFont& f, const glyph_size& gs, uint32_t p,
                                 const std::vector<uint8_t>& records, const Atlas& a, size_t base) {
    const uint32_t nranges = f.ranges + (p > 0 ? 1 : 0);
    std::vector<uint8_t> c(f.c, f.c + kHeaderBytes);
    put_u16(&c[kRangeCount], nranges);
    put_u32(&c[kRangeTable], kHeaderBytes);
    c.resize(kHeaderBytes + size_t(kRangeBytes) * nranges, 0);
    std::vector<size_t> copied(f.ranges);  // where each source range's records went
    for (uint32_t r = 0; r < f.ranges; r++) {
        const uint8_t* e = f.table + kRangeBytes * r;
        const uint32_t count = u32_at(e);
        uint8_t* entry = &c[kHeaderBytes + kRangeBytes * r];
        put_u32(entry, count);
        put_u32(entry + 4, u32_at(e + 4));
        put_u32(entry + 8, uint32_t(c.size()));
        copied[r] = c.size();
        const uint8_t* from = f.c + u32_at(e + 8);
        c.insert(c.end(), from, from + size_t(count) * kRecordBytes);
    }
    if (p > 0) {
        uint8_t* entry = &c[kHeaderBytes + kRangeBytes * f.ranges];
        put_u32(entry, p);
        put_u32(entry + 4, kPrivateUse);
        put_u32(entry + 8, uint32_t(c.size()));
        c.insert(c.end(), records.begin(), records.end());
    }
    // The pack's advance changes, in every range that holds the character.
    for (uint32_t i = 0; i < glyph_count(gs); i++) {
        const glyph_rec& g = gs.recs[i];
        if (g.kind != 2) continue;
        for (uint32_t r = 0; r < f.ranges; r++) {
            const uint8_t* e = f.table + kRangeBytes * r;
            const uint64_t count = u32_at(e), first = u32_at(e + 4);
            if (g.code >= first && g.code < first + count)
                put_u16(&c[copied[r] + kRecordBytes * (g.code - first) + kRecordAdvance], uint16_t(g.advance));
        }
    }
    c.resize(c.size() + pad_to(base, c.size(), 16), 0);
    const size_t tex = c.size();
    put_u32(&c[kTextureHeader], uint32_t(tex));
    c.insert(c.end(), f.c + f.tex, f.c + f.tex + kTexBytes);
    c.resize(c.size() + pad_to(base, c.size(), 4096), 0);
    const size_t data = c.size();
    uint8_t* t = &c[tex];
    put_u32(t + kTexWidth, a.width);
    put_u32(t + kTexHeight, a.height);
    put_u32(t + kTexData, uint32_t(data - tex));
    const uint32_t format = (u32_at(t + kTexFormat) & kFormatKept) | 1u << 16 | log2_up(a.width) << 20 |
                            log2_up(a.height) << 24;
    put_u32(t + kTexFormat, format);
    const size_t bytes = size_t(a.width) * a.height;
    put_u32(t + kTexSize, uint32_t(bytes));
    c.resize(data + bytes, 0);
    for (uint32_t y = 0; y < a.height; y++)
        for (uint32_t x = 0; x < a.width; x++) {
            const uint32_t i = swizzle_index(x, y, a.width, a.height);
            if (i < bytes) c[data + i] = a.px[size_t(y) * a.width + x];
        }
    put_u32(&c[kLength], uint32_t(c.size()));
    return c;
}

}  // namespace

int buf_room(lang_buf* out, size_t n) {
    if (n > SIZE_MAX - out->len) return 0;
    const size_t need = out->len + n;
    if (need <= out->cap) return 1;
    size_t cap = out->cap ? out->cap : kBufStart;
    while (cap < need) {
        if (cap > SIZE_MAX / 2) return 0;
        cap *= 2;
    }
    if (s_cap_for_tests && cap > s_cap_for_tests) return 0;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(out->data, cap));
    if (!grown) return 0;
    std::memset(grown + out->cap, 0, cap - out->cap);
    out->data = grown;
    out->cap = cap;
    return 1;
}

int buf_put(lang_buf* out, const void* bytes, size_t n) {
    if (!buf_room(out, n)) return 0;
    if (n) std::memcpy(out->data + out->len, bytes, n);
    out->len += n;
    return 1;
}

int buf_align(lang_buf* out, size_t k) {
    if (k < 2) return 1;
    const size_t pad = pad_to(out->len, 0, k);
    if (!buf_room(out, pad)) return 0;
    if (pad) std::memset(out->data + out->len, 0, pad);
    out->len += pad;
    return 1;
}

void buf_free(lang_buf* out) {
    std::free(out->data);
    *out = lang_buf{};
}

void buf_room_cap_for_tests(size_t cap) { s_cap_for_tests = cap; }

int font(lang_buf* out, const uint8_t* source, uint32_t chunk, uint32_t chunk_end, int* letters) {
    if (s_nslot <= 0) return 0;
    SourceFont f;
    if (chunk_end < chunk || chunk_end - chunk < kHeaderBytes || std::memcmp(source + chunk, "XF", 2) != 0) return 0;
    const int size = size_for(u16_at(source + chunk + kCellHeight));
    if (size < 0 || glyph_count(s_slot[size]) == 0) return 0;
    if (!read_font(source, chunk, chunk_end, f)) return 0;
    const glyph_size& gs = s_slot[size];

    uint32_t p = 0;  // the new range's size: one past the highest private-use code used
    for (uint32_t i = 0; i < glyph_count(gs); i++) {
        const glyph_rec& g = gs.recs[i];
        if (g.kind != 2 && g.code >= kPrivateUse && lang_used(g.code))
            p = std::max<uint32_t>(p, g.code - kPrivateUse + 1);
    }
    Atlas a;
    plan_atlas(f, gs, a);
    std::vector<uint8_t> records;
    std::vector<placed_glyph> placed;
    place_glyphs(f, gs, p, a, records, placed);
    if (placed.empty()) {
        a.width = f.width, a.height = f.height;
        a.px = f.pixels;
    }
    const std::vector<uint8_t> c = write_chunk(f, gs, p, records, a, out->len);
    // The caller fails the whole copy: a package cut short is never used.
    if (!buf_put(out, c.data(), c.size())) return -1;
    *letters += int(placed.size());
    if (!placed.empty())
        ultra_font(source, chunk, f.table, int(f.ranges), size, f.pixels.data(), f.width, f.height, a.px.data(),
                   a.width, a.height, placed.data(), int(placed.size()));
    return 1;
}

void lang_fonts_reset_for_tests() { s_cap_for_tests = 0; }
