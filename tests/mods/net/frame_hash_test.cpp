// The frame hash over planted friendly characters and, in a co-op game, its
// co-op part; the in-play frame counter, the hash filed per step,
// check_hash's rules and report, the snapshot rings and their dump, the
// developer traces, the clock block and the memory diff; guest addresses
// from game data that point at nothing mapped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "clock_fixture.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_step.h"
#include "mods/net/frame_clock.h"
#include "mods/net/frame_hash.h"
#include "mods/net/net_state.h"
#include "support/test_files.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Guest addresses: the screen word, where 6 is play; the pointer to player 1's camera; and the
// first of the 24 clock words that the clock log prints.
constexpr uint32_t kScreen = 0x4AD050, kP1CameraWord = 0x43B164, kClockBlock = 0x4B8B70;
constexpr uint32_t kGap = 0x05000000;  // after the 64 MB of RAM, before 0x80000000: nothing mapped

// What the record's report sink was given.
struct Report {
    int opens = 0, closes = 0;
    std::vector<std::string> lines;
};
// A function with a static inside, so that the sink's lambdas, which capture nothing, can reach
// the same report as the test.
Report& report() {
    static Report r;  // not per player
    return r;
}
// The banners the record's port was given, "title|text".
std::vector<std::string>& banners() {
    static std::vector<std::string> shown;  // not per player
    return shown;
}

// Eight digits in capitals with leading zeros, as the log lines print their words; the expected
// texts are built with it.
std::string hex8(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "%08X", v);
    return b;
}

// Plants the game state the hash reads and swaps the report's outputs for lists in memory. Its
// helpers drive one frame with a chosen list and counter, and work the expected hash out
// independently from the same guest words.
class FrameHash : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        report() = Report{};
        // Only frames on the play screen are counted and hashed; on another screen the frame
        // counter goes back to 0.
        wr32(kScreen, 6);
        banners().clear();
        net_live().game.banner = [](const char* title, const char* text) {
            banners().push_back(std::string(title) + "|" + text);
        };
        // Takes the place of the default sink, which writes online_desync.txt. Opens and closes
        // are counted apart, so a test can see that a report was finished as well as begun.
        net_live().hash.sink = {[] { report().opens++; }, [](const char* line) { report().lines.push_back(line); },
                                [] { report().closes++; }};
    }
    void TearDown() override {
        // The list is a global holding guest addresses of this test; emptied, it cannot lead a
        // later test's frame to them.
        coop_nchars = 0;
        HeroHookTest::TearDown();
    }
    // A friendly character of the heap.
    uint32_t character(float x, float y, float z, int32_t health, uint32_t state) {
        const uint32_t c = guest_ram(0x800);
        // Gives each word a value that names its own offset, so a dump can be checked by eye: the
        // word at +2E0 reads A50002E0. The hashed fields are written over this pattern and must
        // come after it.
        for (uint32_t off = 0; off < 0x800; off += 4) wr32(c + off, 0xA5000000u + off);
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
        wrf(c + 0xF8, z);
        wr32(c + 0x2FC, static_cast<uint32_t>(health));
        wr32(c + 0x408, state);
        return c;
    }
    static void set_list(const std::vector<uint32_t>& list) {
        // The count is set from the list without a check against the size of coop_chars, so keep
        // the lists short.
        coop_nchars = static_cast<int>(list.size());
        for (size_t i = 0; i < list.size(); i++) coop_chars[i] = list[i];
    }
    // An online step `step` running; the hash of the frame counter `frame` filed.
    static void stepping(uint32_t step) {
        // Sets meeting 4, which the expected report texts name. The step number is written after
        // this call, straight into the live state.
        net_set_for_tests({.role = 1, .meeting = 4, .step_running = 1});
        net_live().s_step = step;
    }
    // The frame hash of `list` at frame counter `frame` (a step running).
    static uint32_t hash_of(const std::vector<uint32_t>& list, uint32_t frame = 7) {
        set_list(list);
        stepping(frame);
        // One less than wanted, because mk_simhash_frame counts the frame before it hashes it: for
        // frame 7 the counter is set to 6 and is 7 by the time it enters the hash.
        net_live().hash.play_frames = frame - 1;
        mk_simhash_frame();
        EXPECT_EQ(net_live().hash.play_frames, frame);
        return net_live().s_last_hash;
    }
    // The hash as the rule gives it, for readable characters.
    static uint32_t expected_hash(const std::vector<uint32_t>& list, uint32_t frame) {
        // The start value and the multiplier are those of 32-bit FNV-1a, but a whole word is mixed
        // in at a time instead of a byte. The order matters: position, health and state of one
        // character, then the next, and the frame counter last.
        uint32_t h = 0x811C9DC5u;
        for (uint32_t c : list)
            for (uint32_t off : {0xF0u, 0xF4u, 0xF8u, 0x2FCu, 0x408u}) h = (h ^ rd32(c + off)) * 16777619u;
        return (h ^ frame) * 16777619u;
    }
};

// --- the hash ------------------------------------------------------------------

TEST_F(FrameHash, TheHashOfTheFriendlyCharactersInListOrder) {
    const uint32_t a = character(1.5f, 2.5f, -3.0f, 100, 4), b = character(-7.0f, 0.25f, 9.0f, 55, 11);
    const uint32_t a2 = character(1.5f, 2.5f, -3.0f, 100, 4), b2 = character(-7.0f, 0.25f, 9.0f, 55, 11);
    const uint32_t hurt = character(1.5f, 2.5f, -3.0f, 99, 4);
    // The copies also lie at other addresses, so the first case proves that neither an address nor
    // an unhashed word gets into the hash. Two machines need not place a character alike.
    wr32(a2 + 0x100, 0x12345678);  // a word not hashed
    struct Case {
        const char* what;
        std::vector<uint32_t> one, other;
        bool equal;
    };
    const Case cases[] = {
        {"identical characters elsewhere", {a, b}, {a2, b2}, true},
        {"one health word differs", {a, b}, {hurt, b}, false},
        {"the same list in another order", {a, b}, {b, a}, false},
        {"a character in the gap after RAM counts not", {a, b}, {a, kGap, b}, true},
        {"one whose range ends past 0x88000000 counts not", {a, b}, {a, 0x87FFFF00u, b}, true},
        {"nor one below 0x10000", {a, b}, {0xF000, a, b}, true},
    };
    // Both lists are hashed at the same frame counter, 7, so a difference can come only from the
    // characters. The entry 0x87FFFF00 still has its position inside the range, but its health
    // word at +2FC would lie at 0x880001FC, past the end, so the whole character is skipped.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t one = hash_of(c.one), other = hash_of(c.other);
        EXPECT_EQ(one == other, c.equal);
    }
    EXPECT_EQ(hash_of({a, b}, 9), expected_hash({a, b}, 9));
    // An empty list leaves the start value, and just the frame counter is mixed in.
    EXPECT_EQ(hash_of({}, 12), (0x811C9DC5u ^ 12u) * 16777619u) << "no characters";
    EXPECT_NE(hash_of({a}, 12), hash_of({a}, 13)) << "the frame counter is in it";
}

