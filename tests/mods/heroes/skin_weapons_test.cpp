// Skin weapons and shots: the hands of the table's skins, player 2's ranged
// weapon, the shot and weapon-record tests and the troll skins' rocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "heroes_test.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/level_keys.h"
#include "mods/heroes/skin_weapons.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using SkinWeapons = HeroesTest;

// Checks which weapon, shot and hit kind a skin gets, and how weapon and projectile records are
// recognised in guest memory. The lookups by skin or name read the s_skins table and the MK_
// switches; the other checks plant words in guest RAM at the offsets the code reads, then compare
// its answer. Many cases sit on an edge, such as the last record that counts, the first address
// out of range or a pointer to nowhere. Switches, s_skins, s_guest and the planted words are
// shared state that lasts from one step to the next, so the order within a test matters.
constexpr const char* kHolli = "\\Device\\CdRom0\\worlds\\04HOLLI1.bfa";

// One call of skin_weapon and its expected result. An answer of 0 goes with zero keys and a null
// path, which are also the values the loop starts from.
struct Hand {
    const char* what;
    const char* on;  // a switch set, or null
    int skin, hand;
    int answer;
    uint32_t key, extra;
    const char* path;
};

// A skin with its own shot gets kPlainWeapon in hand 0, together with the path and extra key of a
// real weapon. MK_BOW takes that hand away from skin 1, whose first weapon stays in hand 1. The
// out-of-range rows check both ends of the skin index and a hand above 1.
TEST_F(SkinWeapons, TheHandsOfTheTablesSkins) {
    const Hand cases[] = {
        {"the Sylvar's hand 0", nullptr, 15, 0, 1, kPlainWeapon, 0xC941444E, kHolli},
        {"the Sylvar's hand 1", nullptr, 15, 1, 1, kPlainWeapon, 0xC941444E, kHolli},
        {"his club with the switch", "MK_ENTCLUB", 15, 1, 1, 0x830B7594, 0xC941444E, kHolli},
        {"hand 0 still his own shot's", "MK_ENTCLUB", 15, 0, 1, kPlainWeapon, 0xC941444E, kHolli},
        {"Tavrin's hand-1 weapon", nullptr, 0, 1, 1, 0xC0F2C17C, 0xB798D03A, kHolli},
        {"Tavrin has no first weapon", nullptr, 0, 0, 0, 0, 0, nullptr},
        {"Grosk's first weapon in hand 0", nullptr, 3, 0, 1, 0xFC3884AC, 0xB5E9F80A,
         "\\Device\\CdRom0\\worlds\\13VARN1.bfa"},
        {"Grosk's hand 1", nullptr, 3, 1, 1, 0xF7C09988, 0xA2399431, "\\Device\\CdRom0\\worlds\\13VARN1.bfa"},
        {"an own shot's hand 0", nullptr, 1, 0, 1, kPlainWeapon, 0x29636120, kHolli},
        {"an own shot's hand 0 with the bow", "MK_BOW", 1, 0, 0, 0, 0, nullptr},
        {"his first weapon in hand 1", nullptr, 1, 1, 1, 0x13F82514, 0x29636120, kHolli},
        {"no weapon", "MK_NOWEAPON", 3, 0, 0, 0, 0, nullptr},
        {"a negative skin", nullptr, -1, 1, 0, 0, 0, nullptr},
        {"past the table", nullptr, kSkinRows, 1, 0, 0, 0, nullptr},
        {"the custom row", nullptr, 20, 1, 0, 0, 0, nullptr},
        {"hand 2", nullptr, 3, 2, 0, 0, 0, nullptr},
    };
    for (const Hand& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.on) set_switch(c.on, "1");
        // Cleared in each round, so a refused call cannot pass on a value left by the round
        // before.
        const char* path = nullptr;
        uint32_t key = 0, extra = 0;
        EXPECT_EQ(skin_weapon(c.skin, c.hand, &path, &key, &extra), c.answer);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(extra, c.extra);
        if (c.path) {
            EXPECT_STREQ(path, c.path);
        } else {
            EXPECT_EQ(path, nullptr);
        }
        // Switched off again so that it cannot change the next row; the Sylvar's club, for one,
        // depends on a single switch.
        if (c.on) set_switch(c.on, nullptr);
    }
}

