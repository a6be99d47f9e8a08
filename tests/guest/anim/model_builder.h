// Builds the animation tests' world in guest memory: animation sets (header,
// skeleton block, chunk directory with its part lists, animation records
// with part key blocks), an override set, a skin mesh stub, the two
// character blocks whose words the model's construction reads, bare model
// and node records. Everything comes out of one block the test hands in
// (from its fixture's heap), so the bench works with any fixture; no test
// framework, so the skinned-model benchmark builds its model with it too
// (a builder asked for more than its block holds throws).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

inline void require_anim_plan(bool holds, const char* what) {
    if (!holds) throw std::invalid_argument(what);
}

struct AnimVec4 {
    float x, y, z, w;
};

inline void put_anim_vec4(uint32_t p, AnimVec4 v) {
    wrf(p, v.x);
    wrf(p + 4, v.y);
    wrf(p + 8, v.z);
    wrf(p + 12, v.w);
}

inline AnimVec4 get_anim_vec4(uint32_t p) { return {rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)}; }

// A key of a part key block: a tick word (for rotation keys bit 15 is the
// sign flag) and three 16-bit components.
struct AnimKey {
    uint16_t tick;
    int16_t x, y, z;
};

struct PartKeysPlan {
    std::vector<AnimKey> rotation;
    std::vector<AnimKey> translation;
};

struct AnimationPlan {
    int32_t length = 100;
    uint8_t loop = 0;
    uint8_t contact_mode = 0;
    uint8_t aim_mode = 0;
    uint8_t look_at = 0;
    uint8_t flag = 0;
    // One entry per part; an empty optional (or a part past the end) has
    // no key block (offset 0).
    std::vector<std::optional<PartKeysPlan>> parts;
    // Zeroed bytes after the record for the test's own event data, at
    // AnimationSet::spare(i).
    uint32_t spare_bytes = 0;
};

// An AimLimits record of the set's aim block (limits scaled by K).
struct AimLimitsPlan {
    float low = 0, high = 0, eye = 0;
    uint8_t axis = 0;
};

// The set's LookAtRecord: window limits, turn rate, aim mode and up selector.
struct LookAtPlan {
    AnimVec4 low{}, high{};  // x, y, z used
    float rate = 0;
    uint8_t mode = 0, up = 0;
};

struct AnimationSetPlan {
    uint32_t parts = 2;        // n
    uint16_t pose_records = 0;  // P
    float contact_threshold = 0.0f;
    // Chunk k's words (count written first); chunks not named are absent.
    std::map<uint32_t, std::vector<uint32_t>> chunks;
    // Animation i; an empty optional is an absent animation (offset 0).
    std::vector<std::optional<AnimationPlan>> animations;
    // The count stored at +0x06; by default the table's size.
    std::optional<uint16_t> animation_count;
    uint32_t directory_slots = 10;  // words of the chunk directory
    // The aim block (S +0x1C): its look and launch records; a block without
    // either holds two zero offsets. No block without `aim_block`.
    bool aim_block = false;
    std::optional<AimLimitsPlan> look_limits, launch_limits;
    std::optional<LookAtPlan> look_at;  // S +0x38, 0 without
    std::vector<uint32_t> pose_sources;  // part numbers of the PoseSourceRecords
};

// A bump allocator over the test's block.
class AnimArena {
public:
    AnimArena(uint32_t base, uint32_t bytes) : next_(base), end_(base + bytes) {}
    uint32_t take(uint32_t n, uint32_t align = 16) {
        next_ = (next_ + align - 1) & ~(align - 1);
        const uint32_t p = next_;
        next_ += n;
        require_anim_plan(next_ <= end_, "the animation bench's block is too small");
        for (uint32_t i = 0; i < n; i++) wr8(p + i, 0);
        return p;
    }

private:
    uint32_t next_, end_;
};

