// The co-op fixture with a camera to update: a view at the guest camera
// word whose current camera is planted, and the view update's callees faked,
// so that the camera update override runs the game's own update and a test
// reads where the player stood while the camera step ran.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_test.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

namespace vavodo_test {

// Player n + 1 down (or up again): player 1's flag, or the extra player's in
// his slot; slot 0 is live afterwards.
inline void set_player_down(int n, int down) {
    if (n == 0) {
        coop_down[0] = down;
        return;
    }
    coop_slot_set(n - 1);
    coop_down[1] = down;
    coop_slot_set(0);
}

class CameraUpdateTest : public CoopTest {
protected:
    using position_t = std::array<float, 3>;
    static constexpr uint32_t kCameraWord = 0x0043B164;

    void SetUp() override {
        CoopTest::SetUp();
        view_ = guest_ram(0x400);
        camera_ = guest_ram(0xB08);
        wr32(view_ + 0x18, camera_);
        wr32(kCameraWord, view_);
        step_ = std::make_unique<FakeFn>(0x000607C0, 44);
        step_->returns_eax(0);  // no new eye: the view keeps its own
        step_->body([this](const FakeCall&) {
            const uint32_t p = rd32(kPlayer);
            seen_.push_back(p >= 0x10000 ? position(p) : position_t{});
        });
        target_ = std::make_unique<FakeFn>(0x00068660, 4);
        heading_ = std::make_unique<FakeFn>(0x000189F0, 0);
        heading_->args(2).body([](const FakeCall&) { vavodo_fpush(0.5); });
        refresh_ = std::make_unique<FakeFn>(0x000684C0, 0);
        view_refresh_ = std::make_unique<FakeFn>(0x00060960, 0);
    }
    void TearDown() override {
        step_.reset();
        target_.reset();
        heading_.reset();
        refresh_.reset();
        view_refresh_.reset();
        CoopTest::TearDown();
    }

    static position_t position(uint32_t c) { return {rdf(c + 0xF0), rdf(c + 0xF4), rdf(c + 0xF8)}; }
    // One run of the camera update through its override.
    GuestCallResult update() {
        return GuestCall(0x00068DC0).ecx(view_).args({vavodo_bits(0.25f)}).pops(4).result(Result::None).run();
    }

    uint32_t view_ = 0, camera_ = 0;
    // Where the player character stood at each camera step of the update.
    std::vector<position_t> seen_;
    std::unique_ptr<FakeFn> step_, target_, heading_, refresh_, view_refresh_;
};

}  // namespace vavodo_test
