// The 24 wrapped game functions over a scripted dispatcher: the answering
// path, the body path with its register record, the three wrappers that do
// more, and the results screen's set-up.
#include <vector>

#include "hero_hook_test.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/hook_wrapper.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// One row per wrapped function: its guest address, the hook id the dispatcher should be called
// with, and how the call is made. Here pops counts the argument bytes the function itself removes,
// so one whose caller clears the arguments has 0 even if it takes some.
struct Wrapped {
    uint32_t address;
    int id;
    uint32_t pops;
    Result result;
    bool ecx;
};
const Wrapped kWrapped[] = {
    {0x0001A2A0, 1, 4, Result::Regs, true},  {0x000F5530, 2, 8, Result::Eax, true},
    {0x000D3C00, 3, 0, Result::Al, false},   {0x000D2310, 4, 0, Result::Eax, false},
    {0x000D2300, 5, 0, Result::Al, false},   {0x00076740, 6, 0, Result::None, true},
    {0x00076800, 7, 0, Result::None, true},  {0x00076EF0, 8, 0, Result::None, true},
    {0x0006F670, 9, 4, Result::None, true},  {0x000F5E50, 10, 0, Result::Eax, true},
    {0x000D2000, 11, 0, Result::None, false}, {0x000D2130, 12, 0, Result::None, false},
    {0x0007F000, 13, 0, Result::Al, true}, {0x000D2420, 14, 0, Result::Al, false},
    {0x00073960, 15, 0, Result::Eax, false}, {0x000CBDE0, 16, 0, Result::None, false},
    {0x000CA490, 17, 16, Result::Eax, true}, {0x000758A0, 18, 0, Result::None, true},
    {0x00073830, 19, 0, Result::None, true}, {0x00025980, 20, 20, Result::Al, true},
    {0x0001AE00, 21, 4, Result::Regs, true}, {0x000D9460, 22, 20, Result::Eax, true},
    {0x000DA180, 23, 8, Result::None, true}, {0x00075430, 24, 0, Result::None, true},
};

// The record is kept by value because the dispatcher goes on to change the one it was handed.
struct Seen {
    int id, phase;
    HookRegs regs;
};

// The scripted dispatcher: records every call; phase 0 scribbles over the
// record's ecx and edx and, when `answer` is set, answers with eax
// 0x5000 + id and the function's return (4 + `pops`); phase 1 turns eax's
// high half to 0xA5A5.
struct Script {
    // The dispatcher hook is a plain function pointer and carries no object, so dispatch finds the
    // running test's script through this static pointer. The fixture sets it before each test and
    // clears it afterwards.
    static Script*& live() {
        static Script* s;
        return s;
    }
    bool answer = false;
    uint32_t pops = 0;
    std::vector<Seen> seen;
    // Also a plain function pointer, so the lambdas given to it cannot capture; the tests pass
    // values in and out through static variables instead.
    void (*at_phase0)() = nullptr;
    static int dispatch(int id, int phase, HookRegs* r) {
        Script& s = *live();
        // Recorded before at_phase0 and the changes below, so seen[0] holds exactly what the
        // wrapper passed in.
        s.seen.push_back({id, phase, *r});
        if (phase == 1) {
            // Only the high half changes, which leaves the incoming value readable in the low
            // half: 0x5001 becomes 0xA5A55001.
            r->eax = (r->eax & 0xFFFF) | 0xA5A50000;
            return 0;
        }
        if (s.at_phase0) s.at_phase0();
        r->ecx = 0xDEAD0001;
        r->edx = 0xDEAD0002;
        if (!s.answer) return 0;
        r->eax = 0x5000 + static_cast<uint32_t>(id);
        // An answered call has to leave the stack as the function's own return would: 4 bytes for
        // the return address plus its arguments, so 12 for a function that pops 8.
        r->esp += 4 + s.pops;
        return 1;
    }
};

class HookWrappers : public HeroHookTest {
protected:
    Script script;
    void SetUp() override {
        HeroHookTest::SetUp();
        // Tests reset the script by assigning to this member, which keeps its address, so the
        // pointer stays good for the whole test.
        Script::live() = &script;
        g_hook_dispatcher_for_tests = Script::dispatch;
    }
    void TearDown() override {
        // The dispatcher goes first, so that no call can reach dispatch once the script pointer is
        // null.
        g_hook_dispatcher_for_tests = nullptr;
        Script::live() = nullptr;
        HeroHookTest::TearDown();
    }
};