// Out of co-op (solo, and versus: co-op in clone mode with the versus
// switch) the hash is the characters' alone: the value pinned here is the
// one the hash gave before it had a co-op part.
TEST_F(FrameHash, OutOfCoopTheHashIsTheCharactersAlone) {
    const uint32_t a = character(1.5f, 2.5f, -3.0f, 100, 4), b = character(-7.0f, 0.25f, 9.0f, 55, 11);
    // A fixed number and not a call of expected_hash: a change made to the rule and to the helper
    // together would otherwise pass unseen. It depends on the exact fields of both characters and
    // on frame 9.
    constexpr uint32_t kPinned = 0x48B39F52u;
    EXPECT_EQ(hash_of({a, b}, 9), kPinned) << "solo";
    set_versus_on(1);
    set_players(2);
    // Co-op words are given values on purpose, to show that versus leaves them out.
    coop_gameover = 1;
    coop_down[0] = 1;
    coop_down_t[0] = 1234;
    EXPECT_EQ(hash_of({a, b}, 9), kPinned) << "versus";
}

// --- the co-op part ------------------------------------------------------------

// A co-op game of three (clone mode) with every co-op word the hash takes
// set to a value other than its start: the game over, the post-level phase,
// player 1's down and record in guest memory, player 2's words live (slot
// 0), player 3's in his slot's saved block (slot 1), and two threat entries.
class FrameHashCoop : public FrameHash {
protected:
    static constexpr uint32_t kCurrentHero = 0x004AB69D;
    // Offsets within a hero record. They serve both places a record can lie in: guest memory for
    // player 1 and the slot's context bytes for the others.
    static constexpr uint32_t kMeter = 0x04, kXp = 0x6C, kLevel = 0x78, kLevelXp = 0x90;

    void SetUp() override {
        FrameHash::SetUp();
        set_coop_mode(3);
        set_players(3);
        // Comes after the mode and the player count and before plant, which switches between the
        // slots.
        coop_slot_ctor();
        a_ = character(1.5f, 2.5f, -3.0f, 100, 4);
        b_ = character(-7.0f, 0.25f, 9.0f, 55, 11);
        record_ = guest_ram(0x800);  // a second copy fits behind it
        plant();
    }
    // Writes each word the cases change back to its known value, so it can be run again between
    // cases and undo whatever the last one did.
    void plant() {
        coop_gameover = 1;
        coop_gameover_t = 0x00F4A001;
        coop_end_seen = 1;
        mk_coop_post_ph = 2;
        coop_down[0] = 1;
        coop_down_t[0] = 0x00F4A101;
        wr8(kCurrentHero, 2);
        coop_rec_addr = record_;
        wr32(record_ + kMeter, 0x3F000000);
        wr32(record_ + kXp, 1500);
        wr32(record_ + kLevel, 3);
        wr32(record_ + kLevelXp, 0x42C80000);
        // Slot 1 goes first so that the loop ends with slot 0 live, and player 3's words then lie
        // in his saved block. Adding the slot number keeps the two players apart: the down times
        // are 00F4A201 for player 2 and 00F4A202 for player 3.
        for (int slot : {1, 0}) {
            coop_slot_set(slot);
            coop_down[1] = 1;
            coop_down_t[1] = 0x00F4A201u + static_cast<uint32_t>(slot);
            mk_coop_p2_char_now = slot ? "borrik" : "ithvane";
            record(kMeter, 0x3E800000u + static_cast<uint32_t>(slot));
            record(kXp, 2500u + static_cast<uint32_t>(slot));
            record(kLevel, 4u + static_cast<uint32_t>(slot));
            record(kLevelXp, 0x43480000u + static_cast<uint32_t>(slot));
        }
        // Puts player 4's slot back to its start, since two of the cases write to it although he
        // is not in a game of three.
        coop_slot_fresh(2);
        // The list has two characters, so entry 2 lies past it; it is cleared because one case
        // writes to it.
        coop_thr[2] = coop_threat{};
        for (int j = 0; j < 2; j++) {
            coop_thr[j].character = j ? b_ : a_;
            coop_thr[j].target = j;
            coop_thr[j].last_hitter = 2 - j;
            // Eight different values, 8 to 11 for the first character and 12 to 15 for the second,
            // so that a mixed-up player or entry would show.
            for (int k = 0; k < 4; k++) coop_thr[j].threat[k] = 8.0f + static_cast<float>(k + 4 * j);
        }
    }
    void TearDown() override {
        // Slot 0 must be live again before the base class tears down, as a failed test may have
        // stopped with another one in place.
        coop_slot_set(0);
        mk_coop_post_ph = 0;
        FrameHash::TearDown();
    }
    // The live slot's hero record word at `at` (in his context bytes).
    static void record(uint32_t at, uint32_t word) { std::memcpy(coop_s2 + kCoopRecordAt + at, &word, 4); }
    // Runs `change` with slot `slot` live, then slot 0 again.
    static void in_slot(int slot, void (*change)()) {
        // While another slot is live, the plain co-op variables are that player's. Switching back
        // stores his changed words in his block, which is where the hash reads them.
        coop_slot_set(slot);
        change();
        coop_slot_set(0);
    }
    uint32_t hash() { return hash_of({a_, b_}); }
    // The characters' part as the rule gives it (without the frame counter).
    uint32_t characters_part() {
        // Stops before the frame counter, because in co-op the co-op part is mixed in between the
        // two.
        uint32_t h = 0x811C9DC5u;
        for (uint32_t c : {a_, b_})
            for (uint32_t off : {0xF0u, 0xF4u, 0xF8u, 0x2FCu, 0x408u}) h = (h ^ rd32(c + off)) * 16777619u;
        return h;
    }
    uint32_t a_ = 0, b_ = 0, record_ = 0;
};

TEST_F(FrameHashCoop, TheCoopPartFollowsTheCharactersBeforeTheFrameCounter) {
    const uint32_t h = hash();
    // The ring is indexed by the frame counter, and hash uses frame 7 by default.
    const net_coop_state& c = net_live().hash.coop[7];
    EXPECT_EQ(c.frame, 7u);
    ASSERT_EQ(c.on, 1u);
    // Three stages in a fixed order: the characters, then the co-op part as a single word, then
    // the frame counter. Because the part is stored, the full hash can be worked out again from
    // the ring.
    EXPECT_EQ(h, (((characters_part() ^ c.part) * 16777619u) ^ 7u) * 16777619u);
    EXPECT_NE(h, expected_hash({a_, b_}, 7)) << "not the characters' alone";
    EXPECT_EQ(hash(), h) << "the same state, the same hash";
    EXPECT_EQ(c.players, 3u);
    // Players count from 0 in this array, so index 1 is player 2.
    EXPECT_EQ(c.player[1].down_t, 0x00F4A201u) << "player 2, the live slot";
    EXPECT_EQ(c.player[2].down_t, 0x00F4A202u) << "player 3, from his slot's block";
    EXPECT_STREQ(c.player[2].pick, "borrik");
    EXPECT_EQ(c.player[0].level_xp, 0x42C80000u);
}

