// 2D screen drawing as one table: each case runs the helpers, and the
// library calls (render states, cull, vertex shader, texture, draw), the
// drawn vertices and the stage words they leave are compared. Then the
// scissors, the screen-scale switch and the record quads' forwarding.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "guest/core/core_recorders.h"
#include "guest/render/render_state.h"
#include "guest/render/screen_2d.h"
#include "guest/render/xb_texture.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using render::pack_corner;
using render::Screen2d;

namespace VAVODO_TEST_FILE {

// Guest addresses of the callees replaced by fakes. calls() switches on them to name each recorded
// call, so a newly faked callee needs its case there too, or it is logged as a draw.
constexpr uint32_t kReset = 0x000E1DE0, kCull = 0x00114F20, kVertexShader = 0x000E2000, kSetTexture = 0x00117AD0,
                   kScissors = 0x00117F20;
// Start of the fan's 28-byte vertices. With 100 slots the array ends 2800 bytes on, and slot 99
// starts at offset 2772.
constexpr uint32_t kFanArray = 0x004B7648;

// Odd image constants: 65536 for the unsigned correction (the image adds
// 2^32), offsets 0.25 and 0.75, centre (300, 200), scale 0.5, vertical
// factor 1.5; K_one 1.25 from the role constants.
void plant_constants() {
    // The values differ from one another, so a mixed-up constant shows in the vertices. The
    // fractions are exact in binary, which lets the expected coordinates be compared with plain
    // equality.
    ImagePlanter()
        .roles()
        .f32(Screen2d::kUnsignedCorrection, 65536.0f)
        .f32(Screen2d::kOffsetX, 0.25f)
        .f32(Screen2d::kOffsetY, 0.75f)
        .f32(Screen2d::kCentreX, 300.0f)
        .f32(Screen2d::kCentreY, 200.0f)
        .f32(Screen2d::kScale, 0.5f)
        .f32(Screen2d::kVerticalFactor, 1.5f);
}

// One form for both vertex layouts: the 20-byte one has no texel coordinates and leaves u and v at
// 0. The defaulted comparison is exact, without a float tolerance.
struct Vertex {
    float x, y, z, w;
    uint32_t colour;
    float u, v;
    bool operator==(const Vertex&) const = default;
};
// Lets gtest print vertices in a failure message. The stream goes back to decimal after the
// colour, or integers printed later would come out in hex.
std::ostream& operator<<(std::ostream& os, const Vertex& v) {
    return os << "{" << v.x << ", " << v.y << ", " << v.z << ", " << v.w << ", " << std::hex << v.colour << std::dec
              << ", " << v.u << ", " << v.v << "}";
}

// The count is the one handed to the draw call, while the vertex list may be shorter because
// drawn() cuts it off.
struct Draw {
    uint32_t primitive, count, stride;
    std::vector<Vertex> vertices;  // the first ones (a long fan: its ends are checked apart)
    bool operator==(const Draw&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Draw& d) {
    os << "draw(" << d.primitive << ", " << d.count << ", " << d.stride << ")";
    for (const Vertex& v : d.vertices) os << " " << v;
    return os;
}

// A quad's four vertices in strip order from its edges and texel
// coordinates.
std::vector<Vertex> quad(float l, float t, float r, float b, uint32_t colour, float ul = 0, float vt = 0, float ur = 0,
                         float vb = 0) {
    // Left top, left bottom, right top, right bottom, with z and w both 1. The texel arguments
    // follow the edges: ul and ur go with left and right, vt and vb with top and bottom.
    return {{l, t, 1, 1, colour, ul, vt}, {l, b, 1, 1, colour, ul, vb}, {r, t, 1, 1, colour, ur, vt},
            {r, b, 1, 1, colour, ur, vb}};
}

// The stage-0 words the two stage set-ups write, and the dirty word.
struct Stage {
    uint32_t words[20];
    uint32_t dirty;
};
// Planted before a case runs. A word that still holds this pattern afterwards was not written,
// which is how the table tells "left alone" from "set to 0".
constexpr uint32_t kUntouched = 0xA5A5A5A5;

// Runs the real helpers against fakes of the library calls below them. The fakes record the calls,
// and the tests then read those records together with the guest words the helpers wrote.
class Screen2dDrawing : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        fresh();
    }
    // The fakes made anew and the words the draws write planted, for the
    // next case of a table.
    void fresh() {
        // The old fakes go first. Assigning straight from make_unique would build a new fake while
        // the old one for the same address still existed, and would destroy the old one after it.
        reset_.reset();
        cull_.reset();
        vs_.reset();
        texture_.reset();
        states_.reset();
        draws_.reset();
        plant_constants();
        reset_ = std::make_unique<FakeFn>(kReset, 0);
        cull_ = std::make_unique<FakeFn>(kCull, 4);
        vs_ = std::make_unique<FakeFn>(kVertexShader, 0);
        // The shader number is the one argument calls() prints for this callee, so the fake has to
        // record it.
        vs_->args(1);
        texture_ = std::make_unique<FakeFn>(kSetTexture, 8);
        states_ = std::make_unique<StateRecorder>();
        draws_ = std::make_unique<DrawRecorder>();
        for (uint32_t w = 0; w < 20; w++) wr32(render::stage_word(0, w), kUntouched);
        // A bit that the stage set-ups do not own. The table expects it to survive, so a set-up
        // that stored its dirty bit instead of or-ing it in would fail.
        wr32(d3d::kDirtyWord, 0x40000000);
        for (uint32_t shadow : {render::kBlendEnable, render::kDepthFunction, render::kDepthWriteEnable})
            wr32(shadow, kUntouched);
    }

