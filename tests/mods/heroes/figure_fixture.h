// A planted humanoid in a planted level pack, for the figure and weapon
// pictures: a torso, a head, two arm chains ending in hands and two legs as
// flat quads facing the viewer (one model part whose palette maps slot b + 2
// to bone b), a DXT1 texture of coloured bands, and a long blade ("prxb")
// held by the right hand (attach point 0) with its own texture. No test
// framework: the fuzz seeds are written from it too.
#pragma once
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "anim_builder.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/block_codecs.h"
#include "model_builder.h"
#include "pack_fixture.h"

namespace vavodo_test {

struct Humanoid {
    uint32_t model_key = 0x5100, skel_key = 0x5150, tex_key = 0x5300;
    uint32_t blade_key = 0x5200, blade_tex_key = 0x5301;
    std::vector<BoneRow> bones;
    SkinnedModel model;
    PrxbRow blade;
    std::vector<Bytes> anims;
    uint8_t tex_format = 17;
    bool blade_texture = true;
    uint32_t hand_point = 8;  // attach point 0's bone
    bool upright = false;     // the skin's upright-weapon flag
    bool tint = false;        // the skin's weapon-tint flag
};

// Bones: 0 hips, 1 chest, 2 head, 3-5 the left arm, 6-8 the right arm
// (hands at x = -0.9 and 0.9), 9 and 10 the legs.
inline std::vector<BoneRow> humanoid_bones() {
    const float t[11][3] = {{0, 0, 1.0f},     {0, 0, 1.5f},     {0, 0, 2.0f},  {-0.3f, 0, 1.8f},
                            {-0.6f, 0, 1.8f}, {-0.9f, 0, 1.8f}, {0.3f, 0, 1.8f}, {0.6f, 0, 1.8f},
                            {0.9f, 0, 1.8f},  {-0.15f, 0, 0.5f}, {0.15f, 0, 0.5f}};
    const int parent[11] = {-1, 0, 1, 1, 3, 4, 1, 6, 7, 0, 0};
    std::vector<BoneRow> b(11);
    for (int i = 0; i < 11; i++) {
        for (int c = 0; c < 3; c++) b[i].t[c] = t[i][c];
        b[i].parent = parent[i];
    }
    return b;
}

// A quad from (x0, z0) to (x1, z1) at depth y, skinned to `bone` (register
// 3 * (bone + 2)), its texture coordinates over the band v0 .. v1; joined
// to the strip by repeated indices.
inline void humanoid_quad(SkinnedPart& p, float x0, float z0, float x1, float z1, float y, int bone, float v0,
                          float v1) {
    const uint16_t first = static_cast<uint16_t>(p.vertices.size());
    const float corner[4][2] = {{x0, z0}, {x1, z0}, {x0, z1}, {x1, z1}};
    for (int k = 0; k < 4; k++) {
        SkinnedVertex v;
        v.pos[0] = corner[k][0];
        v.pos[1] = y;
        v.pos[2] = corner[k][1];
        v.normal[0] = 0;
        v.normal[1] = -1;
        v.normal[2] = 0;
        v.u = k & 1 ? 0.9f : 0.1f;
        v.v = k & 2 ? v1 : v0;
        v.index1 = static_cast<float>(3 * (bone + 2));
        v.weight1 = 1;
        v.index2 = 0;
        v.weight2 = 0;
        p.vertices.push_back(v);
    }
    if (!p.strip.empty()) {
        p.strip.push_back(p.strip.back());
        p.strip.push_back(first);
    }
    for (uint16_t k = 0; k < 4; k++) p.strip.push_back(static_cast<uint16_t>(first + k));
}

inline SkinnedModel humanoid_model() {
    SkinnedModel m;
    SkinnedPart p;
    humanoid_quad(p, -0.3f, 1.0f, 0.3f, 1.9f, 0, 1, 0.0f, 0.24f);        // torso
    humanoid_quad(p, -0.15f, 1.9f, 0.15f, 2.3f, -0.01f, 2, 0.25f, 0.49f);  // head
    humanoid_quad(p, -0.9f, 1.72f, -0.3f, 1.88f, -0.02f, 4, 0.5f, 0.74f);  // left arm
    humanoid_quad(p, 0.3f, 1.72f, 0.9f, 1.88f, -0.02f, 7, 0.5f, 0.74f);    // right arm
    humanoid_quad(p, -0.28f, 0.0f, -0.04f, 1.0f, 0.01f, 9, 0.75f, 0.99f);  // legs
    humanoid_quad(p, 0.04f, 0.0f, 0.28f, 1.0f, 0.01f, 10, 0.75f, 0.99f);
    // The arms' outer halves follow the hands.
    for (size_t v = 8; v < 16; v++)
        if (std::fabs(p.vertices[v].pos[0]) > 0.8f) p.vertices[v].index1 = static_cast<float>(3 * ((v < 12 ? 5 : 8) + 2));
    for (uint8_t b = 0; b < 11; b++) p.slots.push_back({b, static_cast<uint8_t>(b + 2)});
    m.parts.push_back(p);
    m.room = 64;
    return m;
}

// A blade 1.4 long along the hand's z with a cross guard.
inline PrxbRow humanoid_blade() {
    PrxbRow w;
    const float pts[8][3] = {{-0.04f, 0, -0.2f}, {0.04f, 0, -0.2f}, {-0.04f, 0, 1.2f}, {0.0f, 0, 1.4f},
                             {-0.2f, 0, 0.0f},   {0.2f, 0, 0.0f},   {-0.2f, 0, 0.06f}, {0.2f, 0, 0.06f}};
    for (int k = 0; k < 8; k++) {
        PrxbVertex v;
        for (int c = 0; c < 3; c++) v.pos[c] = pts[k][c];
        v.normal[0] = 0;
        v.normal[1] = -1;
        v.normal[2] = 0;
        v.u = pts[k][0] > 0 ? 0.75f : 0.25f;
        v.v = k < 4 ? 0.25f : 0.75f;
        w.vertices.push_back(v);
    }
    PrxbVertex tip = w.vertices[1];
    tip.pos[2] = 1.2f;
    w.vertices.push_back(tip);  // 8
    w.strip = {0, 1, 2, 8, 3, 3, 4, 4, 5, 6, 7};
    return w;
}

inline Humanoid humanoid() {
    Humanoid h;
    h.bones = humanoid_bones();
    h.model = humanoid_model();
    h.blade = humanoid_blade();
    return h;
}

// A DXT1 texture resource of w x h in horizontal bands of the colours.
inline Bytes band_texture(uint32_t w, uint32_t h, const std::vector<uint32_t>& colours, uint8_t format = 17) {
    std::vector<uint32_t> px(size_t{w} * h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            px[size_t{y} * w + x] = colours[y * colours.size() / h] ^ ((x / 4 + y / 4) % 2 ? 0x101010u : 0u);
    Bytes b(128 + size_t{(w + 3) / 4} * ((h + 3) / 4) * 8, 0);
    put32(b, 4, w);
    put32(b, 8, h);
    b[12] = format;
    dxt1_encode(px.data(), w, h, b.data() + 128);
    return b;
}

inline Bytes humanoid_skeleton(const Humanoid& h) {
    ModelRow row;
    row.bones = h.bones;
    SkelRow skel;
    skel.points = {{h.hand_point}};
    row.skel = skel;
    row.anims = h.anims;
    return aniz_image(row);
}

inline PackBuilder humanoid_pack(const Humanoid& h) {
    PackBuilder p;
    p.add(100, h.model_key, skinned_model(h.model));
    p.add(150, h.skel_key, humanoid_skeleton(h));
    p.add(300, h.tex_key, band_texture(16, 16, {0xC04030, 0xE0C090, 0x3050B0, 0x505050}, h.tex_format));
    p.add(200, h.blade_key, prxb_mesh(h.blade));
    if (h.blade_texture) p.add(300, h.blade_tex_key, band_texture(8, 8, {0xD0D8E0, 0x806040}));
    return p;
}

// The console path of the planted pack and its file under the game folder.
constexpr const char* kHumanoidPath = "\\Device\\CdRom0\\worlds\\FIGURE1.bfa";

// Skin row `row` drawn from the pack: its model, skeleton and texture, and
// the blade in hand 1.
inline void humanoid_row(int row, const Humanoid& h) {
    SkinRow& r = s_skins[row];
    r.path = kHumanoidPath;
    r.model_key = h.model_key;
    r.anim_key = h.skel_key;
    r.texture_key = h.tex_key;
    r.weapon_path = kHumanoidPath;
    r.weapon_key = h.blade_key;
    r.weapon_extra = h.blade_tex_key;
    r.weapon_hand = 1;
    r.bow = 0;
    r.bolt = h.upright ? 1 : 0;
    r.tint_w2 = h.tint ? 1 : 0;
}

inline void write_humanoid(const std::filesystem::path& game, const Humanoid& h) {
    humanoid_pack(h).write(game / "worlds" / "FIGURE1.bfa");
}

// The item pictures' pack: a blade (hand 1) and a short club (hand 0),
// each with its own texture.
constexpr const char* kItemsPath = "\\Device\\CdRom0\\worlds\\ITEMS1.bfa";
constexpr uint32_t kBladeKey = 0x6200, kBladeTex = 0x6301, kClubKey = 0x6201, kClubTex = 0x6302;
inline PrxbRow club_mesh() {
    PrxbRow w = humanoid_blade();
    for (PrxbVertex& v : w.vertices) {
        v.pos[0] *= 2.5f;
        v.pos[2] *= 0.5f;
    }
    return w;
}
inline void write_items(const std::filesystem::path& game) {
    PackBuilder p;
    p.add(200, kBladeKey, prxb_mesh(humanoid_blade())).add(300, kBladeTex, band_texture(8, 8, {0xD0D8E0, 0x806040}));
    p.add(200, kClubKey, prxb_mesh(club_mesh())).add(300, kClubTex, band_texture(8, 8, {0x704020, 0xA08050}));
    p.write(game / "worlds" / "ITEMS1.bfa");
}
// Skin row `row` holding the club in hand 0 (bit 0) and the blade in hand 1
// (bit 1).
inline void item_hands(int row, int hands) {
    SkinRow& r = s_skins[row];
    r.bow = 0;
    r.weapon_path = kItemsPath;
    r.weapon_key = hands & 1 ? kClubKey : 0;
    r.weapon_extra = kClubTex;
    r.weapon_hand = 0;
    r.weapon2_path = kItemsPath;
    r.weapon2_key = hands & 2 ? kBladeKey : 0;
    r.weapon2_extra = kBladeTex;
}

}  // namespace vavodo_test
