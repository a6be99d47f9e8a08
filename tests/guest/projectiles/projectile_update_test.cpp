// The per-frame update: clocks, stillness and fade, the state dispatch
// through the image's table, the player's trail, the catch and the trail
// effect's transform.
#include <algorithm>
#include <bit>
#include <memory>
#include <string>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// Addresses of the four case bodies inside the update, in state order 0 to 3. SetUp writes them
// into the jump table at 0x000DB818, one word per state. TheTableChoosesTheCase later rearranges
// those words to show that the table's content, not the state number by itself, decides which body
// runs.
constexpr uint32_t kCaseWords[4] = {0x000DB300, 0x000DB400, 0x000DB500, 0x000DB600};

// Fakes for guest functions the update calls, each tied to a guest address, so a test reads the
// registers and arguments of a call instead of running the callee. fade and place are also entered
// in the projectile's vtable by the fixture, while elsewhere is reached only when a test writes
// its address into the jump table.
struct UpdateFakes {
    FakeFn fade{0x0016E014, 4}, place{0x0016E028, 12};
    FakeFn fly{0x000D6530, 4}, step{0x000DAD20, 4}, arc_end{0x000D5820, 8}, position{0x000181C0, 4};
    FakeFn upgrade{0x00099A90, 0}, hero{0x000D2310, 0}, trail{0x000247F0, 0};
    FakeFn kind{0x00086BE0, 0}, brain{0x00086CA0, 0}, input{0x00053090, 4}, facing{0x000D62F0, 0};
    FakeFn stuck{0x000D5060, 4}, free_a{0x000D50D0, 4}, free_b{0x000D6B40, 4}, free_end{0x000D5960, 4};
    FakeFn release{0x000D59E0, 4}, effect{0x0008E190, 0}, identity{0x0001FED0, 0}, shift{0x0001FF40, 12};
    FakeFn rotate{0x0002B590, 4}, product{0x0008D7C0, 4}, translate{0x0002B840, 4}, transform{0x00097980, 4};
    FakeFn elsewhere{0x0016E0B0, 4};
    // Functions declared with 0 above still receive stack arguments, so args(n) says how many
    // words to record. The default answers keep a plain run quiet: arc_end and free_end answer 1,
    // which lets the update go on to place the projectile, and effect answers 0, so there is no
    // trail effect to move.
    UpdateFakes() {
        upgrade.args(1);
        trail.args(6);
        kind.args(1);
        facing.args(2).returns_eax(1);
        effect.args(1).returns_eax(0);
        arc_end.returns_eax(1);
        free_end.returns_eax(1);
    }
    // Guest addresses of the state handlers that ran, in call order. fade, place and the trail
    // helpers are left out, so a case can compare its whole dispatch with one short list; an empty
    // list means no state did any work.
    std::vector<uint32_t> handlers() const {
        return call_order({&fly, &step, &arc_end, &stuck, &free_a, &free_b, &free_end, &release, &elsewhere});
    }
};

