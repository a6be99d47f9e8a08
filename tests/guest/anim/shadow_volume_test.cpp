// The shadow-volume builder over a tetrahedron: one table of light
// positions (flags, caps, silhouette pairs and their order, far vertices on
// the planted plane, side quads), the two passes' states and draws in
// order, the identity part matrix, the zero-count skip, and the section
// bounds: too many vertices or faces draw nothing and write nothing past
// the arrays, a bad edge face or face vertex adds nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "guest/anim/shadow_volume.h"
#include "guest/anim/skin_mesh.h"
#include "library_fakes.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace sv = anim::shadow_volume;

namespace VAVODO_TEST_FILE {

constexpr float kFarZ = 8.0f;  // Cz, planted

struct Draw {
    std::string what;
    std::vector<uint32_t> args;
    bool operator==(const Draw& o) const { return what == o.what && args == o.args; }
};
std::ostream& operator<<(std::ostream& os, const Draw& d) {
    os << d.what;
    for (uint32_t a : d.args) os << " " << std::hex << a;
    return os;
}

class ShadowVolume : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles().f32(0x170334, kFarZ);
        bench_ = std::make_unique<ModelBench>(heap(0x40000), 0x40000);
        mesh_ = bench_->skin_mesh();
        parts_ = heap(128, 16);
        for (uint32_t i = 0; i < 16; i++) wrf(parts_ + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);   // part 0: identity
        for (uint32_t i = 0; i < 16; i++) wrf(parts_ + 64 + 4 * i, i % 5 == 0 ? 2.0f : 0.0f);  // part 1: scale 2
        wrf(parts_ + 64 + 60, 1.0f);
        view_ = heap(0x700, 16);
        w_ = heap(64, 16);
        for (uint32_t i = 0; i < 16; i++) wrf(w_ + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        wrf(w_ + 0x30, 5.0f);
        for (uint32_t i = 0; i < 16; i++) wrf(view_ + 0x570 + 4 * i, float(i + 1));

        library_ = std::make_unique<LibraryFakes>();
        begin_ = std::make_unique<FakeFn>(0x000E6080, 0);
        view_matrix_ = std::make_unique<FakeFn>(0x0004EB20, 0);
        view_matrix_->body([](const FakeCall& c) { g_eax = c.ecx + 0x570; });
        auto record = [this](const char* what, std::unique_ptr<FakeFn>& f, uint32_t address, uint32_t pops) {
            f = std::make_unique<FakeFn>(address, pops);
            f->body([this, what](const FakeCall& c) { draws_.push_back({what, c.args}); });
        };
        record("cull", cull_, 0x00114F20, 4);
        record("indexed", indexed_, 0x00118300, 20);
        record("quads", quads_, 0x001181A0, 16);
        state_ = std::make_unique<FakeFn>(0x00114AF0, 0);
        state_->body([this](const FakeCall& c) {
            draws_.push_back({"state", {c.ecx, c.edx, rd32(sv::kStencilPassCache)}});
        });
        matrix_ = std::make_unique<FakeFn>(0x00116AA0, 0);
        matrix_->body([this](const FakeCall& c) {
            loaded_slot_ = c.ecx;
            for (uint32_t i = 0; i < 16; i++) loaded_[i] = rdf(c.edx + 4 * i);
        });
    }
    void light(float x, float y, float z) {
        wrf(sv::kLight, x);
        wrf(sv::kLight + 4, y);
        wrf(sv::kLight + 8, z);
        wrf(sv::kLight + 12, 1.0f);
    }
    void build(const ShadowPlan& p) { put_shadow_section(bench_->arena(), mesh_, p); }
    void run(uint32_t parts = 2) {
        draws_.clear();
        GuestCall(0x00030360).args({mesh_, parts, parts_, view_, w_}).pops(0).result(Result::None).run();
    }
    static std::vector<uint32_t> triangles(uint32_t at, uint32_t n) {
        std::vector<uint32_t> r;
        for (uint32_t i = 0; i < 3 * n; i++) r.push_back(rd16(at + 2 * i));
        return r;
    }
    static std::vector<uint32_t> silhouette() {
        std::vector<uint32_t> r;
        for (uint32_t i = 0; i < rd32(sv::kSilhouetteCount); i++) r.push_back(rd16(sv::kSilhouette + 2 * i));
        return r;
    }
    // The draws of both passes for these counts.
    static std::vector<Draw> passes(uint32_t lit, uint32_t dark, uint32_t sides) {
        std::vector<Draw> d;
        for (const auto& [cull, op] : {std::pair<uint32_t, uint32_t>{0x900, 0x8508}, {0x901, 0x8507}}) {
            d.push_back({"cull", {cull}});
            d.push_back({"state", {0x40378, op, op == 0x8508 ? 0x8507u : 0x8508u}});
            d.push_back({"indexed", {5, 3 * lit, sv::kLitCap, sv::kNear, 16}});
            d.push_back({"indexed", {5, 3 * dark, sv::kDarkCap, sv::kFar, 16}});
            d.push_back({"quads", {8, sides, sv::kSides, 16}});
        }
        d[1].args[2] = kCachePlanted;
        return d;
    }
    static constexpr uint32_t kCachePlanted = 0xC0FFEE;

