// Test fixture: the game's "XF" font chunks as the font rebuild reads and
// writes them. A chunk is the 20-byte header (+8 range count R, +10 cell
// height H, +12 range table, +16 texture header), the range table (R x
// {count, first code, records offset}), the 20-byte glyph records {left,
// top, right, bottom, s16 advance, s16 height} and the 128-byte "xb" texture
// header (+4 width, +8 height, +48 data offset, +56 format word with the
// pixel format 0x19 in byte 57, +64 data size) with its 8-bit coverage in the
// console's swizzled order. Offsets from the chunk's start, little-endian.
// FontView reads a chunk back, its pixels unswizzled.
#pragma once
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "gpu/sw3d.h"
#include "mods/heroes/pack_fixture.h"

namespace vavodo_test {

struct FontRecord {
    int32_t left, top, right, bottom;
    int16_t advance, height;
};

// The texture header's format word as the builder writes it: pixel format
// 0x19, bits of its own in 0-7 and 28-31 (the rebuild keeps them), and
// levels and sizes that the rebuild rewrites.
constexpr uint32_t kFontFormatWord = 0xA0000029u | 0x19u << 8 | 0x0FFF0000u;

class FontBuilder {
public:
    FontBuilder(uint16_t cell, uint32_t width, uint32_t height)
        : cell_(cell), width_(width), height_(height), pixels_(size_t(width) * height, 0) {}

    // A range of records; their order is the range table's.
    FontBuilder& range(uint32_t first, const std::vector<FontRecord>& records) {
        ranges_.push_back({first, records, false, 0});
        return *this;
    }
    // The records offset of range r as written instead of its records'.
    FontBuilder& records_at(size_t r, uint32_t offset) {
        ranges_.at(r).planted = true;
        ranges_.at(r).offset = offset;
        return *this;
    }
    // Coverage v in the box (x, y, w, h) of the font's pixels.
    FontBuilder& ink(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t v) {
        for (uint32_t j = y; j < y + h; j++)
            for (uint32_t i = x; i < x + w; i++) pixels_.at(size_t(j) * width_ + i) = v;
        return *this;
    }
    // Fields written as given instead of the natural ones.
    FontBuilder& range_count(uint32_t n) { return set(range_count_, n); }
    FontBuilder& magic(const char* two) {
        magic_ = two;
        return *this;
    }
    FontBuilder& texture_magic(const char* two) {
        texture_magic_ = two;
        return *this;
    }
    FontBuilder& sides(uint32_t w, uint32_t h) { return set(sides_, (uint64_t(h) << 32) | w); }
    FontBuilder& pixel_format(uint8_t format) { return set(format_, format); }
    FontBuilder& table_at(uint32_t offset) { return set(table_at_, offset); }
    // The chunk's length: bytes cut from its end.
    FontBuilder& cut(uint32_t bytes) { return set(cut_, bytes); }

    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint8_t pixel(uint32_t x, uint32_t y) const { return pixels_.at(size_t(y) * width_ + x); }

