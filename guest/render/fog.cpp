// The global fog: setters and getters, the apply that projects the fog
// distance and sends the colour to the library, the constant vector the
// fogged passes load, timed transitions stepped frame by frame, and the
// debug values it is published under. All cdecl, pops 0.
#include "guest/render/fog.h"

#include "guest/d3d/push_words.h"
#include "guest/scene/render_view.h"
#include "runtime/vavodo.h"

using namespace render;

namespace {

using F = FogState;
using T = FogTransition;

constexpr uint32_t kOneBits = 0x3F800000;  // 1.0f, an immediate of the code
constexpr uint32_t kOpaque = 0xFF000000;

struct Colour {
    uint32_t red, green, blue;
};
Colour colour_words() { return {rd32(F::kRed), rd32(F::kGreen), rd32(F::kBlue)}; }

// A transition's start fields from the fog as it is, its targets from the
// arguments; the caller's word is kept.
void start_transition(uint32_t word, uint32_t distance, uint32_t density, Colour target, uint32_t seconds) {
    wr32(T::kDuration, seconds);
    wr32(F::kLastArgument, word);
    wr32(T::kStartDistance, rd32(F::kDistance));
    wr32(T::kStartDensity, rd32(F::kDensity));
    const Colour now = colour_words();
    wr32(T::kStartRed, now.red);
    wr32(T::kStartGreen, now.green);
    wr32(T::kStartBlue, now.blue);
    wr32(T::kTargetDistance, distance);
    wr32(T::kTargetDensity, density);
    wr32(T::kTargetRed, target.red);
    wr32(T::kTargetGreen, target.green);
    wr32(T::kTargetBlue, target.blue);
    wrf(T::kElapsed, 0.0f);
    wr8(T::kActive, 1);
}

// A colour word part of the way from start to target, truncated by the
// runtime's conversion; the low byte is kept.
void blend_colour(uint32_t word, uint32_t start, uint32_t target, double ratio, uint32_t return_address) {
    const double from = static_cast<int32_t>(rd32(start));
    vavodo_fpush(from + (static_cast<int32_t>(rd32(target)) - from) * ratio);
    vavodo_call(sub_000FF7BC, return_address);
    wr32(word, g_eax & 0xFF);
}

void blend_float(uint32_t word, uint32_t start, uint32_t target, double ratio) {
    const double from = rdf(start);
    wrf(word, vavodo_f32(from + (rdf(target) - from) * ratio));
}

}  // namespace

// (value): the mode is its low 16 bits, the flag its bit 17.
void sub_000E1950() {
    const uint32_t value = vavodo_arg(0);
    wr32(F::kMode, value & 0xFFFF);
    wr8(F::kModeFlag, (value >> 17) & 1);
    vavodo_ret();
}

// eax = the mode.
void sub_000E1C10() {
    g_eax = rd32(F::kMode);
    vavodo_ret();
}

// al = the mode flag.
void sub_000E1C80() {
    vavodo_set_al(rd8(F::kModeFlag));
    vavodo_ret();
}

// (red, green, blue: bytes), each zero-extended into its word.
void sub_000E1970() {
    wr32(F::kRed, vavodo_arg(0) & 0xFF);
    wr32(F::kGreen, vavodo_arg(1) & 0xFF);
    wr32(F::kBlue, vavodo_arg(2) & 0xFF);
    vavodo_ret();
}

// (red out, green out, blue out): the low byte of each colour word.
void sub_000E19A0() {
    const Colour c = colour_words();
    wr8(vavodo_arg(0), static_cast<uint8_t>(c.red));
    wr8(vavodo_arg(1), static_cast<uint8_t>(c.green));
    wr8(vavodo_arg(2), static_cast<uint8_t>(c.blue));
    vavodo_ret();
}

// (distance f32).
void sub_000E19D0() {
    wr32(F::kDistance, vavodo_arg(0));
    vavodo_ret();
}

// (density f32).
void sub_000E1C00() {
    wr32(F::kDensity, vavodo_arg(0));
    vavodo_ret();
}

// Apply. Off: the library's fog enable cleared and marked dirty. On: the
// fog distance projected through the drawn view's projection to a depth,
// and the colour sent, opaque.
void sub_000E19E0() {
    if (rd8(F::kOn) == 0) {
        d3d::raise_dirty(F::kDirtyBit);
        wr32(F::kLibraryEnable, 0);
        vavodo_ret();
        return;
    }
    g_ecx = rd32(F::kViewOwner) + F::kViewInOwner;
    vavodo_call(sub_0004EB00, 0x000E19E1);
    const uint32_t projection = g_eax;

    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(16, 4), point = vavodo_locals(16, 4);
    wr32(point, 0);
    wr32(point + 4, 0);
    wr32(point + 8, rd32(F::kDistance));
    wr32(point + 12, kOneBits);
    vavodo_call_args(sub_000FF200, 0x000E19E2, {out, point, projection});
    const double z = rdf(out + 8), w = rdf(out + 12);
    vavodo_locals_release(mark);
    wrf(F::kDepth, vavodo_f32(z / w * rdf(F::kDepthScale)));

    const Colour c = colour_words();
    vavodo_call_args(sub_00114ED0, 0x000E19E3, {kOpaque | c.red << 16 | (c.green & 0xFF) << 8 | (c.blue & 0xFF)});
    vavodo_ret();
}

