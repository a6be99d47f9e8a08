// The hint texts rewritten to key names: texts planted in the contiguous
// window (and in the RAM's low view), found by the scan and rewritten by kb_txt_apply with the bound keys
// or the pad family's names, fitted into the game's room (and, with a
// language pack, into the spare zero units a translated string carries).
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hint_texts_fixture.h"
#include "input/bindings.h"
#include "mods/hud/prompt_family.h"
#include "mods/menus/lang_internal.h"
#include "support/log_lines.h"
#include "support/mapped_ram.h"
#include "mods/menus/lang_pack_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kAt = 0x80123456u;  // an even, unaligned place
const std::string kSaved = "Game Saved.  Press the A button to continue.";
const std::string kRanged =
    "Pull and hold the left trigger to switch to your Ranged Weapon.  Press the A button to fire.  Use the left "
    "thumbstick to aim.";
const std::string kFound1 = "[PROMPTS] the hints naming the pad's buttons: 1 found in memory\n";

// The pack's key of a game string: its UTF-16 units' hash.
std::string game_key(const std::string& english) {
    std::string le;
    for (char c : english) le += c, le += '\0';
    char key[16];
    std::snprintf(key, sizeof key, "G%08X", lang_fnv1a(reinterpret_cast<const uint8_t*>(le.data()), le.size()));
    return key;
}

class HintTexts : public HintTextsTest {
protected:
    // The keys of an action, slot 0 first.
    static void bind_keys(int action, const std::vector<uint32_t>& codes) {
        xbox_BindClearKeys(action);
        for (size_t i = codes.size(); i-- > 0;) xbox_BindAssignKey(action, codes[i]);
    }
};

// The game's text padded with blanks to `length` units.
std::string padded(std::string s, size_t length) {
    if (s.size() < length) s.append(length - s.size(), ' ');
    return s;
}

// The default W/A/S/D bindings: a shorter text is filled with blanks up to
// the game's length and terminated there; the count is logged once.
TEST_F(HintTexts, KeyboardNamesFillTheGamesRoom) {
    plant(kAt, kSaved);
    plant(kAt + 0x1000, kRanged);
    LogLines log;
    apply_found(1);
    const std::string saved = "Game Saved.  Press Enter to continue.";
    EXPECT_EQ(units(kAt, kSaved.size() + 1), widen(padded(saved, kSaved.size())) + u'\0');
    EXPECT_EQ(text_at(kAt + 0x1000),
              padded("Hold F to switch to your Ranged Weapon.  Press K or the left mouse button to fire.  Use W A S D "
                     "to aim.",
                     kRanged.size()));
    EXPECT_EQ(s_kb_txt_n.load(), 2);
    EXPECT_EQ(s_kb_txt_state.load(), 1);
    kb_txt_apply(1);
    EXPECT_EQ(log.text(), "[PROMPTS] the hints naming the pad's buttons: 2 found in memory\n") << "said once";
}

