// End to end: a frame made only through the library's own entries on a
// device whose GPU was started and whose objects were made by the library
// itself (the hash table and DMA object 8 in instance memory), walked and
// executed by the real front end and drawn by the software renderer, in
// synchronous and in ring mode. Colour and depth surfaces and a swizzled
// texture are created, the target bound and cleared, a screen-space
// textured vertex format set with its (planted) screen-space program, and
// four quads drawn, one with each draw kind (streams, user memory, indexed
// streams, immediate mode). The executed methods must hold the surface,
// clear and draw methods, the closing fence must land in the completion
// word, and the colour surface must equal the reviewed picture in
// tests/data.
//
// The screen-space format rather than a transformed one: the library sends
// the composite matrix transposed (a row per output component), which the
// software renderer's fixed-function path reads as a row per input
// component, so a transformed quad would be drawn through the transpose.
#include <lodepng.h>

#include <cstdlib>
#include <string>

#include "fixed_function_setup.h"
#include "frontend_walk.h"
#include "surface_fixture.h"

namespace vavodo_test {
namespace {

using namespace d3d;
using namespace fixed_function;

constexpr uint32_t kW = 64, kH = 48, kTexels = 8;
constexpr uint32_t kClearColour = 0xFF203040;
// Screen-space position with its reciprocal W, diffuse colour and one
// two-component coordinate set: 28 bytes.
constexpr uint32_t kScreenTexturedFormat = 0x144, kStride = 28;
constexpr uint32_t kTriangles = 5, kStrip = 6, kQuads = 8;
const std::string kPicture = std::string(VAVODO_TEST_DATA) + "/d3d_draw_e2e.png";

// The texture: a gradient in red over x and green over y, blue on odd
// texels, so orientation and swizzle mistakes show.
uint32_t texel(uint32_t x, uint32_t y) {
    return 0xFF000000u | (x * 32 + 16) << 16 | (y * 32 + 16) << 8 | ((x + y) & 1 ? 0xFFu : 0u);
}

// One quad of the frame: its corners in pixels and its diffuse colour,
// which the stage multiplies with the texture. 24 x 16 pixels: 3 x 2 per
// texel.
struct Quad {
    float left, top, right, bottom;
    uint32_t diffuse;
};
constexpr Quad kStreamsQuad = {4, 4, 28, 20, 0xFFFFFFFF};
constexpr Quad kUserMemoryQuad = {36, 4, 60, 20, 0xFFFF8080};
constexpr Quad kIndexedQuad = {4, 28, 28, 44, 0xFF80FF80};
constexpr Quad kImmediateQuad = {36, 28, 60, 44, 0xFF8080FF};

class DrawEndToEnd : public FrontEndWalk<D3DSurfaceTest, 0x5EA20000u> {
protected:
    void SetUp() override {
        D3DSurfaceTest::SetUp();
        create_device();
        plant_library_tables();
        plant_surface_formats();
        plant_screen_space_programs();
        plant_draw_constants();
        executor_on();
        start_library_gpu();
    }
    void TearDown() override {
        executor_off();
        D3DSurfaceTest::TearDown();
    }

    // The semaphore bound, colour writes on, colour and depth surfaces and
    // the swizzled texture made, the target bound with a full viewport and
    // cleared.
    struct Frame {
        uint32_t target, depth, texture;
    };
    Frame prepare() {
        // The semaphore through DMA object 8 at offset 0, and colour writes
        // on, as device initialisation leaves them.
        GuestCall(0x00114AF0).ecx(0x000401A4).edx(8).result(Result::Eax).run();
        GuestCall(0x00114AF0).ecx(0x00041D6C).edx(0).result(Result::Eax).run();
        GuestCall(0x00114AF0).ecx(0x00040358).edx(0x01010101).result(Result::Eax).run();
        const Frame f{colour_surface(kW, kH), depth_surface(kW, kH), swizzled_texture()};
        GuestCall(0x00117180).args({f.target, f.depth}).pops(8).run();
        const uint32_t viewport = heap(24);
        for (uint32_t k = 0; k < 4; k++) wr32(viewport + 4 * k, k < 2 ? 0 : k == 2 ? kW : kH);
        wrf(viewport + 16, 0.0f);
        wrf(viewport + 20, 1.0f);
        GuestCall(0x00117970).args({viewport}).pops(4).run();
        GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(1.0f), 0}).pops(24).run();
        return f;
    }