    // The library calls in order, one line each.
    std::vector<std::string> calls() const {
        std::vector<std::string> out;
        // Merges the separate records of the six fakes into one sequence, so that the order
        // between different callees is compared and not just the calls of each.
        for (const OrderedCall& o :
             calls_in_order({reset_.get(), &states_->fake(), cull_.get(), vs_.get(), texture_.get(), &draws_->fake()})) {
            char line[64];
            switch (o.address) {
            case kReset: snprintf(line, sizeof line, "reset"); break;
            // The state call takes its arguments in registers, the state in ecx and the value in
            // edx, so they are not read with arg().
            case 0x00114AF0: snprintf(line, sizeof line, "state %X = %X", o.call.ecx, o.call.edx); break;
            case kCull: snprintf(line, sizeof line, "cull %X", o.call.arg(0)); break;
            case kVertexShader: snprintf(line, sizeof line, "shader %u", o.call.arg(0)); break;
            case kSetTexture: snprintf(line, sizeof line, "texture %u, %X", o.call.arg(0), o.call.arg(1)); break;
            // The other five callees have cases above, so what is left is the draw. Its arguments
            // are compared through drawn().
            default: snprintf(line, sizeof line, "draw"); break;
            }
            out.push_back(line);
        }
        return out;
    }
    // Turns the recorded draws into the comparable form, keeping at most first_vertices of each.
    // Four hold a whole quad and a line's two ends.
    std::vector<Draw> drawn(size_t first_vertices = 4) const {
        std::vector<Draw> out;
        for (const RecordedDraw& d : draws_->draws) {
            Draw o{d.primitive, d.count, d.stride, {}};
            for (size_t i = 0; i < d.vertices.size() && i < first_vertices; i++) {
                const RecordedVertex& r = d.vertices[i];
                // Only 28-byte vertices carry u and v. For the 20-byte layout they are set to 0,
                // as in the expected vertices.
                o.vertices.push_back({r.x, r.y, r.z, r.rhw, r.colour, d.stride == 28 ? r.u : 0, d.stride == 28 ? r.v : 0});
            }
            out.push_back(o);
        }
        return out;
    }

