// Shield and staff meshes joined to a shield skin's model: the strips, the
// new vertices at the attach bone, the moved second part of a staff model,
// the orc's shield signature, and the packs and models that give none.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/skin_mesh.h"
#include "hero_anim_test.h"
#include "mods/heroes/model_rerig.h"
#include "mods/heroes/res_override.h"
#include "mods/heroes/shield_mesh.h"
#include "model_builder.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/log_lines.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

constexpr uint32_t kModel = 0x100, kMesh = 0x200, kSkeleton = 0x150;
constexpr int kOrcRow = 12;
// Nine indices over five vertices.
const std::vector<uint16_t> kStrip9 = {0, 1, 2, 3, 4, 3, 2, 1, 0};

// Builds a pack, lets shield_mesh() make the joined model and reads it back. The first part's
// record starts at byte 48 of a model: vertex count at +0, vertex offset at +8, index count at
// +24, index offset at +28, slot count at +32 and the two-byte slots (bone, group) from +36.
class ShieldMesh : public HeroAnimTest {
protected:
    // The row of a skin that is not the orc, attach bone 1, palette bone 5.
    static ShieldRow row(uint32_t skin = 0) {
        ShieldRow r{};
        r.skin = skin;
        r.model_key = kModel;
        r.anim_key = kSkeleton;
        r.shield_model_key = kMesh;
        r.attach_bone = 1;
        r.palette_bone = 5;
        return r;
    }
    struct Made {
        Bytes model;
        bool made = false;
    };
    // shield_mesh() returns a buffer that the caller has to free, or null when it makes no shield.
    // The bytes are copied out and the buffer is freed here, so a test need not care about
    // ownership.
    static Made make(const ShieldRow& r, const Bytes& pack) {
        const Bytes before = pack;
        uint32_t size = 0;
        uint8_t* out = shield_mesh(&r, pack.data(), pack.size(), &size);
        EXPECT_EQ(pack, before);  // the pack is never touched
        Made m;
        if (out) {
            m.model.assign(out, out + size);
            m.made = true;
        }
        std::free(out);
        return m;
    }
    static Bytes pack_of(const SkinnedModel& model, const PrxbRow& mesh, uint32_t bones = 3) {
        return shield_pack(skinned_model(model), prxb_mesh(mesh), shield_skeleton(bones)).bytes();
    }
    // The index offset counts from its own field at +28, not from the start of the part, so the 28
    // is added as well.
    static uint16_t index_at(const Bytes& b, uint32_t part, uint32_t k) {
        const uint32_t first = part + 28 + get32(b, part + 28);
        return static_cast<uint16_t>(b[first + 2 * k] | b[first + 2 * k + 1] << 8);
    }
    // The vertex offset counts from the start of the part and ends 4 bytes before the first
    // vertex. A vertex takes 48 bytes.
    static uint32_t vertex_at(const Bytes& b, uint32_t part, uint32_t k) { return part + get32(b, part + 8) + 4 + 48 * k; }
    // A staff model: a first part of `c0` indices over six vertices and a
    // second of four indices over three.
    static SkinnedModel staff(uint32_t c0, std::vector<std::pair<uint8_t, uint8_t>> slots = {{3, 0}, {5, 2}}) {
        // Of the default slots, {5, 2} is the palette bone's. A vertex index is three times the
        // group, so vertices bound to that slot carry 6.
        SkinnedModel m = shield_body(6, strip_of(c0), std::move(slots), 9);
        SkinnedPart second;
        for (uint32_t k = 0; k < 3; k++) {
            SkinnedVertex v;
            // The rising heights and v values let the staff test recognise each vertex after the
            // part has moved.
            v.pos[1] = 10.0f + static_cast<float>(k);
            v.v = 0.5f * static_cast<float>(k);
            second.vertices.push_back(v);
        }
        // These indices count from the second part's own vertices, so their values stay the same
        // when the first part grows.
        second.strip = {2, 1, 0, 1};
        second.slots = {{9, 0}};
        m.parts.push_back(second);
        return m;
    }
};

