// The built-in shaders that run per draw and per present, on the
// processor-only Vulkan driver against a reference computed here from what
// each is meant to do: clears (vs_quad, ps_clear), blits (vs_blit, ps_copy),
// presentation with grading, sharpening and shrinking (vs_present,
// ps_present) and FXAA (ps_fxaa). Each draws its full-screen triangle into a
// target of the test's size.
//
// The driver filters bilinear samples with fewer bits than the reference,
// and its pow and exp are approximations: filtered results agree within
// kFilteredTolerance (growing with the brightness on an HDR screen). Where FXAA's choice between its two blends lies
// within a hair of the luma range, the pixel is not compared.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gpu/hlsl_builtin.h"
#include "gpu/hwvp.h"
#include "shader_diff_fixture.h"

#ifdef _WIN32
TEST(ShaderDiffBuiltin, RunsOnTheLinuxTier) { GTEST_SKIP() << "the shaders run on the Linux tier's Vulkan driver"; }
#else
namespace VAVODO_TEST_FILE {

using shader_diff::compare_plans;
using shader_diff::four;
using shader_diff::ShaderDiff;
using vavodo_test::SpirvJob;

constexpr float kFilteredTolerance = 4.0f / 255.0f;
constexpr float kHdrGain = 3.0f;        // the tolerance's growth per unit of HDR brightness
constexpr double kChoiceMargin = 0.01;  // luma, around FXAA's range

using Rgb = std::array<double, 3>;

// Presentation settings as the shaders read them (register b3).
struct Post {
    float post[4] = {1, 0, 1, 0};  // brightness (a gamma), sharpening, saturation
    float look[4] = {0, 0, 0, 0};  // contrast, pivot, saturation, vibrance
    float look2[4] = {1, 0, 0, 0};  // exponent, amount
    float shade[4] = {0, 0, 0, 0};
    float light[4] = {0, 0, 0, 0};
    float hdr[4] = {0, 1, 1, 0};  // on, paper white / 80, peak
};

struct BuiltinCase {
    uint32_t width = 8, height = 8;  // the target
    uint32_t source_width = 1, source_height = 1;
    std::vector<uint32_t> texels{0};  // 0xAARRGGBB
    bool linear = true;
    float clc[4] = {0, 0, 0, 0};  // register b2
    Post post;
};

struct BuiltinPlan {
    std::string name;
    BuiltinCase c;
    std::string text;  // the pixel shader's
};

// --- the reference ------------------------------------------------------------

struct Source {
    const BuiltinCase& c;
    std::array<double, 4> texel(int x, int y) const {
        x = std::clamp(x, 0, static_cast<int>(c.source_width) - 1);
        y = std::clamp(y, 0, static_cast<int>(c.source_height) - 1);
        const uint32_t v = c.texels[static_cast<size_t>(y) * c.source_width + static_cast<size_t>(x)];
        return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0, (v >> 24) / 255.0};
    }
    // The sample at uv, clamped at the edges.
    std::array<double, 4> at(double u, double v) const {
        const double x = u * c.source_width, y = v * c.source_height;
        if (!c.linear) return texel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
        const double x0 = std::floor(x - 0.5), y0 = std::floor(y - 0.5), fx = x - 0.5 - x0, fy = y - 0.5 - y0;
        const int i = static_cast<int>(x0), j = static_cast<int>(y0);
        const auto a = texel(i, j), b = texel(i + 1, j), cc = texel(i, j + 1), d = texel(i + 1, j + 1);
        std::array<double, 4> out;
        for (int k = 0; k < 4; k++)
            out[k] = (a[k] * (1 - fx) + b[k] * fx) * (1 - fy) + (cc[k] * (1 - fx) + d[k] * fx) * fy;
        return out;
    }
    Rgb rgb(double u, double v) const {
        const auto s = at(u, v);
        return {s[0], s[1], s[2]};
    }
};

double sat(double x) { return std::clamp(x, 0.0, 1.0); }
double luma(const Rgb& c) { return c[0] * 0.299 + c[1] * 0.587 + c[2] * 0.114; }

