// The effect list over the test heap: the 64 effect objects made by the real
// level set-up (pool allocations answered from the heap, failures chosen by
// number), the effect system's group routines, the world record, the base
// constructor and the list helpers faked, so starts, caps, stops and
// releases run on the real lists and the real object database. Make it
// inside a test (after the fixture's set-up, which clears test overrides),
// and after any object that needs the real base constructor.
#pragma once
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "counted_list_fakes.h"
#include "guest/weapons/effect_object.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {

class EffectBench {
public:
    static constexpr float kOldestStartValue = 5000.25f;   // odd values on purpose
    static constexpr float kNoLimitValue = -0.5f;  // -1.0 lies below it, 0.0 does not
    static constexpr const char* kFormat = "fx.%d";

    // `database`: an object database already published at 0x8D2484 to use,
    // 0 for one of the bench's own.
    explicit EffectBench(std::function<uint32_t(uint32_t)> heap, uint32_t database = 0)
        : heap_(std::move(heap)),
          alloc_(0x000E6B50, 0), base_(0x000DE660, 0), group_init_(0x0003B440, 0),
          emitters_(0x0003B6D0, 0), bank_(0x00036C50, 0), group_start_(0x0003B820, 20),
          rotate_(0x00025800, 12), fade_(0x0003B510, 0), release_(0x0003B580, 0),
          reinit_(0x0003B5D0, 0), finished_(0x0003BBA0, 0), world_take_(0x00042ED0, 0),
          world_give_(0x000430A0, 0), give_back_(0x0008E150, 0), set_position_(0x00160000, 12), set_rotation_(0x00160010, 12),
          area_state_(0x00160020, 4), placed_(0x00160030, 0), take_owner_(0x00160040, 4) {
        using namespace effect_object;
        // The game's start alone: the fixes' pool growth has its own tests.
        vavodo_test_override_set(0x0008E470, sub_0008E470_gen);
        ImagePlanter().f32(effect_object::kOldestStart, kOldestStartValue)
            .f32(effect_object::kNoLimitBound, kNoLimitValue)
            .cstr(kNameFormat, kFormat);
        database_ = database != 0 ? database : heap_(0x2200);
        wr32(kObjectDatabasePointer, database_);
        FakeVtable(kVtable)
            .slot(game_object::slot::kSetPosition, set_position_)
            .slot(game_object::slot::kSetRotation, set_rotation_)
            .slot(slot::kAreaState, area_state_)
            .slot(slot::kPlaced, placed_)
            .slot(0x40, take_owner_);
        alloc_.args(1).body([this](const FakeCall& c) {
            allocations_++;
            g_eax = failures_.count(allocations_) ? 0 : heap_(c.arg(0));
        });
        base_.body([this](const FakeCall& c) {
            wr32(c.ecx + game_object::kFlags, game_object::flag::kConstructSet);
            wr32(c.ecx + game_object::kId, 0x700 + next_id_++);
        });
        group_init_.body([](const FakeCall& c) { g_eax = c.ecx; });
        emitters_.returns_eax(1);
        bank_.args(2).body([this](const FakeCall& c) { g_eax = known_.count(c.arg(1)) ? 1 : 0; });
        finished_.body([this](const FakeCall& c) { g_eax = done_.count(c.ecx) ? 1 : 0; });
        world_take_.args(1);
        world_give_.args(1);
        give_back_.args(1).body([](const FakeCall& c) { give_back(c.arg(0)); });
        known_ = {7, 12, 175, 346};
    }

    // Allocation n (from 1, counting every pool request) answers 0.
    void fail_allocation(uint32_t n) { failures_.insert(n); }
    void set_up() { GuestCall(0x0008E270).pops(0).run(); }
    void know(uint32_t id) { known_.insert(id); }
    void forget(uint32_t id) { known_.erase(id); }
    // The group reports all its emitters finished (or running again).
    void finish(uint32_t object, bool done = true) {
        const uint32_t g = rd32(object + effect_object::kGroup);
        if (done) done_.insert(g); else done_.erase(g);
    }

