// Hero records: the swap of hero 4's progress between skins, the records file
// (current and legacy forms, every invalid form kept untouched, the save
// through a temporary file), the upgrade shop's loan, the versus copy, the
// queries of co-op and the menus, and the level result.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "hero_record_files.h"
#include "heroes_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_select.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_switch.h"
#include "platform/settings_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Checks how several skins share one stretch of guest memory, hero 4's progress. It has one owner
// at a time, s_rec_owner, and rec_switch stores the bytes in the old owner's slot before it loads
// the new owner's. Slots 0 to 6 go to records_v3.dat, slot 7 keeps Halvard's own record while a
// guest plays, and a skin n above 6 uses slot n + 1. Tests plant bytes in guest memory or on disk,
// then switch, load or save, and compare memory, slots, file and log. The versus copy, the shop
// and the queries build on those switches.
constexpr uint32_t kH4Levels = 0x4AB6CB, kH4Block = 0x4AC31C, kH4Upgrades = 0x4AC6F0, kHeroByte = 0x4AB69D;
// A head of 12 bytes (magic, count, record size), then seven entries of 32 key bytes, 4 flag bytes
// and 1059 record bytes, 1095 each: 7677 in all. An offset such as 12 + 3 * 1095 + 36 below is
// therefore the start of entry 3's record.
constexpr size_t kSevenSkinsFile = 12 + 7 * 1095;

class HeroRecords : public HeroesTest {
protected:
    std::filesystem::path records() const { return program / "heroes" / "records_v3.dat"; }
    std::filesystem::path legacy() const { return program / "heroes" / "records.dat"; }
    void plant_file(const std::filesystem::path& path, const std::string& bytes) const {
        std::filesystem::create_directories(path.parent_path());
        write_all(path, bytes);
    }
    // Hero 4's record in guest memory, every byte from `seed`.
    static void plant_guest_record(uint8_t seed) {
        std::vector<uint8_t> r(kHeroRecordBytes);
        // Stepping by 7 makes 256 neighbouring bytes all differ, so a shifted copy shows. In
        // rec_copy a second argument of 1 writes guest memory and 0 reads it.
        for (int j = 0; j < kHeroRecordBytes; j++) r[j] = static_cast<uint8_t>(seed + j * 7);
        rec_copy(r.data(), 1);
    }
    static std::vector<uint8_t> guest_record() {
        std::vector<uint8_t> r(kHeroRecordBytes);
        rec_copy(r.data(), 0);
        return r;
    }
    static std::vector<uint8_t> slot(int s) { return std::vector<uint8_t>(s_recs[s], s_recs[s] + kHeroRecordBytes); }
    static std::vector<uint8_t> as_bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
};

TEST_F(HeroRecords, TheFiveGuestRangesMakeOneRecordInTheirOrder) {
    std::vector<uint8_t> r(kHeroRecordBytes);
    for (int j = 0; j < kHeroRecordBytes; j++) r[j] = static_cast<uint8_t>(j * 13 + 1);
    rec_copy(r.data(), 1);
    // The record joins 15 level bytes (0 to 14), 120 bytes (15 to 134), 4 bytes (135 to 138), the
    // block of 840 (139 to 978) and 80 upgrades (979 to 1058). Checking the first and last byte of
    // each range catches a wrong start or length.
    EXPECT_EQ(rd8(0x4AB6CB), r[0]);
    EXPECT_EQ(rd8(0x4AB6D9), r[14]);
    EXPECT_EQ(rd8(0x4AB6DA), 0) << "the byte after the level bytes";
    EXPECT_EQ(rd8(0x4AB844), r[15]);
    EXPECT_EQ(rd8(0x4AB8BB), r[134]);
    EXPECT_EQ(rd8(0x4AB8CC), r[135]);
    EXPECT_EQ(rd8(0x4AB8CF), r[138]);
    EXPECT_EQ(rd8(0x4AC31C), r[139]);
    EXPECT_EQ(rd8(0x4AC663), r[978]);
    EXPECT_EQ(rd8(0x4AC6F0), r[979]);
    EXPECT_EQ(rd8(0x4AC73F), r[1058]);
    EXPECT_EQ(rd8(0x4AC740), 0) << "the byte after the upgrades";
    EXPECT_EQ(guest_record(), r);
}

