// The shadow-volume check after the game's builder: the builder runs over a
// model whose record has no faces (so it builds nothing and the volume
// planted in its arrays stands), then the check reads that volume.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hero_hook_test.h"
#include "mods/fixes/shadow_check.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kLitCount = 0x00210A18, kLitCap = 0x00207A18, kDarkCount = 0x00210A1C, kDarkCap = 0x0020C218;
constexpr uint32_t kSideCount = 0x00203210, kSides = 0x00203218;
constexpr uint32_t kLit = 0x002A5658, kDarkV = 0x002A1650, kLight = 0x0021162C;

struct Tri {
    uint16_t a, b, c;
};

class ShadowCheck : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        shadow_check_reset();
        begin_ = std::make_unique<FakeFn>(0x000E6080, 0);
        model_ = guest_ram(0x1000);
        wrf(kLight, 1.5f), wrf(kLight + 4, 2.5f), wrf(kLight + 8, -3.5f);
        // The prism: lit vertices 0..2, their far copies; vertex 3 stands
        // where vertex 0 does.
        const float at[4][3] = {{0, 0, 1}, {4, 0, 2}, {0, 4, -5}, {0, 0, 1}};
        for (uint32_t v = 0; v < 4; v++)
            for (uint32_t k = 0; k < 3; k++) {
                wrf(kLit + 16 * v + 4 * k, at[v][k]);
                wrf(kDarkV + 16 * v + 4 * k, at[v][k] * 10);
            }
        wrf(kLit + 12, 0.75f);
        wrf(kDarkV + 12, 0.25f);
    }
    void TearDown() override {
        shadow_check_reset();
        for (uint32_t a : {kLitCount, kDarkCount, kSideCount}) wr32(a, 0);
        HeroHookTest::TearDown();
    }
    // The record: vertex, face and edge counts and the edge table's face pairs.
    void record(uint32_t nv, uint32_t nf, const std::vector<std::pair<uint16_t, uint16_t>>& edges) {
        wr32(model_ + 0x5F8, nv);
        wr32(model_ + 0x600, nf);
        wr32(model_ + 0x608, static_cast<uint32_t>(edges.size()));
        wr32(model_ + 0x60C, 0x100);  // the table at +0x70C
        for (size_t k = 0; k < edges.size(); k++) {
            wr16(model_ + 0x70C + 8 * static_cast<uint32_t>(k), edges[k].first);
            wr16(model_ + 0x70E + 8 * static_cast<uint32_t>(k), edges[k].second);
        }
    }
    void volume(const std::vector<Tri>& lit, const std::vector<Tri>& dark,
                const std::vector<std::pair<uint16_t, uint16_t>>& sides) {
        wr32(kLitCount, static_cast<uint32_t>(lit.size()));
        wr32(kDarkCount, static_cast<uint32_t>(dark.size()));
        wr32(kSideCount, 4 * static_cast<uint32_t>(sides.size()));
        for (size_t k = 0; k < lit.size(); k++)
            for (uint32_t j = 0; j < 3; j++) wr16(kLitCap + 6 * static_cast<uint32_t>(k) + 2 * j, (&lit[k].a)[j]);
        for (size_t k = 0; k < dark.size(); k++)
            for (uint32_t j = 0; j < 3; j++) wr16(kDarkCap + 6 * static_cast<uint32_t>(k) + 2 * j, (&dark[k].a)[j]);
        for (size_t k = 0; k < sides.size(); k++) {
            wr16(kSides + 4 * static_cast<uint32_t>(k), sides[k].first);
            wr16(kSides + 4 * static_cast<uint32_t>(k) + 2, sides[k].second);
        }
    }
    void prism() { volume({{0, 1, 2}}, {{0, 2, 1}}, {{1, 0}, {2, 1}, {0, 2}}); }
    std::string build(uint32_t model) {
        LogLines log;
        GuestCall(0x00030360).args({model, 1, 0, 0, 0}).pops(0).result(Result::None).run();
        return log.text();
    }
    std::string summary(uint32_t nv, uint32_t nf, uint32_t ne, uint32_t one, uint32_t none, uint32_t lit,
                        uint32_t dark, uint32_t sides, uint32_t unmatched, uint32_t edges) {
        char line[300];
        std::snprintf(line, sizeof line,
                      "[SHVOL] %08X: %u verts, %u faces, %u edges (%u one-faced, %u to no face); light 1.5 2.5 -3.5; "
                      "lit cap %u, dark cap %u, sides %u; %u of %u edges unmatched\n",
                      model_ + 0x5F8, nv, nf, ne, one, none, lit, dark, sides, unmatched, edges);
        return line;
    }
    std::unique_ptr<FakeFn> begin_;
    uint32_t model_ = 0;
};

