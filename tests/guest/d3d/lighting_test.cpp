// Fixed-function lighting and transforms: the colour-material word, the
// light colours, the ambient and emissive terms (floats computed here from
// the planted material and lights) and the matrices of the transform flush.
#include <cmath>
#include <cstring>

#include "library_fixture.h"
#include "runtime/abi_table.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;

uint32_t slot(uint32_t n) { return 0x00124390 + 4 * n; }
using Commands = std::vector<PbCommand>;
uint32_t bits(float f) { return vavodo_bits(f); }
float as_float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

class Lighting : public LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        shader_ = contiguous(64);
        set_field(0x380, shader_);
        light_ = contiguous(0x100);
        out_ = contiguous(0x400);
        // Material: front values k/8 + 0.1, back k/16 + 0.2; light k/4 + 0.3.
        for (uint32_t k = 0; k < 17; k++) {
            wrf(kDevice + 0xAB0 + 4 * k, static_cast<float>(k) / 8 + 0.1f);
            wrf(kDevice + 0xAF4 + 4 * k, static_cast<float>(k) / 16 + 0.2f);
        }
        for (uint32_t k = 0; k < 0x24; k++) wrf(light_ + 4 * k, static_cast<float>(k) / 4 + 0.3f);
        ImagePlanter().f32(0x00170A60, 1.0f / 255.0f);
    }
    static float front(uint32_t offset) { return rdf(kDevice + 0xAB0 + offset); }
    static float back(uint32_t offset) { return rdf(kDevice + 0xAF4 + offset); }
    float light(uint32_t offset) const { return rdf(light_ + offset); }
    uint32_t shader_ = 0, light_ = 0, out_ = 0;
};

TEST_F(Lighting, ColourMaterialWord) {
    const struct {
        const char* name;
        uint32_t state105, flags, eax, ecx;
    } cases[] = {
        {"colour from vertex off", 0, 0x3C00, 0, 0},
        {"all vertex colours present", 1, 0x3C00, 0x9A1E, 0x3C00},
        {"no diffuse", 1, 0x3800, 0x9A1E & ~0x55u, 0x3800},
        {"no specular", 1, 0x3400, 0x9A1E & ~0xAAu, 0x3400},
        {"no back colours", 1, 0x0C00, 0x1E, 0x0C00},
    };
    // 106..113 = 2, 1, 2, 2, 0, 1, 3, 2 (3 is no source the game sets; kept as is).
    const uint32_t sources[8] = {2, 1, 2, 2, 0, 1, 3, 2};
    for (uint32_t k = 0; k < 8; k++) wr32(slot(106 + k), sources[k]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(105), c.state105);
        wr32(shader_ + 4, c.flags);
        const GuestCallResult r = GuestCall(0x0011EED0).result(Result::Regs).run();
        EXPECT_EQ(r.eax, c.eax);
        EXPECT_EQ(r.ecx, c.ecx);
    }
}

TEST_F(Lighting, LightColours) {
    const struct {
        const char* name;
        uint32_t cm, two_sided, n;
    } cases[] = {
        {"material products", 0, 0, 0},
        {"all from the vertex", 0xFC, 0, 2},
        {"diffuse from the vertex, two-sided", 0x3030, 1, 7},
        {"back specular only", 0xC000, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(141), c.two_sided);
        const uint32_t eax = GuestCall(0x0011F9D0).args({out_, light_, c.n, c.cm}).pops(16).result(Result::Eax).run().eax;
        Commands expected;
        const auto side = [&](uint32_t method, uint32_t cm, bool is_back) {
            const uint32_t offsets[3][2] = {{0x24, 0x10}, {0x04, 0x00}, {0x14, 0x20}};  // light, material
            const uint32_t masks[3] = {0xC, 0x30, 0xC0};
            uint32_t k = 0;
            for (int t = 0; t < 3; t++)
                for (uint32_t j = 0; j < 12; j += 4, k++) {
                    const float l = light(offsets[t][0] + j);
                    const float m = is_back ? back(offsets[t][1] + j) : front(offsets[t][1] + j);
                    expected.push_back({method + 4 * k, bits((cm & masks[t]) ? l : m * l)});
                }
        };
        side(0x1000 + 0x80 * c.n, c.cm, false);
        if (c.two_sided) side(0xC00 + 0x40 * c.n, c.cm >> 8, true);
        EXPECT_EQ(decode_pushbuffer(out_, eax), expected);
    }
}

