// WaveFileBuilder: the bytes of a wave file as the wave sources read it. At
// the base offset a 64-byte header, the 36-byte format block at +0x40 (flags,
// entry count, 16-byte name, entry stride 24, block size), the data area and
// then the entry table, padded to a whole block; the entries' data lie in the
// data area one after another.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace vavodo_test {

class WaveFileBuilder {
public:
    static constexpr uint32_t kFormatAt = 0x40, kEntryBytes = 24;

    // An entry's format word: kind in bits 0-1, channels in 2-4, the rate
    // in 5-30, bit 31 for 16-bit samples.
    static uint32_t pcm16(uint32_t channels, uint32_t rate) { return 0x80000000u | rate << 5 | channels << 2; }

    struct Entry {
        uint32_t flags = 0, format = 0;
        std::string data;
        uint32_t loop_start = 0, loop_length = 0;
    };

    WaveFileBuilder& name(const std::string& n) { name_ = n; return *this; }
    WaveFileBuilder& streamed(bool on) { streamed_ = on; return *this; }
    WaveFileBuilder& block(uint32_t bytes) { block_ = bytes; return *this; }
    WaveFileBuilder& base(uint32_t offset) { base_ = offset; return *this; }
    // Where the data area starts, from the header (a whole block by default).
    WaveFileBuilder& data_at(uint32_t offset) { data_at_ = offset; return *this; }
    WaveFileBuilder& entry(const Entry& e) { entries_.push_back(e); return *this; }

    // Offsets inside the header, known once the entries are in.
    uint32_t data_offset() const { return data_at_ != 0 ? data_at_ : block_; }
    uint32_t data_bytes() const {
        uint32_t n = 0;
        for (const Entry& e : entries_) n += static_cast<uint32_t>(e.data.size());
        return n;
    }
    uint32_t table_offset() const { return data_offset() + data_bytes(); }

    std::string bytes() const {
        const uint32_t table = table_offset(), table_bytes = kEntryBytes * static_cast<uint32_t>(entries_.size());
        const uint32_t end = (table + table_bytes + block_ - 1) / block_ * block_;
        std::string file(base_ + end, '\0');
        for (uint32_t i = 0; i < base_; i++) file[i] = static_cast<char>(0xC3);  // what lies before the base
        put(file, 8, kFormatAt);
        put(file, 16, table);
        put(file, 20, table_bytes);
        put(file, 32, data_offset());
        put(file, 36, data_bytes());
        put(file, kFormatAt, streamed_ ? 1 : 0);
        put(file, kFormatAt + 4, static_cast<uint32_t>(entries_.size()));
        std::memcpy(&file[base_ + kFormatAt + 8], name_.data(), name_.size() < 16 ? name_.size() : 16);
        put(file, kFormatAt + 24, kEntryBytes);
        put(file, kFormatAt + 32, block_);
        uint32_t at = 0;
        for (size_t i = 0; i < entries_.size(); i++) {
            const Entry& e = entries_[i];
            const uint32_t row = table + kEntryBytes * static_cast<uint32_t>(i);
            put(file, row, e.flags);
            put(file, row + 4, e.format);
            put(file, row + 8, at);
            put(file, row + 12, static_cast<uint32_t>(e.data.size()));
            put(file, row + 16, e.loop_start);
            put(file, row + 20, e.loop_length);
            std::memcpy(&file[base_ + data_offset() + at], e.data.data(), e.data.size());
            at += static_cast<uint32_t>(e.data.size());
        }
        return file;
    }

private:
    void put(std::string& file, uint32_t at, uint32_t v) const { std::memcpy(&file[base_ + at], &v, 4); }

    std::string name_;
    bool streamed_ = false;
    uint32_t block_ = 2048, base_ = 0, data_at_ = 0;
    std::vector<Entry> entries_;
};

}  // namespace vavodo_test
