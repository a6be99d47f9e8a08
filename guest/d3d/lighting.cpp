// The fixed-function lighting and transform data sent at flush time: the
// colour-material word, the ambient and emissive terms, the light colours,
// and the model-view, inverse and composite matrices (all moved into eye
// space on the CPU, through the library's own vector and matrix routines).
#include "guest/d3d/push_words.h"

using namespace d3d;

namespace {

constexpr uint32_t kColourByteScale = 0x00170A60;
constexpr uint32_t kFrontMaterial = 0xAB0, kBackMaterial = 0xAF4;
constexpr uint32_t kView = 0x810, kWorld = 0x990, kViewProjection = 0x530;
enum : uint32_t { kDiffuse = 0x0, kAmbient = 0x10, kSpecular = 0x20, kEmissive = 0x30 };
enum : uint32_t { kLightDiffuse = 0x4, kLightSpecular = 0x14, kLightAmbient = 0x24 };

bool programmable(uint32_t d) { return (rd8(rd32(d + kVertexShader) + 4) & 0x12) != 0; }
bool constant_mode_one(uint32_t d) { return (rd32(d + 0x20D8) & ~0x10u) == 1; }

// One colour triple: the light's own, or its product with the material.
void colour(PushWords& w, bool from_vertex, uint32_t light_colour, uint32_t material_colour) {
    for (uint32_t k = 0; k < 12; k += 4) {
        if (from_vertex)
            w(rd32(light_colour + k));
        else
            w.f(rdf(material_colour + k) * rdf(light_colour + k));
    }
}

// The ambient and emissive block of one side: the scene ambient colour
// word `ambient`, the material, and the side's half of the CM word.
void ambient_and_emissive(PushWords& w, uint32_t ambient, uint32_t material, uint32_t cm,
                          const uint32_t headers[3]) {
    const double scale = rdf(kColourByteScale);
    const double rgb[3] = {((ambient >> 16) & 0xFF) * scale, ((ambient >> 8) & 0xFF) * scale, (ambient & 0xFF) * scale};
    float x[3], y[3];
    for (int k = 0; k < 3; k++) {
        const double mat_ambient = rdf(material + kAmbient + 4 * k), mat_emissive = rdf(material + kEmissive + 4 * k);
        if (cm & 0xC) {
            x[k] = static_cast<float>(mat_emissive);
            y[k] = vavodo_f32(rgb[k]);
        } else if (cm & 0x3) {
            x[k] = vavodo_f32(rgb[k] * mat_ambient);
            y[k] = 1.0f;
        } else {
            x[k] = vavodo_f32(rgb[k] * mat_ambient + mat_emissive);
            y[k] = 0.0f;
        }
    }
    w(headers[0]).f(x[0]).f(x[1]).f(x[2]);
    w(headers[1]).f(y[0]).f(y[1]).f(y[2]);
    w(headers[2])(rd32(material + kDiffuse + 12));
}

}  // namespace

// The colour-material word: eax = CM, ecx = the vertex shader's flag word
// (both 0 while colour from vertex is off); pops nothing.
void sub_0011EED0() {
    if (state(105) == 0) {
        g_eax = 0;
        g_ecx = 0;
        vavodo_ret();
        return;
    }
    uint32_t cm = 0;
    for (uint32_t n = 106; n <= 113; n++) cm |= state(n) << (2 * (113 - n));
    const uint32_t v = rd32(rd32(device() + kVertexShader) + 4);
    if ((v & 0x400) == 0) cm &= ~0x55u;
    if ((v & 0x800) == 0) cm &= ~0xAAu;
    if ((v & 0x1000) == 0) cm &= ~0x5500u;
    if ((v & 0x2000) == 0) cm &= ~0xAA00u;
    g_eax = cm;
    g_ecx = v;
    vavodo_ret();
}

