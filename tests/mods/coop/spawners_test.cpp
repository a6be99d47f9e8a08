// The spawners in co-op: extras after the script's own spawn, pooled
// characters back to their pool when dead, the pool watch's send-out, the
// ladder records, queue and climbers, the spawn log, the summaries and the
// screen and pool watches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "guest/script_commands/command_bench.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_spawners.h"
#include "mods/fixes/game_progress.h"
#include "runtime/pool_overrides.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "coop_test.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

// Tests the co-op spawner code against guest memory laid out by hand, with the game's own
// functions replaced by fakes. A test fills the shared coop_ tables or calls a spawn command,
// moves the fake clock through now(), and runs coop_pool_frame_x() to let timed work happen.
// Results are read from the characters sent out, the commands replayed, the tables and the log.
// Two fixtures share one spawner model whose host-side queue is mirrored into guest memory; the
// last fixture runs the game's real command bodies, with only the argument lookup and a few
// helpers faked. Most time checks step to the last millisecond before a limit and then across it.
constexpr uint32_t kSpawnerClass = 0x00174B60, kLadderClass = 0x00174A90;

class CoopSpawners : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        set_coop_mode(3);
        set_players(2);
        // A multiplier of 3 means each spawn by the script wants two extras on top of its own.
        set_switch("MK_COOP_ENEMYMULT", "3");
        send_ = std::make_unique<FakeFn>(0, 4);
        self_ = std::make_unique<FakeFn>(0x0009E180, 0);
        height_ = std::make_unique<FakeFn>(0x0009F210, 0);
        push_nil_ = std::make_unique<FakeFn>(0x0009F320, 0);
        push_string_ = std::make_unique<FakeFn>(0x0009F380, 0);
        send_->body([this](const FakeCall& c) { g_eax = send_one(c.ecx); });
        // Both classes share one fake in slot 0xC4, so the script's own send-out and the extras
        // all pass through send_one and land in sent_ in order.
        FakeVtable(kSpawnerClass).slot(0xC4, *send_);
        FakeVtable(kLadderClass).slot(0xC4, *send_);
        // The lambda reads self_object_ when it is called, so spawn() can pick another spawner
        // each time without a new fake.
        self_->body([this](const FakeCall&) { g_eax = self_object_; });
        state_ = heap(0x200, 16);
        // Top (+0x00) and base (+0x10) are equal, which makes a script state with no arguments.
        wr32(state_ + 0x00, state_ + 0x100);
        wr32(state_ + 0x10, state_ + 0x100);
    }

    // A named hero-class character.
    uint32_t orc(const char* name = "OrcMelee", int32_t health = 100) {
        // Health 0 plants a character that is already dead; the revival and climber tests rely on
        // this.
        character_plan plan;
        plan.health = health;
        const uint32_t c = plant_character(plan);
        const uint32_t text = guest_ram(64);
        // The loop runs to i == strlen so that the terminating zero is copied too.
        for (size_t i = 0; i <= std::strlen(name); i++) wr8(text + static_cast<uint32_t>(i), name[i]);
        wr32(c + 0x18, text);
        return c;
    }
    // A spawner holding `ready` characters of kind `name` in its pool.
    uint32_t spawner(int ready, const char* name = "OrcMelee", uint32_t cls = kSpawnerClass) {
        const uint32_t sp = guest_ram(0x400);
        wr32(sp, cls);
        for (int i = 0; i < ready; i++) pool_[sp].push_back(orc(name));
        // The guest fields must be written after the queue is filled, since the code under test
        // sees only those and not pool_.
        sync(sp);
        return sp;
    }
    // The spawner's ready count and first node from its host-side pool.
    void sync(uint32_t sp) {
        std::deque<uint32_t>& q = pool_[sp];
        // The guest side holds the ready count at +0x3D0 and the first node at +0x3D4. Only the
        // front character gets a node, with its address at +0x0C, because the next one out is all
        // these tests need; an empty pool has a null node.
        wr32(sp + 0x3D0, static_cast<uint32_t>(q.size()));
        uint32_t node = 0;
        if (!q.empty()) {
            node = guest_ram(0x10);
            wr32(node + 0x0C, q.front());
        }
        wr32(sp + 0x3D4, node);
    }
    uint32_t send_one(uint32_t sp) {
        std::deque<uint32_t>& q = pool_[sp];
        // An empty pool gives 0 and leaves sent_ alone.
        if (q.empty()) return 0;
        const uint32_t c = q.front();
        q.pop_front();
        // The count and first node are refreshed before returning, so a caller that loops sees
        // what is left after this send-out.
        sync(sp);
        sent_.push_back(c);
        return c;
    }
    // An object the command's lookups found, as the co-op lookup notes it.
    static void looked_up(uint32_t object) { coop_lk[coop_lkn++ & 63] = {0x000B4690, object, 0}; }
    // SpawnAnObject as the interpreter calls it.
    uint32_t spawn(uint32_t sp) {
        // Must be set before the call, because the faked self lookup answers with it.
        self_object_ = sp;
        const uint32_t eax = GuestCall(0x000AB520).args({state_}).pops(0).result(Result::Eax).run().eax;
        return eax;
    }

    // Keyed by spawner address, so tests can use several spawners at once without mixing their
    // characters.
    std::map<uint32_t, std::deque<uint32_t>> pool_;
    std::vector<uint32_t> sent_;
    uint32_t self_object_ = 0, state_ = 0;
    // Made after the fixture's reset, which clears the test overrides.
    std::unique_ptr<FakeFn> send_, self_, height_, push_nil_, push_string_;
};

