// The closing phases' diagnostic logs and dump files: their periods, caps,
// lines and file contents, and objects that are not there read as nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_test.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;
namespace fs = std::filesystem;

// Calls the diagnostic functions one by one over planted guest memory and compares the whole log
// text or file they produce. The fixture plants both players and starts player 2's play time;
// helpers enter further characters and weapons in the co-op lists the logs read. A test sets the
// switch, moves the clock by hand through now(), and captures the lines with a LogLines object
// that lives around the call. Periods, caps and file numbers are state kept between calls, so the
// order of the calls and the clock steps between them are part of each test.
constexpr uint32_t kState = 0x408, kOwner = 0x11C, kMachine = 0x3F8, kFlags = 0x110;

class CoopClosingLogs : public CoopTest {
protected:
    // Player 2 stands 2 units east of player 1, which the expected distances below build on.
    // coop_p2_t0 marks the take-over; the play times in the logs count from it, so it must be set
    // after the take-over and before a test moves the clock.
    void SetUp() override {
        CoopTest::SetUp();
        p1 = plant_character(10.0f, 20.0f, 1);
        p2 = plant_character(12.0f, 20.0f, 1);
        wr32(kPlayer, p1);
        coop_first_char = p1;
        take_by_hand(0, p2);
        coop_p2_t0 = static_cast<uint32_t>(now());
    }
    // A character noted for co-op.
    uint32_t noted(float x, float y, uint32_t role, const char* name = nullptr) {
        const uint32_t c = plant_character(x, y, role);
        if (name) name_object(c, name);
        coop_chars[coop_nchars++] = c;
        return c;
    }
    // A weapon object of the level, owned by `owner`.
    uint32_t world_object(uint32_t owner, const char* name = nullptr) {
        const uint32_t o = guest_ram(0x800);
        wr32(o, kWeaponClass);
        wr32(o + kOwner, owner);
        if (name) name_object(o, name);
        coop_wobjs[coop_nwobjs++] = o;
        return o;
    }
    // Copies the letters without their terminator. The end of the name is the zero that follows in
    // the fresh 64-byte block, so a name may have 63 characters at most.
    void name_object(uint32_t object, const char* name) {
        const uint32_t text = guest_ram(64);
        for (uint32_t i = 0; name[i]; i++) wr8(text + i, static_cast<uint8_t>(name[i]));
        wr32(object + 0x18, text);
    }
    // Guest bytes filled with a pattern of their own.
    static void pattern(uint32_t at, uint32_t bytes, uint8_t seed) {
        // The value wraps at 256. As 7 is odd, all 256 byte values come up before the pattern
        // repeats, and two patterns with different seeds differ at every position, so swapped
        // blocks show.
        for (uint32_t i = 0; i < bytes; i++) wr8(at + i, static_cast<uint8_t>(seed + i * 7));
    }
    static std::string guest_bytes(uint32_t at, uint32_t bytes) {
        std::string out(bytes, '\0');
        for (uint32_t i = 0; i < bytes; i++) out[i] = static_cast<char>(rd8(at + i));
        return out;
    }
    static std::string zeros(uint32_t bytes) { return std::string(bytes, '\0'); }
    // After a first run of `log`: nothing `apart` ms later, `lines` lines
    // holding `piece` 1 ms after that.
    static void expect_period(void (*log)(), uint32_t apart, const std::string& piece, size_t lines) {
        // The steps add up: the first lands exactly on `apart`, the second 1 ms past it. With 500
        // a log must be silent at 500 ms and write at 501. The second round is known by its step
        // of 1, so `apart` itself may not be 1.
        for (const uint32_t step : {apart, 1u}) {
            now() += step;
            LogLines next;
            log();
            EXPECT_EQ(count_of(next.text(), piece), step == 1 ? lines : 0u) << "at " << step;
        }
    }
    uint32_t p1 = 0, p2 = 0;
};

// --- the dump files ----------------------------------------------------------------------

TEST_F(CoopClosingLogs, PlayerOnesWeaponDumpHoldsItsBlocksInOrder) {
    TempDir folder;
    set_switch("MK_COOP_P1WDUMP", folder.path().string().c_str());
    const uint32_t other = plant_character(0, 0, 3);
    // Entered ahead of player 1's weapons, so it would take the first block if the owner were not
    // looked at.
    world_object(other, "notHis");
    std::vector<uint32_t> his;
    // One weapon more than the dump has room for: the expected text takes only the first six, so
    // the seventh must leave no block and no line.
    for (int k = 0; k < 7; k++) {
        his.push_back(world_object(p1));
        pattern(his[k], 768, static_cast<uint8_t>(0x10 + k));
        // The pattern has just run over these two words. The owner must be player 1 again for the
        // weapon to be chosen, and a zero name word gives '?' in the log instead of pattern bytes
        // taken for an address.
        wr32(his[k] + kOwner, p1);
        wr32(his[k] + 0x18, 0);
    }
    name_object(his[0], "axeObj");
    const uint32_t machine = guest_ram(0x2000);
    pattern(machine, 0x2000, 0x55);
    wr32(p1 + kMachine, machine);
    pattern(0x0043A800, 6144, 0x21);
    pattern(0x001B0800, 3072, 0x42);
    // Different state words make the two character blocks differ, so that an exchange of the
    // players would be noticed.
    wr32(p1 + kState, 0xA1);
    wr32(p2 + kState, 0xB2);
    now() += 1234;
    LogLines log;
    coop_p1w_dump();
    std::string expected;
    for (int k = 0; k < 6; k++) expected += guest_bytes(his[k], 768);
    // The machine comes twice: its first 1024 bytes here, and all 8192 at the very end.
    expected += guest_bytes(machine, 1024) + guest_bytes(p1, 2048) + guest_bytes(p2, 2048);
    expected += guest_bytes(0x0043A800, 6144) + guest_bytes(0x001B0800, 3072) + guest_bytes(machine, 8192);
    const std::string file = read_all(folder.path() / "w000.bin");
    // Six weapons of 768 make 4608, the machine's start and the two players bring that to 9728,
    // and the blocks of 6144, 3072 and 8192 to 27136.
    ASSERT_EQ(file.size(), 27136u);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both binary strings when they
    // differ.
    EXPECT_TRUE(file == expected);
    std::string lines;
    for (int k = 0; k < 6; k++)
        lines += "[P1WDUMP] slot " + std::to_string(k) + ": " + hex_word(his[k]) + " '" +
                 (k == 0 ? "axeObj" : "?") + "'\n";
    lines += "[P1WDUMP] w000 at 1234 ms: player 2 not aiming\n";
    EXPECT_EQ(log.text(), lines);
}

