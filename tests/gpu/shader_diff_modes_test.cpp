// What the combiner shaders compute where the software pipeline has no
// counterpart: texture-shader dot-product stages, depth surfaces read as
// textures and the alpha test. Both the specialised shader (ps_spec) and the
// generic one (ps_main) run on the processor-only Vulkan driver and are
// compared with a reference written here from the card's behaviour: the
// texture registers are computed per pixel, handed to the software combiner
// as pass-through stages (whose arithmetic the other differential test
// checks), and the alpha test is applied to its colour.
//
// Dot-product stages sample with point filtering at coordinates kept away
// from texel edges; depth texels are 24-bit values whose bytes come back as
// colour channels; alpha-test pixels whose alpha lies within a hair of a
// rounding step are not compared.
#include <array>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "combiner_cases.h"
#include "combiner_keys.h"
#include "combiner_reference.h"
#include "gpu/hlsl_builtin.h"
#include "gpu/hwvp.h"
#include "shader_diff_fixture.h"

#ifdef _WIN32
TEST(ShaderDiffModes, RunsOnTheLinuxTier) { GTEST_SKIP() << "the shaders run on the Linux tier's Vulkan driver"; }
#else
namespace VAVODO_TEST_FILE {

using combiner_cases::mode_case;
using combiner_cases::show;
using combiner_reference::reference_colours;
using shader_diff::compare_plans;
using shader_diff::four;
using shader_diff::kColourTolerance;
using shader_diff::ShaderDiff;
using vavodo_test::CombinerCase;
using vavodo_test::CombinerTexture;


// --- cases --------------------------------------------------------------------

struct ModePlan {
    std::string name;
    CombinerCase c;
    std::string text = ps_spec(c.key);
    const char* entry = "ps_spec";
};

// Dot-product stages: the texture-shader chains the card offers, each normal
// mapping and each choice of the stage supplying the normal, each register
// shown on its own.
std::vector<ModePlan> dot_plans() {
    std::mt19937 rng(917);
    std::vector<ModePlan> plans;
    struct Chain {
        const char* name;
        int32_t modes[4];
    };
    static const Chain kChains[] = {
        {"dot then dot-sample", {2, 17, 9, 2}},     // stage 2 samples at (dp1, dot)
        {"dot, dot, dot-sample", {2, 17, 17, 9}},   // stage 3 samples at (dp2, dot)
        {"texture, dot, dot-sample", {1, 2, 17, 9}},  // normals from stage 1
        {"dot-sample unbound", {2, 17, 9, 9}},      // stages 2 and 3 without a texture
        {"dot modes on other stages", {2, 9, 2, 17}},  // sampled as plain textures
    };
    static const int32_t kMappings[] = {0, 3, 1, 2, 15};
    for (const Chain& chain : kChains)
        for (int variant = 0; variant < 4; variant++) {
            ps_key k{};
            for (int t = 0; t < 4; t++) {
                k.smode[t] = chain.modes[t];
                k.sflags[t] = PSF_BOUND | PSF_USED | PSF_NORMALISED;
                k.sdot[t] = t ? kMappings[(variant + t) % 5] : 0;
            }
            if (std::string(chain.name) == "dot-sample unbound") k.sflags[2] = k.sflags[3] = PSF_USED;
            k.sinp[2] = variant & 1;
            k.sinp[3] = variant;
            const int32_t shown = variant < 2 ? 10 : 11;
            show(shown, &k);
            plans.push_back({std::string(chain.name) + " variant " + std::to_string(variant) + ", register " +
                                 std::to_string(shown),
                             mode_case(rng, k, false)});
        }
    return plans;
}

// Depth surfaces as textures on every stage, in the projective, plain and
// other sampling modes, with normalised and unnormalised coordinates.
std::vector<ModePlan> depth_plans() {
    std::mt19937 rng(1804);
    std::vector<ModePlan> plans;
    for (int t = 0; t < 4; t++)
        for (int32_t mode : {1, 2, 3})
            for (int32_t normalised : {0, static_cast<int32_t>(PSF_NORMALISED)}) {
                ps_key k{};
                k.smode[t] = mode;
                k.sflags[t] = PSF_BOUND | PSF_USED | PSF_DEPTH | normalised;
                show(8 + t, &k);
                plans.push_back({"depth on stage " + std::to_string(t) + " mode " + std::to_string(mode) +
                                     (normalised ? " normalised" : " unnormalised"),
                                 mode_case(rng, k, true)});
            }
    return plans;
}

// The alpha test: every function (the low four bits; the guest's values
// carry 0x200), references at both ends and between, alphas at, just below
// and just above the reference; and random combiners with the test on.
std::vector<ModePlan> alpha_plans() {
    std::mt19937 rng(3301);
    std::vector<ModePlan> plans;
    for (int32_t func : {0, 1, 2, 3, 4, 5, 6, 7, 8, 15, 0x204, 0x206})
        for (int32_t ref : {0, 0x80, 255}) {
            CombinerCase c{};
            c.key.atest_on = 1;
            c.key.atest_func = func;
            c.alpha_func = func;
            c.alpha_ref = ref;
            vavodo_test::combiner_words(&c);
            for (int a : {ref - 1, ref, ref + 1, 0, 1, 127, 128, 254, 255, static_cast<int>(rng() % 256)}) {
                if (a < 0 || a > 255) continue;
                std::array<float, SW_PIX_FLOATS> px{};
                for (int q = 0; q < 8; q++) px[q] = static_cast<float>(rng() % 256) / 255.0f;
                px[3] = static_cast<float>(a) / 255.0f;
                c.pixels.push_back(px);
            }
            plans.push_back({"alpha function " + std::to_string(func) + " reference " + std::to_string(ref), c});
        }
    for (int p = 0; p < 8; p++) {
        ps_key k{};
        k.misc[3] = 1;
        combiner_keys::random_combiners(rng, [&] { return rng() % 3 ? static_cast<int32_t>(rng() % 16) : 12; }, 3, &k);
        for (int t = 0; t < 4; t++) {
            k.smode[t] = 1 + t % 2;
            k.sflags[t] = PSF_BOUND | PSF_USED | PSF_NORMALISED;
        }
        k.atest_on = 1;
        k.atest_func = 1 + p % 6;
        CombinerCase c = mode_case(rng, k, false);
        c.alpha_func = k.atest_func;
        c.alpha_ref = static_cast<int32_t>(rng() % 256);
        plans.push_back({"alpha test after random combiners " + std::to_string(p), c});
    }
    return plans;
}

// Every `every`-th plan drawn by the generic shader (the driver compiles a
// shader anew for each set of texture formats and samplers: a few suffice).
std::vector<ModePlan> generic(const std::vector<ModePlan>& plans, size_t every = 1) {
    const std::string text = hlsl_text_of("ps_main");
    std::vector<ModePlan> out;
    for (size_t i = 0; i < plans.size(); i += every) {
        out.push_back(plans[i]);
        out.back().name += " (generic shader)";
        out.back().text = text;
        out.back().entry = "ps_main";
    }
    return out;
}

std::string key_text(const ModePlan& p) {
    const ps_key& k = p.c.key;
    std::ostringstream s;
    for (int t = 0; t < 4; t++)
        s << "  stage " << t << ": mode " << k.smode[t] << " flags " << k.sflags[t] << " dot mapping " << k.sdot[t]
          << " normal from " << k.sinp[t] << ", " << p.c.tex[t].width << "x" << p.c.tex[t].height << " wrap "
          << p.c.tex[t].wrap_u << "/" << p.c.tex[t].wrap_v << (p.c.tex[t].depth ? " depth" : "") << "\n";
    s << "  alpha test " << k.atest_on << " function " << p.c.alpha_func << " reference " << p.c.alpha_ref << "\n";
    return s.str();
}

// Runs every plan on the driver and through the reference; one report per
// plan, empty where they agree.
std::vector<std::string> mode_compare(const std::vector<ModePlan>& plans) {
    auto judge = [](const ModePlan& p, const std::vector<float>& gpu, const std::vector<float>& cpu) -> std::string {
        std::ostringstream diff;
        int shown = 0;
        for (size_t n = 0; n < p.c.pixels.size(); n++) {
            bool same = true;
            for (int q = 0; q < 4; q++)
                same = same && !(std::fabs(gpu[4 * n + q] - cpu[4 * n + q]) > kColourTolerance);  // NaN: not compared
            if (same || shown++ >= 6) continue;
            const float* in = p.c.pixels[n].data();
            diff << "  pixel " << n << ": shader " << four(&gpu[4 * n]) << " reference " << four(&cpu[4 * n])
                 << "\n    diffuse " << four(in) << " t0 " << four(in + 9) << " t1 " << four(in + 13) << " t2 "
                 << four(in + 17) << " t3 " << four(in + 21) << "\n";
        }
        if (!shown) return "";
        return key_text(p) + "results:\n" + diff.str() + "text:\n" + p.text;
    };
    return compare_plans(
        plans, {"feed", "vert", "vs_feed", vavodo_test::combiner_feed_text()}, "frag", "ps_spec",
        [](const ModePlan& p, std::vector<float>* out) { reference_colours(p.c, out); },
        [](plat_vk_offscreen* dev, const ModePlan& p, const std::vector<uint32_t>& vs, const std::vector<uint32_t>& ps,
           std::vector<float>* out, std::string* e) {
            return vavodo_test::combiner_gpu_colours(dev, p.c, vavodo_test::combiner_psc(p.c), p.entry, vs, ps, out,
                                                     e);
        },
        judge);
}

// The plan named `name`, or a failure.
ModePlan take(std::vector<ModePlan>& plans, const std::string& name) {
    for (ModePlan& p : plans)
        if (p.name == name) return std::move(p);
    ADD_FAILURE() << "no plan " << name;
    return {};
}

class ShaderDiffModes : public ShaderDiff {
protected:
    void expect_agreement(const std::vector<ModePlan>& plans) {
        const std::vector<std::string> reports = mode_compare(plans);
        for (size_t i = 0; i < plans.size(); i++)
            if (!reports[i].empty()) mismatch(plans[i].name, reports[i]);
    }
    // Plants `wrong` for `right` in the named plan's text and in the generic
    // shader's text of the second plan; both must be caught.
    void expect_caught(std::vector<ModePlan> plans, const std::string& name, const char* right, const char* wrong,
                       const std::string& generic_name, const char* generic_right, const char* generic_wrong) {
        std::vector<ModePlan> generics = generic(plans);
        std::vector<ModePlan> planted;
        planted.push_back(take(plans, name));
        planted.push_back(take(generics, generic_name + " (generic shader)"));
        ASSERT_NE(planted[0].text.find(right), std::string::npos) << right;
        ASSERT_NE(planted[1].text.find(generic_right), std::string::npos) << generic_right;
        planted[0].text = hwvp_subst(planted[0].text, right, wrong);
        planted[1].text = hwvp_subst(planted[1].text, generic_right, generic_wrong);
        const std::vector<std::string> reports = mode_compare(planted);
        EXPECT_FALSE(reports[0].empty()) << name << ": " << wrong;
        EXPECT_FALSE(reports[1].empty()) << generic_name << ": " << generic_wrong;
    }
};

TEST_F(ShaderDiffModes, DotProductStagesComputeWhatTheCardComputes) {
    std::vector<ModePlan> plans = dot_plans(), g = generic(plans, 4);
    plans.insert(plans.end(), g.begin(), g.end());
    expect_agreement(plans);
}

// A dot-sample stage reading the previous stage's coordinates, or a generic
// shader taking the first dot product's normal from the wrong register,
// would be caught.
TEST_F(ShaderDiffModes, AWrongDotProductTextIsCaught) {
    expect_caught(dot_plans(), "dot, dot, dot-sample variant 3, register 11", "dot(i.t3.xyz,", "dot(i.t2.xyz,",
                  "dot then dot-sample variant 0, register 10", "dnorm(R[8], sdot.y)", "dnorm(R[9], sdot.y)");
}

TEST_F(ShaderDiffModes, DepthTexturesComputeWhatTheCardComputes) {
    std::vector<ModePlan> plans = depth_plans(), g = generic(plans, 4);
    plans.insert(plans.end(), g.begin(), g.end());
    expect_agreement(plans);
}

// The low depth byte losing its top bit, or the generic shader swapping
// the low and middle bytes, would be caught.
TEST_F(ShaderDiffModes, AWrongDepthTextIsCaught) {
    expect_caught(depth_plans(), "depth on stage 1 mode 2 unnormalised", "(z & 255) / 255.0, 0.0",
                  "(z & 127) / 255.0, 0.0", "depth on stage 0 mode 1 normalised",
                  "float4(((z >> 8) & 255) / 255.0, (z & 255) / 255.0,",
                  "float4((z & 255) / 255.0, ((z >> 8) & 255) / 255.0,");
}

TEST_F(ShaderDiffModes, TheAlphaTestKeepsWhatTheCardKeeps) {
    std::vector<ModePlan> plans = alpha_plans(), g = generic(plans, 4);
    plans.insert(plans.end(), g.begin(), g.end());
    expect_agreement(plans);
}

// "Greater" keeping an alpha equal to the reference, or the generic
// shader's "less or equal" dropping it, would be caught.
TEST_F(ShaderDiffModes, AWrongAlphaTestTextIsCaught) {
    expect_caught(alpha_plans(), "alpha function 516 reference 128", "a8 > r", "a8 >= r",
                  "alpha function 3 reference 128", "(fn == 3 && a8 <= r)", "(fn == 3 && a8 < r)");
}

}  // namespace
#endif