// An extra goes out only while at least two are ready. With 5 left, the extras take it to 4 and 3
// and the multiplier stops them; with 2 left, one extra leaves 1 and the loop ends. The last ready
// character is therefore left for the script.
TEST_F(CoopSpawners, ExtrasFollowTheScriptsOwnSpawnWhileTwoAreReady) {
    struct Case {
        int ready_after;  // after the script's own send-out
        size_t extras;
    } cases[] = {{5, 2}, {2, 1}, {1, 0}, {0, 0}};
    for (const Case& k : cases) {
        sent_.clear();
        // One more than ready_after, because the script's own send-out takes the first: a case of
        // 5 starts with 6.
        const uint32_t sp = spawner(k.ready_after + 1);
        EXPECT_EQ(spawn(sp), 1u) << "the body's result";
        EXPECT_EQ(sent_.size(), 1 + k.extras) << k.ready_after;
    }
}

// sent_ is not cleared between the steps, so each step that adds exactly one shows the script's
// own spawn and no extra. The pools stay well above two ready, so a short pool cannot be the
// reason.
TEST_F(CoopSpawners, NoExtrasOutsideCoopOrWithTheSwitchOrOfAnotherKind) {
    const uint32_t sp = spawner(6);
    set_switch("MK_COOP_MULTNOSPAWN", "1");
    spawn(sp);
    EXPECT_EQ(sent_.size(), 1u);
    set_switch("MK_COOP_MULTNOSPAWN", nullptr);
    set_coop_mode(0);
    spawn(sp);
    EXPECT_EQ(sent_.size(), 2u);
    set_coop_mode(3);
    const uint32_t archers = spawner(6, "archerOrc");
    spawn(archers);
    EXPECT_EQ(sent_.size(), 3u) << "its next is no melee orc";
}

TEST_F(CoopSpawners, ADeadPooledOrcGoesBackToItsPoolAfterTenSecondsAtMostTwice) {
    const uint32_t sp = spawner(3);
    const uint32_t x = orc("OrcMelee", 0);
    // The character is tied to its spawner by this record alone; it is not in the spawner's ready
    // queue.
    coop_pool[0] = {sp, x, 0, 0, 0, 0, 0, 0};
    coop_npool = 1;
    for (int revival = 1; revival <= 3; revival++) {
        // The byte at +0x3B8 is what sends a character back to its pool. It and the revived mark
        // are cleared by hand so that the next round starts as a fresh death.
        wr8(x + 0x3B8, 0);
        coop_pool[0].revived = 0;
        coop_pool_frame_x();  // first seen dead
        now() += 10000;
        coop_pool_frame_x();
        EXPECT_EQ(rd8(x + 0x3B8), 0u) << "not yet";
        // The wait must be exceeded, not just reached: nothing at 10000 ms, the byte set at 10001
        // ms.
        now() += 1;
        coop_pool_frame_x();
        // The third round runs through the same wait but leaves the byte at 0, and the revival
        // count stays at 2.
        EXPECT_EQ(rd8(x + 0x3B8), revival <= 2 ? 1u : 0u) << revival;
        EXPECT_EQ(coop_pool[0].revivals, revival <= 2 ? revival : 2);
        now() += 1;
    }
}

TEST_F(CoopSpawners, ARevivedCharacterOutOfPlayIsSentOutAgain) {
    const uint32_t sp = spawner(2);
    const uint32_t x = orc();
    // With 0x200000 at +0x110 the character counts as out of play; the summary test below uses
    // 0x1000 for one in play.
    wr32(x + 0x110, 0x200000);
    coop_pool[0] = {sp, x, 0, 0, 0, 1, 1, 0};
    coop_npool = 1;
    LogLines log;
    coop_pool_frame_x();
    ASSERT_EQ(sent_.size(), 1u);
    // x itself is not in the ready queue, so the spawner hands out the character at its front. The
    // record notes which one went, and the log says it was another.
    EXPECT_EQ(coop_pool[0].sent_out, sent_[0]);
    EXPECT_EQ(coop_pool[0].revived, 0);
    EXPECT_NE(log.text().find("(another of its pool)"), std::string::npos) << log.text();
}


