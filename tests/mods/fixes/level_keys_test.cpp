// The level load's hooks over a planted level buffer: the markers of the
// area package load, and the placement loop's key swap, size plan check,
// co-op pair lists, weapon placements and its bound on the key table.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "hero_hook_test.h"
#include "mods/fixes/level_keys.h"
#include "mods/heroes/heroes_switch.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kHeroByte = 0x004AB69D;
constexpr uint32_t kTable = 0x3000;  // T
// These three keys stand both in the key table and in the hero record, and the expected log lines
// spell them out in hex, so a changed value must be changed there too.
constexpr uint32_t kModel = 0x4D4D4D01, kAnim = 0x41414102, kTexture = 0x54545403;
// Offsets from the start of the level buffer, not guest addresses: `words` and `word` add `buf`
// themselves, while `text` and `wr32` need it added by the caller.
constexpr uint32_t kRecord = 0x400, kAnimResource = 0x2000;
// The skin's own keys.
constexpr uint32_t kSkinModel = 0x12345679, kSkinAnim = 0x00000000, kSkinTexture = 0xFFFFFFFF;

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// The expected values fit (key ^ 0x0B9D8987) + 0x5A05 in 32 bits. For 0x12345679 the xor gives
// 0x19A9DFFE, and the sum is 0x19AA3A03.
TEST(PrivateKey, IsTheKeyXorAConstantPlusAnother) {
    EXPECT_EQ(private_key(0x00000000), 0x0B9DE38Cu);
    EXPECT_EQ(private_key(0xFFFFFFFF), 0xF462D07Du);
    EXPECT_EQ(private_key(0x12345679), 0x19AA3A03u);
}

// Plants a small level buffer with a key table, one named hero record and one animation resource,
// and picks skin 1 for hero 4. The tests change single words of it, run the hooks through `load`
// or `mk_hk`, then read back the buffer, the shared `s_` state and the log.
class LevelKeys : public HeroHookTest {
protected:
    uint32_t buf = 0;
    void SetUp() override {
        HeroHookTest::SetUp();
        s_on = 1;
        buf = guest_ram(0x4000);
        s_buf = buf;
        wr32(buf, 9);
        // The buffer's second word holds the table's offset within the buffer, not its address;
        // the bounds test below plants bad offsets here.
        wr32(buf + 4, kTable);
        table({{100, kRecord, kModel}, {150, kAnimResource, kAnim}, {300, 0x2100, kTexture}});
        // The name lies 0x40 bytes before the record, within the reach the record name test pins
        // down (127 bytes back is found, 128 is not).
        text(buf + kRecord - 0x40, "HeroHalvard");
        words(kRecord, {kModel, kAnim, kTexture});
        words(kAnimResource, {0x7A696E61});
        // The word at +72 tells animation sets apart: the cutscene test plants one resource with
        // this same value, which is taken as a copy, and one with a different value, which is not.
        wr32(buf + kAnimResource + 72, 0x72727272);
        // A skin with no bone map, weapons or shots of its own, its keys planted.
        SkinRow& row = s_skins[1];
        // Start from an empty row, so that nothing set by an earlier test, such as a `retarget`
        // pointer or weapon keys, carries over.
        row = SkinRow{};
        row.key = "mervald";
        row.model_key = kSkinModel;
        row.anim_key = kSkinAnim;
        row.texture_key = kSkinTexture;
        wr8(kHeroByte, 4);
        s_guest = 1;
    }
    // The key table at T, after the entry {400, 8, 0} every level's begins
    // with (the mark the level buffer is found by).
    void table(std::initializer_list<std::array<uint32_t, 3>> entries) {
        // The count includes the fixed first entry. For the three entries of SetUp it is 4: the
        // mark fills +4 to +15 and the given entries follow from +16, 12 bytes each.
        wr32(buf + kTable, static_cast<uint32_t>(entries.size() + 1));
        wr32(buf + kTable + 4, 400), wr32(buf + kTable + 8, 8), wr32(buf + kTable + 12, 0);
        uint32_t a = buf + kTable + 16;
        for (const auto& e : entries) {
            wr32(a, e[0]), wr32(a + 4, e[1]), wr32(a + 8, e[2]);
            a += 12;
        }
    }
    // Writes consecutive words; `offset` is a by-value copy, so stepping it does not touch the
    // caller's variable.
    void words(uint32_t offset, std::initializer_list<uint32_t> v) {
        for (uint32_t w : v) wr32(buf + offset, w), offset += 4;
    }
    // The loop runs one step past the last character to write the terminating zero, so a text
    // takes size + 1 bytes and can overwrite the first byte of whatever follows it.
    static void text(uint32_t at, const std::string& s) {
        for (size_t k = 0; k <= s.size(); k++) wr8(at + static_cast<uint32_t>(k), k < s.size() ? s[k] : 0);
    }
    uint32_t word(uint32_t offset) const { return rd32(buf + offset); }
    // An area package load, then the placement loop.
    void load(uint32_t kind = 0, const char* name = "d:\\media\\worlds\\05FORT1\\level.pkg") {
        // Builds the stack the hooks read: the last push is on top, so the name's address is at
        // esp + 4 and the kind at esp + 8. `r` must be filled after the pushes to carry the
        // lowered esp, and the saved value is put back at the end so repeated loads don't eat the
        // stack.
        const uint32_t s = guest_ram(0x1000);
        text(s, name);
        const uint32_t esp = g_esp;
        vavodo_push32(kind);
        vavodo_push32(s);
        vavodo_push32(0x00012345);
        HookRegs r{0, 0, 0, g_esp};
        mk_hk(kHookAreaPackageLoad, 0, &r);
        mk_hk(kHookPlacementLoop, 0, &r);
        g_esp = esp;
    }
};