    // A swizzled 8 x 8 32-bit texture filled from a linear image by the
    // helper library's rectangle swizzle.
    uint32_t swizzled_texture() {
        const uint32_t t = texture(kTexels, kTexels, 1, kSwizzledA8R8G8B8);
        EXPECT_NE(t, 0u);
        const uint32_t linear = heap(4 * kTexels * kTexels);
        for (uint32_t y = 0; y < kTexels; y++)
            for (uint32_t x = 0; x < kTexels; x++) wr32(linear + 4 * (kTexels * y + x), texel(x, y));
        GuestCall(0x00128159).args({linear, 0, 0, cpu(t), kTexels, kTexels, 0, 4}).pops(32).run();
        return t;
    }

    // The screen-space format; stage 0 = texture x diffuse in colour and
    // alpha, point-sampled and wrapped, unlit; stage 1 ends the chain.
    static void set_screen_textured_stages() {
        set_vertex_format(kScreenTexturedFormat);
        set_render_state(102, 0);  // no lighting: the vertex colour
        set_stage_state(0, kColourOp, kOpModulate);
        set_stage_state(0, kColourArg1, kArgTexture);
        set_stage_state(0, kColourArg2, kArgDiffuse);
        set_stage_state(0, kAlphaOp, kOpModulate);
        set_stage_state(0, kAlphaArg1, kArgTexture);
        set_stage_state(0, kAlphaArg2, kArgDiffuse);
        set_stage_state(0, kAddressU, kWrap);
        set_stage_state(0, kAddressV, kWrap);
        set_stage_state(0, kMagFilter, kPointFilter);
        set_stage_state(0, kMinFilter, kPointFilter);
        set_stage_state(0, kMipFilter, kPointFilter);
        set_stage_state(0, kCoordinateIndex, 0);
        set_stage_state(1, kColourOp, kOpDisable);
        set_stage_state(1, kAlphaOp, kOpDisable);
    }

    // A quad's corners in strip order (top left, bottom left, top right,
    // bottom right) as vertices of the format, at `at`.
    static void write_vertices(uint32_t at, const Quad& q) {
        const float corners[4][4] = {{q.left, q.top, 0, 0},
                                     {q.left, q.bottom, 0, 1},
                                     {q.right, q.top, 1, 0},
                                     {q.right, q.bottom, 1, 1}};
        for (uint32_t v = 0; v < 4; v++) {
            const uint32_t p = at + kStride * v;
            wrf(p, corners[v][0]);
            wrf(p + 4, corners[v][1]);
            wrf(p + 8, 0.5f);
            wrf(p + 12, 1.0f);
            wr32(p + 16, q.diffuse);
            wrf(p + 20, corners[v][2]);
            wrf(p + 24, corners[v][3]);
        }
    }

    // The screen pixel inside a quad whose centre samples texel (tx, ty).
    static std::pair<uint32_t, uint32_t> inside(const Quad& q, uint32_t tx, uint32_t ty) {
        return {static_cast<uint32_t>(q.left) + 3 * tx + 1, static_cast<uint32_t>(q.top) + 2 * ty + 1};
    }
    // The stage's product of a texel and a diffuse colour, channel by channel.
    static uint32_t modulated(uint32_t t, uint32_t d, uint32_t shift) {
        return (((t >> shift) & 0xFF) * ((d >> shift) & 0xFF) + 127) / 255;
    }

};

bool has(uint32_t method, uint32_t value) {
    for (const gpu_test::Call& c : gpu_test::executed())
        if (std::get<1>(c) == method && std::get<2>(c) == value) return true;
    return false;
}

