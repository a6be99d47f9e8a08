// The hit pass: world surfaces, objects, actors of one side, blockers,
// bodies, the damage and its message; and the armoured-kind test.
#include <bit>
#include <memory>
#include <string>

#include "guest/projectiles/projectile_bench.h"
#include "support/page_zero.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// Drives the guest's hit pass at 0x000DA180, which decides what a projectile does to whatever its
// sweep struck, and the small armoured-kind test at 0x000D4FF0. For the pass, a test builds a shot
// and a target in guest memory, scripts the answers of the faked callees, and calls run, which
// puts the target into the shared sweep record. The outcome is then read from the shot's state and
// dead bytes and from the arguments the fakes recorded. Table-driven tests replace the fakes for
// each case so that call counts start from zero, and where the notify slot matters it must be
// bound again to the new fake.
class HitPass : public ProjectileTest {};

// The answer is 1 when flag 0x200 is set and the kind is 4, 71, 79 or 101. The neighbours of those
// kinds guard against range tests, and 0x104 guards against comparing just the low byte, which
// would read as 4.
TEST_F(HitPass, ArmouredKindNeedsAnActorOfFourKinds) {
    struct Case {
        uint32_t flags;
        int32_t kind;
        uint8_t armoured;
    };
    const Case cases[] = {
        {0x200, 4, 1},    {0x200, 71, 1},  {0x200, 79, 1},  {0x200, 101, 1}, {0xFFFFFFFF, 79, 1},
        {0x200, 3, 0},    {0x200, 5, 0},   {0x200, 70, 0},  {0x200, 72, 0},   {0x200, 78, 0},
        {0x200, 80, 0},   {0x200, 100, 0}, {0x200, 102, 0}, {0x200, 0, 0},    {0x200, -4, 0},
        {0x200, 0x104, 0}, {0x000, 4, 0},  {0xFFFFFDFF, 101, 0}, {0x100, 71, 0}, {0x400, 71, 0},
    };
    for (const Case& c : cases) {
        const uint32_t o = heap(kBytes, 16);
        wr32(o + game_object::kClassFlags, c.flags);
        wr32(o + 0x2F0, static_cast<uint32_t>(c.kind));
        // eax starts with junk because the result comes back in al alone; the check below masks
        // the upper bytes for the same reason.
        g_eax = 0xABCDEF77;
        const uint32_t eax = GuestCall(0x000D4FF0).args({o}).pops(4).result(Result::Al).run().eax;
        EXPECT_EQ(eax & 0xFF, c.armoured) << std::hex << c.flags << " kind " << std::dec << c.kind;
    }
}

// The caller must pass an object: a null pointer ends in a page-zero trap, not in an answer of 0.
TEST_F(HitPass, ArmouredKindOfNoObjectTraps) {
    EXPECT_PAGE_ZERO_TRAP(GuestCall(0x000D4FF0).args({0u}).pops(4).result(Result::Al).run());
}

// Every callee of the pass outside the vector library and the conversion.
struct HitPassFakes {
    // The number after each address matches the bytes of stack arguments the callee pops, so hit's
    // 60 stands for fifteen words, arguments 0 to 14. Callees marked 0 that still take stack
    // arguments get their count from args in the constructor.
    FakeFn table_b{0x0006CAB0, 0}, commit{0x00061980, 0}, noise{0x00087CA0, 0}, shake{0x000D6260, 0};
    FakeFn effect{0x0008E470, 0}, stop{0x0008E1B0, 0}, sound{0x000C3B90, 0}, react{0x000DA110, 8};
    FakeFn told{0x000C7130, 8}, post{0x000C7030, 16}, hit{0x000C7610, 60}, input{0x00053090, 4};
    FakeFn brain_flag{0x00055C70, 4}, level{0x000D1BF0, 0}, kind_11_94{0x00086BE0, 0}, brain_10{0x00086CA0, 0};
    FakeFn turn{0x000809F0, 12}, rumble{0x00080BE0, 0}, block_react{0x00080690, 24};
    FakeFn react_a{0x00082EB0, 24}, react_b{0x00083000, 28}, effect_react{0x00083FF0, 8};
    FakeFn upgrade{0x00099A90, 0}, hit_kind{0x0009BAD0, 0}, hero{0x000D2310, 0}, facing{0x000D62F0, 0};
    FakeFn body{0x000D9D80, 16}, rebound{0x000D5A40, 8}, deflect{0x000D5D90, 4}, random{0x000F8980, 0};
    FakeFn rand{0x0010011D, 0}, notify{0x0016E090, 0};
    HitPassFakes() {
        table_b.args(1);
        noise.args(3);
        effect.args(4);
        stop.args(2);
        sound.args(10);
        kind_11_94.args(1);
        upgrade.args(1);
        // The defaults steer a plain shot to ordinary damage: a blocker counts as facing, level 3
        // does not spare the player, and 12 is the damage kind of the player's shots.
        facing.args(2).returns_eax(1);
        level.returns_eax(3);
        hit_kind.returns_eax(12);
        hero.returns_eax(2);
        // This callee returns a float on the x87 stack, so the fake pushes its value there instead
        // of setting eax.
        random.body([](const FakeCall&) { vavodo_fpush(0.5); });
        rand.returns_eax(0x7FFF);
    }
};