    std::unique_ptr<ModelBench> bench_;
    uint32_t mesh_ = 0, parts_ = 0, view_ = 0, w_ = 0;
    std::unique_ptr<LibraryFakes> library_;
    std::unique_ptr<FakeFn> begin_, view_matrix_, cull_, indexed_, quads_, state_, matrix_;
    std::vector<Draw> draws_;
    uint32_t loaded_slot_ = 0;
    float loaded_[16] = {};
};

TEST_F(ShadowVolume, LightPositionsOverTheTetrahedron) {
    struct Case {
        const char* name;
        float lx, ly, lz;
        bool inverted;  // faces wound inward
        std::vector<uint32_t> flags, lit, dark, pairs;
    };
    const Case cases[] = {
        // Below the bottom face: it alone faces the light; its three edges
        // are the silhouette, each in the direction of the face turned away.
        {"below", 0.25f, 0.25f, -8.0f, false, {0, 1, 1, 1}, {0, 2, 1}, {0, 1, 3, 0, 3, 2, 1, 2, 3}, {0, 1, 2, 0, 1, 2}},
        // Beside the side x = 0: the pair order of the edges flips with the flags.
        {"beside x = 0", -8.0f, 0.25f, 0.25f, false, {1, 1, 0, 1}, {0, 3, 2}, {0, 2, 1, 0, 1, 3, 1, 2, 3},
         {0, 2, 3, 0, 2, 3}},
        // Inside: every face turned away, no silhouette.
        {"inside", 0.125f, 0.125f, 0.125f, false, {1, 1, 1, 1}, {}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}, {}},
        // Inside a mesh wound inward: every face lit, the other two draws empty.
        {"all faces lit", 0.125f, 0.125f, 0.125f, true, {0, 0, 0, 0}, {0, 1, 2, 0, 3, 1, 0, 2, 3, 1, 3, 2}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShadowPlan p = tetrahedron();
        if (c.inverted)
            for (auto& f : p.faces) std::swap(f[1], f[2]);
        // An edge whose faces are the same face, and one whose flags are equal.
        p.edges.push_back({0, 0, 0, 1});
        p.edges.push_back({1, 3, 1, 3});
        build(p);
        light(c.lx, c.ly, c.lz);
        wr32(sv::kStencilPassCache, kCachePlanted);
        run();
        for (uint32_t j = 0; j < 4; j++) EXPECT_EQ(rd8(sv::kFaceFlags + j), c.flags[j]) << "face " << j;
        EXPECT_EQ(triangles(sv::kLitCap, rd32(sv::kLitCount)), c.lit);
        EXPECT_EQ(triangles(sv::kDarkCap, rd32(sv::kDarkCount)), c.dark);
        EXPECT_EQ(silhouette(), c.pairs);
        const uint32_t npairs = static_cast<uint32_t>(c.pairs.size() / 2);
        EXPECT_EQ(rd32(sv::kSideCount), 4 * npairs);
        EXPECT_EQ(draws_, passes(static_cast<uint32_t>(c.lit.size() / 3), static_cast<uint32_t>(c.dark.size() / 3),
                                 4 * npairs));
        for (uint32_t i = 0; i < 4; i++) {
            EXPECT_FLOAT_EQ(rdf(sv::kFar + 16 * i + 8), kFarZ) << "far vertex " << i;
            // The projection runs from the light through the vertex.
            const float t = (kFarZ - rdf(sv::kNear + 16 * i + 8)) / (rdf(sv::kNear + 16 * i + 8) - c.lz);
            EXPECT_FLOAT_EQ(rdf(sv::kFar + 16 * i), rdf(sv::kNear + 16 * i) + t * (rdf(sv::kNear + 16 * i) - c.lx));
        }
        for (uint32_t k = 0; k < npairs; k++) {
            const uint32_t quad = sv::kSides + 64 * k, pp = c.pairs[2 * k], q = c.pairs[2 * k + 1];
            EXPECT_EQ(rdf(quad + 0), rdf(sv::kNear + 16 * pp));
            EXPECT_EQ(rdf(quad + 16 + 4), rdf(sv::kNear + 16 * q + 4));
            EXPECT_EQ(rdf(quad + 32 + 8), rdf(sv::kFar + 16 * q + 8));
            EXPECT_EQ(rdf(quad + 48), rdf(sv::kFar + 16 * pp));
        }
    }
}

