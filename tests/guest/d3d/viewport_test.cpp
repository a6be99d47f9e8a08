// The viewport routines: the vectors and the matrix from planted device
// fields (expected values computed here with the same rounding steps), the
// viewport and clip methods, the control word and the screen-space program.
#include "d3d_fixture.h"

namespace vavodo_test {
namespace {

using namespace d3d;

constexpr uint32_t kDirtyWord = 0x0012418C;
uint32_t slot(uint32_t n) { return 0x00124390 + 4 * n; }
using Commands = std::vector<PbCommand>;
uint32_t bits(float f) { return vavodo_bits(f); }

class Viewport : public D3DTest {
protected:
    void SetUp() override {
        D3DTest::SetUp();
        create_device();
        plant_library_tables();
        ImagePlanter().f32(0x00170620, -0.5f).f32(0x00170628, 4294967296.0f);
        // The viewport words are worked with the image's half and unit.
        ImagePlanter::natural().f32(0x0018AC34, 0.5f).f32(0x0018AC38, 1.0f);
        kick_ = std::make_unique<FakeFn>(0x0011A740, 0);
        shader_ = contiguous(32);
        set_field(0x380, shader_);
        scratch_ = contiguous(256);
        wrf(kDevice + 0x518, 1.5f);
        wrf(kDevice + 0x51C, 0.75f);
        wrf(kDevice + 0x510, 16777215.0f);
        set_field(0xA90, 10);
        set_field(0xA94, 20);
        set_field(0xA98, 640);
        set_field(0xA9C, 480);
        wrf(kDevice + 0xAA0, 0.25f);
        wrf(kDevice + 0xAA4, 0.75f);
        wrf(kDevice + 0xAA8, 0.5f);
        wrf(kDevice + 0xAAC, 0.25f);
        wrf(kDevice + 0x504, 0.125f);
        wrf(kDevice + 0x50C, 0.001f);
        wr32(slot(143), 1);
    }
    void TearDown() override {
        kick_.reset();
        D3DTest::TearDown();
    }
    static float fd(uint32_t offset) { return rdf(kDevice + offset); }
    static double u(uint32_t w) { return static_cast<double>(w); }
    void set_shader_flags(uint8_t flags) { wr8(shader_ + 4, flags); }

    // The formulas, step by step.
    struct Expected {
        double ox, oy;
        float hx, hy, zr, z0;
        double hx_exact;
    };
    static Expected expected() {
        Expected e{};
        e.ox = static_cast<double>(fd(0x518)) * u(field(0xA90)) + fd(0xAA8);
        e.oy = static_cast<double>(fd(0xAAC)) + static_cast<double>(fd(0x51C)) * u(field(0xA94));
        if ((field(kStateFlags) & 0x8000) && rd32(slot(152))) {
            e.ox -= 0.5;
            e.oy -= 0.5;
        }
        e.hx_exact = 0.5 * (static_cast<double>(fd(0x518)) * u(field(0xA98)));
        e.hx = static_cast<float>(e.hx_exact);
        e.hy = static_cast<float>(-0.5 * (static_cast<double>(fd(0x51C)) * u(field(0xA9C))));
        e.zr = static_cast<float>(static_cast<double>(fd(0x510)) * (static_cast<double>(fd(0xAA4)) - fd(0xAA0)));
        e.z0 = fd(0xAA0) * fd(0x510);
        return e;
    }