// Shared setting of the hit-pass tests: one player, one type record, one sweep record and one
// vtable, all in guest memory. Tests change the record or the sweep in place, so a value set for
// one case stays until the next case overwrites it.
class HitPassOutcome : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        f_ = std::make_unique<HitPassFakes>();
        // The pass finds the player through the global at 0x0043B15C. Kind 77 is used by no other
        // actor here, so the damage test can give a scale record to the player alone.
        player_ = actor(1, 77);
        wr32(0x0043B15C, player_);
        record_ = heap(type_record::kBytes);
        wr32(record_ + type_record::kDamage, 10);
        wr32(record_ + type_record::kNoise, 6);
        wr32(record_ + type_record::kImpactEffect, 40);
        wr32(record_ + type_record::kImpactSound, 700);
        wr32(record_ + type_record::kCritical, 0);
        w_ = heap(0x70, 16);
        // The sweep's own impact point is start + delta x fraction: (1 + 4 x 0.25, 2, 3 - 8 x
        // 0.25) = (2, 2, 1). It differs from the shot's current point and from the body test's
        // point, so a message shows which source was used.
        set_vec(w_ + sweep::kStart, 1.0f, 2.0f, 3.0f, 1.0f);
        set_vec(w_ + sweep::kDelta, 4.0f, 0.0f, -8.0f, 0.0f);
        set_vec(w_ + sweep::kNormal, 0.0f, 0.0f, 1.0f, 0.0f);
        wrf(w_ + sweep::kFraction, 0.25f);
        entity_vt_ = heap(0x100);
        FakeVtable(entity_vt_).slot(0x90, f_->notify);
        // All of these are exact in binary, which lets products of them be compared bit for bit,
        // such as 0.75 x 0.375 = 0.28125 in the blocker test.
        ImagePlanter()
            .f32(0x0017BC78, 0.75f)
            .f32(0x0018AC34, 0.375f)
            .f32(0x0017BC7C, 2.0f)
            .f32(0x00170580, 0.125f)
            .f32(0x001742B4, 0.25f)
            .f32(0x0018AC68, 3.0f)
            .f32(0x0017429C, 0.5f);
    }
    void TearDown() override {
        f_.reset();
        ProjectileTest::TearDown();
    }
    uint32_t actor(uint32_t role, int32_t kind) {
        const uint32_t a = heap(0x600, 16);
        wr32(a, entity_vt_);
        // 0x200 marks an actor and 0x10 lets the object be notified; plain objects in these tests
        // leave out the first.
        wr32(a + game_object::kClassFlags, 0x210);
        wr32(a + 0x114, role);
        wr32(a + 0x2F0, static_cast<uint32_t>(kind));
        set_vec(a + game_object::kPosition, 5.0f, 6.0f, 7.0f, 1.0f);
        return a;
    }
    uint32_t shot(int32_t type, uint32_t owner) {
        const uint32_t p = make_projectile(type);
        wr32(p + kRecord, record_);
        wr32(p + game_object::kHolder, owner);
        wr32(p + kTrail, 0x55);
        // The w values 0.5 and 0.75 are deliberately not 1, so the w of 1 written when a shot
        // comes to rest on a surface can be seen.
        set_vec(p + kPrevious, 10.0f, 10.0f, 10.0f, 0.5f);
        set_vec(p + kCurrent, 14.0f, 10.0f, 2.0f, 0.75f);
        wrf(p + kAge, 3.0f);
        return p;
    }
    void run(uint32_t p, uint32_t struck) {
        // A struck object of 0 means the sweep met the world, and the surface field then decides
        // the outcome.
        wr32(w_ + sweep::kObjectHit, struck);
        GuestCall(0x000DA180).ecx(p).args({std::bit_cast<uint32_t>(0.0625f), w_}).pops(8).result(Result::None).run();
    }
    // The body test's answer, with the hit point and shot vector it writes.
    void body_answers(uint32_t volume) {
        // A volume of 0xFFFFFFFF means the shot missed the body; other values name the volume hit.
        // The point (21, 22, 23) appears nowhere else, so finding it in the damage message proves
        // it came from this test.
        f_->body.body([volume](const FakeCall& c) {
            g_eax = volume;
            set_vec(c.arg(1), 21.0f, 22.0f, 23.0f, 1.0f);
            set_vec(c.arg(2), 0.0f, 1.0f, 0.0f, 0.0f);
        });
    }
    std::unique_ptr<HitPassFakes> f_;
    uint32_t player_ = 0, record_ = 0, w_ = 0, entity_vt_ = 0;
};

