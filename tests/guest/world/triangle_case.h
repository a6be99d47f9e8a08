// The triangle tests' cases: a triangle made by the real set-up, a segment
// or sphere, the constants planted for the case, and what the test must
// report (flag, fraction or an untouched output).
#pragma once
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "guest/world/collision_query.h"
#include "world_bench.h"

namespace vavodo_test {

inline constexpr float kUntouched = 777.0f;  // the fraction output's sentinel

struct TriangleCase {
    const char* name;
    std::array<Vec4, 3> vertices;
    Vec4 from, by;  // segment start and vector, sphere centre and move, or the point and direction
    float radius;   // sphere radius or squared radius
    std::vector<std::pair<uint32_t, float>> planted;  // after the set-up
    bool hit;
    float fraction;  // kUntouched: the output keeps its sentinel
    std::function<void(uint32_t)> edit = nullptr;  // changes to the record after its set-up
};

// The triangle tests' constants at plain values: zero, one, a half, the
// numerator factor -1, the fraction bounds 0 and 1.0625, thresholds 0.
class TriangleBench : public WorldBench {
protected:
    void SetUp() override {
        WorldBench::SetUp();
        plain();
    }
    static void plain() {
        ImagePlanter::natural().roles();
        ImagePlanter::natural()
            .f32(0x00170334, -1.0f)
            .f32(0x00170B48, 0.0f)
            .f32(0x00170B44, 1.0625f)
            .f32(0x00170B40, 0.0f)
            .f32(0x00170B50, 0.0f)
            .f32(0x00170B4C, 1.0625f)
            .f32(0x0018AC68, 0.0f)
            .f32(0x00170444, 4.0f)
            .f32(0x00170620, 0.0f);
    }
    // The case's triangle, edited and with its constants planted; outputs
    // at their sentinels.
    uint32_t prepare(const TriangleCase& c) {
        plain();
        const uint32_t tri = triangle(c.vertices[0], c.vertices[1], c.vertices[2]);
        if (c.edit) c.edit(tri);
        for (const auto& [address, value] : c.planted) ImagePlanter::natural().f32(address, value);
        fraction_ = heap(4);
        wrf(fraction_, kUntouched);
        normal_ = heap(16);
        vavodo_fill(normal_, 0xEE, 16);
        return tri;
    }
    // The unit normal as the record gives it: (B − C) × (B − A) times the
    // scale; its w lane (B.w − C.w) times the scale.
    static Vec4 unit_normal(uint32_t tri) {
        const float s = rdf(tri + 0x3C);
        auto v = [&](uint32_t o) { return Vec4{rdf(tri + o), rdf(tri + o + 4), rdf(tri + o + 8), rdf(tri + o + 12)}; };
        const Vec4 a = v(0), b = v(16), c = v(32);
        const float ux = b.x - c.x, uy = b.y - c.y, uz = b.z - c.z, vx = b.x - a.x, vy = b.y - a.y, vz = b.z - a.z;
        auto d = [](float f) { return static_cast<double>(f); };
        return {static_cast<float>(d(uy) * vz - d(uz) * vy) * s, static_cast<float>(d(uz) * vx - d(ux) * vz) * s,
                static_cast<float>(d(ux) * vy - d(uy) * vx) * s, (b.w - c.w) * s};
    }
    void expect_normal(uint32_t tri, const char* name) {
        const Vec4 n = unit_normal(tri);
        EXPECT_EQ(rdf(normal_), n.x) << name;
        EXPECT_EQ(rdf(normal_ + 4), n.y) << name;
        EXPECT_EQ(rdf(normal_ + 8), n.z) << name;
        EXPECT_EQ(rd32(normal_ + 12), vavodo_bits(n.w)) << name;
    }
    void expect_fraction(const TriangleCase& c) {
        if (c.fraction == kUntouched || std::isnan(c.fraction)) EXPECT_EQ(rdf(fraction_), c.fraction) << c.name;
        else EXPECT_FLOAT_EQ(rdf(fraction_), c.fraction) << c.name;
    }
    uint32_t fraction_ = 0, normal_ = 0;
};

// The whole world queries over a loaded block: the bounds test's margin
// planted, the magnitude routine faked as the absolute value, and query
// records made from a segment.
class QueryBench : public TriangleBench {
protected:
    void SetUp() override {
        TriangleBench::SetUp();
        ImagePlanter().f32(0x0018AC68, 0.0625f);  // the bounds test's margin
        magnitude_ = std::make_unique<FakeFn>(0x0003C3E0, 0);
        magnitude_->args(1).body([](const FakeCall& c) {
            const float v = rdf(c.esp + 4);
            vavodo_fpush(v < rdf(0x0018AC58) ? -v : v);
        });
    }
    // A query record from `start` to `end` with its radius and ignore mask.
    uint32_t query(const Vec4& start, const Vec4& end, float radius, uint8_t ignore = 0) {
        using Q = CollisionQuery;
        const uint32_t q = heap(Q::kBytes);
        vavodo_fill(q, 0, Q::kBytes);
        auto put = [&](uint32_t o, const Vec4& v) { wrf(q + o, v.x), wrf(q + o + 4, v.y), wrf(q + o + 8, v.z), wrf(q + o + 12, v.w); };
        put(Q::kStart, start);
        put(Q::kEnd, end);
        put(Q::kDirection, {end.x - start.x, end.y - start.y, end.z - start.z, 0});
        wrf(q + Q::kRadius, radius);
        wr8(q + Q::kIgnoreMask, ignore);
        return q;
    }

private:
    std::unique_ptr<FakeFn> magnitude_;
};

}  // namespace vavodo_test
