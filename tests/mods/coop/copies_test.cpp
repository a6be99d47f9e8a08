// The copies during play: the start of play and the following, the replay
// of a command for each copy with the captured arguments written back, the
// spawner-full rule, the weapon copies built from the weapon's own record,
// and the brain pass guard with the twin's repeat.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

#include "guest/script_commands/command_bench.h"
#include "mods/coop/coop_copies.h"
#include "mods/coop/coop_level_load.h"
#include "mods/coop/coop_spawners.h"
#include "mods/coop/coop_state.h"
#include "mods/mods_calls.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_combat/combat_state.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_math.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kScreen = 0x004AD050;
constexpr uint32_t kSpawnerClass = 0x00174B60;
// Both are bits of a character's word at +0x110. A copy that is put away is expected to hold
// exactly 0x200000, so hiding must clear 0x1000 as well as set the other bit.
constexpr uint32_t kActive = 0x1000, kOutOfPlay = 0x200000;
constexpr uint32_t kHeroTable = 0x001741C0, kWeaponTable = 0x00174980;

// Shared ground for the tests that plant originals and copies by hand and then step
// coop_copies_watch or coop_oc_after. The reset runs before and after each test because entries,
// pool records and counters are globals that would otherwise carry over into the next one.
class CoopCopies : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        coop_copies_reset_for_tests();
        // Coming into play goes through the character's class table, so the two slots it calls are
        // faked. The second number of each fake matches its argument bytes: 12 for x, y and z, 4
        // for the single flag.
        hero_table_.slot(0x28, set_position_).slot(0x30, hero_active_);
        weapon_table_.slot(0x30, weapon_active_);
        wr32(kScreen, 6);
        // A HUD drawn just now makes play count as running. Without it the watch could take the
        // game as paused and no copy would come or go.
        mk_hud_drawn_ms = now();
    }
    void TearDown() override {
        coop_copies_reset_for_tests();
        CoopTest::TearDown();
    }
    // Entry i: a copy of `original`, out of play at first.
    uint32_t add_copy(uint32_t original) {
        // The copy starts with the active bit set, so a test can see it being hidden. Entries are
        // appended, so the first copy added is entry 0, and the tests rely on that order when they
        // index coop_oc.
        const uint32_t copy = plant_character(0, 0, 3);
        wr32(copy + 0x110, kActive);
        coop_oc[coop_noc] = coop_oc_entry{original, copy, 0, 0, 0, 0, 0, 0, {0, 0}};
        coop_noc++;
        return copy;
    }
    uint32_t original_at(float x, float y, float z) {
        character_plan plan;
        plan.x = x, plan.y = y, plan.z = z;
        const uint32_t o = plant_character(plan);
        // The value 7 at +0x2EC differs from what a planted copy is expected to hold, so finding
        // it there later shows it was taken over from the original.
        wr32(o + 0x110, kActive | 0x40);
        wr32(o + 0x2EC, 7);
        return o;
    }
    FakeFn set_position_{0, 12}, hero_active_{0, 4}, weapon_active_{0, 4};
    FakeVtable hero_table_{kHeroClass}, weapon_table_{kWeaponClass};
};

TEST_F(CoopCopies, CopyThreeComesTwoUnitsFromItsOriginalAtSevenPointTwoRadians) {
    const uint32_t o = original_at(10.0f, 20.0f, 3.5f);
    wr32(o + 0x110, 0);  // not yet in play
    uint32_t copies[4];
    for (uint32_t& c : copies) c = add_copy(o);
    // A nonzero start time is what lets the watch do its work. The first call after it handles the
    // start of play and hides the copies; with the original still out of play, no position call
    // may follow.
    coop_p2_t0 = 1;
    LogLines log;
    coop_copies_watch();
    for (uint32_t c : copies) EXPECT_EQ(rd32(c + 0x110), kOutOfPlay) << "hidden at the start of play";
    EXPECT_EQ(set_position_.count(), 0u);

    wr32(o + 0x110, kActive);
    coop_copies_watch();
    const uint32_t c = copies[3];
    // The sum is done in double with the runtime's own cosine and sine and narrowed to float once
    // at the end. The checks below compare exactly, so another order of rounding or another math
    // library could fail them.
    const float x = static_cast<float>(10.0 + 2.0 * rc_cos(7.2)), y = static_cast<float>(20.0 + 2.0 * rc_sin(7.2));
    // The position is kept in several places of the character, and a further x sits in the body
    // that +0x494 points to. If one were left behind, parts of the game would still see the copy
    // at its old place.
    for (uint32_t at : {0x090u, 0x0F0u, 0x130u, 0x140u, 0x628u}) {
        EXPECT_EQ(rdf(c + at), x) << std::hex << at;
        EXPECT_EQ(rdf(c + at + 4), y) << std::hex << at;
        EXPECT_EQ(rdf(c + at + 8), 3.5f) << std::hex << at;
    }
    EXPECT_EQ(rdf(rd32(c + 0x494) + 0xE8), x);
    EXPECT_EQ(rd32(c + 0x2EC), 7u);
    EXPECT_NEAR(std::hypot(rdf(c + 0xF0) - 10.0, rdf(c + 0xF4) - 20.0), 2.0, 1e-5);
    EXPECT_EQ(coop_oc[3].came, 1);
    // One call for each of the four copies, made in entry order, so record 3 belongs to copies[3].
    ASSERT_EQ(set_position_.count(), 4u);
    const FakeCall moved = set_position_.recorded()[3];
    EXPECT_EQ(moved.ecx, c);
    EXPECT_EQ(moved.arg(0), vavodo_bits(x));
    EXPECT_EQ(moved.arg(1), vavodo_bits(y));
    EXPECT_EQ(moved.arg(2), vavodo_bits(3.5f));
    EXPECT_EQ(hero_active_.recorded()[3].arg(0), 1u);
    EXPECT_EQ(hero_active_.recorded()[3].ecx, c);
    EXPECT_EQ(rd32(c + 0x110) & kOutOfPlay, 0u);
    EXPECT_TRUE(log.has("[COOPCLONE] start of play: 4 copies, 4 in no pool (hidden)\n"));
    EXPECT_TRUE(log.has("[COOPCLONE] " + hex_word(c) + " comes with"));
}

