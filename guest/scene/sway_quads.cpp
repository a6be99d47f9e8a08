// The secondary quads: per used bucket (one texture each) every record of
// the bucket becomes a quad of four vertices, two of its corners bent about
// the other two by a sway and a tilt matrix, drawn as one alpha-tested,
// unculled quad list.
#include "guest/render/fog.h"
#include "guest/render/render_state.h"
#include "guest/render/trails.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"

using scene::GeometryTexture;
using scene::QuadCorner;
using scene::QuadVertex;
using scene::SecondaryDrawList;
using scene::SecondaryDrawRecord;
using scene::SwayMatrixSet;

namespace {

constexpr uint32_t kWorld = 0x003C35A0;       // u32: the World object
constexpr uint32_t kWorldGeometry = 0x40;     // u32: the level's geometry set
constexpr uint32_t kColourScale = 0x00170458; // f32
constexpr uint32_t kAlphaReference = render::state_word(61);  // 0x124484
constexpr uint32_t kAlphaFunction = render::state_word(58);   // 0x124478
constexpr uint32_t kFogWord = render::state_word(92);         // 0x124500
constexpr uint32_t kMethodAlphaFunction = 0x0004033C, kMethodAlphaReference = 0x00040340;
constexpr uint32_t kAlphaGreater = 0x204;
constexpr uint32_t kOneBits = 0x3F800000;
constexpr uint32_t kQuadList = 8;
constexpr uint32_t kViewRegister = 96, kFogRegister = 100;
constexpr uint32_t kVertexShaderPlain = 55, kVertexShaderFog = 56, kVertexShaderFogMode = 57;

// Corner blocks in build order, and the vertex slot each goes to.
constexpr uint32_t kCorners[4] = {SecondaryDrawRecord::kCorner0, SecondaryDrawRecord::kCorner1,
                                  SecondaryDrawRecord::kCorner2, SecondaryDrawRecord::kCorner3};
// The outline of the quad runs through corners 1, 0, 2, 3, so the two fixed corners 0 and 2 are
// neighbours on it, and so are the two bent corners 3 and 1.
constexpr uint32_t kSlots[4] = {1, 0, 2, 3};

// The stage-0 filter words 0x12419C, 0x1241A0, 0x1241A4 per filter mode.
constexpr uint32_t kFilters[6][3] = {{1, 1, 0}, {2, 2, 0}, {0, 1, 1}, {0, 1, 2}, {0, 2, 1}, {0, 2, 2}};

// Frame locals of the pass (16-byte aligned).
constexpr uint32_t kView = 0x00, kFog = 0x40, kPassLocals = 0x50;

// The value goes over on the x87 stack and the integer comes back in eax, read here as signed.
int32_t truncate(double v, uint32_t ra) {
    vavodo_fpush(v);
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

// Keeps the low eight bits of the scaled value, so it wraps instead of clamping: a result of 300
// gives 44, and -1 gives 255.
uint32_t colour_byte(uint32_t corner, uint32_t offset, uint32_t ra) {
    return static_cast<uint32_t>(truncate(static_cast<double>(rdf(corner + offset)) * rdf(kColourScale), ra)) & 0xFF;
}

}  // namespace

// ecx secondary record: one quad more in the buffer, at most 1536 a bucket.
void sub_00048CD0() {
    const uint32_t record = g_ecx;
    const uint32_t built = rd32(SecondaryDrawList::kQuadCount);
    // A full buffer drops the record and leaves the count alone, so the caller can go on walking
    // its list to the end.
    if (built >= SecondaryDrawList::kMaxQuads) {
        vavodo_ret();
        return;
    }
    const uint32_t quad = rd32(SecondaryDrawList::kQuads) + SecondaryDrawList::kQuadBytes * built;
    const uint32_t mark = g_esp;
    // One aligned block holds three vectors of four floats: the offset from the anchor, the offset
    // after the sway, and the offset after the tilt.
    const uint32_t vec = vavodo_locals(48, 16), swayed = vec + 16, tilted = vec + 32;
    const int32_t sway_class = static_cast<int32_t>(rd32(record + SecondaryDrawRecord::kSwayClass));
    // The comparison is signed, so a negative class takes the first set. The tilt uses only the
    // low two bits: class 5 gets tilt 1, class -1 gets tilt 3.
    const uint32_t set = sway_class < static_cast<int32_t>(SecondaryDrawRecord::kFirstSetClasses) ? SwayMatrixSet::kFirst
                                                                                                  : SwayMatrixSet::kSecond;
    const uint32_t tilt = SecondaryDrawList::tilt(static_cast<uint32_t>(sway_class) & 3);
    float anchor[3] = {};
    // The build order matters: an even corner sets the anchor and keeps its place, and the odd
    // corner after it bends about that anchor, 1 about 0 and 3 about 2.
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t c = record + kCorners[k], v = quad + SecondaryDrawList::kVertexBytes * kSlots[k];
        wr32(v + QuadVertex::kU, rd32(c + QuadCorner::kU));
        wr32(v + QuadVertex::kV, rd32(c + QuadCorner::kV));
        const uint32_t red = colour_byte(c, QuadCorner::kRed, 0x00048CD1);
        const uint32_t green = colour_byte(c, QuadCorner::kGreen, 0x00048CD2);
        const uint32_t blue = colour_byte(c, QuadCorner::kBlue, 0x00048CD3);
        // Alpha is fixed at 255 above red, green and blue: bytes 0x12, 0x34, 0x56 pack to
        // 0xFF123456.
        wr32(v + QuadVertex::kColour, 0xFF000000u | red << 16 | green << 8 | blue);
        const float x = rdf(c + QuadCorner::kX), y = rdf(c + QuadCorner::kY), z = rdf(c + QuadCorner::kZ);
        float p[3] = {x, y, z};
        if (k % 2 == 0) {
            anchor[0] = x;
            anchor[1] = y;
            anchor[2] = z;
        } else {
            // The matrix is chosen by position alone, so within a set corners at the same point
            // share one matrix. With n = 0 the index is 15, with n = 1 it is 6, with n = -1 it is
            // 8. As 7 is odd, 16 consecutive values of n reach all 16 matrices, and unsigned
            // wrapping does not disturb the low four bits.
            const int32_t n = truncate(static_cast<double>(x) * y * z, 0x00048CD4);
            const uint32_t j = (7 * static_cast<uint32_t>(n) + 15) & 15;
            // Only the offset from the anchor is transformed, which makes the anchor the pivot; it
            // is added back after both matrices.
            wrf(vec, vavodo_f32(static_cast<double>(x) - anchor[0]));
            wrf(vec + 4, vavodo_f32(static_cast<double>(y) - anchor[1]));
            wrf(vec + 8, vavodo_f32(static_cast<double>(z) - anchor[2]));
            wr32(vec + 12, kOneBits);
            vavodo_call_args(sub_000FF200, 0x00048CD5, {swayed, vec, SwayMatrixSet::matrix(set, j)});
            // The tilt has to start from w = 1, whatever the sway product left there.
            wr32(swayed + 12, kOneBits);
            vavodo_call_args(sub_000FF200, 0x00048CD6, {tilted, swayed, tilt});
            for (uint32_t a = 0; a < 3; a++)
                p[a] = vavodo_f32(static_cast<double>(rdf(tilted + 4 * a)) + anchor[a]);
        }
        wrf(v + QuadVertex::kX, p[0]);
        wrf(v + QuadVertex::kY, p[1]);
        wrf(v + QuadVertex::kZ, p[2]);
    }
    vavodo_locals_release(mark);
    wr32(SecondaryDrawList::kQuadCount, built + 1);
    vavodo_ret();
}

