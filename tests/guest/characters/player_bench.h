// A bench for the player's movement and target code: a player character
// with a brain, the player's camera view and its current camera, the stick
// and movement constants planted odd, and fakes of the input post, the view's
// mode setter and camera type, the point ahead, the heading and the
// absolute value, each recording its calls.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

inline float as_f32(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

class PlayerBench : public GuestCodeTest {
protected:
    static constexpr uint32_t kPlayer = 0x0043B15C, kBrainWord = 0x0043B160, kViewWord = 0x0043B164;
    static constexpr uint32_t kWalkTimer = 0x0043B0FC, kMomentum = 0x0043B150, kLastHeading = 0x0043B154;
    static constexpr uint32_t kStandStill = 0x0043B158, kSteered = 0x0043B159;
    static constexpr uint32_t kLeftX = 0x0043B170, kLeftY = 0x0043B174, kRightX = 0x0043B178, kRightY = 0x0043B17C;
    static constexpr uint32_t kDeflection = 0x0043B188, kStickAngle = 0x0043B18C;
    static constexpr uint32_t kLastPosition = 0x0043B3A4, kLatchedYaw = 0x0043B10C, kYawLatched = 0x0043B110;
    static constexpr uint32_t kTurnWord = 0x0043B288;

    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .f32(0x001706A4, 0.125f)   // dead zone
            .f32(0x00174A60, 0.625f)   // run threshold
            .f32(0x00174D48, 3.0f)     // half turn h
            .f32(0x00174EFC, 0.25f)    // side sectors (0.75, 2.25) and (3.75, 5.25)
            .f32(0x00174EF8, 0.75f)
            .f32(0x00174EF4, 1.75f)
            .f32(0x00174EF0, 1.25f)
            .f32(0x00174F00, 0.5f)     // decay at rest
            .f32(0x0018AC34, 0.375f)   // decay
            .f32(0x0017058C, 0.25f)    // steady limit 0.25 x 0.5
            .f32(0x00174D44, 0.5f)
            .f32(0x00174EE0, 0.875f)   // a rail camera turns above 2.625
            .f32(0x0017231C, 0.125f)   // or below 0.375
            .f32(0x0018AC50, 1.5f)     // look step
            .f32(0x00174698, -0.3125f) // pull back below
            .f32(0x0017119C, 1.125f)   // orbit angles
            .f32(0x00174F04, 2.25f)
            .f64(0x00174ED8, 0.375)    // walk delay
            .f64(0x00174EE8, 0.4375)   // side y limit
            .f64(0x00174680, 1.75);    // momentum cap
        wrf(kTurnWord, 6.0f);
        c_ = heap(character::kBytes);
        brain_ = heap(0x120);
        view_ = heap(0x1A0);
        camera_ = heap(0x20);
        wr32(c_ + character::kBrain, brain_);
        wr32(kPlayer, c_);
        wr32(kBrainWord, brain_);
        wr32(kViewWord, view_);
        wr32(view_ + 0x18, camera_);
        wrf(camera_ + 0x10, 5.5f);
        put(c_ + game_object::kPosition, 10.0f, 20.0f, 3.0f, 1.0f);
        wrf(c_ + game_object::kHeading, 0.5f);

        post_.emplace(0x00053090, 4);
        mode_.emplace(0x00068400, 4);
        mode_->body([this](const FakeCall& k) {
            wr32(view_ + 0x24, k.arg(0));
            g_eax = k.arg(0);
        });
        type_.emplace(0x00067CF0, 0);
        type_->returns_eax(2);
        ahead_.emplace(0x000B6090, 0);
        ahead_->args(2);
        heading_.emplace(0x000189F0, 0);
        heading_->args(2).body([this](const FakeCall&) {
            double h = heading_answer_;
            if (!headings_.empty()) {
                h = headings_.front();
                headings_.erase(headings_.begin());
            }
            vavodo_fpush(h);
        });
        abs_.emplace(0x0003C3E0, 0);
        abs_->args(1).body([](const FakeCall& k) { vavodo_fpush(std::fabs(static_cast<double>(as_f32(k.arg(0))))); });
    }

    static void put(uint32_t at, float x, float y, float z, float w) {
        wrf(at, x);
        wrf(at + 4, y);
        wrf(at + 8, z);
        wrf(at + 12, w);
    }
    std::vector<uint32_t> posted() const {
        std::vector<uint32_t> v;
        for (const FakeCall& k : post_->calls) v.push_back(k.arg(0));
        return v;
    }
    std::vector<uint32_t> modes() const {
        std::vector<uint32_t> v;
        for (const FakeCall& k : mode_->calls) v.push_back(k.arg(0));
        return v;
    }

    // Makes `target` a marker: its table's operation +0x84 answers three
    // records in turn, record i holding (10 + i, 20 + i, 30 + i) at +0xE0.
    FakeFn& make_marker(uint32_t target) {
        const uint32_t table = heap(0x100);
        marker_slot_.emplace(0x0016F000, 0);
        marker_table_.emplace(table);
        marker_table_->slot(0x84, *marker_slot_);
        marker_records_ = {heap(0x100), heap(0x100), heap(0x100)};
        for (uint32_t i = 0; i < 3; i++) put(marker_records_[i] + 0xE0, 10.0f + i, 20.0f + i, 30.0f + i, 0.0f);
        marker_slot_->body([this](const FakeCall&) { g_eax = marker_records_[marker_next_++ % 3]; });
        wr32(target, table);
        return *marker_slot_;
    }
    // The next ask answers the first record again.
    void restart_marker() {
        marker_slot_->calls.clear();
        marker_next_ = 0;
    }

    uint32_t c_ = 0, brain_ = 0, view_ = 0, camera_ = 0;
    double heading_answer_ = 0.25;   // every heading asked for, after the queued ones
    std::vector<double> headings_;
    std::optional<FakeFn> post_, mode_, type_, ahead_, heading_, abs_;

private:
    std::optional<FakeFn> marker_slot_;
    std::optional<FakeVtable> marker_table_;
    std::vector<uint32_t> marker_records_;
    size_t marker_next_ = 0;
};

}  // namespace vavodo_test
