// The troll's mace sweep in lanes over the game's real sweep test (its
// callees faked, the box test scripted per lane): the lane that hits, every
// lane started from the first one's registers, exception-list word and stack
// words, the reach fallback after five misses, nested sweeps; the lane
// count's gate; the tip points of the blades and the mace.
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "mods/fixes/sweep_lanes.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "troll_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the game's sweep routine and its point transform in guest memory, with the lane hooks in
// place. For a sweep, the faked lock records the registers and stack each lane begins with, and
// the faked segment test decides by lane number whether it hits and otherwise spoils that state.
// Comparing the records shows whether the loop restores everything between lanes. The transform
// tests work differently: they set the skin, the lane and the switches, then compare one
// transformed point. Both rest on state shared with the hooks, chiefly the current lane and the
// weapon being swept.
constexpr uint32_t kFromContactUpdate = 0x000BEAB0;
// The transform is treated specially only when called from these two return addresses, one for the
// current placement and one for the previous.
constexpr uint32_t kTransformNow = 0x000BA2AE, kTransformBefore = 0x000BA314;
// Differing from -1 shows that a miss returns the value held in the image and not a constant of
// the hook's own.
constexpr float kNoHit = -1.5f;  // planted in place of the image's -1

// Sets up a sweep that gets through the game's routine with one blade and one body part, leaving
// the segment test as the only thing that varies by lane.
class SweepLanes : public TrollBench {
protected:
    struct Fakes {
        FakeFn lookup{0x0006DD70, 0}, anim_set{0x00026640, 0}, list{0x00025540, 4}, part_matrix{0x00026660, 4};
        FakeFn clear_box{0x0006AEE0, 0}, place{0x0006BA00, 8}, segment{0x000DE380, 0}, lock{0x000E6080, 0};
    };
    // What a lane found on entry: six stack words, which are the return address and the five
    // arguments, then the registers and the head of the exception list.
    struct LaneEntry {
        int32_t lane;
        uint32_t words[6], ebx, esi, edi, ebp, seh;
    };