// Brightness as a gamma and saturation around the luma; then the look
// (exponent, contrast around a pivot, a soft shoulder above 0.9, saturation
// favouring dull colours, shade and light tints) blended in by its amount;
// then, on an HDR screen, linear light with highlights pushed to the peak.
Rgb grade(Rgb c, const Post& p) {
    for (double& x : c) x = std::pow(sat(x), 1.0 / p.post[0]);
    const double l = luma(c);
    for (double& x : c) x = sat(l + (x - l) * p.post[2]);
    if (p.look2[1] > 0) {
        Rgb in = c, x;
        for (int k = 0; k < 3; k++) {
            in[k] = sat(c[k]);
            x[k] = std::max(p.look[1] + (std::pow(in[k], p.look2[0]) - p.look[1]) * p.look[0], 0.0);
            if (x[k] >= 0.9) x[k] = 0.9 + 0.1 * (1.0 - 2.0 / (std::exp(std::min((x[k] - 0.9) / 0.05, 60.0)) + 1.0));
        }
        const double ll = x[0] * 0.2126 + x[1] * 0.7152 + x[2] * 0.0722;
        const double mx = std::max({x[0], x[1], x[2]}), mn = std::min({x[0], x[1], x[2]});
        const double s = p.look[2] * (1.0 + p.look[3] * (1.0 - (mx - mn) / (mx + 0.0001)));
        const double ws = (1.0 - ll) * std::min(6.0 * ll, 1.0);
        for (int k = 0; k < 3; k++) {
            const double v = ll + (x[k] - ll) * s + ws * p.shade[k] + ll * p.light[k];
            c[k] = in[k] + (sat(v) - in[k]) * p.look2[1];
        }
    }
    if (p.hdr[0] > 0) {
        Rgb lin;
        for (int k = 0; k < 3; k++) lin[k] = std::pow(sat(c[k]), 2.2);
        const double m = std::max({lin[0], lin[1], lin[2]});
        const double s = sat((m - 0.6) / 0.4);
        for (int k = 0; k < 3; k++) c[k] = lin[k] * (1.0 + (p.hdr[2] - 1.0) * s * s * s) * p.hdr[1];
    }
    return c;
}

// Sharpening against four neighbours, kept inside their range.
Rgb sharpen(const Rgb& c, const Rgb& n, const Rgb& s, const Rgb& w, const Rgb& e, double amount) {
    Rgb out;
    for (int k = 0; k < 3; k++) {
        const double mn = std::min({c[k], n[k], s[k], w[k], e[k]}), mx = std::max({c[k], n[k], s[k], w[k], e[k]});
        const double amp = sat(std::min(mn, 1.0 - mx) / std::max(mx, 0.0001));
        const double g = std::sqrt(amp) * amount * 0.25;
        out[k] = std::clamp(c[k] + g * (4 * c[k] - n[k] - s[k] - w[k] - e[k]), mn, mx);
    }
    return out;
}

// A shrunk picture: the average of up to 8 x 8 samples spread over the
// footprint, sharpened against the same one footprint away.
Rgb shrunk(const Source& src, double u, double v, double fx, double fy, const BuiltinCase& c) {
    const double tx = c.clc[2], ty = c.clc[3];
    auto fetch = [&](double su, double sv) {
        const int nx = std::clamp(static_cast<int>(std::ceil(fx / 2)), 1, 8);
        const int ny = std::clamp(static_cast<int>(std::ceil(fy / 2)), 1, 8);
        Rgb acc{0, 0, 0};
        for (int y = 0; y < ny; y++)
            for (int x = 0; x < nx; x++) {
                const Rgb s = src.rgb(su + ((x + 0.5) / nx - 0.5) * fx * tx, sv + ((y + 0.5) / ny - 0.5) * fy * ty);
                for (int k = 0; k < 3; k++) acc[k] += s[k] / (nx * ny);
            }
        return acc;
    };
    Rgb col = fetch(u, v);
    if (c.post.post[1] > 0) {
        const double dx = fx * tx, dy = fy * ty;
        col = sharpen(col, fetch(u, v - dy), fetch(u, v + dy), fetch(u - dx, v), fetch(u + dx, v), c.post.post[1]);
    }
    return col;
}

