// The picture and sound decoders' bit reader over a FilmBitReader in guest
// memory: whole little-endian words, least significant bit first. It holds
// the reader in host locals; store() writes the next word, cache and count
// back (the start word stays as it is).
//
// The frame data are outside input, so the frame routine sets a data bound
// for each picture and each sound packet: a word that does not lie wholly
// inside it reads as 0 (logged once, by what the bound holds) and damaged
// data runs out into zeros instead of reading past its end. With no bound
// set every word is read as it stands.
#pragma once
#include <cstdint>

#include "guest/film/picture_decoder.h"
#include "runtime/vavodo.h"

namespace film {

// [first, end) of the frame's picture data, or of a sound packet's data;
// first == end == 0 clears either.
void set_picture_data_bound(uint32_t first, uint32_t end);
void set_sound_data_bound(uint32_t first, uint32_t end);

// The word at `at`, or 0 outside the data bound.
uint32_t picture_word(uint32_t at);

// A code tree as the decoder looks it up: symbol order, width, table.
struct FilmTree {
    uint32_t order, width, table;
    static FilmTree at(uint32_t holder) {
        return {holder + code_tree::kOrder, rd32(holder + code_tree::kWidth), rd32(holder + code_tree::kTable)};
    }
};

class FilmBits {
public:
    explicit FilmBits(uint32_t reader)
        : reader_(reader),
          next_(rd32(reader + bit_reader::kNext)),
          cache_(rd32(reader + bit_reader::kCache)),
          count_(rd32(reader + bit_reader::kCount)) {}

    // n from 1 to 15.
    uint32_t bits(uint32_t n) {
        const uint32_t mask = (1u << n) - 1;
        if (count_ >= n) {
            const uint32_t v = cache_ & mask;
            cache_ >>= n;
            count_ -= n;
            return v;
        }
        const uint32_t w = picture_word(next_);
        next_ += 4;
        const uint32_t v = (cache_ | (w << count_)) & mask;
        cache_ = w >> (n - count_);
        count_ = count_ + 32 - n;
        return v;
    }
    uint32_t bit() { return bits(1); }

    // One symbol: the next word is looked at when the cache is short of the
    // width, and taken only when the code is longer than the cache.
    uint32_t symbol(const FilmTree& tree) {
        const uint32_t mask = (1u << tree.width) - 1;
        uint32_t x;
        if (count_ >= tree.width) {
            x = cache_ & mask;
        } else {
            x = (cache_ | (picture_word(next_) << count_)) & mask;
        }
        const uint32_t e = rd8(tree.table + x);
        const uint32_t value = rd8(tree.order + (e & 15));
        const uint32_t length = e >> 4;
        if (length <= count_) {
            cache_ >>= length;
            count_ -= length;
        } else {
            const uint32_t w = picture_word(next_);
            next_ += 4;
            cache_ = w >> (length - count_);
            count_ = count_ + 32 - length;
        }
        return value;
    }

    // A magnitude followed, when not 0, by a bit that negates it.
    int32_t signed_after(uint32_t magnitude) {
        const int32_t v = static_cast<int32_t>(magnitude);
        if (v == 0) return 0;
        return bit() ? -v : v;
    }

    uint32_t next() const { return next_; }
    void store() const {
        wr32(reader_ + bit_reader::kNext, next_);
        wr32(reader_ + bit_reader::kCache, cache_);
        wr32(reader_ + bit_reader::kCount, count_);
    }

private:
    uint32_t reader_, next_, cache_, count_;
};

}  // namespace film