TEST_F(HitPassOutcome, WorldSurfacesHoldOrThrowBack) {
    const uint32_t holding = heap(0x50), plain = heap(0x50);
    // Bit 0 of the byte at 0x4D makes a surface hold a shot. The other surface has every bit but
    // that one, so a mere nonzero test would fail.
    wr8(holding + 0x4D, 0x01);
    wr8(plain + 0x4D, 0xFE);
    const struct {
        const char* name;
        int32_t type;
        uint32_t surface;
        uint32_t state;
        bool rebounds, dead;
    } cases[] = {
        {"holding surface: rests", 5, holding, 1, false, false},
        {"other surface: rebounds", 5, plain, 2, true, false},
        {"no surface: rebounds", 5, 0, 2, true, false},
        {"type 8 never rests", 8, holding, 2, true, false},
        {"type 10 never rests", 10, holding, 2, true, false},
        {"type 9 rests", 9, holding, 1, false, false},
        {"type 24: no state, dies", 24, holding, 0, false, true},
    };
    for (const auto& c : cases) {
        // New fakes drop the calls of the previous case, and the vtable slot has to be pointed at
        // the new notify, since it was bound to the one being replaced.
        f_ = std::make_unique<HitPassFakes>();
        FakeVtable(entity_vt_).slot(0x90, f_->notify);
        wr32(w_ + sweep::kSurface, c.surface);
        const uint32_t p = shot(c.type, 0);
        run(p, 0);
        EXPECT_EQ(rd32(p + kState), c.state) << c.name;
        EXPECT_EQ(rd8(p + kDead), c.dead ? 1 : 0) << c.name;
        EXPECT_EQ(f_->rebound.calls.size(), c.rebounds ? 1u : 0u) << c.name;
        EXPECT_EQ(f_->hit.calls.size(), 0u) << c.name;
        // A shot that holds moves to (10 + 4 x 0.25, 10, 10 - 8 x 0.25) = (11, 10, 8) and stays
        // quiet: no sound, effect, noise or reaction, and its age is kept. The remaining checks
        // are for shots that rebound or die, hence the continue.
        if (c.state == 1) {
            // prev + D x f, both w 1.
            EXPECT_FLOAT_EQ(rdf(p + kCurrent), 11.0f) << c.name;
            EXPECT_FLOAT_EQ(rdf(p + kCurrent + 4), 10.0f);
            EXPECT_FLOAT_EQ(rdf(p + kCurrent + 8), 8.0f);
            EXPECT_FLOAT_EQ(rdf(p + kCurrent + 12), 1.0f);
            EXPECT_FLOAT_EQ(rdf(p + kPrevious), 10.0f);
            EXPECT_FLOAT_EQ(rdf(p + kPrevious + 12), 1.0f);
            EXPECT_EQ(f_->sound.calls.size() + f_->effect.calls.size() + f_->noise.calls.size() +
                          f_->react.calls.size(),
                      0u)
                << c.name;
            EXPECT_FLOAT_EQ(rdf(p + kAge), 3.0f);
            continue;
        }
        // A rebound restarts the age at 0, while type 24 ends here with its age of 3 untouched.
        EXPECT_FLOAT_EQ(rdf(p + kAge), c.type == 24 ? 3.0f : 0.0f) << c.name;
        ASSERT_EQ(f_->react.calls.size(), 1u) << c.name;
        EXPECT_EQ(f_->react.calls[0].ecx, p);
        EXPECT_EQ(f_->react.calls[0].arg(0), std::bit_cast<uint32_t>(0.0625f));
        EXPECT_EQ(f_->react.calls[0].arg(1), w_);
        if (c.rebounds) {
            EXPECT_EQ(f_->rebound.calls[0].ecx, p);
            EXPECT_EQ(f_->rebound.calls[0].arg(0), w_ + sweep::kNormal);
            EXPECT_EQ(f_->rebound.calls[0].arg(1), std::bit_cast<uint32_t>(0.25f));
        }
        ASSERT_EQ(f_->noise.calls.size(), 1u) << c.name;
        EXPECT_EQ(f_->noise.calls[0].arg(0), 6u);
        EXPECT_EQ(f_->noise.calls[0].arg(1), p + kCurrent);
        EXPECT_EQ(f_->shake.calls.size(), 1u);
        ASSERT_EQ(f_->effect.calls.size(), 1u);
        EXPECT_EQ(f_->effect.calls[0].arg(0), 40u);
        EXPECT_EQ(f_->effect.calls[0].arg(2), p + game_object::kAngles);
        EXPECT_EQ(f_->effect.calls[0].arg(3), std::bit_cast<uint32_t>(-1.0f));
        ASSERT_EQ(f_->sound.calls.size(), 1u);
        const FakeCall& snd = f_->sound.calls[0];
        EXPECT_EQ(snd.arg(0), 700u);
        EXPECT_EQ(snd.arg(1), std::bit_cast<uint32_t>(1.0f));
        EXPECT_EQ(snd.arg(2), 0u);
        // Of the point handed to the sound, the w is compared against the shot's current position
        // as it stands after the pass.
        EXPECT_EQ(snd.arg(6), rd32(p + kCurrent + 12));
        EXPECT_EQ(snd.arg(7), std::bit_cast<uint32_t>(-1.0f));
        // Type 24 also fills a block of globals from 0x004205F8 on and has commit called once; 0.4
        // has no exact binary form, so it is compared with a tolerance.
        if (c.type == 24) {
            EXPECT_EQ(f_->commit.calls.size(), 1u);
            EXPECT_EQ(rd32(0x004205F8), 10u);
            EXPECT_EQ(rd32(0x00420624), 10u);
            EXPECT_EQ(rd32(0x00420608), 1u);
            EXPECT_FLOAT_EQ(rdf(0x00420618), 1.0f);
            EXPECT_FLOAT_EQ(rdf(0x00420670), 0.4f);
        }
    }
}

TEST_F(HitPassOutcome, FeedbackOnlyForTheRecordsSet) {
    // 0xFFFFFFFF in a record field means none. With all three unset the shake is silent too, but
    // react still runs because it does not depend on them.
    wr32(record_ + type_record::kNoise, 0xFFFFFFFF);
    wr32(record_ + type_record::kImpactEffect, 0xFFFFFFFF);
    wr32(record_ + type_record::kImpactSound, 0xFFFFFFFF);
    const uint32_t p = shot(5, 0);
    run(p, 0);
    EXPECT_EQ(f_->noise.calls.size() + f_->shake.calls.size() + f_->effect.calls.size() + f_->sound.calls.size(), 0u);
    EXPECT_EQ(f_->react.calls.size(), 1u);
}

