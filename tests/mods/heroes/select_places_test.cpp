// The character select's places and unlocks: the unlock file and the lock
// rule, the places' keys and titles, the select screen's slot swap, the
// "Unavailable" word, the label matrix row, the room number, the cursor, the
// actors' numbers and the spawn of the seven extra characters from the menu
// file's resources (end to end through the select hooks:
// tests/mods/fixes/hook_select_e2e_test.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "heroes_test.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/select_screen_bench.h"
#include "mods/heroes/hero_names.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/menu_saves.h"
#include "mods/heroes/select_places.h"
#include "support/fake_fn.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// The game's progress bytes of the final (11) and the secret (13) level of
// the first three heroes.
constexpr uint32_t kSecretDone[3] = {0x004AB6AB, 0x004AB6BA, 0x004AB6C9};
// Both rows follow one formula, 0x004AB69E + 15 * hero + level. For hero 1 and level 11 that is
// 0x004AB6B8.
constexpr uint32_t kFinalDone[3] = {0x004AB6A9, 0x004AB6B8, 0x004AB6C7};

// Sets the inputs of the lock rule: the unlock file, the heroes mode, the MK_WINS switch and the
// progress bytes of two levels. The win count is cached, so a test that changes the file has to
// call heroes_reset_for_tests() before halvard_wins() can show the new count.
class Unlocks : public HeroesTest {
protected:
    std::filesystem::path file() const { return program / "heroes" / "unlocks.txt"; }
    void unlocks(const std::string& text) const {
        std::filesystem::create_directories(file().parent_path());
        write_all(file(), text);
    }
    // Hero 1 finishes the secret level and hero 2 the final one, so the cases also show that the
    // two need not come from the same hero. The other four bytes are not written here.
    static void finish_levels(bool done) {
        wr8(kSecretDone[1], done ? 1 : 0);
        wr8(kFinalDone[2], done ? 1 : 0);
    }
    // The locked places among 3 to 10 as a bit mask (bit p for place p).
    static uint32_t locked() {
        uint32_t mask = 0;
        for (int p = 3; p <= 10; p++) mask |= place_locked(p) ? 1u << p : 0u;
        return mask;
    }
    // Bits 4 to 10 are the places of the seven extra characters. kAll adds bit 3, Halvard's place,
    // which needs the levels but no wins.
    static constexpr uint32_t kExtras = 0x7F0, kAll = 0x7F8;
};