TEST_F(ShieldMesh, TheShieldFormJoinsTheStripsAndPlacesTheMeshAtItsBone) {
    // An even and an odd old strip, which both end at 17 indices: 6 + 1 + 1 + 9 and 5 + 2 + 1 + 9.
    for (const uint32_t old : {6u, 5u}) {
        SCOPED_TRACE(old);
        // Slot 2 names the palette bone before slot 1: the last match counts.
        const SkinnedModel body = shield_body(4, {3, 2, 1, 0, 1, 2}, {{3, 0}, {5, 2}, {5, 1}}, 9);
        SkinnedModel model = body;
        model.parts[0].strip.resize(old);
        const PrxbRow mesh = shield_weapon(5, kStrip9);
        SkinnedLayout l;
        const Bytes original = skinned_model(model, &l);
        LogLines log;
        const Made m = make(row(), pack_of(model, mesh));
        ASSERT_TRUE(m.made);
        EXPECT_EQ(m.model.size() % 4096, 0u);
        // The word at 8 is the model's size, and it has to include the padding.
        EXPECT_EQ(get32(m.model, 8), m.model.size());
        EXPECT_EQ(get32(m.model, 48), 4u + 5u);
        ASSERT_EQ(get32(m.model, 48 + 24), 17u);
        std::vector<uint16_t> want(model.parts[0].strip);
        // Repeating the last old index and then the first new one makes triangles without area, so
        // the two strips are linked with nothing drawn between them.
        want.push_back(want.back());
        // An odd strip gets one more repeat, so that the mesh's own indices start at position 8 in
        // both rounds. From an odd position, the triangles of a strip would face the other way.
        if (old % 2) want.push_back(want.back());
        want.push_back(0 + 4);
        // The mesh's indices are raised by 4, the number of vertices already in the part.
        for (const uint16_t k : mesh.strip) want.push_back(static_cast<uint16_t>(k + 4));
        for (uint32_t k = 0; k < 17; k++) EXPECT_EQ(index_at(m.model, 48, k), want[k]) << k;

        for (uint32_t k = 0; k < 4; k++) {
            const SkinnedVertex v = skinned_vertex_at(m.model, vertex_at(m.model, 48, k));
            // The body's texture is the upper half of the stacked one, so its v has to be halved.
            EXPECT_EQ(v.v, model.parts[0].vertices[k].v * 0.5f);
            EXPECT_LE(v.v, 0.5f);
        }
        for (uint32_t k = 0; k < 5; k++) {
            SCOPED_TRACE(k);
            const SkinnedVertex v = skinned_vertex_at(m.model, vertex_at(m.model, 48, 4 + k));
            // Bone 1 turns a quarter about z and stands 1 up: (x, 0, 1) -> (0, x, 2).
            EXPECT_NEAR(v.pos[0], 0.0f, 1e-5f);
            EXPECT_NEAR(v.pos[1], 0.5f * static_cast<float>(k), 1e-5f);
            EXPECT_NEAR(v.pos[2], 2.0f, 1e-5f);
            EXPECT_NEAR(v.normal[0], 0.0f, 1e-5f);
            EXPECT_NEAR(v.normal[1], 1.0f, 1e-5f);
            EXPECT_EQ(v.u, 0.25f);
            // v from 0.2 .. 1.8 to 0.6 .. 1.4.
            EXPECT_FLOAT_EQ(v.v, (mesh.vertices[k].v - 0.0f) * 0.5f + 0.5f);
            // The slot {5, 1} is the one chosen, and three times its group 1 gives the index 3.
            // The second index repeats it with weight 0, so the vertex follows this bone alone.
            EXPECT_EQ(v.index1, 3.0f);
            EXPECT_EQ(v.weight1, 1.0f);
            EXPECT_EQ(v.index2, 3.0f);
            EXPECT_EQ(v.weight2, 0.0f);
        }
        // The shield's texture is the lower half, reached by v / 2 + 0.5: 0.2 becomes 0.6, and 1.8
        // becomes 1.4 without being wrapped or clamped at 1.
        EXPECT_FLOAT_EQ(skinned_vertex_at(m.model, vertex_at(m.model, 48, 4)).v, 0.6f);
        EXPECT_FLOAT_EQ(skinned_vertex_at(m.model, vertex_at(m.model, 48, 8)).v, 1.4f);
        // The slots and the block after the list are the model's.
        EXPECT_TRUE(std::equal(original.begin() + 48 + 36, original.begin() + l.index[0], m.model.begin() + 48 + 36));
        EXPECT_TRUE(log.has("[HEROES] his shield in his model: 5 vertices on bone 5\n"));
        EXPECT_EQ(s_shv_n, 0);  // not the orc
    }
}