// Fixture for calls to the update at 0x000DB150. SetUp plants the jump table, the constants and
// the player; projectile_in builds a projectile in a chosen state; run advances it one step; the
// test then reads the projectile's fields and the logs in f_. Table-driven tests call reset_fakes
// for each row, so a count or order never includes an earlier row.
class ProjectileUpdate : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        f_ = std::make_unique<UpdateFakes>();
        vt_ = heap(0x100);
        FakeVtable(vt_).slot(0x14, f_->fade).slot(0x28, f_->place);
        for (uint32_t k = 0; k < 4; k++) wr32(0x000DB818 + 4 * k, kCaseWords[k]);
        // The planted constants are short binary fractions, so sums with the 0.125 step come out
        // exact and rows can sit precisely on a limit. They reappear in the expected values: the
        // stillness radius 0.5, the fade span 2.0, the spin threshold 0.625, the shift factor 1.25
        // and the trail arguments 11, 12 and 13.
        ImagePlanter()
            .f32(0x0018AC50, 0.5f)
            .f32(0x0018AC38, 0.75f)
            .f32(0x0017BC84, 2.0f)
            .f32(0x0018AC58, 0.0625f)
            .f32(0x00171080, 3.0f)
            .f32(0x0017BC7C, 1.5f)
            .f32(0x0017BD80, 0.25f)
            .f32(0x0018AC34, 0.375f)
            .f32(0x0017BD84, 11.0f)
            .f32(0x00170B50, 12.0f)
            .f32(0x0018AC68, 13.0f)
            .f32(0x001702F8, 0.625f)
            .f32(0x00170620, 1.25f);
        player_ = heap(0x600, 16);
        // The update takes a projectile for the player's when its holder equals the pointer stored
        // at this address.
        wr32(0x0043B15C, player_);
    }
    // The fakes go before the base fixture is torn down, the reverse of the order in SetUp.
    void TearDown() override {
        f_.reset();
        ProjectileTest::TearDown();
    }
    // The defaults keep a step uneventful: life 1 of 10 and age 1 of 5 are far from their ends,
    // and the still mark equals the current position, so the projectile counts as not having
    // moved. Current, display and previous hold different numbers, which lets a test tell which
    // vector was copied where.
    uint32_t projectile_in(uint32_t state, int32_t type = 5) {
        const uint32_t p = make_projectile(type, vt_);
        wr32(p + kState, state);
        wrf(p + kLifetime, 10.0f);
        wrf(p + kLifeClock, 1.0f);
        wrf(p + kFlightTime, 5.0f);
        wrf(p + kAge, 1.0f);
        set_vec(p + kCurrent, 1.0f, 2.0f, 3.0f, 1.0f);
        set_vec(p + kStillMark, 1.0f, 2.0f, 3.0f, 1.0f);
        set_vec(p + kPrevious, 7.0f, 8.0f, 9.0f, 1.0f);
        set_vec(p + kDisplay, 4.0f, 5.0f, 6.0f, 1.0f);
        return p;
    }
    // Passes the step as raw float bits, the update's single stack argument, and returns eax. Only
    // its low byte is the answer, 1 for a dead projectile, so callers mask it with 0xFF.
    static uint32_t run(uint32_t p, float dt = 0.125f) {
        return GuestCall(0x000DB150).ecx(p).args({std::bit_cast<uint32_t>(dt)}).pops(4).result(Result::Eax).run().eax;
    }
    // Replaces the whole set, which empties the logs and restores the default answers, so a test
    // must set its own answers after this call. The vtable slots are filled again from the new
    // fakes. Guest memory, including the jump table, keeps whatever the test wrote.
    void reset_fakes() {
        f_ = std::make_unique<UpdateFakes>();
        FakeVtable(vt_).slot(0x14, f_->fade).slot(0x28, f_->place);
    }
    std::unique_ptr<UpdateFakes> f_;
    uint32_t vt_ = 0, player_ = 0;
};