// A ladder command as the script gives it, kept for the climber `who`.
class CoopLadders : public CoopSpawners {
protected:
    void SetUp() override {
        CoopSpawners::SetUp();
        // The three commands are faked to record what a replay hands them, so no game body runs.
        // coop_lad_force is copied during the call because it is cleared again afterwards.
        for (uint32_t command : {kStart, kMiddle, kClose}) {
            auto fake = std::make_unique<FakeFn>(command, 0);
            fake->args(1).body([this, command](const FakeCall& c) {
                const uint32_t st = c.arg(0), base = rd32(st + 0x10);
                std::vector<uint32_t> words;
                // The limit of 20 words stops a wrong top from running far through memory; a top
                // below the base gives no words at all.
                for (uint32_t a = base; a < rd32(st) && words.size() < 20; a += 4) words.push_back(rd32(a));
                given_.push_back({command, coop_lad_force, c.ra, static_cast<int32_t>(rd32(st) - base), words});
                g_eax = 0;
            });
            commands_.push_back(std::move(fake));
        }
        // Six ready leaves room for the script's climber and both extras: 5, then 4, then 3
        // remain.
        ladder_ = spawner(6, "OrcMelee", kLadderClass);
        climber_ = orc();
        wrf(climber_ + 0xF8, 10.0f);
        // This record links the climber to its ladder spawner; without it a start command would
        // not open a ladder record.
        coop_pool[0] = {ladder_, climber_, 0, 0, 0, 0, 0, 0};
        coop_npool = 1;
    }
    void keep(uint32_t command, std::vector<uint32_t> args = {}, uint32_t who = 0) {
        const uint32_t st = guest_ram(0x100);
        // The eight header words are filled with distinct values first; words 4 and 0 are then
        // overwritten with the base and top, so this order matters.
        for (uint32_t w = 0; w < 8; w++) wr32(st + 4 * w, 0x5000 + w);
        // The arguments start at +0x80 of a 0x100 block, which leaves room for 32 words.
        const uint32_t base = st + 0x80;
        for (size_t i = 0; i < args.size(); i++) wr32(base + 4 * static_cast<uint32_t>(i), args[i]);
        wr32(st + 0x10, base);
        wr32(st, base + 4 * static_cast<uint32_t>(args.size()));
        keep_state(command, st, who);
    }
    void keep_state(uint32_t command, uint32_t st, uint32_t who = 0) {
        // The ring position is taken before the two lookups are noted, so coop_lad_keep can tell
        // which entries belong to this command.
        const uint32_t first = coop_lkn;
        looked_up(ladder_);
        looked_up(who ? who : climber_);
        coop_lad_keep(command, st, first);
    }
    struct Given {
        uint32_t command, force, ra;
        // Signed, so that a top left below the base would show as a negative span.
        int32_t span;  // top - base of the state it was given
        std::vector<uint32_t> words;
    };
    static constexpr uint32_t kStart = 0x000ADC30, kMiddle = 0x000A9350, kClose = 0x000ADFC0;
    std::vector<std::unique_ptr<FakeFn>> commands_;
    std::vector<Given> given_;
    uint32_t ladder_ = 0, climber_ = 0;
};

// Ladder extras are queued 5 s apart instead of going out at once. They wait both for their own
// time and for the script's climber to finish, and then repeat its commands at the same offsets
// from their own send-out.
TEST_F(CoopLadders, AskedOnceTwoExtrasQueueAndClimbOnlyAfterTheClosingCommand) {
    const uint64_t t0 = now();
    spawn(ladder_);
    ASSERT_EQ(sent_.size(), 1u) << "only the script's own";
    ASSERT_EQ(coop_nlq, 2);
    EXPECT_EQ(coop_lq[0].due, static_cast<uint32_t>(t0 + 5000));
    EXPECT_EQ(coop_lq[1].due, static_cast<uint32_t>(t0 + 10000));
    keep(kStart);
    now() = t0 + 5000;
    coop_pool_frame_x();
    EXPECT_EQ(sent_.size(), 1u) << "due, but the script's climber is still climbing";
    keep(kMiddle, {0x11, 0x22});
    now() = t0 + 6000;
    keep(kClose);
    ASSERT_EQ(coop_nladarg, 1);
    EXPECT_EQ(coop_ladarg[0].count, 3);
    EXPECT_EQ(coop_ladarg[0].done, 1);
    // The closing command marks the record done and lets go of the climber, which frees the queued
    // extras to start.
    EXPECT_EQ(coop_ladarg[0].climber, 0u);
    // Times are kept relative to the record's first command: started at t0, so the middle one is
    // at 5000 and the closing one at 6000.
    EXPECT_EQ(coop_ladarg[0].commands[1].at_ms, 5000u);
    LogLines log;
    coop_pool_frame_x();
    ASSERT_EQ(sent_.size(), 2u);
    const uint32_t extra = sent_[1];
    EXPECT_TRUE(log.has("[COOPMULT] ladder " + hex_word(ladder_) + ": extra " + hex_word(extra))) << log.text();
    EXPECT_TRUE(log.has(", to climb\n"));
    ASSERT_EQ(coop_nladup, 1);
    ASSERT_EQ(given_.size(), 1u) << "the first command at once";
    EXPECT_EQ(given_[0].command, kStart);
    EXPECT_EQ(given_[0].force, extra) << "its lookups find the extra";
    EXPECT_EQ(given_[0].ra, 0x000D19A2u);
    EXPECT_EQ(coop_lad_force, 0u);
    // This is t0 + 10999. The second extra, due at t0 + 10000, goes out now, while the first
    // extra's middle command is still 1 ms away.
    now() = t0 + 6000 + 4999;  // past the second extra's time
    coop_pool_frame_x();
    ASSERT_EQ(sent_.size(), 3u);
    ASSERT_EQ(given_.size(), 2u);
    EXPECT_EQ(given_[1].command, kStart);
    EXPECT_EQ(given_[1].force, sent_[2]);
    now() = t0 + 6000 + 5000;
    coop_pool_frame_x();
    ASSERT_EQ(given_.size(), 3u) << "the first extra's second command at its time";
    EXPECT_EQ(given_[2].command, kMiddle);
    EXPECT_EQ(given_[2].force, extra);
    EXPECT_EQ(given_[2].words, (std::vector<uint32_t>{0x11, 0x22}));
    // The second extra went out at t0 + 10999, so its middle command is due only at t0 + 15999 and
    // the one new call here belongs to the first extra.
    now() = t0 + 6000 + 6000;
    coop_pool_frame_x();
    ASSERT_EQ(given_.size(), 4u);
    EXPECT_EQ(given_[3].command, kClose);
    EXPECT_EQ(given_[3].span, 0);
}

