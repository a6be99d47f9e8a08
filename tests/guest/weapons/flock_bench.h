// A bench for the flocks: the counted lists faked over guest memory, the
// game's random source answering scripted fractions, characters with a
// faked virtual table and body calls, the pitch angle and the four steering
// handlers faked, and every image constant the flock reads planted odd.
// Make it inside a test (after the fixture's set-up).
#pragma once
#include <bit>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "counted_list_fakes.h"
#include "guest/weapons/particle_system.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {

class FlockBench {
public:
    // Planted values (the image holds others).
    static constexpr float kChance1 = 0.375f, kChance2 = 0.625f, kTimerScale = 96.0f, kOne = 1.25f;
    static constexpr float kSpeedBase = 0.75f, kSpeedSpan = 0.5f, kLimit = 5.0f;
    static constexpr double kExponent = 4.0;
    static constexpr float kPitch = 0.3125f;  // the angle fake's answer

    // `fake_steering` false runs the four steering handlers themselves.
    explicit FlockBench(std::function<uint32_t(uint32_t)> heap, bool fake_steering = true)
        : heap_(std::move(heap)), random_(0x000F8980, 0), angle_(0x000189F0, 0), has_index_(0x000259E0, 4),
          start_(0x000259F0, 28), set_position_(0x00160100, 12), set_rotation_(0x00160110, 12),
          track_(0x00160120, 4), heading_(0x00160130, 4) {
        if (fake_steering) {
            for (uint32_t i = 0; i < 4; i++) steering_[i].emplace(kSteering[i], 0).args(3);
        }
        using namespace particle_system;
        ImagePlanter()
            .f32(kRestChanceKind1, kChance1)
            .f32(kRestChanceKind2, kChance2)
            .f32(particle_system::kTimerScale, kTimerScale)
            .f32(particle_system::kOne, kOne)
            .f32(particle_system::kSpeedBase, kSpeedBase)
            .f32(particle_system::kSpeedSpan, kSpeedSpan)
            .f32(kSteeringLimit, kLimit)
            .f64(kSpeedExponent, kExponent);
        random_.body([this](const FakeCall&) {
            double r = 0.5;
            if (!fractions_.empty()) {
                r = fractions_.front();
                fractions_.pop_front();
            } else if (seeded_) {
                seed_ = seed_ * 1103515245u + 12345u;
                r = static_cast<double>(seed_ >> 8) / 16777216.0;
            }
            g_eax = 0x1234;
            vavodo_fpush(r);
        });
        angle_.args(2).body([](const FakeCall&) { vavodo_fpush(kPitch); });
        has_index_.body([](const FakeCall&) { vavodo_set_al(1); });
        start_.body([](const FakeCall&) { vavodo_set_al(1); });
        heading_.returns_eax(0x00C0FFEE);
        vtable_ = heap_(0x100);
        FakeVtable(vtable_)
            .slot(slot::kSetPosition, set_position_)
            .slot(slot::kSetRotation, set_rotation_)
            .slot(slot::kTrackVector, track_)
            .slot(slot::kHeading, heading_);
    }

    // The fractions the next draws answer, in order (0.5 once they run out,
    // or a fixed pseudo-random sequence after `seeded`).
    void fractions(std::initializer_list<double> r) { fractions_.insert(fractions_.end(), r); }
    void seeded(uint32_t seed) {
        seeded_ = true;
        seed_ = seed;
    }

    // The steering handlers' tuning values, planted odd: the limit c 5 (as
    // above), the speed limit and separation radius R 6, dt = e / 16.
    static void plant_steering() {
        ImagePlanter()
            .f32(0x0018AC58, 0.015625f)  // Z
            .f32(0x001702F8, 0.0625f)
            .f32(0x001705A4, 6.0f)
            .f32(0x0017429C, 0.5f)
            .f32(0x00174694, 1.5f)
            .f32(0x00174690, -0.75f)
            .f32(0x0018AC68, 0.375f)
            .f32(0x001706A4, 0.125f)
            .f32(0x001742A0, 0.875f)
            .f32(0x0018AC50, 0.1875f)
            .f32(0x00170444, 0.25f)
            .f32(0x0018AC9C, 2.5f)
            .f32(0x00174698, 0.0625f)
            .f32(0x00170448, 4.0f)
            .f32(0x0018AC34, 0.4375f)
            .f32(0x00170A68, 6.5f)
            .f32(0x00171938, 0.3f)
            .f32(0x0018AC54, 7.0f)
            .f32(0x0017469C, -1.25f)
            .f32(0x00170580, 0.1f)
            .f32(particle_system::kFullTurn, 6.0f);
    }
    size_t draws() const { return random_.count(); }

    // A character with the faked table and a body.
    uint32_t character() {
        const uint32_t c = heap_(0x500);
        wr32(c, vtable_);
        wr32(c + 0x3D0, heap_(0x40));
        return c;
    }

    // A system made over the box (the set-up already run); its handle.
    uint32_t make_system(uint32_t selector, const float (&min)[4], const float (&max)[4]) {
        const uint32_t lo = heap_(16), hi = heap_(16);
        for (uint32_t i = 0; i < 4; i++) {
            wrf(lo + 4 * i, min[i]);
            wrf(hi + 4 * i, max[i]);
        }
        return GuestCall(0x00089CB0).args({selector, 0x5EED, lo, hi}).pops(0).result(Result::Eax).run().eax;
    }
    // A particle for a new character in the handle's system; the particle.
    uint32_t add(uint32_t handle) {
        const uint32_t c = character();
        GuestCall(0x00089D50).args({handle, c}).pops(0).run();
        const uint32_t list = particle_system::system_at(handle - 1) + particle_system::kList;
        return rd32(list + 8);
    }

    static std::vector<uint32_t> particles(uint32_t list) { return CountedListFakes::nodes(list); }
    static uint32_t bits(float f) { return vavodo_bits(f); }
    static float as_float(uint32_t b) { return std::bit_cast<float>(b); }

    FakeFn& random() { return random_; }
    FakeFn& angle() { return angle_; }
    FakeFn& start() { return start_; }
    FakeFn& set_position() { return set_position_; }
    FakeFn& set_rotation() { return set_rotation_; }
    FakeFn& track() { return track_; }
    FakeFn& heading() { return heading_; }
    FakeFn& active(int kind) { return *steering_[kind == 1 ? 0 : 2]; }
    FakeFn& resting(int kind) { return *steering_[kind == 1 ? 1 : 3]; }

private:
    std::function<uint32_t(uint32_t)> heap_;
    CountedListFakes lists_;
    FakeFn random_, angle_, has_index_, start_;
    FakeFn set_position_, set_rotation_, track_, heading_;
    static constexpr uint32_t kSteering[4] = {0x00089E40, 0x0008A7F0, 0x0008AF30, 0x0008BA80};
    std::optional<FakeFn> steering_[4];
    std::deque<double> fractions_;
    bool seeded_ = false;
    uint32_t seed_ = 0;
    uint32_t vtable_ = 0;
};

}  // namespace vavodo_test