enum class Kind { clear, blit, present, fxaa };

// The reference picture, row 0 at the top; NaN where it cannot say.
void reference(const BuiltinCase& c, Kind kind, std::vector<float>* out) {
    out->assign(static_cast<size_t>(c.width) * c.height * 4, 0.0f);
    const Source src{c};
    // The footprint in source texels per target pixel (the full-screen
    // triangle spans one viewport: uv moves by scale / size per pixel).
    const double fx = c.clc[0] / c.width / c.clc[2], fy = c.clc[1] / c.height / c.clc[3];
    for (uint32_t y = 0; y < c.height; y++)
        for (uint32_t x = 0; x < c.width; x++) {
            float* o = &(*out)[(static_cast<size_t>(y) * c.width + x) * 4];
            const double px = (x + 0.5) / c.width, py = (y + 0.5) / c.height;
            if (kind == Kind::clear) {
                std::memcpy(o, c.clc, 16);
                continue;
            }
            if (kind == Kind::blit) {
                const auto s = src.at(c.clc[2] + px * c.clc[0], c.clc[3] + py * c.clc[1]);
                for (int k = 0; k < 4; k++) o[k] = static_cast<float>(s[k]);
                continue;
            }
            const double u = px * c.clc[0], v = py * c.clc[1], tx = c.clc[2], ty = c.clc[3];
            Rgb r;
            if (std::max(fx, fy) > 1.5) {
                r = shrunk(src, u, v, fx, fy, c);
            } else if (kind == Kind::present) {
                r = src.rgb(u, v);
                if (c.post.post[1] > 0)
                    r = sharpen(r, src.rgb(u, v - ty), src.rgb(u, v + ty), src.rgb(u - tx, v), src.rgb(u + tx, v),
                                c.post.post[1]);
            } else {
                const Rgb m = src.rgb(u, v), nw = src.rgb(u - tx, v - ty), ne = src.rgb(u + tx, v - ty),
                          sw = src.rgb(u - tx, v + ty), se = src.rgb(u + tx, v + ty);
                const double lm = luma(m), lnw = luma(nw), lne = luma(ne), lsw = luma(sw), lse = luma(se);
                const double lmin = std::min({lm, lnw, lne, lsw, lse}), lmax = std::max({lm, lnw, lne, lsw, lse});
                double dx = -((lnw + lne) - (lsw + lse)), dy = (lnw + lsw) - (lne + lse);
                const double reduce = std::max((lnw + lne + lsw + lse) * (0.25 / 8.0), 1.0 / 128.0);
                const double scale = 1.0 / (std::min(std::fabs(dx), std::fabs(dy)) + reduce);
                dx = std::clamp(dx * scale, -8.0, 8.0) * tx;
                dy = std::clamp(dy * scale, -8.0, 8.0) * ty;
                const Rgb a1 = src.rgb(u + dx * (1.0 / 3 - 0.5), v + dy * (1.0 / 3 - 0.5)),
                          a2 = src.rgb(u + dx * (2.0 / 3 - 0.5), v + dy * (2.0 / 3 - 0.5)),
                          b1 = src.rgb(u - 0.5 * dx, v - 0.5 * dy), b2 = src.rgb(u + 0.5 * dx, v + 0.5 * dy);
                Rgb a, b;
                for (int k = 0; k < 3; k++) {
                    a[k] = 0.5 * (a1[k] + a2[k]);
                    b[k] = 0.5 * a[k] + 0.25 * (b1[k] + b2[k]);
                }
                const double lb = luma(b);
                if (std::fabs(lb - lmin) < kChoiceMargin || std::fabs(lb - lmax) < kChoiceMargin) {
                    for (int k = 0; k < 4; k++) o[k] = std::numeric_limits<float>::quiet_NaN();
                    continue;
                }
                r = (lb < lmin || lb > lmax) ? a : b;
                if (c.post.post[1] > 0)
                    for (int k = 0; k < 3; k++) {
                        const double lo = std::min({m[k], nw[k], ne[k], sw[k], se[k]});
                        const double hi = std::max({m[k], nw[k], ne[k], sw[k], se[k]});
                        r[k] = std::clamp(r[k] + c.post.post[1] * 0.3 * (r[k] - (nw[k] + ne[k] + sw[k] + se[k]) / 4),
                                          lo, hi);
                    }
            }
            const Rgb g = grade(r, c.post);
            for (int k = 0; k < 3; k++) o[k] = static_cast<float>(g[k]);
            o[3] = 1.0f;
        }
}