TEST_F(ShieldMesh, TheStaffFormMakesRoomAndMovesTheSecondPart) {
    const SkinnedModel model = staff(6);
    const PrxbRow mesh = shield_weapon(5, kStrip9);
    SkinnedLayout l;
    const Bytes original = skinned_model(model, &l);
    LogLines log;
    const Made m = make(row(), pack_of(model, mesh));
    ASSERT_TRUE(m.made);
    const uint32_t second = l.part[1];
    // Only the five vertices, 240 bytes, add to the size before it is rounded up to 4096. The
    // longer strip takes its room from the gap between the strips and the vertices.
    EXPECT_EQ(m.model.size(), (original.size() + 48 * 5 + 4095) / 4096 * 4096);
    EXPECT_EQ(get32(m.model, 8), m.model.size());
    // 6 old, the last again, the first mesh index, 9 mesh indices, one more repeat: 18.
    ASSERT_EQ(get32(m.model, 48 + 24), 18u);
    // The second 6 is the mesh's first index repeated to link the strips, and the one at the end
    // makes the count even. Twelve indices are added to the old six, 24 bytes.
    const std::vector<uint16_t> want = {0, 1, 2, 3, 4, 5, 5, 6, 6, 7, 8, 9, 10, 9, 8, 7, 6, 6};
    for (uint32_t k = 0; k < 18; k++) EXPECT_EQ(index_at(m.model, 48, k), want[k]) << k;
    EXPECT_EQ(get32(m.model, 48), 11u);
    // The second part: its indices moved by 2 B = 24 bytes, its vertices by 48 R.
    EXPECT_EQ(get32(m.model, second + 28), get32(original, second + 28) + 24);
    EXPECT_EQ(get32(m.model, second + 8), get32(original, second + 8) + 240);
    EXPECT_EQ(get32(m.model, second + 24), 4u);
    EXPECT_EQ(get32(m.model, second), 3u);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(index_at(m.model, second, k), model.parts[1].strip[k]);
    for (uint32_t k = 0; k < 3; k++) {
        const SkinnedVertex v = skinned_vertex_at(m.model, vertex_at(m.model, second, k));
        EXPECT_EQ(v.pos[1], model.parts[1].vertices[k].pos[1]);
        // Both parts use the same stacked texture, so the second part's v is halved too.
        EXPECT_EQ(v.v, model.parts[1].vertices[k].v * 0.5f);
    }
    // The new vertices right after the first part's, then the tail moved on.
    EXPECT_EQ(skinned_vertex_at(m.model, vertex_at(m.model, 48, 6)).index1, 6.0f);
    EXPECT_TRUE(std::equal(original.begin() + l.tail, original.end(), m.model.begin() + l.tail + 240));
    EXPECT_TRUE(log.has("[HEROES] his staff in his model: 5 vertices on bone 5 (two parts)\n"));
}

