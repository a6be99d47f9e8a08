// The model's lighting for its vertex shaders, constant slots 8 to 21: the
// key light from the model towards its light position, the two scene light
// records, the mesh's material tinted by the model, and up to two of the
// point lights the model carries.
#include <cstdint>

#include "guest/anim/draw_library.h"
#include "guest/anim/model_layout.h"
#include "guest/anim/skin_mesh.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

constexpr uint32_t kDirectionScale = 0x170334;  // k1: slots 18 and 19
constexpr uint32_t kScaledColour = 0x1706C4;    // k2: slot 13
constexpr uint32_t kOneConstant = 0x18AC38;     // attenuation and fixed offset term
constexpr uint32_t kOffsetXY = 0x170448;        // c1
constexpr uint32_t kOffsetZ = 0x170994;         // c2
constexpr uint32_t kTurn = 0x201230;            // Matrix44 built by the model constructor
constexpr uint32_t kViewMatrix = 0x430;         // of the RenderView
constexpr uint32_t kOne = 0x3F800000;           // immediate 1.0 of the guest code
// The colour offset serves both the two scene light records and the model's point lights; range
// and position are read from point lights only.
constexpr uint32_t kLightColour = 0x08, kPointRange = 0x14, kPointPosition = 0x18;
constexpr int32_t kPointLightsDrawn = 2;

constexpr uint32_t kRa = 0x0002D841;  // placeholders: start + 1 + k

float one_f() { return rdf(kOneConstant); }

void normalise(uint32_t v, uint32_t ra) { vavodo_call_args(sub_000FF0C2, ra, {v, v}); }

void scale4(uint32_t v, float s) {
    for (uint32_t i = 0; i < 4; i++) wrf(v + 4 * i, rdf(v + 4 * i) * s);
}

// (tint x colour, 1.0), each product times `extra` when given.
void tinted(uint32_t out, uint32_t self, uint32_t colour, const float* extra) {
    // Each product is formed in double and rounded to single once, after any extra factor.
    for (uint32_t i = 0; i < 3; i++) {
        double c = double(rdf(self + model::kColour + 4 * i)) * rdf(colour + 4 * i);
        if (extra) c *= *extra;
        wrf(out + 4 * i, vavodo_f32(c));
    }
    // The fourth component is 1.0 whatever the model's alpha, and the extra factor does not touch
    // it.
    wr32(out + 12, kOne);
}

}  // namespace