TEST_F(CoopLadders, QueuedExtrasOfAClimbThatNeverClosesAreDroppedThirtySecondsAfterDue) {
    const uint64_t t0 = now();
    spawn(ladder_);
    keep(kStart);
    // The first extra was due at t0 + 5000, so this is 29999 ms late and it stays. One more
    // millisecond drops it, while the second, due 5 s later, moves to the front.
    now() = t0 + 5000 + 29999;
    coop_pool_frame_x();
    EXPECT_EQ(coop_nlq, 2);
    now() += 1;
    coop_pool_frame_x();
    EXPECT_EQ(coop_nlq, 1);
    EXPECT_EQ(coop_lq[0].due, static_cast<uint32_t>(t0 + 10000));
    EXPECT_EQ(sent_.size(), 1u) << "no extra";
}

TEST_F(CoopLadders, AClimberMoreThanThirtyUnitsBelowItsStartGoesBackToItsPoolAndIsForgotten) {
    keep(kStart);
    keep(kClose);
    const uint32_t extra = orc();
    // The values are climber, spawner, send-out time, next command and starting height. A next of
    // 2 means both kept commands were already given, so nothing is replayed here.
    coop_ladup[0] = {extra, ladder_, coop_now(), 2, 10.0f};
    coop_nladup = 1;
    // From a start of 10.0, a height of -20.0 is exactly 30 below and still allowed; -21.0 is 31
    // below and ends the climb.
    wrf(extra + 0xF8, -20.0f);
    coop_pool_frame_x();
    EXPECT_EQ(coop_nladup, 1) << "30 below";
    wrf(extra + 0xF8, -21.0f);
    LogLines log;
    coop_pool_frame_x();
    EXPECT_EQ(coop_nladup, 0);
    EXPECT_EQ(rd8(extra + 0x3B8), 1u);
    EXPECT_TRUE(log.has("[COOPMULT] ladder " + hex_word(ladder_) + ": extra " + hex_word(extra) +
                        " fell to -21.0 (sent at 10.0), back to its pool\n"));
}

TEST_F(CoopLadders, ClimbersAreDroppedWithoutRecordDeadOrFifteenSecondsAfterTheLastCommand) {
    keep(kStart);
    keep(kClose);
    const uint32_t done = orc(), dead = orc("OrcMelee", 0), stray = orc();
    const uint32_t t = coop_now();
    coop_ladup[0] = {done, ladder_, t, 2, 0.0f};
    coop_ladup[1] = {dead, ladder_, t, 2, 0.0f};
    // The third climber names a spawner with no ladder record, so it goes in the first frame. The
    // dead one survives that frame, because death counts only after the first second.
    coop_ladup[2] = {stray, guest_ram(0x400), t, 0, 0.0f};
    coop_nladup = 3;
    coop_pool_frame_x();
    EXPECT_EQ(coop_nladup, 2) << "no record for its spawner";
    now() += 1001;
    coop_pool_frame_x();
    ASSERT_EQ(coop_nladup, 1) << "dead more than a second after its send-out";
    EXPECT_EQ(coop_ladup[0].climber, done);
    // Both commands were kept in the same millisecond, so the last one lies at offset 0 and the 15
    // s run from the send-out: 1001 + 13998 = 14999, then 15000.
    now() += 15000 - 1001 - 1;
    coop_pool_frame_x();
    EXPECT_EQ(coop_nladup, 1);
    now() += 1;
    coop_pool_frame_x();
    EXPECT_EQ(coop_nladup, 0);
}