TEST_F(CoopClosingLogs, WeaponDumpsComeAtMostEveryQuarterSecondUpToThreeHundred) {
    TempDir folder;
    set_switch("MK_COOP_P1WDUMP", folder.path().string().c_str());
    coop_p2aim_on = 1;
    {
        LogLines log;
        coop_p1w_dump();
        // No weapon of player 1: six zero blocks and no slot lines.
        EXPECT_EQ(log.text(), "[P1WDUMP] w000 at 0 ms: player 2 aiming\n");
    }
    const std::string first = read_all(folder.path() / "w000.bin");
    ASSERT_EQ(first.size(), 27136u);
    // Blocks keep their places when there is no weapon to fill them, so player 1 still begins at 6
    // * 768 + 1024 = 5632.
    EXPECT_TRUE(first.substr(0, 6 * 768) == zeros(6 * 768));
    EXPECT_TRUE(first.substr(6 * 768 + 1024, 2048) == guest_bytes(p1, 2048));
    // A dump is due again at exactly 250 ms: 249 gives nothing, and 1 ms more gives w001.
    now() += 249;
    coop_p1w_dump();
    EXPECT_FALSE(fs::exists(folder.path() / "w001.bin"));
    now() += 1;
    coop_p1w_dump();
    EXPECT_EQ(fs::file_size(folder.path() / "w001.bin"), 27136u);
    // Carries on to a 310th call. Numbers run from 0, so three hundred files end at w299.
    for (int n = 2; n < 310; n++) {
        now() += 250;
        coop_p1w_dump();
    }
    EXPECT_TRUE(fs::exists(folder.path() / "w299.bin"));
    EXPECT_FALSE(fs::exists(folder.path() / "w300.bin"));
}

TEST_F(CoopClosingLogs, WeaponDumpObjectsThatAreNotThereAreZeros) {
    TempDir folder;
    set_switch("MK_COOP_P1WDUMP", folder.path().string().c_str());
    coop_wobjs[coop_nwobjs++] = 0x05000000;  // past guest RAM: not mapped
    // The weapon that is not mapped comes first in the list and takes no block, so this one fills
    // block 0.
    world_object(p1);
    wr32(p1 + kMachine, 0x7FFF0000);  // among the objects' addresses, not mapped
    LogLines log;
    coop_p1w_dump();
    const std::string file = read_all(folder.path() / "w000.bin");
    ASSERT_EQ(file.size(), 27136u);
    // From byte 768 to 5632: the five unused weapon blocks and the short machine block after them.
    EXPECT_TRUE(file.substr(768, 5 * 768 + 1024) == zeros(5 * 768 + 1024));
    EXPECT_TRUE(file.substr(27136 - 8192) == zeros(8192));
    EXPECT_EQ(count_of(log.text(), "[P1WDUMP] slot "), 1u);
}

// Files in `folder` whose name begins with `first`.
int files_beginning(const fs::path& folder, char first) {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.path().filename().string()[0] == first;
    return n;
}