TEST_F(ShadowVolume, PartMatricesAndTheVolumeTransform) {
    ShadowPlan p = tetrahedron();
    p.vertices[3].part = 1;  // scaled by 2
    build(p);
    light(0.25f, 0.25f, -8.0f);
    run();
    // The identity part: the section's vertices with w = 1.0.
    const float want[4][4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 2, 1}};
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(sv::kNear + 16 * i + 4 * k), want[i][k]) << i << " " << k;
    // V = W x view: W translates x by 5, so row 3 of V is 5 x row 0 + row 3.
    EXPECT_EQ(loaded_slot_, 0x60u);
    for (uint32_t j = 0; j < 4; j++) {
        EXPECT_EQ(loaded_[j], float(j + 1));
        EXPECT_EQ(loaded_[12 + j], 5.0f * float(j + 1) + float(13 + j));
    }
}

TEST_F(ShadowVolume, ZeroCountsSkipEverything) {
    for (const char* which : {"nv", "nf", "ne"}) {
        SCOPED_TRACE(which);
        ShadowPlan p = tetrahedron();
        if (which[1] == 'v') p.nv = 0;
        if (which[1] == 'f') p.nf = 0;
        if (which[1] == 'e') p.ne = 0;
        build(p);
        wr32(sv::kLitCount, 77);
        run();
        EXPECT_TRUE(draws_.empty());
        EXPECT_EQ(rd32(sv::kLitCount), 77u);
        EXPECT_EQ(begin_->count(), 1u);
        begin_.reset();
        begin_ = std::make_unique<FakeFn>(0x000E6080, 0);
    }
}

// A section beyond the arrays' room draws no volume and writes nothing:
// not the light after the face flags, not the words after the near array.
TEST_F(ShadowVolume, SectionLargerThanTheArrays) {
    struct Case {
        uint32_t nv, nf;
        bool drawn;
    };
    for (const Case c : {Case{1024, 4, true}, Case{1025, 4, false}, Case{4, 3072, true}, Case{4, 3073, false}}) {
        SCOPED_TRACE(testing::Message() << c.nv << " vertices, " << c.nf << " faces");
        ShadowPlan p = tetrahedron();
        while (p.vertices.size() < c.nv) p.vertices.push_back({0.5f, 0.5f, 0.5f, 0});
        while (p.faces.size() < c.nf) p.faces.push_back({0, 1, 2});
        build(p);
        light(0.25f, 0.25f, -8.0f);
        const uint32_t after_near = sv::kNear + 16 * 1024, after_flags = sv::kFaceFlags + 3072;
        wr32(after_near, 0x5A5A5A5A);
        wr32(after_flags, 0x5A5A5A5A);
        wr32(sv::kNear, 0x12345678);
        testing::internal::CaptureStderr();
        run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(!draws_.empty(), c.drawn);
        if (!c.drawn) {
            EXPECT_EQ(rd32(sv::kNear), 0x12345678u);
        }
        EXPECT_EQ(rd32(after_near), 0x5A5A5A5Au);
        EXPECT_EQ(rd32(after_flags), 0x5A5A5A5Au);
        EXPECT_EQ(rdf(sv::kLight + 8), -8.0f);
        if (c.nv == 1025) {  // the line is written once a process
            EXPECT_NE(log.find("[SHADOW] section too large: " + std::to_string(c.nv) + " vertices, " +
                               std::to_string(c.nf) + " faces"),
                      std::string::npos)
                << log;
        }
    }
}

// An edge naming a face beyond NF, a face or an edge naming a vertex
// beyond NV: each adds nothing; the rest of the volume stands.
TEST_F(ShadowVolume, BadNumbersAddNothing) {
    ShadowPlan p = tetrahedron();
    p.edges.push_back({5, 0, 0, 1});   // face A = NF
    p.edges.push_back({1, 5, 0, 1});   // face B = NF
    p.edges.push_back({1, 0, 0, 4});   // vertex b = NV
    p.faces.push_back({0, 4, 1});      // a fifth face naming vertex NV
    build(p);
    light(0.25f, 0.25f, -8.0f);
    run();
    EXPECT_EQ(silhouette(), (std::vector<uint32_t>{0, 1, 2, 0, 1, 2}));
    EXPECT_EQ(rd32(sv::kLitCount) + rd32(sv::kDarkCount), 4u);
    // The last valid numbers still count: face NF - 1 and vertex NV - 1.
    ShadowPlan q = tetrahedron();
    q.edges = {{3, 0, 1, 3}};
    build(q);
    run();
    EXPECT_EQ(silhouette(), (std::vector<uint32_t>{1, 3}));
}

// A vertex whose part number is beyond the part count keeps its own place.
TEST_F(ShadowVolume, PartNumberBeyondTheCount) {
    ShadowPlan p = tetrahedron();
    p.vertices[1].part = 2;  // count 2: parts 0 and 1
    p.vertices[1].x = 7;
    p.vertices[2].part = 1;  // the last valid part
    build(p);
    light(0.25f, 0.25f, -8.0f);
    run();
    EXPECT_EQ(rdf(sv::kNear + 16), 7.0f);
    EXPECT_EQ(rdf(sv::kNear + 16 + 12), 1.0f);
    EXPECT_EQ(rdf(sv::kNear + 32 + 4), 2.0f);
}

}  // namespace