TEST_F(Lighting, AmbientAndEmissive) {
    wr32(slot(115), 0x00406080);
    wr32(slot(114), 0x00FF0010);
    const struct {
        const char* name;
        uint32_t cm, two_sided;
    } cases[] = {
        {"from the material", 0, 0},
        {"ambient from the vertex", 0x4, 0},
        {"emissive from the vertex", 0x1, 0},
        {"two-sided, back ambient from the vertex", 0x0800, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(141), c.two_sided);
        const uint32_t eax = GuestCall(0x0011FAD0).args({out_, c.cm}).pops(8).result(Result::Eax).run().eax;
        Commands expected;
        const auto side = [&](uint32_t ambient, uint32_t cm, bool is_back, const uint32_t methods[3]) {
            const double scale = 1.0f / 255.0f;
            const double rgb[3] = {((ambient >> 16) & 0xFF) * scale, ((ambient >> 8) & 0xFF) * scale, (ambient & 0xFF) * scale};
            for (uint32_t k = 0; k < 3; k++) {
                const double a = is_back ? back(0x10 + 4 * k) : front(0x10 + 4 * k);
                const double e = is_back ? back(0x30 + 4 * k) : front(0x30 + 4 * k);
                const float x = (cm & 0xC) ? static_cast<float>(e)
                                : (cm & 0x3) ? static_cast<float>(rgb[k] * a)
                                             : static_cast<float>(rgb[k] * a + e);
                expected.push_back({methods[0] + 4 * k, bits(x)});
            }
            for (uint32_t k = 0; k < 3; k++) {
                const float y = (cm & 0xC) ? static_cast<float>(rgb[k]) : (cm & 0x3) ? 1.0f : 0.0f;
                expected.push_back({methods[1] + 4 * k, bits(y)});
            }
            expected.push_back({methods[2], bits(is_back ? back(12) : front(12))});
        };
        static const uint32_t kFront[3] = {0xA10, 0x3A8, 0x3B4}, kBack[3] = {0x17A0, 0x17B0, 0x17AC};
        side(0x00406080, c.cm, false, kFront);
        if (c.two_sided) side(0x00FF0010, c.cm >> 8, true, kBack);
        EXPECT_EQ(decode_pushbuffer(out_, eax), expected);
    }
}

// The coefficient routine faked (out1 = p + 0.25, out2 = 3 s): each side's
// six floats from the fit of its power and of the power times the planted
// half, the third of each triple the planted one plus out1 minus out2.
TEST_F(Lighting, SpecularPowerTerms) {
    ImagePlanter().f32(0x0018AC34, 0.375f).f32(0x0018AC38, 1.25f);
    FakeFn fit(0x0011B340, 16);
    fit.body([](const FakeCall& call) {
        wrf(call.arg(2), as_float(call.arg(0)) + 0.25f);
        wrf(call.arg(3), 3.0f * as_float(call.arg(1)));
    });
    const float front_power = front(0x40), back_power = back(0x40);
    for (uint32_t two_sided : {0u, 1u}) {
        SCOPED_TRACE(two_sided);
        fit.calls.clear();
        wr32(slot(141), two_sided);
        const uint32_t eax = GuestCall(0x0011FC70).args({out_}).pops(4).result(Result::Eax).run().eax;
        Commands expected;
        std::vector<uint32_t> powers;
        const auto side = [&](uint32_t method, float power) {
            for (float p : {power, static_cast<float>(static_cast<double>(power) * 0.375f)}) {
                powers.push_back(bits(p));
                const float first = p + 0.25f, second = 3.0f * p;
                for (float x : {first, second, static_cast<float>(1.25 + first - second)})
                    expected.push_back({method + 4 * static_cast<uint32_t>(expected.size() % 6), bits(x)});
            }
        };
        side(0x9E0, front_power);
        if (two_sided) side(0x1E28, back_power);
        EXPECT_EQ(decode_pushbuffer(out_, eax), expected);
        EXPECT_EQ(eax, out_ + 28 * (1 + two_sided));
        ASSERT_EQ(fit.calls.size(), powers.size());
        for (size_t k = 0; k < powers.size(); k++) {
            EXPECT_EQ(fit.calls[k].arg(0), powers[k]) << "p of call " << k;
            EXPECT_EQ(fit.calls[k].arg(1), powers[k]) << "s of call " << k;
            EXPECT_NE(fit.calls[k].arg(2), fit.calls[k].arg(3));
        }
    }
}