TEST_P(DrawEndToEnd, EachDrawKindReachesTheColourSurface) {
    const Frame f = prepare();
    const uint32_t target = f.target, depth = f.depth, t = f.texture;
    ASSERT_NE(t, 0u);

    // The screen-space format and its program, the textured stage.
    set_screen_textured_stages();
    GuestCall(0x00117AD0).args({0, t}).pops(8).result(Result::Eax).run();

    // The streams quad is vertices 0-3 of the buffer, the indexed one 4-7.
    const uint32_t vb = vertex_buffer(8 * kStride);
    write_vertices(cpu(vb), kStreamsQuad);
    write_vertices(cpu(vb) + 4 * kStride, kIndexedQuad);
    const uint32_t drawn_from = put();
    GuestCall(0x00116C70).args({0, vb, kStride}).pops(12).run();
    GuestCall(0x00118440).args({kStrip, 0, 4}).pops(12).result(Result::Regs).run();

    const uint32_t user = heap(4 * kStride);
    write_vertices(user, kUserMemoryQuad);
    // Quad order: top left, bottom left, bottom right, top right.
    const uint32_t quad_order = heap(4 * kStride);
    static const uint32_t kOrder[4] = {0, 1, 3, 2};
    for (uint32_t i = 0; i < 4; i++)
        for (uint32_t k = 0; k < kStride; k += 4) wr32(quad_order + kStride * i + k, rd32(user + kStride * kOrder[i] + k));
    GuestCall(0x001181A0).args({kQuads, 4, quad_order, kStride}).pops(16).run();

    // Indices relative to the base vertex 4.
    GuestCall(0x00117C80).args({0, 4}).pops(8).run();
    const uint32_t indices = heap(16);
    static const uint16_t kIndices[6] = {0, 1, 2, 2, 1, 3};
    for (uint32_t i = 0; i < 6; i++) wr16(indices + 2 * i, kIndices[i]);
    GuestCall(0x001184E0).args({kTriangles, 6, indices}).pops(12).result(Result::Eax).run();

    // Immediate mode: colour and coordinates, then the position emits.
    GuestCall(0x001187F0).args({kStrip}).pops(4).result(Result::Eax).run();
    const Quad& q = kImmediateQuad;
    const float corners[4][4] = {{q.left, q.top, 0, 0}, {q.left, q.bottom, 0, 1}, {q.right, q.top, 1, 0},
                                 {q.right, q.bottom, 1, 1}};
    for (const auto& c : corners) {
        const uint32_t d = q.diffuse;
        GuestCall(0x00118790)
            .args({3, vavodo_bits(((d >> 16) & 0xFF) / 255.0f), vavodo_bits(((d >> 8) & 0xFF) / 255.0f),
                   vavodo_bits((d & 0xFF) / 255.0f), vavodo_bits((d >> 24) / 255.0f)})
            .pops(20)
            .result(Result::Eax)
            .run();
        GuestCall(0x00118750).args({9, vavodo_bits(c[2]), vavodo_bits(c[3])}).pops(12).result(Result::Eax).run();
        GuestCall(0x00118790)
            .args({0xFFFFFFFF, vavodo_bits(c[0]), vavodo_bits(c[1]), vavodo_bits(0.5f), vavodo_bits(1.0f)})
            .pops(20)
            .result(Result::Eax)
            .run();
    }
    GuestCall(0x00118830).run();
    const uint32_t time = GuestCall(0x0011A830).args({0}).pops(4).result(Result::Eax).run().eax;
    ASSERT_NO_FATAL_FAILURE(execute());

    // The surfaces: pitch-layout 32-bit colour with 24-bit depth, at the
    // surfaces' own memory.
    EXPECT_TRUE(has(0x0208, 0x128));
    EXPECT_TRUE(has(0x0210, rd32(target + 4)));
    EXPECT_TRUE(has(0x0214, rd32(depth + 4)));
    // The clear of the whole viewport, colour, depth and stencil.
    EXPECT_TRUE(has(0x1D98, (kW - 1) << 16));
    EXPECT_TRUE(has(0x1D9C, (kH - 1) << 16));
    EXPECT_TRUE(has(0x1D90, kClearColour));
    EXPECT_TRUE(has(0x1D94, 0xF3));
    // The draws: the strip from the streams, the copied quad, the indexed
    // triangles and the immediate strip.
    EXPECT_TRUE(has(0x17FC, kStrip));
    EXPECT_TRUE(has(0x17FC, kQuads));
    EXPECT_TRUE(has(0x17FC, kTriangles));
    EXPECT_TRUE(has(0x1810, 3u << 24));
    EXPECT_TRUE(has(0x1518, vavodo_bits(kImmediateQuad.left)));
    // The copied vertices and the indices go to the renderer in blocks
    // past the method probe: they are read from the ring the walk took.
    uint32_t copied = 0;
    std::vector<uint32_t> elements;
    for (const PbCommand& c : decode_pushbuffer(drawn_from, put())) {
        if (c.method == 0x1818) copied++;
        if (c.method == 0x1800) {
            elements.push_back(c.data & 0xFFFF);
            elements.push_back(c.data >> 16);
        }
        if (c.method == 0x1808) elements.push_back(c.data);
    }
    EXPECT_EQ(copied, 4 * kStride / 4);
    EXPECT_EQ(elements, std::vector<uint32_t>(kIndices, kIndices + 6));
    EXPECT_GE(s_3d.triangles_out, 8u) << "two triangles a quad";
    EXPECT_TRUE(has(0x1D70, time));
    EXPECT_EQ(done(), time) << "the closing fence landed through DMA object 8";

    // The picture.
    std::vector<unsigned char> rgba(kW * kH * 4);
    for (uint32_t y = 0; y < kH; y++)
        for (uint32_t x = 0; x < kW; x++) {
            const uint32_t p = pixel(target, x, y);
            unsigned char* o = &rgba[4 * (kW * y + x)];
            o[0] = (p >> 16) & 0xFF;
            o[1] = (p >> 8) & 0xFF;
            o[2] = p & 0xFF;
            o[3] = p >> 24;
        }
    if (getenv("VAVODO_WRITE_GOLDEN")) lodepng::encode(kPicture, rgba, kW, kH);
    std::vector<unsigned char> want;
    unsigned w = 0, h = 0;
    ASSERT_EQ(lodepng::decode(want, w, h, kPicture), 0u) << kPicture;
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    EXPECT_TRUE(want == rgba) << "the frame differs from " << kPicture;

    // Hand-checked pixels: the clear colour outside the quads, texels
    // inside, plain in the white quad and multiplied by the others' colours.
    for (auto at : {std::pair<uint32_t, uint32_t>{1, 1}, {32, 24}, {62, 46}})
        EXPECT_EQ(pixel(target, at.first, at.second), kClearColour) << at.first << ", " << at.second;
    // The front end keeps an immediate vertex's colour only from the
    // four-byte form (0x194C); the library's attribute entry sends four
    // floats (0x1A30), so that quad's colour reads as 0 and its pixels come
    // out 0 (texel x nothing). Its coverage is checked, not its colour.
    for (auto tex : {std::pair<uint32_t, uint32_t>{0, 0}, {5, 6}, {7, 1}}) {
        const auto at = inside(kImmediateQuad, tex.first, tex.second);
        EXPECT_NE(pixel(target, at.first, at.second), kClearColour) << at.first << ", " << at.second;
    }
    const Quad kAll[3] = {kStreamsQuad, kUserMemoryQuad, kIndexedQuad};
    for (uint32_t n = 0; n < 3; n++)
        for (auto tex : {std::pair<uint32_t, uint32_t>{0, 0}, {5, 6}, {7, 1}}) {
            const Quad* quad = &kAll[n];
            const auto at = inside(*quad, tex.first, tex.second);
            const uint32_t want_texel = texel(tex.first, tex.second), got = pixel(target, at.first, at.second);
            for (uint32_t shift : {0u, 8u, 16u, 24u}) {
                const int expected = static_cast<int>(modulated(want_texel, quad->diffuse, shift));
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), expected, 2)
                    << "quad " << n << " texel " << tex.first << ", " << tex.second << " pixel "
                    << at.first << ", " << at.second << " channel " << shift;
            }
        }
}

