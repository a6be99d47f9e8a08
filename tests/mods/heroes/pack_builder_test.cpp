// The hero resource builder: sources found and placed, the table rebuilt,
// compositions, records, textures, weapons, cutscene banks and the write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "anim_builder.h"
#include "heroes_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_retarget.h"
#include "mods/heroes/pack_builder.h"
#include "mods/heroes/pack_files.h"
#include "model_builder.h"
#include "pack_fixture.h"
#include "platform/settings_files.h"
#include "runtime/guest_memory.h"
#include "support/log_lines.h"
#include "support/test_files.h"
#include "weapon_db_builder.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Writes small packs to disk, runs build_file over them and checks the pack that it leaves at the
// cache path. level() writes the game's own pack and source() the pack that resources are taken
// from; run() names the first by host path, while list entries name the second by the guest path
// below. The result is read back whole, and table() and at() look into it. The s_ globals and the
// switches select the skin and its special steps, so they must be set before run(). Several loops
// remove the cache file first, because run() reads whatever lies there.
constexpr const char* kSourcePath = "\\Device\\CdRom0\\worlds\\04HOLLI1.bfa";

// The builder's return value and the cache file's bytes. The pack stays empty if no cache file
// exists, so a test must assert ok before it reads offsets out of it.
struct Built {
    int ok;
    Bytes pack;
};
// One table entry in its order on disk: type at +0, offset at +4, key at +8, twelve bytes in all.
struct Entry {
    uint32_t type, offset, key;
};

class Builder : public HeroesTest {
protected:
    // The builder writes to the cache path, so its folder has to exist before the first run.
    void SetUp() override {
        HeroesTest::SetUp();
        std::filesystem::create_directories(program / "heroes" / "test");
        cache = (program / "heroes" / "test" / "04HOLLI1.bfi").string();
    }
    // The rename hook outlives the fixture, so it is cleared here too: a test that stops at a
    // failed assertion must not pass its hook on to the next one.
    void TearDown() override {
        plat_set_rename_hook(nullptr);
        HeroesTest::TearDown();
    }
    void level(const PackBuilder& p) const { p.write(game / "worlds" / "04HOLLI1.bfi"); }
    void source(const PackBuilder& p, const char* ext = ".bfa") const {
        p.write(game / "worlds" / (std::string("04HOLLI1") + ext));
    }
    // A negative count stands for the list's own length. The file is read back whatever build_file
    // returned, so after a failed build an older cache file would show up as the pack.
    Built run(const std::vector<build_src>& list, int count = -1) {
        const std::string host = (game / "worlds" / "04HOLLI1.bfi").string();
        Built b;
        b.ok = build_file(host.c_str(), list.data(), count < 0 ? static_cast<int>(list.size()) : count,
                          cache.c_str());
        if (std::filesystem::exists(cache)) {
            const std::string text = read_all_text(cache);
            b.pack.assign(text.begin(), text.end());
        }
        return b;
    }
    // The word at +4 gives the table's offset, and the table opens with its entry count. With the
    // table at 0x1000, entry 1 has its type at 0x1010, its offset at 0x1014 and its key at 0x1018.
    static std::vector<Entry> table(const Bytes& pack) {
        std::vector<Entry> out;
        const uint32_t t = get32(pack, 4), n = get32(pack, t);
        for (uint32_t i = 0; i < n; i++)
            out.push_back({get32(pack, t + 4 + 12 * i), get32(pack, t + 8 + 12 * i), get32(pack, t + 12 + 12 * i)});
        return out;
    }
    // Returns the bytes between the start and end that res_find reports. A missing resource and
    // one with an empty extent both come back as an empty vector, so tests check the size before
    // they index.
    static Bytes at(const Bytes& pack, uint32_t key, int32_t type) {
        uint32_t o = 0, e = 0;
        int32_t t = 0;
        if (!res_find(pack.data(), pack.size(), key, type, &o, &e, &t) || e <= o) return {};
        return Bytes(pack.begin() + o, pack.begin() + e);
    }
    // Value initialisation zeroes the fields not set here, such as compose, tint, marker and
    // bone_map. A plain entry is therefore a straight copy, and a test turns on a special step by
    // setting its field afterwards.
    static build_src src(uint32_t key, int32_t type, uint32_t dest, const char* file = kSourcePath) {
        build_src s{};
        s.file = file;
        s.key = key;
        s.type = type;
        s.dest_key = dest;
        return s;
    }
    std::string read_all_text(const std::string& path) const { return vavodo_test::read_all(path); }

    std::string cache;
};

// Resources are filled with one byte value of their own, so the value found in the result tells
// which resource arrived there.
Bytes filled(size_t n, uint8_t v) { return Bytes(n, v); }
// The bytes begin with `want` (a resource's extent may run on into padding).
bool starts(const Bytes& got, const Bytes& want) {
    return got.size() >= want.size() && std::equal(want.begin(), want.end(), got.begin());
}

// The game's two entries come first in the rebuilt table and the sources follow in list order,
// hence t[2] and t[3]. Key 0xAA occurs twice in the source pack, with 40 bytes of 7 and then 48
// bytes of 8; the second must win.
TEST_F(Builder, CopiesTheGamePackAndAddsSourcesUnderTheirDestinationKeysWithTheLaterSourceEntry) {
    level(PackBuilder().add(300, 0x10, filled(64, 1)).add(100, 0x11, filled(32, 2)));
    source(PackBuilder().add(200, 0xAA, filled(40, 7)).add(200, 0xAA, filled(48, 8)).add(300, 0xBB, filled(20, 9)));
    const Built b = run({src(0xAA, 200, 0x1000AA), src(0xBB, 300, 0xBB)});
    ASSERT_EQ(b.ok, 1);
    const std::vector<Entry> t = table(b.pack);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_TRUE(starts(at(b.pack, 0x10, 300), filled(64, 1)));  // the game's own, untouched
    EXPECT_TRUE(starts(at(b.pack, 0x11, 100), filled(32, 2)));
    const Bytes added = at(b.pack, 0x1000AA, 200);
    ASSERT_GE(added.size(), 48u);
    EXPECT_EQ(Bytes(added.begin(), added.begin() + 48), filled(48, 8));  // the later of the two entries
    EXPECT_EQ(t[2].type, 200u);
    EXPECT_EQ(t[3].key, 0xBBu);
    // The rebuilt table starts on a 16-byte boundary, and the first byte still holds format 9.
    EXPECT_EQ(get32(b.pack, 4) % 16, 0u);
    EXPECT_EQ(b.pack[0], 9);
}

