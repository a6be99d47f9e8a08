// Register-combiner pixel programs of the movie device.
//
// The program is read from the render states into a record of plain words,
// field by field; the record is the whole cache key, so two programs share a
// shader only when every field agrees. The text is generated into a bounded
// buffer and a piece that does not fit fails the whole generation: a text
// cut short would compile into a different program, or fail without saying
// why.
#include "movie/nv2a_combiners.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gpu/shader_cache.h"
#include "movie/bounded_text.h"
#include "movie/d3d8_device.h"
#include "movie/d3d8_results.h"
#include "movie/d3d8_state.h"
#include "movie/d3d8_textures.h"
#include "platform/d3d11_host.h"
#include "runtime/env.h"

namespace d3d8_combiners {
// The record of the last prepared draw. It is rebuilt only when g_dirty is set, so it stands for
// the current token and render states just as long as each change to them raises that flag.
uint32_t g_combiner_state[COMBINER_RECORD_WORDS];
plat_d3d_buffer* g_combiner_cb;
// An open-addressed table: a record's home slot is its hash modulo 128, and collisions move on to
// the following slots, wrapping at the end. Each filled slot owns one reference to its shader.
cache_slot g_cache[COMBINER_CACHE_SLOTS];
// Counts draws that bound a combiner shader, not frames. It is the clock for the slots' stamps, so
// it goes back to 0 together with the cache.
uint32_t g_frame_counter;
uint32_t g_ps_token;
bool g_dirty = true;
}  // namespace d3d8_combiners
using namespace d3d8_combiners;

namespace {

size_t s_text_capacity = COMBINER_TEXT_CAPACITY;

// Render states of the program.
constexpr uint32_t kRsAlphaInputs = 200, kRsFinalAbcd = 208, kRsFinalEfg = 209, kRsRgbInputs = 210,
                   kRsRgbOutputs = 218, kRsAlphaOutputs = 226, kRsConst0 = 235, kRsConst1 = 243;
// Render states the constant buffer reads.
constexpr uint32_t kRsAlphaTestEnable = 15, kRsAlphaRef = 24, kRsAlphaFunc = 25, kRsFogEnable = 28,
                   kRsFogColor = 34;

// Byte offsets in the constant buffer.
constexpr uint32_t kCbC0 = 0, kCbC1 = 128, kCbFc0 = 256, kCbFc1 = 272, kCbFogColor = 288, kCbAlphaRef = 304,
                   kCbAlphaFunc = 308, kCbAlphaTestEnable = 312, kCbFogEnable = 316, kCbAlphaOnly = 320;

// The low four bits of the token, forced into 1 to 8: 0 gives one stage, 5 gives five, and 12
// gives eight, the number of stage records there is room for.
uint32_t stage_count_of(uint32_t token) {
    const uint32_t n = token & 0xF;
    return n == 0 ? 1 : (n > 8 ? 8 : n);
}

// One 8-bit input field as its triple {register, alpha flag, mapping}.
void put_input(uint32_t* at, uint32_t field) {
    // Field 0x38 gives {8, 1, 1}: register code 8, alpha replicated, mapping 1. As a colour input
    // it is later written as "max(1.0 - r_t0.aaa, 0.0)".
    at[0] = field & 0xF;
    at[1] = (field >> 4) & 1;
    at[2] = (field >> 5) & 7;
}
// The lowest byte goes to the first triple. With a count of 3, as for the E, F and G word, the top
// byte is ignored and so cannot split the cache key.
void put_inputs(uint32_t* at, uint32_t word, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) put_input(at + 3 * i, (word >> (8 * i)) & 0xFF);
}
// The three destinations are nibbles from bit 0 up, so word 0x0C00 stores only the sum, in r_r0.
// Bit 12 is the CD dot flag and bit 13 the AB one, the reverse of their order in the record.
void put_outputs(uint32_t* at, uint32_t word) {
    at[CO_AB_DEST] = word & 0xF;
    at[CO_CD_DEST] = (word >> 4) & 0xF;
    at[CO_SUM_DEST] = (word >> 8) & 0xF;
    at[CO_CD_DOT] = (word >> 12) & 1;
    at[CO_AB_DOT] = (word >> 13) & 1;
    at[CO_MUX] = (word >> 14) & 1;
    at[CO_MAPPING] = (word >> 15) & 7;
}

