// Register combiners on the graphics card. The decoded combiner state travels
// in the constant buffer PSC; its 193-word key g_pskey names a specialised
// pixel shader (ps_spec) generated with the key's values fixed and compiled
// by the background thread. Until it is ready the generic ps_main, which
// reads everything from PSC, draws the same picture.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

struct plat_d3d_pixel_shader;

// One general combiner stage as PSC carries it. Input codes are
// register | alpha * 16 | mapping * 256.
struct psc_stage {
    int32_t cin[4];  // colour inputs A, B, C, D
    int32_t ain[4];  // alpha inputs
    int32_t f1[4];   // 0; flags (bit 1 AB dot, 0 CD dot, 2 colour mux, 3 alpha mux); colour op; alpha op
    int32_t f2[4];   // colour destinations AB, CD, sum; 0
    int32_t f3[4];   // alpha destinations AB, CD, sum; blue to alpha (bit 1 AB, bit 0 CD)
    float c0[4], c1[4];
};

// The combiner constant buffer (register b1).
struct psc_buffer {
    psc_stage st[8];
    int32_t fin0[4];  // final A, B, C, D
    int32_t fin1[4];  // final E, F, G; final combiner present
    int32_t misc[4];  // stage count, mux select, clamp sum, combiners in use
    float ff0[4], ff1[4], fogc[4];
    float fogp[4];      // p0, p1, mode, on
    int32_t smode[4];   // texture stage modes
    int32_t sflags[4];  // 1 bound, 2 used, 4 normalised, 8 depth-encoded
    float sscale[4][4];  // 1/width, 1/height for unnormalised coordinates
    int32_t atest[4];   // on, function, reference, texture 0 enabled
    int32_t sdot[4];    // dot-mapping mode per stage
    int32_t sinp[4];    // earlier stage supplying the normal
};
static_assert(sizeof(psc_stage) == 112, "a PSC stage is 112 bytes");
static_assert(sizeof(psc_buffer) == 1152, "PSC is 1152 bytes");
static_assert(offsetof(psc_buffer, fin0) == 896 && offsetof(psc_buffer, fogp) == 992 &&
                  offsetof(psc_buffer, sscale) == 1040 && offsetof(psc_buffer, atest) == 1104 &&
                  offsetof(psc_buffer, sinp) == 1136,
              "PSC offsets are the shaders' own");

enum { PSF_BOUND = 1, PSF_USED = 2, PSF_NORMALISED = 4, PSF_DEPTH = 8 };

// What decides a specialised shader: PSC without the constants, the fog
// colour and parameters, the alpha reference and the coordinate scales.
struct ps_key {
    int32_t st[8][5][4];  // cin, ain, f1, f2, f3 of the first stage-count stages
    int32_t fin0[4], fin1[4], misc[4];  // zero without combiners
    int32_t fog_mode, fog_on;
    int32_t smode[4], sflags[4];
    int32_t atest_on, atest_func;  // function 0 when off
    int32_t tex0;                  // texture 0 enabled, only without combiners
    int32_t sdot[4], sinp[4];
};
static_assert(sizeof(ps_key) == 193 * 4, "the combiner key is 193 words");

extern ps_key g_pskey;
extern psc_buffer g_psc;

// The key of a combiner state.
void ps_key_from_psc(const psc_buffer& psc, ps_key* key);

// The specialised shader's text (entry point "ps_spec").
std::string ps_spec(const ps_key& key);
// The sampling text of texture stage `stage` (0-3).
void ps_gen_stex(std::string& out, const ps_key& key, int stage);
// The three-channel expression of one input code.
std::string ps_crgb(int32_t code);

enum hwps_state : uint32_t { HWPS_WAITING = 0, HWPS_COMPILED = 1, HWPS_FAILED = 2 };

struct hwps_entry {
    ps_key key;
    uint32_t hash;
    std::atomic<uint32_t> state;  // written last (release)
    plat_d3d_pixel_shader* ps;
    std::string text;  // emptied after compiling
    std::atomic<int> claimed;
};

inline constexpr uint32_t HWPS_MAX = 1024;
extern hwps_entry* g_hwps[HWPS_MAX];
extern std::atomic<uint32_t> g_hwps_n;
extern plat_d3d_pixel_shader* g_ps;  // the generic ps_main (device bring-up)
extern std::atomic<uint32_t> g_hwps_stat_hw, g_hwps_stat_sw, g_hwps_compiled, g_hwps_failed;

// The pixel shader for g_pskey: its compiled specialised shader, else g_ps.
plat_d3d_pixel_shader* hwps_lookup();
void hwps_compile_one(hwps_entry* e);

// Tests: forget every entry and setting.
void hwps_reset_for_tests();
