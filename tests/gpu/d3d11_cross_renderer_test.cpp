// The software renderer and the card draw the same pictures (Windows tier,
// with a display). Each scene is built with the pushbuffer builder and
// captured in a child process; the capture is replayed in two more children,
// one with the software renderer and one on the host's device (render scale
// 1, one sample, no shadow repair), and each writes the colour surface from
// guest memory. The pictures agree when at most 0.5 % of the pixels differ
// by more than 3 in any channel. Both figures are printed for every scene,
// with the shaders used and the roads the draws took (all scenes are one
// captured frame, each into a surface of its own); on a failure both
// pictures and their difference are written as PNG files into the current
// folder. Where the installed compiler refuses the product's combiner
// shader, the substitute fixture stands in (said so). Without a device
// (the Linux tier) only the software pictures are checked to show the scene.
#include <lodepng.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "combiner_substitute.h"
#include "d3d11_host_children.h"
#include "gpu/capture.h"
#include "gpu/d3d_device.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/nv2a_exec.h"
#include "gpu/replay.h"
#include "gpu/shader_cache.h"
#include "gpu/sw3d.h"
#include "gpu_test_util.h"
#include "kernel/upper_hooks.h"
#include "platform/system.h"
#include "runtime/address_space.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"
#include "support/guest_fixture.h"
#include "support/test_files.h"
#include "support/install_skip.h"

using vavodo_test::PushbufferBuilder;