    void SetUp() override {
        TrollBench::SetUp();
        set_switch("MK_SWEEPLOG", "1");
        ImagePlanter().f32(0x0018AC38, 1.25f).f32(0x00170334, kNoHit).f32(0x001702FC, 0.5f);
        fk = std::make_unique<Fakes>();
        // The placement before one unit back along x: every sample moves 1.
        upright(fixes::weapon::kMatrixBefore, -1.0f, 0.0f, 0.0f);
        blade = guest_ram(0x100);
        // The length 4 times the planted 1.25 gives 5, and three samples split that into two steps
        // of 2.5.
        wrf(blade + 0x44, 4.0f);  // samples at 0, 2.5 and 5 with the planted 1.25
        wrf(blade + 0x48, 0.0f);
        wr32(blade + 0x4C, 3);
        body = guest_ram(0x100);
        wr32(victim + 0x3D0, body);
        parts = guest_ram(0x100);
        wr32(parts + 0x60, 0x600);
        identity = guest_ram(0x40);
        // Floats 0, 5, 10 and 15 are 20 bytes apart; setting them to 1 makes an identity matrix of
        // this block.
        for (uint32_t k = 0; k < 4; k++) wrf(identity + 20 * k, 1.0f);
        spare = guest_ram(0x40);

        fk->lookup.args(1).returns_eax(blade);
        fk->anim_set.returns_eax(0x7000);
        fk->list.body([this](const FakeCall& c) {
            // The list routine returns its count through the pointer argument and the list itself
            // in eax, so both must be supplied.
            wr16(c.arg(0), 1);
            g_eax = parts;
        });
        fk->part_matrix.returns_eax(identity);
        fk->place.returns_eax(identity);
        fk->lock.body([this](const FakeCall& c) {
            // Only the first lane fixes this address. Above the lock's own return address lies the
            // sweep's, followed by its arguments, and the spoiling below writes to these places.
            if (entries.empty()) entry_esp = c.esp + 4;
            LaneEntry e{s_sweep_lane, {}, c.ebx, c.esi, c.edi, g_ebp, rd32(g_fs_base)};
            for (uint32_t k = 0; k < 6; k++) e.words[k] = rd32(c.esp + 4 + 4 * k);
            entries.push_back(e);
            // Asks for the lane count from inside a lane, as a nested sweep would. The answer has
            // to be 1, or lanes would start lanes of their own.
            nested.push_back(mk_sweep_lanes(record));
        });
        fk->segment.args(6).body([this](const FakeCall& c) {
            // A hit writes the fraction through the sixth argument and returns 1, as the game's
            // caller expects.
            if (hit_lanes.count(s_sweep_lane)) {
                wrf(c.arg(5), 0.5f);
                g_eax = 1;
                return;
            }
            g_eax = 0;
            // A lane that misses leaves a mess the next lane must not see.
            if (s_sweep_lane >= 0 && s_sweep_lane < last_spoiled) {
                g_ebx = 0xB0B0B0B0, g_esi = 0x5151, g_edi = 0xD1D1;
                wr32(g_fs_base, 0x7777);
                wr32(entry_esp, 0x12345678);
                // The third argument, the point, lies 12 bytes above the return address. Pointing
                // it at spare memory makes a lane that reuses the spoiled stack read the wrong
                // place.
                wr32(entry_esp + 12, spare);
            }
        });
    }
    double sweep() {
        // The hit routine writes to this word, so it is put back to the full length before each
        // sweep.
        wrf(fraction(), 1.0f);
        // The return address matters, since the sweep has to look like one made by the contact
        // update. Five arguments make the 20 bytes popped, and the result comes back in the x87
        // register.
        return GuestCall(0x000BA110)
            .ra(kFromContactUpdate)
            .args({record, victim, point(), direction(), fraction()})
            .pops(20)
            .result(Result::X87)
            .run()
            .st0;
    }
    // Requires lanes to be numbered from 0 in the order they ran and to match the first in every
    // recorded word. The closing checks on the first lane make sure that the common state is the
    // caller's own and not merely the same in all.
    void expect_every_lane_as_the_first() {
        ASSERT_FALSE(entries.empty());
        const LaneEntry& a = entries.front();
        for (size_t k = 0; k < entries.size(); k++) {
            SCOPED_TRACE(k);
            const LaneEntry& e = entries[k];
            EXPECT_EQ(e.lane, static_cast<int32_t>(k));
            for (int w = 0; w < 6; w++) EXPECT_EQ(e.words[w], a.words[w]) << w;
            EXPECT_EQ(e.ebx, a.ebx);
            EXPECT_EQ(e.esi, a.esi);
            EXPECT_EQ(e.edi, a.edi);
            EXPECT_EQ(e.ebp, a.ebp);
            EXPECT_EQ(e.seh, a.seh);
            EXPECT_EQ(nested[k], 1);
        }
        EXPECT_EQ(a.words[0], kFromContactUpdate);
        EXPECT_EQ(a.words[1], record);
    }
    // The result word of the combat log's one probe row.
    std::string reported() const {
        const std::vector<std::string> r = rows("SONDA");
        // Returning the row count as text makes a failed comparison show how many rows there were.
        if (r.size() != 1) return "rows: " + std::to_string(r.size());
        const std::string& line = r[0];
        const size_t end = line.rfind(',');
        // Takes the field between the last two commas: of "a,sonda3,7" it returns "sonda3".
        return line.substr(line.rfind(',', end - 1) + 1, end - line.rfind(',', end - 1) - 1);
    }

    std::unique_ptr<Fakes> fk;
    uint32_t blade = 0, body = 0, parts = 0, identity = 0, spare = 0, entry_esp = 0;
    std::set<int32_t> hit_lanes;
    int32_t last_spoiled = 0;
    std::vector<LaneEntry> entries;
    std::vector<int> nested;
};

TEST_F(SweepLanes, TheFourthLaneHitsAfterThreeMissed) {
    hit_lanes = {3};
    // Lanes 0 to 2 spoil the state and lane 3 must still start clean.
    last_spoiled = 3;
    EXPECT_EQ(sweep(), 0.0);
    ASSERT_EQ(entries.size(), 4u);
    expect_every_lane_as_the_first();
    EXPECT_EQ(reported(), "sonda3");
    // Four lanes count as one sweep, since the counters sit outside the loop and see only its
    // final result.
    EXPECT_EQ(sweep_counts().sweeps[1], 1u);
    EXPECT_EQ(sweep_counts().hits[1], 1u) << "the counters see the lane's result";
    // Outside a sweep the lane is -1. Left at 3, it would make later transforms bend to the mace.
    EXPECT_EQ(s_sweep_lane, -1);
    EXPECT_EQ(rd32(g_fs_base), entries.front().seh);
}