// Roles 1, 2 and 23 form one side, and a hit is spared when both owner and target belong to it; 3
// and 24 are outside. The player is spared on level 0 even from an owner of role 5.
TEST_F(HitPassOutcome, ActorsOfOneSideAndThePlayerOnTheFirstLevelAreSpared) {
    const struct {
        const char* name;
        uint32_t owner_role, struck_role;
        bool struck_is_player;
        uint32_t level;
        bool hurt;
    } cases[] = {
        {"roles 1 and 23", 1, 23, false, 3, false},
        {"roles 23 and 2", 23, 2, false, 3, false},
        {"roles 2 and 2", 2, 2, false, 3, false},
        {"roles 1 and 3", 1, 3, false, 3, true},
        {"roles 3 and 23", 3, 23, false, 3, true},
        {"roles 24 and 1", 24, 1, false, 3, true},
        {"player on level 0", 5, 1, true, 0, false},
        {"player on level 1", 5, 1, true, 1, true},
    };
    for (const auto& c : cases) {
        f_ = std::make_unique<HitPassFakes>();
        FakeVtable(entity_vt_).slot(0x90, f_->notify);
        f_->level.returns_eax(c.level);
        body_answers(0xFFFFFFFF);
        const uint32_t owner = actor(c.owner_role, 5);
        const uint32_t s = c.struck_is_player ? player_ : actor(c.struck_role, 5);
        wr32(s + 0x114, c.struck_role);
        // Type 23 skips the body test, so whether damage is posted depends on the sparing rules
        // alone.
        const uint32_t p = shot(23, owner);
        run(p, s);
        // The told message goes out for spared targets as well; sparing suppresses the damage and
        // ends the shot.
        ASSERT_EQ(f_->told.calls.size(), 1u) << c.name;
        EXPECT_EQ(f_->told.calls[0].ecx, kMessageQueue);
        EXPECT_EQ(f_->told.calls[0].arg(0), owner);
        EXPECT_EQ(f_->told.calls[0].arg(1), s);
        EXPECT_EQ(f_->hit.calls.size(), c.hurt ? 1u : 0u) << c.name;
        if (!c.hurt) {
            EXPECT_EQ(rd8(p + kDead), 1) << c.name;
        } else {
            EXPECT_EQ(f_->hit.calls[0].arg(2), owner) << c.name;
        }
    }
}

