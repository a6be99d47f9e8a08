// Runs the back end's generated and built-in HLSL on the processor-only
// Vulkan driver and the software pipeline on the same state, for the
// differential tests of translated vertex programs and combiner shaders
// (Linux only).
//
// HLSL becomes SPIR-V through glslang's library; registers map to bindings of
// set 0: b<n> to n, t<n> to 10 + n, s<n> to 20 + n. Every draw is a point
// list, one point per pixel, so a pixel shader receives exactly the values
// its vertex carried.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gpu/hwps.h"
#include "gpu/hwvp.h"
#include "platform/vulkan_offscreen.h"

namespace vavodo_test {

// One HLSL text to compile; `code` receives the SPIR-V, or `log` the
// message glslang gave when it refused the text.
struct SpirvJob {
    std::string name, stage, entry, text;  // stage "vert" or "frag"
    std::vector<uint32_t> code = {};
    std::string log = {};
};
// Compiles every job, three at a time.
void compile_spirv(std::vector<SpirvJob>* jobs);

// The processor-only device, opened once per process (null with `error`).
plat_vk_offscreen* shader_device(std::string* error);

// Runs draw(i, device, error) for every i below `count` on three threads,
// each with a device of its own (pipeline creation dominates a draw). False
// with the first failure's message when one fails.
bool run_draws(size_t count, const std::function<bool(size_t, plat_vk_offscreen*, std::string*)>& draw,
               std::string* error);

// --- vertex programs ------------------------------------------------------------

// The outputs compared per vertex, as the translated shader returns them:
// position, diffuse, specular, fog, texture coordinates 0-3.
inline constexpr int kVpOutputs = 8;
inline constexpr const char* kVpOutputNames[kVpOutputs] = {"pos", "d0", "d1", "fog", "t0", "t1", "t2", "t3"};

struct VpInputs {
    float v[16][4];
};

struct VpCase {
    std::vector<std::array<uint32_t, 4>> words;  // microcode, the last instruction final
    std::vector<std::array<float, 4>> constants;  // 192
    float viewport[4];                              // the shader's screen scale (vp)
    std::vector<VpInputs> vertices;
    // The ring-constant variant: odd vertices read `ring_constants` (192)
    // through the ring's per-vertex base, even ones `constants`.
    bool ring = false;
    std::vector<std::array<float, 4>> ring_constants = {};
};

// The translated text of a case (plain or ring variant) with an entry point
// "vs_diff" that writes output k of vertex n to pixel (k, n); empty when
// there is no such text.
std::string vp_diff_text(const VpCase& c, hwvp_entry* e);
// The pixel shader that writes what vs_diff passes ("ps_diff").
std::string vp_diff_pixel_text();
// GPU outputs: vertices * kVpOutputs four-float values.
bool vp_gpu_outputs(plat_vk_offscreen* dev, const VpCase& c, const hwvp_entry& e, const std::vector<uint32_t>& vs,
                    const std::vector<uint32_t>& ps, std::vector<float>* out, std::string* error);
// The same values from vp_run, through the translated shader's epilogue.
void vp_cpu_outputs(const VpCase& c, std::vector<float>* out);

// --- register combiners ----------------------------------------------------------

struct CombinerTexture {
    uint32_t width = 1, height = 1;
    std::vector<uint32_t> texels{0xFF808080u};  // 0xAARRGGBB
    bool bilinear = false;
    uint32_t wrap_u = 3, wrap_v = 3;  // 1 wrap, 2 mirror, else clamp
    bool depth = false;  // a depth surface: texels hold 24-bit depths, the card reads one float channel
};

// The guest's combiner registers for one key.
struct CombinerWords {
    uint32_t color_icw[8], color_ocw[8], alpha_icw[8], alpha_ocw[8];
    uint32_t control, final0, final1;
};

struct CombinerCase {
    ps_key key;  // combiners, stage modes, flags and dot mappings, fog, alpha test
    uint32_t factor0[8], factor1[8], fog_color;
    float fog_p0, fog_p1;
    int32_t alpha_func, alpha_ref;  // the guest's alpha-test words (the key keeps the function only when on)
    CombinerTexture tex[4];
    std::vector<std::array<float, SW_PIX_FLOATS>> pixels;  // the interpolated inputs
    CombinerWords words;                                    // from combiner_words
};

// Fills `words` from the key's combiner program (the software pipeline
// decodes them); the key's final-combiner flag then follows the words, and
// without combiners its texture-0 flag follows stage 0's binding.
void combiner_words(CombinerCase* c);
// The constant buffer of a case, as the front end fills it for a draw.
psc_buffer combiner_psc(const CombinerCase& c);
// The vertex shader that feeds a combiner shader one point per pixel ("vs_feed").
std::string combiner_feed_text();
// The colours of pixel shader `ps` (entry point `entry`, ps_spec or the
// generic ps_main) reading `psc`; a discarded pixel keeps -1 in every channel.
bool combiner_gpu_colours(plat_vk_offscreen* dev, const CombinerCase& c, const psc_buffer& psc, const char* entry,
                          const std::vector<uint32_t>& vs, const std::vector<uint32_t>& ps, std::vector<float>* out,
                          std::string* error);
// sw3d_combine's colours (the software state is left set up).
void combiner_cpu_colours(const CombinerCase& c, std::vector<float>* out);

}  // namespace vavodo_test