// (put, light, n, CM): the colours of light n for the front and, with
// two-sided lighting, the back; eax = the put after them; pops 16.
void sub_0011F9D0() {
    const uint32_t light = vavodo_arg(1), n = vavodo_arg(2), d = device();
    uint32_t cm = vavodo_arg(3);
    PushWords w(vavodo_arg(0));
    w(0x00241000 + 0x80 * n);
    colour(w, cm & 0xC, light + kLightAmbient, d + kFrontMaterial + kAmbient);
    colour(w, cm & 0x30, light + kLightDiffuse, d + kFrontMaterial + kDiffuse);
    colour(w, cm & 0xC0, light + kLightSpecular, d + kFrontMaterial + kSpecular);
    for (uint32_t k = 0; k < state(141); k++) {
        w(0x00240C00 + 0x40 * n);
        colour(w, cm & 0xC00, light + kLightAmbient, d + kBackMaterial + kAmbient);
        colour(w, cm & 0x3000, light + kLightDiffuse, d + kBackMaterial + kDiffuse);
        colour(w, cm & 0xC000, light + kLightSpecular, d + kBackMaterial + kSpecular);
        cm >>= 8;
    }
    g_eax = w.at();
    vavodo_ret(16);
}

namespace {

constexpr uint32_t kPowerHalf = 0x0018AC34, kPowerOne = 0x0018AC38;

// One side's six specular-power floats at w: the fit of power P and of
// P x half. The coefficient routine takes (p, s, out1, out2); the power
// is passed as both p and s.
void power_terms(PushWords& w, uint32_t header, float power) {
    const uint32_t mark = g_esp;
    const uint32_t a = vavodo_locals(8, 4), b = vavodo_locals(8, 4);
    vavodo_call_args(sub_0011B340, 0x0011FC71, {vavodo_bits(power), vavodo_bits(power), a, a + 4});
    const float half = vavodo_f32(static_cast<double>(power) * rdf(kPowerHalf));
    vavodo_call_args(sub_0011B340, 0x0011FC72, {vavodo_bits(half), vavodo_bits(half), b, b + 4});
    w(header);
    for (uint32_t pair : {a, b}) {
        const float first = rdf(pair), second = rdf(pair + 4);
        w.f(first).f(second).f(vavodo_f32(static_cast<double>(rdf(kPowerOne)) + first - second));
    }
    vavodo_locals_release(mark);
}

}  // namespace

// (put): the specular-power fit of the front material, then of the back
// one for each two-sided pass; eax = the put after them; pops 4.
void sub_0011FC70() {
    const uint32_t d = device();
    PushWords w(vavodo_arg(0));
    power_terms(w, 0x001809E0, rdf(d + kFrontMaterial + 0x40));
    for (uint32_t k = 0; k < state(141); k++) power_terms(w, 0x00181E28, rdf(d + kBackMaterial + 0x40));
    g_eax = w.at();
    vavodo_ret(4);
}

// (put, CM): the scene ambient and emissive terms, front then back; eax =
// the put after them; pops 8.
void sub_0011FAD0() {
    const uint32_t cm = vavodo_arg(1), d = device();
    PushWords w(vavodo_arg(0));
    static const uint32_t kFront[3] = {0x000C0A10, 0x000C03A8, 0x000403B4};
    static const uint32_t kBack[3] = {0x000C17A0, 0x000C17B0, 0x000417AC};
    ambient_and_emissive(w, state(115), d + kFrontMaterial, cm, kFront);
    for (uint32_t k = 0; k < state(141); k++) ambient_and_emissive(w, state(114), d + kBackMaterial, cm >> 8, kBack);
    g_eax = w.at();
    vavodo_ret(8);
}

