// A record the hero builders made, played by the game's own animation code:
// the animation tests' bench builds a set whose animation 1 carries the
// record's tracks (and the data events given), with his bones' binds as the
// part records; a node is created and animation 1 started on it through the
// node's own routines (`PlayedNode`), with the graphics library's matrix
// fakes. The tests step it frame by frame and pose it through the bone
// palette pass with the real samplers.
#pragma once
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "anim_builder.h"
#include "guest/anim/library_fakes.h"
#include "guest/anim/model_builder.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/played_node.h"
#include "guest/anim/resource_block.h"
#include "mods/heroes/anim_pose.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {

inline uint16_t rd16_of(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }

// Row-vector matrix of the rotation by q: row r is e_r rotated by q.
inline void rows_of(const float q[4], float r[3][3]) {
    for (int i = 0; i < 3; i++) {
        const float e[3] = {i == 0 ? 1.0f : 0.0f, i == 1 ? 1.0f : 0.0f, i == 2 ? 1.0f : 0.0f};
        qrotv(q, e, r[i]);
    }
}

// The rows of the turn from the bind rotation `bind` to the posed rotation
// `posed` (both w, x, y, z): what a palette entry's rotation rows are.
inline void turn_rows(const float bind[4], const float posed[4], float r[3][3]) {
    const float back[4] = {bind[0], -bind[1], -bind[2], -bind[3]};
    float change[4];
    qmulq(change, posed, back);
    rows_of(change, r);
}

// The bench and the library's fakes, made before the node's fakes and gone
// after them.
struct ClipPlayerBench {
    explicit ClipPlayerBench(uint32_t arena) : bench_(arena, 0x10000) {}
    ModelBench bench_;
    LibraryFakes library_;
};

