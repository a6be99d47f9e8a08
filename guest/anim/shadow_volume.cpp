// The stencil shadow volume of one mesh's shadow section for the light in
// the light global: vertices through their part matrices, faces marked
// towards or away from the light, the silhouette, the vertices projected
// onto the far plane, the two caps and the side quads, drawn twice with the
// stencil counted down and up. A section larger than the working arrays
// draws no volume; an edge or face naming something outside the section
// adds nothing.
#include <cstdint>

#include "guest/anim/draw_library.h"
#include "guest/anim/shadow_volume.h"
#include "guest/anim/skin_mesh.h"
#include "runtime/vavodo.h"

using namespace anim;
namespace sv = anim::shadow_volume;
namespace ss = anim::shadow_section;

namespace {

constexpr uint32_t kFarPlane = 0x170334;  // Cz
constexpr uint32_t kFacing = 0x18AC58;    // k0
constexpr uint32_t kHandler = 0x107F18;
constexpr uint32_t kMarkBegin = 0x000E6080, kMarkPhase = 0x000E60B0, kMarkEnd = 0x000E6AC0;
constexpr uint32_t kSection = 15;
constexpr uint32_t kStencilPass = 0x378;
constexpr uint32_t kDecrementWrap = 0x8508, kIncrementWrap = 0x8507;
constexpr uint32_t kClockwise = 0x900, kCounterClockwise = 0x901;
constexpr uint32_t kTriangleList = 5, kQuadList = 8;
constexpr uint32_t kOne = 0x3F800000;

struct Counts {
    uint32_t nv, nf, ne;
};
Counts counts(uint32_t s) {
    return {rd32(s + ss::kVertexCount), rd32(s + ss::kFaceCount), rd32(s + ss::kEdgeCount)};
}
bool fits(const Counts& c) { return c.nv <= sv::kVertexRoom && c.nf <= sv::kFaceRoom; }
uint32_t edges_read(const Counts& c) { return c.ne < sv::kEdgeRoom ? c.ne : sv::kEdgeRoom; }

uint32_t face(uint32_t s, uint32_t j) { return ss::array(s, ss::kFaceOffset) + ss::kFaceBytes * j; }
uint32_t corner(uint32_t f, uint32_t k) { return rd16(f + 2 * k); }
bool face_valid(uint32_t f, uint32_t nv) { return corner(f, 0) < nv && corner(f, 1) < nv && corner(f, 2) < nv; }
uint32_t near_of(uint32_t i) { return sv::kNear + sv::kVertexBytes * i; }
uint32_t far_of(uint32_t i) { return sv::kFar + sv::kVertexBytes * i; }

struct V3 {
    double x, y, z;
};
V3 at(uint32_t p) { return {rdf(p), rdf(p + 4), rdf(p + 8)}; }
V3 minus(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

void draw_volume(uint32_t cull, uint32_t stencil, uint32_t ra) {
    vavodo_call_args(sub_00114F20, ra, {cull});
    write_state(kStencilPass, stencil, sv::kStencilPassCache, ra + 1);
    vavodo_call_args(sub_00118300, ra + 2, {kTriangleList, 3 * rd32(sv::kLitCount), sv::kLitCap, sv::kNear, 16});
    vavodo_call_args(sub_00118300, ra + 3, {kTriangleList, 3 * rd32(sv::kDarkCount), sv::kDarkCap, sv::kFar, 16});
    vavodo_call_args(sub_001181A0, ra + 4, {kQuadList, rd32(sv::kSideCount) & ~3u, sv::kSides, 16});
}

}  // namespace

// (section, part count, part matrices, W): the near vertices, each (x, y,
// z, 1.0) times its part's matrix; a part number beyond the count keeps the
// vertex where the section has it. Caller pops.
void sub_0002FA10() {
    const uint32_t s = vavodo_arg(0), parts = vavodo_arg(1), matrices = vavodo_arg(2);
    const Counts c = counts(s);
    if (fits(c)) {
        const uint32_t mark = g_esp;
        const uint32_t v = vavodo_locals(16, 16);
        const uint32_t vertices = ss::array(s, ss::kVertexOffset);
        for (uint32_t i = 0; i < c.nv; i++) {
            const uint32_t src = vertices + ss::kVertexBytes * i;
            guest_copy_words(v, src, 3);
            wr32(v + 12, kOne);
            const uint32_t part = rd32(src + ss::kVertexPart);
            if (part >= parts) {
                VAVODO_LOG_ONCE("[SHADOW] vertex part %u beyond %u parts\n", part, parts);
                guest_copy_words(near_of(i), v, 4);
                continue;
            }
            vavodo_call_args(sub_000FF200, 0x0002FA11, {near_of(i), v, matrices + 64 * part});
        }
        vavodo_locals_release(mark);
    }
    vavodo_ret();
}

// (section): the face flags, 1 for a face turned away from the light.
void sub_0002FAC0() {
    const uint32_t s = vavodo_arg(0);
    const Counts c = counts(s);
    if (fits(c)) {
        const V3 l = at(sv::kLight);
        const double k0 = rdf(kFacing);
        for (uint32_t j = 0; j < c.nf; j++) {
            const uint32_t f = face(s, j);
            uint8_t flag = 0;
            if (face_valid(f, c.nv)) {
                const V3 p0 = at(near_of(corner(f, 0))), p1 = at(near_of(corner(f, 1))), p2 = at(near_of(corner(f, 2)));
                const V3 a = minus(p1, p0), b = minus(p2, p1), d = minus(p0, l);
                const V3 n = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
                flag = n.x * d.x + n.y * d.y + n.z * d.z >= k0 ? 1 : 0;
            }
            wr8(sv::kFaceFlags + j, flag);
        }
    }
    vavodo_ret();
}

// (section): the silhouette pairs, in the direction of the edge in its
// face turned away from the light.
void sub_0002FCA0() {
    const uint32_t s = vavodo_arg(0);
    const Counts c = counts(s);
    if (fits(c)) {
        const uint32_t edges = ss::array(s, ss::kEdgeOffset);
        uint32_t n = 0;
        for (uint32_t k = 0; k < edges_read(c); k++) {
            const uint32_t e = edges + ss::kEdgeBytes * k;
            const uint32_t fa = rd16(e), fb = rd16(e + 2), a = rd16(e + 4), b = rd16(e + 6);
            if (fa >= c.nf || fb >= c.nf || a >= c.nv || b >= c.nv) continue;
            const uint8_t flag_a = rd8(sv::kFaceFlags + fa);
            if (flag_a == rd8(sv::kFaceFlags + fb)) continue;
            wr16(sv::kSilhouette + 2 * n, static_cast<uint16_t>(flag_a == 1 ? a : b));
            wr16(sv::kSilhouette + 2 * n + 2, static_cast<uint16_t>(flag_a == 1 ? b : a));
            n += 2;
        }
        wr32(sv::kSilhouetteCount, n);
    }
    vavodo_ret();
}

// (section, W): every near vertex pushed away from the light onto z = Cz.
void sub_0002FD30() {
    const uint32_t s = vavodo_arg(0);
    const Counts c = counts(s);
    if (fits(c)) {
        const float cz = rdf(kFarPlane);
        for (uint32_t i = 0; i < c.nv; i++) {
            const uint32_t v = near_of(i);
            const float vz = rdf(v + 8);
            const float t = vavodo_f32((double(cz) - vz) / (double(vz) - rdf(sv::kLight + 8)));
            for (uint32_t k = 0; k < 4; k++) {
                const double x = rdf(v + 4 * k);
                wrf(far_of(i) + 4 * k, vavodo_f32(x + double(t) * (x - rdf(sv::kLight + 4 * k))));
            }
        }
    }
    vavodo_ret();
}

// (section): the faces sorted into the lit cap and the dark cap.
void sub_0002FE40() {
    const uint32_t s = vavodo_arg(0);
    const Counts c = counts(s);
    if (fits(c)) {
        uint32_t lit = 0, dark = 0;
        for (uint32_t j = 0; j < c.nf; j++) {
            const uint32_t f = face(s, j);
            if (!face_valid(f, c.nv)) continue;
            const bool away = rd8(sv::kFaceFlags + j) == 1;
            const uint32_t to = away ? sv::kDarkCap + ss::kFaceBytes * dark++ : sv::kLitCap + ss::kFaceBytes * lit++;
            for (uint32_t k = 0; k < 3; k++) wr16(to + 2 * k, static_cast<uint16_t>(corner(f, k)));
        }
        wr32(sv::kLitCount, lit);
        wr32(sv::kDarkCount, dark);
    }
    vavodo_ret();
}

// (section): one side quad per silhouette pair (p, q): near p, near q,
// far q, far p.
void sub_0002FED0() {
    const uint32_t s = vavodo_arg(0);
    if (fits(counts(s))) {
        const uint32_t pairs = rd32(sv::kSilhouetteCount) / 2;
        for (uint32_t k = 0; k < pairs && k < sv::kEdgeRoom; k++) {
            const uint32_t p = rd16(sv::kSilhouette + 4 * k), q = rd16(sv::kSilhouette + 4 * k + 2);
            const uint32_t quad = sv::kSides + 4 * sv::kVertexBytes * k;
            guest_copy_words(quad, near_of(p), 4);
            guest_copy_words(quad + 16, near_of(q), 4);
            guest_copy_words(quad + 32, far_of(q), 4);
            guest_copy_words(quad + 48, far_of(p), 4);
        }
        wr32(sv::kSideCount, 4 * pairs);
    }
    vavodo_ret();
}

// (mesh, part count, part matrices, view, W): builds and draws the volume
// of the mesh's shadow section. Caller pops; eax carries nothing.
void sub_00030360_gen() {
    const uint32_t mesh = vavodo_arg(0), parts = vavodo_arg(1), matrices = vavodo_arg(2);
    const uint32_t view = vavodo_arg(3), w = vavodo_arg(4);
    const uint32_t record = vavodo_seh_link(kHandler, 0xFFFFFFFF);
    vavodo_icall(kMarkBegin, 0x00030361);
    vavodo_icall_args(kMarkPhase, 0x00030362, {kSection});
    const uint32_t s = mesh + skin_mesh::kShadow;
    const Counts c = counts(s);
    if (c.nv != 0 && c.nf != 0 && c.ne != 0) {
        if (!fits(c)) {
            VAVODO_LOG_ONCE("[SHADOW] section too large: %u vertices, %u faces\n", c.nv, c.nf);
        } else {
            const uint32_t mark = g_esp;
            for (const uint32_t a : {w, matrices, parts, s}) vavodo_push32(a);
            vavodo_call(sub_0002FA10, 0x00030363);
            vavodo_call(sub_0002FAC0, 0x00030364);
            vavodo_call(sub_0002FCA0, 0x00030365);
            vavodo_call(sub_0002FD30, 0x00030366);
            vavodo_call(sub_0002FE40, 0x00030367);
            vavodo_call(sub_0002FED0, 0x00030368);
            g_esp = mark;
            const uint32_t v = vavodo_locals(64, 16);
            g_ecx = view;
            vavodo_call(sub_0004EB20, 0x00030369);
            guest_copy_words(v, g_eax, 16);
            g_ecx = v;
            vavodo_call_args(sub_0001FF10, 0x0003036A, {w});
            g_ecx = vs_slot::kShadowTransform;
            g_edx = v;
            vavodo_call(sub_00116AA0, 0x0003036B);
            draw_volume(kClockwise, kDecrementWrap, 0x0003036C);
            draw_volume(kCounterClockwise, kIncrementWrap, 0x00030371);
            vavodo_locals_release(mark);
        }
    }
    vavodo_icall(kMarkEnd, 0x00030376);
    vavodo_seh_unlink(record);
    g_esp = record + 12;
    vavodo_ret();
}