TEST_F(LevelKeys, KeysNearTheModelKeyAreSwappedAndFarOnesLeft) {
    const uint32_t M = private_key(kSkinModel), A = private_key(kSkinAnim), X = private_key(kSkinTexture);
    for (const char* all : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(all ? "MK_SWAPALL" : "near only");
        set_switch("MK_SWAPALL", all);
        // The previous round replaced these words, so the old keys must be planted again before
        // each load.
        words(kRecord, {kModel, kAnim, kTexture});
        words(0x800, {kModel});
        words(0x800 - 32, {kAnim});     // the model key eight words after it
        words(0x800 - 36, {kTexture});  // nine words after it
        words(0x900, {kModel});
        words(0x900 + 32, {kTexture});  // eight words after the model key, already swapped
        words(0x900 + 36, {kAnim});     // nine
        LogLines log;
        load();
        EXPECT_EQ(word(kRecord), M);
        EXPECT_EQ(word(kRecord + 4), A);
        EXPECT_EQ(word(kRecord + 8), X);
        EXPECT_EQ(word(0x800), M);
        EXPECT_EQ(word(0x800 - 32), A);
        EXPECT_EQ(word(0x800 - 36), all ? X : kTexture);
        EXPECT_EQ(word(0x900), M);
        EXPECT_EQ(word(0x900 + 32), X);
        EXPECT_EQ(word(0x900 + 36), all ? A : kAnim);
        // Nine keys are planted outside the table: three in the record and three around each of
        // 0x800 and 0x900. The two that lie nine words from their model key are the ones left. The
        // table's own copies of the keys are not in the count.
        EXPECT_TRUE(log.has(all ? "[HEROES] mervald: 9 references swapped (0 left to others)\n"
                                : "[HEROES] mervald: 7 references swapped (2 left to others)\n"))
            << log.text();
        // The line shows the keys as the level held them, not the private ones that are in the
        // record by the end of the load.
        EXPECT_TRUE(log.has("[HEROES] hero record \"HeroHalvard\": mesh 4D4D4D01 anim 41414102 tex 54545403\n"));
    }
}

