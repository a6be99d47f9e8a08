// The behaviour handlers' bench: the handlers under test left real, their
// geometry callees faked with the results their contracts give (the point
// along a heading, the heading of a direction, the matrix rotations and
// transforms, the normaliser), a scripted sphere sweep, and a run helper
// that plants the outputs odd so an untouched output shows.
#pragma once
#include <cmath>
#include <memory>
#include <vector>

#include "camera_bench.h"

namespace cameras_test {

class HandlerBench : public CameraBench {
protected:
    explicit HandlerBench(std::vector<uint32_t> real) { real_handlers = std::move(real); }

    void SetUp() override {
        CameraBench::SetUp();
        // The blend's one (its cap and the weight 1 - t): the handlers' own
        // uses of it plant it odd where they read it.
        ImagePlanter::natural().f32(0x0018AC38, 1.0f);
        view = heap(0x320, 16);
        ImagePlanter().u32(kViewWord, view);
        camera = heap(Camera::kBytes, 16);
        make_camera(camera, 0);
        ahead_ = std::make_unique<FakeFn>(0x000B6090, 0);
        ahead_->args(2).body([](const FakeCall& c) {
            const double d = as_float(c.arg(0)), h = as_float(c.arg(1));
            const Vec4 from = get_vec(c.edi);
            put_vec(c.esi, {float(from.x - d * std::sin(h)), float(from.y + d * std::cos(h)), from.z, 1.0f});
            g_eax = c.esi;
        });
        heading_ = std::make_unique<FakeFn>(0x000189F0, 0);
        heading_->args(2).body([](const FakeCall& c) {
            vavodo_fpush(std::atan2(double(as_float(c.arg(0))), double(as_float(c.arg(1)))));
        });
        normalise_ = std::make_unique<FakeFn>(0x000FF0C2, 8);
        normalise_->body([](const FakeCall& c) {
            const Vec4 v = get_vec(c.arg(1));
            const double n = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
            const double k = n > 0 ? 1.0 / n : 0.0;  // a zero vector normalises to zero
            wrf(c.arg(0), float(v.x * k));
            wrf(c.arg(0) + 4, float(v.y * k));
            wrf(c.arg(0) + 8, float(v.z * k));
            g_eax = c.arg(0);
        });
        sweep = std::make_unique<FakeFn>(0x00069A30, 0);
        sweep->args(1).body([this](const FakeCall& c) {
            const uint32_t q = c.arg(0);
            sweeps.push_back({get_vec(q), get_vec(q + 0x10), get_vec(q + 0x20), rdf(q + 0x30), rdf(q + 0x34), rd32(q + 0x38),
                              rd32(q + 0x3C), rd32(q + 0x40), rd32(q + 0x44), rd32(q + 0x48)});
            wr32(q + 0x6C, sweep_hit ? 0xFFFFFFF1u : 0xFFFFFFFEu);  // bit 0 alone is the hit
            wrf(q + 0x5C, sweep_fraction);
        });
    }
    void TearDown() override {
        ahead_.reset();
        heading_.reset();
        normalise_.reset();
        sweep.reset();
        CameraBench::TearDown();
    }

    struct Out {
        uint8_t al;
        Vec4 eye, target;
    };
    static constexpr Vec4 kUntouched{-777, -777, -777, -777};

    Out run(uint32_t handler, Vec4 eye, Vec4 target, float dt) {
        const uint32_t in = heap(64, 16);
        put_vec(in, eye);
        put_vec(in + 16, target);
        put_vec(in + 32, kUntouched);
        put_vec(in + 48, kUntouched);
        const GuestCallResult r = GuestCall(handler)
                                      .eax(0xABCDEF00u)
                                      .args({in, in + 16, in + 32, in + 48, bits(dt), camera})
                                      .pops(0)
                                      .result(Result::Al)
                                      .run();
        return {uint8_t(r.eax), get_vec(in + 32), get_vec(in + 48)};
    }

    void place_player(Vec4 at, float heading) {
        put_vec(player + 0xF0, at);
        wrf(player + 0xE8, heading);
    }

    struct Sweep {
        Vec4 start, end, delta;
        float radius, radius2;
        uint32_t w38, w3c, classes, w44, objects;
    };
    std::vector<Sweep> sweeps;
    bool sweep_hit = false;
    float sweep_fraction = 0;
    std::unique_ptr<FakeFn> sweep;
    uint32_t view = 0, camera = 0;

private:
    std::unique_ptr<FakeFn> ahead_, heading_, normalise_;
};

inline bool close_to(Vec4 a, Vec4 b, float tol = 1e-4f) {
    return std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol && std::fabs(a.w - b.w) <= tol;
}

}  // namespace cameras_test
