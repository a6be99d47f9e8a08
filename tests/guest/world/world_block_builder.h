// The World block builder without the test framework, for the world tests,
// the world fuzz seeds and the collision benchmark alike: the image
// constants the world tests plant, the four-float vector, the triangle
// set-up the builder hands the portals' and meshes' triangles to, and
// WorldBlockBuilder.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "guest/world/world_block.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"

namespace vavodo_test {

using namespace world;

// The image constants at their planted values.
struct WorldPlanted {
    static constexpr float kUnit = 1.25f, kZero = 0.125f;     // roles(): 0x18AC38, 0x18AC58
    static constexpr float kTintScale = 0.75f;                // 0x171084
    static constexpr float kTintZDefault = 3.5f;              // 0x171080
    static constexpr float kStatScale = 0.3125f;              // 0x170EBC
    static constexpr float kBackwardScale = -1.5f;            // 0x170334
    static constexpr float kHeightScale = 0.4375f;            // 0x171070
    static constexpr const char* kAreaName = "PLAZA_01";      // 0x171078, 8 bytes
    static constexpr float kGameTime = 17.5f;                 // 0x4B8B94
};

struct Vec4 {
    float x, y, z, w;
};

// Fills a collision triangle record from its three vertices.
class TriangleSetUp {
public:
    virtual void set_up_triangle(uint32_t record, const Vec4& a, const Vec4& b, const Vec4& c) = 0;

protected:
    ~TriangleSetUp() = default;
};

// A block the builder cannot lay out: a fault of the code that builds it.
[[noreturn]] inline void builder_fault(const char* what) {
    fprintf(stderr, "world block builder: %s\n", what);
    abort();
}

// Lays out one World block in file form at `base`, up to `capacity` bytes;
// the portals' and meshes' triangles through `triangles`' set-up.
class WorldBlockBuilder {
public:
    WorldBlockBuilder(uint32_t base, uint32_t capacity, TriangleSetUp* triangles = nullptr)
        : base_(base), capacity_(capacity), next_(World::kHeaderBytes), triangles_(triangles) {
        for (uint32_t k = 0; k < 4; k++) wr8(base_ + k, static_cast<uint8_t>("XBWB"[k]));
        w32(World::kVersion, World::kVersionAccepted);
    }
    uint32_t base() const { return base_; }
    uint32_t size() const { return next_; }
    uint32_t at(uint32_t offset) const { return base_ + offset; }

    // A zeroed piece of the block; its offset.
    uint32_t piece(uint32_t bytes, uint32_t align = 16) {
        next_ = (next_ + align - 1) & ~(align - 1);
        const uint32_t o = next_;
        next_ += bytes;
        if (next_ > capacity_) builder_fault("world block capacity");
        vavodo_fill(base_ + o, 0, bytes);
        return o;
    }
    void w32(uint32_t offset, uint32_t v) { wr32(base_ + offset, v); }
    void wf(uint32_t offset, float v) { wrf(base_ + offset, v); }
    void vec(uint32_t offset, const Vec4& v) {
        wf(offset, v.x), wf(offset + 4, v.y), wf(offset + 8, v.z), wf(offset + 12, v.w);
    }
    // An offset word; `always` for the words the relocation changes without
    // testing them for 0.
    void offset(uint32_t word, uint32_t target, bool always = false) {
        w32(word, target);
        words_.push_back({word, target, always});
    }
    struct Word {
        uint32_t word, target;
        bool always;
    };
    const std::vector<Word>& words() const { return words_; }

    // Writes the size word; the block's address.
    uint32_t finish() {
        w32(World::kSize, next_);
        return base_;
    }