TEST_F(SkinWeapons, TheTestSwitchesNameTheHandAndTheHandOneWeapon) {
    const char* path = nullptr;
    uint32_t key = 0, extra = 0;
    set_switch("MK_BOW", "1");
    // MK_BOW frees hand 0 from the own shot and MK_WSLOT puts the first weapon there. In the table
    // test above, MK_BOW alone leaves that hand empty.
    set_switch("MK_WSLOT", "0");
    EXPECT_EQ(skin_weapon(1, 0, &path, &key, &extra), 1);
    EXPECT_EQ(key, 0x13F82514u) << "his first weapon moved to hand 0";
    set_switch("MK_WSLOT", nullptr);
    // The value is a level file name, then the key and the extra key in hexadecimal. The file name
    // comes back with the disc's worlds folder in front of it.
    set_switch("MK_W2", "07TEST1.bfa,1234ABCD,5678");
    EXPECT_EQ(skin_weapon(4, 1, &path, &key, &extra), 1);
    EXPECT_EQ(key, 0xE9C0D2FCu) << "a first weapon of hand 1 comes before the test weapon";
    // Tavrin has no first weapon, so here the test weapon does replace his own hand-1 weapon.
    EXPECT_EQ(skin_weapon(0, 1, &path, &key, &extra), 1);
    EXPECT_STREQ(path, "\\Device\\CdRom0\\worlds\\07TEST1.bfa");
    EXPECT_EQ(key, 0x1234ABCDu);
    EXPECT_EQ(extra, 0x5678u);
    // Clears what the first MK_W2 value may have left behind before a second value is tried.
    heroes_reset_for_tests();
    set_switch("MK_W2", "07TEST1.bfa");  // no numbers: not a weapon
    EXPECT_EQ(skin_weapon(0, 1, &path, &key, &extra), 1);
    // A value without keys is ignored as a whole, and Tavrin's own hand-1 key from the table
    // returns.
    EXPECT_EQ(key, 0xC0F2C17Cu);
}

// The answer is 1 with a key pair when player 2 needs a ranged weapon, and 0 when the skin already
// has something for hand 0 or the name is unknown or null. Upper-case ITHVANE shows that letter
// case does not matter.
TEST_F(SkinWeapons, PlayerTwosRangedWeapon) {
    struct Case {
        const char* name;
        int answer;
        uint32_t key, extra;
    };
    const Case cases[] = {
        {"seradel", 1, kHeroBow, kHeroBowExtra},  // no ranged weapon of her own: the bow
        {"mervald", 0, 0, 0},                     // his own shot
        {"ITHVANE", 1, 0x0834F2D4, 0x4167DADC},   // a playable hero's own
        {"custom", 1, kHeroBow, kHeroBowExtra},
        {"troll2", 0, 0, 0},
        {"grosk", 0, 0, 0},  // his first weapon in hand 0
        {"nobody", 0, 0, 0},
        {nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "null");
        uint32_t key = 0, extra = 0;
        EXPECT_EQ(mk_heroes_p2_ranged(c.name, &key, &extra), c.answer);
        EXPECT_EQ(key, c.key);
        EXPECT_EQ(extra, c.extra);
    }
    // Row 17 is Ithvane, who got a key pair in the loop above. With this field zero she gets 0,
    // not the bow that Seradel falls back to.
    s_skins[17].second_model_key = 0;
    uint32_t key = 0, extra = 0;
    EXPECT_EQ(mk_heroes_p2_ranged("ithvane", &key, &extra), 0) << "a playable hero without one";
    // Seradel received the bow above, so the 0 now comes from the switch.
    set_switch("MK_COOP_NOP2RANGED", "1");
    EXPECT_EQ(mk_heroes_p2_ranged("seradel", &key, &extra), 0);
}