namespace VAVODO_TEST_FILE {
using namespace gpu_test;

const char kDirVar[] = "VAVODO_CROSS_TEST_DIR";
constexpr uint32_t kW = 64, kH = 48, kPitch = kW * 4;
constexpr uint32_t kBase = 0x80100000u;
constexpr uint32_t kColour = 0x200000u, kZeta = 0x300000u;  // NV2A offsets in the contiguous window
constexpr uint32_t kData = 0xA00000u;                       // vertex data, 0x100 bytes per array

std::string env(const char* name) {
    char* v = plat_env_get(name);
    std::string s = v ? v : "";
    free(v);
    return s;
}
void set_env(const char* name, const std::string& value) {
    mk_setenv(name, value.c_str());
    plat_env_set(name, value.c_str());
}
std::string dir_file(const std::string& name) {
    return env(kDirVar) + "/" + name;
}
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

uint32_t f2u(float f) {
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

// --- scenes ---------------------------------------------------------------------------

// All scenes are drawn in one captured frame, each into a surface and with
// vertex data of its own: the scene being built.
uint32_t s_slot;

// The colour surface of scene `slot` (NV2A offset).
uint32_t target(uint32_t slot) {
    return kColour + 0x4000 * slot;
}

// Guest data of array `k` (positions of four floats, or colour words).
uint32_t array(uint32_t k) {
    return kData + 0x10000 * s_slot + 0x100 * k;
}

// The surface, cleared, fixed function scaling positions 0..1 to the
// surface (so every renderer takes its full 3D pipeline), no depth test.
void surface(PushbufferBuilder& pb, uint32_t clear, uint32_t colour = 0) {
    if (!colour) colour = target(s_slot);
    pb.method(0, 0x0200, {kW << 16, kH << 16});
    pb.method(0, 0x0208, {0x0128});
    pb.method(0, 0x020C, {kPitch | kPitch << 16, colour, kZeta});
    pb.method(0, 0x0358, {0x01010101u});
    pb.method(0, 0x1D8C, {0xFFFFFF00u, clear});
    pb.method(0, 0x1D94, {0xF3});
    pb.method(0, 0x1E94, {0});
    std::vector<uint32_t> m(16, 0);
    m[0] = f2u(kW);
    m[5] = f2u(kH);
    m[10] = m[15] = f2u(1);
    pb.method(0, 0x0680, m);
}

// Per-vertex extras of a quad: specular colours (attribute 4) and fog
// coordinates (attribute 5), off when empty.
struct Extras {
    std::vector<uint32_t> specular;
    std::vector<float> fog;
    std::vector<float> uv;  // texture coordinates 0: (u, v) per corner, in array k + 4
};

// A draw of primitive type `prim` over the surface pixels `pos` at depth z
// with one colour per vertex (repeated), from arrays k (positions), k + 1
// (colours), k + 2 (specular) and k + 3 (fog).
void primitive(PushbufferBuilder& pb, uint32_t k, uint32_t prim, const std::vector<std::array<float, 2>>& pos, float z,
               std::vector<uint32_t> colours, const Extras& extras = {}) {
    for (uint32_t i = 0; i < pos.size(); i++) {
        const uint32_t at = 0x80000000u + array(k) + 16 * i;
        wrf(at, pos[i][0] / kW);
        wrf(at + 4, pos[i][1] / kH);
        wrf(at + 8, z);
        wrf(at + 12, 1.0f);
        wr32(0x80000000u + array(k + 1) + 4 * i, colours[i % colours.size()]);
        if (!extras.specular.empty())
            wr32(0x80000000u + array(k + 2) + 4 * i, extras.specular[i % extras.specular.size()]);
        if (!extras.fog.empty()) wrf(0x80000000u + array(k + 3) + 4 * i, extras.fog[i % extras.fog.size()]);
        if (!extras.uv.empty()) {
            wrf(0x80000000u + array(k + 4) + 8 * i, extras.uv[2 * i]);
            wrf(0x80000000u + array(k + 4) + 8 * i + 4, extras.uv[2 * i + 1]);
        }
    }
    pb.method(0, 0x1720, {array(k)});
    pb.method(0, 0x172C, {array(k + 1)});
    pb.method(0, 0x1730, {array(k + 2)});
    pb.method(0, 0x1734, {array(k + 3)});
    pb.method(0, 0x1760, {2 | 4 << 4 | 16 << 8});
    pb.method(0, 0x176C, {0 | 4 << 4 | 4 << 8});
    pb.method(0, 0x1770, {extras.specular.empty() ? 2u : 0 | 4 << 4 | 4 << 8});
    pb.method(0, 0x1774, {extras.fog.empty() ? 2u : 2 | 1 << 4 | 4 << 8});
    pb.method(0, 0x1744, {array(k + 4)});
    pb.method(0, 0x1784, {extras.uv.empty() ? 2u : 2 | 2 << 4 | 8 << 8});
    std::vector<uint32_t> indices(pos.size());
    for (uint32_t i = 0; i < pos.size(); i++) indices[i] = i;
    pb.method(0, 0x17FC, {prim});
    pb.method_ni(0, 0x1808, indices);
    pb.method(0, 0x17FC, {0});
}

// A quad over the surface pixels (x0, y0)-(x1, y1) at depth z with one colour
// per corner (arrays as primitive's).
void quad(PushbufferBuilder& pb, uint32_t k, float x0, float y0, float x1, float y1, float z,
          std::vector<uint32_t> colours, const Extras& extras = {}) {
    primitive(pb, k, 8, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, z, std::move(colours), extras);
}

// Register-combiner words: an input (register, its alpha, a mapping), four
// inputs, and a stage's output word.
uint32_t in(uint32_t reg, uint32_t alpha = 0, uint32_t map = 0) {
    return reg | alpha << 4 | map << 5;
}
uint32_t icw(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
    return a << 24 | b << 16 | c << 8 | d;
}
constexpr uint32_t kOne = 0x20;  // zero, inverted
struct Out {
    uint32_t ab = 0, cd = 0, sum = 0, op = 0;
    bool ab_dot = false, cd_dot = false, mux = false;
};
uint32_t ocw(const Out& o) {
    return o.cd | o.ab << 4 | o.sum << 8 | (o.cd_dot ? 1u : 0u) << 12 | (o.ab_dot ? 1u : 0u) << 13 |
           (o.mux ? 1u : 0u) << 14 | o.op << 15;
}
// One combiner stage `i`: colour and alpha inputs and outputs.
void stage(PushbufferBuilder& pb, uint32_t i, uint32_t cin, const Out& cout, uint32_t ain, const Out& aout) {
    pb.method(0, 0x0AC0 + 4 * i, {cin});
    pb.method(0, 0x1E40 + 4 * i, {ocw(cout)});
    pb.method(0, 0x0260 + 4 * i, {ain});
    pb.method(0, 0x0AA0 + 4 * i, {ocw(aout)});
}
// MOV o[out] = v[input], optionally the last instruction.
std::vector<uint32_t> mov(uint32_t out, uint32_t input, bool final_flag) {
    const uint32_t d1 = 1u << 21 | input << 9 | 0x1B;
    const uint32_t d2 = 2u << 26;
    const uint32_t d3 = 0xFu << 12 | 1u << 11 | out << 3 | (final_flag ? 1u : 0u);
    return {0, d1, d2, d3};
}

void scene_program_and_depth(PushbufferBuilder& pb) {
    surface(pb, 0xFF203040u);
    pb.method(0, 0x030C, {1});      // depth test
    pb.method(0, 0x0354, {0x201});  // less
    pb.method(0, 0x035C, {1});      // depth write
    quad(pb, 0, 10, 6, 50, 40, 5000.0f, {0xFF40C0FFu, 0xFFFFFFFFu});
    // A vertex program (o0 = v0, o3 = v3) drawing a strip in front of part of it.
    std::vector<uint32_t> program = mov(0, 0, false);
    for (uint32_t w : mov(3, 3, true)) program.push_back(w);
    const float strip[4][2] = {{4, 4}, {4, 44}, {40, 4}, {40, 44}};
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (uint32_t i = 0; i < 4; i++) {
        const uint32_t at = 0x80000000u + array(4) + 16 * i;
        wrf(at, strip[i][0]);
        wrf(at + 4, strip[i][1]);
        wrf(at + 8, i < 2 ? 100.0f : 9000.0f);
        wrf(at + 12, 1.0f);
        wr32(0x80000000u + array(5) + 4 * i, colours[i]);
    }
    pb.method(0, 0x1E94, {2});
    pb.method(0, 0x1E9C, {0});
    pb.method(0, 0x0B00, program);
    pb.method(0, 0x1EA0, {0});
    pb.method(0, 0x1720, {array(4)});
    pb.method(0, 0x172C, {array(5)});
    pb.method(0, 0x1760, {2 | 4 << 4 | 16 << 8});
    pb.method(0, 0x176C, {0 | 4 << 4 | 4 << 8});
    pb.method(0, 0x17FC, {6});
    pb.method_ni(0, 0x1808, {0, 1, 2, 3});
    pb.method(0, 0x17FC, {0});
}

void scene_blending(PushbufferBuilder& pb) {
    surface(pb, 0xFF102030u);
    quad(pb, 0, 0, 0, 64, 48, 0, {0xFF808080u, 0xFFFF8000u, 0xFF0080FFu, 0xFF20E020u});
    struct Blend {
        uint32_t src, dst, eq, mask, colour;
    };
    const Blend blends[] = {
        {0x302, 0x303, 0x8006, 0x01010101u, 0x80FF0000u},  // source alpha over
        {0x001, 0x001, 0x8006, 0x01010101u, 0x4000FF40u},  // one + one
        {0x306, 0x000, 0x8006, 0x01010101u, 0xFF8040C0u},  // destination colour, zero
        {0x001, 0x001, 0x8008, 0x01010101u, 0xFF40A0F0u},  // maximum
        {0x001, 0x001, 0x8007, 0x01010101u, 0xFF60A020u},  // minimum
        {0x001, 0x001, 0x800B, 0x01010101u, 0xFF202020u},  // reverse subtract
        {0x8001, 0x8002, 0x8006, 0x01010101u, 0xFFFFFFFFu},  // constant colour, one minus it
        {0x001, 0x000, 0x8006, 0x00010000u, 0xFF00FF00u},  // only red written
    };
    pb.method(0, 0x034C, {0x80C04020u});  // blend colour
    for (uint32_t i = 0; i < 8; i++) {
        const Blend& b = blends[i];
        pb.method(0, 0x0304, {1});
        pb.method(0, 0x0344, {b.src});
        pb.method(0, 0x0348, {b.dst});
        pb.method(0, 0x0350, {b.eq});
        pb.method(0, 0x0358, {b.mask});
        const float x = 2.0f + 16.0f * static_cast<float>(i % 4), y = 4.0f + 22.0f * static_cast<float>(i / 4);
        quad(pb, 4 + 4 * i, x, y, x + 12, y + 18, 0, {b.colour});
    }
    pb.method(0, 0x0304, {0});
    pb.method(0, 0x0358, {0x01010101u});
}

void scene_stencil_volume(PushbufferBuilder& pb) {
    surface(pb, 0xFFE0E0C0u);
    // The volume: alpha only, incrementing where drawn (twice in the middle).
    pb.method(0, 0x032C, {1});
    pb.method(0, 0x0364, {0x207});  // always
    pb.method(0, 0x036C, {0xFF});
    pb.method(0, 0x0368, {0});
    pb.method(0, 0x0360, {0xFF});
    pb.method(0, 0x0370, {0x1E00});
    pb.method(0, 0x0374, {0x1E00});
    pb.method(0, 0x0378, {0x8507});
    pb.method(0, 0x0358, {0x01000000u});
    quad(pb, 0, 8, 8, 40, 36, 0, {0x00000000u});
    quad(pb, 4, 24, 16, 56, 40, 0, {0x00000000u});
    // The shading pass: where the stencil is not equal to 0.
    pb.method(0, 0x0364, {0x205});
    pb.method(0, 0x0378, {0x1E00});
    pb.method(0, 0x0358, {0x01010101u});
    quad(pb, 8, 0, 0, 64, 48, 0, {0xFF303060u});
    // Then where it is exactly 2 (the overlap).
    pb.method(0, 0x0364, {0x202});
    pb.method(0, 0x0368, {2});
    quad(pb, 12, 0, 0, 64, 48, 0, {0xFFC04040u});
    pb.method(0, 0x032C, {0});
}

void scene_combiners(PushbufferBuilder& pb) {
    surface(pb, 0xFF000000u);
    pb.method(0, 0x0A60, {0xFF80C040u});  // factor 0 (c0)
    pb.method(0, 0x0A80, {0x80406080u});  // factor 1 (c1)
    const std::vector<uint32_t> colours = {0xFFFF8020u, 0x00FF8020u, 0x0020C0FFu, 0xFF20C0FFu};
    Out spare;
    spare.ab = 12;
    // Products: spare0 = diffuse * c0.
    pb.method(0, 0x1E60, {1});
    stage(pb, 0, icw(in(4), in(1), 0, 0), spare, icw(in(4, 1), kOne, 0, 0), spare);
    pb.method(0, 0x0288, {0});
    pb.method(0, 0x028C, {0});
    quad(pb, 0, 0, 0, 16, 24, 0, colours);
    // Sums with the mappings: (2 diffuse - 1) * 1 + (c1 - 0.5) * 1, times 2;
    // then 1 - diffuse and the negated forms.
    Out sum;
    sum.sum = 12;
    sum.op = 2;
    stage(pb, 0, icw(in(4, 0, 2), kOne, in(2, 0, 4), kOne), sum, icw(in(4, 1), kOne, 0, 0), spare);
    quad(pb, 4, 16, 0, 32, 24, 0, colours);
    stage(pb, 0, icw(in(4, 0, 1), kOne, in(1, 0, 5), in(0, 0, 1)), sum, icw(in(4, 1, 3), kOne, 0, 0), spare);
    quad(pb, 8, 32, 0, 48, 24, 0, colours);
    stage(pb, 0, icw(in(4, 0, 6), kOne, in(2, 0, 7), in(0, 0, 1)), sum, icw(in(4, 1), kOne, 0, 0), spare);
    quad(pb, 12, 48, 0, 64, 24, 0, colours);
    // The multiplexer with the most significant bit of spare0 alpha: stage 0
    // puts diffuse alpha there, stage 1 picks c0 or c1.
    pb.method(0, 0x1E60, {2 | 1 << 8});
    Out mux;
    mux.sum = 12;
    mux.mux = true;
    stage(pb, 0, icw(in(4), kOne, 0, 0), spare, icw(in(4, 1), kOne, 0, 0), spare);
    stage(pb, 1, icw(in(1), kOne, in(2), kOne), mux, icw(in(12, 1), kOne, 0, 0), spare);
    quad(pb, 16, 0, 24, 16, 48, 0, colours);
    // A dot product of the expanded diffuse and c0 into spare0.
    pb.method(0, 0x1E60, {1});
    Out dot;
    dot.ab = 12;
    dot.ab_dot = true;
    stage(pb, 0, icw(in(4, 0, 2), in(1, 0, 2), 0, 0), dot, icw(in(4, 1), kOne, 0, 0), spare);
    quad(pb, 20, 16, 24, 32, 48, 0, colours);
    // The final combiner: EF = spare0 * c0, D = spare0 + specular clamped,
    // out = fog.a * EF + (1 - fog.a) * fog + D (fog off: fog.a is 1).
    stage(pb, 0, icw(in(4), kOne, 0, 0), spare, icw(in(4, 1), kOne, 0, 0), spare);
    pb.method(0, 0x0288, {icw(in(3, 1), in(15), in(3), in(14))});
    pb.method(0, 0x028C, {icw(in(12), in(1), in(12, 1), 0) | 0x80});
    Extras with_specular;
    with_specular.specular = {0xFF604020u, 0xFF206040u, 0xFFC0C0C0u, 0xFF000000u};
    quad(pb, 24, 32, 24, 64, 48, 0, colours, with_specular);
    pb.method(0, 0x0288, {0});
    pb.method(0, 0x028C, {0});
}

void scene_fog(PushbufferBuilder& pb) {
    surface(pb, 0xFF404040u);
    pb.method(0, 0x02A8, {0x0020A0E0u});  // fog colour (bytes R, G, B)
    pb.method(0, 0x02A4, {1});
    // One stage passing diffuse; the final combiner mixes in the fog.
    pb.method(0, 0x1E60, {1});
    Out spare;
    spare.ab = 12;
    stage(pb, 0, icw(in(4), kOne, 0, 0), spare, icw(in(4, 1), kOne, 0, 0), spare);
    pb.method(0, 0x0288, {icw(in(3, 1), in(12), in(3), 0)});
    pb.method(0, 0x028C, {icw(0, 0, in(12, 1), 0)});
    struct Mode {
        uint32_t mode;
        float p0, p1;
        std::vector<float> fog;
    };
    const Mode modes[] = {
        {0x2601, 2.0f, -1.0f, {0.0f, 1.0f, 1.0f, 0.0f}},     // linear
        {0x800, 1.5f, -0.25f, {0.0f, 1.0f, 1.0f, 0.0f}},     // exponential
        {0x801, 1.5f, 0.25f, {0.0f, 1.5f, 1.5f, 0.0f}},      // squared exponential
        {0x802, 1.5f, -0.25f, {-1.0f, 1.0f, 1.0f, -1.0f}},   // exponential of the magnitude
        {0x803, 1.5f, 0.25f, {-1.5f, 1.5f, 1.5f, -1.5f}},    // squared, of the magnitude
        {0x804, 2.0f, -1.0f, {-1.0f, 1.0f, 1.0f, -1.0f}},    // linear of the magnitude
    };
    for (uint32_t i = 0; i < 6; i++) {
        const Mode& m = modes[i];
        pb.method(0, 0x029C, {m.mode});
        pb.method(0, 0x09C0, {f2u(m.p0), f2u(m.p1), 0});
        Extras e;
        e.fog = m.fog;
        const float x = 21.0f * static_cast<float>(i % 3), y = 24.0f * static_cast<float>(i / 3);
        quad(pb, 4 * i, x, y, x + 21, y + 24, 0, {0xFFF0F0F0u, 0xFF802020u}, e);
    }
    pb.method(0, 0x02A4, {0});
}

// Texture data at NV2A offset kTextures + 0x1000 * i.
constexpr uint32_t kTextures = 0xB00000u;

// An 8 x 8 picture of distinct texels (0xAARRGGBB).
uint32_t texel(uint32_t x, uint32_t y, uint32_t seed) {
    const uint32_t r = (x * 32 + seed * 40) & 0xFF, g = (y * 32 + seed * 16) & 0xFF, b = ((x ^ y) * 36) & 0xFF;
    const uint32_t a = 0xFF - ((x + y) * 12 & 0x7F);
    return a << 24 | r << 16 | g << 8 | b;
}

// One texture of stage 0 over a 16 x 16 quad at (x, y): `format`, `w` x `h`,
// swizzled or compressed (normalised coordinates) or linear (texel
// coordinates, `pitch` bytes a row); `filter` 1 nearest, 2 linear.
void textured_quad(PushbufferBuilder& pb, uint32_t k, uint32_t offset, uint32_t format, uint32_t w, uint32_t h,
                   bool linear, uint32_t pitch, uint32_t filter, float x, float y, float qw = 16, float qh = 16) {
    auto log2 = [](uint32_t v) {
        uint32_t n = 0;
        while ((1u << n) < v) n++;
        return n;
    };
    pb.method(0, 0x1B00, {offset});
    pb.method(0, 0x1B04, {1 | 2 << 4 | format << 8 | 1 << 16 | (linear ? 0 : log2(w) << 20 | log2(h) << 24)});
    pb.method(0, 0x1B08, {0x00030303u});
    pb.method(0, 0x1B0C, {0x40000000u});
    pb.method(0, 0x1B10, {pitch << 16});
    pb.method(0, 0x1B14, {filter << 24 | filter << 16});
    pb.method(0, 0x1B1C, {w << 16 | h});
    pb.method(0, 0x1E70, {1});  // stage 0 samples in 2D
    Extras e;
    const float u = linear ? static_cast<float>(w) : 1.0f, v = linear ? static_cast<float>(h) : 1.0f;
    e.uv = {0, 0, u, 0, u, v, 0, v};
    quad(pb, k, x, y, x + qw, y + qh, 0, {0xFFFFFFFFu, 0xFFC0E0FFu}, e);
}

void scene_textures(PushbufferBuilder& pb) {
    surface(pb, 0xFF000000u);
    uint32_t slot = 0;
    auto next = [&](uint32_t* offset) {
        *offset = kTextures + 0x1000 * slot;
        return 0x80000000u + *offset;
    };
    auto place = [&](uint32_t i, float* x, float* y) {
        *x = 16.0f * static_cast<float>(i % 4);
        *y = 16.0f * static_cast<float>(i / 4);
    };
    // Swizzled formats of 32, 16 and 8 bits.
    struct Swz {
        uint32_t format, bytes;
        uint32_t (*pack)(uint32_t argb);
    };
    const Swz swizzled[] = {
        {0x06, 4, [](uint32_t c) { return c; }},
        {0x05, 2, [](uint32_t c) { return ((c >> 8) & 0xF800) | ((c >> 5) & 0x07E0) | ((c >> 3) & 0x1F); }},
        {0x02, 2,
         [](uint32_t c) { return (c >> 31) << 15 | ((c >> 9) & 0x7C00) | ((c >> 6) & 0x03E0) | ((c >> 3) & 0x1F); }},
        {0x04, 2,
         [](uint32_t c) { return ((c >> 16) & 0xF000) | ((c >> 12) & 0x0F00) | ((c >> 8) & 0x00F0) | ((c >> 4) & 0xF); }},
        {0x00, 1, [](uint32_t c) { return (c >> 8) & 0xFF; }},
    };
    for (const Swz& f : swizzled) {
        uint32_t offset;
        const uint32_t at = next(&offset);
        for (uint32_t y = 0; y < 8; y++)
            for (uint32_t x = 0; x < 8; x++) {
                const uint32_t v = f.pack(texel(x, y, slot)), i = swizzle_index(x, y, 8, 8);
                for (uint32_t b = 0; b < f.bytes; b++) wr8(at + i * f.bytes + b, static_cast<uint8_t>(v >> (8 * b)));
            }
        float x, y;
        place(slot, &x, &y);
        textured_quad(pb, 8 * slot, offset, f.format, 8, 8, false, 0, 1, x, y);
        slot++;
    }
    // Compressed: 2 x 2 blocks of DXT1, DXT3 and DXT5.
    for (uint32_t format : {0x0Cu, 0x0Eu, 0x0Fu}) {
        uint32_t offset;
        uint32_t at = next(&offset);
        for (uint32_t b = 0; b < 4; b++) {
            if (format == 0x0E) {
                for (uint32_t i = 0; i < 8; i++) wr8(at++, static_cast<uint8_t>(0x1F * (i + b) ^ 0xA5));
            } else if (format == 0x0F) {
                wr8(at++, static_cast<uint8_t>(0xF0 - 0x20 * b));
                wr8(at++, static_cast<uint8_t>(0x10 + 0x10 * b));
                for (uint32_t i = 0; i < 6; i++) wr8(at++, static_cast<uint8_t>(0x53 * (i + 1) + b));
            }
            wr16(at, static_cast<uint16_t>(0xF800 | (b * 0x1F) << 5));  // colour 0 above colour 1
            wr16(at + 2, static_cast<uint16_t>(0x001F | b << 11));
            wr32(at + 4, 0xE4E41B1Bu ^ (b * 0x11111111u));
            at += 8;
        }
        float x, y;
        place(slot, &x, &y);
        textured_quad(pb, 8 * slot, offset, format, 8, 8, false, 0, 1, x, y);
        slot++;
    }
    // Linear A8R8G8B8, 32 bytes a row.
    {
        uint32_t offset;
        const uint32_t at = next(&offset);
        for (uint32_t y = 0; y < 8; y++)
            for (uint32_t x = 0; x < 8; x++) wr32(at + y * 32 + 4 * x, texel(x, y, slot));
        float x, y;
        place(slot, &x, &y);
        textured_quad(pb, 8 * slot, offset, 0x12, 8, 8, true, 32, 1, x, y);
        slot++;
    }
    // Bilinear filtering of a swizzled texture stretched over 32 x 16 pixels.
    {
        uint32_t offset;
        const uint32_t at = next(&offset);
        for (uint32_t y = 0; y < 8; y++)
            for (uint32_t x = 0; x < 8; x++) wr32(at + 4 * swizzle_index(x, y, 8, 8), texel(x, y, 3));
        textured_quad(pb, 8 * slot, offset, 0x06, 8, 8, false, 0, 2, 16, 32, 32, 16);
        slot++;
    }
    pb.method(0, 0x1B0C, {0});
    pb.method(0, 0x1E70, {0});
}

void scene_depth_functions(PushbufferBuilder& pb) {
    surface(pb, 0xFF000000u);
    pb.method(0, 0x030C, {1});
    pb.method(0, 0x035C, {1});
    pb.method(0, 0x0354, {0x207});  // always: two bands at depths 4000 and 12000
    quad(pb, 0, 0, 0, 64, 24, 4000.0f, {0xFF404040u});
    quad(pb, 4, 0, 24, 64, 48, 12000.0f, {0xFF808080u});
    pb.method(0, 0x035C, {0});
    for (uint32_t f = 0; f < 8; f++) {  // never, less, equal, less or equal, greater, not equal, greater or equal, always
        pb.method(0, 0x0354, {0x200 + f});
        quad(pb, 8 + 4 * f, 8.0f * static_cast<float>(f), 0, 8.0f * static_cast<float>(f) + 8, 48, 8000.0f,
             {0xFF2040FFu + 0x1C0000u * f});
    }
    // Equal depth: a second layer exactly on the first band.
    pb.method(0, 0x0354, {0x202});
    quad(pb, 40, 0, 0, 64, 8, 4000.0f, {0xFFFFFF00u});
    pb.method(0, 0x030C, {0});
}

// Every stencil operation applied to a column whose stencil starts at 0x81,
// then the stencil shown bit by bit as red: each pass adds its bit's value
// where that bit is set.
void scene_stencil_operations(PushbufferBuilder& pb) {
    surface(pb, 0xFF000000u);
    pb.method(0, 0x032C, {1});
    pb.method(0, 0x0360, {0xFF});
    pb.method(0, 0x036C, {0xFF});
    pb.method(0, 0x0358, {0});
    pb.method(0, 0x0364, {0x207});
    pb.method(0, 0x0370, {0x1E00});
    pb.method(0, 0x0374, {0x1E00});
    pb.method(0, 0x0368, {0x81});
    pb.method(0, 0x0378, {0x1E01});  // replace: every pixel 0x81
    quad(pb, 0, 0, 0, 64, 48, 0, {0});
    const uint32_t ops[] = {0x1E00, 0x0000, 0x150A, 0x1E01, 0x1E02, 0x1E03, 0x8507, 0x8508};
    pb.method(0, 0x0368, {0x5A});
    for (uint32_t i = 0; i < 8; i++) {
        pb.method(0, 0x0378, {ops[i]});
        quad(pb, 4 + 4 * i, 8.0f * static_cast<float>(i), 0, 8.0f * static_cast<float>(i) + 8, 24, 0, {0});
        quad(pb, 40 + 4 * i, 8.0f * static_cast<float>(i), 24, 8.0f * static_cast<float>(i) + 8, 48, 0, {0});
    }
    // Read it out.
    pb.method(0, 0x0378, {0x1E00});
    pb.method(0, 0x0364, {0x202});  // equal
    pb.method(0, 0x0358, {0x01010101u});
    pb.method(0, 0x0304, {1});
    pb.method(0, 0x0344, {1});
    pb.method(0, 0x0348, {1});
    pb.method(0, 0x0350, {0x8006});
    for (uint32_t b = 0; b < 8; b++) {
        pb.method(0, 0x036C, {1u << b});
        pb.method(0, 0x0368, {1u << b});
        quad(pb, 80 + 4 * b, 0, 0, 64, 48, 0, {0xFF000000u | (1u << b) << 16 | 0x10});
    }
    pb.method(0, 0x0304, {0});
    pb.method(0, 0x032C, {0});
}

// A picture drawn into a second surface, then sampled as a linear texture
// while drawing into the first (the card keeps it as a surface texture).
void scene_render_target_texture(PushbufferBuilder& pb) {
    constexpr uint32_t kSecond = 0x400000u;
    surface(pb, 0xFF102040u, kSecond);
    quad(pb, 0, 4, 4, 60, 44, 0, {0xFFFF4000u, 0xFF40FF00u, 0xFF0040FFu, 0xFFFFFF40u});
    quad(pb, 4, 20, 12, 44, 36, 0, {0x80FFFFFFu});
    surface(pb, 0xFF000000u);
    textured_quad(pb, 8, kSecond, 0x12, kW, kH, true, kPitch, 1, 0, 0, 64, 48);
    pb.method(0, 0x1B0C, {0});
    pb.method(0, 0x1E70, {0});
}

// Points and lines, each of one colour, their ends at pixel centres and
// their major-axis lengths odd where they slope, so that no line passes
// between two pixels: the two renderers' line rules then light the same
// pixels. (Wine's rasteriser leaves out the first pixel of the loop's line
// running straight up: one pixel.)
void scene_points_and_lines(PushbufferBuilder& pb) {
    surface(pb, 0xFF000000u);
    primitive(pb, 0, 2,
              {{4.5f, 4.5f}, {30.5f, 4.5f}, {34.5f, 2.5f}, {34.5f, 20.5f}, {4.5f, 8.5f}, {20.5f, 24.5f},
               {24.5f, 10.5f}, {60.5f, 18.5f}, {40.5f, 22.5f}, {47.5f, 45.5f}},
              0, {0xFFFFFFFFu});
    primitive(pb, 4, 4, {{4.5f, 30.5f}, {14.5f, 40.5f}, {24.5f, 30.5f}}, 0, {0xFFFF4040u});
    primitive(pb, 8, 3, {{30.5f, 26.5f}, {38.5f, 26.5f}, {38.5f, 34.5f}, {30.5f, 34.5f}}, 0, {0xFF40FF40u});
    primitive(pb, 12, 3, {{50.5f, 2.5f}, {60.5f, 6.5f}}, 0, {0xFF4040FFu});  // a loop of two: there and back
    primitive(pb, 16, 1, {{44.5f, 4.5f}, {48.5f, 8.5f}, {52.5f, 12.5f}}, 0, {0xFFFFFF40u});
    primitive(pb, 20, 1, {{56.5f, 40.5f}}, 0, {0xFF40FFFFu});
}

struct Scene {
    const char* name;
    void (*build)(PushbufferBuilder& pb);
};
const Scene kScenes[] = {
    {"a vertex program and fixed function with depth", scene_program_and_depth},
    {"blending: factor families, min, max, reverse subtract, constant colour, write mask", scene_blending},
    {"stencil: an increment volume, then not-equal and equal passes", scene_stencil_volume},
    {"depth: every function against two bands, and an equal layer", scene_depth_functions},
    {"stencil: every operation, the result read out bit by bit", scene_stencil_operations},
    {"combiners: products, sums, the input mappings, the multiplexer, a dot product, the final combiner",
     scene_combiners},
    {"fog: every mode through the final combiner", scene_fog},
    {"textures: swizzled 32, 16 and 8 bits, DXT1, DXT3, DXT5, linear, bilinear", scene_textures},
    {"a surface drawn earlier, sampled as a texture", scene_render_target_texture},
    {"points and lines: a list, a strip, loops, points", scene_points_and_lines},
};
constexpr uint32_t kSceneCount = sizeof kScenes / sizeof kScenes[0];

// --- children -------------------------------------------------------------------------

struct Guest {
    vavodo_test::GuestMemory memory;
    std::unique_ptr<vavodo_test::Nv2aMemory> nv2a{new vavodo_test::Nv2aMemory()};
};

// The walk executing each kick at once, the renderers and the capture as
// new, no contiguous memory handed out and no image range.
void fresh_back_end() {
    fresh({{"VAVODO_PB_EXEC", "1"}, {"VAVODO_GPU_SYNC", "1"}});
    g_nv2a_exec_probe = nullptr;
    sw3d_reset_for_tests();
    gpu_device_reset_for_tests();
    cap_reset_for_tests();
    xbox_ContiguousSetAllocatedBytes(0x1000000);
    g_xbox_image_lo = g_xbox_image_hi = 0;
}

// Builds every scene between two flips with the capture switched on.
[[noreturn]] void capture_child(const std::string& base) {
    Guest guest;
    mk_setenv("VAVODO_RENDERER", "software");
    mk_setenv("VAVODO_CAPTURE", "1");
    mk_setenv("VAVODO_CAPTURE_FILE", base.c_str());
    fresh_back_end();
    g_upper_hook_calls = {};
    // The vertex data goes into guest memory before the capture takes its
    // copy of it: a first build whose methods are never sent writes it.
    for (s_slot = 0; s_slot < kSceneCount; s_slot++) {
        PushbufferBuilder dry(0x80800000u);
        kScenes[s_slot].build(dry);
    }
    PushbufferBuilder pb(kBase);
    wr32(vavodo_test::NV2A_GET_REG, kBase & 0x0FFFFFFF);
    pb.method(0, 0x0130, {0});  // the flip that starts the capture
    pb.put();
    kick();
    for (s_slot = 0; s_slot < kSceneCount; s_slot++) {
        kScenes[s_slot].build(pb);
        pb.put();
        kick();
    }
    pb.method(0, 0x0130, {0});  // the flip that ends it
    pb.put();
    kick();
    plat_exit_now(read_file(base + "_0.bin").empty() ? 3 : 0);
}

// A scene's colour surface after the replay: width, height, then the pixels.
std::string surface_bytes(uint32_t slot) {
    const uint32_t address = 0x80000000u + target(slot);
    std::string out(8 + kW * kH * 4, '\0');
    const uint32_t size[2] = {kW, kH};
    memcpy(&out[0], size, 8);
    for (uint32_t y = 0; y < kH; y++) memcpy(&out[8 + y * kW * 4], vavodo_host(address + y * kPitch), kW * 4);
    return out;
}

// Replays on one renderer; writes each scene's picture ("<out><k>") and the log.
[[noreturn]] void replay_child(const std::string& capture, const std::string& out, bool device) {
    Guest guest;
    mk_setenv("VAVODO_SHADER_CACHE", "0");
    mk_setenv("VAVODO_RENDERER", device ? nullptr : "software");
    mk_setenv("VAVODO_SHADOW_R", "0");
    mk_setenv("VAVODO_CAPTURE", nullptr);
    fresh_back_end();
    testing::internal::CaptureStderr();
    std::string shaders = "the product's shaders";
    if (device) {
        // Entry points the installed compiler refuses get the substitutes.
        std::string refused;
        if (d3dcompiler_load())
            for (const hlsl_entry& h : hlsl_entries()) {
                if (!h.mandatory || !gpu_compile(h.name, h.target).empty()) continue;
                refused += std::string(refused.empty() ? "" : ", ") + h.name;
            }
        static const std::string combiner = combiner_substitute::text();
        if (refused.find("ps_main") != std::string::npos)
            gpu_builtin_text_override_for_tests("ps_main", combiner.c_str());
        if (refused.find("ps_present") != std::string::npos)
            gpu_builtin_text_override_for_tests("ps_present", d3d_host_test::substitute_text("ps_present"));
        if (!refused.empty()) shaders = "substitutes for " + refused + " (refused by the installed compiler)";
        if (gpu_on() != 1) {
            write_file(out + ".log", testing::internal::GetCapturedStderr());
            plat_exit_now(5);
        }
        g_rsx = g_rsy = 1.0f;
        g_msaa = 1;
    }
    const int r = nv2a_replay(capture.c_str());
    bool read = true;
    if (device)  // the replay wrote back the last surface drawn; the others too
        for (uint32_t k = 0; k < kSceneCount; k++) read = gpu_readback(dma_resolve(target(k)), kPitch) && read;
    const std::string log = testing::internal::GetCapturedStderr();
    write_file(out + ".log", "shaders: " + shaders + "\n" + log);
    for (uint32_t k = 0; k < kSceneCount; k++) write_file(out + std::to_string(k), surface_bytes(k));
    plat_exit_now(r == 0 && read ? 0 : 4);
}

// --- comparison -----------------------------------------------------------------------

struct Picture {
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> bgra;
};
Picture picture(const std::string& bytes) {
    Picture p;
    if (bytes.size() < 8) return p;
    memcpy(&p.w, bytes.data(), 4);
    memcpy(&p.h, bytes.data() + 4, 4);
    p.bgra.assign(bytes.begin() + 8, bytes.end());
    if (p.bgra.size() != size_t{p.w} * p.h * 4) p = {};
    return p;
}

void write_png(const std::string& path, const Picture& p, const Picture* other) {
    std::vector<unsigned char> rgba(size_t{p.w} * p.h * 4);
    for (size_t i = 0; i < size_t{p.w} * p.h; i++) {
        for (int c = 0; c < 3; c++) {
            const int v = p.bgra[4 * i + 2 - c];
            rgba[4 * i + c] = other ? static_cast<unsigned char>(std::min(255, 8 * std::abs(v - other->bgra[4 * i + 2 - c])))
                                    : static_cast<unsigned char>(v);
        }
        rgba[4 * i + 3] = other ? 255 : p.bgra[4 * i + 3];
    }
    lodepng::encode(path, rgba, p.w, p.h);
}

// The line of the replay's log that says where the vertex programs ran.
std::string roads(const std::string& log) {
    const size_t at = log.find("replay: after -- hwvp gpu ");
    if (at == std::string::npos) return "(not reported)";
    unsigned gpu = 0, cpu = 0;
    sscanf(log.c_str() + at, "replay: after -- hwvp gpu %u cpu %u", &gpu, &cpu);
    return "program draws on the card " + std::to_string(gpu) + ", through the processor transform " +
           std::to_string(cpu);
}

TEST(D3d11CrossRenderer, SoftwareAndCardDrawTheSamePictures) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::unique_ptr<vavodo_test::TempDir> dir;
    const bool parent = GTEST_FLAG_GET(internal_run_death_test).empty();
    if (parent) {
        dir = std::make_unique<vavodo_test::TempDir>("vavodo_cross");
        set_env(kDirVar, dir->path().string());
    }
    const std::string base = dir_file("scenes");
    EXPECT_EXIT(capture_child(base), ::testing::ExitedWithCode(0), "");
    const std::string capture = base + "_0.bin";
    EXPECT_EXIT(replay_child(capture, base + ".software", false), ::testing::ExitedWithCode(0), "");
    // Exit 5: no device here.
    EXPECT_EXIT(replay_child(capture, base + ".card", true),
                [](int code) { return code == 0 || code == 5 * 256 || code == 5; }, "");
    if (!parent) return;
    const std::string card_log = read_file(base + ".card.log");
    const bool card = !read_file(base + ".card0").empty();
    if (card)
        std::cout << card_log.substr(0, card_log.find('\n')) << "; " << roads(card_log) << " (all scenes)\n";
    for (uint32_t k = 0; k < kSceneCount; k++) {
        const Scene& s = kScenes[k];
        // The software picture shows the scene: more than one colour.
        const Picture sw = picture(read_file(base + ".software" + std::to_string(k)));
        ASSERT_FALSE(sw.bgra.empty()) << s.name;
        bool varied = false;
        for (size_t i = 4; i < sw.bgra.size() && !varied; i += 4) varied = memcmp(&sw.bgra[i], &sw.bgra[0], 4) != 0;
        EXPECT_TRUE(varied) << s.name << ": the replay drew nothing\n" << read_file(base + ".software.log");
        if (!card) {
            if (k + 1 < kSceneCount) continue;
            VAVODO_SKIP_WANTING(vavodo_test::kWindowsTier) << "no graphics device here (no display?): the software pictures alone were checked\n"
                         << card_log;
        }
        const Picture hw = picture(read_file(base + ".card" + std::to_string(k)));
        ASSERT_FALSE(hw.bgra.empty()) << s.name;
        size_t differing = 0;
        int largest = 0;
        for (size_t i = 0; i < size_t{sw.w} * sw.h; i++) {
            int d = 0;
            for (int c = 0; c < 4; c++) d = std::max(d, std::abs(sw.bgra[4 * i + c] - hw.bgra[4 * i + c]));
            largest = std::max(largest, d);
            differing += d > 3;
        }
        const double share = 100.0 * static_cast<double>(differing) / (static_cast<double>(sw.w) * sw.h);
        std::cout << "scene \"" << s.name << "\": " << differing << " pixels (" << share
                  << " %) differ by more than 3, largest difference " << largest << "\n";
        EXPECT_LE(share, 0.5) << s.name;
        if (share > 0.5) {
            const std::string stem = "cross_renderer_scene" + std::to_string(k);
            write_png(stem + "_software.png", sw, nullptr);
            write_png(stem + "_card.png", hw, nullptr);
            write_png(stem + "_difference.png", sw, &hw);
            std::cout << "pictures written: " << stem << "_software.png, _card.png, _difference.png\n";
        }
    }
}

}  // namespace
