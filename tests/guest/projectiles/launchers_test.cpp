// The four launchers: the slot and its clock, the set-up each makes (with
// the owner stored before or after it), placement, orientation,
// registration, the first step; the heavy shot and catcher, the script's
// camera block, the rider; an exhausted pool.
#include <bit>
#include <vector>

#include "guest/projectiles/projectile_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace projectile;

// Drives four launch routines with faked set-up, registration and first step, and checks the order
// and arguments of what they call. A test puts a stale projectile in a free slot, fires, compares
// the set-up's arguments and then checks the steps the launchers share. The set-up fakes note the
// owner field as they run, which tells whether a launcher stores the owner before or after that
// call.
class ProjectileLaunchers : public ProjectileTest {
protected:
    void SetUp() override {
        ProjectileTest::SetUp();
        reset_ = std::make_unique<FakeFn>(0x0016E000, 0);
        place_ = std::make_unique<FakeFn>(0x0016E010, 12);
        orient_ = std::make_unique<FakeFn>(0x0016E020, 4);
        setup_ = std::make_unique<FakeFn>(0x000D9460, 20);
        scripted_ = std::make_unique<FakeFn>(0x000D99B0, 24);
        register_ = std::make_unique<FakeFn>(0x000D4180, 0);
        step_ = std::make_unique<FakeFn>(0x000DAD20, 4);
        input_ = std::make_unique<FakeFn>(0x00053090, 4);
        register_->args(1);
        // The field is read during the call because its final value is the same in both orders;
        // afterwards the difference would be gone.
        for (FakeFn* f : {setup_.get(), scripted_.get()})
            f->body([this](const FakeCall& c) { owner_at_setup_ = rd32(c.ecx + game_object::kHolder); });
        vt_ = heap(0x80);
        // Reset, placement and orientation are reached through the vtable, so any object given vt_
        // lands in these fakes, the rider included.
        FakeVtable(vt_).slot(0x00, *reset_).slot(0x28, *place_).slot(0x68, *orient_);
        wrf(kClock, 12.5f);
    }
    // The fakes go before the base class tears down, the reverse of the order in SetUp.
    void TearDown() override {
        for (auto* f : {&reset_, &place_, &orient_, &setup_, &scripted_, &register_, &step_, &input_}) f->reset();
        ProjectileTest::TearDown();
    }
    // Between cases: empty lists and no calls recorded.
    void fresh() {
        GuestCall(0x000D4100).pops(0).result(Result::Eax).run();
        wrf(kClock, 12.5f);
        for (auto* f : {&reset_, &place_, &orient_, &setup_, &scripted_, &register_, &step_, &input_}) (*f)->calls.clear();
    }
    // A free slot carrying a projectile left from an earlier flight.
    uint32_t ready() {
        const uint32_t p = make_projectile(3, vt_);
        // A recognisable stale owner: if the set-up sees 0x0BAD0000, the new owner had not been
        // stored yet. The flag bit below must survive the launch.
        wr32(p + game_object::kHolder, 0x0BAD0000);
        wr32(p + game_object::kFlags, 0x1);
        slot_ = make_slot(kFreeList, p);
        return p;
    }
    // The launchers pop no arguments themselves, so one helper serves their different argument
    // counts. Only al carries the result, hence the mask.
    uint32_t fire(uint32_t address, std::initializer_list<uint32_t> args) {
        return GuestCall(address).args(args).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    // Holds for a launch that places one object. It needs slot_ from ready() and records that
    // start empty, since it expects exactly one call of each shared step.
    void expect_common(uint32_t p, uint32_t start, uint32_t owner) {
        EXPECT_EQ(rdf(slot_ + slot::kTime), 12.5f);
        ASSERT_EQ(place_->calls.size(), 1u);
        EXPECT_EQ(place_->calls[0].ecx, p);
        EXPECT_EQ(place_->calls[0].args, (std::vector<uint32_t>{rd32(start), rd32(start + 4), rd32(start + 8)}));
        ASSERT_EQ(orient_->calls.size(), 1u);
        EXPECT_EQ(orient_->calls[0].arg(0), p + 0xE0);
        ASSERT_EQ(register_->calls.size(), 1u);
        EXPECT_EQ(register_->calls[0].arg(0), p);
        ASSERT_EQ(step_->calls.size(), 1u);
        EXPECT_EQ(step_->calls[0].ecx, p);
        EXPECT_EQ(step_->calls[0].arg(0), std::bit_cast<uint32_t>(0.1f));
        EXPECT_EQ(rd32(p + game_object::kHolder), owner);
        // The launch adds 0x10000 and keeps the old bit 0x1, so flags are merged and not
        // overwritten.
        EXPECT_EQ(rd32(p + game_object::kFlags), 0x10001u);
        // The projectile must be registered before its first step of 0.1 runs.
        EXPECT_LT(register_->calls[0].seq, step_->calls[0].seq);
    }
    uint32_t vec(float x, float y, float z) {
        const uint32_t v = heap(16);
        wrf(v, x);
        wrf(v + 4, y);
        wrf(v + 8, z);
        wrf(v + 12, 1.0f);
        return v;
    }
    std::unique_ptr<FakeFn> reset_, place_, orient_, setup_, scripted_, register_, step_, input_;
    uint32_t vt_ = 0, slot_ = 0, owner_at_setup_ = 0;
};

TEST_F(ProjectileLaunchers, ExhaustedPoolLaunchesNothing) {
    // No slot is made here, so the free list has nothing to give. The eight arguments are mere
    // fillers, enough for the longest launcher.
    for (uint32_t address : {0x000D4460u, 0x000D4500u, 0x000D45D0u, 0x000D46A0u}) {
        EXPECT_EQ(fire(address, {1, 2, 3, 4, 5, 6, 7, 8}), 0u) << std::hex << address;
    }
    EXPECT_EQ(setup_->calls.size() + scripted_->calls.size() + register_->calls.size() + step_->calls.size(), 0u);
}

TEST_F(ProjectileLaunchers, CharacterShotStoresTheOwnerAfterTheSetUp) {
    const uint32_t p = ready(), start = vec(1, 2, 3), v = vec(4, 5, 6), owner = heap(0x200);
    EXPECT_EQ(fire(0x000D4460, {owner, start, v, 7}), 1u);
    ASSERT_EQ(setup_->calls.size(), 1u);
    EXPECT_EQ(setup_->calls[0].ecx, p);
    // The two zeros stand where the aimed launcher passes its aim point and its target; this
    // launcher has neither.
    EXPECT_EQ(setup_->calls[0].args, (std::vector<uint32_t>{start, 0, v, 7, 0}));
    EXPECT_EQ(owner_at_setup_, 0x0BAD0000u) << "the set-up sees the earlier flight's owner";
    expect_common(p, start, owner);
}

TEST_F(ProjectileLaunchers, AimedShotTargetsTheOwnersKind3Object) {
    const struct {
        const char* name;
        bool owner;
        int32_t held_kind;  // -1: nothing held
        bool target;
    } cases[] = {{"kind 3", true, 3, true}, {"kind 2", true, 2, false}, {"kind 4", true, 4, false},
                 {"nothing held", true, -1, false}, {"no owner", false, 3, false}};
    for (const auto& c : cases) {
        fresh();
        const uint32_t p = ready(), start = vec(1, 2, 3), aim = vec(9, 9, 9), v = vec(4, 5, 6);
        const uint32_t owner = c.owner ? heap(0x200) : 0, held = heap(0x200), catcher = heap(0x10);
        // The held object hangs on the owner's own kHolder field, the same field that names the
        // owner on a projectile. Without an owner, held exists with kind 3 but nothing points to
        // it, so the target must be null.
        if (owner) wr32(owner + game_object::kHolder, c.held_kind < 0 ? 0 : held);
        wr32(held + game_object::kKindCode, static_cast<uint32_t>(c.held_kind));
        // 0x101 shows that a single byte is kept: kHeavy must read 1.
        EXPECT_EQ(fire(0x000D4500, {owner, start, aim, v, 9, 0x101, catcher}), 1u) << c.name;
        ASSERT_EQ(setup_->calls.size(), 1u);
        EXPECT_EQ(setup_->calls[0].args, (std::vector<uint32_t>{start, aim, v, 9, c.target ? held : 0u})) << c.name;
        EXPECT_EQ(owner_at_setup_, owner) << "stored first";
        expect_common(p, start, owner);
        EXPECT_EQ(rd8(p + kHeavy), 1u);
        EXPECT_EQ(rd32(p + kCatcher), catcher);
    }
}

TEST_F(ProjectileLaunchers, ScriptedShotTakesTheScriptBlocks) {
    // Both flag values are tried because the block is copied either way; a zero flag travels along
    // with it and does not suppress the copy.
    for (const uint8_t flag : {1, 0}) {
        fresh();
        const uint32_t p = ready(), start = vec(1, 2, 3), aim = vec(9, 9, 9), owner = heap(0x200);
        for (uint32_t i = 0; i < 20; i++) wr8(0x004ACD40 + i, static_cast<uint8_t>(0x40 + i));
        // This is byte 19 of the block, 0x004ACD40 + 0x13, and replaces the pattern value 0x53
        // written by the loop. It ends up at 0x524 + 0x13 = 0x537, the byte the shake request
        // tests.
        wr8(0x004ACD53, flag);
        for (uint32_t k = 0; k < 6; k++) wr32(0x00438394 + 4 * k, 0x700 + k);
        const uint32_t t = std::bit_cast<uint32_t>(2.5f), g = std::bit_cast<uint32_t>(9.5f);
        EXPECT_EQ(fire(0x000D45D0, {owner, start, aim, t, g, 11, 0xDEAD, 0x1A5}), 1u);
        ASSERT_EQ(scripted_->calls.size(), 1u);
        // 0xDEAD does not appear among the set-up's arguments, and the target is null.
        EXPECT_EQ(scripted_->calls[0].args, (std::vector<uint32_t>{start, aim, t, g, 11, 0}));
        EXPECT_EQ(owner_at_setup_, 0x0BAD0000u);
        expect_common(p, start, owner);
        for (uint32_t i = 0; i < 19; i++) EXPECT_EQ(rd8(p + 0x524 + i), 0x40 + i) << i;
        EXPECT_EQ(rd8(p + 0x537), flag) << "the flag byte copied as it was";
        EXPECT_EQ(rd8(0x004ACD53), 0u) << "consumed";
        // The last argument 0x1A5 is cut to its low byte.
        EXPECT_EQ(rd8(p + 0x5B0), 0xA5u);
        // The source is the global address to which the bursts write a projectile's six words.
        for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rd32(p + 0x53C + 4 * k), 0x700 + k);
    }
}