// With the switch the row's keys go in as they are, without passing through `private_key`.
TEST_F(LevelKeys, SameKeysSwitchWritesTheSkinKeysUnchanged) {
    set_switch("MK_SAMEKEYS", "1");
    load();
    EXPECT_EQ(word(kRecord), kSkinModel);
    EXPECT_EQ(word(kRecord + 4), kSkinAnim);
    EXPECT_EQ(word(kRecord + 8), kSkinTexture);
}

TEST_F(LevelKeys, ARetargetingSkinKeepsTheRecordsAnimationSetUnlessNative) {
    // Static because the skin row keeps its address, and the row outlives this test's body.
    static const int kRetarget = 1;
    s_skins[1].retarget = &kRetarget;
    for (int native : {0, 1}) {
        words(kRecord, {kModel, kAnim, kTexture});
        s_native = native;
        load();
        EXPECT_EQ(word(kRecord + 4), native ? private_key(kSkinAnim) : kAnim) << native;
    }
}

// Each plan entry is an offset, a width in bytes and the bits of a float. A width of 4 is compared
// as raw bits, a width of 2 as the float rounded to a 16-bit integer. 12 is what 12.5 would give
// if cut off or rounded to even, so that round must be refused, although the first entry still
// matches.
TEST_F(LevelKeys, TheSizePlanIsAppliedAgainOnlyWhenTheBufferStillHoldsEveryValue) {
    for (const uint16_t held : {13, 12}) {
        SCOPED_TRACE(held);
        s_size_guest = 1;
        s_size_len = 0x200;
        s_size_tab = kTable;
        s_size_base = 0;
        float f = 12.5f;  // rounds away from zero to 13
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        s_size_plan = {{0x100, 4, 0x3F800000}, {0x104, 2, bits}};
        words(0x100, {0x3F800000});
        wr16(buf + 0x104, held);
        LogLines log;
        // The placement hook is called alone: the area package hook that `load` runs first sets
        // `s_size_base` to 0 for kind 0.
        HookRegs r{0, 0, 0, g_esp};
        mk_hk(kHookPlacementLoop, 0, &r);
        EXPECT_EQ(s_size_base, held == 13 ? buf : 0u);
        EXPECT_EQ(log.has("[SIZE] mervald: 2 valores privados verificados\n"), held == 13);
        EXPECT_EQ(log.has("[SIZE] datos residentes distintos: desactivado sin escribir\n"), held != 13);
    }
}

TEST_F(LevelKeys, CoopPlayersShareOrBuildTheirPairLists) {
    struct Case {
        int p3, p4;
        // How many pair lists get built, one for each different skin among players 2 to 4. With 2
        // and 2, skins 1 and 2 give two lists, and both hero lists end up holding skin 2's pairs.
        int applies;
        uint32_t list1, list2;  // the skin whose pairs each list holds
        const char* line;
    };
    const Case cases[] = {
        {1, 1, 1, 1, 1, "[HEROES] co-op: player 4 shares player 2's hero\n"},
        {2, 2, 2, 2, 2, "[HEROES] co-op: player 3's pairs (vaxarath, hero list 1)\n"},
        {2, 3, 3, 2, 3, "[HEROES] co-op: player 4's pairs (corvath, hero list 2)\n"},
    };
    s_skins[2].key = "vaxarath";
    s_skins[3].key = "corvath";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p3 * 10 + c.p4);
        // Each case starts from reset hook state, so the buffer, the skin names and the players'
        // choices are all set again below.
        hero_hooks_reset();
        s_skins[1].key = "mervald";
        s_skins[2].key = "vaxarath";
        s_skins[3].key = "corvath";
        s_buf = buf;
        wr8(kHeroByte, 1);
        s_coop_skin = 1;
        // Player 2 plays skin 1, which is why the first case, where players 3 and 4 also choose 1,
        // builds a single list.
        s_playas = 1;
        s_px_skin[0] = c.p3;
        s_px_skin[1] = c.p4;
        words(kRecord, {kModel, kAnim, kTexture});
        LogLines log;
        load();
        EXPECT_EQ(word(kRecord), kModel) << "the level keeps the game's hero";
        // Each list built begins with the hero's model becoming its skin's.
        EXPECT_EQ(count_of(log.text(), "[HEROES] co-op pair 0: " + hex(kModel)), static_cast<size_t>(c.applies));
        EXPECT_EQ(s_slot_at, 0);
        // Reads the row when the check runs, so the expected key follows whatever model key the
        // row has after the reset.
        const auto model_of = [](uint32_t skin) { return private_key(s_skins[skin].model_key); };
        EXPECT_EQ(mk_coop_skin_pairs[0].from, kModel);
        EXPECT_EQ(mk_coop_skin_pairs[0].to, model_of(1));
        EXPECT_EQ(s_slot_pairs[1][0].to, model_of(c.list1));
        EXPECT_EQ(s_slot_pairs[2][0].to, model_of(c.list2));
        EXPECT_GE(s_slot_pair_n[1], 1u);
        EXPECT_TRUE(log.has(c.line));
    }
}

