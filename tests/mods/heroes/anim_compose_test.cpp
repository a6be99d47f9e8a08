// The animation composer over planted banks: the output's structure, the
// modes, override files (and damaged ones), damaged hero clips, the clip
// choice rules, the shot sounds and the cycle list.
#include "mods/heroes/anim_compose.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cmath>
#include <functional>
#include <string>

#include "game_clip_player.h"
#include "hero_anim_test.h"
#include "mods/heroes/clip_measures.h"
#include "support/fake_fn.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/heroes_reset.h"
#include "runtime/env.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Builds small animation banks in memory, runs compose_anims on them and checks the bytes, log
// lines and shared state it leaves. A run takes a hero bank, which gives the slots, and the bank
// of the skin's own character ("his"), which gives most of the clips. His planted clips carry a
// marker in bone 1's position, so a slot of the output tells which clip was chosen. Mode flags and
// switches persist between runs inside a test, so a test sets or withdraws them before the run
// they should affect, and the fixture clears the composer's state around each test. The last test
// hands a composed clip to the game's animation code and compares its motion and events with the
// hero's clip.
constexpr int kMervald = 1, kPellin = 2, kGrak = 6, kCorvath = 7;
constexpr uint32_t kBones = 3;

// His clip i: still, bone 1's position key x = 10 + i marks it (bone 0's
// x and y may follow the hero's root).
Bytes his_clip(uint32_t i, uint32_t duration = 300) {
    TimedClipRow row = still_clip(kBones, duration);
    row.tracks[1]->pos[0].x = static_cast<int16_t>(10 + i);
    return timed_clip_bytes(row);
}
// His bank with clips at the given indexes (the others empty).
Bytes his_bank(const std::vector<uint32_t>& present, uint32_t slots) {
    // Slots not listed in `present` keep an empty Bytes, which becomes an empty bank slot. There
    // is no bounds check, so each listed index must be below `slots`.
    std::vector<Bytes> clips(slots);
    for (uint32_t i : present) clips[i] = his_clip(i);
    return game_bank(kBones, clips);
}
Bytes all_his(uint32_t slots) {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < slots; i++) p.push_back(i);
    return his_bank(p, slots);
}
// A hero bank with a still clip of 500 ms in every slot `filled` says.
Bytes hero_bank(uint32_t slots, const std::function<bool(uint32_t)>& filled) {
    std::vector<Bytes> clips(slots);
    for (uint32_t s = 0; s < slots; s++)
        if (filled(s)) clips[s] = timed_clip_bytes(still_clip(kBones, 500));
    return game_bank(kBones, clips);
}

uint32_t get32(const Bytes& b, uint64_t at) { return anim_get32(b, at); }
// The 32-bit word at 16 is the offset of the slot table, which holds one 4-byte clip offset per
// slot. Slot 3's entry therefore lies 12 bytes into the table, and an entry of 0 means the slot is
// empty.
uint32_t slot_offset(const Bytes& out, uint32_t slot) { return get32(out, get32(out, 16) + 4 * slot); }
// The marker of the clip in `slot`: bone 1's first position x (his clip index + 10).
int marker(const Bytes& out, uint32_t slot) {
    // Returns -1 for an empty slot, a value the planted clips never carry, since their markers
    // start at 10.
    const uint32_t c = slot_offset(out, slot);
    if (c == 0) return -1;
    // The clip's word at 32 locates its track table, and the second entry (+4) is bone 1's track.
    // Both offsets count from the start of the clip, not of the bank.
    const uint32_t track = get32(out, c + get32(out, c + 32) + 4);
    // A track starts with its number of rotation keys, and the position keys follow a 4-byte head
    // and 8 bytes per rotation key. With one rotation key the first position key is at track + 12
    // and its x at track + 14. The cast to int16_t keeps the sign of a negative x.
    const uint32_t at = c + track + 4 + 8 * out[c + track];
    return static_cast<int16_t>(out[at + 2] | out[at + 3] << 8);
}

