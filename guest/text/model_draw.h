// What the model draws share: one vertex-shader constant register from four
// words, a matrix loaded transposed into four registers, and the light
// block with the image's specular vector loaded into registers 0x6E to 0x75.
#pragma once
#include <cstdint>

#include "guest/text/model_lights.h"
#include "runtime/vavodo.h"

namespace text {

constexpr uint32_t kIndexData = 0x00124188;  // the library's current index data
constexpr uint32_t kStripType = 6;
constexpr uint32_t kVertexStride = 32;
constexpr uint32_t kFrameTime = 0x004B8BA0;

inline void write_identity(uint32_t m) {
    for (uint32_t k = 0; k < 16; k++) wr32(m + 4 * k, k % 5 == 0 ? 0x3F800000u : 0u);
}

inline void set_vs_register(uint32_t reg, uint32_t words, uint32_t ra) {
    g_ecx = reg;
    g_edx = words;
    vavodo_call(sub_00116A40, ra);
}

// `scratch` receives the transpose (64 bytes); the load follows at ra + 1.
inline void load_matrix_transposed(uint32_t reg, uint32_t matrix, uint32_t scratch, uint32_t ra) {
    vavodo_call_args(sub_000FF344, ra, {scratch, matrix});
    g_ecx = reg;
    g_edx = scratch;
    vavodo_call(sub_00116AA0, ra + 1);
}

inline void load_light_registers(uint32_t ra) {
    for (uint32_t k = 0; k < 7; k++) set_vs_register(LightBlock::kFirstRegister + k, LightBlock::kRegisterOrder[k], ra);
    set_vs_register(LightBlock::kFirstRegister + 7, LightBlock::kSpecular, ra);
}

// The part's vertex and index data bound for an indexed draw.
inline void bind_part_streams(uint32_t part, uint32_t ra) {
    vavodo_call_args(sub_00116C70, ra, {0, part + 0xBC, kVertexStride});
    vavodo_call_args(sub_00117C80, ra + 1, {part + 0xD0, 0});
}

inline void draw_part_strip(uint32_t part, uint32_t ra) {
    vavodo_call_args(sub_001184E0, ra, {kStripType, rd32(part + 0xB8), rd32(kIndexData)});
}

// Half vector of the specular term: the camera position minus the model's
// position row (w 1.0), normalised, plus `add`, normalised again (x, y, z).
inline void half_vector(uint32_t out, uint32_t camera, uint32_t world, uint32_t add, uint32_t ra) {
    for (uint32_t w = 0; w < 3; w++)
        wrf(out + 4 * w, vavodo_f32(static_cast<double>(rdf(camera + 0x30 + 4 * w)) - rdf(world + 0x30 + 4 * w)));
    wr32(out + 12, 0x3F800000);
    vavodo_call_args(sub_000FF0C2, ra, {out, out});
    for (uint32_t w = 0; w < 4; w++)
        wrf(out + 4 * w, vavodo_f32(static_cast<double>(rdf(out + 4 * w)) + rdf(add + 4 * w)));
    vavodo_call_args(sub_000FF0C2, ra + 1, {out, out});
}

}  // namespace text
