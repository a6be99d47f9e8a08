// The versus arena of the tests: pathmaps in the game's table (cell bytes
// and the shared override plane through the co-op planter), a world object
// with areas, level records noted in the co-op record-key table, two fighters
// (facing, brain, pathmap index), the play camera with its view record, the
// game's camera update's callees faked so that the co-op camera update
// override runs its own body, and the game's line-of-sight routine faked,
// answering from a table of walls and floors that block a segment.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mods/coop/coop_state.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/versus/vs_geometry.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "versus_test.h"

namespace vavodo_test {

// A segment blocker of the faked line-of-sight routine: a wall stands on the
// ground line (x0, y0) - (x1, y1) from z0 up to z1; a floor is the box
// x0..x1, y0..y1 at height z0 (z1 unused).
struct ArenaBlock {
    enum Kind { Wall, Floor } kind = Wall;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, z0 = -1e6f, z1 = 1e6f;
};

class ArenaBench : public VersusTest {
protected:
    using Base = VersusTest;
    // The game's words.
    static constexpr uint32_t kLevelWord = 0x001BB2A4, kPlayerWord = 0x0043B15C, kCameraWord = 0x0043B164,
                              kWorldWord = 0x003C35A0, kHeroByte = 0x004AB69D;
    static constexpr uint32_t kHeroClass = 0x001741C0;
    static constexpr uint32_t kLosRoutine = 0x00062D30;
    // The camera's fields.
    static constexpr uint32_t kCamView = 0x18, kCamLook = 0x40, kCamEye = 0x50, kCamHeading = 0x60,
                              kCamLook2 = 0x64, kCamEye2 = 0x74, kCamHeading2 = 0x84;

    void SetUp() override {
        Base::SetUp();
        wr32(kLevelWord, 7);
        view_ = guest_ram(0xB08);
        camera_ = guest_ram(0x400);
        wr32(camera_ + kCamView, view_);
        wr32(kCameraWord, camera_);
        p1_ = fighter(0, 0, 0);
        p2_ = fighter(0, 0, 0);
        wr32(kPlayerWord, p1_);
        coop_first_char = p1_;
        coop_p2 = p2_;
        world_ = guest_ram(0x200);
        wr32(kWorldWord, world_);
        coop_reckey_lv0 = coop_nreckey = 0;
        fake_camera_body();
        los_ = std::make_unique<FakeFn>(kLosRoutine, 0);
        los_->args(2).body([this](const FakeCall& call) {
            const uint32_t a = call.arg(0), b = call.arg(1);
            const float p[3] = {rdf(a), rdf(a + 4), rdf(a + 8)}, q[3] = {rdf(b), rdf(b + 4), rdf(b + 8)};
            g_eax = (g_eax & 0xFFFFFF00u) | (blocked(p, q) ? 0u : 1u);
        });
    }
    void TearDown() override {
        los_.reset();
        fakes_.clear();
        pathmaps_.clear();
        for (int i = 0; i < coop_nreckey && i < kCoopRecKeys; i++) coop_reckey[i] = {};
        coop_reckey_lv0 = coop_nreckey = 0;
        wr32(kWorldWord, 0);
        wr32(kCameraWord, 0);
        wr32(kPlayerWord, 0);
        Base::TearDown();
    }

    // A hero-class fighter: position, facing (1, 0), a brain, pathmap index 0.
    uint32_t fighter(float x, float y, float z) {
        const uint32_t c = guest_ram(0x800);
        wr32(c, kHeroClass);
        wr32(c + 0x494, guest_ram(0x100));
        place(c, x, y, z);
        wrf(c + 0x70, 1.0f);
        wrf(c + 0x74, 0.0f);
        wr32(c + 0x2FC, 100);
        wr32(c + 0x300, 100);
        return c;
    }
    static void place(uint32_t c, float x, float y, float z) {
        wrf(c + 0xF0, x);
        wrf(c + 0xF4, y);
        wrf(c + 0xF8, z);
    }