// Each word alone changes the hash; the words of a player not in the game,
// a threat entry past the list and a pick's own address do not.
TEST_F(FrameHashCoop, EachCoopWordAloneChangesTheHash) {
    struct Case {
        const char* what;
        void (*change)();
        bool changes;
    };
    // The changes are plain function pointers and can capture nothing, so what they need from the
    // fixture goes through statics.
    static uint32_t s_record;  // not per player
    s_record = record_;
    // Eight bytes just hold the seven letters and the end mark. The array gives the same text at
    // another address, as another machine would have it.
    static char s_same_pick[8];  // not per player
    std::strcpy(s_same_pick, "ithvane");
    const Case cases[] = {
        {"the game over", [] { coop_gameover = 0; }, true},
        {"its time", [] { coop_gameover_t += 1; }, true},
        {"the level's end seen", [] { coop_end_seen = 0; }, true},
        {"the post-level phase", [] { mk_coop_post_ph = 3; }, true},
        {"player 1 down", [] { coop_down[0] = 0; }, true},
        {"player 1's down time", [] { coop_down_t[0] += 1; }, true},
        {"player 1's hero", [] { wr8(kCurrentHero, 3); }, true},
        {"player 1's rating meter", [] { wr32(s_record + kMeter, 0x3F000001); }, true},
        {"player 1's experience", [] { wr32(s_record + kXp, 1501); }, true},
        {"player 1's level", [] { wr32(s_record + kLevel, 2); }, true},
        {"player 1's level experience", [] { wr32(s_record + kLevelXp, 0x42C80001); }, true},
        {"player 1's record elsewhere, the same words", [] {
             // Copies the first 0x400 bytes into the second half of the 0x800 byte block and moves
             // the pointer there. The words stay the same and only the address differs, so the
             // hash must not change.
             for (uint32_t off = 0; off < 0x400; off += 4) wr32(s_record + 0x400 + off, rd32(s_record + off));
             coop_rec_addr = s_record + 0x400;
         }, false},
        {"player 1's record not mapped", [] { coop_rec_addr = kGap; }, true},
        {"player 2 down", [] { coop_down[1] = 0; }, true},
        {"player 2's down time", [] { coop_down_t[1] += 1; }, true},
        {"player 2's hero", [] { mk_coop_p2_char_now = "caldrin"; }, true},
        {"player 2's hero: player 1's", [] { mk_coop_p2_char_now = nullptr; }, true},
        {"player 2's hero, the same text elsewhere", [] { mk_coop_p2_char_now = s_same_pick; }, false},
        {"player 2's rating meter", [] { record(kMeter, 0x3E800002); }, true},
        {"player 2's experience", [] { record(kXp, 2502); }, true},
        {"player 2's level", [] { record(kLevel, 6); }, true},
        {"player 2's level experience", [] { record(kLevelXp, 0x43480002); }, true},
        {"player 3 down", [] { in_slot(1, [] { coop_down[1] = 0; }); }, true},
        {"player 3's down time", [] { in_slot(1, [] { coop_down_t[1] += 1; }); }, true},
        {"player 3's hero", [] { in_slot(1, [] { mk_coop_p2_char_now = "halvard"; }); }, true},
        {"player 3's rating meter", [] { in_slot(1, [] { record(kMeter, 0x3E800003); }); }, true},
        {"player 3's experience", [] { in_slot(1, [] { record(kXp, 2503); }); }, true},
        {"player 3's level", [] { in_slot(1, [] { record(kLevel, 7); }); }, true},
        {"player 3's level experience", [] { in_slot(1, [] { record(kLevelXp, 0x43480003); }); }, true},
        {"player 4 (not in a game of three) down", [] { in_slot(2, [] { coop_down[1] = 1; }); }, false},
        {"player 4's level", [] { in_slot(2, [] { record(kLevel, 9); }); }, false},
        {"whom an enemy attacks", [] { coop_thr[1].target = -1; }, true},
        {"who hit it last", [] { coop_thr[1].last_hitter = 0; }, true},
        {"player 1's threat on it", [] { coop_thr[1].threat[0] += 1.0f; }, true},
        {"player 2's threat on it", [] { coop_thr[1].threat[1] += 1.0f; }, true},
        {"player 3's threat on it", [] { coop_thr[1].threat[2] += 1.0f; }, true},
        {"player 4's threat on it", [] { coop_thr[1].threat[3] += 1.0f; }, true},
        {"the threat entry past the list", [] { coop_thr[2].target = 1; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the full planted state, and its own hash is taken before the
        // change, so one case cannot lean on what another left behind.
        plant();
        const uint32_t before = hash();
        c.change();
        EXPECT_EQ(hash() != before, c.changes);
    }
}

// Another machine's game whose player 3 went down a millisecond later from
// step 4 on (the characters alike): the check reports step 4, once.
TEST_F(FrameHashCoop, ADriftInTheCoopStateIsReportedAtTheStepItHappens) {
    set_list({a_, b_});
    // Plays steps 1 to `steps` from frame counter 0 and keeps the hash of each under its step
    // number. The drift is added once and stays, so the later steps differ as well.
    const auto play = [](uint32_t steps, uint32_t drift_from, uint32_t* hashes) {
        net_live().hash.play_frames = 0;
        for (uint32_t k = 1; k <= steps; k++) {
            if (k == drift_from) in_slot(1, [] { coop_down_t[1] += 1; });
            stepping(k);
            mk_simhash_frame();
            hashes[k] = net_live().s_last_hash;
        }
    };
    uint32_t theirs[6] = {}, mine[6] = {};
    play(5, 4, theirs);
    // Takes the other machine's drift back out before this machine's run. In that run drift_from
    // is 0, which no step matches, and its hashes replace the first run's in the ring.
    plant();
    play(5, 0, mine);
    for (uint32_t k = 1; k <= 5; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(mine[k] == theirs[k], k < 4);
        // The first argument is the sender's index from 0, so 2 is named player 3 in the report.
        check_hash(2, k, theirs[k]);
        // Step 5 differs too but opens nothing: the count stays at 1 once the meeting's first
        // mismatch has been told.
        EXPECT_EQ(report().opens, k < 4 ? 0 : 1);
    }
    ASSERT_FALSE(report().lines.empty());
    EXPECT_EQ(report().lines[0], "[NET] desync: player 3's world and this one's parted by step 4 of meeting 4 (" +
                                     hex8(mine[4]) + " here, " + hex8(theirs[4]) + " there) -- I am player 1\n");
}

// Any co-op mode counts (the part does not wait for clone mode); versus is
// no co-op game (its pinned value: OutOfCoopTheHashIsTheCharactersAlone).
TEST_F(FrameHashCoop, TheCoopPartInEveryCoopMode) {
    for (int mode : {1, 2, 3}) {
        SCOPED_TRACE(mode);
        set_coop_mode(mode);
        const uint32_t h = hash();
        EXPECT_EQ(net_live().hash.coop[7].on, 1u);
        EXPECT_NE(h, expected_hash({a_, b_}, 7));
    }
    // With co-op off the hash falls back to the characters and the counter, and the ring entry
    // says so with on = 0, although the co-op words keep their planted values.
    set_coop_mode(0);
    EXPECT_EQ(hash(), expected_hash({a_, b_}, 7)) << "co-op off";
    EXPECT_EQ(net_live().hash.coop[7].on, 0u);
}

// The report lists each hashed frame's co-op state after the characters,
// oldest first; a frame out of co-op lists none.
TEST_F(FrameHashCoop, TheReportListsTheCoopState) {
    set_list({a_, b_});
    stepping(1);
    net_live().hash.play_frames = 0;
    mk_simhash_frame();  // frame 1: co-op
    set_coop_mode(0);
    // Only the step is moved on by hand; the frame counter goes up by itself, so frame and step
    // stay equal at 1, 2 and 3.
    net_live().s_step = 2;
    mk_simhash_frame();  // frame 2: out of co-op
    set_coop_mode(3);
    net_live().s_step = 3;
    mk_simhash_frame();  // frame 3: co-op
    const uint32_t part = net_live().hash.coop[3].part;
    // Any hash other than the one filed for step 3 brings the report out, and with it the stored
    // co-op states.
    check_hash(0, 3, 0xBAD);
    ASSERT_EQ(report().opens, 1);
    const std::vector<std::string>& lines = report().lines;
    std::vector<std::string> coop;
    for (const std::string& line : lines)
        if (line.rfind("[NETCOOP] ", 0) == 0) coop.push_back(line);
    // A co-op frame of three players gives one common line and one per player, and frame 2 gives
    // none, so there are 2 * 4 lines and coop[4] is the first of frame 3.
    ASSERT_EQ(coop.size(), 8u) << "frames 1 and 3, four lines each";
    EXPECT_EQ(coop[0].rfind("[NETCOOP] 1 part ", 0), 0u);
    // Times are printed in decimal and record words in hexadecimal: the game over at 00F4A001
    // reads 16031745, and player 1's experience of 1500 reads 000005DC.
    EXPECT_EQ(coop[4], "[NETCOOP] 3 part " + hex8(part) + " over 1 at 16031745 end 1 post 2 threat " +
                           hex8(net_live().hash.coop[3].threat) + " players 3\n");
    EXPECT_EQ(coop[5], "[NETCOOP] 3 P1 down 1 at 16032001 hero #2 meter 3F000000 xp 000005DC level 00000003 lvxp "
                       "42C80000\n");
    EXPECT_EQ(coop[6], "[NETCOOP] 3 P2 down 1 at 16032257 hero ithvane meter 3E800000 xp 000009C4 level 00000004 "
                       "lvxp 43480000\n");
    EXPECT_EQ(coop[7], "[NETCOOP] 3 P3 down 1 at 16032258 hero borrik meter 3E800001 xp 000009C5 level 00000005 "
                       "lvxp 43480001\n");
    const auto first_record = std::find_if(lines.begin(), lines.end(),
                                           [](const std::string& l) { return l.rfind("[NETREC] ", 0) == 0; });
    ASSERT_NE(first_record, lines.end());
    EXPECT_GT(std::find(lines.begin(), lines.end(), coop[0]), first_record) << "after the characters";
    // Player 2's hero as player 1's: "-".
    mk_coop_p2_char_now = nullptr;
    net_coop_state state{};
    // Reads the state straight from the live words, without a hashed frame. For two players it
    // gives three lines, the common one and one for each, so out[2] is player 2's.
    net_coop_read(state, 2, 0);
    static std::vector<std::string> out;  // not per player
    out.clear();
    net_coop_lines(state, [](const char* line) { out.push_back(line); });
    ASSERT_EQ(out.size(), 3u);
    EXPECT_NE(out[2].find(" P2 down 1 at 16032257 hero - meter "), std::string::npos) << out[2];
}

TEST_F(FrameHash, TheHashIsFiledForTheStepJustPlayedOnlyWhileAStepRuns) {
    const uint32_t a = character(1, 2, 3, 10, 1);
    const uint32_t h = hash_of({a}, 3);
    net_state& n = net_live();
    EXPECT_EQ(n.s_hash[3], h);
    // The tag is the step plus one, so that 0 can stand for an empty entry even though step 0
    // exists.
    EXPECT_EQ(n.s_hash_step[3], 4u);
    EXPECT_EQ(n.s_last_hash_step, 3u);
    // Step 259 shares the entry.
    n.s_step = 259;
    mk_net_hash(0xABCD);
    EXPECT_EQ(n.s_hash[3], 0xABCDu);
    EXPECT_EQ(n.s_hash_step[3], 260u);
    // Without a running step the call changes nothing, not even the last hash, so frames between
    // steps cannot overwrite an entry.
    n.s_active = 0;
    mk_net_hash(0x1111);
    EXPECT_EQ(n.s_hash[3], 0xABCDu) << "no step runs";
    EXPECT_EQ(n.s_last_hash, 0xABCDu);
}

TEST_F(FrameHash, TheFrameCounterCountsFramesOfPlayAndOnlineOnlyStepFrames) {
    net_state& n = net_live();
    set_list({});
    struct Case {
        const char* what;
        uint32_t screen;
        int role;
        uint8_t lobby, running;
        uint32_t frames_after;  // from 5 frames counted
    };
    const Case cases[] = {
        {"offline in play", 6, 0, 0, 0, 6},
        {"offline on screen 8", 8, 0, 0, 0, 0},
        {"offline on the menus", 4, 0, 0, 0, 0},
        {"online with a step", 6, 1, 0, 1, 6},
        {"online without a step", 6, 2, 0, 0, 0},
        {"in the lobby (no online game yet)", 6, 1, 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net_set_for_tests({.role = c.role, .lobby = c.lobby, .meeting = 1, .step_running = c.running});
        // Starts from 5 so that the three outcomes differ: counted on gives 6, begun again gives
        // 0, and a counter left alone would still read 5.
        n.hash.play_frames = 5;
        wr32(kScreen, c.screen);
        mk_simhash_frame();
        EXPECT_EQ(n.hash.play_frames, c.frames_after);
        // mk_sim_frame follows the counter, in the frames that set it back to 0 as well.
        EXPECT_EQ(mk_sim_frame, c.frames_after);
    }
}

TEST_F(FrameHash, OfflineWithoutTheSwitchNothingIsHashedOrKept) {
    set_list({character(1, 2, 3, 4, 5)});
    LogLines log;
    mk_simhash_frame();
    EXPECT_EQ(log.text(), "");
    // Frame 1 would have gone into entry 1 of both rings. The counter still runs, so turning the
    // switch on is what costs the copying.
    EXPECT_EQ(net_live().hash.hrec_step[1], 0u);
    EXPECT_EQ(net_live().hash.rec_step[1], 0u);
    EXPECT_EQ(mk_sim_frame, 1u);
}

TEST_F(FrameHash, TheSimhashLines) {
    const uint32_t a = character(1, 2, 3, 4, 5);
    set_list({a});
    mk_net_ms_set_for_tests(4321);
    for (bool every : {false, true}) {
        SCOPED_TRACE(every);
        set_switch("MK_SIMHASH", "1");
        set_switch("MK_SIMHASH_ALL", every ? "1" : nullptr);
        // The switches are remembered after their first reading, so the second pass would
        // otherwise keep the settings of the first.
        frame_hash_switches_reset_for_tests();
        net_live().hash.play_frames = 0;
        LogLines log;
        // 31 frames pass frame 30 by one: without MK_SIMHASH_ALL a single frame line appears, for
        // frame 30, and with it there is one per frame.
        for (int k = 0; k < 31; k++) mk_simhash_frame();
        const std::string text = log.text();
        EXPECT_EQ(count_of(text, "[SIMHASH] play starts\n"), 1u);
        EXPECT_EQ(count_of(text, "[SIMHASH] frame "), every ? 31u : 1u) << text;
        const std::string line30 =
            "[SIMHASH] frame 30 game ms 4321 chars 1 hash " + hex8(expected_hash({a}, 30)) + "\n";
        EXPECT_EQ(count_of(text, line30), 1u) << text;
    }
}

// --- check_hash ----------------------------------------------------------------

TEST_F(FrameHash, CheckHashReportsTheFirstMismatchOfAMeetingOnly) {
    net_state& n = net_live();
    net_set_for_tests({.role = 2, .me = 2, .players = 3, .meeting = 6, .step_running = 1});
    // Each filed hash is 0x1000 plus its step, so step 40 has 0x1028. The rest of the ring stays
    // empty, which the cases with unplayed steps need.
    for (uint32_t step : {0u, 1u, 40u, 41u}) {
        n.s_step = step;
        mk_net_hash(0x1000 + step);
    }
    struct Case {
        const char* what;
        uint32_t step, hash;
        bool reports;
    };
    const Case cases[] = {
        {"step 0", 0, 0xBAD, false},
        {"a step not played yet", 42, 0xBAD, false},
        {"the step 256 later than one played", 40 + 256, 0xBAD, false},
        {"the last step wraps its tag to 0", 0xFFFFFFFFu, 0xBAD, false},
        {"equal hashes", 40, 0x1028, false},
        {"a mismatch", 40, 0xBAD, true},
        {"a second mismatch in the meeting", 41, 0xBAD, false},
    };
    // Step 296 shares entry 40 with step 40, but the tag there is 41 and not 297, so nothing is
    // compared. Step 0xFFFFFFFF would have the tag 0, the mark of an empty entry, and must not
    // pass for a played step.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        report() = Report{};
        banners().clear();
        // Moves the clock in each case, so the banner's end has to be worked out from the time of
        // the check.
        now() += 10;
        check_hash(0, c.step, c.hash);
        EXPECT_EQ(report().opens, c.reports ? 1 : 0);
        EXPECT_EQ(report().closes, c.reports ? 1 : 0);
        if (!c.reports) continue;
        ASSERT_FALSE(report().lines.empty());
        EXPECT_EQ(report().lines[0],
                  "[NET] desync: player 1's world and this one's parted by step 40 of meeting 6 (00001028 here, "
                  "00000BAD there) -- I am player 3\n");
        // This flag is what keeps the next case silent, although step 41 differs as well.
        EXPECT_EQ(n.s_desync_said, 1);
        // The banner stands for 15 seconds, in a word of 32 bits, hence the cast of the wider test
        // clock.
        EXPECT_EQ(n.s_ban_until, static_cast<uint32_t>(now()) + 15000u);
        EXPECT_EQ(banners(),
                  std::vector<std::string>{"ONLINE: the games have drifted apart|Press Start and vote to restart the level"});
    }
    // The next meeting clears the table and the flag: a mismatch reports again.
    std::memset(n.s_hash_step, 0, sizeof n.s_hash_step);
    // Both parts of the meeting's change are needed: the emptied tags forget the old steps, and
    // the cleared flag lets a report out again.
    n.s_desync_said = 0;
    n.s_entry = 7;
    n.s_step = 5;
    mk_net_hash(0x77);
    report() = Report{};
    check_hash(1, 5, 0x78);
    ASSERT_EQ(report().opens, 1);
    EXPECT_EQ(report().lines[0],
              "[NET] desync: player 2's world and this one's parted by step 5 of meeting 7 (00000077 here, 00000078 "
              "there) -- I am player 3\n");
}

// A hash of a step this machine has not played yet is kept and compared
// when it plays that step: the step that parted is reported whichever
// machine leads. One 255 steps ahead is kept, one 256 ahead not; one that
// came for a step played since with an equal hash reports nothing.
TEST_F(FrameHash, AHashFromAMachineAheadIsComparedWhenThisOnePlaysThatStep) {
    net_state& n = net_live();
    struct Case {
        const char* what;
        uint32_t ahead;         // the step sent, past the last step hashed here (10)
        uint32_t theirs, ours;  // the hashes of that step
        bool reports;
    };
    const Case cases[] = {
        {"a mismatch one step ahead", 1, 0xBAD, 0x600, true},
        {"equal hashes", 1, 0x600, 0x600, false},
        {"255 steps ahead", 255, 0xBAD, 0x600, true},
        {"256 steps ahead", 256, 0xBAD, 0x600, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Empties the ring and the kept hashes so that no case sees another's. The sink and the
        // banner are planted again after it, and `n` still refers to the same state.
        net_reset_for_tests();
        net_live().hash.sink = {[] { report().opens++; }, [](const char* line) { report().lines.push_back(line); },
                                [] { report().closes++; }};
        net_live().game.banner = [](const char*, const char*) {};
        net_set_for_tests({.role = 1, .me = 0, .players = 2, .meeting = 3, .step_running = 1});
        // Step 10 is the newest here and the distances count from it: 255 ahead is step 265, in
        // entry 9, while 256 ahead is step 266, which would land on entry 10 again.
        n.s_step = 10;
        mk_net_hash(0x500);
        report() = Report{};
        const uint32_t step = 10 + c.ahead;
        check_hash(1, step, c.theirs);
        EXPECT_EQ(report().opens, 0) << "nothing to compare with yet";
        n.s_step = step;
        // Filing this machine's own hash is what sets off the comparison with the one kept for
        // that step.
        mk_net_hash(c.ours);
        EXPECT_EQ(report().opens, c.reports ? 1 : 0);
        if (c.reports) {
            ASSERT_FALSE(report().lines.empty());
            char line[200];
            std::snprintf(line, sizeof line,
                          "[NET] desync: player 2's world and this one's parted by step %u of meeting 3 (00000600 "
                          "here, 00000BAD there) -- I am player 1\n",
                          step);
            EXPECT_EQ(report().lines[0], line);
        }
        // Kept once: the step played again (a later lap of the ring) compares nothing.
        report() = Report{};
        // With the flag cleared a second comparison could report, and 0x601 matches neither
        // machine's hash; silence therefore means that the kept hash was used up.
        n.s_desync_said = 0;
        mk_net_hash(0x601);
        EXPECT_EQ(report().opens, 0);
    }
}

// --- the rings and their dump ---------------------------------------------------

TEST_F(FrameHash, SnapshotsOfHeroesCamerasAndCharactersDumpedOldestFirst) {
    // Clone mode with three players: player 3's camera lies in his slot's memory.
    set_coop_mode(3);
    set_players(3);
    // The slots have to be set up before player 3's hero and camera can be stored in his.
    coop_slot_ctor();
    const uint32_t p1 = character(1, 1, 1, 100, 1), p2 = character(2, 2, 2, 200, 2), p3 = character(3, 3, 3, 300, 3);
    const uint32_t cam1 = guest_ram(0x400), cam2 = guest_ram(0x400), cam3 = guest_ram(0x400);
    // Each camera has its own top byte and each word its offset, so a dump line shows at once
    // whose camera it is and from where.
    for (uint32_t off = 0; off < 0x400; off += 4) {
        wr32(cam1 + off, 0xC1000000u + off);
        wr32(cam2 + off, 0xC2000000u + off);
        wr32(cam3 + off, 0xC3000000u + off);
    }
    coop_first_char = p1;
    wr32(kP1CameraWord, cam1);
    coop_slot_set(1);
    coop_p2 = p3;
    coop_cam = cam3;
    // Slot 0 is live while the frames run; the frame has to fetch player 3 from his saved block.
    coop_slot_set(0);
    coop_p2 = p2;
    coop_cam = cam2;
    set_list({p1, p2, p3});
    set_switch("MK_SIMHASH", "1");
    for (int k = 0; k < 40; k++) {
        // Player 1's health names the frame it was copied in: frame k + 1 holds 1000 + k.
        wr32(p1 + 0x2FC, 1000 + k);
        mk_simhash_frame();
    }
    const net_hash_state& h = net_live().hash;
    ASSERT_EQ(h.play_frames, 40u);
    // The ring of heroes and cameras has 32 entries, so frame 40 lies in entry 8 and has replaced
    // frame 8. The ring of character records still has frame 40 at its own index.
    const uint32_t e = 40 & 31;
    EXPECT_EQ(h.hrec_step[e], 40u);
    const uint32_t heroes[4][2] = {{p1, cam1}, {p2, cam2}, {p3, cam3}, {0, 0}};
    for (int p = 0; p < 4; p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(h.hrec_addr[e][p][0], heroes[p][0]);
        EXPECT_EQ(h.hrec_addr[e][p][1], heroes[p][1]);
        // The buffers start as zeros, which is what an absent player's entry must hold; here that
        // is player 4.
        uint8_t hero[kNetHeroBytes] = {}, cam[kNetCamBytes] = {};
        if (heroes[p][0]) vavodo_copy_out(hero, heroes[p][0], kNetHeroBytes);
        if (heroes[p][1]) vavodo_copy_out(cam, heroes[p][1], kNetCamBytes);
        EXPECT_EQ(std::memcmp(h.hrec[e][p], hero, sizeof hero), 0);
        EXPECT_EQ(std::memcmp(h.crec[e][p], cam, sizeof cam), 0);
    }
    EXPECT_EQ(h.rec_step[40], 40u);
    ASSERT_EQ(h.rec_n[40], 3u);
    EXPECT_EQ(h.rec[40][2].address, p3);
    EXPECT_EQ(h.rec[40][2].state, 3u);
    uint32_t mem = 0x811C9DC5u;
    // Unlike the frame hash, this one covers the character's first kNetHeroBytes bytes, so a
    // record can show a difference in words that the frame hash leaves out.
    for (uint32_t off = 0; off < kNetHeroBytes; off += 4) mem = (mem ^ rd32(p3 + off)) * 16777619u;
    EXPECT_EQ(h.rec[40][2].hash, mem);

    // The player 1 camera of the co-op view wins over the game's word.
    coop_view_p1cam = cam2;
    mk_simhash_frame();
    EXPECT_EQ(h.hrec_addr[41 & 31][0][1], cam2);
    coop_view_p1cam = 0;

    LogLines log;
    // Frame 41 is the newest by now, so the 32 entries reach back to frame 10 and the dump must
    // begin in the middle of the ring.
    mk_net_dump_recent();
    const std::string text = log.text();
    // 32 hero entries (frames 10 to 41) of 3 players, 73 lines each; 41 character entries of 3.
    EXPECT_EQ(count_of(text, "[NETHERO] "), 32u * 3 * 48);
    EXPECT_EQ(count_of(text, "[NETCAM] "), 32u * 3 * 25);
    EXPECT_EQ(count_of(text, "[NETREC] "), 41u * 3);
    const size_t first_hero = text.find("[NETHERO] 10 P1 "), last_hero = text.find("[NETHERO] 41 P1 ");
    ASSERT_NE(first_hero, std::string::npos);
    EXPECT_LT(first_hero, last_hero);
    EXPECT_LT(text.find("[NETREC] 1 "), text.find("[NETREC] 41 "));
    EXPECT_LT(last_hero, text.find("[NETREC] 1 ")) << "heroes first";
    // A line has eight words, so the one at +2E0 ends with the health at +2FC. In frame 10 that is
    // 1000 + 10 - 1 = 1009, which shows that the dump gives the copy of that frame and not today's
    // memory.
    EXPECT_EQ(count_of(text, "[NETHERO] 10 P1 " + hex8(p1) + " +2E0 A50002E0 A50002E4 A50002E8 A50002EC A50002F0 "
                                                          "A50002F4 A50002F8 " + hex8(1000 + 10 - 1) + "\n"),
              1u);
    EXPECT_EQ(count_of(text, "[NETCAM] 41 P3 " + hex8(cam3) + " +300 C3000300 C3000304 C3000308 C300030C C3000310 "
                                                         "C3000314 C3000318 C300031C\n"),
              1u);
    // The position is printed as raw words, not as decimal numbers: 3.0 reads 40400000. Two
    // machines can so be compared bit for bit.
    EXPECT_EQ(count_of(text, "[NETREC] 40 " + hex8(p3) + " 40400000 40400000 40400000 st 3 mem " + hex8(mem) + "\n"), 1u);
    coop_slot_set(0);
}

TEST_F(FrameHash, AddressesFromGameDataThatPointAtNothingGiveZerosAndNoFault) {
    set_switch("MK_SIMHASH", "1");
    const uint32_t p1 = character(1, 2, 3, 4, 5);
    coop_first_char = p1;
    // Dirties the entry that frame 1 will use, so the zeros found later must have been written by
    // the frame.
    net_live().hash.hrec[1][0][5] = 0xEE;
    net_live().hash.crec[1][0][5] = 0xEE;
    // The first address is not mapped at all, the second leaves the mapping after 0x100 bytes, and
    // the third begins below a mapped range and runs into it. A range that is mapped in part gives
    // zeros throughout, with no half copy.
    for (uint32_t camera : {kGap, 0x83FFFF00u, 0x7FFFFFF0u}) {
        SCOPED_TRACE(camera);
        wr32(kP1CameraWord, camera);
        net_live().hash.play_frames = 0;
        mk_simhash_frame();
        const net_hash_state& h = net_live().hash;
        // The address is kept as the game had it, so a report still shows where the bad pointer
        // went.
        EXPECT_EQ(h.hrec_addr[1][0][1], camera);
        for (uint8_t b : h.crec[1][0]) ASSERT_EQ(b, 0);
        EXPECT_EQ(h.hrec[1][0][0xF0], rd8(p1 + 0xF0)) << "the hero is copied";
    }
    // The hero itself in the gap.
    coop_first_char = kGap;
    net_live().hash.play_frames = 0;
    mk_simhash_frame();
    for (uint8_t b : net_live().hash.hrec[1][0]) ASSERT_EQ(b, 0);
}

// --- the traces ----------------------------------------------------------------

TEST_F(FrameHash, TheCharacterLinesBetweenTwoFrames) {
    const uint32_t a = character(1.0f, 2.0f, 3.0f, -5, 9);
    // The unmapped entry comes first to show that the number on the line is the place in the list:
    // it is skipped, and the character after it still prints as 1.
    set_list({kGap, a});
    set_switch("MK_SIMHASH", "1");
    // Both ends count, so frames 2 and 3 print and frames 1 and 4 do not.
    set_switch("MK_SIMHASH_AT", "2,3");
    LogLines log;
    for (int k = 0; k < 4; k++) mk_simhash_frame();
    const std::string line = " 1 " + hex8(a) + " 3F800000 40000000 40400000 hp -5 st 9\n";
    EXPECT_EQ(count_of(log.text(), "[SIMCH]"), 2u) << log.text();
    EXPECT_EQ(count_of(log.text(), "[SIMCH] 2" + line), 1u);
    EXPECT_EQ(count_of(log.text(), "[SIMCH] 3" + line), 1u);
}

TEST_F(FrameHash, TheClockLinesOnFramesOneToFiveAndEvery300) {
    for (uint32_t i = 0; i < 24; i++) wr32(kClockBlock + 4 * i, 0x100 * i + 7);
    std::string block = "[NETCLK]";
    for (uint32_t i = 0; i < 24; i++) {
        char item[24];
        // Each word is labelled with the low three hexadecimal digits of its address, from B70 for
        // the first to BCC for the last.
        std::snprintf(item, sizeof item, " %X:%08X", (0xB70 + 4 * i) & 0xFFF, 0x100 * i + 7);
        block += item;
    }
    block += "\n";
    {
        LogLines log;
        mk_net_clock_log();
        EXPECT_EQ(log.text(), block);
    }
    set_switch("MK_SIMHASH", "1");
    set_switch("MK_NET_CLKLOG", "1");
    LogLines log;
    for (int k = 0; k < 600; k++) mk_simhash_frame();
    const std::string text = log.text();
    // Frames 1 to 5 make five lines, and 300 and 600 the other two.
    EXPECT_EQ(count_of(text, "[CLKSTEP] "), 7u);
    for (int frame : {1, 5, 300, 600}) EXPECT_EQ(count_of(text, "[CLKSTEP] " + std::to_string(frame) + " " + block), 1u);
    EXPECT_EQ(count_of(text, "[CLKSTEP] 6 "), 0u);
}

TEST_F(FrameHash, TheClockWordsCopiedBothWaysThenLogged) {
    uint32_t words[24];
    for (uint32_t i = 0; i < 24; i++) words[i] = 0xC0DE0000u + i;
    {
        LogLines log;
        // With 1 as the last argument the words go into the guest's clock block and are then
        // logged; with 0 they are read out of it.
        mk_net_clocks(words, 24, 1);
        EXPECT_EQ(count_of(log.text(), "[NETCLK] B70:C0DE0000 B74:C0DE0001"), 1u);
    }
    for (uint32_t i = 0; i < 24; i++) EXPECT_EQ(rd32(kClockBlock + 4 * i), 0xC0DE0000u + i);
    wr32(kClockBlock + 8, 0x55);
    uint32_t out[24] = {};
    mk_net_clocks(out, 3, 0);
    EXPECT_EQ(out[2], 0x55u);
    EXPECT_EQ(out[3], 0u) << "only the count asked";
    LogLines only_log;
    // A count of 0 touches neither the null pointer nor the block, yet the line is still logged.
    mk_net_clocks(nullptr, 0, 1);
    EXPECT_EQ(count_of(only_log.text(), "[NETCLK]"), 1u);
    EXPECT_EQ(rd32(kClockBlock), 0xC0DE0000u);
}

TEST_F(FrameHash, TheWatchedWordLogsItsChangesAndSkipsWhatIsNotMapped) {
    const uint32_t a = character(1, 2, 3, 4, 5), b = character(1, 2, 3, 4, 5);
    wr32(a + 0x16C, 0x0BADF00D);
    wr32(0x4B8B9C, 1);
    wr32(0x4B8BB4, 2);
    wr32(0x4B8BBC, 3);
    wr32(0x4B8BC8, 4);
    set_list({a, kGap, b});
    set_switch("MK_SIMHASH", "1");
    // The same offset written in both bases: 0x2FC is 764.
    for (const char* offset : {"0x2FC", "764"}) {
        SCOPED_TRACE(offset);
        set_switch("MK_NET_WATCHOFF", offset);
        frame_hash_switches_reset_for_tests();
        // The remembered values go back to 0, so the first frame reports both characters' 4 as a
        // change. The unmapped entry between them prints nothing but keeps its place, so the
        // second one is numbered 2.
        std::memset(net_live().hash.watched, 0, sizeof net_live().hash.watched);
        net_live().hash.play_frames = 0;
        wr32(a + 0x2FC, 4);
        LogLines log;
        mk_simhash_frame();            // frame 1: both seen (0 remembered)
        mk_simhash_frame();            // frame 2: no change
        wr32(a + 0x2FC, 0xFFFFFFFFu);  // frame 3: a's changes
        mk_simhash_frame();
        EXPECT_EQ(log.text(), "[SIMHASH] play starts\n[WCH] 1 0 " + hex8(a) +
                                  " 00000004 ret 0BADF00D clk 00000001 00000002 00000003 00000004\n[WCH] 1 2 " + hex8(b) +
                                  " 00000004 ret A500016C clk 00000001 00000002 00000003 00000004\n[WCH] 3 0 " + hex8(a) +
                                  " FFFFFFFF ret 0BADF00D clk 00000001 00000002 00000003 00000004\n");
    }
    // An offset that leaves every character's mapping: nothing, no fault.
    set_switch("MK_NET_WATCHOFF", "0x7FFFFFF0");
    frame_hash_switches_reset_for_tests();
    // Begins inside a running game, so no line about the start of play gets into the log that must
    // stay empty.
    net_live().hash.play_frames = 5;
    LogLines log;
    mk_simhash_frame();
    EXPECT_EQ(log.text(), "");
}

TEST_F(FrameHash, TheCharacterDumpOnItsFrame) {
    const uint32_t a = character(1, 2, 3, 4, 5);
    set_list({a, kGap, 0x83FFF900u});  // the last: 1536 bytes mapped, 2048 not
    set_switch("MK_SIMHASH", "1");
    set_switch("MK_NET_CHARDUMP", "2");
    LogLines log;
    for (int k = 0; k < 3; k++) mk_simhash_frame();
    const std::string text = log.text();
    // 2048 bytes at one word a line make 512 lines. The last address has 0x700 bytes left before
    // 0x84000000, enough for a snapshot but not for this dump.
    EXPECT_EQ(count_of(text, "[CHD] "), 512u) << "one character: the others' 2048 bytes are not all mapped";
    EXPECT_EQ(count_of(text, "[CHD] 0 " + hex8(a) + " +000 A5000000\n"), 1u);
    EXPECT_EQ(count_of(text, "[CHD] 0 " + hex8(a) + " +7FC A50007FC\n"), 1u);
    EXPECT_EQ(count_of(text, "[CHD] 0 " + hex8(a) + " +2FC 00000004\n"), 1u);
}

// MK_NUDGE_AT "frame,distance": player 1's character moves along x at that
// frame of play, once, before the frame is hashed; without a distance by
// 1.0; a player pointer that names nothing is only logged.
TEST_F(FrameHash, TheNudgeMovesPlayerOneBeforeItsFrameIsHashedOnce) {
    struct Case {
        const char* value;
        float x_after;
    };
    const Case cases[] = {{"3,0.5", 2.5f}, {"3", 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // Lets the nudge happen again for the next value; it is done once per reading of the
        // switch.
        frame_hash_switches_reset_for_tests();
        net_live().hash.play_frames = 0;
        const uint32_t a = character(2.0f, 4.0f, 0.0f, 10, 1);
        wr32(0x43B15C, a);
        set_list({a});
        set_switch("MK_SIMHASH", "1");
        set_switch("MK_SIMHASH_ALL", "1");
        set_switch("MK_NUDGE_AT", c.value);
        LogLines log;
        for (uint32_t k = 0; k < 4; k++) {
            // k counts from 0, so at 2 the next call plays frame 3, and the position must still be
            // the planted one.
            if (k == 2) {
                EXPECT_EQ(rdf(a + 0xF0), 2.0f) << "before frame 3";
            }
            mk_simhash_frame();
        }
        EXPECT_EQ(rdf(a + 0xF0), c.x_after);
        EXPECT_EQ(count_of(log.text(), "[TEST] nudge at frame 3: player 1's character " + hex8(a) + " moved along x"),
                  1u)
            << log.text();
        // Frame 3 is hashed with the nudged position.
        EXPECT_NE(log.text().find("[SIMHASH] frame 3 game ms 0 chars 1 hash " + hex8(expected_hash({a}, 3))),
                  std::string::npos)
            << log.text();
    }
    frame_hash_switches_reset_for_tests();
    net_live().hash.play_frames = 0;
    // The nudge follows this pointer and not the character list; one that names nothing mapped
    // must end in a log line and no write.
    wr32(0x43B15C, kGap);
    set_switch("MK_NUDGE_AT", "1");
    LogLines log;
    mk_simhash_frame();
    EXPECT_EQ(count_of(log.text(), "[TEST] nudge at frame 1: no player character (" + hex8(kGap) + ")\n"), 1u)
        << log.text();
}

// --- the memory diff ------------------------------------------------------------

// One call of the memory diff, and what it logged.
std::string diff_line() {
    LogLines log;
    mk_netdiff_frame();
    return log.text();
}

TEST_F(FrameHash, TheMemoryDiffCountsPagesBytesAndRunsOfOneFrame) {
    const uint32_t block = guest_ram(0x3000);
    static int seen;  // not per player
    seen = 0;
    netdiff_watch_for_tests([] { seen++; });
    EXPECT_EQ(diff_line(), "") << "off without MK_NETDIFF";
    set_switch("MK_NETDIFF", "1");
    frame_hash_switches_reset_for_tests();
    // Set once more, because the reset of the switches comes between this and the first setting.
    netdiff_watch_for_tests([] { seen++; });
    wr32(kScreen, 4);
    mk_netdiff_frame();  // not in play: nothing armed
    wr32(kScreen, 6);
    // The diff takes two calls: this one starts the watch and the next one counts what was written
    // in between.
    mk_netdiff_frame();  // armed
    wr8(block + 10, 1);
    wr8(block + 11, 2);
    wr8(block + 13, 3);      // one page: 3 bytes in 2 runs
    wr8(block + 0x1FFF, 4);  // the next: 1 byte
    wr8(block + 0x2000, 5);  // and the next: a run does not cross pages
    // Flips the second and the fourth byte of the word, so the bytes between them stay equal and
    // part the runs. The whole sum is 3 + 1 + 1 + 2 = 7 bytes in 2 + 1 + 1 + 2 = 6 runs.
    wr32(0x00200000, rd32(0x00200000) ^ 0xFF00FF00u);  // RAM: 2 bytes in 2 runs
    EXPECT_EQ(diff_line(), "[NETDIFF] one frame: 4 pages, 7 bytes in 6 runs changed\n");
    now() += 999;
    EXPECT_EQ(diff_line(), "") << "not armed again before 1000 ms";
    now() += 1;
    // Exactly 1000 ms after the last diff the watch starts again. Nothing is written before the
    // next call, so an idle frame still reports, with zeros.
    mk_netdiff_frame();  // armed
    EXPECT_EQ(diff_line(), "[NETDIFF] one frame: 0 pages, 0 bytes in 0 runs changed\n");
    EXPECT_EQ(seen, 7);
}

// --- the default sink --------------------------------------------------------------

TEST_F(FrameHash, TheDefaultSinkWritesTheReportFileAndClearsTheCopyTarget) {
    TempDir dir;
    const std::filesystem::path before = std::filesystem::current_path();
    // The report's file name has no directory, so the working directory decides where it goes. It
    // is put back before the checks, so a failing one cannot leave the later tests in the
    // temporary directory.
    std::filesystem::current_path(dir.path());
    // Replaces the fixture's recording sink with a default one, which writes the file.
    net_live().hash.sink = net_report_sink{};
    stepping(9);
    mk_net_hash(0x99);
    LogLines log;
    check_hash(0, 9, 0x98);
    std::filesystem::current_path(before);
    // While a report is open the log is copied to the file; the target must be empty afterwards,
    // or later lines would go to a file already closed.
    EXPECT_EQ(mk_dbg_tee, nullptr);
    // Written in text mode: CR LF line ends on Windows.
    std::string file = read_all((dir.path() / "online_desync.txt").string());
    file.erase(std::remove(file.begin(), file.end(), '\r'), file.end());
    const std::string line =
        "[NET] desync: player 1's world and this one's parted by step 9 of meeting 4 (00000099 here, 00000098 there) -- "
        "I am player 1\n";
    // The file holds the one line and nothing more: a hash was filed, but no frame was hashed, so
    // the rings have nothing to add.
    EXPECT_EQ(file, line);
    EXPECT_EQ(count_of(log.text(), line), 1u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Through the game's frame step: the override hashes after the game's body.
class FrameHashInTheFrameStep : public ClockTest {};

// The other tests call mk_simhash_frame themselves; here the frame step has to do it, after the
// game's body and with the step still known. Each frame must file its hash under the step it has
// just played.
TEST_F(FrameHashInTheFrameStep, EachFrameOfAStepFilesTheHashOfThatStep) {
    const uint32_t c = guest_ram(0x800);
    wrf(c + 0xF0, 4.0f);
    wr32(c + 0x2FC, 77);
    coop_chars[0] = c;
    coop_nchars = 1;
    wr32(kScreen, 6);
    net_set_for_tests({.role = 1, .meeting = 2, .step_running = 1, .step_ms = 16.5f});
    net_state& n = net_live();
    for (uint32_t k = 1; k <= 3; k++) {
        SCOPED_TRACE(k);
        frame(16.5);
        // Read after the frame, since the frame step may move the step on before it plays it.
        const uint32_t played = n.s_step;  // the step this frame played
        uint32_t h = 0x811C9DC5u;
        // Works from guest memory as the frame left it, which is right because the hash is taken
        // after the game's body. The state word at +408 was not planted and enters with whatever
        // it holds.
        for (uint32_t off : {0xF0u, 0xF4u, 0xF8u, 0x2FCu, 0x408u}) h = (h ^ rd32(c + off)) * 16777619u;
        h = (h ^ k) * 16777619u;
        EXPECT_EQ(mk_sim_frame, k);
        // The entry is the step modulo 256 and the tag the step plus one, as check_hash expects
        // them.
        EXPECT_EQ(n.s_hash_step[played & 255], played + 1);
        EXPECT_EQ(n.s_hash[played & 255], h);
        EXPECT_EQ(n.s_last_hash_step, played);
        EXPECT_EQ(n.s_last_hash, h);
    }
    // A frame without a running step: the counter starts again, nothing filed.
    n.s_active = 0;
    const uint32_t last = n.s_last_hash_step, last_hash = n.s_last_hash;
    // Frames between steps are no part of the common game, so they reset the counter and leave the
    // last filed hash for the next comparison.
    frame(16.5);
    EXPECT_EQ(mk_sim_frame, 0u);
    EXPECT_EQ(n.s_last_hash_step, last);
    EXPECT_EQ(n.s_last_hash, last_hash);
    coop_nchars = 0;
}

}  // namespace