    // Areas: each with its name, bit count, index, portal list and draw-tree
    // word (0, World::kNoDrawTree, or kMakeTree for an 80-byte node).
    static constexpr uint32_t kMakeTree = 1;
    struct Area {
        std::string name;
        int32_t bits;
        std::vector<int32_t> portals;
        uint32_t tree;
    };
    std::vector<uint32_t> areas(const std::vector<Area>& list) {
        const uint32_t array = piece(4 * static_cast<uint32_t>(list.size()) + 4);
        std::vector<uint32_t> at;
        for (size_t i = 0; i < list.size(); i++) {
            const Area& a = list[i];
            const uint32_t r = piece(WorldArea::kBytes);
            for (size_t k = 0; k < a.name.size() && k < 0x30; k++)
                wr8(base_ + r + static_cast<uint32_t>(k), static_cast<uint8_t>(a.name[k]));
            w32(r + WorldArea::kBitCount, static_cast<uint32_t>(a.bits));
            w32(r + WorldArea::kIndex, static_cast<uint32_t>(i));
            w32(r + WorldArea::kPortalCount, static_cast<uint32_t>(a.portals.size()));
            if (a.tree == kMakeTree) offset(r + WorldArea::kDrawTree, piece(WorldArea::kDrawNodeBytes));
            else w32(r + WorldArea::kDrawTree, a.tree);
            if (!a.portals.empty()) {
                const uint32_t l = piece(4 * static_cast<uint32_t>(a.portals.size()));
                for (size_t k = 0; k < a.portals.size(); k++)
                    w32(l + 4 * static_cast<uint32_t>(k), static_cast<uint32_t>(a.portals[k]));
                offset(r + WorldArea::kPortalList, l);
            }
            offset(array + 4 * static_cast<uint32_t>(i), r, true);
            at.push_back(r);
        }
        w32(World::kAreaCount, static_cast<uint32_t>(list.size()));
        offset(World::kAreas, array);
        return at;
    }

    // Portals: sides, flags and the four corners of the quad, whose
    // triangles (c0, c1, c2) and (c0, c2, c3) the real set-up makes.
    struct Portal {
        int32_t side0, side1;
        uint32_t flags;
        std::array<Vec4, 4> corners;
    };
    uint32_t portals(const std::vector<Portal>& list) {
        const uint32_t array = piece(WorldPortal::kBytes * static_cast<uint32_t>(list.size()));
        for (size_t k = 0; k < list.size(); k++) {
            const uint32_t p = array + WorldPortal::kBytes * static_cast<uint32_t>(k);
            w32(p + WorldPortal::kSide0, static_cast<uint32_t>(list[k].side0));
            w32(p + WorldPortal::kSide1, static_cast<uint32_t>(list[k].side1));
            w32(p + WorldPortal::kDepth1, 3);
            w32(p + WorldPortal::kDepth0, 5);
            w32(p + WorldPortal::kFlags, list[k].flags);
            const auto& c = list[k].corners;
            if (!triangles_) builder_fault("portals need the triangle set-up");
            triangles_->set_up_triangle(base_ + p + WorldPortal::kTriangle0, c[0], c[1], c[2]);
            triangles_->set_up_triangle(base_ + p + WorldPortal::kTriangle1, c[0], c[2], c[3]);
        }
        w32(World::kPortalCount, static_cast<uint32_t>(list.size()));
        offset(World::kPortals, array);
        return array;
    }

    // Texture-animation slots: per slot its frame count, time left, frame and
    // duration (count 0: no state); the two further words get small pieces.
    struct Anim {
        uint32_t frames;
        float time_left;
        uint32_t frame;
        float duration;
    };
    std::vector<uint32_t> anim_slots(const std::vector<Anim>& list) {
        const uint32_t slots = piece(World::kAnimSlotBytes * static_cast<uint32_t>(list.size()));
        std::vector<uint32_t> states;
        for (size_t k = 0; k < list.size(); k++) {
            const uint32_t slot = slots + World::kAnimSlotBytes * static_cast<uint32_t>(k);
            w32(slot, 0x5107 + static_cast<uint32_t>(k));
            const uint32_t s = piece(TextureAnimState::kBytes);
            w32(s + TextureAnimState::kFrameCount, list[k].frames);
            wf(s + TextureAnimState::kTimeLeft, list[k].time_left);
            w32(s + TextureAnimState::kFrame, list[k].frame);
            wf(s + TextureAnimState::kDuration, list[k].duration);
            offset(slot + World::kAnimSlotState, s);
            offset(slot + 8, piece(16));
            offset(slot + 12, k == 0 ? piece(16) : 0);  // the second slot's last word stays 0
            states.push_back(s);
        }
        w32(World::kAnimSlotCount, static_cast<uint32_t>(list.size()));
        offset(World::kAnimSlots, slots);
        return states;
    }

