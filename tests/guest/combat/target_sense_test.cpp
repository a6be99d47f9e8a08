// The target-sense step over planted requests: the bits asked of the
// brain's flag mask for sphere probes (the reference object never refuses)
// and for area tests (leash, player keep-away, the record's box and cells),
// straight and circling sides, and bit 37 when nothing is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "combat_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace combat;

constexpr float kKeepAway = 3.0f;

class TargetSense : public combat_test::CombatBench {
protected:
    struct Fakes {
        FakeFn table{0x0005CC70, 4}, active{0x0005C940, 0}, take_out{0x0005C200, 4}, rescan{0x0005C280, 0};
        FakeFn inside{0x0005ADB0, 4}, cells{0x0005D240, 8}, query{0x000699C0, 0};
        std::unique_ptr<FakeFn> bit = std::make_unique<FakeFn>(0x00055C70, 4);  // reset: the brain's real mask
        FakeFn profile{0x000E6080, 0};
    };
    void SetUp() override {
        CombatBench::SetUp();
        ImagePlanter().f32(0x0043B1C4, kKeepAway).f32(0x0018AC34, 0.4375f);
        fk = std::make_unique<Fakes>();
        record = heap(0x100);
        fk->table.returns_eax(record);
        fk->active.body([this](const FakeCall&) { g_eax = area ? 1 : 0; });
        fk->inside.body([this](const FakeCall& c) { g_eax = c.arg(0) == outside ? 0 : 1; });
        fk->cells.returns_eax(1);
        fk->query.args(1).body([this](const FakeCall& c) {
            const size_t n = fk->query.calls.size() - 1;
            const uint32_t hit = n < hits.size() ? hits[n] : 0;
            wr8(c.arg(0) + 0x6C, hit ? 1 : 0);
            wr32(c.arg(0) + 0x68, hit);
        });
        requester = sender();
        for (uint32_t k = 0; k < 3; k++) wrf(requester + game_object::kPosition + 4 * k, 0.0f);
        brain = heap(0x100);
        wr32(requester + 0x494, brain);
        owner = sender();
        wr32(brain + 0x04, owner);
        wrf(owner + 0x348, 10.0f);
        player = sender();
        wr32(kPlayerObject, player);
    }
    std::vector<uint32_t> bits() const {
        std::vector<uint32_t> out;
        for (const FakeCall& c : fk->bit->calls) out.push_back(c.arg(0));
        return out;
    }
    void request(uint32_t options, float ox, float oy, uint32_t reference = 0) {
        if (fk->bit) fk->bit->calls.clear();
        fk->query.calls.clear();
        m = heap(0xA0);
        wr32(m + message::kFlags, message::kLive | 3u << 9 | 26u);
        wr32(m + message::kSender, requester);
        wrf(m + 0x14, ox);
        wrf(m + 0x18, oy);
        wr32(m + 0x24, options);
        wr32(m + 0x28, reference);
        GuestCall(0x000BAD10).ecx(handler(26)).args({m}).pops(4).run();
    }
    std::unique_ptr<Fakes> fk;
    uint32_t record = 0, requester = 0, brain = 0, owner = 0, player = 0, m = 0, outside = 0;
    bool area = false;
    std::vector<uint32_t> hits;
};

TEST_F(TargetSense, SphereProbes) {
    const uint32_t reference = sender(), other = sender();
    // Option 0: bit 37 only, no probe.
    request(0, 1, 0);
    EXPECT_EQ(bits(), (std::vector<uint32_t>{37}));
    EXPECT_EQ(fk->query.count(), 0u);
    EXPECT_NE(rd32(m + message::kFlags) & message::kCancelled, 0u);
    // All four: probes backwards, forwards, first side, second side.
    hits = {0, reference, other, 0};
    request(0xF, 1, 0, reference);
    EXPECT_EQ(bits(), (std::vector<uint32_t>{32})) << "the reference object never refuses";
    ASSERT_EQ(fk->query.count(), 4u);
    hits = {other, 0, 0, other};
    request(0xF, 2, 0, reference);
    EXPECT_EQ(bits(), (std::vector<uint32_t>{31, 33}));
}