class GameClipPlayer : private ClipPlayerBench, public PlayedNode {
public:
    // Plants the game's key units and role constants at their natural
    // values, builds the set from `rec` (one track per bone of `bones`,
    // `length` ticks, looping), then creates the node and starts animation 1
    // on it. `event_ticks` (4 bytes an event) and `event_records` (24 bytes
    // an event) become the animation's data events when given.
    GameClipPlayer(const Heap& heap, const Bytes& rec, const std::vector<BoneRow>& bones, uint32_t length,
                   const Bytes& event_ticks = {}, const Bytes& event_records = {})
        : ClipPlayerBench(plant_constants(heap(0x10000, 16))) {
        namespace nd = anim::node;
        const uint32_t parts = static_cast<uint32_t>(bones.size());
        const uint32_t events = static_cast<uint32_t>(event_ticks.size() / 4);
        EXPECT_EQ(event_ticks.size(), 4u * events);
        EXPECT_EQ(event_records.size(), anim::animation::kDataEventBytes * events);
        EXPECT_LE(event_ticks.size(), kEventTicksRoom);
        EXPECT_LE(event_records.size(), kEventSpare - kEventTicksRoom);
        bench_.palette_vectors();
        AnimationSetPlan plan;
        plan.parts = parts;
        AnimationPlan clip;
        clip.length = static_cast<int32_t>(length);
        clip.loop = 1;
        clip.parts = parts_of(rec, parts);
        if (events) clip.spare_bytes = kEventSpare;
        plan.animations = {AnimationPlan{}, clip};
        const AnimationSet& set = bench_.build_set(plan);
        for (uint32_t i = 0; i < parts; i++) put_bind(set.part_records + anim::part_record::kBytes * i, bones[i]);
        for (uint32_t i = 0; i < parts; i++) wr8(set.parent_slots + i, static_cast<uint8_t>(i));
        if (events) {
            const uint32_t r = set.record(1), ticks_at = set.spare(1), records_at = ticks_at + kEventTicksRoom;
            wr32(r + anim::animation::kDataEventCount, events);
            wr32(r + anim::animation::kDataEventTicks, ticks_at - r);
            wr32(r + anim::animation::kDataEvents, records_at - r);
            for (uint32_t i = 0; i < event_ticks.size(); i++) wr8(ticks_at + i, event_ticks[i]);
            for (uint32_t i = 0; i < event_records.size(); i++) wr8(records_at + i, event_records[i]);
        }
        create_and_start(heap, bench_, set);
        if (started != 1) return;
        start = get_anim_vec4(node + nd::kPosition);
        world = heap(64, 16);
        for (uint32_t i = 0; i < 16; i++) wrf(world + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    }

    // The tick layer A reached.
    uint32_t tick() const { return rd32(model + anim::model::kLayerA + anim::layer::kCurrent); }
    // The bone palette pass under the identity world: the palette's address.
    uint32_t palette() const {
        return GuestCall(0x0002CA60).ecx(model).args({world, 0}).pops(8).result(Result::Eax).run().eax;
    }
    // The root entry of `palette` turns as the pose turns the root from its
    // bind `bind` to `posed`: each of its nine rotation words.
    static void expect_root_turn(uint32_t palette, const float bind[4], const float posed[4]) {
        float r[3][3];
        turn_rows(bind, posed, r);
        for (uint32_t i = 0; i < 3; i++)
            for (uint32_t j = 0; j < 3; j++)
                EXPECT_NEAR(rdf(palette + 64 + 16 * i + 4 * j), r[i][j], 2e-4f) << "row " << i << ", column " << j;
    }
    // How far the node moved from where the start put it.
    AnimVec4 travel() const {
        const AnimVec4 now = get_anim_vec4(node + anim::node::kPosition);
        return {now.x - start.x, now.y - start.y, now.z - start.z, now.w - start.w};
    }

private:
    static constexpr uint32_t kEventSpare = 0x100, kEventTicksRoom = 0x40;

    // The game's key units and role constants at their natural values,
    // before the bench takes its arena at `arena`.
    static uint32_t plant_constants(uint32_t arena) {
        ImagePlanter::natural()
            .roles()
            .f32(anim::key_block::kDequantiser, 1.0f / 256)
            .f32(0x170330, 1.0f / 32768)
            .f32(0x170334, -1.0f)
            .f32(0x0018D2C0, 0.75f)
            .f32(0x0018D2C4, 0.5f);
        return arena;
    }

    // The record's tracks as the bench's part key blocks.
    static std::vector<std::optional<PartKeysPlan>> parts_of(const Bytes& rec, uint32_t bones) {
        std::vector<std::optional<PartKeysPlan>> parts;
        const uint32_t table = anim_get32(rec, 32);
        for (uint32_t j = 0; j < bones; j++) {
            const uint32_t t = anim_get32(rec, table + 4 * j);
            PartKeysPlan p;
            const uint32_t nr = rec[t], np = rec[t + 1];
            for (uint32_t k = 0; k < nr + np; k++) {
                const size_t at = t + 4 + 8 * k;
                const AnimKey key{rd16_of(rec, at), static_cast<int16_t>(rd16_of(rec, at + 2)),
                                  static_cast<int16_t>(rd16_of(rec, at + 4)),
                                  static_cast<int16_t>(rd16_of(rec, at + 6))};
                (k < nr ? p.rotation : p.translation).push_back(key);
            }
            parts.push_back(p);
        }
        return parts;
    }

    // A part record: the bind matrix (rotation rows, translation row) and
    // its inverse.
    static void put_bind(uint32_t at, const BoneRow& b) {
        const uint32_t frame = at + anim::part_record::kRestFrame, inverse = at + anim::part_record::kRestInverse;
        float q[4] = {b.q.w, b.q.x, b.q.y, b.q.z}, r[3][3];
        rows_of(q, r);
        for (uint32_t i = 0; i < 16; i++) wrf(frame + 4 * i, 0.0f);
        for (uint32_t i = 0; i < 16; i++) wrf(inverse + 4 * i, 0.0f);
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) {
                wrf(frame + 16 * i + 4 * j, r[i][j]);
                wrf(inverse + 16 * j + 4 * i, r[i][j]);  // the inverse rotation: the transpose
            }
        for (int j = 0; j < 3; j++) {
            wrf(frame + 48 + 4 * j, b.t[j]);
            float s = 0;  // -t times the transpose
            for (int k = 0; k < 3; k++) s += b.t[k] * r[j][k];
            wrf(inverse + 48 + 4 * j, -s);
        }
        wrf(frame + 60, 1.0f);
        wrf(inverse + 60, 1.0f);
    }

public:
    uint32_t world = 0;
    AnimVec4 start{};
};

}  // namespace vavodo_test
