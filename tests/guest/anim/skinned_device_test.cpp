// End to end on a library-made device: a model on the bench with two mesh
// parts, its pose standing (the palette pass hands back the palette of
// this update), drawn through slot +0x0C with the real lighting, shader
// selection and skinned draw; the decoded push buffer holds the
// view-projection in slots 0..3, the lighting slots 8..21, three rows of
// transpose(palette x M) per palette entry in slots 22 + 3J, and one
// indexed strip per mesh part; then the shadow slot draws the volume of
// the mesh's tetrahedron with its two stencil passes.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/skin_mesh.h"
#include "guest/d3d/library_fixture.h"
#include "model_builder.h"
#include "walking_model.h"
#include "runtime/vavodo.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

namespace m = anim::model;

class SkinnedOnDevice : public LibraryResourceTest {};

// The constant loads of a decoded stream: each slot's last load, the words
// that follow its 0x1EA4 through the constant window 0xB80..0xC7F.
std::map<uint32_t, std::vector<uint32_t>> constant_loads(const std::vector<PbCommand>& cmds) {
    std::map<uint32_t, std::vector<uint32_t>> slots;
    for (size_t k = 0; k < cmds.size(); k++)
        if (cmds[k].method == 0x1EA4) {
            std::vector<uint32_t>& words = slots[cmds[k].data];
            words.clear();
            for (size_t j = k + 1; j < cmds.size() && cmds[j].method >= 0xB80 && cmds[j].method < 0xC80; j++)
                words.push_back(cmds[j].data);
        }
    return slots;
}

TEST_F(SkinnedOnDevice, PlainSlotDrawsBothMeshParts) {
    plant_state_tables();
    ImagePlanter().roles().f32(0x170334, 1.5f).f32(0x1706C4, 0.75f);
    wr8(0x18D2E2, 1);  // the plain slot's tuning byte
    ModelBench bench(heap(0x8000), 0x8000);
    const ModelBench::Owned o = bench.owned_model();
    const uint32_t model = o.model, mesh = bench.skin_mesh();
    wr32(model + m::kSkinMesh, mesh);
    // A resource block of three bones and a palette of four entries: entry
    // i the identity moved by (i, 0, 0).
    const uint32_t set = bench.arena().take(0x40);
    wr32(set + 8, 0x10);
    wr32(set + 0x18, 3);
    wr32(model + m::kSet, set);
    const uint32_t palette = bench.arena().take(64 * 4, 128);
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t k = 0; k < 16; k++) wrf(palette + 64 * i + 4 * k, k % 5 == 0 ? 1.0f : k == 12 ? float(i) : 0.0f);
    wr32(model + m::kPalette, palette);
    wr8(model + m::kPoseValid, 1);
    // Two mesh parts: (K 0, J 0), (K 2, J 55); then (K 1, J 3).
    wr32(mesh + anim::skin_mesh::kPartCount, 2);
    const std::vector<std::vector<std::pair<uint8_t, uint8_t>>> entries = {{{0, 0}, {2, 55}}, {{1, 3}}};
    for (uint32_t p = 0; p < 2; p++) {
        const uint32_t rec = anim::mesh_part::record(mesh, p);
        wr32(rec + anim::mesh_part::kVertexBuffer, 1);  // a resource holding one game reference
        wr32(rec + anim::mesh_part::kIndexCount, 4);
        const uint32_t list = bench.arena().take(8);
        for (uint32_t k = 0; k < 4; k++) wr16(list + 2 * k, static_cast<uint16_t>(k));
        wr32(rec + anim::mesh_part::kIndexOffset, list - (rec + anim::mesh_part::kIndexOffset));
        wr32(rec + anim::mesh_part::kPaletteCount, static_cast<uint32_t>(entries[p].size()));
        for (uint32_t j = 0; j < entries[p].size(); j++) {
            wr8(rec + anim::mesh_part::kPaletteEntries + 2 * j, entries[p][j].first);
            wr8(rec + anim::mesh_part::kPaletteEntries + 2 * j + 1, entries[p][j].second);
        }
    }
    const uint32_t view = heap(0x700, 16), world = heap(64, 16);
    for (uint32_t k = 0; k < 16; k++) {
        wrf(view + 0x570 + 4 * k, float(k + 1));
        wrf(view + 0x430 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        wrf(world + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    }
    wrf(world + 48, 8.0f);
    FakeFn vs(0x000E2000, 0), ps(0x000E1FC0, 0), offset(0x00043330, 0), begin(0x000E6080, 0), level(0x000D27E0, 0);
    level.returns_eax(0);
    vs.args(1);
    ps.args(1);
    offset.args(1).body([](const FakeCall& c) {
        for (uint32_t i = 0; i < 4; i++) wrf(c.arg(0) + 4 * i, i == 2 ? 1.0f : 0.0f);
        g_eax = c.arg(0);
    });
    const uint32_t from = put();
    GuestCall(0x0002F1E0).ecx(model).args({view, world, 0}).pops(12).result(Result::None).run();
    const std::vector<PbCommand> cmds = decode_pushbuffer(from, put());
    // The constant loads: slot -> the words that follow its 0x1EA4.
    std::map<uint32_t, std::vector<uint32_t>> slots = constant_loads(cmds);
    std::vector<uint32_t> strips;
    for (const PbCommand& c : cmds)
        if (c.method == 0x17FC && c.data != 0) strips.push_back(c.data);
    ASSERT_TRUE(slots.count(0));
    ASSERT_EQ(slots[0].size(), 16u);
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t j = 0; j < 4; j++) EXPECT_EQ(slots[0][4 * i + j], vavodo_bits(float(4 * j + i + 1)));
    for (uint32_t s = 8; s <= 21; s++) EXPECT_TRUE(s == 17 || slots.count(s)) << "slot " << s;
    EXPECT_FALSE(slots.count(17));
    // Group J of entry (K, J): rows of transpose(palette[K + 1] x M): x moved by K + 1 + 8.
    for (const auto& [k, j] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {2, 55}, {1, 3}}) {
        SCOPED_TRACE(j);
        const uint32_t slot = 22 + 3 * j;
        ASSERT_TRUE(slots.count(slot));
        ASSERT_EQ(slots[slot].size(), 12u);
        EXPECT_EQ(slots[slot][0], vavodo_bits(1.0f));
        EXPECT_EQ(slots[slot][3], vavodo_bits(float(k + 1) + 8.0f));
        EXPECT_EQ(slots[slot][5], vavodo_bits(1.0f));
        EXPECT_EQ(slots[slot][7], 0u);
    }
    EXPECT_EQ(strips, (std::vector<uint32_t>{6, 6}));

    // Then the shadow slot builds the tetrahedron's volume: the light in
    // M's frame ((8, 0, 0) + (0, 0, 1), less M's translation) and the two
    // stencil passes in the stream.
    wr8(0x18D2E1, 1);
    put_shadow_section(bench.arena(), mesh, tetrahedron());
    const uint32_t shadow_from = put();
    GuestCall(0x0002F5A0).ecx(model).args({view, world}).pops(8).result(Result::None).run();
    std::vector<uint32_t> passes;
    for (const PbCommand& c : decode_pushbuffer(shadow_from, put()))
        if (c.method == 0x378) passes.push_back(c.data);
    EXPECT_EQ(passes, (std::vector<uint32_t>{0x8508, 0x8507}));
    EXPECT_EQ(rdf(0x21162C), 0.0f);
    EXPECT_EQ(rdf(0x211630), 0.0f);
    EXPECT_EQ(rdf(0x211634), 1.0f);
    EXPECT_EQ(rdf(0x211638), 1.0f);
}