TEST_F(CoopLadders, ATopBelowTheBaseKeepsNoWordsAndTheReplayRebuildsAStateWithoutArguments) {
    const uint32_t st = guest_ram(0x100);
    wr32(st + 0x10, st + 0x80);
    wr32(st, st + 0x78);  // 8 bytes below
    keep_state(kStart, st);
    const uint32_t big = guest_ram(0x100);
    wr32(big + 0x10, big + 0x80);
    // 68 bytes is 17 words, one over the 16 a kept command can hold. It is then kept with no words
    // rather than cut short; 64 bytes fits exactly.
    wr32(big, big + 0x80 + 68);
    keep_state(kMiddle, big);
    const uint32_t last = guest_ram(0x100);
    wr32(last + 0x10, last + 0x80);
    wr32(last, last + 0x80 + 64);
    keep_state(kClose, last);
    ASSERT_EQ(coop_ladarg[0].count, 3);
    EXPECT_EQ(coop_ladarg[0].commands[0].count, 0);
    EXPECT_EQ(coop_ladarg[0].commands[1].count, 0) << "68 bytes";
    EXPECT_EQ(coop_ladarg[0].commands[2].count, 16) << "64 bytes";
    const uint32_t extra = orc();
    coop_ladup[0] = {extra, ladder_, coop_now(), 0, 0.0f};
    coop_nladup = 1;
    coop_pool_frame_x();
    ASSERT_EQ(given_.size(), 3u);
    // The original top was 8 bytes below the base. The replayed state has them equal, so the
    // command sees no arguments instead of a span of -8.
    EXPECT_EQ(given_[0].span, 0) << "top at the base";
    EXPECT_EQ(given_[1].span, 0);
    EXPECT_EQ(given_[2].span, 64);
}

TEST_F(CoopLadders, OnlyAPooledLadderSpawnersCharacterStartsARecordAndOthersContinueOnlyItsOwn) {
    const uint32_t loose = orc();
    keep(kStart, {}, loose);
    EXPECT_EQ(coop_nladarg, 0) << "in no pool";
    keep(kMiddle);
    EXPECT_EQ(coop_nladarg, 0) << "no record to continue";
    keep(kStart);
    keep(kMiddle, {}, loose);
    EXPECT_EQ(coop_ladarg[0].count, 1) << "another climber's";
    // The 20 s limit includes its last millisecond: a command at 20001 ms is refused, and after
    // stepping back to 20000 ms they are taken again.
    now() += 20001;
    keep(kMiddle);
    EXPECT_EQ(coop_ladarg[0].count, 1) << "more than 20 s after the first";
    now() -= 1;
    // One command is already kept, so nine more would make ten; the record stops at eight.
    for (int i = 0; i < 9; i++) keep(kMiddle);
    EXPECT_EQ(coop_ladarg[0].count, 8);
    // While this is set the command comes from a replay for an extra. Keeping it would mix the
    // extra's commands into the script's own record.
    coop_lad_force = climber_;
    keep(kClose);
    EXPECT_EQ(coop_ladarg[0].done, 0) << "an extra's own command";
}

TEST_F(CoopLadders, TheSpawnLogWatchesTheScriptsClimberAndTheExtrasFromTheirClimbLadder) {
    keep(kStart);
    keep(kClose);
    const uint32_t extra = orc();
    coop_ladup[0] = {extra, ladder_, coop_now(), 0, 10.0f};
    coop_nladup = 1;
    coop_pool_frame_x();
    EXPECT_EQ(coop_lad_watch, 0u) << "only with the spawn log";
    EXPECT_EQ(coop_lad_watch2, 0u);
    set_switch("MK_SPAWNLOG", "1");
    // The record list is emptied so that the next start command opens a new record, now with the
    // log switch on.
    coop_nladarg = 0;
    now() += 700;
    keep(kStart);
    EXPECT_EQ(coop_lad_watch, climber_);
    EXPECT_EQ(coop_lad_watch_t, coop_now());
    now() += 300;
    keep(kMiddle);
    EXPECT_EQ(coop_lad_watch_t, coop_now() - 300) << "its ClimbLadder's time";
    keep(kClose);
    coop_ladup[0] = {extra, ladder_, coop_now(), 0, 10.0f};
    coop_nladup = 1;
    // The new record has offsets 0, 300 and 300, so 50 ms after the send-out only the start
    // command is due, bringing the total from two to three.
    now() += 50;
    coop_pool_frame_x();
    ASSERT_EQ(given_.size(), 3u) << "the first extra's two, the second's ClimbLadder";
    EXPECT_EQ(coop_lad_watch2, extra);
    EXPECT_EQ(coop_lad_watch2_t, coop_now());
    const uint32_t later = orc();
    // Sent out 300 ms ago with the start already given, so the middle and closing commands are
    // both due in one frame. Neither changes the watched extra.
    coop_ladup[0] = {later, ladder_, coop_now() - 300, 1, 10.0f};  // past its ClimbLadder
    coop_nladup = 1;
    coop_pool_frame_x();
    ASSERT_EQ(given_.size(), 5u);
    EXPECT_EQ(coop_lad_watch2, extra) << "only his ClimbLadder notes an extra";
}

TEST_F(CoopLadders, ANewLevelStartsEmptyEvenForASpawnerAtTheSameAddress) {
    spawn(ladder_);
    keep(kStart);
    coop_ladup[0] = {orc(), ladder_, coop_now(), 0, 0.0f};
    coop_nladup = 1;
    // Raising the level number is enough: the next frame empties the queue, records and climbers
    // before any of them is used, although the spawner address still matches.
    coop_level_n++;
    coop_pool_frame_x();
    EXPECT_EQ(coop_nlq, 0);
    EXPECT_EQ(coop_nladarg, 0);
    EXPECT_EQ(coop_nladup, 0);
}