// (out: 4 floats): the fog constant; eax = out.
void sub_000E1C20() {
    const uint32_t out = vavodo_arg(0);
    const uint32_t mode = rd32(F::kMode);
    if (mode > 2) {
        for (uint32_t k = 0; k < 16; k += 4) wr32(out + k, 0);
    } else {
        const double one = rdf(F::kOne), density = rdf(F::kDensity);
        const double b = mode == 0 ? one / density : rdf(F::kModeFactor) * density;
        wrf(out, vavodo_f32(one / rdf(F::kDepth)));
        wrf(out + 4, vavodo_f32(b));
        wr32(out + 8, 0);
        wr32(out + 12, kOneBits);
    }
    g_eax = out;
    vavodo_ret();
}

// (word, distance, density, red, green, blue, seconds): a transition to a
// new colour.
void sub_000E1AD0() {
    start_transition(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2),
                     {vavodo_arg(3) & 0xFF, vavodo_arg(4) & 0xFF, vavodo_arg(5) & 0xFF}, vavodo_arg(6));
    vavodo_ret();
}

// (word, distance, density, seconds): a transition keeping the colour.
void sub_000E1B70() {
    start_transition(vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), colour_words(), vavodo_arg(3));
    vavodo_ret();
}

// (word): stops any transition and applies.
void sub_000E1AA0() {
    wrf(T::kElapsed, 0.0f);
    wrf(T::kDuration, 0.0f);
    wr32(F::kLastArgument, vavodo_arg(0));
    vavodo_call(sub_000E19E0, 0x000E1AA1);
    wr8(T::kActive, 0);
    vavodo_ret();
}

// Step: a running transition advances by the frame's seconds, then the fog
// is applied. A duration that is NaN (a script's seconds) never compares
// reached and would blend to NaN: it ends on the first step, as 0 does.
void sub_000E1C90() {
    if (rd8(T::kActive) != 0) {
        const float elapsed = vavodo_f32(static_cast<double>(rdf(T::kElapsed)) + rdf(T::kFrameSeconds));
        wrf(T::kElapsed, elapsed);
        const float duration = rdf(T::kDuration);
        if (elapsed >= duration || duration != duration) {
            wr32(F::kRed, rd32(T::kTargetRed));
            wr32(F::kGreen, rd32(T::kTargetGreen));
            wr32(F::kBlue, rd32(T::kTargetBlue));
            wr32(F::kDensity, rd32(T::kTargetDensity));
            wr32(F::kDistance, rd32(T::kTargetDistance));
            wr8(T::kActive, 0);
        } else {
            const double ratio = static_cast<double>(elapsed) / duration;
            blend_colour(F::kRed, T::kStartRed, T::kTargetRed, ratio, 0x000E1C91);
            blend_colour(F::kGreen, T::kStartGreen, T::kTargetGreen, ratio, 0x000E1C92);
            blend_colour(F::kBlue, T::kStartBlue, T::kTargetBlue, ratio, 0x000E1C93);
            blend_float(F::kDensity, T::kStartDensity, T::kTargetDensity, ratio);
            blend_float(F::kDistance, T::kStartDistance, T::kTargetDistance, ratio);
        }
    }
    vavodo_jump(sub_000E19E0);
}

// Per frame: the step while fog is on.
void sub_000E1DD0() {
    if (rd8(F::kOn) == 0) {
        vavodo_ret();
        return;
    }
    vavodo_jump(sub_000E1C90);
}

// Publishes the fog's debug values (names are image strings), then fog off
// at density 1.0.
void sub_000E1880() {
    vavodo_call_cdecl(sub_000E4E00, 0x000E1881, {0x0017BFE0, F::kOn});
    vavodo_call_cdecl(sub_000E4D70, 0x000E1882, {0x0017BFBC, F::kMode, 0, 1, 1, 0x0017BFD4, 4});
    vavodo_call_cdecl(sub_000E4DC0, 0x000E1883,
                      {0x0017BFA8, F::kDistance, vavodo_bits(1.0f), vavodo_bits(300.0f), vavodo_bits(1.0f)});
    vavodo_call_cdecl(sub_000E4DC0, 0x000E1884,
                      {0x0017BF90, F::kDensity, vavodo_bits(0.0f), vavodo_bits(10.0f), 0x3D4CCCCD});
    const uint32_t colours[3][2] = {{0x0017BF7C, F::kRed}, {0x0017BF68, F::kGreen}, {0x0017BF54, F::kBlue}};
    uint32_t return_address = 0x000E1885;
    for (const auto& [name, word] : colours)
        vavodo_call_cdecl(sub_000E4D70, return_address++, {name, word, 0, 255, 1, 0, 0});
    wr8(F::kOn, 0);
    wr32(F::kDensity, kOneBits);
    vavodo_ret();
}