TEST_F(SweepLanes, FiveMissesAndTheFallbackHits) {
    // Lanes 0 to 3 spoil the state. Lane 4 does not, because no lane follows it.
    last_spoiled = 4;
    place(troll, 0.0f, 30.0f, 0.0f);  // no body sample comes near
    EXPECT_EQ(sweep(), 0.0);
    ASSERT_EQ(entries.size(), 5u);
    expect_every_lane_as_the_first();
    EXPECT_EQ(reported(), "respaldo");
    EXPECT_EQ(sweep_counts().hits[1], 1u);
    // The fallback leaves its point in the caller's buffer; this y is that of the last row of the
    // mace table.
    EXPECT_EQ(rdf(point() + 4), 5.196826f);  // the fallback's mace head
}

TEST_F(SweepLanes, FiveMissesAndTheFallbackMissesToo) {
    last_spoiled = 4;
    // Moving the victim 50 away puts it out of the fallback's reach, so the image's miss value
    // must come through.
    place(victim, 50.0f, 0.0f, 0.0f);
    EXPECT_EQ(sweep(), static_cast<double>(kNoHit));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(reported(), "fallo");
    EXPECT_EQ(sweep_counts().sweeps[1], 1u);
    EXPECT_EQ(sweep_counts().hits[1], 0u);
}

TEST_F(SweepLanes, TheFirstLaneHitting) {
    // Lane 1 would hit as well, but the loop must stop at lane 0.
    hit_lanes = {0, 1};
    EXPECT_EQ(sweep(), 0.0);
    EXPECT_EQ(entries.size(), 1u);
    EXPECT_EQ(reported(), "sonda0");
}

TEST_F(SweepLanes, OtherSweepsRunOnce) {
    // With another skin the sweep passes straight through: one run with the lane still at -1, no
    // probe row, but counted as usual.
    s_guest = 2;
    EXPECT_EQ(sweep(), static_cast<double>(kNoHit));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].lane, -1);
    EXPECT_EQ(rows("SONDA").size(), 0u);
    EXPECT_EQ(sweep_counts().sweeps[1], 1u);
}

// Each case after the first breaks one condition for the five lanes, except for the old-lane
// cases, which turn on whether the weapon is the one held in s_wobj[1].
TEST_F(SweepLanes, TheLaneCountsGate) {
    struct Case {
        const char* name;
        std::function<void()> spoil;
        int lanes;
    };
    const Case cases[] = {
        {"the troll's mace", [] {}, 5},
        {"inside a lane", [] { mk_sweep_lane(0); }, 1},
        {"another skin", [] { s_guest = 14; }, 1},
        {"hero 3", [] { wr8(fixes::kHeroByte, 3); }, 1},
        {"debug byte", [] { wr8(fixes::kTrollDebugByte, 1); }, 1},
        {"no mace volume", [this] { set_switch("MK_NOMACEVOLUME", "1"); }, 1},
        {"no weapon axis", [this] { set_switch("MK_NOWAXIS", "1"); }, 1},
        {"record low", [this] { record = 0x0000FFFF; }, 1},
        {"record high", [this] { record = 0x83FFF000; }, 1},
        {"weapon low", [this] { wr32(record + fixes::attack::kWeapon, 0x7FFFFFFF); }, 1},
        {"weapon high", [this] { wr32(record + fixes::attack::kWeapon, 0x83FFF000); }, 1},
        {"kind 2", [this] { wr32(weapon + fixes::weapon::kKind, 2); }, 1},
        {"no owner", [this] { wr32(record + fixes::attack::kOwner, 0); wr32(fixes::kPlayer, 0); }, 1},
        {"owner not the player", [this] { wr32(fixes::kPlayer, victim); }, 1},
        {"old lanes: the extra hero's weapon", [this] { set_switch("MK_LEGACYMACE", "1"); s_wobj[1] = weapon; }, 5},
        {"old lanes: another weapon", [this] { set_switch("MK_LEGACYMACE", "1"); s_wobj[1] = victim; }, 1},
    };
    const uint32_t r = record;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases replace the record, so it is put back before plant() writes the valid values
        // again. The lane, s_wobj[1] and the switches are cleared by hand at the end of the loop.
        record = r;
        plant();
        s_sweep_weapon = 0;
        c.spoil();
        EXPECT_EQ(mk_sweep_lanes(record), c.lanes);
        // The swept weapon is remembered only when lanes are granted; the transform depends on
        // this word to know the mace.
        EXPECT_EQ(s_sweep_weapon, c.lanes == 5 ? weapon : 0u);
        mk_sweep_lane(-1);
        s_wobj[1] = 0;
        for (const char* name : {"MK_NOMACEVOLUME", "MK_NOWAXIS", "MK_LEGACYMACE"}) set_switch(name, nullptr);
    }
}

