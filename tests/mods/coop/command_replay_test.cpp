// The script-command replay: a command on player 1's character runs once
// more for each extra player's twin, the late "Activate", the list switch,
// the stack check, the experience commands in the extra player's context and
// the cutscene commands as player 1's.
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "coop_test.h"
#include "mods/coop/coop_context.h"
#include "mods/coop/coop_copies.h"
#include "mods/coop/coop_replay.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kCommand = 0x000A0F30;     // the command's own address
constexpr uint32_t kInterpreterRa = 0x0009F777;  // where the interpreter's call returns
constexpr uint32_t kRecord = 0x004AB598;      // hero 0's progress record
constexpr uint32_t kLevelExperience = 0x90;

// What the test body does each run (the command's own work).
std::function<void()> g_body_work;
// A command body: its work, then the command's return (cdecl, eax 0).
void test_body() {
    if (g_body_work) g_body_work();
    g_eax = 0;
    vavodo_ret();
}
// A body that leaves one word more on the stack than it found.
void unbalanced_body() {
    const uint32_t ra = vavodo_pop32();
    vavodo_push32(0x1234);
    vavodo_push32(ra);
    test_body();
}

class CommandReplay : public CoopTest {
protected:
    void SetUp() override {
        CoopTest::SetUp();
        g_body_work = nullptr;
        p1_ = plant_character(0, 0, 1);
        enemy_ = plant_character(5, 0, 3);
        twins_[0] = plant_character(1, 0, 1);
        twins_[1] = plant_character(2, 0, 1);
        coop_first_char = p1_;
        wr32(kPlayer, p1_);
        objects_["hero"] = p1_;
        objects_["orc"] = enemy_;
        // The argument lookup as the co-op combat gives it: player 1's
        // character is the twin while a replay runs, and is noted as the
        // command's target otherwise; every lookup goes into the ring.
        lookup_ = std::make_unique<FakeFn>(0x000B4690, 0);
        lookup_->args(1).body([this](const FakeCall& c) {
            uint32_t o = 0;
            for (const auto& [name, object] : objects_)
                if (texts_.count(c.arg(0)) && texts_[c.arg(0)] == name) o = object;
            if (coop_oc_fi >= 0 && o != 0 && coop_oc[coop_oc_fi].original == o) {
                o = coop_oc[coop_oc_fi].copy;
            } else if (coop_replaying && o == coop_first_char) {
                o = coop_twin;
            } else if (o == coop_first_char) {
                coop_resolved = coop_resolved_p1 = 1;
            }
            coop_lk[coop_lkn % 64] = {c.ra, o, 0};
            coop_lkn++;
            g_eax = o;
        });
        body_looks_up("hero");
        state_ = plant_state();
    }
    void TearDown() override {
        g_body_work = nullptr;
        lookup_.reset();
        CoopTest::TearDown();
    }

    // A guest text for a name.
    uint32_t text(const std::string& name) {
        const uint32_t t = guest_ram(64);
        for (size_t i = 0; i < name.size(); i++) wr8(t + static_cast<uint32_t>(i), static_cast<uint8_t>(name[i]));
        wr8(t + static_cast<uint32_t>(name.size()), 0);
        texts_[t] = name;
        return t;
    }
    // The body looks `name` up and notes the object it got and the live slot.
    void body_looks_up(const std::string& name) {
        const uint32_t t = text(name);
        g_body_work = [this, t] {
            vavodo_call_cdecl(sub_000B4690, kCommand + 1, {t});
            targets_.push_back(g_eax);
            slots_.push_back(coop_slot_cur);
        };
    }
    // A script state with two arguments: a text and an object value.
    uint32_t plant_state() {
        const uint32_t s = guest_ram(0x40);
        const uint32_t values = guest_ram(0x40);
        wr32(values, 3);
        wr32(values + 4, text("hero"));
        wr32(values + 8, 7);
        wr32(values + 12, p1_);
        wr32(s + 0x10, values);
        wr32(s, values + 16);
        return s;
    }
    // Slots 0 and 1 before the take-over: their twins, no character yet.
    void twins_before_take_over() {
        for (int slot = 0; slot < 2; slot++) {
            coop_slot_set(slot);
            coop_twin = twins_[slot];
            coop_p2 = 0;
        }
        coop_slot_set(0);
    }
    // Calls `run` as the interpreter calls a command: the state pushed, its
    // return address below it; the state popped after.
    void as_interpreter(const std::function<void()>& run) {
        const uint32_t before = g_esp;
        vavodo_push32(state_);
        vavodo_push32(kInterpreterRa);
        run();
        EXPECT_EQ(g_esp, before - 4);
        g_esp = before;
    }
    void replay(const char* name, void (*body)() = test_body) {
        as_interpreter([&] { coop_replay(kCommand, name, body); });
    }