TEST_F(SkinWeapons, ArrowsShotsAndTheRangedUpgrade) {
    EXPECT_EQ(arrow_is_his(1), 1);  // mervald's own shot
    EXPECT_EQ(arrow_is_his(0), 0);
    EXPECT_EQ(arrow_is_his(-1), 0);
    EXPECT_EQ(arrow_is_his(kSkinRows), 0);
    // The switch overrides the table entirely, so even the index -1 answers 1.
    set_switch("MK_ARROWSWORD", "1");
    EXPECT_EQ(arrow_is_his(0), 1);
    EXPECT_EQ(arrow_is_his(-1), 1);

    // The projectile needs at least 0x498 bytes because its resource word is at 0x494. The two
    // 16-byte objects act as resources, with their key at +4.
    const uint32_t shot = guest_ram(0x600), plain = guest_ram(16), other = guest_ram(16);
    wr32(plain + 4, kPlainWeapon);
    wr32(other + 4, 0x12345678);
    struct Shot {
        const char* what;
        uint32_t projectile, resource_word, asked;
        int answer;
    };
    // A projectile matches when its resource word equals the one asked for, or when that word
    // points to a resource with the plain weapon's key. Two zeros are equal but still give 0, so
    // an empty word never counts as a match.
    const Shot shots[] = {
        {"its resource", shot, 0x80BB0000, 0x80BB0000, 1},
        {"another resource", shot, 0x80BB0000, 0x80BB0004, 0},
        {"no resource asked for none", shot, 0, 0, 0},
        {"the plain weapon's", shot, plain, 0x80BB0000, 1},
        {"a resource of another key", shot, other, 0x80BB0000, 0},
        {"outside guest RAM", 0x00012000, 0, 0x80BB0000, 0},
        {"below guest RAM", 0x7FFFF000, 0, 0x80BB0000, 0},
    };
    for (const Shot& c : shots) {
        // Only the real projectile is written to; the last two rows hold addresses outside guest
        // RAM.
        if (c.projectile == shot) wr32(shot + 0x494, c.resource_word);
        EXPECT_EQ(shot_res_is(c.projectile, c.asked), c.answer) << c.what;
    }

    // Without the switch, the answer follows this guest byte.
    wr8(0x004AC6FF, 0);
    EXPECT_EQ(ranged_top(), 0);
    wr8(0x004AC6FF, 1);
    EXPECT_EQ(ranged_top(), 1);
    // The byte is still 1 here, so the 0 shows that the switch wins. The last check does the
    // reverse: the byte is 0, and the nonzero 5 still gives 1.
    set_switch("MK_RANGEDTOP", "0");
    EXPECT_EQ(ranged_top(), 0);
    wr8(0x004AC6FF, 0);
    set_switch("MK_RANGEDTOP", "5");
    EXPECT_EQ(ranged_top(), 1);
}

// A weapon context: the current weapon's resource at +48, records of 228
// bytes from +392 (key at +4, a data pointer at +8), their count at +376.
class WeaponRecords : public HeroesTest {
protected:
    static constexpr uint32_t kKey = 0x00AC7012;
    // Starts with three counted records, of which only the last, record 2, has the current
    // weapon's key. The base setup runs first, before guest memory is taken. There is room for 260
    // records, so the tests can plant keys on both sides of the 256-record limit.
    void SetUp() override {
        HeroesTest::SetUp();
        ctx = guest_ram(392 + 228 * 260);
        current = guest_ram(16);
        data = guest_ram(2048);
        wr32(ctx + 48, current);
        wr32(current + 4, kKey);
        wr32(ctx + 376, 3);
        wr32(record(2) + 4, kKey);
        wr32(record(2) + 8, data);
        s_wop_ctx = ctx;
        s_guest = 12;
    }
    // Record 2 starts at ctx + 392 + 456 = ctx + 848.
    uint32_t record(uint32_t n) const { return ctx + 392 + 228 * n; }
    uint32_t mesh() const { return s_skins[s_guest].model_key; }
    uint32_t ctx = 0, current = 0, data = 0;
};

TEST_F(WeaponRecords, TheCurrentWeaponsRecordWithinTheCountAndTheBound) {
    EXPECT_EQ(wop_record(ctx), 2);
    // A count of 2 covers records 0 and 1 only.
    wr32(ctx + 376, 2);
    EXPECT_EQ(wop_record(ctx), -1) << "record 2 past the count";
    wr32(ctx + 376, 300);
    // The old match has to go, or the search would stop at record 2 and not reach 255.
    wr32(record(2) + 4, 0);
    wr32(record(255) + 4, kKey);
    EXPECT_EQ(wop_record(ctx), 255);
    wr32(record(255) + 4, 0);
    // Record 256 is below the count of 300 and inside the allocated memory, so only the limit on
    // the search can hide it.
    wr32(record(256) + 4, kKey);
    EXPECT_EQ(wop_record(ctx), -1) << "256 records looked at";
    EXPECT_EQ(wop_record(0), -1);
    EXPECT_EQ(wop_record(0x00012000), -1);
    // The search key is read through this pointer, so without a valid one there is nothing to
    // compare.
    wr32(ctx + 48, 0x00001000);
    EXPECT_EQ(wop_record(ctx), -1) << "no current weapon";
}