TEST_F(ProjectileUpdate, ClocksStillnessAndFade) {
    // The limits are strict. Stillness 0.625 + 0.125 = 0.75 does nothing, while 0.875 pushes the
    // life clock on to lifetime minus fade span, 10 - 2 = 8, where the fade is 2 / 2 = 1. At life
    // 9 it is 1 / 2 = 0.5. The row that reaches exactly 10 uses state 4, which has no handler,
    // because state 1 ends its projectile at that moment.
    const struct {
        const char* name;
        int32_t type;
        uint32_t state;
        float life, still, mark_x;
        float life_after, still_after;
        bool dead;
        float fade;  // -1: no fade call
    } cases[] = {
        {"running", 5, 1, 1.0f, 0.0f, 1.0f, 1.125f, 0.125f, false, -1.0f},
        // Past the lifetime the remainder is raised to [zero]: 0.0625 / 2.
        {"life passes the lifetime: dies, still fades", 5, 1, 9.9375f, 0.0f, 1.0f, 10.0625f, 0.125f, true, 0.03125f},
        {"life reaches the lifetime: lives this step", 5, 4, 9.875f, 0.0f, 1.0f, 10.0f, 0.125f, false, 0.03125f},
        {"lain still: the fade starts", 5, 1, 3.0f, 0.75f, 1.0f, 8.0f, 0.875f, false, 1.0f},
        {"still up to the limit only", 5, 1, 3.0f, 0.625f, 1.0f, 3.125f, 0.75f, false, -1.0f},
        {"lain still while attached: no push", 5, 3, 3.0f, 0.75f, 1.0f, 3.125f, 0.875f, false, -1.0f},
        {"lain still, state 2", 5, 2, 3.0f, 0.75f, 1.0f, 8.0f, 0.875f, false, 1.0f},
        {"type 10 never fades", 10, 1, 3.0f, 0.75f, 1.0f, 8.0f, 0.875f, false, -1.0f},
        {"fading", 5, 1, 8.875f, 0.0f, 1.0f, 9.0f, 0.125f, false, 0.5f},
        {"moved past the radius: still again", 5, 1, 3.0f, 0.75f, 1.5625f, 3.125f, 0.125f, false, -1.0f},
        {"moved to the radius: keeps lying", 5, 1, 3.0f, 0.75f, 1.5f, 8.0f, 0.875f, false, 1.0f},
    };
    for (const auto& c : cases) {
        reset_fakes();
        const uint32_t p = projectile_in(c.state, c.type);
        wrf(p + kLifeClock, c.life);
        wrf(p + kStillTime, c.still);
        // Only x differs from the current position, so the distance is mark_x - 1. A mark at
        // 1.5625 is 0.5625 away, beyond the radius 0.5: the still clock restarts from zero and
        // then gains the step, giving 0.125. A mark at 1.5 is exactly 0.5 away and the clock runs
        // on.
        wrf(p + kStillMark, c.mark_x);
        const uint32_t eax = run(p);
        EXPECT_FLOAT_EQ(rdf(p + kLifeClock), c.life_after) << c.name;
        EXPECT_FLOAT_EQ(rdf(p + kStillTime), c.still_after) << c.name;
        EXPECT_FLOAT_EQ(rdf(p + kAge), 1.125f);
        EXPECT_EQ(rd8(p + kDead), c.dead ? 1 : 0) << c.name;
        // A small still clock means it has just started or restarted. In the row that moved, the
        // mark must now be the current x of 1, or the next step would measure from the old place.
        if (c.still_after < 0.2f) {
            EXPECT_FLOAT_EQ(rdf(p + kStillMark), 1.0f) << c.name;
        }
        ASSERT_EQ(f_->fade.calls.size(), c.fade < 0 ? 0u : 1u) << c.name;
        if (c.fade >= 0) {
            EXPECT_FLOAT_EQ(std::bit_cast<float>(f_->fade.calls[0].arg(0)), c.fade) << c.name;
        }
        // Death by lifetime comes after the clocks and the fade but before the position history,
        // so previous keeps its 7 and neither a handler nor place runs. A surviving projectile has
        // current copied to previous and display copied to the previous display.
        if (c.dead) {
            EXPECT_EQ(eax & 0xFF, 1u) << c.name;
            EXPECT_TRUE(f_->handlers().empty()) << c.name;
            EXPECT_FLOAT_EQ(rdf(p + kPrevious), 7.0f) << c.name;
            EXPECT_EQ(f_->place.calls.size(), 0u);
        } else {
            EXPECT_FLOAT_EQ(rdf(p + kPrevious), 1.0f) << c.name;
            EXPECT_FLOAT_EQ(rdf(p + kPrevDisplay), 4.0f) << c.name;
        }
    }
}

TEST_F(ProjectileUpdate, ADeadProjectileReturnsAtOnce) {
    const uint32_t p = projectile_in(0);
    // A projectile already dead on entry is left before the clocks, so its age stays at 1 instead
    // of becoming 1.125, yet the answer is still 1.
    wr8(p + kDead, 1);
    EXPECT_EQ(run(p) & 0xFF, 1u);
    EXPECT_FLOAT_EQ(rdf(p + kAge), 1.0f);
    EXPECT_TRUE(f_->handlers().empty());
}