TEST_F(HitPassOutcome, BodiesHoldOrThrowBackTheShot) {
    // A sticking shot goes to state 3, and also dies when the target has role 1 or 2 or is of kind
    // 12. A miss, or a type that cannot stick, rebounds into state 2, and of these type 10 alone
    // lives on. Type 23 does neither and keeps state 0.
    const struct {
        const char* name;
        int32_t type;
        uint32_t volume;
        bool heavy;
        uint32_t role;
        int32_t kind;
        uint32_t state;
        bool dead, body_test;
    } cases[] = {
        {"sticks", 14, 3, false, 5, 5, 3, false, true},
        {"sticks, heavy", 14, 3, true, 5, 5, 3, false, true},
        {"sticks in role 1: ends", 14, 0, false, 1, 5, 3, true, true},
        {"sticks in role 2: ends", 14, 0, false, 2, 5, 3, true, true},
        {"sticks in kind 12: ends", 14, 0, false, 5, 12, 3, true, true},
        {"misses the body", 14, 0xFFFFFFFF, false, 5, 5, 2, true, true},
        {"type 8 on a volume rebounds", 8, 2, false, 5, 5, 2, true, true},
        {"type 10 rebounds and lives", 10, 2, false, 5, 5, 2, false, true},
        {"type 23 is not tested", 23, 2, false, 5, 5, 0, false, false},
    };
    for (const auto& c : cases) {
        f_ = std::make_unique<HitPassFakes>();
        FakeVtable(entity_vt_).slot(0x90, f_->notify);
        body_answers(c.volume);
        const uint32_t owner = actor(3, 5), s = actor(c.role, c.kind);
        // From the target at (5, 6, 7) the owner lies at (3, 4, -7). Dropping z leaves a length of
        // 5, so the knock direction is (0.6, 0.8, 0).
        set_vec(owner + game_object::kPosition, 8.0f, 10.0f, 0.0f, 1.0f);
        const uint32_t p = shot(c.type, owner);
        wr8(p + kHeavy, c.heavy);
        wr8(p + kNotify, 1);
        // Gives current - display = (14 - 14, 10 - 7, 2 - 6) = (0, 3, -4), of length 5. The target
        // stores it reversed and normalised at 0x470, as (0, -0.6, 0.8).
        set_vec(p + kDisplay, 14.0f, 7.0f, 6.0f, 1.0f);
        run(p, s);
        EXPECT_EQ(rd32(p + kState), c.state) << c.name;
        EXPECT_EQ(rd8(p + kDead), c.dead ? 1 : 0) << c.name;
        ASSERT_EQ(f_->body.calls.size(), c.body_test ? 1u : 0u) << c.name;
        if (c.body_test) {
            EXPECT_EQ(f_->body.calls[0].ecx, p);
            EXPECT_EQ(f_->body.calls[0].arg(0), s);
            EXPECT_EQ(f_->body.calls[0].arg(3), c.heavy ? 2u : 0u) << c.name;
        }
        ASSERT_EQ(f_->hit.calls.size(), 1u) << c.name;
        const FakeCall& m = f_->hit.calls[0];
        EXPECT_EQ(m.arg(11), c.heavy ? 40u : 10u) << c.name;
        EXPECT_EQ(m.arg(12), 5u);
        // Without a body test the message still needs a volume and carries 0xFFFFFFFF, the same
        // value as a miss.
        EXPECT_EQ(m.arg(13), c.body_test ? c.volume : 0xFFFFFFFFu) << c.name;
        const bool rebounds = c.state == 2;
        EXPECT_EQ(f_->rebound.calls.size(), rebounds ? 1u : 0u) << c.name;
        const bool stuck = c.state == 3;
        if (stuck) {
            // Sticking stops the trail by its handle 0x55 with a second argument of 0; a type 24
            // shot that dies passes 1 instead.
            ASSERT_EQ(f_->stop.calls.size(), 1u);
            EXPECT_EQ(f_->stop.calls[0].arg(0), 0x55u);
            EXPECT_EQ(f_->stop.calls[0].arg(1), 0u);
        }
        if (stuck && c.heavy) {
            // The hit point is the current position, the shot current - display.
            EXPECT_EQ(m.arg(3), std::bit_cast<uint32_t>(14.0f));
            EXPECT_EQ(m.arg(5), std::bit_cast<uint32_t>(2.0f));
            EXPECT_EQ(m.arg(7), std::bit_cast<uint32_t>(0.0f));
            EXPECT_EQ(m.arg(8), std::bit_cast<uint32_t>(3.0f));
            EXPECT_EQ(m.arg(9), std::bit_cast<uint32_t>(-4.0f));
            EXPECT_FLOAT_EQ(rdf(s + 0x470), 0.0f);
            EXPECT_FLOAT_EQ(rdf(s + 0x474), -0.6f);
            EXPECT_FLOAT_EQ(rdf(s + 0x478), 0.8f);
            EXPECT_FLOAT_EQ(rdf(s + 0x480), 14.0f);
            // A heavy shot that sticks sets this word on the target, while the light one below
            // leaves it at 0.
            EXPECT_EQ(rd32(s + 0x4AC), 1u);
        } else if (stuck) {
            EXPECT_EQ(m.arg(3), std::bit_cast<uint32_t>(21.0f)) << c.name;
            EXPECT_EQ(m.arg(8), std::bit_cast<uint32_t>(1.0f));
            EXPECT_EQ(rd32(s + 0x4AC), 0u);
        } else if (rebounds && c.type != 10) {
            // The sweep's impact point and segment.
            EXPECT_EQ(m.arg(3), std::bit_cast<uint32_t>(2.0f)) << c.name;
            EXPECT_EQ(m.arg(5), std::bit_cast<uint32_t>(1.0f));
            EXPECT_EQ(m.arg(7), std::bit_cast<uint32_t>(4.0f));
            EXPECT_EQ(m.arg(9), std::bit_cast<uint32_t>(-8.0f));
        }
        // Told once after the rebound (types other than 10), once with the damage.
        EXPECT_EQ(f_->notify.calls.size(), rebounds && c.type != 10 ? 2u : 1u) << c.name;
        EXPECT_EQ(f_->notify.calls.back().ecx, s);
        // Knocked toward the owner, horizontally: (5, 6, 7) to (8, 10, 0).
        ASSERT_EQ(f_->react_a.calls.size(), 1u);
        // Argument 0 is a pointer, so the vector is read from guest memory after the pass has
        // returned.
        const uint32_t knock = f_->react_a.calls[0].arg(0);
        EXPECT_FLOAT_EQ(rdf(knock), 0.6f);
        EXPECT_FLOAT_EQ(rdf(knock + 4), 0.8f);
        EXPECT_FLOAT_EQ(rdf(knock + 8), 0.0f);
        EXPECT_EQ(f_->react_a.calls[0].arg(1), f_->react_b.calls[0].arg(1));
        // The reaction gets the damage as finally scaled, 40 for a heavy shot, the same figure as
        // the message.
        EXPECT_EQ(f_->react_a.calls[0].arg(5), m.arg(11));
        ASSERT_EQ(f_->react_b.calls.size(), 1u);
        EXPECT_EQ(f_->react_a.calls[0].ecx, s);
        EXPECT_EQ(f_->react_b.calls[0].arg(2), owner);
        EXPECT_EQ(f_->react_b.calls[0].arg(3), 0u);  // the projectile is no entity
        EXPECT_EQ(f_->react_b.calls[0].arg(6), 1u);
    }
}