// Entry 0 is due to come and entry 1 due to go, so one paused call checks both directions. The
// limit lies between the two ages used: at 300 ms nothing moves, at 299 ms both changes happen.
TEST_F(CoopCopies, PausedPlayNeitherComesNorGoesAndThreeHundredMillisecondsIsPaused) {
    const uint32_t o = original_at(1, 2, 3);
    const uint32_t gone = original_at(1, 2, 3);
    add_copy(o);
    const uint32_t back = add_copy(gone);
    coop_p2_t0 = 1;
    mk_hud_drawn_ms = now() - 300;
    coop_copies_watch();  // the start of play runs even while paused
    // Set by hand, since the paused watch would not bring the copy in. Its original is then taken
    // out of play and the copy made active, which is the state from which it must be put away.
    coop_oc[1].came = 1;
    wr32(gone + 0x110, 0);
    wr32(back + 0x110, kActive);
    coop_copies_watch();
    EXPECT_EQ(set_position_.count(), 0u);
    EXPECT_EQ(hero_active_.count(), 0u);
    EXPECT_EQ(coop_oc[0].came, 0);
    EXPECT_EQ(coop_oc[1].came, 1);

    mk_hud_drawn_ms = now() - 299;
    coop_copies_watch();
    EXPECT_EQ(coop_oc[0].came, 1) << "comes";
    EXPECT_EQ(coop_oc[1].came, 0) << "put away";
    EXPECT_EQ(rd32(back + 0x110) & kOutOfPlay, kOutOfPlay);
}

// Both copies belong to the same sleeping original, and only the pool record tells them apart. The
// one named in coop_pool keeps its active bit and does not follow; the other is hidden at the
// start and hidden again when something wakes it early.
TEST_F(CoopCopies, AwakeCopyOfASleepingOriginalSleepsAgainAndPooledCopiesAreLeftAlone) {
    const uint32_t o = original_at(1, 2, 3);
    wr32(o + 0x110, 0);
    const uint32_t awake = add_copy(o);
    const uint32_t managed = add_copy(o);
    coop_pool[0].spawner = 0x00012340;
    coop_pool[0].character = managed;
    coop_npool = 1;
    coop_p2_t0 = 1;
    coop_copies_watch();
    EXPECT_EQ(rd32(managed + 0x110), kActive) << "its spawner manages it";
    EXPECT_EQ(coop_oc[1].follows, 0);
    // The first watch has already hidden this copy, so it is woken again here to reach the later
    // check rather than the start of play.
    wr32(awake + 0x110, kActive);
    LogLines log;
    coop_copies_watch();
    EXPECT_EQ(rd32(awake + 0x110), kOutOfPlay);
    EXPECT_TRUE(log.has(" awake before its original '"));
}

// A command handler of the interpreter's form (cdecl, the state its argument)
// that changes its arguments as the game's bodies may.
std::vector<std::vector<uint32_t>> g_seen;
// The entry index that was current during each run. These are globals because the handler is
// passed as a plain function and cannot hold a fixture pointer; SetUp empties them.
std::vector<int32_t> g_seen_fi;
// Notes what it was given and then spoils the first argument, the argument base and eax. A second
// run sees the right values only if the replay writes the captured state back before each run. The
// return pops no arguments, so the caller has to take the state off the stack.
void scribbling_handler() {
    const uint32_t state = vavodo_arg(0), base = rd32(state + 0x10);
    g_seen.push_back({rd32(base), rd32(base + 4), rd32(state + 0x10)});
    g_seen_fi.push_back(coop_oc_fi);
    wr32(base, 0xDEAD);
    wr32(state + 0x10, base + 4);
    g_eax = 0x77;
    vavodo_ret(0);
}