// The matrix routines faked: products and inverses write marker words
// naming their call, the transposing writer writes its header and marks.
class TransformFlush : public Lighting {
protected:
    void SetUp() override {
        Lighting::SetUp();
        product_ = std::make_unique<FakeFn>(0x0011B240, 12);
        product_->body([this](const FakeCall& call) {
            for (uint32_t k = 0; k < 16; k++) wr32(call.arg(0) + 4 * k, 0x10000 * product_->calls.size() + k);
        });
        inverse_ = std::make_unique<FakeFn>(0x0011B4E0, 12);
        inverse_->body([this](const FakeCall& call) {
            for (uint32_t k = 0; k < 16; k++) wr32(call.arg(0) + 4 * k, 0x1000000 * inverse_->calls.size() + k);
            g_eax = 0;
        });
        writer_ = std::make_unique<FakeFn>(0x0011A440, 12);
        writer_->body([](const FakeCall& call) {
            wr32(call.arg(0), call.arg(1));
            for (uint32_t k = 0; k < 16; k++) wr32(call.arg(0) + 4 + 4 * k, rd32(call.arg(2) + 4 * k));
            g_eax = call.arg(0);
        });
    }
    void TearDown() override {
        product_.reset();
        inverse_.reset();
        writer_.reset();
        Lighting::TearDown();
    }
    std::unique_ptr<FakeFn> product_, inverse_, writer_;
};

TEST_F(TransformFlush, NothingForProgramsModeOneOrBit31) {
    const struct {
        const char* name;
        uint32_t dirty;
        uint8_t shader_flags;
        uint32_t mode;
    } cases[] = {{"bit 31", 0x80000200, 0, 0}, {"vertex program", 0x200, 0x10, 0}, {"screen space", 0x200, 0x02, 0},
                 {"constant mode 1", 0x200, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr8(shader_ + 4, c.shader_flags);
        set_field(0x20D8, c.mode);
        const uint32_t at = put();
        GuestCall(0x001200F0).args({kDevice, c.dirty}).pops(8).run();
        EXPECT_EQ(put(), at);
    }
}

TEST_F(TransformFlush, MatricesPerCase) {
    const struct {
        const char* name;
        uint32_t lighting, tex_gen, blending, state142;
        std::vector<uint32_t> headers;
    } cases[] = {
        {"unlit", 0, 0, 0, 0, {0x00400480, 0x00400680}},
        {"lit", 1, 0, 0, 0, {0x00400480, 0x00300580, 0x00400680}},
        {"texture generation, normals kept", 0, 0x2, 0, 1, {0x00400480, 0x00300580, 0x00400680}},
        {"vertex blending, unlit", 0, 0, 1, 0, {0x00400480, 0x00400680, 0x004004C0, 0x00400500, 0x00400540}},
        {"vertex blending, lit",
         1,
         0,
         1,
         0,
         {0x00400480, 0x00300580, 0x00400680, 0x004004C0, 0x003005C0, 0x00400500, 0x00300600, 0x00400540, 0x00300640}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(102), c.lighting);
        set_field(0x514, c.tex_gen);
        wr32(slot(137), c.blending);
        wr32(slot(142), c.state142);
        product_->calls.clear();
        inverse_->calls.clear();
        const uint32_t at = put();
        GuestCall(0x001200F0).args({kDevice, 0x200}).pops(8).run();
        std::vector<uint32_t> headers;
        for (uint32_t p = at; p < put(); p += 4 + 4 * (rd32(p) >> 18)) headers.push_back(rd32(p));
        EXPECT_EQ(headers, c.headers);
        // Model-view 0 = world 0 x view; the composite follows it unless blending.
        ASSERT_FALSE(product_->calls.empty());
        EXPECT_EQ(product_->calls[0].arg(1), kDevice + 0x990);
        EXPECT_EQ(product_->calls[0].arg(2), kDevice + 0x810);
        if (c.blending) {
            ASSERT_EQ(product_->calls.size(), 4u);
            for (uint32_t i = 1; i <= 3; i++) EXPECT_EQ(product_->calls[i].arg(1), kDevice + 0x990 + 0x40 * i);
            EXPECT_EQ(rd32(at + 4 + 68 + (c.lighting ? 52 : 0) + 4 * 5), rd32(kDevice + 0x530 + 4 * 5))
                << "the composite is the device matrix alone";
        } else {
            ASSERT_EQ(product_->calls.size(), 2u);
            EXPECT_EQ(product_->calls[1].arg(1), product_->calls[0].arg(0)) << "model-view x the viewport projection";
            EXPECT_EQ(product_->calls[1].arg(2), kDevice + 0x530);
        }
        for (const auto& call : inverse_->calls) {
            EXPECT_EQ(call.arg(2), c.state142 == 0 ? 1u : 0u) << "normalise when state 142 is 0";
        }
        // The inverse block carries the first twelve words of the inverse.
        if (c.lighting && !c.blending) { EXPECT_EQ(rd32(at + 68 + 4 + 4 * 11), 0x1000000u + 11); }
    }
}

}  // namespace
}  // namespace vavodo_test

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

