// The texture cache's replacement order over many misses: the entries used
// least recently go first, in the order of their last use, also when the
// textures share lookup slots.
#include <algorithm>
#include <random>
#include <vector>

#include "texture_test_util.h"

namespace VAVODO_TEST_FILE {

constexpr uint32_t kBase = 0x00200000u, kEntries = 2048;

// 1 x 1 textures 4 bytes apart: sixteen of them share each lookup slot.
tex_record texture(uint32_t i) {
    return texc_test::TexCache::tex(kBase + 4 * i, 0x06, 1, 1);
}

class TexCacheOrder : public texc_test::TexCache {};

TEST_F(TexCacheOrder, MissesReplaceEntriesInTheOrderOfTheirLastUse) {
    struct row {
        uint32_t seed, misses;
    } rows[] = {{1, 1}, {2, 17}, {3, 300}, {4, 2047}};
    for (const row& r : rows) {
        texc_reset_for_tests();
        std::vector<uint32_t> version(kEntries);
        for (uint32_t i = 0; i < kEntries; i++) {
            ASSERT_NE(texc_get(texture(i)), nullptr);
            version[i] = s_texc_last_ver;
        }
        // Use every texture again in a shuffled order (all hits).
        std::vector<uint32_t> order(kEntries);
        for (uint32_t i = 0; i < kEntries; i++) order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(r.seed));
        for (uint32_t i : order) {
            ASSERT_NE(texc_get(texture(i)), nullptr);
            ASSERT_EQ(s_texc_last_ver, version[i]);
        }
        for (uint32_t m = 0; m < r.misses; m++) {
            ASSERT_NE(texc_get(texture(kEntries + m)), nullptr);
            ASSERT_EQ(s_texc_last_ver, kEntries + 1 + m) << "a new texture is decoded";
        }
        // The kept ones first (hits change no entry), then the replaced ones.
        for (uint32_t k = r.misses; k < kEntries; k++) {
            ASSERT_NE(texc_get(texture(order[k])), nullptr);
            EXPECT_EQ(s_texc_last_ver, version[order[k]]) << "seed " << r.seed << ": use " << k << " kept";
        }
        for (uint32_t k = 0; k < r.misses; k++) {
            ASSERT_NE(texc_get(texture(order[k])), nullptr);
            EXPECT_GT(s_texc_last_ver, kEntries + r.misses) << "seed " << r.seed << ": use " << k << " replaced";
        }
    }
}

TEST_F(TexCacheOrder, TexturesSharingASlotAreEachFoundAfterReplacements) {
    // Fill, then replace the oldest half; the newer half and the new ones
    // are all hits although sixteen textures share each slot.
    for (uint32_t i = 0; i < kEntries + kEntries / 2; i++) ASSERT_NE(texc_get(texture(i)), nullptr);
    const uint32_t decoded = s_texc_last_ver;
    for (uint32_t i = kEntries / 2; i < kEntries + kEntries / 2; i++) {
        ASSERT_NE(texc_get(texture(i)), nullptr);
        EXPECT_LE(s_texc_last_ver, decoded) << "texture " << i << " found";
    }
    EXPECT_EQ(s_texc_last_ver, decoded);
}

}  // namespace
