// Builds the game's model images from tables: " XBG" models (parts with
// palettes, 48-byte vertices and strips), "prxb" weapon meshes, and level
// packs holding a shield skin's model, mesh and skeleton (PackBuilder of
// pack_fixture.h). No test framework: the fuzz seeds are written from it too.
//
// Model layout: the 48-byte header, the part list, a data block after the
// list (which the first part's index offset at +76 bounds), the parts'
// strips one after the other, free room, the parts' vertices one after the
// other, then a tail.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "anim_builder.h"
#include "pack_fixture.h"

namespace vavodo_test {

struct SkinnedVertex {
    float pos[3] = {0, 0, 0};
    float normal[3] = {0, 0, 1};
    float u = 0, v = 0;
    float index1 = 0, weight1 = 1, index2 = 0, weight2 = 0;
};

struct SkinnedPart {
    std::vector<SkinnedVertex> vertices;
    std::vector<uint16_t> strip;
    std::vector<std::pair<uint8_t, uint8_t>> slots;  // {bone, palette number}
};

struct SkinnedModel {
    uint32_t flag = 0;
    float colour[4] = {1, 1, 1, 1};  // the fourth is the shine level
    std::vector<SkinnedPart> parts;
    uint32_t block = 16;     // bytes of the data block after the list (0xAB)
    uint32_t room = 128;     // free bytes between the strips and the vertices
    uint32_t tail = 16;      // bytes after the vertices (0xEE), more up to a multiple of 16
};

// Offsets of a built model's pieces (image offsets).
struct SkinnedLayout {
    std::vector<uint32_t> part, index, vertex;
    uint32_t list_end = 0, block_end = 0, tail = 0;
};

inline Bytes skinned_vertex_bytes(const SkinnedVertex& v) {
    Bytes b(48, 0);
    for (int c = 0; c < 3; c++) {
        anim_putf(b, 4 * c, v.pos[c]);
        anim_putf(b, 12 + 4 * c, v.normal[c]);
    }
    const float rest[6] = {v.u, v.v, v.index1, v.weight1, v.index2, v.weight2};
    for (int i = 0; i < 6; i++) anim_putf(b, 24 + 4 * i, rest[i]);
    return b;
}

inline SkinnedVertex skinned_vertex_at(const Bytes& image, size_t at) {
    SkinnedVertex v;
    for (int c = 0; c < 3; c++) {
        v.pos[c] = anim_getf(image, at + 4 * c);
        v.normal[c] = anim_getf(image, at + 12 + 4 * c);
    }
    float* rest[6] = {&v.u, &v.v, &v.index1, &v.weight1, &v.index2, &v.weight2};
    for (int i = 0; i < 6; i++) *rest[i] = anim_getf(image, at + 24 + 4 * i);
    return v;
}

inline Bytes skinned_model(const SkinnedModel& row, SkinnedLayout* layout = nullptr) {
    SkinnedLayout l;
    Bytes b(48, 0);
    put_tag(b, 0, " XBG");
    anim_put32(b, 20, row.flag);
    for (int c = 0; c < 4; c++) anim_putf(b, 24 + 4 * c, row.colour[c]);
    anim_put32(b, 44, static_cast<uint32_t>(row.parts.size()));
    for (const SkinnedPart& p : row.parts) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        l.part.push_back(at);
        b.resize(at + 36, 0);
        anim_put32(b, at + 32, static_cast<uint32_t>(p.slots.size()));
        for (const auto& [bone, number] : p.slots) {
            b.push_back(bone);
            b.push_back(number);
        }
        b.resize((b.size() + 3) / 4 * 4, 0);
    }
    l.list_end = static_cast<uint32_t>(b.size());
    b.resize(b.size() + row.block + 76, 0xAB);
    l.block_end = l.list_end + row.block;
    for (size_t i = 0; i < row.parts.size(); i++) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        l.index.push_back(at);
        anim_put32(b, l.part[i] + 24, static_cast<uint32_t>(row.parts[i].strip.size()));
        anim_put32(b, l.part[i] + 28, at - l.part[i] - 28);
        for (const uint16_t k : row.parts[i].strip) {
            b.push_back(static_cast<uint8_t>(k));
            b.push_back(static_cast<uint8_t>(k >> 8));
        }
    }
    b.resize((b.size() + 3) / 4 * 4 + row.room, 0);
    for (size_t i = 0; i < row.parts.size(); i++) {
        const uint32_t at = static_cast<uint32_t>(b.size());
        l.vertex.push_back(at);
        anim_put32(b, l.part[i], static_cast<uint32_t>(row.parts[i].vertices.size()));
        anim_put32(b, l.part[i] + 8, at - l.part[i] - 4);
        for (const SkinnedVertex& v : row.parts[i].vertices) {
            const Bytes vb = skinned_vertex_bytes(v);
            b.insert(b.end(), vb.begin(), vb.end());
        }
    }
    l.tail = static_cast<uint32_t>(b.size());
    b.resize(b.size() + row.tail, 0xEE);
    // Whole 16-byte steps, so a pack's resource span is the image's size.
    b.resize(std::max<size_t>(96, (b.size() + 15) / 16 * 16), 0xEE);
    anim_put32(b, 8, static_cast<uint32_t>(b.size()));
    if (layout) *layout = l;
    return b;
}