// The lighting flush with its colour writers faked (one marker word each)
// and the real vector routines for the eye-space light data.
class LightingFlush : public Lighting {
protected:
    static constexpr uint32_t kPowerMarker = 0x1FD0, kAmbientMarker = 0x1FE0, kColourMarker = 0x1FF0;
    void SetUp() override {
        Lighting::SetUp();
        const auto marker = [](uint32_t method, uint32_t data) {
            return [method, data](const FakeCall& call) {
                wr32(call.arg(0), (1u << 18) | method);
                wr32(call.arg(0) + 4, data == 0xFFFFFFFF ? call.arg(2) : data);
                g_eax = call.arg(0) + 8;
            };
        };
        power_ = std::make_unique<FakeFn>(0x0011FC70, 4);
        power_->body(marker(kPowerMarker, 0));
        ambient_ = std::make_unique<FakeFn>(0x0011FAD0, 8);
        ambient_->body([](const FakeCall& call) {
            wr32(call.arg(0), (1u << 18) | kAmbientMarker);
            wr32(call.arg(0) + 4, call.arg(1));
            g_eax = call.arg(0) + 8;
        });
        colours_ = std::make_unique<FakeFn>(0x0011F9D0, 16);
        colours_->body(marker(kColourMarker, 0xFFFFFFFF));
        // View: a quarter turn about z, then a move by (5, 6, 7).
        const float view[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
        for (uint32_t k = 0; k < 16; k++) wrf(kDevice + 0x810 + 4 * k, view[k]);
        // The eye vector, odd.
        ImagePlanter().f32(0x0012409C, 0.125f).f32(0x001240A0, 0.25f).f32(0x001240A4, 1.5f);
        // The reciprocal square root's steps, g (1.5 - 0.5 l g^2) and then
        // 0.5 h (3 - l h^2) in the image, planted as g (1.625 - 0.4375 l g^2)
        // (the fixture's) and 0.625 h (3.375 - l h^2). Where the first guess
        // is exact (l a power of 4), h = 1.1875 / sqrt(l) and the root comes
        // out 0.625 x 1.1875 x (3.375 - 1.1875^2) = 1.458282470703125 / sqrt(l).
        ImagePlanter().f32(0x0018AC50, 3.375f).f32(0x0018AC34, 0.625f);
        wr32(slot(102), 1);
        wr32(slot(105), 0);
        wr8(shader_ + 4, 0);
        lights_ = contiguous(0x1000);
    }
    void TearDown() override {
        power_.reset();
        ambient_.reset();
        colours_.reset();
        Lighting::TearDown();
    }
    // Light k of a chain of `count` lights of `type`.
    uint32_t chain(uint32_t count, uint32_t type) {
        for (uint32_t k = 0; k < count; k++) {
            const uint32_t l = lights_ + 0x100 * k;
            for (uint32_t j = 0; j < 0x90; j += 4) wr32(l + j, 0);
            wr32(l, type);
            wrf(l + 0x4C, 100.0f + k);
            wr32(l + 0x8C, k + 1 < count ? l + 0x100 : 0);
        }
        set_field(0x398, count ? lights_ : 0);
        return lights_;
    }
    Commands flush() {
        const uint32_t at = put();
        GuestCall(0x0011FDB0).args({kDevice}).pops(4).run();
        return decode_pushbuffer(at, put());
    }
    std::unique_ptr<FakeFn> power_, ambient_, colours_;
    uint32_t lights_ = 0;
};

TEST_F(LightingFlush, UnlitCasesWriteFourMethods) {
    const struct {
        const char* name;
        uint32_t lighting, specular, flags, mode;
        uint8_t shader_flags;
        uint32_t specular_word;
    } cases[] = {
        {"lighting off", 0, 0, 0, 0, 0, 0},
        {"lighting off, specular on", 0, 1, 0, 0, 0, 1},
        {"specular combiner", 0, 0, 0x40, 0, 0, 1},
        {"vertex program", 1, 0, 0, 0, 0x10, 0},
        {"constant mode 0x11", 1, 0, 0, 0x11 & ~0x10u, 0, 0},
    };
    wr32(slot(141), 1);
    chain(2, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(102), c.lighting);
        wr32(slot(103), c.specular);
        set_field(kStateFlags, c.flags);
        set_field(0x20D8, c.mode);
        wr8(shader_ + 4, c.shader_flags);
        EXPECT_EQ(flush(), (Commands{{0x314, 0}, {0x3B8, c.specular_word}, {0x294, 0x20001}, {0x17C4, 1}}));
    }
    EXPECT_TRUE(colours_->calls.empty());
}