// --- driver -------------------------------------------------------------------

// The picture of vertex shader `vs` and pixel shader `ps` (entries given),
// row 0 at the top as the guest sees it.
bool draw(plat_vk_offscreen* dev, const BuiltinCase& c, const char* vs_entry, const char* ps_entry,
          const std::vector<uint32_t>& vs, const std::vector<uint32_t>& ps, std::vector<float>* out,
          std::string* error) {
    plat_vk_points d;
    d.vertex_code = vs;
    d.fragment_code = ps;
    d.vertex_entry = vs_entry;
    d.fragment_entry = ps_entry;
    d.triangles = true;
    d.vertex_count = 3;
    std::vector<uint8_t> clc(16), post(sizeof(Post));
    std::memcpy(clc.data(), c.clc, 16);
    std::memcpy(post.data(), &c.post, sizeof(Post));
    d.uniforms.push_back({2, clc});
    d.uniforms.push_back({3, post});
    const plat_vk_address clamp = PLAT_VK_CLAMP;
    d.textures.push_back({10, 20, c.source_width, c.source_height, c.texels, c.linear, clamp, clamp});
    d.width = c.width;
    d.height = c.height;
    std::vector<float> target;
    if (!dev->draw_points(d, &target, error)) return false;
    // The full-screen triangle puts the guest's top row at the bottom of a Vulkan target.
    out->resize(target.size());
    const size_t row = static_cast<size_t>(c.width) * 4;
    for (uint32_t y = 0; y < c.height; y++)
        std::memcpy(&(*out)[y * row], &target[(c.height - 1 - y) * row], row * 4);
    return true;
}

struct Family {
    Kind kind;
    const char* vs_entry;
    const char* ps_entry;
    float tolerance;
};

std::vector<std::string> builtin_compare(const std::vector<BuiltinPlan>& plans, const Family& f,
                                         const std::string& vertex_text) {
    auto judge = [&f](const BuiltinPlan& p, const std::vector<float>& gpu,
                      const std::vector<float>& cpu) -> std::string {
        std::ostringstream diff;
        int shown = 0;
        // On an HDR screen the filters' differences grow with the brightness.
        const float gain = p.c.post.hdr[0] > 0 ? kHdrGain : 0.0f;
        for (size_t n = 0; n < gpu.size() / 4; n++) {
            bool same = true;
            for (int q = 0; q < 4; q++)
                same = same && !(std::fabs(gpu[4 * n + q] - cpu[4 * n + q]) >
                                 f.tolerance * (1.0f + gain * std::fabs(cpu[4 * n + q])));
            if (same || shown++ >= 6) continue;
            diff << "  pixel (" << n % p.c.width << ", " << n / p.c.width << "): shader " << four(&gpu[4 * n])
                 << " reference " << four(&cpu[4 * n]) << "\n";
        }
        if (!shown) return "";
        std::ostringstream s;
        s << "target " << p.c.width << "x" << p.c.height << ", source " << p.c.source_width << "x"
          << p.c.source_height << (p.c.linear ? " bilinear" : " point") << ", constants " << four(p.c.clc)
          << ", post " << four(p.c.post.post) << "\nresults:\n"
          << diff.str();
        return s.str();
    };
    return compare_plans(
        plans, {"vertex", "vert", f.vs_entry, vertex_text}, "frag", f.ps_entry,
        [&f](const BuiltinPlan& p, std::vector<float>* out) { reference(p.c, f.kind, out); },
        [&f](plat_vk_offscreen* dev, const BuiltinPlan& p, const std::vector<uint32_t>& vs,
             const std::vector<uint32_t>& ps, std::vector<float>* out,
             std::string* e) { return draw(dev, p.c, f.vs_entry, f.ps_entry, vs, ps, out, e); },
        judge);
}