TEST_F(HookWrappers, AnAnswerInPhaseZeroStandsForTheBodyAndPhaseOneSeesIt) {
    for (const Wrapped& w : kWrapped) {
        SCOPED_TRACE(w.id);
        script = {};
        script.answer = true;
        script.pops = w.pops;
        const uint32_t self = heap(0x400);
        const std::vector<uint32_t> args(w.pops / 4 + 2, 0);  // two words more: the launch reads above its five
        GuestCall call(w.address);
        call.args(args).ra(0x00012345).pops(w.pops).result(w.result);
        if (w.ecx) call.ecx(self);
        // Worked out before the call pushes anything: with pops 8 there are four argument words
        // and a return address, so the function is entered 20 bytes lower.
        const uint32_t esp_at_call = g_esp - 4 * static_cast<uint32_t>(args.size()) - 4;
        const GuestCallResult r = call.run();
        // The guest gets eax as phase 1 left it, in full even for the rows whose result is only al
        // or nothing: id 3 gives 0xA5A55003.
        EXPECT_EQ(r.eax, 0xA5A50000u + 0x5000 + static_cast<uint32_t>(w.id));
        ASSERT_EQ(script.seen.size(), 2u);
        EXPECT_EQ(script.seen[0].id, w.id);
        EXPECT_EQ(script.seen[0].phase, 0);
        EXPECT_EQ(script.seen[0].regs.esp, esp_at_call);
        EXPECT_EQ(script.seen[0].regs.eax, kPoison);
        EXPECT_EQ(script.seen[0].regs.edx, kPoison);
        if (w.ecx) {
            EXPECT_EQ(script.seen[0].regs.ecx, self);
        }
        EXPECT_EQ(script.seen[1].id, w.id);
        EXPECT_EQ(script.seen[1].phase, 1);
        EXPECT_EQ(script.seen[1].regs.eax, 0x5000u + static_cast<uint32_t>(w.id));
        // Phase 1 sees the stack after the return. The two extra argument words are not popped, so
        // they still lie above this esp.
        EXPECT_EQ(script.seen[1].regs.esp, esp_at_call + 4 + w.pops);
        EXPECT_EQ(script.seen[1].regs.ecx, w.ecx ? self : kPoison) << "the record's ecx never reaches the guest";
        EXPECT_EQ(script.seen[1].regs.edx, kPoison);
    }
}

// A body that pops 8, answers eax 0xB0D7 and records the ecx and edx it ran with.
uint32_t s_body_ecx, s_body_edx;
int s_body_runs;
void body_popping_8() {
    s_body_runs++;
    s_body_ecx = g_ecx;
    s_body_edx = g_edx;
    g_eax = 0xB0D7;
    // Two argument words and the return address, 12 bytes in all.
    g_esp += 12;
}

TEST_F(HookWrappers, WithoutAnAnswerTheBodyRunsOnTheGuestsRegisters) {
    for (int id = 1; id <= kHookIds; id++) {
        SCOPED_TRACE(id);
        // A fresh script has answer false, so phase 0 returns 0 and the wrapper must go on to the
        // body.
        script = {};
        s_body_runs = 0;
        g_ecx = 0x0C0C0C0C;
        g_edx = 0x0D0D0D0D;
        g_eax = 0x0A0A0A0A;
        const uint32_t esp = g_esp;
        vavodo_push32(2);
        vavodo_push32(1);
        // The return address is pushed last and so lies on top, with argument 1 above it and
        // argument 2 above that.
        vavodo_push32(0x00012345);
        hook_wrap(id, body_popping_8);
        EXPECT_EQ(s_body_runs, 1);
        // Phase 0 wrote 0xDEAD0001 and 0xDEAD0002 into the record, so finding the old values here
        // shows that the body does not run on the record's ecx and edx.
        EXPECT_EQ(s_body_ecx, 0x0C0C0C0Cu);
        EXPECT_EQ(s_body_edx, 0x0D0D0D0Du);
        EXPECT_EQ(g_esp, esp);
        // The body's 0xB0D7 in the low half and phase 1's mark in the high half: both reached the
        // guest, in that order.
        EXPECT_EQ(g_eax, 0xA5A5B0D7u);
        ASSERT_EQ(script.seen.size(), 2u);
        EXPECT_EQ(script.seen[0].regs.eax, 0x0A0A0A0Au);
        EXPECT_EQ(script.seen[0].regs.esp, esp - 12);
        EXPECT_EQ(script.seen[1].regs.eax, 0xB0D7u);
        EXPECT_EQ(script.seen[1].regs.esp, esp);
        EXPECT_EQ(script.seen[1].regs.ecx, 0x0C0C0C0Cu);
        EXPECT_EQ(script.seen[1].regs.edx, 0x0D0D0D0Du);
    }
}