// The walking model stepped over four frames by the node's time step, then
// drawn through slot +0x0C: the draw's palette pass poses it through the
// real sampler table, and each palette entry's group holds the first three
// rows of transpose(palette x M) of the pose just built.
TEST_F(SkinnedOnDevice, SteppedPosedAndDrawn) {
    plant_state_tables();
    ModelBench bench(heap(0x10000), 0x10000);
    const WalkingModel walking(bench, [this](uint32_t n, uint32_t align) { return heap(n, align); });
    ASSERT_EQ(walking.created, 1u);
    ASSERT_EQ(walking.started, 1u);
    for (int frame = 0; frame < 4; frame++) walking.step(16);
    const uint32_t model = walking.model, mesh = rd32(model + m::kSkinMesh);
    ASSERT_EQ(mesh, bench.skin_mesh());
    wr8(0x18D2E2, 1);
    wr32(mesh + anim::skin_mesh::kPartCount, 1);
    const uint32_t rec = anim::mesh_part::record(mesh, 0);
    wr32(rec + anim::mesh_part::kVertexBuffer, 1);
    wr32(rec + anim::mesh_part::kIndexCount, 4);
    const uint32_t list = bench.arena().take(8);
    wr32(rec + anim::mesh_part::kIndexOffset, list - (rec + anim::mesh_part::kIndexOffset));
    wr32(rec + anim::mesh_part::kPaletteCount, 2);
    wr8(rec + anim::mesh_part::kPaletteEntries + 0, 0);  // (K 0, J 4)
    wr8(rec + anim::mesh_part::kPaletteEntries + 1, 4);
    wr8(rec + anim::mesh_part::kPaletteEntries + 2, 1);  // (K 1, J 9)
    wr8(rec + anim::mesh_part::kPaletteEntries + 3, 9);
    const uint32_t view = heap(0x700, 16), world = heap(64, 16);
    for (uint32_t k = 0; k < 16; k++) {
        wrf(view + 0x570 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
        wrf(view + 0x430 + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    }
    put_walk_translation(world, 3, 4, 5);
    FakeFn vs(0x000E2000, 0), ps(0x000E1FC0, 0), offset(0x00043330, 0), level(0x000D27E0, 0);
    vs.args(1);
    ps.args(1);
    offset.args(1);
    level.returns_eax(0);
    ASSERT_EQ(rd8(model + m::kPoseValid), 0u);
    const uint32_t from = put();
    GuestCall(0x0002F1E0).ecx(model).args({view, world, 0}).pops(12).result(Result::None).run();
    EXPECT_EQ(rd8(model + m::kPoseValid), 1u);
    const uint32_t palette = rd32(model + m::kPalette);
    const std::vector<PbCommand> cmds = decode_pushbuffer(from, put());
    std::map<uint32_t, std::vector<uint32_t>> slots = constant_loads(cmds);
    for (const auto& [part, j] : std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}, {1, 9}}) {
        SCOPED_TRACE(j);
        const uint32_t e = palette + 64 * (part + 1);
        ASSERT_EQ(slots[22 + 3 * j].size(), 12u);
        // Row r of the transpose is column r of palette x M; M is a translation.
        for (uint32_t r = 0; r < 3; r++)
            for (uint32_t c = 0; c < 4; c++) {
                const double t = r == 0 ? 3 : r == 1 ? 4 : 5;
                const double want = rdf(e + 16 * c + 4 * r) + rdf(e + 16 * c + 12) * t;
                float got;
                const uint32_t w = slots[22 + 3 * j][4 * r + c];
                std::memcpy(&got, &w, 4);
                EXPECT_NEAR(got, want, 1e-5) << "row " << r << " column " << c;
            }
    }
}

}  // namespace
}  // namespace vavodo_test