TEST_F(ProjectileUpdate, StatesRunTheirHandlersThroughTheTable) {
    const uint32_t fly = 0x000D6530, step = 0x000DAD20, arc = 0x000D5820, stuck = 0x000D5060;
    const uint32_t fa = 0x000D50D0, fb = 0x000D6B40, fe = 0x000D5960, rel = 0x000D59E0;
    // Each row gives the age and life before the step. An age of 4.875 becomes 5, which reaches
    // the flight time and ends the arc; a life of 9.875 becomes 10, which ends states 1, 2 and 3,
    // each in its own way. An answer of 0 from arc_end or free_end means the projectile is gone
    // and place must not be called. States 4 and -1 lie outside the table and are only placed.
    const struct {
        const char* name;
        uint32_t state;
        float age, life;
        uint32_t arc_answer, free_answer;
        std::vector<uint32_t> handlers;
        bool placed, dead;
    } cases[] = {
        {"flying", 0, 1.0f, 1.0f, 1, 1, {fly, step}, true, false},
        {"flying past the flight time", 0, 4.875f, 1.0f, 1, 1, {fly, step, arc}, true, false},
        {"arc ended and gone", 0, 4.875f, 1.0f, 0, 1, {fly, step, arc}, false, false},
        {"stuck", 1, 1.0f, 1.0f, 1, 1, {stuck}, true, false},
        {"stuck to the end of life", 1, 1.0f, 9.875f, 1, 1, {stuck}, false, true},
        {"free body", 2, 1.0f, 1.0f, 1, 1, {fa, fb}, true, false},
        {"free body to the end of life", 2, 1.0f, 9.875f, 1, 1, {fa, fb, fe}, true, false},
        {"free body ended and gone", 2, 1.0f, 9.875f, 1, 0, {fa, fb, fe}, false, false},
        {"attached", 3, 1.0f, 1.0f, 1, 1, {}, true, false},
        {"attached to the end of life", 3, 1.0f, 9.875f, 1, 1, {rel}, false, false},
        {"state 4", 4, 1.0f, 1.0f, 1, 1, {}, true, false},
        {"state -1", 0xFFFFFFFF, 1.0f, 1.0f, 1, 1, {}, true, false},
    };
    for (const auto& c : cases) {
        reset_fakes();
        f_->arc_end.returns_eax(c.arc_answer);
        f_->free_end.returns_eax(c.free_answer);
        uint32_t seen_previous = 0;
        // Reads the vector behind the second argument while the call is running. It must hold 7,
        // the previous position from before this step, although the projectile's own field has by
        // then been overwritten with the current one.
        f_->arc_end.body([&seen_previous](const FakeCall& call) { seen_previous = rd32(call.arg(1)); });
        const uint32_t p = projectile_in(c.state);
        wrf(p + kAge, c.age);
        wrf(p + kLifeClock, c.life);
        // The source position for the attached state. Its w of 0.5 differs from the 1 expected in
        // the result, which shows that x, y and z are copied but w is set.
        set_vec(p + 0x90, 21.0f, 22.0f, 23.0f, 0.5f);
        run(p);
        EXPECT_EQ(f_->handlers(), c.handlers) << c.name;
        for (const FakeCall& call : f_->fly.calls) EXPECT_EQ(call.arg(0), std::bit_cast<uint32_t>(0.125f));
        for (const FakeCall& call : f_->step.calls) EXPECT_EQ(call.ecx, p);
        if (!f_->arc_end.calls.empty()) {
            EXPECT_EQ(seen_previous, std::bit_cast<uint32_t>(7.0f)) << c.name;
        }
        EXPECT_EQ(f_->place.calls.size(), c.placed ? 1u : 0u) << c.name;
        EXPECT_EQ(rd8(p + kDead), c.dead ? 1 : 0) << c.name;
        if (c.state == 3) {
            EXPECT_FLOAT_EQ(rdf(p + kCurrent), 21.0f) << c.name;
            EXPECT_FLOAT_EQ(rdf(p + kCurrent + 8), 23.0f);
            EXPECT_FLOAT_EQ(rdf(p + kCurrent + 12), 1.0f);
        }
        if (c.placed) {
            EXPECT_EQ(f_->place.calls[0].arg(0), rd32(p + kCurrent));
            EXPECT_EQ(f_->place.calls[0].arg(2), rd32(p + kCurrent + 8));
        }
        // In flight the position function runs twice, for the display point first and the current
        // point second.
        if (c.state == 0 && c.placed) {
            ASSERT_EQ(f_->position.calls.size(), 2u);
            EXPECT_EQ(f_->position.calls[0].arg(0), p + kDisplay);
            EXPECT_EQ(f_->position.calls[1].arg(0), p + kCurrent);
        }
    }
}

