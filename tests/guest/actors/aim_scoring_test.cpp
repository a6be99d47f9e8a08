// The aim scorers: eligibility, acceptance and the engagement test (the
// engagement cap faked), the zone, engagement, order-target, lock and
// geometry factors with odd image constants, the history reset, and the
// factor lists' rank count, rank query and dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>

#include "game_bodies.h"
#include "guest/actors/factor_list.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace actors;

// Feeds the aim scoring routines small tables of inputs and compares their answers with results
// worked out by hand. The routines load their constants from guest memory, so the fixture plants
// distinct values there, with one as 1.25 and zero as 0.125, and a result then shows which
// constant was used. Characters a_ and b_ mostly serve as the aiming actor and the candidate,
// while player_ is reached through planted globals. Rows reuse the same guest objects, so each
// loop rewrites the inputs that its rows vary before calling.
constexpr float kU = 1.25f, kZero = 0.125f, kK0 = 2.0f, kK1 = 0.5f, kK3 = 3.0f, kK4 = 0.75f, kK5 = 5.0f, kK6 = 0.25f,
                kG1 = 0.375f, kR1 = 0.625f, kS0 = 0.0625f, kS1 = 0.875f, kS2 = 1.5f;
// Planted as a 64-bit double, unlike the other constants, which are 32-bit floats; planting it
// with the wrong width would corrupt the value the routine loads.
constexpr double kShare = 0.25;
const float kNan = std::numeric_limits<float>::quiet_NaN();

// Holds the three characters and the faked engagement cap. Tests choose a cap by writing caps_
// under a brain's address.
class AimScoring : public ActorBodiesBench {
protected:
    // The bench's own SetUp comes first because character() and the planting build on the memory
    // it prepares. The constants and player globals are then in place before a routine runs.
    void SetUp() override {
        ActorBodiesBench::SetUp();
        a_ = character();
        b_ = character();
        player_ = character();
        ImagePlanter()
            .f32(kOneConstant, kU)
            .f32(kZeroConstant, kZero)
            .f32(0x00172208, kK0)
            .f32(0x00172250, kK1)
            .f32(0x0019CA28, kK3)
            .f32(0x0017224C, kK4)
            .f32(0x0017223C, kK5)
            .f32(0x00172238, kK6)
            .f32(0x0019CA34, kG1)
            .f32(0x001702FC, kR1)
            .f64(0x0018AC40, kShare)
            .f32(0x00170334, kS0)
            .f32(0x001705F8, kS1)
            .f32(0x0018AC68, kS2)
            .f32(0x00170580, 1.0f)
            .f32(0x00172310, 0.5f)
            .f32(0x00172204, 0.5f);
        wr32(kPlayerCharacter, player_.actor);
        wr32(0x0043B160, player_.brain);
        // The eligibility test writes a byte at +0x178 through this pointer, so it needs a real
        // block behind it.
        wr32(a_.actor + 0x3D0, heap(0x200));
        cap_ = std::make_unique<FakeFn>(0x00053B40, 0);
        // The fake looks up its answer by the brain in ecx. A brain with no entry gets 0, because
        // the map's operator[] inserts a zero, and a negative cap travels as its two's complement
        // bits.
        cap_->body([this](const FakeCall& c) { g_eax = static_cast<uint32_t>(caps_[c.ecx]); });
    }
    static uint32_t call(uint32_t routine, std::initializer_list<uint32_t> args, uint32_t pops) {
        return GuestCall(routine).args(args).pops(pops).result(Result::Eax).run().eax;
    }
    // Factors come back on the x87 stack, so st0 is read rather than eax. ecx stays 0 for the
    // routines that take all their inputs on the stack; the factor list routines pass the list
    // there.
    static double factor(uint32_t routine, std::initializer_list<uint32_t> args, uint32_t pops, uint32_t ecx = 0) {
        return GuestCall(routine).ecx(ecx).args(args).pops(pops).result(Result::X87).run().st0;
    }
    Character a_{}, b_{}, player_{};
    std::map<uint32_t, int32_t> caps_;
    std::unique_ptr<FakeFn> cap_;
};