TEST_F(HeroRecords, WithNoFileTheFirstSwitchMakesTheFolderAndWritesSevenSkins) {
    plant_guest_record(9);
    const std::vector<uint8_t> halvards = guest_record();
    LogLines log;
    rec_switch(2);
    EXPECT_EQ(s_rec_owner, 2);
    ASSERT_TRUE(std::filesystem::exists(records()));
    const std::string file = read_all(records());
    ASSERT_EQ(file.size(), kSevenSkinsFile);
    EXPECT_EQ(file.substr(0, 4), "MKH3");
    EXPECT_EQ(static_cast<uint8_t>(file[4]), 7);
    // Numbers are little-endian: 1059 is 0x423, so byte 8 holds 0x23 and byte 9 holds 0x04.
    EXPECT_EQ(static_cast<uint8_t>(file[8]) | static_cast<uint8_t>(file[9]) << 8, 1059);
    // c_str() ends at the key's NUL padding, so only the name itself is compared.
    EXPECT_EQ(std::string(file.c_str() + 12), "tavrin");
    EXPECT_EQ(std::string(file.c_str() + 12 + 6 * 1095), "grak");
    EXPECT_FALSE(std::filesystem::exists(program / "heroes" / "records_v3.dat.tmp"));
    EXPECT_TRUE(log.has("[HEROES] hero 4 is now pellin\n"));
    // Halvard's own record went to slot 7, which the file never holds.
    EXPECT_EQ(slot(kHalvardSlot), halvards);
    EXPECT_EQ(s_rec_have[kHalvardSlot], 1);
}

TEST_F(HeroRecords, AVersionThreeFileWithNoEntryIsValidAndEmpty) {
    plant_file(records(), mkh3_file({}));
    // Old state for the load to clear: a valid file resets slots 0 to 6 even when it names none of
    // them.
    s_rec_have[2] = 1;
    s_recs[2][5] = 9;
    rec_load_file();
    EXPECT_EQ(s_rec_readonly, 0);
    for (int s = 0; s < kSavedSkins; s++) EXPECT_EQ(s_rec_have[s], 0) << s;
    EXPECT_EQ(s_recs[2][5], 0);
}

TEST_F(HeroRecords, AValidFileFillsSkinsZeroToSixByKeyAndSkipsOtherKeys) {
    // Sylvar is a known skin but not one of the seven saved, so his entry is skipped without
    // making the file invalid. Mervald is missing and ends with flag 0.
    std::vector<HeroRecordEntry> entries = {{"grosk", 1, hero_record_bytes(3)},
                                            {"sylvar", 1, hero_record_bytes(15)},
                                            {"tavrin", 0, hero_record_bytes(0)}};
    plant_file(records(), mkh3_file(entries));
    s_rec_have[16] = 1;  // slot of skin 15: the file never gives it
    s_recs[16][0] = 0x77;
    rec_load_file();
    EXPECT_EQ(s_rec_readonly, 0);
    EXPECT_EQ(s_rec_have[3], 1);
    EXPECT_EQ(slot(3), as_bytes(hero_record_bytes(3)));
    EXPECT_EQ(s_rec_have[0], 0);
    EXPECT_EQ(slot(0), as_bytes(hero_record_bytes(0))) << "a record without its flag is loaded too";
    EXPECT_EQ(s_rec_have[1], 0);
    EXPECT_EQ(s_recs[16][0], 0x77);
    EXPECT_EQ(s_rec_have[kHalvardSlot], 0);
}