// What an input register code reads (codes 1 and 2 with the stage's index
// into the constant arrays).
void register_text(uint32_t code, uint32_t stage, char* out, size_t size) {
    static const char* const kNames[16] = {"r_zero", nullptr, nullptr, "r_fog", "r_v0", "r_v1", "r_zero", "r_zero",
                                           "r_t0",   "r_t1",  "r_t2",  "r_t3",  "r_r0", "r_r1", "r_ef",   "r_v1r0sum"};
    code &= 0xF;
    // The table holds nulls for codes 1 and 2, so they have to be caught before it is used. Code 2
    // in stage 3 becomes "c1[3]".
    if (code == 1 || code == 2)
        snprintf(out, size, "c%u[%u]", code - 1, stage);
    else
        snprintf(out, size, "%s", kNames[code]);
}

// What a destination code writes; null for code 0 (no line).
const char* destination_name(uint32_t code) {
    static const char* const kNames[16] = {nullptr, "r_c0", "r_c1", "r_fog", "r_v0", "r_v1", "r_zero", "r_zero",
                                           "r_t0",  "r_t1", "r_t2", "r_t3",  "r_r0", "r_r1", "r_ef",   "r_v1r0sum"};
    return kNames[code & 0xF];
}

// One input's text: register, swizzle, mapping around both.
void input_text(const uint32_t* triple, uint32_t stage, bool alpha_request, char* out, size_t size) {
    // Each row is the text before and after the operand. An operand of 0.25 becomes, from row 0 to
    // row 7: 0.25, 0.75, -0.5, 0.5, -0.25, 0.25, 0.25, -0.25. Rows 6 and 7 have no max, so they
    // let negative values through.
    static const char* const kMapping[8][2] = {
        {"max(", ", 0.0)"},         {"max(1.0 - ", ", 0.0)"}, {"(2.0 * max(", ", 0.0) - 1.0)"},
        {"(1.0 - 2.0 * max(", ", 0.0))"}, {"(max(", ", 0.0) - 0.5)"}, {"(0.5 - max(", ", 0.0))"},
        {"", ""},                   {"(-", ")"}};
    char reg[16];
    register_text(triple[0], stage, reg, sizeof reg);
    // The swizzle also fixes the width: ".rgb" and ".aaa" fill the float3 locals of a colour
    // block, while ".a" gives the scalar that an alpha block declares.
    const char* swizzle = alpha_request ? ".a" : (triple[1] ? ".aaa" : ".rgb");
    const uint32_t m = triple[2];
    // Records made by put_input hold at most 7 here. The test keeps a record filled in by hand
    // from indexing past the table.
    if (m > 7)
        snprintf(out, size, "%s%s", reg, swizzle);
    else
        snprintf(out, size, "%s%s%s%s", kMapping[m][0], reg, swizzle, kMapping[m][1]);
}

// Hands back text to put around a result. Code 3 turns 0.75 into (0.75 - 0.5) * 2 = 0.5; codes 0,
// 6 and 7 leave the value as it is. The pointers refer to string literals, so they stay valid
// after the call.
void output_mapping(uint32_t code, const char** prefix, const char** suffix) {
    static const char* const kMapping[8][2] = {{"", ""},           {"(", " - 0.5)"}, {"(", " * 2.0)"},
                                               {"((", " - 0.5) * 2.0)"}, {"(", " * 4.0)"}, {"(", " * 0.5)"},
                                               {"", ""},           {"", ""}};
    *prefix = kMapping[code & 7][0];
    *suffix = kMapping[code & 7][1];
}

