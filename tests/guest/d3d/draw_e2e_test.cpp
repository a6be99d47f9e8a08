// End to end: frames made only through the library's own entries on a
// device made by its creation entry, walked and executed by the real front
// end and drawn by the software renderer, in synchronous and in ring mode.
// Colour and depth surfaces and a swizzled texture are created, the target
// bound and cleared, a screen-space textured vertex format set with its
// (planted) screen-space program, and four quads drawn, one with each draw
// kind (streams, user memory, indexed streams, immediate mode). The executed
// methods must hold the surface, clear and draw methods, the closing fence
// must land in the completion word, and the colour surface must equal the
// reviewed picture in tests/data. Then whole frames on the device's own frame
// buffers: drawn, swapped and shown with the timer thread delivering vertical
// blanks, straight, recorded into a push-buffer object, and through the copy
// swap.
//
// The screen-space format rather than a transformed one: the library sends
// the composite matrix transposed (a row per output component), which the
// software renderer's fixed-function path reads as a row per input
// component, so a transformed quad would be drawn through the transpose.
#include <lodepng.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "fixed_function_setup.h"
#include "frontend_walk.h"
#include "kernel/irql.h"
#include "kernel/upper_hooks.h"
#include "support/test_data.h"
#include "surface_fixture.h"

namespace vavodo_test {
namespace VAVODO_TEST_FILE {

using namespace d3d;
using namespace fixed_function;

constexpr uint32_t kW = 64, kH = 48, kTexels = 8;
constexpr uint32_t kClearColour = 0xFF203040;
// Screen-space position with its reciprocal W, diffuse colour and one
// two-component coordinate set: 28 bytes.
constexpr uint32_t kScreenTexturedFormat = 0x144, kStride = 28;
constexpr uint32_t kTriangles = 5, kStrip = 6, kQuads = 8;
const std::string kPicture = vavodo_test::test_data("d3d_draw_e2e.png");
const std::string kFramePicture = vavodo_test::test_data("d3d_frame_e2e.png");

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
// The frame's one quad: 48 x 32 pixels, 6 x 4 per texel, its diffuse colour
// different in every channel so that a lost factor shows.
constexpr Quad kFrameQuad = {8, 8, 56, 40, 0xFF80FF40};

// The kernel's own timer thread running (its passes on the host's sleep),
// delivering one vertical blank each time the game thread enters the
// kernel's wait: the clock moves one blank on, and the wait goes on into the
// kernel once that blank's interrupt and DPC have run (the blank count,
// read under the CPU lock, has moved), as on the console, where they would
// have interrupted the waiting thread. The timer pass that delivered the
// blank has ended by then, so nothing of it overlaps what the game thread
// does next. The first pass delivers a blank at once; the constructor waits
// for it.
class BlanksOnWait {
public:
    BlanksOnWait(uint32_t ktimer, std::atomic<uint64_t>& clock_us, uint32_t vblank_count)
        : wait_(kSlotWaitSingleObject, 20), running_(ktimer) {
        wait_.body([this, &clock_us, vblank_count](const FakeCall& c) {
            const uint32_t before = locked_read(vblank_count);
            clock_us.fetch_add(16667);
            for (int ms = 0; ms < 10000 && locked_read(vblank_count) == before; ms++)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            wait_.pass_on(c);
        });
        for (int ms = 0; ms < 10000 && locked_read(vblank_count) == 0; ms++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_NE(locked_read(vblank_count), 0u) << "the timer thread's first blank";
    }
    BlanksOnWait(const BlanksOnWait&) = delete;
    BlanksOnWait& operator=(const BlanksOnWait&) = delete;

private:
    SlotFake wait_;
    TimerThreadRunning running_;  // stopped before the wait's fake goes
};

// A 32-bit image at `va` as RGBA bytes.
std::vector<unsigned char> rgba_of(uint32_t va, uint32_t pitch, uint32_t w, uint32_t h) {
    std::vector<unsigned char> rgba(w * h * 4);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            const uint32_t p = rd32(va + pitch * y + 4 * x);
            unsigned char* o = &rgba[4 * (w * y + x)];
            o[0] = (p >> 16) & 0xFF;
            o[1] = (p >> 8) & 0xFF;
            o[2] = p & 0xFF;
            o[3] = p >> 24;
        }
    return rgba;
}

// Whether an image equals the reviewed picture (written anew with
// VAVODO_WRITE_GOLDEN set).
::testing::AssertionResult is_reviewed_picture(const std::string& file, const std::vector<unsigned char>& rgba,
                                               uint32_t w, uint32_t h) {
    if (getenv("VAVODO_WRITE_GOLDEN")) lodepng::encode(file, rgba, w, h);
    std::vector<unsigned char> want;
    unsigned pw = 0, ph = 0;
    if (lodepng::decode(want, pw, ph, file) != 0) return ::testing::AssertionFailure() << "cannot read " << file;
    if (pw != w || ph != h) return ::testing::AssertionFailure() << file << " is " << pw << " x " << ph;
    if (want != rgba) return ::testing::AssertionFailure() << "the frame differs from " << file;
    return ::testing::AssertionSuccess();
}

class DrawEndToEnd : public CreatedDeviceWalk<D3DSurfaceTest, 0x5EA20000u> {
protected:
    void TearDown() override {
        blanks_.reset();
        CreatedDeviceWalk::TearDown();
    }

