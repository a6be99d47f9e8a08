// The trail ribbons' frame: the update (ageing, point-due flag and
// accumulator, release and death), the Lagrange interpolation of the edges,
// and the pass (render state, one strip per record joined by repeated
// vertices, colours and fade, the mirrored pass's fade and depth, the
// buffer's limit), and the entries no code reaches.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "guest/core/call_order.h"
#include "guest/render/pass_state_fakes.h"
#include "guest/render/render_state.h"
#include "guest/render/trail_fixtures.h"
#include "guest/render/trails.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;
using render::TrailPoint;
using render::TrailRecord;
using render::TrailRecords;
using render::TrailVertex;
using render::TrailVertexBuffer;

namespace VAVODO_TEST_FILE {

// Plants trail records directly, without the feeders, and runs the guest's update, interpolation
// and drawing pass on them. An unmirrored pass first ages the records and counts the live ones,
// then samples each ribbon from its newest point back and writes two vertices a sample into one
// shared buffer, drawn by a single call. A mirrored pass skips the update, so those tests set the
// live count themselves. Library calls go to fakes made anew by fake_library(), which must run
// before run_pass() in each case, since the checks read the recorded calls.
constexpr float kOne = 1.25f, kZero = 0.125f;  // roles()
constexpr uint32_t kFrameSeconds = 0x004B8BA0;
// Powers of two, like the frame times used with them, so sums and differences come out exact and
// the update's results can be compared for equality.
constexpr float kPeriod = 0.5f, kFadeOffset = 0.25f, kMirrorFade = 0.5f;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

uint32_t rec(uint32_t i) { return TrailRecords::record(i); }
uint32_t point(uint32_t r, uint32_t j) { return TrailRecord::point(r, j); }
// Computes an address without a bounds check. n may equal the capacity, which the buffer test uses
// to watch the slot just past the end.
uint32_t vertex(uint32_t n) { return TrailVertexBuffer::kAddress + TrailVertex::kBytes * n; }

class TrailPass : public GuestCodeTest {
protected:
    // One is 1.25 here, not 1, so that each factor of One shows up in the results. The planted
    // weights bring in one factor and the routine another, which scales interpolated positions by
    // 1.5625.
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter()
            .roles()
            .f32(render::kTrailPeriod, kPeriod)
            .f32(render::kTrailFadeOffset, kFadeOffset)
            .f32(render::kTrailMirrorFade, kMirrorFade);
        // Nodes 0, 1 (two points), 0, 0.5, 1 (three), 0, 0.5, 1, 2 (four)
        // with the weights One / product of the node differences.
        plant_trail_rules({{0.0f, 1.0f}, {0.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 1.0f, 2.0f}}, kOne);
    }

    // The pass's callees but the conversions, the view accessor and the
    // transpose, which run.
    void fake_library() {
        // Replacing calls_ drops the calls recorded for the previous case, and the pointers below
        // are set again to match. Without that, call counts would add up over a test's cases.
        calls_ = std::make_unique<CallOrder>();
        const PassStateFakes state(*calls_);
        shader_ = &state.shader;
        cull_ = &state.cull;
        texture_ = &state.texture;
        // The matrix is copied during the call, because the address in edx may not hold the same
        // data once the pass has gone on. Sixteen floats fill four constants.
        constants_ = &calls_->fake(0x00116AA0, 0, 0, [this](const FakeCall& c) {
            for (uint32_t e = 0; e < 16; e++) uploaded_[e] = rdf(c.edx + 4 * e);
        });
        states_ = &calls_->fake(0x00114AF0, 0);
        draw_ = &calls_->fake(0x001181A0, 16);
    }