TEST_F(HookWrappers, APlayLevelLoadIsMarkedForTheResultsBeforePhaseZero) {
    for (const uint32_t kind : {0u, 1u}) {
        SCOPED_TRACE(kind);
        script = {};
        script.answer = true;
        s_level_since_results = 0;
        static uint8_t seen_flag;
        // Neither expected value is 0xFF, so a phase 0 that never ran would fail the check.
        seen_flag = 0xFF;
        script.at_phase0 = [] { seen_flag = s_level_since_results; };
        GuestCall(0x000D3C00).args({0x00012000, kind}).pops(0).result(Result::Al).run();
        EXPECT_EQ(seen_flag, kind == 0 ? 1 : 0);
    }
}

TEST_F(HookWrappers, ThePrologueStepGetsItsByteUnlessTheSwitchOrALowScreen) {
    struct Case {
        uint32_t screen;
        const char* prologue;
        uint8_t byte;
    };
    // The limit is on the screen pointer, not on the byte's own address: 0x0000FFFF + 1016 is
    // 0x000103F7, above 0x00010000, and yet that byte must stay as it was.
    const Case cases[] = {{0x02001000, nullptr, 1}, {0x00010000, nullptr, 1}, {0x0000FFFF, nullptr, 0x55},
                          {0x02001000, "1", 0x55}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        set_switch("MK_FIRSTRUN_PROLOGUE", c.prologue);
        script = {};
        script.answer = true;
        static uint8_t seen_byte;
        static uint32_t at;
        at = c.screen + 1016;
        // A value other than 1, so that a byte left alone can be told from one the wrapper wrote.
        wr8(at, 0x55);
        script.at_phase0 = [] { seen_byte = rd8(at); };
        GuestCall(0x0007F000).ecx(c.screen).pops(0).result(Result::Al).run();
        EXPECT_EQ(seen_byte, c.byte);
    }
}