// A vertex of the weapon mesh.
struct PrxbVertex {
    float pos[3] = {0, 0, 0};
    float normal[3] = {0, 0, 1};
    float u = 0, v = 0;
};

struct PrxbRow {
    std::vector<PrxbVertex> vertices;
    std::vector<uint16_t> strip;
    uint32_t gap = 0;  // bytes between the vertices and the strip
};

// The mesh: header to 4096, vertices, then the strip (its offset from 4096).
inline Bytes prxb_mesh(const PrxbRow& row) {
    Bytes b(4096, 0);
    put_tag(b, 0, "prxb");
    for (const PrxbVertex& v : row.vertices) {
        const size_t at = b.size();
        b.resize(at + 32, 0);
        for (int c = 0; c < 3; c++) {
            anim_putf(b, at + 4 * c, v.pos[c]);
            anim_putf(b, at + 12 + 4 * c, v.normal[c]);
        }
        anim_putf(b, at + 24, v.u);
        anim_putf(b, at + 28, v.v);
    }
    b.resize(b.size() + row.gap, 0);
    anim_put32(b, 496, static_cast<uint32_t>(b.size() - 4096));
    anim_put32(b, 516, static_cast<uint32_t>(2 * row.strip.size()));
    for (const uint16_t k : row.strip) {
        b.push_back(static_cast<uint8_t>(k));
        b.push_back(static_cast<uint8_t>(k >> 8));
    }
    return b;
}

// The pack of a shield skin: its model (type 100), the mesh (200) and the
// skeleton (150) under the given keys; more resources may be added.
struct ShieldPackKeys {
    uint32_t model = 0x100, mesh = 0x200, skeleton = 0x150;
};
inline PackBuilder shield_pack(const Bytes& model, const Bytes& mesh, const Bytes& skeleton, ShieldPackKeys keys = {}) {
    PackBuilder p;
    p.add(100, keys.model, model).add(200, keys.mesh, mesh).add(150, keys.skeleton, skeleton);
    return p;
}

// A body part of `vertices` vertices (v from 0 to 1, skinned to slot 0)
// with `strip` and the given slots; room enough for the longer strip.
inline SkinnedModel shield_body(uint32_t vertices, std::vector<uint16_t> strip,
                                std::vector<std::pair<uint8_t, uint8_t>> slots, uint32_t mesh_indices) {
    SkinnedModel m;
    SkinnedPart p;
    for (uint32_t k = 0; k < vertices; k++) {
        SkinnedVertex v;
        v.pos[0] = static_cast<float>(k);
        v.u = 0.125f * static_cast<float>(k % 8);
        v.v = vertices > 1 ? static_cast<float>(k) / static_cast<float>(vertices - 1) : 0.5f;
        p.vertices.push_back(v);
    }
    p.strip = std::move(strip);
    p.slots = std::move(slots);
    m.parts.push_back(p);
    m.room = 2 * mesh_indices + 2 * static_cast<uint32_t>(m.parts[0].strip.size()) + 96;
    return m;
}

// A weapon mesh of `vertices` vertices along x (v from 0.2 to 1.8) and a
// strip over them.
inline PrxbRow shield_weapon(uint32_t vertices, std::vector<uint16_t> strip) {
    PrxbRow w;
    for (uint32_t k = 0; k < vertices; k++) {
        PrxbVertex v;
        v.pos[0] = 0.5f * static_cast<float>(k);
        v.pos[2] = 1.0f;
        v.normal[0] = 1.0f;
        v.normal[2] = 0.0f;
        v.u = 0.25f;
        v.v = vertices > 1 ? 0.2f + 1.6f * static_cast<float>(k) / static_cast<float>(vertices - 1) : 0.2f;
        w.vertices.push_back(v);
    }
    w.strip = std::move(strip);
    return w;
}

// A strip 0, 1, ..., n - 1.
inline std::vector<uint16_t> strip_of(uint32_t n) {
    std::vector<uint16_t> s;
    for (uint32_t k = 0; k < n; k++) s.push_back(static_cast<uint16_t>(k));
    return s;
}

// A skeleton of a chain of `bones` bones, bone 1 turned a quarter about z.
inline Bytes shield_skeleton(uint32_t bones) {
    ModelRow row;
    row.bones = bone_chain(bones);
    if (bones > 1) row.bones[1].q = axis_angle(0, 0, 1, 1.5707964f);
    return aniz_image(row);
}

}  // namespace vavodo_test
