// Weapon fields in the weapons database: the name hash, the field offsets
// of one weapon's record, and every damaged database refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "hero_anim_test.h"
#include "mods/heroes/weapon_fields.h"
#include "pack_fixture.h"
#include "weapon_db_builder.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Checks how db_weapon_fields finds, inside a database image, the byte offsets of named fields in
// one weapon's record. The tests describe records as lists, turn them into bytes with weapons_db,
// damage the bytes where needed and pass them to the fixture's ask, which presets the shared
// offsets array and returns 1 for found or 0 for refused. Expected offsets come from db_value_at,
// so the builder and the lookup must agree on the layout. Each ask overwrites offsets, so a test
// has to check them before it asks again.
const char* const kNames3[3] = {"WEAPON_NUM_SAMPLES", "WEAPON_MIN_EXTENTS", "WEAPON_DAMAGE"};

// With the default records weapon 2's starts at 28 and weapon 1's at 72; the area ends at 116 and
// the default tail makes the image 132 bytes.
class WeaponFields : public HeroAnimTest {
protected:
    // Weapon 2's record, then weapon 1's (fields in another order than asked).
    std::vector<DbRecord> records = {weapon_record(2, 11, 12, 13, 14), weapon_record(1, 21, 22, 23, 24)};

    // The preset 0xEEEEEEEE tells an entry that was never touched from one cleared to 0 or set to
    // an offset.
    int ask(const Bytes& db, uint32_t weapon, int count = 3, const char* const* names = kNames3) {
        for (uint32_t& o : offsets) o = 0xEEEEEEEE;
        return db_weapon_fields(db.data(), db.size(), weapon, names, count, offsets);
    }
    uint32_t offsets[3] = {};
};

TEST_F(WeaponFields, TheNameHashIsTheDatabasesKey) {
    const struct {
        const char* name;
        uint32_t key;
    } cases[] = {
        {"WEAPON_ID", 0x465D5F9F},          {"WEAPON_MIN_EXTENTS", kDbMinExtents},
        {"WEAPON_MAX_EXTENTS", kDbMaxExtents}, {"WEAPON_NUM_SAMPLES", kDbNumSamples},
        {"WEAPON_DAMAGE", kDbDamage},       {"", 0},
        {"\xFF", 0xFF},  // the byte taken unsigned; from 0 the shift adds nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db_name_hash(c.name), c.key);
    }
    EXPECT_EQ(kWeaponIdKey, 0x465D5F9Fu);
}

TEST_F(WeaponFields, TheOffsetsOfEachAskedFieldInTheWeaponsOwnRecord) {
    const Bytes db = weapons_db(records);
    const Bytes before = db;
    for (const uint32_t weapon : {1u, 2u}) {
        SCOPED_TRACE(weapon);
        // Weapon 2 was put first, so the record index runs against the weapon number.
        const size_t r = weapon == 1 ? 1 : 0;
        ASSERT_EQ(ask(db, weapon), 1);
        // The entries follow the order of kNames3, not of the record: for weapon 1 they are 104
        // (samples), 88 (minimum extents) and 112 (damage).
        EXPECT_EQ(offsets[0], db_value_at(records, r, 3));
        EXPECT_EQ(offsets[1], db_value_at(records, r, 1));
        EXPECT_EQ(offsets[2], db_value_at(records, r, 4));
        EXPECT_EQ(get32(db, offsets[0]), weapon == 1 ? 23u : 13u);
    }
    EXPECT_EQ(ask(db, 3), 0) << "a weapon without record";
    EXPECT_EQ(db, before) << "nothing is written into the image";
}

TEST_F(WeaponFields, OneNameAskedClearsAndSetsOnlyTheFirstEntry) {
    const Bytes db = weapons_db(records);
    const char* const damage[1] = {"WEAPON_DAMAGE"};
    ASSERT_EQ(ask(db, 1, 1, damage), 1);
    EXPECT_EQ(offsets[0], db_value_at(records, 1, 4));
    EXPECT_EQ(offsets[1], 0xEEEEEEEEu);
    EXPECT_EQ(offsets[2], 0xEEEEEEEEu);
    const char* const missing[1] = {"WEAPON_SPEED"};
    // A name the record lacks fails the lookup and leaves its entry at 0, not at the preset.
    EXPECT_EQ(ask(db, 1, 1, missing), 0);
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], 0xEEEEEEEEu);
    EXPECT_EQ(ask(db, 1, 0), 0) << "no name";
    // kNames3 holds three names, so a count of four has to be refused before the names are read.
    EXPECT_EQ(ask(db, 1, 4), 0) << "four names";
    EXPECT_EQ(offsets[0], 0xEEEEEEEEu) << "nothing cleared for a refused count";
}