// wop_is_him looks for the guest's model key in the matching record, in the data it points to, and
// behind a pointer found in that data. The last-word cases, +224 of 228 bytes and +2044 of 2048,
// catch a scan that stops one word early.
TEST_F(WeaponRecords, TheGuestsRecordIsKnownByHisModelUnderTheKeyTheLevelLoadGivesIt) {
    struct Case {
        const char* what;
        uint32_t at;  // where his key is planted (0 nowhere)
        bool moved;   // the moved key (else the table's own)
        const char* same;
        int answer;
    };
    const Case cases[] = {
        {"the moved key in the record", 1, true, nullptr, 1},
        {"the table's key in the record", 1, false, nullptr, 1},
        {"in the record's last word", 2, true, nullptr, 1},
        {"in its data", 3, true, nullptr, 1},
        {"behind a pointer in its data", 4, true, nullptr, 1},
        {"in its data's last word", 5, true, nullptr, 1},
        {"nowhere", 0, true, nullptr, 0},
        {"the moved key with the keys kept", 1, true, "1", 0},
    };
    const uint32_t behind = guest_ram(16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A null value switches it off again, so the last row alone runs with the keys kept. There
        // the moved key must not be recognised.
        set_switch("MK_SAMEKEYS", c.same);
        // Starts at word 3 to keep the key at +4 and the data pointer at +8, without which the
        // record would not be found. Word 56, at +224, is the last one cleared.
        for (uint32_t w = 3; w < 57; w++) wr32(record(2) + 4 * w, 0);
        vavodo_fill(data, 0, 2048);
        wr32(behind + 4, 0);
        // The level-load hooks swap his resources to this key.
        const uint32_t key = c.moved ? private_key(mesh()) : mesh();
        if (c.at == 1) wr32(record(2) + 20, key);
        if (c.at == 2) wr32(record(2) + 224, key);
        if (c.at == 3) wr32(data + 100, key);
        // The key is one pointer away: the data's word at +8 leads to another object, which holds
        // it at +4.
        if (c.at == 4) wr32(data + 8, behind), wr32(behind + 4, key);
        if (c.at == 5) wr32(data + 2044, key);
        EXPECT_EQ(wop_is_him(), c.answer);
    }
}

// The answer -1 means the question cannot be decided, as opposed to 0 for a record that was
// searched without finding him. Each missing piece is put back before the next is taken away, so
// every check has one cause.
TEST_F(WeaponRecords, WhatCannotBeTold) {
    wr32(record(2) + 8, 0x00012000);
    EXPECT_EQ(wop_is_him(), -1) << "no data pointer";
    wr32(record(2) + 8, data);
    s_guest = -1;
    EXPECT_EQ(wop_is_him(), -1) << "no guest";
    s_guest = 12;
    s_wop_ctx = 0;
    EXPECT_EQ(wop_is_him(), -1) << "no context";
    s_wop_ctx = ctx;
    wr32(record(2) + 4, 0);
    EXPECT_EQ(wop_is_him(), -1) << "no matching record";
}

// The start lies the given distance along the direction: 0.6 and 0.8 times 5 give 3 and 4. Without
// a valid player, the point itself moves, from (1, 2) to (4, 6), and keeps its height.
TEST_F(SkinWeapons, TheTrollsRockStartsFromThePlayer) {
    const uint32_t point = guest_ram(16), player = guest_ram(0x200);
    auto put = [&](float x, float y, float z) { wrf(point, x), wrf(point + 4, y), wrf(point + 8, z); };
    wr32(fixes::kPlayer, 0x00012000);  // no player character
    put(1.0f, 2.0f, 9.0f);
    troll_rock_start(point, 0.6f, 0.8f, 5.0f);
    EXPECT_FLOAT_EQ(rdf(point), 4.0f);
    EXPECT_FLOAT_EQ(rdf(point + 4), 6.0f);
    EXPECT_FLOAT_EQ(rdf(point + 8), 9.0f);
    wr32(fixes::kPlayer, player);
    wrf(player + 144, 10.0f);
    wrf(player + 148, 20.0f);
    wrf(player + 152, 1.0f);
    put(1.0f, 2.0f, 9.0f);
    troll_rock_start(point, 0.6f, 0.8f, 5.0f);
    // With a player, the point's own x and y are replaced: 10 + 3 and 20 + 4, from the position at
    // +144 and +148.
    EXPECT_FLOAT_EQ(rdf(point), 13.0f);
    EXPECT_FLOAT_EQ(rdf(point + 4), 24.0f);
    EXPECT_FLOAT_EQ(rdf(point + 8), 4.0f) << "lowered to 3 above the player";
    put(1.0f, 2.0f, 2.0f);
    // The height is only ever lowered. The limit is the player's 1 plus 3, and a start at 2 is
    // already below it.
    troll_rock_start(point, 0.6f, 0.8f, 5.0f);
    EXPECT_FLOAT_EQ(rdf(point + 8), 2.0f) << "a lower start kept";
    set_switch("MK_TROLLROCKZ", "0.5");
    put(1.0f, 2.0f, 9.0f);
    troll_rock_start(point, 0.6f, 0.8f, 5.0f);
    // The switch replaces the 3 in the limit, so 9 comes down to 1 + 0.5.
    EXPECT_FLOAT_EQ(rdf(point + 8), 1.5f);
    wr32(fixes::kPlayer, 0x83FFF000);  // past the character range: moved along only
    put(1.0f, 2.0f, 9.0f);
    troll_rock_start(point, 0.6f, 0.8f, 5.0f);
    EXPECT_FLOAT_EQ(rdf(point), 4.0f);
}