    // Render resources: T texture records, vertex and index buffer records
    // (present or not), and a data region.
    struct Resources {
        uint32_t textures;
        std::vector<bool> vertex, index;
        uint32_t region_bytes;
    };
    uint32_t resources(const Resources& r) {
        using R = WorldRenderResources;
        const uint32_t o = piece(R::kBytes);
        const uint32_t tex = piece(R::kTextureBytes * r.textures + 4);
        for (uint32_t i = 0; i < r.textures; i++) w32(tex + R::kTextureBytes * i + R::kTextureHeader + 4, 0x100 * i);
        const uint32_t second = piece(32);
        auto buffers = [&](const std::vector<bool>& present) {
            const uint32_t b = piece(R::kBufferBytes * static_cast<uint32_t>(present.size()) + 4);
            for (size_t i = 0; i < present.size(); i++) {
                const uint32_t rec = b + R::kBufferBytes * static_cast<uint32_t>(i);
                w32(rec, 0x00010001);
                w32(rec + 4, 0x40 * static_cast<uint32_t>(i));
                w32(rec + R::kBufferPresent, present[i] ? 0x77 + static_cast<uint32_t>(i) : 0);
            }
            return b;
        };
        const uint32_t vb = buffers(r.vertex), ib = buffers(r.index);
        const uint32_t region = piece(r.region_bytes, 4096);
        w32(o + R::kTextureCount, r.textures);
        w32(o + R::kVertexCount, static_cast<uint32_t>(r.vertex.size()));
        w32(o + R::kIndexCount, static_cast<uint32_t>(r.index.size()));
        offset(o + R::kTextures, tex, true);
        offset(o + R::kSecondArray, second, true);
        offset(o + R::kVertexBuffers, vb, true);
        offset(o + R::kIndexBuffers, ib, true);
        offset(o + R::kDataStart, region, true);
        offset(o + R::kDataEnd, region + r.region_bytes, true);
        offset(World::kResources, o);
        return o;
    }

    // Collision tree: nodes by index (node 0 the root), each with its child
    // indices and an optional leaf list of (tag, mesh index or -1) entries;
    // meshes with their triangles, each made from its three vertices by the
    // real set-up (no triangles: no triangle array), category mask and colour
    // record index.
    struct Node {
        std::vector<int> children;
        std::vector<std::pair<uint32_t, int>> leaf;
        bool has_leaf;
    };
    struct Triangle {
        std::array<Vec4, 3> vertices;
        uint8_t category;
        int16_t colour;
    };
    using Mesh = std::vector<Triangle>;
    std::vector<uint32_t> tree(const std::vector<Node>& nodes, const std::vector<Mesh>& meshes) {
        std::vector<uint32_t> mesh_at;
        for (const Mesh& mesh : meshes) {
            const uint32_t m = piece(CollisionMesh::kBytes);
            const uint32_t n = static_cast<uint32_t>(mesh.size());
            w32(m + CollisionMesh::kCount, n);
            const uint32_t t = n ? piece(CollisionTriangle::kBytes * n) : 0;
            offset(m + CollisionMesh::kTriangles, t);
            for (uint32_t k = 0; k < n; k++) {
                const uint32_t r = t + CollisionTriangle::kBytes * k;
                const Triangle& tri = mesh[k];
                if (!triangles_) builder_fault("triangles need the triangle set-up");
                triangles_->set_up_triangle(base_ + r, tri.vertices[0], tri.vertices[1], tri.vertices[2]);
                for (uint32_t c = 0; c < 3; c++) w32(r + CollisionTriangle::kColours + 4 * c, 0x00406080 + c);
                wr8(base_ + r + CollisionTriangle::kCategory, tri.category);
                wr16(base_ + r + CollisionTriangle::kColourIndex, static_cast<uint16_t>(tri.colour));
            }
            mesh_at.push_back(m);
        }
        std::vector<uint32_t> at;
        for (size_t k = 0; k < nodes.size(); k++) at.push_back(piece(CollisionNode::kBytes));
        for (size_t k = 0; k < nodes.size(); k++) {
            const Node& n = nodes[k];
            const uint32_t o = at[k];
            for (uint32_t f = 0; f < 8; f++) wf(o + 4 * f, f < 4 ? -10.0f - k : 10.0f + k);
            w32(o + CollisionNode::kChildCount, static_cast<uint32_t>(n.children.size()));
            for (size_t c = 0; c < n.children.size(); c++) {
                offset(o + CollisionNode::kChildren + 4 * static_cast<uint32_t>(c), at[n.children[c]], true);
                offset(at[n.children[c]] + CollisionNode::kParent, o);
            }
            w32(o + CollisionNode::kPlacedCommon, 0x66);
            w32(o + CollisionNode::kPlacedOther, 0x67);
            if (n.has_leaf) {
                const uint32_t l = piece(CollisionLeafList::kBytes);
                w32(l + CollisionLeafList::kCount, static_cast<uint32_t>(n.leaf.size()));
                if (!n.leaf.empty()) {
                    const uint32_t e = piece(CollisionLeafList::kEntryBytes * static_cast<uint32_t>(n.leaf.size()));
                    for (size_t j = 0; j < n.leaf.size(); j++) {
                        const uint32_t entry = e + CollisionLeafList::kEntryBytes * static_cast<uint32_t>(j);
                        w32(entry + CollisionLeafList::kEntryTag, n.leaf[j].first);
                        offset(entry + CollisionLeafList::kEntryMesh, n.leaf[j].second >= 0 ? mesh_at[n.leaf[j].second] : 0);
                    }
                    offset(l + CollisionLeafList::kEntries, e, true);
                }
                offset(o + CollisionNode::kLeafList, l);
            }
        }
        offset(at[0] + CollisionNode::kParent, 0);
        offset(World::kTree, at[0]);
        meshes_ = mesh_at;
        return at;
    }
    const std::vector<uint32_t>& meshes() const { return meshes_; }