    // A live record of `count` points, all edges at a = (1, 2, 3) and
    // b = (4, 5, 6) shifted by the point's index in x, ages `age`.
    static void trail(uint32_t i, int32_t count, float age, float lifetime, uint32_t c0 = 0x50142864,
                      uint32_t c1 = 0x00C80000, uint32_t c2 = 0x10203040, uint32_t c3 = 0x01020304) {
        // The count is stored as given, even 0, negative or above 30, and edges are filled for
        // kMaxPoints whatever it says. The due and released flags and the accumulator are not set;
        // a test that depends on them writes them itself.
        const uint32_t r = rec(i);
        wr8(r + TrailRecord::kActive, 1);
        wr8(r + TrailRecord::kFed, 1);
        wr32(r + TrailRecord::kCount, static_cast<uint32_t>(count));
        wrf(r + TrailRecord::kLifetime, lifetime);
        wr32(r + TrailRecord::kC0, c0);
        wr32(r + TrailRecord::kC1, c1);
        wr32(r + TrailRecord::kC2, c2);
        wr32(r + TrailRecord::kC3, c3);
        for (uint32_t j = 0; j < TrailRecord::kMaxPoints; j++) {
            const uint32_t p = point(r, j);
            wrf(p + TrailPoint::kAge, age);
            const float a[3] = {1.0f + j, 2.0f, 3.0f}, b[3] = {4.0f + j, 5.0f, 6.0f};
            for (uint32_t c = 0; c < 3; c++) {
                wrf(p + TrailPoint::kEdgeA + 4 * c, a[c]);
                wrf(p + TrailPoint::kEdgeB + 4 * c, b[c]);
            }
        }
    }

    uint32_t view() {
        const uint32_t v = heap(0x6F0, 16);
        // The values 1 to 16 differ from one another, so a matrix uploaded without the transpose
        // would not pass.
        for (uint32_t e = 0; e < 16; e++) wrf(v + 0x570 + 4 * e, static_cast<float>(e + 1));
        return v;
    }

    // The flag is passed as a full word, which lets a test set bits above the low byte. With the
    // low byte 0 the pass also runs the update and needs the frame time planted.
    void run_pass(uint32_t v, uint32_t mirrored) {
        GuestCall(0x00024C80).args({v, mirrored}).pops(0).result(Result::None).run();
    }

    // Gives the vertex count of the first draw, or 0 if the pass drew nothing.
    uint32_t drawn() const { return draw_->calls.empty() ? 0 : draw_->calls[0].arg(1); }

    std::unique_ptr<CallOrder> calls_;
    FakeFn *states_ = nullptr, *draw_ = nullptr, *shader_ = nullptr, *cull_ = nullptr, *texture_ = nullptr,
           *constants_ = nullptr;
    float uploaded_[16] = {};
};

// Death is decided before ageing: a newest point at 0.99999994 with a lifetime of 1 survives this
// update although it then stands near 1.375. A record that dies keeps its ages and its fed flag
// and is not counted.
TEST_F(TrailPass, UpdateAgesReleasesRetiresAndCounts) {
    struct Case {
        const char* name;
        float newest, lifetime, acc;
        uint8_t fed;
        // after
        uint8_t active, released, due;
        // The remainder after whole periods. Starting at 1.0, the sum is 1.375; taking off 0.5
        // twice leaves 0.375, yet the due flag is set just once and no second point is remembered.
        float acc_after;
        bool aged;
    } cases[] = {
        // dt = 0.375, period 0.5.
        {"fed, no point due", 0.25f, 1.0f, 0.0f, 1, 1, 0, 0, 0.375f, true},
        {"not fed: released", 0.25f, 1.0f, 0.0f, 0, 1, 1, 0, 0.375f, true},
        {"acc passes the period once", 0.25f, 1.0f, 0.25f, 1, 1, 0, 1, 0.125f, true},
        {"acc passes it twice", 0.25f, 1.0f, 1.0f, 1, 1, 0, 1, 0.375f, true},
        {"acc reaches the period exactly: not due", 0.25f, 1.0f, 0.125f, 1, 1, 0, 0, 0.5f, true},
        // 2^-26 above 0.125: the sum passes the period, its float does not.
        {"acc rounded onto the period: not due", 0.25f, 1.0f, std::nextafter(0.125f, 1.0f), 1, 1, 0, 0, 0.5f, true},
        {"newest as old as the lifetime: dies", 1.0f, 1.0f, 0.0f, 1, 0, 0, 0, 0.0f, false},
        {"newest just younger than the lifetime", 0.99999994f, 1.0f, 0.0f, 1, 1, 0, 0, 0.375f, true},
        {"NaN lifetime: dies", 0.25f, kNaN, 0.0f, 1, 0, 0, 0, 0.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wrf(kFrameSeconds, 0.375f);
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) wr8(rec(i) + TrailRecord::kActive, 0);
        trail(4, 3, 0.0f, c.lifetime);
        // Index 2 is the newest of three points, and its age alone decides whether the record
        // lives. The older points stay at 0 here, so a routine that tested one of them would get
        // the dying cases wrong.
        wrf(point(rec(4), 2), c.newest);
        wrf(point(rec(4), 3), 7.0f);  // beyond the count
        wr8(rec(4) + TrailRecord::kFed, c.fed);
        wr8(rec(4) + TrailRecord::kReleased, 0);
        wr8(rec(4) + TrailRecord::kPointDue, 0);
        wrf(rec(4) + TrailRecord::kAccumulator, c.acc);
        trail(7, 2, 0.0f, 1.0f);
        wr8(rec(7) + TrailRecord::kActive, 0);  // inactive: untouched
        // A stale 9 shows that the count is worked out anew and not added to.
        wr32(render::kTrailLiveCount, 9);
        GuestCall(0x00024120).pops(0).result(Result::None).run();
        const uint32_t r = rec(4);
        EXPECT_EQ(rd8(r + TrailRecord::kActive), c.active);
        EXPECT_EQ(rd8(r + TrailRecord::kReleased), c.released);
        EXPECT_EQ(rd8(r + TrailRecord::kPointDue), c.due);
        EXPECT_EQ(rdf(r + TrailRecord::kAccumulator), c.acc_after);
        EXPECT_EQ(rd32(render::kTrailLiveCount), c.active ? 1u : 0u);
        // A surviving record has its fed flag cleared, so a feeder must set it again before the
        // next update or the record is released.
        EXPECT_EQ(rd8(r + TrailRecord::kFed), c.active ? 0u : c.fed);
        EXPECT_EQ(rdf(point(r, 0)), c.aged ? 0.375f : 0.0f);
        EXPECT_EQ(rdf(point(r, 1)), c.aged ? 0.375f : 0.0f);
        EXPECT_EQ(rdf(point(r, 3)), 7.0f);
        EXPECT_EQ(rdf(point(rec(7), 0)), 0.0f);
    }
}