// Writes one stage's colour half as a braced block, so each stage can declare the same local names
// again. All four inputs are copied to locals before a destination is written, which lets a stage
// read and overwrite the same register.
void colour_block(bounded_text& t, const uint32_t* s, uint32_t stage) {
    const uint32_t* in = s + CS_RGB_INPUTS;
    const uint32_t* o = s + CS_RGB_OUTPUTS;
    char v[96];
    t.add("    {\n");
    static const char* const kNames[4] = {"a_rgb", "b_rgb", "c_rgb", "d_rgb"};
    for (uint32_t i = 0; i < 4; ++i) {
        input_text(in + 3 * i, stage, false, v, sizeof v);
        t.add("        float3 %s = %s;\n", kNames[i], v);
        // A product can be written only once its second operand is declared: AB after input B (i =
        // 1), CD after input D (i = 3).
        if (i == 1 || i == 3) {
            const char* p = i == 1 ? "ab" : "cd";
            const char* x = i == 1 ? "a" : "c";
            const char* y = i == 1 ? "b" : "d";
            // A dot product is one number, repeated in all three components so that the sum, the
            // mux and the destinations can treat it like an ordinary product.
            if (o[i == 1 ? CO_AB_DOT : CO_CD_DOT])
                t.add("        float3 %s_rgb = float3(dot(%s_rgb, %s_rgb), dot(%s_rgb, %s_rgb), dot(%s_rgb, %s_rgb));\n",
                      p, x, y, x, y, x, y);
            else
                t.add("        float3 %s_rgb = %s_rgb * %s_rgb;\n", p, x, y);
        }
    }
    // The mux tests r_r0.a as it was on entry to the stage, because the alpha block that may
    // change it is written later.
    if (o[CO_MUX])
        t.add("        float3 sum_rgb = (r_r0.a >= 0.5) ? ab_rgb : cd_rgb;\n");
    else
        t.add("        float3 sum_rgb = ab_rgb + cd_rgb;\n");
    const char *prefix, *suffix;
    output_mapping(o[CO_MAPPING], &prefix, &suffix);
    static const char* const kResults[3] = {"ab_rgb", "cd_rgb", "sum_rgb"};
    // Relies on the AB, CD and sum destination words being adjacent and in the order of kResults.
    // The output mapping applies to all three alike, and when two name the same register the later
    // line wins, so the sum overrides both products.
    for (uint32_t d = 0; d < 3; ++d)
        if (const char* name = destination_name(o[CO_AB_DEST + d]))
            t.add("        %s.rgb = %s%s%s;\n", name, prefix, kResults[d], suffix);
    t.add("    }\n");
}

// The scalar counterpart of colour_block. There is no alpha dot product, so the two dot words of
// the alpha outputs do not affect the text, though they still count in the cache key.
void alpha_block(bounded_text& t, const uint32_t* s, uint32_t stage) {
    const uint32_t* in = s + CS_ALPHA_INPUTS;
    const uint32_t* o = s + CS_ALPHA_OUTPUTS;
    char v[96];
    t.add("    {\n");
    static const char* const kNames[4] = {"a_a", "b_a", "c_a", "d_a"};
    for (uint32_t i = 0; i < 4; ++i) {
        input_text(in + 3 * i, stage, true, v, sizeof v);
        t.add("        float %s = %s;\n", kNames[i], v);
        if (i == 1) t.add("        float ab_a = a_a * b_a;\n");
        if (i == 3) t.add("        float cd_a = c_a * d_a;\n");
    }
    if (o[CO_MUX])
        t.add("        float sum_a = (r_r0.a >= 0.5) ? ab_a : cd_a;\n");
    else
        t.add("        float sum_a = ab_a + cd_a;\n");
    const char *prefix, *suffix;
    output_mapping(o[CO_MAPPING], &prefix, &suffix);
    static const char* const kResults[3] = {"ab_a", "cd_a", "sum_a"};
    for (uint32_t d = 0; d < 3; ++d)
        if (const char* name = destination_name(o[CO_AB_DEST + d]))
            t.add("        %s.a = %s%s%s;\n", name, prefix, kResults[d], suffix);
    t.add("    }\n\n");
}

// 32-bit FNV-1a, with the multiplication wrapping modulo 2^32. The value only chooses where a
// search starts and skips cheap mismatches; equality is settled by comparing whole records, so a
// collision cannot return the wrong shader.
uint32_t fnv1a(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < size; ++i) {
        h ^= p[i];
        h *= 0x01000193u;
    }
    return h;
}