// Base damage is 10. A heavy shot makes it 40, or 50 for the player's when upgrade 39 is held and
// the hero is 2. The player's scaled arrows give 10 x 1.75 = 17.5, cut to 17. A critical changes
// the kind from 5 to 7 and leaves the damage alone.
TEST_F(HitPassOutcome, DamageScalesHeroUpgradesAndCriticals) {
    const struct {
        const char* name;
        bool player_shot, heavy;
        int32_t type;
        uint8_t scale_switch;
        uint8_t upgrade;
        uint32_t hero, chance, drawn;
        uint32_t damage, kind;
    } cases[] = {
        {"plain", false, false, 14, 1, 1, 2, 0, 0, 10, 5},
        {"heavy", false, true, 14, 1, 1, 2, 0, 0, 40, 5},
        {"player's heavy, hero 2 with upgrade 39", true, true, 12, 0, 1, 2, 0, 0, 50, 12},
        {"player's heavy, hero 1 with upgrade 39", true, true, 12, 0, 1, 1, 0, 0, 40, 12},
        {"player's heavy, hero 2 without", true, true, 12, 0, 0, 2, 0, 0, 40, 12},
        {"player's arrow, scaled", true, false, 13, 1, 0, 2, 0, 0, 17, 12},
        {"player's last arrow, scaled", true, false, 22, 1, 0, 2, 0, 0, 17, 12},
        {"player's type 12: no scale", true, false, 12, 1, 0, 2, 0, 0, 10, 12},
        {"player's arrow, switch off", true, false, 14, 0, 0, 2, 0, 0, 10, 12},
        {"chance 100, highest draw", false, false, 14, 0, 0, 2, 100, 32767, 10, 7},
        {"chance 1, draw 100", false, false, 14, 0, 0, 2, 1, 100, 10, 7},
        {"chance 1, draw 101", false, false, 14, 0, 0, 2, 1, 101, 10, 5},
        {"chance 0 never", false, false, 14, 0, 0, 2, 0, 100, 10, 5},
        {"type 24 is kind 11", false, false, 24, 0, 0, 2, 100, 0, 10, 11},
    };
    for (const auto& c : cases) {
        f_ = std::make_unique<HitPassFakes>();
        FakeVtable(entity_vt_).slot(0x90, f_->notify);
        body_answers(4);
        const uint32_t scale_record = heap(0x180);
        wrf(scale_record + 0x140, 1.75f);
        // The scale record is handed out for kind 77 alone, so shots by other owners find none
        // even with the switch on.
        f_->table_b.body([scale_record](const FakeCall& call) { g_eax = call.arg(0) == 77 ? scale_record : 0; });
        wr8(0x0043B191, c.scale_switch);
        // The upper bytes are filled so that an answer of 0 in al still looks nonzero in eax; the
        // pass must read the low byte.
        f_->upgrade.returns_eax(0xFFFFFF00u | c.upgrade);
        f_->hero.returns_eax(c.hero);
        // The draws fit a remainder by 100 that must be below the chance: with chance 1, 100
        // leaves 0 and is critical, 101 leaves 1 and is not; 32767 leaves 67, below 100.
        f_->rand.returns_eax(c.drawn);
        wr32(record_ + type_record::kCritical, c.chance);
        const uint32_t owner = c.player_shot ? player_ : actor(3, 5);
        const uint32_t s = actor(5, 5);
        const uint32_t p = shot(c.type, owner);
        wr8(p + kHeavy, c.heavy);
        run(p, s);
        ASSERT_EQ(f_->hit.calls.size(), 1u) << c.name;
        const FakeCall& m = f_->hit.calls[0];
        EXPECT_EQ(m.ecx, kMessageQueue);
        EXPECT_EQ(m.arg(0), s);
        EXPECT_EQ(m.arg(1), p);
        EXPECT_EQ(m.arg(11), c.damage) << c.name;
        EXPECT_EQ(m.arg(12), c.kind) << c.name;
        EXPECT_EQ(m.arg(14), 1u);
        // A chance of 0 must not draw at all, which also keeps the random sequence unchanged for
        // records without criticals.
        EXPECT_EQ(f_->rand.calls.size(), c.chance > 0 ? 1u : 0u) << c.name;
        if (c.player_shot) {
            EXPECT_EQ(f_->upgrade.calls[0].arg(0), 39u);
            // The hero is looked up only after the upgrade answers yes.
            EXPECT_EQ(f_->hero.calls.size(), c.upgrade ? 1u : 0u) << c.name;
        }
    }
}