TEST_F(LightingFlush, LitHeadAndLightCount) {
    const struct {
        const char* name;
        uint32_t specular, local_viewer, lights, control;
        bool power;
        uint32_t mask;
    } cases[] = {
        {"no light", 0, 0, 0, 1, false, 0},
        {"specular, local viewer, no light", 1, 1, 0, 1, true, 0},
        {"specular, local viewer, a light", 1, 1, 1, 0x10001, true, 0x2},
        {"specular, no local viewer", 1, 0, 1, 1, true, 0x2},
        {"nine lights are cut after eight", 0, 0, 9, 1, false, 0xAAAA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(103), c.specular);
        wr32(slot(104), c.local_viewer);
        chain(c.lights, 1);
        colours_->calls.clear();
        Commands expected;
        if (c.power) expected.push_back({kPowerMarker, 0});
        expected.insert(expected.end(), {{0x294, c.control}, {0x314, 1}, {0x17C4, 0}, {0x3B8, 1}, {0x298, 0}, {kAmbientMarker, 0}});
        const uint32_t sent = c.lights < 8 ? c.lights : 8;
        for (uint32_t n = 0; n < sent; n++) {
            expected.push_back({kColourMarker, n});
            expected.push_back({0x1024 + 0x80 * n, vavodo_bits(100.0f + n)});
            const uint32_t p = 0x105C + 0x80 * n;
            const float eye[3] = {5, 6, 7};  // the origin moved by the view
            for (uint32_t k = 0; k < 3; k++) expected.push_back({p + 4 * k, vavodo_bits(eye[k])});
            for (uint32_t k = 3; k < 6; k++) expected.push_back({p + 4 * k, 0});
        }
        expected.push_back({0x3BC, c.mask});
        EXPECT_EQ(flush(), expected);
        EXPECT_EQ(colours_->calls.size(), sent);
    }
}