TEST_F(HeroRecords, AnInvalidFileIsReportedOnceLoadedNotAtAllAndNeverOverwritten) {
    std::vector<HeroRecordEntry> dup = seven_entries();
    // Entry 1 is already mervald, which makes entry 4 the duplicate.
    dup[4].key = "mervald";
    std::vector<HeroRecordEntry> flag2 = seven_entries();
    flag2[3].have = 2;
    std::vector<HeroRecordEntry> empty = seven_entries();
    empty[1].key = "";
    std::vector<HeroRecordEntry> long_key = seven_entries();
    long_key[0].key = std::string(32, 'k');  // no NUL within its 32 bytes
    // The size must fit the form exactly. A legacy file has 4 + (n + 1) * (4 + 1059) bytes, 5319
    // for MKH1 and 8508 for MKH2, so the MKH2 magic on the smaller body is refused. The short head
    // passes its length 7 because the literal contains NUL bytes, where a plain string would end.
    const struct {
        const char* name;
        std::string file;
    } cases[] = {
        {"a duplicate key", mkh3_file(dup)},
        {"a have flag of 2", mkh3_file(flag2)},
        {"an empty key", mkh3_file(empty)},
        {"a key without its NUL", mkh3_file(long_key)},
        {"one byte short", mkh3_file(seven_entries()).substr(0, kSevenSkinsFile - 1)},
        {"one byte long", mkh3_file(seven_entries()) + "x"},
        {"a count it does not hold", mkh3_file(seven_entries(), 8)},
        {"65 entries", mkh3_file(std::vector<HeroRecordEntry>(65, {"x", 0, ""}))},
        {"another record size", mkh3_file(seven_entries(), -1, 1058)},
        {"a head cut short", std::string("MKH3\0\0\0", 7)},
        {"three bytes", "MKH"},
        {"another magic", "MKH4" + mkh3_file(seven_entries()).substr(4)},
        {"MKH2 of the MKH1 size", "MKH2" + legacy_file(4).substr(4)},
        {"MKH2 with a flag of 2", legacy_file(7, {1, 1, 2})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heroes_reset_for_tests();
        std::filesystem::remove(legacy());
        plant_file(records(), c.file);
        // Marks that a partial load would disturb: flag 1 and first byte 0x40 + s. Halvard's slot
        // has flag 0, as his record is still in guest memory at this point.
        for (int s = 0; s < kHeroRows; s++) s_rec_have[s] = s == kHalvardSlot ? 0 : 1, s_recs[s][0] = 0x40 + s;
        LogLines log;
        rec_load_file();
        rec_switch(4);
        EXPECT_EQ(s_rec_readonly, 1);
        const std::string text = log.text();
        // The load and the switch after it must produce one report between them.
        EXPECT_EQ(count_of(text, "[HEROES] sidecar invalido: se conserva y no se sobrescribe: "), 1u);
        EXPECT_NE(text.find(program.string() + "/heroes/records_v3.dat"), std::string::npos);
        for (int s = 0; s < kSavedSkins; s++) {
            if (s == 4) continue;  // switched to: his record is in guest memory
            EXPECT_EQ(s_recs[s][0], 0x40 + s) << s;
            EXPECT_EQ(s_rec_have[s], 1) << s;
        }
        EXPECT_EQ(read_all(records()), c.file) << "kept as it was";
        // A plain assignment ends skin 4's ownership without copying a record or touching a file
        // before the next case.
        s_rec_owner = -1;
    }
}

TEST_F(HeroRecords, AFileThatCannotBeReadIsKeptAndNeverWritten) {
    std::filesystem::create_directories(records());  // exists, but no file opens there
    rec_switch(1);
    // An unreadable file counts as invalid, not as missing; for a missing one this switch would
    // have written a new file.
    EXPECT_EQ(s_rec_readonly, 1);
    EXPECT_TRUE(std::filesystem::is_directory(records()));
}

TEST_F(HeroRecords, ALegacyFileLoadsItsEntriesByTheOldKeyListAndTheNextSaveIsVersionThree) {
    // The first pass puts the legacy bytes under the new file name, the second under the old name
    // with no new file beside it. Both must load alike.
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "records.dat" : "records_v3.dat");
        heroes_reset_for_tests();
        std::filesystem::remove_all(program / "heroes");
        // Flag 1 is 0, so skin 1's bytes are loaded but s_rec_have[1] stays 0. The size is 4 + 8 *
        // 4 + 8 * 1059 = 8508.
        const std::string file = legacy_file(7, {1, 0, 1, 1, 1, 1, 1, 0});
        ASSERT_EQ(file.size(), 8508u);
        plant_file(beside ? legacy() : records(), file);
        rec_load_file();
        EXPECT_EQ(s_rec_readonly, 0);
        for (int s = 0; s < kSavedSkins; s++) {
            EXPECT_EQ(slot(s), as_bytes(hero_record_bytes(static_cast<uint32_t>(s)))) << s;
            EXPECT_EQ(s_rec_have[s], s == 1 ? 0 : 1) << s;
        }
        EXPECT_EQ(s_rec_have[kHalvardSlot], 0) << "the eighth entry is ignored";
        rec_save_file();
        const std::string saved = read_all(records());
        ASSERT_EQ(saved.size(), kSevenSkinsFile);
        EXPECT_EQ(saved.substr(0, 4), "MKH3");
        // Entry 3's record, 36 bytes past the start of the entry because the key and the flag come
        // first.
        EXPECT_EQ(saved.substr(12 + 3 * 1095 + 36, 1059), hero_record_bytes(3));
        if (beside) { EXPECT_EQ(read_all(legacy()), file) << "the old file stays as it was"; }
    }
    // The four-hero form.
    heroes_reset_for_tests();
    std::filesystem::remove_all(program / "heroes");
    plant_file(records(), legacy_file(4));
    ASSERT_EQ(read_all(records()).size(), 5319u);
    rec_load_file();
    EXPECT_EQ(slot(3), as_bytes(hero_record_bytes(3)));
    // MKH1 carries five records for four entries, and the fifth must not end up as skin 4's.
    EXPECT_EQ(s_rec_have[4], 0);
}

