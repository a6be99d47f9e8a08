// The composer's menu mode over every skin row: the three stance slots from
// the row's menu lists (rows 0 to 6) or "34,33,0" (rows 7 to 15), and a list
// with no clip of his failing the composition.
#include <gtest/gtest.h>

#include "hero_anim_test.h"
#include "mods/heroes/anim_compose.h"
#include "mods/heroes/anim_pools.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kBones = 3;

uint32_t get32(const Bytes& b, uint64_t at) { return anim_get32(b, at); }
// The marker of the clip in `slot` (his clip index + 10), -1 none.
int marker(const Bytes& out, uint32_t slot) {
    const uint32_t c = get32(out, get32(out, 16) + 4 * slot);
    if (c == 0) return -1;
    const uint32_t track = get32(out, c + get32(out, c + 32) + 4);
    const uint32_t at = c + track + 4 + 8 * out[c + track];
    return static_cast<int16_t>(out[at + 2] | out[at + 3] << 8);
}

class ComposeMenu : public HeroAnimTest {
protected:
    void SetUp() override {
        HeroAnimTest::SetUp();
        anim_compose_reset_for_tests();
        s_compose_menu = 1;
        s_compose_hkey = 0;
    }
    void TearDown() override {
        s_compose_menu = s_compose_hkey = 0;
        anim_compose_reset_for_tests();
        HeroAnimTest::TearDown();
    }
};

TEST_F(ComposeMenu, TheStanceSlotsComeFromTheRowsMenuListsOrTheGeneralListTable) {
    // His bank: every clip below 190 but 34, each marked by its index.
    std::vector<Bytes> his_clips(190);
    for (uint32_t i = 0; i < 190; i++) {
        if (i == 34) continue;
        TimedClipRow row = still_clip(kBones, 300);
        row.tracks[1]->pos[0].x = static_cast<int16_t>(10 + i);
        his_clips[i] = timed_clip_bytes(row);
    }
    const Bytes his = game_bank(kBones, his_clips);
    std::vector<Bytes> hero_clips(42);
    for (auto& c : hero_clips) c = timed_clip_bytes(still_clip(kBones, 500));
    const Bytes hero = game_bank(kBones, hero_clips);
    struct Case {
        int row;
        int want[3];  // his clips in slots 34, 37, 40; {-1} the composition fails
    } cases[] = {
        {0, {33, 41, 43}},  {1, {33, 36, 35}},   {2, {33, 2, 41}},   {3, {33, 187, 43}},
        {4, {33, 66, 66}},  {5, {-1, -1, -1}},   {6, {33, 43, 41}},  {7, {33, 33, 33}},
        {8, {33, 33, 33}},  {9, {33, 33, 33}},   {10, {33, 33, 33}}, {11, {33, 33, 33}},
        {12, {33, 33, 33}}, {13, {33, 33, 33}},  {14, {33, 33, 33}}, {15, {33, 33, 33}},
    };
    Bytes out(1 << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const uint32_t made = compose_anims(hero.data(), static_cast<uint32_t>(hero.size()), his.data(),
                                            static_cast<uint32_t>(his.size()), c.row, out.data(), out.size());
        if (c.want[0] < 0) {
            EXPECT_EQ(made, 0u) << "\"34\" names no clip of his";
            continue;
        }
        ASSERT_GT(made, 0u);
        const uint32_t slots[3] = {34, 37, 40};
        for (int k = 0; k < 3; k++) EXPECT_EQ(marker(out, slots[k]), 10 + c.want[k]) << slots[k];
        for (uint32_t s = 0; s < 42; s++) {
            if (s == 34 || s == 37 || s == 40) continue;
            EXPECT_EQ(get32(out, get32(out, 16) + 4 * s), 0u) << s;
        }
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