    Bytes bytes() const {
        Bytes b(20, 0);
        b[0] = uint8_t(magic_[0]), b[1] = uint8_t(magic_[1]);
        put16(b, 8, uint16_t(range_count_.or_else(uint32_t(ranges_.size()))));
        put16(b, 10, cell_);
        const size_t table = table_at_.or_else(20);
        put32(b, 12, uint32_t(table));
        b.resize(std::max(b.size(), table + 12 * ranges_.size()));
        size_t at = table + 12 * ranges_.size();
        for (size_t r = 0; r < ranges_.size(); r++) {
            const Range& range = ranges_[r];
            put32(b, table + 12 * r, uint32_t(range.records.size()));
            put32(b, table + 12 * r + 4, range.first);
            put32(b, table + 12 * r + 8, range.planted ? range.offset : uint32_t(at));
            for (const FontRecord& g : range.records) {
                put32(b, at, uint32_t(g.left)), put32(b, at + 4, uint32_t(g.top));
                put32(b, at + 8, uint32_t(g.right)), put32(b, at + 12, uint32_t(g.bottom));
                put16(b, at + 16, uint16_t(g.advance)), put16(b, at + 18, uint16_t(g.height));
                at += 20;
            }
        }
        const size_t tex = (b.size() + 15) / 16 * 16;
        put32(b, 16, uint32_t(tex));
        b.resize(tex + 128, 0);
        b[tex] = uint8_t(texture_magic_[0]), b[tex + 1] = uint8_t(texture_magic_[1]);
        const uint64_t sides = sides_.or_else((uint64_t(height_) << 32) | width_);
        put32(b, tex + 4, uint32_t(sides)), put32(b, tex + 8, uint32_t(sides >> 32));
        put32(b, tex + 12, 0x544E4F46);  // bytes the rebuild copies unread
        b[tex + 100] = 0x77;
        put32(b, tex + 48, 128);
        put32(b, tex + 56, (kFontFormatWord & ~0xFF00u) | uint32_t(format_.or_else(0x19)) << 8);
        put32(b, tex + 64, width_ * height_);
        b.resize(tex + 128 + pixels_.size(), 0);
        // A side that is no power of two loses the pixels whose index lies past the data.
        for (uint32_t y = 0; y < height_; y++)
            for (uint32_t x = 0; x < width_; x++) {
                const size_t i = swizzle_index(x, y, width_, height_);
                if (i < pixels_.size()) b[tex + 128 + i] = pixels_[size_t(y) * width_ + x];
            }
        b.resize(b.size() - cut_.or_else(0));
        put32(b, 4, uint32_t(b.size()));
        return b;
    }

private:
    template <class T>
    struct Planted {
        T value{};
        bool set = false;
        T or_else(T natural) const { return set ? value : natural; }
    };
    template <class T, class V>
    FontBuilder& set(Planted<T>& field, V v) {
        field.value = T(v), field.set = true;
        return *this;
    }
    struct Range {
        uint32_t first;
        std::vector<FontRecord> records;
        bool planted;
        uint32_t offset;
    };
    uint16_t cell_;
    uint32_t width_, height_;
    std::vector<uint8_t> pixels_;
    std::vector<Range> ranges_;
    Planted<uint32_t> range_count_, table_at_, cut_;
    Planted<uint64_t> sides_;
    Planted<uint8_t> format_;
    std::string magic_ = "XF", texture_magic_ = "xb";
};

// A chunk read back from `bytes` at `at`.
struct FontView {
    FontView(const Bytes& file, size_t at) : b(file), at(at) {}
    uint32_t length() const { return get32(b, at + 4); }
    uint32_t range_count() const { return u16(b, at + 8); }
    uint32_t cell() const { return u16(b, at + 10); }
    uint32_t table() const { return get32(b, at + 12); }
    uint32_t count(size_t r) const { return get32(b, at + table() + 12 * r); }
    uint32_t first(size_t r) const { return get32(b, at + table() + 12 * r + 4); }
    uint32_t records(size_t r) const { return get32(b, at + table() + 12 * r + 8); }
    // Record k of range r.
    FontRecord record(size_t r, size_t k) const {
        const size_t g = at + records(r) + 20 * k;
        return {int32_t(get32(b, g)),      int32_t(get32(b, g + 4)),       int32_t(get32(b, g + 8)),
                int32_t(get32(b, g + 12)), int16_t(u16(b, g + 16)), int16_t(u16(b, g + 18))};
    }
    uint32_t tex() const { return get32(b, at + 16); }
    uint32_t width() const { return get32(b, at + tex() + 4); }
    uint32_t height() const { return get32(b, at + tex() + 8); }
    uint32_t data() const { return get32(b, at + tex() + 48); }
    uint32_t format() const { return get32(b, at + tex() + 56); }
    uint32_t data_size() const { return get32(b, at + tex() + 64); }
    uint8_t pixel(uint32_t x, uint32_t y) const {
        return b.at(at + tex() + data() + swizzle_index(x, y, width(), height()));
    }
    const Bytes& b;
    size_t at;

private:
    static uint16_t u16(const Bytes& bytes, size_t i) { return static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8); }
};

inline bool operator==(const FontRecord& a, const FontRecord& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom &&
           a.advance == b.advance && a.height == b.height;
}
inline std::ostream& operator<<(std::ostream& o, const FontRecord& g) {
    return o << "{" << g.left << "," << g.top << "," << g.right << "," << g.bottom << "," << g.advance << ","
             << g.height << "}";
}

}  // namespace vavodo_test
