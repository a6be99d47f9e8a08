// Fakes for the library's draw entries the model and sky code calls: the
// vertex-shader constant loads (kept as a register file), streams, indices,
// textures per stage, shaders, cull mode, the render-state writer and the
// two draws (each with the register file as it stood).
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "runtime/vavodo.h"
#include "support/fake_fn.h"

namespace text_test {

using namespace vavodo_test;
using Vec4 = std::array<float, 4>;

inline Vec4 read_vec4(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8), rdf(at + 12)}; }
inline void write_vec4(uint32_t at, const Vec4& v) {
    for (uint32_t w = 0; w < 4; w++) wrf(at + 4 * w, v[w]);
}

struct Draw {
    uint32_t type, count, data;  // indexed: index count and data; from memory: vertex count and vertices
    bool indexed;
    std::map<uint32_t, Vec4> regs;
    std::map<uint32_t, uint32_t> stages;  // stage -> texture header bound
    uint32_t cull;
};

class DrawFakes {
public:
    DrawFakes()
        : vs1(0x00116A40, 0), vs4(0x00116AA0, 0), vsn(0x00116C30, 4), stream(0x00116C70, 12), indices(0x00117C80, 8),
          texture(0x00117AD0, 8), indexed(0x001184E0, 12), up(0x001181A0, 16), pixel(0x000E1FC0, 0),
          vertex(0x000E2000, 0), cull(0x00114F20, 4), reset(0x000E1DE0, 0), state(0x00114AF0, 0) {
        vs1.body([this](const FakeCall& c) { regs[c.ecx] = read_vec4(c.edx); });
        vs4.body([this](const FakeCall& c) {
            for (uint32_t k = 0; k < 4; k++) regs[c.ecx + k] = read_vec4(c.edx + 16 * k);
        });
        vsn.body([this](const FakeCall& c) {
            for (uint32_t k = 0; k < c.arg(0) / 4; k++) regs[c.ecx + k] = read_vec4(c.edx + 16 * k);
        });
        texture.body([this](const FakeCall& c) { stages[c.arg(0)] = c.arg(1); });
        cull.body([this](const FakeCall& c) { cull_mode = c.arg(0); });
        indexed.body([this](const FakeCall& c) { draws.push_back({c.arg(0), c.arg(1), c.arg(2), true, regs, stages, cull_mode}); });
        up.body([this](const FakeCall& c) { draws.push_back({c.arg(0), c.arg(1), c.arg(2), false, regs, stages, cull_mode}); });
        pixel.args(1);
        vertex.args(1);
        state.body([this](const FakeCall& c) { states.push_back({c.ecx, c.edx}); });
    }
    FakeFn vs1, vs4, vsn, stream, indices, texture, indexed, up, pixel, vertex, cull, reset, state;
    std::map<uint32_t, Vec4> regs;
    std::map<uint32_t, uint32_t> stages;
    std::vector<Draw> draws;
    std::vector<std::pair<uint32_t, uint32_t>> states;  // method, value
    uint32_t cull_mode = 0xFFFFFFFF;
};

inline void write_matrix(uint32_t at, const std::array<float, 16>& m) {
    for (uint32_t k = 0; k < 16; k++) wrf(at + 4 * k, m[k]);
}
constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
inline std::array<float, 16> translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// The point p (w 1) through the four registers from `first` (a transposed
// row-vector matrix: register k is column k).
inline Vec4 through(const std::map<uint32_t, Vec4>& regs, uint32_t first, const Vec4& p) {
    Vec4 out{};
    for (uint32_t k = 0; k < 4; k++) {
        const Vec4& c = regs.at(first + k);
        out[k] = p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] * c[3];
    }
    return out;
}

}  // namespace text_test