TEST_F(ShadowCheck, AClosedVolumeHasEveryEdgePaired) {
    set_switch("MK_SHVOL", "1");
    record(3, 0, {});
    prism();
    const std::string t = build(model_);
    EXPECT_NE(t.find("[SHVOL]   by position: 0 edges not paired (0 with none the other way)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("[SHVOL]   z -5.00..2.00, x 0.00..4.00, w0 0.75, ext0 0.00 0.00 10.00 0.25\n"), std::string::npos)
        << t;
    EXPECT_NE(t.find(summary(3, 0, 0, 0, 0, 1, 1, 12, 0, 18)), std::string::npos) << t;
    EXPECT_EQ(t.find("edge "), std::string::npos) << t;
}

// A side missing: its four edges' partners are unpaired (two of the lit and
// dark cap's, two of the neighbouring sides'), none has one the other way;
// with MK_SHVOL2 each is listed.
TEST_F(ShadowCheck, AnOpenVolumeListsItsUnpairedEdges) {
    set_switch("MK_SHVOL", "1");
    set_switch("MK_SHVOL2", "1");
    record(3, 0, {});
    volume({{0, 1, 2}}, {{0, 2, 1}}, {{1, 0}, {2, 1}});
    const std::string t = build(model_);
    EXPECT_NE(t.find("[SHVOL]   by position: 4 edges not paired (4 with none the other way)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("[SHVOL]   edge 2->0: 0 opposite, 1 same way (by index 0)\n"), std::string::npos) << t;
    EXPECT_NE(t.find("[SHVOL]   edge 10000->10002: 0 opposite, 1 same way (by index 0)\n"), std::string::npos) << t;
    EXPECT_NE(t.find(summary(3, 0, 0, 0, 0, 1, 1, 8, 4, 14)), std::string::npos) << t;
}

// Vertex 3 stands where vertex 0 does: by index its edges find no partner,
// by position they do.
TEST_F(ShadowCheck, PositionsAreComparedByTheirBits) {
    set_switch("MK_SHVOL", "1");
    set_switch("MK_SHVOL2", "1");
    record(4, 0, {});
    volume({{3, 1, 2}}, {{0, 2, 1}}, {{1, 0}, {2, 1}, {0, 2}});
    std::string t = build(model_);
    EXPECT_NE(t.find("by position: 0 edges not paired"), std::string::npos) << t;
    EXPECT_NE(t.find("; 4 of 18 edges unmatched\n"), std::string::npos) << t;
    // -0.0 and 0.0 are different bits.
    wrf(kLit + 16 * 3, -0.0f);
    now() += 1000;
    t = build(model_);
    EXPECT_NE(t.find("by position: 4 edges not paired (4 with none the other way)"), std::string::npos) << t;
    EXPECT_NE(t.find("[SHVOL]   edge 3->1: 0 opposite, 1 same way (by index 0)\n"), std::string::npos) << t;
}

// The edge lines are 30 for the process.
TEST_F(ShadowCheck, ThirtyEdgeLinesAtMost) {
    set_switch("MK_SHVOL", "1");
    set_switch("MK_SHVOL2", "1");
    record(3, 0, {});
    volume(std::vector<Tri>(9, Tri{0, 1, 2}), {}, {});  // 27 edges, none paired
    std::string t = build(model_);
    EXPECT_EQ(count_of(t, "[SHVOL]   edge "), 27u) << t;
    now() += 1000;
    t = build(model_);
    EXPECT_EQ(count_of(t, "[SHVOL]   edge "), 3u) << t;
    EXPECT_NE(t.find("by position: 27 edges not paired (27 with none the other way)"), std::string::npos) << t;
}

// The model's own edges: one-faced (both faces the same) and to no face (a
// face number not below the face count; the last valid face is 4 of 5).
TEST_F(ShadowCheck, TheModelsEdgesAreCounted) {
    set_switch("MK_SHVOL", "1");
    record(0, 5, {{1, 2}, {3, 3}, {4, 0}, {5, 1}, {2, 5}, {6, 6}});
    const std::string t = build(model_);
    EXPECT_NE(t.find(summary(0, 5, 6, 2, 3, 0, 0, 0, 0, 0)), std::string::npos) << t;
    EXPECT_NE(t.find("[SHVOL]   z 1000000000.00..-1000000000.00, x 1000000000.00..-1000000000.00, w0 0.75"),
              std::string::npos)
        << "no vertices: " << t;
}

// The model's first 20000 edges and first 4096 vertices are read.
TEST_F(ShadowCheck, EdgesAndVerticesAreReadToTheirBounds) {
    set_switch("MK_SHVOL", "1");
    std::vector<std::pair<uint16_t, uint16_t>> edges(20001, {0, 1});
    edges[19999] = {2, 2};  // the last read: one-faced
    edges[20000] = {3, 3};  // beyond: not counted
    model_ = guest_ram(0x800 + 8 * 20001);  // room for the table
    record(4097, 5, edges);
    for (uint32_t v = 0; v < 4097; v++) wr32(kLit + 16 * v + 8, 0);
    wrf(kLit + 16 * 4095 + 8, 7.0f);
    wrf(kLit + 16 * 4096 + 8, 9.0f);
    const std::string t = build(model_);
    EXPECT_NE(t.find("20001 edges (1 one-faced, 0 to no face)"), std::string::npos) << t;
    EXPECT_NE(t.find("[SHVOL]   z 0.00..7.00,"), std::string::npos) << t;
    for (uint32_t v = 0; v < 4097; v++) wr32(kLit + 16 * v + 8, 0);
}

// An edge table whose offset leads outside guest memory: nothing counted,
// one line, the rest of the check as usual.
TEST_F(ShadowCheck, AnEdgeTableOutsideMemoryIsNotRead) {
    set_switch("MK_SHVOL", "1");
    record(0, 5, {{3, 3}});
    wr32(model_ + 0x60C, 0x10000000u);  // the table at 0x9xxxxxxx
    const std::string t = build(model_);
    EXPECT_NE(t.find("outside guest memory; its edges not counted"), std::string::npos) << t;
    EXPECT_NE(t.find(summary(0, 5, 1, 0, 0, 0, 0, 0, 0, 0)), std::string::npos) << t;
}

// Once a second at most, without the switch never, and never for a model
// below 0x10000; the builder runs every time.
TEST_F(ShadowCheck, ChecksComeOnceASecond) {
    record(3, 0, {});
    prism();
    EXPECT_EQ(build(model_), "");
    set_switch("MK_SHVOL", "1");
    EXPECT_EQ(count_of(build(0xFFFF), "edges unmatched"), 0u);
    EXPECT_EQ(count_of(build(model_), "edges unmatched"), 1u);
    now() += 999;
    EXPECT_EQ(build(model_), "") << "the second within the second writes nothing";
    now() += 1;
    EXPECT_EQ(count_of(build(model_), "edges unmatched"), 1u);
    EXPECT_EQ(begin_->count(), 5u) << "the builder ran each time";
}

// Counts beyond their arrays' room (3072 triangles a cap, 4608 side pairs)
// are held to it and said; the last counts that fit are read whole.
TEST_F(ShadowCheck, CountsAreHeldToTheirArrays) {
    set_switch("MK_SHVOL", "1");
    record(0, 0, {});
    struct Case {
        uint32_t lit, dark, sides;
        uint32_t lit_used, dark_used, sides_used;
        std::vector<std::string> lines;
    } cases[] = {
        {3072, 3072, 4 * 4608 + 3, 3072, 3072, 4 * 4608 + 3, {}},
        {3073, 3072, 4 * 4608, 3072, 3072, 4 * 4608,
         {"[SHVOL]   lit cap count 3073 beyond the array's 3072; 3072 checked\n"}},
        {0, 0xFFFFFFFF, 4 * 4609, 0, 3072, 4 * 4608,
         {"[SHVOL]   dark cap count 4294967295 beyond the array's 3072; 3072 checked\n",
          "[SHVOL]   side pair count 4609 beyond the array's 4608; 4608 checked\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lit);
        wr32(kLitCount, c.lit);
        wr32(kDarkCount, c.dark);
        wr32(kSideCount, c.sides);
        now() += 1000;
        const std::string t = build(model_);
        EXPECT_EQ(count_of(t, "beyond the array"), c.lines.size()) << t;
        for (const std::string& line : c.lines) EXPECT_NE(t.find(line), std::string::npos) << t;
        const uint32_t edges = 3 * c.lit_used + 3 * c.dark_used + c.sides_used / 4 * 4;
        EXPECT_NE(t.find(summary(0, 0, 0, 0, 0, c.lit_used, c.dark_used, c.sides_used, edges, edges)),
                  std::string::npos)
            << t;
    }
}

}  // namespace
