// The player context in guest memory: the swapped ranges and their images,
// the entry kinds and the leave, the range switches, the leash, the popup
// hand-over, the weapon entries and the combined operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mods/coop/coop_context.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/versus/vs_state.h"
#include "runtime/vavodo.h"
#include "support/guest_snapshot.h"
#include "support/image_planter.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/net/net_state.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;
using vavodo_test::CoopTest;

// The swapped ranges as the game's player globals lie, with the position of
// each in an image when every range is present.
struct Range {
    // The position is the sum of the lengths before it, so leaving out a range moves all those
    // behind it forward.
    uint32_t address, length, position;
};
// The order matters because two entries overlap: the 8 bytes at 0x0043B388 are also the last 8 of
// the 248 at 0x0043B298. On a swap in, the later entry is written last and its bytes stand.
const Range kRanges[32] = {
    {0x0043B114, 72, 0},   {0x0043B168, 88, 72},  {0x0043B1C1, 95, 160}, {0x0043B298, 248, 255},
    {0x0043B3A4, 16, 503}, {0x001B0C40, 32, 519}, {0x001B1078, 4, 551},  {0x001B1080, 36, 555},
    {0x0043B15C, 4, 591},  {0x0043B160, 4, 595},  {0x001CB8B4, 4, 599},  {0x0043B22C, 20, 603},
    {0x0043B248, 20, 623}, {0x0043B240, 8, 643},  {0x0043B25C, 8, 651},  {0x0043B3D8, 2, 659},
    {0x0043B3DA, 1, 661},  {0x0043B388, 8, 662},  {0x0043B3D0, 4, 670},  {0x0043B264, 32, 674},
    {0x0043B0FC, 4, 706},  {0x001B0C38, 4, 710},  {0x001B1074, 1, 714},  {0x0043BB08, 96, 715},
    {0x001B107C, 4, 811},  {0x001B10A4, 8, 815},  {0x0043B220, 4, 823},  {0x0043B390, 8, 827},
    {0x0043B3BC, 8, 835},  {0x0043B3DC, 20, 843}, {0x0043B100, 20, 863}, {0x0043B164, 4, 883},
};
// As the last entry, at position 883, it can be left out without moving another range: 883 bytes
// without it, 887 with it.
constexpr int kCamera = 31;  // present only with MK_COOP_PERCAM (or online outside versus)
// The shared byte lies in the gap between two ranges: one ends before 0x0043B1C0 and the next
// starts at 0x0043B1C1, so a swap must leave it alone.
constexpr uint32_t kPlayerPtr = 0x0043B15C, kSharedByte = 0x0043B1C0;
// The record that is swapped along with the ranges, two lengths of 840 bytes past 0x004AB598.
constexpr uint32_t kRecordArea = 0x004AB598 + 840 * 2;
constexpr uint32_t kMethod = 0x000801A0;  // a wrapped method with no rules of its own

// Fixture with player 1 live at (100, 100) and the extra player at (120, 100) in slot 0. Guest
// memory, the record and the extra player's image hold different patterns, so a byte copied to or
// from the wrong place shows in a comparison.
class CoopContext : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        p1 = plant_character(100.0f, 100.0f, 1);
        p2 = plant_character(120.0f, 100.0f, 1);
        weapon = heap(0x600);
        wr32(weapon, kWeaponClass);
        // Player 1's bytes: an odd pattern over all the player globals.
        for (uint32_t a = 0x0043B0F0; a < 0x0043BB70; a++) wr8(a, static_cast<uint8_t>(a * 7 + 1));
        // An odd factor gives 256 neighbouring addresses 256 different byte values, so a copy
        // shifted by a few bytes cannot pass unseen.
        for (uint32_t a = 0x001B0C30; a < 0x001B10B0; a++) wr8(a, static_cast<uint8_t>(a * 5 + 3));
        wr32(0x001CB8B4, 0);
        // Set after the patterns, which also run over this word.
        wr32(kPlayerPtr, p1);
        for (uint32_t i = 0; i < 840; i++) wr8(kRecordArea + i, static_cast<uint8_t>(i * 3 + 2));
        // Done before the image is filled: the pattern then leaves out bytes 591 to 602, the
        // places of the words at 0x0043B15C, 0x0043B160 and 0x001CB8B4.
        take_by_hand(0, p2);
        // The extra player's image: another pattern around his three words.
        for (uint32_t i = 0; i < kCoopS2Bytes; i++)
            if (i < 591 || i >= 603) coop_s2[i] = static_cast<uint8_t>(i * 11 + 9);
        coop_rec_addr = kRecordArea;
    }

    // The image of the ranges present by default as guest memory holds them now.
    static std::vector<uint8_t> live_image() {
        // Built from the test's own table and not from the code's layout, so an error in that
        // layout cannot hide itself.
        std::vector<uint8_t> image(kCoopS2Bytes, 0);
        uint32_t at = 0;
        for (int e = 0; e < 32; e++) {
            if (e == kCamera) continue;
            for (uint32_t i = 0; i < kRanges[e].length; i++) image[at + i] = rd8(kRanges[e].address + i);
            at += kRanges[e].length;
        }
        for (uint32_t i = 0; i < 840; i++) image[kCoopRecordAt + i] = rd8(kRecordArea + i);
        // Cut to the end of the record so that the result has the same length as s1_image() and
        // s2_image() and can be compared with them.
        image.resize(kCoopRecordAt + 840);
        return image;
    }
    // The extra player's bytes as stored on the host; a leave brings them up to date.
    static std::vector<uint8_t> s2_image() { return {coop_s2, coop_s2 + kCoopRecordAt + 840}; }
    // Player 1's bytes as stored on the host by an entry, until the leave puts them back.
    static std::vector<uint8_t> s1_image() { return {coop_s1, coop_s1 + kCoopRecordAt + 840}; }
    // "" when two images agree in the range bytes [0, bytes) and the record
    // area, else where they first differ.
    static std::string image_diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, uint32_t bytes = 883) {
        for (uint32_t i = 0; i < kCoopRecordAt + 840; i++) {
            // The bytes between the last range and the record belong to no range that is present
            // by default and are not compared.
            if (i >= bytes && i < kCoopRecordAt) continue;
            if (a[i] != b[i])
                return "image byte " + std::to_string(i) + ": " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
        }
        return "";
    }

    // Each case of a table starts on the fixture's fresh state.
    void fresh() {
        // The order keeps the calls paired: this ends the set-up before it, and the test
        // framework's own TearDown ends the new one.
        TearDown();
        SetUp();
    }

    // Gives the live slot one weapon copy with a newly made original. The count is 1, so what
    // stands at later indices of the copy list does not count.
    void give_weapon_copy(uint32_t copy) {
        coop_nwpn = 1;
        coop_wpn_orig[0] = heap(0x600);
        coop_wpn_copy[0] = copy;
    }

    uint32_t p1 = 0, p2 = 0, weapon = 0;
};