TEST_F(ProjectileUpdate, TheTableChoosesTheCase) {
    // State 0's word is the third case's (the free body), state 2's the first.
    wr32(0x000DB818, kCaseWords[2]);
    wr32(0x000DB820, kCaseWords[0]);
    run(projectile_in(0));
    EXPECT_EQ(f_->handlers(), (std::vector<uint32_t>{0x000D50D0, 0x000D6B40}));
    reset_fakes();
    run(projectile_in(2));
    EXPECT_EQ(f_->handlers(), (std::vector<uint32_t>{0x000D6530, 0x000DAD20}));
    reset_fakes();
    // State 1's entry now leads out of the update altogether. The fake there is declared with 4
    // bytes, matching the update's own single argument, so its return also serves as the return to
    // run, and the placing at the end is never reached.
    wr32(0x000DB81C, 0x0016E0B0);
    const uint32_t p = projectile_in(1);
    run(p);
    EXPECT_EQ(f_->handlers(), (std::vector<uint32_t>{0x0016E0B0}));  // the jump ends the update
    EXPECT_EQ(f_->place.calls.size(), 0u);
}

TEST_F(ProjectileUpdate, ThePlayersTrailRunsItsPhaseAndDrawsWithTheUpgrade) {
    // The phase grows by 3 x 0.125 = 0.375 for the player's projectile, drawn or not. The wrap is
    // at 2 x 1.5 = 3 and is strict: 2.75 becomes 3.125 and wraps to 0.125, while 2.625 lands on 3
    // and stays. The hero number picks the colour, and the upgrade decides whether the trail is
    // drawn.
    const struct {
        const char* name;
        bool player;
        float phase, phase_after;
        uint8_t upgrade;
        uint32_t hero, colour;  // colour 0: not drawn
    } cases[] = {
        {"player, hero 2", true, 0.5f, 0.875f, 1, 2, 0x2000FFFF},
        {"player, hero 3", true, 0.5f, 0.875f, 1, 3, 0x20FFFFFF},
        {"player without the upgrade", true, 0.5f, 0.875f, 0, 2, 0},
        {"phase wraps past 2 pi'", true, 2.75f, 0.125f, 0, 2, 0},
        {"phase at 2 pi' stays", true, 2.625f, 3.0f, 0, 2, 0},
        {"another owner", false, 0.5f, 0.5f, 1, 2, 0},
    };
    for (const auto& c : cases) {
        reset_fakes();
        // The upper bytes are filled on purpose: the answer is a byte, and a test of the whole
        // register would take an upgrade of 0 for a yes.
        f_->upgrade.returns_eax(0xFFFFFF00u | c.upgrade);
        f_->hero.returns_eax(c.hero);
        wrf(0x004ACF90, c.phase);
        const uint32_t p = projectile_in(0);
        // A fresh block serves as the other owner, so the holder is a valid pointer that simply
        // differs from the player's.
        wr32(p + game_object::kHolder, c.player ? player_ : heap(0x600));
        run(p);
        EXPECT_FLOAT_EQ(rdf(0x004ACF90), c.phase_after) << c.name;
        ASSERT_EQ(f_->trail.calls.size(), c.colour ? 1u : 0u) << c.name;
        if (c.colour) {
            const FakeCall& t = f_->trail.calls[0];
            EXPECT_EQ(t.arg(0), p);
            EXPECT_EQ(t.arg(1), c.colour) << c.name;
            EXPECT_EQ(t.arg(2), std::bit_cast<uint32_t>(11.0f));
            EXPECT_EQ(t.arg(3), std::bit_cast<uint32_t>(12.0f));
            EXPECT_EQ(t.arg(4), std::bit_cast<uint32_t>(13.0f));
            // The trail is drawn with the phase after this step's advance.
            EXPECT_EQ(t.arg(5), std::bit_cast<uint32_t>(c.phase_after));
        }
    }
}

