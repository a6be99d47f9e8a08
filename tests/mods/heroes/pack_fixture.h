// Test fixture: level packs and BMP files made byte by byte. A pack is the
// format byte, the table offset at +4, resources at chosen (or the next
// 16-byte aligned) offsets and the table {N, {type, offset, key} x N}; the
// makers below give the resources the heroes code reads their tags and
// fields. Everything is little-endian.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace vavodo_test {

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put16(Bytes& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
inline void putf(Bytes& b, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(b, at, v);
}
inline void put_tag(Bytes& b, size_t at, const char* tag) {
    if (b.size() < at + 4) b.resize(at + 4);
    std::memcpy(b.data() + at, tag, 4);
}
inline uint32_t get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class PackBuilder {
public:
    // A resource with its data; at 0 places it after the previous one.
    PackBuilder& add(uint32_t type, uint32_t key, Bytes data, uint32_t at = 0) {
        items_.push_back({type, key, std::move(data), at, true});
        return *this;
    }
    // A table entry alone (its offset as given, no data of its own).
    PackBuilder& entry(uint32_t type, uint32_t key, uint32_t offset) {
        items_.push_back({type, key, {}, offset, false});
        return *this;
    }
    // The table at a chosen offset (0: after the last resource, 16-aligned).
    PackBuilder& table_at(uint32_t table) {
        table_ = table;
        return *this;
    }
    // The entry count as written (default: the entries added).
    PackBuilder& count(uint32_t n) {
        count_ = n;
        count_set_ = true;
        return *this;
    }
    PackBuilder& format(uint8_t byte) {
        format_ = byte;
        return *this;
    }

    Bytes bytes() const {
        Bytes out(8, 0);
        std::vector<uint32_t> offsets;
        size_t end = 8;
        for (const Item& item : items_) {
            if (!item.has_data) {
                offsets.push_back(item.at);
                continue;
            }
            const size_t at = item.at ? item.at : (end + 15) / 16 * 16;
            if (out.size() < at + item.data.size()) out.resize(at + item.data.size());
            std::copy(item.data.begin(), item.data.end(), out.begin() + at);
            offsets.push_back(static_cast<uint32_t>(at));
            end = std::max(end, at + item.data.size());
        }
        const size_t table = table_ ? table_ : (end + 15) / 16 * 16;
        out.resize(std::max(out.size(), table));
        out[0] = format_;
        put32(out, 4, static_cast<uint32_t>(table));
        put32(out, table, count_set_ ? count_ : static_cast<uint32_t>(items_.size()));
        for (size_t i = 0; i < items_.size(); i++) {
            put32(out, table + 4 + 12 * i, items_[i].type);
            put32(out, table + 8 + 12 * i, offsets[i]);
            put32(out, table + 12 + 12 * i, items_[i].key);
        }
        return out;
    }
    // The offset the i-th added item got.
    uint32_t offset_of(size_t i) const {
        const Bytes b = bytes();
        return get32(b, get32(b, 4) + 8 + 12 * i);
    }
    void write(const std::filesystem::path& path) const {
        std::filesystem::create_directories(path.parent_path());
        const Bytes b = bytes();
        write_all(path, std::string(b.begin(), b.end()));
    }
    // The pack under the game folder as each given variant of a level, e.g.
    // write_level(game, "worlds/04HOLLI1", {".bfa", ".bfi"}).
    void write_level(const std::filesystem::path& game, const std::string& stem,
                     const std::vector<std::string>& extensions) const {
        for (const std::string& ext : extensions) write(game / (stem + ext));
    }

private:
    struct Item {
        uint32_t type, key;
        Bytes data;
        uint32_t at;
        bool has_data;
    };
    std::vector<Item> items_;
    uint32_t table_ = 0, count_ = 0;
    bool count_set_ = false;
    uint8_t format_ = 9;
};

// --- resource makers ----------------------------------------------------------

// A model (type 100): " XBG", the block count at +44, block headers from +48
// (36 bytes: vertex count at +0, vertex offset d at +8, c at +32), each
// block's vertices (48 bytes, x y z at +0) at data + 52 + d. Blocks follow
// one another: the next header at (header + 2c + 39) rounded down to 4, so c
// is chosen to step over the vertices.
struct XbgVertex {
    float x, y, z;
};
inline Bytes xbg_model(const std::vector<std::vector<XbgVertex>>& blocks, size_t at_least = 84) {
    Bytes b(48, 0);
    put_tag(b, 0, " XBG");
    put32(b, 44, static_cast<uint32_t>(blocks.size()));
    size_t header = 48;
    for (const auto& vertices : blocks) {
        // Vertices right after the header (d = header + 36 - 52).
        const size_t first = header + 36;
        const uint32_t d = static_cast<uint32_t>(first - 52);
        const size_t next = first + 48 * vertices.size();
        put32(b, header, static_cast<uint32_t>(vertices.size()));
        put32(b, header + 8, d);
        // (header + 2c + 39) & ~3 == next
        put32(b, header + 32, static_cast<uint32_t>((next - header - 36) / 2));
        b.resize(std::max(b.size(), next));
        for (size_t v = 0; v < vertices.size(); v++) {
            putf(b, first + 48 * v, vertices[v].x);
            putf(b, first + 48 * v + 4, vertices[v].y);
            putf(b, first + 48 * v + 8, vertices[v].z);
        }
        header = next;
    }
    if (b.size() < at_least) b.resize(at_least);
    return b;
}

// An animation record: "anim", then `size` bytes in all (at least 64); its
// bone count is (+40 - +32) / 4, the track table's span.
inline Bytes anim_record(uint32_t bones, size_t size = 64) {
    Bytes b(std::max<size_t>(size, 64), 0);
    put_tag(b, 0, "anim");
    put32(b, 32, 64);
    put32(b, 40, 64 + 4 * bones);
    return b;
}
// An animation set (type 150): "aniz", the slot count (u16) at +6, the slot
// table's offset at +16, the bone count at +72; the slot table follows the
// 80-byte header and each slot points at its record (0: an empty slot).
inline Bytes aniz_set(uint32_t bones, const std::vector<Bytes>& slots) {
    Bytes b(80, 0);
    put_tag(b, 0, "aniz");
    put16(b, 6, static_cast<uint16_t>(slots.size()));
    put32(b, 16, 80);
    put32(b, 72, bones);
    b.resize(80 + 4 * slots.size());
    for (size_t i = 0; i < slots.size(); i++) {
        if (slots[i].empty()) continue;
        const size_t at = (b.size() + 3) / 4 * 4;
        b.resize(at);
        b.insert(b.end(), slots[i].begin(), slots[i].end());
        put32(b, 80 + 4 * i, static_cast<uint32_t>(at));
    }
    return b;
}

// A texture (type 300): width +4, height +8, format byte +12 (17 DXT1),
// levels +24, the format word +56, the blocks from +128 (8 bytes each: two
// RGB565 colours and the 2-bit indices). `block(i)` gives block i of the
// top level; the lower levels are zero unless `all_levels` fills them too.
inline size_t dxt1_level_bytes(uint32_t w, uint32_t h) { return ((w + 3) / 4) * ((h + 3) / 4) * 8; }
inline Bytes dxt1_texture(uint32_t w, uint32_t h, uint32_t levels, const std::function<uint64_t(size_t)>& block,
                          uint8_t format = 17, bool all_levels = false) {
    Bytes b(128, 0);
    put32(b, 4, w);
    put32(b, 8, h);
    b[12] = format;
    put32(b, 24, levels);
    put32(b, 56, format);
    size_t total = 0;
    for (uint32_t l = 0, lw = w, lh = h; l < std::max<uint32_t>(levels, 1); l++) {
        total += dxt1_level_bytes(lw, lh);
        lw = std::max<uint32_t>(lw / 2, 1);
        lh = std::max<uint32_t>(lh / 2, 1);
    }
    b.resize(128 + total);
    const size_t top = dxt1_level_bytes(w, h) / 8, n = all_levels ? total / 8 : top;
    for (size_t i = 0; i < n; i++) {
        const uint64_t v = block(i);
        for (int k = 0; k < 8; k++) b[128 + 8 * i + k] = static_cast<uint8_t>(v >> (8 * k));
    }
    return b;
}
// One DXT1 block from its two colours and 32 bits of indices.
inline uint64_t dxt1_block(uint16_t c0, uint16_t c1, uint32_t indices) {
    return static_cast<uint64_t>(c0) | static_cast<uint64_t>(c1) << 16 | static_cast<uint64_t>(indices) << 32;
}

// The console's swizzled index of (x, y) in a w x h power-of-two picture:
// bits of x and y interleaved from the lowest, an x bit first, while both
// have bits; the rest of the longer side on top.
inline uint32_t swizzled(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    uint32_t out = 0, bit = 0;
    uint32_t mw = w >> 1, mh = h >> 1, i = 0;
    while (mw || mh) {
        if (mw) {
            out |= ((x >> i) & 1u) << bit++;
        }
        if (mh) {
            out |= ((y >> i) & 1u) << bit++;
        }
        mw >>= 1;
        mh >>= 1;
        i++;
    }
    return out;
}
// A 64 x 128 HUD counter picture (type 350): width +4, height +8, the
// pixels 0xAARRGGBB swizzled from +128; `pixel(x, y)` in picture order.
inline Bytes counter_texture(const std::function<uint32_t(uint32_t, uint32_t)>& pixel, uint32_t w = 64,
                             uint32_t h = 128, size_t data = 128 + 64 * 128 * 4) {
    Bytes b(std::max<size_t>(data, 128), 0);
    put32(b, 4, w);
    put32(b, 8, h);
    if (w == 64 && h == 128 && data >= 128 + 64 * 128 * 4) {
        for (uint32_t y = 0; y < 128; y++)
            for (uint32_t x = 0; x < 64; x++) put32(b, 128 + 4 * swizzled(x, y, 64, 128), pixel(x, y));
    }
    return b;
}

// A weapon model (type 200): "prxb", the marker block's base word at +496,
// its size at +516, and the block at that base + 4096 (filled with `marker`
// bytes).
inline Bytes prxb_weapon(uint32_t base, size_t size, uint8_t marker = 0xAB, size_t marker_bytes = 16) {
    Bytes b(std::max<size_t>(size, 520), 0);
    put_tag(b, 0, "prxb");
    put32(b, 496, base);
    put32(b, 516, static_cast<uint32_t>(marker_bytes));
    const size_t at = static_cast<size_t>(base) + 4096;
    if (at + marker_bytes <= b.size()) std::fill(b.begin() + at, b.begin() + at + marker_bytes, marker);
    return b;
}

// A records database (types 910 and 920): "DBDB", the pair count at +32 and
// the {field key, value} pairs from +36.
inline Bytes dbdb(const std::vector<std::pair<uint32_t, uint32_t>>& pairs, size_t at_least = 0) {
    Bytes b(36, 0);
    put_tag(b, 0, "DBDB");
    put32(b, 32, static_cast<uint32_t>(pairs.size()));
    for (size_t i = 0; i < pairs.size(); i++) {
        put32(b, 36 + 8 * i, pairs[i].first);
        put32(b, 40 + 8 * i, pairs[i].second);
    }
    if (b.size() < at_least) b.resize(at_least);
    return b;
}

// A class table (type 500): the class name at +8, the record count at +44,
// 20-byte records from +48.
inline Bytes class_table(const std::string& name, const std::vector<Bytes>& records) {
    Bytes b(48, 0);
    std::memcpy(b.data() + 8, name.c_str(), std::min<size_t>(name.size(), 35));
    put32(b, 44, static_cast<uint32_t>(records.size()));
    for (const Bytes& r : records) {
        Bytes row = r;
        row.resize(20);
        b.insert(b.end(), row.begin(), row.end());
    }
    return b;
}

// A cutscene bank (type 750): "brxb", the bank size at +8, chunks from +48:
// {u16 size, u16 kind, ..., u32 data offset at +8} each `size` bytes, ended
// by a chunk of size 0; each chunk's data (when given) after the chunks, its
// offset from the bank's start at +8.
struct BrxbChunk {
    uint16_t kind;
    uint16_t size = 16;
    Bytes data;
};
inline Bytes brxb_bank(const std::vector<BrxbChunk>& chunks) {
    Bytes b(48, 0);
    put_tag(b, 0, "brxb");
    size_t at = 48;
    for (const BrxbChunk& c : chunks) at += c.size;
    const size_t list_end = at + 4;  // the closing chunk of size 0
    b.resize(list_end);
    size_t chunk = 48;
    size_t data_at = (list_end + 15) / 16 * 16;
    for (const BrxbChunk& c : chunks) {
        put16(b, chunk, c.size);
        put16(b, chunk + 2, c.kind);
        if (!c.data.empty()) {
            b.resize(std::max(b.size(), data_at + c.data.size()));
            std::copy(c.data.begin(), c.data.end(), b.begin() + data_at);
            put32(b, chunk + 8, static_cast<uint32_t>(data_at));
            data_at = (data_at + c.data.size() + 15) / 16 * 16;
        }
        chunk += c.size;
    }
    put32(b, 8, static_cast<uint32_t>(b.size()));
    return b;
}

// --- BMP files ----------------------------------------------------------------

// A BMP of `bits` 24 or 32 from 0xAARRGGBB pixels (rows top first), stored
// bottom-up (a positive height) unless `top_down`; header fields as given.
inline Bytes bmp_file(int32_t w, int32_t h, const std::vector<uint32_t>& pixels, int bits = 32, bool top_down = false) {
    const int bpp = bits / 8;
    const uint32_t stride = (static_cast<uint32_t>(w) * bpp + 3) / 4 * 4;
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 10, 54);
    put32(b, 14, 40);
    put32(b, 18, static_cast<uint32_t>(w));
    put32(b, 22, static_cast<uint32_t>(top_down ? -h : h));
    put16(b, 26, 1);
    put16(b, 28, static_cast<uint16_t>(bits));
    if (w > 0 && h > 0 && (bits == 24 || bits == 32)) {
        b.resize(54 + stride * h);
        for (int32_t r = 0; r < h; r++) {
            const int32_t file_row = top_down ? r : h - 1 - r;
            for (int32_t x = 0; x < w; x++) {
                const uint32_t p = pixels[static_cast<size_t>(r) * w + x];
                uint8_t* q = b.data() + 54 + static_cast<size_t>(file_row) * stride + x * bpp;
                q[0] = static_cast<uint8_t>(p);
                q[1] = static_cast<uint8_t>(p >> 8);
                q[2] = static_cast<uint8_t>(p >> 16);
                if (bpp == 4) q[3] = static_cast<uint8_t>(p >> 24);
            }
        }
    }
    return b;
}
inline void write_bytes(const std::filesystem::path& path, const Bytes& b) {
    std::filesystem::create_directories(path.parent_path());
    write_all(path, std::string(b.begin(), b.end()));
}