// A spawn command's body for the spawn log: one object looked up.
uint32_t g_looked_up;
// A plain function cannot capture, so the object it looks up comes in through g_looked_up. The
// 0x42 it leaves in eax must come back through coop_spawnlog unchanged.
void one_lookup_body() {
    coop_lk[coop_lkn++ & 63] = {0x000B4690, g_looked_up, 0};
    g_eax = 0x42;
}

TEST_F(CoopSpawners, TheSpawnLogReportsEachCallUpTo400ABucketAndCountsThemEveryTenSeconds) {
    set_switch("MK_SPAWNLOG", "1");
    const uint32_t sp = spawner(1);
    self_object_ = sp;
    g_looked_up = sp;
    {
        LogLines log;
        EXPECT_EQ(coop_spawnlog("SpawnAnObject", one_lookup_body), 0x42u);
        EXPECT_TRUE(log.has("[SPAWN] level 0 @SpawnAnObject by " + hex_word(sp) + " vt 00174B60 '' ctx ")) << log.text();
        EXPECT_TRUE(log.has(" -> 00000042 (lookups 1)\n"));
        EXPECT_TRUE(log.has("[SPAWN]   looked up " + hex_word(sp) + " vt 00174B60 '"));
    }
    {
        LogLines log;
        for (int i = 0; i < 400; i++) coop_spawnlog("SpawnAnObject", one_lookup_body);
        // ('S' + 't') & 7 is another bucket than ('S' + 'a') & 7.
        coop_spawnlog("SetInstancedCharactersEnabled", one_lookup_body);
        // One line was already logged in the block above, so only 399 of these 400 calls still
        // fit. The other command falls in a separate bucket and is not held back.
        EXPECT_EQ(count_of(log.text(), "[SPAWN] level 0 @SpawnAnObject"), 399u) << "400 a bucket";
        EXPECT_EQ(count_of(log.text(), "[SPAWN] level 0 @SetInstancedCharactersEnabled"), 1u);
    }
    const uint32_t enemy = orc();
    coop_chars[0] = enemy;
    coop_nchars = 1;
    now() += 10000;
    LogLines log;
    coop_spawnlog("SpawnAnObject", one_lookup_body);
    now() += 10000;
    coop_spawnlog("GetNumSpawnedAlive", one_lookup_body);
    // The call that triggers the summary is counted in it: 1 + 400 + 1 = 402, including the calls
    // whose own lines were held back. The next summary starts from zero but keeps listing the
    // names seen before.
    EXPECT_TRUE(log.has("[SPAWNSUM] calls in 10 s: SpawnAnObject 402 SetInstancedCharactersEnabled 1\n"));
    EXPECT_TRUE(log.has("[SPAWNSUM]   alive " + hex_word(enemy) + " 'OrcMelee' hp 100 state 0 at 0.0 0.0 0.0\n"));
    EXPECT_TRUE(log.has("[SPAWNSUM]   1 enemies alive in play\n"));
    EXPECT_TRUE(log.has("[SPAWNSUM] calls in 10 s: SpawnAnObject 0 SetInstancedCharactersEnabled 0 GetNumSpawnedAlive 1\n"));
}

TEST_F(CoopSpawners, ThePoolSummaryListsUpToFourOfEachKindOfRevivedRecordEveryFiveSeconds) {
    set_switch("MK_SPAWNLOG", "1");
    const uint32_t sp = spawner(0);
    for (int i = 0; i < 6; i++) {
        const uint32_t x = orc();
        wr32(x + 0x110, 0x1000);
        // Five of the six carry a sent-out character, so both lists have more than four to show.
        // The sixth value is the revival count: 6 x 1 plus the dead one's 2 gives the 8 in the
        // summary.
        coop_pool[i] = {sp, x, 0, i < 5 ? x : 0u, 0, 1, 0, 1};
    }
    const uint32_t dead = orc("OrcMelee", 0);
    // The | 1 keeps the time from ever being 0, which the other records use for not yet seen dead.
    // Seen at 50001 and reported at 55000, it reads as dead for 4999 ms.
    coop_pool[6] = {sp, dead, static_cast<uint32_t>(now()) | 1, 0, 0, 2, 0, 0};  // first seen dead at 50001
    coop_npool = 7;
    coop_pool_frame_x();  // the summaries' clocks start
    now() += 4999;
    {
        LogLines log;
        coop_pool_frame_x();
        EXPECT_FALSE(log.has("pooled:"));
    }
    now() += 1;
    LogLines log;
    coop_pool_frame_x();
    EXPECT_TRUE(log.has("[COOPMULT] 7 pooled: 6 with health, 1 without, 6 in play; 8 revivals (x3)\n")) << log.text();
    EXPECT_TRUE(log.has("[COOPMULT]   revived ones: 6 back in play with health, 0 waiting in a pool, 1 dead again\n"));
    EXPECT_EQ(count_of(log.text(), "[COOPMULT]     8"), 4u) << "revived, four of six";
    EXPECT_EQ(count_of(log.text(), "[COOPMULT]     sent out "), 4u);
    EXPECT_TRUE(log.has("[COOPMULT]   dead " + hex_word(dead) + " hp 0 +3B8 0 +110 00000000 state 0, dead for 4999 ms, revived 2\n")) << log.text();
}