    std::unique_ptr<FakeFn> reset_, cull_, vs_, texture_;
    std::unique_ptr<StateRecorder> states_;
    std::unique_ptr<DrawRecorder> draws_;
};

// For helpers that leave their arguments on the stack and whose eax is of no interest.
void call(uint32_t address, std::initializer_list<uint32_t> args) {
    GuestCall(address).args(args).pops(0).result(Result::None).run();
}
// Begins a fan; eax = the count.
void begin_fan(uint32_t count) {
    EXPECT_EQ(GuestCall(0x000E14C0).args({count}).pops(0).result(Result::Eax).run().eax, count);
}

// An "xb" file of the given size and kind.
uint32_t xb_file(uint32_t heap_at, uint32_t width, uint32_t height, uint32_t kind) {
    // Sets just these three header words. The address comes back unchanged, and calling it again
    // on the same block describes a new file there.
    wr32(heap_at + render::xb::kWidth, width);
    wr32(heap_at + render::xb::kHeight, height);
    wr32(heap_at + render::xb::kKind, kind);
    return heap_at;
}

// The fan's vertices: positions (x, y) given before the offset 0.25; the
// builder adds it and scales about (300, 200) by 0.5.
uint32_t fan_point(uint32_t at, float x, float y) {
    // For example, x 99.75 becomes 100, and 300 + (100 - 300) * 0.5 = 200. The inputs end in .75
    // so that the results come out whole.
    wrf(at, x);
    wrf(at + 4, y);
    return at;
}

// The state lines are in hex: 40304 goes with the blend-enable shadow and 40354 with the
// depth-function shadow, both checked in the table. Shader 36 goes with the 20-byte vertices,
// shader 38 with the 28-byte ones.
const std::vector<std::string> kRectangleCalls = {"reset", "state 40304 = 1", "state 40354 = 207", "cull 0", "shader 36",
                                                  "draw"};
// The quad binds no texture itself, so its caller must have done that. It also sets the depth
// function and cull before blending, unlike the rectangle.
const std::vector<std::string> kQuadCalls = {"reset", "state 40354 = 207", "cull 0", "state 40304 = 1", "shader 38",
                                             "draw"};
// A fan does not go through the reset. The untextured one unbinds stage 0 instead, since it shares
// shader 38 and the 28-byte layout with the textured one.
const std::vector<std::string> kFanCalls = {"state 40304 = 1", "state 40354 = 207", "cull 0", "texture 0, 0",
                                            "shader 38", "draw"};
// The same sequence without the texture call, so the texture bound earlier stays in use.
const std::vector<std::string> kTexturedFanCalls = {"state 40304 = 1", "state 40354 = 207", "cull 0", "shader 38",
                                                    "draw"};

// Which pattern of stage-0 words and dirty bits a case must leave; the switch in the table spells
// out each one.
enum StageKind { kNoStage, kUntexturedStage, kClampedStage };