// The two dumps share their conditions but for the twin: without one, the weapon dump is still
// written and player 1's dump is not.
TEST_F(CoopClosingLogs, DumpsNeedTheirSwitchTheTakeOverAndPlayerOne) {
    TempDir folder;
    const struct {
        const char* what;
        bool switch_on;
        bool taken;
        uint32_t first_char;  // 1: player 1's character
        bool twin;
        bool wdump, dump;
    } cases[] = {
        {"all there", true, true, 1, true, true, true},
        {"no switch", false, true, 1, true, false, false},
        {"before the take-over", true, false, 1, true, false, false},
        {"no character of player 1", true, true, 0, true, false, false},
        {"player 1 below the objects", true, true, 0xFFFF, true, false, false},
        {"no twin", true, true, 1, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case lets the files be counted from zero. They are counted by
        // first letter because the number in the name runs on from case to case.
        TempDir here;
        const std::string path = here.path().string();
        set_switch("MK_COOP_P1WDUMP", c.switch_on ? path.c_str() : nullptr);
        set_switch("MK_COOP_P1DUMP", c.switch_on ? path.c_str() : nullptr);
        const uint32_t t0 = coop_p2_t0;
        coop_p2_t0 = c.taken ? t0 : 0;
        coop_first_char = c.first_char == 1 ? p1 : c.first_char;
        coop_twin = c.twin ? p2 : 0;
        coop_p1w_dump();
        coop_p1_dump();
        EXPECT_EQ(files_beginning(here.path(), 'w'), c.wdump ? 1 : 0);
        EXPECT_EQ(files_beginning(here.path(), 'd'), c.dump ? 1 : 0);
        coop_p2_t0 = t0;
        coop_twin = p2;
        coop_first_char = p1;
        // Longer than the 250 ms between dumps, so that a case which expects no file cannot pass
        // just because the previous dump was too recent.
        now() += 1000;
    }
}

// Windows holds a path to 259 characters: there the folders of 270 or more
// cannot be read back as they can here (a file cannot be written in them,
// which the dumps count all the same).
#if defined(_WIN32)
constexpr bool kLongPathsHoldFiles = false;
#else
constexpr bool kLongPathsHoldFiles = true;
#endif

// The folder's path padded to `length` characters with folders of its own.
std::string folder_of_length(const fs::path& base, size_t length) {
    std::string path = base.string();
    while (path.size() < length) {
        // One character goes to the slash, and 200 keeps each name below the usual limit of 255.
        // From a base of 60 to a length of 280, the first part has 200 and gives 261, and the
        // second has 18 and gives 280. With a single character left the part would be 0.
        const size_t part = std::min<size_t>(length - path.size() - 1, 200);
        if (part == 0) {
            path += "x";  // a name may not be empty: the last folder grows by one
            break;
        }
        path += "/" + std::string(part, 'f');
    }
    // A base already longer than `length` comes back as it is, so the callers check the size
    // themselves.
    fs::create_directories(path);
    return path;
}

TEST_F(CoopClosingLogs, AWeaponDumpFolderOf280CharactersWritesNothing) {
    TempDir folder;
    for (const size_t length : {280u, 279u}) {  // the one that writes nothing first: it counts no file
        SCOPED_TRACE(length);
        // Keeps the period out of the way: both lengths are tried with a dump due.
        now() += 250;
        const std::string path = folder_of_length(folder.path() / std::to_string(length), length);
        ASSERT_EQ(path.size(), length);
        set_switch("MK_COOP_P1WDUMP", path.c_str());
        LogLines log;
        coop_p1w_dump();
        // The file of the 279 folder is w000 although it is the second try, which shows that the
        // refused folder used up no number.
        EXPECT_EQ(fs::exists(fs::path(path) / "w000.bin"), length == 279 && kLongPathsHoldFiles);
        // The line comes whether or not the file could be opened, so this holds on Windows too.
        EXPECT_EQ(log.text().empty(), length == 280);
    }
}

TEST_F(CoopClosingLogs, PlayerOnesDumpHoldsTheRangedPair) {
    TempDir folder;
    set_switch("MK_COOP_P1DUMP", folder.path().string().c_str());
    const uint32_t ranged = guest_ram(0x400), copy = guest_ram(0x400), machine = guest_ram(0x400);
    pattern(ranged, 0x400, 0x31);
    pattern(copy, 0x400, 0x62);
    pattern(machine, 0x400, 0x93);
    // The pair counts only once coop_rng_n covers it; with the count at 0 the same two entries are
    // passed over further down.
    coop_rng_orig[0] = ranged;
    coop_rng_copy[0] = copy;
    coop_rng_n = 1;
    wr32(p1 + kMachine, machine);
    pattern(0x0043B000, 1024, 0x14);
    pattern(0x001B0B00, 768, 0x28);
    coop_p1pad_ry = -7;
    coop_p1pad_lt = 200;
    now() += 77;
    LogLines log;
    coop_p1_dump();
    const std::string file = read_all(folder.path() / "d000.bin");
    const std::string expected = guest_bytes(p1, 2048) + guest_bytes(p2, 2048) + guest_bytes(0x0043B000, 1024) +
                                 guest_bytes(0x001B0B00, 768) + guest_bytes(ranged, 1024) + guest_bytes(copy, 1024) +
                                 guest_bytes(machine, 1024);
    // The players, 1024 and 768 make 5888, where the ranged weapon begins. Its copy follows at
    // 6912 and the machine at 7936, which ends the file at 8960.
    ASSERT_EQ(file.size(), 8960u);
    EXPECT_TRUE(file == expected);
    EXPECT_EQ(log.text(), "[P1DUMP] also: player 1's ranged weapon " + hex_word(ranged) + ", player 2's copy " +
                              hex_word(copy) + ", the shared anim machine " + hex_word(machine) +
                              "\n[P1DUMP] d000 at 77 ms of play: player 1's pad RY -7 LT 200\n");
    // Without a ranged pair (or with a pair that is not there) those blocks are zeros.
    coop_rng_n = 0;
    now() += 250;
    coop_p1_dump();
    coop_rng_n = 1;
    // The weapon lies below the lowest object address and the copy is not mapped, so each of the
    // two fails in its own way.
    coop_rng_orig[0] = 0xFFFF;
    coop_rng_copy[0] = 0x05000000;
    now() += 250;
    coop_p1_dump();
    for (const char* name : {"d001.bin", "d002.bin"}) {
        SCOPED_TRACE(name);
        const std::string next = read_all(folder.path() / name);
        ASSERT_EQ(next.size(), 8960u);
        // Both ranged blocks are zeros but still take their 2048 bytes, so the machine stays at
        // 7936.
        EXPECT_TRUE(next.substr(5888, 2048) == zeros(2048));
        EXPECT_TRUE(next.substr(7936) == guest_bytes(machine, 1024));
    }
}

TEST_F(CoopClosingLogs, PlayerOnesDumpsStopAtTwoHundredAndCountFilesThatCouldNotBeWritten) {
    TempDir folder;
    set_switch("MK_COOP_P1DUMP", (folder.path() / "missing").string().c_str());
    // The folder does not exist, so nothing can be written, yet number 0 is used up. The 200
    // numbers then give 199 files, d001 to d199.
    coop_p1_dump();
    set_switch("MK_COOP_P1DUMP", folder.path().string().c_str());
    for (int n = 1; n < 210; n++) {
        now() += 250;
        coop_p1_dump();
    }
    EXPECT_FALSE(fs::exists(folder.path() / "d000.bin"));
    EXPECT_TRUE(fs::exists(folder.path() / "d001.bin"));
    EXPECT_TRUE(fs::exists(folder.path() / "d199.bin"));
    EXPECT_FALSE(fs::exists(folder.path() / "d200.bin"));
}

// The program's folder for the duration of a test.
class InFolder {
public:
    // The old folder is read in the initializer, before the body changes it. The current folder
    // belongs to the whole process, so the destructor has to put it back for the tests that
    // follow.
    explicit InFolder(const fs::path& to) : back_(fs::current_path()) { fs::current_path(to); }
    ~InFolder() { fs::current_path(back_); }

private:
    fs::path back_;
};

TEST_F(CoopClosingLogs, APlayerOneDumpFolderOf281CharactersIsTheProgramsFolder) {
    TempDir folder, program;
    // Declared after the two temporary folders and so destroyed before them: the program has left
    // its folder by the time that one's TempDir ends.
    InFolder in(program.path());
    const std::string kept = folder_of_length(folder.path() / "a", 280);
    const std::string replaced = folder_of_length(folder.path() / "b", 281);
    ASSERT_EQ(kept.size(), 280u);
    ASSERT_EQ(replaced.size(), 281u);
    set_switch("MK_COOP_P1DUMP", kept.c_str());
    coop_p1_dump();
    now() += 250;
    set_switch("MK_COOP_P1DUMP", replaced.c_str());
    // Unlike the weapon dump, which gives up on a folder that is too long, this one writes to the
    // current folder instead. The file is d001, because the dump before it took number 0.
    coop_p1_dump();
    if (kLongPathsHoldFiles) {
        EXPECT_EQ(fs::file_size(fs::path(kept) / "d000.bin"), 8960u);
        EXPECT_EQ(files_beginning(replaced, 'd'), 0);
    }
    EXPECT_EQ(fs::file_size(program.path() / "d001.bin"), 8960u);
}

// --- the logs of characters near the players ---------------------------------------------

TEST_F(CoopClosingLogs, EachExtraPlayerWritesTheNearListsOnceAPeriod) {
    set_switch("MK_COOP_NEARLOG", "1");
    const uint32_t p3 = plant_character(14.0f, 20.0f, 1);
    take_by_hand(1, p3);
    noted(10.0f, 27.0f, 3, "Grunt");  // 7 units north of player 1
    // The take-over time belongs to the slot, so player 3 needs his own; slot 0 is made live again
    // afterwards.
    coop_slot_set(1);
    coop_p2_t0 = static_cast<uint32_t>(now());
    coop_slot_set(0);
    const auto run_both = [] {
        LogLines log;
        for (int slot = 0; slot < 2; slot++) {
            coop_slot_set(slot);
            coop_near_log();
        }
        coop_slot_set(0);
        // Returns a copy, since the capture object ends with the lambda.
        return std::string(log.text());
    };
    const std::string first = run_both();
    EXPECT_EQ(count_of(first, " near player 1 at 10.0 20.0 0.0 (1 characters listed)"), 2u);
    EXPECT_EQ(count_of(first, "[NEARLOG] 'Grunt' d1 7.0 "), 2u);
    now() += 999;
    EXPECT_EQ(run_both(), "");
    now() += 1;
    // At 1000 ms the list of enemies is due again and the wider list is not. Another 1001 ms
    // brings both.
    const std::string second = run_both();
    EXPECT_EQ(count_of(second, "[NEAR] "), 0u);
    EXPECT_EQ(count_of(second, "[NEARLOG] "), 2u);
    now() += 1001;
    const std::string third = run_both();
    EXPECT_EQ(count_of(third, " near player 1 at "), 2u);
    EXPECT_EQ(count_of(third, "[NEARLOG] "), 2u);
}

TEST_F(CoopClosingLogs, TheNearListShowsTwentyCharactersWithinFortyUnits) {
    set_switch("MK_COOP_NEARLOG", "1");
    // Noted first, so that it is among the twenty shown. At exactly 40 units it still counts, and
    // the 3 units of height set below do not: measured in space it would be 40.1 away.
    const uint32_t north = noted(10.0f, 60.0f, 3, "Edge");        // 40 units
    noted(10.0f, 60.01f, 3, "Past");                             // just past 40
    for (int k = 0; k < 21; k++) noted(11.0f, 20.0f, 2, "Ally");  // 1 unit east
    wr32(north + kState, 9);
    wr32(north + 0x300, 250);
    wr32(north + 0xF8, 0x40400000);  // z 3.0
    LogLines log;
    coop_near_log();
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[NEAR] " + hex_word(north) + " vt 001741C0 role 3 hp 100/250 d 40.0 bearing 90 dz 3.0 st 9 "
                                                           "'Edge'\n"),
              1u);
    EXPECT_EQ(count_of(text, "'Past'"), 0u);
    EXPECT_EQ(count_of(text, "'Ally'"), 19u);
    // 22 are near, Edge and the 21 allies, though only twenty are shown, so the count is not cut
    // with the list. The 23 listed include the one just past 40.
    EXPECT_EQ(count_of(text, "[NEAR] 22 near player 1 at 10.0 20.0 0.0 (23 characters listed): P1 "), 1u);
}

