// One hero frame end to end: a player bound by the real binding, a pad state
// planted through the controller fakes, the real hero update running the
// image's frame handler table (its real movement step among recording
// handlers), the real stick step, input posts, view mode setter and camera
// type, the real target marker over the locked target and the real
// feedback step. The hero walks along the stick turned by the view's
// heading, the marker sits over the target's node and the handlers run in
// the table's order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "hero_frame_fakes.h"
#include "player_bench.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class HeroFrame : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        plant_hero_frame_constants();
        ImagePlanter().f32(0x0018AC38, 1.25f);  // the marker clock's limit
        c_ = heap(0x540);
        brain_ = heap(0x240);
        view_ = heap(0x1A0);
        camera_ = heap(0x40);
        wr32(c_ + 0x494, brain_);
        wr32(0x0043B164, view_);
        wr32(view_ + 0x18, camera_);
        wr32(camera_, 2);  // a follow camera, no rail
        wrf(camera_ + 0x10, 5.5f);
        wrf(view_ + 0x60, 0.5f);
        put(c_ + 0xF0, 10.0f, 20.0f, 3.0f, 1.0f);
        wrf(c_ + 0xE8, 0.5f);
        wr32(0x0043B0E0, 1);
        wr32(0x001B0C38, 0x7F000000);  // no input over the threshold
        owner_ = heap(0x400);
        wr32(brain_ + 4, owner_);

        view_setup_ = std::make_unique<FakeFn>(0x00068750, 0);
        callees_ = std::make_unique<HeroUpdateCallees>(true);
        const float pad[4] = {-0.25f, 0.75f, 0.0f, 0.0f};  // the left stick up and left: deflection 1.0, a run
        for (uint32_t i = 0; i < 4; i++) {
            fakes_.emplace_back(std::make_unique<FakeFn>(0x000D3F60 + 0x10 * i, 0));
            const double v = pad[i];
            fakes_.back()->args(1).body([v](const FakeCall&) { vavodo_fpush(v); });
        }
        heading_ = heading_fake();
        ahead_ = ahead_fake();
    }
    static void put(uint32_t at, float x, float y, float z, float w) {
        wrf(at, x);
        wrf(at + 4, y);
        wrf(at + 8, z);
        wrf(at + 12, w);
    }
    uint64_t pending() const { return rd64(c_ + 0x3D8 + 0x08); }
    uint32_t c_ = 0, brain_ = 0, view_ = 0, camera_ = 0, owner_ = 0;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    std::unique_ptr<HeroUpdateCallees> callees_;
    std::unique_ptr<FakeFn> view_setup_, heading_, ahead_;
};