TEST_F(LightingFlush, LightsInEyeSpace) {
    const uint32_t l = chain(3, 3);
    wrf(l + 0x6C, 0.6f), wrf(l + 0x70, 0.8f), wrf(l + 0x74, 0.0f);
    const uint32_t point = l + 0x100, spot = l + 0x200;
    wr32(point, 1);
    wrf(point + 0x34, 1), wrf(point + 0x38, 2), wrf(point + 0x3C, 3);
    wrf(point + 0x54, 0.5f), wrf(point + 0x58, 0.25f), wrf(point + 0x5C, 0.125f);
    wr32(spot, 7);  // neither point nor directional: a spot light
    wrf(spot + 0x34, -1), wrf(spot + 0x38, 0), wrf(spot + 0x3C, 4);
    wrf(spot + 0x6C, 0), wrf(spot + 0x70, 0), wrf(spot + 0x74, 2);
    wrf(spot + 0x78, 0.9f), wrf(spot + 0x7C, 0.8f), wrf(spot + 0x80, 0.7f), wrf(spot + 0x84, 0.5f), wrf(spot + 0x88, 0.3f);
    const Commands sent = flush();
    const auto value = [&](uint32_t method) -> float {
        for (const auto& c : sent)
            if (c.method == method) {
                float f;
                memcpy(&f, &c.data, 4);
                return f;
            }
        ADD_FAILURE() << "no method " << std::hex << method;
        return 0;
    };
    // Directional: d = (0.6, 0.8, 0) turned = (-0.8, 0.6, 0), of length 1,
    // scaled by the planted root of its length; h = that + the eye vector
    // (0.125, 0.25, 1.5), scaled the same way. The root from its formula
    // (the bit guess is not exact for h): only the roundings between the
    // steps are allowed for.
    EXPECT_EQ(value(0x1024), 1e30f);
    const double dx = -0.8f, dy = 0.6f;
    const double k = reference_fast_rsqrt(static_cast<float>(dx * dx + dy * dy));
    const double d[3] = {dx * k, dy * k, 0}, h[3] = {d[0] + 0.125, d[1] + 0.25, 1.5};
    const double n = reference_fast_rsqrt(static_cast<float>(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]));
    const double expected_directional[6] = {h[0] * n, h[1] * n, h[2] * n, d[0], d[1], d[2]};
    EXPECT_NEAR(k, 1.458282470703125, 1e-6) << "an exact guess at length 1";
    for (uint32_t j = 0; j < 6; j++) EXPECT_NEAR(value(0x1028 + 4 * j), expected_directional[j], 2e-6) << j;
    // Point: (1, 2, 3, 1) x view = (-2 + 5, 1 + 6, 3 + 7).
    const float expected_point[6] = {3, 7, 10, 0.5f, 0.25f, 0.125f};
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(value(0x10DC + 4 * k), expected_point[k]) << k;
    // Spot: position (-1, 0, 4) -> (5, 5, 11); direction (0, 0, 2), of
    // length^2 4 (an exact first guess), -> 1.458282470703125 / 2 x (0, 0, 2)
    // x 0.5 = 0.7291412353515625 (47785 / 65536, exact in a float).
    const float expected_spot_position[3] = {5, 5, 11};
    for (uint32_t j = 0; j < 3; j++) EXPECT_EQ(value(0x115C + 4 * j), expected_spot_position[j]) << j;
    const float expected_spot[7] = {0.9f, 0.8f, 0.7f, 0, 0, 0.7291412353515625f, 0.3f};
    for (uint32_t j = 0; j < 7; j++) EXPECT_EQ(value(0x1140 + 4 * j), expected_spot[j]) << j;
    EXPECT_EQ(sent.back(), (PbCommand{0x3BC, 0x1 | (0x2 << 2) | (0x3 << 4)}));
}