// An id found at +32 of a counted 376-byte record gives kind 10, and an id that is not found gives
// 13. The id 71 returns the kind passed in, although no record holds it.
TEST_F(SkinWeapons, TheTrollsHitKindByTheActorTable) {
    const uint32_t table = guest_ram(376 * 4), header = guest_ram(16);
    wr32(0x00424A14, table);
    wr32(0x00424A18, header);
    wr32(header + 12, 3);
    wr32(table + 376 * 2 + 32, 300);
    // With a count of 3 the records are 0 to 2, so id 400 in record 3 must stay unseen.
    wr32(table + 376 * 3 + 32, 400);  // past the count
    EXPECT_EQ(troll_hit_kind(71, 5), 5);
    EXPECT_EQ(troll_hit_kind(0xFFFFFFFFu, 5), 13);
    EXPECT_EQ(troll_hit_kind(300, 5), 10);
    EXPECT_EQ(troll_hit_kind(301, 5), 13);
    EXPECT_EQ(troll_hit_kind(400, 5), 13);
    struct Bad {
        const char* what;
        uint32_t table, header, count;
    };
    // Each row breaks one condition for reading the table, and id 300 then falls back to 13
    // although its record is still in memory. The count has to lie between 1 and 2048.
    const Bad bad[] = {
        {"no records", table, header, 0},
        {"2049 records", table, header, 2049},
        {"no table", 0, header, 3},
        {"a table outside guest RAM", 0x00012000, header, 3},
        {"a table past the character range", 0x83FFF000, header, 1},
        {"a table ending at the range's end", 0x83FFF000 - 376, header, 1},
        {"no header object", table, 0, 3},
    };
    for (const Bad& c : bad) {
        wr32(0x00424A14, c.table);
        wr32(0x00424A18, c.header);
        // The count is written to the real header object even in the row where the guest's pointer
        // to it is zero.
        wr32(header + 12, c.count);
        EXPECT_EQ(troll_hit_kind(300, 5), 13) << c.what;
    }
    // The last table that fits: its last record ends just below the bound.
    const uint32_t last = 0x83FFF000 - 376 - 4;
    wr32(last + 32, 300);
    wr32(0x00424A14, last);
    wr32(0x00424A18, header);
    wr32(header + 12, 1);
    EXPECT_EQ(troll_hit_kind(300, 5), 10);
    // This address was not handed out by guest_ram, so the test clears the word it planted there.
    wr32(last + 32, 0);
}

// A projectile record is known by its contents: two leading words that both equal the id asked
// for, then four floats within limits. The first record passes with 100 in the float at +16, and
// 100.5 there is enough to fail.
TEST_F(SkinWeapons, ProjectileRecordsByTheirShape) {
    const uint32_t r = guest_ram(32);
    auto plant = [r](uint32_t a, uint32_t b, float f8, float f12, float f16, float f20) {
        wr32(r, a), wr32(r + 4, b), wrf(r + 8, f8), wrf(r + 12, f12), wrf(r + 16, f16), wrf(r + 20, f20);
    };
    plant(7, 7, 32.0f, 3.0f, 100.0f, 10.0f);
    EXPECT_EQ(prec_at(r, 7), 1);
    EXPECT_EQ(prec_at(r, 8), 0);
    plant(7, 7, 32.0f, 3.0f, 100.5f, 10.0f);
    EXPECT_EQ(prec_at(r, 7), 0) << "the fifth float 100.5";
    // Only the second word differs from the id, so a match on the first alone is not enough.
    plant(7, 6, 32.0f, 3.0f, 100.0f, 10.0f);
    EXPECT_EQ(prec_at(r, 7), 0);
    EXPECT_EQ(prec_at(0x0000F000, 0), 0) << "unmapped";
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