    // A pathmap of the plan (every cell walkable, class 0) kept for the test.
    PathmapPlanter& pathmap(const PathmapPlan& plan) {
        pathmaps_.push_back(std::make_unique<PathmapPlanter>(plan));
        return *pathmaps_.back();
    }
    // A world area with its box, appended to the world object.
    uint32_t area(float x0, float y0, float z0, float x1, float y1, float z1) {
        const uint32_t n = rd32(world_ + 0x10);
        const uint32_t a = guest_ram(0x40);
        const float box[6] = {x0, y0, z0, x1, y1, z1};
        for (uint32_t i = 0; i < 3; i++) {
            wrf(a + 0x10 + 4 * i, box[i]);
            wrf(a + 0x20 + 4 * i, box[3 + i]);
        }
        wr32(world_ + 0x100 + 4 * n, a);
        wr32(world_ + 0x10, n + 1);
        return a;
    }
    // A level record (name at +8, position at +0x28) noted in the record-key
    // table of this level; `at` 0 takes a block.
    uint32_t level_record(const std::string& name, float x, float y, float z, uint32_t at = 0) {
        const uint32_t r = at ? at : guest_ram(0x40);
        for (size_t i = 0; i <= name.size() && i < 0x20; i++) wr8(r + 8 + uint32_t(i), i < name.size() ? uint8_t(name[i]) : 0);
        const float p[3] = {x, y, z};
        for (uint32_t i = 0; i < 3; i++)
            if (r + 0x28 + 4 * i + 4 <= 0x88000000u) wrf(r + 0x28 + 4 * i, p[i]);
        coop_reckey[coop_nreckey++] = {r, 0x1000u + uint32_t(coop_nreckey)};
        return r;
    }

    // Blockers of the line-of-sight fake.
    void wall(float x0, float y0, float x1, float y1, float z0 = -1e6f, float z1 = 1e6f) {
        blocks_.push_back({ArenaBlock::Wall, x0, y0, x1, y1, z0, z1});
    }
    void floor_at(float x0, float y0, float x1, float y1, float z) {
        blocks_.push_back({ArenaBlock::Floor, x0, y0, x1, y1, z, z});
    }
    bool blocked(const float p[3], const float q[3]) const {
        for (const ArenaBlock& b : blocks_)
            if (b.kind == ArenaBlock::Wall ? crosses_wall(b, p, q) : crosses_floor(b, p, q)) return true;
        return false;
    }

    // Versus on with its camera owning the view and the match begun; the
    // first versus camera step made directly with the game's camera looking
    // along (hx, hy), so that the kept heading starts there.
    void own_the_view(float hx, float hy) {
        set_versus();
        vs_cam_ours = 1;
        vs_have = 1;
        wrf(camera_ + kCamLook, 0.0f);
        wrf(camera_ + kCamLook + 4, 0.0f);
        wrf(camera_ + kCamEye, -hx);
        wrf(camera_ + kCamEye + 4, -hy);
        vs_camera();
    }
    // One run of the camera update through the co-op override.
    GuestCallResult camera_update() {
        return GuestCall(0x00068DC0).ecx(camera_).args({vavodo_bits(0.25f)}).pops(4).result(Result::None).run();
    }
    float cam(uint32_t offset) const { return rdf(camera_ + offset); }

    uint32_t view_ = 0, camera_ = 0, p1_ = 0, p2_ = 0, world_ = 0;
    std::vector<ArenaBlock> blocks_;
    std::unique_ptr<FakeFn> los_;

private:
    // The game's camera update's callees: no new eye, the view keeps its own.
    void fake_camera_body() {
        auto step = std::make_unique<FakeFn>(0x000607C0, 44);
        step->returns_eax(0);
        fakes_.push_back(std::move(step));
        fakes_.push_back(std::make_unique<FakeFn>(0x00068660, 4));
        auto heading = std::make_unique<FakeFn>(0x000189F0, 0);
        heading->args(2).body([](const FakeCall&) { vavodo_fpush(0.5); });
        fakes_.push_back(std::move(heading));
        fakes_.push_back(std::make_unique<FakeFn>(0x000684C0, 0));
        fakes_.push_back(std::make_unique<FakeFn>(0x00060960, 0));
    }
    static bool crosses_wall(const ArenaBlock& b, const float p[3], const float q[3]) {
        const double rx = q[0] - p[0], ry = q[1] - p[1], sx = b.x1 - b.x0, sy = b.y1 - b.y0;
        const double den = rx * sy - ry * sx;
        if (den == 0) return false;
        const double t = ((b.x0 - p[0]) * sy - (b.y0 - p[1]) * sx) / den;
        const double u = ((b.x0 - p[0]) * ry - (b.y0 - p[1]) * rx) / den;
        if (t < 0 || t > 1 || u < 0 || u > 1) return false;
        const double z = p[2] + t * (q[2] - p[2]);
        return z >= b.z0 && z <= b.z1;
    }
    static bool crosses_floor(const ArenaBlock& b, const float p[3], const float q[3]) {
        if ((p[2] - b.z0) * (q[2] - b.z0) > 0 || p[2] == q[2]) return false;
        const double t = (b.z0 - p[2]) / double(q[2] - p[2]);
        const double x = p[0] + t * (q[0] - p[0]), y = p[1] + t * (q[1] - p[1]);
        return x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;
    }

    std::vector<std::unique_ptr<PathmapPlanter>> pathmaps_;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
};

}  // namespace vavodo_test