TEST_F(AimScoring, EligibilityOfAnAimingActor) {
    const uint32_t ack = actor();
    // The first row shows that an active target alone does not make the actor eligible. Flag 0x400
    // needs both 0x1000 and 0x4000 in the target's flags, hence 0x5000. A delay counts when it is
    // greater than zero, which not-a-number never is. The last row raises several qualifying
    // inputs together and still expects 0, because being the player overrides them.
    const struct {
        const char* what;
        bool player;
        uint32_t brain_flags, char_flags, body, ack_flags;
        float delay;
        uint32_t want;
    } cases[] = {
        {"nothing", false, 0, 0, 0, 0x5000, 0.0f, 0},
        {"delay positive", false, 0, 0, 0, 0, 0.5f, 1},
        {"delay negative", false, 0, 0, 0, 0, -0.5f, 0},
        {"delay not a number", false, 0, 0, 0, 0, kNan, 0},
        {"flag 0x20000", false, 0x20000, 0, 0, 0, 0.0f, 1},
        {"flag 0x40000", false, 0x40000, 0, 0, 0, 0.0f, 1},
        {"flag 0x10000", false, 0x10000, 0, 0, 0, 0.0f, 0},
        {"0x400 with an active acknowledged target", false, 0, 0x400, 0, 0x5000, 0.0f, 1},
        {"0x400, target without 0x4000", false, 0, 0x400, 0, 0x1000, 0.0f, 0},
        {"0x400, target without 0x1000", false, 0, 0x400, 0, 0x4000, 0.0f, 0},
        {"body byte with an active target", false, 0, 0, 1, 0x5000, 0.0f, 1},
        {"the player, delay positive", true, 0x60000, 0x400, 1, 0x5000, 0.5f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Character& who = c.player ? player_ : a_;
        // The player needs a body block of its own, since the write to +0x178 below goes through
        // this pointer.
        if (c.player) wr32(who.actor + 0x3D0, heap(0x200));
        wr32(who.brain + brain::kFlags, c.brain_flags);
        wr32(who.actor + 0x49C, c.char_flags);
        wr8(rd32(who.actor + 0x3D0) + 0x178, static_cast<uint8_t>(c.body));
        wr32(ack + game_object::kFlags, c.ack_flags);
        wr32(who.brain + brain::kAckTarget, ack);
        wrf(who.brain + brain::kDelay, c.delay);
        EXPECT_EQ(call(0x00056140, {who.actor}, 4), c.want);
    }
}

TEST_F(AimScoring, AcceptanceAndTheEngagementTest) {
    const uint32_t prop = actor();
    // A capped value of 2 marks rows that skip the second routine, as their candidate is not b_.
    // The engagement test answers 1 when the cap is at or below the limit: 3 against 3.0 is capped
    // and refused, 3 against 2.5 is not. The comparison is signed, so -1 counts as below 0.0, and
    // a limit that is not a number never caps.
    const struct {
        const char* what;
        uint32_t candidate;
        bool ack;
        int32_t cap;
        float limit;
        uint32_t accepted, capped;
    } cases[] = {
        {"no candidate", 0, false, 0, 0.0f, 0, 2},
        {"a prop", prop, false, 0, 0.0f, 1, 2},
        {"the acknowledged target", b_.actor, true, 5, 1.0f, 1, 0},
        {"cap above the limit", b_.actor, false, 3, 2.5f, 1, 0},
        {"cap at the limit", b_.actor, false, 3, 3.0f, 0, 1},
        {"cap below the limit", b_.actor, false, -1, 0.0f, 0, 1},
        {"limit not a number", b_.actor, false, 0, kNan, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(a_.brain + brain::kAckTarget, c.ack ? c.candidate : 0u);
        caps_[b_.brain] = c.cap;
        wrf(b_.brain + 0x124, c.limit);
        EXPECT_EQ(call(0x00056210, {a_.actor, c.candidate}, 8), c.accepted);
        if (c.capped != 2) {
            // Just al carries the answer, so the upper bits of eax are masked off.
            const uint32_t al = GuestCall(0x00055F70).ecx(b_.brain).pops(0).result(Result::Al).run().eax & 0xFF;
            EXPECT_EQ(al, c.capped);
        }
    }
}

TEST_F(AimScoring, ZoneFactor) {
    // Zones matter only when the range is greater than the reach. At 4.5 against 4.0, zone 2
    // against -1 gives zero's 0.125, zone 2 against 3 gives 0.375, and equal zones, including -1
    // with -1, give one's 1.25. A range of exactly 4.0, or one that is not a number, fails the
    // comparison and also gives 1.25.
    const struct {
        const char* what;
        int32_t ga, gb;
        float reach, range;
        float want;
    } cases[] = {
        {"unplaced candidate out of reach", 2, -1, 4.0f, 4.5f, kZero},
        {"unplaced candidate at the reach", 2, -1, 4.0f, 4.0f, kU},
        {"both unplaced", -1, -1, 4.0f, 9.0f, kU},
        {"other zone out of reach", 2, 3, 4.0f, 4.5f, kG1},
        {"same zone out of reach", 3, 3, 4.0f, 4.5f, kU},
        {"other zone in reach", 2, 3, 4.0f, 3.5f, kU},
        {"range not a number", 2, -1, 4.0f, kNan, kU},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(a_.actor + 0x2EC, static_cast<uint32_t>(c.ga));
        wr32(b_.actor + 0x2EC, static_cast<uint32_t>(c.gb));
        wrf(a_.actor + 0x330, c.reach);
        EXPECT_EQ(factor(0x00056260, {a_.actor, b_.actor, vavodo_bits(c.range)}, 12), c.want);
    }
}

TEST_F(AimScoring, EngagementScore) {
    const Character other = character();
    // The base score is 2 - 0.5 * value, with one taken off the value when the target is beyond
    // the reach: 2 - 0.5 * 0.75 = 1.625. Further factors multiply it: 3 for a nonzero low flag
    // byte, 0.75 for a cap at or below the limit, 0.25 for a cap below the value. Cap 1 with limit
    // 1 and value 2 earns both reductions, 0.1875. A zero value gives 2 * 5 = 10.
    const struct {
        const char* what;
        bool b_is_ack;
        float value, range, limit;
        uint32_t flag;
        int32_t cap;
        uint32_t pref_kind, pref_object;
        double want;
    } cases[] = {
        // value 2, not the target: 2 - 0.5 * 2 = 1; cap 5 > limit 4 and
        // cap 5 >= value: no K4, no K6; preference otherwise 1.0.
        {"another candidate", false, 2.0f, 1.0f, 4.0f, 0, 5, 0, 0, 1.0},
        {"the target in reach", true, 2.0f, 1.0f, 4.0f, 0, 5, 0, 0, 1.0},
        {"the target at the reach", true, 2.0f, 4.0f, 4.0f, 0, 5, 0, 0, 1.0},
        {"the target beyond the reach", true, 2.0f, 4.5f, 4.0f, 0, 5, 0, 0, 2.0 - 0.5 * (2.0 - 1.25)},
        {"the target, range not a number", true, 2.0f, kNan, 4.0f, 0, 5, 0, 0, 1.0},
        {"flag low byte", false, 2.0f, 1.0f, 4.0f, 0x100 | 1, 5, 0, 0, 3.0},
        {"flag high byte only", false, 2.0f, 1.0f, 4.0f, 0x100, 5, 0, 0, 1.0},
        {"cap at the limit", false, 2.0f, 1.0f, 5.0f, 0, 5, 0, 0, 0.75},
        {"cap at the limit, below the value", false, 2.0f, 1.0f, 1.0f, 0, 1, 0, 0, 0.75 * 0.25},
        {"cap below the value only", false, 2.0f, 1.0f, 0.5f, 0, 1, 0, 0, 0.25},
        {"preference object hit", false, 2.0f, 1.0f, 4.0f, 0, 5, 1, 1, 6.0},
        {"preference type hit", false, 2.0f, 1.0f, 4.0f, 0, 5, 2, 1u << 17, 6.0},
        {"preference type miss", false, 2.0f, 1.0f, 4.0f, 0, 5, 2, 1u << 16, 1.0},
        {"zero value, no brain-bearing target", false, 0.0f, 1.0f, 4.0f, 0, 5, 0, 0, 2.0 * 5.0},
    };
    wrf(a_.actor + 0x330, 4.0f);
    // The type set has 32 bits, so type 81 is tested as 81 mod 32 = 17: the set 1 << 17 hits and 1
    // << 16 misses.
    wr32(b_.actor + game_object::kKindCode, 17 + 64);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        wr32(a_.brain + brain::kAckTarget, c.b_is_ack ? b_.actor : other.actor);
        wr32(other.actor + game_object::kClassFlags, game_object::class_flag::kActor);  // not brain-bearing: Pa = 0
        wrf(b_.brain + brain::kEngagement, c.value);
        wrf(b_.brain + 0x124, c.limit);
        caps_[b_.brain] = c.cap;
        const uint32_t e = a_.brain + brain::kPreference;
        wr32(e + factor_entry::kKind, c.pref_kind);
        // For kind 1 the row's pref_object is just a marker and b_ itself is stored; the field
        // that the row's kind does not use is cleared so that an earlier row cannot leak in.
        wr32(e + factor_entry::kObject, c.pref_kind == 1 ? b_.actor : 0u);
        wr32(e + factor_entry::kTypeSet, c.pref_kind == 2 ? c.pref_object : 0u);
        wrf(e + factor_entry::kOnMatch, 6.0f);
        wrf(e + factor_entry::kOtherwise, 1.0f);
        const double s = factor(0x000562E0, {a_.actor, b_.actor, vavodo_bits(c.range), c.flag}, 16);
        EXPECT_DOUBLE_EQ(s, static_cast<double>(static_cast<float>(c.want)));
    }
}

TEST_F(AimScoring, OrderTargetFactor) {
    const uint32_t o = actor(), c = actor(), point = heap(16);
    FakeFn aim(0, 0);
    aim.returns_eax(point);
    // Both o and c are plain actors sharing this vtable, so one fake answers for either, and the
    // test can move the answered point through the guest floats.
    FakeVtable(kActorVtable).slot(0x24, aim);
    wrf(a_.actor + 0x348, 8.0f);
    wrf(a_.actor + 0x350, 4.0f);  // share (8 - 4) x 0.25 = 1
    wrf(o + game_object::kPosition, 0.0f);
    wrf(o + game_object::kPosition + 4, 0.0f);
    wrf(o + game_object::kPosition + 8, 0.0f);
    // The incoming 3.0 is multiplied by 0.625 or passed on. Beyond the leash of 8 it is always
    // reduced, to 1.875. Between the share of 1 and the leash, it is reduced unless the candidate
    // is the acknowledged target. At the share or nearer it passes unchanged, and so does a
    // distance that is not a number, which fails both comparisons.
    const struct {
        const char* what;
        bool order, ack;
        float dz;
        double want;
    } cases[] = {
        {"no order target", false, false, 20.0f, 3.0},
        {"beyond the leash", true, false, 8.5f, 3.0 * 0.625},
        {"beyond the leash, acknowledged", true, true, 8.5f, 3.0 * 0.625},
        {"at the leash, outside the share", true, false, 8.0f, 3.0 * 0.625},
        {"outside the share, acknowledged", true, true, 2.0f, 3.0},
        {"at the share", true, false, 1.0f, 3.0},
        {"not a number", true, false, kNan, 3.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        // Cleared for each row, so the count below is this row's own: two calls with an order
        // target, none without one.
        aim.calls.clear();
        wr32(a_.brain + brain::kOrderTarget, k.order ? o : 0u);
        wr32(a_.brain + brain::kAckTarget, k.ack ? c : 0u);
        wrf(point, 0.0f);
        wrf(point + 4, 0.0f);
        wrf(point + 8, k.dz);
        EXPECT_DOUBLE_EQ(factor(0x00056470, {a_.actor, c, vavodo_bits(3.0f), 0, 0, 0}, 24), k.want);
        EXPECT_EQ(aim.calls.size(), k.order ? 2u : 0u);
    }
}

TEST_F(AimScoring, LockFactors) {
    const uint32_t c = actor();
    wr32(c + game_object::kKindCode, 7);
    // The two routines share their rule but read different lock words. With no lock the player
    // scores one and another object zero; with a lock, the candidate must be the locked object and
    // have type 7.
    const struct { uint32_t routine, lock; } locks[] = {{0x00056630, 0x00411390}, {0x00056680, 0x004114B0}};
    for (const auto& l : locks) {
        SCOPED_TRACE(l.routine);
        const struct {
            const char* what;
            uint32_t lock, candidate, type;
            float want;
        } cases[] = {
            {"no lock, the player", 0, player_.actor, 0, kU},  {"no lock, another", 0, c, 7, kZero},
            {"the locked object of type 7", c, c, 7, kU},      {"the locked object of type 6", c, c, 6, kZero},
            {"a lock on another", c, player_.actor, 7, kZero},
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.what);
            wr32(l.lock, k.lock);
            // The other routine's lock is filled with an address that matches no candidate, so
            // reading the wrong word would spoil the rows that expect one.
            wr32(l.lock == 0x00411390 ? 0x004114B0 : 0x00411390, 0xDEAD);
            wr32(c + game_object::kKindCode, k.type);
            wr32(a_.actor + game_object::kFlags, 0x1000);
            EXPECT_EQ(factor(l.routine, {a_.actor, k.candidate, 0, 0, 0, 0}, 24), k.want);
            // The first routine also raises bit 0x8000 in the aiming actor's flags, turning 0x1000
            // into 0x9000 even when its factor is zero; the second leaves the flags alone.
            EXPECT_EQ(rd32(a_.actor + game_object::kFlags), l.routine == 0x00056630 ? 0x9000u : 0x1000u);
        }
    }
}

TEST_F(AimScoring, GeometryFactor) {
    const uint32_t c = actor(), dir = heap(16), aim = heap(16);
    FakeFn normalise(0x000FF043, 8);
    // Stands in for a two-dimensional normalise that takes the output pointer first. It divides by
    // the length without a test for zero, so the routine has to skip the call for a zero
    // direction.
    normalise.body([](const FakeCall& k) {
        const double x = rdf(k.arg(1)), y = rdf(k.arg(1) + 4), l = std::sqrt(x * x + y * y);
        wrf(k.arg(0), static_cast<float>(x / l));
        wrf(k.arg(0) + 4, static_cast<float>(y / l));
    });
    wrf(player_.actor + 0x33C, 10.0f);
    const double cone = std::cos(0.25);
    // In range, the result is the facing times a distance weight: 2.0 at 5 and 1.5 at 10, which
    // agrees with 1.5 + (1 - d / 10). Mode 1.5 replaces the facing by a dot product: (3, 4)
    // normalises to (0.6, 0.8), and against (1, 0) that gives 0.6 * 2.0 = 1.2. For the player's
    // acknowledged target, a facing above cos(0.25), about 0.969, gives the fixed 0.875 instead;
    // one just below it is weighted as usual.
    const struct {
        const char* what;
        uint32_t kind_bits;
        float d, f, mode, dx, dy;
        bool ack;
        double want;
    } cases[] = {
        {"beyond the aim range", 0x20, 10.5f, 1.0f, 0.0f, 1.0f, 0.0f, false, kS0},
        {"at the aim range", 0x20, 10.0f, 0.5f, 0.0f, 1.0f, 0.0f, false, 0.5 * 1.5},
        {"none of 0x220 and 0x20000", 0x100, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, false, kS0},
        {"bit 0x200", 0x200, 5.0f, 0.5f, 0.0f, 1.0f, 0.0f, false, 0.5 * 2.0},
        {"bit 0x20000", 0x20000, 5.0f, 0.5f, 0.0f, 1.0f, 0.0f, false, 0.5 * 2.0},
        {"negative facing", 0x20, 5.0f, -0.5f, 0.0f, 1.0f, 0.0f, false, kS0},
        {"aim mode: the dot product", 0x20, 5.0f, 9.0f, 1.5f, 3.0f, 4.0f, false, 0.6 * 2.0},
        {"aim mode at its limit: the facing", 0x20, 5.0f, 0.25f, 1.0f, 3.0f, 4.0f, false, 0.25 * 2.0},
        {"zero direction: q = 0, not S0", 0x20, 5.0f, 9.0f, 1.5f, 0.0f, 0.0f, false, 0.0},
        {"the player's target in the cone", 0x20, 5.0f, 0.97f, 0.0f, 1.0f, 0.0f, true, kS1},
        {"the player's target at the cone", 0x20, 5.0f, static_cast<float>(cone) - 1e-7f, 0.0f, 1.0f, 0.0f, true,
         (static_cast<float>(cone) - 1e-7f) * 2.0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        normalise.calls.clear();
        wr32(c + game_object::kClassFlags, game_object::class_flag::kActor | k.kind_bits);
        wrf(0x0043B188, k.mode);
        wrf(dir, k.dx);
        wrf(dir + 4, k.dy);
        wrf(aim, 1.0f);
        wrf(aim + 4, 0.0f);
        wr32(player_.brain + brain::kAckTarget, k.ack ? c : 0u);
        const double g = factor(0x000566C0, {0, c, 0, vavodo_bits(k.d), vavodo_bits(k.f), 0, dir, 0, aim}, 36);
        EXPECT_NEAR(g, k.want, 1e-6);
        // The direction is normalised before the mode or the sign of the facing is considered, so
        // even rows that score by facing expect one call. Rows turned away by kind or range are
        // left out of this check.
        if (k.kind_bits != 0x100 && k.d <= 10.0f) {
            EXPECT_EQ(normalise.calls.size(), k.dx != 0.0f || k.dy != 0.0f ? 1u : 0u);
        }
    }
}

TEST_F(AimScoring, HistoryResetWritesTheTableOnly) {
    // The table starts at 0x460 and has 128 rows of 8 slots, 20 bytes a slot, so 160 bytes a row.
    // The 16 spare bytes behind it reveal a write past the end.
    const uint32_t r = heap(0x460 + 128 * 160 + 16);
    for (uint32_t i = 0; i < 0x460 + 128 * 160 + 16; i += 4) wr32(r + i, 0x5A5A5A5A);
    GuestCall(0x000561D0).ecx(r).pops(0).result(Result::None).run();
    for (uint32_t i = 0; i < 0x460; i += 4) ASSERT_EQ(rd32(r + i), 0x5A5A5A5Au);
    for (uint32_t k = 0; k < 128 * 8; k++) {
        const uint32_t s = r + 0x460 + 20 * k;
        // The first, second and fifth words of a slot are reset to -1.0, all ones and zero; the
        // third and fourth must keep the fill pattern.
        ASSERT_EQ(rdf(s), -1.0f);
        ASSERT_EQ(rd32(s + 4), 0xFFFFFFFFu);
        ASSERT_EQ(rd32(s + 8), 0x5A5A5A5Au);
        ASSERT_EQ(rd32(s + 0xC), 0x5A5A5A5Au);
        ASSERT_EQ(rd32(s + 0x10), 0u);
    }
    EXPECT_EQ(rd32(r + 0x460 + 128 * 160), 0x5A5A5A5Au);
}

TEST_F(AimScoring, RankCountQueryAndDispatch) {
    const uint32_t list = heap(factor_list::kBytes), result = heap(4), scorer = 0x1234;
    const uint32_t x = actor(), y = actor(), z = actor();
    std::map<uint32_t, uint32_t> accepts{{x, 1}, {y, 0}, {z, 1}};
    FakeFn accept(0x00056210, 8);
    accept.body([&](const FakeCall& k) { g_eax = accepts[k.arg(1)]; });
    FakeFn product(0x000537C0, 8);
    product.body([](const FakeCall&) { vavodo_fpush(42.0); });
    // Entry i gets 10 + i for a match and 20 + i for a miss, so the returned factor names both the
    // entry and the branch that supplied it.
    const auto set = [&](std::initializer_list<std::pair<uint32_t, uint32_t>> entries) {
        uint32_t i = 0;
        for (const auto& [kind, object] : entries) {
            const uint32_t e = factor_list::entry(list, i);
            wr32(e + factor_entry::kKind, kind);
            wr32(e + factor_entry::kObject, object);
            wr32(e + factor_entry::kTypeSet, 0);
            wrf(e + factor_entry::kOnMatch, 10.0f + i);
            wrf(e + factor_entry::kOtherwise, 20.0f + i);
            i++;
        }
        wr8(list + factor_list::kCount, static_cast<uint8_t>(i));
    };
    // The rank counts the accepted entries ahead of the matching one, and is -1 without a match.
    // In the third row x sits at index 1 behind a rejected y, so its rank is 0 and it earns 10,
    // entry 0's match factor, rather than 11. The byte is 1 just for rank 0.
    const struct {
        const char* what;
        std::initializer_list<std::pair<uint32_t, uint32_t>> entries;
        uint32_t object;
        int32_t rank;
        float factor;
        uint8_t byte;
    } cases[] = {
        {"first entry", {{1, x}, {1, y}}, x, 0, 10.0f, 1},
        {"behind an accepted one", {{1, x}, {1, y}}, y, 1, 20.0f, 0},
        {"behind a rejected one", {{1, y}, {1, x}}, x, 0, 10.0f, 1},
        {"behind a rejected and an accepted one", {{1, y}, {1, z}, {1, x}}, x, 1, 20.0f, 0},
        {"no match: the last entry's miss factor", {{1, x}, {1, y}}, z, -1, 21.0f, 0},
        {"a keyed entry never matches", {{3, z}, {1, x}}, z, -1, 21.0f, 0},
        {"empty: the game's zero", {}, x, -1, kZero, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        set(c.entries);
        const uint32_t rank =
            GuestCall(0x000536E0).ecx(list).args({scorer, c.object}).pops(8).result(Result::Eax).run().eax;
        EXPECT_EQ(static_cast<int32_t>(rank), c.rank);
        wr8(result, 7);
        // With the mode byte at 1 the second routine must behave exactly like the rank query
        // itself. The result byte is preset to 7 so that a written 0 can be told from no write.
        for (uint32_t routine : {0x00053750u, 0x00054270u}) {
            SCOPED_TRACE(routine);
            wr8(list + factor_list::kMode, 1);
            wr8(result, 7);
            EXPECT_EQ(factor(routine, {scorer, c.object, result}, 12, list), c.factor);
            EXPECT_EQ(rd8(result), c.byte);
        }
    }
    for (const auto& k : accept.calls) EXPECT_EQ(k.arg(0), scorer);
    // Mode 0 sends the call to the product routine instead, which receives the object and the
    // result pointer but not the scorer; its 42.0 comes back unchanged in st0.
    wr8(list + factor_list::kMode, 0);
    EXPECT_EQ(factor(0x00054270, {scorer, x, result}, 12, list), 42.0);
    ASSERT_EQ(product.calls.size(), 1u);
    EXPECT_EQ(product.calls[0].ecx, list);
    EXPECT_EQ(product.calls[0].args, (std::vector<uint32_t>{x, result}));
}

}  // namespace
