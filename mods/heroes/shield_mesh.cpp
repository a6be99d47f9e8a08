// Shield and staff meshes joined to a hero's model: the weapon mesh's
// vertices posed at the attach bone's bind, given one palette slot, and
// its triangle strip appended to the first part's.
#include "mods/heroes/shield_mesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mods/fixes/hero_state.h"
#include "mods/heroes/anim_images.h"
#include "mods/heroes/anim_pose.h"
#include "mods/heroes/model_images.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/res_override.h"
#include "runtime/env.h"

namespace {

namespace ai = anim_img;
namespace mi = model_img;

// Builds a copy of a hero model in which a weapon mesh is part of the body, drawn in the same
// strip. read_source finds the three resources and turns the mesh into model vertices whose
// palette slot is still open. The model's part count then picks shield_form for one part or
// staff_form for two. Both check the whole layout before they allocate, fill in the slot, halve
// the old texture coordinates and enlarge the first part. The pack is only read, while the bind
// tables are static and shared between calls.
constexpr uint64_t kPage = 4096;
constexpr uint32_t kStripGap = 82;        // room the shield form asks between the longer strip and the vertices
constexpr uint32_t kLastSkinRow = 20;     // rows of the skin table a signature may name
constexpr uint32_t kMaxIndexed = 65536;   // vertices a u16 strip can reach
constexpr float kNoMin = 1e9f;

// The bind tables of the skeleton (not reentrant).
struct BindTables {
    int32_t par[ai::kMaxBones];
    float W[ai::kMaxBones][4];
    float BL[ai::kMaxBones][4];
};
BindTables s_shield_binds;  // not per player
BindTables s_staff_binds;   // not per player

// Rounds up to whole pages: 4096 stays 4096 and 4097 becomes 8192.
uint64_t round_page(uint64_t n) { return (n + kPage - 1) / kPage * kPage; }

// Keeps the low 16 bits only. The forms check old plus new vertices against kMaxIndexed first, so
// joined indices are not cut.
void put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void putf(uint8_t* p, float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    put32(p, v);
}
uint32_t get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
float getf(const uint8_t* p) {
    const uint32_t v = get32(p);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

// One part's header fields, offsets from the model's start.
struct Part {
    uint64_t at = 0;
    uint32_t vertices = 0, vertex_offset = 0, indices = 0, index_offset = 0, slots = 0;
    // Stored offsets count from the part's own header plus a fixed bias, so moving vertex or index
    // data means rewriting the offset of the part that owns it. The sums are 64-bit so that large
    // header values do not wrap before they are compared.
    uint64_t first_vertex() const { return at + vertex_offset + mi::kPartVertexBias; }
    uint64_t vertex_end() const { return first_vertex() + uint64_t{mi::kVertexBytes} * vertices; }
    uint64_t first_index() const { return at + mi::kPartIndexBias + index_offset; }
    uint64_t index_end() const { return first_index() + 2ull * indices; }
};

// Only the header itself is checked against the model's bounds. Where its offsets lead is for the
// two forms to check, and `p` may be partly filled on false.
bool read_part(const ImageView& model, uint64_t at, Part& p) {
    p.at = at;
    return model.fits(at, mi::kPartHeader) && model.u32(at + mi::kPartVertexCount, p.vertices) &&
           model.u32(at + mi::kPartVertexOffset, p.vertex_offset) && model.u32(at + mi::kPartIndexCount, p.indices) &&
           model.u32(at + mi::kPartIndexOffset, p.index_offset) && model.u32(at + mi::kPartSlotCount, p.slots);
}

// What both forms share: the three resources, the attach bone's bind, the
// mesh's strip and its vertices made into model vertices.
struct Source {
    ImageView model;
    uint32_t span = 0;             // the model resource's length in the pack
    uint32_t parts = 0;
    Part first;
    int32_t attach = 0, palette_bone = 0;
    std::vector<uint16_t> strip;   // the mesh's indices (W)
    uint32_t added = 0;            // R: the mesh's vertex count
    std::vector<uint8_t> vertices; // R new 48-byte vertices, palette slot still open
};

// An empty resource counts as not found. The view points into the pack and is no copy.
bool find(const uint8_t* pack, uint64_t size, uint32_t key, int32_t type, ImageView& out) {
    uint32_t start = 0, end = 0;
    int32_t found = 0;
    if (!res_find(pack, size, key, type, &start, &end, &found) || end <= start) return false;
    out = ImageView{pack, size}.sub(start, end - start);
    return out.data != nullptr;
}

// The environment can replace a bone for the shield form only; the staff keeps the row's. Text
// that is no number gives bone 0.
int32_t switch_or(const char* name, int32_t value, bool shield_form) {
    if (!shield_form) return value;
    const char* v = mk_getenv(name);
    return v ? std::atoi(v) : value;
}

// Common steps up to the vertices (the palette slot comes later).
bool read_source(const ShieldRow& row, const uint8_t* pack, uint64_t pack_size, Source& s) {
    ImageView mesh, skel;
    uint32_t magic = 0;
    if (!find(pack, pack_size, row.model_key, mi::kTypeModel, s.model) ||
        !find(pack, pack_size, row.shield_model_key, mi::kTypeMesh, mesh) ||
        !find(pack, pack_size, row.anim_key, mi::kTypeSkeleton, skel))
        return false;
    if (!mesh.u32(0, magic) || magic != mi::kPrxbMagic) return false;
    s.span = static_cast<uint32_t>(s.model.size);
    if (!s.model.u32(mi::kXbgPartCount, s.parts) || (s.parts != 1 && s.parts != 2)) return false;
    if (!read_part(s.model, mi::kXbgParts, s.first)) return false;
    const bool shield_form = s.parts == 1;
    BindTables& b = shield_form ? s_shield_binds : s_staff_binds;

    const uint32_t bones = rt_binds(skel.data, skel.size, b.par, b.W, b.BL);
    s.attach = switch_or("MK_SHBONE", static_cast<int32_t>(row.attach_bone), shield_form);
    s.palette_bone = switch_or("MK_SHSKIN", static_cast<int32_t>(row.palette_bone), shield_form);
    // The attach bone indexes the bind tables, so it must be below the skeleton's bone count. The
    // palette bone is not tested here; an absent one shows up later as slot -1.
    if (s.attach < 0 || static_cast<uint32_t>(s.attach) >= bones) return false;
    uint32_t records = 0;
    float bind[3];
    skel.u32(ai::kBoneRecords, records);
    const uint64_t record = uint64_t{ai::kHier} + records + uint64_t{ai::kBoneRecordSize} * s.attach;
    for (uint32_t c = 0; c < 3; c++)
        if (!skel.f32(record + ai::kBindTranslation + 4 * c, bind[c])) return false;

    uint32_t index_offset = 0, index_size = 0;
    if (!mesh.u32(mi::kPrxbIndexOffset, index_offset) || !mesh.u32(mi::kPrxbIndexSize, index_size)) return false;
    const uint64_t index_at = uint64_t{mi::kPrxbVertices} + index_offset;
    // At least three indices are needed, which is six bytes. An odd trailing byte is dropped by
    // the division below.
    if (index_size <= 5 || !mesh.fits(index_at, index_size)) return false;
    const uint32_t W = index_size / 2;
    s.strip.resize(W);
    uint32_t largest = 0;
    for (uint32_t k = 0; k < W; k++) {
        s.strip[k] = get16(mesh.data + index_at + 2ull * k);
        if (s.strip[k] > largest) largest = s.strip[k];
    }
    // The vertex count follows from the strip: indices up to 40 mean 41 vertices, and any stored
    // beyond the largest index are left behind.
    s.added = largest + 1;
    // The vertices must end before the index data begins, which also keeps the loops below inside
    // the mesh.
    if (uint64_t{mi::kPrxbVertices} + uint64_t{mi::kPrxbVertexBytes} * s.added > index_at) return false;

    const float* q = b.W[s.attach];
    float min_v = kNoMin;
    for (uint32_t k = 0; k < s.added; k++) {
        const float v = getf(mesh.data + mi::kPrxbVertices + mi::kPrxbVertexBytes * k + mi::kPrxbV);
        if (v < min_v) min_v = v;
    }
    // Whole texture repeats are removed, so v values between 1 and 2 are treated like values
    // between 0 and 1.
    const float base = std::floor(min_v);
    s.vertices.assign(uint64_t{mi::kVertexBytes} * s.added, 0);
    for (uint32_t k = 0; k < s.added; k++) {
        const uint8_t* from = mesh.data + mi::kPrxbVertices + mi::kPrxbVertexBytes * k;
        uint8_t* to = s.vertices.data() + uint64_t{mi::kVertexBytes} * k;
        float p[3], n[3], rp[3], rn[3];
        for (uint32_t c = 0; c < 3; c++) {
            p[c] = getf(from + mi::kPrxbPosition + 4 * c);
            n[c] = getf(from + mi::kPrxbNormal + 4 * c);
        }
        qrotv(q, p, rp);
        qrotv(q, n, rn);
        for (uint32_t c = 0; c < 3; c++) {
            // Positions are turned by the bone's bind rotation and then moved by its translation,
            // while normals are only turned.
            putf(to + mi::kVtxPosition + 4 * c, rp[c] + bind[c]);
            putf(to + mi::kVtxNormal + 4 * c, rn[c]);
        }
        std::memcpy(to + mi::kVtxU, from + mi::kPrxbU, 4);
        // Puts the mesh in the lower half of the stacked texture: with base 1, a v of 1.25 becomes
        // 0.25 * 0.5 + 0.5 = 0.625.
        putf(to + mi::kVtxV, (getf(from + mi::kPrxbV) - base) * 0.5f + 0.5f);
        // The full weight goes to one bone, so the mesh moves rigidly with it.
        putf(to + mi::kVtxWeight1, 1.0f);
        putf(to + mi::kVtxWeight2, 0.0f);
    }
    return true;
}

// The palette slot of the palette bone among the first part's first
// `scanned` slots (the last match counts), -1 when none names it.
int32_t palette_slot(const Source& s, uint32_t scanned) {
    int32_t slot = -1;
    for (uint32_t k = 0; k < scanned; k++) {
        const uint8_t* p = s.model.data + s.first.at + mi::kPartSlots + mi::kSlotBytes * k;
        // A slot entry is the bone and then its palette slot, one byte each, so a palette bone
        // that is negative or above 255 matches nothing.
        if (p[0] == static_cast<uint32_t>(s.palette_bone)) slot = p[1];
    }
    return slot;
}

void set_slot(Source& s, int32_t slot) {
    // The vertex stores three times the slot as a float, so slot 5 is written as 15.
    const float index = 3.0f * static_cast<float>(slot);
    for (uint32_t k = 0; k < s.added; k++) {
        uint8_t* to = s.vertices.data() + uint64_t{mi::kVertexBytes} * k;
        putf(to + mi::kVtxIndex1, index);
        putf(to + mi::kVtxIndex2, index);
    }
}

// Every vertex of a part within the copy gets its v halved.
void halve_v(uint8_t* out, const Part& p) {
    for (uint32_t k = 0; k < p.vertices; k++) {
        uint8_t* v = out + p.first_vertex() + uint64_t{mi::kVertexBytes} * k + mi::kVtxV;
        // The hero's own v moves to the upper half, 0.8 to 0.4, leaving the lower half to the
        // weapon.
        putf(v, getf(v) * 0.5f);
    }
}

// After the first part's old indices: its last index again, the first
// mesh index, then the whole mesh strip, mesh indices moved past the old
// vertices. Answers the number written.
uint32_t join_strip(uint8_t* indices, uint32_t old, const Source& s, uint32_t old_vertices, bool odd_repeat) {
    // Needs at least one old index, which both forms check. The repeated indices make triangles
    // without area that link the strips unseen.
    const uint16_t last = get16(indices + 2ull * (old - 1));
    uint32_t at = old;
    put16(indices + 2ull * at++, last);
    // The mesh strip has to start at an even position or its triangles would face the other way.
    // With 5 old indices it starts at 5 + 3 = 8, with 4 at 4 + 2 = 6.
    if (odd_repeat) put16(indices + 2ull * at++, last);
    put16(indices + 2ull * at++, s.strip[0] + old_vertices);
    for (const uint16_t k : s.strip) put16(indices + 2ull * at++, k + old_vertices);
    return at;
}

void shield_not_made(int32_t slot, const Source& s, uint32_t size_field) {
    mk_dbg("[HEROES] shield: not made (palette slot %d, indices %u, vertices at %X, size %X of %X)\n", slot,
           s.first.indices, s.first.vertex_offset, size_field, s.span);
}

uint8_t* shield_form(const ShieldRow& row, Source& s, uint32_t* size_out) {
    const uint32_t scanned = s.first.slots < mi::kMaxSlots ? s.first.slots : mi::kMaxSlots;
    if (!s.model.fits(s.first.at + mi::kPartSlots, uint64_t{mi::kSlotBytes} * scanned)) return nullptr;
    const int32_t slot = palette_slot(s, scanned);
    uint32_t size_field = 0;
    s.model.u32(mi::kXbgTotalSize, size_field);
    const Part& p = s.first;
    const uint64_t W = s.strip.size();
    // The strip grows in place towards the vertices, so the gap between them must hold it. The
    // vertices must also lie within the resource, and the joined count must stay within reach of
    // 16-bit indices.
    const bool fits = slot >= 0 && p.indices > 0 &&
                      uint64_t{p.vertex_offset} >= uint64_t{p.index_offset} + 2 * W + 2ull * p.indices + kStripGap &&
                      size_field <= s.span && p.vertex_end() <= s.span &&
                      uint64_t{p.vertices} + s.added <= kMaxIndexed;
    if (!fits) {
        shield_not_made(slot, s, size_field);
        return nullptr;
    }
    set_slot(s, slot);
    const uint64_t want = p.vertex_end() + s.vertices.size();
    // The larger of both needs is taken, so the copy of the old model fits as well. With vertices
    // ending at 20480 and 100 new ones of 48 bytes, 25280 is rounded up to 28672.
    const uint64_t size = round_page(want) > round_page(s.span) ? round_page(want) : round_page(s.span);
    if (size > UINT32_MAX) return nullptr;
    // Zeroed, so the padding up to the page's end is defined. The block passes to the caller and
    // comes from the C heap.
    uint8_t* out = static_cast<uint8_t*>(std::calloc(1, size));
    if (!out) return nullptr;
    std::memcpy(out, s.model.data, s.span);
    halve_v(out, p);
    std::memcpy(out + p.vertex_end(), s.vertices.data(), s.vertices.size());
    const uint32_t count = join_strip(out + p.first_index(), p.indices, s, p.vertices, p.indices % 2 != 0);
    put32(out + p.at + mi::kPartIndexCount, count);
    put32(out + p.at + mi::kPartVertexCount, p.vertices + s.added);
    put32(out + mi::kXbgTotalSize, static_cast<uint32_t>(size));

    // The row's skin number is checked before it indexes the skin table. The vertices are recorded
    // after set_slot, so the record matches what the finished model contains.
    if (row.skin <= kLastSkinRow && s_skins[row.skin].key && std::strcmp(s_skins[row.skin].key, "orc") == 0) {
        const size_t bytes = s.vertices.size() < sizeof s_shv_sig ? s.vertices.size() : sizeof s_shv_sig;
        std::memcpy(s_shv_sig, s.vertices.data(), bytes);
        s_shv_n = static_cast<int>(s.added);
        s_shv_level = 0;
    }
    mk_dbg("[HEROES] his shield in his model: %u vertices on bone %d\n", s.added, s.palette_bone);
    *size_out = static_cast<uint32_t>(size);
    return out;
}

uint8_t* staff_form(Source& s, uint32_t* size_out) {
    const Part& p = s.first;
    const uint64_t W = s.strip.size();
    // The number of indices inserted, kept even: a mesh strip of 5 gives 8 and one of 6 also gives
    // 8. Together with an even first strip this keeps the total even.
    const uint64_t B = W + 2 + W % 2;
    uint32_t size_field = 0;
    s.model.u32(mi::kXbgTotalSize, size_field);
    // Too many slots are refused here and not capped as in the shield form, because the second
    // part's header is located by the end of the slot list.
    const bool slots_fit =
        p.slots <= mi::kMaxSlots && s.model.fits(p.at + mi::kPartSlots, uint64_t{mi::kSlotBytes} * p.slots);
    const int32_t slot = slots_fit ? palette_slot(s, p.slots) : -1;
    Part second;
    const uint64_t second_at = (p.at + mi::kPartSlots + uint64_t{mi::kSlotBytes} * p.slots + 3) & ~uint64_t{3};
    // The shifting below assumes one exact layout: both strips back to back, then room for the
    // insertion, then both vertex blocks back to back. The first strip must be even, since
    // join_strip is called without the extra repeat.
    const bool fits = slot >= 0 && read_part(s.model, second_at, second) && p.indices > 0 && p.indices % 2 == 0 &&
                      p.index_end() == second.first_index() && second.first_vertex() == p.vertex_end() &&
                      second.index_end() + 2 * B <= p.first_vertex() && second.vertex_end() <= s.span &&
                      size_field == s.span && uint64_t{p.vertices} + s.added <= kMaxIndexed;
    if (!fits) {
        mk_dbg("[HEROES] his staff: the model's layout not as expected\n");
        return nullptr;
    }
    set_slot(s, slot);
    const uint64_t grown = uint64_t{mi::kVertexBytes} * s.added;
    const uint64_t size = round_page(uint64_t{s.span} + grown);
    if (size > UINT32_MAX) return nullptr;
    uint8_t* out = static_cast<uint8_t*>(std::calloc(1, size));
    if (!out) return nullptr;
    std::memcpy(out, s.model.data, s.span);
    // Both parts are halved while their vertices are still where the headers read earlier say they
    // are.
    halve_v(out, p);
    halve_v(out, second);

    // The second strip moves out first, because join_strip writes over its old place. The ranges
    // can overlap, so this has to be memmove.
    std::memmove(out + second.first_index() + 2 * B, out + second.first_index(), 2ull * second.indices);
    uint8_t* indices = out + p.first_index();
    uint32_t count = join_strip(indices, p.indices, s, p.vertices, false);
    const uint16_t last = get16(indices + 2ull * (count - 1));
    while (count < p.indices + B) put16(indices + 2ull * count++, last);
    put32(out + second.at + mi::kPartIndexOffset, static_cast<uint32_t>(second.index_offset + 2 * B));

    const uint64_t end = p.vertex_end();
    // Everything from the end of the first part's vertices moves up to open a gap of exactly the
    // new vertices' size. Copying those in first would overwrite the second part.
    std::memmove(out + end + grown, out + end, s.span - end);
    std::memcpy(out + end, s.vertices.data(), grown);
    put32(out + p.at + mi::kPartIndexCount, count);
    put32(out + p.at + mi::kPartVertexCount, p.vertices + s.added);
    // The second part's header stays in place while its vertices have moved, so its offset grows
    // by the same amount.
    put32(out + second.at + mi::kPartVertexOffset, static_cast<uint32_t>(second.vertex_offset + grown));
    put32(out + mi::kXbgTotalSize, static_cast<uint32_t>(size));
    mk_dbg("[HEROES] his staff in his model: %u vertices on bone %d (two parts)\n", s.added, s.palette_bone);
    *size_out = static_cast<uint32_t>(size);
    return out;
}

}  // namespace

// On null the caller has no block to free and *size_out is untouched; otherwise the size is the
// block's full length in whole pages.
uint8_t* shield_mesh(const ShieldRow* row, const uint8_t* pack, uint64_t pack_size, uint32_t* size_out) {
    if (!row || !pack || !size_out) return nullptr;
    Source s;
    if (!read_source(*row, pack, pack_size, s)) return nullptr;
    return s.parts == 1 ? shield_form(*row, s, size_out) : staff_form(s, size_out);
}