// The record as an uncached pixel shader; null after a logged failure.
plat_d3d_pixel_shader* compile_combiner_shader(const uint32_t* record) {
    plat_d3d_device* dev = d3d8_GetD3D11Device();
    if (!dev) return nullptr;
    // At least one byte is allocated even for a capacity of 0. The text is only needed until the
    // compiler returns, and the unique_ptr frees it on every path out.
    std::unique_ptr<char[]> text(new char[s_text_capacity ? s_text_capacity : 1]);
    const int length = d3d8_combiners_generate_hlsl(record, text.get(), s_text_capacity);
    if (length < 0) {
        mk_dbg("NV2A combiners: HLSL generation failed (buffer overflow)\n");
        return nullptr;
    }
    std::vector<uint8_t> code;
    std::string errors;
    const uint32_t rc = mk_D3DCompile(text.get(), static_cast<size_t>(length), "ps_combiner", "main", "ps_5_0",
                                      0x8000, &code, &errors);
    // The top bit marks failure in an HRESULT, so a nonzero success code still passes. Empty
    // bytecode counts as failure too, as there would be nothing to create a shader from.
    if (rc >= 0x80000000u || code.empty()) {
        mk_dbg("NV2A combiners: HLSL compile failed: %s\n", errors.empty() ? "unknown error" : errors.c_str());
        mk_dbg("--- Generated HLSL ---\n%s\n--- End HLSL ---\n", text.get());
        return nullptr;
    }
    plat_d3d_pixel_shader* shader = nullptr;
    uint32_t made = dev->create_pixel_shader(code.data(), code.size(), &shader);
    if (made || !shader) {
        // A success code without a shader is turned into a failure, so the log line does not
        // report 0 as the reason.
        if (!made) made = D3D8_E_FAIL;
        mk_dbg("NV2A combiners: CreatePixelShader failed: 0x%08lX\n", static_cast<unsigned long>(made));
        return nullptr;
    }
    return shader;
}

// Gives up the slot's reference and zeroes it, which also marks it free. On a slot that is already
// empty it changes nothing, so init and shutdown can run it over the whole table.
void release_slot(cache_slot& s) {
    if (s.shader) s.shader->release();
    s = cache_slot{};
}

// Fills an empty slot with the record's shader; null (slot left empty) when
// it cannot be made.
plat_d3d_pixel_shader* fill_slot(cache_slot& s, uint32_t hash, const uint32_t* record) {
    plat_d3d_pixel_shader* shader = compile_combiner_shader(record);
    if (!shader) return nullptr;
    // The slot is written only after the shader exists. A failure is therefore not remembered, and
    // the next draw with the same record compiles again.
    s.in_use = true;
    s.hash = hash;
    std::memcpy(s.record, record, sizeof s.record);
    s.shader = shader;
    s.stamp = g_frame_counter;
    return shader;
}

// Probes from the home slot, so hash 0x7F starts at slot 127 and goes on at slot 0. The first
// empty slot ends the search and receives the new shader. Stage constants are part of the record,
// so a changed constant colour selects another slot.
plat_d3d_pixel_shader* d3d8_combiners_get_shader(const uint32_t* record) {
    const uint32_t hash = fnv1a(record, COMBINER_RECORD_WORDS * 4);
    for (uint32_t i = 0; i < COMBINER_CACHE_SLOTS; ++i) {
        cache_slot& s = g_cache[(hash + i) % COMBINER_CACHE_SLOTS];
        if (!s.in_use) return fill_slot(s, hash, record);
        if (s.hash == hash && std::memcmp(s.record, record, sizeof s.record) == 0) {
            s.stamp = g_frame_counter;
            return s.shader;
        }
    }
    // Full: the least recently used slot (the lowest number among equals).
    uint32_t victim = hash % COMBINER_CACHE_SLOTS, oldest = 0xFFFFFFFFu;
    // The strict comparison keeps the lowest index among equal stamps. The victim can be far from
    // the record's home slot; while the table is full a lookup walks through every slot, so the
    // record is still found there.
    for (uint32_t i = 0; i < COMBINER_CACHE_SLOTS; ++i)
        if (g_cache[i].stamp < oldest) {
            oldest = g_cache[i].stamp;
            victim = i;
        }
    release_slot(g_cache[victim]);
    return fill_slot(g_cache[victim], hash, record);
}

