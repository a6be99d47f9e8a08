// Pickups over the test heap: the real constructor (over the real Entity
// constructor), tables, pool, drop and set-up on the real effect list of an
// EffectBench (its allocations, world records and list helpers), with the
// object database's bucket unlink and id insert, the data table D lookup,
// the model node routines and the pickup's virtual slots faked. Make it
// inside a test (after the fixture's set-up, which clears test overrides).
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "effect_bench.h"
#include "guest/weapons/pickup.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {

class PickupBench {
public:
    // Odd image values on purpose.
    static constexpr float kShortLifetimeValue = 30.75f;
    static constexpr float kGlowHeightValue = 2.75f;
    static constexpr float kModelAngleValue = 0.375f;
    static constexpr float kDropWordValue = 9.5f;
    // Lifetime cases by their rank in the routine (short first, then long),
    // spread over the kinds out of order.
    static constexpr uint32_t kShortCase = 0x0008EE6A, kLongCase = 0x0008EE71;
    static constexpr uint32_t kGlow = 12;  // an effect id the effect bench knows

    explicit PickupBench(std::function<uint32_t(uint32_t)> heap)
        : heap_(heap), effects_(heap), unlink_(0x000198D0, 8), insert_(0x00019770, 4), gains_(0x0006D420, 0),
          node_reset_(0x00026A30, 0), model_(0x00025980, 20), model_place_(0x00025DC0, 12),
          model_angle_(0x00025E50, 4), set_position_(0x00161000, 12), set_rotation_(0x00161010, 12),
          placed_(0x00161020, 0) {
        using namespace pickup;
        ImagePlanter()
            .f32(kShortLifetime, kShortLifetimeValue)
            .f32(kGlowHeight, kGlowHeightValue)
            .f32(kModelAngle, kModelAngleValue);
        // Kinds 0..8: short for 0, 2, 5, 7; long for the others.
        for (uint32_t k = 0; k < kKindsPerLifetimeTable; k++) {
            const bool short_case = k == 0 || k == 2 || k == 5 || k == 7;
            wr32(kLifetimeTable + 4 * k, short_case ? kShortCase : kLongCase);
        }
        FakeVtable(kVtable)
            .slot(game_object::slot::kSetPosition, set_position_)
            .slot(game_object::slot::kSetRotation, set_rotation_)
            .slot(slot::kPlaced, placed_);
        unlink_.body([this](const FakeCall& c) { unlink_bucket(c.arg(0)); });
        gains_.args(1).body([this](const FakeCall& c) { g_eax = c.arg(0) == 0 ? gain_record_ : 0; });
        node_reset_.body([](const FakeCall& c) { g_eax = c.ecx; });
        gain_record_ = heap_(64);
        for (uint32_t i = 0; i < 7; i++) wr32(gain_record_ + 0x24 + 4 * i, 0x100 + i);
        effects_.set_up();
    }

    EffectBench& effects() { return effects_; }
    uint32_t database() const { return effects_.database(); }
    void drop_gain_record() { gain_record_ = 0; }

