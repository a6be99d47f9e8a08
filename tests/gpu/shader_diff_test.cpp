// What the generated shaders compute, against the software pipeline: the
// HLSL is compiled to SPIR-V by glslang and run on Mesa's processor-only
// Vulkan driver (the Linux tier installs both).
//
// Vertex programs: the translated vertex shader's outputs (plain and
// ring-constant variants) for a set of input vertices equal vp_run's outputs
// through the shader's epilogue (screen scale, colour saturation). Exact
// where every value stays an integer (operations without reciprocal,
// exponent, logarithm or power); elsewhere within kVpRelative of the larger
// magnitude (the driver's exp2, log2, pow and reciprocal square root are
// close approximations, and rounding differences grow along a random
// program). Infinities, NaN and magnitudes from 1e18 up (the reciprocal's
// upper clamp among them) are not compared (see kVpLargest); random programs
// keep clear of the constructs that make them.
//
// Register combiners: ps_spec's colour per pixel equals sw3d_combine's within
// 1/255 per channel for textures and interpolants the test plants. Texture
// coordinates are chosen away from texel edges (point sampling) or at texel
// centres (bilinear), so both filters read the same texels. The generic
// ps_main runs the same plans. The texture-shader dot-product modes,
// depth-encoded textures (the software pipeline has neither) and the alpha
// test (not part of sw3d_combine) are compared in shader_diff_modes_test.cpp.
//
// A mismatch prints the program, the generated text and both results.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "combiner_keys.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/pixel_pipeline.h"
#include "shader_diff_fixture.h"
#include "vp_encoder.h"

