// Test fixture: the game's ".BFF" menu packages as the language copies read
// them. A package is a level pack's layout (the heroes tests' PackBuilder:
// format byte 9, the directory offset D at +4, chunks, at D the count and
// the entries {type, offset, third word}); the makers below give its string
// sets ("OBSS": count at +12, 8-byte entries {id, offset} from +16) and
// string tables ("OBST": count at +8, 16-byte entries {id, offset, 0, 0}
// from +16) of zero-terminated UTF-16 strings, and read a copy back (font
// chunks: font_builder.h).
// Everything is little-endian.
#pragma once
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/heroes/pack_fixture.h"

namespace vavodo_test {

// A string set or string table chunk: the strings one after the other behind
// the entries, each entry's offset pointing at its string unless planted.
class StringChunk {
public:
    enum Kind { kSet, kTable };
    explicit StringChunk(Kind kind) : kind_(kind) {}
    StringChunk& add(const std::u16string& text, uint32_t id = 0) {
        strings_.push_back({text, id ? id : static_cast<uint32_t>(strings_.size() + 1), false, 0});
        return *this;
    }
    // The i-th entry's offset as written instead of its string's.
    StringChunk& offset(size_t i, uint32_t at) {
        strings_.at(i).planted = true;
        strings_.at(i).at = at;
        return *this;
    }
    // The count as written (default: the strings added).
    StringChunk& count(uint32_t n) {
        count_ = n;
        count_set_ = true;
        return *this;
    }
    uint32_t entry_bytes() const { return kind_ == kSet ? 8 : 16; }
    uint32_t header_bytes() const { return 16 + entry_bytes() * static_cast<uint32_t>(strings_.size()); }

    Bytes bytes() const {
        Bytes out(header_bytes(), 0);
        std::memcpy(out.data(), kind_ == kSet ? "OBSS" : "OBST", 4);
        const uint32_t n = count_set_ ? count_ : static_cast<uint32_t>(strings_.size());
        put32(out, kind_ == kSet ? 12 : 8, n);
        for (size_t i = 0; i < strings_.size(); i++) {
            const Entry& e = strings_[i];
            const uint32_t at = static_cast<uint32_t>(out.size());
            for (char16_t u : e.text) put16(out, out.size(), u);
            put16(out, out.size(), 0);
            const size_t entry = 16 + entry_bytes() * i;
            put32(out, entry, e.id);
            put32(out, entry + 4, e.planted ? e.at : at);
        }
        while (out.size() % 4) out.push_back(0);
        return out;
    }

private:
    struct Entry {
        std::u16string text;
        uint32_t id;
        bool planted;
        uint32_t at;
    };
    Kind kind_;
    std::vector<Entry> strings_;
    uint32_t count_ = 0;
    bool count_set_ = false;
};

inline StringChunk string_set() { return StringChunk(StringChunk::kSet); }
inline StringChunk string_table() { return StringChunk(StringChunk::kTable); }

inline uint32_t get16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }

// A package of chunks {type, data, third word} in the order added, each at
// the next 16-byte boundary, and the directory behind them; `entry` adds a
// directory entry alone, at the offset given.
class BffBuilder {
public:
    BffBuilder& add(uint32_t type, const StringChunk& chunk, uint32_t third = 0) {
        return add(type, chunk.bytes(), third);
    }
    BffBuilder& add(uint32_t type, Bytes data, uint32_t third = 0) {
        pack_.add(type, third, std::move(data));
        return *this;
    }
    BffBuilder& entry(uint32_t type, uint32_t offset, uint32_t third = 0) {
        pack_.entry(type, third, offset);
        return *this;
    }
    Bytes bytes() const { return pack_.bytes(); }

private:
    PackBuilder pack_;
};

inline Bytes read_bytes(const std::filesystem::path& path) {
    const std::string s = read_all(path);
    return Bytes(s.begin(), s.end());
}

// Reading a package back: the directory and the strings of its chunks.
struct BffView {
    explicit BffView(Bytes file) : bytes(std::move(file)) {}
    uint32_t dir() const { return get32(bytes, 4); }
    uint32_t count() const { return get32(bytes, dir()); }
    uint32_t type(size_t i) const { return get32(bytes, dir() + 4 + 12 * i); }
    uint32_t offset(size_t i) const { return get32(bytes, dir() + 8 + 12 * i); }
    uint32_t third(size_t i) const { return get32(bytes, dir() + 12 + 12 * i); }
    // Entry j of the string chunk of directory entry i: its offset from the
    // chunk and its units up to the terminator.
    uint32_t string_offset(size_t i, size_t j) const {
        const uint32_t entry = type(i) >= 905 ? 16 : 8;
        return get32(bytes, offset(i) + 16 + entry * j + 4);
    }
    std::u16string string(size_t i, size_t j) const {
        std::u16string s;
        for (size_t at = offset(i) + string_offset(i, j); at + 1 < bytes.size(); at += 2) {
            const char16_t u = static_cast<char16_t>(bytes[at] | bytes[at + 1] << 8);
            if (!u) break;
            s += u;
        }
        return s;
    }
    // The zero units after entry j's string and its terminator, up to the
    // next non-zero byte or `limit` units.
    size_t spare_after(size_t i, size_t j, size_t limit = 4096) const {
        size_t at = offset(i) + string_offset(i, j) + 2 * (string(i, j).size() + 1), n = 0;
        while (n < limit && at + 1 < bytes.size() && !bytes[at] && !bytes[at + 1]) at += 2, n++;
        return n;
    }
    Bytes bytes;
};

}  // namespace vavodo_test
