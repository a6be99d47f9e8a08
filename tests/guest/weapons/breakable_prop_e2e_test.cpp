// A breakable prop from its construction to its rest: built and set up by
// the real class routines, hit through its message handler until its
// damage states change and its last state has no mesh (the model then
// takes over), a piece of debris spawned, stepped and handed back, and a
// prop body pushed, bounced off the floor and stopped there.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "counted_list_fakes.h"
#include "data_tables.h"
#include "guest/characters/debris_pool.h"
#include "guest/weapons/prop_body.h"
#include "guest/weapons/weapon_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "weapon_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace weapon_object;

class BreakableProp : public WeaponBench {
protected:
    void SetUp() override {
        WeaponBench::SetUp();
        for (uint32_t a : {0x0005CBD0u, 0x0003D9C0u}) fakes_.push_back(std::make_unique<FakeFn>(a, a == 0x0005CBD0 ? 4 : 8));
        for (uint32_t a : {0x000DD650u, 0x00026A30u}) fakes_.push_back(std::make_unique<FakeFn>(a, 0));
        fakes_.back()->body([](const FakeCall& c) { g_eax = c.ecx; });  // the node reset answers the node
        fakes_.push_back(std::make_unique<FakeFn>(0x00025980, 20));  // the model's creation
        fakes_.push_back(std::make_unique<FakeFn>(0x00025DC0, 12));
        fakes_.push_back(std::make_unique<FakeFn>(0x00025E50, 4));
        count_ = std::make_unique<FakeFn>(0x0003D9B0, 0);
        count_->body([](const FakeCall&) { g_eax = 1; });
        pool_ = std::make_unique<FakeFn>(0x000E6B50, 0);
        pool_->args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) + 16, 16); });
        record_ = std::make_unique<FakeFn>(0x00042ED0, 0);
        record_->args(1).returns_eax(0x00020005);
        tables_ = std::make_unique<DataTables>([this](uint32_t n) { return heap(n); });
        filter_ = std::make_unique<FakeFn>(0x000922A0, 8);
        effect_ = std::make_unique<FakeFn>(0x0008E470, 0);
        effect_->args(4);
        sound_ = std::make_unique<FakeFn>(0x000C3B90, 0);
        sound_->args(10);
        random_ = std::make_unique<FakeFn>(0x000F8980, 0);
        random_->body([](const FakeCall&) { vavodo_fpush(0.9375); });
        animation_ = std::make_unique<FakeFn>(0x000259F0, 28);
        // The class table: the damage handler is the class's own.
        wr32(kVtable + slot::kDamage, 0x00092000);
        // Message type 7 is a hit: case words in address order, planted permuted.
        const uint32_t words[5] = {0x00091AE0, 0x00091AF0, 0x00091B00, 0x00091B10, 0x00091B20};
        const uint32_t slot_of_case[5] = {3, 1, 4, 0, 2};
        ImagePlanter p;
        for (uint32_t c = 0; c < 5; c++) p.u32(0x00091B5C + 4 * slot_of_case[c], words[c]);
        for (uint32_t t = 3; t <= 47; t++) p.u8(0x00091B6D + t, static_cast<uint8_t>(slot_of_case[4]));
        p.u8(0x00091B6D + 7, static_cast<uint8_t>(slot_of_case[2]));
        const uint32_t break_words[4] = {0x00091E10, 0x00091E40, 0x00091E80, 0x00091EC0};
        for (uint32_t c = 0; c < 4; c++) p.u32(0x00091FB4 + 4 * ((c + 1) % 4), break_words[c]);
    }
    void TearDown() override {
        for (auto* f : {&count_, &pool_, &record_, &filter_, &effect_, &sound_, &random_, &animation_}) f->reset();
        fakes_.clear();
        tables_.reset();
        WeaponBench::TearDown();
    }
    uint32_t resource() {
        const uint32_t r = heap(0x20);
        wr32(r + kResourceSetWord, heap(0x20));
        return r;
    }
    void send_hit(uint32_t w, int32_t damage) {
        const uint32_t m = heap(0x60);
        wr32(m + 0x14, static_cast<uint32_t>(damage));
        wr32(m + 0x18, 2);
        wr32(m + 0x1C, attacker_);
        GuestCall(0x00091AC0).ecx(w).args({7, m}).pops(8).result(Result::Eax).run();
    }
    uint32_t break_prop(bool attach_points);
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    std::unique_ptr<FakeFn> count_, pool_, record_, filter_, effect_, sound_, random_, animation_;
    std::unique_ptr<DataTables> tables_;
    uint32_t attacker_ = 0;
};