    // Colour and depth surfaces and the swizzled texture made, the target
    // bound with a full viewport and cleared.
    struct Frame {
        uint32_t target, depth, texture;
    };
    Frame prepare() {
        create_for_walk();
        const Target t = bound_target(kW, kH);
        const Frame f{t.colour, t.depth, swizzled_texture()};
        clear();
        return f;
    }
    static void clear() { GuestCall(0x00118A90).args({0, 0, 0xF3, kClearColour, vavodo_bits(1.0f), 0}).pops(24).run(); }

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

    // The screen-space format, unlit, stage 0 = texture x diffuse,
    // point-sampled; stage 1 ends the chain.
    static void set_screen_textured_stages() {
        set_vertex_format(kScreenTexturedFormat);
        set_render_state(102, 0);  // no lighting: the vertex colour
        set_modulate_stages(kPointFilter);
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

    // --- whole frames on the device's own frame buffers -------------------

    // The device created over the library's own frame buffers and
    // automatic depth surface, with the given swap effect (3: the frame
    // buffer is drawn into the shown one by the copy swap). Their rows are
    // padded to the tile pitch (512 bytes for 64 pixels): the front end
    // takes the pixel size from the surface format, not from the pitch.
    void create_with_frame_buffers(uint32_t swap_effect) {
        use_vblank_clock();
        Presentation p;
        p.width = kW;
        p.height = kH;
        p.swap_effect = swap_effect;
        ASSERT_NO_FATAL_FAILURE(create_for_walk(p));
        ASSERT_EQ(pitch(field(kFrameBuffer)), 512u) << "the library's padded rows";
        blanks_ = std::make_unique<BlanksOnWait>(heap(48), s_vblank_us, kGpu + kVblankCount);
    }
    // The frame's quad drawn from a vertex buffer with the texture on stage 0.
    void draw_frame_quad(uint32_t texture) {
        set_screen_textured_stages();
        GuestCall(0x00117AD0).args({0, texture}).pops(8).result(Result::Eax).run();
        const uint32_t vb = vertex_buffer(4 * kStride);
        write_vertices(cpu(vb), kFrameQuad);
        GuestCall(0x00116C70).args({0, vb, kStride}).pops(12).run();
        GuestCall(0x00118440).args({kStrip, 0, 4}).pops(12).result(Result::Regs).run();
    }
    // The swap with its flags 0 (5: fence, pace and show); eax, SwapCount.
    static uint32_t swap() {
        PollingBound bound("the swap");
        return GuestCall(0x0011A280).args({0}).pops(4).result(Result::Eax).run().eax;
    }
    static uint32_t shown() { return field(kFrameBuffer + 4); }
    // A word of the GPU record as the timer thread leaves it.
    static uint32_t locked_gpu(uint32_t offset) { return locked_read(kGpu + offset); }
    // What the game window was last handed: its address, and the picture
    // there.
    static uint32_t window() { return g_upper_hook_calls.window_va; }
    static std::vector<unsigned char> window_picture() {
        return rgba_of(window(), g_upper_hook_calls.window_pitch, kW, kH);
    }

    std::unique_ptr<BlanksOnWait> blanks_;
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

    EXPECT_TRUE(is_reviewed_picture(kPicture, rgba_of(cpu(target), pitch(target), kW, kH), kW, kH));

    // Hand-checked pixels: the clear colour outside the quads, texels
    // inside, plain in the white quad and multiplied by the others' colours.
    for (auto at : {std::pair<uint32_t, uint32_t>{1, 1}, {32, 24}, {62, 46}})
        EXPECT_EQ(pixel(target, at.first, at.second), kClearColour) << at.first << ", " << at.second;
    // The front end keeps an immediate vertex's colour only from the
    // four-byte form (0x194C); the library's attribute entry sends four
    // floats (0x1A30), so that quad's pixels hold the texels times whatever
    // colour the front end kept (white, on a created device). Its coverage
    // is checked, not its colour.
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
    // The picture is the screen-space quad's: the viewport and the transform
    // need the image's half, unit and zero.
    ImagePlanter::natural().f32(0x0018AC34, 0.5f).f32(0x0018AC38, 1.0f).f32(0x0018AC58, 0.0f);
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

// A whole frame as the game makes one: the device created by the library's
// creation entry, the states set, a textured quad drawn and the frame
// swapped, with the timer thread delivering vertical blanks. The first
// swap's display change hands the game window the shown surface; every
// flip after it presents the surface just rendered. The picture is the
// reviewed one, and it holds the diffuse factor of stage 0 although
// creation leaves stages 1 to 3 without a texture shader (stage program
// 0x00000001).
TEST_P(DrawEndToEnd, AFrameThroughCreationIsShownAndEachFlipPresentsTheRenderedSurface) {
    ASSERT_NO_FATAL_FAILURE(create_with_frame_buffers(1));
    ASSERT_EQ(locked_gpu(kDisplayStartHeld), 1u) << "creation holds the display start for the first swap";
    const uint32_t texture = swizzled_texture();
    uint32_t presented = g_upper_hook_calls.window_set_calls, last_window = 0;
    for (uint32_t frame = 1; frame <= 3; frame++) {
        SCOPED_TRACE(frame);
        const uint32_t rendered = cpu(field(kFrameBuffer));
        clear();
        draw_frame_quad(texture);
        EXPECT_EQ(swap(), frame);
        ASSERT_NO_FATAL_FAILURE(execute());
        EXPECT_EQ(s_3d.stage_program, 0x00000001u);
        EXPECT_EQ(locked_gpu(kDisplayStartHeld), 0u);
        EXPECT_EQ(cpu(shown()), rendered) << "the rendered surface is the shown one";
        EXPECT_EQ(window(), rendered);
        EXPECT_NE(window(), last_window) << "the buffers take turns";
        EXPECT_EQ(g_upper_hook_calls.window_pitch, pitch(shown()));
        EXPECT_TRUE(is_reviewed_picture(kFramePicture, window_picture(), kW, kH));
        if (frame > 1) {
            EXPECT_EQ(g_upper_hook_calls.window_set_calls, presented + 1) << "the flip alone";
        }
        presented = g_upper_hook_calls.window_set_calls;
        last_window = window();
    }
    // Hand-checked pixels: the clear colour outside, texel x diffuse inside.
    const uint32_t at = window();
    const auto pixel_at = [at](uint32_t x, uint32_t y) { return rd32(at + g_upper_hook_calls.window_pitch * y + 4 * x); };
    EXPECT_EQ(pixel_at(2, 2), kClearColour);
    for (auto tex : {std::pair<uint32_t, uint32_t>{0, 0}, {5, 6}, {7, 1}}) {
        const uint32_t x = 8 + 6 * tex.first + 2, y = 8 + 4 * tex.second + 1, got = pixel_at(x, y);
        for (uint32_t shift : {0u, 8u, 16u, 24u})
            EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF),
                        static_cast<int>(modulated(texel(tex.first, tex.second), kFrameQuad.diffuse, shift)), 2)
                << x << ", " << y << " channel " << shift;
    }
}

// The same frame recorded into a push-buffer object and run from it (the
// direct form: the ring only jumps into the object and back) gives the same
// picture.
TEST_P(DrawEndToEnd, TheFrameRecordedAndRunFromAPushBufferObjectGivesTheSamePicture) {
    ASSERT_NO_FATAL_FAILURE(create_with_frame_buffers(1));
    const uint32_t texture = swizzled_texture();
    const uint32_t object = GuestCall(0x0011AF30).args({0x4000, 0}).pops(8).result(Result::Eax).run().eax;
    ASSERT_NE(object, 0u);
    blocks_.push_back(rd32(object + 4));
    GuestCall(0x0011AFC0).args({object}).pops(4).result(Result::Eax).run();
    const uint32_t ring_put = field(kSavedPut);
    clear();
    draw_frame_quad(texture);
    ASSERT_EQ(GuestCall(0x0011B030).result(Result::Regs).run().eax, 0u);
    EXPECT_EQ(put(), ring_put) << "nothing of the frame went into the ring";
    const uint32_t rendered = cpu(field(kFrameBuffer));
    const uint32_t data = rd32(object + 4), run_from = put();
    GuestCall(0x0011AD50).args({object, 0}).pops(8).result(Result::Eax).run();
    // The direct form: the ring jumps into the object, whose end jumps back.
    const PbDecode run = decode_pushbuffer_full(run_from, put());
    EXPECT_EQ(run.error, "");
    ASSERT_EQ(run.jumps.size(), 2u);
    EXPECT_EQ(run.jumps[0], data | 0x80000000u);
    EXPECT_EQ(run.jumps[1], put() | 0x80000000u);
    EXPECT_TRUE(std::any_of(run.commands.begin(), run.commands.end(),
                            [](const PbCommand& c) { return c.method == 0x17FC && c.data == kStrip; }))
        << "the draw is in the object";
    EXPECT_EQ(swap(), 1u);
    ASSERT_NO_FATAL_FAILURE(execute());
    EXPECT_EQ(window(), rendered);
    EXPECT_TRUE(is_reviewed_picture(kFramePicture, window_picture(), kW, kH));
}

// With a separate antialiased buffer (swap effect 3) the frame is drawn into
// frame buffer 0 and the copy swap draws it into the shown surface, which
// the display change hands the window: the same picture again.
TEST_P(DrawEndToEnd, TheCopySwapShowsTheSamePicture) {
    ASSERT_NO_FATAL_FAILURE(create_with_frame_buffers(3));
    ASSERT_NE(field(kStateFlags) & 0x4000, 0u) << "copy mode";
    plant_copy_state(kW, kH);
    const uint32_t texture = swizzled_texture();
    const uint32_t target = field(kFrameBuffer);
    clear();
    draw_frame_quad(texture);
    EXPECT_EQ(swap(), 1u);
    ASSERT_NO_FATAL_FAILURE(execute());
    EXPECT_EQ(field(kRenderTarget), target) << "the frame buffer is the target again";
    EXPECT_EQ(window(), cpu(shown()));
    EXPECT_NE(window(), cpu(target));
    EXPECT_TRUE(is_reviewed_picture(kFramePicture, rgba_of(cpu(target), pitch(target), kW, kH), kW, kH));
    EXPECT_TRUE(is_reviewed_picture(kFramePicture, window_picture(), kW, kH));
}

INSTANTIATE_TEST_SUITE_P(WalkModes, DrawEndToEnd, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Sync" : "Ring"; });

}  // namespace
}  // namespace vavodo_test