TEST_F(CoopSpawners, TheExtrasSummaryEveryThreeSecondsListsThoseOutThirtySecondsAtMost) {
    set_switch("MK_SPAWNLOG", "1");
    // Four ready gives the script's own and two extras, leaving one. sent_[1] below is the first
    // extra, since sent_[0] is the script's.
    const uint32_t sp = spawner(4);
    spawn(sp);
    ASSERT_EQ(coop_nxtr, 2) << "the extras noted";
    // The steps add up to 0, 2999, 3000, 30000 and 33000 ms after the spawn. An extra is still
    // listed at exactly 30 s and gone at the next summary.
    struct Step {
        uint32_t after;
        const char* want;  // null: no extra listed
    } steps[] = {{0, nullptr}, {2999, nullptr}, {1, " 3 s out: hp 100 state 0 +110 "}, {27000, " 30 s out:"}, {3000, nullptr}};
    for (const Step& k : steps) {
        now() += k.after;
        LogLines log;
        coop_pool_frame_x();
        if (k.want) {
            EXPECT_TRUE(log.has("[COOPMULT] extra " + hex_word(sent_[1]) + " 'OrcMelee'" + k.want)) << log.text();
        } else {
            EXPECT_FALSE(log.has("[COOPMULT] extra ")) << log.text();
        }
    }
}

TEST_F(CoopSpawners, TheScreenWatchLogsEachChangeAndTheElevenScreensEveryThreeSeconds) {
    set_switch("MK_SCRWATCH", "1");
    // Each screen member gets its own vtable value, so the log shows which one is meant: play is
    // member 7 and prints as 00173007.
    for (uint32_t k = 0; k < 11; k++) wr32(fixes::kGameApp + fixes::kScreenMembers[k], 0x173000 + k);
    const uint32_t play = fixes::kGameApp + fixes::kScreenMembers[7];
    wr32(fixes::kGameApp, 6);
    wr32(fixes::kScreenObject, play);
    {
        LogLines log;
        coop_pool_frame_x();
        EXPECT_TRUE(log.has("[SCRWATCH] screen 0 -> 6: object 00000000 -> " + hex_word(play) + " vt 00173007\n"))
            << log.text();
        EXPECT_TRUE(log.has("[SCRWATCH] screens: 00173000 00173001 00173002 00173003 00173004 00173005 00173006 "
                            "00173007 00173008 00173009 0017300A\n"));
    }
    LogLines log;
    // Nothing changed since the last frame, so this one logs no line; the switch to 9 is logged in
    // its own frame without waiting for the 3 s list.
    coop_pool_frame_x();
    now() += 2999;
    coop_pool_frame_x();
    wr32(fixes::kGameApp, 9);
    coop_pool_frame_x();
    now() += 1;
    coop_pool_frame_x();
    EXPECT_EQ(count_of(log.text(), "[SCRWATCH] screen "), 1u) << log.text();
    EXPECT_TRUE(log.has("[SCRWATCH] screen 6 -> 9: object "));
    EXPECT_EQ(count_of(log.text(), "[SCRWATCH] screens:"), 1u) << "3 s after the first";
}

TEST_F(CoopSpawners, ThePoolTraceLogsTheTakersOnceALevelAtTheStartOfPlay) {
    set_switch("MK_POOLTRACE", "1");
    pool_overrides_reset_for_tests();
    // The amount left is read from here in bytes: 3 * 1024 gives the 3 KB in the log line.
    wr32(0x006B1CE4, 3 * 1024);
    {
        LogLines log;
        coop_pool_frame_x();
        EXPECT_FALSE(log.has("[POOLTRACE]")) << "before the take-over";
    }
    LogLines log;
    // A nonzero value marks the take-over as done. The two frames after it share one level and
    // give one line; raising the level number gives the second.
    coop_p2_t0 = 1;
    coop_pool_frame_x();
    coop_pool_frame_x();
    coop_level_n++;
    coop_pool_frame_x();
    EXPECT_EQ(count_of(log.text(), "[POOLTRACE] pool 3 KB left"), 2u) << "once a level";
    pool_overrides_reset_for_tests();
}

