// The bolt colour rules over a planted effect bank, the cache of the
// game's colours, and the bounds on the bank's pointers.
#include "hero_hook_test.h"
#include "mods/fixes/bolt_colours.h"
#include "mods/heroes/heroes_switch.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kBankPointer = 0x0032AF90;

// Plants a bank in guest RAM, fills its colour words and finds them again by emitter and number.
// The tests then run effect_colour over it and read the words back.
class BoltColours : public HeroHookTest {
protected:
    // Address of the newest bank. colour() and paint() work from it rather than from the bank
    // pointer, so they still find the words after a test spoils that pointer.
    uint32_t block = 0;
    // A bank holding effects 12 and 309 whose emitters carry their mark at
    // `mark` (emitter 3 has none); answers the bank.
    uint32_t bank(uint32_t mark = 0x40) {
        block = guest_ram(0x10000);
        const uint32_t b = block, index = b + 0x100, record = b + 0x200;
        wr32(b + 0x0C, 2);
        // The index is given as an offset from the bank, while the record and emitter entries
        // below are full addresses.
        wr32(b + 0x1C, 0x100);
        wr32(index, 12), wr32(index + 4, b + 0x300);
        wr32(index + 8, 309), wr32(index + 12, record);
        for (uint32_t k = 0; k < 8; k++) {
            const uint32_t e = b + 0x1000 + 0x400 * k;
            wr32(record + 4 * k, e);
            // Emitter 3 is already in the record here, so it is reached like the others and
            // differs only in having no mark.
            if (k == 3) continue;
            wr32(e + mark, 0x000C0BB8);
            wr32(e + mark + 4, 0x00034C70);
        }
        wr32(kBankPointer, b);
        return b;
    }
    // The two colour words lie 12 and 16 bytes past the mark, so `mark` must be the one given to
    // bank(). With the default, colour(7, 1) is block + 0x2C50.
    uint32_t colour(uint32_t k, uint32_t n, uint32_t mark = 0x40) const {
        return block + 0x1000 + 0x400 * k + mark + 12 + 4 * n;
    }
    // Emitter 3 is painted too, so a test can tell that its words were left alone.
    void paint(uint32_t c, uint32_t mark = 0x40) {
        for (uint32_t k = 0; k < 8; k++)
            for (uint32_t n = 0; n < 2; n++) wr32(colour(k, n, mark), c);
    }
};

TEST_F(BoltColours, EachRuleOnColoursOfEveryBrightness) {
    struct Case {
        uint32_t t, game, rule[4];
    };
    // The top byte is kept, and t is the brightest of the other three. Rule 1 puts t in the low
    // byte and an eighth of the game's low and middle bytes in bytes 2 and 1; rule 2 sets all
    // three to (t + 255) / 2; rule 3 gives t / 10, t, 0.6 t and rule 4 t / 10, 0.9 t, t, fractions
    // dropped. For t = 0x7F (127) rule 3 gives 12, 127, 76, or 0C7F4C.
    const Case cases[] = {
        {0x00, 0x9A000000, {0x9A000000, 0x9A7F7F7F, 0x9A000000, 0x9A000000}},
        {0x01, 0x9A000001, {0x9A000001, 0x9A808080, 0x9A000100, 0x9A000001}},
        {0x7F, 0x9A1F3F7F, {0x9A0F077F, 0x9ABFBFBF, 0x9A0C7F4C, 0x9A0C727F}},
        {0xFF, 0x9A3F7FFF, {0x9A1F0FFF, 0x9AFFFFFF, 0x9A19FF99, 0x9A19E5FF}},
        {0xFF, 0x9AFF0010, {0x9A0200FF, 0x9AFFFFFF, 0x9A19FF99, 0x9A19E5FF}},  // the brightest byte 2
        {0xC0, 0x9A00C000, {0x9A0018C0, 0x9ADFDFDF, 0x9A13C073, 0x9A13ACC0}},  // byte 1
    };
    bank();
    for (const Case& c : cases) {
        for (int rule = 1; rule <= 4; rule++) {
            SCOPED_TRACE(std::to_string(c.game) + " rule " + std::to_string(rule));
            // The bank's addresses stay the same for all cases, so colours saved under the last
            // rule must go before new ones are painted.
            s_ec = ColourCache{};
            paint(c.game);
            effect_colour(rule);
            EXPECT_EQ(rd32(colour(0, 0)), c.rule[rule - 1]);
            EXPECT_EQ(rd32(colour(7, 1)), c.rule[rule - 1]);
            EXPECT_EQ(rd32(colour(3, 0)), c.game) << "an emitter without its mark is skipped";
            effect_colour(0);
            EXPECT_EQ(rd32(colour(0, 0)), c.game) << "rule 0 restores the game's colour";
        }
    }
}