TEST_F(WeaponFields, TheRecordsMustFillTheAreaExactly) {
    // The default tail keeps the lengthened areas inside the image (116 + 4 = 120 of 132 bytes),
    // so they are refused for not matching the records, not for leaving the image. A third record
    // would be read from the zeros at 116: an empty one, but past the area.
    const struct {
        const char* what;
        DbShape shape;
        int ok;
    } cases[] = {
        {"exactly", {}, 1},
        {"the area 1 byte longer", {1, 0}, 0},
        {"2 bytes longer", {2, 0}, 0},
        {"3 bytes longer", {3, 0}, 0},
        {"4 bytes longer", {4, 0}, 0},
        {"1 byte shorter", {-1, 0}, 0},
        {"a record count above the records present", {0, 1}, 0},
        {"a record count below them", {0, -1}, 0},
        {"the area ends at the image's end", {0, 0, 0}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(weapons_db(records, c.shape), 1), c.ok);
    }
}

TEST_F(WeaponFields, AWeaponWithTwoRecordsOrAFieldTwiceFails) {
    const DbRecord first = weapon_record(1, 1, 2, 3, 4);
    DbRecord twice = weapon_record(1, 1, 2, 3, 4);
    twice.push_back({kDbDamage, 5});
    // The first number field says 7, yet asking for weapon 1 must succeed: a match on a later
    // number field counts too.
    DbRecord other_id = weapon_record(7, 1, 2, 3, 4);
    other_id.push_back({kDbWeaponId, 1});  // a second number field naming weapon 1
    DbRecord no_damage = weapon_record(1, 1, 2, 3, 4);
    no_damage.pop_back();
    const struct {
        const char* what;
        std::vector<DbRecord> records;
        int ok;
    } cases[] = {
        {"two records, the first holding every field", {first, weapon_record(1, 5, 6, 7, 8)}, 0},
        {"a field twice", {twice}, 0},
        {"a field twice in another weapon's record", {weapon_record(2, 0, 0, 0, 0), first}, 1},
        {"the weapon as a record's second number", {other_id}, 1},
        {"a field missing", {no_damage}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(weapons_db(c.records), 1), c.ok);
    }
    std::vector<DbRecord> doubled_elsewhere = {twice, first};
    // Field 0 is the weapon number, so the record with two damages becomes weapon 2's and weapon 1
    // keeps a single record.
    doubled_elsewhere[0][0].value = 2;
    EXPECT_EQ(ask(weapons_db(doubled_elsewhere), 1), 1) << "a doubled field of weapon 2 is not weapon 1's";
}

TEST_F(WeaponFields, TheHeaderAndFieldCountsAtTheirBounds) {
    // An empty list stands for the default records, so the case that needs one empty record passes
    // it explicitly.
    auto patched = [&](size_t at, uint32_t v, std::vector<DbRecord> list = {}) {
        Bytes b = weapons_db(list.empty() ? records : list);
        put32(b, at, v);
        return b;
    };
    // 4096 records: the weapon's and 4095 empty ones.
    std::vector<DbRecord> many(4096);
    many[0] = weapon_record(1, 1, 2, 3, 4);
    std::vector<DbRecord> too_many = many;
    // The extra record is empty and the header counts it, so only the number of records sets this
    // image apart from the accepted one.
    too_many.push_back({});
    DbRecord wide = weapon_record(1, 1, 2, 3, 4);
    // The five real fields stay in front and 123 fillers follow; their repeated key is not asked
    // for, so it is no doubled field.
    wide.resize(128, DbField{0x1234, 0});
    DbRecord wider = wide;
    wider.push_back({0x1234, 0});
    const Bytes good = weapons_db(records);
    Bytes spilling = weapons_db(records, {0, 0, 64});
    // The field count lies eight bytes before the first value, here at 72. Six fields would end at
    // 72 + 4 + 48 = 124, past the area's end at 116 but inside the 180-byte image, so a check
    // against the image size alone would accept them.
    put32(spilling, db_value_at(records, 1, 0) - 8, 6);  // weapon 1's five fields claim six
    const struct {
        const char* what;
        Bytes db;
        int ok;
    } cases[] = {
        {"4096 records", weapons_db(many), 1},
        {"4097 records", weapons_db(too_many), 0},
        {"a record count of 0", patched(12, 0, {DbRecord{}}), 0},
        {"128 fields", weapons_db({wide}), 1},
        {"129 fields", weapons_db({wider}), 0},
        {"fields past the area (within the image)", spilling, 0},
        {"no magic", patched(0, 0x42444243), 0},
        {"the area from 27", patched(16, 27), 0},
        {"the area ending before its start", patched(24, 27), 0},
        {"the area ending past the image", patched(24, static_cast<uint32_t>(good.size() + 1)), 0},
        {"the area ending near 2^32", patched(24, 0xFFFFFFFC), 0},
        {"27 bytes", Bytes(good.begin(), good.begin() + 27), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(c.db, 1), c.ok);
    }
    EXPECT_EQ(db_weapon_fields(nullptr, 0, 1, kNames3, 3, offsets), 0);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