TEST_F(Screen2dDrawing, OneTable) {
    const uint32_t file = heap(0x100), colour = heap(16), texel = heap(16), points = heap(64);
    // The game's colours have red in the low byte. The helpers swap red and blue, so 0x80112233 is
    // drawn as 0x80332211.
    wr32(colour, 0x80112233);  // a fan's colour as the game gives it
    wrf(texel, 0.375f);
    wrf(texel + 4, -2.5f);
    const uint32_t p_a = fan_point(points, 99.75f, 199.75f);    // (100, 200) -> (200, 200)
    const uint32_t p_b = fan_point(points + 8, 299.75f, 99.75f);  // (300, 100) -> (300, 150)
    const uint32_t p_c = fan_point(points + 16, 499.75f, 399.75f);  // (500, 400) -> (400, 300)
    // Builds a case's run step for the textured quad. The second corner's colour is passed as
    // 0xDEADBEEF, and since the expected vertices all carry the first corner's, the second must
    // have no effect.
    auto tex_quad = [file](uint32_t width, uint32_t height, uint32_t kind, int16_t x0, int16_t y0, int16_t u0,
                           int16_t v0, int16_t x1, int16_t y1, int16_t u1, int16_t v1, uint32_t vertical) {
        // Captured by value, because the closure runs from the table long after this call's
        // parameters are gone.
        return [=] {
            xb_file(file, width, height, kind);
            call(0x000E0D20, {file, pack_corner(x0, y0), 0xFF102030, pack_corner(u0, v0), pack_corner(x1, y1),
                              0xDEADBEEF, pack_corner(u1, v1), vertical});
        };
    };
    // `count` is what the fan is begun with, `built` how many vertices are really added. They are
    // separate so that a negative count can be tried with three real vertices.
    auto fan = [=](uint32_t count, uint32_t built, bool textured) {
        return [=] {
            begin_fan(count);
            const uint32_t pts[3] = {p_a, p_b, p_c};
            for (uint32_t i = 0; i < built; i++) {
                // The textured builder takes the texel pointer in front; the point and colour
                // arguments are the same for both. A fan longer than three starts over at p_a.
                if (textured) call(0x000E14E0, {texel, pts[i % 3], colour});
                else call(0x000E1370, {pts[i % 3], colour});
            }
            EXPECT_EQ(rd32(Screen2d::kFanNext), built);
            call(textured ? 0x000E15B0 : 0x000E1440, {});
            // Ending a fan resets the index to -1 even when nothing is drawn. The table shows the
            // thresholds: an untextured fan is drawn at 3 vertices but not at 2, a textured one at
            // 4 but not at 3.
            EXPECT_EQ(rd32(Screen2d::kFanNext), 0xFFFFFFFFu) << "drawn or not";
        };
    };
    const uint32_t fan_colour = 0x80332211;
    const Vertex fan_a{200, 200, 1, 1, fan_colour, 0, 0}, fan_b{300, 150, 1, 1, fan_colour, 0, 0},
        fan_c{400, 300, 1, 1, fan_colour, 0, 0};
    // Works on its own copy, so the untextured fan vertices stay as they are for the other cases.
    auto textured = [](Vertex v) {
        v.u = 0.375f;
        v.v = -2.5f;
        return v;
    };
    // The unswapped textured quad: 64 x 32 texels at K_one 1.25 over the
    // file's size.
    const std::vector<Vertex> plain_quad = quad(10, 20, 74, 52, 0xFF302010, 0, 0, 1.25f, 1.25f);

    struct Case {
        const char* name;
        // In the first case x is 10 + 24 = 34 and y is -30 + 18 = -12. The unsigned correction
        // makes y 65536 - 12 = 65524, and the bottom edge, -7, becomes 65529.
        std::function<void()> run;
        std::vector<std::string> calls;
        // In the vertical quad the y edges are multiplied by 1.5, 20 to 30 and 52 to 78. The
        // kind-10 file's texel coordinates are not divided by its size: 64 * 1.25 = 80 and 32 *
        // 1.25 = 40.
        std::vector<Draw> draws;
        StageKind stage;
        // 1 where the case's calls include "state 40304 = 1", otherwise the planted pattern. The
        // shadow must change together with the library call.
        uint32_t blend_shadow;
    } cases[] = {
        {"offset rectangle; a negative sum converted as unsigned",
         [] { call(0x000E09B0, {10, static_cast<uint32_t>(-30), 100, 5, 0x80112233}); },
         kRectangleCalls,
         {{6, 4, 20, quad(34, 65524, 134, 65529, 0x80332211)}},
         kUntexturedStage,
         1},
        {"offset rectangle at the signed bound: 0x7FFFFFFF and 0x80000000",
         [] { call(0x000E09B0, {0x7FFFFFFF - 24, 0x80000000u - 18, 0, 0, 0xFF0000FF}); },
         kRectangleCalls,
         {{6, 4, 20, quad(2147483648.0f, -2147418112.0f, 2147483648.0f, -2147418112.0f, 0xFFFF0000)}},
         kUntexturedStage,
         1},
        {"two-colour rectangle",
         [] { call(0x000E0B60, {10, 20, 100, 50, 0xFF0000AA, 0x00BB0000}); },
         kRectangleCalls,
         {{6, 4, 20,
           {{10.25f, 20.75f, 1, 1, 0xFFAA0000, 0, 0},
            {10.25f, 88, 1, 1, 0x000000BB, 0, 0},
            {134, 20.75f, 1, 1, 0xFFAA0000, 0, 0},
            {134, 88, 1, 1, 0x000000BB, 0, 0}}}},
         kUntexturedStage,
         1},
        {"flat rectangle, alpha 0xFF: blending left as the reset left it",
         [] { call(0x000E11B0, {static_cast<uint32_t>(-5), 7, 20, 10, 0xFF010203}); },
         {"reset", "shader 36", "state 4035C = 0", "state 40354 = 207", "texture 0, 0", "draw"},
         {{6, 4, 20, quad(-5, 7, 15, 17, 0xFF030201)}},
         kNoStage,
         kUntouched},
        {"flat rectangle, alpha 0x80",
         [] { call(0x000E11B0, {0, 0, 3, 4, 0x80010203}); },
         {"reset", "shader 36", "state 4035C = 0", "state 40354 = 207", "state 40304 = 1", "texture 0, 0", "draw"},
         {{6, 4, 20, quad(0, 0, 3, 4, 0x80030201)}},
         kNoStage,
         1},
        {"flat rectangle, alpha 0xFE",
         [] { call(0x000E11B0, {0, 0, 3, 4, 0xFE000000}); },
         {"reset", "shader 36", "state 4035C = 0", "state 40354 = 207", "state 40304 = 1", "texture 0, 0", "draw"},
         {{6, 4, 20, quad(0, 0, 3, 4, 0xFE000000)}},
         kNoStage,
         1},
        {"line: the colour unchanged, z 0.5",
         [] { call(0x000E1780, {1, 2, 300, static_cast<uint32_t>(-4), 0x11223344}); },
         {"state 40354 = 207", "shader 36", "draw"},
         {{2, 2, 20, {{1, 2, 0.5f, 1, 0x11223344, 0, 0}, {300, -4, 0.5f, 1, 0x11223344, 0, 0}}}},
         kUntexturedStage,
         kUntouched},
        {"textured quad", tex_quad(64, 32, 13, 10, 20, 0, 0, 74, 52, 64, 32, 0), kQuadCalls,
         {{6, 4, 28, plain_quad}}, kClampedStage, 1},
        {"textured quad, corners swapped", tex_quad(64, 32, 13, 74, 52, 64, 32, 10, 20, 0, 0, 0), kQuadCalls,
         {{6, 4, 28, plain_quad}}, kClampedStage, 1},
        {"textured quad, only x swapped", tex_quad(64, 32, 13, 74, 20, 64, 0, 10, 52, 0, 32, 0), kQuadCalls,
         {{6, 4, 28, plain_quad}}, kClampedStage, 1},
        {"textured quad, vertical", tex_quad(64, 32, 13, 10, 20, 0, 0, 74, 52, 64, 32, 1), kQuadCalls,
         {{6, 4, 28, quad(10, 30, 74, 78, 0xFF302010, 0, 0, 1.25f, 1.25f)}}, kClampedStage, 1},
        {"kind-10 file: texel coordinates (times K_one), never vertical",
         tex_quad(64, 32, 10, 10, 20, 0, 0, 74, 52, 64, 32, 1), kQuadCalls,
         {{6, 4, 28, quad(10, 20, 74, 52, 0xFF302010, 0, 0, 80, 40)}}, kClampedStage, 1},
        {"textured quad, screen scale on: corners truncated toward zero",
         [&] {
             wr8(Screen2d::kScreenScaleOn, 1);
             // Left: 300 + (-301 - 300) * 0.5 = -0.5, which truncates to 0, where rounding down
             // would give -1. Right: 187.5 becomes 187. Top: 200 + (21 - 200) * 0.5 = 110.5
             // becomes 110, and bottom is exactly 126.
             tex_quad(64, 32, 13, -301, 21, 0, 0, 75, 52, 64, 32, 0)();
             // fresh() does not touch this switch, so the case has to turn it off again or it
             // would stay on for the cases after it.
             wr8(Screen2d::kScreenScaleOn, 0);
         },
         kQuadCalls, {{6, 4, 28, quad(0, 110, 187, 126, 0xFF302010, 0, 0, 1.25f, 1.25f)}}, kClampedStage, 1},
        {"untextured fan of 3: drawn", fan(3, 3, false), kFanCalls,
         {{7, 3, 28, {fan_a, fan_b, fan_c}}}, kNoStage, 1},
        {"untextured fan of 2: not drawn", fan(2, 2, false), {}, {}, kNoStage, kUntouched},
        {"textured fan of 3: not drawn", fan(3, 3, true), {}, {}, kNoStage, kUntouched},
        {"textured fan of 4: drawn", fan(4, 4, true), kTexturedFanCalls,
         {{7, 4, 28, {textured(fan_a), textured(fan_b), textured(fan_c), textured(fan_a)}}}, kClampedStage, 1},
        {"fan count negative: not drawn", fan(0x80000000, 3, false), {}, {}, kNoStage, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New fakes and replanted words, so that neither calls nor stage words carry over from the
        // case before.
        fresh();
        c.run();
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(drawn(), c.draws);
        const uint32_t dirty = rd32(d3d::kDirtyWord);
        auto word = [](uint32_t w) { return rd32(render::stage_word(0, w)); };
        switch (c.stage) {
        case kNoStage:
            EXPECT_EQ(dirty, 0x40000000u);
            // Every planted word is checked, so a stray write to the stage fails even if the draw
            // itself is right.
            for (uint32_t w = 0; w < 20; w++) EXPECT_EQ(word(w), kUntouched) << w;
            break;
        case kUntexturedStage:
            EXPECT_EQ(dirty, 0x40000800u);
            for (uint32_t w = 0; w < 20; w++) {
                // Words 14 and 19 become 0, word 12 becomes 2 and word 16 becomes 3. The other
                // sixteen keep the pattern.
                const uint32_t want = w == 14 || w == 19 ? 0 : w == 12 ? 2 : w == 16 ? 3 : kUntouched;
                EXPECT_EQ(word(w), want) << w;
            }
            break;
        case kClampedStage:
            EXPECT_EQ(dirty, 0x40000001u);
            for (uint32_t w = 0; w < 20; w++) {
                // Words 0 to 2 become 3, words 3 and 4 become 1, and word 5 becomes 0. Words 6 to
                // 19 keep the pattern.
                const uint32_t want = w <= 2 ? 3 : w == 5 ? 0 : w <= 4 ? 1 : kUntouched;
                EXPECT_EQ(word(w), want) << w;
            }
            break;
        }
        EXPECT_EQ(rd32(render::kBlendEnable), c.blend_shadow);
        // The shadows are checked only where the case lists the matching state call. The expected
        // list can stand in for the recorded one because the two were compared above.
        for (const std::string& line : c.calls) {
            if (line == "state 40354 = 207") {
                EXPECT_EQ(rd32(render::kDepthFunction), 0x207u);
            }
            if (line == "state 4035C = 0") {
                EXPECT_EQ(rd32(render::kDepthWriteEnable), 0u);
            }
        }
    }
}

// The fan array's bounds: 100 vertices fill it up to the count word; a
// 101st and a vertex after a draw without a new begin are refused (nothing
// written, fan_next kept), and a draw never reads more than 100.
TEST_F(Screen2dDrawing, FanArrayBounds) {
    const uint32_t colour = heap(16), point = fan_point(heap(16), 99.75f, 199.75f);
    wr32(colour, 0xFF0000FF);
    const Vertex v{200, 200, 1, 1, 0xFFFF0000, 0, 0};
    struct Case {
        // A null log means that the output is not checked, not that it must be empty.
        const char* name;
        uint32_t count, built;
        const char* log;
        uint32_t next_before_draw, drawn;
    } cases[] = {
        {"100 vertices fill the array", 100, 100, nullptr, 100, 100},
        {"a 101st is refused; the draw takes 100", 101, 101,
         "[2D] fan vertex 100 outside the array\n[2D] fan of 101 vertices drawn with the first 100\n", 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fresh();
        begin_fan(c.count);
        // Capturing starts before the vertices are added, because the refusal is logged while
        // building and the shortened draw only at the end.
        testing::internal::CaptureStderr();
        for (uint32_t i = 0; i < c.built; i++) call(0x000E1370, {point, colour});
        // Has to be read before the draw, which sets the index to -1. In the second case vertices
        // 0 to 99 are stored and the 101st leaves the index at 100.
        EXPECT_EQ(rd32(Screen2d::kFanNext), c.next_before_draw);
        // A vertex stored at index 100 would begin 2800 bytes into the array, right behind its
        // last slot, and its x would replace this count.
        EXPECT_EQ(rd32(Screen2d::kFanVertexCount), c.count) << "the count word after the array is kept";
        call(0x000E1440, {});
        const std::string log = testing::internal::GetCapturedStderr();
        if (c.log) {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
        ASSERT_EQ(draws_->draws.size(), 1u);
        EXPECT_EQ(draws_->draws[0].count, c.drawn);
        // Taken from the recorder's own list, since drawn() would stop after four vertices and
        // never reach the last one.
        EXPECT_EQ(draws_->draws[0].vertices.back().x, v.x);
        EXPECT_EQ(rdf(kFanArray + 28 * 99), 200.0f) << "the last vertex";
    }
}

// After a draw fan_next is -1: a vertex without a new begin would land 28
// bytes before the array, over the current texture record.
TEST_F(Screen2dDrawing, VertexAfterADrawRefused) {
    const uint32_t colour = heap(16), point = fan_point(heap(16), 99.75f, 199.75f);
    // A recognisable value for the record pointer, which lies within the 28 bytes in front of the
    // array.
    const uint32_t record_before = 0x0BADC0DE;
    wr32(Screen2d::kCurrentTextureRecord, record_before);
    // Fills the rest of the seven words where index -1 would land, skipping the record pointer so
    // that it keeps its own value.
    for (uint32_t a = kFanArray - 28; a < kFanArray; a += 4)
        if (a != Screen2d::kCurrentTextureRecord) wr32(a, 0x5A5A5A5A);
    begin_fan(3);
    for (int i = 0; i < 3; i++) call(0x000E1370, {point, colour});
    call(0x000E1440, {});
    // The rest of the test depends on this: with any other index the next vertices would not be
    // aimed in front of the array.
    ASSERT_EQ(rd32(Screen2d::kFanNext), 0xFFFFFFFFu);
    testing::internal::CaptureStderr();
    call(0x000E1370, {point, colour});
    // The textured builder must refuse as well. The point doubles as the texel pair, as nothing
    // should be stored from it.
    call(0x000E14E0, {point, point, colour});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[2D] fan vertex -1 outside the array\n"), std::string::npos) << log;
    EXPECT_EQ(rd32(Screen2d::kFanNext), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(Screen2d::kCurrentTextureRecord), record_before);
    for (uint32_t a = kFanArray - 28; a < kFanArray; a += 4)
        if (a != Screen2d::kCurrentTextureRecord) {
            EXPECT_EQ(rd32(a), 0x5A5A5A5Au);
        }
}

// Scissors, the screen-scale switch and the texture bind.
TEST_F(Screen2dDrawing, ScissorsScaleSwitchAndBind) {
    FakeFn scissors(kScissors, 12);
    std::vector<uint32_t> rectangle;
    // The rectangle is copied while the call is running, because what the pointer refers to need
    // not outlive it. A null pointer, as in the call that turns scissoring off, adds nothing.
    scissors.body([&](const FakeCall& c) {
        if (c.arg(2) != 0)
            for (uint32_t k = 0; k < 4; k++) rectangle.push_back(rd32(c.arg(2) + 4 * k));
    });
    call(0x000E1300, {3, 4, 600, 0xFFFFFFF0});
    call(0x000E1340, {});
    ASSERT_EQ(scissors.calls.size(), 2u);
    EXPECT_EQ(scissors.calls[0].arg(0), 1u);
    EXPECT_EQ(scissors.calls[0].arg(1), 0u);
    // The four values arrive as given, even the negative last one; the helper neither clamps nor
    // reorders them.
    EXPECT_EQ(rectangle, (std::vector<uint32_t>{3, 4, 600, 0xFFFFFFF0}));
    EXPECT_EQ(scissors.calls[1].args, (std::vector<uint32_t>{0, 0, 0}));

    // Only the low byte counts: 0x100 stores 0 although the argument is not zero, and 0x80 is kept
    // as 0x80 and not turned into 1.
    for (uint32_t value : {0x00000100u, 0xABCDEF01u, 0x00000080u}) {
        SCOPED_TRACE(value);
        EXPECT_EQ(GuestCall(0x000E1670).args({value}).pops(0).result(Result::Al).run().eax & 0xFF, value & 0xFF);
        EXPECT_EQ(rd8(Screen2d::kScreenScaleOn), value & 0xFF);
        EXPECT_EQ(GuestCall(0x000E1660).pops(0).result(Result::Al).run().eax & 0xFF, value & 0xFF);
    }

    const uint32_t record = heap(32), file = heap(0x100);
    wr32(record + render::xb::kRecordFile, file);
    // Binding does two things: it remembers the record for later quads and hands stage 0 an
    // address 44 bytes into the record's file.
    call(0x000E1350, {record});
    EXPECT_EQ(rd32(Screen2d::kCurrentTextureRecord), record);
    ASSERT_EQ(texture_->calls.size(), 1u);
    EXPECT_EQ(texture_->calls[0].args, (std::vector<uint32_t>{0, file + 44}));
}

// The record quads hand their arguments on: the record's file, the current
// record, and 0 as the vertical flag of the current record's quad.
TEST_F(Screen2dDrawing, RecordQuadsForward) {
    const uint32_t record = heap(32), file = heap(0x100);
    wr32(record + render::xb::kRecordFile, file);
    {
        // The quad itself is faked, so only the forwarding runs. The block ends this fake before
        // the second half begins.
        FakeFn quad_of_file(0x000E0D20, 0);
        quad_of_file.args(8);
        call(0x000E1680, {record, 1, 2, 3, 4, 5, 6, 7});
        ASSERT_EQ(quad_of_file.calls.size(), 1u);
        EXPECT_EQ(quad_of_file.calls[0].args, (std::vector<uint32_t>{file, 1, 2, 3, 4, 5, 6, 7}));
    }
    wr32(Screen2d::kCurrentTextureRecord, record);
    // Made only now, because the first half needs the real function at this address. The six
    // arguments should arrive as eight, with the current record in front and 0 behind.
    FakeFn quad_of_record(0x000E1680, 0);
    quad_of_record.args(8);
    call(0x000E1700, {11, 12, 13, 14, 15, 16});
    ASSERT_EQ(quad_of_record.calls.size(), 1u);
    EXPECT_EQ(quad_of_record.calls[0].args, (std::vector<uint32_t>{record, 11, 12, 13, 14, 15, 16, 0}));
}

}  // namespace