// A prop as the factory leaves it (main and two damaged meshes, a model,
// with attach points when asked), set up, then hit through its handler
// until its states change and its last state has no mesh.
uint32_t BreakableProp::break_prop(bool attach_points) {
    const uint32_t w = heap(kBytes, 16);
    GuestCall(0x0008FD80).ecx(w).pops(0).result(Result::Eax).run();
    wr32(w + kMeshResource, resource());
    wr32(w + kDamagedResources, resource());
    wr32(w + kDamagedResources + 4, resource());
    wr32(w + kModelResourceA, heap(16));
    wr32(w + kModelResourceB, heap(16));
    if (attach_points) wr32(w + kAttachResource, resource());
    wr32(w + game_object::kKindCode, 9);
    wrf(w + game_object::kPosition + 8, 2.0f);
    wrf(w + game_object::kPosition + 12, 1.0f);
    GuestCall(0x0008FFE0).ecx(w).pops(0).result(Result::None).run();
    EXPECT_NE(rd32(w + kModelNode), 0u);
    EXPECT_EQ(rd32(w + game_object::kWorldRecord), 0x00020005u);
    const uint32_t rec = tables_->kind(12);
    const int32_t mesh[3] = {70, 40, 10}, part[4] = {-1, -1, -1, -1};
    for (uint32_t k = 0; k < 3; k++) wr32(rec + 0x30 + 4 * k, static_cast<uint32_t>(mesh[k]));
    for (uint32_t k = 0; k < 4; k++) wr32(rec + 0x3C + 4 * k, static_cast<uint32_t>(part[k]));
    wr32(rec + 0x4C, 0xFFFFFFFF);
    for (uint32_t k = 0; k < 5; k++) wr32(rec + 0x60 + 4 * k, 0xFFFFFFFF);
    wr32(rec + 0x54, 31);  // break effect of case 1
    wr32(w + kPropType, 12);
    wr32(w + kHealth, 100);
    wr32(w + kFlags, rd32(w + kFlags) | flag::kDamageable);
    attacker_ = heap(kBytes, 16);
    wr32(attacker_ + game_object::kKindCode, 2);

    send_hit(w, 20);  // 80: above every threshold
    EXPECT_EQ(rd32(w + kHealth), 80u);
    EXPECT_EQ(rd32(w + kFlags) & flag::kDamagedMesh, 0u);
    send_hit(w, 25);  // 55: below 70, mesh state 0
    EXPECT_EQ(rd8(w + kMeshState), 0u);
    EXPECT_NE(rd32(w + kFlags) & flag::kDamagedMesh, 0u);
    // The next state advances past this one: selector 3 picks break case 1.
    wr8(w + kBreakEffect, 3);
    send_hit(w, 20);  // 35: below 40, mesh state 1
    EXPECT_EQ(rd8(w + kMeshState), 1u);
    EXPECT_EQ(rd8(w + kBreakEffect), 0u);
    send_hit(w, 30);  // 5: below 10, mesh state 2, which has no mesh
    EXPECT_EQ(rd8(w + kMeshState), 2u);
    EXPECT_EQ(draw_mode_of(rd32(w + kFlags)), draw_mode::kMeshes);
    send_hit(w, 1);  // the state without a mesh: the model takes over
    EXPECT_EQ(draw_mode_of(rd32(w + kFlags)), draw_mode::kModel);
    EXPECT_EQ(animation_->calls.size(), 1u);
    if (!animation_->calls.empty()) { EXPECT_EQ(animation_->calls[0].ecx, rd32(w + kModelNode)); }
    EXPECT_EQ(effect_->calls.size(), 1u) << "one break effect, when the states advanced";
    if (!effect_->calls.empty()) { EXPECT_EQ(effect_->calls[0].arg(0), 31u); }
    return w;
}