// The mace table has five rows, at y -2, 0, 2, 4 and 6, and a point between two rows is
// interpolated. For y 4.5 the position is (4.5 + 2) / 2 = 3.25, so a quarter of the last row is
// mixed with three quarters of the one before.
TEST(TrollMacePoint, RowsLanesAndRefusals) {
    struct Case {
        float y;
        int32_t lane;
        int ok;
        float x, py, z;  // expected, before the 1.25 widening of x and z
    };
    // The nearest floats beyond the accepted margin of 0.001 at either end, to pin the limits
    // exactly.
    const float over = std::nextafter(6.001f, 7.0f), under = std::nextafter(-2.001f, -3.0f);
    const Case cases[] = {
        {-2.0f, 1, 1, -1.811754f, 1.0f, 0.5854402f},
        {6.0f, 4, 1, -0.013984f, 5.196826f, 1.568151f},
        {6.001f, 2, 1, -0.01092884f, 5.196826f, 1.567164f},  // held at the last row
        {-2.001f, 3, 1, -0.01331978f, 1.0f, -1.35239f},      // held at the first
        {1.0f, 2, 1, (2.136047f + 2.367634f) / 2, 2.5f, (0.7084087f + 0.7985593f) / 2},
        {4.5f, 1, 1, -2.346796f * 0.75f + -0.01697618f * 0.25f, 4.0f * 0.75f + 5.196826f * 0.25f,
         0.7986851f * 0.75f + -1.566696f * 0.25f},
        {over, 1, 0, 0, 0, 0},
        {under, 1, 0, 0, 0, 0},
        {7.0f, 2, 0, 0, 0, 0},
        {0.0f, 0, 0, 0, 0, 0},
        {0.0f, 5, 0, 0, 0, 0},
        {std::nanf(""), 1, 0, 0, 0, 0},
        {INFINITY, 1, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.y << " lane " << c.lane);
        float out[3] = {9, 9, 9};
        EXPECT_EQ(troll_mace_point(c.y, c.lane, out), c.ok);
        if (!c.ok) {
            // A refusal must leave the output alone, so the 9 written before the call is still
            // there.
            EXPECT_EQ(out[0], 9.0f);
            continue;
        }
        EXPECT_NEAR(out[0], c.x * 1.25f, 2e-6f);
        EXPECT_NEAR(out[1], c.py, 2e-6f);
        EXPECT_NEAR(out[2], c.z * 1.25f, 2e-6f);
    }
}

// Calls the game's point transform directly, with the weapon standing upright at (10, 20, 30), so
// an expected value is that origin plus the sample as lengthened, lowered or bent.
class WeaponTips : public TrollBench {
protected:
    void SetUp() override {
        TrollBench::SetUp();
        upright(fixes::weapon::kMatrixNow, 10.0f, 20.0f, 30.0f);
        in = guest_ram(0x10);
        out = guest_ram(0x10);
    }
    // The transform of (x, y, z) by the weapon's current placement, asked from `ra`.
    void tip(float x, float y, float z, uint32_t ra = kTransformNow, uint32_t matrix = 0) {
        wrf(in, x), wrf(in + 4, y), wrf(in + 8, z), wrf(in + 12, 1.0f);
        // Clears the last result, so a transform that writes nothing cannot pass on old values.
        for (uint32_t k = 0; k < 12; k += 4) wrf(out + k, -99.0f);
        const GuestCallResult r = GuestCall(0x000FF13D)
                                      .ra(ra)
                                      .args({out, in, matrix ? matrix : weapon + fixes::weapon::kMatrixNow})
                                      .pops(12)
                                      .result(Result::Eax)
                                      .run();
        EXPECT_EQ(r.eax, out);
    }
    void expect_out(float x, float y, float z) {
        EXPECT_FLOAT_EQ(rdf(out), x);
        EXPECT_FLOAT_EQ(rdf(out + 4), y);
        EXPECT_FLOAT_EQ(rdf(out + 8), z);
    }
    uint32_t in = 0, out = 0;
};