TEST_F(BoltColours, AColourTheGameChangedBecomesTheSavedOne) {
    bank(0x178);  // the last offset of the mark
    paint(0x9A3F7FFF, 0x178);
    effect_colour(1);
    EXPECT_EQ(rd32(colour(0, 0, 0x178)), 0x9A1F0FFFu);
    wr32(colour(0, 0, 0x178), 0x9A00C000);
    effect_colour(3);
    EXPECT_EQ(rd32(colour(0, 0, 0x178)), 0x9A13C073u);
    EXPECT_EQ(rd32(colour(0, 1, 0x178)), 0x9A19FF99u);
    // Only this step shows which colour was saved: rule 3 depends on the brightest byte alone, and
    // that is FF in both the game's 3F7FFF and rule 1's 1F0FFF.
    effect_colour(0);
    EXPECT_EQ(rd32(colour(0, 0, 0x178)), 0x9A00C000u);
    EXPECT_EQ(rd32(colour(0, 1, 0x178)), 0x9A3F7FFFu);
}

TEST_F(BoltColours, AMarkBeyondItsLastOffsetIsNotSeen) {
    bank(0x17C);
    paint(0x9A3F7FFF, 0x17C);
    effect_colour(1);
    EXPECT_EQ(rd32(colour(0, 0, 0x17C)), 0x9A3F7FFFu);
    EXPECT_EQ(s_ec.n, 0);
}

TEST_F(BoltColours, ForcedColourSwitchesWriteTheirWordExactly) {
    bank();
    paint(0x9A3F7FFF);
    set_switch("MK_BOLTRGB", "FF0000FF");
    effect_colour(1);
    EXPECT_EQ(rd32(colour(0, 0)), 0xFF0000FFu);
    set_switch("MK_WHITERGB", "00123456");
    // The forced word replaces the top byte as well, 9A becoming 00, and rule 2 ignores the switch
    // still set for rule 1.
    effect_colour(2);
    EXPECT_EQ(rd32(colour(0, 0)), 0x00123456u);
}

TEST_F(BoltColours, ChangesAreLoggedWithTheGameLog) {
    bank();
    paint(0x9A3F7FFF);
    set_switch("MK_GAMELOG", "1");
    LogLines log;
    effect_colour(1);
    // The log gives the effect in hex: 135 is effect 309.
    EXPECT_TRUE(log.has("[HEROES] effect 135 emitter 7: colour 9A3F7FFF -> 9A1F0FFF\n"));
    EXPECT_FALSE(log.has("emitter 3:"));
}

TEST_F(BoltColours, The33rdColourWordStopsTheCall) {
    bank();
    paint(0x9A3F7FFF);
    // Seven marked emitters with two colours each.
    effect_colour(1);  // 14 words
    EXPECT_EQ(s_ec.n, 14);
    // Another level's bank: 14 more, then a third whose first word finds the
    // cache with 4 places left.
    bank();
    paint(0x9A3F7FFF);
    effect_colour(1);
    EXPECT_EQ(s_ec.n, 28);
    // The cache is not emptied between banks. Emitters 0 and 1 take its last 4 places, and emitter
    // 2's first word is the one that finds it full.
    bank();
    paint(0x9A3F7FFF);
    effect_colour(1);
    EXPECT_EQ(s_ec.n, 32);
    EXPECT_EQ(rd32(colour(1, 1)), 0x9A1F0FFFu) << "the 32nd word changed";
    EXPECT_EQ(rd32(colour(2, 0)), 0x9A3F7FFFu) << "the 33rd stopped the call";
    EXPECT_EQ(rd32(colour(7, 1)), 0x9A3F7FFFu);
}