TEST_F(LevelKeys, HisWeaponGoesIntoTheWeaponPlacementsBesideAHeroPlacement) {
    // One weapon for both hands: his first in hand 0, the same in hand 1.
    s_skins[1].weapon_key = s_skins[1].weapon2_key = 0x5EA50001;
    s_skins[1].weapon_extra = s_skins[1].weapon2_extra = 0x5EA50002;
    s_skins[1].weapon_hand = 0;
    auto placement = [&](uint32_t offset, uint32_t type, const char* name, float x, float y) {
        words(offset, {type, 32});
        text(buf + offset + 8, name);
        // The position starts at +44 in a type 1 placement and at +40 in the others, so a weapon
        // and a hero at the same spot hold it at different offsets.
        const uint32_t px = type == 1 ? 44 : 40;
        wrf(buf + offset + px, x);
        wrf(buf + offset + px + 4, y);
    };
    placement(0x1000, 1, "HeroStart", 100.0f, 200.0f);
    struct Case {
        uint32_t offset, key;
        float x;
        bool placed;
    };
    // All share the hero's y, so x alone decides: 0.009 above and 0.005 below are close enough,
    // 0.02 is not. The last case stands exactly on the hero but has a key that is not one of the
    // weapon keys looked for.
    const Case cases[] = {
        {0x1100, 0x36AC3F58, 100.009f, true}, {0x1200, 0x36AC3F58, 100.02f, false},
        {0x1300, 0x4586A62C, 100.0f, false},  // a bow only for a bow skin
        {0x1400, 0x13F82514, 99.995f, true},  {0x1500, 0x12345678, 100.0f, false},
    };
    for (const Case& c : cases) {
        placement(c.offset, 22, "weapon", c.x, 200.0f);
        words(c.offset + 64, {c.key});
    }
    LogLines log;
    load();
    for (const Case& c : cases) {
        // The weapon's key replaces the word at +64 and its extra key goes to +80; a refused
        // placement keeps its key and a zero at +80.
        EXPECT_EQ(word(c.offset + 64), c.placed ? 0x5EA50001u : c.key) << std::hex << c.offset;
        EXPECT_EQ(word(c.offset + 80), c.placed ? 0x5EA50002u : 0u) << std::hex << c.offset;
    }
    EXPECT_TRUE(log.has("[HEROES] mervald: his weapon in 2 weapon record(s) (1 hero records)\n"));
}