// What differs from `before` outside the ranges present by default (the
// camera's actor and the shared byte stay outside) and the record area.
std::string changes_outside_ranges(const GuestSnapshot& before) {
    // The pairs are start and exclusive end, with touching ranges joined: 0x0043B0FC to 0x0043B164
    // covers five of them and stops right before the camera's actor, which therefore still counts
    // as a change.
    return before.changes({{0x001B0C38, 0x001B0C3C}, {0x001B0C40, 0x001B0C60}, {0x001B1074, 0x001B1075},
                           {0x001B1078, 0x001B10AC}, {0x001CB8B4, 0x001CB8B8}, {0x0043B0FC, 0x0043B164},
                           {0x0043B168, 0x0043B1C0}, {0x0043B1C1, 0x0043B224}, {0x0043B22C, 0x0043B284},
                           {0x0043B298, 0x0043B398}, {0x0043B3A4, 0x0043B3B4}, {0x0043B3BC, 0x0043B3C4},
                           {0x0043B3D0, 0x0043B3D4}, {0x0043B3D8, 0x0043B3DB}, {0x0043B3DC, 0x0043B3F0},
                           {0x0043BB08, 0x0043BB68}, {kRecordArea, kRecordArea + 840}});
}

struct EntryKind {
    const char* name;
    std::function<int()> enter;
};

// Whatever the way in, an entry has to bring in the same bytes, store player 1's, and touch
// nothing else; the leave has to restore guest memory exactly and keep what the call changed for
// the extra player.
TEST_F(CoopContext, EveryEntryKindSwapsThePresentRangesAndTheRecordAreaAndTheLeaveSwapsBack) {
    // The lambdas hold the fixture and not its values: fresh() plants new characters for each
    // case, so p2 and weapon must be read when the entry runs.
    const EntryKind kinds[] = {
        {"the live slot's context", [] { return mk_coop_enter_ctx(); }},
        {"a method on his character", [this] { return mk_coop_enter(p2, kMethod); }},
        {"a method on his weapon copy",
         [this] {
             give_weapon_copy(weapon);
             return mk_coop_enter(weapon, 0x0008CF50);
         }},
        {"his weapon copy", [this] {
             give_weapon_copy(weapon);
             return mk_coop_enter_weapon(weapon);
         }},
        {"his weapon copy, counted", [this] {
             give_weapon_copy(weapon);
             return mk_coop_enter_weapon2(weapon, 0x0008CF50);
         }},
    };
    for (const EntryKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        fresh();
        const uint8_t shared = rd8(kSharedByte);
        const std::vector<uint8_t> p1_bytes = live_image();
        std::vector<uint8_t> p2_bytes = s2_image();
        GuestSnapshot before;
        ASSERT_EQ(kind.enter(), 1);
        EXPECT_EQ(coop_in_p2_ctx(), 1);
        EXPECT_EQ(changes_outside_ranges(before), "");
        EXPECT_EQ(rd8(kSharedByte), shared);
        // Each range holds the extra player's bytes; the tail of the hero
        // globals is the repeated range's, written last.
        std::vector<uint8_t> expected = p2_bytes;
        // Guest address 0x0043B388 has two places in the image, 255 + 240 = 495 and 662. After the
        // entry memory holds the bytes from 662, so the expected image gets them in both places.
        std::memcpy(&expected[255 + 240], &p2_bytes[662], 8);
        EXPECT_EQ(image_diff(live_image(), expected), "");
        EXPECT_EQ(image_diff(s1_image(), p1_bytes), "");
        EXPECT_EQ(rd32(kPlayerPtr), p2);
        // The call changes his bytes: a flag, a hero global, his record.
        wr8(0x0043B190, 0x5A);
        wr32(0x001B0C5C, 0x13579BDF);
        // With the two writes above, one change in each block of globals and one in the record, so
        // the leave has to save all three areas.
        wr32(kRecordArea + 0x90, 0x2468ACE0);
        const std::vector<uint8_t> left = live_image();
        mk_coop_leave();
        EXPECT_EQ(coop_in_p2_ctx(), 0);
        // No exceptions this time: player 1's ranges and record must be back to the byte.
        EXPECT_EQ(before.changes(), "");
        EXPECT_EQ(image_diff(s2_image(), left), "");
        EXPECT_EQ(coop_slot_cur, 0);
        EXPECT_EQ(coop_slot_sp, 0);
    }
}