TEST_F(HeroRecords, SwitchingAwayAndBackRestoresARecordByteForByte) {
    // Seeds 1, 50 and 90 stand for Halvard, skin 3 and skin 5. Each switch has to store guest
    // memory before loading over it: the bytes from 50 go to slot 3 on the switch to 5 and return
    // on the next switch to 3, and Halvard's from 1 return with -1.
    plant_guest_record(1);
    rec_switch(3);
    plant_guest_record(50);
    const std::vector<uint8_t> threes = guest_record();
    rec_switch(5);
    EXPECT_NE(guest_record(), threes);
    plant_guest_record(90);
    rec_switch(3);
    EXPECT_EQ(guest_record(), threes);
    rec_switch(-1);
    std::vector<uint8_t> halvards(kHeroRecordBytes);
    for (int j = 0; j < kHeroRecordBytes; j++) halvards[j] = static_cast<uint8_t>(1 + j * 7);
    EXPECT_EQ(guest_record(), halvards);
    EXPECT_EQ(s_rec_owner, -1);
}

TEST_F(HeroRecords, ASkinThatNeverPlayedGetsZerosButTheOutgoingWord) {
    plant_guest_record(3);
    const std::vector<uint8_t> before = guest_record();
    rec_switch(6);
    const std::vector<uint8_t> fresh = guest_record();
    for (int j = 0; j < kHeroRecordBytes; j++) {
        // Bytes 135 to 138 are the range at 0x4AB8CC, which a fresh skin inherits from the hero
        // before him. With seed 3, byte 135 is 3 + 945 = 948, low 8 bits 180, and stays so while
        // bytes 134 and 139 become 0.
        if (j >= 135 && j <= 138) EXPECT_EQ(fresh[j], before[j]) << j;
        else EXPECT_EQ(fresh[j], 0) << j;
    }
}