// A blocker that faces the shot deflects it, except that kinds 2 and 30 with a table record let a
// light shot glance when it touches a volume. A heavy shot, a miss or a missing record brings back
// the deflection. A blocker not facing the shot is hurt, but the player blocks without being
// asked.
TEST_F(HitPassOutcome, BlockersDeflectOrLetTheShotGlance) {
    const struct {
        const char* name;
        int32_t kind;
        bool in_table, heavy, player, facing;
        uint32_t volume;
        const char* outcome;  // "deflect", "glance", "hurt"
    } cases[] = {
        {"kind 2 heavy: message 24 then deflect", 2, true, true, false, true, 1, "deflect"},
        {"kind 30 grazed: glance", 30, true, false, false, true, 1, "glance"},
        {"kind 2 missed: deflect", 2, true, false, false, true, 0xFFFFFFFF, "deflect"},
        {"kind 2 without record: deflect", 2, false, false, false, true, 1, "deflect"},
        {"kind 3: deflect", 3, true, false, false, true, 1, "deflect"},
        {"not facing: hurt", 30, true, false, false, false, 1, "hurt"},
        {"the player blocks whatever it faces", 3, true, false, true, false, 1, "deflect"},
    };
    for (const auto& c : cases) {
        f_ = std::make_unique<HitPassFakes>();
        FakeVtable(entity_vt_).slot(0x90, f_->notify);
        body_answers(c.volume);
        const uint32_t owner = actor(3, 5);
        const uint32_t s = c.player ? player_ : actor(5, c.kind);
        wr32(s + 0x2F0, static_cast<uint32_t>(c.kind));
        // Bit 0x20 here makes the actor a blocker directly, without the kind and brain questions
        // of the later test.
        wr8(s + 0x49C, 0x20);
        wrf(s + 0xE8, 1.5f);
        const uint32_t brain = heap(0x100), brain_owner = heap(0x400);
        // The pass goes from the actor to its brain and from there to the brain's owner, so both
        // links need real memory behind them.
        wr32(s + 0x494, brain);
        wr32(brain + 4, brain_owner);
        const uint32_t record = heap(0x180);
        const bool in_table = c.in_table;
        f_->table_b.body([record, in_table](const FakeCall&) { g_eax = in_table ? record : 0; });
        f_->facing.returns_eax(c.facing ? 1 : 0);
        // The fake marks the shot spent, and spent shots post no damage. Without this line the
        // pass would go on to hurt the blocker and the hurt check below would fail.
        f_->deflect.body([](const FakeCall& call) { wr8(call.ecx + kSpent, 1); });
        const uint32_t p = shot(22, owner);
        wr8(p + kHeavy, c.heavy);
        run(p, s);
        const std::string outcome = c.outcome;
        EXPECT_EQ(f_->facing.calls.size(), c.player ? 0u : 1u) << c.name;
        if (!c.player) {
            // This callee takes its two positions in ecx and eax and the angles on the stack, the
            // first read from the blocker's field at 0xE8.
            EXPECT_EQ(f_->facing.calls[0].ecx, owner + game_object::kPosition);
            EXPECT_EQ(f_->facing.calls[0].eax, s + game_object::kPosition);
            EXPECT_EQ(f_->facing.calls[0].arg(0), std::bit_cast<uint32_t>(1.5f));
            EXPECT_EQ(f_->facing.calls[0].arg(1), std::bit_cast<uint32_t>(0.28125f));
        }
        EXPECT_EQ(f_->post.calls.size(), c.heavy ? 1u : 0u) << c.name;
        if (c.heavy) {
            EXPECT_EQ(f_->post.calls[0].arg(0), 24u);
            EXPECT_EQ(f_->post.calls[0].arg(1), s);
        }
        EXPECT_EQ(f_->deflect.calls.size(), outcome == "deflect" ? 1u : 0u) << c.name;
        EXPECT_EQ(f_->hit.calls.size(), outcome == "hurt" ? 1u : 0u) << c.name;
        if (outcome == "deflect") {
            EXPECT_EQ(f_->deflect.calls[0].ecx, p);
            EXPECT_EQ(f_->deflect.calls[0].arg(0), s);
            EXPECT_EQ(f_->rumble.calls.size(), c.player ? 1u : 0u);
            ASSERT_EQ(f_->input.calls.size(), 1u);
            EXPECT_EQ(f_->input.calls[0].ecx, s + 0x3D8);
            EXPECT_EQ(f_->input.calls[0].arg(0), 49u);
            // A deflection leaves the shot's owner in the brain as the attacker and raises flag
            // 58; the pinned case below shows when this is skipped.
            EXPECT_EQ(rd32(brain + 0x98), owner);
            ASSERT_EQ(f_->brain_flag.calls.size(), 1u);
            EXPECT_EQ(f_->brain_flag.calls[0].ecx, brain + 0x20);
            EXPECT_EQ(f_->brain_flag.calls[0].arg(0), 58u);
        }
        if (outcome == "glance") {
            EXPECT_EQ(rd32(p + kState), 3u);
            // The glancing shot ends up stuck but spent, so no damage follows.
            EXPECT_EQ(rd8(p + kSpent), 1);
            const FakeCall& t = f_->turn.calls.at(0);
            EXPECT_EQ(t.ecx, s);
            EXPECT_EQ(t.arg(0), owner + game_object::kPosition);
            EXPECT_EQ(t.arg(1), std::bit_cast<uint32_t>(0.25f));
            EXPECT_EQ(t.arg(2), std::bit_cast<uint32_t>(0.5f));
            EXPECT_EQ(f_->effect.calls.at(0).arg(0), 352u);
            EXPECT_EQ(f_->effect.calls[0].arg(1), p + game_object::kPosition);
            const FakeCall& snd = f_->sound.calls.at(0);
            EXPECT_EQ(snd.arg(0), 531u);
            EXPECT_EQ(snd.arg(1), std::bit_cast<uint32_t>(0.75f));
            EXPECT_EQ(snd.arg(2), std::bit_cast<uint32_t>(1.0f));  // 0.5 x 3 - 0.5
            EXPECT_EQ(f_->stop.calls.at(0).arg(1), 0u);
            EXPECT_EQ(f_->effect_react.calls.at(0).arg(1), 3u);  // type 22
            // A single sound means 531 was played in place of the record's impact sound 700.
            EXPECT_EQ(f_->sound.calls.size(), 1u);
        }
    }
}

TEST_F(HitPassOutcome, ABlockerWhoseBrainOwnerIsPinnedKeepsItsAttacker) {
    const uint32_t owner = actor(3, 5), s = actor(5, 3);
    wr8(s + 0x49C, 0x20);
    const uint32_t brain = heap(0x100), brain_owner = heap(0x400);
    wr32(s + 0x494, brain);
    wr32(brain + 4, brain_owner);
    // This byte on the brain's owner pins the attacker: the shot is still deflected, but the
    // brain's field stays 0 and flag 58 is not raised.
    wr8(brain_owner + 0x355, 1);
    run(shot(14, owner), s);
    EXPECT_EQ(f_->deflect.calls.size(), 1u);
    EXPECT_EQ(rd32(brain + 0x98), 0u);
    EXPECT_EQ(f_->brain_flag.calls.size(), 0u);
}