TEST_F(CoopClosingLogs, TheEnemyListTakesEnemiesWithinEightUnitsOfEitherPlayer) {
    set_switch("MK_COOP_NEARLOG", "1");
    // 2 units west and 8 north of player 2, so the distance from him is the root of 68, printed as
    // 8.2. Being near one player is enough.
    noted(10.0f, 28.0f, 3, "NearOne");   // 8 units from player 1
    noted(20.0f, 20.0f, 3, "NearTwo");   // 8 units from player 2
    noted(10.0f, 28.01f, 3, "FarOne");   // past both
    noted(11.0f, 20.0f, 2, "Friend");    // not an enemy
    const uint32_t prop = noted(11.0f, 20.0f, 3, "Prop");
    wr32(prop, kWeaponClass);  // not a hero-class character
    const uint32_t unnamed = noted(11.0f, 21.0f, 3);
    wr32(unnamed + 0x18, 0x87FF0000);  // a name word into the window that is not mapped
    coop_chars[coop_nchars++] = 0x05000000;  // a character that is not there
    LogLines log;
    coop_near_log();
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[NEARLOG] 'NearOne' d1 8.0 d2 8.2 hp 100 "), 1u);
    EXPECT_EQ(count_of(text, "[NEARLOG] 'NearTwo' d1 10.0 d2 8.0 hp 100 "), 1u);
    EXPECT_EQ(count_of(text, "[NEARLOG] '?' d1 1.4 d2 1.4 "), 1u);
    // Three lines in all: the far, friendly, wrong-class and unmapped entries add none, and the
    // unreadable name shows as '?' without losing its line.
    EXPECT_EQ(count_of(text, "[NEARLOG] "), 3u);
}

