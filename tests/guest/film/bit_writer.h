// A test-side writer of picture bitstreams: LSB-first 32-bit words, plain
// fields, symbols of a planted code tree and the two written forms of a
// tree's symbol order (a list, or the bits of a bottom-up merge).
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/guest_memory.h"

namespace vavodo_test {

// A prefix code over the code indexes 0..n-1: code[i] holds the bits
// first-read-first (bit 0 first) and its length. plant() writes the
// decoding table of 2^width bytes the decoder looks up, through any planter
// with ImagePlanter's u8 (the tests' ImagePlanter, a benchmark's own).
struct TestTree {
    uint32_t width;
    std::vector<std::pair<uint32_t, uint32_t>> codes;  // (bits, length) per code index

    // Tree 0 of every test: a 4-bit code whose index is the 4 bits read.
    static TestTree identity() {
        TestTree t{4, {}};
        for (uint32_t i = 0; i < 16; i++) t.codes.push_back({i, 4});
        return t;
    }
    // An irregular code of width 3: 0, 10, 110, 111 (first bit first).
    static TestTree irregular() { return {3, {{0, 1}, {1, 2}, {3, 3}, {7, 3}}}; }
    // A code of width 1: two codes of one bit.
    static TestTree one_bit() { return {1, {{0, 1}, {1, 1}}}; }

    std::vector<uint8_t> table() const {
        std::vector<uint8_t> t(1u << width, 0);
        for (uint32_t x = 0; x < t.size(); x++)
            for (uint32_t i = 0; i < codes.size(); i++)
                if ((x & ((1u << codes[i].second) - 1)) == codes[i].first)
                    t[x] = static_cast<uint8_t>(codes[i].second << 4 | i);
        return t;
    }
    template <class Planter>
    void plant(uint32_t at, const Planter& planter) const {
        const std::vector<uint8_t> t = table();
        for (uint32_t x = 0; x < t.size(); x++) planter.u8(at + x, t[x]);
    }
};

class BitWriter {
public:
    void put(uint32_t value, uint32_t n) {
        for (uint32_t k = 0; k < n; k++) {
            if (bits_ % 32 == 0) words_.push_back(0);
            words_.back() |= ((value >> k) & 1u) << (bits_ % 32);
            bits_++;
        }
    }
    // The value's code under a symbol order (order[i] is code index i's value).
    void symbol(const TestTree& tree, const std::vector<uint8_t>& order, uint32_t value) {
        const auto at = std::find(order.begin(), order.end(), static_cast<uint8_t>(value));
        const uint32_t index = static_cast<uint32_t>(at - order.begin());
        put(tree.codes.at(index).first, tree.codes.at(index).second);
    }
    // A magnitude and, when not 0, its sign bit.
    void signed_value(int32_t v, uint32_t n) {
        put(static_cast<uint32_t>(v < 0 ? -v : v), n);
        if (v != 0) put(v < 0 ? 1 : 0, 1);
    }
    // Tree number t written as a list of values.
    void list_tree(uint32_t t, const std::vector<uint8_t>& values) {
        put(t, 4);
        put(1, 1);
        put(static_cast<uint32_t>(values.size() - 1), 3);
        for (uint8_t v : values) put(v, 4);
    }
    // Tree number t written as merge bits of d + 1 levels that give `order`:
    // a bottom-up merge sort of 0..15 by the position each value takes.
    void merge_tree(uint32_t t, uint32_t d, const std::vector<uint8_t>& order) {
        put(t, 4);
        put(0, 1);
        put(d, 2);
        std::vector<uint32_t> rank(16);
        for (uint32_t i = 0; i < 16; i++) rank[order[i]] = i;
        std::vector<uint8_t> cur(16);
        for (uint32_t i = 0; i < 16; i++) cur[i] = static_cast<uint8_t>(i);
        for (uint32_t level = 0; level <= d; level++) {
            const uint32_t r = 1u << level;
            std::vector<uint8_t> next;
            for (uint32_t g = 0; g < 16; g += 2 * r) {
                uint32_t i = g, j = g + r;
                while (i < g + r && j < g + 2 * r) {
                    const bool from_b = rank[cur[j]] < rank[cur[i]];
                    put(from_b ? 1 : 0, 1);
                    next.push_back(from_b ? cur[j++] : cur[i++]);
                }
                while (i < g + r) next.push_back(cur[i++]);
                while (j < g + 2 * r) next.push_back(cur[j++]);
            }
            cur = next;
        }
    }
    // Ends the stream at a word boundary and adds `extra` zero words.
    std::vector<uint32_t> words(uint32_t extra = 0) const {
        std::vector<uint32_t> w = words_;
        w.insert(w.end(), extra, 0u);
        return w;
    }
    uint32_t bit_count() const { return bits_; }
    // Writes the words at `at` and answers the address after them.
    uint32_t plant(uint32_t at, uint32_t extra = 0) const {
        const std::vector<uint32_t> w = words(extra);
        for (uint32_t k = 0; k < w.size(); k++) wr32(at + 4 * k, w[k]);
        return at + 4 * static_cast<uint32_t>(w.size());
    }

private:
    std::vector<uint32_t> words_;
    uint32_t bits_ = 0;
};

}  // namespace vavodo_test
