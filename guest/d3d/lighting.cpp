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
