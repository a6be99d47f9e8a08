// The animation composer's bounds: every room short of the bank fails
// without a write past it (and leaves no cycle list or size behind), the
// hero clip's event records and hit tables read only inside the clip, and
// an override file serves only the composition that read it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "hero_anim_test.h"
#include "mods/heroes/anim_compose.h"
#include "runtime/env.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr int kMervald = 1;
constexpr uint32_t kBones = 3;

// His clip i: still, bone 1's first position x = 10 + i marks it.
Bytes his_clip(uint32_t i) {
    TimedClipRow row = still_clip(kBones, 300);
    row.tracks[1]->pos[0].x = static_cast<int16_t>(10 + i);
    return timed_clip_bytes(row);
}
Bytes his_bank(uint32_t slots) {
    std::vector<Bytes> clips(slots);
    for (uint32_t i = 0; i < slots; i++) clips[i] = his_clip(i);
    return game_bank(kBones, clips);
}
uint32_t get32(const uint8_t* b, uint64_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// The marker of the clip in `slot` of a composed bank (-1 none).
int marker(const uint8_t* out, uint32_t slot) {
    const uint32_t c = get32(out, get32(out, 16) + 4 * slot);
    if (c == 0) return -1;
    const uint32_t track = get32(out, c + get32(out, c + 32) + 4);
    const uint32_t at = c + track + 4 + 8 * out[c + track];
    return static_cast<int16_t>(out[at + 2] | out[at + 3] << 8);
}

class ComposeBounds : public HeroAnimTest {
protected:
    void SetUp() override {
        HeroAnimTest::SetUp();
        anim_compose_reset_for_tests();
        s_compose_menu = s_compose_hkey = 0;
    }
    void TearDown() override {
        anim_compose_reset_for_tests();
        HeroAnimTest::TearDown();
    }
    void env(const char* name, const char* value) {
        set_switch(name, value);
        mk_env_reset_for_tests();
    }
    // A composition into a heap block of exactly `room` bytes (the address
    // sanitizer finds a write past it).
    uint32_t run(const Bytes& hero, const Bytes& his, uint64_t room, Bytes* kept = nullptr) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[room ? room : 1]);
        std::memset(out.get(), 0xCD, room);
        const uint32_t made = compose_anims(hero.data(), static_cast<uint32_t>(hero.size()), his.data(),
                                            static_cast<uint32_t>(his.size()), kMervald, out.get(), room);
        if (kept) kept->assign(out.get(), out.get() + room);
        return made;
    }
    std::filesystem::path override_path(uint32_t slot) const {
        return program / "heroes" / s_skins[kMervald].key / ("anim_" + std::to_string(slot) + ".bin");
    }
};

TEST_F(ComposeBounds, EveryRoomShortOfTheBankFailsWithoutAWritePastIt) {
    std::vector<Bytes> clips(6);
    for (uint32_t s : {0u, 2u, 3u, 5u}) clips[s] = timed_clip_bytes(still_clip(kBones, 500));
    const Bytes hero = game_bank(kBones, clips);
    const Bytes his = his_bank(3);
    const uint32_t made = run(hero, his, 1 << 16);
    ASSERT_GT(made, 0u);
    for (uint64_t room = 0; room < made; room++) {
        SCOPED_TRACE(room);
        ASSERT_GT(run(hero, his, 1 << 16), 0u);
        ASSERT_EQ(run(hero, his, room), 0u);
        EXPECT_EQ(s_comp_size.load(), 0u);
    }
    EXPECT_EQ(run(hero, his, made), made) << "the bank's own size is room enough";
    EXPECT_EQ(s_comp_size.load(), made);
}

