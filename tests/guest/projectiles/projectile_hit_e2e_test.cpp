// End to end: three projectiles launched through the character launcher run
// frame by frame through the real update and flight step. The sweep reports
// a character for the first, which the body test strikes in its second hit
// volume: the projectile sticks there and the character gets hit message 3.
// The second rests in a surface that holds projectiles; the third rebounds
// off a wall and bursts; the fourth blasts the characters near the wall.
#include <bit>
#include <memory>
#include <vector>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

constexpr float kDt = 0.125f;

class ProjectileHitEndToEnd : public ProjectileTest {};

TEST_F(ProjectileHitEndToEnd, StickInABodyRestInASurfaceBurstOffAWall) {
    ImagePlanter()
        .f32(0x0018AC34, 0.375f)
        .f32(0x001743BC, 3.0f)
        .f32(0x0017BC84, 1.5f)
        .f32(0x0018AC68, 0.0625f)
        .f32(0x0017BC78, 0.25f)
        .f32(0x001744C0, 1.0e6f)
        .f32(0x0018AC50, 0.0078125f)
        .f32(0x0017BC7C, 3.0f)
        .f32(0x0017BC80, 2.5f)
        .f32(0x0018AC38, 1.5f)
        .f32(0x0018AC58, 0.125f);
    // Construction, registration and the world.
    FakeFn entity(0x0008CF70, 0), publish(0x000E4E00, 0), pool(0x000E6B50, 0), record(0x0006D690, 0),
        reset(0x0016E000, 0), fade(0x0016E014, 4), place(0x0016E028, 12), place_prev(0x0016E064, 4),
        orient(0x0016E068, 4), link(0x00097AD0, 4), world(0x00042ED0, 0), area(0x00044620, 0), enter(0x00097920, 8),
        sweep(0x000699C0, 0);
    publish.args(2);
    pool.args(1).body([this](const FakeCall&) { g_eax = heap(20); });
    world.args(1);
    area.args(1);
    FakeVtable(0x0017BCB8).slot(0x00, reset).slot(0x14, fade).slot(0x28, place).slot(0x64, place_prev).slot(0x68, orient);
    // The hit pass's and the burst's neighbours.
    FakeFn told(0x000C7130, 8), hit(0x000C7610, 60), react_a(0x00082EB0, 24), react_b(0x00083000, 28),
        stop(0x0008E1B0, 0), sound(0x000C3B90, 0), effect(0x0008E470, 0), noise(0x00087CA0, 0), burst_sound(0x000C3640, 0),
        table_b(0x0006CAB0, 0);
    stop.args(2);
    sound.args(10);
    effect.args(4).returns_eax(0);
    noise.args(3);
    burst_sound.args(6);
    table_b.args(1).returns_eax(0);
    // The body test's neighbours: every volume's sweep crosses only the second.
    FakeFn clear(0x0006AEE0, 0), prepare(0x0006B5C0, 8), volume_sweep(0x000DE380, 0), random(0x000F8980, 0),
        part_of(0x00026290, 4), attach(0x00086030, 8), range(0x0016E084, 0);
    volume_sweep.args(6).body([&prepare](const FakeCall& c) {
        g_eax = 0xFFFFFF00;
        if (prepare.calls.size() == 2) {
            wrf(c.arg(5), 0.5f);
            g_eax = 0xFFFFFF01;
        }
    });
    random.body([](const FakeCall&) { vavodo_fpush(0.25); });
    part_of.body([](const FakeCall& c) { g_eax = 30 + c.arg(0); });
    attach.returns_eax(0xFFFFFF01);
    const uint32_t range_object = heap(0x200);
    wrf(range_object + 0x12C, 5.0f);
    range.returns_eax(range_object);

    const uint32_t rec = heap(64);
    wrf(rec + type_record::kGravity, 20.0f);
    wrf(rec + type_record::kLength, 1.0f);
    wrf(rec + type_record::kLifetime, 30.0f);
    wrf(rec + type_record::kRange, 100.0f);  // ten seconds of flight at 10
    wrf(rec + type_record::kRebound, 2.0f);
    wrf(rec + type_record::kCopy1C, 2.0f);
    wrf(rec + type_record::kCopy20, 2.0f);
    wr32(rec + type_record::kDamage, 10);
    wr32(rec + type_record::kTrail, 0xFFFFFFFF);
    wr32(rec + type_record::kNoise, 0xFFFFFFFF);
    wr32(rec + type_record::kImpactEffect, 0xFFFFFFFF);
    wr32(rec + type_record::kImpactSound, 700);
    record.args(1).returns_eax(rec);
    // Type 6 bursts and type 7 blasts: the reaction table's first two cases.
    const uint32_t code[5] = {0x000DA120, 0x000DA128, 0x000DA140, 0x000DA158, 0x000DA170};
    for (uint32_t i = 0; i < 5; i++) ImagePlanter().u32(0x000DA150 + 4 * i, code[4 - i]);
    ImagePlanter().u8(0x000DA160 + 6, 4).u8(0x000DA160 + 7, 3);
    // The update's state cases and the flight step's masks, in code order.
    for (uint32_t k = 0; k < 4; k++) wr32(0x000DB818 + 4 * k, 0x000DB300 + 0x100 * k);
    for (uint32_t k = 0; k < 3; k++) wr32(0x000DB120 + 4 * k, 0x000DAE00 + 0x10 * k);

    place_projectiles(4);
    const uint32_t owner = heap(0x600, 16);
    wr32(owner + game_object::kClassFlags, 0x200);
    wr32(owner + 0x114, 3);
    set_vec(owner + game_object::kPosition, -10.0f, 0.0f, 2.0f, 1.0f);
    const uint32_t target = character(5, 3);
    const uint32_t target_vt = heap(0x100);
    wr32(target, target_vt);
    FakeVtable(target_vt).slot(0x84, range);
    wr32(target + game_object::kClassFlags, 0x200);
    wr32(target + 0x2F0, 5);
    set_vec(target + game_object::kPosition, 30.0f, 0.0f, 2.0f, 1.0f);
    const uint32_t holding = heap(0x50), wall = heap(0x50);
    wr8(holding + 0x4D, 1);

    // What the sweep reports on the next step: nothing, an object or a surface.
    uint32_t report_object = 0, report_surface = 0;
    bool report = false;
    sweep.args(1).body([&](const FakeCall& c) {
        const uint32_t w = c.arg(0);
        wr8(w + sweep::kHit, report ? 1 : 0);
        if (!report) return;
        set_vec(w + sweep::kNormal, -1.0f, 0.0f, 0.0f, 0.0f);
        wrf(w + sweep::kFraction, 0.5f);
        wr32(w + sweep::kSurface, report_surface);
        wr32(w + sweep::kObjectHit, report_object);
    });
    const uint32_t start = heap(16), velocity = heap(16);
    set_vec(start, 0.0f, 0.0f, 2.0f, 1.0f);
    set_vec(velocity, 10.0f, 0.0f, 5.0f, 0.0f);
    auto launch = [&](int32_t type) {
        const uint32_t before = rd32(kActiveList + kListTail);
        EXPECT_EQ(GuestCall(0x000D4460).args({owner, start, velocity, static_cast<uint32_t>(type)}).pops(0)
                      .result(Result::Al).run().eax & 0xFF, 1u);
        const uint32_t s = rd32(kActiveList + kListTail);
        EXPECT_NE(s, before);
        return rd32(s + slot::kObject);
    };
    auto frame = [](uint32_t p) {
        GuestCall(0x000DB150).ecx(p).args({std::bit_cast<uint32_t>(kDt)}).pops(4).result(Result::Eax).run();
    };
    auto fly = [&](uint32_t p, uint32_t object, uint32_t surface) {
        for (int k = 0; k < 2; k++) frame(p);
        EXPECT_EQ(rd32(p + kState), 0u);
        report = true;
        report_object = object;
        report_surface = surface;
        frame(p);
        report = false;
    };

    // The first sticks in the character's second volume.
    const uint32_t a = launch(14);
    fly(a, target, 0);
    EXPECT_EQ(rd32(a + kState), 3u);
    EXPECT_EQ(rd8(a + kDead), 0);
    ASSERT_EQ(attach.calls.size(), 1u);
    EXPECT_EQ(attach.calls[0].ecx, target);
    EXPECT_EQ(attach.calls[0].arg(0), a);
    EXPECT_EQ(attach.calls[0].arg(1), 11u);  // the second volume's attach part
    ASSERT_EQ(told.calls.size(), 1u);
    EXPECT_EQ(told.calls[0].arg(0), owner);
    ASSERT_EQ(hit.calls.size(), 1u);
    const FakeCall& m = hit.calls[0];
    EXPECT_EQ(m.ecx, kMessageQueue);
    EXPECT_EQ(m.arg(0), target);
    EXPECT_EQ(m.arg(1), a);
    EXPECT_EQ(m.arg(2), owner);
    EXPECT_EQ(m.arg(11), 10u);
    EXPECT_EQ(m.arg(12), 5u);
    EXPECT_EQ(m.arg(13), 1u);
    EXPECT_EQ(m.arg(14), 1u);
    // The shot vector of mode 0 is a unit vector.
    const float vx = std::bit_cast<float>(m.arg(7)), vy = std::bit_cast<float>(m.arg(8)),
                vz = std::bit_cast<float>(m.arg(9));
    EXPECT_NEAR(vx * vx + vy * vy + vz * vz, 1.0f, 1e-5f);
    ASSERT_EQ(react_b.calls.size(), 1u);
    EXPECT_EQ(react_b.calls[0].ecx, target);
    EXPECT_EQ(react_b.calls[0].arg(5), 10u);
    EXPECT_EQ(sound.calls.back().arg(0), 700u);
    EXPECT_EQ(stop.calls.back().arg(1), 0u);
    // Attached: it follows its object matrix from now on.
    set_vec(a + 0x90, 31.0f, 1.0f, 3.0f, 1.0f);
    frame(a);
    EXPECT_FLOAT_EQ(rdf(a + kCurrent), 31.0f);
    EXPECT_EQ(rd32(a + kState), 3u);

    // The second rests where it struck the surface.
    const uint32_t b = launch(5);
    fly(b, 0, holding);
    EXPECT_EQ(rd32(b + kState), 1u);
    const float px = rdf(b + kPrevious), cx = rdf(b + kCurrent);
    EXPECT_GT(cx, px);
    const size_t sounds = sound.calls.size();
    frame(b);
    EXPECT_EQ(rd32(b + kState), 1u);
    EXPECT_FLOAT_EQ(rdf(b + kCurrent), cx);
    EXPECT_EQ(sound.calls.size(), sounds);
    EXPECT_EQ(hit.calls.size(), 1u);

    // The third rebounds off the wall and bursts.
    const uint32_t c = launch(6);
    fly(c, 0, wall);
    EXPECT_EQ(rd32(c + kState), 2u);
    EXPECT_EQ(rd8(c + kDead), 1);
    std::vector<uint32_t> effects;
    for (const FakeCall& e : effect.calls) effects.push_back(e.arg(0));
    EXPECT_EQ(effects, (std::vector<uint32_t>{115, 116, 111}));
    EXPECT_EQ(burst_sound.calls.size(), 1u);
    EXPECT_LT(rdf(c + kVelocity), 0.0f) << "thrown back off the wall";
    EXPECT_EQ(hit.calls.size(), 1u);

    // The fourth blasts: characters of the level scene within the radius react.
    FakeFn answers(0x0016E0C4, 0), blasted(0x000840C0, 8);
    answers.returns_eax(0xFFFFFF01);
    const uint32_t near_vt = heap(0x100);
    FakeVtable(near_vt).slot(0xA0, answers);
    const uint32_t near = heap(0x200, 16), far = heap(0x200, 16);
    wr32(near, near_vt);
    wr32(far, near_vt);
    wr32(db_ + 4 * 3, near);
    wr32(near + 0x10, far + 0x10);
    const uint32_t d = launch(7);
    for (int k = 0; k < 2; k++) frame(d);
    set_vec(near + game_object::kPosition, rdf(d + kCurrent) + 3.0f, 0.0f, rdf(d + kCurrent + 8), 1.0f);
    set_vec(far + game_object::kPosition, rdf(d + kCurrent) + 40.0f, 0.0f, rdf(d + kCurrent + 8), 1.0f);
    report = true;
    report_surface = wall;
    frame(d);
    report = false;
    EXPECT_EQ(rd8(d + kDead), 1);
    ASSERT_EQ(answers.calls.size(), 1u);
    EXPECT_EQ(answers.calls[0].ecx, near);
    ASSERT_EQ(blasted.calls.size(), 1u);
    EXPECT_EQ(blasted.calls[0].ecx, near);
    EXPECT_EQ(effect.calls.back().arg(0), 259u);
}

}  // namespace