// ecx model; (P, view, M): the lighting slots; no result; pops 12.
void sub_0002D840() {
    // The model is kept in a local because load_constant and the calls below reuse g_ecx.
    const uint32_t self = g_ecx, p = vavodo_arg(0), view = vavodo_arg(1), m = vavodo_arg(2);
    vavodo_call(sub_00022BB0, kRa + 0);
    const uint32_t first = g_eax;
    vavodo_call(sub_00022BC0, kRa + 1);
    const uint32_t second = g_eax;
    vavodo_call(sub_000D27E0, kRa + 2);
    const bool level = (g_eax & 0xFF) != 0;

    const uint32_t mark = g_esp;
    const uint32_t frame = vavodo_locals(0x100, 16);
    const uint32_t world = frame, frame_m = frame + 0x40, d = frame + 0x80, c = frame + 0x90, v = frame + 0xA0,
                   out = frame + 0xB0, words = frame + 0xC0;

    float l[4];
    if (level) {
        // This overwrites the tint in the model itself, so it outlasts the call. It must come
        // before the material and light colours below, which multiply by it.
        for (uint32_t i = 0; i < 4; i++) wr32(self + model::kColour + 4 * i, kOne);
        const float c1 = rdf(kOffsetXY), c2 = rdf(kOffsetZ);
        l[0] = rdf(p) + c1;
        l[1] = rdf(p + 4) - c1;
        l[2] = rdf(p + 8) + c2;
        l[3] = rdf(p + 12) + one_f();
    } else {
        vavodo_call_cdecl(sub_00043330, kRa + 3, {v});
        for (uint32_t i = 0; i < 4; i++) l[i] = rdf(p + 4 * i) + rdf(v + 4 * i);
    }
    // Since l is p plus an offset, the position cancels apart from rounding: d is the negated
    // offset, for example about (-c1, c1, -c2) in the first branch.
    for (uint32_t i = 0; i < 4; i++) wrf(d + 4 * i, rdf(p + 4 * i) - l[i]);
    guest_copy_words(frame_m, m, 16);
    vavodo_call_args(sub_000FF246, kRa + 4, {world, frame_m, view + kViewMatrix});
    // These are the y cells of the first three rows of M x view: how far each model axis points
    // along the view's y.
    put_vec4(c, rdf(world + 0x04), rdf(world + 0x14), rdf(world + 0x24), 1.0f);
    const float k1 = rdf(kDirectionScale);
    normalise(d, kRa + 5);
    scale4(d, k1);
    normalise(c, kRa + 6);
    scale4(c, k1);

    const uint32_t mesh = rd32(self + model::kSkinMesh);
    const uint32_t material = frame + 0xD0, mesh_words = frame + 0xE0;
    for (uint32_t i = 0; i < 4; i++)
        wrf(material + 4 * i, rdf(mesh + skin_mesh::kMaterial + 4 * i) * rdf(self + model::kColour + 4 * i));
    // The mesh's two words go in swapped, the later one first, copied as raw bits; z and w stay
    // zero.
    put_vec4(mesh_words, 0, 0, 0, 0);
    wr32(mesh_words, rd32(mesh + skin_mesh::kSlot21 + 4));
    wr32(mesh_words + 4, rd32(mesh + skin_mesh::kSlot21));

    load_constant(vs_slot::kKeyDirection, d, kRa + 7);
    load_constant(vs_slot::kUp, c, kRa + 8);
    load_constant(vs_slot::kMaterial, material, kRa + 9);
    load_constant(vs_slot::kMeshWords, mesh_words, kRa + 10);
    // The colour slots share out, so each load has to come before the next fill.
    tinted(out, self, second + kLightColour, nullptr);
    load_constant(vs_slot::kSecondColour, out, kRa + 11);

    g_ecx = first;
    vavodo_call_args(sub_00023750, kRa + 12, {words});
    load_constant(vs_slot::kLightWords, words, kRa + 13);
    tinted(out, self, first + kLightColour, nullptr);
    load_constant(vs_slot::kKeyColour, out, kRa + 14);

    // Both ecx and words are set up afresh, since load_constant has left a slot number in ecx. The
    // turn then works in place on words, and w is replaced by 1.0.
    g_ecx = first;
    vavodo_call_args(sub_00023750, kRa + 15, {words});
    vavodo_call_args(sub_000FF1BB, kRa + 16, {words, words, kTurn});
    wr32(words + 12, kOne);
    load_constant(vs_slot::kLightTurned, words, kRa + 17);
    const float k2 = rdf(kScaledColour);
    tinted(out, self, first + kLightColour, &k2);
    load_constant(vs_slot::kKeyColourScaled, out, kRa + 18);

    // The cap is stored back in the model: a count of 5 becomes 2 and stays so. The compare is
    // signed, so a negative count passes through and the loop below does not run.
    if (static_cast<int32_t>(rd32(self + model::kPointLightCount)) > kPointLightsDrawn)
        wr32(self + model::kPointLightCount, kPointLightsDrawn);
    const int32_t count = static_cast<int32_t>(rd32(self + model::kPointLightCount));
    for (int32_t k = 0; k < count; k++) {
        const uint32_t light = rd32(self + model::kPointLights + 4 * static_cast<uint32_t>(k));
        for (uint32_t i = 0; i < 3; i++)
            wrf(v + 4 * i, rdf(light + kPointPosition + 4 * i) - rdf(m + matrix44::kTranslation + 4 * i));
        wrf(v + 12, rdf(light + kPointPosition + 12) - one_f());
        // The squared distance leaves out w and must be taken before v is normalised in place.
        double d2 = 0;
        for (uint32_t i = 0; i < 3; i++) d2 += double(rdf(v + 4 * i)) * rdf(v + 4 * i);
        const double r = rdf(light + kPointRange), r2 = r * r;
        // The fall-off is quadratic: with the constant at 1.0, range 10 and distance 5 give 1 -
        // 25/100 = 0.75. Beyond the range the light gives zero, never a negative colour.
        const double a = d2 > r2 ? 0.0 : one_f() - d2 / r2;
        normalise(v, kRa + 19);
        load_constant(vs_slot::kPointDirection + static_cast<uint32_t>(k), v, kRa + 20);
        // Unlike the scene lights, point light colours are not multiplied by the model's tint.
        for (uint32_t i = 0; i < 3; i++) wrf(out + 4 * i, vavodo_f32(a * rdf(light + kLightColour + 4 * i)));
        wr32(out + 12, kOne);
        load_constant(vs_slot::kPointColour + static_cast<uint32_t>(k), out, kRa + 21);
    }
    put_vec4(out, 0, 0, 0, 0);
    // Slots without a light are loaded with zeros, so that no earlier values remain in them. A
    // count of 1 clears only the second pair; zero or a negative count clears both.
    for (int32_t k = count < 0 ? 0 : count; k < kPointLightsDrawn; k++) {
        load_constant(vs_slot::kPointDirection + static_cast<uint32_t>(k), out, kRa + 22);
        load_constant(vs_slot::kPointColour + static_cast<uint32_t>(k), out, kRa + 23);
    }
    vavodo_locals_release(mark);
    vavodo_ret(12);
}
