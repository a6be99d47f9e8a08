// Table G, the weapons: the defaults of a weapon with only its name and id,
// a pair hashed from the damage property's own name, and the loop entries
// nothing reaches.
#include <gtest/gtest.h>

#include "guest/targeting/data_block_builder.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

const TableRow& kWeapons = kTables[6];

class WeaponTable : public DataTableTest {};

TEST_F(WeaponTable, AWeaponWithOnlyNameAndIdGetsTheDefaults) {
    DataBlockBuilder b;
    b.record({text(0x00173A6C, "axe"), word(0x00173A60, 2)});
    EXPECT_EQ(load(kWeapons.loader, plant(b)), 1);
    const uint32_t r = record(kWeapons, 0);
    EXPECT_EQ(guest_text(r), "axe");
    EXPECT_EQ(rd32(r + 0x20), 2u);
    EXPECT_EQ(rd32(r + 0x24), 20u);
    EXPECT_EQ(rd32(r + 0x28), 1u);
    EXPECT_EQ(rd32(r + 0x44), 0u);           // 0.0
    EXPECT_EQ(rd32(r + 0x48), 0x40A00000u);  // 5.0
    EXPECT_EQ(rd32(r + 0x4C), 5u);
    for (uint32_t a : {0x2Cu, 0x40u, 0x50u, 0x58u, 0x5Cu, 0x98u}) EXPECT_EQ(rd32(r + a), 0u) << std::hex << a;
    EXPECT_EQ(rd32(r + 0x9C), 172u);
    EXPECT_EQ(rd32(r + 0xA0), 0xBF800000u);  // -1.0
    EXPECT_EQ(rd32(r + 0xA4), 90u);
    EXPECT_EQ(rd32(r + 0xA8), 85u);
    EXPECT_EQ(rd32(r + 0xAC), 72u);
    EXPECT_EQ(find(kWeapons.finder, {2}), r);
    EXPECT_EQ(find(kWeapons.finder, {0xFFFFFFFF}), 0u);
    EXPECT_EQ(find(kWeapons.finder, {3}), 0u);
}

TEST_F(WeaponTable, ThePropertyNamedWeaponDamageSetsTheDamage) {
    // The image's own name at its key, so the pair carries its known hash.
    ImagePlanter().cstr(0x00173A50, "WEAPON_DAMAGE");
    DataBlockBuilder b;
    b.record({hashed(0x465D5F9F + 1, 0x77), hashed(0xAD33AC01, 0x41)});
    load(kWeapons.loader, plant(b));
    EXPECT_EQ(rd32(record(kWeapons, 0) + 0x24), 0x41u);
}

TEST_F(WeaponTable, InitialiserLeavesNameAndId) {
    const uint32_t r = heap(184);
    for (uint32_t a = 0; a < 184; a += 4) wr32(r + a, 0xA5A5A5A5);
    EXPECT_EQ(GuestCall(0x0006DDC0).ecx(r).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(r), 0xA5A5A5A5u);
    EXPECT_EQ(rd32(r + 0x20), 0xA5A5A5A5u);
    EXPECT_EQ(rd32(r + 0xB0), 0xA5A5A5A5u);
}

class DataTablesDeathTest : public DataTableTest {};

TEST_F(DataTablesDeathTest, RecordLoopEntriesAreUnreached) {
    expect_unreached({0x0006BFC0, 0x0006C000, 0x0006C330, 0x0006C9BD, 0x0006DAA0, 0x0006DC05});
}

}  // namespace