#ifdef _WIN32
// The driver and glslang are the Linux tier's; the Windows tier reports the skip.
TEST(ShaderDiff, RunsOnTheLinuxTier) { GTEST_SKIP() << "the shaders run on the Linux tier's Vulkan driver"; }
#else
namespace VAVODO_TEST_FILE {

using shader_diff::compare_plans;
using shader_diff::four;
using shader_diff::kColourTolerance;
using shader_diff::ShaderDiff;
using vavodo_test::CombinerCase;
using vavodo_test::VpCase;
using vp_test::Fields;

constexpr float kVpRelative = 1e-4f;

// Values of this magnitude and more, infinities and NaN have no defined
// meaning in these shaders: the driver's compiler does not keep the sign of
// zero (it finds -0 < 0), may flush denormals and reorders or folds
// arithmetic on infinities, so where the interpreter's value is one of them
// the shader's is not compared.
constexpr float kVpLargest = 1e18f;

bool close(float gpu, float cpu, float relative) {
    if (!(std::fabs(cpu) < kVpLargest)) return true;
    if (!std::isfinite(gpu)) return false;
    const float scale = std::fmax(1.0f, std::fmax(std::fabs(gpu), std::fabs(cpu)));
    return std::fabs(gpu - cpu) <= relative * scale;
}

// --- vertex programs ------------------------------------------------------------

struct VpRow {
    std::string name;
    std::vector<Fields> program;
    bool exact;
};

std::string program_text(const VpCase& c) {
    std::ostringstream s;
    for (const auto& w : c.words) {
        vpd_instr d;
        vpd_decode(w.data(), &d);
        char line[200];
        snprintf(line, sizeof line, "  %08X %08X %08X  mac %u ilu %u masks %X/%X/%X out %u.%u%s r%u", w[1], w[2], w[3],
                 d.mac, d.ilu, d.mac_mask, d.ilu_mask, d.out_mask, d.out_bank, d.out_addr, d.out_ilu ? " ilu" : "",
                 d.out_reg);
        s << line;
        for (const vpd_operand& o : d.op) {
            static const char* kKinds = "-rvc";
            s << " " << (o.neg ? "-" : "") << kKinds[o.kind & 3];
            if (o.kind == 3)
                s << "[" << o.cidx << (o.rel ? "+a0" : "") << "]";
            else
                s << int(o.reg);
            s << "." << "xyzw"[o.swz[0] & 3] << "xyzw"[o.swz[1] & 3] << "xyzw"[o.swz[2] & 3] << "xyzw"[o.swz[3] & 3];
        }
        s << "\n";
    }
    return s.str();
}

VpCase vp_case(std::vector<Fields> prog, std::mt19937& rng, bool integers) {
    VpCase c;
    prog.back().final_flag = 1;
    for (const Fields& f : prog) c.words.push_back(vp_test::encode(f));
    // Integers stay integers under every exact operation; random programs
    // read values away from zero.
    std::uniform_real_distribution<float> magnitude(0.25f, 4.0f);
    auto value = [&] {
        if (integers) return static_cast<float>(static_cast<int>(rng() % 9) - 4);
        const float m = magnitude(rng);
        return (rng() & 1) ? -m : m;
    };
    c.constants.resize(192);
    for (auto& k : c.constants)
        for (float& x : k) x = value();
    c.viewport[0] = 0.5f;
    c.viewport[1] = 0.25f;
    c.viewport[2] = 2.0f;
    c.viewport[3] = 0.0f;
    c.vertices.resize(8);
    for (auto& v : c.vertices)
        for (auto& r : v.v)
            for (float& x : r) x = value();
    return c;
}

// A random program that keeps clear of values without a defined meaning in
// these shaders (see the table rows for zeros, comparisons and lit): every
// temporary and the position start from non-zero constants, operands read
// temporaries, inputs and constants (never the empty operand), the address
// register comes from an input, relative reads stay inside the buffer, and
// the operations that make exact zeros (slt, sge) or raise zero to a power
// (lit) are left out.
std::vector<Fields> random_program(std::mt19937& rng, uint32_t longest) {
    auto r = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    std::vector<Fields> prog;
    for (uint32_t k = 0; k < 16; k++) {
        Fields f;
        f.mac = 1;
        f.kind[0] = 3;
        f.cidx = 176 + k;
        if (k == 12) {
            f.out_mask = 0xF;  // temporary 12 reads the position
            f.out_addr = 0;
        } else {
            f.mac_mask = 0xF;
            f.out_reg = k;
        }
        prog.push_back(f);
    }
    static const uint32_t kMac[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 13, 14, 15};
    const uint32_t body = 1 + r(longest);
    for (uint32_t i = 0; i < body; i++) {
        Fields f;
        f.mac = kMac[r(14)];
        f.ilu = r(7);
        f.mac_mask = r(16);
        f.out_reg = r(16);
        f.ilu_mask = r(16);
        f.out_mask = r(16);
        f.out_bank = 1;  // constant writes are never translated
        f.out_addr = r(13);
        f.out_ilu = r(2);
        for (int k = 0; k < 3; k++) {
            f.kind[k] = 1 + r(3);
            f.reg[k] = r(16);
            f.neg[k] = r(2);
            for (int c = 0; c < 4; c++) f.swz[k][c] = r(4);
        }
        if (f.mac == 13) f.kind[0] = 2;
        f.input = r(16);
        f.cidx = 4 + r(168);
        f.rel = r(6) == 0;
        prog.push_back(f);
    }
    return prog;
}

// a0 loaded from input `input`.
Fields address_from(uint32_t input) {
    Fields f;
    f.mac = 13;
    f.kind[0] = 2;
    f.input = input;
    return f;
}

// All of o[`out_addr`] moved from constant `cidx`, relative to a0 if `rel`.
Fields move_constant(uint32_t cidx, uint32_t out_addr, uint32_t rel) {
    Fields f;
    f.mac = 1;
    f.kind[0] = 3;
    f.cidx = cidx;
    f.rel = rel;
    f.out_mask = 0xF;
    f.out_addr = out_addr;
    return f;
}

std::vector<VpRow> vp_rows() {
    std::vector<VpRow> rows;
    // Every MAC operation with an ILU operation beside it, and every ILU
    // operation alone; the result goes to a temporary and to an output.
    for (uint32_t row = 0; row < 24; row++) {
        const uint32_t mac = row < 16 ? row : 0, ilu = row < 16 ? (row < 8 ? 1 : 0) : row - 16;
        Fields f;
        f.mac = mac;
        f.ilu = ilu;
        f.kind[0] = 2;
        f.reg[0] = 0;
        f.input = 3;
        f.kind[1] = 3;
        f.cidx = 7;
        f.kind[2] = 2;
        f.swz[2][0] = 1;
        f.swz[0][1] = 3;
        f.neg[1] = row & 1;
        f.mac_mask = 0xF;
        f.ilu_mask = 0xB;
        f.out_reg = 4;
        f.out_mask = 0xF;
        f.out_addr = 9 + row % 4;
        f.out_ilu = mac == 0 || mac == 13;
        Fields g;  // both registers out: R4 (MAC) to o[0], R1 (ILU) to o[3]
        g.mac = 1;
        g.kind[0] = 1;
        g.reg[0] = 4;
        g.mac_mask = 0xF;
        g.out_mask = 0xF;
        g.out_addr = 0;
        Fields h;
        h.mac = 3;
        h.kind[0] = 1;
        h.reg[0] = 1;
        h.kind[2] = 3;
        h.cidx = 2;
        h.out_mask = 0xF;
        h.out_addr = 3;
        const bool exact = ilu <= 1;
        rows.push_back({"mac " + std::to_string(mac) + " ilu " + std::to_string(ilu), {f, g, h}, exact});
    }
    // Address register, then relative constant reads (inside and outside the buffer).
    const Fields arl = address_from(1);
    rows.push_back({"relative constants", {arl, move_constant(100, 10, 1), move_constant(190, 11, 1)}, true});
    {
        // An ARL beside an ILU operation that reads a relative constant: the
        // ILU reads with a0 as it was before the instruction.
        const Fields first = address_from(1);
        Fields both = first;
        both.input = 2;
        both.ilu = 1;
        both.kind[2] = 3;
        both.cidx = 100;
        both.rel = 1;
        both.ilu_mask = 0xF;
        both.out_reg = 3;
        both.out_mask = 0xF;
        both.out_addr = 9;
        both.out_ilu = 1;
        const Fields after = move_constant(100, 10, 1);  // and the next instruction sees the new a0
        rows.push_back({"address register beside a relative ILU read", {first, both, after}, true});
    }
    {
        // Masks and swizzles: partial writes keep the rest of each register.
        Fields a;
        a.mac = 4;
        a.kind[0] = 2;
        a.input = 2;
        a.kind[1] = 3;
        a.cidx = 3;
        a.kind[2] = 2;
        a.reg[2] = 0;
        a.swz[0][0] = 3;
        a.swz[0][1] = 2;
        a.swz[1][2] = 0;
        a.neg[2] = 1;
        a.mac_mask = 0x5;
        a.out_reg = 6;
        a.out_mask = 0xA;
        a.out_addr = 4;
        Fields b;
        b.mac = 2;
        b.kind[0] = 1;
        b.reg[0] = 6;
        b.kind[1] = 1;
        b.reg[1] = 12;  // reads o[0] as written so far
        b.out_mask = 0x3;
        b.out_addr = 5;
        rows.push_back({"masks and swizzles", {a, b}, true});
    }
    {
        Fields zero;  // position w of zero: the epilogue divides by a tiny w instead
        zero.mac = 1;
        for (uint32_t& c : zero.swz[0]) c = 0;
        zero.out_mask = 0xF;
        zero.out_addr = 0;
        rows.push_back({"position w of zero", {zero}, true});
    }
    // No inputs: the vertex id is the program's only input.
    rows.push_back({"no inputs", {move_constant(20, 0, 0)}, true});
    return rows;
}

struct VpPlan {
    std::string name;
    VpCase c;
    float relative;
    std::unique_ptr<hwvp_entry> e = std::make_unique<hwvp_entry>();
    std::string text = {};  // with the test's entry point
};

// The table rows and random programs, each in the plain variant; the rows
// and every fourth random program also in the ring-constant variant (when
// they have inputs), with odd vertices reading a second constant set.
std::vector<VpPlan> vp_plans() {
    std::mt19937 rng(2028);
    std::vector<VpPlan> plans;
    auto add = [&](const std::string& name, const std::vector<Fields>& prog, bool integers, float relative,
                   bool ring) {
        plans.push_back({name, vp_case(prog, rng, integers), relative});
        if (!ring) return;
        VpCase c = vp_case(prog, rng, integers);
        c.ring = true;
        c.ring_constants = vp_case(prog, rng, integers).constants;
        plans.push_back({name + " (ring constants)", std::move(c), relative});
    };
    for (VpRow& row : vp_rows()) add(row.name, row.program, true, row.exact ? 0.0f : kVpRelative, true);
    for (int p = 0; p < 200; p++)
        add("random program " + std::to_string(p), random_program(rng, p % 40 == 0 ? 120 : 12), false, kVpRelative,
            p % 4 == 0);
    for (VpPlan& p : plans) p.text = vavodo_test::vp_diff_text(p.c, p.e.get());
    // Programs without inputs have no ring variant.
    std::erase_if(plans, [](const VpPlan& p) { return p.c.ring && p.e->n_inputs == 0; });
    return plans;
}

// Runs every plan's text on the driver and its program on the interpreter;
// one report per plan, empty where they agree.
std::vector<std::string> vp_compare(const std::vector<VpPlan>& plans) {
    auto judge = [](const VpPlan& p, const std::vector<float>& gpu, const std::vector<float>& cpu) -> std::string {
        std::ostringstream diff;
        for (size_t n = 0; n < p.c.vertices.size(); n++)
            for (int k = 0; k < vavodo_test::kVpOutputs; k++) {
                const float* g = &gpu[(n * vavodo_test::kVpOutputs + k) * 4];
                const float* s = &cpu[(n * vavodo_test::kVpOutputs + k) * 4];
                bool same = true;
                for (int c = 0; c < 4; c++) same = same && close(g[c], s[c], p.relative);
                if (!same)
                    diff << "  vertex " << n << " " << vavodo_test::kVpOutputNames[k] << ": shader " << four(g)
                         << " interpreter " << four(s) << "\n";
            }
        if (diff.str().empty()) return "";
        std::ostringstream inputs;
        for (uint32_t k = 0; k < p.e->n_inputs; k++)
            inputs << " v" << int(p.e->inputs[k]) << " of vertex 0 " << four(p.c.vertices[0].v[p.e->inputs[k]]);
        return "program:\n" + program_text(p.c) + "inputs:" + inputs.str() + "\nresults:\n" + diff.str() +
               "text:\n" + p.text;
    };
    return compare_plans(
        plans, {"pixel shader", "frag", "ps_diff", vavodo_test::vp_diff_pixel_text()}, "vert", "vs_diff",
        [](const VpPlan& p, std::vector<float>* out) { vavodo_test::vp_cpu_outputs(p.c, out); },
        [](plat_vk_offscreen* dev, const VpPlan& p, const std::vector<uint32_t>& vs, const std::vector<uint32_t>& ps,
           std::vector<float>* out,
           std::string* e) { return vavodo_test::vp_gpu_outputs(dev, p.c, *p.e, vs, ps, out, e); },
        judge);
}

TEST_F(ShaderDiff, TranslatedVertexProgramsComputeWhatTheInterpreterComputes) {
    const std::vector<VpPlan> plans = vp_plans();
    for (const VpPlan& p : plans) ASSERT_FALSE(p.text.empty()) << p.name << " was not translated";
    const std::vector<std::string> reports = vp_compare(plans);
    for (size_t i = 0; i < plans.size(); i++)
        if (!reports[i].empty()) mismatch(plans[i].name, reports[i]);
}

// A translation that saturated no colour, or a ring variant that ignored the
// vertex's own constant base, would be caught.
TEST_F(ShaderDiff, AWrongVertexTextIsCaught) {
    std::vector<VpPlan> all = vp_plans(), plans(2);
    for (VpPlan& p : all) {
        if (p.name == "mac 0 ilu 1") plans[0] = std::move(p);  // diffuse from an integer sum
        if (p.name == "mac 4 ilu 1 (ring constants)") plans[1] = std::move(p);
    }
    ASSERT_FALSE(plans[0].text.empty() || plans[1].text.empty());
    plans[0].text = hwvp_subst(plans[0].text, "r.d0 = saturate(o[3]);", "r.d0 = o[3];");
    plans[1].text = hwvp_subst(plans[1].text, "RING1[vin.cbase + vin.pvid]", "RING1[vin.cbase]");
    const std::vector<std::string> reports = vp_compare(plans);
    EXPECT_FALSE(reports[0].empty()) << "colour not saturated";
    EXPECT_FALSE(reports[1].empty()) << "ring base of the first vertex for all";
}

// --- register combiners ----------------------------------------------------------

// Stage modes and flags both sides know: modes 0-4 and no depth-encoded textures.
void random_stages(std::mt19937& rng, ps_key* k) {
    for (int t = 0; t < 4; t++) {
        k->smode[t] = static_cast<int32_t>(rng() % 5);
        k->sflags[t] = static_cast<int32_t>(rng() % 8);
    }
}

ps_key random_key(std::mt19937& rng) {
    auto r = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
    ps_key k{};
    k.misc[3] = r(5) != 0;
    if (k.misc[3]) combiner_keys::random_combiners(rng, [&] { return r(3) ? r(16) : 12; }, 3, &k);
    static const int32_t kFog[] = {0x800, 0x801, 0x802, 0x803, 0x804, 0x2601};
    k.fog_on = r(2);
    k.fog_mode = kFog[r(6)];
    random_stages(rng, &k);
    return k;
}

// Textures, factors, fog and pixels for a key: coordinates land inside
// texels (point sampling) or on their centres (bilinear), through every
// address mode and, for projective stages, a power-of-two q.
CombinerCase combiner_case(const ps_key& key, std::mt19937& rng) {
    CombinerCase c{};
    c.key = key;
    vavodo_test::combiner_words(&c);
    for (int n = 0; n < 8; n++) {
        c.factor0[n] = static_cast<uint32_t>(rng());
        c.factor1[n] = static_cast<uint32_t>(rng());
    }
    c.fog_color = static_cast<uint32_t>(rng());
    c.fog_p0 = static_cast<float>(rng() % 9) / 4.0f;
    c.fog_p1 = static_cast<float>(static_cast<int>(rng() % 9) - 4) / 8.0f;
    for (auto& t : c.tex) {
        t.width = 1u << (rng() % 4);
        t.height = 1u << (rng() % 4);
        t.texels.resize(t.width * t.height);
        for (uint32_t& x : t.texels) x = static_cast<uint32_t>(rng());
        t.bilinear = rng() % 2;
        t.wrap_u = 1 + rng() % 3;
        t.wrap_v = 1 + rng() % 3;
    }
    auto unit = [&] { return static_cast<float>(rng() % 257) / 256.0f; };
    c.pixels.resize(48);
    for (auto& px : c.pixels) {
        for (int k = 0; k < 8; k++) px[k] = unit();
        px[8] = static_cast<float>(static_cast<int>(rng() % 65) - 32) / 16.0f;
        for (int t = 0; t < 4; t++) {
            float* tc = &px[9 + 4 * t];
            const vavodo_test::CombinerTexture& x = c.tex[t];
            if (key.smode[t] == 4) {
                for (int k = 0; k < 4; k++) tc[k] = unit() * 2.0f - 0.5f;
                continue;
            }
            const uint32_t size[2] = {x.width, x.height};
            for (int a = 0; a < 2; a++) {
                const int texel = static_cast<int>(rng() % (3 * size[a])) - static_cast<int>(size[a]);
                const float inside = x.bilinear ? 0.5f : static_cast<float>(2 + rng() % 13) / 16.0f;
                tc[a] = static_cast<float>(texel) + inside;
                if (key.sflags[t] & PSF_NORMALISED) tc[a] /= static_cast<float>(size[a]);
            }
            static const float kQ[] = {1.0f, 2.0f, 0.5f, 4.0f, 0.0f};
            const float q = kQ[rng() % 5];
            tc[2] = unit();
            tc[3] = q;
            if (key.smode[t] == 1 && q != 0.0f) {
                tc[0] *= q;
                tc[1] *= q;
            }
        }
    }
    return c;
}

std::string key_text(const CombinerCase& c) {
    const ps_key& k = c.key;
    std::ostringstream s;
    s << std::hex << "control " << c.words.control << " final " << c.words.final0 << " " << c.words.final1 << "\n";
    for (int n = 0; n < 8 && n < k.misc[0]; n++)
        s << "  stage " << n << ": colour in " << c.words.color_icw[n] << " out " << c.words.color_ocw[n]
          << ", alpha in " << c.words.alpha_icw[n] << " out " << c.words.alpha_ocw[n] << "\n";
    s << std::dec << "combiners " << k.misc[3] << ", fog " << k.fog_on << " mode 0x" << std::hex << k.fog_mode
      << std::dec << ", texture 0 " << k.tex0 << "\n";
    for (int t = 0; t < 4; t++)
        s << "  texture stage " << t << ": mode " << k.smode[t] << " flags " << k.sflags[t] << ", " << c.tex[t].width
          << "x" << c.tex[t].height << (c.tex[t].bilinear ? " bilinear" : " point") << " wrap " << c.tex[t].wrap_u
          << "/" << c.tex[t].wrap_v << "\n";
    return s.str();
}

struct CombinerPlan {
    std::string name;
    CombinerCase c;
    std::string text = ps_spec(c.key);
    const char* entry = "ps_spec";
};

std::vector<CombinerPlan> combiner_plans() {
    std::mt19937 rng(1152);
    std::vector<CombinerPlan> plans;
    auto add = [&](const std::string& name, const ps_key& k) { plans.push_back({name, combiner_case(k, rng)}); };
    {
        ps_key k{};
        add("no combiners, no texture", k);
        k.smode[0] = 1;
        k.sflags[0] = PSF_BOUND | PSF_USED | PSF_NORMALISED;
        add("no combiners, texture 0 times diffuse", k);
    }
    // Two stages through every operation and flag combination.
    for (int32_t op = 0; op < 8; op++)
        for (int32_t flags = 0; flags < 16; flags += 3) {
            ps_key k = combiner_keys::two_stages(op, flags);
            k.fin0[1] = 12;
            k.fin0[2] = 3;
            for (int t = 0; t < 4; t++) {
                k.smode[t] = 1 + t % 2;
                k.sflags[t] = PSF_BOUND | PSF_USED | (t & 1 ? PSF_NORMALISED : 0);
            }
            add("ops " + std::to_string(op) + " flags " + std::to_string(flags), k);
        }
    // Every texture-stage mode with every flag combination, read by one stage.
    for (int32_t mode = 0; mode <= 4; mode++)
        for (int32_t flags = 0; flags < 8; flags++) {
            ps_key k{};
            k.misc[0] = 1;
            k.misc[3] = 1;
            k.st[0][0][0] = 8;
            k.st[0][0][1] = 9 | 6 << 8;
            k.st[0][0][2] = 10;
            k.st[0][0][3] = 11 | 16;
            k.st[0][1][0] = 8 | 16;
            k.st[0][1][1] = 0 | 1 << 8;
            k.st[0][3][0] = 12;
            k.st[0][3][1] = 13;
            k.st[0][4][0] = 12;
            k.fin0[3] = 12;
            k.fin0[1] = 13;
            k.fin1[2] = 12 | 16;
            k.fin1[3] = 1;
            for (int t = 0; t < 4; t++) {
                k.smode[t] = mode;
                k.sflags[t] = flags;
            }
            add("stage mode " + std::to_string(mode) + " flags " + std::to_string(flags), k);
        }
    // Every fog mode: the fog factor blends the product with the fog colour.
    for (int32_t fog : {0x800, 0x801, 0x802, 0x803, 0x804, 0x2601}) {
        ps_key k{};
        k.misc[0] = 1;
        k.misc[3] = 1;
        k.st[0][0][0] = 4;
        k.st[0][0][1] = 0 | 1 << 8;
        k.st[0][1][0] = 4 | 16;
        k.st[0][1][1] = 0 | 1 << 8;
        k.st[0][3][0] = 12;
        k.st[0][4][0] = 12;
        k.fin0[0] = 3 | 16;
        k.fin0[1] = 12;
        k.fin0[2] = 3;
        k.fin1[2] = 12 | 16;
        k.fin1[3] = 1;
        k.fog_on = 1;
        k.fog_mode = fog;
        add("fog mode " + std::to_string(fog), k);
    }
    for (int p = 0; p < 200; p++) add("random combiners " + std::to_string(p), random_key(rng));
    return plans;
}

// Runs every plan's text on the driver and its state through sw3d_combine;
// one report per plan, empty where they agree.
std::vector<std::string> combiner_compare(const std::vector<CombinerPlan>& plans) {
    auto judge = [](const CombinerPlan& p, const std::vector<float>& gpu,
                    const std::vector<float>& cpu) -> std::string {
        std::ostringstream diff;
        int shown = 0;
        for (size_t n = 0; n < p.c.pixels.size(); n++) {
            bool same = true;
            for (int c = 0; c < 4; c++)
                same = same && std::fabs(gpu[4 * n + c] - cpu[4 * n + c]) <= kColourTolerance;
            if (same || shown++ >= 6) continue;
            const float* in = p.c.pixels[n].data();
            diff << "  pixel " << n << ": shader " << four(&gpu[4 * n]) << " software " << four(&cpu[4 * n])
                 << "\n    diffuse " << four(in) << " specular " << four(in + 4) << " fog " << in[8] << "\n    t0 "
                 << four(in + 9) << " t1 " << four(in + 13) << " t2 " << four(in + 17) << " t3 " << four(in + 21)
                 << "\n";
        }
        if (!shown) return "";
        return key_text(p.c) + "results:\n" + diff.str() + "text:\n" + p.text;
    };
    return compare_plans(
        plans, {"feed", "vert", "vs_feed", vavodo_test::combiner_feed_text()}, "frag", "ps_spec",
        [](const CombinerPlan& p, std::vector<float>* out) { vavodo_test::combiner_cpu_colours(p.c, out); },
        [](plat_vk_offscreen* dev, const CombinerPlan& p, const std::vector<uint32_t>& vs,
           const std::vector<uint32_t>& ps, std::vector<float>* out, std::string* e) {
            return vavodo_test::combiner_gpu_colours(dev, p.c, vavodo_test::combiner_psc(p.c), p.entry, vs, ps, out,
                                                     e);
        },
        judge);
}

// Every `every`-th plan drawn by the generic shader, which reads everything
// from PSC (the driver compiles a shader anew for each set of texture
// formats and samplers, seconds each: a sample suffices).
std::vector<CombinerPlan> generic_plans(const std::vector<CombinerPlan>& plans, size_t every = 25) {
    const std::string generic = hlsl_text_of("ps_main");
    std::vector<CombinerPlan> out;
    for (size_t i = 0; i < plans.size(); i += every) {
        out.push_back(plans[i]);
        out.back().text = generic;
        out.back().entry = "ps_main";
    }
    return out;
}

TEST_F(ShaderDiff, SpecialisedCombinerShadersComputeWhatTheSoftwareCombinerComputes) {
    const std::vector<CombinerPlan> plans = combiner_plans();
    const std::vector<std::string> reports = combiner_compare(plans);
    for (size_t i = 0; i < plans.size(); i++)
        if (!reports[i].empty()) mismatch(plans[i].name, reports[i]);
}

TEST_F(ShaderDiff, TheGenericCombinerShaderComputesWhatTheSoftwareCombinerComputes) {
    const std::vector<CombinerPlan> plans = generic_plans(combiner_plans());
    const std::vector<std::string> reports = combiner_compare(plans);
    for (size_t i = 0; i < plans.size(); i++)
        if (!reports[i].empty()) mismatch(plans[i].name + " (generic shader)", reports[i]);
}

// A final combiner that blended with the wrong input, or a stage that
// sampled the wrong texture, would be caught.
TEST_F(ShaderDiff, AWrongCombinerTextIsCaught) {
    std::vector<CombinerPlan> all = combiner_plans(), plans(2);
    for (CombinerPlan& p : all) {
        if (p.name == "fog mode 2048") plans[0] = std::move(p);
        if (p.name == "stage mode 1 flags 7") plans[1] = std::move(p);
    }
    ASSERT_FALSE(plans[0].text.empty() || plans[1].text.empty());
    plans[0].text = hwvp_subst(plans[0].text, "(1.0 - sa) * C", "(1.0 - sa) * B");
    plans[1].text = hwvp_subst(plans[1].text, "R9 = tx1.Sample(sm1, uv)", "R9 = tx0.Sample(sm0, uv)");
    const std::vector<std::string> reports = combiner_compare(plans);
    EXPECT_FALSE(reports[0].empty()) << "final combiner blending with B";
    EXPECT_FALSE(reports[1].empty()) << "stage 1 sampling texture 0";
}

// The generic shader's final combiner blending with the wrong input, or its
// projective stages multiplying by q, would be caught.
TEST_F(ShaderDiff, AWrongGenericCombinerTextIsCaught) {
    std::vector<CombinerPlan> all = combiner_plans(), plans(2);
    for (CombinerPlan& p : all) {
        if (p.name == "fog mode 2048") plans[0] = std::move(p);
        if (p.name == "stage mode 1 flags 7") plans[1] = std::move(p);
    }
    plans = generic_plans(plans, 1);
    ASSERT_FALSE(plans[0].text.empty() || plans[1].text.empty());
    plans[0].text = hwvp_subst(plans[0].text, "(1.0 - sa) * crgb(fin0.z)", "(1.0 - sa) * crgb(fin0.y)");
    plans[1].text = hwvp_subst(plans[1].text, "uv /= tc.w;", "uv *= tc.w;");
    const std::vector<std::string> reports = combiner_compare(plans);
    EXPECT_FALSE(reports[0].empty()) << "final combiner blending with B";
    EXPECT_FALSE(reports[1].empty()) << "projective coordinates multiplied by q";
}

}  // namespace
#endif