TEST_F(HeroFrame, ThePadMovesTheBoundPlayerAndTheMarkerFollowsTheTarget) {
    EXPECT_EQ(GuestCall(0x00099000).args({c_}).pops(4).result(Result::Eax).run().eax, c_);
    EXPECT_EQ(rd32(brain_) & 0x8000, 0x8000u) << "under pad control";

    // The locked target: a character whose node record 1 stands at (30, 40, 5).
    const uint32_t t = heap(0x540), body = heap(0x180), node = heap(0x100), rec = heap(128);
    wr32(t + 0x124, 0x200);
    wr32(t + 0x3D0, body);
    wr32(body + 4, node);
    wr8(node + 0x90, 1);
    put(rec + 48, 30.0f, 40.0f, 5.0f, 1.0f);
    wr32(brain_ + 0x98, t);
    wr8(0x0043B158, 0);  // the lock: see below
    wr8(0x001B1074, 1);
    FakeFn scratch(0x00026640, 0), chunk(0x00025540, 4), record(0x00026650, 4);
    chunk.body([](const FakeCall& k) { wr16(k.arg(0), 1); });
    record.returns_eax(rec);
    const uint32_t effect_node = heap(16), effect_object = heap(0x100);
    wr32(effect_node + 12, effect_object);
    FakeFn start(0x0008E470, 0), find(0x0008E190, 0), place(0x000181C0, 4);
    start.args(4).returns_eax(77);
    find.args(1).returns_eax(effect_node);
    std::vector<float> marker;
    place.body([&](const FakeCall& k) {
        EXPECT_EQ(k.ecx, effect_object);
        for (uint32_t c = 0; c < 16; c += 4) marker.push_back(rdf(k.arg(0) + c));
    });

    // The frame handler table: recorders around the real movement step; the
    // movement steers, so the later mode-1 recorder does not run.
    std::vector<char> ran;
    FakeFn first(0x00160000, 0), skipped(0x00160010, 0), last(0x00160020, 0), lock(0x00160030, 0);
    first.args(1).body([&](const FakeCall&) { ran.push_back('a'); });
    skipped.args(1).body([&](const FakeCall&) { ran.push_back('x'); });
    last.args(1).body([&](const FakeCall&) { ran.push_back('z'); });
    lock.args(1).body([&](const FakeCall&) { wr8(0x0043B158, 1); ran.push_back('l'); });
    const uint32_t table[19][2] = {{0x00160000, 0}, {0x0009A850, 1}, {0x00160010, 1}, {0x00160020, 0}};
    for (uint32_t k = 0; k < 19; k++) {
        wr32(0x001B0F68 + 12 * k + 4, k < 4 ? table[k][0] : 0x00160030);
        wr32(0x001B0F68 + 12 * k + 8, k < 4 ? table[k][1] : (k == 4 ? 0 : 2));
    }
    wr32(0x001B0C5C, 0xFFFFFFFF);  // no feedback request
    wr8(0x0043B158, 1);            // the lock is on
    GuestCall(0x0009C380).args({vavodo_bits(0.125f)}).pops(0).result(Result::None).run();

    EXPECT_EQ(ran, (std::vector<char>{'a', 'z', 'l'})) << "table order; mode 1 stopped after the movement steered";
    EXPECT_EQ(rdf(0x0043B188), 1.0f) << "the deflection";
    const float a = static_cast<float>(std::atan2(0.25, 0.75));  // the stick's angle from (-x, y): a front sector
    EXPECT_FLOAT_EQ(rdf(0x0043B18C), a);
    // With the stand-still byte (the lock) set the stick stops the hero but still steers him.
    EXPECT_TRUE(pending() & (1ull << 9));
    EXPECT_FALSE(pending() & ((1ull << 25) | (1ull << 31)));
    const double h = static_cast<double>(a) + 0.5;
    EXPECT_NEAR(rdf(brain_ + 0x10), 10.0 - 5.5 * std::sin(h), 1e-5);
    EXPECT_NEAR(rdf(brain_ + 0x14), 20.0 + 5.5 * std::cos(h), 1e-5);
    EXPECT_EQ(rd8(0x0043B159), 1);
    EXPECT_EQ(marker, (std::vector<float>{30.0f, 40.0f, 8.0f, 2.0f})) << "over the target's node, 3 up";
    EXPECT_EQ(rd32(0x0043B3BC), 77u);
    EXPECT_EQ(rdf(0x001B10A8), 100.0f) << "a cleared request";
    EXPECT_EQ(rdf(0x001B1080), 10.0f) << "the position kept";

    // The lock off: the next frame runs, the hero runs, the marker goes.
    FakeFn stop(0x0008E1B0, 0);
    stop.args(2);
    wr32(0x001B0F68 + 12 * 4 + 8, 2);
    wr8(0x0043B158, 0);
    wr64(c_ + 0x3D8 + 0x08, 0);
    GuestCall(0x0009C380).args({vavodo_bits(0.125f)}).pops(0).result(Result::None).run();
    EXPECT_TRUE(pending() & (1ull << 25)) << "run";
    ASSERT_EQ(stop.calls.size(), 1u);
    EXPECT_EQ(stop.calls[0].arg(0), 77u);
    EXPECT_EQ(rd32(0x0043B3BC), 0u);
}

}  // namespace