// Pad names by family, model and binding, in row 0 (the trigger's and the
// A button's names); a text that no longer fits is the game's own.
TEST_F(HintTexts, PadNamesByFamilyAndModel) {
    struct Case {
        int item;         // overlay "prompts": 1 Xbox, 2 Xbox One, 3 PlayStation
        const char* ps;   // MK_PS_PAD
        uint32_t a;       // the pad button of action 0
        const char* lt;   // the name of action 6's button
        const char* fire; // the name of action 0's button; null: the game's text stays
    };
    const Case cases[] = {
        {1, nullptr, 1, "the left trigger", "the A button"},
        {1, nullptr, 0, "the left trigger", "?"},
        {1, nullptr, 4, "the left trigger", "the Y button"},
        {1, nullptr, 5, "the left trigger", nullptr},  // "the Black button" is 4 units too long
        {2, nullptr, 5, "the left trigger", "LB"},
        {2, nullptr, 16, "the left trigger", "RS"},
        {2, nullptr, 9, "the left trigger", nullptr},  // "the Menu button" is 3 units too long
        {3, "ps4", 1, "L2", "the cross button"},
        {3, "ps4", 10, "L2", "SHARE"},
        {3, "ps4", 9, "L2", "OPTIONS"},
        {3, "ps3", 9, "L2", "START"},
        {3, "ps3", 10, "L2", "SELECT"},
        {3, "ps5", 10, "L2", "CREATE"},
        {3, "ps5", 9, "L2", "OPTIONS"},
        {3, "ps5", 15, "L2", "L3"},
    };
    plant(kAt, kRanged);
    apply_found(2);  // the place, kept while it holds what was written
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "item " << c.item << " " << (c.ps ? c.ps : "") << " button " << c.a);
        set_prompts_item(c.item);
        set_switch("MK_PS_PAD", c.ps);
        xbox_BindAssignPad(ACT_A, c.a);
        kb_txt_apply(2);
        const std::string want = c.fire ? std::string("Pull and hold ") + c.lt +
                                              " to switch to your Ranged Weapon.  Press " + c.fire +
                                              " to fire.  Use the left thumbstick to aim."
                                        : kRanged;
        EXPECT_EQ(text_at(kAt), padded(want, kRanged.size()));
        EXPECT_EQ(s_kb_txt_state.load(), 2);
        xbox_BindResetAll();
    }
}