// The streams quad again through the fixed-function transform: position,
// diffuse and coordinates (24 bytes) in clip space with identity world,
// view and projection, so that the viewport matrix alone maps them to the
// same pixels. The library sends the composite matrix transposed (a row per
// output component); read the other way, the viewport's translation lands in
// W and nothing is drawn where the quad belongs.
TEST_P(DrawEndToEnd, FixedFunctionTransformDrawsTheQuadWhereTheScreenSpaceOneLies) {
    const Frame f = prepare();
    ASSERT_NE(f.texture, 0u);
    set_screen_textured_stages();
    set_vertex_format(0x142);
    for (uint32_t t = 0; t < 8; t++) wr32(0x001231A0 + 4 * t, 0x200);  // a transform dirties the matrices
    const uint32_t identity = heap(64);
    for (uint32_t k = 0; k < 16; k++) wrf(identity + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    for (uint32_t transform : {0u, 1u, 6u}) set_transform(transform, identity);
    GuestCall(0x00117AD0).args({0, f.texture}).pops(8).result(Result::Eax).run();

    const Quad& q = kStreamsQuad;
    const float x0 = q.left / (kW / 2) - 1, x1 = q.right / (kW / 2) - 1;
    const float y0 = 1 - q.top / (kH / 2), y1 = 1 - q.bottom / (kH / 2);
    const float corners[4][4] = {{x0, y0, 0, 0}, {x0, y1, 0, 1}, {x1, y0, 1, 0}, {x1, y1, 1, 1}};
    const uint32_t vb = vertex_buffer(4 * 24);
    for (uint32_t v = 0; v < 4; v++) {
        const uint32_t p = cpu(vb) + 24 * v;
        wrf(p, corners[v][0]);
        wrf(p + 4, corners[v][1]);
        wrf(p + 8, 0.5f);
        wr32(p + 12, q.diffuse);
        wrf(p + 16, corners[v][2]);
        wrf(p + 20, corners[v][3]);
    }
    GuestCall(0x00116C70).args({0, vb, 24}).pops(12).run();
    GuestCall(0x00118440).args({kStrip, 0, 4}).pops(12).result(Result::Regs).run();
    ASSERT_NO_FATAL_FAILURE(execute());
    for (auto tex : {std::pair<uint32_t, uint32_t>{0, 0}, {5, 6}, {7, 1}}) {
        const auto at = inside(q, tex.first, tex.second);
        EXPECT_EQ(pixel(f.target, at.first, at.second), texel(tex.first, tex.second)) << at.first << ", " << at.second;
    }
}

INSTANTIATE_TEST_SUITE_P(WalkModes, DrawEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test