// A built AnimationSet and the addresses of its parts.
struct AnimationSet {
    uint32_t set = 0, header = 0, block = 0, directory = 0, table = 0;
    std::vector<uint32_t> records;    // 0 for an absent animation
    std::vector<uint32_t> spares;     // the spare bytes after each record
    std::vector<std::vector<uint32_t>> key_blocks;  // [animation][part], 0 none
    std::map<uint32_t, uint32_t> chunks;            // chunk number -> address
    uint32_t aim_block = 0, look_limits = 0, launch_limits = 0, look_at = 0, pose_sources = 0;
    uint32_t part_records = 0, parent_slots = 0;

    uint32_t record(uint32_t i) const { return records.at(i); }
    uint32_t spare(uint32_t i) const { return spares.at(i); }
    uint32_t key_block(uint32_t animation, uint32_t part) const { return key_blocks.at(animation).at(part); }
    uint32_t chunk(uint32_t k) const { return chunks.at(k); }
};

inline AnimationSet build_animation_set(AnimArena& arena, const AnimationSetPlan& plan) {
    namespace a = anim;
    AnimationSet out;
    const uint32_t count = static_cast<uint32_t>(plan.animations.size());
    out.set = arena.take(0x20);
    wr8(out.set + 0, 'a');
    wr8(out.set + 1, 'n');
    wr8(out.set + 2, 'i');
    wr8(out.set + 3, 'z');
    wr16(out.set + a::set::kVersion, 2);
    wr16(out.set + a::set::kAnimationCount, plan.animation_count.value_or(static_cast<uint16_t>(count)));
    out.table = arena.take(4 * (count ? count : 1), 4);
    wr32(out.set + a::set::kAnimationTable, out.table - out.set);

    out.header = arena.take(0x20);
    wr32(out.set + a::set::kHeader, out.header - out.set);
    wr32(out.header + a::skeleton_header::kPartCount, plan.parts);
    const uint32_t records = arena.take(a::part_record::kBytes * (plan.parts ? plan.parts : 1));
    wr32(out.header + a::skeleton_header::kPartRecords, records - out.header);
    const uint32_t parents = arena.take(plan.parts ? plan.parts : 1, 4);
    wr32(out.header + a::skeleton_header::kParentSlots, parents - out.header);

    out.block = arena.take(0x40);
    wr32(out.header + a::skeleton_header::kBlock, out.block - out.header);
    wrf(out.block + a::skeleton_block::kContactThreshold, plan.contact_threshold);
    wr16(out.block + a::skeleton_block::kPoseCount, plan.pose_records);
    out.directory = arena.take(4 * plan.directory_slots, 4);
    wr32(out.block + a::skeleton_block::kDirectory, out.directory - out.block);
    for (const auto& [k, words] : plan.chunks) {
        require_anim_plan(k < plan.directory_slots, "a chunk number past the directory");
        const uint32_t c = arena.take(4 + 4 * static_cast<uint32_t>(words.size()), 4);
        wr32(c + a::chunk::kCount, static_cast<uint32_t>(words.size()));
        for (size_t w = 0; w < words.size(); w++) wr32(c + a::chunk::kData + 4 * static_cast<uint32_t>(w), words[w]);
        wr32(out.directory + 4 * k, c - out.directory);
        out.chunks[k] = c;
    }

    out.part_records = records;
    out.parent_slots = parents;
    if (plan.aim_block || plan.look_limits || plan.launch_limits) {
        out.aim_block = arena.take(0x30, 4);
        wr32(out.block + a::skeleton_block::kAimBlock, out.aim_block - out.block);
        uint32_t at = out.aim_block + 8;
        for (auto [limits, slot, address] :
             {std::tuple{&plan.look_limits, 0u, &out.look_limits}, std::tuple{&plan.launch_limits, 4u, &out.launch_limits}}) {
            if (!*limits) continue;
            wrf(at + 0x0, (*limits)->low);
            wrf(at + 0x4, (*limits)->high);
            wrf(at + 0x8, (*limits)->eye);
            wr8(at + 0xC, (*limits)->axis);
            wr32(out.aim_block + slot, at - out.aim_block);
            *address = at;
            at += 0x10;
        }
    }
    if (plan.look_at) {
        out.look_at = arena.take(0x20, 4);
        const LookAtPlan& l = *plan.look_at;
        for (uint32_t c = 0; c < 3; c++) {
            wrf(out.look_at + a::look_at::kLow + 4 * c, (&l.low.x)[c]);
            wrf(out.look_at + a::look_at::kHigh + 4 * c, (&l.high.x)[c]);
        }
        wrf(out.look_at + a::look_at::kRate, l.rate);
        wr8(out.look_at + a::look_at::kMode, l.mode);
        wr8(out.look_at + a::look_at::kUp, l.up);
        wr32(out.block + a::skeleton_block::kLookAt, out.look_at - out.block);
    }
    if (!plan.pose_sources.empty()) {
        const uint32_t n = static_cast<uint32_t>(plan.pose_sources.size());
        out.pose_sources = arena.take(a::pose_record::kSourceBytes * n, 4);
        for (uint32_t k = 0; k < n; k++) wr32(out.pose_sources + a::pose_record::kSourceBytes * k, plan.pose_sources[k]);
        wr32(out.block + a::skeleton_block::kPoseSources, out.pose_sources - out.block);
    }

    for (uint32_t i = 0; i < count; i++) {
        const auto& anim_plan = plan.animations[i];
        out.key_blocks.emplace_back(plan.parts, 0);
        if (!anim_plan) {
            out.records.push_back(0);
            out.spares.push_back(0);
            continue;
        }
        const uint32_t r = arena.take(0x40);
        wr32(out.table + 4 * i, r - out.set);
        wr32(r + a::animation::kLength, static_cast<uint32_t>(anim_plan->length));
        wr8(r + a::animation::kLoop, anim_plan->loop);
        wr8(r + a::animation::kContactMode, anim_plan->contact_mode);
        wr8(r + a::animation::kAimMode, anim_plan->aim_mode);
        wr8(r + a::animation::kLookAtAllowed, anim_plan->look_at);
        wr8(r + a::animation::kFlag, anim_plan->flag);
        const uint32_t keys = arena.take(4 * (plan.parts ? plan.parts : 1), 4);
        wr32(r + a::animation::kPartKeyTable, keys - r);
        for (uint32_t p = 0; p < plan.parts && p < anim_plan->parts.size(); p++) {
            const auto& part = anim_plan->parts[p];
            if (!part) continue;
            const uint32_t nr = static_cast<uint32_t>(part->rotation.size());
            const uint32_t nt = static_cast<uint32_t>(part->translation.size());
            const uint32_t b = arena.take(a::key_block::kKeys + a::key_block::kKeyBytes * (nr + nt), 4);
            wr8(b + a::key_block::kRotationCount, static_cast<uint8_t>(nr));
            wr8(b + a::key_block::kTranslationCount, static_cast<uint8_t>(nt));
            uint32_t k = b + a::key_block::kKeys;
            for (const auto& list : {part->rotation, part->translation}) {
                for (const AnimKey& key : list) {
                    wr16(k + a::key_block::kKeyTick, key.tick);
                    wr16(k + a::key_block::kKeyX, static_cast<uint16_t>(key.x));
                    wr16(k + a::key_block::kKeyY, static_cast<uint16_t>(key.y));
                    wr16(k + a::key_block::kKeyZ, static_cast<uint16_t>(key.z));
                    k += a::key_block::kKeyBytes;
                }
            }
            wr32(keys + 4 * p, b - r);
            out.key_blocks[i][p] = b;
        }
        out.records.push_back(r);
        out.spares.push_back(anim_plan->spare_bytes ? arena.take(anim_plan->spare_bytes) : 0);
    }
    return out;
}

