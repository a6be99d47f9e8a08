// Combiner shaders fed as a draw feeds them: the guest's combiner words,
// constants, fog, alpha test, texture stages and dot-product mappings go
// through the front end's decoding into the constant buffer PSC and its key
// (gpu_bind_stages on the fake Direct3D device, then ps_key_from_psc). The
// specialised shader of that key, the one of the key the other tests build
// directly, and the generic shader all run on the processor-only Vulkan
// driver with the front end's PSC and must agree with the reference of
// combiner_reference.h.
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "combiner_cases.h"
#include "combiner_keys.h"
#include "combiner_reference.h"
#include "d3d_test_util.h"
#include "gpu/gpu_stages.h"
#include "gpu/gpu_surfaces.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/hwvp.h"
#include "gpu/nv2a_state.h"
#include "runtime/guest_memory.h"
#include "shader_diff_fixture.h"

#ifdef _WIN32
TEST(ShaderDiffFrontEnd, RunsOnTheLinuxTier) { GTEST_SKIP() << "the shaders run on the Linux tier's Vulkan driver"; }
#else
namespace VAVODO_TEST_FILE {

using shader_diff::compare_plans;
using shader_diff::four;
using shader_diff::kColourTolerance;
using vavodo_test::CombinerCase;

constexpr uint32_t kTextures = 0x00600000u;  // stage t's texels at + 0x10000 t

enum class Shader { from_psc, direct, generic };
const char* const kShaderNames[] = {"key from PSC", "key built directly", "generic shader"};

struct FrontPlan {
    std::string name;
    CombinerCase c;
    psc_buffer psc;  // as the front end filled it
    ps_key key;      // ps_key_from_psc's
    std::string text;
    const char* entry;
};

// Sets the guest state of `c` and binds the stages as a draw does; the
// front end's PSC and key come back.
void bind_as_a_draw(const CombinerCase& c, psc_buffer* psc, ps_key* key) {
    std::vector<float> unused;
    vavodo_test::combiner_cpu_colours(c, &unused);  // the registers, decoded, and the stages
    for (int t = 0; t < 4; t++) {
        sw_stage& s = s_stage[t];
        const uint32_t address = kTextures + 0x10000u * static_cast<uint32_t>(t);
        s.tex.address = address;
        std::memcpy(vavodo_host(address), c.tex[t].texels.data(), 4 * c.tex[t].texels.size());
        if (c.tex[t].depth) gsurf_get(address, c.tex[t].width, c.tex[t].height, 1);
    }
    const ps_key& k = c.key;
    s_dot_map = static_cast<uint32_t>(k.sdot[1] | k.sdot[2] << 4 | k.sdot[3] << 8);
    s_other_in = static_cast<uint32_t>(k.sinp[2] << 20 | k.sinp[3] << 21);
    gpu_bind_stages();
    *psc = g_psc;
    ps_key_from_psc(g_psc, key);
}

// A case whose key is the one the other tests would build: stages the front
// end counts as used (any mode above 2) are marked used.
CombinerCase direct_case(std::mt19937& rng, ps_key k, bool depth) {
    for (int t = 0; t < 4; t++)
        if (k.smode[t] > 2) k.sflags[t] |= PSF_USED;
    return combiner_cases::mode_case(rng, k, depth);
}

std::vector<CombinerCase> cases() {
    std::mt19937 rng(6120);
    auto r = [&](uint32_t n) { return static_cast<int32_t>(rng() % n); };
    std::vector<CombinerCase> all;
    static const int32_t kFog[] = {0x800, 0x801, 0x802, 0x803, 0x804, 0x2601};
    // Random combiners over plain stages, with fog and the alpha test.
    for (int p = 0; p < 12; p++) {
        ps_key k{};
        k.misc[3] = p % 6 != 0;
        if (k.misc[3]) combiner_keys::random_combiners(rng, [&] { return r(3) ? r(16) : 12; }, 3, &k);
        for (int t = 0; t < 4; t++) {
            k.smode[t] = r(5);
            k.sflags[t] = (r(4) ? PSF_BOUND : 0) | (r(3) ? PSF_USED : 0) | (r(2) ? PSF_NORMALISED : 0);
        }
        k.fog_on = r(2);
        k.fog_mode = kFog[r(6)];
        k.atest_on = r(2);
        const int32_t func = 0x200 + r(8);
        k.atest_func = k.atest_on ? func : 0;
        CombinerCase c = direct_case(rng, k, false);
        c.alpha_func = func;
        c.alpha_ref = r(256);
        c.fog_color = static_cast<uint32_t>(rng());
        c.fog_p0 = static_cast<float>(r(9)) / 4.0f;
        c.fog_p1 = static_cast<float>(r(9) - 4) / 8.0f;
        for (int n = 0; n < 8; n++) {
            c.factor0[n] = static_cast<uint32_t>(rng());
            c.factor1[n] = static_cast<uint32_t>(rng());
        }
        all.push_back(c);
    }
    // Dot-product chains with their mappings and normal sources, each
    // showing the register of its last stage.
    for (int p = 0; p < 4; p++) {
        ps_key k{};
        static const int32_t kChains[2][4] = {{2, 17, 9, 2}, {2, 17, 17, 9}};
        for (int t = 0; t < 4; t++) {
            k.smode[t] = kChains[p % 2][t];
            k.sflags[t] = PSF_BOUND | PSF_USED | PSF_NORMALISED;
            k.sdot[t] = t ? (p + t) % 4 : 0;
        }
        k.sinp[2] = p / 2;
        k.sinp[3] = p;
        combiner_cases::show(p % 2 ? 11 : 10, &k);
        all.push_back(direct_case(rng, k, false));
    }
    // Depth surfaces bound as textures.
    for (int t = 0; t < 4; t += 3) {
        ps_key k{};
        k.smode[t] = 2;
        k.sflags[t] = PSF_BOUND | PSF_USED | PSF_DEPTH | (t ? PSF_NORMALISED : 0);
        combiner_cases::show(8 + t, &k);
        all.push_back(direct_case(rng, k, true));
    }
    return all;
}

std::string state_text(const FrontPlan& p) {
    std::ostringstream s;
    const ps_key& d = p.c.key;
    const ps_key& f = p.key;
    s << "combiners " << d.misc[3] << " (front end " << f.misc[3] << "), alpha test " << d.atest_on << " function "
      << p.c.alpha_func << " reference " << p.c.alpha_ref << " (front end " << p.psc.atest[0] << " "
      << p.psc.atest[1] << " " << p.psc.atest[2] << ")\n";
    for (int t = 0; t < 4; t++)
        s << "  stage " << t << ": mode " << d.smode[t] << " flags " << d.sflags[t] << " dot " << d.sdot[t]
          << " normal " << d.sinp[t] << "; front end mode " << f.smode[t] << " flags " << f.sflags[t] << " dot "
          << f.sdot[t] << " normal " << f.sinp[t] << "\n";
    s << "keys " << (std::memcmp(&d, &f, sizeof d) ? "differ" : "equal") << "\n";
    return s.str();
}

std::vector<std::string> front_compare(const std::vector<FrontPlan>& plans) {
    auto judge = [](const FrontPlan& p, const std::vector<float>& gpu, const std::vector<float>& cpu) -> std::string {
        std::ostringstream diff;
        int shown = 0;
        for (size_t n = 0; n < p.c.pixels.size(); n++) {
            bool same = true;
            for (int q = 0; q < 4; q++) same = same && !(std::fabs(gpu[4 * n + q] - cpu[4 * n + q]) > kColourTolerance);
            if (same || shown++ >= 6) continue;
            diff << "  pixel " << n << ": shader " << four(&gpu[4 * n]) << " reference " << four(&cpu[4 * n]) << "\n";
        }
        if (!shown) return "";
        return state_text(p) + "results:\n" + diff.str() + "text:\n" + p.text;
    };
    return compare_plans(
        plans, {"feed", "vert", "vs_feed", vavodo_test::combiner_feed_text()}, "frag", "ps_spec",
        [](const FrontPlan& p, std::vector<float>* out) { combiner_reference::reference_colours(p.c, out); },
        [](plat_vk_offscreen* dev, const FrontPlan& p, const std::vector<uint32_t>& vs, const std::vector<uint32_t>& ps,
           std::vector<float>* out,
           std::string* e) { return vavodo_test::combiner_gpu_colours(dev, p.c, p.psc, p.entry, vs, ps, out, e); },
        judge);
}

class ShaderDiffFrontEnd : public shader_diff::ShaderDiffOn<d3d_test::PipelineBackEnd> {
protected:
    void ready() override { s_gpu.color_offset = 0; }
    // Every case bound as a draw, drawn by both specialised shaders, and
    // every third by the generic one (the driver compiles it anew for each
    // set of texture formats and samplers: a sample suffices).
    std::vector<FrontPlan> plans() {
        std::vector<FrontPlan> out, generic;
        const std::string generic_text = hlsl_text_of("ps_main");
        int n = 0;
        for (const CombinerCase& c : cases()) {
            psc_buffer psc;
            ps_key key;
            bind_as_a_draw(c, &psc, &key);
            const std::string name = "case " + std::to_string(n++);
            out.push_back({name + ", " + kShaderNames[0], c, psc, key, ps_spec(key), "ps_spec"});
            out.push_back({name + ", " + kShaderNames[1], c, psc, key, ps_spec(c.key), "ps_spec"});
            if (n % 3 == 0) generic.push_back({name + ", " + kShaderNames[2], c, psc, key, generic_text, "ps_main"});
        }
        out.insert(out.end(), generic.begin(), generic.end());
        return out;
    }
};

TEST_F(ShaderDiffFrontEnd, ShadersOfTheFrontEndsConstantsComputeTheReference) {
    const std::vector<FrontPlan> all = plans();
    const std::vector<std::string> reports = front_compare(all);
    for (size_t i = 0; i < all.size(); i++)
        if (!reports[i].empty()) mismatch(all[i].name, reports[i]);
}

// A key from PSC with the alpha test's comparison reversed, a constant
// buffer with it reversed for the generic shader, or one whose first dot
// product mapped its normal otherwise would be caught.
TEST_F(ShaderDiffFrontEnd, AWrongKeyOrConstantBufferIsCaught) {
    std::vector<FrontPlan> all = plans(), planted(3);
    auto compared = [](const FrontPlan& p) {
        return p.c.key.atest_on && (p.c.alpha_func & 15) >= 1 && (p.c.alpha_func & 15) <= 6;
    };
    for (FrontPlan& p : all) {
        if (p.name.find(kShaderNames[0]) == std::string::npos) continue;
        if (compared(p) && planted[0].text.empty()) planted[0] = p;
        if (compared(p)) planted[1] = p;
        if (p.c.key.smode[1] == 17 && p.c.key.smode[2] == 9 && planted[2].text.empty())
            planted[2] = p;
    }
    ASSERT_FALSE(planted[0].text.empty() || planted[1].text.empty() || planted[2].text.empty());
    for (int i : {1, 2}) {
        planted[i].text = hlsl_text_of("ps_main");
        planted[i].entry = "ps_main";
    }
    // 1 (less) and 6 (not less), 2 and 5, 3 and 4 are each other's opposites.
    ps_key k = planted[0].key;
    k.atest_func = 7 - (k.atest_func & 15);
    planted[0].text = ps_spec(k);
    planted[1].psc.atest[1] = 7 - (planted[1].psc.atest[1] & 15);
    planted[2].psc.sdot[1] = planted[2].psc.sdot[1] == 0 ? 3 : 0;
    const std::vector<std::string> reports = front_compare(planted);
    EXPECT_FALSE(reports[0].empty()) << "alpha comparison reversed in the key";
    EXPECT_FALSE(reports[1].empty()) << "alpha comparison reversed in the constants";
    EXPECT_FALSE(reports[2].empty()) << "first dot product's normal mapped otherwise";
}

}  // namespace
#endif
