// Co-op skin resource pairs over a planted level buffer: the pairs, the
// resource lists rewritten and put back, the per-slot lists through the
// co-op slot switch, the buffer search and the key table's bound.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "heroes_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/coop_pairs.h"
#include "mods/mods_calls.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// Checks how a co-op player's skin keys take the place of the hero's, both as from/to pairs and as
// words rewritten in guest memory. The fixture plants a small level buffer, the tests add resource
// lists to it, call coop_pairs_apply through a helper, and read back the pairs, the list words,
// the cast record and the log. mk_coop_cast_back undoes what an earlier apply recorded, so those
// two calls have to come in that order. The remaining tests cover the buffer search, key ordering
// and the slot switch, which work on the same globals.
constexpr uint32_t kModel = 0x4D000001, kAnim = 0x41000002, kTexture = 0x54000003;  // the hero's
constexpr uint32_t kSkinModel = 0x4D00F001, kSkinAnim = 0x4100F002, kSkinTexture = 0x5400F003;
constexpr uint32_t kTable = 0x2000;  // T
constexpr uint32_t kPack = 0x0E01E39C;
constexpr int kBare = 20;  // the custom row: no weapons

std::string hex(uint32_t v) {
    char text[12];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

class CoopPairs : public HeroesTest {
protected:
    void SetUp() override {
        HeroesTest::SetUp();
        // The header sits at offset 0, the table at 0x2000, and the tests place their lists
        // between the two. s_buf is set by hand, so no search has to run first.
        buf = guest_ram(0x3000);
        s_buf = buf;
        wr8(buf, 9);
        wr32(buf + 4, kTable);
        table({});
    }
    // The key table at T: the mark entry, then type-500 packs {offset, key}.
    void table(std::initializer_list<std::array<uint32_t, 2>> packs) {
        // The count includes the mark entry, so two packs give 3. Entries are 12 bytes {type,
        // offset, key} starting at T + 4, which puts the first pack at T + 16 and the second at T
        // + 28.
        wr32(buf + kTable, static_cast<uint32_t>(packs.size() + 1));
        wr32(buf + kTable + 4, 400), wr32(buf + kTable + 8, 8), wr32(buf + kTable + 12, 0);
        uint32_t e = buf + kTable + 16;
        for (const auto& p : packs) wr32(e, 500), wr32(e + 4, p[0]), wr32(e + 8, p[1]), e += 12;
    }
    // A resource list of the hero's at buffer offset `at` (its texture word).
    void list(uint32_t at) const {
        wr32(buf + at - 4, 3);
        wr32(buf + at, kTexture);
        wr32(buf + at + 4, 2);
        wr32(buf + at + 8, kAnim);
        wr32(buf + at + 16, kModel);
    }
    // The order is texture, animations, model, as the words lie in memory; apply() below passes
    // its keys the other way round, model first.
    std::array<uint32_t, 3> list_words(uint32_t at) const {
        return {rd32(buf + at), rd32(buf + at + 8), rd32(buf + at + 16)};
    }
    static void apply(int skin, uint32_t model = kSkinModel, uint32_t anim = kSkinAnim, uint32_t tex = kSkinTexture) {
        const uint32_t hero[3] = {kModel, kAnim, kTexture}, keys[3] = {model, anim, tex};
        coop_pairs_apply(hero, keys, skin);
    }
    static std::array<uint32_t, 2> pair(int n) { return {mk_coop_skin_pairs[n].from, mk_coop_skin_pairs[n].to}; }

    uint32_t buf = 0;
    using Words = std::array<uint32_t, 3>;
    const Words hero_words{kTexture, kAnim, kModel};
};

TEST_F(CoopPairs, TheSkinsDifferingKeysAndHisHandOneWeaponMakeThePairs) {
    // A stale entry beyond anything the next apply writes: it must be zeroed as well, not merely
    // hidden by a count of 0.
    mk_coop_skin_pairs[5] = {1, 2};
    mk_coop_skin_n[0] = 6;
    apply(kBare, kModel, kAnim, kTexture);  // the hero's texture, no hand-1 weapon
    EXPECT_EQ(mk_coop_skin_n[0], 0u);
    EXPECT_EQ(pair(5), (std::array<uint32_t, 2>{0, 0})) << "the list built anew";
    LogLines log;
    // The model is the same on both sides and yields no pair, so the animations come first, then
    // the texture, then two weapon pairs: 4 in all.
    apply(0, kModel, kSkinAnim, kSkinTexture);  // Tavrin: his own hand-1 weapon
    ASSERT_EQ(mk_coop_skin_n[0], 4u);
    EXPECT_EQ(pair(0), (std::array<uint32_t, 2>{kAnim, kSkinAnim}));
    EXPECT_EQ(pair(1), (std::array<uint32_t, 2>{kTexture, kSkinTexture}));
    EXPECT_EQ(pair(2), (std::array<uint32_t, 2>{0x4586A62C, 0xC0F2C17C})) << "hero 4's sword becomes his weapon";
    EXPECT_EQ(pair(3), (std::array<uint32_t, 2>{0xFFFFFFFF, 0xB798D03A}));
    EXPECT_TRUE(log.has("[HEROES] co-op pair 2: 4586A62C -> C0F2C17C\n")) << log.text();
}

TEST_F(CoopPairs, OfTwoListsTheOneInThePreferredPackIsRewrittenAndStays) {
    // The pack at 0x100 runs up to the next one at 0x800, so the list at 0x200 belongs to 11111111
    // and the list at 0x900 to the preferred pack. The preferred one wins although it comes
    // second.
    table({{0x100, 0x11111111}, {0x800, kPack}});
    list(0x200);
    list(0x900);
    LogLines log;
    apply(kBare);
    EXPECT_EQ(list_words(0x200), hero_words) << "the first list untouched";
    EXPECT_EQ(list_words(0x900), (Words{kSkinTexture, kAnim, kModel})) << "its texture only: no native model";
    EXPECT_EQ(s_cast.n, 0) << "a list in the preferred pack is not put back";
    EXPECT_TRUE(log.has("[HEROES] co-op: the hero's resources listed at +200, in pack 11111111\n"));
    EXPECT_TRUE(log.has("[HEROES] co-op: the hero's resources listed at +900, in pack 0E01E39C\n"));
    EXPECT_TRUE(log.has("[HEROES] co-op: resource list at +900: texture 54000003 -> 5400F003\n")) << log.text();
}

TEST_F(CoopPairs, TheNativeModelRewritesAnimationsAndModelToo) {
    table({{0x800, kPack}});
    list(0x900);
    s_native = 1;
    LogLines log;
    apply(kBare);
    EXPECT_EQ(list_words(0x900), (Words{kSkinTexture, kSkinAnim, kSkinModel}));
    EXPECT_TRUE(log.has("texture 54000003 -> 5400F003, animations and model too (native)\n"));
    s_native = 0;
    // Planted afresh, because the first apply left the skin's keys in this list and the hero's
    // would no longer be found there.
    list(0x900);
    set_switch("MK_COOP_SKINLISTMESH", "1");
    apply(kBare);
    EXPECT_EQ(list_words(0x900), (Words{kSkinTexture, kAnim, kSkinModel})) << "the model without the native one";
}

TEST_F(CoopPairs, WithoutThePreferredPackTheFirstListIsRewrittenAndPutBackButWhatTheGameChanged) {
    table({{0x100, 0x11111111}});
    list(0x200);
    list(0x900);
    s_native = 1;
    apply(kBare);
    EXPECT_EQ(list_words(0x200), (Words{kSkinTexture, kSkinAnim, kSkinModel}));
    EXPECT_EQ(list_words(0x900), hero_words) << "one list asked for";
    ASSERT_EQ(s_cast.n, 3);
    // Offset 0x208 is the list's word at +8. It no longer holds the key that apply wrote, so
    // putting the hero's key back would destroy the game's own value.
    wr32(buf + 0x208, 0x0BADBEEF);  // the game changed the animation word meanwhile
    LogLines log;
    mk_coop_cast_back();
    EXPECT_EQ(list_words(0x200), (Words{kTexture, 0x0BADBEEF, kModel}));
    EXPECT_EQ(s_cast.n, 0);
    // The 3 is the number of words recorded, although only the texture and the model are actually
    // restored.
    EXPECT_TRUE(log.has("[HEROES] co-op: the cutscene's list back to the hero's keys (3)\n"));
    LogLines again;
    mk_coop_cast_back();
    EXPECT_EQ(again.text(), "") << "the record forgotten";
}

TEST_F(CoopPairs, MoreListsAskedForAndTheCastRecordsBound) {
    table({{0x100, 0x11111111}});
    for (uint32_t at : {0x200u, 0x300u, 0x400u, 0x500u}) list(at);
    set_switch("MK_COOP_SKINLISTS", "4");
    apply(kBare);
    for (uint32_t at : {0x200u, 0x300u, 0x400u, 0x500u}) EXPECT_EQ(rd32(buf + at), kSkinTexture) << at;
    // Each list takes three words of the record, so lists start at 0, 3 and 6; at 9 the fourth is
    // refused. It is still rewritten, only without a way back.
    EXPECT_EQ(s_cast.n, 9) << "three lists recorded, the fourth past seven words";
    mk_coop_cast_back();
    for (uint32_t at : {0x200u, 0x300u, 0x400u}) EXPECT_EQ(rd32(buf + at), kTexture) << at;
    EXPECT_EQ(rd32(buf + 0x500), kSkinTexture) << "not recorded: stays";
}

TEST_F(CoopPairs, NoCastBackWithTheSwitch) {
    list(0x200);
    apply(kBare);
    // Set after apply, so the list is already rewritten and recorded when the switch stops the
    // restore.
    set_switch("MK_COOP_NOCASTBACK", "1");
    mk_coop_cast_back();
    EXPECT_EQ(rd32(buf + 0x200), kSkinTexture);
}

TEST_F(CoopPairs, PlayersThreeAndFourTakeAnotherListOnlyWithTheTestSwitch) {
    table({{0x800, kPack}});
    list(0x200);
    list(0x900);
    apply(kBare);  // player 2 takes the preferred pack's
    // The index counts players after player 2: 0 is player 2, 1 is player 3. The separate texture
    // key 5400F333 shows whose apply wrote a list.
    s_pairs_nth = 1;
    apply(kBare, kSkinModel, kSkinAnim, 0x5400F333);
    EXPECT_EQ(rd32(buf + 0x200), kTexture) << "only his pairs without the switch";
    EXPECT_EQ(pair(0), (std::array<uint32_t, 2>{kModel, kSkinModel}));
    set_switch("MK_COOP_PXLIST", "1");
    // The list at 0x900 already carries player 2's texture and no longer matches the hero, which
    // leaves the one at 0x200.
    apply(kBare, kSkinModel, kSkinAnim, 0x5400F333);
    EXPECT_EQ(rd32(buf + 0x200), 0x5400F333u);
    EXPECT_EQ(rd32(buf + 0x900), kSkinTexture) << "player 2's kept";
    EXPECT_EQ(s_cast.n, 3) << "players 3 and 4 always put back";
    s_pairs_nth = 2;
    // Both lists now hold other players' textures, so the search for the hero's keys counts 0 and
    // the player gets a warning instead of a list.
    LogLines log;
    apply(kBare, kSkinModel, kSkinAnim, 0x5400F444);
    EXPECT_TRUE(log.has("[HEROES] co-op: no hero list left for this player (0 lists): his model may not load\n"))
        << log.text();
}

TEST_F(CoopPairs, AKeyTableOutsideGuestMemorySetsOnlyThePairs) {
    list(0x200);
    // One offset reaches far past guest memory; 4 and 0 would lay the table over the buffer's own
    // header, whose offset word is at +4. The three pairs need no table and are set regardless.
    for (const uint32_t t : {0x7FFFFFF0u, 4u, 0u}) {
        SCOPED_TRACE(t);
        wr32(buf + 4, t);
        LogLines log;
        apply(kBare);
        EXPECT_EQ(mk_coop_skin_n[0], 3u);
        EXPECT_EQ(rd32(buf + 0x200), kTexture);
        if (t == 0x7FFFFFF0u) {
            EXPECT_TRUE(log.has("[HEROES] level buffer " + hex(buf) + ": key table outside guest memory\n"));
        }
        EXPECT_FALSE(log.has("resources listed")) << log.text();
    }
    wr32(buf + 4, 8);  // the first valid offset: an empty table
    wr32(buf + 8, 0);
    LogLines log;
    apply(kBare);
    EXPECT_FALSE(log.has("key table outside"));
}

TEST_F(CoopPairs, TheLevelBufferIsFoundByItsTableMarkAndFormatPage) {
    s_buf = 0;
    EXPECT_EQ(find_level_buffer(), 1);
    EXPECT_EQ(s_buf, buf);
    // The table a page on from the format page: found walking back.
    const uint32_t far = guest_ram(0x5000);
    wr8(far, 9);
    // The mark entry follows the count word: with T at 0x4010 its three words start at 0x4014.
    wr32(far + 4, 0x4010);
    wr32(far + 0x4014, 400), wr32(far + 0x4018, 8), wr32(far + 0x401C, 0);
    // Without this the first buffer would still qualify and the search could stop there.
    wr32(buf + kTable + 4, 0);  // the first buffer's mark gone
    s_buf = 0;
    EXPECT_EQ(find_level_buffer(), 1);
    EXPECT_EQ(s_buf, far);
    // With T at 0x4000 the mark would have to be at 0x4004, so the one at 0x4014 no longer
    // confirms this buffer.
    wr32(far + 4, 0x4000);  // the offset names another word
    s_buf = 0x80001230;
    EXPECT_EQ(find_level_buffer(), 0);
    EXPECT_EQ(s_buf, 0x80001230u) << "kept when none is found";
    wr32(far + 4, 0x4010);
    wr8(far, 8);  // not the format byte
    EXPECT_EQ(find_level_buffer(), 0);
}

TEST_F(CoopPairs, KeysOrderUnsigned) {
    const uint32_t a[] = {1, 2, 5, 0xFFFFFFFF};
    EXPECT_EQ(cmp_key(&a[0], &a[1]), -1);
    EXPECT_EQ(cmp_key(&a[1], &a[0]), 1);
    EXPECT_EQ(cmp_key(&a[2], &a[2]), 0);
    // A signed comparison would read FFFFFFFF as -1 and sort it below 1.
    EXPECT_EQ(cmp_key(&a[3], &a[0]), 1);
}

TEST_F(CoopPairs, TheSkinIsOnForAPlayAsSkinInTheCoopBuild) {
    const struct {
        int playas, build, on;
    } cases[] = {{-2, 1, 0}, {-1, 1, 0}, {0, 1, 1}, {15, 1, 1}, {3, 0, 0}};
    // Both conditions are needed: a row index of 0 or more, row 0 included, and the co-op skin
    // flag. The last case has a valid row but no flag.
    for (const auto& c : cases) {
        s_playas = c.playas;
        s_coop_skin = c.build;
        EXPECT_EQ(mk_coop_skin_on(), c.on) << c.playas << " " << c.build;
    }
}

// The co-op slot switch moves the live list: each slot keeps its own.
TEST_F(CoopPairs, EachCoopSlotKeepsItsOwnListThroughTheSlotSwitch) {
    for (uint32_t n = 0; n < 5; n++) mk_coop_skin_pairs[n] = {0xA0 + n, 0xB0 + n};
    mk_coop_skin_n[0] = 5;
    s_slot_pairs[1][0] = {0xC0, 0xD0};
    s_slot_pair_n[1] = 1;
    KeyPair slot0[kPairMax];
    // The whole array is copied, not just the five used entries, so the comparison at the end also
    // catches leftovers of slot 1's list in the unused tail.
    std::memcpy(slot0, mk_coop_skin_pairs, sizeof slot0);
    coop_slot_set(1);
    EXPECT_EQ(s_slot_at, 1);
    EXPECT_EQ(mk_coop_skin_n[0], 1u);
    EXPECT_EQ(pair(0), (std::array<uint32_t, 2>{0xC0, 0xD0}));
    // Changed only in the live list; the stored copy of slot 1 must pick this up when the switch
    // leaves the slot.
    mk_coop_skin_pairs[1] = {0xC1, 0xD1};  // slot 1's list grows while live
    mk_coop_skin_n[0] = 2;
    coop_slot_set(0);
    EXPECT_EQ(s_slot_at, 0);
    EXPECT_EQ(mk_coop_skin_n[0], 5u);
    EXPECT_EQ(std::memcmp(slot0, mk_coop_skin_pairs, sizeof slot0), 0) << "slot 0's list exactly back";
    EXPECT_EQ(s_slot_pair_n[1], 2u);
    EXPECT_EQ(s_slot_pairs[1][1].from, 0xC1u);
    // Nothing for the live slot or one above 2.
    mk_heroes_coop_slot(0);
    // Slots 0 to 2 have storage, so 3 and -1 must be turned away before they index it.
    mk_heroes_coop_slot(3);
    mk_heroes_coop_slot(-1);
    EXPECT_EQ(s_slot_at, 0);
    EXPECT_EQ(mk_coop_skin_n[0], 5u);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