TEST_F(HeroRecords, UnlockedForTestingSwitchesInMemoryAndWritesNothing) {
    s_test_unlock = 1;
    plant_guest_record(1);
    rec_switch(2);
    plant_guest_record(2);
    rec_switch(-1);
    rec_switch(2);
    // The 2 is the seed planted while skin 2 owned the memory, so slots keep working when the file
    // does not.
    EXPECT_EQ(guest_record()[0], 2);
    EXPECT_FALSE(std::filesystem::exists(program / "heroes"));
}

TEST_F(HeroRecords, SkinsAboveSixLiveForTheProcessOnly) {
    plant_guest_record(1);
    rec_switch(9);
    plant_guest_record(77);
    rec_switch(-1);
    // Skin 9 lives in slot 10, one higher than his number, since slot 7 is Halvard's.
    EXPECT_EQ(s_rec_have[10], 1);
    rec_switch(9);
    EXPECT_EQ(guest_record()[0], 77) << "kept within the process";
    rec_switch(-1);
    // A new process: only the file's seven skins come back.
    heroes_reset_for_tests();
    select_state_reset();
    rec_load_file();
    EXPECT_EQ(s_rec_have[10], 0);
    EXPECT_EQ(s_rec_have[9], 0) << "skin 8 never played";
}

TEST_F(HeroRecords, AFailedSaveKeepsThePreviousFileAndSaysSo) {
    rec_switch(1);
    const std::string before = read_all(records());
    // Makes the step that moves the temporary file into place fail, so the previous file must
    // survive and the temporary one must be gone afterwards.
    plat_set_rename_hook([](const char*, const char*) { return false; });
    plant_guest_record(5);
    LogLines log;
    rec_switch(2);
    plat_set_rename_hook(nullptr);
    EXPECT_TRUE(log.has("[HEROES] progreso no guardado; se conserva el sidecar anterior\n"));
    EXPECT_EQ(read_all(records()), before);
    EXPECT_FALSE(std::filesystem::exists(program / "heroes" / "records_v3.dat.tmp"));
    // The block kept the new state: the next save writes it.
    rec_switch(-1);
    // This is the first record byte of entry 1, and 5 is the seed planted for skin 1 before the
    // failed save.
    EXPECT_EQ(read_all(records()).substr(12 + 1095 + 36, 1), std::string(1, '\x05'));
}

TEST_F(HeroRecords, AFolderInPlaceOfTheTemporaryFileFailsTheSave) {
    rec_switch(1);
    const std::string before = read_all(records());
    // A folder under the temporary name stops the save at opening, one step before the rename, so
    // the previous file is not reached.
    std::filesystem::create_directories(program / "heroes" / "records_v3.dat.tmp");
    LogLines log;
    rec_switch(2);
    EXPECT_TRUE(log.has("[HEROES] no se pudo abrir el temporal de progreso\n"));
    EXPECT_EQ(read_all(records()), before);
}

