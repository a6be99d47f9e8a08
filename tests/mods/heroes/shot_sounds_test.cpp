// The synthesised shot sounds: their lengths, the normalised peak, the fade
// at the end, the first samples, determinism, and a digest of every kind's
// samples, so a change of the arithmetic (double for float, another sine)
// shows on either host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mods/heroes/shot_sounds.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

std::vector<int16_t> shot(int kind) {
    uint64_t count = 0;
    int16_t* s = synth_shot(kind, &count);
    std::vector<int16_t> out;
    if (s) out.assign(s, s + count);
    std::free(s);
    return out;
}

// FNV-1a over the samples' little-endian bytes.
uint64_t digest(const std::vector<int16_t>& s) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (int16_t v : s)
        for (int b = 0; b < 2; b++) {
            h ^= static_cast<uint8_t>(static_cast<uint16_t>(v) >> (8 * b));
            h *= 0x100000001B3ull;
        }
    return h;
}

TEST(ShotSounds, EveryKindHasItsLengthOnePeakOf26000AndAFadedEnd) {
    const struct {
        int kind;
        size_t count;
        int16_t first[3];
        uint64_t digest;
    } cases[] = {
        {0, 12800, {0, 83, 201}, 0x52382370D70AEFDDull},
        {1, 15200, {221, 483, 754}, 0x42D1788664B2316Full},
        {2, 5120, {0, 0, 0}, 0xBDD158B1EA34F506ull},
        {3, 8000, {0, 0, 0}, 0xBC1691270CC3198Eull},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::vector<int16_t> s = shot(c.kind);
        ASSERT_EQ(s.size(), c.count);
        int peaks = 0, largest = 0;
        for (int16_t v : s) {
            largest = std::max(largest, std::abs(int(v)));
            peaks += std::abs(int(v)) == 26000;
        }
        EXPECT_EQ(largest, 26000);
        EXPECT_EQ(peaks, 1) << "the peak sample alone reaches 26000";
        EXPECT_LE(std::abs(int(s.back())), 65) << "the last sample at 1/400";
        for (int i = 0; i < 3; i++) EXPECT_EQ(s[i], c.first[i]) << i;
        EXPECT_EQ(digest(s), c.digest) << std::hex << digest(s);
        EXPECT_EQ(shot(c.kind), s) << "the same kind, the same samples";
    }
}

TEST(ShotSounds, KindsOutsideTheTableGiveNothing) {
    for (int kind : {-1, 4, 1000}) {
        uint64_t count = 7;
        EXPECT_EQ(synth_shot(kind, &count), nullptr) << kind;
        EXPECT_EQ(count, 0u);
    }
    EXPECT_EQ(synth_shot(0, nullptr), nullptr);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