TEST_F(BreakableProp, TakesHitsUntilItBreaksThenItsPiecesFlyAndItsBodyRests) {
    const uint32_t w = break_prop(false);
    EXPECT_EQ(rd32(w + kFlags) & flag::kExpiring, 0u) << "no attach points: no shatter";

    // A piece of debris flies off, moves for three frames and is handed back.
    CountedListFakes lists;
    FakeFn node_init(0x000EB600, 0), piece_set_up(0x000DBC80, 0), piece_place(0x000DBE40, 4), centre(0x000DCE40, 0);
    FakeFn piece_step(0x000DD1C0, 4);
    node_init.body([](const FakeCall& c) { g_eax = c.ecx; });
    int steps = 0;
    piece_step.body([&](const FakeCall& c) {
        if (++steps == 3) wr8(c.ecx + debris_pool::kPieceFinished, 1);
    });
    GuestCall(0x00088290).pops(0).result(Result::None).run();
    GuestCall(0x00088250).args({w + game_object::kPosition}).pops(0).result(Result::None).run();
    EXPECT_EQ(piece_place.calls.back().arg(0), w + game_object::kPosition);
    EXPECT_EQ(rd32(debris_pool::kActive), 1u);
    for (int frame = 0; frame < 3; frame++)
        GuestCall(0x000881C0).args({float_bits(0.25f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(debris_pool::kActive), 0u);
    EXPECT_EQ(rd32(debris_pool::kTaken), 0u);

    // Its body: pushed along its own y, falling onto the floor, bouncing and
    // stopped by the floor object.
    using namespace prop_body;
    ImagePlanter()
        .f32(kRollConstant, 0.75f)
        .f32(kForceDivisor, -2.5f)  // a downward pull: w = 40, G = (0, 0, -100)
        .f32(kForceDefault, -5.0f)
        .f32(kPushTimeFloor, 0.125f)
        .f32(kSecondSweepMargin, 0.625f);
    FakeFn print(0x000FF763, 0), action(0x000E4E20, 0), value(0x000E4DC0, 0), toggle(0x000E4E00, 0);
    FakeFn set_position(0x00160000, 12), set_rotation(0x00160010, 12);
    FakeVtable(kVtable).slot(0x28, set_position).slot(0x2C, set_rotation);
    FakeFn rx(0x00024030, 4), ry(0x0002B590, 4), rz(0x0002B680, 4), apply(0x0002F710, 8), angles(0x00034CE0, 4);
    apply.body([](const FakeCall& c) {
        wrf(c.arg(0), 0);
        wrf(c.arg(0) + 4, rdf(c.arg(1) + 4));
        wrf(c.arg(0) + 8, 0);
        wrf(c.arg(0) + 12, 0);
        g_eax = c.arg(0);
    });
    FakeFn scale(0x0001D7B0, 8), place(0x000181C0, 4), turn(0x00018180, 4), second(0x00069920, 0);
    scale.body([](const FakeCall& c) {
        float s;
        const uint32_t u = c.arg(1);
        std::memcpy(&s, &u, 4);
        for (uint32_t k = 0; k < 4; k++) wrf(c.arg(0) + 4 * k, vavodo_f32(double(rdf(c.ecx + 4 * k)) / s));
        g_eax = c.arg(0);
    });
    second.args(1).body([](const FakeCall& c) { wr32(c.arg(0) + 0x6C, 0); });
    // The floor at z = 0: a sweep that ends below it stops at it; the
    // floor object stops the body once it has bounced twice.
    const uint32_t floor = heap(0x200);
    int contacts = 0;
    auto floor_query = [&](const FakeCall& c) {
        const uint32_t r = c.arg(0);
        wr32(r + 0x6C, 0);
        wr32(r + 0x68, 0);
        if (rdf(r + 0x18) >= 0.0f) return;
        contacts++;
        const float t = rdf(r + 0x08) / (rdf(r + 0x08) - rdf(r + 0x18));
        for (uint32_t k = 0; k < 3; k++) wrf(r + 4 * k, rdf(r + 4 * k) + t * rdf(r + 0x20 + 4 * k));
        wrf(r + 0x08, 0.0f);
        for (uint32_t k = 0; k < 4; k++) wrf(r + 0x4C + 4 * k, k == 2 ? 1.0f : 0.0f);
        wr32(r + 0x6C, 1);
        if (contacts > 2) wr32(r + 0x68, floor);
    };
    FakeFn first(0x00069AA0, 0), response(0x00069A30, 0);
    first.args(1).body(floor_query);
    response.args(1).body(floor_query);
    wr32(floor + game_object::kClassFlags, game_object::class_flag::kWeaponObject);
    wr32(kCount, 0);
    for (uint32_t i = 0; i < 2; i++) GuestCall(0x00088480).ecx(body(i)).pops(0).result(Result::None).run();
    GuestCall(0x00088C70).args({w, float_bits(0.5f)}).pops(0).result(Result::None).run();
    const uint32_t b = body(0);
    EXPECT_EQ(rdf(b + prop_body::kPosition + 8), 2.0f);
    GuestCall(0x00088C20).args({w, float_bits(40.0f), float_bits(0.5f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(b + kState), state::kMoving);
    animation_->calls.clear();
    int frames = 0;
    while (rd32(b + kState) == state::kMoving && frames < 200) {
        GuestCall(0x00089220).args({float_bits(0.125f)}).pops(0).result(Result::None).run();
        frames++;
        if (rd32(b + kState) == state::kMoving) {
            EXPECT_GE(rdf(b + prop_body::kPosition + 8), 0.0f) << "bounced, never below the floor, frame " << frames;
        }
    }
    EXPECT_EQ(rd32(b + kState), state::kStopped) << "stopped by the floor object after " << frames << " frames";
    EXPECT_GT(contacts, 2);
    EXPECT_GT(rdf(b + prop_body::kPosition + 4), 0.0f) << "pushed along its y axis";
    // The stopping sweep leaves the body where that frame's step took it.
    EXPECT_NEAR(rdf(b + prop_body::kPosition + 8), 0.0f, 0.25f) << "resting at the floor";
    ASSERT_EQ(animation_->calls.size(), 1u) << "the stop shows the model's animation 6";
    EXPECT_EQ(animation_->calls[0].arg(0), 6u);
    EXPECT_EQ(place.calls.back().ecx, w);
    // Resting: further frames move nothing.
    const size_t moves = place.calls.size();
    GuestCall(0x00089220).args({float_bits(0.125f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(place.calls.size(), moves);
}

// With attach points the break shatters through the real shatter: its
// pieces' matrices built afresh, no debris flown, the object timed out at
// 4 seconds; stepped, it fades over the last half and ends once.
TEST_F(BreakableProp, AShatterWithoutPiecesFadesAndEnds) {
    CountedListFakes lists;
    FakeFn node_init(0x000EB600, 0), piece_set_up(0x000DBC80, 0), piece_place(0x000DBE40, 4);
    node_init.body([](const FakeCall& c) { g_eax = c.ecx; });
    GuestCall(0x00088290).pops(0).result(Result::None).run();
    ImagePlanter().f32(kExpiryFadeStart, 0.625f).f32(kFadeStart, 1.125f).f32(kAnimTicksPerSecond, 48.0f);
    testing::internal::CaptureStderr();
    const uint32_t w = break_prop(true);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("shatters without pieces (1 attach points)"), std::string::npos) << log;
    EXPECT_EQ(rd32(w + game_object::kFlags) & 0x20u, 0u);
    EXPECT_NE(rd32(w + kFlags) & flag::kExpiring, 0u);
    EXPECT_EQ(rdf(w + kLifetime), 4.0f);
    EXPECT_EQ(rdf(w + kExpiryClock), 0.0f);
    EXPECT_EQ(rd32(debris_pool::kActive), 0u) << "no piece taken from the debris pool";
    EXPECT_TRUE(piece_place.calls.empty());
    const uint32_t matrices = rd32(w + kPointMatrices);
    ASSERT_NE(matrices, 0u);
    size_t rebuilt = 0;
    for (const auto& f : fakes_)
        if (f->address() == 0x0003D9C0)
            for (const FakeCall& c : f->calls) rebuilt += c.arg(0) == 0 && c.arg(1) == matrices;
    EXPECT_EQ(rebuilt, 2u) << "point 0 built at set-up and again by the shatter";

    // Stepped by the real step: the world's area awake and the object shown.
    wr32(w + game_object::kFlags, rd32(w + game_object::kFlags) | game_object::flag::kActiveAndTriggerable);
    FakeFn area(0x000434B0, 0), world(0x00042F40, 0), combat(0x000C2640, 0), advance(0x00026AE0, 4),
        root(0x00025A80, 12), place(0x000181C0, 4);
    area.args(1).returns_eax(1);
    world.args(3).returns_eax(0x00020005);
    FakeFn activate(0x00160000, 4), visibility(0x00160010, 4), end_a(0x00160020, 0), end_b(0x00160030, 0);
    FakeVtable(kVtable).slot(slot::kActivate, activate).slot(slot::kVisibility, visibility).slot(slot::kEndStepA, end_a)
        .slot(slot::kEndStepB, end_b);
    std::vector<float> fades;
    for (int frame = 0; frame < 10 && activate.calls.empty(); frame++) {
        GuestCall(0x00090240).ecx(w).args({float_bits(0.5f)}).pops(4).result(Result::None).run();
        fades.push_back(rdf(w + kFade));
    }
    ASSERT_EQ(activate.calls.size(), 1u) << "ended once the clock passed the 4 seconds";
    EXPECT_EQ(activate.calls[0].arg(0), 0u);
    EXPECT_EQ(fades.size(), 9u);
    EXPECT_EQ(rd32(w + kFlags) & flag::kExpiring, 0u);
    EXPECT_EQ(fades[0], 1.0f);  // clock 0.5, within the first 2.5 seconds
    EXPECT_EQ(fades[4], 1.0f);  // clock 2.5
    EXPECT_EQ(fades[5], float(1.125 - 0.5 / 2.5));  // clock 3.0
    EXPECT_EQ(fades[7], float(1.125 - 1.5 / 2.5));  // clock 4.0, not yet past
}

}  // namespace