class Compose : public HeroAnimTest {
protected:
    // The base fixture goes first, then the composer's state and both mode flags are cleared, so a
    // test starts in play mode. The 0xCD fill makes bytes the composer did not write
    // distinguishable from zeros it wrote.
    void SetUp() override {
        HeroAnimTest::SetUp();
        anim_compose_reset_for_tests();
        s_compose_menu = s_compose_hkey = 0;
        out.assign(1 << 20, 0xCD);
    }
    // Undoes SetUp in reverse, with the base fixture last. The mode flags are globals, so a test
    // that leaves menu or figure mode on would otherwise hand it to the next one.
    void TearDown() override {
        s_compose_menu = s_compose_hkey = 0;
        anim_compose_reset_for_tests();
        HeroAnimTest::TearDown();
    }
    // The reset has to come after the new value is set, because tests change switches between runs
    // and a value read earlier must not linger. Passing nullptr withdraws the switch.
    void env(const char* name, const char* value) {
        set_switch(name, value);
        mk_env_reset_for_tests();
    }
    // Returns the size of the composed bank, or 0 when nothing was composed. `room` is what the
    // composer is told it may write, so it must not exceed out.size(); the default equals it.
    uint32_t run(const Bytes& hero, const Bytes& his, int skin, uint64_t room = 1 << 20) {
        return compose_anims(hero.data(), static_cast<uint32_t>(hero.size()), his.data(),
                             static_cast<uint32_t>(his.size()), skin, out.data(), room);
    }
    // Writes heroes/<skin key>/anim_<slot>.bin under the test's program folder. Opening the stream
    // truncates, so a second call for the same slot replaces the earlier file, and the stream
    // closes on return, before the next run can read it.
    void override_file(int skin, uint32_t slot, const Bytes& bytes) {
        const auto dir = program / "heroes" / s_skins[skin].key;
        std::filesystem::create_directories(dir);
        std::ofstream f(dir / ("anim_" + std::to_string(slot) + ".bin"), std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes out;
};

TEST_F(Compose, TheOutputHasTheHerosSlotsAndEmptiesWithClipsAndTableOnSixteenBytes) {
    const Bytes hero = hero_bank(6, [](uint32_t s) { return s != 1 && s != 4; });
    const Bytes his = all_his(6);
    const uint32_t made = run(hero, his, kMervald);
    ASSERT_GT(made, 0u);
    // The size is reported three ways that must agree: the return value, s_comp_size and the
    // header's word at 12. The 16-bit slot count at 6 stays the hero's 6, empty slots included.
    EXPECT_EQ(made, s_comp_size.load());
    EXPECT_EQ(get32(out, 12), made);
    EXPECT_EQ(out[6] | out[7] << 8, 6);
    const uint32_t table = get32(out, 16);
    EXPECT_EQ(table % 16, 0u);
    // The table is the last thing in the bank: six 4-byte entries, 24 bytes, end exactly at the
    // reported size.
    EXPECT_EQ(table + 4 * 6, made);
    // Offset of the previous filled slot's clip, 0 until there is one. It lets the loop check that
    // clips lie in slot order and look at the padding between neighbours.
    uint32_t last = 0;
    for (uint32_t s = 0; s < 6; s++) {
        SCOPED_TRACE(s);
        const uint32_t at = slot_offset(out, s);
        if (s == 1 || s == 4) {
            EXPECT_EQ(at, 0u);
            continue;
        }
        ASSERT_NE(at, 0u);
        EXPECT_EQ(at % 16, 0u);
        EXPECT_GT(at, last);
        EXPECT_EQ(std::memcmp(out.data() + at, "anim", 4), 0);
        // The clip's word at 20 is its size, so this keeps the clip's end from running into the
        // slot table.
        EXPECT_LE(at + get32(out, at + 20), table);
        EXPECT_EQ(marker(out, s), static_cast<int>(10 + s)) << "his clip of the same index";
        if (last) {
            // The bytes between one clip's end and the next 16-byte boundary must be written as
            // zeros. The buffer held 0xCD before the run, so padding that was merely skipped would
            // show here.
            for (uint32_t i = last + get32(out, last + 20); i < at; i++) EXPECT_EQ(out[i], 0) << "the gap at " << i;
        }
        last = at;
    }
    for (uint32_t i = last + get32(out, last + 20); i < table; i++) EXPECT_EQ(out[i], 0) << "the gap at " << i;
    EXPECT_EQ(out[made], 0xCD) << "nothing written past the bank";
}

TEST_F(Compose, DamagedBanksComposeNothing) {
    const Bytes hero = hero_bank(2, [](uint32_t) { return true; });
    const Bytes his = all_his(2);
    // Each row breaks one thing. The table offset set to 4 bytes before the end leaves room for
    // one of the two entries, and clearing both entries gives a bank that is well formed but has
    // no clip to offer.
    struct Case {
        const char* what;
        std::function<void(Bytes& hero, Bytes& his)> damage;
        uint64_t room;
    } cases[] = {
        {"the hero's magic", [](Bytes& h, Bytes&) { h[0] = 'x'; }, 1 << 20},
        {"his magic", [](Bytes&, Bytes& g) { g[3] = 'x'; }, 1 << 20},
        {"257 hero slots", [](Bytes& h, Bytes&) { anim_put16(h, 6, 257); }, 1 << 20},
        {"his table past his bank", [](Bytes&, Bytes& g) { anim_put32(g, 16, static_cast<uint32_t>(g.size()) - 4); },
         1 << 20},
        {"no clip of his", [](Bytes&, Bytes& g) { anim_put32(g, get32(g, 16), 0), anim_put32(g, get32(g, 16) + 4, 0); },
         1 << 20},
        {"out smaller than his header", [](Bytes&, Bytes&) {}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh copies for each case keep one kind of damage from carrying over and hiding the
        // effect of the next.
        Bytes h = hero, g = his;
        c.damage(h, g);
        EXPECT_EQ(run(h, g, kMervald, c.room), 0u);
        EXPECT_EQ(s_comp_size.load(), 0u);
    }
    // Without this run the refusals above could come from the planted banks themselves rather than
    // from the damage.
    EXPECT_GT(run(hero, his, kMervald), 0u) << "the undamaged pair composes";
}

TEST_F(Compose, MenuModeFillsOnlyTheThreeStanceSlotsAndFigureModePlaysStances) {
    const Bytes hero = hero_bank(42, [](uint32_t) { return true; });
    const Bytes his = his_bank({0, 5, 33}, 40);  // no 34: "34,33,0" gives 33
    s_compose_menu = 1;
    ASSERT_GT(run(hero, his, kCorvath), 0u);
    // With clip 34 absent, the stance list falls to his clip 33, whose marker is 43. The other 39
    // slots must be empty although the hero has a clip in each of them.
    for (uint32_t s = 0; s < 42; s++) {
        SCOPED_TRACE(s);
        if (s == 34 || s == 37 || s == 40)
            EXPECT_EQ(marker(out, s), 10 + 33);
        else
            EXPECT_EQ(slot_offset(out, s), 0u);
    }
    // MK_MENUALL lifts the limit to three slots while menu mode stays on: slot 5 gets his clip 5
    // (marker 15), and slot 34 still ends at clip 33.
    env("MK_MENUALL", "1");
    ASSERT_GT(run(hero, his, kCorvath), 0u);
    EXPECT_EQ(marker(out, 5), 15) << "every slot kept, by the normal rules";
    EXPECT_EQ(marker(out, 34), 43);
    env("MK_MENUALL", nullptr);

    // Figure mode here is both flags set, since s_compose_menu is still 1. Slot 41 shows that a
    // slot without a clip of the same index in his 40-slot bank also gets the stance.
    s_compose_hkey = 1;  // figure mode: every slot a stance
    ASSERT_GT(run(hero, his, kCorvath), 0u);
    for (uint32_t s : {0u, 5u, 41u}) EXPECT_EQ(marker(out, s), 43) << s;
    // MK_FIGMOVES brings the normal choice back to slots such as 5, while a menu slot such as 37
    // keeps the stance.
    env("MK_FIGMOVES", "1");
    ASSERT_GT(run(hero, his, kCorvath), 0u);
    EXPECT_EQ(marker(out, 5), 15) << "the normal rule";
    EXPECT_EQ(marker(out, 37), 43) << "a menu slot";
    env("MK_FIGMOVES", nullptr);

    s_compose_menu = s_compose_hkey = 0;
    env("MK_ALLSTANCE", "1");
    env("MK_NORETARGET", "1");
    ASSERT_GT(run(hero, his, kCorvath), 0u);
    EXPECT_EQ(marker(out, 5), 43) << "play mode, every slot a stance";
}

TEST_F(Compose, AnOverrideFileOfSixtyFourBytesServesInEveryModeOneOfSixtyThreeDoesNot) {
    const Bytes hero = hero_bank(41, [](uint32_t) { return true; });
    const Bytes his = all_his(41);
    TimedClipRow row = still_clip(kBones, 250);
    // 777 lies far outside the markers of his 41 clips (10 to 50), so it can only come from the
    // file.
    row.tracks[1]->pos[0].x = 777;
    const Bytes file = timed_clip_bytes(row);
    ASSERT_GE(file.size(), 64u);
    override_file(kMervald, 34, file);
    for (int mode = 0; mode < 3; mode++) {
        SCOPED_TRACE(mode);
        // Mode 0 is play, 1 is menu and 2 is figure, which needs both flags. Slot 34 is used
        // because menu mode fills it too.
        s_compose_menu = mode > 0;
        s_compose_hkey = mode == 2;
        ASSERT_GT(run(hero, his, kMervald), 0u);
        EXPECT_EQ(marker(out, 34), 777);
    }
    s_compose_menu = s_compose_hkey = 0;
    // The short file starts with the right magic, so its length of 63 is what is tested. It
    // replaces the good file on disk, and the slot goes back to his clip 34 with marker 44.
    Bytes short_file(63, 0);
    std::memcpy(short_file.data(), "anim", 4);
    override_file(kMervald, 34, short_file);
    ASSERT_GT(run(hero, his, kMervald), 0u);
    EXPECT_EQ(marker(out, 34), 44) << "his own clip 34";
}

TEST_F(Compose, DamagedOverrideFilesAreRefusedAndTheSlotFilledAsWithout) {
    const Bytes hero = hero_bank(41, [](uint32_t) { return true; });
    const Bytes his = all_his(41);
    const Bytes good = timed_clip_bytes(still_clip(kBones, 250));
    struct Case {
        const char* what;
        std::function<Bytes()> file;
        const char* reason;
    } cases[] = {
        {"a track 4 bytes before the end with three rotations",
         [&] {
             // Bone 1's table entry is moved to the last 4 bytes of the clip, where a count of 3
             // calls for 4 + 3 x 8 = 28 bytes. The head still fits, so only a check that includes
             // the keys can catch it.
             Bytes b = good;
             anim_put32(b, get32(b, 32) + 4, static_cast<uint32_t>(b.size() - 4));
             b[b.size() - 4] = 3;
             return b;
         },
         "track keys outside the clip"},
        {"a track table one entry short",
         [&] {
             Bytes b = good;
             // Cuts the clip after two of its three track entries. The words at 20 and 40 are set
             // to the new length so that the table check, not the size check, is the one that
             // refuses the file.
             b.resize(get32(b, 32) + 4 * (kBones - 1));
             anim_put32(b, 20, static_cast<uint32_t>(b.size()));
             anim_put32(b, 40, static_cast<uint32_t>(b.size()));
             return b;
         },
         "track table outside the clip"},
        {"a size field past the file",
         [&] {
             Bytes b = good;
             // One byte more than the file holds is the smallest excess the check has to notice.
             anim_put32(b, 20, static_cast<uint32_t>(b.size() + 1));
             return b;
         },
         "size field past the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        override_file(kMervald, 34, c.file());
        LogLines log;
        ASSERT_GT(run(hero, his, kMervald), 0u);
        // The exact reason is matched so that a file refused by a different check fails the test.
        // A refused file does not fail the composition: the slot gets his clip 34.
        EXPECT_TRUE(log.has(std::string("[HEROES]   slot 34: anim_34.bin refused (") + c.reason + ")\n"))
            << log.text();
        EXPECT_EQ(marker(out, 34), 44);
    }
}

TEST_F(Compose, AHeroClipWithAnEventPastItsAreaOrSixtyFiveHitsFailsTheComposition) {
    const Bytes his = all_his(2);
    TimedClipRow row = still_clip(kBones, 500);
    row.events = {{100, 5, 0}};
    const Bytes fine = timed_clip_bytes(row);
    Bytes past = fine;
    anim_put32(past, get32(past, 28), 4 + 24 - 8);  // the record's last 8 bytes beyond the area
    TimedClipRow many = still_clip(kBones, 500);
    for (int i = 0; i < 65; i++) many.hits.push_back({static_cast<uint16_t>(i), 0});
    // Made from the 65-hit row with one hit removed, so the two cases differ by a single record
    // and pin the limit at 64.
    TimedClipRow sixty_four = many;
    sixty_four.hits.pop_back();
    struct Case {
        const char* what;
        Bytes clip;
        bool composes;
    } cases[] = {
        {"an event inside", fine, true},
        {"an event past the area", past, false},
        {"64 hits", timed_clip_bytes(sixty_four), true},
        {"65 hits", timed_clip_bytes(many), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The clip under test sits in the hero's slot 1 beside a plain one in slot 0, and his bank
        // stays good. A result of 0 therefore comes from the hero's clip and fails the whole bank,
        // not just that slot.
        const Bytes hero = game_bank(kBones, {timed_clip_bytes(still_clip(kBones, 500)), c.clip});
        EXPECT_EQ(run(hero, his, kMervald) > 0, c.composes);
    }
}

TEST_F(Compose, ASlotWhosePoolAndFallbackFindNothingFailsTheWholeComposition) {
    const Bytes hero = hero_bank(42, [](uint32_t s) { return s == 5 || s == 41; });  // 41: a speed slot
    // Retargeting is off because it could otherwise fill slot 41 with the hero's own clip, and the
    // fallback would never run dry.
    env("MK_NORETARGET", "1");
    // Sets the skin's pool for speed slots to the single clip 7, so the first bank gives slot 41
    // the marker 17.
    env("MK_ANIMS_mervald", "speed:7");
    ASSERT_GT(run(hero, his_bank({5, 7}, 10), kMervald), 0u);
    EXPECT_EQ(marker(out, 41), 17) << "the pool";
    ASSERT_GT(run(hero, his_bank({1, 5}, 10), kMervald), 0u);
    EXPECT_EQ(marker(out, 41), 11) << "the pool has nothing: 34,0,1 gives 1";
    // Slot 5 could still be filled from his clip 5, yet the result is 0: one filled hero slot left
    // without a clip is enough to drop the bank.
    EXPECT_EQ(run(hero, his_bank({5, 6}, 10), kMervald), 0u) << "none of 7, 34, 0, 1";
}

TEST_F(Compose, GraksRisingSlotPlaysHisClipThirty) {
    const Bytes hero = hero_bank(49, [](uint32_t s) { return s == 0 || s == 48; });
    // His bank ends at clip 30, so slot 48 has no clip of the same index and marker 40 can only
    // come from the special rule.
    const Bytes his = all_his(31);
    ASSERT_GT(run(hero, his, kGrak), 0u);
    EXPECT_EQ(marker(out, 48), 40);
    env("MK_NORISING", "1");
    ASSERT_GT(run(hero, his, kGrak), 0u);
    EXPECT_NE(marker(out, 48), 40) << "the normal rules";
}

TEST_F(Compose, ShotSoundsChangeOnlyInRangedSlotsAndOnlyIdsOneNinetyTwoAndThree) {
    TimedClipRow shot = still_clip(kBones, 500);
    // Two events should change in a ranged slot. The third has another id, and the fourth has id
    // 192 but 3 in its second field, so both must stay as they are.
    shot.events = {{10, 1, 192}, {20, 2, 193}, {30, 1, 7}, {40, 3, 192}};
    const Bytes hero = game_bank(kBones, [&] {
        std::vector<Bytes> clips(41);
        clips[0] = timed_clip_bytes(shot);   // class 0
        clips[40] = timed_clip_bytes(shot);  // class 5
        return clips;
    }());
    env("MK_NORETARGET", "1");
    // The first row is for slot 0 and the second for slot 40, picked by `s == 40`. Only the first
    // two ids change, 192 to 32257 and 193 to 32258, which matches the logged count of 2 for the
    // whole bank.
    const uint32_t want[2][4] = {{192, 193, 7, 192}, {32257, 32258, 7, 192}};
    for (uint32_t s : {0u, 40u}) {
        LogLines log;
        ASSERT_GT(run(hero, all_his(41), kPellin), 0u);
        EXPECT_TRUE(log.has("[HEROES]   his shots' sounds: 2 event(s)\n"));
        const uint32_t c = slot_offset(out, s);
        const uint32_t area = c + get32(out, c + 28);
        // The event area starts with a table of 4-byte offsets counted from the area's start, one
        // per event. The id is the word at 20 in each record.
        for (uint32_t e = 0; e < 4; e++)
            EXPECT_EQ(get32(out, area + get32(out, area + 4 * e) + 20), want[s == 40][e]) << s << " " << e;
    }
    env("MK_NOSHOTSND", "1");
    for (int skin : {kPellin, kMervald}) {  // switched off; no shot family
        ASSERT_GT(run(hero, all_his(41), skin), 0u);
        const uint32_t c = slot_offset(out, 40), area = c + get32(out, c + 28);
        EXPECT_EQ(get32(out, area + get32(out, area) + 20), 192u) << skin;
    }
    // MK_NOSHOTSND is withdrawn before menu mode is tried, so the unchanged 192 below is due to
    // the mode and not to the switch.
    env("MK_NOSHOTSND", nullptr);
    s_compose_menu = 1;
    env("MK_MENUALL", "1");
    ASSERT_GT(run(hero, all_his(44), kPellin), 0u);
    const uint32_t c = slot_offset(out, 40), area = c + get32(out, c + 28);
    EXPECT_EQ(get32(out, area + get32(out, area) + 20), 192u) << "not in menu mode";
}

TEST_F(Compose, TheCycleListPutsHisClipsIntoEmptySlotsOrNamesTheListedSlots) {
    const Bytes hero = hero_bank(5, [](uint32_t s) { return s == 0 || s == 3; });
    const Bytes his = his_bank({0, 2}, 3);
    env("MK_ANIMCYCLE", "1");
    const uint32_t made = run(hero, his, kMervald);
    ASSERT_GT(made, 0u);
    ASSERT_EQ(s_ncyc.load(), 2u);
    ASSERT_NE(s_cyc, nullptr);
    // In this mode `slot` is the index of his clip, `spare` the hero slot it was put into and
    // `value` the clip's offset in the bank. The hero's empty slots are 1, 2 and 4, so his clips 0
    // and 2 go to 1 and 2.
    EXPECT_EQ(s_cyc[0].slot, 0u);
    EXPECT_EQ(s_cyc[0].spare, 1u);
    EXPECT_EQ(s_cyc[0].value, slot_offset(out, 1));
    EXPECT_EQ(s_cyc[1].slot, 2u);
    EXPECT_EQ(s_cyc[1].spare, 2u);
    EXPECT_EQ(marker(out, 1), 10);
    EXPECT_EQ(marker(out, 2), 12);
    EXPECT_EQ(slot_offset(out, 4), 0u) << "his clips ran out";
    EXPECT_EQ(slot_offset(out, 1) % 16, 0u);
    // A given list sets the order and makes `slot` and `spare` the same. Entry 9 is dropped
    // because the bank has only 5 slots, which leaves 3, 0 and 1.
    env("MK_CYCSLOTS", "3,0,9,1");
    ASSERT_GT(run(hero, his, kMervald), 0u);
    ASSERT_EQ(s_ncyc.load(), 3u);
    EXPECT_EQ(s_cyc[0].slot, 3u);
    EXPECT_EQ(s_cyc[0].spare, 3u);
    EXPECT_EQ(s_cyc[0].value, slot_offset(out, 3));
    EXPECT_EQ(s_cyc[1].slot, 0u);
    EXPECT_EQ(s_cyc[2].slot, 1u);
    // Slot 1 had a clip only because MK_ANIMCYCLE put one there. Without that switch it is empty
    // again, so the same list yields two entries.
    env("MK_ANIMCYCLE", nullptr);
    ASSERT_GT(run(hero, his, kMervald), 0u);
    EXPECT_EQ(s_ncyc.load(), 2u) << "the listed slots only: 3 and 0";
}

TEST_F(Compose, AMoveSlotTakesTheHerosClipWhenHisTravelIsShortTurnedOrTheSkinAsksForIt) {
    constexpr int kTavrin = 0, kOrc = 12;
    // Maps each of the three bones to itself. The retargeted cases need a bone map for the skin in
    // use.
    const std::vector<uint8_t> map = {0, 1, 2};
    set_bone_map(kTavrin, map);
    set_bone_map(kOrc, map);
    // A walk (slot 2, class 1) whose root goes (x, y) model units.
    auto walk = [](float x, float y) {
        TimedClipRow row = still_clip(kBones, 500);
        // Position keys count 256 to a model unit, so a travel of 10 units is stored as 2560. The
        // added key at 500 ms, the clip's end, makes the root move.
        row.tracks[0]->pos.push_back(pos_key(500, static_cast<int16_t>(std::lround(x * 256)),
                                             static_cast<int16_t>(std::lround(y * 256)), 0));
        return timed_clip_bytes(row);
    };
    const Bytes hero = game_bank(kBones, {timed_clip_bytes(still_clip(kBones, 500)), {}, walk(0, 10)});
    // Travels of 10 units turned 45 and 50 degrees from the hero's (0, 10). The length is the same
    // in both, so only the angle decides: 45 still keeps his clip and 50 does not.
    const float c45 = 10 * std::cos(0.785398f), s45 = 10 * std::sin(0.785398f);
    const float c50 = 10 * std::cos(0.872665f), s50 = 10 * std::sin(0.872665f);
    struct Case {
        const char* what;
        int skin;
        float x, y;
        const char* own;
        bool retargeted;
    } cases[] = {
        {"the same travel", kTavrin, 0, 10, nullptr, false},
        {"a short travel", kTavrin, 0, 2, nullptr, true},
        {"45 degrees off", kTavrin, s45, c45, nullptr, false},
        {"50 degrees off", kTavrin, s50, c50, nullptr, true},
        {"the orc always", kOrc, 0, 10, nullptr, true},
        {"a short travel with MK_OWNMOVES", kTavrin, 0, 2, "1", false},
    };
    env("MK_NORETARGET", "1");  // the first pass keeps his clips
    env("MK_GAMELOG", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Runs for each case, so a nullptr here also withdraws a value set by an earlier row.
        env("MK_OWNMOVES", c.own);
        const Bytes his = game_bank(kBones, {his_clip(0), {}, walk(c.x, c.y)});
        LogLines log;
        ASSERT_GT(run(hero, his, c.skin), 0u) << log.text();
        EXPECT_EQ(log.has("[HEROES]   slot 2: his 2 goes "), c.retargeted) << log.text();
        // This line appears in the retargeted cases as well, because his clip is chosen first and
        // replaced by the hero's afterwards.
        EXPECT_TRUE(log.has("[HEROES]   slot 2 (class 1) <- his 2\n"));
        if (c.retargeted) { EXPECT_TRUE(log.has(": the hero's, retargeted")) << log.text(); }
    }
}

TEST_F(Compose, AnEventlessTrollAttackPlaysHisIdleAtTheHerosLength) {
    constexpr int kTroll = 9;
    const Bytes hero = game_bank(kBones, [] {
        std::vector<Bytes> clips(43);
        clips[0] = timed_clip_bytes(still_clip(kBones, 500));
        clips[42] = timed_clip_bytes(still_clip(kBones, 700));  // an attack without events or hits
        return clips;
    }());
    env("MK_NORETARGET", "1");
    ASSERT_GT(run(hero, all_his(43), kTroll), 0u);
    // His clip 42 exists and would be the one of the same index. Marker 44 shows that clip 34 was
    // taken because the hero's attack has neither events nor hits.
    EXPECT_EQ(marker(out, 42), 10 + 34);
    // His clips last 300 ms, so 700 proves that the idle was given the hero's duration.
    EXPECT_EQ(get32(out, slot_offset(out, 42) + 8), 700u) << "the hero's length";
    // Clips 0, 1 and 42 are present but none of them stands in for 34, so the whole composition
    // fails.
    EXPECT_EQ(run(hero, his_bank({0, 1, 42}, 43), kTroll), 0u) << "he has no clip 34";
}

TEST_F(Compose, TheTrollsOwnBlowKeepsHisLengthAndDamageWindowAndNpcCombosAreCut) {
    constexpr int kTroll = 9;
    env("MK_NORETARGET", "1");
    // Damage windows: hit records whose first words open (0x204) and close (0x1004) it.
    auto attack = [](uint32_t duration, uint16_t open, uint16_t close, uint32_t open_word, uint32_t close_word) {
        TimedClipRow row = still_clip(kBones, duration);
        row.hits = {{open, 0, open_word}, {close, 0, close_word}};
        return timed_clip_bytes(row);
    };
    std::vector<Bytes> hero_clips(42);
    hero_clips[0] = timed_clip_bytes(still_clip(kBones, 500));
    // The hero's attack differs from his in both length and window (500 ms, 100 to 300), so none
    // of the values checked below could have come from it.
    hero_clips[41] = attack(500, 100, 300, 0x204, 0x1004);
    const Bytes hero = game_bank(kBones, hero_clips);
    std::vector<Bytes> his_clips(42);
    his_clips[0] = his_clip(0);
    his_clips[41] = attack(900, 200, 600, 0x204, 0x1004);
    {
        LogLines log;
        ASSERT_GT(run(hero, game_bank(kBones, his_clips), kTroll), 0u) << log.text();
        EXPECT_TRUE(log.has("[TROLL-NPC] slot 41 <- 41: 900 ms completos, mano/ordenes/tiempos originales\n"))
            << log.text();
        const uint32_t c = slot_offset(out, 41);
        EXPECT_EQ(get32(out, c + 8), 900u) << "his own length";
        // The word at 52 locates the hit table, whose 4-byte entries start with a 16-bit time. The
        // second entry's time is therefore at +4. His 200 and 600 stay unscaled because his clip
        // keeps its full 900 ms.
        const uint32_t times = c + get32(out, c + 52);
        EXPECT_EQ(out[times] | out[times + 1] << 8, 200) << "his window's opening";
        EXPECT_EQ(out[times + 4] | out[times + 5] << 8, 600);
    }
    // Pellin's combo clip 41 with one pair of blows at 300 and 500 ms: the
    // cut runs from 180 ms before the first to 200 ms after the last.
    std::vector<Bytes> pellin_clips(42);
    pellin_clips[0] = his_clip(0);
    // The two hits have zero words, so they open no damage window. The cut starts at 300 - 180 =
    // 120 ms and ends at 500 + 200 = 700 ms, which gives the 580 ms in the log.
    pellin_clips[41] = attack(1000, 300, 500, 0, 0);
    LogLines log;
    ASSERT_GT(run(hero, game_bank(kBones, pellin_clips), kPellin), 0u) << log.text();
    EXPECT_TRUE(log.has("[NPC] pellin slot 41 <- nativo 41, fragmento desde 120 ms, 580 ms\n")) << log.text();
}

TEST_F(Compose, ALackingSlotTakesTheHerosClipRetargetedAndDumpedUnlessSwitchedOff) {
    const Bytes hero = hero_bank(7, [](uint32_t s) { return s == 0 || s == 6; });  // 6: idle class, he has none
    // His bank has only two slots, so slot 6 has no clip of the same index.
    const Bytes his = his_bank({0, 1}, 2);
    env("MK_GAMELOG", "1");
    env("MK_RTDUMP", "1");
    const std::vector<uint8_t> map = {0, 1, 2};
    set_bone_map(kMervald, map);
    std::filesystem::create_directories(program / "heroes");
    {
        LogLines log;
        ASSERT_GT(run(hero, his, kMervald), 0u) << log.text();
        EXPECT_TRUE(log.has("[HEROES]   slot 6 (class 0) <- the hero's, retargeted 6\n")) << log.text();
        const auto dump = program / "heroes" / "rt_mervald_6.bin";
        ASSERT_TRUE(std::filesystem::exists(dump));
        EXPECT_GE(std::filesystem::file_size(dump), 64u);
        EXPECT_NE(marker(out, 6), 10) << "not his clip 0";
    }
    // With retargeting off, the same slot goes through the fallback list: 34 is absent and 0 is
    // present, hence marker 10.
    env("MK_NORETARGET", "1");
    LogLines log;
    ASSERT_GT(run(hero, his, kMervald), 0u) << log.text();
    EXPECT_TRUE(log.has("[HEROES]   slot 6 (class 0) <- his 0\n")) << "the fallback 34,0,1";
    EXPECT_EQ(marker(out, 6), 10);
}

// Each switch of the clip choice against the same slot without it: whether
// the slot plays the hero's clip retargeted (the slot log says so), or, for
// grosk's slot 21, which of his clips it plays.
TEST_F(Compose, EachChoiceSwitchChangesItsSlot) {
    constexpr int kTavrin = 0, kGrosk = 3;
    const Bytes hero = hero_bank(60, [](uint32_t s) {
        return s == 0 || s == 6 || s == 21 || s == 39 || s == 41 || s == 50 || s == 55 || s == 57;
    });
    const Bytes his = all_his(60);
    const std::vector<uint8_t> map = {0, 1, 2};
    for (int skin : {kTavrin, kMervald, kGrosk}) set_bone_map(skin, map);
    env("MK_GAMELOG", "1");
    struct Case {
        const char* name;
        const char* value;
        int skin;
        uint32_t slot;
        // Most rows expect 1 or 0 for whether the hero's clip was retargeted. Rows with the same
        // value on both sides show that the switch does not overrule the skin or the slot's own
        // rule.
        int without, with;  // 1 the hero's retargeted, 0 his own; for grosk's 21 his clip's marker
    } cases[] = {
        {"MK_OWNPARRY", "1", kMervald, 55, 1, 0},
        {"MK_OWNPARRY", "1", kTavrin, 55, 1, 1},  // tavrin's flags ask for the hero's parries
        {"MK_OWNKICK", "1", kMervald, 50, 1, 0},
        {"MK_OWNKICK", "1", kTavrin, 50, 1, 1},  // and for his kicks
        {"MK_OWNSPECIAL", "1", kMervald, 39, 1, 0},
        {"MK_ALLSPECIAL", "1", kMervald, 6, 0, 1},
        {"MK_HEROSTAB", "1", kMervald, 57, 0, 1},
        {"MK_RTCLASSES", "s", kTavrin, 41, 0, 1},
        {"MK_RTCLASSES", "s", kTavrin, 55, 1, 1},  // the parry's own rule still asks
        {"MK_NORETARGET", "1", kMervald, 55, 1, 0},
        {"MK_GROSKOWN21", "1", kGrosk, 21, 10 + 20, 10 + 21},
    };
    // Each case runs first without its switch and then with it, and the switch is withdrawn after
    // each run, so the rows do not depend on their order.
    for (const Case& c : cases)
        for (const bool with : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (with ? " set" : " unset") + ", skin " + std::to_string(c.skin) +
                         ", slot " + std::to_string(c.slot));
            if (with) env(c.name, c.value);
            LogLines log;
            ASSERT_GT(run(hero, his, c.skin), 0u) << log.text();
            // Stops before the clip number so that it matches whichever hero clip was retargeted.
            const std::string line = "[HEROES]   slot " + std::to_string(c.slot) + " (class " +
                                     std::to_string(anim_class(c.slot)) + ") <- the hero's, retargeted";
            const int seen = c.skin == kGrosk ? marker(out, c.slot) : log.has(line) ? 1 : 0;
            EXPECT_EQ(seen, with ? c.with : c.without) << log.text();
            env(c.name, nullptr);
        }
}

// --- the composed bank played by the game's animation code ---------------------

// The hero's speed attack (slot 41, 200 ms) played with his tracks (300 ms):
// at every tick the node reaches, the palette's root entry turns as rt_pose
// of the composed clip has it, the node travels as the hero's root does at
// the hero's time, and the hero's data events (the hit tables) reach the
// poster at their retimed ticks.
TEST_F(Compose, TheGamesAnimationCodePlaysTheComposedAttackWithTheHerosRootAndEvents) {
    constexpr uint32_t kHero = 200, kHis = 300;
    std::vector<BoneRow> bones(2);
    bones[0] = {axis_angle(0, 0, 1, 0.4f), {0.2f, -0.1f, 0.5f}, -1};
    bones[1] = {axis_angle(1, 0, 0, 0.6f), {0.3f, 0.1f, 2.0f}, 0};
    TimedClipRow hero_attack;
    hero_attack.duration = kHero;
    // The hero's root path has a bend at 100 ms, so a wrong time scale changes the distance
    // travelled and not just the speed.
    hero_attack.tracks = {TrackRow{{rot_key(0, Quat{})},
                                   {pos_key(0, 0, 0, 0), pos_key(100, 256, -128, 64), pos_key(200, 640, 128, -64)}},
                          TrackRow{{rot_key(0, Quat{})}, {pos_key(0, 0, 0, 0)}}};
    hero_attack.hits = {{60, 1, 0}, {140, 0, 0}};
    TimedClipRow his_attack;
    his_attack.duration = kHis;
    // His root has a path of its own, far from the hero's. If it leaked into the composed clip,
    // the travel checks in the loop would fail.
    his_attack.tracks = {
        TrackRow{{rot_key(0, Quat{}), rot_key(180, axis_angle(0, 0, 1, 0.7f)), rot_key(300, axis_angle(1, 0, 0, 0.3f))},
                 {pos_key(0, 0, 0, 30), pos_key(150, -500, 900, 40), pos_key(300, 700, -300, 50)}},
        TrackRow{{rot_key(0, axis_angle(1, 0, 0, 0.2f)), rot_key(300, axis_angle(0, 1, 0, 0.9f))},
                 {pos_key(0, 0, 0, 0)}}};
    std::vector<Bytes> hero_clips(42), his_clips(42);
    hero_clips[41] = timed_clip_bytes(hero_attack);
    his_clips[41] = timed_clip_bytes(his_attack);
    ModelRow hero_row{bone_chain(2, 1.5f), std::nullopt, hero_clips}, his_row{bones, std::nullopt, his_clips};
    const Bytes hero = aniz_image(hero_row), his = aniz_image(his_row);
    env("MK_NORETARGET", "1");
    const uint32_t made = run(hero, his, kMervald);
    ASSERT_GT(made, 0u);
    const uint32_t at = slot_offset(out, 41);
    // Cuts out the clip by its own size word, and the bank by the composed size, so the readers
    // below get true bounds instead of the 1 MiB buffer.
    const Bytes rec(out.begin() + at, out.begin() + at + get32(out, at + 20));
    const Bytes bank(out.begin(), out.begin() + made);
    const uint32_t n = get32(rec, 8);
    ASSERT_EQ(n, kHis) << "his length, within the speed attack's limit";
    ASSERT_EQ(get32(rec, 48), 2u);
    const uint32_t hit_times = get32(rec, 52), hit_records = get32(rec, 56);
    EXPECT_EQ(rd16_of(rec, hit_times), 90) << "60 ms x 300 / 200";
    // 140 ms x 300 / 200. The hit times are stretched by the same factor as the clip, so a blow
    // stays at the same point of the motion.
    EXPECT_EQ(rd16_of(rec, hit_times + 4), 210);

    // The composed clip's hit tables as the record's data events.
    GameClipPlayer player([this](uint32_t bytes, uint32_t align) { return heap(bytes, align); }, rec, bones, n,
                          Bytes(rec.begin() + hit_times, rec.begin() + hit_times + 8),
                          Bytes(rec.begin() + hit_records, rec.begin() + hit_records + 48));
    ASSERT_EQ(player.created, 1u);
    ASSERT_EQ(player.started, 1u);

    float root0[3] = {}, pos[128][3];
    ASSERT_EQ(rt_pose(bank.data(), bank.size(), rec.data(), rec.size(), 0.0f, pos), 2u);
    // The root's position at time 0 is copied out because `pos` is overwritten at each tick, and
    // the travel is measured from this start.
    std::memcpy(root0, pos[0], sizeof root0);
    int32_t par[128];
    float W[128][4], BL[128][4];
    ASSERT_EQ(rt_binds(bank.data(), bank.size(), par, W, BL), 2u);
    const Bytes hero_clip(hero_clips[41]);
    float hr[4], hero0[3], hp[3];
    ASSERT_EQ(tr_track(hero_clip.data(), hero_clip.size(), 0, 0.0f, hr, hero0), 1);
    int reached = 0;
    uint32_t last = 0;
    // Steps of 16 ms while the total stays below the clip's 300 ms: 18 steps, the last at 288.
    // Stopping short of the end keeps the clip from finishing or starting over during the
    // comparison.
    for (uint32_t frame = 0; 16 * (frame + 1) < n; frame++) {
        player.step(16);
        const uint32_t tick = player.tick();
        SCOPED_TRACE(tick);
        ASSERT_LT(tick, n);
        reached++;
        last = tick;
        // The events posted so far: those at or before the tick reached (90, 210).
        size_t posted_now = 0;
        // Only poster calls whose argument 1 is 3 are counted as data events.
        for (const FakeCall& c : player.poster.recorded()) posted_now += c.arg(1) == 3;
        // The two comparisons add up to the number of events due: 0 before tick 90, 1 from 90 and
        // 2 from 210. An event posted early, late or twice breaks the equality at that tick.
        EXPECT_EQ(posted_now, static_cast<size_t>((tick >= 90) + (tick >= 210)));
        const uint32_t palette = player.palette();
        // Must run for the current tick before the root check, which reads the rotation from the
        // shared s_pose_Q, while the positions come back in `pos`.
        ASSERT_EQ(rt_pose(bank.data(), bank.size(), rec.data(), rec.size(), static_cast<float>(tick), pos), 2u);
        GameClipPlayer::expect_root_turn(palette, W[0], s_pose_Q[0]);
        const AnimVec4 moved = player.travel();
        EXPECT_NEAR(moved.x, pos[0][0] - root0[0], 1e-4f);
        EXPECT_NEAR(moved.y, pos[0][1] - root0[1], 1e-4f);
        // The travel is the hero's root's at the hero's time (his turned
        // bind aside, the same length).
        const float hero_t = static_cast<float>(tick) * kHero / n;
        ASSERT_EQ(tr_track(hero_clip.data(), hero_clip.size(), 0, hero_t, hr, hp), 1);
        // Divides by 256 to turn key units into model units. Lengths are compared instead of x and
        // y because his bind turns the direction of the travel.
        const float hero_len = std::hypot(hp[0] - hero0[0], hp[1] - hero0[1]) / 256.0f;
        EXPECT_NEAR(std::hypot(moved.x, moved.y), hero_len, 2e-3f);
    }
    EXPECT_GE(reached, 17);
    // The run must have gone past the second event, or the check of both posted events below would
    // have nothing to find.
    ASSERT_GT(last, 210u);
    // Both retimed events were posted, in order, with their (mapped) bones.
    std::vector<uint32_t> posted;
    for (const FakeCall& c : player.poster.recorded())
        if (c.arg(1) == 3) posted.push_back(c.arg(2));
    // The bone is the second 16-bit value of each 4-byte hit entry, at +2 and +6. Comparing whole
    // lists checks number, order and bones together.
    EXPECT_EQ(posted, (std::vector<uint32_t>{rd16_of(rec, hit_times + 2), rd16_of(rec, hit_times + 6)}));
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