TEST_F(ProjectileLaunchers, RiderIsCarriedFromTheStart) {
    const uint32_t p = ready(), start = vec(1, 2, 3), v = vec(4, 5, 6), owner = heap(0x200);
    const uint32_t rider = heap(0x400);
    wr32(rider, vt_);
    // With every bit set beforehand, the result shows exactly which bits the launch clears.
    wr32(rider + game_object::kFlags, 0xFFFFFFFF);
    wr32(rider + 0x2A4, 0xFFFFFFFF);
    EXPECT_EQ(fire(0x000D46A0, {owner, start, 0, v, 12, rider}), 1u);
    EXPECT_EQ(setup_->calls[0].args, (std::vector<uint32_t>{start, 0, v, 12, 0}));
    EXPECT_EQ(owner_at_setup_, 0x0BAD0000u);
    EXPECT_EQ(rd32(p + kRider), rider);
    ASSERT_EQ(input_->calls.size(), 1u);
    EXPECT_EQ(input_->calls[0].ecx, rider + 0x3D8);
    EXPECT_EQ(input_->calls[0].arg(0), 43u);
    // 0xFFFFFFFF less 0xF60 leaves 0xFFFFF09F. The cleared bits include 0x20, the one the impact
    // dispatcher sets on a rider for type 11.
    EXPECT_EQ(rd32(rider + game_object::kFlags), 0xFFFFF09Fu);
    EXPECT_EQ(rd32(rider + 0x2A4), 0xFFFFFFFCu);
    // The projectile is placed first and the rider second, at the same start height of 3. Two
    // placements are also why expect_common, which demands one, is not used here.
    ASSERT_EQ(place_->calls.size(), 2u);
    EXPECT_EQ(place_->calls[1].ecx, rider);
    EXPECT_EQ(place_->calls[1].arg(2), std::bit_cast<uint32_t>(3.0f));
    EXPECT_EQ(step_->calls.size(), 1u);
    EXPECT_EQ(rd32(p + game_object::kHolder), owner);
}

}  // namespace