    // Surface colour records 0 … highest.
    uint32_t colours(int32_t highest) {
        const uint32_t o = piece(World::kColourBytes * static_cast<uint32_t>(highest + 1));
        w32(World::kHighestColour, static_cast<uint32_t>(highest));
        offset(World::kColours, o);
        return o;
    }
    // The resource word list (6 or 12 words); a word's target 0 stays 0.
    uint32_t resource_words(int32_t extra, const std::vector<bool>& present) {
        const uint32_t o = piece(4 * static_cast<uint32_t>(present.size()));
        for (size_t k = 0; k < present.size(); k++) offset(o + 4 * static_cast<uint32_t>(k), present[k] ? piece(16) : 0);
        w32(World::kExtraCount, static_cast<uint32_t>(extra));
        offset(World::kResourceWords, o);
        return o;
    }
    uint32_t settings(uint32_t mode, uint32_t parameter, uint32_t word, std::array<uint8_t, 3> colour) {
        const uint32_t o = piece(16);
        w32(o, mode), w32(o + 4, parameter), w32(o + 8, word);
        for (uint32_t k = 0; k < 3; k++) wr8(base_ + o + 12 + k, colour[k]);
        offset(World::kSettings, o);
        return o;
    }
    uint32_t backdrop(uint32_t entries) {
        const uint32_t o = piece(4 + World::kBackdropEntryBytes * entries);
        w32(o, entries);
        for (uint32_t i = 0; i < entries; i++)
            offset(o + World::kBackdropWord + World::kBackdropEntryBytes * i, piece(16), true);
        offset(World::kBackdrop, o);
        return o;
    }
    // Height grid: nx × ny heights, h(i, j) at ny i + j.
    uint32_t grid(int32_t nx, int32_t ny, float inv_cell, float ox, float oy, uint32_t mode,
                  const std::function<int16_t(int32_t, int32_t)>& h) {
        using H = WorldHeightGrid;
        const uint32_t o = piece(H::kBytes);
        w32(o + H::kNx, static_cast<uint32_t>(nx)), w32(o + H::kNy, static_cast<uint32_t>(ny));
        wf(o + H::kInvCell, inv_cell), wf(o + H::kOriginX, ox), wf(o + H::kOriginY, oy);
        w32(o + H::kMode, mode);
        if (nx > 0 && ny > 0) {
            const uint32_t heights = piece(2 * static_cast<uint32_t>(nx * ny));
            for (int32_t i = 0; i < nx; i++)
                for (int32_t j = 0; j < ny; j++) wr16(base_ + heights + 2 * static_cast<uint32_t>(ny * i + j), h(i, j));
            offset(o + H::kHeights, heights);
        }
        offset(World::kGrid, o);
        return o;
    }
    uint32_t generators(const std::vector<int32_t>& textures) {
        const uint32_t o = piece(World::kGeneratorBytes * static_cast<uint32_t>(textures.size()));
        for (size_t i = 0; i < textures.size(); i++)
            w32(o + World::kGeneratorBytes * static_cast<uint32_t>(i) + World::kGeneratorTexture,
                static_cast<uint32_t>(textures[i]));
        w32(World::kGeneratorCount, static_cast<uint32_t>(textures.size()));
        offset(World::kGenerators, o);
        return o;
    }
    uint32_t render_params() {
        const uint32_t o = piece(WorldRenderParams::kBytes);
        for (uint32_t k = 0; k < WorldRenderParams::kBytes / 4; k++) w32(o + 4 * k, 0x0A000000 + k);
        wf(o + WorldRenderParams::kTintZ, 6.25f);
        wr8(base_ + o + WorldRenderParams::kColourBytes, 7);
        wr8(base_ + o + WorldRenderParams::kColourBytes + 1, 200);
        wr8(base_ + o + WorldRenderParams::kColourBytes + 2, 255);
        wf(o + WorldRenderParams::kValue44, 12.5f);
        wf(o + WorldRenderParams::kValue48, 0.75f);
        offset(World::kRenderParams, o);
        return o;
    }
    // The words relocated only.
    void loose_words() {
        offset(World::kWord3C, piece(16));
        offset(World::kDrawRecord, piece(16));
    }