// The count is read as signed and must lie in 1 to 30 for the update to walk the points. Outside
// that range the record is neither aged, counted nor retired, so a bad count cannot lead to reads
// beyond the record.
TEST_F(TrailPass, CountsOutsideTheRecordAreSkipped) {
    struct Case {
        int32_t count;
        bool walked;
    } cases[] = {{1, true}, {30, true}, {31, false}, {0, false}, {-5, false}, {0x7FFFFFFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        fake_library();
        wrf(kFrameSeconds, 0.25f);
        wr8(render::kTrailsEnabled, 1);
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) wr8(rec(i) + TrailRecord::kActive, 0);
        trail(9, c.count, 0.0f, 8.0f);
        run_pass(view(), 0);
        EXPECT_EQ(rd32(render::kTrailLiveCount), c.walked ? 1u : 0u);
        EXPECT_EQ(rd8(rec(9) + TrailRecord::kActive), 1u) << "left as it is";
        EXPECT_EQ(rdf(point(rec(9), 0)), c.walked ? 0.25f : 0.0f);
        // A single point is aged and counted as live, but a strip needs two.
        EXPECT_EQ(draw_->calls.size(), c.walked && c.count >= 2 ? 1u : 0u);
    }
}

// The routine uses the point at idx and up to three before it, n = min(idx + 1, 4). The node at t
// = 0 is the point idx itself and later nodes step back in age order, so idx 4 at t = 2 meets
// point 1.
TEST_F(TrailPass, InterpolationPassesThroughThePointsAtTheirNodes) {
    const uint32_t r = rec(0);
    trail(0, 5, 0.0f, 1.0f);
    // Squares make this coordinate curved: 0, 1, 4, 9, 16. With evenly spaced values, an
    // interpolant that used the wrong points could still look right.
    for (uint32_t j = 0; j < 5; j++) wrf(point(r, j) + TrailPoint::kEdgeA + 4, static_cast<float>(j * j));
    const uint32_t out = heap(TrailPoint::kBytes);
    struct Case {
        int32_t idx;
        float t;
        uint32_t n;
        int32_t through;  // the point the interpolant meets, -1 for none
    } cases[] = {
        {1, 0.0f, 2, 1}, {1, 1.0f, 2, 0},                     // the lowest index the pass uses
        {2, 0.0f, 3, 2}, {2, 0.5f, 3, 1}, {2, 1.0f, 3, 0},
        {3, 0.0f, 4, 3}, {3, 0.5f, 4, 2}, {3, 1.0f, 4, 1}, {3, 2.0f, 4, 0},
        {4, 2.0f, 4, 1},                                      // four points at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "idx " << c.idx << " t " << c.t);
        // Word 0 of the output is the age slot. The 99 planted there shows that just the six edge
        // words after it are written.
        wrf(out, 99.0f);
        const GuestCallResult res = GuestCall(0x00024200)
                                        .ecx(r)
                                        .args({out, static_cast<uint32_t>(c.idx), vavodo_bits(c.t)})
                                        .pops(12)
                                        .result(Result::Regs)
                                        .run();
        EXPECT_EQ(res.eax, out);
        EXPECT_EQ(res.edx, c.n);
        EXPECT_EQ(rdf(out), 99.0f) << "the age is not written";
        // Weight x product = One x One at a node.
        const uint32_t p = point(r, static_cast<uint32_t>(c.through));
        // Words 1 to 6 are the two edges. For idx 2 and t = 0.5, the squared coordinate of point 1
        // comes back as 1.5625 x 1.
        for (uint32_t w = 1; w < 7; w++) EXPECT_NEAR(rdf(out + 4 * w), kOne * kOne * rdf(p + 4 * w), 1e-4) << w;
    }
    // One point: the weight at 0x18D27C alone; none: cleared positions.
    wrf(0x0018D27C, 3.0f);
    GuestCallResult res =
        GuestCall(0x00024200).ecx(r).args({out, 0, vavodo_bits(0.7f)}).pops(12).result(Result::Regs).run();
    EXPECT_EQ(res.edx, 1u);
    EXPECT_EQ(rdf(out + TrailPoint::kEdgeB), 3.0f * kOne * 4.0f);
    // Index -1 leaves no points to sum, and the edges come back as zero words instead of keeping
    // the previous result.
    res = GuestCall(0x00024200).ecx(r).args({out, 0xFFFFFFFF, 0}).pops(12).result(Result::Regs).run();
    EXPECT_EQ(res.edx, 0u);
    for (uint32_t w = 1; w < 7; w++) EXPECT_EQ(rd32(out + 4 * w), 0u);
}