TEST_F(Unlocks, TheWinsAndThePlacesTheyOpen) {
    struct Case {
        const char* name;
        const char* file;  // null: no file
        int mode;
        const char* wins_switch;
        bool levels_done;
        int wins, count;
        uint32_t locked;
    };
    // Places 4 to 10 need 2, 3, 4, 5, 6, 7 and 8 wins. With 3 wins places 4 and 5 open and bits 6
    // to 10 remain, 0x7C0; with MK_WINS at 5 places 4 to 7 open and 0x700 remains. MK_WINS changes
    // the locks only: with 8 wins in the file and a switch of 2, the win count is still 8 and the
    // unlocked count still 7.
    const Case cases[] = {
        {"no unlock file", nullptr, 1, nullptr, true, 0, 0, kExtras},
        {"the maximum without a newest line", "slot1 3\nslot2 9\n", 1, nullptr, true, 9, 7, 0},
        {"the newest save's", "slot1 3\nslot2 9\n@newest slot1\n", 1, nullptr, true, 3, 2, 0x7C0},
        {"the last newest line", "@newest slot2\nslot1 3\nslot2 9\n@newest slot1\n", 1, nullptr, true, 3, 2, 0x7C0},
        {"a newest save without a line", "slot1 3\n@newest slot9\n", 1, nullptr, true, 0, 0, kExtras},
        {"wins 8: every place", "a 8\n", 1, nullptr, true, 8, 7, 0},
        {"wins 7: all but place 10", "a 7\n", 1, nullptr, true, 7, 6, 1u << 10},
        {"wins 2: place 4", "a 2\n", 1, nullptr, true, 2, 1, 0x7E0},
        {"mode 3 without the levels", nullptr, 3, nullptr, false, 0, 0, 0},
        {"mode 1 without the levels", "a 8\n", 1, nullptr, false, 8, 7, kAll},
        {"testing unlock", nullptr, 2, nullptr, false, 0, 0, 0},
        {"MK_WINS over the testing unlock", nullptr, 2, "5", false, 0, 0, 0x700},
        {"MK_WINS over the file", "a 8\n", 1, "2", true, 8, 7, 0x7E0},
        {"MK_WINS does not open the levels", "a 8\n", 1, "9", false, 8, 7, kAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the count cached by the case before, which would otherwise stand in for this
        // case's file.
        heroes_reset_for_tests();
        std::filesystem::remove(file());
        if (c.file) unlocks(c.file);
        set_heroes(c.mode);
        set_switch("MK_WINS", c.wins_switch);
        finish_levels(c.levels_done);
        EXPECT_EQ(halvard_wins(), c.wins);
        EXPECT_EQ(mk_heroes_unlocked_count(), c.count);
        EXPECT_EQ(locked(), c.locked);
        // Place 2, a first hero's, and -1, no place at all, are open in each case, while 11, past
        // the last place, stays locked even in the modes that open everything else.
        EXPECT_EQ(place_locked(2), 0);
        EXPECT_EQ(place_locked(-1), 0);
        EXPECT_EQ(place_locked(11), 1);
    }
}

TEST_F(Unlocks, TheOpenPlacesAndThePlacesCountOnlyWithEveryExtraCharacter) {
    unlocks("a 4\n");
    set_heroes(1);
    finish_levels(true);
    // One short of seven: until all the extra characters have been added, both functions answer 0.
    s_fe_extra = 6;
    EXPECT_EQ(mk_select_guests_open(), 0);
    EXPECT_EQ(mk_select_places(), 0);
    s_fe_extra = 7;
    // Four wins reach the marks 2, 3 and 4, so three guests are open. The 11 places are 0 to 10,
    // locked ones included.
    EXPECT_EQ(mk_select_guests_open(), 3);
    EXPECT_EQ(mk_select_places(), 11);
    s_cursor = 9;
    EXPECT_EQ(mk_select_place(), 9);
    set_heroes(0);
    heroes_reset_for_tests();
    // Set again after the reset, so that the zeroes below come from mode 0 and not from missing
    // characters.
    s_fe_extra = 7;
    EXPECT_EQ(mk_select_guests_open(), 0);
    EXPECT_EQ(mk_select_places(), 0);
    EXPECT_EQ(mk_heroes_unlocked_count(), 0);
}

TEST_F(Unlocks, TheLevelsOpenThePlacesByAnyHerosByteOfOne) {
    set_heroes(1);
    // Enough wins for each extra place, so that only the two levels can still lock one.
    set_switch("MK_WINS", "8");
    // Here -1 stands for no hero. The loops pair each choice for the secret level with each choice
    // for the final level, once with a byte of 1 and once with 2.
    for (int a = -1; a < 3; a++)
        for (int b = -1; b < 3; b++)
            for (uint8_t value : {1, 2}) {
                SCOPED_TRACE(testing::Message() << a << " " << b << " " << int{value});
                // All six bytes are cleared first, or a byte from the round before would leave its
                // level finished.
                for (int h = 0; h < 3; h++) wr8(kSecretDone[h], 0), wr8(kFinalDone[h], 0);
                if (a >= 0) wr8(kSecretDone[a], value);
                if (b >= 0) wr8(kFinalDone[b], value);
                // Both levels are needed, and the byte has to be exactly 1: a value of 2 does not
                // count as finished.
                const int open = a >= 0 && b >= 0 && value == 1;
                EXPECT_EQ(unlocked(), open);
                EXPECT_EQ(place_locked(3), 1 - open);
                EXPECT_EQ(locked(), open ? 0u : kAll);
            }
}

TEST_F(Unlocks, BadLinesAreSkippedWholeAndTheLastCountLineWins) {
    // The end of the 200-character line looks like a good line. The count of slot2 has to stay 0,
    // so the rest of an over-long line must not be read as a line of its own.
    const std::string tail = "slot2 9";
    const std::string long_line = std::string(200 - tail.size(), 'x') + tail;
    // Five characters of name, 89 spaces and the digit make 95, the longest line that is taken.
    // One more space makes 96 and the line is dropped. The CR and LF at the end of crlf_limit do
    // not count towards the 95.
    const std::string at_limit = "slot4" + std::string(95 - 5 - 1, ' ') + "6";  // 95 characters
    const std::string past_limit = "slot5" + std::string(95 - 5, ' ') + "6";     // 96
    const std::string crlf_limit = "slot11" + std::string(95 - 6 - 1, ' ') + "8\r\n";  // 95 and the line end
    // 99999999999 and 2147483648 are too large for an int and -4 is negative, so those lines are
    // skipped. In "+3junk" the sign is accepted and the text after the digit ignored, which gives
    // 3. A bare @newest names no save, so the maximum still applies at the end.
    unlocks("slot1 99999999999\nslot1 -4\n" + long_line + "\n" + at_limit + "\n" + past_limit +
            "\nslot3 2\r\nslot3 5\nslot6 +3junk\nslot7\nslot8 x\n" + std::string(40, 'n') + " 4\nslot9 2147483647\n" +
            "slot10 2147483648\n@newest\n" + crlf_limit + "slot12 1\r");
    EXPECT_EQ(wins_read("slot1"), 0);
    EXPECT_EQ(wins_read("slot2"), 0);
    EXPECT_EQ(wins_read("slot3"), 5);
    EXPECT_EQ(wins_read("slot4"), 6);
    EXPECT_EQ(wins_read("slot5"), 0);
    EXPECT_EQ(wins_read("slot6"), 3);
    EXPECT_EQ(wins_read("slot7"), 0);
    EXPECT_EQ(wins_read("slot8"), 0);
    EXPECT_EQ(wins_read(std::string(40, 'n').c_str()), 0);
    // An over-long name is not cut and stored either: neither the 40 characters nor the first 31
    // of them find the 4.
    EXPECT_EQ(wins_read(std::string(31, 'n').c_str()), 0);
    EXPECT_EQ(wins_read("slot9"), 2147483647);
    EXPECT_EQ(wins_read("slot10"), 0);
    EXPECT_EQ(wins_read("slot11"), 8);
    EXPECT_EQ(wins_read("slot12"), 1);  // the last line, a CR and no line end
    EXPECT_EQ(wins_read(""), 0);
    EXPECT_EQ(wins_read(nullptr), 0);
    // No newest line: the maximum of the lines taken.
    EXPECT_EQ(halvard_wins(), 2147483647);
}

TEST_F(Unlocks, TheCountIsReadOnceWithItsLogAndAMissingFileCountsNothing) {
    EXPECT_EQ(wins_read("slot1"), 0);
    unlocks("slot1 3\n@newest slot1\n");
    LogLines log;
    EXPECT_EQ(halvard_wins(), 3);
    // The whole text is compared, so the first call has to log this line once and nothing else.
    EXPECT_EQ(log.text(),
              "[HEROES] unlocks: the newest save's (slot1): Halvard has finished the Tower of Obsidan 3 time(s)\n");
    unlocks("slot1 6\n");
    EXPECT_EQ(halvard_wins(), 3);  // cached
    // wins_read() goes back to the file and sees the 6, while halvard_wins() keeps its first
    // answer until the reset.
    EXPECT_EQ(wins_read("slot1"), 6);
    heroes_reset_for_tests();
    std::filesystem::remove(file());
    LogLines none;
    EXPECT_EQ(halvard_wins(), 0);
    EXPECT_TRUE(none.has("(none): Halvard has finished the Tower of Obsidan 0 time(s)\n")) << none.text();
}

TEST_F(Unlocks, PlacesNameTheirSkinsAndTitles) {
    struct Case {
        int place;
        const char* key;
        const char* title;
    };
    // Places 4, 11 and 19 show the plain rule, place = skin + 4. Places 9 and 10 are crossed: 9 is
    // skin 6 and 10 is skin 5. Outside 0 to 19 the key is null and the title a question mark.
    const Case cases[] = {
        {0, "caldrin", "Caldrin"}, {3, "halvard", "Halvard"}, {4, s_skins[0].key, s_skins[0].title},
        {9, s_skins[6].key, "Berserker"}, {10, s_skins[5].key, "Vaxarath"}, {11, s_skins[7].key, "Corvath"},
        {19, s_skins[15].key, s_skins[15].title}, {20, nullptr, "?"}, {-1, nullptr, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        const char* key = mk_select_place_skin(c.place);
        EXPECT_STREQ(key ? key : "(none)", c.key ? c.key : "(none)");
        EXPECT_STREQ(mk_select_place_title(c.place), c.title);
    }
    // Indexed by skin, not by place. Skin 5 needs 8 wins and skin 6 needs 7, so with places 9 and
    // 10 crossed the marks rise steadily from place 4 to place 10.
    EXPECT_EQ(std::vector<int>(s_unlock_at, s_unlock_at + 7), (std::vector<int>{2, 3, 4, 5, 6, 8, 7}));
}

// The select screen's record list and slots: ids 100, 2729 and 2728 at
// positions 0 to 2, each slot holding a game triple.
class SelectSlots : public HeroesTest {
protected:
    // Slots lie 20 bytes apart, and the triple fills the first 12 bytes of a slot.
    static constexpr uint32_t kSlot0 = 0x006B45C8;
    // Skin 3 keeps its zeroes as the empty triple. The others share their first word, so only the
    // second and third tell one skin from another.
    uint32_t triples[7][3] = {};
    void SetUp() override {
        HeroesTest::SetUp();
        // A record is 8 bytes with the id first. Its position in the list is also the index of its
        // slot: id 2729 at position 1 uses slot 1.
        const uint32_t list = guest_ram(64);
        const uint32_t ids[3] = {100, 2729, 2728};
        for (uint32_t i = 0; i < 3; i++) wr32(list + 8 * i, ids[i]);
        wr32(0x006B6DCC, 3);
        wr32(0x006B6DD0, list);
        wr32(0x006B4584, 3);
        // The low digit names the slot, so slot 1 starts as 0x11, 0x21, 0x31 and a mix-up of slots
        // would show.
        for (uint32_t i = 0; i < 3; i++) set_slot(i, {0x10 + i, 0x20 + i, 0x30 + i});
        for (uint32_t s = 0; s < 7; s++)
            if (s != 3) triples[s][0] = 512003, triples[s][1] = 0x1000 * (s + 1), triples[s][2] = 0x100 + s;
    }
    static void set_slot(uint32_t i, std::vector<uint32_t> w) {
        for (uint32_t k = 0; k < 3; k++) wr32(kSlot0 + 20 * i + 4 * k, w[k]);
    }
    static std::vector<uint32_t> slot(uint32_t i) {
        return {rd32(kSlot0 + 20 * i), rd32(kSlot0 + 20 * i + 4), rd32(kSlot0 + 20 * i + 8)};
    }
    std::vector<uint32_t> triple(int s) const { return {triples[s][0], triples[s][1], triples[s][2]}; }
};

TEST_F(SelectSlots, ASkinsTripleGoesInAndTheGamesComesBack) {
    sel_slot(2729, 2, triples);
    EXPECT_EQ(slot(1), triple(2));
    // When one skin follows another, the triple of skin 2 in the slot must not be kept as the
    // game's, or the -1 below would bring back skin 2.
    sel_slot(2729, 5, triples);
    EXPECT_EQ(slot(1), triple(5));
    sel_slot(2729, -1, triples);
    EXPECT_EQ(slot(1), (std::vector<uint32_t>{0x11, 0x21, 0x31}));
    // An empty triple (skin 3) and a skin outside 0 to 6 restore too.
    for (int skin : {3, 7}) {
        // Puts a skin's triple in first, so that there is something to restore.
        sel_slot(2729, 0, triples);
        sel_slot(2729, skin, triples);
        EXPECT_EQ(slot(1), (std::vector<uint32_t>{0x11, 0x21, 0x31})) << skin;
    }
    // The other id keeps its own game triple; the first entry is never touched.
    sel_slot(2728, 6, triples);
    EXPECT_EQ(slot(2), triple(6));
    sel_slot(2728, -1, triples);
    EXPECT_EQ(slot(2), (std::vector<uint32_t>{0x12, 0x22, 0x32}));
    EXPECT_EQ(slot(0), (std::vector<uint32_t>{0x10, 0x20, 0x30}));
    // The game put a new sound in: kept anew, and given back later.
    sel_slot(2729, 1, triples);
    // These words belong to no skin, so the next swap has to take them for the game's and keep
    // them in place of the older ones.
    set_slot(1, {0x41, 0x51, 0x61});
    sel_slot(2729, 4, triples);
    EXPECT_EQ(slot(1), triple(4));
    sel_slot(2729, -1, triples);
    EXPECT_EQ(slot(1), (std::vector<uint32_t>{0x41, 0x51, 0x61}));
}

TEST_F(SelectSlots, ASkinsTripleFoundBeforeAnyWasKeptAndBadListsChangeNothing) {
    // The slot holds skin 1's sound (by its second and third words) and no
    // game triple was ever kept: nothing to give back, nothing changes.
    set_slot(1, {0x99, triples[1][1], triples[1][2]});
    sel_slot(2729, 4, triples);
    sel_slot(2729, -1, triples);
    EXPECT_EQ(slot(1), (std::vector<uint32_t>{0x99, triples[1][1], triples[1][2]}));
    struct Case {
        const char* name;
        uint32_t count, slots, id;
    };
    // Each case spoils one condition for slot 2. More than 500 records are refused; with 2 slots,
    // position 2 is out of range; id 100 is in the list but is not one of the ids that are
    // swapped; with a count of 2 the search ends before it reaches 2728.
    const Case cases[] = {
        {"no records", 0, 3, 2728}, {"501 records", 501, 3, 2728}, {"beyond the slots", 3, 2, 2728},
        {"another id", 3, 3, 100},  {"not in the list", 2, 3, 2728},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(0x006B6DCC, c.count);
        wr32(0x006B4584, c.slots);
        sel_slot(c.id, 2, triples);
        EXPECT_EQ(slot(2), (std::vector<uint32_t>{0x12, 0x22, 0x32}));
        EXPECT_EQ(slot(0), (std::vector<uint32_t>{0x10, 0x20, 0x30}));
    }
    // A list pointer outside guest memory is not followed.
    wr32(0x006B6DCC, 3);
    wr32(0x006B4584, 3);
    wr32(0x006B6DD0, 0x00001000);
    sel_slot(2728, 2, triples);
    EXPECT_EQ(slot(2), (std::vector<uint32_t>{0x12, 0x22, 0x32}));
    // The last valid count: 500 records, the id at the last place.
    const uint32_t big = guest_ram(8 * 500);
    wr32(big + 8 * 499, 2728);
    wr32(0x006B6DD0, big);
    wr32(0x006B6DCC, 500);
    // Position 499 needs a slot of the same index, so the slot count is raised along with the
    // record count. That slot starts 20 * 499 = 9980 bytes after kSlot0.
    wr32(0x006B4584, 500);
    sel_slot(2728, 2, triples);
    EXPECT_EQ(rd32(kSlot0 + 20 * 499 + 8), triples[2][2]);
}

TEST_F(Unlocks, TheUnavailableWordIsMadeOnceAndAskedAgainWithoutMemory) {
    set_switch("VAVODO_CONTIG_STRICTREST", "1");
    const uint32_t used = xbox_ContiguousAllocatedBytes();
    // Marks the contiguous range as fully used, so that the allocation fails. The failure must not
    // be remembered: once the old amount is back, the next call has to make the word.
    xbox_ContiguousSetAllocatedBytes(XBOX_CONTIG_BUMP_TOP - 0x80000000u);
    EXPECT_EQ(unav_text(), 0u);
    xbox_ContiguousSetAllocatedBytes(used);
    const uint32_t word = unav_text();
    ASSERT_NE(word, 0u);
    EXPECT_EQ(word % 16, 0u);
    const char* want = "Unavailable";
    // The text is in 16-bit characters, and the loop runs up to and including the length, so it
    // checks the terminator too.
    for (uint32_t i = 0; i <= std::strlen(want); i++) EXPECT_EQ(rd16(word + 2 * i), static_cast<uint8_t>(want[i])) << i;
    EXPECT_EQ(rd16(word + 48), 0);
    // Made once: the same block later, its text not written again.
    wr16(word, 'X');
    EXPECT_EQ(unav_text(), word);
    EXPECT_EQ(rd16(word), 'X');
}

TEST_F(Unlocks, TheMatrixRowAndTheRoomNumber) {
    const uint32_t m = guest_ram(64);
    // The elements rise by 1.25, so column 0 holds 0.5, 5.5, 10.5 and 15.5, the factors written
    // out by hand further down.
    for (uint32_t e = 0; e < 16; e++) wrf(m + 4 * e, 0.5f + static_cast<float>(e) * 1.25f);
    const float v[4] = {1.5f, -2.0f, 0.25f, 3.0f};
    float out[4];
    // The vector is a row: out[j] is the sum of v[i] times element 4 * i + j, which runs down
    // column j. For column 0 that gives 38.875.
    mat_row(v, m, out);
    for (int j = 0; j < 4; j++) {
        float want = v[0] * rdf(m + 4 * j);
        for (int i = 1; i < 4; i++) want = want + v[i] * rdf(m + 16 * i + 4 * j);
        EXPECT_EQ(out[j], want) << j;
    }
    EXPECT_FLOAT_EQ(out[0], 1.5f * 0.5f - 2.0f * 5.5f + 0.25f * 10.5f + 3.0f * 15.5f);

    set_heroes(1);
    LogLines log;
    // Room 8 becomes 12 while the heroes are on. Rooms 7 and 12 pass through unchanged, and either
    // MK_FE_ROOM8 or mode 0 keeps the 8.
    EXPECT_EQ(mk_fe_room(8), 12);
    EXPECT_TRUE(log.has("[HEROES] the character select's room: 8 -> 12\n")) << log.text();
    EXPECT_EQ(mk_fe_room(7), 7);
    EXPECT_EQ(mk_fe_room(12), 12);
    set_switch("MK_FE_ROOM8", "1");
    EXPECT_EQ(mk_fe_room(8), 8);
    set_switch("MK_FE_ROOM8", nullptr);
    set_heroes(0);
    heroes_reset_for_tests();
    EXPECT_EQ(mk_fe_room(8), 8);
}

// The select room: the bench's screen and actors, the add-character and
// attach-weapon routines as fakes (numbers from 4 on), the room's list of
// character records.
class SelectRoom : public SelectScreenBench {
protected:
    // The second argument of a fake is the size of its stack arguments in bytes: 16 for the four
    // words of the add routine, 12 for the three of the attach routine.
    std::unique_ptr<FakeFn> add_, attach_;
    // The number that the add routine returns next. The extra characters are expected to get 4 to
    // 10 in order, so a test that spawns a second time has to put this back to 4.
    uint32_t next_ = 4, list_ = 0;
    void SetUp() override {
        SelectScreenBench::SetUp();
        add_ = std::make_unique<FakeFn>(0x000CA490, 16);
        attach_ = std::make_unique<FakeFn>(0x000CA540, 12);
        add_->body([this](const FakeCall&) { g_eax = next_++; });
        list_ = guest_ram(11 * 480);
        // A record is 480 bytes with its character number at 0x1B8, which is the offset 440 used
        // in the cursor test.
        for (uint32_t i = 0; i < 11; i++) wr32(list_ + 480 * i + 0x1B8, i);
        wr32(0x0049F440, list_);
        wr32(0x0049F448, 11);
        s_fe_extra = 0;
        s_spawn_pending = 1;
        // Argument 1 is the address of the game's model, and menu resources nearer to it are
        // preferred. Argument 2 is passed on as the fourth argument of the add routine.
        s_fe_last_args[1] = 0x80000000;
        s_fe_last_args[2] = 0x4444;
        s_fe_anim0 = 0x80A0A0A0;
    }
    void TearDown() override {
        // The fakes are released before the bench's own teardown, the reverse of the order in
        // SetUp.
        add_.reset();
        attach_.reset();
        SelectScreenBench::TearDown();
    }
};

TEST_F(SelectRoom, TheSevenExtraCharactersComeWithTheirWeaponsAndTheirActorsAreNoted) {
    const MenuResources m = plant_menu();
    // With this set, all seven characters get the animations of their own menu resources.
    s_fe_native = 1;
    LogLines log;
    fe_spawn_extras();
    ASSERT_EQ(add_->calls.size(), 7u);
    for (uint32_t k = 0; k < 7; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(add_->calls[k].ecx, 0x0049F440u);
        EXPECT_EQ(add_->calls[k].args, (std::vector<uint32_t>{m.anim[k], m.model[k], m.object[k], 0x4444}));
        // The weapon is attached to the number the add routine returned, so this call depends on
        // the character having been added first.
        EXPECT_EQ(attach_->calls[k].args, (std::vector<uint32_t>{4 + k, m.weapon[k], m.weapon_object[k]}));
    }
    EXPECT_EQ(s_fe_extra, 7);
    EXPECT_EQ(s_spawn_pending, 0);
    EXPECT_EQ(s_spawning, 0);
    EXPECT_EQ(s_h4_pending, 1);
    // Actors are noted by character number: entry i is the address of the record whose number
    // field holds i.
    for (uint32_t i = 0; i < 11; i++) EXPECT_EQ(s_actor[i], list_ + 480 * i) << i;
    char line[128];
    std::snprintf(line, sizeof line, "[HEROES] %s: character 4, weapon %08X %08X\n", s_skins[0].key, m.weapon[0],
                  m.weapon_object[0]);
    EXPECT_TRUE(log.has(line)) << log.text();
    EXPECT_TRUE(log.has("[HEROES] 7 extra characters on the character select (unlocked)\n")) << log.text();
    EXPECT_EQ(mk_select_places(), 11);
    // Without the game's levels finished the summary says what opens them.
    set_locks(-1);
    LogLines locked;
    next_ = 4;
    fe_spawn_extras();
    EXPECT_TRUE(locked.has("[HEROES] 7 extra characters on the character select (locked: finish Bellkeep "
                           "Courtyard and the Tower of Obsidan first)\n"));
}

TEST_F(SelectRoom, SkinsWithABoneMapTakeHeroFoursAnimationsUnlessTheirOwnAreAsked) {
    const MenuResources m = plant_menu();
    for (const char* own : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(own ? "own" : "hero 4's");
        set_switch("MK_FE_OWNANIM", own);
        // The second round starts anew: the recorded calls are cleared and the numbers begin at 4
        // again, or the spawn would stop at a number it does not expect.
        add_->calls.clear();
        next_ = 4;
        fe_spawn_extras();
        ASSERT_EQ(add_->calls.size(), 7u);
        for (uint32_t k = 0; k < 7; k++)
            EXPECT_EQ(add_->calls[k].arg(0), s_skins[k].retarget && !own ? s_fe_anim0 : m.anim[k]) << k;
    }
}

TEST_F(SelectRoom, AMissingModelStopsTheSpawnLoggedOnceAndAWrongNumberStopsItThere) {
    plant_menu(3);
    LogLines log;
    fe_spawn_extras();
    // The spawn stays pending with the value 2 and may be tried again, but the reason is logged
    // only once. No character is added at all, not even skins 0 to 2, which come before the
    // missing model.
    fe_spawn_extras();
    EXPECT_TRUE(add_->calls.empty());
    EXPECT_EQ(s_spawn_pending, 2);
    EXPECT_EQ(s_spawning, 0);
    EXPECT_EQ(count_of(log.text(), ": menu model not loaded yet ("), 1u);
    EXPECT_TRUE(log.has(std::string("[HEROES] ") + s_skins[3].key + ": menu model not loaded yet (00000000 "))
        << log.text();

    const MenuResources m = plant_menu();  // nearer the game's model
    s_fe_last_args[1] = m.model[0];
    next_ = 4;
    // Answers 4, 5 and then 9 where 6 is expected. The number is checked after each add, so the
    // spawn ends at the third call with two characters counted.
    add_->body([this](const FakeCall&) { g_eax = next_ == 6 ? 9 : next_; next_++; });
    LogLines wrong;
    fe_spawn_extras();
    EXPECT_EQ(add_->calls.size(), 3u);
    EXPECT_EQ(add_->calls[0].arg(1), m.model[0]);
    EXPECT_EQ(s_fe_extra, 2);
    EXPECT_TRUE(wrong.has(std::string("[HEROES] ") + s_skins[2].key + ": character 9, not 6\n")) << wrong.text();
    EXPECT_TRUE(wrong.has("[HEROES] 2 extra characters on the character select ("));
    EXPECT_EQ(s_spawn_pending, 2);
}

TEST_F(SelectRoom, WeaponsStayOffWithTheSwitchOrWithoutThem) {
    // Without weapon resources the seven characters still come, just unarmed. Below, the resources
    // are there and the switch alone keeps the weapons off.
    plant_menu(-1, false);
    fe_spawn_extras();
    EXPECT_EQ(add_->calls.size(), 7u);
    EXPECT_TRUE(attach_->calls.empty());
    plant_menu();
    set_switch("MK_NOFEW", "1");
    next_ = 4;
    fe_spawn_extras();
    EXPECT_EQ(s_fe_extra, 7);
    EXPECT_TRUE(attach_->calls.empty());
}

TEST_F(SelectRoom, TheCursorMakesThePlacesSkinHeroFour) {
    struct Case {
        int place;
        uint32_t game;
        int guest;
        const char* name;
    };
    // Place 10 is skin 5, place 4 skin 0 and place 12 skin 8, but the game's own cursor is 3 for
    // all of them. A guest of -1 is Halvard himself.
    const Case cases[] = {{10, 3, 5, "Vaxarath"}, {3, 3, -1, "Halvard"}, {4, 3, 0, s_skins[0].title},
                          {12, 3, 8, s_skins[8].title}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        s_cursor = c.place;
        cursor_changed(screen);
        EXPECT_EQ(rd32(screen + 24), c.game);
        EXPECT_EQ(s_guest, c.guest);
        EXPECT_EQ(s_rec_owner, c.guest);
        EXPECT_EQ(std::string(s_name_cur), std::string(c.name).substr(0, 7));  // the name kept: 7 characters
        // Hero 4's actor and the guest's exchange numbers: for place 10 actor 3 becomes 9 and
        // actor 9 becomes 3. The cases share the same actors, so a move also has to undo the one
        // before, as place 3 shows when actor 3 is number 3 again.
        EXPECT_EQ(rd32(s_actor[3] + 440), c.guest < 0 ? 3u : static_cast<uint32_t>(4 + c.guest));
        // Only the seven added characters have an actor to renumber; skin 8 at place 12 has none.
        if (c.guest >= 0 && c.guest < 7) {
            EXPECT_EQ(rd32(s_actor[4 + c.guest] + 440), 3u);
        }
        // The character at the place: his, now number 3.
        EXPECT_EQ(aid(c.place), c.place <= 10 ? 3 : c.place);
    }
    // No screen object there to write: hero 4's guest moves all the same.
    for (const uint32_t nowhere : {0x0000FFE8u, 0x90000000u}) {
        s_cursor = 9;
        cursor_changed(nowhere);
        EXPECT_EQ(s_guest, 6) << nowhere;
    }
    // A place of the first three heroes: the game's cursor only.
    s_cursor = 1;
    cursor_changed(screen);
    EXPECT_EQ(rd32(screen + 24), 1u);
    // The guest chosen at place 9 stays; moving to a first hero's place does not clear it.
    EXPECT_EQ(s_guest, 6);
    // Places without a known actor are their own numbers.
    wr32(s_actor[8] + 440, 5);
    // The number is read from the actor's record at the time of the call, so a change made outside
    // cursor_changed() shows as well.
    EXPECT_EQ(aid(8), 5);
    s_actor[8] = 0;
    EXPECT_EQ(aid(8), 8);
    EXPECT_EQ(aid(-2), -2);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