// The light loop entered at its head (0x0011FEA0) and at its body
// (0x0011FEA9) with the frame and registers the whole routine has there
// after k lights: the words from light k on, the colour writer's calls, the
// stack and the caller's registers come out as the whole routine leaves
// them. Lights of every type: three, so the head also meets the end of the
// list, and nine, so the entries also meet the cut after the eighth.
TEST_F(LightingFlush, LoopEntriesContinueAsTheRoutine) {
    // Directional, point or spot (a type other than 1 and 3), and the two
    // bits each sets in the type mask.
    static const uint32_t kTypes[9] = {3, 1, 2, 1, 3, 7, 2, 1, 3};
    static const uint32_t kTypeBits[9] = {1, 2, 3, 2, 1, 3, 3, 2, 1};
    const uint32_t lights = chain(9, 1);
    for (uint32_t k = 0; k < 9; k++) {
        const uint32_t l = lights + 0x100 * k;
        wr32(l, kTypes[k]);
        const float v[] = {0.6f, 0.8f, 0.0f};
        for (uint32_t j = 0; j < 3; j++) {
            wrf(l + 0x34 + 4 * j, static_cast<float>(k + j));
            wrf(l + 0x54 + 4 * j, 0.5f * static_cast<float>(j + 1));
            wrf(l + 0x6C + 4 * j, v[j]);
            wrf(l + 0x78 + 4 * j, 0.25f * static_cast<float>(k + j));
        }
        wrf(l + 0x84, 0.5f + static_cast<float>(k));
        wrf(l + 0x88, 0.125f * static_cast<float>(k));
    }
    // Specular with a local viewer and colour from the vertex: a CM that is
    // not 0 and the power block ahead of the loop.
    wr32(slot(103), 1);
    wr32(slot(104), 1);
    wr32(slot(105), 1);
    for (uint32_t k = 0; k < 8; k++) wr32(slot(106 + k), k % 3);
    wr32(shader_ + 4, 0x3C00);
    const uint32_t cm = GuestCall(0x0011EED0).result(Result::Regs).run().eax;
    ASSERT_NE(cm, 0u);

    for (const uint32_t count : {3u, 9u}) {
        SCOPED_TRACE(testing::Message() << count << " lights");
        set_field(0x398, lights);
        for (uint32_t j = 0; j < count; j++) wr32(lights + 0x100 * j + 0x8C, j + 1 < count ? lights + 0x100 * (j + 1) : 0);
        colours_->calls.clear();
        const uint32_t start = put();
        GuestCall(0x0011FDB0).args({kDevice}).pops(4).run();
        const uint32_t end = put();
        std::vector<uint32_t> whole;
        for (uint32_t p = start; p < end; p += 4) whole.push_back(rd32(p));
        const std::vector<FakeCall> whole_calls = colours_->calls;
        const uint32_t sent = count < 8 ? count : 8;
        ASSERT_EQ(whole_calls.size(), sent);

        for (const uint32_t entry : {0x0011FEA0u, 0x0011FEA9u}) {
            // The head is also entered past the last light of a short list
            // (esi 0); the body only with a light.
            const uint32_t entries = entry == 0x0011FEA0 && count < 8 ? sent + 1 : sent;
            for (uint32_t k = 0; k < entries; k++) {
                SCOPED_TRACE(testing::Message() << std::hex << entry << std::dec << " after " << k << " lights");
                const uint32_t at = k < sent ? whole_calls[k].arg(0) : end - 8;
                for (uint32_t p = at; p < end + 64; p += 4) wr32(p, 0xDEADBEEF);
                // Put as the loop leaves it: stored by the space check of the
                // light before (before the first light, where the head left it).
                set_field(kPut, k == 0 ? start : whole_calls[k - 1].arg(0));
                uint32_t mask = 0;
                for (uint32_t j = 0; j < k; j++) mask |= kTypeBits[j] << (2 * j);
                colours_->calls.clear();

                const uint32_t esp_before = g_esp, ebp_before = g_ebp;
                vavodo_push32(kDevice);
                vavodo_push32(0x00012345);  // the routine's return address
                vavodo_push32(g_ebp);
                g_ebp = g_seh_ebp = g_esp;
                g_esp -= 0x30;
                const uint32_t locals = g_esp;
                wr32(locals + 0x20, cm);
                wr32(locals + 0x24, 0x00041024 + 0x80 * k);
                wr32(locals + 0x28, k);
                wr32(locals + 0x2C, mask);
                for (uint32_t saved : {0x0B0B0B0Bu, 0x05050505u, 0x0D0D0D0Du}) vavodo_push32(saved);
                const uint32_t esp_at_entry = g_esp;
                g_ebx = kDevice;
                g_esi = k < count ? lights + 0x100 * k : 0;
                g_edi = at;
                (entry == 0x0011FEA0 ? sub_0011FEA0 : sub_0011FEA9)();

                EXPECT_EQ(g_esp, esp_before) << "frame, return address and argument gone";
                EXPECT_EQ(g_esp - esp_at_entry, 4u + vavodo_abi_find(entry)->pops) << "the row's pops";
                EXPECT_EQ(g_ebp, ebp_before);
                EXPECT_EQ(g_ebx, 0x0B0B0B0Bu);
                EXPECT_EQ(g_esi, 0x05050505u);
                EXPECT_EQ(g_edi, 0x0D0D0D0Du);
                EXPECT_EQ(put(), end);
                std::vector<uint32_t> tail;
                for (uint32_t p = at; p < put(); p += 4) tail.push_back(rd32(p));
                EXPECT_EQ(tail, std::vector<uint32_t>(whole.begin() + (at - start) / 4, whole.end()));
                ASSERT_EQ(colours_->calls.size(), sent - k);
                for (uint32_t j = k; j < sent; j++)
                    for (uint32_t a = 0; a < 4; a++)
                        EXPECT_EQ(colours_->calls[j - k].arg(a), whole_calls[j].arg(a)) << j;
                g_esp = esp_before;
            }
        }
    }
}

}  // namespace
}  // namespace vavodo_test
