// Hero 4's name and upgrade names written into the game's planted string
// tables, with and without a language pack, and player 2's own texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/hook_select.h"
#include "mods/fixes/upgrade_names.h"
#include "mods/heroes/hero_names.h"
#include "mods/menus/lang_pack_test.h"
#include "string_table_bench.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Eight upper-case digits padded with zeros, the form the expected log lines use for guest
// addresses. Eight digits and the ending zero take 9 of the 12 bytes.
std::string hex(uint32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// Skin numbers as upn_set and upn_list take them. The tests write skins 8, 9 and 14 as plain
// numbers.
constexpr int kTavrin = 0, kMervald = 1, kVaxarath = 5, kCorvath = 7, kElf = 10, kNightwarden = 11, kBrannoc = 13;

// --- hero 4's name --------------------------------------------------------------

using HeroName = StringTableBench;

// "Mervald" and "Halvard" both have seven letters, so the new name fits exactly over the old one
// and no table entry has to move. The text "Play as Halvard" shares this path: its name starts
// after the 8 characters of "Play as ", and writing there changes the whole line.
TEST_F(HeroName, ASevenLetterNameIsWrittenInPlaceWithEveryEntryAtItsOwnText) {
    plant_tables();
    LogLines log;
    name_set("Mervald");
    EXPECT_TRUE(log.has("[HEROES] 2 name tables\n")) << log.text();
    EXPECT_EQ(s_nname, 2);
    EXPECT_EQ(text_at(halvard), "Mervald");
    EXPECT_EQ(text_at(play_halvard), "Mervald");
    EXPECT_EQ(reads(play_, 3), "Play as Mervald");
    for (size_t i = 0; i < names_.entry.size(); i++) EXPECT_TRUE(at_own(names_, i)) << i;
    for (size_t i = 0; i < play_.entry.size(); i++) EXPECT_TRUE(at_own(play_, i)) << i;
    EXPECT_STREQ(s_name_cur, "Mervald");
    // Entry 3's text lies just before the name's, so this catches a write that starts too early.
    EXPECT_EQ(text_at(names_.text[3]), "Borrik") << "the name before is left alone";
}

// An 11-letter name can't fit in seven letters' room. The builder borrows the place of a longer
// text that also exists as a copy elsewhere: the borrowed text's own entry is pointed at the copy,
// the new name is written into the freed place, and the name's entry is pointed there.
TEST_F(HeroName, ALongNameReadsWholeThroughALongSlotWhoseEntryTakesTheCopy) {
    plant_tables();
    LogLines log;
    name_set("Nightwarden");
    // The number in brackets is the slot's size in characters with its ending zero: "Press START
    // to play the game now" has 32, so 33.
    EXPECT_TRUE(log.has("[HEROES] name " + hex(halvard) + ": table " + hex(names_.at) + ", entry " +
                        hex(names_.entry[4]) + ", prefix 0, long slot " + hex(names_.text[5]) + " (33)\n"))
        << log.text();
    // Prefix 8 is the length of "Play as ", which has to be written into the slot ahead of the
    // name. "Play as Nightwarden" needs 19 characters and a zero, well within the 38 of this slot.
    EXPECT_TRUE(log.has(", prefix 8, long slot " + hex(play_.text[4]) + " (38)\n"));
    EXPECT_EQ(reads(names_, 4), "Nightwarden");
    EXPECT_EQ(reads(play_, 3), "Play as Nightwarden");
    EXPECT_EQ(text_at(halvard), "Nightwa") << "the place itself holds the first seven";
    // Seven UTF-16 units take 14 bytes, so the ending zero must still stand at byte 14.
    EXPECT_EQ(rd16(halvard + 14), 0);
    // The long slots' own entries read their copies.
    EXPECT_EQ(rd32(names_.entry[5]), rd32(names_.entry[7]));
    EXPECT_EQ(reads(names_, 5), "Press START to play the game now");
    EXPECT_EQ(reads(play_, 4), "Choose your hero and press A to begin");
    // The current name is kept in its cut form, the same seven letters that stand in the place
    // itself.
    EXPECT_STREQ(s_name_cur, "Nightwa");
    // A short name points the entries back at their own texts.
    name_set("Orc");
    EXPECT_TRUE(at_own(names_, 4));
    EXPECT_TRUE(at_own(play_, 3));
    EXPECT_EQ(reads(play_, 3), "Play as Orc");
}

// Borrowing a slot would destroy its text if no second copy existed. With no copy planted, the
// builder must fall back to the first seven letters and leave entry 5 alone.
TEST_F(HeroName, WithoutACopiedLongTextALongNameIsCutToSeven) {
    plant_tables(false);
    name_set("Nightwarden");
    EXPECT_EQ(reads(names_, 4), "Nightwa");
    EXPECT_EQ(reads(play_, 3), "Play as Nightwa");
    EXPECT_TRUE(at_own(names_, 5));
    EXPECT_EQ(reads(names_, 5), "Press START to play the game now");
}

TEST_F(HeroName, AnEarlierRunsLongSlotIsGivenBackOnTheNextSearch) {
    plant_tables();
    name_set("Nightwarden");
    // -1 means that no places are known, so the next name_set searches. At this point the tables
    // still hold the redirected entries of the first call, and the search has to recognise them.
    s_nname = -1;  // a new select room: searched afresh
    LogLines log;
    name_set("Seradel");
    EXPECT_TRUE(log.has("[HEROES] name " + hex(halvard) + ": a copy reading \"Nightwarden\" from " +
                        hex(names_.text[5]) + " -- its entry " + hex(names_.entry[4]) + " back to its own place\n"))
        << log.text();
    EXPECT_TRUE(at_own(names_, 4));
    EXPECT_EQ(reads(names_, 4), "Seradel");
    EXPECT_EQ(reads(play_, 3), "Play as Seradel");
}

// Two kinds of damaged data, one in each table. The bad count rules the names table out for slots,
// though the name's place in it is still found and cut to seven. The bad offset spoils one entry
// of the play table, and the rest of that table stays usable.
TEST_F(HeroName, ATableOfTooManyEntriesOrWildOffsetsIsReadSafely) {
    plant_tables();
    wr32(names_.at + 12, 4001);           // one more than a table holds: no table
    wr32(play_.entry[5], 0xFFFFFF00u);    // an entry pointing outside guest memory
    name_set("Nightwarden");
    EXPECT_EQ(text_at(halvard), "Nightwa");
    EXPECT_TRUE(at_own(names_, 4));
    // An entry holds its text's distance from the start of the table, hence the subtraction.
    EXPECT_EQ(rd32(names_.entry[5]), names_.text[5] - names_.at) << "no long slot taken";
    EXPECT_EQ(reads(play_, 3), "Play as Nightwarden") << "the copied text still serves";
}

TEST_F(HeroName, ALongSlotWhoseOwnEntryTheGameMovedIsNotWritten) {
    plant_tables();
    name_set("Nightwarden");
    // The short name gives the slot back, so entry 5 points at its own text again before the next
    // line moves it.
    name_set("Mervald");
    wr32(names_.entry[5], names_.text[6] - names_.at);  // the game points it elsewhere
    // 80 bytes cover the slot's 33 characters (66 bytes) and a little beyond, so a write past its
    // end shows too.
    std::vector<uint8_t> before(80);
    vavodo_copy_out(before.data(), names_.text[5], 80);
    name_set("Nightwarden");
    std::vector<uint8_t> after(80);
    vavodo_copy_out(after.data(), names_.text[5], 80);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(at_own(names_, 4));
    EXPECT_EQ(reads(names_, 4), "Nightwa");
}

TEST_F(HeroName, StrictNamesLeaveAnEarlierRunsLongSlotWhereItIs) {
    plant_tables();
    name_set("Nightwarden");
    s_nname = -1;
    set_switch("MK_NAMESTRICT", "1");
    LogLines log;
    name_set("Seradel");
    EXPECT_EQ(count_of(log.text(), "a copy reading"), 0u) << log.text();
    // The place and its entry now disagree: the seven letters at the place are renamed, while the
    // entry goes on reading the earlier slot.
    EXPECT_EQ(reads(names_, 4), "Nightwarden") << "its entry is not the place's own: left alone";
    EXPECT_EQ(text_at(halvard), "Seradel");
}

TEST_F(HeroName, PlacesAreTrustedFor4001MsAndATextNoLongerOursIsLeftAlone) {
    plant_tables();
    name_set("Mervald");
    // "Options" has seven letters like the names, so length can't tell it apart. The place is
    // skipped because it no longer reads the name last written there.
    put(halvard, std::string("Options"));  // the game used the memory again
    // Exactly 4000 ms after the search the known places are still used. The write made now doesn't
    // renew that time, or the single millisecond added below would not bring on a new search.
    now() += 4000;
    {
        LogLines log;
        name_set("Grosk");
        EXPECT_EQ(count_of(log.text(), "name tables"), 0u) << "no search yet";
    }
    EXPECT_EQ(text_at(halvard), "Options");
    EXPECT_EQ(text_at(play_halvard), "Grosk");
    now() += 1;
    LogLines log;
    name_set("Tavrin");
    // One instead of two: the place that now reads "Options" isn't found again.
    EXPECT_TRUE(log.has("[HEROES] 1 name tables\n"));
}

TEST_F(HeroName, SwitchesKeepTheNameShortOrSearchOnceOrLogTheEntries) {
    plant_tables();
    set_switch("MK_NAMESHORT", "1");
    name_set("Nightwarden");
    EXPECT_EQ(reads(names_, 4), "Nightwa");
    EXPECT_TRUE(at_own(names_, 4));
    set_switch("MK_NAMESHORT", nullptr);
    set_switch("MK_NAMEONCE", "1");
    // Forgetting the places lets the one permitted search run with MK_NAMEONCE set. The 100000 ms
    // that follow are far past the usual limit and must not start another.
    s_nname = -1;
    name_set("Mervald");
    now() += 100000;
    {
        LogLines log;
        name_set("Grosk");
        EXPECT_EQ(count_of(log.text(), "name tables"), 0u);
    }
    set_switch("MK_NAMELOG", "1");
    LogLines log;
    name_set("Tavrin");
    EXPECT_TRUE(log.has("[HEROES] name entry " + hex(names_.entry[4]) + " now reads \"Tavrin\"\n")) << log.text();
}

TEST_F(HeroName, WithALanguagePackOnlyTheNameIsKept) {
    plant_tables();
    PlantedPack lang("xx", program);
    name_set("Nightwarden");
    EXPECT_STREQ(s_name_cur, "Nightwa");
    EXPECT_EQ(text_at(halvard), "Halvard");
    // Still -1: with a pack loaded, name_set returns without searching for the English texts or
    // writing to them.
    EXPECT_EQ(s_nname, -1);
}

// --- upgrade and move names -------------------------------------------------------

using UpgradeNames = StringTableBench;

// Renaming must be fully reversible. The whole 64 KiB block is compared before and after, so
// leftover characters behind a shorter replacement or a stray write beside a text would fail the
// test.
TEST_F(UpgradeNames, ASkinsTableRenamesAndHalvardsOwnRestoresEveryByte) {
    plant_tables();
    std::vector<uint8_t> before(0x10000);
    vavodo_copy_out(before.data(), block(), 0x10000);
    upn_set(kMervald);
    EXPECT_EQ(s_upn_cur, kMervald);
    EXPECT_EQ(text_at(gambit), "Mervald's Gambit");
    EXPECT_EQ(text_at(judgment), "Mervald's Judgment");
    EXPECT_EQ(text_at(strength), "Strength of Mervald");
    EXPECT_EQ(text_at(fire), "Cast with the A button");
    EXPECT_EQ(text_at(possessive), "Mervald's");
    EXPECT_EQ(text_at(bows), "Ember Staff");
    // "Ember Staff" has 11 characters, so unit 11 is its ending zero. Unit 12 is checked as well,
    // because the rest of the old text has to be cleared.
    EXPECT_EQ(rd16(bows + 2 * 11), 0);
    EXPECT_EQ(rd16(bows + 2 * 12), 0) << "zeros after the shorter text";
    upn_set(-1);
    std::vector<uint8_t> after(0x10000);
    vavodo_copy_out(after.data(), block(), 0x10000);
    EXPECT_EQ(after, before);
    EXPECT_EQ(s_upn_cur, -1);
}

// Room is judged for each text on its own. "Strength of the Warden" has 22 characters against the
// 19 of "Strength of Halvard" and is skipped, while "Warden's Gambit" has 15 against 16 and is
// written.
TEST_F(UpgradeNames, APairTooLongForOneTextIsSkippedThereOnly) {
    plant_tables();
    upn_set(kNightwarden);
    EXPECT_EQ(text_at(strength), "Strength of Halvard") << "\"Strength of the Warden\" is longer";
    EXPECT_EQ(text_at(gambit), "Warden's Gambit");
    EXPECT_EQ(text_at(fire), "Hurl with the A button");
}

TEST_F(UpgradeNames, WhenTheGameReusedEveryPlaceTheNamesAreSearchedAgain) {
    plant_tables();
    upn_set(kMervald);
    // Clears 0x6000 to 0x97FF of the block, so none of the remembered places reads its text any
    // more. The new set goes to 0xD000, outside the cleared part.
    vavodo_fill(block() + 0x6000, 0, 0x3800);  // the game's texts moved elsewhere
    plant_upgrade_names(0xD000);
    LogLines log;
    upn_set(kTavrin);
    EXPECT_TRUE(log.has("upgrade name strings\n")) << log.text();
    EXPECT_EQ(text_at(gambit), "Tavrin's Gambit");
    // An address at or above 0xA000 can't be one of the old places, so the list was built anew
    // rather than reused.
    EXPECT_EQ(s_upn_at[0] >= block() + 0xA000, true);
}

// A skin without a table still passes through upn_set: the names of the skin before are undone,
// and the skin is recorded as current although nothing is renamed for it.
TEST_F(UpgradeNames, BrannocHasNoTableAndKeepsHalvardsNames) {
    plant_tables();
    EXPECT_EQ(upn_list(kBrannoc), nullptr);
    for (int s : {16, 17, 18, 19, 20, -1, 21}) EXPECT_EQ(upn_list(s), nullptr) << s;
    EXPECT_EQ(upn_list(14), upn_list(9)) << "the second troll wears the first one's names";
    upn_set(kMervald);
    upn_set(kBrannoc);
    EXPECT_EQ(text_at(gambit), "Halvard's Gambit");
    EXPECT_EQ(s_upn_cur, kBrannoc);
}

TEST_F(UpgradeNames, EveryTableNamesTheMovesAndThePossessiveFirst) {
    const char* const first[] = {"Halvard's Swift Terror", "Halvard's Deliverance", "Halvard's Death Charge",
                                 "Halvard's Gambit",       "Halvard's War Rush",    "Halvard's Judgment",
                                 "Halvard's"};
    for (int s = 0; s < 16; s++) {
        const NamePair* t = upn_list(s);
        if (s == kBrannoc) continue;
        // Stops the test on a missing table before the loop below reads through the pointer.
        ASSERT_NE(t, nullptr) << s;
        int n = 0;
        while (t[n].text) n++;
        // At least seven rows are needed for the fixed order checked below; the row whose text is
        // null ends a table.
        EXPECT_GE(n, 7) << s;
        EXPECT_LE(n, 24) << s;
        for (int k = 0; k < 7; k++) EXPECT_STREQ(t[k].text, first[k]) << s;
    }
}

// The texts the tables replace are the game's names of hero 4's things and
// nothing else: so the language rows made from the tables of skins 0 to 6
// (and the name) have at most these 23 texts and the name as their keys.
TEST_F(UpgradeNames, EveryTextATableReplacesIsOneOfHeroFoursThings) {
    const std::set<std::string> things = {
        "Halvard's Swift Terror", "Halvard's Deliverance", "Halvard's Death Charge", "Halvard's Gambit",
        "Halvard's War Rush", "Halvard's Judgment", "Halvard's", "Highfolk Bow", "Harrowmark Bow", "Vallenor Bow",
        "Ranger Fury", "Sword Parry", "Wilderness Rage", "Master Swordsman", "Wrath of Westerhold", "Bane of Corvath",
        "Strength of the Stewards", "Strength of Halvard", "Strength of Arvanel", "Strength of the Twinwardens",
        "Fired like the Highfolk Bow, the barbed arrows of the Harrowfolk do serious damage.",
        "The iron arrows of Vallenor do terrible damage.  (Requires Harrowmark Bow)", "Fire with the A button"};
    std::set<std::string> replaced;
    for (int s = 0; s < 16; s++)
        for (const NamePair* t = upn_list(s); t && t->text; t++) {
            EXPECT_EQ(things.count(t->text), 1u) << s << ": " << t->text;
            if (s < 7) replaced.insert(t->text);
        }
    // The one added is hero 4's name, which is a key of its own beside the 23 texts.
    EXPECT_LE(replaced.size() + 1, 24u) << "the name and the texts of skins 0 to 6";
}

TEST_F(UpgradeNames, ATextTheGameReusedIsLeftAloneAndTheSwitchesWork) {
    plant_tables();
    upn_set(kMervald);
    // The text at this place is no longer the one upn_set wrote, so restoring must skip it and
    // still restore the others.
    put(gambit, std::string("Something else"));
    upn_set(-1);
    EXPECT_EQ(text_at(gambit), "Something else");
    EXPECT_EQ(text_at(judgment), "Halvard's Judgment");
    set_switch("MK_UPNLOG", "1");
    {
        LogLines log;
        upn_set(kVaxarath);
        EXPECT_TRUE(log.has("[UPN] " + hex(judgment) + " Vaxarath's Doom\n")) << log.text();
    }
    // With this switch set upn_set leaves the texts as they are, so the name from the call before
    // remains.
    set_switch("MK_NOUPGNAMES", "1");
    upn_set(kMervald);
    EXPECT_EQ(text_at(judgment), "Vaxarath's Doom");
}

// --- with a language pack -----------------------------------------------------------

// A game string's key: FNV-1a over its UTF-16 units as little-endian bytes.
uint32_t key_of(const std::u16string& s) {
    uint32_t h = 0x811C9DC5u;
    // Both bytes of a unit go in, low byte first, even when the high one is zero: "A" is hashed as
    // 41 and then 00. The multiplication is meant to wrap at 32 bits.
    for (char16_t c : s) {
        h = (h ^ (c & 0xFFu)) * 0x01000193u;
        h = (h ^ (c >> 8)) * 0x01000193u;
    }
    return h;
}
// Widens each char to one unit, which is right for ASCII text such as the English keys used here.
uint32_t key_of(const std::string& s) { return key_of(std::u16string(s.begin(), s.end())); }
// The key under which the tests plant the translation of hero 4's own name.
constexpr uint32_t kNameKey = 0xDEEF44C1;

// Bench with a language pack in place, for texts the game shows in another language. A test plants
// translations by key, places the translated strings in guest memory with plant_line, and then
// calls upn_set, which has to find them there and replace them.
class LanguageNames : public StringTableBench {
protected:
    void SetUp() override {
        StringTableBench::SetUp();
        // The map is static and outlives a test, so it is emptied before each one.
        pack() = {};
        lang_ = std::make_unique<PlantedPack>("xx", program);
    }
    void TearDown() override {
        // The pack goes before the base fixture is torn down, the reverse of the order in SetUp.
        lang_.reset();
        StringTableBench::TearDown();
    }
    static std::map<uint32_t, std::u16string>& pack() {
        static std::map<uint32_t, std::u16string> texts;
        return texts;
    }
    // A translation of the pack under its game-string key (game.txt written
    // again, loaded on the next lookup).
    void plant(uint32_t key, const std::u16string& text) {
        // Planting a key again replaces its text, which lets a test change a translation halfway
        // through.
        pack()[key] = text;
        write_pack();
    }
    // The pack of another language, with the same translations.
    void language(const char* code) {
        // The language is chosen first, so the rows written next belong to it.
        lang_->use(code);
        write_pack();
    }
    void write_pack() {
        std::vector<std::string> rows;
        for (const auto& [key, text] : pack()) {
            char name[16];
            std::snprintf(name, sizeof name, "G%08X", key);
            rows.push_back(name + std::string("\t") + utf8_of(text));
        }
        lang_->game(rows);
    }
    std::unique_ptr<PlantedPack> lang_;
    // A translated game string where the language pack puts them: a zero
    // before, then the text, its zero and `room` more.
    uint32_t plant_line(uint32_t at, const std::u16string& text, uint32_t room = 48) {
        wr16(at - 2, 0);
        put(at, text);
        // "NEXT" marks the end of the room. For "Gambito de Halvard" with the usual room it stands
        // at unit 18 + 1 + 48 = 67, and a write that runs too far damages it.
        put(at + 2 * static_cast<uint32_t>(text.size() + 1 + room), std::string("NEXT"));
        return at;
    }
    static std::u16string u(const char* s) { return std::u16string(s, s + std::strlen(s)); }
    // Keeps whole UTF-16 units, so accented letters can be compared. The text must end in a zero
    // unit, as that is what stops the loop.
    std::u16string guest(uint32_t at) {
        std::u16string s;
        for (uint32_t k = 0; rd16(at + 2 * k); k++) s.push_back(static_cast<char16_t>(rd16(at + 2 * k)));
        return s;
    }
};

// Both sides of a rename go through the pack: the translation of "Halvard's Gambit" is what is
// searched for in memory, and the translation of "Tavrin's Gambit" is what replaces it.
TEST_F(LanguageNames, TheSkinsLinesOfThePackReplaceTheLanguageTexts) {
    plant(key_of("Halvard's Gambit"), u"Gambito de Halvard");
    plant(key_of("Tavrin's Gambit"), u"Gambito de Tavrin");
    plant(kNameKey, u"Halvard");
    plant(key_of("Tavrin"), u"Tavrin");
    const uint32_t gambit_es = plant_line(block() + 0xC000, u"Gambito de Halvard");
    const uint32_t name_es = plant_line(block() + 0xD000, u"Halvard");
    LogLines log;
    upn_set(0);
    EXPECT_TRUE(log.has("[HEROES] 2 strings that name hero 4's things (in the language)\n")) << log.text();
    EXPECT_EQ(guest(gambit_es), u"Gambito de Tavrin");
    EXPECT_EQ(guest(name_es), u"Tavrin");
    EXPECT_EQ(s_upn_cur, 0);
    upn_set(-1);
    EXPECT_EQ(guest(gambit_es), u"Gambito de Halvard");
    EXPECT_EQ(rd16(gambit_es + 2 * 18), 0);
    EXPECT_EQ(guest(gambit_es + 2 * (18 + 1 + 48)), u"NEXT");
}

// No replacement lines are planted for these skins, so the Spanish ones come from the builder
// itself. In "de" it has none: the name falls back to the skin's English title, and a move keeps
// the language's own text.
TEST_F(LanguageNames, SkinsSevenToFifteenTakeTheirSpanishLinesInSpanishAndTheirTitleElsewhere) {
    plant(key_of("Halvard's Gambit"), u"Gambito de Halvard");
    plant(kNameKey, u"Halvard");
    const uint32_t gambit_es = plant_line(block() + 0xC000, u"Gambito de Halvard");
    const uint32_t name_es = plant_line(block() + 0xD000, u"Halvard");
    language("es");
    upn_set(kElf);
    EXPECT_EQ(guest(gambit_es), u"Gambito del Elfo");
    EXPECT_EQ(guest(name_es), u"Elfo");
    upn_set(kCorvath);
    EXPECT_EQ(guest(gambit_es), u"Gambito de Corvath");
    upn_set(8);
    EXPECT_EQ(guest(gambit_es), u"Gambito del Capit\u00e1n");
    language("de");
    upn_set(kElf);
    EXPECT_EQ(guest(name_es), u"Elf") << "the English title in another language";
    EXPECT_EQ(guest(gambit_es), u"Gambito de Halvard") << "no line: the language's own text";
    upn_set(kNightwarden);
    EXPECT_EQ(guest(name_es), u"Halvard") << "a skin without lines";
}

TEST_F(LanguageNames, AReplacementLongerThanTheRoomTheLanguageLeftFallsBack) {
    const std::u16string longer = u"Gambito muy largo de Tavrin el Grande!";  // 20 longer
    plant(key_of("Halvard's Gambit"), u"Gambito de Halvard");
    ASSERT_EQ(longer.size(), 18u + 20u);
    plant(key_of("Tavrin's Gambit"), longer);
    const uint32_t small = plant_line(block() + 0xC000, u"Gambito de Halvard", 8);
    std::vector<uint8_t> before(200);
    vavodo_copy_out(before.data(), small, 200);
    // With 8 characters of room the limit is 18 + 8 = 26, and the replacement needs 38. It is
    // refused whole rather than cut.
    set_switch("MK_LANG_ROOM", "8");
    upn_set(0);
    std::vector<uint8_t> after(200);
    vavodo_copy_out(after.data(), small, 200);
    EXPECT_EQ(after, before) << "nothing past the text's room is written";
    set_switch("MK_LANG_ROOM", nullptr);
    // Wipes the first string and forgets the places found, so the next call has to search and can
    // find just the roomy string.
    vavodo_fill(small, 0, 200);
    s_hla_n = -1;
    const uint32_t roomy = plant_line(block() + 0xE000, u"Gambito de Halvard");
    upn_set(0);
    EXPECT_EQ(guest(roomy), longer);
    EXPECT_EQ(guest(roomy + 2 * (18 + 1 + 48)), u"NEXT");
}

TEST_F(LanguageNames, AReplacementOfMoreThan255CharactersFallsBack) {
    // The original has 250 characters, so a replacement of 255 or 256 is well within the usual
    // room and the length limit alone decides.
    plant(key_of("Halvard's Gambit"), std::u16string(250, u'g'));
    plant(key_of("Tavrin's Gambit"), std::u16string(256, u't'));
    const uint32_t a = plant_line(block() + 0xA000, std::u16string(250, u'g'));
    upn_set(0);
    EXPECT_EQ(guest(a), std::u16string(250, u'g'));
    plant(key_of("Tavrin's Gambit"), std::u16string(255, u't'));
    // The skin is already current, yet the call isn't skipped: the translation planted since then
    // is picked up.
    upn_set(0);
    EXPECT_EQ(guest(a), std::u16string(255, u't'));
}

TEST_F(LanguageNames, PlacesAreForgottenWhenFewerWereWrittenAndTheSearchIsOld) {
    plant(key_of("Halvard's Gambit"), u"Gambito de Halvard");
    const uint32_t a = plant_line(block() + 0xC000, u"Gambito de Halvard");
    upn_set(0);
    EXPECT_EQ(s_hla_n, 1);
    // The place no longer reads a text of ours, so the next upn_set writes fewer strings than it
    // knows. That and an old search are both needed before the places are dropped.
    put(a, std::string("otra cosa"));
    now() += 2000;
    upn_set(1);
    EXPECT_EQ(s_hla_n, 1) << "a search 2000 ms old is kept";
    now() += 1;
    upn_set(1);
    // The call that notices this just forgets the places; the new search is left to a later call.
    EXPECT_EQ(s_hla_n, -1);
}

// --- player 2's texts ---------------------------------------------------------------

class PlayerTwoTexts : public StringTableBench {
protected:
    void SetUp() override {
        StringTableBench::SetUp();
        text = guest_ram(0x1000);
    }
    uint32_t text = 0;
};

// The returned text is a copy with the hero's name swapped, and the game's own string stays as it
// was. Whichever hero's name the game's text carries is replaced, not just Halvard's, and the pick
// is matched without regard to case.
TEST_F(PlayerTwoTexts, TheMoveNameNamesHisOwnHeroInABufferOfTheLiveSlot) {
    put(text, std::string("Halvard's Gambit"));
    struct Case {
        const char* pick;
        const char* game;
        const char* his;
    };
    const Case cases[] = {
        {"caldrin", "Halvard's Gambit", "Caldrin's Gambit"},
        {"ithvane", "Caldrin's Gambit", "Ithvane' Gambit"},
        {"borrik", "Halvard's Gambit", "Borrik's Gambit"},
        {"halvard", "Caldrin's Gambit", "Halvard's Gambit"},
        {"mervald", "Caldrin's Gambit", "Mervald's Gambit"},
        {"MERVALD", "Halvard's War Rush", "Mervald's War Rush"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pick);
        mk_coop_p2_char_now = c.pick;
        put(text, std::string(c.game));
        const uint32_t his = mk_heroes_name_for_slot(text);
        ASSERT_NE(his, 0u);
        EXPECT_EQ(his % 16, 0u);
        EXPECT_EQ(text_at(his), c.his);
    }
    const uint32_t slot0 = mk_heroes_name_for_slot(text);
    // Another live slot must get another buffer, so that one slot's text can't overwrite the
    // other's.
    coop_slot_cur = 1;
    const uint32_t slot1 = mk_heroes_name_for_slot(text);
    EXPECT_NE(slot1, slot0);
    EXPECT_EQ(text_at(slot1), "Mervald's War Rush");
    coop_slot_cur = 0;
    EXPECT_EQ(mk_heroes_name_for_slot(text), slot0) << "one buffer per slot, made once";
    // The pick is a global pointer and is cleared so that it doesn't carry over into other tests.
    mk_coop_p2_char_now = nullptr;
}

// A result of 0 means there is no text of his own to show. The cases change one condition at a
// time: no pick, an empty pick, heroes without a table, an address that holds no guest text, and
// the switch.
TEST_F(PlayerTwoTexts, NothingWithoutAPickAGuestTextOrATable) {
    put(text, std::string("Halvard's Gambit"));
    EXPECT_EQ(mk_heroes_name_for_slot(text), 0u) << "no pick";
    mk_coop_p2_char_now = "";
    EXPECT_EQ(mk_heroes_name_for_slot(text), 0u);
    for (const char* pick : {"brannoc", "custom", "nobody"}) {
        mk_coop_p2_char_now = pick;
        EXPECT_EQ(mk_heroes_name_for_slot(text), 0u) << pick;
    }
    mk_coop_p2_char_now = "caldrin";
    EXPECT_EQ(mk_heroes_name_for_slot(0xFFFF), 0u);
    set_switch("MK_NOP2UPN", "1");
    EXPECT_EQ(mk_heroes_name_for_slot(text), 0u);
    mk_coop_p2_char_now = nullptr;
}

TEST_F(PlayerTwoTexts, ALongTextIsCutTo250AndAReplacementPastItSkipped) {
    // 241 + 9 = 250 characters, so "TAIL" falls outside what is read. "Caldrin's" is as long as
    // "Halvard's", so the result would also have 250, one past the limit; with 240 in front it has
    // 249 and is replaced.
    const std::string game = std::string(241, 'x') + "Halvard's";  // 250 characters
    put(text, game + "TAIL");
    mk_coop_p2_char_now = "caldrin";
    const uint32_t his = mk_heroes_name_for_slot(text);
    EXPECT_EQ(text_at(his), game) << "Caldrin's would make it 250 characters, past 249";
    put(text, std::string(240, 'x') + "Halvard's");
    EXPECT_EQ(text_at(mk_heroes_name_for_slot(text)), std::string(240, 'x') + "Caldrin's");
    mk_coop_p2_char_now = nullptr;
}

TEST_F(PlayerTwoTexts, PopUpsComeFromTheKeptGameTextsForOtherHeroesOnly) {
    plant_tables();
    // Runs before the rename, so the texts kept for the pop-ups are the game's own and not
    // Mervald's.
    upn_find();
    upn_set(kMervald);  // the game's text now reads Mervald's
    mk_coop_p2_char_now = "ithvane";
    const uint32_t his = mk_heroes_p2_popup_text(gambit);
    EXPECT_EQ(text_at(his), "Ithvane' Gambit") << "from the game's own text";
    EXPECT_NE(his, mk_heroes_name_for_slot(gambit)) << "a buffer of its own";
    EXPECT_EQ(mk_heroes_p2_popup_text(text), 0u) << "not an upgrade name";
    mk_coop_p2_char_now = "halvard";
    // Here a halvard pick gets 0, whereas mk_heroes_name_for_slot gives such a pick a text of his
    // own.
    EXPECT_EQ(mk_heroes_p2_popup_text(gambit), 0u);
    mk_coop_p2_char_now = "troll2";
    // The second troll shares the first one's table, so the pick "troll2" gives plain "Troll's".
    EXPECT_EQ(text_at(mk_heroes_p2_popup_text(gambit)), "Troll's Gambit");
    mk_coop_p2_char_now = "mervald";
    s_guest = kMervald;
    EXPECT_EQ(mk_heroes_p2_popup_text(gambit), 0u) << "hero 4's guest: the game's text reads right";
    s_guest = -1;
    // Player 1's versus skin matches player 2's hero, but it counts only while versus is on, so
    // the same call gives a text first and 0 after the switch.
    s_vsp1 = kMervald;
    EXPECT_NE(mk_heroes_p2_popup_text(gambit), 0u) << "versus off";
    set_versus_on(1);
    EXPECT_EQ(mk_heroes_p2_popup_text(gambit), 0u) << "player 1's versus skin";
    mk_coop_p2_char_now = nullptr;
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