void put_f(uint8_t* cb, uint32_t at, float v) { std::memcpy(cb + at, &v, 4); }
void put_u(uint8_t* cb, uint32_t at, uint32_t v) { std::memcpy(cb + at, &v, 4); }
// An ARGB word as (R, G, B, A) / 255.
void put_colour(uint8_t* cb, uint32_t at, uint32_t argb) {
    // 0x80FF4000 becomes R 1.0, G 0.251, B 0.0, A 0.502. The word has alpha on top, while the
    // shader's float4 wants red first.
    put_f(cb, at, static_cast<float>((argb >> 16) & 0xFF) / 255.0f);
    put_f(cb, at + 4, static_cast<float>((argb >> 8) & 0xFF) / 255.0f);
    put_f(cb, at + 8, static_cast<float>(argb & 0xFF) / 255.0f);
    put_f(cb, at + 12, static_cast<float>(argb >> 24) / 255.0f);
}

// Fills the buffer at the offsets that the generated CombinerCB block implies: two arrays of eight
// float4, three single float4, four scalars sharing one 16-byte register, then a uint4 ending at
// byte 336. A change to either side needs the same change in the other.
void pack_constants(uint8_t* cb, const uint32_t* record, const uint32_t* rs) {
    std::memset(cb, 0, COMBINER_CB_SIZE);
    for (uint32_t k = 0; k < 8; ++k) {
        put_colour(cb, kCbC0 + 16 * k, record[CR_CONST0 + k]);
        put_colour(cb, kCbC1 + 16 * k, record[CR_CONST1 + k]);
    }
    put_colour(cb, kCbFc0, record[CR_FINAL_CONST0]);
    put_colour(cb, kCbFc1, record[CR_FINAL_CONST1]);
    // Fog and alpha-test values come from the live render states and not from the record, so
    // changing them needs neither a new shader nor a rebuilt record.
    put_colour(cb, kCbFogColor, rs[kRsFogColor]);
    put_f(cb, kCbAlphaRef, static_cast<float>(rs[kRsAlphaRef]) / 255.0f);
    put_u(cb, kCbAlphaFunc, rs[kRsAlphaFunc]);
    put_u(cb, kCbAlphaTestEnable, rs[kRsAlphaTestEnable] ? 1 : 0);
    put_u(cb, kCbFogEnable, rs[kRsFogEnable] ? 1 : 0);
    for (uint32_t i = 0; i < 4; ++i) {
        // For these two formats the shader replaces the sampled rgb with 1.0 and keeps the alpha.
        // As this is a constant and not part of the text, one shader serves whichever texture is
        // bound.
        const uint32_t format = d3d8_base_format(d3d8_GetStageTexture(i));
        put_u(cb, kCbAlphaOnly + 4 * i, format == 0x19 || format == 0x1F ? 1 : 0);
    }
}

}  // namespace

void d3d8_combiners_from_render_states(const uint32_t* rs, uint32_t* record) {
    // Word 0 must already hold the stage count; it is limited to the eight stage records
    // available. Words of later stages are not touched, so the caller has to have zeroed them.
    const uint32_t count = record[CR_STAGE_COUNT] > 8 ? 8 : record[CR_STAGE_COUNT];
    for (uint32_t k = 0; k < count; ++k) {
        uint32_t* s = record + CR_STAGES + COMBINER_STAGE_WORDS * k;
        put_inputs(s + CS_RGB_INPUTS, rs[kRsRgbInputs + k], 4);
        put_inputs(s + CS_ALPHA_INPUTS, rs[kRsAlphaInputs + k], 4);
        put_outputs(s + CS_RGB_OUTPUTS, rs[kRsRgbOutputs + k]);
        put_outputs(s + CS_ALPHA_OUTPUTS, rs[kRsAlphaOutputs + k]);
        record[CR_CONST0 + k] = rs[kRsConst0 + k];
        record[CR_CONST1 + k] = rs[kRsConst1 + k];
    }
    put_inputs(record + CR_FINAL_ABCD, rs[kRsFinalAbcd], 4);
    put_inputs(record + CR_FINAL_EFG, rs[kRsFinalEfg], 3);
    // The final combiner takes the last active stage's constants: with three stages, index 2,
    // which is render states 237 and 245. Counts 0 and 1 both use index 0.
    const uint32_t last = count < 2 ? 0 : count - 1;
    record[CR_FINAL_CONST0] = rs[kRsConst0 + last];
    record[CR_FINAL_CONST1] = rs[kRsConst1 + last];
}