// Builds a small script state: the argument base at +0x10 points to two words, 0x1111 and 0x2222,
// and word 0 points just past them. Tests fill the lookup ring themselves and call coop_oc_after
// directly, without a real command body.
class CoopCopiesReplay : public CoopCopies {
protected:
    void SetUp() override {
        CoopCopies::SetUp();
        g_seen.clear();
        g_seen_fi.clear();
        state_ = guest_ram(0x100);
        const uint32_t base = state_ + 0x40;
        wr32(state_ + 0x10, base);
        wr32(state_, base + 8);
        wr32(base, 0x1111);
        wr32(base + 4, 0x2222);
    }
    // The ring has 64 places. The counter itself runs on and only the index is masked, so a test
    // can keep its earlier value as the point where a command's lookups began.
    void lookup(uint32_t object) { coop_lk[coop_lkn++ & 63] = {0x000B4690, object, 0}; }
    // Does by hand what is otherwise done before a command's body runs. The first eight words of
    // the state include the base at +0x10 (word 4), so writing them back also undoes a moved base.
    void capture_by_hand() {
        coop_oc_svvm = state_;
        for (uint32_t w = 0; w < 8; w++) coop_oc_svh[w] = rd32(state_ + 4 * w);
        coop_oc_svs[0] = 0x1111;
        coop_oc_svs[1] = 0x2222;
        coop_oc_svn = 2;
    }
    uint32_t state_ = 0;
};

