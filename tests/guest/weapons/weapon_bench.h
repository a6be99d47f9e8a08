// Weapon objects made by the real constructor in the test heap: the Entity's
// own base, the sweep record reset and the sweep kind setter faked, the
// class table at its image address holding the fakes a test gives it.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "guest/weapons/weapon_object.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

namespace vavodo_test {

inline uint32_t float_bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

class WeaponBench : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        scene_base_ = std::make_unique<FakeFn>(0x000DE660, 0);
        sweep_reset_ = std::make_unique<FakeFn>(0x0006AEE0, 0);
        sweep_kind_ = std::make_unique<FakeFn>(0x000DD4F0, 4);
    }
    void TearDown() override {
        sweep_kind_.reset();
        sweep_reset_.reset();
        scene_base_.reset();
        GuestCodeTest::TearDown();
    }
    // A weapon object as the constructor leaves it.
    uint32_t weapon() {
        const uint32_t w = heap(weapon_object::kBytes, 16);
        GuestCall(0x0008FD80).ecx(w).pops(0).result(Result::Eax).run();
        return w;
    }
    // The class table at its image address, one fake per slot.
    FakeVtable table() { return FakeVtable(weapon_object::kVtable); }

    std::unique_ptr<FakeFn> scene_base_, sweep_reset_, sweep_kind_;
};

}  // namespace vavodo_test