    std::unique_ptr<FakeFn> lookup_;
    std::map<uint32_t, std::string> texts_;
    std::map<std::string, uint32_t> objects_;
    std::vector<uint32_t> targets_;
    std::vector<int> slots_;
    uint32_t p1_ = 0, enemy_ = 0, twins_[2] = {}, state_ = 0;
};

TEST_F(CommandReplay, MachineOnPlayerOneRunsForEachTwinBeforeTheTakeOver) {
    set_coop_mode(3);
    set_players(3);
    twins_before_take_over();
    LogLines log;
    replay("SetAnimMachine");
    EXPECT_EQ(targets_, (std::vector<uint32_t>{p1_, twins_[0], twins_[1]}));
    EXPECT_EQ(slots_, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(coop_slot_cur, 0);
    EXPECT_EQ(coop_replaying, 0);
    EXPECT_TRUE(log.has("[COOP2] script @SetAnimMachine replayed for the twin (returned 00000000; esp balanced)\n"));
}

TEST_F(CommandReplay, CommandOnAnEnemyOrOutsideCloneModeIsNotReplayed) {
    set_coop_mode(3);
    set_players(3);
    twins_before_take_over();
    body_looks_up("orc");
    replay("SetAnimMachine");
    EXPECT_EQ(targets_, std::vector<uint32_t>{enemy_});
    body_looks_up("hero");
    set_coop_mode(2);
    targets_.clear();
    replay("SetAnimMachine");
    EXPECT_EQ(targets_, std::vector<uint32_t>{p1_});
}

TEST_F(CommandReplay, AfterTheTakeOverOnlyTheLateActivateReplays) {
    set_coop_mode(3);
    set_players(2);
    take_by_hand(0, twins_[0]);
    replay("SetAnimMachine");
    EXPECT_EQ(targets_, std::vector<uint32_t>{p1_});
    targets_.clear();
    replay("Activate");
    EXPECT_EQ(targets_, (std::vector<uint32_t>{p1_, twins_[0]}));
    set_switch("MK_COOP_NOLATEACTIVATE", "1");
    targets_.clear();
    replay("Activate");
    EXPECT_EQ(targets_, std::vector<uint32_t>{p1_});
}

TEST_F(CommandReplay, ReplayListMatchesWholeNamesOnly) {
    set_coop_mode(3);
    set_players(2);
    twins_before_take_over();
    set_switch("MK_COOP_REPLAY", "Trigger,SetAlpha");
    struct Case {
        const char* name;
        size_t runs;
    } cases[] = {{"SetAlpha", 2}, {"Trigger", 2}, {"SetAlphaMore", 1}, {"SetAlph", 1}, {"SetAnimMachine", 1}};
    for (const Case& c : cases) {
        targets_.clear();
        replay(c.name);
        EXPECT_EQ(targets_.size(), c.runs) << c.name;
    }
}

TEST_F(CommandReplay, UnbalancedReplayIsLoggedAndTheStackPutBack) {
    set_coop_mode(3);
    set_players(2);
    twins_before_take_over();
    g_ecx = 0x0C0C;
    g_edx = 0x0D0D;
    const uint32_t before = g_esp;
    vavodo_push32(state_);
    vavodo_push32(kInterpreterRa);
    const uint32_t at_call = g_esp;
    LogLines log;
    // Player 1's own run is the interpreter's; the replay must not change
    // what the interpreter sees after it.
    coop_replay(kCommand, "SetAnimMachine", test_body);
    const uint32_t after_first = g_esp;
    EXPECT_EQ(after_first, at_call + 4);
    g_esp = at_call;
    targets_.clear();
    coop_replay(kCommand, "SetAlpha", unbalanced_body);
    EXPECT_TRUE(log.has("replayed for the twin (returned 00000000; esp NOT balanced)"));
    EXPECT_EQ(targets_.size(), 2u);
    g_esp = before;
}

TEST_F(CommandReplay, ReplayPushesTheStateAndTheCommandAddress) {
    set_coop_mode(3);
    set_players(2);
    twins_before_take_over();
    std::vector<uint32_t> ras, states;
    const uint32_t t = text("hero");
    g_body_work = [&, t] {
        ras.push_back(rd32(g_esp));
        states.push_back(rd32(g_esp + 4));
        vavodo_call_cdecl(sub_000B4690, kCommand + 1, {t});
    };
    replay("SetBrainMachine");
    EXPECT_EQ(ras, (std::vector<uint32_t>{kInterpreterRa, kCommand}));
    EXPECT_EQ(states, (std::vector<uint32_t>{state_, state_}));
}

TEST_F(CommandReplay, AttachToBoneReplaysOnlyWithTheTwinsWeaponCopy) {
    set_coop_mode(3);
    set_players(2);
    twins_before_take_over();
    const uint32_t sword = plant_character(0, 0, 3);
    const uint32_t t = text("hero");
    std::vector<uint32_t> new_weapon;
    g_body_work = [&, t] {
        vavodo_call_cdecl(sub_000B4690, kCommand + 1, {t});
        if (!coop_replaying) coop_attach_child_seen = static_cast<int>(sword);
        new_weapon.push_back(static_cast<uint32_t>(coop_new_weapon_now));
    };
    // No level loaded: no copy is built, so the command is not replayed.
    replay("AttachToBone");
    EXPECT_EQ(new_weapon.size(), 1u);
    EXPECT_EQ(coop_attach_child_seen, 0);
    EXPECT_EQ(coop_in_attach, 0);
}

TEST_F(CommandReplay, ExtraPlayersSwingGetsPlayerOnesWeaponNameAndTheArgumentBack) {
    set_coop_mode(3);
    set_players(2);
    take_by_hand(0, twins_[0]);
    const uint32_t blade = text("blade");
    // Player 1's swing names his weapon: kept once the lookup named him.
    wr32(rd32(state_ + 0x10) + 8, 3);
    wr32(rd32(state_ + 0x10) + 12, blade);
    replay("WeaponCollisionOn");
    EXPECT_EQ(coop_p2_wpnarg_p1, blade);
    // The extra player's swing names no weapon: player 1's name during the
    // body, the old value after it.
    wr32(rd32(state_ + 0x10) + 8, 7);
    wr32(rd32(state_ + 0x10) + 12, 0x4444);
    uint32_t seen_type = 0, seen_value = 0;
    g_body_work = [&] {
        seen_type = rd32(rd32(state_ + 0x10) + 8);
        seen_value = rd32(rd32(state_ + 0x10) + 12);
    };
    coop_twin_ev = 1;
    LogLines log;
    replay("WeaponCollisionOn");
    coop_twin_ev = 0;
    EXPECT_EQ(seen_type, 3u);
    EXPECT_EQ(seen_value, blade);
    EXPECT_EQ(rd32(rd32(state_ + 0x10) + 8), 7u);
    EXPECT_EQ(rd32(rd32(state_ + 0x10) + 12), 0x4444u);
    EXPECT_TRUE(log.has("[COOPWEAPON] player 2's swing named no weapon (kind 7): player 1's weapon name put in\n"));
}

TEST_F(CommandReplay, GiveExperienceAddsToBothPlayersRecords) {
    set_coop_mode(3);
    set_players(2);
    take_by_hand(0, twins_[0]);
    coop_rec_addr = kRecord;
    wrf(kRecord + kLevelExperience, 100.0f);
    float his = 10.0f;
    std::memcpy(coop_s2 + kCoopRecordAt + kLevelExperience, &his, 4);
    std::vector<int> depth;
    g_body_work = [&] {
        wrf(coop_rec_addr + kLevelExperience, rdf(coop_rec_addr + kLevelExperience) + 25.0f);
        depth.push_back(coop_depth & 1);
    };
    g_ecx = 0x0C0C;
    LogLines log;
    as_interpreter([] { coop_exp_cmd(0x000A88E0, "GiveExperience", test_body); });
    EXPECT_EQ(depth, (std::vector<int>{0, 1}));
    EXPECT_EQ(rdf(kRecord + kLevelExperience), 125.0f);
    std::memcpy(&his, coop_s2 + kCoopRecordAt + kLevelExperience, 4);
    EXPECT_EQ(his, 35.0f);
    EXPECT_EQ(coop_depth, 0);
    EXPECT_EQ(g_ecx, 0x0C0Cu);
    EXPECT_TRUE(log.has("[COOPEXP] @GiveExperience again for player 2: his level experience 10 -> 35; esp balanced\n"));
    // The award commands only run once.
    depth.clear();
    as_interpreter([] { coop_exp_cmd(0x000ACA40, "AwardSpecialPoints", test_body, 0); });
    EXPECT_EQ(depth, std::vector<int>{0});
}

TEST_F(CommandReplay, CutsceneInPlayerTwosContextRunsAsPlayerOnes) {
    set_coop_mode(3);
    set_players(2);
    take_by_hand(0, twins_[0]);
    ASSERT_EQ(mk_coop_enter_ctx(), 1);
    ASSERT_EQ(rd32(kPlayer), twins_[0]);
    uint32_t player_in_body = 0;
    g_body_work = [&] { player_in_body = rd32(kPlayer); };
    LogLines log;
    as_interpreter([] { coop_scene("CinematicPlay", test_body); });
    EXPECT_EQ(player_in_body, p1_);
    EXPECT_EQ(coop_ctx_out, 1);
    mk_coop_leave();
    EXPECT_EQ(rd32(kPlayer), p1_);
    EXPECT_EQ(coop_ctx_out, 0);
    EXPECT_EQ(coop_depth, 0);
    EXPECT_TRUE(log.has("[COOPSCENE] @CinematicPlay in player 2's context: the cutscene runs as player 1's\n"));
    // Outside a context: just the body.
    player_in_body = 0;
    as_interpreter([] { coop_scene("LetterBox", test_body); });
    EXPECT_EQ(player_in_body, p1_);
    EXPECT_EQ(coop_ctx_out, 0);
}

TEST_F(CommandReplay, RenderOffsetSkippedOnlyForAnotherHerosModelInHisContext) {
    set_coop_mode(3);
    set_players(2);
    take_by_hand(0, twins_[0]);
    wr32(p1_ + 0x3F8, 0x80001000);
    wr32(twins_[0] + 0x3F8, 0x80002000);
    mk_coop_p2_char_now = "ithvane";
    wr32(kPlayer, twins_[0]);
    EXPECT_EQ(coop_p2_skip_offset(), 1);
    wr32(kPlayer, p1_);
    EXPECT_EQ(coop_p2_skip_offset(), 0);
    wr32(kPlayer, twins_[0]);
    mk_coop_p2_char_now = "other";
    EXPECT_EQ(coop_p2_skip_offset(), 0);
    mk_coop_p2_char_now = "ithvane";
    wr32(twins_[0] + 0x3F8, 0x80001000);
    EXPECT_EQ(coop_p2_skip_offset(), 0);
    wr32(twins_[0] + 0x3F8, 0x80002000);
    for (const char* name : {"MK_COOP_NOP2OFFSET", "MK_COOP_NOP2SLOTPICK", "MK_COOP_NOP2DRAW"}) {
        set_switch(name, "1");
        EXPECT_EQ(coop_p2_skip_offset(), 0) << name;
        set_switch(name, nullptr);
    }
    // Skipped: eax 0 and the return address popped, the body not run.
    const uint32_t before = g_esp;
    vavodo_push32(state_);
    vavodo_push32(kInterpreterRa);
    g_eax = 7;
    sub_000B2320();
    EXPECT_EQ(g_eax, 0u);
    EXPECT_EQ(g_esp, before - 4);
    g_esp = before;
    mk_coop_p2_char_now = nullptr;
}

TEST_F(CommandReplay, WeaponEffectAfterHisPropHitRunsInHisContext) {
    set_coop_mode(3);
    set_players(2);
    take_by_hand(0, twins_[0]);
    coop_prop_hit_by = twins_[0];
    std::vector<uint32_t> player;
    std::vector<int> twin_event;
    g_body_work = [&] {
        player.push_back(rd32(kPlayer));
        twin_event.push_back(coop_twin_ev);
    };
    // 1499 ms after his hit: on him; 1500 ms: an old hit, player 1's.
    struct Case {
        uint32_t age;
        bool his;
    } cases[] = {{1499, true}, {1500, false}};
    for (const Case& c : cases) {
        player.clear();
        twin_event.clear();
        coop_prop_hit_t = static_cast<uint32_t>(now()) - c.age;
        LogLines log;
        as_interpreter([] { coop_player_pfx(test_body); });
        EXPECT_EQ(player, std::vector<uint32_t>{c.his ? twins_[0] : p1_}) << c.age;
        EXPECT_EQ(twin_event, std::vector<int>{c.his ? 1 : 0}) << c.age;
        EXPECT_EQ(log.has("[COOPPFX] a weapon effect 1499 ms after player 2's hit on a prop: on him\n"), c.his);
        EXPECT_EQ(rd32(kPlayer), p1_);
        EXPECT_EQ(coop_depth | coop_twin_ev, 0);
        EXPECT_EQ(coop_slot_cur, 0);
    }
    // A hit by player 1: nothing entered.
    coop_prop_hit_by = p1_;
    coop_prop_hit_t = static_cast<uint32_t>(now()) - 10;
    player.clear();
    as_interpreter([] { coop_player_pfx(test_body); });
    EXPECT_EQ(player, std::vector<uint32_t>{p1_});
}

// A weapon effect after player 3's hit on a prop runs in his slot (and his
// context); MK_COOP_NOPXPROP leaves the live slot for it.
TEST_F(CommandReplay, WeaponEffectAfterPlayer3sPropHitRunsInHisSlotUnlessSwitchedOff) {
    set_coop_mode(3);
    set_players(3);
    take_by_hand(0, twins_[0]);
    take_by_hand(1, twins_[1]);
    coop_prop_hit_by = twins_[1];
    std::vector<int> slot;
    std::vector<uint32_t> player;
    g_body_work = [&] {
        slot.push_back(coop_slot_cur);
        player.push_back(rd32(kPlayer));
    };
    for (const char* off : {static_cast<const char*>(nullptr), "1"}) {
        SCOPED_TRACE(off ? "MK_COOP_NOPXPROP" : "default");
        set_switch("MK_COOP_NOPXPROP", off);
        slot.clear();
        player.clear();
        coop_prop_hit_t = static_cast<uint32_t>(now()) - 10;
        as_interpreter([] { coop_player_pfx(test_body); });
        EXPECT_EQ(slot, std::vector<int>{off ? 0 : 1});
        EXPECT_EQ(player, std::vector<uint32_t>{off ? p1_ : twins_[1]});
        EXPECT_EQ(coop_slot_cur, 0);
        EXPECT_EQ(rd32(kPlayer), p1_);
    }
}

TEST_F(CommandReplay, ExperienceAddLogsTheRecordItChanged) {
    set_switch("MK_COOP_EXPADDLOG", "1");
    FakeFn level(0x0009D650, 0);
    level.body([](const FakeCall& c) { g_eax = rd32(c.ecx + 0x78); });
    coop_rec_addr = kRecord;
    wrf(kRecord + kLevelExperience, 40.0f);
    LogLines log;
    const float amount = 5.0f;
    uint32_t bits;
    std::memcpy(&bits, &amount, 4);
    GuestCall(0x0009DD90).ecx(kRecord).args({bits}).pops(4).result(Result::Eax).run();
    EXPECT_TRUE(log.has("[EXPADD] record 004AB598 (the current hero's) +90 40 -> 45 (arg 40A00000 = 1084227584 / "
                        "5.00) screen 0 depth 0 |"));
    // Another record is not the current hero's.
    coop_rec_addr = kRecord + 840;
    LogLines other;
    GuestCall(0x0009DD90).ecx(kRecord).args({bits}).pops(4).result(Result::Eax).run();
    EXPECT_TRUE(other.has("[EXPADD] record 004AB598 +90 45 -> 50 "));
}

// The game's own SetAnimMachine as the interpreter calls it: the argument
// queries read the planted state, the lookup resolves as the co-op combat's
// does, the machine message is recorded.
TEST_F(CommandReplay, RealSetAnimMachineQueuesForPlayerOneAndEachTwin) {
    set_coop_mode(3);
    set_players(3);
    twins_before_take_over();
    const uint32_t machine = plant_character(9, 9, 3);
    objects_["walk"] = machine;
    const uint32_t values = guest_ram(0x40);
    wr32(values, 3);
    wr32(values + 4, text("hero"));
    wr32(values + 8, 3);
    wr32(values + 12, text("walk"));
    wr32(values + 16, 2);
    wr32(values + 20, 4);
    wr32(state_ + 0x10, values);
    wr32(state_, values + 24);
    FakeFn count(0x000B4520, 0), type(0x000B4590, 0), text_of(0x0009F2E0, 0), number(0x0009F2A0, 0);
    count.args(2).returns_eax(1);
    type.args(3).returns_eax(1);
    text_of.args(2).body([](const FakeCall& c) { g_eax = rd32(rd32(c.arg(0) + 0x10) + 8 * (c.arg(1) - 1) + 4); });
    number.args(2).body([](const FakeCall& c) {
        vavodo_fpush(static_cast<double>(rd32(rd32(c.arg(0) + 0x10) + 8 * (c.arg(1) - 1) + 4)));
    });
    FakeFn queue(0x000C71F0, 12);
    queue.args(3);
    const uint32_t r = GuestCall(0x000A0F30).args({state_}).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(r, 0u);
    ASSERT_EQ(queue.calls.size(), 3u);
    const uint32_t actors[] = {p1_, twins_[0], twins_[1]};
    for (size_t k = 0; k < 3; k++) EXPECT_EQ(queue.calls[k].args, (std::vector<uint32_t>{machine, actors[k], 4})) << k;
    EXPECT_EQ(coop_slot_cur, 0);
    // The same command on an enemy queues once.
    objects_["hero"] = enemy_;
    GuestCall(0x000A0F30).args({state_}).pops(0).result(Result::Eax).run();
    ASSERT_EQ(queue.calls.size(), 4u);
    EXPECT_EQ(queue.calls[3].arg(1), enemy_);
}

TEST_F(CommandReplay, DiagnosticLinesNameTheLookupsAndTheSwingsArguments) {
    set_coop_mode(3);
    set_players(2);
    twins_before_take_over();
    set_switch("MK_COOP_MACHLOG", "1");
    {
        LogLines log;
        replay("SetAnimMachine");
        EXPECT_TRUE(log.has("[MACH] t 50000 @SetAnimMachine ret 00000000: " + hex_word(p1_) +
                            " 'P1' (vt 001741C0, type +2F0 0)\n"));
        EXPECT_FALSE(log.has("(replay)"));
    }
    // The swing's arguments through the interpreter's queries, only while
    // an extra player is in the level: their types by the type query, never
    // the commands' type check, which reports a script error for each
    // argument of another type.
    set_switch("MK_COOP_ATKLOG", "1");
    FakeFn count(0x0009F210, 0), type(0x0009F250, 0), text_of(0x0009F2E0, 0), check(0x000B4590, 0);
    count.args(1).returns_eax(2);
    type.args(2).body([](const FakeCall& c) { g_eax = c.arg(1) == 1 ? 3 : 2; });
    check.args(3).returns_eax(0);
    text_of.args(2).returns_eax(0x00ABCDEF);
    {
        LogLines log;
        replay("WeaponCollisionOn");
        EXPECT_FALSE(log.has("[ATK"));
    }
    coop_slot_set(0);
    coop_p2_t0 = 1;
    LogLines log;
    replay("WeaponCollisionOn");
    EXPECT_TRUE(log.has("[ATKARGS]   argument 2: kind 7, value " + hex_word(p1_) + "\n"));
    EXPECT_TRUE(log.has("[ATKARGS] t 50000 @WeaponCollisionOn in player 1's context, twin event 0: 2 arguments, kinds "
                        "1-6 'on' (o object, n number)\n"));
    EXPECT_TRUE(log.has("[ATK] t 50000 @WeaponCollisionOn (player 1's context) ret 00000000: [1B11F0 0, player " +
                        hex_word(p1_) + ", twin event 0] " + hex_word(p1_) + " 'P1'"));
    EXPECT_EQ(type.calls.size(), 2u);
    EXPECT_TRUE(check.calls.empty());
}

TEST_F(CommandReplay, HeadingCommandsInHisContextAreTurnedToHim) {
    set_coop_mode(3);
    set_players(2);
    take_by_hand(0, twins_[0]);
    int seen = -1;
    g_body_work = [&] { seen = coop_head_cmd; };
    struct Case {
        const char* name;
        bool in_context;
        int head;
    } cases[] = {{"LockHeading", true, 1},   {"UnlockHeading", true, 1}, {"LockHeadingToTarget", true, 1},
                 {"SetTurnSpeed", true, 1},  {"SetHeading", true, 1},    {"Rotate", true, 0},
                 {"LockHeading", false, 0}};
    for (const Case& c : cases) {
        if (c.in_context) {
            ASSERT_EQ(mk_coop_enter_ctx(), 1);
        }
        replay(c.name);
        if (c.in_context) mk_coop_leave();
        EXPECT_EQ(seen, c.head) << c.name;
        EXPECT_EQ(coop_head_cmd, 0);
    }
    set_switch("MK_COOP_NOHEADREDIR", "1");
    ASSERT_EQ(mk_coop_enter_ctx(), 1);
    replay("LockHeading");
    mk_coop_leave();
    EXPECT_EQ(seen, 0);
}


// The copies' replay after the command: the copies' own replay runs the
// body once more for each copy of the enemy it named, through the real
// replay of the copies, with the attach byte clear meanwhile.
TEST_F(CommandReplay, CommandsOnAnEnemyRunAgainForEachOfItsCopies) {
    set_coop_mode(3);
    set_players(2);
    twins_before_take_over();
    const uint32_t copies[3] = {plant_character(6, 0, 3), plant_character(7, 0, 3), plant_character(8, 0, 3)};
    coop_oc[0] = coop_oc_entry{enemy_, copies[0], 0, 0, 0, 0, 0, 0, {0, 0}};
    coop_oc[1] = coop_oc_entry{twins_[1], copies[1], 0, 0, 0, 0, 0, 0, {0, 0}};
    coop_oc[2] = coop_oc_entry{enemy_, copies[2], 0, 0, 0, 0, 0, 0, {0, 0}};
    coop_noc = 3;
    const uint32_t orc_text = text("orc");
    struct Run {
        uint32_t target;
        int entry, in_attach;
    };
    std::vector<Run> runs;
    g_body_work = [&] {
        vavodo_call_cdecl(sub_000B4690, kCommand + 1, {orc_text});
        runs.push_back({g_eax, coop_oc_fi, coop_in_attach});
        coop_attach_child_seen = 1;  // what the attach's lookup may note
    };
    struct Case {
        const char* name;
        bool copies;
    } cases[] = {{"SetAnimMachine", true}, {"SetBrainMachine", true}, {"SetEnemyID", true},
                 {"AttachToBone", true},   {"SetAlpha", false},       {"ObjectCollisionOn", false}};
    for (const Case& k : cases) {
        runs.clear();
        coop_attach_child_seen = 0;
        LogLines log;
        replay(k.name);
        const bool attach = std::strcmp(k.name, "AttachToBone") == 0;
        ASSERT_EQ(runs.size(), k.copies ? 3u : 1u) << k.name;
        EXPECT_EQ(runs[0].target, enemy_);
        EXPECT_EQ(runs[0].entry, -1);
        EXPECT_EQ(runs[0].in_attach, attach ? 1 : 0) << k.name;
        if (k.copies) {
            EXPECT_EQ(runs[1].target, copies[0]) << k.name;
            EXPECT_EQ(runs[1].entry, 0);
            EXPECT_EQ(runs[2].target, copies[2]) << k.name;
            EXPECT_EQ(runs[2].entry, 2);
            for (size_t r = 1; r < runs.size(); r++) EXPECT_EQ(runs[r].in_attach, 0) << k.name;
            EXPECT_EQ(coop_attach_child_seen, 1) << "as the command's own run left it";
            EXPECT_TRUE(log.has("[COOPCLONE] command 0A0F30 replayed for " + hex_word(copies[2]) + " (copy of '"))
                << log.text();
            EXPECT_TRUE(log.has("'); esp balanced\n")) << k.name;
        }
        EXPECT_EQ(coop_oc_fi, -1);
        EXPECT_EQ(coop_oc_replaying, 0);
        EXPECT_EQ(coop_in_attach, 0);
    }
    // After the take-over the copies' replay is over.
    coop_p2_t0 = 1;
    runs.clear();
    replay("SetAnimMachine");
    EXPECT_EQ(runs.size(), 1u);
}

}  // namespace VAVODO_TEST_FILE