void d3d8_combiners_build_record(uint32_t token, const uint32_t* rs, uint32_t* record) {
    // Unused stages must be zero because every word is hashed and compared. Leftovers from an
    // earlier program would make equal programs look different.
    std::memset(record, 0, COMBINER_RECORD_WORDS * 4);
    record[CR_STAGE_COUNT] = stage_count_of(token);
    // Token 0x00321001 gives one stage and modes 0, 1, 2, 3 for textures 0 to 3: a 2D texture, a
    // volume, a cube and none. Bits 4 to 7 are not recorded, so tokens differing only there share
    // a shader.
    for (uint32_t i = 0; i < 4; ++i) record[CR_TEXTURE_MODES + i] = (token >> (8 + 4 * i)) & 0xF;
    record[CR_TOKEN_HIGH] = token >> 24;
    // Has to follow the stage count, which this call reads from the record.
    d3d8_combiners_from_render_states(rs, record);
}

int d3d8_combiners_generate_hlsl(const uint32_t* record, char* buffer, size_t size) {
    // The individual adds are not checked; a piece that does not fit shows up in the result at the
    // end.
    bounded_text t(buffer, size);
    const uint32_t* modes = record + CR_TEXTURE_MODES;
    for (uint32_t i = 0; i < 4; ++i) {
        // Mode 3 declares no texture or sampler, and the register is set to zero further down
        // instead. Modes other than 1, 2 and 3 are treated as 2D.
        if (modes[i] == 3) continue;
        if (modes[i] == 1)
            t.add("Texture3D    tex%u : register(t%u);\n", i, i);
        else if (modes[i] == 2)
            t.add("TextureCube  tex%u : register(t%u);\n", i, i);
        else
            t.add("Texture2D    tex%u : register(t%u);\n", i, i);
        t.add("SamplerState samp%u : register(s%u);\n", i, i);
    }
    t.add("\n");
    // The order and types of these members fix their byte offsets, which pack_constants writes by
    // number.
    t.add("cbuffer CombinerCB : register(b0) {\n");
    t.add("    float4 c0[8];\n");
    t.add("    float4 c1[8];\n");
    t.add("    float4 fc0;\n");
    t.add("    float4 fc1;\n");
    t.add("    float4 fog_color;\n");
    t.add("    float  alpha_ref;\n");
    t.add("    uint   alpha_func;\n");
    t.add("    uint   alpha_test_enable;\n");
    t.add("    uint   fog_enable;\n");
    t.add("    uint4  alpha_only;\n");
    t.add("};\n\n");
    // Direct3D links shader stages by semantic, so these inputs have to agree with what the bound
    // vertex shader puts out.
    t.add("struct PS_IN {\n");
    t.add("    float4 pos     : SV_POSITION;\n");
    t.add("    float4 color0  : COLOR0;\n");
    t.add("    float4 color1  : COLOR1;\n");
    for (uint32_t i = 0; i < 4; ++i) t.add("    float3 tc%u     : TEXCOORD%u;\n", i, i);
    t.add("};\n\n");
    t.add("float4 main(PS_IN input) : SV_TARGET {\n");
    t.add("    /* Register file initialization */\n");
    t.add("    float4 r_zero = float4(0, 0, 0, 0);\n");
    t.add("    float4 r_c0   = c0[0];\n");
    t.add("    float4 r_c1   = c1[0];\n");
    t.add("    float4 r_fog  = fog_color;\n");
    t.add("    float4 r_v0   = input.color0;\n");
    t.add("    float4 r_v1   = input.color1;\n");
    for (uint32_t i = 0; i < 4; ++i) {
        if (modes[i] == 3) {
            t.add("    float4 r_t%u = float4(0, 0, 0, 0);\n", i);
            continue;
        }
        // Volumes and cubes need all three coordinates; a 2D texture takes only the first two.
        if (modes[i] == 1 || modes[i] == 2)
            t.add("    float4 r_t%u = tex%u.Sample(samp%u, input.tc%u);\n", i, i, i, i);
        else
            t.add("    float4 r_t%u = tex%u.Sample(samp%u, input.tc%u.xy);\n", i, i, i, i);
        t.add("    if (alpha_only[%u]) r_t%u.rgb = 1.0;\n", i, i);
    }
    t.add("    float4 r_r0 = r_t0;\n");
    t.add("    float4 r_r1 = float4(0, 0, 0, 0);\n\n");

    const uint32_t count = record[CR_STAGE_COUNT] > 8 ? 8 : record[CR_STAGE_COUNT];
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t* s = record + CR_STAGES + COMBINER_STAGE_WORDS * k;
        t.add("    /* ---- Stage %u ---- */\n", k);
        t.add("    r_c0 = c0[%u];\n", k);
        t.add("    r_c1 = c1[%u];\n", k);
        // Colour has to come before alpha. The colour half writes only .rgb, which alpha inputs do
        // not read, but it may read .a, which the alpha half overwrites. In this order both halves
        // see the registers as the previous stage left them.
        colour_block(t, s, k);
        alpha_block(t, s, k);
    }

    // Constant registers in the final combiner read the last stage's entry.
    const uint32_t fs = count < 1 ? 0 : count - 1;
    char rgb[96], alpha[96];
    t.add("    /* ---- Final Combiner ---- */\n");
    // Both registers start at zero and are filled in order: the E * F product first, then the V1 +
    // R0 sum. Inputs A to D come last, so they can read either one.
    t.add("    float4 r_ef = float4(0, 0, 0, 0);\n");
    t.add("    float4 r_v1r0sum = float4(0, 0, 0, 0);\n");
    t.add("    {\n");
    static const char* const kEf[2] = {"e_val", "f_val"};
    for (uint32_t i = 0; i < 2; ++i) {
        input_text(record + CR_FINAL_EFG + 3 * i, fs, false, rgb, sizeof rgb);
        input_text(record + CR_FINAL_EFG + 3 * i, fs, true, alpha, sizeof alpha);
        t.add("        float4 %s = float4(%s, %s);\n", kEf[i], rgb, alpha);
    }
    t.add("        r_ef = e_val * f_val;\n");
    t.add("    }\n");
    t.add("    r_v1r0sum = saturate(r_v1 + r_r0);\n\n");
    t.add("    float4 result;\n");
    t.add("    {\n");
    static const char* const kFc[4] = {"fc_a", "fc_b", "fc_c", "fc_d"};
    for (uint32_t i = 0; i < 4; ++i) {
        input_text(record + CR_FINAL_ABCD + 3 * i, fs, false, rgb, sizeof rgb);
        t.add("        float3 %s = %s;\n", kFc[i], rgb);
    }
    // A blends between C and B, and D is added: A 0.25, B 1.0, C 0.4 and D 0 give 0.25 + 0.75 *
    // 0.4 = 0.55. Only the colour is clamped to 0..1 here.
    t.add("        result.rgb = saturate(fc_d + fc_a * fc_b + (1.0 - fc_a) * fc_c);\n");
    // Offset 6 is the third triple, G, read as a scalar for the output alpha.
    input_text(record + CR_FINAL_EFG + 6, fs, true, alpha, sizeof alpha);
    t.add("        result.a = %s;\n", alpha);
    t.add("    }\n\n");

    t.add("    /* Fog application */\n");
    t.add("    if (fog_enable) {\n");
    // A fog factor of 1 leaves the combiner's colour alone and 0 replaces it with the fog colour.
    // Alpha is not fogged, so the test below sees G unchanged.
    t.add("        result.rgb = lerp(fog_color.rgb, result.rgb, r_fog.a);\n");
    t.add("    }\n\n");
    t.add("    /* Alpha test */\n");
    t.add("    if (alpha_test_enable) {\n");
    // Starting from true lets any function value outside 1 to 7 pass. With function 5 and a
    // reference state of 128, only pixels with alpha above 128 / 255 = 0.502 survive.
    t.add("        bool alpha_pass = true;\n");
    t.add("        if      (alpha_func == 1u) alpha_pass = false;\n");
    t.add("        else if (alpha_func == 2u) alpha_pass = (result.a <  alpha_ref);\n");
    t.add("        else if (alpha_func == 3u) alpha_pass = (result.a == alpha_ref);\n");
    t.add("        else if (alpha_func == 4u) alpha_pass = (result.a <= alpha_ref);\n");
    t.add("        else if (alpha_func == 5u) alpha_pass = (result.a >  alpha_ref);\n");
    t.add("        else if (alpha_func == 6u) alpha_pass = (result.a != alpha_ref);\n");
    t.add("        else if (alpha_func == 7u) alpha_pass = (result.a >= alpha_ref);\n");
    t.add("        if (!alpha_pass) discard;\n");
    t.add("    }\n\n");
    t.add("    return result;\n");
    t.add("}\n");
    return t.result();
}

