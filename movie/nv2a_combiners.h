// Register-combiner pixel programs of the movie device: the console's
// combiner program (a pixel-shader token and render states 200 to 250)
// turned into an HLSL pixel shader, kept in a 128-slot cache and bound in
// place of the fixed-function pixel shader for every draw while the token is
// not 0.
#pragma once
#include <cstddef>
#include <cstdint>

struct plat_d3d_pixel_shader;
struct plat_d3d_buffer;

// At device creation: empties the cache and makes the constant buffer (its
// result; the combiners never run after a failure).
uint32_t d3d8_combiners_init();
// At the device's final release: gives back every cached shader and the
// constant buffer.
void d3d8_combiners_shutdown();
// SetPixelShader: a new token makes the program record stale.
void d3d8_combiners_set_pixel_shader(uint32_t token);
// SetRenderState of any of render states 200 to 253.
void d3d8_combiners_mark_dirty();
// Every draw, after the fixed-function preparation: 1 when a combiner shader
// and its constants are bound, else 0 (the fixed-function one stays).
int d3d8_combiners_prepare_draw();

// The program record: 349 words, all of them the cache key.
inline constexpr uint32_t COMBINER_RECORD_WORDS = 349;
inline constexpr uint32_t COMBINER_STAGE_WORDS = 38;
inline constexpr uint32_t COMBINER_CACHE_SLOTS = 128;
inline constexpr uint32_t COMBINER_CB_SIZE = 336;
inline constexpr size_t COMBINER_TEXT_CAPACITY = 16 * 1024;
// Word offsets in the record.
enum combiner_record_word : uint32_t {
    CR_STAGE_COUNT = 0,
    CR_STAGES = 1,         // 8 stage records of 38 words
    CR_FINAL_ABCD = 305,   // 4 input triples
    CR_FINAL_EFG = 317,    // 3 input triples
    CR_CONST0 = 326,       // 8 raw ARGB words
    CR_CONST1 = 334,       // 8 raw ARGB words
    CR_FINAL_CONST0 = 342,
    CR_FINAL_CONST1 = 343,
    CR_TEXTURE_MODES = 344,  // 4 words
    CR_TOKEN_HIGH = 348,
};
// Inside a stage record: colour inputs A-D (triples {register, alpha flag,
// mapping}), alpha inputs A-D, then seven colour output words and seven
// alpha output words in this order:
enum combiner_output_word : uint32_t {
    CO_AB_DEST, CO_CD_DEST, CO_SUM_DEST, CO_AB_DOT, CO_CD_DOT, CO_MUX, CO_MAPPING,
};
inline constexpr uint32_t CS_RGB_INPUTS = 0, CS_ALPHA_INPUTS = 12, CS_RGB_OUTPUTS = 24, CS_ALPHA_OUTPUTS = 31;

// The record's words 1 to 343 from the render states (`rs`: the device's
// 256 render-state words), for the stage count already in word 0. Stages
// past the count, and their constants, stay zero.
void d3d8_combiners_from_render_states(const uint32_t* rs, uint32_t* record);
// The whole record for a token and the render states.
void d3d8_combiners_build_record(uint32_t token, const uint32_t* rs, uint32_t* record);
// The HLSL text of a record into `buffer` of `size` bytes: its length, or -1
// when a piece did not fit (nothing usable is left in the buffer then).
int d3d8_combiners_generate_hlsl(const uint32_t* record, char* buffer, size_t size);

// The state, for tests. In a namespace of its own: the graphics back end has
// globals of some of these names in the same process.
namespace d3d8_combiners {
struct cache_slot {
    bool in_use;
    uint32_t hash;
    uint32_t record[COMBINER_RECORD_WORDS];
    plat_d3d_pixel_shader* shader;
    uint32_t stamp;
};
extern uint32_t g_combiner_state[COMBINER_RECORD_WORDS];
extern plat_d3d_buffer* g_combiner_cb;
extern cache_slot g_cache[COMBINER_CACHE_SLOTS];
extern uint32_t g_frame_counter;
extern uint32_t g_ps_token;
extern bool g_dirty;
}  // namespace d3d8_combiners

// Tests: the text capacity the shader compilation generates into (0 restores
// 16 KiB), so a smaller one shows what a program too long for it does.
void d3d8_combiners_text_capacity_for_tests(size_t capacity);