TEST_F(HookWrappers, TheLaunchRunsTheCoopPreHookBeforeAndTellsVersusAfterWithTheShooterAndTypeItWasGiven) {
    // Clone mode with an extra player: his shot 10 units off gets a start
    // beside him before the hook sees the launch; player 1's keeps the game's.
    set_coop_mode(3);
    const uint32_t p1 = heap(0x400), p2 = heap(0x400), start = heap(16);
    coop_first_char = p1;
    coop_p2 = p2;
    wrf(p2 + 0x70, 1.0f);  // facing along x
    const float game_start[4] = {10.0f, 0.0f, 0.0f, 0.25f};
    for (uint32_t i = 0; i < 4; i++) wrf(start + 4 * i, game_start[i]);
    for (const uint32_t shooter : {p2, p1}) {
        SCOPED_TRACE(shooter == p2 ? "player 2" : "player 1");
        script = {};
        script.answer = true;
        script.pops = 20;
        static uint32_t type_at, start_seen;
        // Phase 0 changes the type word: versus still hears the one the launch had.
        script.at_phase0 = [] {
            start_seen = rd32(type_at - 12);
            wr32(type_at, 99);
        };
        const uint32_t esp = g_esp;
        vavodo_push32(shooter);  // the word above the five arguments
        // With g_esp now at the shooter word, the five arguments start 20 bytes below it and the
        // return address lies 24 below. Adding 16 to that gives the fourth argument, the type (7),
        // and type_at - 12 is the first, the start pointer.
        type_at = g_esp - 4 - 4 * 5 + 16;
        g_step_probe = nullptr;
        GuestCall(0x000D9460).ecx(heap(0x400)).args({start, 0, 0, 7, 0x02000400}).pops(20).result(Result::Eax).run();
        // The call pops its return address and five arguments but not the shooter word, which this
        // drops.
        g_esp = esp;
        if (shooter == p1) {
            EXPECT_EQ(start_seen, start);
        } else {
            // Player 2's launch must point at another block rather than have the game's start
            // overwritten, since player 1's launch uses the same start next. The fourth float,
            // 0.25, is carried over.
            ASSERT_NE(start_seen, start);
            EXPECT_FLOAT_EQ(rdf(start_seen), 0.5f);
            EXPECT_FLOAT_EQ(rdf(start_seen + 4), 0.0f);
            EXPECT_FLOAT_EQ(rdf(start_seen + 8), 3.6f);
            EXPECT_FLOAT_EQ(rdf(start_seen + 12), 0.25f);
        }
        EXPECT_EQ(vs_shot[0].due, 0u);  // versus off: nothing queued
    }
    // In a match each shooter's shot at the other, standing on him, is queued
    // with the type the launch had, and his last shot noted (the players in
    // guest RAM, where the versus rules read characters).
    set_versus_on(1);
    const uint32_t m1 = guest_ram(0x800), m2 = guest_ram(0x800);
    coop_first_char = m1;
    coop_p2 = m2;
    for (const uint32_t shooter : {m2, m1}) {
        SCOPED_TRACE(shooter == m2 ? "player 2 in a match" : "player 1 in a match");
        const int p = shooter == m2 ? 1 : 0;
        script = {};
        script.answer = true;
        script.pops = 20;
        static uint32_t match_type_at;
        script.at_phase0 = [] { wr32(match_type_at, 99); };
        const uint32_t esp = g_esp;
        vavodo_push32(shooter);
        match_type_at = g_esp - 4 - 4 * 5 + 16;
        GuestCall(0x000D9460).ecx(heap(0x400)).args({start, 0, 0, 7, 0x02000400}).pops(20).result(Result::Eax).run();
        g_esp = esp;
        // Queued shots are indexed by the player shot at: player 1's shot (p = 0) is looked for in
        // vs_shot[1].
        const VsShot& queued = vs_shot[1 - p];
        EXPECT_NE(queued.due, 0u);
        // Phase 0 has already written 99 over the argument, so 7 shows that the type was read
        // before the hook ran.
        EXPECT_EQ(queued.type, 7);
        EXPECT_EQ(queued.shooter, p);
        EXPECT_EQ(queued.target, shooter == m2 ? m1 : m2);
        // The low bit is set, so a noted time is never 0, even when the clock's low 32 bits are;
        // 50000 is noted as 50001.
        EXPECT_EQ(mk_vs_shot_t[p], static_cast<uint32_t>(now()) | 1);
    }
}

uint32_t s_from;
// Reads the argument as the body would see it and pops nothing, so the callers put g_esp back
// themselves.
void results_body() { s_from = vavodo_arg(0); }

TEST_F(HookWrappers, TheResultsScreenIsSetUpAsFromPlayOnceAfterALevel) {
    struct Case {
        uint8_t level_loaded;
        uint32_t from, given;
        bool logged;
        uint8_t flag_after;
    };
    // The word becomes 6 only if a level was loaded and it is not 6 already, and only then is the
    // line logged. So 9 and 0 after a level both turn into 6, while 9 without a level stays. The
    // flag ends at 0 in every row.
    const Case cases[] = {
        {1, 6, 6, false, 0}, {0, 6, 6, false, 0}, {1, 9, 6, true, 0}, {0, 9, 9, false, 0}, {1, 0, 6, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from * 10 + c.level_loaded);
        s_level_since_results = c.level_loaded;
        const uint32_t esp = g_esp;
        vavodo_push32(c.from);
        vavodo_push32(0x00012345);
        LogLines log;
        results_screen_setup(results_body);
        g_esp = esp;
        EXPECT_EQ(s_from, c.given);
        EXPECT_EQ(log.has("[RESULTS] entered from screen " + std::to_string(c.from) +
                          " after a level: set up as from play\n"),
                  c.logged);
        EXPECT_EQ(s_level_since_results, c.flag_after);
    }
}

TEST_F(HookWrappers, OnlyTheFirstEntryAfterALevelIsRewritten) {
    // Set once, outside the loop: the first entry uses the flag up and gets 6, and the second,
    // with the same 9 pushed, keeps it.
    s_level_since_results = 1;
    for (const uint32_t given : {6u, 9u}) {
        const uint32_t esp = g_esp;
        vavodo_push32(9);
        vavodo_push32(0x00012345);
        results_screen_setup(results_body);
        g_esp = esp;
        EXPECT_EQ(s_from, given);
    }
}

}  // namespace