TEST_F(WeaponTips, BladesBySkinAndReachSwitch) {
    struct Case {
        // A sample at y 2 with factor 1.35 gives 20 + 2.7 = 22.7, and a drop is taken off z. A
        // reach of "2" gives 24 where the skin alone gives 22.7, while "0" leaves the skin's own
        // factor in force.
        int skin;
        const char* reach;  // MK_WREACH, null unset
        float y, z;         // the tip's y and z for a sample at y 2 (origin 10, 20, 30)
    };
    const Case cases[] = {
        {0, nullptr, 20.0f + 2.0f * 1.35f, 30.0f},
        {0, "0", 20.0f + 2.0f * 1.35f, 30.0f},
        {0, "2", 24.0f, 30.0f},
        {2, nullptr, 22.0f, 30.0f},  // Pellin: the game's length, no drop
        {2, "2", 24.0f, 30.0f},
        {1, nullptr, 20.0f + 2.0f * 1.35f, 30.0f - 3.2f},
        {5, nullptr, 20.0f + 2.0f * 1.4f, 30.0f - 3.6f},
        {6, nullptr, 24.5f, 30.0f},
        {15, nullptr, 24.0f, 27.0f},
        {14, nullptr, 20.0f + 2.0f * 1.35f, 27.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skin << " " << (c.reach ? c.reach : "unset"));
        s_guest = c.skin;
        set_switch("MK_WREACH", c.reach);
        // The reach switch is kept after its first reading, so without this reset the later cases
        // would run with the first one's value.
        sweep_lanes_reset();
        tip(0.0f, 2.0f, 0.0f);
        expect_out(10.0f, c.y, c.z);
        // Negative zeros still count as lying on the blade's axis. This call also covers the
        // second return address.
        tip(-0.0f, 2.0f, -0.0f, kTransformBefore);
        expect_out(10.0f, c.y, c.z);
    }
}