// Ageing does not depend on the drawing switch, so trails go on growing older while hidden. The
// age of point 0 tells whether the update ran: 0.25 after one frame, 0 without it.
TEST_F(TrailPass, NothingToDrawTouchesNoState) {
    struct Case {
        const char* name;
        uint32_t mirrored;
        uint8_t enabled;
        bool live;
        bool updated;
    } cases[] = {
        {"no live trail", 0, 1, false, true},
        {"no live trail, mirrored: nothing at all", 1, 1, false, false},
        {"drawing switched off: still aged", 0, 0, true, true},
        {"mirrored bit 8 alone is not the flag", 0x100, 0, true, true},
    };
    // The cases without a live trail must stay ahead of the others. The loop clears only the
    // active flags, and an age left in record 2 by a live case would break the expected 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_library();
        wrf(kFrameSeconds, 0.25f);
        wr8(render::kTrailsEnabled, c.enabled);
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) wr8(rec(i) + TrailRecord::kActive, 0);
        if (c.live) trail(2, 2, 0.0f, 4.0f);
        run_pass(view(), c.mirrored);
        // An empty list means that not even the shader or a render state was set, so the pass
        // decides before it touches the device.
        EXPECT_EQ(calls_->addresses(), std::vector<uint32_t>{});
        EXPECT_EQ(rdf(point(rec(2), 0)), c.live && c.updated ? 0.25f : 0.0f);
    }
}