uint32_t d3d8_combiners_init() {
    // Drops whatever an earlier initialization left before new objects are made. On the first run
    // the slots are zero and nothing is released.
    for (cache_slot& s : g_cache) release_slot(s);
    std::memset(g_combiner_state, 0, sizeof g_combiner_state);
    g_ps_token = 0;
    g_dirty = true;
    g_frame_counter = 0;
    if (g_combiner_cb) g_combiner_cb->release();
    g_combiner_cb = nullptr;
    plat_d3d_device* dev = d3d8_GetD3D11Device();
    uint32_t rc = D3D8_E_FAIL;
    if (dev) {
        // Dynamic usage with CPU write access is what the discarding map in prepare_draw needs.
        // Direct3D 11 wants constant buffer sizes in multiples of 16, and 336 is 21 * 16.
        const plat_d3d_buffer_desc d{COMBINER_CB_SIZE, PLAT_D3D_USAGE_DYNAMIC, PLAT_D3D_BIND_CONSTANT_BUFFER,
                                     PLAT_D3D_CPU_ACCESS_WRITE, 0, 0};
        rc = dev->create_buffer(d, nullptr, &g_combiner_cb);
        if (!rc && !g_combiner_cb) rc = D3D8_E_FAIL;
    }
    if (rc) {
        // The null pointer is what keeps the combiners off after a failure: prepare_draw tests it
        // and returns 0.
        g_combiner_cb = nullptr;
        mk_dbg("NV2A combiners: Failed to create constant buffer: 0x%08lX\n", static_cast<unsigned long>(rc));
        return rc;
    }
    mk_dbg("NV2A combiners: Initialized (cache size=%d)\n", static_cast<int>(COMBINER_CACHE_SLOTS));
    return D3D8_OK;
}