TEST_F(WeaponTips, TheTrollsMaceIsNotDoubled) {
    set_switch("MK_WREACH", "2");
    // Not only a check: the call also records the weapon as the one being swept, which the lane
    // transforms below need.
    ASSERT_EQ(mk_sweep_lanes(record), 5);
    mk_sweep_lane(1);
    tip(0.0f, -2.0f, 0.0f);
    // y -2 is the table's first row, whose height is 1, so the y becomes 21. The reach of 2 would
    // have changed it if it were applied on top.
    expect_out(10.0f + -1.811754f * 1.25f, 21.0f, 30.0f + 0.5854402f * 1.25f);
    tip(0.0f, -2.0f, 0.0f, kTransformBefore, weapon + fixes::weapon::kMatrixBefore);
    expect_out(-1.811754f * 1.25f, 1.0f, 0.5854402f * 1.25f);
    // Lane 0 keeps the game's blade; y 7 on lane 2 lies past the mace.
    mk_sweep_lane(0);
    tip(0.0f, 2.0f, 0.0f);
    expect_out(10.0f, 22.0f, 30.0f);
    mk_sweep_lane(2);
    tip(0.0f, 7.0f, 0.0f);
    expect_out(10.0f, 27.0f, 30.0f);
    tip(0.5f, 2.0f, 0.0f);  // off the axis
    expect_out(10.5f, 22.0f, 30.0f);
    for (uint32_t k = 0; k < 16; k++) wrf(victim + fixes::weapon::kMatrixNow + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    tip(0.0f, 2.0f, 0.0f, kTransformNow, victim + fixes::weapon::kMatrixNow);  // another object's matrix
    expect_out(0.0f, 2.0f, 0.0f);
    mk_sweep_lane(-1);
    tip(0.0f, 2.0f, 0.0f);  // outside a lane loop
    expect_out(10.0f, 22.0f, 30.0f);
}

// In the old lanes a sample at 1.5 comes out at height 2 * 1.3636364 - 2, about 0.727, above the
// origin. Lane 1 moves it 1.5 along negative x, lane 4 moves it 1 along z.
TEST_F(WeaponTips, TheOldLanesOfTheExtraHerosWeapon) {
    set_switch("MK_LEGACYMACE", "1");
    s_wobj[1] = weapon;
    mk_sweep_lane(1);
    tip(0.0f, 1.5f, 0.0f);
    expect_out(10.0f - 1.5f, 20.0f + 2.0f * 1.3636364f - 2.0f, 30.0f);
    mk_sweep_lane(4);
    tip(0.0f, 1.5f, 0.0f);
    expect_out(10.0f, 20.0f + 2.0f * 1.3636364f - 2.0f, 31.0f);
    mk_sweep_lane(-1);
    tip(0.0f, 2.0f, 0.0f);  // outside the lanes: the troll's blade, lowered
    expect_out(10.0f, 20.0f + 2.0f * 1.35f, 27.0f);
}

TEST_F(WeaponTips, TheDropFollowsTheSize) {
    s_guest = 15;
    s_size_base = 0x80001000;
    s_size_guest = 15;
    s_size_scale = 0.75f;
    tip(0.0f, 2.0f, 0.0f);
    // The drop of 3 shrinks with the hero: 3 * 0.75 = 2.25, giving z 27.75. The scale applies only
    // while the size plan names the current skin.
    expect_out(10.0f, 24.0f, 30.0f - 3.0f * 0.75f);
    s_size_guest = 14;  // the size plan is another skin's
    tip(0.0f, 2.0f, 0.0f);
    expect_out(10.0f, 24.0f, 27.0f);
    // Unlike the reach, this switch takes effect without a reset.
    set_switch("MK_NOWDROP", "1");
    tip(0.0f, 2.0f, 0.0f);
    expect_out(10.0f, 24.0f, 30.0f);
}

TEST_F(WeaponTips, TheWeaponIsFoundByItsKindWords) {
    s_guest = 0;
    // The previous placement of a kind-1 object, the second hand's word unset.
    upright(fixes::weapon::kMatrixBefore, 1.0f, 2.0f, 3.0f);
    tip(0.0f, 2.0f, 0.0f, kTransformBefore, weapon + fixes::weapon::kMatrixBefore);
    expect_out(1.0f, 2.0f + 2.7f, 3.0f);
    // The same matrix offset on an object of kind 3 must not pass for a weapon's, so the sample
    // keeps its plain length.
    wr32(weapon + fixes::weapon::kKind, 3);  // no weapon: the game's transform
    tip(0.0f, 2.0f, 0.0f, kTransformBefore, weapon + fixes::weapon::kMatrixBefore);
    expect_out(1.0f, 4.0f, 3.0f);
    s_wobj[1] = weapon;  // the second hand's word names it, but it is no kind-1 weapon
    tip(0.0f, 2.0f, 0.0f);
    expect_out(10.0f, 22.0f, 30.0f);
}

TEST_F(WeaponTips, TheGameTransformForEverythingElse) {
    s_guest = 0;
    // One byte past the known return address is enough to leave the transform alone.
    tip(0.0f, 2.0f, 0.0f, 0x000BA2AF);
    expect_out(10.0f, 22.0f, 30.0f);
    tip(0.0f, 0.0f, 0.0f);  // y 0: no blade sample
    expect_out(10.0f, 20.0f, 30.0f);
    // Skin 0 lengthens blades only for hero 4. The byte is set back to 4 below, so the skin number
    // 16 is the only thing left to refuse.
    wr8(fixes::kHeroByte, 3);
    tip(0.0f, 2.0f, 0.0f);
    expect_out(10.0f, 22.0f, 30.0f);
    wr8(fixes::kHeroByte, 4);
    s_guest = 16;
    tip(0.0f, 2.0f, 0.0f);
    expect_out(10.0f, 22.0f, 30.0f);
}

TEST_F(WeaponTips, TheSwitchesAreReadOnce) {
    s_guest = 0;
    set_switch("MK_WREACH", "2");
    tip(0.0f, 2.0f, 0.0f);
    expect_out(10.0f, 24.0f, 30.0f);
    set_switch("MK_WREACH", "3");
    set_switch("MK_NOWAXIS", "1");
    tip(0.0f, 2.0f, 0.0f);
    expect_out(10.0f, 24.0f, 30.0f);
    sweep_lanes_reset();
    tip(0.0f, 2.0f, 0.0f);
    // After the reset both new values are read, and MK_NOWAXIS wins: the plain 22 and not the 26 a
    // reach of 3 would give.
    expect_out(10.0f, 22.0f, 30.0f);
}

TEST_F(WeaponTips, TheDivideUnlessTheFourthIsZeroOrOne) {
    s_guest = 2;
    // Element 15 of the matrix sets the fourth coordinate of the result. With 2 the point (10, 22,
    // 30) is halved; with 0 it must stay undivided.
    wrf(weapon + fixes::weapon::kMatrixNow + 60, 2.0f);
    tip(0.0f, 2.0f, 0.0f);
    expect_out(5.0f, 11.0f, 15.0f);
    wrf(weapon + fixes::weapon::kMatrixNow + 60, 0.0f);
    tip(0.0f, 2.0f, 0.0f);
    expect_out(10.0f, 22.0f, 30.0f);
}

}  // namespace
