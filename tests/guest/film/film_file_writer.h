// Film files written by the end-to-end tests (film_file_builder.h), each
// frame's sound packet one block; the test blocks of that track and the
// samples the cosine sums give for them, with the cross-fade of one block
// into the next.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "film_file_builder.h"
#include "guest/spectral/spectral_bench.h"
#include "sound_block_writer.h"

namespace vavodo_test {

// One frame's words, the block in `block_words` words: film_frame_words.
inline std::vector<uint32_t> film_frame(const BitWriter& block, uint32_t block_words, uint32_t decoded_bytes,
                                        const std::vector<std::vector<uint32_t>>& planes) {
    EXPECT_LE(block.bit_count(), 32 * block_words);
    std::vector<uint32_t> b = block.words();
    b.resize(block_words, 0);
    return film_frame_words(b, decoded_bytes, planes);
}

// The test blocks of a 22050 Hz track in cosine mode, 1024 values a channel:
// frame f's block, channel c: a[0] = 1.5 (300 f + 100 c), a[2] = 0.75 (3 f + c),
// the rest 0; 22 band bytes (the bands of 22050 Hz over the planted edges).
constexpr uint32_t kFilmBlockValues = 1024;
inline uint32_t film_a0(uint32_t f, uint32_t c) { return 300 * f + 100 * c; }
inline int32_t film_a2(uint32_t f, uint32_t c) { return static_cast<int32_t>(3 * f + c); }  // within 4 bits

inline BitWriter film_sound_block(uint32_t f, uint32_t channels) {
    BitWriter b;
    b.put(0, 2);
    for (uint32_t c = 0; c < channels; c++) {
        put_float(b, 20, film_a0(f, c), false);
        put_float(b, 20, 0, false);
        for (uint32_t k = 0; k < 22; k++) b.put(8 + k, 8);
        put_run(b, 4, {film_a2(f, c), 0, 0, 0, 0, 0, 0, 0});
        for (uint32_t i = 10; i < kFilmBlockValues; i += 136) put_run(b, 0, {}, 15);
    }
    return b;
}

// The block's interleaved 16-bit samples by the cosine sums, before the fade.
inline std::vector<int32_t> film_block_samples(uint32_t f, uint32_t channels, float pcm) {
    const uint32_t n = kFilmBlockValues;
    std::vector<int32_t> out(channels * n);
    for (uint32_t c = 0; c < channels; c++) {
        std::vector<long double> a(n, 0);
        a[0] = 1.5L * film_a0(f, c);
        a[2] = 0.75L * film_a2(f, c);
        const std::vector<long double> x = reference_dct(a, false);
        for (uint32_t k = 0; k < n; k++) {
            const long double s = std::nearbyint(x[k] * pcm);
            out[channels * k + c] = static_cast<int32_t>(std::max(-32768.0L, std::min(32767.0L, s)));
        }
    }
    return out;
}

// Sample i of a block as delivered: from the second block on, the first
// block_values / 16 samples fade from the previous block's tail (the sum
// divided as unsigned 32-bit, its low half).
inline int32_t film_faded_sample(const std::vector<int32_t>& now, const std::vector<int32_t>* before, uint32_t i) {
    const uint32_t total = static_cast<uint32_t>(now.size()), overlap = total / 16;
    if (!before || i >= overlap) return now[i];
    const uint32_t sum = static_cast<uint32_t>((*before)[total - overlap + i] * static_cast<int32_t>(overlap - i) +
                                               now[i] * static_cast<int32_t>(i));
    return static_cast<int16_t>(static_cast<uint16_t>(sum / overlap));
}

}  // namespace vavodo_test