// (device, dirty): the model-view matrices, their inverses and the
// composite matrix for the fixed-function transform; pops 8.
void sub_001200F0() {
    const uint32_t d = vavodo_arg(0), dirty = vavodo_arg(1);
    if ((dirty & 0x80000000) != 0 || programmable(d) || constant_mode_one(d)) {
        vavodo_ret(8);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t mv = vavodo_locals(64, 4), inverse = vavodo_locals(64, 4), composite = vavodo_locals(64, 4);
    const bool inverses = rd32(d + kTexGenStages) != 0 || state(102) != 0;
    const uint32_t normalise = state(142) == 0 ? 1 : 0;
    PushWords w = PushWords::checked(0x001200F1);
    // Model-view i: its matrix, and its inverse when normals are used.
    const auto model_view = [&](uint32_t i) {
        vavodo_call_args(sub_0011B240, 0x001200F2, {mv, d + kWorld + 0x40 * i, d + kView});
        vavodo_call_args(sub_0011A440, 0x001200F3, {w.at(), 0x00400480 + 0x40 * i, mv});
        w.at(w.at() + 68);
        if (!inverses) return;
        vavodo_call_args(sub_0011B4E0, 0x001200F4, {inverse, mv, normalise});
        w(0x00300580 + 0x40 * i);
        for (uint32_t k = 0; k < 12; k++) w(rd32(inverse + 4 * k));
    };
    model_view(0);
    if (state(137) == 0) {
        vavodo_call_args(sub_0011B240, 0x001200F5, {composite, mv, d + kViewProjection});
        vavodo_call_args(sub_0011A440, 0x001200F6, {w.at(), 0x00400680, composite});
        w.at(w.at() + 68);
    } else {
        vavodo_call_args(sub_0011A440, 0x001200F7, {w.at(), 0x00400680, d + kViewProjection});
        w.at(w.at() + 68);
        w.store();
        w.at(room(0x001200F8));
        for (uint32_t i = 1; i <= 3; i++) model_view(i);
    }
    w.store();
    vavodo_locals_release(mark);
    vavodo_ret(8);
}

namespace {

constexpr uint32_t kEyeVector = 0x0012409C;
constexpr uint32_t kLightList = 0x398, kSpecularCombiner = 0x40;
constexpr uint32_t kLastLightHeader = 0x00041424;  // past the eighth light
enum : uint32_t {
    kLightType = 0x0,
    kLightPosition = 0x34,
    kLightRange = 0x4C,
    kLightAttenuation = 0x54,
    kLightDirection = 0x6C,
    kLightFalloff = 0x78,
    kLightSpotScale = 0x84,
    kLightSpotLast = 0x88,
    kLightNext = 0x8C,
};
enum : uint32_t { kPoint = 1, kDirectional = 3 };

void vector3(PushWords& w, uint32_t v) { w(rd32(v))(rd32(v + 4))(rd32(v + 8)); }

// v (w = 0 or 1) through the view matrix into `out`.
void to_eye(uint32_t out, uint32_t v, float w, uint32_t d, uint32_t return_address) {
    vavodo_call_args(sub_0011B1E0, return_address, {out, v, vavodo_bits(w), d + kView});
}

}  // namespace

// The lighting flush's frame: 0x30 bytes of locals below the saved ebp,
// then the saved ebx, esi and edi. The light loop keeps its counters in the
// locals and its pointers in registers, so that its head 0x0011FEA0 and its
// body 0x0011FEA9 can be entered with the frame as the loop leaves it:
//   ebp + 8         the device argument
//   locals + 0x00   eye-space vector a (4 floats)
//   locals + 0x10   eye-space vector b (4 floats)
//   locals + 0x20   CM, the colour-material word
//   locals + 0x24   K, the range method header of light n
//   locals + 0x28   n, the light index
//   locals + 0x2C   the light-type mask so far
//   ebx the device, esi the light record (0 ends the loop), edi the write
//   position (Put is stored only by the space check and at the end).
namespace {

enum : uint32_t {
    kLoopA = 0x00,
    kLoopB = 0x10,
    kLoopCm = 0x20,
    kLoopHeader = 0x24,
    kLoopIndex = 0x28,
    kLoopMask = 0x2C,
    kLoopLocals = 0x30,
};

vavodo_frame light_loop_frame() {
    return vavodo_frame{{VAVODO_SAVE_EBX, VAVODO_SAVE_ESI, VAVODO_SAVE_EDI, VAVODO_SAVE_END}, kLoopLocals, 0, 0, 0, 0};
}

// One light's words at w: its colours, then its position or direction (and
// spot terms) in eye space; returns the light's two bits of the type mask.
uint32_t light_block(PushWords& w, const vavodo_frame& f, uint32_t d, uint32_t light, uint32_t n, uint32_t header,
                     uint32_t cm) {
    const uint32_t a = f.local(kLoopA), b = f.local(kLoopB);
    vavodo_call_args(sub_0011F9D0, 0x0011FDB7, {w.at(), light, n, cm});
    w.at(g_eax);
    const uint32_t type = rd32(light + kLightType);
    if (type == kDirectional) {
        to_eye(a, light + kLightDirection, 0.0f, d, 0x0011FDB8);
        vavodo_call_args(sub_0011B490, 0x0011FDB9, {a});
        vavodo_call_args(sub_0011B1B0, 0x0011FDBA, {b, a, kEyeVector});
        vavodo_call_args(sub_0011B490, 0x0011FDBB, {b});
        w(header)(0x7149F2CA);  // 1e30: no range
        w(header + 0x140004);
        vector3(w, b);
        vector3(w, a);
        return 1u << (2 * n);
    }
    w(header)(rd32(light + kLightRange));
    to_eye(a, light + kLightPosition, 1.0f, d, 0x0011FDBC);
    w(header + 0x140038);
    vector3(w, a);
    vector3(w, light + kLightAttenuation);
    if (type == kPoint) return 2u << (2 * n);
    to_eye(a, light + kLightDirection, 0.0f, d, 0x0011FDBD);
    vavodo_call_args(sub_0011B490, 0x0011FDBE, {a});
    vavodo_call_args(sub_0011B180, 0x0011FDBF, {a, a, rd32(light + kLightSpotScale)});
    w(header + 0x18001C);
    vector3(w, light + kLightFalloff);
    vector3(w, a);
    w(rd32(light + kLightSpotLast));
    return 3u << (2 * n);
}

}  // namespace

// (device): the lighting set-up of the fixed-function pipeline: enables,
// material and scene colours, the specular-power fit and up to eight
// lights in eye space; pops 4. Entries: 0 the routine, 1 the light loop's
// head, 2 its body (the frame and registers as described above).
static void body_0011FDB0(int at) {
    vavodo_frame f = light_loop_frame();
    switch (at) {
    case 0: vavodo_frame_enter(&f); break;
    case 1: vavodo_frame_adopt(&f); goto loop_head;
    case 2: vavodo_frame_adopt(&f); goto loop_body;
    }
    {
        const uint32_t d = rd32(f.ebp + 8);
        const uint32_t specular = state(103) != 0 || (rd32(d + kStateFlags) & kSpecularCombiner) != 0 ? 1 : 0;
        if (programmable(d) || state(102) == 0 || constant_mode_one(d)) {
            PushWords w = PushWords::checked(0x0011FDB1);
            w(0x00040314)(0)(0x000403B8)(specular)(0x00040294)(0x20001)(0x000417C4)(state(141)).store();
            vavodo_frame_leave(&f, 4);
            return;
        }
        PushWords w = PushWords::checked(0x0011FDB2);
        uint32_t control = 1;
        if (specular) {
            if (state(104) != 0 && rd32(d + kLightList) != 0) control = 0x10001;
            vavodo_call_args(sub_0011FC70, 0x0011FDB3, {w.at()});
            w.at(g_eax);
        }
        vavodo_call(sub_0011EED0, 0x0011FDB4);
        const uint32_t cm = g_eax;
        w(0x00040294)(control)(0x00040314)(1)(0x000417C4)(state(141))(0x000403B8)(1)(0x00040298)(cm);
        vavodo_call_args(sub_0011FAD0, 0x0011FDB5, {w.at(), cm});
        wr32(f.local(kLoopCm), cm);
        wr32(f.local(kLoopHeader), 0x00041024);
        wr32(f.local(kLoopIndex), 0);
        wr32(f.local(kLoopMask), 0);
        g_ebx = d;
        g_esi = rd32(d + kLightList);
        g_edi = g_eax;
    }
loop_head:
    if (g_esi == 0) goto loop_end;
loop_body:
    {
        const uint32_t header = rd32(f.local(kLoopHeader)), n = rd32(f.local(kLoopIndex));
        PushWords w(g_edi);
        w.store();
        w.at(room(0x0011FDB6));
        const uint32_t bits = light_block(w, f, g_ebx, g_esi, n, header, rd32(f.local(kLoopCm)));
        wr32(f.local(kLoopMask), rd32(f.local(kLoopMask)) | bits);
        wr32(f.local(kLoopHeader), header + 0x80);
        g_edi = w.at();
        if (header + 0x80 == kLastLightHeader) goto loop_end;
        wr32(f.local(kLoopIndex), n + 1);
        g_esi = rd32(g_esi + kLightNext);
    }
    goto loop_head;
loop_end:
    {
        PushWords w(g_edi);
        w(0x000403BC)(rd32(f.local(kLoopMask))).store();
    }
    vavodo_frame_leave(&f, 4);
}
void sub_0011FDB0() { body_0011FDB0(0); }
void sub_0011FEA0() { body_0011FDB0(1); }
void sub_0011FEA9() { body_0011FDB0(2); }