// --- wave banks and sound tables -------------------------------------------------

// A wave of a hero wave bank: its format word and data, or (share >= 0) the
// same offset and length as an earlier wave, no data of its own.
struct HeroBankWave {
    uint32_t format;
    Bytes data;
    int share = -1;
};
// A wave bank as the game keeps it in memory: "WBND", the version at +4, the
// wave count at +12, 20-byte entries {format, offset, length, 0, 0} from +80,
// then the data area (offsets from its start), the waves one after another.
inline Bytes hero_wave_bank(const std::vector<HeroBankWave>& waves, uint32_t version = 1) {
    Bytes b(80, 0);
    put_tag(b, 0, "WBND");
    put32(b, 4, version);
    put32(b, 12, static_cast<uint32_t>(waves.size()));
    const size_t data = 80 + 20 * waves.size();
    b.resize(data, 0);
    std::vector<uint32_t> offset(waves.size()), length(waves.size());
    uint32_t at = 0;
    for (size_t i = 0; i < waves.size(); i++) {
        const HeroBankWave& w = waves[i];
        if (w.share >= 0) {
            offset[i] = offset[static_cast<size_t>(w.share)];
            length[i] = length[static_cast<size_t>(w.share)];
        } else {
            offset[i] = at;
            length[i] = static_cast<uint32_t>(w.data.size());
            b.insert(b.end(), w.data.begin(), w.data.end());
            at += length[i];
        }
        put32(b, 80 + 20 * i, w.format);
        put32(b, 84 + 20 * i, offset[i]);
        put32(b, 88 + 20 * i, length[i]);
    }
    return b;
}
// A sound table: 0xDEADBEEF, the count (the cues' unless given), entries
// {cue id, wave i} and the game's further bytes.
inline Bytes hero_sound_table(const std::vector<uint32_t>& cues, const Bytes& tail = {}, int64_t count = -1) {
    Bytes b;
    put32(b, 0, 0xDEADBEEFu);
    put32(b, 4, count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(cues.size()));
    for (size_t i = 0; i < cues.size(); i++) {
        put32(b, 8 + 8 * i, cues[i]);
        put32(b, 12 + 8 * i, static_cast<uint32_t>(i));
    }
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

}  // namespace vavodo_test
