// A retargeted record played by the game's own animation code: the record
// made from a planted hero set for a planted extra hero is installed as an
// animation of a model built with the animation tests' bench, stepped frame
// by frame through the node's time step and posed by the bone palette pass
// with the real samplers. At each tick reached the node moved by the
// record's root keys as the retargeter's pose has it, and the root's
// palette entry turns by the angle of the retargeter's pose.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "anim_builder.h"
#include "guest/anim/library_fakes.h"
#include "guest/anim/model_builder.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "hero_anim_test.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/anim_retarget.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

namespace m = anim::model;
namespace nd = anim::node;

constexpr uint32_t kDuration = 200;

// The bind of his two bones: a root off the origin and a turned bone above it.
std::vector<BoneRow> his_bones() {
    std::vector<BoneRow> b(2);
    b[0] = {axis_angle(0, 0, 1, 0.4f), {0.2f, -0.1f, 0.5f}, -1};
    b[1] = {axis_angle(1, 0, 0, 0.6f), {0.3f, 0.1f, 2.0f}, 0};
    return b;
}

// The hero's 200 ms: both bones turning, the root travelling.
Bytes hero_set() {
    std::vector<BoneRow> bones = bone_chain(2, 1.5f);
    bones[1].q = axis_angle(0, 1, 0, -0.3f);
    AnimRow row;
    row.duration = kDuration;
    row.tracks.resize(2);
    TrackRow root, spine;
    root.rot = {rot_key(0, Quat{}), rot_key(120, axis_angle(0, 0, 1, 0.7f)), rot_key(200, axis_angle(1, 0, 0, 0.3f))};
    root.pos = {pos_key(0, 0, 0, 0), pos_key(100, 256, -128, 64), pos_key(200, 640, 128, -64)};
    spine.rot = {rot_key(0, axis_angle(1, 0, 0, 0.2f)), rot_key(200, axis_angle(0, 1, 0, 0.9f))};
    row.tracks[0] = root;
    row.tracks[1] = spine;
    return aniz_image(ModelRow{bones, std::nullopt, {anim_bytes(row)}});
}

uint16_t rd16_of(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// The record's tracks as the bench's part key blocks.
std::vector<std::optional<PartKeysPlan>> parts_of(const Bytes& rec, uint32_t bones) {
    std::vector<std::optional<PartKeysPlan>> parts;
    const uint32_t table = anim_get32(rec, 32);
    for (uint32_t j = 0; j < bones; j++) {
        const uint32_t t = anim_get32(rec, table + 4 * j);
        PartKeysPlan p;
        const uint32_t nr = rec[t], np = rec[t + 1];
        for (uint32_t k = 0; k < nr + np; k++) {
            const size_t at = t + 4 + 8 * k;
            const AnimKey key{rd16_of(rec, at), static_cast<int16_t>(rd16_of(rec, at + 2)),
                              static_cast<int16_t>(rd16_of(rec, at + 4)), static_cast<int16_t>(rd16_of(rec, at + 6))};
            (k < nr ? p.rotation : p.translation).push_back(key);
        }
        parts.push_back(p);
    }
    return parts;
}

// Row-vector matrix of the rotation by q: row r is e_r rotated by q.
void rows_of(const float q[4], float r[3][3]) {
    for (int i = 0; i < 3; i++) {
        const float e[3] = {i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f};
        qrotv(q, e, r[i]);
    }
}

// A bind matrix (rotation rows, translation row) and its inverse.
void put_bind(uint32_t at, const BoneRow& b) {
    float q[4] = {b.q.w, b.q.x, b.q.y, b.q.z}, r[3][3];
    rows_of(q, r);
    for (uint32_t i = 0; i < 16; i++) wrf(at + 0x40 + 4 * i, 0.0f);
    for (uint32_t i = 0; i < 16; i++) wrf(at + 4 * i, 0.0f);
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) {
            wrf(at + 0x40 + 16 * i + 4 * j, r[i][j]);
            wrf(at + 16 * j + 4 * i, r[i][j]);  // the inverse rotation: the transpose
        }
    for (int j = 0; j < 3; j++) {
        wrf(at + 0x40 + 48 + 4 * j, b.t[j]);
        float s = 0;  // -t times the transpose
        for (int k = 0; k < 3; k++) s += b.t[k] * r[j][k];
        wrf(at + 48 + 4 * j, -s);
    }
    wrf(at + 0x40 + 60, 1.0f);
    wrf(at + 60, 1.0f);
}

class RetargetEndToEnd : public HeroAnimTest {};