TEST_F(ShieldMesh, AStaffModelOfAnotherLayoutGivesNone) {
    const PrxbRow mesh = shield_weapon(5, kStrip9);
    // Each change is made to a finished model and spoils one thing that the staff form relies on.
    // Byte 48 + 38 is the bone of the second slot, the one that holds bone 5. For the longer
    // strip, the second part's index count is raised until only 11 places are left before the
    // vertices, one fewer than the 12 needed.
    struct Case {
        const char* what;
        std::function<void(Bytes&, const SkinnedLayout&)> change;
    } cases[] = {
        {"no slot of the palette bone", [](Bytes& b, const SkinnedLayout&) { b[48 + 38] = 4; }},
        {"more than 255 slots", [](Bytes& b, const SkinnedLayout&) { put32(b, 48 + 32, 256); }},
        {"an odd first strip", [](Bytes& b, const SkinnedLayout&) { put32(b, 48 + 24, 5); }},
        {"the second part's indices elsewhere",
         [](Bytes& b, const SkinnedLayout& l) { put32(b, l.part[1] + 28, get32(b, l.part[1] + 28) + 2); }},
        {"the second part's vertices elsewhere",
         [](Bytes& b, const SkinnedLayout& l) { put32(b, l.part[1] + 8, get32(b, l.part[1] + 8) + 48); }},
        {"no room for the longer strip",
         [](Bytes& b, const SkinnedLayout& l) { put32(b, l.part[1] + 24, (l.vertex[0] - l.index[1]) / 2 - 11); }},
        {"a size field other than the span", [](Bytes& b, const SkinnedLayout&) { put32(b, 8, get32(b, 8) - 16); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SkinnedLayout l;
        Bytes model = skinned_model(staff(6), &l);
        c.change(model, l);
        LogLines log;
        EXPECT_FALSE(make(row(), shield_pack(model, prxb_mesh(mesh), shield_skeleton(3)).bytes()).made);
        // The log line is the same for all these causes, so it does not tell which of them
        // applied.
        EXPECT_TRUE(log.has("[HEROES] his staff: the model's layout not as expected\n"));
    }
}

TEST_F(ShieldMesh, AShieldThatDoesNotFitIsNotMadeAndSaysWhy) {
    const PrxbRow mesh = shield_weapon(5, kStrip9);
    // The only slot is for bone 3, so palette bone 5 is not found and the log shows slot -1.
    SkinnedModel model = shield_body(6, strip_of(6), {{3, 0}}, 9);
    SkinnedLayout l;
    Bytes b = skinned_model(model, &l);
    // This is the offset field as stored, relative to the part, and the log prints it in that form
    // rather than as a position in the model.
    const uint32_t vertices_at = get32(b, 48 + 8);
    LogLines log;
    EXPECT_FALSE(make(row(), shield_pack(b, prxb_mesh(mesh), shield_skeleton(3)).bytes()).made);
    char line[200];
    std::snprintf(line, sizeof line, "[HEROES] shield: not made (palette slot -1, indices 6, vertices at %X, size %X of %X)\n",
                  vertices_at, static_cast<unsigned>(b.size()), static_cast<unsigned>(b.size()));
    EXPECT_TRUE(log.has(line)) << log.text();

    struct Case {
        const char* what;
        uint32_t room;
        bool made;
    } cases[] = {{"room for the longer strip", 0, true}, {"two bytes short", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model = shield_body(6, strip_of(6), {{5, 0}}, 9);
        b = skinned_model(model, &l);
        // The vertex offset must reach index offset + 2 W + 2 (old count) + 82.
        const uint32_t need = get32(b, 48 + 28) + 2 * 9 + 2 * 6 + 82;
        // With 9 mesh indices and 6 old ones, the limit lies 18 + 12 + 82 = 112 bytes above the
        // index offset. Only the field is changed and the vertices stay where they are, as the
        // test asks only whether a model is made.
        put32(b, 48 + 8, need - c.room);
        LogLines quiet;
        EXPECT_EQ(make(row(), shield_pack(b, prxb_mesh(mesh), shield_skeleton(3)).bytes()).made, c.made);
    }
}

TEST_F(ShieldMesh, TheOrcsShieldIsRecordedAsHisSignature) {
    // The signature depends on the skin being the orc: the same kind of mesh on skin 0 leaves
    // s_shv_n at 0. If the skins were put in another order, this check would point to kOrcRow.
    ASSERT_STREQ(s_skins[kOrcRow].key, "orc");
    // Eighty vertices are recorded as the count, while the 3072 bytes compared below cover the
    // first 64 of them, at 48 bytes each.
    const PrxbRow mesh = shield_weapon(80, strip_of(80));
    const Made m = make(row(kOrcRow), pack_of(shield_body(4, strip_of(4), {{5, 1}}, 80), mesh));
    ASSERT_TRUE(m.made);
    EXPECT_EQ(s_shv_n, 80);
    EXPECT_EQ(s_shv_level, 0);
    const uint32_t first_new = vertex_at(m.model, 48, 4);
    EXPECT_TRUE(std::equal(s_shv_sig, s_shv_sig + 3072, m.model.begin() + first_new));
}

TEST_F(ShieldMesh, SwitchesChooseTheAttachAndPaletteBonesOfTheShieldForm) {
    const PrxbRow mesh = shield_weapon(5, kStrip9);
    const Bytes pack = pack_of(shield_body(6, strip_of(6), {{5, 0}, {7, 3}}, 9), mesh);
    // The row asks for palette bone 5 and attach bone 1, and the switches win over both. Bone 7
    // has the slot {7, 3}, which gives the index 3 * 3 = 9.
    set_switch("MK_SHSKIN", "7");
    set_switch("MK_SHBONE", "2");
    const Made m = make(row(), pack);
    ASSERT_TRUE(m.made);
    const SkinnedVertex v = skinned_vertex_at(m.model, vertex_at(m.model, 48, 6));
    EXPECT_EQ(v.index1, 9.0f);
    EXPECT_NEAR(v.pos[2], 3.0f, 1e-5f);  // bone 2 stands 2 up, unturned
    // Bones count from 0, so 3 is the first number past the end. The result is no shield, not a
    // return to the row's own bone.
    set_switch("MK_SHBONE", "3");       // the skeleton has three bones
    EXPECT_FALSE(make(row(), pack).made);
}

TEST_F(ShieldMesh, PacksAndMeshesThatCannotGiveAShield) {
    const SkinnedModel body = shield_body(4, {0, 1, 2, 3, 2, 1}, {{5, 0}}, 9);
    const PrxbRow mesh = shield_weapon(5, kStrip9);
    auto bytes_of = [](const PrxbRow& r) { return prxb_mesh(r); };
    // The first case is a good pack, which proves that the others fail through their one change
    // and not through something they share. Key 9 in the rows is a key that the pack does not
    // hold.
    struct Case {
        const char* what;
        std::function<Bytes()> pack;
        ShieldRow r;
    } cases[] = {
        {"the shield", [&] { return pack_of(body, mesh); }, row()},
        {"no mesh", [&] { return pack_of(body, mesh); }, [] { ShieldRow r = row(); r.shield_model_key = 9; return r; }()},
        {"no skeleton", [&] { return pack_of(body, mesh); }, [] { ShieldRow r = row(); r.anim_key = 9; return r; }()},
        {"no model", [&] { return pack_of(body, mesh); }, [] { ShieldRow r = row(); r.model_key = 9; return r; }()},
        {"the attach bone past the skeleton", [&] { return pack_of(body, mesh, 1); }, row()},
        {"a mesh not prxb",
         [&] {
             Bytes m = bytes_of(mesh);
             m[0] = 'q';
             return shield_pack(skinned_model(body), m, shield_skeleton(3)).bytes();
         },
         row()},
        {"a strip of 5 bytes",
         [&] {
             Bytes m = bytes_of(mesh);
             // The word at 516 is the strip's size in bytes, and 5 is not a whole number of
             // two-byte indices.
             put32(m, 516, 5);
             return shield_pack(skinned_model(body), m, shield_skeleton(3)).bytes();
         },
         row()},
        {"a strip past the mesh",
         [&] {
             Bytes m = bytes_of(mesh);
             put32(m, 516, 4096);
             return shield_pack(skinned_model(body), m, shield_skeleton(3)).bytes();
         },
         row()},
        {"vertices running into the strip",
         [&] {
             PrxbRow r = mesh;
             // The number of vertices follows from the highest index, so this single index asks
             // for a sixth vertex where the strip's bytes already begin.
             r.strip.back() = 5;  // six vertices, of which five are stored
             return pack_of(body, r);
         },
         row()},
        {"three parts",
         [&] {
             Bytes b = skinned_model(body);
             // The word at 44 is the number of parts: one part takes the shield form and two the
             // staff form, so three fit neither.
             put32(b, 44, 3);
             return shield_pack(b, bytes_of(mesh), shield_skeleton(3)).bytes();
         },
         row()},
        {"a slot count running past the model",
         [&] {
             Bytes b = skinned_model(body);
             // A list of 255 slots would end at 48 + 36 + 510 = 594. This makes sure that the
             // model is shorter, or the case would test nothing.
             EXPECT_LT(b.size(), 48u + 36 + 2 * 255);
             put32(b, 48 + 32, 255);
             return shield_pack(b, bytes_of(mesh), shield_skeleton(3)).bytes();
         },
         row()},
        {"a table of 500 entries with room for 3",
         [&] {
             Bytes p = pack_of(body, mesh);
             // The word at 4 of a pack is the position of its table, and the table begins with the
             // entry count.
             put32(p, get32(p, 4), 500);
             return p;
         },
         row()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LogLines quiet;
        const Bytes pack = c.pack();
        EXPECT_EQ(make(c.r, pack).made, std::string(c.what) == "the shield");
    }
}

TEST_F(ShieldMesh, TheGamesSkinMeshReadersSeeTheRiggedAndTheShieldModelAsBuilt) {
    // A re-rigged model (six slots merged into three) and then its shield
    // model, each planted in guest memory and read where the skinned draw
    // reads a loaded mesh's first part.
    SkinnedModel body = shield_body(6, strip_of(6), {{15, 0}, {17, 1}, {15, 2}, {19, 3}, {17, 4}, {5, 5}}, 9);
    // Index 6 means group 2, the second slot of bone 15. That slot disappears in the merge, so the
    // vertex has to be moved to the slot that stays.
    body.parts[0].vertices[0].index1 = 6.0f;
    Bytes rigged = skinned_model(body);
    std::vector<uint8_t> map(32);
    // Each bone maps to itself, so the only effect is the merging of double slots: bones 15, 17,
    // 15, 19, 17, 5 become 15, 17, 19, 5, numbered as groups 0 to 3.
    for (uint32_t i = 0; i < map.size(); i++) map[i] = static_cast<uint8_t>(i);
    LogLines quiet;
    remap_bones(rigged.data(), static_cast<uint32_t>(rigged.size()), map.data(), static_cast<uint32_t>(map.size()));
    // The shield is joined to the model after the re-rig, so bone 5 is looked up in the merged
    // palette. It is found in group 3 instead of 5, which is why its vertices carry 9 at the end.
    const Made shielded = make(row(), shield_pack(rigged, prxb_mesh(shield_weapon(5, kStrip9)), shield_skeleton(3)).bytes());
    ASSERT_TRUE(shielded.made);
    struct Case {
        const char* what;
        const Bytes& model;
        uint32_t indices;
        std::vector<std::pair<uint8_t, uint8_t>> palette;
    } cases[] = {
        {"re-rigged", rigged, 6, {{15, 0}, {17, 1}, {19, 2}, {5, 3}}},
        {"with the shield", shielded.model, 17, {{15, 0}, {17, 1}, {19, 2}, {5, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t mesh = guest_ram(static_cast<uint32_t>(c.model.size()));
        vavodo_copy_in(mesh, c.model.data(), static_cast<uint32_t>(c.model.size()));
        EXPECT_EQ(rd32(mesh + anim::skin_mesh::kPartCount), 1u);
        const uint32_t part = anim::mesh_part::record(mesh, 0);
        EXPECT_EQ(part, mesh + 48);
        ASSERT_EQ(rd32(part + anim::mesh_part::kPaletteCount), c.palette.size());
        for (uint32_t j = 0; j < c.palette.size(); j++) {
            EXPECT_EQ(rd8(part + anim::mesh_part::kPaletteEntries + 2 * j), c.palette[j].first) << j;
            EXPECT_EQ(rd8(part + anim::mesh_part::kPaletteEntries + 2 * j + 1), c.palette[j].second) << j;
        }
        ASSERT_EQ(rd32(part + anim::mesh_part::kIndexCount), c.indices);
        // The strip where the draw finds it: from the index offset's own field.
        const uint32_t strip = part + anim::mesh_part::kIndexOffset + rd32(part + anim::mesh_part::kIndexOffset);
        for (uint32_t k = 0; k < c.indices; k++)
            EXPECT_EQ(rd16(strip + 2 * k), index_at(c.model, 48, k)) << k;
        // Every strip index names a vertex, whose palette index names an entry.
        const uint32_t vertices = rd32(part);
        const uint32_t first = part + rd32(part + 8) + 4;
        for (uint32_t k = 0; k < c.indices; k++) ASSERT_LT(rd16(strip + 2 * k), vertices);
        for (uint32_t v = 0; v < vertices; v++) {
            const float index = rdf(first + anim::mesh_part::kVertexStride * v + 32);
            // An index divided by 3 gives the palette entry; the shield's 9 leads to entry 3, the
            // last of the four.
            EXPECT_LT(index / 3.0f, static_cast<float>(c.palette.size())) << v;
        }
    }
    // The shield's vertices on the palette bone's entry.
    EXPECT_EQ(skinned_vertex_at(shielded.model, vertex_at(shielded.model, 48, 6)).index1, 9.0f);
}

TEST_F(ShieldMesh, TheSkinnedDrawLoadsThePaletteBoneForTheShieldsSlot) {
    // The shield model as a character's skin mesh; palette bone 5 sits in slot 3.
    SkinnedModel body = shield_body(6, strip_of(6), {{15, 0}, {17, 1}, {19, 2}, {5, 3}}, 9);
    const Made shielded =
        make(row(), shield_pack(skinned_model(body), prxb_mesh(shield_weapon(5, kStrip9)), shield_skeleton(3)).bytes());
    ASSERT_TRUE(shielded.made);
    const uint32_t mesh = guest_ram(static_cast<uint32_t>(shielded.model.size()));
    vavodo_copy_in(mesh, shielded.model.data(), static_cast<uint32_t>(shielded.model.size()));
    const uint32_t model = guest_ram(0x600), set = guest_ram(0x40), world = guest_ram(64);
    wr32(model + anim::model::kSkinMesh, mesh);
    wr32(model + anim::model::kSet, set);
    // The word at 8 of the set is an offset from the set to a block, whose own word at 8 is the
    // number of bones.
    wr32(set + 8, 0x10);
    wr32(set + 0x10 + 8, 24);  // 24 bones: 25 matrices from the palette pass
    // Matrix i of the palette pass holds i in every element; the product keeps it.
    const uint32_t src = guest_ram(64 * 32);
    for (uint32_t i = 0; i < 32; i++)
        for (uint32_t e = 0; e < 16; e++) wrf(src + 64 * i + 4 * e, static_cast<float>(i));
    FakeFn palette{0x0002CA60, 8}, product{0x000FF246, 12}, transpose{0x000FF344, 8};
    FakeFn stream{0x00116C70, 12}, groups{0x00116C30, 4}, strip{0x001184E0, 12};
    palette.returns_eax(src);
    product.body([](const FakeCall& c) {
        for (uint32_t e = 0; e < 16; e++) wrf(c.arg(0) + 4 * e, rdf(c.arg(1) + 4 * e));
    });
    // Groups start at register 22 and take three registers each, the same step of three as in the
    // vertex indices. Bone 15 in group 0 gives register 22 with matrix 16; bone 5 in group 3 gives
    // 22 + 9 = 31 with matrix 6.
    std::vector<std::pair<uint32_t, float>> loaded;  // constant register, the matrix's marker
    // The register comes in ecx and the matrix address in edx. One float is enough to identify the
    // matrix, as its elements are all equal.
    groups.body([&loaded](const FakeCall& c) { loaded.push_back({c.ecx, rdf(c.edx)}); });
    // Runs the skinned draw itself, with the model in ecx and one stack argument that the routine
    // removes on return. Only the helpers it calls are fakes.
    GuestCall(0x0002D5C0).ecx(model).args({world}).pops(4).result(Result::None).run();

    // Group J of entry (K, J) gets bone K's matrix (K + 1 of the pass).
    EXPECT_EQ(loaded, (std::vector<std::pair<uint32_t, float>>{{22, 16.0f}, {25, 18.0f}, {28, 20.0f}, {31, 6.0f}}));
    ASSERT_EQ(strip.count(), 1u);
    // Argument 1 of the strip call is the index count, 6 + 1 + 1 + 9, and argument 2 the address
    // of the indices, so body and shield are drawn in a single call.
    EXPECT_EQ(strip.calls[0].arg(1), 17u);
    for (uint32_t k = 0; k < 17; k++) EXPECT_EQ(rd16(strip.calls[0].arg(2) + 2 * k), index_at(shielded.model, 48, k));
    // Every shield vertex reads the registers of the group the palette bone was loaded into.
    for (uint32_t k = 0; k < 5; k++) {
        const SkinnedVertex v = skinned_vertex_at(shielded.model, vertex_at(shielded.model, 48, 6 + k));
        EXPECT_EQ(22 + static_cast<uint32_t>(v.index1), 31u);
        EXPECT_EQ(v.weight1, 1.0f);
    }
}

}  // namespace VAVODO_TEST_FILE
}  // namespace vavodo_test
