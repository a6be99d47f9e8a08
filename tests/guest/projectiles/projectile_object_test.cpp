// The projectile object: constructor defaults and the one-time debug
// publication, box refresh, clock reset, message handler, type query, rider
// release, area-crossing test and fade.
#include <cmath>
#include <limits>

#include "guest/projectiles/projectile_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// The fixture adds nothing to its base. The tests call guest routines by address, put fakes at the
// addresses those routines call, and then read the object's memory back.
class ProjectileObject : public ProjectileTest {};

TEST_F(ProjectileObject, ConstructorSetsTheDefaultsAndPublishesOnce) {
    FakeFn entity(0x0008CF70, 0), publish(0x000E4E00, 0);
    publish.args(2);
    ImagePlanter().u8(0x001BB385, 3).f32(0x0017BC78, 0.3125f);
    // The first round finds the planted 3 in the byte at 0x001BB385 and must publish. The
    // constructor leaves that byte at 0, so the second round, on a fresh object, must leave the
    // publish count at one.
    for (int round = 0; round < 2; round++) {
        const uint32_t o = heap(kBytes, 16);
        // The fill pattern makes untouched fields visible: a 0 read later was written by the
        // constructor, while a field it skips still reads 0xCD.
        for (uint32_t a = 0; a < kBytes; a += 4) wr32(o + a, 0xCDCDCDCD);
        // Known flags replace the fill here, so the expected 0x91 shows bit 0x80 being added to
        // 0x11 with the earlier bits kept.
        wr32(o + game_object::kClassFlags, 0x11);
        EXPECT_EQ(GuestCall(0x000D6380).ecx(o).pops(0).result(Result::Eax).run().eax, o);
        ASSERT_EQ(entity.calls.size(), static_cast<size_t>(round + 1));
        EXPECT_EQ(entity.calls.back().ecx, o);
        ASSERT_EQ(publish.calls.size(), 1u) << "only the first construction publishes";
        EXPECT_EQ(publish.calls[0].arg(0), 0x0017BC98u);
        EXPECT_EQ(publish.calls[0].arg(1), 0x004ACF6Cu);
        EXPECT_EQ(rd8(0x001BB385), 0u);
        EXPECT_EQ(rd32(o), 0x0017BCB8u);
        for (uint32_t a : {0x3E0u, 0x498u, 0x49Cu, 0x4A0u, 0x4B0u, 0x4B4u, 0x4B8u, 0x4BCu, 0x4C0u, 0x4C4u, 0x4C8u,
                           0x4D4u, 0x4D8u, 0x4DCu, 0x520u, 0x554u, 0x558u, 0x55Cu, 0x560u, 0x3DCu, 0x5B4u, 0x5B8u,
                           0x5BCu})
            EXPECT_EQ(rd32(o + a), 0u) << std::hex << a;
        for (uint32_t a : {0x3E4u, 0x538u, 0x539u, 0x53Au, 0x5B0u}) EXPECT_EQ(rd8(o + a), 0u) << std::hex << a;
        // This byte sits just below the cleared bytes 0x538 to 0x53A, so the surviving fill shows
        // that the clearing does not start one byte early.
        EXPECT_EQ(rd8(o + 0x537), 0xCDu);
        EXPECT_EQ(rd32(o + game_object::kClassFlags), 0x91u);
        // The expected pitch is the value planted in the image at 0x0017BC78, so the default has
        // to be loaded from there.
        EXPECT_EQ(rdf(o + kPitch), 0.3125f);
        EXPECT_EQ(rd32(o + kType), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(o + kState), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(o + 0x3D8), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(o + game_object::kKindCode), 17u);
        // In a 4 x 4 matrix stored as 16 floats, the indexes divisible by 5 (0, 5, 10 and 15) are
        // the diagonal, so this expects the identity.
        for (uint32_t i = 0; i < 16; i++)
            EXPECT_EQ(rdf(o + kFlightMatrix + 4 * i), i % 5 == 0 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(rd32(o + 0x4CC), 0xCDCDCDCDu) << "the opacity waits for the launch";
    }
}

TEST_F(ProjectileObject, ConstructorExitEntryIsUnreached) {
    expect_unreached({0x000D64FA});
}

TEST_F(ProjectileObject, BoxRefreshAndClockReset) {
    FakeFn box(0x0006A1F0, 24);
    // The call arrives with ecx at p + 0x170, so subtracting 0x170 gets back to the object. The
    // 7.5 stored at 0x29C is expected at 0x2AC afterwards, which requires the routine to carry it
    // over after this call returns.
    box.body([](const FakeCall& c) { wrf(c.ecx - 0x170 + 0x29C, 7.5f); });
    ImagePlanter().f32(0x0018AC9C, 0.75f).f32(0x00170444, 2.5f);
    const uint32_t p = make_projectile(3);
    wrf(p + game_object::kPosition, 10.0f);
    wrf(p + game_object::kPosition + 4, -4.0f);
    wrf(p + game_object::kPosition + 8, 1.5f);
    GuestCall(0x000D4CC0).ecx(p).pops(0).result(Result::None).run();
    ASSERT_EQ(box.calls.size(), 1u);
    EXPECT_EQ(box.calls[0].ecx, p + 0x170);
    // The box is passed as a low and high pair per axis. With 0.75 and 2.5 planted, x is 10 -/+
    // 0.75, y is -4 -/+ 0.75, and z runs from the position itself, 1.5, up to 1.5 + 2.5 = 4.
    const float expect[6] = {9.25f, 10.75f, -4.75f, -3.25f, 1.5f, 4.0f};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(box.calls[0].arg(k), vavodo_bits(expect[k])) << k;
    EXPECT_EQ(rdf(p + 0x2AC), 7.5f);

    wr8(p + kCameraValid, 1);
    // A guard byte: the reset must clear the flag beside it without touching this one.
    wr8(p + kCameraValid - 1, 0x44);
    wrf(p + kSpinRate, 2.0f);
    wrf(p + kLifeClock, 3.0f);
    // Unlike the spin rate and life clock, this value must survive the reset.
    wrf(p + kStillTime, 4.0f);
    EXPECT_EQ(GuestCall(0x000D4D40).ecx(p).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd8(p + kCameraValid), 0u);
    EXPECT_EQ(rd8(p + kCameraValid - 1), 0x44u);
    EXPECT_EQ(rd32(p + kSpinRate), 0u);
    EXPECT_EQ(rd32(p + kLifeClock), 0u);
    EXPECT_EQ(rdf(p + kStillTime), 4.0f);
}

TEST_F(ProjectileObject, MessagesKillOrAttachThenPassOn) {
    FakeFn inherited(0x000922A0, 8);
    inherited.returns_eax(0x6161);
    // The third case has 43 (0x2B) in its low 16 bits and other bits above, and still kills, so
    // the upper half must not take part in the match. The codes next to 43 and 46 are there to
    // catch a range test used in place of an exact one.
    const struct {
        uint32_t code;
        bool dies, attaches;
    } cases[] = {{0, true, false},       {43, true, false},      {0x00AB002B, true, false}, {1, false, false},
                 {42, false, false},     {44, false, false},     {46, false, true},        {45, false, false},
                 {47, false, false},     {0xFFFF, false, false}};
    for (const auto& c : cases) {
        const uint32_t p = make_projectile(3);
        const uint32_t data = heap(0x60, 16);
        // The data's matrix: a translation by (3, 4, 5); the attach matrix 2 x identity,
        // so the product is twice the data's matrix whichever side it multiplies.
        for (uint32_t i = 0; i < 16; i++) wrf(data + 0x20 + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        wrf(data + 0x20 + 48, 3.0f);
        wrf(data + 0x20 + 52, 4.0f);
        wrf(data + 0x20 + 56, 5.0f);
        for (uint32_t i = 0; i < 16; i++) wrf(p + 0x570 + 4 * i, i % 5 == 0 ? 2.0f : 0.0f);
        // The value 9 marks the old matrix: it must stay in place when nothing attaches, and turn
        // up at 0xA0 when something does.
        for (uint32_t i = 0; i < 16; i++) wrf(p + game_object::kMatrix + 4 * i, 9.0f);
        // A known return address is set because the handler is expected to leave by a jump. After
        // an ordinary call the inherited handler would see an address inside this one instead.
        const GuestCallResult r = GuestCall(0x000D4F50).ecx(p).args({c.code, data}).ra(0x00123456).pops(8).result(Result::None).run();
        EXPECT_EQ(r.eax, 0x6161u) << c.code;
        EXPECT_EQ(rd8(p + kDead), c.dies ? 1u : 0u) << c.code;
        ASSERT_FALSE(inherited.calls.empty());
        const FakeCall& h = inherited.calls.back();
        EXPECT_EQ(h.ecx, p);
        EXPECT_EQ(h.arg(0), c.code);
        EXPECT_EQ(h.arg(1), data);
        EXPECT_EQ(h.ra, 0x00123456u) << "the inherited handler returns to the caller";
        if (c.attaches) {
            for (uint32_t i = 0; i < 16; i++)
                EXPECT_EQ(rdf(p + game_object::kMatrix + 4 * i), 2.0f * rdf(data + 0x20 + 4 * i)) << i;
            EXPECT_EQ(rdf(p + 0xA0), 9.0f) << "the old matrix kept as the previous one";
        } else {
            EXPECT_EQ(rdf(p + game_object::kMatrix), 9.0f) << c.code;
        }
    }
    // Nothing written to the attach matrix: a zero matrix is used as it is.
    const uint32_t p = make_projectile(3), data = heap(0x60, 16);
    // The data is nonzero throughout, so a zero product can come only from the attach matrix.
    for (uint32_t i = 0; i < 16; i++) wrf(data + 0x20 + 4 * i, 1.0f);
    GuestCall(0x000D4F50).ecx(p).args({46, data}).pops(8).result(Result::None).run();
    for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rdf(p + game_object::kMatrix + 4 * i), 0.0f) << i;
}

TEST_F(ProjectileObject, TypeQueryRiderReleaseAreaTestAndFade) {
    const uint32_t p = make_projectile(0);
    for (int32_t type : {7, 8, 9, 10, 11, -1}) {
        wr32(p + kType, static_cast<uint32_t>(type));
        const uint32_t eax = GuestCall(0x000D5030).ecx(p).pops(0).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, (type == 8 || type == 10) ? 0u : 1u) << type;
    }

    FakeFn input(0x00053090, 4);
    input.returns_eax(0x99);
    // No rider has been set yet, so the routine must answer 0 without reaching the input call.
    EXPECT_EQ(GuestCall(0x000D5750).ecx(p).args({0x1234}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(input.calls.size(), 0u);
    const uint32_t rider = heap(0x500);
    wr32(rider + game_object::kFlags, 0x10001);
    wr32(p + kRider, rider);
    GuestCall(0x000D5750).ecx(p).args({0x1234}).ra(0x00120000).pops(4).result(Result::Eax).run();
    ASSERT_EQ(input.calls.size(), 1u);
    EXPECT_EQ(input.calls[0].ecx, rider + 0x3D8);
    EXPECT_EQ(input.calls[0].arg(0), 6u);
    EXPECT_EQ(input.calls[0].ra, 0x00120000u);
    // Bit 0x20 is added to the rider's flags, and the two bits set beforehand stay.
    EXPECT_EQ(rd32(rider + game_object::kFlags), 0x10021u);

    FakeFn crossing(0x00093B10, 0);
    crossing.args(4).returns_eax(0x5A);
    // The values include bit 0x1000 alone, its two neighbours, and every bit except it, so a test
    // of the wrong bit or of the whole word fails.
    for (uint32_t flags : {0x1000u, 0x800u, 0x2000u, 0xFFFFEFFFu, 0xFFFFFFFFu}) {
        wr32(p + game_object::kFlags, flags);
        const size_t before = crossing.calls.size();
        const uint32_t eax = GuestCall(0x000D5A10).ecx(p).pops(0).result(Result::Eax).run().eax;
        const bool on = (flags & 0x1000) != 0;
        EXPECT_EQ(crossing.calls.size(), before + (on ? 1 : 0)) << std::hex << flags;
        // With the bit clear, eax still holds the flags shifted right by 12: 0x2000 gives 2 and
        // 0xFFFFEFFF gives 0xFFFFE. The low bit of that result is the tested flag.
        EXPECT_EQ(eax, on ? 0x5Au : flags >> 12) << std::hex << flags;
        if (on) {
            const FakeCall& t = crossing.calls.back();
            EXPECT_EQ(t.arg(0), p);
            EXPECT_EQ(t.arg(1), p + kCurrent);
            EXPECT_EQ(t.arg(2), p + kPrevious);
            EXPECT_EQ(t.arg(3), 128u);
        }
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A fade can lower the opacity but not raise it: 1.0 onto 0.5 leaves 0.5. NaN fails the
    // comparison and changes nothing, and there is no clamp at zero, so -0.25 is stored as it is.
    const struct {
        float before, value, after;
    } fades[] = {{1.0f, 0.5f, 0.5f}, {0.5f, 1.0f, 0.5f}, {0.5f, 0.5f, 0.5f}, {0.5f, nan, 0.5f}, {0.5f, -0.25f, -0.25f}};
    for (const auto& f : fades) {
        wrf(p + kOpacity, f.before);
        GuestCall(0x000D6500).ecx(p).args({vavodo_bits(f.value)}).pops(4).result(Result::None).run();
        EXPECT_EQ(rdf(p + kOpacity), f.after) << f.before << " " << f.value;
    }
}

}  // namespace
