// Player 2's animation-machine script: the hero's variant of the current
// level, its script image found and checked, and the per-slot guest blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "heroes_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/heroes/hero_script.h"
#include "mods/heroes/level_packs.h"
#include "pack_fixture.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// The running level's path, with its extension in capitals. The expected variant path below
// differs in the extension alone, so a lookup that compared the extension by exact case would find
// nothing here.
constexpr const char* kLevel = "\\Device\\CdRom0\\worlds\\04HOLLI1.BFI";
constexpr const char* kIthvanes = "\\Device\\CdRom0\\worlds\\04HOLLI1.bfl";
constexpr const char* kMarker = "createIthvaneAnimMachine";

// A script image of `size` bytes that holds `marker` at `at` (no marker
// when null); the other bytes count up. The sizes are multiples of 16, so
// that the resource ends where the next one begins.
Bytes script(size_t size, const char* marker = kMarker, size_t at = 100) {
    // The caller must leave room for the marker: nothing here checks that `at` plus its length
    // stays within `size`. The default puts the 24 letters at bytes 100 to 123, without a
    // terminating zero.
    Bytes b(size);
    for (size_t i = 0; i < size; i++) b[i] = static_cast<uint8_t>(i * 13 + 5);
    if (marker) std::memcpy(b.data() + at, marker, std::strlen(marker));
    return b;
}

// Each test plants a pack beside the level with variant(), calls mk_heroes_hero_script, and then
// checks the returned guest address, the size, the log and the slot arrays.
class HeroScript : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        // Written after the base fixture's own set-up, so that this path is the one every test
        // starts from. Tests that need another level overwrite it.
        std::snprintf(s_level_xp, sizeof s_level_xp, "%s", kLevel);
    }
    void TearDown() override {
        // The slot number is a global, and a failed ASSERT leaves a test early. Resetting it here
        // keeps slot 1 or 5 from leaking into the next test.
        coop_slot_cur = 0;
        HeroesTest::TearDown();
    }
    // Writes the pack under the level's base name, so a second call with the same extension
    // replaces the file and the next lookup reads the new one.
    void variant(const PackBuilder& p, const char* ext = ".bfl") const {
        p.write(game / "worlds" / (std::string("04HOLLI1") + ext));
    }
    // The script's address is a guest address, not a host pointer, so its bytes must be copied out
    // before they can be compared.
    static Bytes copied(uint32_t at, uint32_t size) {
        Bytes b(size);
        vavodo_copy_out(b.data(), at, size);
        return b;
    }
};

TEST_F(HeroScript, TheHalvardLevelInCapitalsReadsIthvanesVariantAndCopiesTheWholeImage) {
    const Bytes image = script(5008);
    // The script is the entry with key 400, 0. It stands between two others so that both its start
    // and its end have to be worked out from the pack.
    variant(PackBuilder().add(300, 0, Bytes(64, 1)).add(400, 0, image).add(100, 7, Bytes(32, 2)));
    // A value that can't be the answer, to show that the call writes the size.
    uint32_t size = 99;
    const uint32_t at = mk_heroes_hero_script("ithvane", &size);
    ASSERT_NE(at, 0u);
    EXPECT_EQ(size, 5008u);
    EXPECT_EQ(at % 4096, 0u);
    EXPECT_EQ(copied(at, size), image);
    EXPECT_EQ(hero_script_mem[0], at);
    // Capacity goes up in steps of 64 KB: 5008 bytes take one step, 65536.
    EXPECT_EQ(hero_script_cap[0], 65536u);
    EXPECT_STREQ(s_level_xp, kLevel) << "the level path itself unchanged";
    // The key in any case.
    EXPECT_EQ(mk_heroes_hero_script("IthVane", &size), at);
}

TEST_F(HeroScript, EachHeroHasHisVariantAndMarker) {
    const struct {
        const char* key;
        const char* ext;
        const char* marker;
    } heroes[] = {{"caldrin", ".bfa", "createCaldrinAnimMachine"},
                  {"ithvane", ".bfl", "createIthvaneAnimMachine"},
                  {"borrik", ".bfg", "createBorrikAnimMachine"}};
    for (const auto& h : heroes) {
        SCOPED_TRACE(h.key);
        // All three variants exist in every round, each with its own hero's marker at byte 100.
        // The line after this loop rewrites the current hero's file with the marker at byte 7, so
        // reading a wrong file can't give the expected image, and the marker can't be sought at
        // one fixed place.
        for (const auto& other : heroes) variant(PackBuilder().add(400, 0, script(304, other.marker)), other.ext);
        variant(PackBuilder().add(400, 0, script(304, h.marker, 7)), h.ext);
        uint32_t size = 0;
        const uint32_t at = mk_heroes_hero_script(h.key, &size);
        ASSERT_NE(at, 0u);
        EXPECT_EQ(copied(at, size), script(304, h.marker, 7));
    }
}