// --- the counters and the comparison that always run -------------------------------------

TEST_F(CoopClosingLogs, SwingCountsCoverOnlyTheFramesSinceThePreviousLine) {
    const uint32_t mine = guest_ram(0x600), copy = guest_ram(0x600);
    coop_wpn_orig[0] = mine;
    coop_wpn_copy[0] = copy;
    coop_nwpn = 1;
    wr32(mine + kFlags, 0xFFFDFFFF | 0x20000);  // every bit, the live flag among them
    wr32(copy + kFlags, 0xFFFDFFFF);            // every bit but the live flag
    // Each field is set on one side only, so a counter that read the wrong weapon or the wrong
    // offset would show in the line.
    wr32(copy + 0x420, 1);
    wr32(mine + 0x578, 1);
    wr32(copy + 0x57C, 1);
    wr32(mine + 0x580, 1);
    LogLines log;
    for (int frame = 0; frame < 3; frame++) {
        coop_swing_count();
        now() += 1000;
    }
    // The third frame is 2000 ms after the first: not more than 2000.
    coop_swing_count();  // the fourth, 3000 ms on
    // From here both weapons have the field. The second line then reads 2 / 2, where totals
    // carried over from the first four frames would read 6 / 2.
    wr32(copy + 0x580, 1);
    // The period counts from the previous line, at 3000 ms. A gap of exactly 2000 is not enough;
    // the next millisecond is.
    now() += 2000;
    coop_swing_count();  // counted, not logged yet
    now() += 1;
    coop_swing_count();
    EXPECT_EQ(log.text(),
              "[COOPSWING] 4 frames: live flag 4 / 0, target 0 / 4, +578 4 / 0, +57C 0 / 4, +580 4 / 0 (player 1's / "
              "player 2's)\n"
              "[COOPSWING] 2 frames: live flag 2 / 0, target 0 / 2, +578 2 / 0, +57C 0 / 2, +580 2 / 2 (player 1's / "
              "player 2's)\n");
}