// Every value is planted as the opposite of what the load should leave, so that each change shows.
// The saving flag still being 1 when the level begins is what brings the log line.
TEST_F(LevelKeys, APlayLevelLoadSetsTheMarkersAndOtherKindsLeaveThem) {
    s_guest = -1;
    s_obsi_saving = 1;
    s_size_base = 0x80001000;
    s_size_enabled.store(1);
    s_size_request.store(-1);
    LogLines log;
    load(0, "D:\\MEDIA\\WORLDS\\00HALV1\\21OBSI2_02GATE.pkg");
    EXPECT_EQ(s_prologue, 1);
    EXPECT_EQ(s_obsi_pending, 1);
    EXPECT_EQ(s_at_deepcoil, 1);
    EXPECT_EQ(s_obsi_saving, 0);
    EXPECT_EQ(s_size_base, 0u);
    EXPECT_EQ(s_size_enabled.load(), 0);
    EXPECT_EQ(s_size_request.load(), 0);
    EXPECT_TRUE(log.has("[HEROES] a level began with Halvard's finish not saved: not counted\n"));
    // Planted again, so the second load proves that kind 2 does not clear it. The kind itself is
    // still recorded in `s_last_kind`.
    s_size_base = 0x80001000;
    load(2, "d:\\media\\menus\\front.pkg");
    EXPECT_EQ(s_prologue, 1);
    EXPECT_EQ(s_at_deepcoil, 1);
    EXPECT_EQ(s_obsi_pending, 1);
    EXPECT_EQ(s_size_base, 0x80001000u);
    EXPECT_EQ(s_last_kind, 2u);
}

TEST_F(LevelKeys, TheGameLogLineComesLast) {
    set_switch("MK_GAMELOG", "1");
    LogLines log;
    load(0, "d:\\media\\worlds\\05FORT1\\level.pkg");
    const std::string& t = log.text();
    // The 4 is the hero byte written in SetUp.
    const size_t at = t.find("[LOADER] d:\\media\\worlds\\05FORT1\\level.pkg kind 0 hero 4\n");
    ASSERT_NE(at, std::string::npos);
}

TEST_F(LevelKeys, AKeyTableOutsideGuestMemoryIsNeverRead) {
    // Offsets no level buffer is found with: nothing read.
    for (const uint32_t t : {0x7FFFFFF0u, 7u}) {
        SCOPED_TRACE(t);
        wr32(buf + 4, t);
        LogLines log;
        HookRegs r{0, 0, 0, g_esp};
        mk_hk(kHookPlacementLoop, 0, &r);
        EXPECT_FALSE(log.has("[HEROES] hero record"));
        // Neither line may appear: "no hero record" would mean that the table had been searched
        // and nothing found.
        EXPECT_FALSE(log.has("[HEROES] no hero record"));
    }
    // An offset of 4 finds the buffer by a table mark at +8, but the key
    // table would lie over the buffer's own header: refused, once a process.
    for (int n = 0; n < 2; n++) {
        // With an offset of 4 the table's count would be the word at +4, which is this offset
        // itself, and its mark would start at +8, where the next line plants it.
        wr32(buf + 4, 4);
        words(8, {400, 8, 0});
        LogLines log;
        HookRegs r{0, 0, 0, g_esp};
        mk_hk(kHookPlacementLoop, 0, &r);
        EXPECT_EQ(log.has("[HEROES] level buffer " + hex(buf) + ": key table outside guest memory\n"), n == 0);
        EXPECT_FALSE(log.has("[HEROES] hero record"));
    }
    wr32(buf + 4, 8);  // the first valid offset: an empty table at +8, its mark after the count
    words(8, {0, 400, 8, 0});
    LogLines log;
    HookRegs r{0, 0, 0, g_esp};
    mk_hk(kHookPlacementLoop, 0, &r);
    // This line shows that the offset was accepted and the search ran, unlike the refused offsets
    // above.
    EXPECT_TRUE(log.has("[HEROES] no hero record found\n"));
}

TEST_F(LevelKeys, UpgradeSwitchOpensEveryUpgradeOfEveryHero) {
    set_switch("MK_UPGALL", "1");
    // Planted by hand because no area package load runs here to record a kind.
    s_last_kind = 3;
    HookRegs r{0, 0, 0, g_esp};
    mk_hk(kHookPlacementLoop, 0, &r);
    for (uint32_t a = 0x004AC600; a < 0x004AC600 + 320; a++) ASSERT_EQ(rd8(a), 1) << std::hex << a;
    // The byte just after the 320 must stay untouched.
    EXPECT_EQ(rd8(0x004AC600 + 320), 0);
}