// A segment between two points takes 11 samples. The first sample of a strip writes three vertices
// and later ones two, so two points give 3 + 10 x 2 = 23. A following strip starts with four, the
// extra one being the join, which adds 24 and makes 47.
TEST_F(TrailPass, StripsOfRecordsJoinedFadedAndColoured) {
    struct Case {
        const char* name;
        std::vector<int32_t> counts;  // per record 0, 1, ...; 0 leaves it inactive
        float age, lifetime;
        uint32_t mirrored;
        uint32_t vertices;
    } cases[] = {
        {"one record of two points: 11 samples", {2}, 0.0f, 8.0f, 0, 23},
        {"a second record adds the join and 23", {2, 2}, 0.0f, 8.0f, 0, 47},
        {"a record of one point is not drawn", {1, 2}, 0.0f, 8.0f, 0, 23},
        {"an inactive record between", {2, 0, 2}, 0.0f, 8.0f, 0, 47},
        {"three points: 22 samples", {3}, 0.0f, 8.0f, 0, 45},
        {"faded newest point: one sample", {2}, 0.3125f, 0.5f, 0, 3},
        {"mirrored", {2}, 0.0f, 8.0f, 1, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_library();
        // With a frame time of 0 the update still counts the live records but leaves the planted
        // ages alone, so the fade can be worked out from c.age.
        wrf(kFrameSeconds, 0.0f);
        wr8(render::kTrailsEnabled, 1);
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) wr8(rec(i) + TrailRecord::kActive, 0);
        for (uint32_t i = 0; i < c.counts.size(); i++)
            if (c.counts[i] != 0) trail(i, c.counts[i], c.age, c.lifetime);
        wr32(render::kTrailLiveCount, 1);  // the mirrored pass does not update it
        const uint32_t v = view();
        run_pass(v, c.mirrored);
        ASSERT_EQ(draw_->calls.size(), 1u);
        EXPECT_EQ(draw_->calls[0].arg(0), 6u);
        EXPECT_EQ(drawn(), c.vertices);
        EXPECT_EQ(draw_->calls[0].arg(2), TrailVertexBuffer::kAddress);
        EXPECT_EQ(draw_->calls[0].arg(3), 16u);
        const std::vector<uint32_t> order = {0x000E1DE0, 0x000E2000, 0x00114F20, 0x00114AF0, 0x00114AF0,
                                             0x00117AD0, 0x00116AA0, 0x00114AF0, 0x001181A0};
        EXPECT_EQ(calls_->addresses(), order);
        std::vector<std::pair<uint32_t, uint32_t>> states;
        for (const FakeCall& s : states_->calls) states.push_back({s.ecx, s.edx});
        // Only the third state call depends on the pass: the mirrored one sets the depth function,
        // the normal one the blend destination.
        const std::pair<uint32_t, uint32_t> last =
            c.mirrored ? std::pair<uint32_t, uint32_t>{0x40354, 0x207} : std::pair<uint32_t, uint32_t>{0x40348, 1};
        EXPECT_EQ(states, (std::vector<std::pair<uint32_t, uint32_t>>{{0x4035C, 0}, {0x40304, 1}, last}));
        // The states are also read back from the guest's own copies, which must agree with what
        // the fakes were given.
        EXPECT_EQ(rd32(render::kDepthWriteEnable), 0u);
        EXPECT_EQ(rd32(render::kBlendEnable), 1u);
        EXPECT_EQ(rd32(c.mirrored ? render::kDepthFunction : render::kBlendDestination), c.mirrored ? 0x207u : 1u);
        // Shader 39, culling off, no texture; the transposed view matrix
        // goes to constants 96 to 99.
        EXPECT_EQ(shader_->calls[0].arg(0), 39u);
        EXPECT_EQ(cull_->calls[0].arg(0), 0u);
        EXPECT_EQ(texture_->calls[0].arg(0), 0u);
        EXPECT_EQ(texture_->calls[0].arg(1), 0u);
        EXPECT_EQ(constants_->calls[0].ecx, 96u);
        for (uint32_t row = 0; row < 4; row++)
            for (uint32_t col = 0; col < 4; col++)
                EXPECT_EQ(uploaded_[4 * row + col], rdf(v + 0x570 + 4 * (4 * col + row)));

        // First sample: first vertex (edge b of the newest point), its copy,
        // the second vertex (edge a). One x One x the point at t = node 0.
        const uint32_t newest = static_cast<uint32_t>(c.counts[c.counts[0] == 1 ? 1 : 0] - 1);
        EXPECT_NEAR(rdf(vertex(0)), kOne * kOne * (4.0f + newest), 1e-4);
        EXPECT_NEAR(rdf(vertex(2)), kOne * kOne * (1.0f + newest), 1e-4);
        // A vertex is four words, three for the position and one for the colour, which matches the
        // stride of 16 given to the draw.
        for (uint32_t w = 0; w < 4; w++) EXPECT_EQ(rd32(vertex(1) + 4 * w), rd32(vertex(0) + 4 * w));
        // Colours at u = 0: v = One; H = One - (age + offset) / lifetime,
        // Zero at least, halved when mirrored. c0 = (0x64, 0x28, 0x14, 0x50).
        double h = kOne - (c.age + kFadeOffset) / c.lifetime;
        if (h < kZero) h = kZero;
        if (c.mirrored) h *= kMirrorFade;
        // The product is cut off, not rounded: 80 x 1.25 x 1.21875 = 121.875 gives 121, and the
        // mirrored half gives 60. The fade acts on alpha alone; red, green and blue below carry
        // just the factor One.
        const uint32_t alpha = static_cast<uint32_t>(0x50 * 1.25 * h) & 0xFF;
        EXPECT_EQ(rd32(vertex(0) + 12), alpha << 24 | 125u << 16 | 50u << 8 | 25u);
        if (c.vertices > 3) {
            // Second sample at u = du = One / (10 count - 10) (0.125 for two
            // points): c0 x (One - du) + c1 x du; c1 = (0, 0, 0xC8, 0).
            const double du = c.counts[0] == 3 ? 0.0625 : 0.125, v1 = kOne - du;
            const uint32_t a2 = static_cast<uint32_t>(0x50 * v1 * h) & 0xFF;
            const uint32_t red = static_cast<uint32_t>(0x64 * v1), green = static_cast<uint32_t>(0x28 * v1),
                           blue = static_cast<uint32_t>(0x14 * v1 + 0xC8 * du);
            EXPECT_EQ(rd32(vertex(3) + 12), a2 << 24 | red << 16 | green << 8 | blue);
        }
        if (c.counts.size() > 1 && c.vertices == 47) {
            // The join: the last vertex of the first strip, then the first
            // vertex of the next twice.
            for (uint32_t w = 0; w < 4; w++) {
                // Vertex 22 ends the first strip, 23 repeats it, and 24 and 25 are the next
                // strip's first vertex twice. The repeats give triangles without area, so one draw
                // can hold both ribbons with nothing visible between them.
                EXPECT_EQ(rd32(vertex(23) + 4 * w), rd32(vertex(22) + 4 * w));
                EXPECT_EQ(rd32(vertex(25) + 4 * w), rd32(vertex(24) + 4 * w));
            }
        }
    }
}