TEST_F(HeroRecords, TheTestSwitchMarksOnlyHeroFoursLevelBytes) {
    const struct {
        const char* value;
        int32_t written;  // level index written, -1 none
    } cases[] = {{"3", 3}, {"0", 0}, {"14", 14}, {"15", -1}, {"40", -1}, {"-1", -1}, {"x", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        set_switch("MK_TEST_GUESTBEAT", c.value);
        // Every case starts again with Halvard as owner and no stored records. Skin 0 then loads
        // zeros, and a 1 found afterwards can only come from the test switch.
        s_rec_owner = -1;
        std::memset(s_rec_have, 0, sizeof s_rec_have);
        vavodo_fill(kH4Levels - 64, 0, 256);
        rec_switch(0);
        // The window covers the 256 bytes cleared above, from 64 before the level bytes to 191
        // after, so a write for 15, 40 or -1 would be seen. Valid indexes are 0 to 14.
        for (int32_t n = -64; n < 192; n++)
            EXPECT_EQ(rd8(kH4Levels + static_cast<uint32_t>(n)), c.written >= 0 && n == c.written ? 1 : 0) << n;
    }
}

TEST_F(HeroRecords, TheRecordOfAHeroComesFromWhereHisBlockLivesNow) {
    // Blocks lie 840 bytes apart by hero number: for b = 4 the address is 0x4AB5FC + 3360 =
    // 0x4AC31C, which is kH4Block.
    for (uint32_t b = 1; b <= 4; b++)
        for (uint32_t j = 0; j < 840; j++) wr8(0x4AB5FC + 840 * b + j, static_cast<uint8_t>(b * 16 + j));
    // The query gives the first 740 of a block's 840 bytes. For Ithvane, hero 2, byte 739 is 32 +
    // 739 = 771, low 8 bits 3.
    unsigned char out[740];
    // A game hero's block from guest memory.
    ASSERT_EQ(mk_heroes_record_of("Ithvane", out), 1);
    EXPECT_EQ(out[0], 2 * 16);
    EXPECT_EQ(out[739], static_cast<uint8_t>(2 * 16 + 739));
    ASSERT_EQ(mk_heroes_record_of("halvard", out), 1);
    EXPECT_EQ(out[5], 4 * 16 + 5);
    // An extra hero without a record has none; with hero 4's memory his, it comes from there.
    EXPECT_EQ(mk_heroes_record_of("grosk", out), 0);
    rec_switch(3);
    // Written while grosk owns the memory and not yet in his slot, so reading it back proves the
    // query looks at guest memory for the current owner.
    wr8(kH4Block + 1, 0xAB);
    ASSERT_EQ(mk_heroes_record_of("grosk", out), 1);
    EXPECT_EQ(out[1], 0xAB);
    // Halvard's record is put aside in slot 7 meanwhile.
    ASSERT_EQ(mk_heroes_record_of("halvard", out), 1);
    EXPECT_EQ(out[5], 4 * 16 + 5);
    // Back to Halvard: grosk's from his slot.
    rec_switch(-1);
    ASSERT_EQ(mk_heroes_record_of("grosk", out), 1);
    EXPECT_EQ(out[1], 0xAB);
    for (const char* none : {"custom", "nobody", static_cast<const char*>(nullptr)})
        EXPECT_EQ(mk_heroes_record_of(none, out), 0) << (none ? none : "null");
}

TEST_F(HeroRecords, AnUpgradeIsOwnedByWhoeverHoldsItNow) {
    // Upgrades are 80 bytes per hero number. With 4 in place of 2 the address becomes 0x4AC6F0,
    // kH4Upgrades.
    wr8(0x4AC5B0 + 80 * 2 + 7, 1);  // Ithvane owns upgrade 7
    EXPECT_EQ(mk_heroes_upg_of("ithvane", 7), 1);
    EXPECT_EQ(mk_heroes_upg_of("ithvane", 8), 0);
    EXPECT_EQ(mk_heroes_upg_of("ithvane", 79), 0);
    // Indexes run from 0 to 79. An index past the end, or a name such as custom or nobody, gives
    // -1, while a known hero without a record gives 0.
    EXPECT_EQ(mk_heroes_upg_of("ithvane", 80), -1);
    EXPECT_EQ(mk_heroes_upg_of("custom", 1), -1);
    EXPECT_EQ(mk_heroes_upg_of("nobody", 1), -1);
    EXPECT_EQ(mk_heroes_upg_of(nullptr, 1), -1);
    EXPECT_EQ(mk_heroes_upg_of("orc", 3), 0) << "no record";
    wr8(kH4Upgrades + 3, 1);  // Halvard's own
    rec_switch(12);
    EXPECT_EQ(mk_heroes_upg_of("orc", 3), 0) << "his fresh record";
    // Set while orc is the owner, so upgrade 4 is his and upgrade 3 stays Halvard's. The checks
    // before and after the switch back show that neither reaches the other's record.
    wr8(kH4Upgrades + 4, 1);
    EXPECT_EQ(mk_heroes_upg_of("orc", 4), 1) << "hero 4's memory is his";
    EXPECT_EQ(mk_heroes_upg_of("halvard", 3), 1) << "Halvard's from slot 7";
    EXPECT_EQ(mk_heroes_upg_of("halvard", 4), 0);
    rec_switch(-1);
    EXPECT_EQ(mk_heroes_upg_of("orc", 4), 1) << "from his slot";
    EXPECT_EQ(mk_heroes_upg_of("halvard", 3), 1);
    EXPECT_EQ(mk_heroes_h4_guest_rec(), 0);
    rec_switch(12);
    EXPECT_EQ(mk_heroes_h4_guest_rec(), 1);
}

TEST_F(HeroRecords, TheVersusCopyUndoesEverythingAMatchDidAndHoldsTheFile) {
    rec_switch(1);
    const std::string file = read_all(records());
    const std::vector<uint8_t> ones = slot(1);
    mk_heroes_vs_keep(1);
    // The switch to 2 stores these bytes in slot 1. If the second take below replaced the copy,
    // the release would bring them back and the comparison with ones would fail.
    plant_guest_record(33);
    rec_switch(2);
    rec_switch(1);
    EXPECT_EQ(read_all(records()), file) << "nothing written while the copy is held";
    mk_heroes_vs_keep(1);  // a second take changes nothing
    mk_heroes_vs_keep(0);
    EXPECT_EQ(s_rec_owner, 1);
    EXPECT_EQ(slot(1), ones);
    // Skin 2 got his first record during the match, so the release must take back his flag too,
    // not just restore old bytes.
    EXPECT_EQ(s_rec_have[2], 0);
    mk_heroes_vs_keep(0);  // none held: nothing
    EXPECT_EQ(s_rec_owner, 1);
}

TEST_F(HeroRecords, TheUpgradeShopLendsHeroFoursScreenAndKeepsWhatWasBought) {
    set_heroes(1);
    plant_guest_record(1);
    const std::vector<uint8_t> halvards = guest_record();
    // The player is hero 1 and hero 4 has no guest, so hero 4's memory is free to lend.
    wr8(kHeroByte, 1);
    s_guest = -1;
    EXPECT_EQ(mk_heroes_shop_skin_ok("mervald"), 1);
    EXPECT_EQ(mk_heroes_shop_skin_ok("corvath"), 0) << "not one of the seven";
    EXPECT_EQ(mk_heroes_shop_skin_ok(nullptr), 0);
    LogLines log;
    ASSERT_EQ(mk_heroes_shop_begin("mervald"), 1);
    EXPECT_EQ(s_guest, 1);
    EXPECT_EQ(s_shop_g, 1);
    EXPECT_EQ(mk_heroes_shop_begin("pellin"), 0) << "a shop is running";
    std::vector<uint8_t> fresh = guest_record();
    EXPECT_EQ(fresh[0], 0);
    // Mervald has no record yet, so he starts from zeros, except for the four bytes from 135 that
    // a fresh skin inherits.
    EXPECT_EQ(fresh[135], halvards[135]);
    // Upgrade 9 is record byte 979 + 9 = 988. Ending the shop must store it in slot 1 and in entry
    // 1 of the file before Halvard's record returns to guest memory.
    wr8(kH4Upgrades + 9, 1);  // bought
    mk_heroes_shop_end();
    EXPECT_EQ(guest_record(), halvards);
    EXPECT_EQ(s_guest, -1);
    EXPECT_EQ(s_shop_g, -1);
    EXPECT_EQ(s_rec_have[1], 1);
    EXPECT_EQ(s_recs[1][979 + 9], 1);
    EXPECT_EQ(read_all(records()).substr(12 + 1095 + 36 + 979 + 9, 1), std::string(1, '\x01'));
    const std::string text = log.text();
    EXPECT_NE(text.find("[HEROES] co-op upgrades: hero 4 is mervald for his screen\n"), std::string::npos);
    EXPECT_NE(text.find("[HEROES] co-op upgrades: mervald's kept, hero 4 back\n"), std::string::npos);
    mk_heroes_shop_end();  // none running: nothing
    EXPECT_EQ(s_guest, -1);
}

TEST_F(HeroRecords, TheShopRefusesHeroFoursOwnGuestAndEverythingWhenOff) {
    set_heroes(1);
    // With hero byte 4 and guest 2 the player himself is pellin, so his record is already in use.
    // Once the player is hero 3, the same skin is accepted.
    wr8(kHeroByte, 4);
    s_guest = 2;
    EXPECT_EQ(mk_heroes_shop_skin_ok("pellin"), 0);
    EXPECT_EQ(mk_heroes_shop_begin("pellin"), 0);
    wr8(kHeroByte, 3);
    EXPECT_EQ(mk_heroes_shop_skin_ok("pellin"), 1);
    EXPECT_EQ(mk_heroes_shop_begin(nullptr), 0);
    // Ithvane is a playable hero and not one of the seven saved skins, so the shop does not start
    // for him.
    EXPECT_EQ(mk_heroes_shop_begin("ithvane"), 0);
}

TEST_F(HeroRecords, ALevelAGuestWinsIsMarkedForTheFirstHeroToo) {
    set_heroes(1);
    s_guest = 2;
    const struct {
        const char* name;
        uint32_t level;
        int won, hero;
        bool marked;
    } cases[] = {{"won", 5, 1, 4, true},     {"lost", 5, 0, 4, false},      {"level 1", 1, 1, 4, false},
                 {"level 2", 2, 1, 4, true}, {"level 15", 15, 1, 4, true},  {"level 16", 16, 1, 4, false},
                 {"hero 3", 5, 1, 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vavodo_fill(0x4AB69E, 0, 0x50);
        wr8(kHeroByte, static_cast<uint8_t>(c.hero));
        // Hero 4 gets every level byte, so only the level, the win and the hero decide the mark.
        // Levels count from 1: level l is at 0x4AB6CA + l for hero 4 and at 0x4AB69D + l for the
        // first hero. The cases at 1, 2, 15 and 16 fix both ends of the range.
        for (uint32_t l = 0; l <= 16; l++) wr8(0x4AB6CA + l, 1);
        EXPECT_EQ(mk_heroes_result(c.level, c.won), 0);
        for (uint32_t l = 1; l <= 16; l++)
            EXPECT_EQ(rd8(0x4AB69D + l), l == c.level && c.marked ? 1 : 0) << l;
    }
    // Level 14 also marks the final byte.
    vavodo_fill(0x4AB69E, 0, 0x30);
    wr8(kHeroByte, 4);
    // Level 14 involves two bytes, each judged alone. Hero 4's own byte for 14 is 0, so the first
    // hero's stays 0; the one at 0x4AB6D7, position 13, is 1, so 0x4AB6AA, the same position in
    // the first hero's list, is marked.
    wr8(0x4AB6CA + 14, 0);
    wr8(0x4AB6D7, 1);
    mk_heroes_result(14, 1);
    EXPECT_EQ(rd8(0x4AB69D + 14), 0);
    EXPECT_EQ(rd8(0x4AB6AA), 1);
    // No guest, or every hero unlocked for testing: nothing.
    vavodo_fill(0x4AB69E, 0, 0x30);
    s_guest = -1;
    mk_heroes_result(5, 1);
    s_guest = 2;
    s_test_unlock = 1;
    mk_heroes_result(5, 1);
    EXPECT_EQ(rd8(0x4AB69D + 5), 0);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