// A second entry would store the extra player's bytes as player 1's. It must be refused by each
// way in, without a change to memory, to the slot stack or to the counters, so that one leave
// undoes the one entry.
TEST_F(CoopContext, AnEntryWhileOneIsLiveIsRefusedAndTheOuterLeaveIsStillExact) {
    GuestSnapshot before;
    ASSERT_EQ(mk_coop_enter(p2, kMethod), 1);
    {
        GuestSnapshot inside;
        EXPECT_EQ(mk_coop_enter_ctx(), 0);
        EXPECT_EQ(mk_coop_enter(p2, kMethod), 0);
        EXPECT_EQ(coop_enter_in(p2, kMethod), 0);
        give_weapon_copy(weapon);
        EXPECT_EQ(mk_coop_enter_weapon(weapon), 0);
        EXPECT_EQ(inside.changes(), "");
        // The outer entry's push alone is on the slot stack.
        EXPECT_EQ(coop_slot_sp, 1);
    }
    mk_coop_leave();
    EXPECT_EQ(before.changes(), "");
    EXPECT_EQ(coop_n_enter, 1u);
    EXPECT_EQ(coop_n_leave, 1u);
}

TEST_F(CoopContext, RefusalsChangeNothing) {
    struct Case {
        const char* name;
        std::function<int()> enter;
        // Set for the case where the player word is changed before the snapshot is taken; the
        // entry must then find that there is nothing to swap.
        bool p2_is_the_player = false;
    };
    const Case cases[] = {
        {"a method on player 1's character", [this] { return mk_coop_enter(p1, kMethod); }},
        {"a method on a weapon that is no copy", [this] { return mk_coop_enter(weapon, 0x0008CF50); }},
        {"the method entry itself on player 1's character", [this] { return coop_enter_in(p1, kMethod); }},
        {"the method entry itself on a weapon that is no copy", [this] { return coop_enter_in(weapon, kMethod); }},
        {"a weapon that is no copy", [this] { return mk_coop_enter_weapon(weapon); }},
        {"a weapon copy beyond the count",
         [this] {
             give_weapon_copy(heap(0x600));
             // The weapon stands at index 1 while the count is 1, so the search must not reach it.
             coop_wpn_copy[1] = weapon;
             return mk_coop_enter_weapon(weapon);
         }},
        {"a weapon word of 0xFFFF",
         [this] {
             // The word is even listed as a copy here and must still be refused.
             give_weapon_copy(0xFFFF);
             return coop_enter_weapon_in(0xFFFF);
         }},
        {"no extra player", [] {
             coop_p2 = 0;
             return mk_coop_enter_ctx();
         }},
        {"the game already treats him as the player", [] { return mk_coop_enter_ctx(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.p2_is_the_player) wr32(kPlayerPtr, p2);
        GuestSnapshot before;
        const std::vector<uint8_t> s2 = s2_image();
        EXPECT_EQ(c.enter(), 0);
        EXPECT_EQ(coop_in_p2_ctx(), 0);
        EXPECT_EQ(coop_slot_sp, 0);
        EXPECT_EQ(s2_image(), s2);
        EXPECT_EQ(before.changes(), "");
    }
}

TEST_F(CoopContext, ALeaveWithoutAnEnteredContextCopiesNothing) {
    const std::vector<uint8_t> s1 = s1_image(), s2 = s2_image();
    LogLines log;
    {
        GuestSnapshot before;
        // Called twice: neither call may copy, and the message comes only once.
        coop_leave_in();
        coop_leave_in();
        EXPECT_EQ(before.changes(), "");
    }
    EXPECT_EQ(s1_image(), s1);
    EXPECT_EQ(s2_image(), s2);
    EXPECT_EQ(coop_n_leave, 0u);
    EXPECT_EQ(count_of(log.text(), "[COOP] a leave without an entered context: ignored\n"), 1u);
}

TEST_F(CoopContext, AnEnteredContextLeftTwiceCopiesOnce) {
    ASSERT_EQ(mk_coop_enter_ctx(), 1);
    // The extra player's word, which the first leave stores in his image. If the second leave
    // copied again, it would store player 1's 0x22222222 over it.
    wr32(0x0043B114, 0x11111111);
    mk_coop_leave();
    const std::vector<uint8_t> s2 = s2_image();
    EXPECT_EQ(rd32(kPlayerPtr), p1);
    wr32(0x0043B114, 0x22222222);  // player 1's, after the leave
    GuestSnapshot before;
    mk_coop_leave();
    EXPECT_EQ(before.changes(), "");
    EXPECT_EQ(s2_image(), s2);
    EXPECT_EQ(coop_n_leave, 1u);
}

TEST_F(CoopContext, ASceneCommandThatLeftAlreadyOnlyClosesTheContext) {
    ASSERT_EQ(mk_coop_enter_ctx(), 1);
    // The scene command put player 1's bytes back itself.
    coop_ctx_swap_out();
    // Tells the leave that the bytes are already swapped back. It then copies nothing, but still
    // clears this flag, closes the context and counts as a leave.
    coop_ctx_out = 1;
    const std::vector<uint8_t> s2 = s2_image();
    GuestSnapshot before;
    mk_coop_leave();
    EXPECT_EQ(before.changes(), "");
    EXPECT_EQ(s2_image(), s2);
    EXPECT_EQ(coop_ctx_out, 0);
    EXPECT_EQ(coop_in_p2_ctx(), 0);
    EXPECT_EQ(coop_n_leave, 1u);
}

// The sizes follow from the ranges left out of 883 bytes: 883 - 32 = 851 without the combo gauges,
// 883 - 17 = 866 without the performance state, 883 - 40 = 843 without the effect words.
TEST_F(CoopContext, RangeSwitchesFixTheLayout) {
    struct Shared {
        uint32_t address, length;
    };
    struct Case {
        const char* name;
        const char* switch_name;
        uint32_t bytes;
        std::vector<Shared> shared;  // ranges whose bytes stay player 1's
        bool online = false, versus = false;
    };
    const Case cases[] = {
        {"by default the camera's actor stays shared", nullptr, 883, {{0x0043B164, 4}}},
        {"MK_COOP_PERCAM swaps it too", "MK_COOP_PERCAM", 887, {}},
        {"MK_COOP_NOCOMBOSWAP shares the combo gauges", "MK_COOP_NOCOMBOSWAP", 851,
         {{0x0043B164, 4}, {0x0043B264, 32}}},
        {"MK_COOP_NOPERFSWAP shares the performance state", "MK_COOP_NOPERFSWAP", 866,
         {{0x0043B164, 4}, {0x0043B240, 8}, {0x0043B25C, 8}, {0x0043B3DA, 1}}},
        {"MK_COOP_NOPFXSWAP shares the effect words", "MK_COOP_NOPFXSWAP", 843,
         {{0x0043B164, 4}, {0x0043B22C, 20}, {0x0043B248, 20}}},
        {"online each player's camera follows him", nullptr, 887, {}, true},
        {"but not in versus", nullptr, 883, {{0x0043B164, 4}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.switch_name) set_switch(c.switch_name, "1");
        // A role of 1 stands for an online game, which swaps the camera's actor without a switch
        // unless versus is on.
        if (c.online) net_set_for_tests({.role = 1});
        set_versus_on(c.versus);
        EXPECT_EQ(coop_blk_image_bytes(), c.bytes);
        std::vector<std::vector<uint8_t>> kept;
        for (const Shared& r : c.shared) {
            kept.emplace_back(r.length);
            // Player 1's bytes before the entry; a shared range must read the same while the extra
            // player is live.
            vavodo_copy_out(kept.back().data(), r.address, r.length);
        }
        const uint32_t camera = rd32(0x0043B164);
        ASSERT_EQ(mk_coop_enter_ctx(), 1);
        for (size_t i = 0; i < c.shared.size(); i++) {
            std::vector<uint8_t> now(c.shared[i].length);
            vavodo_copy_out(now.data(), c.shared[i].address, c.shared[i].length);
            EXPECT_EQ(now, kept[i]) << std::hex << c.shared[i].address;
        }
        // With all ranges present the camera's actor sits at 883, so the live word must come from
        // there.
        if (c.bytes == 887) {
            uint32_t his;
            std::memcpy(&his, &coop_s2[883], 4);
            EXPECT_EQ(rd32(0x0043B164), his);
        }
        mk_coop_leave();
        EXPECT_EQ(rd32(0x0043B164), camera);
    }
}

TEST_F(CoopContext, SharedComboGaugesHaveNoSavedValue) {
    set_switch("MK_COOP_NOCOMBOSWAP", "1");
    // Index 1 is the extra player. A range that is not swapped has no place in his image, so the
    // answer is 0 and not player 1's live value.
    EXPECT_EQ(coop_blk_val(1, 0x0043B264), 0u);
    EXPECT_EQ(coop_blk_val(0, 0x0043B264), rd32(0x0043B264));
}

TEST_F(CoopContext, BlockValuesAsEachPlayerHasThem) {
    uint32_t saved;
    // The gauges start at position 674, so the word at 0x0043B268 is 4 bytes further on.
    std::memcpy(&saved, &coop_s2[674 + 4], 4);
    const uint32_t live = rd32(0x0043B268);
    // Player 1's bytes live: his are the live words, the extra player's saved.
    EXPECT_EQ(coop_blk_val(0, 0x0043B268), live);
    EXPECT_EQ(coop_blk_val(1, 0x0043B268), saved);
    // A word across two ranges, and one in none, has no saved value.
    EXPECT_EQ(coop_blk_val(1, 0x0043B1BD), 0u);
    // All four bytes must lie in one range: the word at 0x0043B1BD ends on the shared byte, and
    // this one begins on it.
    EXPECT_EQ(coop_blk_val(1, kSharedByte), 0u);
    // The last word of a range is its own.
    uint32_t last;
    // The range is 88 bytes long, so 84 is the last offset at which a whole word fits, image bytes
    // 156 to 159.
    std::memcpy(&last, &coop_s2[72 + 84], 4);
    EXPECT_EQ(coop_blk_val(1, 0x0043B168 + 84), last);
    ASSERT_EQ(mk_coop_enter_ctx(), 1);
    // Inside the context the sources change places: the extra player's value is now the live word
    // and player 1's comes from his stored image. The answers must stay the same.
    EXPECT_EQ(coop_blk_val(1, 0x0043B268), saved);
    EXPECT_EQ(coop_blk_val(0, 0x0043B268), live);
    EXPECT_EQ(coop_s1_player(), p1);
    mk_coop_leave();
}

TEST_F(CoopContext, EffectWordsOfTheExtraPlayer) {
    uint32_t saved;
    // The five effect words start at position 603, so word 2 is at 611.
    std::memcpy(&saved, &coop_s2[603 + 8], 4);
    EXPECT_EQ(coop_p2_pfx(2), static_cast<int>(saved));
    ASSERT_EQ(mk_coop_enter_ctx(), 1);
    wr32(0x0043B22C + 8, 0x0BADF00D);
    // While his context is live the word must come from guest memory, as the image is brought up
    // to date only by the leave.
    EXPECT_EQ(coop_p2_pfx(2), 0x0BADF00D);
    mk_coop_leave();
    EXPECT_EQ(coop_p2_pfx(2), 0x0BADF00D);
    // The range has 20 bytes, words 0 to 4; an index beyond them gives 0.
    EXPECT_EQ(coop_p2_pfx(5), 0);
}

TEST_F(CoopContext, SharedEffectWordsAreTheLiveOnes) {
    set_switch("MK_COOP_NOPFXSWAP", "1");
    // Called by hand, as this test makes no entry before it asks for the words.
    coop_blk_opts();
    EXPECT_EQ(coop_p2_pfx(4), static_cast<int>(rd32(0x0043B22C + 16)));
}

// The leash: radius 28 around player 1 at (100, 100).
struct LeashCase {
    const char* name;
    float from, to;   // distances from player 1 along x
    int drove_ago;    // ms since the bot drove him, or -1 for never
    bool undone;
};

// A move is undone only if it ends more than 28 units from player 1 and further out than it began.
// From 40 to 35 stands although both ends are outside, since it leads back.
TEST_F(CoopContext, TheLeashUndoesAMoveOutwardBeyondItsRadius) {
    const LeashCase cases[] = {
        {"20 to 30 is undone", 20, 30, -1, true},
        {"40 to 35 stands", 40, 35, -1, false},
        {"20 to 28 stands: on the radius", 20, 28, -1, false},
        {"20 to 28.5 is undone", 20, 28.5f, -1, true},
        {"with the bot's drive 400 ms ago it stands", 20, 30, 400, false},
        {"with the bot's drive 500 ms ago it stands", 20, 30, 500, false},
        {"with the bot's drive 501 ms ago it is undone", 20, 30, 501, true},
    };
    for (const LeashCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        set_switch("MK_COOP_LEASH", "28");
        wrf(p2 + 0xF0, 100.0f + c.from);
        wrf(p2 + 0x90, 100.0f + c.from);
        // The time 0 means that the bot did not drive him. Its drive frees him for 500 ms, that
        // last millisecond included.
        coop_bot_drove_t = c.drove_ago < 0 ? 0 : coop_now() - static_cast<uint32_t>(c.drove_ago);
        ASSERT_EQ(mk_coop_enter(p2, 0x000843F0), 1);
        wrf(p2 + 0xF0, 100.0f + c.to);
        // The position is held at +0xF0 and again at +0x90; an undone move has to put back both.
        wrf(p2 + 0x90, 100.0f + c.to);
        wrf(p2 + 0xF8, 9.0f);
        mk_coop_leave();
        const float x = c.undone ? 100.0f + c.from : 100.0f + c.to;
        EXPECT_EQ(rdf(p2 + 0xF0), x);
        EXPECT_EQ(rdf(p2 + 0x90), x);
        EXPECT_EQ(rdf(p2 + 0xF8), 9.0f);  // his height is his own
        EXPECT_EQ(coop_leash_stops, c.undone ? 1u : 0u);
    }
}

TEST_F(CoopContext, TheLeashHoldsOnlyTheMoveAndOnlyWhenSwitchedOn) {
    // Each case a move from 20 to 30 units that the leash would undo.
    struct Case {
        const char* name;
        uint32_t fn;
        std::function<void()> setup;
        bool undone;
    };
    const Case cases[] = {
        {"another method", kMethod, [] {}, false},
        {"MK_COOP_NOLEASH", 0x000843F0, [this] { set_switch("MK_COOP_NOLEASH", "1"); }, false},
        {"MK_COOP_LEASH unset", 0x000843F0, [this] { set_switch("MK_COOP_LEASH", nullptr); }, false},
        {"versus", 0x000843F0, [] { set_versus_on(1); }, false},
        {"player 1 down", 0x000843F0, [] { coop_down[0] = 1; }, false},
        {"player 1 down with MK_COOP_LEASHDOWN", 0x000843F0,
         [this] {
             // With player 1 down there is nobody to stay close to, so the leash lets go unless
             // the second switch keeps it on.
             coop_down[0] = 1;
             set_switch("MK_COOP_LEASHDOWN", "1");
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        set_switch("MK_COOP_LEASH", "28");
        // Runs after the leash is switched on, so that a case can take the switch away again.
        c.setup();
        ASSERT_EQ(mk_coop_enter(p2, c.fn), 1);
        wrf(p2 + 0xF0, 130.0f);
        mk_coop_leave();
        EXPECT_EQ(rdf(p2 + 0xF0), c.undone ? 120.0f : 130.0f);
        EXPECT_EQ(coop_leash_stops, c.undone ? 1u : 0u);
    }
}

// The table adds up squared distances in all three axes: 3 along x and 4 up give 9 + 16 = 25. A
// call without a move adds neither a distance nor a call.
TEST_F(CoopContext, MovesAreCountedPerMethod) {
    ASSERT_EQ(mk_coop_enter(p2, 0x000865D0), 1);
    wrf(p2 + 0xF0, 123.0f);  // 3 units along x
    wrf(p2 + 0xF8, 4.0f);    // 4 units up
    mk_coop_leave();
    ASSERT_EQ(mk_coop_enter(p2, 0x000865D0), 1);
    mk_coop_leave();  // no move: not counted
    ASSERT_EQ(coop_mvn, 1);
    EXPECT_EQ(coop_mv[0].fn, 0x000865D0u);
    EXPECT_EQ(coop_mv[0].calls, 1u);
    EXPECT_EQ(coop_mv[0].sum, 25.0f);
}

struct PopupCase {
    const char* name;
    std::function<void()> during;
    // Which of the two hand-overs is expected; the move name and the popup word are decided apart
    // from each other.
    bool name_handed, popup_handed;
};

TEST_F(CoopContext, TheMoveTableHoldsThirtyTwoMethods) {
    for (uint32_t fn = 0x00090000; fn < 0x00090000 + 31; fn++) {
        ASSERT_EQ(mk_coop_enter(p2, fn), 1);
        // A method gets a row only when the character moved during the call, so each entry needs a
        // step.
        wrf(p2 + 0xF0, rdf(p2 + 0xF0) + 1.0f);
        mk_coop_leave();
    }
    EXPECT_EQ(coop_mvn, 31);
    for (uint32_t fn : {0x000A0000u, 0x000A0001u}) {  // the 32nd is added, the 33rd is not
        ASSERT_EQ(mk_coop_enter(p2, fn), 1);
        wrf(p2 + 0xF0, rdf(p2 + 0xF0) + 1.0f);
        mk_coop_leave();
    }
    EXPECT_EQ(coop_mvn, 32);
    EXPECT_EQ(coop_mv[31].fn, 0x000A0000u);
    EXPECT_EQ(coop_mv[31].calls, 1u);
}

TEST_F(CoopContext, TheLastOfFourWeaponCopiesEnters) {
    const uint32_t copies[4] = {heap(0x600), heap(0x600), heap(0x600), weapon};
    for (int i = 0; i < 4; i++) coop_wpn_copy[i] = copies[i];
    coop_nwpn = 3;
    // The weapon is already in the list at index 3, but with a count of 3 only indices 0 to 2 are
    // searched.
    EXPECT_EQ(mk_coop_enter_weapon(weapon), 0);
    coop_nwpn = 4;
    ASSERT_EQ(mk_coop_enter_weapon(weapon), 1);
    mk_coop_leave();
}

TEST_F(CoopContext, TheWeaponGateIsReportedEveryFiveSeconds) {
    give_weapon_copy(weapon);
    const auto update = [] {
        // Player 1's original weapon: the call is counted but opens no context, so the post call
        // follows without a leave.
        mk_coop_enter_weapon2(coop_wpn_orig[0], 0x000905D0);
        mk_coop_weapon_post(0x000905D0);
    };
    {
        LogLines log;
        update();
        now() += 4990;
        update();
        EXPECT_EQ(count_of(log.text(), "[COOPWGATE]"), 0u);
    }
    // Now 5010 ms after the first update; the report comes with the third, which is already
    // counted in it.
    now() += 20;
    LogLines log;
    update();
    EXPECT_TRUE(log.has("[COOPWGATE] P1's weapons: updates 3, "));
    EXPECT_TRUE(log.has("[COOPWGATE] P2's copies: updates 0, "));
}

TEST_F(CoopContext, PopupsTheCallStartedGoToTheExtraPlayer) {
    const uint32_t kName = 0x00200000, kText = 0x00200100;
    const PopupCase cases[] = {
        {"a changed move-name pointer", [] { wr32(0x004A4A98, kName + 0x40); }, true, false},
        {"a move-name time raised by 0.02", [] { wrf(0x004A55B8, 1.27f); }, true, false},
        {"a popup time raised by 0.02", [] { wrf(0x004A5598, 2.27f); }, false, true},
        {"a popup time raised by 0.005", [] { wrf(0x004A5598, 2.255f); }, false, false},
        {"a new popup word", [] { wr32(0x004A49BC, kText + 0x80); }, false, true},
        {"nothing new", [] {}, false, false},
    };
    for (const PopupCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        // The state before the call. The leave compares with it: another pointer counts as new,
        // and so does a time raised by 0.02 but not one raised by 0.005.
        ImagePlanter().u32(0x004A4A98, kName).f32(0x004A55B8, 1.25f).u32(0x004A49BC, kText).f32(0x004A5598, 2.25f);
        ImagePlanter().wstr(kText, u"GREAT").wstr(kText + 0x80, u"SUPER\x01!");
        ASSERT_EQ(mk_coop_enter(p2, kMethod), 1);
        c.during();
        LogLines log;
        mk_coop_leave();
        EXPECT_EQ(coop_p2name_on, c.name_handed ? 1u : 0u);
        EXPECT_EQ(coop_p2name_txt, c.name_handed ? rd32(0x004A4A98) : 0u);
        EXPECT_EQ(coop_p2name_t, c.name_handed ? coop_now() : 0u);
        // The popup belongs to the extra player's side for 2600 ms from the leave.
        EXPECT_EQ(coop_p2pop_until, c.popup_handed ? coop_now() + 2600 : 0u);
        EXPECT_EQ(coop_p2pop_txt, c.popup_handed ? rd32(0x004A49BC) : 0u);
        EXPECT_EQ(log.has("[COOPHUD] player 2's popup word"), c.popup_handed);
    }
}

TEST_F(CoopContext, APopupWordIsLoggedInPrintableCharactersOnly) {
    const uint32_t kText = 0x00200100;
    ImagePlanter().u32(0x004A49BC, 0x00200000).f32(0x004A5598, 2.25f).wstr(kText, u"SU\x01PER!");
    ASSERT_EQ(mk_coop_enter(p2, kMethod), 1);
    // The pointer alone changes and the time stays at 2.250, so the pointer is what hands the word
    // over. Its control character is left out of the line.
    wr32(0x004A49BC, kText);
    LogLines log;
    mk_coop_leave();
    EXPECT_TRUE(log.has("[COOPHUD] player 2's popup word 'SUPER!' (00200100): on his side (time 2.250, was 2.250, "
                        "text was 00200000)\n"))
        << log.text();
}

TEST_F(CoopContext, PopupsStayWithPlayerOneUnderTheSwitch) {
    set_switch("MK_COOP_NOP2POPMOVE", "1");
    ASSERT_EQ(mk_coop_enter(p2, kMethod), 1);
    // Both pointers change, which would hand over the name and the popup word without the switch.
    wr32(0x004A4A98, 0x00200040);
    wr32(0x004A49BC, 0x00200080);
    mk_coop_leave();
    EXPECT_EQ(coop_p2name_on, 0u);
    EXPECT_EQ(coop_p2pop_until, 0u);
}

TEST_F(CoopContext, AWeaponCopyOfAnotherSlotRunsInThatSlot) {
    set_switch("MK_COOP", "clone");
    set_switch("MK_COOP_PLAYERS", "3");
    const uint32_t p3 = plant_character(90.0f, 100.0f, 1);
    const uint32_t copy = heap(0x600);
    coop_slot_set(1);
    take_by_hand(1, p3);
    // The copy goes to the slot that is live, so slot 1 is switched in for this and slot 0 is put
    // back before the entry.
    give_weapon_copy(copy);
    coop_slot_set(0);
    int slot_inside = -1;
    GuestSnapshot before;
    ASSERT_EQ(mk_coop_enter_weapon(copy), 1);
    // Kept for after the leave: the entry has to find the owner of the copy and make slot 1 live
    // although slot 0 was.
    slot_inside = coop_slot_cur;
    EXPECT_EQ(rd32(kPlayerPtr), p3);
    mk_coop_leave();
    EXPECT_EQ(slot_inside, 1);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_slot_sp, 0);
    EXPECT_EQ(before.changes(), "");
}

TEST_F(CoopContext, ARefusedEntrySwitchesBackAtOnce) {
    set_switch("MK_COOP", "clone");
    set_switch("MK_COOP_PLAYERS", "3");
    const uint32_t p3 = plant_character(90.0f, 100.0f, 1);
    coop_slot_set(1);
    take_by_hand(1, p3);
    coop_slot_set(0);
    // The entry first picks slot 1 for this character and only then finds that he is the player
    // already, so it has to undo its slot change itself; no leave follows a refusal.
    wr32(kPlayerPtr, p3);  // the game already runs him
    EXPECT_EQ(mk_coop_enter(p3, kMethod), 0);
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_slot_sp, 0);
}

TEST_F(CoopContext, TheVolcanoLogIsCappedAt200) {
    set_switch("MK_VS_CINDERDBG", "1");
    // Another object than the extra player, so his moves are logged here and not taken back.
    mk_vs_cinder_free[1] = heap(0x600);
    LogLines log;
    // One move more than the cap, so the last must give no line.
    for (int i = 0; i < 201; i++) {
        ASSERT_EQ(mk_coop_enter(p2, kMethod), 1);
        wrf(p2 + 0xF0, rdf(p2 + 0xF0) + 1.0f);
        mk_coop_leave();
    }
    EXPECT_EQ(count_of(log.text(), "[CINDERLV] fn 000801A0 moved P2 "), 200u);
}

TEST_F(CoopContext, TheVolcanoFreeCharacterKeepsItsPlace) {
    mk_vs_cinder_free[1] = p2;
    ASSERT_EQ(mk_coop_enter(p2, 0x000865D0), 1);
    // Both coordinates in the position and its two copies are changed, so a leave that put back
    // only one place would show.
    for (uint32_t at : {0xF0u, 0xF4u, 0x90u, 0x94u, 0x140u, 0x144u}) wrf(p2 + at, 7.0f);
    mk_coop_leave();
    // Back where it was at the entry, in the position and both copies.
    for (uint32_t at : {0xF0u, 0x90u, 0x140u}) {
        EXPECT_EQ(rdf(p2 + at), 120.0f) << std::hex << at;
        EXPECT_EQ(rdf(p2 + at + 4), 100.0f) << std::hex << at;
    }
    // Placed by versus, or with collisions on, the set position stands.
    mk_vs_cinder_placing = 1;
    // The same method and the same kind of move, but with the placing flag set the leave must let
    // the new position stand.
    ASSERT_EQ(mk_coop_enter(p2, 0x000865D0), 1);
    wrf(p2 + 0xF0, 7.0f);
    mk_coop_leave();
    EXPECT_EQ(rdf(p2 + 0xF0), 7.0f);
}

// The phase is 1 while player 1's weapon update runs, 2 while a copy's does and 0 otherwise. It is
// set at the entry and cleared by the post call of the update.
TEST_F(CoopContext, WeaponMethodsAreCountedPerKindAndTheUpdateSetsThePhase) {
    give_weapon_copy(weapon);
    const uint32_t orig = coop_wpn_orig[0];
    EXPECT_EQ(mk_coop_enter_weapon2(orig, 0x000905D0), 0);  // player 1's weapon: no context
    EXPECT_EQ(coop_phase, 1u);
    // The post call of another method must not end the update's phase.
    mk_coop_weapon_post(0x0008CF50);
    EXPECT_EQ(coop_phase, 1u);
    mk_coop_weapon_post(0x000905D0);
    EXPECT_EQ(coop_phase, 0u);
    ASSERT_EQ(mk_coop_enter_weapon2(weapon, 0x000905D0), 1);
    EXPECT_EQ(coop_phase, 2u);
    mk_coop_leave();
    mk_coop_weapon_post(0x000905D0);
    EXPECT_EQ(mk_coop_enter_weapon2(heap(0x600), 0x000905D0), 0);  // nobody's: not counted
    EXPECT_EQ(coop_phase, 0u);
    // One row for the one method, with a count for the original at index 0 and one for the copy at
    // index 1; the weapon that is neither adds nothing.
    ASSERT_EQ(coop_nwm, 1);
    EXPECT_EQ(coop_wm[0].fn, 0x000905D0u);
    EXPECT_EQ(coop_wm[0].calls[0], 1u);
    EXPECT_EQ(coop_wm[0].calls[1], 1u);
}

TEST_F(CoopContext, TheTwinIsInitialisedAsAPlayerInCloneMode) {
    set_switch("MK_COOP", "clone");
    wr32(p2 + 0x49C, 0xFFFFFFFE);
    coop_p2 = heap(0x600);  // his twin is not yet his character
    EXPECT_EQ(coop_enter_in(p2, 0x00082D70), 0);
    // Bit 0 is set and bits 1 and 2 are cleared, the rest stays: the last digit goes from binary
    // 1110 to 1001.
    EXPECT_EQ(rd32(p2 + 0x49C), 0xFFFFFFF9u);
    wr32(p2 + 0x49C, 0x00000006);
    set_switch("MK_COOP_NOPLAYERINIT", "1");
    coop_enter_in(p2, 0x00082D70);
    // With the switch on, the 6 stays; the change above would have made it 1.
    EXPECT_EQ(rd32(p2 + 0x49C), 6u);
}

TEST_F(CoopContext, PlayerOnesDatabaseRecordIsNotedOnce) {
    set_switch("MK_COOP", "clone");
    coop_first_char = p1;
    vavodo_push32(0x00A0B0C0);
    // Pushed last, so the return address lies at the stack pointer and the database record 4 bytes
    // above it, as the method finds them at its entry.
    vavodo_push32(0x00012345);  // the return address
    LogLines log;
    EXPECT_EQ(coop_enter_in(p1, 0x00086B30), 0);
    // A different record for the second call: the first one noted must stay, with no second line.
    wr32(g_esp + 4, 0x00D0E0F0);
    coop_enter_in(p1, 0x00086B30);
    EXPECT_EQ(coop_dbrec, 0x00A0B0C0u);
    EXPECT_EQ(count_of(log.text(), "[COOP2] player 1's stats: slot 43 (0x86B30) with database record 00A0B0C0\n"), 1u);
    // Takes the two pushed words off again, since no guest code has returned to pop them.
    g_esp += 8;
}

}  // namespace VAVODO_TEST_FILE