// The calls are 2001 ms apart, so it is the missing pair and not the period that keeps the log
// silent.
TEST_F(CoopClosingLogs, SwingCountsNeedAWeaponPair) {
    LogLines log;
    for (int frame = 0; frame < 3; frame++) {
        coop_swing_count();
        now() += 2001;
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(CoopClosingLogs, TheMidWalkDifferenceComesOnceAfterNineAndAHalfSeconds) {
    const uint32_t mine = guest_ram(0x600), copy = guest_ram(0x600);
    coop_wpn_orig[0] = mine;
    coop_wpn_copy[0] = copy;
    coop_nwpn = 1;
    // Both words point 0x100 into their own weapon. They differ as numbers but mean the same
    // place, so the comparison must leave them out, as it does the owner words at +44, where each
    // weapon names its own player.
    wr32(mine + 0x40, mine + 0x100);  // each weapon's pointer into itself
    wr32(copy + 0x40, copy + 0x100);
    wr32(mine + 0x44, p1);  // each one's owner
    wr32(copy + 0x44, p2);
    wr32(mine + 0x48, 5);
    wr32(copy + 0x48, 6);
    // The offsets are 0x100 and 0x104, so this pair does count as a difference.
    wr32(mine + 0x4C, mine + 0x100);  // a pointer into itself, but not at the copy's place
    wr32(copy + 0x4C, copy + 0x104);
    const uint32_t source = guest_ram(0x200), listener = guest_ram(0x10);
    wr32(listener, 0x00171234);
    wr32(mine + 0x578, source);
    // The source reports nine listeners, and the log lists only the first eight of them. Entries
    // are 8 bytes apart from +74.
    wr32(source + 0x174, 9);
    for (uint32_t i = 0; i < 9; i++) wr32(source + 0x74 + 8 * i, listener);
    now() += 9500;
    {
        LogLines log;
        coop_mid_walk_diff();
        EXPECT_EQ(log.text(), "");
    }
    now() += 1;
    LogLines log;
    coop_mid_walk_diff();
    const std::string text = log.text();
    // rfind with position 0 matches only at the very start, so this checks that the heading comes
    // first.
    EXPECT_EQ(text.rfind("[COOPDIFF] --- mid-walk diff at 9501 ms ---\n", 0), 0u);
    EXPECT_EQ(count_of(text, "[COOPWDIFF] weapon " + hex_word(mine) + " (player 1's) vs " + hex_word(copy) +
                                 " (player 2's copy)\n"),
              1u);
    EXPECT_EQ(count_of(text, "[COOPWSRC] player 1's source " + hex_word(source) + " listeners 9\n"), 1u);
    EXPECT_EQ(count_of(text, ": " + hex_word(listener) + " vt 00171234\n"), 8u);
    EXPECT_EQ(count_of(text, "[COOPWSRC] player 2's source 00000000\n"), 1u);
    EXPECT_EQ(count_of(text, "[COOPWDIFF] +048 00000005 00000006\n"), 1u);
    EXPECT_EQ(count_of(text, "[COOPWDIFF] +04C "), 1u);
    EXPECT_EQ(count_of(text, "[COOPWDIFF] +040 "), 0u);
    EXPECT_EQ(count_of(text, "[COOPWDIFF] +044 "), 0u);
    EXPECT_EQ(count_of(text, "[COOPWDIFF] +"), 2u);  // the first 1024 bytes only: not the source at +578
    now() += 5000;
    LogLines again;
    coop_mid_walk_diff();
    EXPECT_EQ(again.text(), "");
}

// --- the switched logs ---------------------------------------------------------------------

TEST_F(CoopClosingLogs, EveryLogNeedsItsSwitch) {
    // The name suits the boss log and the troll log alike, so each of them would have something to
    // write if its switch were on.
    noted(11.0f, 20.0f, 3, "TrollBoss");
    world_object(p1, "knife");
    wr32(p1 + 0x2FC, 50);
    wr32(kPlayer, p1);
    // Past the delays of the logs that wait, and the frames below are 3 seconds apart, so only the
    // missing switches can explain the silence.
    now() += 20000;
    LogLines log;
    for (int frame = 0; frame < 3; frame++) {
        coop_wpn_scan_log();
        coop_near_log();
        coop_p2_diff_log();
        coop_char_dump_log();
        coop_lock_log();
        coop_boss_log();
        coop_share_dump();
        coop_troll_log();
        coop_turn_log();
        now() += 3000;
    }
    EXPECT_EQ(log.text(), "");
}

TEST_F(CoopClosingLogs, TheWeaponScanTakesWeaponObjectsWithinSixUnitsOfEitherPlayer) {
    set_switch("MK_COOP_WPNSCAN", "1");
    const uint32_t his = world_object(p1, "axe"), theirs = world_object(p2), loose = world_object(0, "far");
    const uint32_t other = world_object(0, "prop");
    // 6 units from one player is enough even at 8 from the other. The limit itself counts: 18.00
    // is taken and 18.01 is not.
    wrf(his + 0xF0, 4.0f);   // 6 units west of player 1
    wrf(his + 0xF4, 20.0f);
    wrf(theirs + 0xF0, 18.0f);  // 6 units east of player 2
    wrf(theirs + 0xF4, 20.0f);
    wrf(loose + 0xF0, 18.01f);  // just past both
    wrf(loose + 0xF4, 20.0f);
    wrf(other + 0xF0, 11.0f);
    wrf(other + 0xF4, 20.0f);
    wr32(other, 0x001741C0);  // not a weapon object
    wr32(his + kFlags, 0x20000);
    wr32(p2 + kState, 12);
    coop_wobjs[coop_nwobjs++] = 0x05000000;  // not mapped: passed over
    LogLines log;
    coop_wpn_scan_log();
    // The time is the clock's own value and not the time since the take-over, which would be 0
    // here.
    EXPECT_EQ(log.text(), "[WPNSCAN] t 50000 " + hex_word(his) + " 'axe' owner " + hex_word(p1) +
                              " (P1) d1 6.0 d2 8.0 110 00020000 p2 state 12\n"
                              "[WPNSCAN] t 50000 " + hex_word(theirs) + " '?' owner " + hex_word(p2) +
                              " (P2) d1 8.0 d2 6.0 110 00000000 p2 state 12\n");
    expect_period(coop_wpn_scan_log, 500, "[WPNSCAN] ", 2);
}

TEST_F(CoopClosingLogs, ThePlayersDifferenceComesOncePerLevelAfterItsDelay) {
    // The value of the switch is the delay in milliseconds: silent at 3000, written at 3001.
    set_switch("MK_COOP_P2DIFF", "3000");
    wr32(p1 + kState, 4);
    wr32(p2 + kState, 5);
    wr32(p1 + 0x100, 1);  // the first word compared
    wr32(p1 + 0x61C, 2);  // the last
    wr32(p2 + 0x620, 3);  // past them
    wr32(p1 + 0xFC, 4);   // before them
    // The word at +494 points to a block of each character's own. The two addresses differ and get
    // a line themselves; the blocks behind them are compared as well, with the prefix c, up to
    // +11C. The difference at +120 is past the end.
    const uint32_t b1 = rd32(p1 + 0x494), b2 = rd32(p2 + 0x494);
    wr32(b1 + 0x11C, 5);
    wr32(b2 + 0x120, 6);
    const std::string lines = "[P2DIFF] P1 " + hex_word(p1) + " state 4, P2 " + hex_word(p2) +
                              " state 5\n"
                              "[P2DIFF] +100 00000001 00000000\n"
                              "[P2DIFF] +408 00000004 00000005\n"
                              "[P2DIFF] +494 " + hex_word(b1) + " " + hex_word(b2) + "\n"
                              "[P2DIFF] +61C 00000002 00000000\n"
                              "[P2DIFF] c+11C 00000005 00000000\n";
    const struct {
        uint32_t step;
        bool next_level;
        std::string log;
    } steps[] = {
        {3000, false, ""}, {1, false, lines}, {1000, false, ""}, {1000, true, lines}, {1000, false, ""},
    };
    for (const auto& step : steps) {
        now() += step.step;
        // A new level allows one more list. The delay still counts from the take-over, long past
        // by now, so the list comes at once.
        if (step.next_level) coop_level_n++;
        LogLines log;
        coop_p2_diff_log();
        EXPECT_EQ(log.text(), step.log);
    }
}

TEST_F(CoopClosingLogs, TheCharacterDumpListsNamesHoldingItsText) {
    set_switch("MK_COOP_CHARDUMP", "Orc");
    const uint32_t a = noted(1.0f, 2.0f, 3, "BigOrcA");
    noted(1.0f, 2.0f, 3, "Goblin");
    const uint32_t target = noted(5.0f, 5.0f, 2, "Friend");
    // The target is reached in two steps: the character's block at +494, then the word at +98 in
    // it.
    wr32(rd32(a + 0x494) + 0x98, target);
    wr32(a + kFlags, 0x1000);
    wr32(a + 0x49C, 0x80);
    {
        LogLines log;
        coop_char_dump_log();
        EXPECT_EQ(log.text(), "[CHARDUMP] t 50000 " + hex_word(a) +
                                  " 'BigOrcA' at 1.0 2.0 0.0 hp 100 role 3 110 00001000 49C 00000080 tgt " +
                                  hex_word(target) + "\n");
    }
    // Measured from the line at 50000: nothing at 52999, and the next at 53000.
    expect_period(coop_char_dump_log, 2999, "[CHARDUMP] t 53000 ", 1);
}

TEST_F(CoopClosingLogs, TheLockLogShowsEachPlayersTarget) {
    set_switch("MK_COOP_LOCKLOG", "1");
    const uint32_t foe = noted(3.0f, 4.0f, 3, "Foe");
    wr32(rd32(p2 + 0x494) + 0x98, foe);
    wr32(rd32(p1 + 0x494) + 0x98, 0x05000000);  // not there: no line
    {
        LogLines log;
        coop_lock_log();
        EXPECT_EQ(log.text(), "[LOCKLOG] P2 at 12.0 20.0 0.0 -> " + hex_word(foe) +
                                  " vt 001741C0 'Foe' at 3.0 4.0 0.0 role 3 hp 100\n");
    }
    expect_period(coop_lock_log, 499, "[LOCKLOG] P2 ", 1);
}

TEST_F(CoopClosingLogs, TheBossLogFollowsEightBossesStateChanges) {
    set_switch("MK_COOP_BOSSLOG", "1");
    std::vector<uint32_t> bosses;
    // Eight bosses are followed. The ninth has a name of its own, so a line about it would be
    // noticed, also when its state changes below.
    for (int k = 0; k < 9; k++) bosses.push_back(noted(1.0f, 2.0f, 3, k == 8 ? "TentacleLast" : "TrollBoss"));
    noted(1.0f, 2.0f, 3, "Grunt");
    wr32(rd32(bosses[0] + 0x494) + 0x98, p1);
    now() += 700;
    {
        LogLines log;
        coop_boss_log();
        EXPECT_EQ(count_of(log.text(), "[BOSS] TrollBoss at 1.0 2.0 0.0\n"), 8u);
        // From 1, 2 to player 1 at 10, 20 is 9 by 18 units, the root of 405, printed as 20.1. The
        // time here counts from the take-over.
        EXPECT_EQ(count_of(log.text(), "[BOSS] t 700 TrollBoss state 0 hp 100 target P1 d 20.1 "), 1u);
        EXPECT_EQ(count_of(log.text(), "Tentacle"), 0u);
    }
    {
        // The second call has nothing new to tell: after a boss's first lines, only a change of
        // state brings more.
        LogLines log;
        coop_boss_log();
        EXPECT_EQ(log.text(), "");
    }
    wr32(bosses[3] + kState, 6);
    wr32(bosses[8] + kState, 6);
    LogLines log;
    coop_boss_log();
    // This boss has no target, which shows as '-' with a distance of -1.0.
    EXPECT_EQ(log.text(), "[BOSS] TrollBoss at 1.0 2.0 0.0\n[BOSS] t 700 TrollBoss state 6 hp 100 target - d -1.0 110 "
                          "00000000 49C 00000000\n");
}

TEST_F(CoopClosingLogs, TheSharedWordsComeOncePerLevelWithNamesOnlyWhenReadable) {
    set_switch("MK_COOP_SHAREDUMP", "1");
    const uint32_t named = noted(0, 0, 3, "Shared");
    const uint32_t unreadable = guest_ram(0x100), garbled = guest_ram(0x100), text = guest_ram(0x10);
    wr32(unreadable + 0x18, 0x05000000);
    wr8(text, 'a');
    // A name with a character that cannot be printed counts as unreadable, just like a name word
    // that points to unmapped memory; both show as '-'.
    wr8(text + 1, 0x07);
    wr32(garbled + 0x18, text);
    const uint32_t mine = guest_ram(0x10), theirs = guest_ram(0x10), kin = guest_ram(0x10), stranger = guest_ram(0x10);
    wr32(mine, 0x0017ABCD);
    wr32(theirs, 0x0017ABCD);
    wr32(kin, 0x0016FFFF);
    wr32(stranger, 0x0016FFFF);
    const struct {
        uint32_t at, p1, twin;
    } words[] = {
        {0x010, named, named}, {0x020, unreadable, unreadable}, {0x030, garbled, garbled},
        {0x040, 0x87FF0000, 0x87FF0000}, {0x050, mine, theirs}, {0x060, kin, stranger},
        {0x070, 0x7FFFFFFF, 0x7FFFFFFF}, {0x7FC, mine, theirs}, {0x080, mine, 0x05000000},
    };
    // The same word in both players is listed as shared, even when it points nowhere. Two
    // different words are listed as own only if their objects begin with the same word and that
    // word is accepted: 0017ABCD is, 0016FFFF is not. A twin word that is not mapped gives no
    // line.
    for (const auto& w : words) {
        wr32(p1 + w.at, w.p1);
        wr32(p2 + w.at, w.twin);
    }
    const std::string lines = "[SHARED] +010 " + hex_word(named) + " vt 001741C0 name 'Shared'\n"
                              "[SHARED] +020 " + hex_word(unreadable) + " vt 00000000 name '-'\n"
                              "[SHARED] +030 " + hex_word(garbled) + " vt 00000000 name '-'\n"
                              "[SHARED] +040 87FF0000 vt 00000000 name '-'\n"
                              "[SHARED] +050 own: P1 " + hex_word(mine) + " twin " + hex_word(theirs) + " (vt 0017ABCD)\n"
                              "[SHARED] +7FC own: P1 " + hex_word(mine) + " twin " + hex_word(theirs) + " (vt 0017ABCD)\n";
    const struct {
        uint32_t step;
        bool next_level;
        bool logs;
    } steps[] = {{5000, false, false}, {1, false, true}, {1000, false, false}, {1, true, true}};
    // The delay ends just past 5000 ms. After that one list comes per level, at once when the
    // level number changes.
    for (const auto& step : steps) {
        now() += step.step;
        if (step.next_level) coop_level_n++;
        LogLines log;
        coop_share_dump();
        EXPECT_EQ(log.text(), step.logs ? lines : "");
    }
}

TEST_F(CoopClosingLogs, TheTrollLogFollowsTheBossHealthAndEveryTrollOnceASecond) {
    set_switch("MK_COOP_TROLLLOG", "1");
    const uint32_t boss = noted(10.0f, 23.0f, 3, "trollboss");
    const uint32_t troll = noted(10.0f, 16.0f, 3, "TrollSmall");
    // The list wants "Troll" in this exact case, while the boss is found by its lower-case name.
    // Neither this character nor the boss appears among the trolls.
    noted(10.0f, 16.0f, 3, "trollLower");  // "Troll" with its case only
    wr32(boss + 0x300, 900);
    wrf(troll + 0x420, 2.5f);
    wr8(troll + 0x466, 3);
    {
        LogLines log;
        coop_troll_log();
        // The boss's health is only remembered at this first sight, so it adds no line until it
        // changes.
        EXPECT_EQ(log.text(), "[TROLL] 'TrollSmall' st 0 420 2.50 s hp 100/100 49C 00000000 110 00000000 466 3 tgt "
                              "00000000 at 10.0 16.0 0.0 d1 4.0 d2 4.5\n");
    }
    const struct {
        int32_t health;
        uint32_t by;  // 1 player 1, 2 player 2, else the word
        const char* line;
    } blows[] = {
        {100, 1, ""},
        {80, 1, "[TROLL] trollboss health 100 -> 80 (-20) state 0 by player 1\n"},
        {50, 2, "[TROLL] trollboss health 80 -> 50 (-30) state 0 by player 2\n"},
        {60, 0x80F00000, "[TROLL] trollboss health 50 -> 60 (+10) state 0 by other\n"},
    };
    for (const auto& b : blows) {
        wr32(boss + 0x2FC, static_cast<uint32_t>(b.health));
        wr32(boss + 0x4BC, b.by == 1 ? p1 : b.by == 2 ? p2 : b.by);
        // The four blows take 400 ms, within the second of the troll list, so each log holds the
        // health line alone. Losses and gains both count, and the word at +4BC says who dealt the
        // blow.
        now() += 100;
        LogLines log;
        coop_troll_log();
        EXPECT_EQ(log.text(), b.line);
    }
    // 1100 ms after the first list, so the trolls are due again.
    now() += 700;
    LogLines log;
    coop_troll_log();
    EXPECT_EQ(count_of(log.text(), "[TROLL] 'TrollSmall' "), 1u);
}

TEST_F(CoopClosingLogs, TheTurnLogShowsBothPlayersEveryFrame) {
    set_switch("MK_COOP_TURNLOG", "1");
    const uint32_t t1 = guest_ram(0x40), t2 = guest_ram(0x40);
    wr32(p1 + 0x164, t1);
    wr32(p2 + 0x164, t2);
    wrf(t1 + 0x34, 1.5f);
    wrf(t1 + 0x38, 2.5f);
    wrf(t2 + 0x34, 3.5f);
    wr32(p1 + 0x41C, 0x11);
    wr32(p2 + 0x41C, 0x22);
    wrf(p1 + 0x70, 0.5f);
    wr32(p2 + kState, 3);
    wr8(0x006B2758 + 5, 7);
    // The second port's block lies 332 bytes after the first, with the same layout.
    wr8(0x006B2758 + 332 + 5, 8);
    wrf(0x006B2758 + 332 + 0x14, -0.25f);
    wrf(0x006B2758 + 332 + 0x18, 0.75f);
    wrf(0x001B0C54, 0.0333f);
    // The clock stands still between the frames, so a log with a period would miss the second.
    for (int frame = 0; frame < 2; frame++) {
        LogLines log;
        coop_turn_log();
        EXPECT_EQ(log.text(), "[TURNXY] P1 10.00 20.00 0.00 41C 00000011 port0 +5 7 | P2 12.00 20.00 0.00 41C 00000022 "
                              "port1 +5 8\n"
                              "[TURN] dt 0.0333 P1 face 0.500 0.000 0.000 st 0 stick 0.000 0.000 turn 1.500 2.500 (" +
                                  hex_word(t1) + ") | P2 face 0.000 0.000 0.000 st 3 stick -0.250 0.750 turn 3.500 "
                                                 "0.000 (" + hex_word(t2) + ")\n");
    }
    // The player word now points to unmapped memory, and the log has to drop both lines rather
    // than write half of them.
    wr32(kPlayer, 0x05000000);
    LogLines log;
    coop_turn_log();
    EXPECT_EQ(log.text(), "");
}

// --- in the step ----------------------------------------------------------------------------

TEST_F(CoopClosingLogs, TheStepRunsTheLogsInItsClosingPhasesAndTheTurnLogLast) {
    EXPECT_EQ(coop_step_phases.turn_log, &coop_turn_log);
    set_switch("MK_COOP_TURNLOG", "1");
    // Brings on the mid-walk comparison, which needs no switch. Its heading comes even though no
    // weapon pair is planted.
    now() += 9501;
    LogLines log;
    coop_closing_phases();
    // Called apart from the closing phases. The single [TURNXY] line below shows that they do not
    // run this log themselves.
    coop_step_phases.turn_log();
    const std::string text = log.text();
    EXPECT_EQ(count_of(text, "[COOPDIFF] --- mid-walk diff at 9501 ms ---\n"), 1u);
    EXPECT_EQ(count_of(text, "[TURNXY] "), 1u);
}

}  // namespace VAVODO_TEST_FILE