TEST_F(HeroScript, NothingWithoutAHeroOfTheTableOrAUsableLevelPath) {
    // Both packs are well formed, so a zero below comes from the key or the level path and not
    // from a missing file.
    variant(PackBuilder().add(400, 0, script(304)));
    variant(PackBuilder().add(400, 0, script(304, "createHalvardAnimMachine")), ".bfi");
    const struct {
        const char* what;
        const char* key;
        const char* level;
    } cases[] = {
        {"halvard", "halvard", kLevel},
        {"an unknown key", "grosk", kLevel},
        {"no key", nullptr, kLevel},
        {"no level path", "ithvane", ""},
        {"no extension", "ithvane", "\\Device\\CdRom0\\worlds\\04HOLLI1"},
        {"a two-letter extension", "ithvane", "\\Device\\CdRom0\\worlds\\04HOLLI1.bf"},
        {"a five-letter extension", "ithvane", "\\Device\\CdRom0\\worlds\\04HOLLI1.bfiz"},
        {"a dot in a folder only", "ithvane", "\\Device\\CdRom0\\wor.ld\\04HOLLI1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::snprintf(s_level_xp, sizeof s_level_xp, "%s", c.level);
        LogLines log;
        // Set to 7 so that the zero expected afterwards must have been written by the call, even
        // though it finds nothing.
        uint32_t size = 7;
        EXPECT_EQ(mk_heroes_hero_script(c.key, &size), 0u);
        EXPECT_EQ(size, 0u);
        // These cases are silent. A log line belongs to a known hero whose variant can't be read
        // or lacks the marker, as the next test shows.
        EXPECT_EQ(log.text(), "");
    }
    EXPECT_EQ(hero_script_mem[0], 0u);
}

TEST_F(HeroScript, AVariantThatCannotBeReadOrHoldsNoMachineIsLogged) {
    LogLines log;
    uint32_t size = 0;
    EXPECT_EQ(mk_heroes_hero_script("ithvane", &size), 0u);
    EXPECT_TRUE(log.has(std::string("[HEROES] co-op: no ") + kIthvanes + " to read player 2's machine from\n"))
        << log.text();
    // A second capture, so that the message about the missing file can't be taken for the one
    // about the missing marker.
    LogLines log2;
    variant(PackBuilder().add(400, 0, script(3040, "createBorrikAnimMachine")));
    EXPECT_EQ(mk_heroes_hero_script("ithvane", &size), 0u);
    EXPECT_TRUE(log2.has(std::string("[HEROES] co-op: ") + kIthvanes + " has no createIthvaneAnimMachine\n"))
        << log2.text();
    EXPECT_EQ(hero_script_mem[0], 0u) << "nothing allocated";
}

// A resource's length follows from where the next one starts, so the cases place a neighbour at a
// chosen offset to set the exact length.
TEST_F(HeroScript, TheScriptResourceMustBeThereLongerThanEightBytesAndHoldTheWholeMarker) {
    const size_t n = std::strlen(kMarker);
    Bytes cut(200, 0);
    // The 23 letters fill bytes 177 to 199. In the case that uses this, the next resource starts
    // with the missing 'e', so a search running past the end would wrongly find the whole marker.
    std::memcpy(cut.data() + 200 - (n - 1), kMarker, n - 1);  // the marker's last letter beyond the end
    Bytes tail = cut;
    // Leaves 24 bytes, exactly the marker's length, and the copy below fills them all. A search
    // that stopped one position early would miss it.
    tail.erase(tail.begin(), tail.begin() + 200 - n);  // the marker ends with the resource
    std::memcpy(tail.data(), kMarker, n);
    const struct {
        const char* what;
        PackBuilder pack;
        // `logged` means the message about a missing marker and no other: a script that is absent
        // or too short must not be reported that way.
        bool found, logged;
    } cases[] = {
        {"no script", PackBuilder().add(300, 0, script(304)), false, false},
        {"another key", PackBuilder().add(400, 1, script(304)), false, false},
        {"eight bytes", PackBuilder().add(400, 0, Bytes(8, 'c'), 16).add(300, 1, Bytes(16, 0), 24), false, false},
        {"an empty entry", PackBuilder().entry(400, 0, 0x7FFFFFF0u), false, false},
        {"the marker cut by the end",
         PackBuilder().add(400, 0, cut, 0x100).add(300, 1, Bytes{'e', 0, 0, 0}, 0x100 + 200), false, true},
        {"the marker ending with the resource",
         PackBuilder().add(400, 0, tail, 0x100).add(300, 1, Bytes(16, 0), static_cast<uint32_t>(0x100 + n)), true,
         false},
        {"the last entry wins", PackBuilder().add(400, 0, script(304)).add(400, 0, script(304, nullptr)), false, true},
        {"the last entry wins the other way", PackBuilder().add(400, 0, script(304, nullptr)).add(400, 0, script(304)),
         true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        variant(c.pack);
        LogLines log;
        uint32_t size = 0;
        // Slot 0 already holds a block after the first case that succeeds, yet the case after it
        // must still return 0 and not the older script's address.
        EXPECT_EQ(mk_heroes_hero_script("ithvane", &size) != 0, c.found);
        EXPECT_EQ(log.has("has no createIthvaneAnimMachine"), c.logged) << log.text();
    }
}

TEST_F(HeroScript, ASlotKeepsItsBlockWhileItFitsAndEachSlotHasItsOwn) {
    // 70000 bytes need two steps of 64 KB, hence the capacity of 131072 below.
    variant(PackBuilder().add(400, 0, script(70000)));
    uint32_t size = 0;
    const uint32_t first = mk_heroes_hero_script("ithvane", &size);
    ASSERT_NE(first, 0u);
    EXPECT_EQ(size, 70000u);
    EXPECT_EQ(hero_script_cap[0], 131072u);
    // Shorter than the block, with the marker moved to 59000, so the comparison shows that the
    // reused block was filled again.
    variant(PackBuilder().add(400, 0, script(60000, kMarker, 59000)));
    EXPECT_EQ(mk_heroes_hero_script("ithvane", &size), first) << "reused";
    EXPECT_EQ(size, 60000u);
    EXPECT_EQ(copied(first, size), script(60000, kMarker, 59000));
    EXPECT_EQ(hero_script_cap[0], 131072u);
    // Player 3's slot gets a block of his own; player 2's stays.
    coop_slot_cur = 1;
    const uint32_t his = mk_heroes_hero_script("ithvane", &size);
    ASSERT_NE(his, 0u);
    EXPECT_NE(his, first);
    EXPECT_EQ(hero_script_mem[1], his);
    EXPECT_EQ(hero_script_cap[1], 65536u);
    EXPECT_EQ(hero_script_mem[0], first);
    // A slot outside 0 to 2 uses the first.
    coop_slot_cur = 5;
    EXPECT_EQ(mk_heroes_hero_script("ithvane", &size), first);
    // A larger script moves the slot to a new block; the old one is kept.
    coop_slot_cur = 0;
    // 140000 is more than the 131072 the slot has, so a new block of three steps, 196608, is
    // needed.
    variant(PackBuilder().add(400, 0, script(140000)));
    const uint32_t larger = mk_heroes_hero_script("ithvane", &size);
    ASSERT_NE(larger, 0u);
    EXPECT_NE(larger, first);
    EXPECT_EQ(hero_script_cap[0], 196608u);
    EXPECT_EQ(copied(first, 60000), script(60000, kMarker, 59000)) << "the old block not given back";
}

TEST_F(HeroScript, ABlockAtTheWindowsFirstByteIsAskedForOnceMore) {
    variant(PackBuilder().add(400, 0, script(304)));
    // The window's cursor back at its base with everything above its first
    // 64 KB kept, so the first block asked for is the window's first byte.
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    // The range reserved below is `used` less 64 KB long, so it must not be empty or negative.
    ASSERT_GT(used, 0x10000u);
    // With the cursor at 0 the first 64 KB are handed out again although earlier allocations own
    // them. Their bytes are saved here and put back right after the call.
    std::vector<uint8_t> low(0x10000);
    vavodo_copy_out(low.data(), 0x80000000u, 0x10000);
    xbox_ContiguousSetAllocatedBytes(0);
    // Leaves one 64 KB gap at the base. With `used` at 0x30000, the range 0x80010000 to 0x8002FFFF
    // is kept, the first request gets 0x80000000 and the second 0x80030000.
    ASSERT_EQ(xbox_ContiguousReserveRange(0x80010000u, used - 0x10000), 1);
    uint32_t size = 0;
    const uint32_t at = mk_heroes_hero_script("ithvane", &size);
    vavodo_copy_in(0x80000000u, low.data(), 0x10000);
    EXPECT_EQ(at, 0x80000000u + used) << "the second block, past everything kept";
    EXPECT_EQ(copied(at, size), script(304));
}

TEST_F(HeroScript, NoBlockLeavesTheSlotWithoutCapacity) {
    variant(PackBuilder().add(400, 0, script(304)));
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    // The window used up: large blocks, then the smallest a script takes.
    for (int i = 0; i < 256 && xbox_ContiguousAlloc(1u << 20, 4096); i++) {
    }
    for (int i = 0; i < 64 && xbox_ContiguousAlloc(65536, 4096); i++) {
    }
    ASSERT_EQ(xbox_ContiguousAlloc(65536, 4096), 0u);
    uint32_t size = 5;
    EXPECT_EQ(mk_heroes_hero_script("ithvane", &size), 0u);
    EXPECT_EQ(size, 0u);
    // Capacity must stay 0 after a failed request. Otherwise the next call would take the script
    // to fit and use address 0 as its block.
    EXPECT_EQ(hero_script_cap[0], 0u);
    EXPECT_EQ(hero_script_mem[0], 0u);
    // Moving the cursor back gives up all the filler blocks at once, so the retry has room.
    xbox_ContiguousSetAllocatedBytes(used);
    EXPECT_NE(mk_heroes_hero_script("ithvane", &size), 0u) << "asked for again on the next call";
    EXPECT_EQ(hero_script_cap[0], 65536u);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