// A key and the left mouse button: " or " and the long name, then " / " and
// the short one, then the key alone, as the room allows (the pack's spare
// room set by MK_LANG_ROOM; the place's zero units as a translated string
// carries them). An action bound to nothing gives "?".
TEST_F(HintTexts, KeyNamesShortenToFit) {
    struct Case {
        const char* room;
        std::vector<uint32_t> keys;
        const char* name;
    };
    const Case cases[] = {
        {nullptr, {'K', kKeyMouseLeft}, "K"},          // no pack: no slack
        {"15", {'K', kKeyMouseLeft}, "K or the left mouse button"},  // slack 14 = 26 - 12
        {"14", {'K', kKeyMouseLeft}, "K / Left Click"},               // slack 13: 1 too few for the long form
        {"3", {'K', kKeyMouseLeft}, "K / Left Click"},                // slack 2 = 14 - 12
        {"2", {'K', kKeyMouseLeft}, "K"},                             // slack 1
        {"3", {kKeyMouseX2}, "mouse button 5"},                       // no key: the mouse's long name
        {"2", {kKeyMouseX2}, "Mouse 5"},                              // and its short one
        {"2", {kKeyMouseMiddle, kKeyMouseRight}, "Right Click"},      // the lowest flag bit
        {nullptr, {}, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MK_LANG_ROOM " << (c.room ? c.room : "-") << " " << c.name);
        hint_texts_reset_for_tests();
        std::unique_ptr<PlantedPack> pack;
        if (c.room) pack = std::make_unique<PlantedPack>("xx");
        set_switch("MK_LANG_ROOM", c.room);
        lang_reset_for_tests();
        bind_keys(ACT_START, c.keys);
        plant(kAt, kSaved, 1 + 48);
        apply_found(1);
        EXPECT_EQ(text_at(kAt), padded(std::string("Game Saved.  Press ") + c.name + " to continue.", kSaved.size()));
        pack.reset();
    }
}

// The slack of a place is the zero units after its terminator: an English
// text followed at once by another string gets none with a pack on, and
// the next string stays whole.
TEST_F(HintTexts, AStringFollowedByAnotherKeepsItsLength) {
    PlantedPack pack("xx");
    ASSERT_EQ(mk_lang_on(), 1);
    bind_keys(ACT_START, {'K', kKeyMouseLeft});
    plant(kAt, kSaved);
    const uint32_t next = kAt + 2 * uint32_t(kSaved.size() + 1);
    plant(next, "Next string");
    apply_found(1);
    EXPECT_EQ(text_at(kAt), padded("Game Saved.  Press K to continue.", kSaved.size()));
    EXPECT_EQ(text_at(next), "Next string");
}

// A translation found in memory with the pack's 48 zero units after it grows
// by up to 47 units, by up to MK_LANG_ROOM - 1 with a smaller room; one unit
// more takes the next shorter names.
TEST_F(HintTexts, ATranslationGrowsIntoItsSpareRoom) {
    const std::string full = "Game Saved.  Press K or the left mouse button to continue.";  // 58 units
    const std::string brief = "Game Saved.  Press K / Left Click to continue.";             // 46 units
    const std::string key = "Game Saved.  Press K to continue.";                            // 33 units
    struct Case {
        const char* room;
        size_t length;  // the translation's units
        const std::string* want;
    };
    const Case cases[] = {
        {nullptr, 11, &full},   // 58 = 11 + 47
        {nullptr, 10, &brief},  // 58 = 10 + 48: one too many
        {"10", 37, &brief},     // 46 = 37 + 9
        {"10", 36, &key},       // 46 = 36 + 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << (c.room ? c.room : "48") << " length " << c.length);
        hint_texts_reset_for_tests();
        PlantedPack pack("xx");
        const std::string translation = std::string(c.length - 1, 'x') + "!";
        pack.game({game_key(kSaved) + "\t" + translation});
        set_switch("MK_LANG_ROOM", c.room);
        lang_reset_for_tests();
        bind_keys(ACT_START, {'K', kKeyMouseLeft});
        const int room = c.room ? std::atoi(c.room) : 48;
        plant(kAt, translation, 1 + uint32_t(room));  // as the translated file holds it
        const uint32_t after = kAt + 2 * uint32_t(c.length + 1 + uint32_t(room));
        plant(after, "Next string");
        apply_found(1);
        ASSERT_EQ(s_kb_txt_n.load(), 1);
        EXPECT_EQ(text_at(kAt), padded(*c.want, c.length));
        EXPECT_EQ(text_at(after), "Next string");
    }
}

// Rows whose pad template is the game's text write it back as the game holds it.
TEST_F(HintTexts, RowsWithTheGamesOwnPadText) {
    plant(kAt, "3) Pull and hold");
    plant(kAt + 0x100, "Press START to resume");
    apply_found(1);
    EXPECT_EQ(text_at(kAt), padded("3) Hold down", 16));
    EXPECT_EQ(text_at(kAt + 0x100), "Press Enter to resume");
    kb_txt_apply(2);
    EXPECT_EQ(text_at(kAt), "3) Pull and hold");
    EXPECT_EQ(text_at(kAt + 0x100), "Press START to resume");
}

// {M} names the first keys of the four movement actions, "?" for one
// without a key.
TEST_F(HintTexts, MovementKeysInTheirOrder) {
    bind_keys(ACT_MOVE_LEFT, {});
    bind_keys(ACT_MOVE_DOWN, {'X'});
    plant(kAt, kRanged);
    apply_found(1);
    EXPECT_EQ(text_at(kAt),
              padded("Hold F to switch to your Ranged Weapon.  Press K or the left mouse button to fire.  Use W ? X D "
                     "to aim.",
                     kRanged.size()));
}

// The keyboard texts, then the Xbox names with the default buttons: the
// game's wording is back. The places stay while they hold what was written.
TEST_F(HintTexts, TheXboxFamilyRestoresTheGamesWording) {
    set_prompts_item(1);
    plant(kAt, kSaved);
    apply_found(1);
    ASSERT_NE(text_at(kAt), kSaved);
    kb_txt_apply(2);
    EXPECT_EQ(text_at(kAt), kSaved);
    kb_txt_apply(1);
    EXPECT_EQ(text_at(kAt), padded("Game Saved.  Press Enter to continue.", kSaved.size()));
    EXPECT_EQ(s_kb_txt_n.load(), 1);
}

// The game writes another message over the place: it is dropped and left
// alone, and a new scan (at most one per 1001 ms) finds the text elsewhere.
TEST_F(HintTexts, ALostPlaceIsDroppedAndScannedAgain) {
    plant(kAt, kSaved);
    apply_found(1);
    const std::string other = "Unable to find the memory card. Insert one.";
    plant(kAt, other);
    plant(kAt + 0x2000, kSaved);
    advance(1000);
    apply_found(1);
    EXPECT_EQ(text_at(kAt), other);
    EXPECT_EQ(text_at(kAt + 0x2000), kSaved) << "no scan within 1001 ms of the last";
    advance(1);
    LogLines log;
    apply_found(1);
    EXPECT_EQ(text_at(kAt), other);
    EXPECT_EQ(text_at(kAt + 0x2000), padded("Game Saved.  Press Enter to continue.", kSaved.size()));
    EXPECT_EQ(log.text(), "") << "the count is still 1";
}

// MK_KB_NOTEXT: nothing is scanned or written, the state stays unset.
TEST_F(HintTexts, TheSwitchLeavesTheTextsAlone) {
    set_switch("MK_KB_NOTEXT", "1");
    plant(kAt, kSaved);
    apply_found(1);
    EXPECT_EQ(text_at(kAt), kSaved);
    EXPECT_EQ(s_kb_txt_state.load(), -1);
    EXPECT_EQ(s_kb_txt_n.load(), 0);
}

// The scan: every row by its full text (rows sharing a start told apart), a
// text across a page boundary, unmapped pages stepped over, at most 64.
TEST_F(HintTexts, TheScanFindsEveryRowAndStopsAt64) {
    plant(0x80010000u, "Pull and hold the left trigger to use.  Throw with the A button (hold down to increase damage).");
    plant(0x80020000u, "Pull and hold the left trigger to use.  Fire with the A button (hold down to increase damage).");
    plant(0x80030FF0u, kSaved);  // across into the next page
    plant(0x83FFFE00u, "3) Pull and hold");
    plant(0x80041000u, kSaved);
    xbox_protect_note(0x80041000u, 0x1000, XBOX_PROT_UNMAPPED);  // not read, not found
    plant(0x80050000u, "Pull and hold the left trigger to use.  Throw with the A button");  // cut short: no match
    plant(0x80060000u, "3) Pull and hold the left trigger");  // begins a longer string: left whole
    apply_found(1);
    xbox_protect_note(0x80041000u, 0x1000, PLAT_PROT_RW);
    EXPECT_EQ(s_kb_txt_n.load(), 4);
    EXPECT_EQ(text_at(0x80010000u),
              padded("Hold F to use.  Throw with K or the left mouse button (hold down to increase damage).", 95));
    EXPECT_EQ(text_at(0x80020000u),
              padded("Hold F to use.  Fire with K or the left mouse button (hold down to increase damage).", 94));
    EXPECT_EQ(text_at(0x80030FF0u), padded("Game Saved.  Press Enter to continue.", kSaved.size()));
    EXPECT_EQ(text_at(0x83FFFE00u), padded("3) Hold down", 16));
    EXPECT_EQ(text_at(0x80041000u), kSaved);
    EXPECT_EQ(text_at(0x80060000u), "3) Pull and hold the left trigger");

    hint_texts_reset_for_tests();
    plant(0x80041000u, "");
    plant(0x80060000u, "");
    for (uint32_t i = 0; i < 65; i++) plant(0x80100000u + 0x100 * i, "Press START to resume");
    LogLines log;
    apply_found(1);
    EXPECT_EQ(log.text(), "[PROMPTS] the hints naming the pad's buttons: 64 found in memory\n");
    EXPECT_EQ(text_at(0x80100000u + 0x100 * 63), "Press Enter to resume");
    EXPECT_EQ(text_at(0x80100000u + 0x100 * 64), "Press START to resume");
}

// The scan steps over units no row holds by the shortest row's length
// ("3) Pull and hold", 16 units): a text at each unit of a stride after
// such units, right after a near miss, and at each of a page's last 15
// units (running into the next page) is still found.
TEST_F(HintTexts, TheScanStepsOverUnitsNoRowHoldsAndMissesNoText) {
    const std::string shortest = "3) Pull and hold", rewritten = padded("3) Hold down", 16);
    constexpr uint32_t kPages = 0x80300000u;
    std::vector<uint32_t> places;
    for (uint32_t k = 0; k < 17; k++) places.push_back(kPages + 0x1000 * k + 2 * (k + 40));
    for (uint32_t k = 1; k < 16; k++) places.push_back(kPages + 0x1000 * (17 + k) - 2 * k);
    for (uint32_t page = kPages; page < kPages + 0x1000 * 34; page += 2) wr16(page, 0xFFFF);
    for (uint32_t at : places) plant(at, shortest);
    // A near miss (its units the row's own) just before the text.
    const uint32_t after_miss = kPages + 0x1000 * 40 + 2 * 7 + 2 * 11;
    plant(kPages + 0x1000 * 40 + 2 * 7, "3) Pull and");
    plant(after_miss, shortest);
    places.push_back(after_miss);
    apply_found(1);
    EXPECT_EQ(s_kb_txt_n.load(), int(places.size()));
    for (uint32_t at : places) EXPECT_EQ(text_at(at), rewritten) << std::hex << at;
}

// The game's image and heap lie in the RAM's low view, which this runtime
// keeps apart from the window at 0x80000000: the scan walks the low view
// first (up to the end of its mapped size), then the window, and the 64
// places are counted over both. A read-only page is found but not written.
TEST_F(HintTexts, TheScanWalksTheLowViewOfRamAndThenTheWindow) {
    MappedRam ram;
    constexpr uint32_t kHeap = 0x011A2346u, kImage = 0x00011000u, kLast = MappedRam::kRamBytes - 2 * 22;
    plant(kHeap, kSaved);
    plant(kImage, "Press START to resume");
    plant(kLast, "Press START to resume");  // its terminator in RAM's last unit
    plant(kAt, kSaved);
    apply_found(1);
    EXPECT_EQ(s_kb_txt_n.load(), 4);
    const std::string saved = padded("Game Saved.  Press Enter to continue.", kSaved.size());
    EXPECT_EQ(text_at(kHeap), saved);
    EXPECT_EQ(text_at(kImage), "Press Enter to resume");
    EXPECT_EQ(text_at(kLast), "Press Enter to resume");
    EXPECT_EQ(text_at(kAt), saved);

    // 40 in the low view and 40 in the window: the window's first 24 are kept.
    hint_texts_reset_for_tests();
    for (uint32_t at : {kHeap, kImage, kLast, kAt}) plant(at, "");
    for (uint32_t i = 0; i < 40; i++) plant(0x02000000u + 0x100 * i, "Press START to resume");
    for (uint32_t i = 0; i < 40; i++) plant(0x80200000u + 0x100 * i, "Press START to resume");
    xbox_protect_note(0x02000000u, 0x1000, PLAT_PROT_READ);
    LogLines log;
    apply_found(1);
    xbox_protect_note(0x02000000u, 0x1000, PLAT_PROT_RW);
    EXPECT_EQ(log.text(), "[PROMPTS] the hints naming the pad's buttons: 64 found in memory\n");
    EXPECT_EQ(text_at(0x02000000u + 0x100 * 15), "Press START to resume") << "read-only: left";
    EXPECT_EQ(text_at(0x02000000u + 0x100 * 16), "Press Enter to resume");
    EXPECT_EQ(text_at(0x80200000u + 0x100 * 23), "Press Enter to resume");
    EXPECT_EQ(text_at(0x80200000u + 0x100 * 24), "Press START to resume");
}

}  // namespace VAVODO_TEST_FILE