// A mesh's shadow section: vertices (x, y, z, part number), faces (three
// vertex numbers) and edges (face A, face B, vertex a, vertex b), with the
// counts as planted (they may differ from the arrays' sizes).
struct ShadowVertex {
    float x, y, z;
    uint32_t part;
};
struct ShadowPlan {
    std::vector<ShadowVertex> vertices;
    std::vector<std::array<uint16_t, 3>> faces;
    std::vector<std::array<uint16_t, 4>> edges;
    std::optional<uint32_t> nv, nf, ne;  // counts other than the arrays' sizes
};

// The closed tetrahedron (0,0,0), (1,0,0), (0,1,0), (0,0,1) with outward
// windings: face 0 the bottom (z = 0), 1 the side y = 0, 2 the side x = 0,
// 3 the slanted face; each edge names the face whose winding runs a -> b first.
inline ShadowPlan tetrahedron(uint32_t part = 0) {
    ShadowPlan p;
    p.vertices = {{0, 0, 0, part}, {1, 0, 0, part}, {0, 1, 0, part}, {0, 0, 1, part}};
    p.faces = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    p.edges = {{1, 0, 0, 1}, {0, 2, 0, 2}, {2, 1, 0, 3}, {3, 0, 1, 2}, {1, 3, 1, 3}, {3, 2, 2, 3}};
    return p;
}

