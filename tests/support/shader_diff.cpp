/*
 * Runs one test case two ways, as HLSL on an offscreen Vulkan device and on the software pipeline,
 * and lays both results out alike for comparison. For vertex programs, vp_diff_text translates the
 * microcode and fills the hwvp_entry that vp_gpu_outputs needs, with compile_spirv in between;
 * vp_cpu_outputs needs only the case. For combiners, combiner_words comes first, because it fills
 * the register words and adjusts the key. The software side works through s_3d, s_stage and s_cp,
 * which stay set afterwards. On Windows the whole body is left out.
 */
#include "support/shader_diff.h"

#ifndef _WIN32
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "gpu/pixel_pipeline.h"
#include "gpu/sw3d.h"
#include "support/hlsl_spirv.h"

namespace vavodo_test {

namespace {

// NaN fails the first comparison and so comes out as 0.
float clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Packs a key's input code into one byte of a combiner word: bits 0-4 stay, bits 8-10 move down to
// bits 5-7, the rest is dropped. 0x21C gives 0x0C | 0x10 | 0x40 = 0x5C.
uint32_t input_byte(int32_t code) {
    return static_cast<uint32_t>((code & 15) | ((code >> 4) & 1) << 4 | ((code >> 8) & 7) << 5);
}

uint32_t four_inputs(const int32_t* codes) {
    return input_byte(codes[0]) << 24 | input_byte(codes[1]) << 16 | input_byte(codes[2]) << 8 | input_byte(codes[3]);
}

plat_vk_address address(uint32_t wrap) {
    return wrap == 1 ? PLAT_VK_REPEAT : wrap == 2 ? PLAT_VK_MIRROR : PLAT_VK_CLAMP;
}

// T must be trivially copyable. An array is taken by reference and keeps its size, so a float[4]
// gives all 16 bytes.
template <class T>
std::vector<uint8_t> bytes_of(const T& value) {
    std::vector<uint8_t> b(sizeof value);
    memcpy(b.data(), &value, sizeof value);
    return b;
}

constexpr uint32_t kCombinerColumns = 16;
constexpr uint32_t kRingBase = 3;  // the ring variant's per-vertex constant base

}  // namespace

// Results are matched to jobs by index. Accepted text that yields no code counts as a failure too,
// and a failed job always gets a non-empty `log`.
void compile_spirv(std::vector<SpirvJob>* jobs) {
    std::vector<HlslSource> sources;
    for (const SpirvJob& j : *jobs) sources.push_back({j.stage, j.entry, j.text, true});
    std::vector<HlslSpirv> results = hlsl_to_spirv(sources);
    for (size_t i = 0; i < jobs->size(); i++) {
        SpirvJob& j = (*jobs)[i];
        if (results[i].accepted && !results[i].code.empty())
            j.code = std::move(results[i].code);
        else
            j.log = results[i].log.empty() ? "glslang gave no code" : results[i].log;
    }
}

// The static initialiser opens the device on the first call only. A failure is kept as well: later
// calls return null with the same message. Callers share the device and must not delete it.
plat_vk_offscreen* shader_device(std::string* error) {
    static std::string open_error;
    static plat_vk_offscreen* device = plat_vk_open(&open_error).release();
    if (!device) *error = open_error;
    return device;
}

// Workers take indices from a shared counter, so `draw` runs on several threads at once and must
// guard whatever its calls share. After a failure the other workers stop at their next check of
// `ok`, leaving some indices undrawn.
bool run_draws(size_t count, const std::function<bool(size_t, plat_vk_offscreen*, std::string*)>& draw,
               std::string* error) {
    constexpr int kThreads = 3;
    static plat_vk_offscreen* devices[kThreads];
    for (auto& d : devices)
        if (!d && !(d = plat_vk_open(error).release())) return false;
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::mutex mu;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back([&, t] {
            std::string e;
            for (size_t i = next++; i < count && ok; i = next++)
                if (!draw(i, devices[t], &e)) {
                    std::lock_guard<std::mutex> lock(mu);
                    // exchange returns true only for the first failure, so a later one cannot
                    // overwrite its message.
                    if (ok.exchange(false)) *error = e;
                }
        });
    for (std::thread& t : threads) t.join();
    return ok;
}

// --- vertex programs ------------------------------------------------------------

std::string vp_diff_text(const VpCase& c, hwvp_entry* e) {
    std::vector<vpd_instr> d(c.words.size());
    for (size_t i = 0; i < c.words.size(); i++) vpd_decode(c.words[i].data(), &d[i]);
    hwvp_translate(d.data(), static_cast<uint32_t>(d.size()), e);
    std::string s = c.ring ? e->ring_text : e->text;
    if (s.empty()) return {};
    const bool has_vid = e->n_inputs == 0 || c.ring;  // the program's own input then has the vertex id
    s += "struct VD { float4 pos:SV_Position; [[vk::builtin(\"PointSize\")]] float size:PSIZE;\n"
         "            nointerpolation float4 value:TEXCOORD0; };\n";
    // The vertex id may be declared only once, so the entry point takes it as a parameter just
    // when the input struct has no vid or pvid to read.
    s += has_vid ? (c.ring ? "VD vs_diff(VI vin, uint iid:SV_InstanceID) {\n  uint n = vin.pvid;\n"
                           : "VD vs_diff(VI vin, uint iid:SV_InstanceID) {\n  uint n = vin.vid;\n")
                 : "VD vs_diff(VI vin, uint iid:SV_InstanceID, uint n:SV_VertexID) {\n";
    s += "  VO r = vs_hw(vin);\n"
         "  float4 outs[8] = { r.pos, r.d0, r.d1, r.fog, r.t0, r.t1, r.t2, r.t3 };\n"
         "  VD d; d.value = outs[iid]; d.size = 1.0;\n";
    // Pixel centres in clip space. With 8 columns, x = (iid + 0.5) * 2 / 8 - 1 puts output 0 at
    // -0.875 and output 7 at 0.875, so the 4.0 is half of kVpOutputs. With 3 vertices, vertex 1
    // gets y = 1.5 * 2 / 3 - 1 = 0.
    s += "  d.pos = float4((iid + 0.5) / 4.0 - 1.0, (n + 0.5) * 2.0 / " + std::to_string(c.vertices.size()) +
         ".0 - 1.0, 0, 1);\n  return d;\n}\n";
    return s;
}

std::string vp_diff_pixel_text() {
    return "struct PD { float4 pos:SV_Position; nointerpolation float4 value:TEXCOORD0; };\n"
           "float4 ps_diff(PD d) : SV_Target { return d.value; }\n";
}

// `e` and the text behind `vs` must come from the same vp_diff_text call, or attributes and shader
// inputs disagree. Output k of vertex n starts at float 4 * (8 * n + k), as in vp_cpu_outputs.
bool vp_gpu_outputs(plat_vk_offscreen* dev, const VpCase& c, const hwvp_entry& e, const std::vector<uint32_t>& vs,
                    const std::vector<uint32_t>& ps, std::vector<float>* out, std::string* error) {
    plat_vk_points d;
    d.vertex_code = vs;
    d.fragment_code = ps;
    d.vertex_entry = "vs_diff";
    d.fragment_entry = "ps_diff";
    d.vertex_floats = c.ring ? 65 : 64;  // the ring's constant base follows the registers
    for (const VpInputs& v : c.vertices) {
        d.vertices.insert(d.vertices.end(), &v.v[0][0], &v.v[0][0] + 64);
        if (c.ring) {
            float base;
            // The base is an integer travelling in a float's place, so its bits are copied;
            // converting to 3.0f would change them.
            memcpy(&base, &kRingBase, 4);
            d.vertices.push_back(base);
        }
    }
    // Location k feeds the k-th register the program reads, not register k: if inputs[0] is 9,
    // location 0 starts at float 36.
    for (uint32_t k = 0; k < e.n_inputs; k++) d.attributes.push_back({k, 4u * e.inputs[k]});
    if (c.ring) {
        d.attributes.push_back({e.n_inputs, 64, true});
        // RING1[base + vertex] is the vertex's first constant in RING4.
        std::vector<uint32_t> slots(kRingBase, 0xDEADu);
        // The first three slots are filler that a shader ignoring the base would hit. Vertex 0
        // reads slot 3 and gets 0; vertex 1 reads slot 4 and gets 192, where the second constant
        // set begins.
        for (size_t n = 0; n < c.vertices.size(); n++) slots.push_back(n % 2 ? 192u : 0u);
        std::vector<uint32_t> ring(2 * 192 * 4);
        for (size_t i = 0; i < 192 && i < c.constants.size(); i++) memcpy(&ring[4 * i], c.constants[i].data(), 16);
        for (size_t i = 0; i < 192 && i < c.ring_constants.size(); i++)
            memcpy(&ring[4 * (192 + i)], c.ring_constants[i].data(), 16);
        d.texel_buffers.push_back({24, false, ring});  // RING4, register t14
        d.texel_buffers.push_back({25, true, slots});  // RING1, register t15
    }
    d.vertex_count = static_cast<uint32_t>(c.vertices.size());
    d.instance_count = kVpOutputs;
    d.uniforms.push_back({0, bytes_of(c.viewport)});
    std::vector<uint8_t> constants(HWVP_CB_BYTES);
    for (size_t i = 0; i < c.constants.size() && i < 192; i++) memcpy(&constants[16 * i], c.constants[i].data(), 16);
    d.uniforms.push_back({2, constants});
    d.width = kVpOutputs;
    d.height = d.vertex_count;
    return dev->draw_points(d, out, error);
}

// The program must fit s_3d.program, and the constant sets must be complete: a slot the case does
// not give keeps its earlier value in s_3d.
void vp_cpu_outputs(const VpCase& c, std::vector<float>* out) {
    for (size_t i = 0; i < c.words.size(); i++) memcpy(s_3d.program[i], c.words[i].data(), 16);
    s_3d.program_start = 0;
    for (size_t i = 0; i < c.constants.size() && i < NV2A_CONSTANT_SLOTS; i++)
        memcpy(s_3d.constants[i], c.constants[i].data(), 16);
    out->assign(c.vertices.size() * kVpOutputs * 4, 0.0f);
    for (size_t n = 0; n < c.vertices.size(); n++) {
        if (c.ring) {
            // Reloaded before each vertex because neighbours use different sets: vertex 1 takes
            // `ring_constants`, vertex 2 needs `constants` back.
            const auto& set = n % 2 ? c.ring_constants : c.constants;
            for (size_t i = 0; i < set.size() && i < NV2A_CONSTANT_SLOTS; i++)
                memcpy(s_3d.constants[i], set[i].data(), 16);
        }
        vp_regs io{};
        memcpy(io.v, c.vertices[n].v, sizeof io.v);
        vp_run(&io);
        float* o = &(*out)[n * kVpOutputs * 4];
        // The shader's epilogue: homogeneous position, then the screen scale.
        const float* p = io.o[0];
        // With w at 0 the products below would all be zero and the position lost; the tiny value
        // keeps its direction.
        const float w = p[3] == 0.0f ? 1e-30f : p[3];
        const float* vp = c.viewport;
        const float P[4] = {p[0] * w, p[1] * w, p[2] * w, w};
        // Goes from screen position to clip space, with y turned over. For x = 320, w = 2 and
        // vp[0] = 2/640, P[0] is 640 and o[0] = 640 * 2/640 - 2 = 0, the middle of the screen.
        o[0] = P[0] * vp[0] - P[3];
        o[1] = P[3] - P[1] * vp[1];
        o[2] = P[2] * vp[2];
        o[3] = P[3];
        for (int k = 0; k < 4; k++) {
            o[4 + k] = clamp01(io.o[3][k]);
            o[8 + k] = clamp01(io.o[4][k]);
        }
        o[12] = io.o[5][0];
        o[13] = o[14] = o[15] = 0.0f;
        for (int t = 0; t < 4; t++) memcpy(&o[16 + 4 * t], io.o[9 + t], 16);
    }
}

// --- register combiners ----------------------------------------------------------

void combiner_words(CombinerCase* c) {
    // combiner_psc copies the key flags changed below and combiner_cpu_colours reads `words`, so
    // both need this to have run first.
    ps_key& k = c->key;
    CombinerWords& w = c->words;
    w = CombinerWords{};
    const int stages = k.misc[0] < 0 ? 0 : k.misc[0] > 8 ? 8 : k.misc[0];
    for (int n = 0; n < stages && k.misc[3]; n++) {
        const int32_t* f1 = k.st[n][2];
        const int32_t* f2 = k.st[n][3];
        const int32_t* f3 = k.st[n][4];
        w.color_icw[n] = four_inputs(k.st[n][0]);
        w.alpha_icw[n] = four_inputs(k.st[n][1]);
        // An f2 starting {12, 4, 0} gives 0xC4, and f1[2] = 1 adds 0x8000, together 0x80C4. Of the
        // flags in f1[1], bits 0-2 go to bits 12-14 here and bit 3 to bit 14 of the alpha word.
        w.color_ocw[n] = static_cast<uint32_t>((f2[1] & 15) | (f2[0] & 15) << 4 | (f2[2] & 15) << 8 |
                                               (f1[1] & 1) << 12 | ((f1[1] >> 1) & 1) << 13 |
                                               ((f1[1] >> 2) & 1) << 14 | (f1[2] & 7) << 15 | (f3[3] & 1) << 18 |
                                               ((f3[3] >> 1) & 1) << 19);
        w.alpha_ocw[n] = static_cast<uint32_t>((f3[1] & 15) | (f3[0] & 15) << 4 | (f3[2] & 15) << 8 |
                                               ((f1[1] >> 3) & 1) << 14 | (f1[3] & 7) << 15);
    }
    // Two stages with misc[1] = 1 give the control word 0x11102: count, bit 8 and the two factor
    // bits. Without combiners all words stay zero.
    if (k.misc[3]) {
        // Per-stage factors (bits 12 and 16).
        w.control = static_cast<uint32_t>(stages | (k.misc[1] & 1) << 8) | 1u << 12 | 1u << 16;
        if (k.fin1[3]) {
            w.final0 = four_inputs(k.fin0);
            w.final1 = input_byte(k.fin1[0]) << 24 | input_byte(k.fin1[1]) << 16 | input_byte(k.fin1[2]) << 8 |
                       static_cast<uint32_t>(k.misc[2] & 1) << 7;
        }
        // The final combiner is present exactly when its words are not zero.
        k.fin1[3] = (w.final0 || w.final1) ? 1 : 0;
        k.tex0 = 0;
    } else {
        k.tex0 = (k.sflags[0] & PSF_BOUND) ? 1 : 0;
    }
}

// FI's members follow the attribute order of combiner_gpu_colours. Point id goes to column id % w
// and row id / w: at 16 columns, point 17 lands in column 1, row 1.
std::string combiner_feed_text() {
    return "cbuffer FEED : register(b0) { float4 grid; };\n"
           "struct FI { float4 d0:TEXCOORD0; float4 d1:TEXCOORD1; float4 fog:TEXCOORD2; float4 t0:TEXCOORD3;\n"
           "            float4 t1:TEXCOORD4; float4 t2:TEXCOORD5; float4 t3:TEXCOORD6; uint id:SV_VertexID; };\n"
           "struct FO { float4 pos:SV_Position; float4 d0:COLOR0; float4 d1:COLOR1; float4 fog:TEXCOORD4;\n"
           "            float4 t0:TEXCOORD0; float4 t1:TEXCOORD1; float4 t2:TEXCOORD2; float4 t3:TEXCOORD3;\n"
           "            [[vk::builtin(\"PointSize\")]] float size:PSIZE; };\n"
           "FO vs_feed(FI i) {\n"
           "  FO o; uint w = (uint)grid.x;\n"
           "  o.pos = float4(((i.id % w) + 0.5) * 2.0 / grid.x - 1.0, ((i.id / w) + 0.5) * 2.0 / grid.y - 1.0, 0, 1);\n"
           "  o.d0 = i.d0; o.d1 = i.d1; o.fog = i.fog; o.t0 = i.t0; o.t1 = i.t1; o.t2 = i.t2; o.t3 = i.t3;\n"
           "  o.size = 1.0; return o;\n"
           "}\n";
}

// All eight stages are copied, whatever the key's stage count. Texture sizes must not be zero, as
// their reciprocals are taken.
psc_buffer combiner_psc(const CombinerCase& c) {
    const ps_key& k = c.key;
    psc_buffer p{};
    for (int n = 0; n < 8; n++) {
        psc_stage& st = p.st[n];
        for (int i = 0; i < 4; i++) {
            st.cin[i] = k.st[n][0][i];
            st.ain[i] = k.st[n][1][i];
            st.f1[i] = k.st[n][2][i];
            st.f2[i] = k.st[n][3][i];
            st.f3[i] = k.st[n][4][i];
        }
        argb_to_float(c.factor0[n], st.c0);
        argb_to_float(c.factor1[n], st.c1);
    }
    for (int i = 0; i < 4; i++) {
        p.fin0[i] = k.fin0[i];
        p.fin1[i] = k.fin1[i];
        p.misc[i] = k.misc[i];
        p.smode[i] = k.smode[i];
        p.sflags[i] = k.sflags[i];
        p.sdot[i] = k.sdot[i];
        p.sinp[i] = k.sinp[i];
        p.sscale[i][0] = 1.0f / static_cast<float>(c.tex[i].width);
        p.sscale[i][1] = 1.0f / static_cast<float>(c.tex[i].height);
    }
    argb_to_float(c.factor0[0], p.ff0);
    argb_to_float(c.factor1[0], p.ff1);
    // The lowest byte is the first channel: 0x000000FF becomes (1, 0, 0, 1), and the top byte is
    // ignored.
    p.fogc[0] = (c.fog_color & 0xFF) / 255.0f;
    p.fogc[1] = ((c.fog_color >> 8) & 0xFF) / 255.0f;
    p.fogc[2] = ((c.fog_color >> 16) & 0xFF) / 255.0f;
    p.fogc[3] = 1.0f;
    p.fogp[0] = c.fog_p0;
    p.fogp[1] = c.fog_p1;
    p.fogp[2] = static_cast<float>(k.fog_mode);
    p.fogp[3] = k.fog_on ? 1.0f : 0.0f;
    p.atest[0] = k.atest_on;
    p.atest[1] = c.alpha_func;
    p.atest[2] = c.alpha_ref;
    p.atest[3] = k.tex0;
    return p;
}

bool combiner_gpu_colours(plat_vk_offscreen* dev, const CombinerCase& c, const psc_buffer& p, const char* entry,
                          const std::vector<uint32_t>& vs, const std::vector<uint32_t>& ps, std::vector<float>* out,
                          std::string* error) {
    plat_vk_points d;
    d.vertex_code = vs;
    d.fragment_code = ps;
    d.vertex_entry = "vs_feed";
    d.fragment_entry = entry;
    d.vertex_floats = 28;
    for (const auto& in : c.pixels) {
        // A pixel's 25 floats become 28: the single fog value is widened to four, so that
        // attribute a starts at float 4 * a.
        d.vertices.insert(d.vertices.end(), &in[0], &in[8]);  // diffuse, specular
        const float fog[4] = {in[8], 0, 0, 0};
        d.vertices.insert(d.vertices.end(), fog, fog + 4);
        d.vertices.insert(d.vertices.end(), &in[9], &in[9] + 16);  // texture coordinates
    }
    for (uint32_t a = 0; a < 7; a++) d.attributes.push_back({a, 4 * a});
    d.vertex_count = static_cast<uint32_t>(c.pixels.size());
    d.width = kCombinerColumns;
    d.height = (d.vertex_count + kCombinerColumns - 1) / kCombinerColumns;
    const float grid[4] = {float(d.width), float(d.height), 0, 0};
    d.uniforms.push_back({0, bytes_of(grid)});
    d.uniforms.push_back({1, bytes_of(p)});
    for (uint32_t t = 0; t < 4; t++) {
        const CombinerTexture& x = c.tex[t];
        plat_vk_texture tex{10 + t, 20 + t, x.width, x.height, x.texels, x.bilinear, address(x.wrap_u),
                            address(x.wrap_v)};
        if (x.depth) {
            // The card's view of a 24-bit depth: one channel of z / (2^24 - 1).
            tex.one_float = true;
            // `tex` has its own copy of the texels, so the case stays unchanged for the software
            // run. The float's bits replace the integer: 0xFFFFFF becomes 1.0, with the top byte
            // masked off.
            for (uint32_t& v : tex.texels) {
                const float z = static_cast<float>((v & 0xFFFFFFu) / 16777215.0);
                memcpy(&v, &z, 4);
            }
        }
        d.textures.push_back(std::move(tex));
    }
    for (float& v : d.clear) v = -1.0f;  // never a colour
    std::vector<float> target;
    if (!dev->draw_points(d, &target, error)) return false;
    out->assign(c.pixels.size() * 4, 0.0f);
    // Rows follow one another in the target, so pixel i starts at float 4 * i; unused cells of the
    // last row are not copied.
    for (size_t i = 0; i < c.pixels.size(); i++) memcpy(&(*out)[4 * i], &target[4 * i], 16);
    return true;
}

// The order matters: registers are written first, combiner_decode then turns them into s_cp, and
// the pixels are combined only once the texture stages are set too.
void combiner_cpu_colours(const CombinerCase& c, std::vector<float>* out) {
    const ps_key& k = c.key;
    pixel_pipeline_reset_for_tests();
    memcpy(s_3d.color_icw, c.words.color_icw, sizeof s_3d.color_icw);
    memcpy(s_3d.color_ocw, c.words.color_ocw, sizeof s_3d.color_ocw);
    memcpy(s_3d.alpha_icw, c.words.alpha_icw, sizeof s_3d.alpha_icw);
    memcpy(s_3d.alpha_ocw, c.words.alpha_ocw, sizeof s_3d.alpha_ocw);
    s_3d.combiner_control = c.words.control;
    s_3d.final_cw0 = c.words.final0;
    s_3d.final_cw1 = c.words.final1;
    s_3d.combiners_set = k.misc[3] ? 1 : 0;
    memcpy(s_3d.factor0, c.factor0, sizeof s_3d.factor0);
    memcpy(s_3d.factor1, c.factor1, sizeof s_3d.factor1);
    s_3d.fog_color = c.fog_color;
    s_3d.fog_enable = k.fog_on ? 1 : 0;
    s_3d.fog_mode = static_cast<uint32_t>(k.fog_mode);
    s_3d.fog_params[0] = c.fog_p0;
    s_3d.fog_params[1] = c.fog_p1;
    s_3d.alpha_test = k.atest_on ? 1 : 0;
    s_3d.alpha_func = static_cast<uint32_t>(c.alpha_func);
    s_3d.alpha_ref = static_cast<uint32_t>(c.alpha_ref);
    sw3d_setup_constants();
    combiner_decode(&s_cp);
    for (int t = 0; t < 4; t++) {
        const CombinerTexture& x = c.tex[t];
        sw_stage& s = s_stage[t];
        s = sw_stage{};
        s.tex = {0x80400000u + 0x10000u * static_cast<uint32_t>(t), x.width, x.height, 4 * x.width, 0x12, x.wrap_u,
                 x.wrap_v, 1};
        s.enabled = (k.sflags[t] & PSF_BOUND) ? 1 : 0;
        s.normalised = (k.sflags[t] & PSF_NORMALISED) ? 1 : 0;
        s.bilinear = x.bilinear ? 1 : 0;
        s.mode = static_cast<uint32_t>(k.smode[t]);
        // A borrowed pointer: s_stage still refers to the case's texels after the return, so the
        // case must outlive any further sampling.
        s.texture = x.texels.data();
        s_tex_used[t] = (k.sflags[t] & PSF_USED) ? 1 : 0;
    }
    out->assign(c.pixels.size() * 4, 0.0f);
    for (size_t i = 0; i < c.pixels.size(); i++) sw3d_combine(c.pixels[i].data(), &(*out)[4 * i]);
}

}  // namespace vavodo_test
#endif