// The token and record are left as they are; with the buffer gone, prepare_draw returns 0 until
// init runs again and resets them.
void d3d8_combiners_shutdown() {
    for (cache_slot& s : g_cache) release_slot(s);
    if (g_combiner_cb) g_combiner_cb->release();
    g_combiner_cb = nullptr;
    mk_dbg("NV2A combiners: Shut down\n");
}

void d3d8_combiners_set_pixel_shader(uint32_t token) {
    // Setting the same token again keeps the record, so repeated calls do not force a rebuild.
    if (token == g_ps_token) return;
    g_ps_token = token;
    g_dirty = true;
}

void d3d8_combiners_mark_dirty() { g_dirty = true; }

int d3d8_combiners_prepare_draw() {
    plat_d3d_device* dev = d3d8_GetD3D11Context();
    if (g_ps_token == 0 || !dev || !g_combiner_cb) return 0;
    const uint32_t* rs = d3d8_GetRenderStates();
    // Rebuilding here and not at each state change means that any number of changes between two
    // draws costs one rebuild.
    if (g_dirty) {
        d3d8_combiners_build_record(g_ps_token, rs, g_combiner_state);
        g_dirty = false;
    }
    // Looked up on every draw, even with an unchanged record, which keeps the slot's stamp recent
    // and protects it from eviction.
    plat_d3d_pixel_shader* shader = d3d8_combiners_get_shader(g_combiner_state);
    // Nothing has been bound yet at this point, so returning 0 leaves the fixed-function shader in
    // place.
    if (!shader) {
        mk_dbg("NV2A combiners: Failed to get shader, falling back to FFP\n");
        return 0;
    }
    dev->set_pixel_shader(shader);
    // Written for every draw because fog, alpha test and texture formats can change without
    // raising g_dirty. Discarding gives fresh storage, so earlier draws still waiting keep their
    // own constants.
    if (auto* cb = static_cast<uint8_t*>(dev->map_buffer(g_combiner_cb, PLAT_D3D_MAP_WRITE_DISCARD))) {
        pack_constants(cb, g_combiner_state, rs);
        dev->unmap_buffer(g_combiner_cb);
    }
    dev->set_ps_constants(0, g_combiner_cb);
    ++g_frame_counter;
    return 1;
}

void d3d8_combiners_text_capacity_for_tests(size_t capacity) {
    s_text_capacity = capacity ? capacity : COMBINER_TEXT_CAPACITY;
}
