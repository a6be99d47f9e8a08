// What a whole hero frame through the real hero update needs around it: the
// stick and movement constants planted odd, and fakes of the update's
// callees that such a frame does not run (progress, sound, the posts of the
// stick's rest, the per-hero steps), each recording its calls.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "player_bench.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/image_planter.h"

namespace vavodo_test {

// The stick, movement and timer constants the hero update and its movement
// step read, and the turn of the stick's angle (6.0).
inline void plant_hero_frame_constants() {
    ImagePlanter()
        .f32(0x001706A4, 0.125f)  // dead zone
        .f32(0x00174A60, 0.625f)  // run threshold
        .f32(0x00174D48, 3.0f)    // half turn: side sectors (0.75, 2.25) and (3.75, 5.25)
        .f32(0x00174EFC, 0.25f)
        .f32(0x00174EF8, 0.75f)
        .f32(0x00174EF4, 1.75f)
        .f32(0x00174EF0, 1.25f)
        .f32(0x0018AC34, 0.375f)
        .f32(0x0017058C, 0.25f)
        .f32(0x00174D44, 0.5f)
        .f64(0x00174ED8, 0.375)
        .f64(0x00174EE8, 0.4375)
        .f64(0x00174680, 1.75)
        .f32(0x001702F8, 0.0078125f)
        .f32(0x001705F8, 2.5f)
        .f32(0x00170334, -0.5f)
        .f32(0x00170580, 0.1875f)
        .f64(0x00172308, 0.21875)
        .f32(0x001702FC, 0.5f);
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);  // the signs of the stick's angle
    wrf(0x0043B288, 6.0f);
}

// One fake per callee of the hero update outside the frame's real steps;
// the two per-hero steps get `record` as their object. With `camera` the
// camera update (0x00068DC0) is faked too.
class HeroUpdateCallees {
public:
    explicit HeroUpdateCallees(bool camera, uint32_t record = 0x02F00000) {
        for (const uint32_t a : {0x0009BFD0u, 0x0009A1F0u, 0x000C6C50u, 0x0009A640u, 0x000C3FA0u, 0x000C3720u})
            add(a, 0, 0);
        for (const uint32_t a : {0x00098D50u, 0x000D3DD0u}) add(a, 0, 1);
        add(0x000D2350, 0, 0).returns_eax(0);
        add(0x000D2310, 0, 0).returns_eax(1);
        for (const uint32_t a : {0x000D26F0u, 0x000D2710u}) add(a, 0, 1).returns_eax(record);
        for (const uint32_t a : {0x0009E080u, 0x0009D3B0u}) add(a, 4, 0);
        if (camera) add(0x00068DC0, 4, 0);
    }
    FakeFn& operator[](uint32_t address) { return *fakes_.at(address); }

private:
    FakeFn& add(uint32_t address, uint32_t pops, uint32_t args) {
        auto& f = fakes_[address];
        f = std::make_unique<FakeFn>(address, pops);
        f->args(args);
        return *f;
    }
    std::map<uint32_t, std::unique_ptr<FakeFn>> fakes_;
};

// The heading of (a, b): atan2(a, b) on the x87 stack. Along (-a, b) a
// heading h gives (-sin h, cos h).
inline std::unique_ptr<FakeFn> heading_fake() {
    auto f = std::make_unique<FakeFn>(0x000189F0, 0);
    f->args(2).body([](const FakeCall& k) {
        vavodo_fpush(std::atan2(static_cast<double>(as_f32(k.arg(0))), static_cast<double>(as_f32(k.arg(1)))));
    });
    return f;
}

// The point (d, h) ahead: [esi] = [edi] + d (-sin h, cos h), its height and
// w 1; `note` sees each call first.
inline std::unique_ptr<FakeFn> ahead_fake(std::function<void(const FakeCall&)> note = {}) {
    auto f = std::make_unique<FakeFn>(0x000B6090, 0);
    f->args(2).body([note = std::move(note)](const FakeCall& k) {
        if (note) note(k);
        const double d = as_f32(k.arg(0)), h = as_f32(k.arg(1));
        wrf(g_esi, static_cast<float>(rdf(g_edi) - d * std::sin(h)));
        wrf(g_esi + 4, static_cast<float>(rdf(g_edi + 4) + d * std::cos(h)));
        wrf(g_esi + 8, rdf(g_edi + 8));
        wrf(g_esi + 12, 1.0f);
    });
    return f;
}

}  // namespace vavodo_test