TEST_F(LevelKeys, KeySwapSwitchSwapsKeysThatLookLikeReferences) {
    // The keys lie in a block of their own, outside the level buffer, so the swap has to reach
    // other guest memory as well.
    const uint32_t area = guest_ram(0x1000);
    struct Case {
        uint32_t prev, next;
        bool swapped;
    };
    // A key counts as a reference when the next word is at least 1000, when the previous word is
    // at least 0x02000000, or when the previous word has one of its low seven bits set. 0x01FFFF80
    // is just under the limit with those seven bits clear.
    std::vector<Case> cases = {{0, 1000, true}, {0, 999, false}, {0x02000000, 0, true}, {0x01FFFF80, 0, false}};
    for (uint32_t bit = 1; bit <= 0x80; bit <<= 1) cases.push_back({bit, 0, bit != 0x80});  // each low bit alone
    for (size_t n = 0; n < cases.size(); n++) {
        // Cases are 16 bytes apart: previous word, key, next word and one unused word, so no case
        // is a neighbour of another. Odd cases take the first key of the switch and even ones the
        // second.
        const uint32_t at = area + 16 * static_cast<uint32_t>(n) + 4;
        wr32(at - 4, cases[n].prev);
        wr32(at, n % 2 ? 0xAAAA0001 : 0xBBBB0002);
        wr32(at + 4, cases[n].next);
    }
    set_switch("MK_KEYSWAP", "AAAA0001=1111,BBBB0002=2222");
    LogLines log;
    load();
    int swapped = 0;
    for (size_t n = 0; n < cases.size(); n++) {
        SCOPED_TRACE(n);
        const uint32_t at = area + 16 * static_cast<uint32_t>(n) + 4;
        const uint32_t old = n % 2 ? 0xAAAA0001 : 0xBBBB0002, now = n % 2 ? 0x1111 : 0x2222;
        EXPECT_EQ(rd32(at), cases[n].swapped ? now : old);
        swapped += cases[n].swapped;
    }
    // Nine of the twelve cases are swapped: two of the first four and the bits 1 to 0x40.
    EXPECT_TRUE(log.has("[KEYSWAP] 2 keys, " + std::to_string(swapped) + " places\n")) << log.text();
}

TEST_F(LevelKeys, RefLogNamesEachSwapWithItsNeighboursAndText) {
    // The text is taken from the furthest place within 60 bytes before the
    // word that starts with two lower-case letters: "ard" of "HeroHalvard"
    // (at -0x40) for the model key, "hero_mesh" (at -0x30) for the texture.
    set_switch("MK_REFLOG", "1");
    // The expected "ard" fits a search in steps of four bytes: from 0x3C4, 60 bytes before the
    // model key, the next step is 0x3C8, so "alvard" at 0x3C5 is passed over. For the texture at
    // 0x408 the reach starts at 0x3CC, past the name, and 0x3D0 is the first match.
    text(buf + kRecord - 0x30, "hero_mesh");
    LogLines log;
    load();
    EXPECT_TRUE(log.has("[REF] +400 key 0: 00000000 00000000 [4D4D4D01] 41414102 54545403 near \"ard\"\n"))
        << log.text();
    char line[160];
    // The two words before the texture already show private keys, while the word in brackets is
    // still the old one: swaps go upwards through the buffer, and each is logged with the value it
    // replaces.
    std::snprintf(line, sizeof line, "[REF] +408 key 2: %08X %08X [54545403] 00000000 00000000 near \"hero_mesh\"\n",
                  private_key(kSkinModel), private_key(kSkinAnim));
    EXPECT_TRUE(log.has(line)) << log.text();
}