    // A block of every kind of record: three areas (the second without a
    // draw tree, the third named as the image's name), two portals between
    // them, a tree of four nodes with leaf lists and meshes, colour records,
    // resources, settings, a backdrop, a 4 x 3 grid, generators, parameters
    // and two texture animations.
    void full() {
        WorldBlockBuilder& b = *this;
        area_at = b.areas({{"ENTRY_00", 9, {0}, kMakeTree},
                           {"HALL__01", 8, {0, 1}, World::kNoDrawTree},
                           {WorldPlanted::kAreaName, 0, {1}, kMakeTree}});
        b.portals({{0, 1, 1, {{{0, 0, 0, 7}, {0, 4, 0, 7}, {0, 4, 4, 7}, {0, 0, 4, 7}}}},
                   {1, 2, 1, {{{8, 0, 0, 7}, {8, 4, 0, 7}, {8, 4, 4, 7}, {8, 0, 4, 7}}}}});
        anim_at = b.anim_slots({{4, 0.5f, 1, 0.25f}, {1, 0.5f, 0, 0.25f}});
        b.loose_words();
        b.resources({3, {true, false}, {true}, 0x1000});
        node_at = b.tree({{{1, 2}, {}, false},
                          {{3}, {{0x101, 0}, {0x102, -1}}, true},
                          {{}, {{0x201, 1}}, true},
                          {{}, {}, true}},
                         {{{{{{-10, -10, 0, 1}, {10, -10, 0, 1}, {10, 10, 0, 1}}}, 1, 0},
                           {{{{-10, -10, 0, 1}, {10, 10, 0, 1}, {-10, 10, 0, 1}}}, 2, 1}},
                          {}});
        b.colours(2);
        b.resource_words(0, {true, false, true, true, false, true});
        b.settings(0x00020003, 0x44, 0x55, {1, 2, 3});
        b.backdrop(2);
        b.grid(4, 3, 0.5f, -4.0f, -2.0f, 0, [](int32_t i, int32_t j) { return static_cast<int16_t>(10 * i + j - 5); });
        b.generators({2, 0});
        b.render_params();
        b.vec(World::kLight, {0.5f, -0.25f, 2.0f, 9.0f});
        b.vec(World::kColour1, {0.25f, 0.5f, 1.5f, 2.0f});
        b.vec(World::kColour2, {3.0f, 5.0f, 7.0f, 11.0f});
        for (uint32_t o = 0x70; o <= 0xC4; o += 4) b.w32(o, 0x100 + o);
        b.w32(World::kStatValue1C, 0x31C);
        b.finish();
    }
    std::vector<uint32_t> area_at, anim_at, node_at;

private:
    uint32_t base_, capacity_, next_;
    std::vector<Word> words_;
    TriangleSetUp* triangles_;
    std::vector<uint32_t> meshes_;
};

}  // namespace vavodo_test