    std::unique_ptr<FakeFn> kick_;
    uint32_t shader_ = 0, scratch_ = 0;
};

TEST_F(Viewport, OffsetAndScaleVectors) {
    const struct {
        const char* name;
        uint32_t width, flags, multisample;
    } cases[] = {
        {"plain", 640, 0, 0},
        {"half-sample offset", 640, 0x8000, 1},
        {"multisampled target, antialias off", 640, 0x8000, 0},
        {"width 0x80000000 is unsigned", 0x80000000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_field(0xA98, c.width);
        set_field(kStateFlags, c.flags);
        wr32(slot(152), c.multisample);
        GuestCall(0x00114B80).args({scratch_, scratch_ + 16}).pops(8).run();
        const Expected e = expected();
        if (c.width == 0x80000000) { EXPECT_EQ(e.hx, static_cast<float>(0.5 * (1.5 * 2147483648.0))); }
        const float offset[4] = {static_cast<float>(e.ox + e.hx), static_cast<float>(e.oy - e.hy), e.z0, 0.0f};
        const float scale[4] = {e.hx, e.hy, e.zr, 0.0f};
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(rd32(scratch_ + 4 * k), bits(offset[k])) << k;
            EXPECT_EQ(rd32(scratch_ + 16 + 4 * k), bits(scale[k])) << k;
        }
    }
}

TEST_F(Viewport, MatrixFoldedIntoTheProjection) {
    FakeFn product(0x0011B240, 12);
    std::vector<uint32_t> v;
    product.body([&](const FakeCall& call) {
        v.clear();
        for (uint32_t k = 0; k < 16; k++) v.push_back(rd32(call.arg(2) + 4 * k));
    });
    for (uint32_t depth_mode : {1u, 2u}) {
        SCOPED_TRACE(depth_mode);
        wr32(slot(143), depth_mode);
        wr32(kDirtyWord, 0);
        product.calls.clear();
        GuestCall(0x00114CB0).run();
        ASSERT_EQ(product.calls.size(), 1u);
        EXPECT_EQ(product.calls[0].arg(0), kDevice + 0x530);
        EXPECT_EQ(product.calls[0].arg(1), kDevice + 0x850);
        EXPECT_EQ(product.calls[0].ra, 0x00114CB1u);
        EXPECT_EQ(rd32(kDirtyWord), 0x200u);
        const Expected e = expected();
        float hx = e.hx, hx3 = e.hx, hy = e.hy, ny = -e.hy, zr = e.zr, z0 = e.z0, w = 1.0f;
        if (depth_mode == 2) {
            const double k = static_cast<double>(fd(0x510)) * fd(0x50C);
            hx = static_cast<float>(e.hx_exact * k);
            hx3 = static_cast<float>(static_cast<double>(e.hx) * k);
            hy = static_cast<float>(static_cast<double>(e.hy) * k);
            ny = static_cast<float>(static_cast<double>(-e.hy) * k);
            zr = static_cast<float>(static_cast<double>(e.zr) * k);
            z0 = static_cast<float>(static_cast<double>(e.z0) * k);
            w = static_cast<float>(k);
        }
        const float rows[16] = {hx, 0, 0, 0, 0, hy, 0, 0, 0, 0, zr, 0, hx3, ny, z0, w};
        for (int k = 0; k < 16; k++) EXPECT_EQ(v[k], bits(rows[k])) << k;
    }
}

TEST_F(Viewport, FixedFunctionViewportAndClipRange) {
    const struct {
        const char* name;
        uint32_t depth_mode;
        uint8_t keep;
    } cases[] = {{"z-buffer", 1, 0}, {"w-buffer", 2, 0}, {"kept range", 1, 1}, {"program range kept only", 1, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(143), c.depth_mode);
        wr8(kDevice + 0x23B8, c.keep);
        wrf(kDevice + 0x23A8, 3.0f);
        wrf(kDevice + 0x23AC, 4.0f);
        set_shader_flags(0);
        const uint32_t at = put();
        const uint32_t eax = GuestCall(0x001156F0).ecx(kDevice).edx(at).result(Result::Eax).run().eax;
        const Expected e = expected();
        float lo = fd(0xAA0) * fd(0x510), hi = fd(0xAA4) * fd(0x510);
        if (c.depth_mode == 2)
            lo = static_cast<float>(static_cast<double>(fd(0x510)) * (static_cast<double>(fd(0x504)) * fd(0x50C))),
            hi = fd(0x510);
        if (c.keep & 1) lo = 3.0f, hi = 4.0f;
        EXPECT_EQ(decode_pushbuffer(at, eax), (Commands{{0xA20, bits(static_cast<float>(e.ox))},
                                                        {0xA24, bits(static_cast<float>(e.oy))},
                                                        {0xA28, 0},
                                                        {0xA2C, 0},
                                                        {0x394, bits(lo)},
                                                        {0x398, bits(hi)}}));
        EXPECT_EQ(put(), at) << "the caller stores Put";
    }
}

TEST_F(Viewport, ProgramViewportAndClipRange) {
    const struct {
        const char* name;
        uint8_t shader_flags;
        uint32_t state_flags, depth_mode;
        bool vectors;
    } cases[] = {
        {"vertex program", 0x10, 0, 1, true},
        {"screen-space format", 0x02, 0, 2, true},
        {"no reserved constants", 0x10, 0x200, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_shader_flags(c.shader_flags);
        set_field(kStateFlags, c.state_flags);
        wr32(slot(143), c.depth_mode);
        wr8(kDevice + 0x23B8, 0);
        GuestCall(0x00114B80).args({scratch_, scratch_ + 16}).pops(8).run();
        Commands expected;
        if (c.vectors) {
            for (uint32_t k = 0; k < 4; k++) expected.push_back({0xA20 + 4 * k, rd32(scratch_ + 4 * k)});
            for (uint32_t k = 0; k < 4; k++) expected.push_back({0xAF0 + 4 * k, rd32(scratch_ + 16 + 4 * k)});
        }
        const float lo = c.depth_mode == 2
                             ? static_cast<float>(static_cast<double>(fd(0x510)) * (static_cast<double>(fd(0x504)) * fd(0x50C)))
                             : 0.0f;
        expected.push_back({0x394, bits(lo)});
        expected.push_back({0x398, bits(fd(0x510))});
        const uint32_t at = put();
        const uint32_t eax = GuestCall(0x001156F0).ecx(kDevice).edx(at).result(Result::Eax).run().eax;
        EXPECT_EQ(decode_pushbuffer(at, eax), expected);
        EXPECT_EQ(rd32(kDevice + 0x23B0), bits(lo));
    }
}

TEST_F(Viewport, ControlWord) {
    const uint32_t surface = contiguous(32);
    const struct {
        const char* name;
        uint32_t depth_mode, state160, depth_format;
        bool depth_bound;
        uint32_t word;
    } cases[] = {
        {"w-buffer, 160, format 0x2D", 2, 1, 0x2D, true, 0x10111001},
        {"no depth surface", 2, 1, 0x2D, false, 0x10110001},
        {"plain", 1, 0, 0x2C, true, 0x00100001},
        {"format 0x2B", 0, 0, 0x2B, true, 0x00101001},
        {"format 0x31", 0, 0, 0x31, true, 0x00101001},
        {"format 0x2A", 0, 0, 0x2A, true, 0x00100001},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(143), c.depth_mode);
        wr32(slot(160), c.state160);
        wr8(surface + 13, static_cast<uint8_t>(c.depth_format));
        set_field(0x21B8, c.depth_bound ? surface : 0);
        const uint32_t at = put();
        const uint32_t eax = GuestCall(0x001158E0).ecx(kDevice).edx(at).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, at + 8);
        EXPECT_EQ(decode_pushbuffer(at, eax), (Commands{{0x290, c.word}}));
    }
}

TEST_F(Viewport, ScreenSpaceProgram) {
    // The three programs lie back to back: 48, 44 and 48 words.
    for (uint32_t k = 0; k < 48; k++) {
        wr32(0x00122EE0 + 4 * k, 0xEE000000 + k);
        if (k < 44) wr32(0x00122FA0 + 4 * k, 0xFA000000 + k);
        wr32(0x00123050 + 4 * k, 0x50000000 + k);
    }
    const struct {
        const char* name;
        uint32_t state93, state_flags, depth_mode, multisample, first, n;
    } cases[] = {
        {"slot 93 off", 0, 0, 1, 0, 0x50000000, 48},
        {"perspective", 1, 0, 1, 0, 0xEE000000, 48},
        {"orthographic", 1, 0x2, 2, 0, 0xFA000000, 44},
        {"half-sample offset", 1, 0x8000, 1, 1, 0xEE000000, 48},
    };
    set_shader_flags(0x02);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(slot(93), c.state93);
        wr32(slot(143), c.depth_mode);
        wr32(slot(152), c.multisample);
        set_field(kStateFlags, c.state_flags);
        const uint32_t at = put();
        GuestCall(0x00116F20).ecx(kDevice).run();
        const float zs = fd(0x510);
        const float m = c.depth_mode == 2 ? static_cast<float>(static_cast<double>(zs) * fd(0x50C)) : 1.0f;
        // The half-sample offset is the image's half, else its zero (odd here).
        const double t = c.multisample ? rdf(0x0018AC34) : rdf(0x0018AC58);
        Commands expected{{0x1EA4, 0}};
        const uint32_t constants[8] = {bits(fd(0x518)), bits(fd(0x51C)), bits(zs), bits(m),
                                       bits(static_cast<float>(fd(0xAA8) - t)), bits(static_cast<float>(fd(0xAAC) - t)), 0, 0};
        for (uint32_t k = 0; k < 8; k++) expected.push_back({0xB80 + 4 * k, constants[k]});
        expected.push_back({0x1E9C, 0});
        for (uint32_t k = 0; k < c.n; k++) expected.push_back({0xB00 + 4 * (k % 32), c.first + k});
        EXPECT_EQ(decode_pushbuffer(at, put()), expected);
    }
    set_shader_flags(0x10);
    const uint32_t at = put();
    GuestCall(0x00116F20).ecx(kDevice).run();
    EXPECT_EQ(put(), at) << "not a screen-space format";
}

TEST_F(Viewport, ProgramBlocks) {
    for (uint32_t k = 0; k < 70; k++) wr32(scratch_ + 4 * k, 0xAB00 + k);
    const uint32_t out = contiguous(512);
    const struct {
        uint32_t count;
        std::vector<uint32_t> headers;
    } cases[] = {
        {0, {0x00000B00}},
        {5, {0x00140B00}},
        {32, {0x00800B00}},
        {64, {0x00800B00, 0x00800B00}},
        {33, {0x00800B00, 0x00040B00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const uint32_t eax = GuestCall(0x001165F0).args({out, scratch_, c.count}).pops(12).result(Result::Eax).run().eax;
        EXPECT_EQ(eax, out + 4 * (c.count + static_cast<uint32_t>(c.headers.size())));
        uint32_t at = out, source = 0;
        for (uint32_t header : c.headers) {
            EXPECT_EQ(rd32(at), header);
            const uint32_t h = header >> 18;
            for (uint32_t k = 0; k < h; k++) EXPECT_EQ(rd32(at + 4 + 4 * k), 0xAB00 + source + k);
            at += 4 + 4 * h;
            source += h;
        }
    }
}

}  // namespace
}  // namespace vavodo_test