// Through the brain's real flag mask: a refused direction whose bit the mask
// blocks leaves no bit, and still keeps bit 37 off.
TEST_F(TargetSense, BlockedBitStillCountsAsRefused) {
    fk->bit.reset();
    const uint32_t other = sender(), mask = brain + 0x20;
    const struct {
        const char* name;
        uint32_t options, blocked_low, blocked_high;
        std::vector<uint32_t> hits;
        uint32_t events_low, events_high;
    } cases[] = {
        {"backwards refused", 2, 0, 0, {other}, 0x80000000u, 0},
        {"backwards refused, its bit blocked", 2, 0x80000000u, 0, {other}, 0, 0},
        {"backwards refused and blocked, forwards clear", 3, 0x80000000u, 0, {other, 0}, 0, 0},
        {"nothing refused", 3, 0, 0, {0, 0}, 0, 0x20},
        {"nothing refused, bit 37 blocked", 3, 0, 0x20, {0, 0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(mask + 0x10, 0);
        wr32(mask + 0x14, 0);
        wr32(mask + 0x28, c.blocked_low);
        wr32(mask + 0x2C, c.blocked_high);
        hits = c.hits;
        request(c.options, 1, 0);
        EXPECT_EQ(fk->query.count(), c.hits.size());
        EXPECT_EQ(rd32(mask + 0x10), c.events_low);
        EXPECT_EQ(rd32(mask + 0x14), c.events_high);
    }
}

TEST_F(TargetSense, ProbeRecordAndPoints) {
    std::vector<std::vector<uint32_t>> records;
    fk->query.body([&](const FakeCall& c) {
        std::vector<uint32_t> w;
        for (uint32_t k = 0; k < 0x4C; k += 4) w.push_back(rd32(c.arg(0) + k));
        records.push_back(w);
    });
    request(0xF, 1.0f, 2.0f, 0x1234);
    ASSERT_EQ(records.size(), 4u);
    const float ends[4][2] = {{-1, -2}, {1, 2}, {-2, 1}, {2, -1}};
    for (uint32_t k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(records[k][4], vavodo_bits(ends[k][0]));
        EXPECT_EQ(records[k][5], vavodo_bits(ends[k][1]));
        EXPECT_EQ(records[k][0x30 / 4], 0x3F555555u);
        EXPECT_EQ(records[k][0x34 / 4], 0x3F31C71Cu);
        EXPECT_EQ(records[k][0x38 / 4], requester);
        EXPECT_EQ(records[k][0x3C / 4], 0x1234u);
        EXPECT_EQ(records[k][0x40 / 4], 0x0080008Au);
        EXPECT_EQ(records[k][0x48 / 4], 0xFFFFFFFFu);
    }
    EXPECT_EQ(records[2][11], 0u) << "a side's delta w: 1.0 - R.w";
}

TEST_F(TargetSense, AreaTests) {
    area = true;
    const uint32_t anchor = sender();
    for (uint32_t k = 0; k < 4; k++) wrf(anchor + game_object::kPosition + 4 * k, 0.0f);
    wr32(brain + 0xB4, anchor);
    // Backwards from the anchor at the origin: exactly the reach, then beyond.
    request(2, 10.0f, 0.0f);
    EXPECT_EQ(bits(), (std::vector<uint32_t>{37})) << "at the reach";
    request(2, 10.5f, 0.0f);
    EXPECT_EQ(bits(), (std::vector<uint32_t>{31}));
    // Outside the record's box: refused; the box asked with the probe point.
    fk->cells.returns_eax(0);
    request(1, 1.0f, 0.0f);
    EXPECT_EQ(bits(), (std::vector<uint32_t>{30}));
    fk->cells.returns_eax(1);
    // The requester taken out of the record, the reference object too when inside.
    const uint32_t reference = sender();
    fk->take_out.calls.clear();
    request(1, 1.0f, 0.0f, reference);
    ASSERT_EQ(fk->take_out.count(), 2u);
    EXPECT_EQ(fk->take_out.calls[0].arg(0), requester);
    EXPECT_EQ(fk->take_out.calls[1].arg(0), reference);
    EXPECT_EQ(fk->rescan.count(), 4u);
}

TEST_F(TargetSense, PlayerKeepAway) {
    area = true;
    const uint32_t target = sender();
    wr32(brain + 0x98, target);
    for (uint32_t k = 0; k < 3; k++) wrf(player + game_object::kPosition + 4 * k, 0.0f);
    wrf(player + game_object::kPosition, 3.5f);
    // Forwards to x = 1: towards the player, 2.5 from it: refused.
    request(1, 1.0f, 0.0f);
    EXPECT_EQ(bits(), (std::vector<uint32_t>{30}));
    // A target of kind code 7: no player test.
    wr32(target + game_object::kKindCode, 7);
    request(1, 1.0f, 0.0f);
    EXPECT_EQ(bits(), (std::vector<uint32_t>{37}));
    // The player's +0x110 bit 2: no player test either.
    wr32(target + game_object::kKindCode, 3);
    wr32(player + game_object::kFlags, 4);
    request(1, 1.0f, 0.0f);
    EXPECT_EQ(bits(), (std::vector<uint32_t>{37}));
}

TEST_F(TargetSense, SideModeWithoutItsPivotProbesStraight) {
    area = true;
    std::vector<uint32_t> asked;
    fk->inside.body([&](const FakeCall& c) {
        asked.push_back(c.arg(0));
        g_eax = 1;
    });
    request(0x40 | 0xC, 1.0f, 2.0f);
    EXPECT_EQ(rd32(m + 0x24), 0xCu) << "the mode bits cleared";
    EXPECT_EQ(bits(), (std::vector<uint32_t>{37}));
    EXPECT_EQ(fk->cells.count(), 2u);
    EXPECT_EQ(rdf(fk->cells.calls[1].arg(1)), 2.0f) << "the second side straight: R.x + O.y";
    EXPECT_EQ(rdf(fk->cells.calls[1].arg(1) + 4), -1.0f);
}

// Mode 2 circles the anchor: the angle of (-V.x, V.y), the step |O| / r
// (under its cap), each side placed at theta -/+ step and the requester's height.
TEST_F(TargetSense, SidesOnTheCircleAroundTheAnchor) {
    area = true;
    const uint32_t anchor = sender();
    wrf(anchor + game_object::kPosition, 0.0f);
    wrf(anchor + game_object::kPosition + 4, 5.0f);
    wrf(anchor + game_object::kPosition + 8, 0.25f);
    wr32(brain + 0xB4, anchor);
    wrf(requester + game_object::kPosition + 8, 0.25f);
    FakeFn angle(0x000189F0, 0), place(0x000B6090, 0);
    angle.args(2).body([](const FakeCall&) { vavodo_fpush(1.0); });
    std::vector<uint32_t> points;
    place.args(2).body([&](const FakeCall& c) {
        points.push_back(c.esi);
        wrf(c.esi, 7.0f + static_cast<float>(points.size()));
        wrf(c.esi + 4, 5.0f);
        wrf(c.esi + 8, 99.0f);
        g_eax = c.esi;
    });
    std::vector<float> probed;  // x and z of each point the cells are asked about
    fk->cells.body([&](const FakeCall& c) {
        probed.push_back(rdf(c.arg(1)));
        probed.push_back(rdf(c.arg(1) + 8));
        g_eax = 1;
    });
    request(0x80 | 0xC, 1.0f, 0.0f);
    ASSERT_EQ(angle.count(), 1u);
    EXPECT_EQ(angle.calls[0].arg(1), vavodo_bits(-5.0f));
    ASSERT_EQ(place.count(), 2u);
    const double k = kHalfTurn, step = (k + k) * (1.0 / ((k + k) * 5.0));
    EXPECT_EQ(place.calls[0].arg(0), vavodo_bits(5.0f));
    EXPECT_EQ(place.calls[0].arg(1), vavodo_bits(static_cast<float>(1.0 - step)));
    EXPECT_EQ(place.calls[1].arg(1), vavodo_bits(static_cast<float>(1.0 + step)));
    EXPECT_EQ(place.calls[0].edi, anchor + game_object::kPosition);
    EXPECT_EQ(probed, (std::vector<float>{8.0f, 0.25f, 9.0f, 0.25f})) << "at the requester's height";
    EXPECT_EQ(rd32(m + 0x24), 0x8Cu) << "the mode kept";
}

}  // namespace
