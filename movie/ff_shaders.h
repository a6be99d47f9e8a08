// The movie device's fixed-function programs: one vertex shader for
// transformation, lighting, texture coordinates and vertex fog, and pixel
// shaders for the four texture stages, generated per combination of texture
// kinds and kept in a small first-in-first-out cache. Draw preparation
// (ff_draw_prep.h) fills their three constant buffers.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct plat_d3d_vertex_shader;
struct plat_d3d_pixel_shader;
struct plat_d3d_buffer;

// The vertex shader's HLSL text.
const char* ff_vertex_shader_text();
// The pixel shader's HLSL text for a texture-kind key: two bits per stage
// (bits 2i and 2i+1 for stage i), 0 a 2D texture, 1 a cube, 2 a volume.
std::string ff_pixel_shader_text(uint32_t key);

// Compiles the vertex shader and the key-0 pixel shader and makes the three
// constant buffers; a failure gives back what was made and is returned.
uint32_t d3d8_shaders_init();
// Releases the cached input layouts, the cached pixel shaders, the constant
// buffers, the vertex shader and its bytecode.
void d3d8_shaders_shutdown();
// The pixel shader of a key, made on first use and owned by the cache; null
// when it cannot be compiled or made (nothing is cached then).
plat_d3d_pixel_shader* ff_ps_get_shader(uint32_t key);

// Sizes of the constant buffers, in bytes.
inline constexpr uint32_t FF_TRANSFORM_CB_SIZE = 640;
inline constexpr uint32_t FF_LIGHTING_CB_SIZE = 992;
inline constexpr uint32_t FF_PIXEL_CB_SIZE = 208;
inline constexpr uint32_t FF_PS_CACHE_SIZE = 16;

// The objects draw preparation reads. In a namespace of their own: the
// graphics back end has globals of the same names in the same process.
namespace d3d8_ff {
extern std::vector<uint8_t> g_vs_blob;
extern plat_d3d_vertex_shader* g_vs;
extern plat_d3d_buffer* g_vs_cb;
extern plat_d3d_buffer* g_vs_light_cb;
extern plat_d3d_buffer* g_ps_cb;
}  // namespace d3d8_ff

// The keys in the pixel-shader cache, oldest first.
std::vector<uint32_t> ff_ps_cache_keys();

// Tests, before the device is made: compile `vertex` in place of the vertex
// shader text and `pixel` in place of every pixel shader text (null keeps
// the product's own), for compilers that refuse a form the product uses.
void ff_shader_texts_override_for_tests(const char* vertex, const char* pixel);
