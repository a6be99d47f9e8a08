// BitWriter: the codec's bit streams built on the host, shared by the
// decoder's tests and its benchmark (no test framework needed).
#pragma once

#include <cstdint>
#include <vector>

namespace vavodo_test {

// Bits most significant first into bytes.
class BitWriter {
public:
    BitWriter& put(uint32_t value, uint32_t n) {
        for (uint32_t i = n; i-- > 0;) {
            if (bits_ % 8 == 0) bytes.push_back(0);
            if ((value >> i) & 1) bytes.back() |= static_cast<uint8_t>(0x80 >> (bits_ % 8));
            bits_++;
        }
        return *this;
    }
    // A codec packet header: number, frame count, offset field of `offset_bits` bits.
    BitWriter& header(uint32_t number, uint32_t frames, uint32_t offset, uint32_t field_width) {
        return put(number, 4).put(frames, 4).put(offset, field_width + 3);
    }
    BitWriter& pad_to(uint32_t total_bytes) {
        bytes.resize(total_bytes, 0);
        bits_ = 8 * total_bytes;
        return *this;
    }
    uint32_t bit_count() const { return bits_; }
    uint32_t bit(uint32_t i) const { return (bytes[i / 8] >> (7 - i % 8)) & 1; }
    std::vector<uint8_t> bytes;

private:
    uint32_t bits_ = 0;
};

}  // namespace vavodo_test