// Without bit 0x20 an actor blocks only when both questions answer exactly 1; an answer of 2
// counts as no. The first is read from al, hence the junk above it, and the second is asked only
// when the first says 1.
TEST_F(HitPassOutcome, BlockingByKindAndBrainState) {
    const struct {
        uint8_t kind_answer;
        uint32_t brain_answer;
        bool blocks;
    } cases[] = {{1, 1, true}, {1, 0, false}, {0, 1, false}, {2, 1, false}, {1, 2, false}};
    for (const auto& c : cases) {
        f_ = std::make_unique<HitPassFakes>();
        body_answers(0xFFFFFFFF);
        f_->kind_11_94.returns_eax(0xABCDEF00u | c.kind_answer);
        f_->brain_10.returns_eax(c.brain_answer);
        const uint32_t s = actor(5, 3);
        run(shot(14, actor(3, 5)), s);
        EXPECT_EQ(f_->deflect.calls.size(), c.blocks ? 1u : 0u) << int(c.kind_answer) << " " << c.brain_answer;
        EXPECT_EQ(f_->brain_10.calls.size(), c.kind_answer == 1 ? 1u : 0u);
        if (!f_->brain_10.calls.empty()) {
            EXPECT_EQ(f_->brain_10.calls[0].ecx, s);
        }
    }
}

// None of these carry flag 0x200, so no knockback follows. Bit 0x20 makes an object throw shots
// back, or ends a type 24 shot, and bit 0x10 lets it be notified. With no owner the shot is
// credited to the player, and the damage kind is the player's 12 unless type 24 forces 11.
TEST_F(HitPassOutcome, ObjectsTakeDamageAndSomeThrowBack) {
    const struct {
        const char* name;
        uint32_t flags;
        int32_t type;
        bool rebounds, dead;
        uint32_t kind;
    } cases[] = {
        {"plain object: the player's hit kind", 0x010, 14, false, false, 12},
        {"object that takes rebounds", 0x030, 14, true, false, 12},
        {"type 24 on such an object", 0x020, 24, false, true, 11},
        {"type 24 on a plain object", 0x000, 24, false, false, 11},
    };
    for (const auto& c : cases) {
        f_ = std::make_unique<HitPassFakes>();
        FakeVtable(entity_vt_).slot(0x90, f_->notify);
        const uint32_t o = heap(0x600, 16);
        wr32(o, entity_vt_);
        wr32(o + game_object::kClassFlags, c.flags);
        wr32(o + 0x2F0, 4);  // armoured kind, but no actor
        const uint32_t p = shot(c.type, 0);
        wr8(p + kNotify, 1);
        run(p, o);
        EXPECT_EQ(f_->rebound.calls.size(), c.rebounds ? 1u : 0u) << c.name;
        EXPECT_EQ(f_->react.calls.size(), c.rebounds ? 1u : 0u) << c.name;
        EXPECT_EQ(rd8(p + kDead), c.dead ? 1 : 0) << c.name;
        if (c.dead) {
            EXPECT_EQ(f_->stop.calls.at(0).arg(1), 1u);
        }
        ASSERT_EQ(f_->hit.calls.size(), 1u) << c.name;
        EXPECT_EQ(f_->hit.calls[0].arg(2), player_);
        EXPECT_EQ(f_->hit.calls[0].arg(12), c.kind) << c.name;
        EXPECT_EQ(f_->react_a.calls.size(), 0u);
        EXPECT_EQ(f_->notify.calls.size(), (c.flags & 0x10) ? 1u : 0u) << c.name;
        // Kind 4 would count as armoured on an actor; the ordinary sound 700 shows that the actor
        // flag is tested as well.
        EXPECT_EQ(f_->sound.calls.at(0).arg(0), 700u) << c.name;
    }
}

TEST_F(HitPassOutcome, ArmouredActorsClinkUnlessTheTypeParameterIsSet) {
    // Kind 71 is armoured, so with the parameter at 0 the sound 221 replaces the record's 700; at
    // 1 the record's own sound returns.
    for (const uint32_t parameter : {0u, 1u}) {
        f_ = std::make_unique<HitPassFakes>();
        body_answers(2);
        const uint32_t s = actor(5, 71);
        const uint32_t p = shot(14, actor(3, 5));
        wr32(p + kCopy3D8, parameter);
        run(p, s);
        EXPECT_EQ(f_->sound.calls.at(0).arg(0), parameter == 0 ? 221u : 700u);
    }
}

TEST_F(HitPassOutcome, SpentShotsPostNoDamage) {
    body_answers(2);
    const uint32_t p = shot(14, actor(3, 5));
    // Spent before the pass starts, the shot still sticks in state 3, but damage, sound, effect
    // and knockback are all held back.
    wr8(p + kSpent, 1);
    run(p, actor(5, 5));
    EXPECT_EQ(rd32(p + kState), 3u);
    EXPECT_EQ(f_->hit.calls.size(), 0u);
    EXPECT_EQ(f_->sound.calls.size() + f_->effect.calls.size() + f_->react_a.calls.size(), 0u);
}

// Against an actor, type 24 skips the body test, sends input 19 to the target, posts damage of
// kind 11 and dies, stopping its trail with 1.
TEST_F(HitPassOutcome, TheQuakeShakesAndStrikesActors) {
    const uint32_t s = actor(5, 5);
    const uint32_t p = shot(24, actor(3, 5));
    run(p, s);
    EXPECT_EQ(f_->commit.calls.size(), 1u);
    EXPECT_EQ(rd8(p + kDead), 1);
    EXPECT_EQ(f_->stop.calls.at(0).arg(1), 1u);
    EXPECT_EQ(f_->input.calls.at(0).arg(0), 19u);
    EXPECT_EQ(f_->input.calls[0].ecx, s + 0x3D8);
    EXPECT_EQ(f_->body.calls.size(), 0u);
    EXPECT_EQ(f_->hit.calls.at(0).arg(12), 11u);
}

}  // namespace