    // Starts id at a fixed place; the handle.
    uint32_t start(uint32_t id, float duration = -1.0f) {
        const uint32_t p = heap_(16), a = heap_(16);
        put(p, {1.5f, 2.5f, 3.5f});
        put(a, {0.25f, 0.5f, 0.75f});
        return GuestCall(0x0008E470).args({id, p, a, bits(duration)}).pops(0).result(Result::Eax).run().eax;
    }
    void stop(uint32_t handle, bool fade) {
        GuestCall(0x0008E1B0).args({handle, fade ? 0xABCD01u : 0xABCD00u}).pops(0).run();
    }
    void step(float dt) { GuestCall(0x0008E360).args({bits(dt)}).pops(0).run(); }
    uint32_t find(uint32_t handle) {
        return GuestCall(0x0008E190).args({handle}).pops(0).result(Result::Eax).run().eax;
    }

    // The nodes of a list from its head, and their objects.
    static std::vector<uint32_t> nodes(uint32_t list) { return CountedListFakes::nodes(list); }
    static std::vector<uint32_t> objects(uint32_t list) {
        std::vector<uint32_t> out;
        for (uint32_t n : nodes(list)) out.push_back(rd32(n + effect_object::node::kObject));
        return out;
    }
    static uint32_t object(uint32_t i) { return rd32(effect_object::kObjects + 4 * i); }
    // The objects linked in database bucket 9, from its head.
    std::vector<uint32_t> bucket() const {
        std::vector<uint32_t> out;
        for (uint32_t o = rd32(database_ + 36); o != 0 && out.size() < 200;) {
            out.push_back(o);
            const uint32_t link = rd32(o + 16);
            o = link ? link - 16 : 0;
        }
        return out;
    }
    uint32_t database() const { return database_; }

    static uint32_t bits(float f) { return vavodo_bits(f); }
    static void put(uint32_t at, std::initializer_list<float> v) {
        for (float f : v) {
            wr32(at, bits(f));
            at += 4;
        }
    }

    FakeFn& alloc() { return alloc_; }
    FakeFn& bank() { return bank_; }
    FakeFn& group_start() { return group_start_; }
    FakeFn& rotate() { return rotate_; }
    FakeFn& fade() { return fade_; }
    FakeFn& release() { return release_; }
    FakeFn& reinit() { return reinit_; }
    FakeFn& world_take() { return world_take_; }
    FakeFn& world_give() { return world_give_; }
    FakeFn& set_position() { return set_position_; }
    FakeFn& set_rotation() { return set_rotation_; }
    FakeFn& area_state() { return area_state_; }
    FakeFn& placed() { return placed_; }
    FakeFn& give_back_fake() { return give_back_; }

private:
    // The node release of the weapon object pools: a running node moves to
    // the free list and the live count drops.
    static void give_back(uint32_t n) {
        using namespace effect_object;
        if (static_cast<int32_t>(rd32(kRunning)) <= 0 || n == 0) return;
        bool listed = false;
        for (uint32_t m : nodes(kRunning)) listed = listed || m == n;
        if (!listed) return;
        CountedListFakes::unlink(kRunning, n);
        CountedListFakes::append(kFree, n);
        wr32(kLiveCount, rd32(kLiveCount) - 1);
    }

    std::function<uint32_t(uint32_t)> heap_;
    CountedListFakes lists_;
    FakeFn alloc_, base_, group_init_, emitters_, bank_, group_start_, rotate_, fade_, release_, reinit_,
        finished_, world_take_, world_give_, give_back_, set_position_, set_rotation_,
        area_state_, placed_, take_owner_;
    std::set<uint32_t> failures_, known_, done_;
    uint32_t allocations_ = 0, next_id_ = 0, database_ = 0;
};

}  // namespace vavodo_test