// A source keeps its low 12 offset bits, so its position within a 4096-byte page is the same in
// both packs.
TEST_F(Builder, PlacesASourceAtTheNextPageBoundaryPlusItsOffsetWithinItsPage) {
    level(PackBuilder().add(300, 0x10, filled(64, 1), 0x100).table_at(5000));
    source(PackBuilder().add(200, 0xAA, filled(40, 7), 0x12345));
    const Built b = run({src(0xAA, 200, 0xAA)});
    ASSERT_EQ(b.ok, 1);
    // The table at 5000 carries the game's data past the first page, so the next boundary is 8192.
    // The source's offset 0x12345 leaves 0x345 within its page, which gives 8192 + 0x345.
    EXPECT_EQ(table(b.pack).back().offset, 8192u + 0x345u);
}

// Whether an entry is re-pointed, skipped or added depends on the destination key and on whether
// the list names a type or gives -1. The entry count tells re-pointing (still 2) from adding (3),
// and the bytes tell re-pointing from skipping.
TEST_F(Builder, AReplacingSourceRepointsTheGamesEntryWithoutAddingOne) {
    level(PackBuilder().add(300, 0x10, filled(64, 1)).add(150, 0x20, filled(64, 2)));
    source(PackBuilder().add(300, 0xAA, filled(64, 5)).add(200, 0xBB, filled(32, 6)).add(200, 0xCC, filled(32, 7)));
    struct Case {
        const char* what;
        build_src s;
        size_t entries;
        Bytes at_dest;  // what the destination names afterwards
        uint32_t dest;
        int32_t type;
    } cases[] = {
        {"type and key present", src(0xAA, 300, 0x10), 2, filled(64, 5), 0x10, 300},
        {"any type, key present, no override: skipped", src(0xBB, -1, 0x20), 2, filled(64, 2), 0x20, 150},
        {"any type, key absent: the source's type", src(0xCC, -1, 0x30), 3, filled(32, 7), 0x30, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this the pack of the case before could be read as this case's result.
        std::filesystem::remove(cache);
        const Built b = run({c.s});
        ASSERT_EQ(b.ok, 1);
        EXPECT_EQ(table(b.pack).size(), c.entries);
        const Bytes got = at(b.pack, c.dest, c.type);
        ASSERT_GE(got.size(), c.at_dest.size());
        EXPECT_EQ(Bytes(got.begin(), got.begin() + c.at_dest.size()), c.at_dest);
    }
}

// The same request as the skipped case above, type -1 on a key the game already has, but now with
// a file named after the source key 0xBB. The file's 40 bytes replace the game's resource, and the
// entry keeps its type 150 although the source pack holds the key as type 200.
TEST_F(Builder, AnOverrideFileTakesTheSourcesPlaceAndReplacesAnyTypeUnderItsKey) {
    level(PackBuilder().add(300, 1, filled(16, 1)).add(150, 0x20, filled(64, 2)));
    source(PackBuilder().add(200, 0xBB, filled(32, 6)));
    std::filesystem::create_directories(program / "heroes" / "orc");
    write_all(program / "heroes" / "orc" / "res_000000BB.bin", std::string(40, 'o'));
    LogLines log;
    const Built b = run({src(0xBB, -1, 0x20)});
    ASSERT_EQ(b.ok, 1);
    EXPECT_EQ(table(b.pack).size(), 2u);  // the game's entry re-pointed
    EXPECT_TRUE(starts(at(b.pack, 0x20, 150), Bytes(40, 'o')));
    EXPECT_TRUE(log.has("[HEROES] 000000BB: his own version (40 bytes)\n"));
}

// A refusal must return 0 and leave nothing at the cache path, since a partial file there could be
// taken for a finished pack. The wrapping count is chosen so that 12 * 0x15555556 is 0x100000008,
// which is only 8 in 32 bits: a size check done in 32 bits would accept the table.
TEST_F(Builder, RefusesWhatItCannotBuildAndLeavesNoFile) {
    source(PackBuilder().add(200, 0xAA, filled(40, 7)));
    struct Case {
        const char* what;
        PackBuilder level;
        std::vector<build_src> list;
        int count;
        const char* log;
    } cases[] = {
        {"game file not format 9", PackBuilder().add(300, 1, filled(8, 1)).format(8), {src(0xAA, 200, 1)}, -1, ""},
        {"more than 88 sources", PackBuilder().add(300, 1, filled(8, 1)),
         std::vector<build_src>(89, src(0xAA, 200, 1)), -1, ""},
        {"unreadable source", PackBuilder().add(300, 1, filled(8, 1)),
         {src(0xAA, 200, 1, "\\Device\\CdRom0\\worlds\\NONE.bfa")}, -1,
         "[HEROES] cannot read \\Device\\CdRom0\\worlds\\NONE.bfa\n"},
        {"missing key", PackBuilder().add(300, 1, filled(8, 1)), {src(0xAB, 200, 1)}, -1,
         "[HEROES] 000000AB not in \\Device\\CdRom0\\worlds\\04HOLLI1.bfa\n"},
        {"a table whose 12 N wraps in 32 bits", PackBuilder().add(300, 1, filled(8, 1)).count(0x15555556),
         {src(0xAA, 200, 1)}, -1, ""},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        level(c.level);
        LogLines log;
        const Built b = run(c.list, c.count);
        EXPECT_EQ(b.ok, 0);
        EXPECT_FALSE(std::filesystem::exists(cache));
        // An empty string marks a refusal for which no log line is checked.
        if (*c.log) {
            EXPECT_TRUE(log.has(c.log)) << log.text();
        }
    }
    // 88 sources are taken.
    level(PackBuilder().add(300, 1, filled(8, 1)));
    // The other side of the limit: 89 entries are refused above, 88 are built, even when they are
    // the same entry repeated.
    EXPECT_EQ(run(std::vector<build_src>(88, src(0xAA, 200, 2))).ok, 1);
}

// The entry for 0xAA points at 0xFFFFFF00, far beyond the end of the source pack. The build goes
// on, and nothing may be read from that offset.
TEST_F(Builder, AResourceWhoseOffsetLiesPastTheTableIsCopiedEmpty) {
    level(PackBuilder().add(300, 1, filled(8, 1)));
    source(PackBuilder().add(200, 0xAB, filled(16, 3)).entry(200, 0xAA, 0xFFFFFF00));
    const Built b = run({src(0xAA, 200, 0x50)});
    ASSERT_EQ(b.ok, 1);
    // Both outcomes are accepted: no extent at all, or an extent of zero bytes only. The second
    // half compares the resource with zeros of its own length.
    EXPECT_TRUE(at(b.pack, 0x50, 200).empty() || at(b.pack, 0x50, 200) == Bytes(at(b.pack, 0x50, 200).size(), 0));
}

// The hook makes the rename report failure, which is the last step of putting a finished pack in
// place. The build must then return 0 and clean up, and a later build with the hook removed must
// work as usual.
TEST_F(Builder, AFailedMoveIntoPlaceLeavesNoFileAndTheNextBuildWritesIt) {
    level(PackBuilder().add(300, 1, filled(8, 1)));
    source(PackBuilder().add(200, 0xAA, filled(40, 7)));
    plat_set_rename_hook([](const char*, const char*) { return false; });
    EXPECT_EQ(run({src(0xAA, 200, 2)}).ok, 0);
    EXPECT_FALSE(std::filesystem::exists(cache));
    // Counts whatever is left in the cache folder, so a temporary file is noticed under any name.
    size_t files = 0;
    for (const auto& f : std::filesystem::directory_iterator(program / "heroes" / "test")) files += f.exists();
    EXPECT_EQ(files, 0u);  // no temporary file left either
    plat_set_rename_hook(nullptr);
    // A stale temporary file beside the cache path changes nothing.
    write_all(cache + ".~1.0", "stale");
    EXPECT_EQ(run({src(0xAA, 200, 2)}).ok, 1);
    EXPECT_TRUE(std::filesystem::exists(cache));
}

// --- compositions ----------------------------------------------------------------

// The composer's banks: a hero set it composes over and one it refuses (no
// "aniz" image), and his own bank.
Bytes hero_set() { return small_hero_bank(); }
// The set that is laid over a hero's; tests store it in the source pack under key 0xA1.
Bytes his_set() { return small_his_bank(); }
// Tells a composed set from a copied or broken one by its header. The length test comes first
// because the words at +12 and +16 reach up to byte 19. The word at +12 is the image's size in
// bytes, which the builder also logs; it must fit in the resource and lie above the word at +16.
bool composed(const Bytes& got) {
    return got.size() >= 20 && std::memcmp(got.data(), "aniz", 4) == 0 && anim_get32(got, 12) <= got.size() &&
           anim_get32(got, 12) > anim_get32(got, 16);
}

// The hero sets are tried in turn until one serves. In the first case the set under 0xDE94124A is
// 64 bytes of 1 without the "aniz" tag, so the next one is used. With MK_HEROES_NOPLAYERSET on,
// the sets under 0xAAE0DF66 and 0xEE4A9EBA no longer count, nothing is left to compose over, and
// the whole build fails.
TEST_F(Builder, ComposesTheSkinsAnimationsOverTheFirstHeroSetThatServes) {
    source(PackBuilder().add(150, 0xA1, his_set()));
    // The compose field holds the skin number plus one, which leaves the 0 from src() free to mean
    // a plain copy.
    build_src s = src(0xA1, 150, 0xA1A1);
    s.compose = 5;  // skin 4
    struct Case {
        const char* what;
        PackBuilder level;
        bool noplayerset;
        int ok;
    } cases[] = {
        {"Caldrin's set does not serve, Halvard's does",
         PackBuilder().add(150, 0xDE94124A, filled(64, 1)).add(150, 0x53DFD442, hero_set()), false, 1},
        {"only Borrik's set: composed", PackBuilder().add(150, 0xAAE0DF66, hero_set()), false, 1},
        {"only Borrik's set without the player sets", PackBuilder().add(150, 0xAAE0DF66, hero_set()), true, 0},
        {"only Ithvane's set without the player sets", PackBuilder().add(150, 0xEE4A9EBA, hero_set()), true, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_HEROES_NOPLAYERSET", c.noplayerset ? "1" : nullptr);
        // Follows the switch change so that the build reads the switch anew instead of a value
        // kept from the case before.
        mk_env_reset_for_tests();
        std::filesystem::remove(cache);
        level(c.level);
        LogLines log;
        const Built b = run({s});
        EXPECT_EQ(b.ok, c.ok);
        if (c.ok) {
            const Bytes got = at(b.pack, 0xA1A1, 150);
            ASSERT_TRUE(composed(got));
            // The logged size has to be the word at +12 of the set just built, so log and pack are
            // checked against each other.
            EXPECT_TRUE(log.has("[HEROES] his own animations as the hero's: " + std::to_string(anim_get32(got, 12)) +
                                " bytes\n"));
        } else {
            EXPECT_TRUE(log.has("[HEROES] could not compose the animations\n"));
            EXPECT_FALSE(std::filesystem::exists(cache));
        }
    }
}

// Menu sets lie under type 1100 at key 8 * hero + 1, so hero byte 3 selects key 25. Key 17, that
// of hero 2, holds plain filler that cannot be composed over, so using the wrong hero would show
// as a failure.
TEST_F(Builder, AFrontEndSetComposesOverTheMenuKeyOfTheHeroByte) {
    s_compose_hkey = 3;
    level(PackBuilder().add(1100, 8 * 2 + 1, filled(96, 1)).add(1100, 8 * 3 + 1, hero_set()));
    source(PackBuilder().add(150, 0xA1, his_set()));
    // The list entry names type 1100, under which the result is stored, while the source pack
    // holds key 0xA1 as type 150.
    build_src s = src(0xA1, 1100, 8 * 3 + 1);
    s.compose = 1;
    LogLines log;
    const Built b = run({s});
    ASSERT_EQ(b.ok, 1);
    EXPECT_TRUE(composed(at(b.pack, 8 * 3 + 1, 1100)));
    EXPECT_FALSE(log.has("[HEROES] could not compose the animations\n")) << "the first set served";
}

// --- records ---------------------------------------------------------------------

TEST_F(Builder, ToughensTheSkinsRecordAndTheTestHealthSwitchSetsIt) {
    // The values of the four fields lie 8 bytes apart from +40: health at 40, the next two at 48
    // and 56, and the field 0x1234 at 64. That last one is foreign to the change and must stay 9
    // in each case.
    level(PackBuilder().add(910, 0, dbdb({{0x056A06A4, 500}, {0xF3023D1D, 100}, {0x2DD1F42B, 0}, {0x1234, 9}}, 64)));
    source(PackBuilder().add(200, 0xAA, filled(40, 7)));
    // Skin 3 is in the toughening table and gets all three values; skin 2 is not and keeps the
    // game's. MK_TESTHP replaces the health alone, so the other two stay 100 and 0, and MK_NOTOUGH
    // leaves even skin 3 as the game has it.
    struct Case {
        const char* what;
        int skin;
        const char* testhp;
        const char* notough;
        uint32_t health, f2, f3;
    } cases[] = {
        {"grosk", 3, nullptr, nullptr, 1800, 380, 0x45DAC000},
        {"pellin: not in the table", 2, nullptr, nullptr, 500, 100, 0},
        {"test health", 2, "42", nullptr, 42, 100, 0},
        {"grosk without toughening", 3, nullptr, "1", 500, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_switch("MK_TESTHP", c.testhp);
        set_switch("MK_NOTOUGH", c.notough);
        mk_env_reset_for_tests();
        std::filesystem::remove(cache);
        s_build_skin = c.skin;
        const Built b = run({src(0xAA, 200, 0xAA)});
        ASSERT_EQ(b.ok, 1);
        const Bytes r = at(b.pack, 0, 910);
        EXPECT_EQ(get32(r, 40), c.health);
        EXPECT_EQ(get32(r, 48), c.f2);
        EXPECT_EQ(get32(r, 56), c.f3);
        EXPECT_EQ(get32(r, 64), 9u);
    }
}

// The weapons database of the troll's tests: weapon 1's record, then
// weapon 6's, each {number, min and max extents, samples, damage}.
Bytes weapons(float lo, float hi, uint32_t samples, uint32_t damage1, uint32_t damage6) {
    // The records store floats as raw 32-bit words, so the bits are copied rather than the value
    // converted: a cast of 0.5 to an integer would give 0.
    auto f = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    };
    return weapons_db(
        {weapon_record(1, f(0.5f), f(0.75f), 4, damage1), weapon_record(6, f(lo), f(hi), samples, damage6)});
}
// Where weapon 1's (record 0) and weapon 6's (record 1) fields are: min,
// max, samples, damage as fields 1 to 4.
uint32_t field_at(size_t record, size_t field) {
    // Offsets depend on the shape of the records and not on their values, so records full of zeros
    // give the same positions as the real ones.
    const std::vector<DbRecord> shape = {weapon_record(1, 0, 0, 0, 0), weapon_record(6, 0, 0, 0, 0)};
    return db_value_at(shape, record, field);
}

// Weapon 1 takes the extents and sample count of weapon 6 and half its damage, in whole numbers: 7
// / 2 is 3, which weapon 1 has already, and 20 / 2 is 10. For this skin the change is not
// optional: a missing database, 65 samples, or a minimum equal to the maximum makes the build
// fail.
TEST_F(Builder, TheTrollsWeaponTakesHisMacesExtentsAndHalfItsDamage) {
    s_build_skin = 9;
    struct Case {
        const char* what;
        bool database;
        float lo, hi;
        uint32_t samples, damage1, damage6;
        int ok;
        uint32_t damage_after;
    } cases[] = {
        {"no weapons database", false, -1, 2, 8, 3, 20, 0, 0},
        {"the mace's damage 7 keeps a damage of 3", true, -1, 2, 8, 3, 7, 1, 3},
        {"the mace's damage 20 gives 10", true, -1, 2, 8, 3, 20, 1, 10},
        {"samples 65 refused", true, -1, 2, 65, 3, 20, 0, 0},
        {"minimum not below maximum", true, 2, 2, 8, 3, 20, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(cache);
        // This local hides the fixture's folder of the same name inside the loop; level() and
        // source() still use the folder.
        PackBuilder game;
        game.add(300, 1, filled(16, 1));
        if (c.database) game.add(920, 1, weapons(c.lo, c.hi, c.samples, c.damage1, c.damage6));
        level(game);
        // The troll's own pack (his model file) holds his mace.
        source(PackBuilder().add(920, 1, weapons(c.lo, c.hi, c.samples, c.damage1, c.damage6)), ".BFA");
        LogLines log;
        // The list is empty, so whatever differs from the game's pack comes from the steps tied to
        // the skin.
        const Built b = run({});
        EXPECT_EQ(b.ok, c.ok);
        // A refused build leaves no pack to look into.
        if (!c.ok) continue;
        const Bytes db = at(b.pack, 1, 920);
        EXPECT_EQ(get32(db, field_at(0, 1)), get32(db, field_at(1, 1)));
        EXPECT_EQ(get32(db, field_at(0, 2)), get32(db, field_at(1, 2)));
        EXPECT_EQ(get32(db, field_at(0, 3)), c.samples);
        EXPECT_EQ(get32(db, field_at(0, 4)), c.damage_after);
        EXPECT_TRUE(log.has("[TROLL-NPC] maza 6 -> arma jugador: extents -1.000..2.000, 8 muestras;"));
    }
}

// A record changes only if its number is 8 and its second word is 0x899C9984. Records 7 and 9
// share the word but not the number, and the second table has a record 8 with another word; these
// keep 0x1111.
TEST_F(Builder, TheTrollsLogShowsTheBarkInRecordEightOnly) {
    s_build_skin = 9;
    auto record = [](uint32_t n, uint32_t word4) {
        Bytes r(20, 0);
        put32(r, 0, n);
        put32(r, 4, word4);
        put32(r, 16, 0x1111);
        return r;
    };
    Bytes classes = class_table("dynamicProjectileObj",
                                {record(7, 0x899C9984), record(8, 0x899C9984), record(9, 0x899C9984)});
    classes.resize(600);
    Bytes other = class_table("dynamicProjectileObj", {record(8, 0x12345678)});
    other.resize(600);
    // The weapons database has to be here as well, because a build for skin 9 fails without one.
    level(PackBuilder().add(500, 1, classes).add(500, 2, other).add(920, 1, weapons(-1, 2, 8, 3, 7)));
    source(PackBuilder().add(920, 1, weapons(-1, 2, 8, 3, 7)), ".BFA");
    const Built b = run({});
    ASSERT_EQ(b.ok, 1);
    const Bytes c = at(b.pack, 1, 500);
    // Records are 20 bytes long and start at 48, so records 7, 8 and 9 lie at 48, 68 and 88, with
    // the checked word 16 bytes into each.
    EXPECT_EQ(get32(c, 48 + 16), 0x1111u);
    EXPECT_EQ(get32(c, 68 + 16), 0x545EE9C8u);
    EXPECT_EQ(get32(c, 88 + 16), 0x1111u);
    EXPECT_EQ(get32(at(b.pack, 2, 500), 48 + 16), 0x1111u);
}

// Pellin's weapons database: records {pair count, pairs} from +28.
Bytes pellin_db(const std::vector<std::vector<std::pair<uint32_t, uint32_t>>>& records, int32_t total_delta = 0) {
    // The header holds the record count at +12, the offset of the first record at +16 and the end
    // of the records at +24. A record takes 4 + 8 * pairs bytes: 20 for two pairs, 68 for eight.
    // total_delta shifts only the stored end, which makes a database whose records do not end
    // where it says. The 16 bytes added last lie beyond that end.
    Bytes b(28, 0);
    put_tag(b, 0, "DBDB");
    put32(b, 12, static_cast<uint32_t>(records.size()));
    put32(b, 16, 28);
    for (const auto& r : records) {
        const size_t at = b.size();
        put32(b, at, static_cast<uint32_t>(r.size()));
        for (size_t i = 0; i < r.size(); i++) {
            put32(b, at + 4 + 8 * i, r[i].first);
            put32(b, at + 8 + 8 * i, r[i].second);
        }
    }
    put32(b, 24, static_cast<uint32_t>(b.size() + total_delta));
    b.resize(b.size() + 16);
    return b;
}

// The fields are written only if there is exactly one weapon 1 record, the records end at the
// stored total and no field occurs twice. Otherwise the database stays as it is and the build
// still succeeds, unlike the troll's, which is refused.
TEST_F(Builder, PellinsWeaponFieldsOnlyInADatabaseAsExpected) {
    const std::vector<std::pair<uint32_t, uint32_t>> w1 = {{0x465D5F9F, 1},  {0xAD33AC01, 0}, {0x31AC43B6, 0},
                                                           {0x92CFEE0E, 0},  {0xE2D4F078, 0}, {0x545743AB, 0},
                                                           {0xAD7BDEC4, 0},  {0xD9935D2A, 0}};
    const std::vector<std::pair<uint32_t, uint32_t>> w2 = {{0x465D5F9F, 2}, {0xAD33AC01, 0}};
    auto twice = w1;
    twice.push_back({0xAD33AC01, 0});
    struct Case {
        const char* what;
        Bytes db;
        bool written;
    } cases[] = {
        {"as expected", pellin_db({w2, w1}), true},
        {"two weapon 1 records", pellin_db({w1, w1}), false},
        {"records not ending at the total", pellin_db({w2, w1}, 8), false},
        {"a field twice", pellin_db({twice}), false},
    };
    s_build_skin = 2;
    source(PackBuilder().add(200, 0xAA, filled(40, 7)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(cache);
        level(PackBuilder().add(920, 1, c.db));
        const Built b = run({src(0xAA, 200, 0xAA)});
        ASSERT_EQ(b.ok, 1);
        const Bytes db = at(b.pack, 1, 920);
        // The first record's weapon number is at 28 + 4 + 4 = 36. If it is 2, the two-pair record
        // comes first and takes 20 bytes, so weapon 1's record starts at 48; otherwise it starts
        // at 28.
        const bool first_is_w2 = get32(db, 36) == 2;
        const size_t rec = first_is_w2 ? 28 + 4 + 16 : 28;
        // The value of pair i lies at rec + 8 + 8 * i. This is pair 1; the two reads below are
        // pairs 2 and 7.
        const uint32_t value = get32(db, rec + 4 + 8 + 4);  // 0xAD33AC01's value
        EXPECT_EQ(value == 24u, c.written);
        if (c.written) {
            EXPECT_EQ(get32(db, rec + 4 + 16 + 4), 0xBEE147AEu);  // -0.44
            EXPECT_EQ(get32(db, rec + 4 + 56 + 4), 0x3FD33333u);  // 1.65
        }
    }
}

// --- copied resources --------------------------------------------------------------

TEST_F(Builder, TintsLightGreyBlocksKeepingTheirModeAndLeavesDarkOnes) {
    // In DXT1 the order of a block's two colours selects its mode: first above second gives four
    // colours, otherwise three and a transparent index. Recolouring can therefore change what the
    // indices mean, unless the order is kept.
    const uint16_t dark0 = 0x2104, dark1 = 0x1082;        // four-colour, both dark
    const uint16_t grey0 = 0xC618, grey1 = 0x8410;        // four-colour, both light grey
    const uint16_t three0 = 0x8410, three1 = 0xC618;      // three-colour
    // 12 by 4 pixels make three blocks of 4 by 4, one for each situation: dark, light grey in
    // four-colour mode, light grey in three-colour mode.
    const Bytes tex = dxt1_texture(12, 4, 1, [&](size_t i) {
        if (i == 0) return dxt1_block(dark0, dark1, 0x1B1B1B1B);
        return i == 1 ? dxt1_block(grey0, grey1, 0x1B1B1B1B) : dxt1_block(three0, three1, 0xE4E4E4E4);
    });
    level(PackBuilder().add(300, 1, filled(16, 1)));
    source(PackBuilder().add(300, 0xAA, tex));
    build_src s = src(0xAA, 300, 0xAA);
    s.tint = 1;
    const Built b = run({s});
    ASSERT_EQ(b.ok, 1);
    const Bytes got = at(b.pack, 0xAA, 300);
    // Blocks are 8 bytes each behind the 128-byte header: first colour at +0, second at +2, both
    // low byte first, and the indices at +4.
    auto c0 = [&](int i) { return static_cast<uint32_t>(got[128 + 8 * i] | got[129 + 8 * i] << 8); };
    auto c1 = [&](int i) { return static_cast<uint32_t>(got[130 + 8 * i] | got[131 + 8 * i] << 8); };
    EXPECT_EQ(c0(0), dark0);
    EXPECT_EQ(c1(0), dark1);
    EXPECT_EQ(get32(got, 132), 0x1B1B1B1Bu);
    // Recoloured by the three formulas, four-colour mode kept.
    auto tinted = [](uint32_t c) {
        const uint32_t r = c >> 11, g = (c >> 5) & 63, bl = c & 31;
        // For 0xC618 the parts are 24, 48 and 24: red 43 * 24 / 64 + 6 = 22, green 42 + 20 = 62,
        // blue 17 + 14 = 31, together 0xB7DF. The caps of 43 and 17 hold green to 63 and blue to
        // 31, the most their bits can carry, so no part spills into its neighbour.
        return (43 * r / 64 + 6) << 11 | (std::min(7 * g / 8, 43u) + 20) << 5 | (std::min(bl, 17u) + 14);
    };
    EXPECT_GT(c0(1), c1(1));
    // Compared as larger and smaller, because the builder may swap the two colours to keep the
    // mode.
    EXPECT_EQ(std::max(c0(1), c1(1)), std::max(tinted(grey0), tinted(grey1)));
    EXPECT_EQ(std::min(c0(1), c1(1)), std::min(tinted(grey0), tinted(grey1)));
    // Three-colour mode kept (first not above second).
    EXPECT_LE(c0(2), c1(2));
}

// Two steps on copied resources in one build: the marker flag clears a block inside the weapon,
// and the co-op skin fills empty clip slots of the animation set.
TEST_F(Builder, ClearsAWeaponsMarkerBlockAndGivesPlayerTwoHisMissingClips) {
    // The marker block: (+516) bytes from (+496) + 4096.
    Bytes weapon = prxb_weapon(0x40, 0x2000, 0, 0);
    put32(weapon, 516, 32);
    // Fills 33 bytes although the block is 32 long, so that clearing one byte too many would be
    // seen.
    std::fill(weapon.begin() + 0x40 + 4096, weapon.begin() + 0x40 + 4096 + 33, 0xAB);
    std::vector<Bytes> slots(210);
    slots[45] = anim_record(4, 64);
    slots[47] = anim_record(4, 80);
    const Bytes set = aniz_set(4, slots);
    level(PackBuilder().add(300, 1, filled(16, 1)));
    source(PackBuilder().add(200, 0xAA, weapon).add(150, 0xBB, set));
    build_src w = src(0xAA, 200, 0xAA);
    w.marker = 1;
    s_coop_skin = 1;
    LogLines log;
    const Built b = run({w, src(0xBB, 150, 0xBB)});
    ASSERT_EQ(b.ok, 1);
    const Bytes got = at(b.pack, 0xAA, 200);
    EXPECT_EQ(got[0x40 + 4096], 0);
    EXPECT_EQ(got[0x40 + 4096 + 31], 0);
    EXPECT_EQ(got[0x40 + 4096 + 32], 0xAB);  // the byte after it kept
    const Bytes s = at(b.pack, 0xBB, 150);
    // The slot table starts at +80 with one offset per slot. Slots 199 and 200 were empty and now
    // hold the offsets of 45 and 47, so the records are shared and not copied.
    EXPECT_EQ(get32(s, 80 + 4 * 199), get32(s, 80 + 4 * 45));
    EXPECT_EQ(get32(s, 80 + 4 * 200), get32(s, 80 + 4 * 47));
    EXPECT_TRUE(log.has("[HEROES] co-op: his clip 199 is his 45 (he has none, the machine plays it)\n"));
}

// A bone in the map is replaced by its entry: 0, 1 and 2 become 2, 1 and 0. Bone 7 lies beyond the
// map's three entries, stays 7 and is not counted, hence 3 slots in the log. MK_IDMAP, with no map
// given, maps bones to themselves and so counts all 4 slots.
TEST_F(Builder, RemapsBonesWithTheSourcesMapOrTheIdentityTest) {
    static const uint8_t kMap[3] = {2, 1, 0};
    SkinnedModel model;
    SkinnedPart part;
    part.slots = {{0, 0}, {1, 1}, {2, 2}, {7, 3}};
    part.vertices = {SkinnedVertex{}};
    part.strip = {0, 0, 0};
    model.parts.push_back(part);
    level(PackBuilder().add(300, 1, filled(16, 1)));
    source(PackBuilder().add(100, 0xAA, skinned_model(model)));
    build_src s = src(0xAA, 100, 0xAA);
    s.bone_map = kMap;
    s.bone_map_len = 3;
    LogLines log;
    Built b = run({s});
    EXPECT_EQ(b.ok, 1);
    const Bytes rigged = at(b.pack, 0xAA, 100);
    // The slots take 2 bytes each from 48 + 36, so four of them end at 92 and the reads below stay
    // inside the resource.
    ASSERT_GE(rigged.size(), 92u);
    EXPECT_EQ(rigged[48 + 36], 2);
    EXPECT_EQ(rigged[48 + 38], 1);
    EXPECT_EQ(rigged[48 + 40], 0);
    EXPECT_EQ(rigged[48 + 42], 7);
    EXPECT_TRUE(log.has("[HEROES] model re-rigged: 3 bone slots in 1 part(s)\n"));
    std::filesystem::remove(cache);
    set_switch("MK_IDMAP", "1");
    mk_env_reset_for_tests();
    LogLines identity_log;
    b = run({src(0xAA, 100, 0xAA)});
    EXPECT_EQ(b.ok, 1);
    EXPECT_EQ(at(b.pack, 0xAA, 100)[48 + 36], 0);
    EXPECT_TRUE(identity_log.has("[HEROES] model re-rigged: 4 bone slots in 1 part(s)\n"));
}

// For a player 2 build the counter is redrawn only when the guest skin is the one being built and
// the hero byte is 4. Cases three and four differ in that byte alone, which shows that it decides.
TEST_F(Builder, RedrawsTheAmmoCounterUnlessTheBuildIsPlayerTwosOwnSkin) {
    constexpr uint32_t kHeroByte = 0x4AB69D;
    const auto ring = [](uint32_t, uint32_t) { return 0xFF102030u; };
    const Bytes counter = counter_texture(ring);
    level(PackBuilder().add(350, 6, counter).add(350, 13, counter));
    write_bytes(program / "hudammo" / "grosk.bmp", bmp_file(64, 128, std::vector<uint32_t>(64 * 128, 0xFFFF0000u)));
    s_build_skin = 3;
    struct Case {
        const char* what;
        int coop_skin, playas, guest, hero;
        bool redrawn;
    } cases[] = {
        {"player 1's build", 0, -2, 3, 4, true},
        {"player 2's own skin", 1, 3, -1, 4, false},
        {"player 2's skin is player 1's hero 4", 1, 3, 3, 4, true},
        {"the same skin while hero 1 plays", 1, 3, 3, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(cache);
        s_coop_skin = c.coop_skin;
        s_playas = c.playas;
        s_guest = c.guest;
        wr8(kHeroByte, static_cast<uint8_t>(c.hero));
        const Built b = run({});
        ASSERT_EQ(b.ok, 1);
        // The bitmap is plain red and the counter is not, so a redrawn counter no longer begins
        // with the original bytes.
        EXPECT_EQ(!starts(at(b.pack, 6, 350), counter), c.redrawn);
    }
}

// --- cutscene banks -------------------------------------------------------------------

// An "anim" record of `bones` by its +32 / +40 words, `size` bytes.
Bytes clip(uint32_t bones, size_t size = 64) {
    Bytes b(size, 0);
    put_tag(b, 0, "anim");
    put32(b, 32, 48);
    // The builder counts bones as the distance between the words at +40 and +32 divided by 4: for
    // 20 bones (128 - 48) / 4. With the default 64 bytes the record is shorter than that table,
    // which makes it a clip that cannot be retargeted.
    put32(b, 40, 48 + 4 * bones);
    return b;
}
// A set of `slots` slots (only the first few filled) as a chunk's data.
Bytes cine_set(uint32_t slots, uint32_t bones, size_t filled_slots) {
    Bytes b(32, 0);
    put_tag(b, 0, "aniz");
    put16(b, 6, static_cast<uint16_t>(slots));
    put32(b, 16, 32);
    put_tag(b, 20, "hier");
    // The skeleton block at +20 has its bone count 8 bytes in, here the hero's 20; a bank made for
    // a skin gets the skin's count there.
    put32(b, 28, 20);
    b.resize(32 + 4 * static_cast<size_t>(slots));
    for (size_t i = 0; i < filled_slots; i++) {
        // Records start on 4-byte boundaries, and their offsets count from the start of the set.
        // Slots that get no record keep offset 0.
        const size_t at = (b.size() + 3) / 4 * 4;
        const Bytes r = clip(bones);
        b.resize(at);
        b.insert(b.end(), r.begin(), r.end());
        put32(b, 32 + 4 * i, static_cast<uint32_t>(at));
    }
    return b;
}
// A cutscene clip of the hero's 20 bones that the retargeter reads: 5000 ms,
// bone 0 with 100 position keys, bone 1 turning about z. Its +40 word makes
// the builder count 20 bones.
Bytes hero_clip() {
    AnimRow row;
    row.duration = 5000;
    row.tracks.resize(20);
    TrackRow root, turn;
    for (uint16_t i = 0; i < 100; i++) root.pos.push_back(pos_key(static_cast<uint16_t>(50 * i), 0, 0, 0));
    turn.rot = {rot_key(0, Quat{}), rot_key(5000, axis_angle(0, 0, 1, 1.0f))};
    row.tracks[0] = root;
    row.tracks[1] = turn;
    Bytes b = anim_bytes(row);
    // The count works from a +32 word of 64: (144 - 64) / 4 = 20.
    anim_put32(b, 40, 64 + 4 * 20);
    return b;
}

// Sets up a retarget from the hero's 20 bones to the skin's 12. The skin's own set comes from the
// source pack; a test must put hero_set into the level itself, under the key of the first hero
// set.
class Cutscenes : public Builder {
protected:
    void SetUp() override {
        Builder::SetUp();
        // Tavrin (skin 0) has a bone map; his own pack holds his 12-bone set.
        s_build_skin = 0;
        s_native = 1;
        ModelRow his{bone_chain(12), std::nullopt, {anim_bytes(AnimRow{})}};
        source(PackBuilder().add(150, s_skins[0].anim_key, aniz_image(his)), ".bfa");
        hero_set = aniz_image(ModelRow{bone_chain(20), std::nullopt, {anim_bytes(AnimRow{})}});
    }
    // The track of `bone` of the record at `at`: its rotation and position key counts.
    static std::pair<uint32_t, uint32_t> counts(const Bytes& b, size_t at, uint32_t bone) {
        // The word at +32 leads to a table with one offset per bone, relative to the record. A
        // track opens with two count bytes, rotation keys and then position keys; at() throws if a
        // bad offset leads outside the pack.
        const uint32_t track = get32(b, at + get32(b, at + 32) + 4 * bone);
        return {b.at(at + track), b.at(at + track + 1)};
    }
    Bytes hero_set;
};

// The bank under 0x77 has two usable clips and one empty slot, and it is rebuilt. The bank under
// 0x78 claims 65535 slots and cannot be made; dropping it must not stop the build or the other
// bank.
TEST_F(Cutscenes, RetargetsTheHerosClipsAndDropsABankThatCannotBeMade) {
    Bytes set = cine_set(3, 20, 0);
    for (size_t i = 0; i < 2; i++) {
        const size_t at = (set.size() + 3) / 4 * 4;
        const Bytes r = hero_clip();
        set.resize(at);
        set.insert(set.end(), r.begin(), r.end());
        put32(set, 32 + 4 * i, static_cast<uint32_t>(at));
    }
    const Bytes bank = brxb_bank({{769, 16, set}, {5, 16, {}}});
    const Bytes huge = brxb_bank({{769, 16, cine_set(65535, 20, 1)}});
    level(PackBuilder().add(150, 0xDE94124A, hero_set).add(750, 0x77, bank).add(750, 0x78, huge));
    LogLines log;
    const Built b = run({});
    ASSERT_EQ(b.ok, 1);
    // The two key limits are back at 0 after the build, so raising them does not affect later
    // retargets.
    EXPECT_EQ(s_rt_maxnt + s_rt_maxpos, 0);
    const Bytes rebuilt = at(b.pack, 0x77, 750);
    ASSERT_GT(rebuilt.size(), bank.size());
    EXPECT_GT(get32(rebuilt, 8), bank.size());
    EXPECT_LE(get32(rebuilt, 8), rebuilt.size());
    // The chunk's offset now points behind the old bank's bytes: the new set is appended and the
    // entry moved to it, not written over the old one.
    const uint32_t made = get32(rebuilt, 48 + 8);
    EXPECT_GE(made, bank.size());
    EXPECT_EQ(get32(rebuilt, made + 28), s_skins[0].bone_count);  // the skeleton block takes the skin's count
    const uint32_t first = made + get32(rebuilt, made + 32);
    EXPECT_EQ(get32(rebuilt, first + 40) - get32(rebuilt, first + 32), 48u);  // 12 bones
    // Both caps raised for the call: 152 samples of the turning bone, all
    // 100 root keys.
    EXPECT_EQ(counts(rebuilt, first, 1).first, 152u);
    EXPECT_EQ(counts(rebuilt, first, 0).second, 100u);
    // The 65535-slot bank is dropped: the game's stays.
    EXPECT_TRUE(starts(at(b.pack, 0x78, 750), huge));
    EXPECT_TRUE(log.has("[HEROES]   cutscene 00000077: 1 of the hero's banks made for tavrin"));
    EXPECT_TRUE(log.has("[HEROES]   the cutscenes' clips of the hero: 2 retargeted to tavrin (some left as they were)\n"))
        << log.text();
}

// Unlike a failed composition, which refuses the build, a failed retarget only leaves the game's
// bank in place, and the build returns 1.
TEST_F(Cutscenes, AFailedRetargetKeepsTheGamesBank) {
    // The game's clips are too short for their own track tables.
    const Bytes bank = brxb_bank({{769, 16, cine_set(3, 20, 2)}});
    level(PackBuilder().add(150, 0xDE94124A, hero_set).add(750, 0x77, bank));
    const Built b = run({});
    ASSERT_EQ(b.ok, 1);
    EXPECT_TRUE(starts(at(b.pack, 0x77, 750), bank));
}

// The bank holds a clip that can be retargeted, so only the mode or the switch can be the reason
// that it stays unchanged. The second half turns native mode back on to test MK_NOCINE by itself.
TEST_F(Cutscenes, NothingWithoutNativeModeOrWithTheSwitch) {
    Bytes set = cine_set(1, 20, 0);
    const Bytes r = hero_clip();
    // The offset is taken before the clip is appended, while the set's size is still where the
    // clip will start: 32 + 4 = 36, already a multiple of 4.
    put32(set, 32, static_cast<uint32_t>(set.size()));
    set.insert(set.end(), r.begin(), r.end());
    const Bytes bank = brxb_bank({{769, 16, set}});
    level(PackBuilder().add(150, 0xDE94124A, hero_set).add(750, 0x77, bank));
    s_native = 0;
    Built b = run({});
    ASSERT_EQ(b.ok, 1);
    EXPECT_TRUE(starts(at(b.pack, 0x77, 750), bank));
    std::filesystem::remove(cache);
    s_native = 1;
    set_switch("MK_NOCINE", "1");
    mk_env_reset_for_tests();
    b = run({});
    ASSERT_EQ(b.ok, 1);
    EXPECT_TRUE(starts(at(b.pack, 0x77, 750), bank));
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