// The cycle list copies his clips into the empty slots 1 and 4 while they
// fit: in any room the bank fits or nothing is left, and a list is only
// published with its bank.
TEST_F(ComposeBounds, TheCycleListIsPublishedOnlyWithItsBank) {
    std::vector<Bytes> clips(6);
    for (uint32_t s : {0u, 2u, 3u, 5u}) clips[s] = timed_clip_bytes(still_clip(kBones, 500));
    const Bytes hero = game_bank(kBones, clips);
    const Bytes his = his_bank(3);
    env("MK_ANIMCYCLE", "1");
    Bytes out;
    const uint32_t made = run(hero, his, 1 << 16, &out);
    ASSERT_GT(made, 0u);
    ASSERT_EQ(s_ncyc.load(), 2u);
    EXPECT_EQ(marker(out.data(), 1), 10);
    EXPECT_EQ(marker(out.data(), 4), 11);
    uint32_t failed = 0;
    for (uint64_t room = 0; room < made; room++) {
        SCOPED_TRACE(room);
        ASSERT_GT(run(hero, his, 1 << 16), 0u);
        const uint32_t got = run(hero, his, room, &out);
        EXPECT_LE(got, room);
        EXPECT_EQ(s_comp_size.load(), got);
        if (got == 0) {
            failed++;
            EXPECT_EQ(s_ncyc.load(), 0u) << "no list without its bank";
            continue;
        }
        ASSERT_LT(s_ncyc.load(), 2u) << "a shorter room holds fewer of his clips";
        for (uint32_t k = 0; k < s_ncyc.load(); k++) {
            EXPECT_EQ(s_cyc[k].value, get32(out.data(), get32(out.data(), 16) + 4 * s_cyc[k].spare));
            EXPECT_LT(s_cyc[k].value, got);
        }
    }
    EXPECT_GT(failed, 0u);
}

TEST_F(ComposeBounds, HeroClipEventRecordsAndHitTablesMustLieInsideTable) {
    const Bytes his = his_bank(2);
    // One event: its offset table entry at the area's start, its 24-byte
    // record after it; the area ends where the track table begins.
    TimedClipRow events = still_clip(kBones, 500);
    events.events = {{100, 5, 0}};
    TimedClipLayout el;
    const Bytes with_event = timed_clip_bytes(events, &el);
    const uint32_t area_len = el.table - el.area;
    // A record moved to `offset` (from the area's start) with `type`.
    auto moved = [&](uint32_t offset, uint32_t type) {
        Bytes b = with_event;
        anim_put32(b, el.area, offset);
        anim_put32(b, el.area + offset + 12, type);
        return b;
    };
    TimedClipRow hits = still_clip(kBones, 500);
    hits.hits = {{100, 0, 0}, {200, 0, 0}};
    TimedClipLayout hl;
    const Bytes with_hits = timed_clip_bytes(hits, &hl);
    auto hit_word = [&](uint32_t field, uint32_t value) {
        Bytes b = with_hits;
        anim_put32(b, field, value);
        return b;
    };
    const uint32_t end = static_cast<uint32_t>(with_hits.size());
    struct Case {
        const char* what;
        Bytes clip;
        bool composes;
    } cases[] = {
        {"a strike whose 16 bytes end at the area's end", moved(area_len - 16, 5), true},
        {"a strike one byte further", moved(area_len - 15, 5), false},
        {"a sound event whose 24 bytes end at the area's end", moved(area_len - 24, 1), true},
        {"a sound event whose id lies past the area", moved(area_len - 16, 1), false},
        {"a type-2 sound event whose id lies past the area", moved(area_len - 16, 2), false},
        {"an event count past the area's offset table",
         [&] {
             Bytes b = with_event;
             anim_put32(b, 24, area_len / 4 + 1);
             return b;
         }(),
         false},
        {"hit tables inside the tail", with_hits, true},
        {"hit times past the clip", hit_word(52, end - 4), false},
        {"hit times before the tail", hit_word(52, hl.tail - 4), false},
        {"hit records past the clip", hit_word(56, end - 24), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes hero = game_bank(kBones, {timed_clip_bytes(still_clip(kBones, 500)), c.clip});
        EXPECT_EQ(run(hero, his, 1 << 16) > 0, c.composes);
        if (!c.composes) {
            EXPECT_EQ(s_comp_size.load(), 0u);
        }
    }
}

TEST_F(ComposeBounds, AnOverrideFileServesOnlyTheCompositionThatReadIt) {
    std::vector<Bytes> clips(2);
    clips[0] = clips[1] = timed_clip_bytes(still_clip(kBones, 500));
    const Bytes hero = game_bank(kBones, clips);
    const Bytes his = his_bank(2);
    TimedClipRow row = still_clip(kBones, 250);
    row.tracks[1]->pos[0].x = 777;
    const Bytes file = timed_clip_bytes(row);
    std::filesystem::create_directories(override_path(1).parent_path());
    {
        std::ofstream f(override_path(1), std::ios::binary);
        f.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    Bytes out;
    ASSERT_GT(run(hero, his, 1 << 16, &out), 0u);
    EXPECT_EQ(marker(out.data(), 1), 777);
    std::filesystem::remove(override_path(1));
    ASSERT_GT(run(hero, his, 1 << 16, &out), 0u);
    EXPECT_EQ(marker(out.data(), 1), 11) << "his own clip 1, not the last composition's file";
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