// No arguments: the secondary list drawn, its heads cleared.
void sub_00048F30() {
    // When switched off, the pass returns before the loop, so the heads are not cleared either.
    if (rd8(SecondaryDrawList::kEnable) == 0) {
        vavodo_ret();
        return;
    }
    vavodo_frame f = render::enter_trail_frame(kPassLocals);  // the passes share the trail pass's frame form
    const uint32_t view = f.local(kView), fog = f.local(kFog);

    vavodo_call(sub_000E1DE0, 0x00048F31);
    vavodo_call_args(sub_00114F20, 0x00048F32, {0});
    // Together these three states let a pixel through only if its alpha is greater than 0.
    render::write_render_state(render::kMethodAlphaTestEnable, 1, render::kAlphaTestEnable, 0x00048F33);
    render::write_render_state(kMethodAlphaFunction, kAlphaGreater, kAlphaFunction, 0x00048F34);
    render::write_render_state(kMethodAlphaReference, 0, 0, 0x00048F35);
    for (uint32_t w = 0; w < 3; w++) wr32(render::stage_word(0, w), 3);
    wr32(kAlphaReference, 0);
    d3d::raise_dirty(1);
    uint32_t shader = kVertexShaderPlain;
    // Fog selects shader 56, or 57 when the last call here returns nonzero, and its vector must be
    // filled before it is passed on with register 100.
    if (rd8(render::FogState::kOn) != 0) {
        d3d::raise_dirty(render::FogState::kDirtyBit);
        wr32(kFogWord, 1);
        vavodo_call_cdecl(sub_000E1C20, 0x00048F36, {fog});
        g_ecx = kFogRegister;
        g_edx = fog;
        vavodo_call(sub_00116A40, 0x00048F37);
        vavodo_call(sub_000E1C10, 0x00048F38);
        shader = g_eax != 0 ? kVertexShaderFogMode : kVertexShaderFog;
    }
    vavodo_call_cdecl(sub_000E2000, 0x00048F39, {shader});
    g_ecx = rd32(SecondaryDrawList::kView);
    vavodo_call(sub_0004EB20, 0x00048F3A);
    // Works on a copy, because the next call gets the same local as both arguments and the view's
    // own matrix must stay as it is.
    for (uint32_t e = 0; e < 16; e++) wr32(view + 4 * e, rd32(g_eax + 4 * e));
    vavodo_call_args(sub_000FF344, 0x00048F3B, {view, view});
    g_ecx = kViewRegister;
    g_edx = view;
    vavodo_call(sub_00116AA0, 0x00048F3C);

    // A signed comparison, so a count of zero or below draws nothing.
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(SecondaryDrawList::kUsedCount)); i++) {
        const uint32_t bucket = rd32(rd32(SecondaryDrawList::kUsedArray) + 4 * i);
        // For bucket -1 the address wraps to the word just in front of the heads, which the level
        // set-up allocates; that bucket is cleared below but not drawn.
        const uint32_t head = rd32(SecondaryDrawList::kHeads) + 4 * bucket;
        if (bucket != 0xFFFFFFFFu) {
            const uint32_t textures = rd32(rd32(rd32(kWorld) + kWorldGeometry) + scene::GeometrySet::kTextures);
            const uint32_t texture = textures + GeometryTexture::kBytes * bucket;
            const uint32_t mode = rd32(texture + GeometryTexture::kSecondFilter);
            // A filter mode of 6 or more writes zero to all three words instead of reading past
            // the table.
            for (uint32_t w = 0; w < 3; w++) wr32(render::stage_word(0, 3 + w), mode < 6 ? kFilters[mode][w] : 0);
            d3d::raise_dirty(1);
            vavodo_call_args(sub_00117AD0, 0x00048F3D, {0, texture + GeometryTexture::kHeader});
            // Each bucket refills the one shared buffer from its start, so the limit applies per
            // bucket and the draw must come before the next bucket.
            wr32(SecondaryDrawList::kQuadCount, 0);
            for (uint32_t r = rd32(head); r != 0; r = rd32(r + SecondaryDrawRecord::kNext)) {
                g_ecx = r;
                vavodo_call(sub_00048CD0, 0x00048F3E);
            }
            // The count passed is in vertices: 3 quads give 12.
            vavodo_call_args(sub_001181A0, 0x00048F3F,
                             {kQuadList, 4 * rd32(SecondaryDrawList::kQuadCount), rd32(SecondaryDrawList::kQuads),
                              SecondaryDrawList::kVertexBytes});
        }
        // Cleared only after the walk, so that records linked in later start from an empty list.
        wr32(head, 0);
    }
    vavodo_call_args(sub_00117AD0, 0x00048F40, {0, 0});
    vavodo_frame_leave(&f, 0);
}