TEST_F(BoltColours, ImplausibleBankPointersEndTheCall) {
    struct Case {
        const char* what;
        // Breaks one field of a sound bank, so it has to run after bank() has written them all.
        void (*spoil)(uint32_t bank);
    };
    const Case cases[] = {
        {"bank 0", [](uint32_t) { wr32(kBankPointer, 0); }},
        {"bank 0xFFFF", [](uint32_t) { wr32(kBankPointer, 0xFFFF); }},
        {"bank above guest RAM", [](uint32_t) { wr32(kBankPointer, 0x88000000); }},
        {"count 0", [](uint32_t b) { wr32(b + 0x0C, 0); }},
        {"count 4097", [](uint32_t b) { wr32(b + 0x0C, 4097); }},
        {"index beyond guest RAM", [](uint32_t b) { wr32(b + 0x1C, 0x88000000u - 4 - b); }},
        {"index in no memory", [](uint32_t b) { wr32(b + 0x1C, 0x70000000u - b); }},
        {"record outside guest RAM", [](uint32_t b) { wr32(b + 0x100 + 12, 0x7FFFFFFC); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_ec = ColourCache{};
        const uint32_t b = bank();
        paint(0x9A3F7FFF);
        c.spoil(b);
        effect_colour(1);
        EXPECT_EQ(rd32(colour(0, 0)), 0x9A3F7FFFu);
        EXPECT_EQ(s_ec.n, 0);
    }
}

TEST_F(BoltColours, TheRuleFollowsTheHeroAndHisSwitches) {
    s_skins[1].key = "mervald";
    s_skins[5].key = "vaxarath";
    s_skins[7].key = "corvath";
    s_skins[9].key = "troll";
    struct Case {
        int guest, blue;
        uint8_t ranged_byte;
        const char *noredbolt, *nowhitebolt, *rangedtop;
        int mode;
    };
    // Mode 0 is the game's own colour and -1 a hero without a rule. Guest 5 gets 1 unless blue or
    // switched off, guest 7 gets 3, or 4 when blue. Guest 1 gets 2 when the ranged byte is set;
    // MK_RANGEDTOP overrides that byte either way.
    const Case cases[] = {
        {-1, 0, 0, nullptr, nullptr, nullptr, 0},  {5, 0, 0, nullptr, nullptr, nullptr, 1},
        {5, 1, 0, nullptr, nullptr, nullptr, 0},   {5, 0, 0, "1", nullptr, nullptr, 0},
        {7, 0, 0, nullptr, nullptr, nullptr, 3},   {7, 1, 0, nullptr, nullptr, nullptr, 4},
        {1, 0, 1, nullptr, nullptr, nullptr, 2},   {1, 0, 0, nullptr, nullptr, nullptr, 0},
        {1, 0, 1, nullptr, "1", nullptr, 0},       {1, 0, 0, nullptr, nullptr, "2", 2},
        {1, 0, 1, nullptr, nullptr, "0", 0},       {9, 0, 0, nullptr, nullptr, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.guest * 10 + c.blue);
        s_guest = c.guest;
        s_bolt_blue = c.blue;
        wr8(0x004AC6FF, c.ranged_byte);
        set_switch("MK_NOREDBOLT", c.noredbolt);
        set_switch("MK_NOWHITEBOLT", c.nowhitebolt);
        set_switch("MK_RANGEDTOP", c.rangedtop);
        EXPECT_EQ(bolt_mode(), c.mode);
    }
}

TEST_F(BoltColours, TheFrameHooksSectionAppliesTheHerosRule) {
    s_skins[5].key = "vaxarath";
    s_skins[9].key = "troll";
    struct Case {
        int heroes_on;
        uint8_t hero;
        int guest;
        uint32_t colour;
    };
    // The rule is applied only with heroes on, the hero byte at 4 and a guest who has a rule; each
    // later case breaks one of these.
    const Case cases[] = {
        {1, 4, 5, 0x9A1F0FFF}, {0, 4, 5, 0x9A3F7FFF}, {1, 3, 5, 0x9A3F7FFF}, {1, 4, -1, 0x9A3F7FFF},
        {1, 4, 9, 0x9A3F7FFF},  // a hero without a rule
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.heroes_on * 100 + c.hero * 10 + c.guest);
        // Each case plants another bank, and one bank can take 14 of the cache's 32 places.
        s_ec = ColourCache{};
        bank();
        paint(0x9A3F7FFF);
        s_on = c.heroes_on;
        wr8(0x004AB69D, c.hero);
        s_guest = c.guest;
        bolt_colour_frame();
        EXPECT_EQ(rd32(colour(0, 0)), c.colour);
    }
}

}  // namespace