// --- cases --------------------------------------------------------------------

constexpr Family kClear{Kind::clear, "vs_quad", "ps_clear", 0.0f};
constexpr Family kBlit{Kind::blit, "vs_blit", "ps_copy", kFilteredTolerance};
constexpr Family kPresent{Kind::present, "vs_present", "ps_present", kFilteredTolerance};
constexpr Family kFxaa{Kind::fxaa, "vs_present", "ps_fxaa", kFilteredTolerance};

// A source of random texels with smooth and sharp regions: edges for FXAA
// and sharpening to find, gradients for the filters.
BuiltinCase with_source(std::mt19937& rng, uint32_t w, uint32_t h) {
    BuiltinCase c;
    c.source_width = w;
    c.source_height = h;
    c.texels.resize(static_cast<size_t>(w) * h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            uint32_t v = static_cast<uint32_t>(rng());
            if ((x / 4 + y / 3) % 2) v = 0xFF000000u | (x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x40u;
            c.texels[static_cast<size_t>(y) * w + x] = v;
        }
    return c;
}

std::vector<BuiltinPlan> clear_plans() {
    std::vector<BuiltinPlan> plans;
    const std::string text = hlsl_text_of("ps_clear");
    for (const auto& colour : {std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}, std::array<float, 4>{-2.0f, 0.0f, 3.5f, 0.125f}}) {
        BuiltinCase c;
        c.width = 5;
        c.height = 3;
        std::memcpy(c.clc, colour.data(), 16);
        plans.push_back({"clear to " + four(c.clc), c, text});
    }
    return plans;
}

// Copies of a sub-rectangle texel for texel (point and bilinear) and scaled.
std::vector<BuiltinPlan> blit_plans() {
    std::mt19937 rng(77);
    std::vector<BuiltinPlan> plans;
    const std::string text = hlsl_text_of("ps_copy");
    struct Row {
        const char* name;
        uint32_t w, h;
        bool linear;
    };
    for (const Row& r : {Row{"same size, point", 8, 6, false}, Row{"same size, bilinear", 8, 6, true},
                         Row{"enlarged, bilinear", 13, 11, true}, Row{"reduced, point", 5, 3, false}}) {
        BuiltinCase c = with_source(rng, 16, 12);
        c.width = r.w;
        c.height = r.h;
        c.linear = r.linear;
        // An 8 x 6 rectangle from texel (4, 3).
        c.clc[0] = 8.0f / 16;
        c.clc[1] = 6.0f / 12;
        c.clc[2] = 4.0f / 16;
        c.clc[3] = 3.0f / 12;
        plans.push_back({std::string("blit ") + r.name, c, text});
    }
    return plans;
}