    void reset() { GuestCall(0x0008EDD0).pops(0).result(Result::Eax).run(); }
    // The five tables of a kind through their setters.
    void table(uint32_t kind, uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t glow) {
        const uint32_t setters[] = {0x0008EF10, 0x0008EF30, 0x0008EF50, 0x0008EF70, 0x0008EF90};
        const uint32_t values[] = {a, b, c, d, glow};
        for (int i = 0; i < 5; i++) GuestCall(setters[i]).args({kind, values[i]}).pops(0).result(Result::Eax).run();
    }
    // A constructed pickup of the kind.
    uint32_t make(uint32_t kind) {
        const uint32_t p = heap_(pickup::kBytes);
        GuestCall(0x0008F3A0).ecx(p).args({kind}).pops(4).result(Result::Eax).run();
        return p;
    }
    // n pickups made and registered on the free pool.
    std::vector<uint32_t> pool(uint32_t n) {
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < n; i++) {
            out.push_back(make(0));
            GuestCall(0x0008F060).args({out.back()}).pops(0).run();
        }
        return out;
    }
    // A drop of the kind at a fixed place; eax.
    uint32_t drop(uint32_t kind) {
        const uint32_t a = heap_(16), b = heap_(16);
        EffectBench::put(a, {10.5f, 20.5f, 30.5f, 1.0f});
        EffectBench::put(b, {1.25f, 2.25f, 3.25f, 1.0f});
        return GuestCall(0x0008F2E0).args({a, b, kind}).pops(0).result(Result::Eax).run().eax;
    }
    void step() { GuestCall(0x0008F230).args({EffectBench::bits(0.5f)}).pops(0).run(); }
    void show(uint32_t p) { GuestCall(0x0008F640).ecx(p).pops(0).run(); }
    void finish(uint32_t p) { GuestCall(0x0008F700).ecx(p).pops(0).run(); }

    // The pickups of a pool list from its head.
    static std::vector<uint32_t> pickups(uint32_t list) {
        std::vector<uint32_t> out;
        for (uint32_t n : CountedListFakes::nodes(list)) out.push_back(rd32(n + pickup::node::kPickup));
        return out;
    }
    static int32_t live_of(uint32_t kind) { return static_cast<int32_t>(rd32(pickup::kLivePerKind + 4 * kind)); }
    // The objects linked in database bucket 14, from its head.
    std::vector<uint32_t> bucket() const {
        std::vector<uint32_t> out;
        for (uint32_t o = rd32(database() + pickup::kDatabaseBucketHead); o != 0 && out.size() < 200;) {
            out.push_back(o);
            const uint32_t link = rd32(o + 16);
            o = link ? link - 16 : 0;
        }
        return out;
    }

    FakeFn& unlink() { return unlink_; }
    FakeFn& insert() { return insert_; }
    FakeFn& node_reset() { return node_reset_; }
    FakeFn& model() { return model_; }
    FakeFn& model_place() { return model_place_; }
    FakeFn& model_angle() { return model_angle_; }
    FakeFn& set_position() { return set_position_; }
    FakeFn& set_rotation() { return set_rotation_; }
    FakeFn& placed() { return placed_; }

private:
    // The database's bucket unlink for bucket 14's chain (link +0x10 holds
    // the next object's +0x10).
    void unlink_bucket(uint32_t object) {
        const uint32_t head_at = database() + pickup::kDatabaseBucketHead;
        const uint32_t link = rd32(object + 16);
        const uint32_t next = link ? link - 16 : 0;
        if (rd32(head_at) == object) {
            wr32(head_at, next);
            return;
        }
        for (uint32_t o : bucket()) {
            if (rd32(o + 16) == object + 16) {
                wr32(o + 16, link);
                return;
            }
        }
    }

    std::function<uint32_t(uint32_t)> heap_;
    EffectBench effects_;
    FakeFn unlink_, insert_, gains_, node_reset_, model_, model_place_, model_angle_, set_position_,
        set_rotation_, placed_;
    uint32_t gain_record_ = 0;
};

// The current player (the word at 0x43B15C) as the pickup code asks it: a
// record whose slots +0x98 and +0xA4 answer `health` and `max`.
class PickupPlayer {
public:
    static constexpr uint32_t kPlayer = 0x0043B15C;
    static constexpr uint32_t kVtable = 0x00161100;

    explicit PickupPlayer(uint32_t record) : record_(record), health_(0x00161200, 0), max_(0x00161210, 0) {
        wr32(record, kVtable);
        wr32(kPlayer, record);
        health_.body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(health); });
        max_.body([this](const FakeCall&) { g_eax = static_cast<uint32_t>(max); });
        FakeVtable(kVtable).slot(game_object::slot::kHealth, health_).slot(game_object::slot::kMaxHealth, max_);
    }
    uint32_t address() const { return record_; }

    int32_t health = 100, max = 100;

private:
    uint32_t record_;
    FakeFn health_, max_;
};

}  // namespace vavodo_test