TEST_F(ProjectileUpdate, ABlockingCatcherInItsWindowIsToldToCatch) {
    // Input 49 needs a catcher of the right kind, close to the end of the flight, that is blocking
    // by bit 0x20 of its flags or by its brain state; either is enough. 0xDF sets every bit except
    // 0x20. A catcher turned away gets 23 after 49, in addition to it and not in its place.
    const struct {
        const char* name;
        bool has_catcher;
        float age;
        uint8_t kind;
        uint8_t block_bits;
        uint32_t brain, facing;
        std::vector<uint32_t> inputs;
    } cases[] = {
        {"blocking, in the window, facing", true, 4.875f, 1, 0x20, 0, 1, {49}},
        {"blocking, in the window, turned away", true, 4.875f, 1, 0x20, 0, 0, {49, 23}},
        {"brain state blocks", true, 4.875f, 1, 0x00, 1, 1, {49}},
        {"not blocking", true, 4.875f, 1, 0xDF, 0, 1, {}},
        {"wrong kind", true, 4.875f, 0, 0x20, 1, 1, {}},
        {"window not yet: remaining 0.25", true, 4.625f, 1, 0x20, 0, 1, {}},
        {"no catcher", false, 4.875f, 1, 0x20, 0, 1, {}},
    };
    for (const auto& c : cases) {
        reset_fakes();
        f_->arc_end.returns_eax(1);
        f_->kind.returns_eax(0xABCDEF00u | c.kind);
        f_->brain.returns_eax(c.brain);
        f_->facing.returns_eax(c.facing);
        const uint32_t catcher = heap(0x600, 16);
        wr8(catcher + 0x49C, c.block_bits);
        wrf(catcher + 0xE8, 0.75f);
        const uint32_t p = projectile_in(0);
        // The update adds its step before it looks at the window, so the row's age is reduced by
        // 0.125 here and is the age the check sees. At 4.875 the flight time of 5 leaves 0.125.
        wrf(p + kAge, c.age - 0.125f);
        if (c.has_catcher) wr32(p + kCatcher, catcher);
        run(p);
        std::vector<uint32_t> inputs;
        for (const FakeCall& call : f_->input.calls) {
            EXPECT_EQ(call.ecx, catcher + 0x3D8);
            inputs.push_back(call.arg(0));
        }
        EXPECT_EQ(inputs, c.inputs) << c.name;
        if (!c.inputs.empty()) {
            // The facing test takes its two points in registers, the projectile in ecx and the
            // catcher in eax, and the catcher's own value from 0xE8 as its first stack argument.
            const FakeCall& t = f_->facing.calls.at(0);
            EXPECT_EQ(t.ecx, p + kCurrent);
            EXPECT_EQ(t.eax, catcher + game_object::kPosition);
            EXPECT_EQ(t.arg(0), std::bit_cast<uint32_t>(0.75f));
            EXPECT_EQ(t.arg(1), std::bit_cast<uint32_t>(0.5625f));
        }
    }
}