// The ladder and spawn-log commands through the game's own bodies over a
// planted script state, the argument lookup faked as the co-op combat
// gives it (every lookup in the ring).
class CoopSpawnCommands : public HeroHookTestOn<CommandBench> {
protected:
    void SetUp() override {
        HeroHookTestOn<CommandBench>::SetUp();
        coop_reset_for_tests();
        set_switch("MK_COOP", "clone");
        ladder_ = guest_ram(0x400);
        wr32(ladder_, kLadderClass);
        climber_ = guest_ram(0x800);
        wr32(climber_, 0x001741C0);  // a character without a brain: the bodies stop after their lookups
        named_ = {{"ladder", ladder_}, {"climber", climber_}};
        // The pool record is how the ladder is found: the commands below name only the climber.
        coop_pool[0] = {ladder_, climber_, 0, 0, 0, 0, 0, 0};
        coop_npool = 1;
        lookup_ = std::make_unique<FakeFn>(0x000B4690, 0);
        lookup_->args(1).body([this](const FakeCall& c) {
            const auto it = named_.find(guest_text(c.arg(0)));
            uint32_t o = it == named_.end() ? 0 : it->second;
            // Only an object of the character class is swapped for the extra, so a ladder named in
            // the same command would still be found as itself.
            if (coop_lad_force && o && rd32(o) == 0x001741C0) o = coop_lad_force;  // an extra climber's command
            // A name that is not found is noted as well, with object 0, so the lookup count
            // matches the number of calls.
            coop_lk[coop_lkn & 63] = {c.ra, o, 0};
            coop_lkn++;
            g_eax = o;
        });
    }
    void TearDown() override {
        // The fake is taken away first, while the bench it was installed over still stands.
        lookup_.reset();
        coop_reset_for_tests();
        HeroHookTestOn<CommandBench>::TearDown();
    }
    std::map<std::string, uint32_t> named_;
    std::unique_ptr<FakeFn> lookup_;
    uint32_t ladder_ = 0, climber_ = 0;
};

TEST_F(CoopSpawnCommands, TheLadderCommandsKeepWhatTheGameBodiesLookedUp) {
    EXPECT_EQ(call(0x000ADC30, {str("climber"), num(1), num(2), num(3), num(4), num(5), num(6), num(7)}).eax, 0u);
    ASSERT_EQ(coop_nladarg, 1);
    EXPECT_EQ(coop_ladarg[0].spawner, ladder_);
    EXPECT_EQ(coop_ladarg[0].climber, climber_);
    EXPECT_EQ(coop_ladarg[0].commands[0].command, 0x000ADC30u);
    // This reaches the 16-word limit exactly; a ninth value would leave the record with no words.
    EXPECT_EQ(coop_ladarg[0].commands[0].count, 16) << "eight values of two words";
    // Word 4 of the kept header is the state's base pointer at +0x10.
    EXPECT_EQ(coop_ladarg[0].commands[0].head[4], rd32(state_ + 0x10));
    call(0x000AA3F0, {str("climber"), num(1)});
    call(0x000ADFC0, {str("climber")});
    ASSERT_EQ(coop_ladarg[0].count, 3);
    EXPECT_EQ(coop_ladarg[0].commands[1].command, 0x000AA3F0u);
    EXPECT_EQ(coop_ladarg[0].commands[1].count, 4);
    EXPECT_EQ(coop_ladarg[0].done, 1);
}

TEST_F(CoopSpawnCommands, TheSpawnLogOnlyCommandsRunTheirBodiesAndReportWithTheSwitch) {
    set_self(ladder_);
    FakeFn alive(0x00093420, 0);
    alive.returns_eax(2);
    {
        LogLines log;
        EXPECT_EQ(call(0x000A65B0, {str("ladder")}).pushed.at(0).number(), 2.0f);
        EXPECT_FALSE(log.has("[SPAWN]"));
    }
    set_switch("MK_SPAWNLOG", "1");
    LogLines log;
    const Call c = call(0x000A65B0, {str("ladder")});
    // The eax of 1 goes with the one pushed value, while the count of 2 itself is what gets
    // pushed. The log line shows the eax.
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(c.pushed.at(0).number(), 2.0f);
    EXPECT_TRUE(log.has("[SPAWN] level 0 @GetNumSpawnedAlive by " + hex_word(ladder_) + " vt 00174A90 '' ctx " +
                        hex_word(state_) + " -> 00000001 (lookups 1)\n"))
        << log.text();
    EXPECT_TRUE(log.has("[SPAWN]   looked up " + hex_word(ladder_) + " vt 00174A90 '"));
}

TEST_F(CoopSpawnCommands, AnExtraClimberIsGivenTheKeptCommandThroughTheGamesBodyFromTheRebuiltState) {
    call(0x000ADC30, {str("climber"), num(1), num(2), num(3), num(4), num(5), num(6), num(7)});
    ASSERT_EQ(coop_ladarg[0].count, 1);
    coop_ladarg[0].done = 1, coop_ladarg[0].climber = 0;  // as its closing command leaves it
    const uint32_t extra = guest_ram(0x800);
    wr32(extra, 0x001741C0);
    coop_ladup[0] = {extra, ladder_, static_cast<uint32_t>(now()), 0, 0.0f};
    coop_nladup = 1;
    // Taken before the frame so that the one entry added by the replay can be found in the ring
    // afterwards.
    const uint32_t looked_up = coop_lkn;
    coop_pool_frame_x();
    ASSERT_EQ(coop_lkn, looked_up + 1) << "the rebuilt state passed the body's checks";
    EXPECT_EQ(coop_lk[looked_up & 63].object, extra) << "its lookup found the extra";
    EXPECT_EQ(coop_ladup[0].next, 1);
    EXPECT_EQ(coop_ladarg[0].count, 1) << "an extra's command is not kept";
    EXPECT_EQ(coop_lad_force, 0u);
}

}  // namespace VAVODO_TEST_FILE