// Writes the section at mesh + 0x5F8 with its arrays taken from the arena.
inline void put_shadow_section(AnimArena& arena, uint32_t mesh, const ShadowPlan& p) {
    const uint32_t s = mesh + anim::skin_mesh::kShadow;
    const uint32_t nv = p.nv.value_or(static_cast<uint32_t>(p.vertices.size()));
    const uint32_t v = arena.take(16 * (p.vertices.size() + 1)), f = arena.take(6 * (p.faces.size() + 1), 4),
                   e = arena.take(8 * (p.edges.size() + 1));
    for (size_t i = 0; i < p.vertices.size(); i++) {
        wrf(v + 16 * i, p.vertices[i].x);
        wrf(v + 16 * i + 4, p.vertices[i].y);
        wrf(v + 16 * i + 8, p.vertices[i].z);
        wr32(v + 16 * i + 12, p.vertices[i].part);
    }
    for (size_t j = 0; j < p.faces.size(); j++)
        for (size_t k = 0; k < 3; k++) wr16(f + 6 * j + 2 * k, p.faces[j][k]);
    for (size_t j = 0; j < p.edges.size(); j++)
        for (size_t k = 0; k < 4; k++) wr16(e + 8 * j + 2 * k, p.edges[j][k]);
    wr32(s + 0x00, nv);
    wr32(s + 0x04, v - (s + 0x04));
    wr32(s + 0x08, p.nf.value_or(static_cast<uint32_t>(p.faces.size())));
    wr32(s + 0x0C, f - (s + 0x0C));
    wr32(s + 0x10, p.ne.value_or(static_cast<uint32_t>(p.edges.size())));
    wr32(s + 0x14, e - (s + 0x14));
}

// The bench: an own set, an optional override set, a skin mesh stub and
// the two character blocks of the model's construction (a1: its word at
// +0xC is the set; a2: its word at +0xC is the skin mesh).
class ModelBench {
public:
    ModelBench(uint32_t base, uint32_t bytes) : arena_(base, bytes) {}

    AnimArena& arena() { return arena_; }

    const AnimationSet& build_set(const AnimationSetPlan& plan) {
        own_ = build_animation_set(arena_, plan);
        return own_;
    }
    const AnimationSet& build_override(const AnimationSetPlan& plan) {
        override_ = build_animation_set(arena_, plan);
        return override_;
    }
    const AnimationSet& own() const { return own_; }
    const AnimationSet& override_set() const { return override_; }

    // A zeroed skin mesh with no mesh parts.
    uint32_t skin_mesh() {
        if (!skin_) skin_ = arena_.take(anim::skin_mesh::kBytes);
        return skin_;
    }

