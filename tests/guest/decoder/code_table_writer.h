// CodeTableWriter: a tree-coded table in the codec's format from (code,
// symbol) pairs, planted at a guest address. Nodes of four words for the
// first eight steps (two bits each), of two words for the next six (one bit
// each); a code that ends inside a two-bit step fills every entry it covers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/guest_memory.h"

namespace vavodo_test {

class CodeTableWriter {
public:
    struct Code {
        std::string bits;  // "0110": most significant first
        uint32_t symbol;
    };
    explicit CodeTableWriter(std::vector<Code> codes) : codes_(std::move(codes)) {
        words_.clear();
        build(all(), 0, 0);
    }
    // The table's words at `at`; returns the word count.
    uint32_t plant(uint32_t at) const {
        for (size_t i = 0; i < words_.size(); i++) wr16(at + 2 * static_cast<uint32_t>(i), words_[i]);
        return static_cast<uint32_t>(words_.size());
    }
    static uint16_t leaf(uint32_t length, uint32_t symbol) {
        return static_cast<uint16_t>(0x8000 | (length << 10) | symbol);
    }
    // The code's bits, left-aligned in a word, as a BitWriter takes them.
    static uint32_t value(const std::string& bits) {
        uint32_t v = 0;
        for (char b : bits) v = v << 1 | (b == '1');
        return v;
    }

private:
    std::vector<size_t> all() const {
        std::vector<size_t> v;
        for (size_t i = 0; i < codes_.size(); i++) v.push_back(i);
        return v;
    }
    // Lays out the node for `members` (all sharing `used` leading bits) at the
    // end of the table; returns its first word's index.
    size_t build(const std::vector<size_t>& members, size_t used, uint32_t step) {
        const uint32_t width = step < 8 ? 2 : 1, entries = 1u << width;
        const size_t node = words_.size();
        words_.resize(node + entries, 0);
        for (uint32_t e = 0; e < entries; e++) {
            std::vector<size_t> here;
            for (size_t m : members) {
                const std::string& b = codes_[m].bits;
                bool match = true;
                for (uint32_t k = 0; k < width && used + k < b.size(); k++)
                    match = match && (b[used + k] == '1') == (((e >> (width - 1 - k)) & 1) != 0);
                if (match) here.push_back(m);
            }
            if (here.empty()) continue;
            const Code& first = codes_[here[0]];
            if (here.size() == 1 && first.bits.size() <= used + width) {
                words_[node + e] = leaf(static_cast<uint32_t>(first.bits.size()), first.symbol);
                continue;
            }
            const size_t child = build(here, used + width, step + 1);
            words_[node + e] = static_cast<uint16_t>(child - (node + e));
        }
        return node;
    }
    std::vector<Code> codes_;
    std::vector<uint16_t> words_;
};

}  // namespace vavodo_test