TEST_F(ProjectileUpdate, TheTrailEffectFollowsAndSpinsAfterADeflection) {
    const uint32_t effect = heap(0x20), group = heap(0x100);
    // The spin needs a listed type, a set kSpent byte and a spin rate above 0.625; a rate of
    // exactly 0.625 does not turn. Without a spin the effect takes a plain matrix, the object's
    // own when attached and the flight matrix otherwise. A null group in the effect means there is
    // nothing to move.
    const struct {
        const char* name;
        int32_t type;
        uint32_t state;
        float spin;
        uint8_t spun;
        uint32_t group;
        bool spins, moved;
    } cases[] = {
        {"flight matrix", 4, 0, 1.0f, 1, group, false, true},
        {"type 0 spins", 0, 4, 1.0f, 1, group, true, true},
        {"type 23 spins", 23, 4, 1.0f, 1, group, true, true},
        {"type 22 spins", 22, 4, 1.0f, 1, group, true, true},
        {"type 24 never", 24, 4, 1.0f, 1, group, false, true},
        {"type 16 never", 16, 4, 1.0f, 1, group, false, true},
        {"not deflected", 0, 4, 1.0f, 0, group, false, true},
        {"spin at the threshold", 0, 4, 0.625f, 1, group, false, true},
        {"attached: the object matrix", 0, 3, 1.0f, 1, group, false, true},
        {"effect without a group", 0, 4, 1.0f, 1, 0, false, false},
    };
    for (const auto& c : cases) {
        reset_fakes();
        f_->effect.returns_eax(effect);
        wr32(effect + 0xC, c.group);
        uint32_t first_word = 0;
        // The matrix is scratch memory of the update, so its first word is read during the call.
        // The two marker words written below tell which source matrix was copied into it.
        f_->translate.body([&first_word](const FakeCall& call) { first_word = rd32(call.ecx); });
        const uint32_t p = projectile_in(c.state, c.type);
        wr32(p + kTrail, 0x77);
        wrf(p + kSpinRate, c.spin);
        wr8(p + kSpent, c.spun);
        wrf(p + kLength, 2.0f);
        wr32(p + game_object::kMatrix, 0x11111111);
        wr32(p + kFlightMatrix, 0x22222222);
        run(p);
        EXPECT_EQ(f_->effect.calls.at(0).arg(0), 0x77u);
        ASSERT_EQ(f_->transform.calls.size(), c.moved ? 1u : 0u) << c.name;
        if (!c.moved) continue;
        EXPECT_EQ(f_->transform.calls[0].ecx, group);
        EXPECT_EQ(f_->translate.calls.at(0).arg(0), p + kCurrent);
        // The matrix that is translated is the same one handed to the group, so the position is
        // part of what the effect receives.
        EXPECT_EQ(f_->translate.calls[0].ecx, f_->transform.calls[0].arg(0));
        EXPECT_EQ(f_->rotate.calls.size(), c.spins ? 1u : 0u) << c.name;
        if (c.spins) {
            // Identity, shifted by length x [offset], turned by life x spin, times the flight matrix.
            EXPECT_EQ(f_->shift.calls.at(0).arg(0), std::bit_cast<uint32_t>(2.5f));
            EXPECT_EQ(f_->shift.calls[0].arg(1), 0u);
            EXPECT_FLOAT_EQ(std::bit_cast<float>(f_->rotate.calls[0].arg(0)), 1.125f * c.spin);
            EXPECT_EQ(f_->product.calls.at(0).arg(0), p + kFlightMatrix);
            EXPECT_EQ(call_order({&f_->identity, &f_->shift, &f_->rotate, &f_->product, &f_->translate}),
                      (std::vector<uint32_t>{0x0001FED0, 0x0001FF40, 0x0002B590, 0x0008D7C0, 0x0002B840}));
        } else {
            EXPECT_EQ(first_word, c.state == 3 ? 0x11111111u : 0x22222222u) << c.name;
        }
    }
}

TEST_F(ProjectileUpdate, EachTypeOfTheSpinningSetSpinsAlone) {
    const uint32_t effect = heap(0x20), group = heap(0x100);
    // Runs each type from 0 to 27 with the other spin conditions met, so the type alone decides.
    // The gaps matter as much as the entries: 4, 7 to 11, 16 to 18 and 24 to 27 must not turn.
    for (uint32_t type = 0; type <= 27; type++) {
        reset_fakes();
        f_->effect.returns_eax(effect);
        wr32(effect + 0xC, group);
        const uint32_t p = projectile_in(4, static_cast<int32_t>(type));
        wrf(p + kSpinRate, 1.0f);
        wr8(p + kSpent, 1);
        run(p);
        const std::vector<uint32_t> spinning{0, 1, 2, 3, 5, 6, 12, 13, 14, 15, 19, 20, 21, 22, 23};
        const bool listed = std::find(spinning.begin(), spinning.end(), type) != spinning.end();
        EXPECT_EQ(f_->rotate.calls.size(), listed ? 1u : 0u) << "type " << type;
    }
}

}  // namespace