    // The character blocks the construction reads its set and mesh from.
    uint32_t set_block() {
        if (!set_block_) {
            set_block_ = arena_.take(16);
            wr32(set_block_ + 0xC, own_.set);
        }
        return set_block_;
    }
    uint32_t mesh_block() {
        if (!mesh_block_) {
            mesh_block_ = arena_.take(16);
            wr32(mesh_block_ + 0xC, skin_mesh());
        }
        return mesh_block_;
    }

    // A bare model record over the own set (vtable, node and the rest as
    // the test writes them), with layer key tables of n entries.
    uint32_t bare_model(uint32_t vtable = 0) {
        namespace m = anim::model;
        const uint32_t model = arena_.take(m::kBytes);
        wr32(model + m::kVtable, vtable);
        wr32(model + m::kSet, own_.set);
        if (override_.set) wr32(model + m::kOverrideSet, override_.set);
        const uint32_t n = own_.set ? anim::part_count_of(own_.set) : 0;
        wr32(model + m::kPartCount, n);
        wr32(model + m::kLayerAKeys, arena_.take(8 * (n ? n : 1)));
        wr32(model + m::kLayerBKeys, arena_.take(8 * (n ? n : 1)));
        wr32(model + anim::overlay::kKeys, arena_.take(anim::overlay::kKeysBytes));
        wrf(model + m::kRate, 1.0f);
        wrf(model + m::kRootScale, 1.0f);
        wrf(model + m::kOpacity, 1.0f);
        put_anim_vec4(model + m::kRootMotion, {0, 0, 0, 1.0f});
        return model;
    }

    // A zeroed node record carrying `model` (0: none).
    uint32_t bare_node(uint32_t model = 0) {
        const uint32_t node = arena_.take(anim::node::kBytes);
        wr32(node + anim::node::kModel, model);
        if (model) wr32(model + anim::model::kNode, node);
        return node;
    }

    // The palette pass's constant vectors, of the form a rotation and a
    // translation matrix need (rows of the identity, K = 2, the diagonal 1),
    // with the six image words pointing at them; the vectors' block.
    uint32_t palette_vectors() {
        const uint32_t v = arena_.take(0x80, 16);
        const float rows[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
        for (uint32_t i = 0; i < 12; i++) wrf(v + 4 * i, rows[i]);
        put_anim_vec4(v + 0x30, {2, 2, 2, 0});  // K
        put_anim_vec4(v + 0x40, {1, 0, 0, 0});  // c0
        put_anim_vec4(v + 0x50, {1, 1, 0, 0});  // c1, c2
        put_anim_vec4(v + 0x60, {0, 0, 0, 1});  // row 3
        put_anim_vec4(v + 0x70, {1, 0, 0, 0});  // translation w
        const uint32_t words[6] = {0x18D36C, 0x18D370, 0x18D374, 0x18D378, 0x18D37C, 0x18D380};
        const uint32_t at[6] = {v, v + 0x30, v + 0x40, v + 0x50, v + 0x60, v + 0x70};
        for (uint32_t i = 0; i < 6; i++) wr32(words[i], at[i]);
        return v;
    }

    // A bare model on a node whose owner (zeroed game object of 0x600
    // bytes) carries the flag word `flags`.
    struct Owned {
        uint32_t model, node, owner;
    };
    Owned owned_model(uint32_t flags = game_object::class_flag::kCharacter) {
        Owned o;
        o.model = bare_model();
        o.node = bare_node(o.model);
        o.owner = arena_.take(0x600);
        wr32(o.node + anim::node::kOwner, o.owner);
        wr32(o.owner + game_object::kClassFlags, flags);
        return o;
    }

private:
    AnimArena arena_;
    AnimationSet own_, override_;
    uint32_t skin_ = 0, set_block_ = 0, mesh_block_ = 0;
};

}  // namespace vavodo_test