TEST_F(LevelKeys, NativeAnimationMakesTheCutscenesCopiesHis) {
    s_native = 1;
    const uint32_t copy = 0x51515104, other = 0x51515105;
    // `table` rewrites the whole table, so the three entries of SetUp are repeated before the two
    // added animation sets.
    table({{100, kRecord, kModel}, {150, kAnimResource, kAnim}, {300, 0x2100, kTexture}, {150, 0x2200, copy},
           {150, 0x2300, other}});
    words(0x2200, {0x7A696E61});
    wr32(buf + 0x2200 + 72, 0x72727272);
    words(0x2300, {0x7A696E61});
    wr32(buf + 0x2300 + 72, 0x72727273);  // another animation set
    words(0x800, {kModel, 0, 0, copy});    // three words after the model key
    // This set stands right beside a model key, yet it must stay, since its resource differs at
    // +72.
    words(0x900, {other, kModel});
    words(0xA00, {kModel, 0, 0, 0, copy});  // four words after
    LogLines log;
    load();
    EXPECT_EQ(word(0x80C), private_key(kSkinAnim));
    EXPECT_EQ(word(0x900), other);
    EXPECT_EQ(word(0xA10), copy);
    EXPECT_TRUE(log.has("[HEROES]   a cutscene's copy of him (+80C): set 51515104 -> his\n")) << log.text();
    EXPECT_TRUE(log.has("[HEROES] mervald: 1 cutscene sets made his\n"));
}

TEST_F(LevelKeys, AnExtraPlayerOneBesideAnotherCoopSkinGivesPlayerTwoPairsFromHisKeys) {
    s_skins[2].key = "vaxarath";
    // A model key of his own, so that the target of player 2's pairs can be told from player 1's.
    s_skins[2].model_key = 0x22220001;
    s_coop_skin = 1;
    s_playas = 2;
    s_guest = 1;
    s_px_skin[0] = 1;  // player 3 plays player 1's skin: skipped
    s_px_skin[1] = 2;  // player 4 shares player 2's
    LogLines log;
    load();
    EXPECT_EQ(count_of(log.text(), "[HEROES] co-op pair 0: "), 1u);
    // The level's hero has already been given player 1's private keys, so player 2's pairs must
    // start from those and not from the level's `kModel`, as they do when no skin is set for
    // player 1.
    EXPECT_EQ(mk_coop_skin_pairs[0].from, private_key(kSkinModel));
    EXPECT_EQ(mk_coop_skin_pairs[0].to, private_key(0x22220001));
    EXPECT_TRUE(log.has(
        "[HEROES] co-op: player 1 is mervald (hero 4), player 2 vaxarath: his pairs from mervald's keys\n"));
    EXPECT_TRUE(log.has("[HEROES] co-op: player 4 shares player 2's hero\n"));
    EXPECT_FALSE(log.has("player 3"));
}

TEST_F(LevelKeys, TheHeroRecordsNameHoldsHeroAndIsFourTo39Characters) {
    struct Case {
        const char* name;
        uint32_t back;
        bool found;
    };
    // "hero" in lower case counts, so case does not matter; "Her" is too short, and "BigHorse" is
    // long enough but lacks the word.
    const Case cases[] = {
        {"HeroHalvard", 0x40, true}, {"hero", 4, true}, {"Her", 0x40, false}, {"BigHorse", 0x40, false},
        {"Hero567890123456789012345678901234567890", 0x70, false},  // 40 characters
        {"Hero56789012345678901234567890123456789", 0x70, true},    // 39
        {"HeroHalvard", 127, true}, {"HeroHalvard", 128, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.back));
        hero_hooks_reset();
        s_buf = buf;
        s_guest = 1;
        s_skins[1].key = "mervald";
        // Clears the names left by SetUp and by earlier cases, which could otherwise be found in
        // place of this one.
        vavodo_fill(buf + kRecord - 0x100, 0, 0x100);
        text(buf + kRecord - c.back, c.name);
        // Must come after the name: "hero" four bytes back puts its terminating zero on the
        // record's first byte, which would spoil the model key. Written in this order, the name
        // ends at the key's low byte, 01.
        words(kRecord, {kModel, kAnim, kTexture});
        LogLines log;
        load();
        EXPECT_EQ(log.has("[HEROES] hero record \"" + std::string(c.name) + "\""), c.found) << log.text();
    }
}

}  // namespace
