// The loading screen's model: part 0 with two textures and a fixed light
// set-up, placed on screen by a matrix applied after the view-projection.
#include "guest/text/model_draw.h"
#include "guest/text/model_image.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

// The constants are f32 bit patterns, written with wr32 as plain words: 1.0, 0.0, 0.2, 0.6 and
// about -0.7071.
constexpr uint32_t kOne = 0x3F800000, kZero = 0, kFifth = 0x3E4CCCCD, kPointSix = 0x3F19999A,
                   kMinusHalfRoot2 = 0xBF350481;

// The fixed light block, in the block's entries.
struct Entry {
    uint32_t at;
    uint32_t v[4];
};
// Rows follow the register order 0x6E to 0x74. Row 2 is also read by index as the tint for
// register 0x66, so moving rows changes that colour too.
constexpr Entry kLights[7] = {
    {LightBlock::kSecondColour, {kFifth, kFifth, kFifth, kOne}},
    {LightBlock::kSceneVector, {kMinusHalfRoot2, kMinusHalfRoot2, kZero, kOne}},
    {LightBlock::kFirstColour, {kOne, kOne, kPointSix, kOne}},
    {LightBlock::kSlot0, {kOne, kZero, kZero, kOne}},
    {LightBlock::kSlot0Colour, {kZero, kZero, kZero, kOne}},
    {LightBlock::kSlot1, {kOne, kZero, kZero, kOne}},
    {LightBlock::kSlot1Colour, {kZero, kZero, kZero, kOne}},
};

// Locals.
constexpr uint32_t kT1 = 0, kT = 0x40, kScratch = 0x80, kV = 0xC0, kTint = 0xD0, kLocalBytes = 0xE0;

}  // namespace

// ecx instance; (view, W, P, stage 0 texture resource, stage 1 texture resource).
void sub_0003E070() {
    const uint32_t instance = g_ecx;
    const uint32_t view = vavodo_arg(0), world = vavodo_arg(1), after = vavodo_arg(2), tex0 = vavodo_arg(3),
                   tex1 = vavodo_arg(4);
    const uint32_t mark = g_esp;
    const uint32_t f = vavodo_locals(kLocalBytes, 16);
    vavodo_call_cdecl(sub_000E2000, 0x0003E071, {58});
    vavodo_call_cdecl(sub_000E1FC0, 0x0003E072, {7});
    // The table entry is used as an address, so model_load must already have turned the file
    // offsets into addresses.
    const uint32_t part = rd32(rd32(instance + ModelInstance::kImage) + ModelImage::part(0));
    bind_part_streams(part, 0x0003E073);
    g_ecx = view;
    vavodo_call(sub_0004EB20, 0x0003E075);
    // T1 combines the world matrix with the matrix returned in eax, then T combines T1 with P. The
    // order matters because matrix products do not commute.
    vavodo_call_args(sub_000FF246, 0x0003E076, {f + kT1, world, g_eax});
    vavodo_call_args(sub_000FF246, 0x0003E077, {f + kT, f + kT1, after});
    load_matrix_transposed(0x60, f + kT, f + kScratch, 0x0003E078);
    vavodo_call_args(sub_000FF344, 0x0003E07A, {f + kScratch, world});
    g_ecx = 0x68;
    g_edx = f + kScratch;
    vavodo_call_args(sub_00116C30, 0x0003E07B, {12});
    vavodo_call_args(sub_00117AD0, 0x0003E07C, {0, tex0 + 0x2C});
    vavodo_call_args(sub_00117AD0, 0x0003E07D, {1, tex1 + 0x2C});
    // The tint is the first scene colour, (1.0, 1.0, 0.6, 1.0).
    for (uint32_t w = 0; w < 4; w++) wr32(f + kTint + 4 * w, kLights[2].v[w]);
    set_vs_register(0x66, f + kTint, 0x0003E07E);

    g_ecx = view;
    vavodo_call(sub_0004EB10, 0x0003E07F);
    const uint32_t camera = g_eax;
    for (uint32_t w = 0; w < 3; w++)
        wrf(f + kV + 4 * w, vavodo_f32(static_cast<double>(rdf(camera + 0x30 + 4 * w)) - rdf(world + 0x30 + 4 * w)));
    wr32(f + kV + 12, kOne);
    vavodo_call_args(sub_000FF0C2, 0x0003E080, {f + kV, f + kV});
    // Same steps as half_vector with (1, 0, 0, 1) added, so y and z need no write. A normalised
    // (0, 0.6, 0.8) becomes (1, 0.6, 0.8), then about (0.707, 0.424, 0.566).
    wrf(f + kV, vavodo_f32(static_cast<double>(rdf(f + kV)) + 1.0));
    wrf(f + kV + 12, vavodo_f32(static_cast<double>(rdf(f + kV + 12)) + 1.0));
    vavodo_call_args(sub_000FF0C2, 0x0003E081, {f + kV, f + kV});
    set_vs_register(0x67, f + kV, 0x0003E082);

    // The block must be written before load_light_registers passes its addresses on. It lies at
    // fixed guest addresses, so these values outlast the call until another writer replaces them.
    for (const Entry& e : kLights)
        for (uint32_t w = 0; w < 4; w++) wr32(e.at + 4 * w, e.v[w]);
    load_light_registers(0x0003E083);
    draw_part_strip(part, 0x0003E084);
    vavodo_locals_release(mark);
    vavodo_ret(20);
}