// Entry 0 copies some other character, so the replay must pick entries 1 and 2 by their original
// and not simply run for all. The stack pointer and eax are compared afterwards because the caller
// goes on with the first run's registers.
TEST_F(CoopCopiesReplay, CommandRunsOnceForEachCopyWithTheOriginalsArgumentsWrittenBack) {
    const uint32_t o = original_at(0, 0, 0);
    add_copy(plant_character(0, 0, 3));
    const uint32_t a = add_copy(o), b = add_copy(o);
    capture_by_hand();
    const int first = static_cast<int>(coop_lkn);
    lookup(0x00012000);  // not an original
    lookup(o);
    wr32(rd32(state_ + 0x10), 0xBAD);  // the first run changed them
    g_esp -= 0x40;
    const uint32_t esp = g_esp;
    g_eax = 0x55;
    LogLines log;
    coop_oc_after(0x000A6480, scribbling_handler, state_, first);
    ASSERT_EQ(g_seen.size(), 2u);
    // Both runs see the captured words, although 0xBAD was written before the first and the
    // handler wrote 0xDEAD and moved the base before the second.
    for (const auto& seen : g_seen) EXPECT_EQ(seen, (std::vector<uint32_t>{0x1111, 0x2222, state_ + 0x40}));
    EXPECT_EQ(g_seen_fi, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(coop_oc_fi, -1);
    EXPECT_EQ(coop_oc_replaying, 0);
    EXPECT_EQ(g_esp, esp);
    EXPECT_EQ(g_eax, 0x55u) << "the registers come back";
    EXPECT_TRUE(log.has("[COOPCLONE] command 0A6480 replayed for " + hex_word(a) + " (copy of '"));
    EXPECT_TRUE(log.has("[COOPCLONE] command 0A6480 replayed for " + hex_word(b)));
    EXPECT_TRUE(log.has("); esp balanced\n"));
}

// Four calls are refused in turn: no lookup since `first`, a state address of 0xFFFF, a replay
// already under way, and play already started. The last call lifts these conditions and runs once,
// which shows that the setup itself was able to replay.
TEST_F(CoopCopiesReplay, NothingAfterTheTakeOverWithoutALookupOrDuringAReplay) {
    const uint32_t o = original_at(0, 0, 0);
    add_copy(o);
    const int first = static_cast<int>(coop_lkn);
    coop_oc_after(0x000A6480, scribbling_handler, state_, first);
    lookup(o);
    coop_oc_after(0x000A6480, scribbling_handler, 0xFFFF, first);
    coop_oc_replaying = 1;
    coop_oc_after(0x000A6480, scribbling_handler, state_, first);
    coop_oc_replaying = 0;
    coop_p2_t0 = 1;
    coop_oc_after(0x000A6480, scribbling_handler, state_, first);
    EXPECT_TRUE(g_seen.empty());
    coop_p2_t0 = 0;
    coop_oc_after(0x000A6480, scribbling_handler, state_, first);
    EXPECT_EQ(g_seen.size(), 1u);
}

// The original is the seventh lookup, one past the searched range, so its copy gets no run even
// though an entry for it exists.
TEST_F(CoopCopiesReplay, OnlyTheFirstSixLookupsAreSearched) {
    const uint32_t o = original_at(0, 0, 0);
    add_copy(o);
    const int first = static_cast<int>(coop_lkn);
    for (int i = 0; i < 6; i++) lookup(0x00012000);
    lookup(o);
    coop_oc_after(0x000A6480, scribbling_handler, state_, first);
    EXPECT_TRUE(g_seen.empty());
}

// The spawner's records are counted before the replay: with 8 the copy still runs, with 9 it does
// not. A copy left out is also hidden, as it would otherwise stand in play with no spawner
// managing it.
TEST_F(CoopCopiesReplay, SpawnerWithNineRecordsLeavesTheCopyOutEightDoNot) {
    const uint32_t o = original_at(0, 0, 0);
    const uint32_t c = add_copy(o);
    const uint32_t spawner = guest_ram(0x400);
    wr32(spawner, kSpawnerClass);
    for (int i = 0; i < 8; i++) coop_pool[i] = coop_pool_rec{};
    for (int i = 0; i < 8; i++) coop_pool[i].spawner = spawner;
    coop_npool = 8;
    // Kept for both calls. The two lookups stay in the ring, so the second call sees the same
    // command and only the ninth record differs.
    const int first = static_cast<int>(coop_lkn);
    lookup(spawner);
    lookup(o);
    coop_oc_after(0x000A6480, scribbling_handler, state_, first);
    EXPECT_EQ(g_seen.size(), 1u) << "8 records";
    coop_pool[8].spawner = spawner;
    coop_npool = 9;
    LogLines log;
    coop_oc_after(0x000A6480, scribbling_handler, state_, first);
    EXPECT_EQ(g_seen.size(), 1u) << "9 records";
    EXPECT_EQ(rd32(c + 0x110), kOutOfPlay);
    EXPECT_TRUE(log.has(hex_word(c) + ": spawner " + hex_word(spawner)));
    EXPECT_TRUE(log.has("full, the copy left out (hidden)\n"));
}

// The copies' own memory is switched in for a replay only with a megabyte
// left in the pool, and out again after it.
std::vector<int> g_arena_seen;
// Reads the switch byte while the replay is running. A check after the call could not tell a
// replay in the copies' memory from one that never switched, since the byte is back to 0 by then.
void arena_watching_handler() {
    g_arena_seen.push_back(rd8(0x006B1CEC));
    vavodo_ret(0);
}

// The three runs are expected to read 1, 0, 0. Exactly 0x100000 bytes left is enough, 0xFFFFF is
// one byte short, and the last has enough memory but the switch MK_COOP_ARENANOSETUP keeps it out.
TEST_F(CoopCopiesReplay, ReplayRunsInTheCopiesOwnMemoryOnlyWithAMegabyteLeftInThePool) {
    g_arena_seen.clear();
    set_switch("MK_COOP_COPYARENA", "1");
    const uint32_t o = original_at(0, 0, 0);
    add_copy(o);
    const int first = static_cast<int>(coop_lkn);
    lookup(o);
    wr32(0x006B1CE4, 0x100000);
    coop_oc_after(0x000A6480, arena_watching_handler, state_, first);
    EXPECT_EQ(rd8(0x006B1CEC), 0u) << "switched out after the replay";
    wr32(0x006B1CE4, 0xFFFFF);
    coop_oc_after(0x000A6480, arena_watching_handler, state_, first);
    wr32(0x006B1CE4, 0x100000);
    set_switch("MK_COOP_ARENANOSETUP", "1");
    coop_oc_after(0x000A6480, arena_watching_handler, state_, first);
    EXPECT_EQ(g_arena_seen, (std::vector<int>{1, 0, 0}));
    // The memory is switched out before its blocks are freed, and the variables are then zeroed so
    // that later code neither uses nor frees blocks that are gone.
    coop_oc_arena_off();
    if (s_oc_arena) xbox_ContiguousFree(s_oc_arena);
    if (s_oc_word) xbox_ContiguousFree(s_oc_word);
    s_oc_arena = s_oc_word = s_oc_size = 0;
}

// AddToSpawnPool through the game's own body over a planted script state:
// the argument lookup faked as the co-op combat gives it (an entry's
// original turned into its copy while that entry replays, every lookup in
// the ring) and the spawner's own add faked, noting what was captured then.
class CoopAddToSpawnPool : public HeroHookTestOn<CommandBench> {
protected:
    // What the spawner's add was given, with the capture as it stood at that moment. The argument
    // words are copied into a vector because the capture is cleared once the command ends.
    struct Seen {
        uint32_t spawner, object, saved_state;
        int saved_n;
        std::vector<uint32_t> saved_args;
    };
    // The state is reset before the mode is set, so mode 3 is what the commands see. The two fakes
    // stand at the addresses the game's body calls, which lets its own code run between them.
    void SetUp() override {
        HeroHookTestOn<CommandBench>::SetUp();
        coop_reset_for_tests();
        set_coop_mode(3);
        spawner_ = thing(kSpawnerClass);
        grunt_ = thing(kHeroTable);
        named_ = {{"pool", spawner_}, {"grunt", grunt_}, {"sword", thing(kWeaponTable)}};
        lookup_ = std::make_unique<FakeFn>(0x000B4690, 0);
        lookup_->args(1).body([this](const FakeCall& c) {
            const auto it = named_.find(guest_text(c.arg(0)));
            uint32_t o = it == named_.end() ? 0 : it->second;
            // The swap is made before the ring entry is written, so a replay's lookup is recorded
            // as the copy. Outside a replay coop_oc_fi is -1 and the original is returned
            // unchanged.
            if (coop_oc_fi >= 0 && o != 0 && coop_oc[coop_oc_fi].original == o) o = coop_oc[coop_oc_fi].copy;
            coop_lk[coop_lkn & 63] = {c.ra, o, 0};
            coop_lkn++;
            g_eax = o;
        });
        add_ = std::make_unique<FakeFn>(0x00093250, 4);
        add_->args(1).body([this](const FakeCall& c) {
            seen_.push_back({c.ecx, c.arg(0), coop_oc_svvm, coop_oc_svn,
                             std::vector<uint32_t>(coop_oc_svs, coop_oc_svs + coop_oc_svn)});
            // Runs after the snapshot, so whatever it spoils does not show in that run's record,
            // only in the next one if nothing is written back.
            if (scribble_) scribble_();
            g_eax = 1;
        });
    }
    void TearDown() override {
        lookup_.reset();
        add_.reset();
        coop_reset_for_tests();
        HeroHookTestOn<CommandBench>::TearDown();
    }
    // An object of class table `cls`.
    uint32_t thing(uint32_t cls) {
        const uint32_t o = guest_ram(0x800);
        wr32(o, cls);
        wr32(o + 0x2FC, 100);
        return o;
    }
    // The state's argument words as the command found them (its values 1 on).
    std::vector<uint32_t> argument_words(uint32_t count) const {
        std::vector<uint32_t> words;
        const uint32_t base = rd32(state_ + 0x10);
        for (uint32_t w = 0; w < 2 * count; w++) words.push_back(rd32(base + 4 * w));
        return words;
    }

    uint32_t spawner_ = 0, grunt_ = 0;
    std::map<std::string, uint32_t> named_;
    std::unique_ptr<FakeFn> lookup_, add_;
    std::vector<Seen> seen_;
    std::function<void()> scribble_;
};

// Runs the whole path: capture, first run for the original, write-back, second run for the copy.
// The spoiled state would leave the second run with a number where a name belongs and a base one
// value too far, so finding both objects again depends on the write-back.
TEST_F(CoopAddToSpawnPool, TheGamesBodyPoolsTheCharacterAndRunsAgainForItsCopyFromTheCapturedArguments) {
    const uint32_t copy = thing(kHeroTable);
    coop_oc[0] = coop_oc_entry{grunt_, copy, 0, 0, 0, 0, 0, 0, {0, 0}};
    coop_noc = 1;
    std::vector<uint32_t> words;
    uint32_t base = 0;
    // The first run turns its second argument into a number and moves the
    // argument base on: the replay must start from the captured words.
    scribble_ = [&] {
        // A nonzero base means the first run has already been spoiled. The replay is left alone,
        // so the state checked at the end is what the write-back produced.
        if (base) return;
        base = rd32(state_ + 0x10);
        words = argument_words(2);
        // One value is 8 bytes, so base + 8 is the tag of the second argument, and the next line
        // makes that argument look like the first.
        wr32(base + 8, script::kTagNumber);
        wr32(state_ + 0x10, base + 8);
    };
    LogLines log;
    const Call c = call(0x000A6480, {str("pool"), str("grunt")});
    EXPECT_EQ(c.eax, 1u);
    ASSERT_EQ(c.pushed.size(), 1u) << "the replay's result takes the first run's place";
    EXPECT_EQ(c.pushed[0].number(), 1.0f);
    ASSERT_EQ(seen_.size(), 2u);
    EXPECT_EQ(seen_[0].spawner, spawner_);
    EXPECT_EQ(seen_[0].object, grunt_);
    EXPECT_EQ(seen_[1].spawner, spawner_);
    EXPECT_EQ(seen_[1].object, copy) << "the copy's run looks the original up as its copy";
    for (const Seen& s : seen_) {
        EXPECT_EQ(s.saved_state, state_);
        EXPECT_EQ(s.saved_n, 4) << "two values of two words";
        EXPECT_EQ(s.saved_args, words);
    }
    EXPECT_EQ(rd32(state_ + 0x10), base) << "the base written back";
    // The original's record is added by the first run and the copy's by the replay, in that order.
    ASSERT_EQ(coop_npool, 2);
    EXPECT_EQ(coop_pool[0].spawner, spawner_);
    EXPECT_EQ(coop_pool[0].character, grunt_);
    EXPECT_EQ(coop_pool[1].spawner, spawner_);
    EXPECT_EQ(coop_pool[1].character, copy);
    EXPECT_EQ(coop_oc_svvm, 0u) << "the capture is cleared after the command";
    EXPECT_EQ(coop_oc_svn, 0);
    EXPECT_EQ(coop_oc_fi, -1);
    EXPECT_TRUE(log.has("[COOPCLONE] command 0A6480 replayed for " + hex_word(copy) + " (copy of '")) << log.text();
    EXPECT_TRUE(log.has("); esp balanced\n"));
}

// A case whose expected spawner is 0 must leave the pool empty. The command still returns 1 in
// every case, so the result alone does not tell whether a record was made.
TEST_F(CoopAddToSpawnPool, OnlyASpawnerAndAHeroLookedUpInCoopJoinThePool) {
    const uint32_t ladder = thing(0x00174A90);
    named_["ladder"] = ladder;
    struct Case {
        const char* what;
        int mode;
        const char* no_ladder;
        std::vector<Arg> args;
        uint32_t spawner;
    } cases[] = {
        {"a spawner and a hero", 3, nullptr, {str("pool"), str("grunt")}, spawner_},
        {"outside co-op", 0, nullptr, {str("pool"), str("grunt")}, 0},
        {"no spawner: the second is not looked up", 3, nullptr, {str("nobody"), str("grunt")}, 0},
        {"a weapon is no hero", 3, nullptr, {str("pool"), str("sword")}, 0},
        {"a ladder spawner", 3, nullptr, {str("ladder"), str("grunt")}, ladder},
        {"ladder spawners left out", 3, "1", {str("ladder"), str("grunt")}, 0},
        {"three arguments", 3, nullptr, {str("pool"), str("grunt"), num(1)}, 0},
    };
    for (const Case& k : cases) {
        // Emptied before each case. The same character comes up again, and a record left from an
        // earlier case would be given the new spawner instead of a new one being added.
        coop_npool = 0;
        coop_pool[0] = coop_pool_rec{};
        set_coop_mode(k.mode);
        set_switch("MK_COOP_NOLADDERMULT", k.no_ladder);
        EXPECT_EQ(call(0x000A6480, k.args).eax, 1u) << k.what;
        EXPECT_EQ(coop_npool, k.spawner ? 1 : 0) << k.what;
        EXPECT_EQ(coop_pool[0].spawner, k.spawner) << k.what;
        EXPECT_EQ(coop_pool[0].character, k.spawner ? grunt_ : 0u) << k.what;
    }
}

// The pool holds one record for a character, so a second add under another spawner changes that
// record and the count stays 1. Two records would have two spawners claiming the same character.
TEST_F(CoopAddToSpawnPool, APooledCharacterAddedAgainTakesItsNewSpawner) {
    const uint32_t other = thing(kSpawnerClass);
    named_["pool2"] = other;
    call(0x000A6480, {str("pool"), str("grunt")});
    call(0x000A6480, {str("pool2"), str("grunt")});
    ASSERT_EQ(coop_npool, 1);
    EXPECT_EQ(coop_pool[0].spawner, other);
    EXPECT_EQ(coop_pool[0].character, grunt_);
}

// The wrong number of arguments makes the body report, and the faked print is used as a view into
// the capture at that moment. One value gives 2 words and eight give 16; nine would need 18 and
// none gives 0, and for those nothing is held, shown as -1.
TEST_F(CoopAddToSpawnPool, OneToSixteenArgumentWordsAreCaptured) {
    // The count check's report shows what the capture holds while the body runs.
    std::vector<int> held;
    print_->body([&](const FakeCall&) { held.push_back(coop_oc_svvm == state_ ? coop_oc_svn : -1); });
    const std::vector<Arg> one{num(1)};
    const std::vector<Arg> eight(8, num(1)), nine(9, num(1)), none;
    for (const std::vector<Arg>* args : {&one, &eight, &nine, &none}) {
        call(0x000A6480, *args);
        EXPECT_EQ(coop_oc_svvm, 0u);
    }
    EXPECT_EQ(held, (std::vector<int>{2, 16, -1, -1}));
}

// Fakes the four game functions that building a weapon copy goes through: memory for the record,
// the loader, the setup and the registration. Each test then changes the name, the index or one
// condition, and looks at what the loader received.
class CoopWeaponCopy : public CoopCopiesReplay {
protected:
    void SetUp() override {
        CoopCopiesReplay::SetUp();
        coop_oc_world = 0x00ABC000;
        wr32(0x006B1CE4, 0x100000);
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        loader_ = std::make_unique<FakeFn>(0x000F5BC0, 8);
        setup_ = std::make_unique<FakeFn>(0x0008FFE0, 0);
        reg_ = std::make_unique<FakeFn>(0x000C5E20, 4);
        pool_->args(1).body([this](const FakeCall&) { g_eax = guest_ram(256); });
        loader_->body([this](const FakeCall& c) {
            loaded_name_ = guest_text(c.arg(0) + 8);
            loaded_key_ = c.arg(1);
            loaded_world_ = c.ecx;
            // The finished object is handed over in coop_last_obj, not in eax. built_ is read when
            // the loader is called, so a test can change it beforehand to imitate a failed load.
            coop_last_obj = built_;
        });
        record_ = guest_ram(256);
        ImagePlanter().cstr(record_ + 8, "axeblade");  // 8 characters
        wr32(record_ + 0x40, 0x5151);
        coop_note_reckey(record_, 0x00012345);
        weapon_ = guest_ram(0x200);
        wr32(weapon_, kWeaponClass);
        // The weapon points at the name inside its record, 8 bytes in. The record, and through it
        // the key noted above, can therefore be reached from the weapon alone.
        wr32(weapon_ + 0x18, record_ + 8);
        built_ = guest_ram(0x200);
        wr32(built_, kWeaponClass);
    }
    static std::string guest_text(uint32_t at) {
        std::string s;
        // Stops at 64 characters, so a name without its closing zero cannot run on through guest
        // memory.
        for (uint8_t ch; (ch = rd8(at)) != 0 && s.size() < 64; at++) s += static_cast<char>(ch);
        return s;
    }
    void TearDown() override {
        pool_.reset();
        loader_.reset();
        setup_.reset();
        reg_.reset();
        CoopCopiesReplay::TearDown();
    }
    std::unique_ptr<FakeFn> pool_, loader_, setup_, reg_;
    uint32_t record_ = 0, weapon_ = 0, built_ = 0;
    std::string loaded_name_;
    uint32_t loaded_key_ = 0, loaded_world_ = 0;
};

// The added letter fits 'k' plus the low four bits of the index: 18 AND 15 is 2, which gives 'm'.
// The key uses more of the index: 0x100000 + 0x12000 is 0x112000, and 0x12345 XOR that is
// 0x100345. So entries 2 and 18 share a letter but not a key.
TEST_F(CoopWeaponCopy, EightCharacterNameForEntryEighteenGetsANinthCharacterM) {
    const uint32_t esp = g_esp;
    EXPECT_EQ(coop_oc_weapon(weapon_, 18), built_);
    EXPECT_EQ(loaded_name_, "axebladem");
    EXPECT_EQ(loaded_key_, 0x00012345u ^ (0x100000u + 18u * 0x1000u));
    EXPECT_EQ(loaded_world_, 0x00ABC000u);
    ASSERT_EQ(loader_->count(), 1u);
    EXPECT_EQ(loader_->recorded()[0].ra, 0x000F5BC0u);
    EXPECT_EQ(rd32(loader_->recorded()[0].arg(0) + 0x40), 0x5151u) << "the record's words copied";
    ASSERT_EQ(setup_->count(), 1u);
    EXPECT_EQ(setup_->recorded()[0].ecx, built_);
    EXPECT_EQ(setup_->recorded()[0].ra, 0x0008FFE0u);
    ASSERT_EQ(reg_->count(), 1u);
    EXPECT_EQ(reg_->recorded()[0].ecx, 0x0043C628u);
    EXPECT_EQ(reg_->recorded()[0].arg(0), built_);
    EXPECT_EQ(reg_->recorded()[0].ra, 0x000C5E20u);
    EXPECT_EQ(g_esp, esp);
}

// The first 28 characters end in "01", and index 15 adds 'z' as the twenty-ninth. For the key,
// index 0x1FF counts as 0xFF, which gives 0x12345 XOR 0x1FF000 = 0x1ED345.
TEST_F(CoopWeaponCopy, LongNameIsCutAtTwentyEightAndTheIndexWrapsAtSixteen) {
    ImagePlanter().cstr(record_ + 8, "abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_EQ(coop_oc_weapon(weapon_, 15), built_);
    EXPECT_EQ(loaded_name_, "abcdefghijklmnopqrstuvwxyz01z");
    EXPECT_EQ(loaded_key_, 0x00012345u ^ 0x10F000u);
    coop_oc_weapon(weapon_, 0x1FF);
    EXPECT_EQ(loaded_key_, 0x00012345u ^ (0x100000u + 0xFFu * 0x1000u)) << "index AND 0xFF";
}

// Each case spoils one condition and expects 0 with the setup never called, so an object that was
// not built, or is of another class, is not set up as a weapon.
TEST_F(CoopWeaponCopy, NoCopyWithoutKeyMemoryOrTheWeaponsClass) {
    struct Case {
        const char* what;
        std::function<void()> plant;
    };
    const std::vector<Case> cases = {
        {"no key", [] { coop_nreckey = 0; }},
        {"no world", [] { coop_oc_world = 0; }},
        {"pool one byte short", [] { wr32(0x006B1CE4, 0xFFFFF); }},
        {"another class", [this] { wr32(built_, kHeroClass); }},
        {"nothing built", [this] { built_ = 0; }},
        {"name below the bound", [this] { wr32(weapon_ + 0x18, 0x10007); }},
    };
    for (const Case& c : cases) {
        const uint32_t nreckey = coop_nreckey, world = coop_oc_world, built = built_, name = rd32(weapon_ + 0x18);
        c.plant();
        EXPECT_EQ(coop_oc_weapon(weapon_, 1), 0u) << c.what;
        EXPECT_EQ(setup_->count(), 0u) << c.what;
        coop_nreckey = static_cast<int>(nreckey);
        coop_oc_world = world;
        built_ = built;
        wr32(weapon_ + 0x18, name);
        // Comes after built_ is restored: one case sets it to 0 and another changes the class word
        // of the object itself, so both the pointer and what it points to have to be put back.
        wr32(built_, kWeaponClass);
        wr32(0x006B1CE4, 0x100000);
    }
}

// The weapon is found among the command's own lookups, behind the original. Its copy is stored in
// the entry, and the handler still runs just once, for the one copy.
TEST_F(CoopWeaponCopy, AttachToBoneGivesTheCopyItsOwnWeaponBeforeItsReplay) {
    const uint32_t o = original_at(0, 0, 0);
    add_copy(o);
    const int first = static_cast<int>(coop_lkn);
    lookup(o);
    lookup(weapon_);
    LogLines log;
    coop_oc_after(0x000A0DB0, scribbling_handler, state_, first);
    EXPECT_EQ(coop_oc[0].weapon, weapon_);
    EXPECT_EQ(coop_oc[0].weapon_copy, built_);
    EXPECT_EQ(g_seen.size(), 1u);
    EXPECT_TRUE(log.has(", its own weapon); esp balanced\n"));
}

class CoopBrainPassBase : public CoopTest {
protected:
    void TearDown() override {
        coop_copies_reset_for_tests();
        CoopTest::TearDown();
    }
};

// Plants player one and a twin but leaves coop_p2 at 0, the state in which a pass to player one is
// repeated. The faked body at 0x000C6150 counts how often the override lets a call through.
class CoopBrainPass : public CoopBrainPassBase {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        body_ = std::make_unique<FakeFn>(0x000C6150, 8);
        coop_copies_reset_for_tests();
        set_coop_mode(3);
        p1_ = plant_character(0, 0, 1);
        wr32(kPlayer, p1_);
        coop_first_char = p1_;
        twin_ = plant_character(0, 0, 2);
        coop_twin = twin_;
    }
    // The override as the game calls it (the body behind it is the fake).
    void pass(uint32_t character, uint32_t brain, uint32_t from) {
        g_esp -= 0x20;
        const uint32_t esp = g_esp;
        vavodo_push32(brain);
        vavodo_push32(character);
        vavodo_push32(from);
        g_eax = 0x99;
        sub_000C6150();
        EXPECT_EQ(g_esp, esp) << "the return address and both arguments popped";
        g_esp += 0x20;
    }
    void TearDown() override {
        body_.reset();
        CoopBrainPassBase::TearDown();
    }
    std::unique_ptr<FakeFn> body_;
    uint32_t p1_ = 0, twin_ = 0;
};

// A zero at +0x494 and a null character are both stopped before the body and reported with body
// 00000000. With the guard switched off, the same character reaches the body, so it is the guard
// alone that held it back.
TEST_F(CoopBrainPass, CharacterWithoutABodyIsSkippedUnlessTheGuardIsOff) {
    const uint32_t c = plant_character(0, 0, 3);
    wr32(c + 0x494, 0);
    LogLines log;
    pass(c, 2, 0x00012340);
    pass(0, 2, 0x00012340);
    EXPECT_EQ(body_->count(), 0u);
    EXPECT_EQ(g_eax, 0x99u);
    EXPECT_TRUE(log.has("[COOPBRAIN] 0xC6150 on " + hex_word(c) + " (body 00000000, vt 001741C0, '"));
    EXPECT_TRUE(log.has("', +114 3, +110 00000000) from 00012340: no body, skipped\n"));
    EXPECT_TRUE(log.has("[COOPBRAIN] 0xC6150 on 00000000 (body 00000000"));
    set_switch("MK_PASSBRAIN_NOGUARD", "1");
    pass(c, 2, 0x00012340);
    EXPECT_EQ(body_->count(), 1u);
}

// The return address 0x000A5155 marks the call as coming from the command. The body then runs
// twice with the same brain, and the twin's run carries 0x000C6150 as its return address, which
// tells the two apart in the records.
TEST_F(CoopBrainPass, PlayerOnesFirstPassFromTheCommandIsRepeatedForTheTwin) {
    LogLines log;
    pass(p1_, 5, 0x000A5155);
    ASSERT_EQ(body_->count(), 2u);
    const auto calls = body_->recorded();
    EXPECT_EQ(calls[0].arg(0), p1_);
    EXPECT_EQ(calls[0].ra, 0x000A5155u);
    EXPECT_EQ(calls[1].arg(0), twin_);
    EXPECT_EQ(calls[1].arg(1), 5u);
    EXPECT_EQ(calls[1].ra, 0x000C6150u);
    EXPECT_TRUE(log.has("[COOPBRAIN] 0xC6150(original " + hex_word(p1_) + ", 5) from 000A5155 (player 2 00000000)\n"));
    EXPECT_TRUE(log.has("[COOP2] @PassBrain(5) repeated for the twin; esp balanced\n"));
}

// The count grows by one for each call, where a repeat would add two. Each step changes one
// condition and puts it back before the next: a return address one byte off, player two having a
// character, the switch, and mode 1.
TEST_F(CoopBrainPass, NoRepeatFromAnotherSiteOnceHeHasACharacterOrWithTheSwitch) {
    pass(p1_, 5, 0x000A5156);
    EXPECT_EQ(body_->count(), 1u) << "another return site";
    coop_p2 = twin_;
    pass(p1_, 5, 0x000A5155);
    EXPECT_EQ(body_->count(), 2u) << "he has his character";
    coop_p2 = 0;
    set_switch("MK_COOP_NOPASSBRAIN", "1");
    pass(p1_, 5, 0x000A5155);
    EXPECT_EQ(body_->count(), 3u);
    set_switch("MK_COOP_NOPASSBRAIN", nullptr);
    set_coop_mode(1);
    pass(p1_, 5, 0x000A5155);
    EXPECT_EQ(body_->count(), 4u) << "not in clone mode";
}

}  // namespace VAVODO_TEST_FILE