// The picture at its own size, shrunk by 2 and by 5, neutral and graded,
// with and without sharpening, with the look and on an HDR screen.
std::vector<BuiltinPlan> picture_plans(const char* entry) {
    std::mt19937 rng(4242);
    std::vector<BuiltinPlan> plans;
    const std::string text = hlsl_text_of(entry);
    struct Size {
        const char* name;
        uint32_t divisor;
    };
    for (const Size& size : {Size{"own size", 1}, Size{"shrunk by 2", 2}, Size{"shrunk by 5", 5}})
        for (int look = 0; look < 5; look++) {
            BuiltinCase c = with_source(rng, 40, 30);
            c.width = 40 / size.divisor;
            c.height = 30 / size.divisor;
            c.clc[0] = c.clc[1] = 1.0f;
            c.clc[2] = 1.0f / 40;
            c.clc[3] = 1.0f / 30;
            Post& p = c.post;
            std::string name = std::string(entry) + ", " + size.name;
            switch (look) {
            case 0: name += ", neutral"; break;
            case 1:
                name += ", brightness and saturation";
                p.post[0] = 1.15f;
                p.post[2] = 1.3f;
                break;
            case 2:
                name += ", sharpened";
                p.post[1] = 0.6f;
                break;
            case 3:
                name += ", look";
                p.look[0] = 1.2f;
                p.look[1] = 0.4f;
                p.look[2] = 1.1f;
                p.look[3] = 0.3f;
                p.look2[0] = 1.1f;
                p.look2[1] = 0.7f;
                p.shade[0] = 0.02f;
                p.shade[2] = 0.05f;
                p.light[1] = 0.03f;
                break;
            default:
                name += ", HDR";
                p.hdr[0] = 1.0f;
                p.hdr[1] = 2.5f;
                p.hdr[2] = 3.0f;
                break;
            }
            plans.push_back({name, c, text});
        }
    return plans;
}

class ShaderDiffBuiltin : public ShaderDiff {
protected:
    void expect_agreement(const std::vector<BuiltinPlan>& plans, const Family& f) {
        const std::vector<std::string> reports = builtin_compare(plans, f, hlsl_text_of(f.vs_entry));
        for (size_t i = 0; i < plans.size(); i++)
            if (!reports[i].empty()) mismatch(plans[i].name, reports[i]);
    }
    // Plants `wrong` for `right` in the named plan's pixel text, or in the
    // vertex text when `vertex`; the comparison must catch it.
    void expect_caught(std::vector<BuiltinPlan> all, const Family& f, const std::string& name, const char* right,
                       const char* wrong, bool vertex = false) {
        std::vector<BuiltinPlan> plans;
        for (BuiltinPlan& p : all)
            if (p.name == name) plans.push_back(std::move(p));
        ASSERT_EQ(plans.size(), 1u) << name;
        std::string vertex_text = hlsl_text_of(f.vs_entry);
        std::string& text = vertex ? vertex_text : plans[0].text;
        ASSERT_NE(text.find(right), std::string::npos) << right;
        text = hwvp_subst(text, right, wrong);
        EXPECT_FALSE(builtin_compare(plans, f, vertex_text)[0].empty()) << name << ": " << wrong;
    }
};

TEST_F(ShaderDiffBuiltin, ClearsFillTheTargetWithTheirColour) { expect_agreement(clear_plans(), kClear); }

TEST_F(ShaderDiffBuiltin, BlitsCopyTheirRectangle) { expect_agreement(blit_plans(), kBlit); }

TEST_F(ShaderDiffBuiltin, PresentationGradesSharpensAndShrinks) {
    expect_agreement(picture_plans("ps_present"), kPresent);
}

TEST_F(ShaderDiffBuiltin, FxaaSmoothsEdgesAndShrinks) { expect_agreement(picture_plans("ps_fxaa"), kFxaa); }

// A clear with its channels swapped, a blit from the source's corner instead
// of its rectangle, grading with the luma weights of red and green swapped,
// and FXAA never taking its wider blend would be caught.
TEST_F(ShaderDiffBuiltin, AWrongBuiltinTextIsCaught) {
    expect_caught(clear_plans(), kClear, "clear to (0.25, 0.5, 0.75, 1)", "return clear_color;",
                  "return clear_color.bgra;");
    expect_caught(blit_plans(), kBlit, "blit same size, point", "o.uv = clear_color.zw + p * clear_color.xy;",
                  "o.uv = p * clear_color.xy;", true);
    expect_caught(picture_plans("ps_present"), kPresent, "ps_present, own size, brightness and saturation",
                  "float l = dot(c, float3(0.299, 0.587, 0.114));", "float l = dot(c, float3(0.587, 0.299, 0.114));");
    expect_caught(picture_plans("ps_fxaa"), kFxaa, "ps_fxaa, own size, neutral", "(lb < lmin || lb > lmax) ? a : b",
                  "b");
}

}  // namespace
#endif