// The colour weights are not clamped, so a channel can exceed 255. It is then masked to a byte and
// wraps around instead of saturating.
TEST_F(TrailPass, ChannelsPastTheEndColourKeepTheirLowByte) {
    fake_library();
    wr8(render::kTrailsEnabled, 1);
    for (uint32_t i = 0; i < TrailRecords::kRecords; i++) wr8(rec(i) + TrailRecord::kActive, 0);
    // Four points: u steps by One / 30 and reaches 32 x 1.25 / 30 = 1.333 at
    // the last sample; red runs from 0 (c0) to 200 (c1): 266, low byte 10.
    trail(0, 4, 0.0f, 8.0f, 0x00000000, 0x000000C8);
    // The mirrored run below does not recount, and with a live count of 0 it would return before
    // drawing.
    wr32(render::kTrailLiveCount, 1);
    run_pass(view(), 1);
    ASSERT_EQ(drawn(), 67u);
    // 33 samples make 3 + 32 x 2 = 67 vertices, so 65 is the edge b vertex of the last sample.
    // There 266 is 0x10A, of which 0x0A remains.
    EXPECT_EQ((rd32(vertex(65) + 12) >> 16) & 0xFF, 10u);
    EXPECT_EQ((rd32(vertex(0) + 12) >> 16) & 0xFF, 0u);
}