TEST_F(RetargetEndToEnd, TheGamesAnimationCodePlaysTheRetargetedRecord) {
    const Bytes hero = hero_set();
    const std::vector<BoneRow> bones = his_bones();
    AnimRow still;
    still.tracks.resize(2);
    const Bytes his = aniz_image(ModelRow{bones, std::nullopt, {anim_bytes(still)}});
    const std::vector<uint8_t> map = {0, 1};
    uint64_t size = 0;
    uint8_t* made = retarget_rec(hero.data(), hero.size(), 0, his.data(), his.size(), map.data(), 2, 1.0f, &size);
    ASSERT_NE(made, nullptr);
    const Bytes rec(made, made + size);
    std::free(made);

    // The game's key units and role constants at their natural values.
    ImagePlanter::natural()
        .roles()
        .f32(anim::key_block::kDequantiser, 1.0f / 256)
        .f32(0x170330, 1.0f / 32768)
        .f32(0x170334, -1.0f)
        .f32(0x0018D2C0, 0.75f)
        .f32(0x0018D2C4, 0.5f);
    ModelBench bench(heap(0x10000), 0x10000);
    LibraryFakes library;
    bench.palette_vectors();
    AnimationSetPlan plan;
    plan.parts = 2;
    AnimationPlan clip;
    clip.length = kDuration;
    clip.loop = 1;
    clip.parts = parts_of(rec, 2);
    plan.animations = {AnimationPlan{}, clip};
    const AnimationSet& set = bench.build_set(plan);
    for (uint32_t i = 0; i < 2; i++) put_bind(set.part_records + 128 * i, bones[i]);
    wr8(set.parent_slots, 0);
    wr8(set.parent_slots + 1, 1);
    ImagePlanter().words(0x00025FB0, {0x00025F40, 0x00025EF0, 0x00025F60, 0x00025F10, 0x00025ED0, 0x00025EE0,
                                      0x00025F20, 0x00025F00, 0x00025F50, 0x00025F30});
    FakeFn pool{0x000E6B50, 0}, aligned{0x000E6BD0, 0}, key_blocks{0x00025700, 8};
    FakeFn draw{0, 12}, draw_third{0, 4};
    FakeVtable vtable{m::kVtableAddress};
    FakeFn begin{0x000E6080, 0}, phase{0x000E60B0, 0}, end{0x000E6AC0, 0};
    FakeFn poster{0x000C7690, 48};
    pool.args(1).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) + 16, 16); });
    aligned.args(2).body([this](const FakeCall& c) { g_eax = heap(c.arg(0) + 16, c.arg(1)); });
    key_blocks.body([&set](const FakeCall& c) { g_eax = set.key_block(c.arg(0), c.arg(1)); });
    vtable.slot(m::kSlotDraw, draw).slot(m::kSlotDrawThird, draw_third);
    wr32(m::kVtableAddress + m::kSlotRefresh, 0x0002E6D0);
    const uint32_t node = heap(nd::kBytes, 16);
    GuestCall(0x00026A30).ecx(node).pops(0).result(Result::Eax).run();
    wr32(node + nd::kOwner, heap(0x600, 16));
    const uint32_t objects = heap(0x40, 16);
    ASSERT_EQ(GuestCall(0x00025980)
                      .ecx(node)
                      .args({bench.set_block(), bench.mesh_block(), objects + 4, objects + 0x14, 0})
                      .pops(20)
                      .result(Result::Al)
                      .run()
                      .eax & 0xFF,
              1u);
    const uint32_t model = rd32(node + nd::kModel);
    ASSERT_EQ(GuestCall(0x000259F0)
                      .ecx(node)
                      .args({1, 3, 0, 0, vavodo_bits(1.0f), 1, 0})
                      .pops(28)
                      .result(Result::Al)
                      .run()
                      .eax & 0xFF,
              1u);

    const AnimVec4 start = get_anim_vec4(node + nd::kPosition);
    float root0[3] = {}, pos[128][3];
    ASSERT_EQ(rt_pose(his.data(), his.size(), rec.data(), rec.size(), 0.0f, pos), 2u);
    std::memcpy(root0, pos[0], sizeof root0);
    int32_t par[128];
    float W[128][4], BL[128][4];
    ASSERT_EQ(rt_binds(his.data(), his.size(), par, W, BL), 2u);
    const uint32_t world = heap(64, 16);
    for (uint32_t i = 0; i < 16; i++) wrf(world + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    int reached = 0;
    for (int frame = 0; frame < 11; frame++) {
        GuestCall(0x00026AE0).ecx(node).args({16}).pops(4).result(Result::None).run();
        const uint32_t tick = rd32(model + m::kLayerA + anim::layer::kCurrent);
        if (tick >= kDuration) break;
        SCOPED_TRACE(tick);
        reached++;
        const uint32_t palette =
            GuestCall(0x0002CA60).ecx(model).args({world, 0}).pops(8).result(Result::Eax).run().eax;
        ASSERT_EQ(rt_pose(his.data(), his.size(), rec.data(), rec.size(), static_cast<float>(tick), pos), 2u);
        // Bone 0's palette entry turns by the angle of the retargeter's
        // change from the bind (its trace: the same whichever way round the
        // entry's rows are read).
        float back[4] = {W[0][0], -W[0][1], -W[0][2], -W[0][3]}, change[4], r[3][3];
        qmulq(change, s_pose_Q[0], back);
        rows_of(change, r);
        const float trace = rdf(palette + 64) + rdf(palette + 64 + 20) + rdf(palette + 64 + 40);
        EXPECT_NEAR(trace, r[0][0] + r[1][1] + r[2][2], 2e-4f);
        // The root's travel moved the node.
        const AnimVec4 moved = get_anim_vec4(node + nd::kPosition);
        EXPECT_NEAR(moved.x - start.x, pos[0][0] - root0[0], 1e-4f);
        EXPECT_NEAR(moved.y - start.y, pos[0][1] - root0[1], 1e-4f);
        EXPECT_NEAR(moved.z - start.z, pos[0][2] - root0[2], 1e-4f);
    }
    EXPECT_GE(reached, 10);
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