// Replaces the interpolation with a fake to see which index and parameter the pass asks for.
// Segments run from the newest pair down, so four points give index 3, then 2, then 1, with 11
// calls each.
TEST_F(TrailPass, SampleStepsAndSegments) {
    struct Case {
        int32_t count;
        uint32_t dt_bits;
    } cases[] = {
        {2, 0x3E000000},  // du = One / 10
        {3, 0x3D800000},  // du = One / 20
        {4, 0x3D088889},  // 1/30 from four points on
        {30, 0x3D088889},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        fake_library();
        FakeFn interpolation(0x00024200, 12);
        // Returns what the real routine does, the output address in eax and a point count in edx,
        // in case the pass reads either. The edges themselves stay unwritten, as no vertex is
        // checked here.
        interpolation.body([](const FakeCall& call) {
            g_eax = call.arg(0);
            g_edx = 2;
        });
        wr8(render::kTrailsEnabled, 1);
        for (uint32_t i = 0; i < TrailRecords::kRecords; i++) wr8(rec(i) + TrailRecord::kActive, 0);
        trail(5, c.count, 0.0f, 8.0f);
        wr32(render::kTrailLiveCount, 1);
        run_pass(view(), 1);
        const auto& calls = interpolation.calls;
        ASSERT_EQ(calls.size(), 11u * (c.count - 1));
        // The expected t is built by repeated float addition because the check compares bits;
        // computing sample x step could round differently. It starts again from 0 at each segment.
        float t = 0.0f;
        for (size_t s = 0; s < calls.size(); s++) {
            if (s % 11 == 0) t = 0.0f;
            EXPECT_EQ(calls[s].ecx, rec(5));
            EXPECT_EQ(calls[s].arg(1), static_cast<uint32_t>(c.count - 1) - s / 11) << s;
            EXPECT_EQ(calls[s].arg(2), vavodo_bits(t)) << s;
            t = t + std::bit_cast<float>(c.dt_bits);
        }
        EXPECT_EQ(calls.back().arg(1), 1u) << "the lowest index is 1";
    }
}

// The 13 records offer far more samples than fit. A sample may need four vertices, so writing goes
// on only while at most 4092 are used, which keeps the worst case at 4096.
TEST_F(TrailPass, BufferHoldsAtMost4096Vertices) {
    fake_library();
    wr8(render::kTrailsEnabled, 1);
    for (uint32_t i = 0; i < TrailRecords::kRecords; i++) trail(i, 30, 0.0f, 8.0f);
    wr32(render::kTrailLiveCount, 1);
    // The fill runs one vertex past the capacity, so that a write just beyond the buffer would be
    // seen.
    for (uint32_t n = 0; n <= TrailVertexBuffer::kCapacity; n++)
        for (uint32_t w = 0; w < 4; w++) wr32(vertex(n) + 4 * w, 0x5A5A5A5A);
    run_pass(view(), 1);
    // 319 samples a record: the first writes three vertices (four with the
    // join to an earlier record), the others two; a sample writes only
    // while fewer than 4093 are written.
    uint32_t written = 0;
    // Mirrors the pass's limit. Six records use 639 + 5 x 640 = 3839 vertices; the seventh goes on
    // to 4093 and stops there, and later records add nothing.
    for (uint32_t r = 0; r < TrailRecords::kRecords; r++)
        for (uint32_t s = 0; s < 11 * 29; s++)
            if (written <= 4092) written += s > 0 ? 2 : written > 0 ? 4 : 3;
    ASSERT_EQ(draw_->calls.size(), 1u);
    EXPECT_EQ(drawn(), written);
    EXPECT_LE(written, TrailVertexBuffer::kCapacity);
    // The last counted vertex must have been written, and the loop below checks that nothing after
    // it was. Together they tie the drawn count to the buffer's real contents.
    EXPECT_NE(rd32(vertex(written - 1) + 12), 0x5A5A5A5Au);
    for (uint32_t n = written; n <= TrailVertexBuffer::kCapacity; n++)
        ASSERT_EQ(rd32(vertex(n)), 0x5A5A5A5Au) << "vertex " << n << " is past the count";
}

// Needs no planted trail, as the addresses are handed to the shared helper and no routine runs
// first. They differ from the entry points the other tests call; 0x00024255, for instance, lies a
// little past the interpolation's entry at 0x00024200.
TEST_F(TrailPass, EntriesNoCodeReachesAreTraps) {
    expect_unreached({0x00023FD5, 0x0002448F, 0x00024638, 0x000246B3, 0x000248DC, 0x0002496B, 0x00024DEE,
                            0x00025075, 0x0002507C, 0x0002429E, 0x00024D80, 0x00024E04, 0x00024255, 0x0002426D,
                            0x000251D7, 0x000243EC, 0x000243D0});
}

}  // namespace
