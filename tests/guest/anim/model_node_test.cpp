// The model node: reset and its one publication, creation, the transform
// step (root motion and placement blend), the world matrix update and its
// hand-over, the attachment table, the broadcasts and the accessors.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "library_fakes.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

namespace nd = anim::node;
namespace md = anim::model;

// Both addresses are guest memory that the tests fill in themselves. SetUp only stores
// kModelVtable in the model, so a test that draws must first plant its slots with FakeVtable; the
// attached objects of the broadcasts carry kObjectVtable in their first word.
constexpr uint32_t kModelVtable = 0x00300000;
constexpr uint32_t kObjectVtable = 0x00300100;

// Fixture with one node bound to one bare model, rebuilt before each test. The numbers in its two
// sets are relied on far below: own animation 0 has length 120, 1 is absent and 2 has length 45,
// while the override set answers 333 for its animation 1. Changing a plan here changes what the
// attachment, accessor and query tests expect.
class ModelNode : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_ = std::make_unique<ModelBench>(heap(0x20000), 0x20000);
        AnimationSetPlan plan;
        plan.parts = 3;
        // List 4 starts with a part number wider than 16 bits, so an attachment entry, which keeps
        // 16 bits of it, shows 0x2345 while the direct query gives 0x12345. List 6 exists but is
        // empty, and list 5 is left out to stand for an absent one.
        plan.chunks = {{4, {0x12345, 7}}, {6, {}}};
        AnimationPlan a0, a2;
        a0.length = 120;
        a2.length = 45;
        plan.animations = {a0, std::nullopt, a2};
        bench_->build_set(plan);
        AnimationSetPlan other;
        AnimationPlan o1;
        o1.length = 333;
        other.animations = {AnimationPlan{}, o1};
        bench_->build_override(other);
        model_ = bench_->bare_model(kModelVtable);
        node_ = bench_->bare_node(model_);
    }

    // Opt-in, so that a test can run the transform through the real matrix routines by not calling
    // it. The fakes are held by the fixture and therefore stay in place until the test ends.
    void fake_library() { library_ = std::make_unique<LibraryFakes>(); }

    // The w is the caller's choice because it serves as a marker: clearing the motion puts w back
    // to 1, so a test that starts from 0.3 can tell untouched motion from cleared motion.
    void put_motion(float x, float y, float z, float w) { put_anim_vec4(model_ + md::kRootMotion, {x, y, z, w}); }
    void put_position(float x, float y, float z) { put_anim_vec4(node_ + nd::kPosition, {x, y, z, 1.0f}); }

    // Runs the transform step; returns what it wrote through the three pointers.
    AnimVec4 step() {
        // The guest routine gets three separate float pointers, here neighbours in one block. The
        // fourth float is primed with -9 and comes back as w, so a w of -9 means that nothing was
        // written past the third output; it is not the w of the position.
        const uint32_t out = heap(16);
        wrf(out + 12, -9.0f);
        GuestCall(0x00025A80).ecx(node_).args({out, out + 4, out + 8}).pops(12).result(Result::None).run();
        return get_anim_vec4(out);
    }

    // Owns the guest-side sets, model and node whose addresses the tests use. model_ and node_ are
    // plain guest addresses into what it built.
    std::unique_ptr<ModelBench> bench_;
    uint32_t model_ = 0, node_ = 0;
    std::unique_ptr<LibraryFakes> library_;
};

TEST_F(ModelNode, ResetClearsThePoseAndPublishesOnce) {
    // The byte starts nonzero so that the reset's write of 0 to it can be seen.
    ImagePlanter().u8(0x18D2BC, 0x80);
    FakeFn publish(0x000E4E00, 0);
    // The fake pops nothing from the stack, so the number of arguments to record has to be given
    // here; fakes with a pop size, such as the constructor's 24 bytes for six words, do without
    // it.
    publish.args(2);
    // Filling the record with a pattern makes both kinds of result visible: fields the reset
    // writes lose it, and fields it leaves alone keep it. The model pointer is overwritten by the
    // fill too, so it is put back right after.
    for (uint32_t i = 0; i < nd::kBytes; i += 4) wr32(node_ + i, 0xABABABAB);
    wr32(node_ + nd::kModel, model_);
    // Neither the node nor the list of recorded calls is cleared between the passes. Exactly one
    // recorded call in both passes therefore means that the first reset published and the second
    // did not.
    for (int pass = 0; pass < 2; pass++) {
        SCOPED_TRACE(pass);
        GuestCallResult r = GuestCall(0x00026A30).ecx(node_).pops(0).result(Result::Eax).run();
        EXPECT_EQ(r.eax, node_);
        ASSERT_EQ(publish.calls.size(), 1u);
        EXPECT_EQ(publish.calls[0].arg(0), 0x17076Cu);
        EXPECT_EQ(publish.calls[0].arg(1), 0x20113Cu);
        EXPECT_EQ(rd8(0x18D2BC), 0u);
        for (uint32_t i = 0; i < nd::kAttachmentSlots; i++) {
            EXPECT_EQ(rd32(nd::attachment(node_, i)), 0u);
            EXPECT_EQ(rd32(nd::attachment(node_, i) + 4), 0u);
        }
        EXPECT_EQ(rd32(node_ + nd::kAttachmentCount), 0u);
        EXPECT_EQ(rd8(node_ + nd::kPlacing), 0u);
        EXPECT_EQ(rd8(node_ + nd::kPlacing + 1), 0xABu);  // a byte only
        EXPECT_EQ(rd32(node_ + nd::kOwner), 0u);
        EXPECT_EQ(rd32(node_ + nd::kModel), model_);
        // Elements 0, 5, 10 and 15 form the diagonal of the 4 by 4 matrix, so this is a check for
        // the identity.
        for (uint32_t e = 0; e < 16; e++) EXPECT_EQ(rdf(node_ + nd::kWorld + 4 * e), e % 5 == 0 ? 1.0f : 0.0f) << e;
        EXPECT_EQ(rd32(node_ + nd::kHeading), 0u);
        for (uint32_t k = 0; k < 3; k++) EXPECT_EQ(rd32(node_ + nd::kAngles + 4 * k), 0u);
        EXPECT_EQ(rdf(node_ + nd::kAngleW), 1.0f);
        EXPECT_EQ(get_anim_vec4(node_ + nd::kPosition).w, 1.0f);
        // The placement endpoints are outside what the reset writes: the first word of the start
        // and the last word of the target still hold the pattern.
        EXPECT_EQ(rd32(node_ + nd::kPlaceStart), 0xABABABABu);
        EXPECT_EQ(rd32(node_ + nd::kPlaceTarget + 12), 0xABABABABu);
    }
}

// The start-up initialiser resets the eight static records through the real reset.
TEST_F(ModelNode, StaticRecordsResetAtStartUp) {
    // Each record gets nonzero values before the initialiser runs. Owner and count must turn to 0,
    // while the model word must survive, as it does when a single node is reset.
    for (uint32_t i = 0; i < nd::kStaticRecordCount; i++) {
        const uint32_t r = nd::kStaticRecords + nd::kStaticRecordBytes * i;
        wr32(r + nd::kOwner, 0x1234);
        wr32(r + nd::kAttachmentCount, 5);
        wr32(r + nd::kModel, 0x4444);
    }
    GuestCall(0x0010ED60).ra(0x000FEDF9).pops(0).result(Result::None).run();
    for (uint32_t i = 0; i < nd::kStaticRecordCount; i++) {
        const uint32_t r = nd::kStaticRecords + nd::kStaticRecordBytes * i;
        SCOPED_TRACE(i);
        EXPECT_EQ(rd32(r + nd::kOwner), 0u);
        EXPECT_EQ(rd32(r + nd::kAttachmentCount), 0u);
        EXPECT_EQ(rd32(r + nd::kModel), 0x4444u);
        EXPECT_EQ(rdf(r + nd::kWorld), 1.0f);
        EXPECT_EQ(rdf(r + nd::kPosition + 12), 1.0f);
    }
}

TEST_F(ModelNode, CreateBuildsAndInitialisesTheModel) {
    for (bool spent : {false, true}) {
        SCOPED_TRACE(spent ? "pool spent" : "block given");
        const uint32_t node = bench_->bare_node();
        // A stale pointer is planted so that both outcomes have to replace it: with the block when
        // the allocator delivers, with 0 when it does not.
        wr32(node + nd::kModel, 0x5555);
        const uint32_t block = heap(md::kBytes);
        FakeFn alloc(0x000E6B50, 0);
        alloc.args(1).returns_eax(spent ? 0 : block);
        FakeFn construct(0x0002B9A0, 24);
        construct.returns_eax(block);
        FakeFn init(0x00028030, 0);
        init.returns_eax(0);  // a failed initialisation is ignored
        // The five arguments make up the 20 bytes popped. The constructor receives them unchanged
        // behind the node's own address, which is why its fake pops 24.
        GuestCallResult r = GuestCall(0x00025980)
                                .ecx(node)
                                .args({0xA1, 0xA2, 0xA3, 0xA4, 0xA5})
                                .pops(20)
                                .result(Result::Al)
                                .run();
        ASSERT_EQ(alloc.calls.size(), 1u);
        EXPECT_EQ(alloc.calls[0].arg(0), md::kBytes);
        if (spent) {
            EXPECT_EQ(r.eax, 0u);
            EXPECT_EQ(rd32(node + nd::kModel), 0u);
            EXPECT_TRUE(construct.calls.empty());
            EXPECT_TRUE(init.calls.empty());
            continue;
        }
        EXPECT_EQ(r.eax & 0xFF, 1u);
        EXPECT_EQ(rd32(node + nd::kModel), block);
        ASSERT_EQ(construct.calls.size(), 1u);
        EXPECT_EQ(construct.calls[0].ecx, block);
        EXPECT_EQ(construct.calls[0].args, (std::vector<uint32_t>{node, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
        ASSERT_EQ(init.calls.size(), 1u);
        EXPECT_EQ(init.calls[0].ecx, block);
        // The sequence numbers are comparable between different fakes, so this pins the order: the
        // block is constructed before it is initialised.
        EXPECT_LT(construct.calls[0].seq, init.calls[0].seq);
    }
}

// Root motion of the planted zero length stays pending; any other is turned
// with the node, added to the position and cleared.
TEST_F(ModelNode, TransformStepFoldsRootMotion) {
    ImagePlanter().roles();  // the zero at 0.125
    fake_library();
    put_position(1, 2, 3);
    // The vector has length 0.125, equal to the planted zero, so the step must treat it as no
    // motion at all. A routine with a built-in zero would add it and move x to 1.125.
    put_motion(0.125f, 0, 0, 0.3f);
    AnimVec4 out = step();
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 2.0f);
    EXPECT_EQ(out.z, 3.0f);
    EXPECT_EQ(out.w, -9.0f);
    EXPECT_EQ(get_anim_vec4(model_ + md::kRootMotion).w, 0.3f);
    EXPECT_EQ(get_anim_vec4(model_ + md::kRootMotion).x, 0.125f);
    EXPECT_TRUE(library_->products.empty());  // nothing turned

    // A motion of one unit along x turned by the heading adds (cos, sin, 0). At a quarter turn the
    // position (1, 2, 3) becomes about (1, 3, 3).
    for (double psi : {0.0, 0.6, 3.14159265358979 / 2, -2.2}) {
        SCOPED_TRACE(psi);
        put_position(1, 2, 3);
        wrf(node_ + nd::kHeading, static_cast<float>(psi));
        put_motion(1, 0, 0, 0.3f);
        out = step();
        EXPECT_NEAR(out.x, 1 + std::cos(psi), 1e-6);
        EXPECT_NEAR(out.y, 2 + std::sin(psi), 1e-6);
        EXPECT_NEAR(out.z, 3.0, 1e-6);
        // The stored position has to agree with the values handed out through the pointers, and
        // the pending motion must go back to x 0 and w 1 although it started with w 0.3.
        const AnimVec4 pos = get_anim_vec4(node_ + nd::kPosition);
        EXPECT_EQ(pos.x, out.x);
        EXPECT_EQ(pos.w, 1.0f);
        const AnimVec4 pending = get_anim_vec4(model_ + md::kRootMotion);
        EXPECT_EQ(pending.x, 0.0f);
        EXPECT_EQ(pending.w, 1.0f);
    }
    // The motion is taken in the node's frame: an angle about X turns y into z.
    put_position(0, 0, 0);
    // The loop above left the last heading in the node; without this the result would mix both
    // turns.
    wrf(node_ + nd::kHeading, 0);
    wrf(node_ + nd::kAngleX, static_cast<float>(3.14159265358979 / 2));
    put_motion(0, 2, 0, 1);
    out = step();
    EXPECT_NEAR(out.y, 0.0, 1e-6);
    EXPECT_NEAR(out.z, 2.0, 1e-6);
}

// The placement blend start (upper - t) + target t with t the blend
// counter over its length (unsigned), clamped to the planted ends.
TEST_F(ModelNode, PlacementBlend) {
    ImagePlanter().roles();  // ends 0.125 and 1.25
    ImagePlanter().f32(0x170628, 300.0f);  // the bias of the unsigned conversion
    put_motion(0.125f, 0, 0, 1);           // no root motion
    put_anim_vec4(node_ + nd::kPlaceStart, {4, 8, -2, 1});
    put_anim_vec4(node_ + nd::kPlaceTarget, {8, 0, 2, 1});
    struct Case {
        const char* name;
        uint32_t elapsed, length;
        AnimVec4 want;
    };
    // Both weights use the planted upper end 1.25. For the half case t is 0.5, so x is 4 * 0.75 +
    // 8 * 0.5 = 7 and z is -2 * 0.75 + 2 * 0.5 = -0.5. At 10 of 200, t = 0.05 is raised to 0.125,
    // giving x = 4 * 1.125 + 8 * 0.125 = 5.5. The w is 1.25 throughout because the two weights add
    // up to the upper end. The negative counter reads as -100 when converted signed; adding the
    // planted bias of 300 gives 200, and 200 of 400 is the half case again.
    const std::vector<Case> cases = {
        {"above: the upper end", 300, 200, {10, 0, 2.5f, 1.25f}},
        {"equal", 200, 200, {9, 2, 1.5f, 1.25f}},
        {"half", 100, 200, {7, 6, -0.5f, 1.25f}},
        {"below the lower end", 10, 200, {5.5f, 9, -2, 1.25f}},
        {"negative counter, unsigned", static_cast<uint32_t>(-100), 400, {7, 6, -0.5f, 1.25f}},
    };
    // Any nonzero byte would do for the flag; 0x40 shows that the blend does not depend on the
    // lowest bit or on the value 1.
    wr8(node_ + nd::kPlacing, 0x40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        wr32(model_ + md::kBlendElapsed, c.elapsed);
        wr32(model_ + md::kBlendLength, c.length);
        const AnimVec4 out = step();
        const AnimVec4 pos = get_anim_vec4(node_ + nd::kPosition);
        EXPECT_EQ(pos.x, c.want.x);
        EXPECT_EQ(pos.y, c.want.y);
        EXPECT_EQ(pos.z, c.want.z);
        EXPECT_EQ(pos.w, c.want.w);
        EXPECT_EQ(out.x, c.want.x);
        EXPECT_EQ(out.z, c.want.z);
    }
    wr8(node_ + nd::kPlacing, 0);
    wr8(node_ + nd::kPlacing + 1, 0xFF);  // the flag is the byte alone
    // With the flag byte at 0 the step must report this position as it stands instead of
    // recomputing it from the placement endpoints.
    put_position(1, 1, 1);
    EXPECT_EQ(step().x, 1.0f);
}

// The world matrix: the owner's while its switch is on (no transform step),
// else R(angles) x Rz(heading) x T(position); the mode's low byte picks
// slot +0x20 over +0x1C; their result comes back.
TEST_F(ModelNode, WorldMatrixUpdateHandsTheMatrixOver) {
    ImagePlanter().roles();
    fake_library();
    // The pop sizes mirror the two slots' signatures, three words for one and a single word for
    // the other. The return values differ so that the result of the update tells which slot was
    // called.
    FakeFn draw(0x00160000, 12), third(0x00160010, 4);
    draw.returns_eax(0x1C1C);
    third.returns_eax(0x2020);
    FakeVtable(kModelVtable).slot(md::kSlotDraw, draw).slot(md::kSlotDrawThird, third);

    wrf(node_ + nd::kHeading, static_cast<float>(3.14159265358979 / 2));
    put_position(1, 2, 3);
    // The motion sits at the planted zero, so the nine updates in the loop leave the position
    // where it is and the matrix can be checked once after them.
    put_motion(0.125f, 0, 0, 1);
    // Walks one set bit at a time through the mode: bits 0 to 7 lie in the low byte and select the
    // third slot, and bit 8, mode 0x100, leaves that byte zero and selects the draw slot.
    for (uint32_t bit = 0; bit <= 8; bit++) {
        const uint32_t mode = 1u << bit;
        SCOPED_TRACE(mode);
        // The fakes keep their calls over the whole loop, so each pass compares against the counts
        // from before its own call.
        const size_t draws = draw.calls.size(), thirds = third.calls.size();
        GuestCallResult r =
            GuestCall(0x00026C20).ecx(node_).args({0x77, mode}).pops(8).result(Result::Eax).run();
        const bool low = bit < 8;
        EXPECT_EQ(r.eax, low ? 0x2020u : 0x1C1Cu);
        ASSERT_EQ(third.calls.size(), thirds + (low ? 1 : 0));
        ASSERT_EQ(draw.calls.size(), draws + (low ? 0 : 1));
        const FakeCall& c = low ? third.calls.back() : draw.calls.back();
        EXPECT_EQ(c.ecx, model_);
        if (low) {
            EXPECT_EQ(c.args, (std::vector<uint32_t>{node_ + nd::kWorld}));
        } else {
            EXPECT_EQ(c.args, (std::vector<uint32_t>{0x77, node_ + nd::kWorld, 0}));
        }
    }
    // Written row by row: a quarter turn sends x to y and y to -x, and the last row holds the
    // position. The comparison has a tolerance because the float nearest to a quarter turn has a
    // cosine slightly off zero.
    const float want[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (int e = 0; e < 16; e++) EXPECT_NEAR(rdf(node_ + nd::kWorld + 4 * e), want[e], 1e-7) << e;

    // The owner's matrix stands for the node's: copied, root motion left pending.
    const uint32_t owner = heap(0x200);
    // From here on the node has an owner, and which matrix is used depends on the owner's switch
    // word. The matrix gets values from 10 to 25, none of which the node's own matrix holds.
    wr32(node_ + nd::kOwner, owner);
    for (uint32_t e = 0; e < 16; e++) wrf(owner + game_object::kMatrix + 4 * e, 10.0f + e);
    // The switch value has a zero low byte, so a routine that looked at one byte only would take
    // it for off.
    wr32(owner + game_object::kHolder, 0x100);
    put_motion(5, 0, 0, 1);
    GuestCall(0x00026C20).ecx(node_).args({0x77, 0}).pops(8).result(Result::Eax).run();
    for (uint32_t e = 0; e < 16; e++) EXPECT_EQ(rdf(node_ + nd::kWorld + 4 * e), 10.0f + e);
    EXPECT_EQ(rdf(model_ + md::kRootMotion), 5.0f);
    EXPECT_EQ(rdf(node_ + nd::kPosition), 1.0f);
    // Its switch off: the node's own matrix again, the motion folded in.
    wr32(owner + game_object::kHolder, 0);
    // The same call with the switch off builds the node's matrix again. The 5 units along x,
    // turned a quarter, go into y, and byte 52 is the second float of the last row: 2 + 5 = 7.
    GuestCall(0x00026C20).ecx(node_).args({0x77, 0}).pops(8).result(Result::Eax).run();
    EXPECT_NEAR(rdf(node_ + nd::kWorld + 52), 7.0f, 1e-6);  // y + 5 turned by the heading
    EXPECT_EQ(rdf(model_ + md::kRootMotion), 0.0f);
}

// Through the real identity, rotations, translation, product and point
// transform: the motion (in the model's frame) turned by the angles and the
// heading moves the position, and the model receives R(angles) x Rz(heading)
// x T(position), checked against a double-precision product.
TEST_F(ModelNode, WorldMatrixThroughTheRealLibrary) {
    ImagePlanter().roles();
    FakeFn draw(0x00160000, 12);
    FakeVtable(kModelVtable).slot(md::kSlotDraw, draw);
    const double a = 0.3, b = -0.4, c = 0.5, h = 0.7;
    // Four different angles, none of them a multiple of a quarter turn, make a swapped order or a
    // wrong sign show up in the product. The fakes of the matrix library are not installed in this
    // test.
    wrf(node_ + nd::kAngleX, static_cast<float>(a));
    wrf(node_ + nd::kAngleY, static_cast<float>(b));
    wrf(node_ + nd::kAngleZ, static_cast<float>(c));
    wrf(node_ + nd::kHeading, static_cast<float>(h));
    put_position(1, 2, 3);
    put_motion(0.5f, -1, 2, 1);
    GuestCall(0x00026C20).ecx(node_).args({0, 0}).pops(8).result(Result::Eax).run();
    ASSERT_EQ(draw.calls.size(), 1u);

    // Rows of Rx(a) Ry(b) Rz(c) Rz(h) in double.
    using M3 = std::array<std::array<double, 3>, 3>;
    // Plain row-by-column product. Vectors are rows multiplied from the left here, so the leftmost
    // factor acts first: the X angle, then Y, then Z, and the heading last.
    auto mul = [](const M3& x, const M3& y) {
        M3 r{};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                for (int k = 0; k < 3; k++) r[i][j] += x[i][k] * y[k][j];
        return r;
    };
    const M3 rx = {{{1, 0, 0}, {0, std::cos(a), std::sin(a)}, {0, -std::sin(a), std::cos(a)}}};
    const M3 ry = {{{std::cos(b), 0, -std::sin(b)}, {0, 1, 0}, {std::sin(b), 0, std::cos(b)}}};
    // Used for both the Z angle and the heading. They turn about the same axis, so their product
    // equals one turn by the sum, 0.5 + 0.7 = 1.2.
    auto rz = [](double t) { return M3{{{std::cos(t), std::sin(t), 0}, {-std::sin(t), std::cos(t), 0}, {0, 0, 1}}}; };
    const M3 r = mul(mul(mul(rx, ry), rz(c)), rz(h));
    const double d[3] = {0.5, -1, 2};
    double p[3] = {1, 2, 3};
    // Adds the motion as a row vector times the rotation, which is what the transform step must
    // have added to the position before the matrix was built.
    for (int j = 0; j < 3; j++) p[j] += d[0] * r[0][j] + d[1] * r[1][j] + d[2] * r[2][j];
    // The matrix is stored as rows of four floats, 16 bytes apart. The fourth column is compared
    // exactly because no rounding may reach it, unlike the rotation part.
    for (int i = 0; i < 3; i++) {
        for (int j = 0; j < 3; j++) EXPECT_NEAR(rdf(node_ + nd::kWorld + 16 * i + 4 * j), r[i][j], 1e-6) << i << j;
        EXPECT_EQ(rdf(node_ + nd::kWorld + 16 * i + 12), 0.0f);
    }
    for (int j = 0; j < 3; j++) {
        EXPECT_NEAR(rdf(node_ + nd::kWorld + 48 + 4 * j), p[j], 1e-5) << j;
        EXPECT_NEAR(rdf(node_ + nd::kPosition + 4 * j), p[j], 1e-5) << j;
    }
    EXPECT_EQ(rdf(node_ + nd::kWorld + 60), 1.0f);
}

// The attachment table: a sequence of operations per case and the table it leaves.
TEST_F(ModelNode, AttachmentTable) {
    // Mirrors an 8-byte table entry: one word for the object, then two 16-bit halves for id and
    // flag.
    struct Entry {
        uint32_t object, id, flag;
    };
    // The order of the kinds is the index into kAddress further down, so both must change
    // together. arg is the id for Add and a list number for the other two adds; Remove and Purge
    // do not pass it. For Remove, result is the index where the object was found, or the count if
    // it is absent: after 0xA is gone two entries remain, and looking for 0xD gives 2.
    struct Op {
        enum Kind { Add, AddFlagged, AddByList, Remove, Purge } kind;
        uint32_t object, arg, result;
    };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        std::vector<Entry> want;
    };
    // Every object is distinct, so the last add can only be refused because 32 entries are in the
    // table, not as a duplicate.
    std::vector<Op> fill;
    for (uint32_t i = 0; i < 32; i++) fill.push_back({Op::Add, 0x100 + i, i, 1});
    fill.push_back({Op::Add, 0x200, 0, 0});  // the 33rd
    std::vector<Entry> full;
    for (uint32_t i = 0; i < 32; i++) full.push_back({0x100 + i, i, 0});
    // Only the final operation changes. It names list 4, which exists, so the refusal again comes
    // from the full table.
    std::vector<Op> flagged_full = fill;
    flagged_full.back() = {Op::AddFlagged, 0x200, 4, 0};

    // An object counts as a duplicate whatever its id or flag, and the first entry stands. Removal
    // moves the last entry into the gap, so A, B, C without A becomes C, B: callers cannot rely on
    // order. An absent list is treated differently by the two list-based adds: the flagged one
    // still adds the object with id 0xFFFF, the other refuses it.
    const std::vector<Case> cases = {
        {"duplicate", {{Op::Add, 0xA, 5, 1}, {Op::Add, 0xA, 6, 0}, {Op::AddFlagged, 0xA, 4, 0}}, {{0xA, 5, 0}}},
        {"33rd refused", fill, full},
        {"33rd flagged refused", flagged_full, full},
        {"remove entry 0 of three",
         {{Op::Add, 0xA, 1, 1}, {Op::Add, 0xB, 2, 1}, {Op::Add, 0xC, 3, 1}, {Op::Remove, 0xA, 0, 0},
          {Op::Remove, 0xD, 0, 2}},
         {{0xC, 3, 0}, {0xB, 2, 0}}},
        {"remove the last",
         {{Op::Add, 0xA, 1, 1}, {Op::Add, 0xB, 2, 1}, {Op::Remove, 0xB, 0, 1}},
         {{0xA, 1, 0}}},
        {"purge flagged, flagged, unflagged",
         {{Op::AddFlagged, 0xA, 4, 1}, {Op::AddFlagged, 0xB, 4, 1}, {Op::Add, 0xC, 9, 1}, {Op::Purge, 0, 0, 0}},
         {{0xC, 9, 0}}},
        {"flagged add, list absent", {{Op::AddFlagged, 0xA, 7, 1}}, {{0xA, 0xFFFF, 1}}},
        {"flagged add, list present", {{Op::AddFlagged, 0xA, 4, 1}}, {{0xA, 0x2345, 1}}},
        {"add by list", {{Op::AddByList, 0xA, 4, 1}, {Op::AddByList, 0xB, 5, 0}, {Op::AddByList, 0xA, 4, 0}},
         {{0xA, 0x2345, 0}}},
    };
    // The model's part list lookup: (n, count pointer) over the bench's set.
    const AnimationSet& set = bench_->own();
    // Stands in for the model's routine with the same contract: the count goes through the
    // pointer, the first part comes back in eax, and an absent list gives 0 and 0xFFFFFFFF. The
    // low half of that value is the 0xFFFF expected in the flagged case.
    FakeFn lookup(0x000282E0, 8);
    lookup.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, model_);
        const uint32_t list = anim::chunk_of(set.set, c.arg(0));
        wr32(c.arg(1), list ? rd32(list) : 0);
        g_eax = list ? rd32(list + 4) : 0xFFFFFFFF;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the count is reset, so entries of the previous case remain in memory behind it. The
        // routines must not look past the count, or a leftover object would be taken for a
        // duplicate.
        wr32(node_ + nd::kAttachmentCount, 0);
        for (const Op& op : c.ops) {
            static const uint32_t kAddress[] = {0x00026140, 0x00027800, 0x000277A0, 0x000261C0, 0x00026210};
            GuestCall call(kAddress[op.kind]);
            call.ecx(node_);
            // The operations differ in their calling shape: Purge takes and returns nothing,
            // Remove takes one word and answers in the whole of eax, and the adds take two and
            // answer in al, so only that byte is compared.
            if (op.kind == Op::Purge) {
                call.pops(0).result(Result::None).run();
            } else if (op.kind == Op::Remove) {
                EXPECT_EQ(call.args({op.object}).pops(4).result(Result::Eax).run().eax, op.result);
            } else {
                EXPECT_EQ(call.args({op.object, op.arg}).pops(8).result(Result::Al).run().eax & 0xFF, op.result)
                    << "object " << op.object;
            }
        }
        // Stops the test on a wrong count, since the loop below would otherwise compare slots that
        // are not in use.
        ASSERT_EQ(rd32(node_ + nd::kAttachmentCount), c.want.size());
        for (uint32_t i = 0; i < c.want.size(); i++) {
            const uint32_t e = nd::attachment(node_, i);
            EXPECT_EQ(rd32(e), c.want[i].object) << i;
            EXPECT_EQ(rd16(e + 4), c.want[i].id) << i;
            EXPECT_EQ(rd16(e + 6), c.want[i].flag) << i;
        }
    }
}

// Purge removes an entry whose flag word has any bit set.
TEST_F(ModelNode, PurgeTakesEveryFlagBit) {
    // Traced: 0x10 is flagged, so 0x14 moves into slot 0 and stays; 0x11 stays in slot 1; 0x12 is
    // flagged, 0x13 moves into slot 2, is flagged as well and goes too. An index that advanced
    // after a removal would skip 0x13.
    const uint32_t flags[] = {0x0001, 0, 0x0100, 0x8000, 0};
    for (uint32_t i = 0; i < 5; i++) {
        wr32(nd::attachment(node_, i), 0x10 + i);
        wr16(nd::attachment(node_, i) + 6, static_cast<uint16_t>(flags[i]));
    }
    wr32(node_ + nd::kAttachmentCount, 5);
    GuestCall(0x00026210).ecx(node_).pops(0).result(Result::None).run();
    ASSERT_EQ(rd32(node_ + nd::kAttachmentCount), 2u);
    EXPECT_EQ(rd32(nd::attachment(node_, 0)), 0x14u);  // moved into slot 0, examined again
    EXPECT_EQ(rd32(nd::attachment(node_, 1)), 0x11u);
}

// The broadcasts store the value in the model first, then call each
// attached object's slot with the count read again after every call.
TEST_F(ModelNode, BroadcastsReReadTheCount) {
    FakeFn smooth(0x00028E20, 4);
    // argument is what the node's routine receives, want_argument what each attached object must
    // be given. They differ for the colour, where objects get the address of the model's own
    // colour field and not the caller's pointer.
    struct Case {
        uint32_t routine, slot, argument, model_field;
        uint32_t want_argument;
    };
    const uint32_t colour = heap(16);
    const std::vector<Case> cases = {
        {0x000264E0, 0x14, vavodo_bits(0.75f), md::kOpacity, vavodo_bits(0.75f)},
        {0x00026530, 0x1C, 0x1FF, md::kHalfSize, 0x1FF},
        {0x00026580, 0x44, colour, 0, model_ + md::kColour},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.routine);
        std::vector<uint32_t> objects;
        for (uint32_t i = 0; i < 3; i++) {
            const uint32_t object = heap(16);
            wr32(object, kObjectVtable);
            wr32(nd::attachment(node_, i), object);
            objects.push_back(object);
        }
        wr32(node_ + nd::kAttachmentCount, 3);
        // Cleared so that the checks inside the fake cannot succeed on a value that was there
        // before the call.
        wr32(model_ + md::kOpacity, 0);
        wr8(model_ + md::kHalfSize, 0);
        FakeFn slot(0x00160100 + c.slot, 4);
        std::vector<uint32_t> reached;
        // This runs in the middle of the guest routine, which is what lets it prove the order: at
        // the first slot call the model must already hold the value. For 0x1FF the model keeps the
        // byte 0xFF while the objects receive the whole word.
        slot.body([&](const FakeCall& call) {
            reached.push_back(call.ecx);
            EXPECT_EQ(call.arg(0), c.want_argument);
            if (c.routine == 0x000264E0) {
                EXPECT_EQ(rd32(model_ + md::kOpacity), c.argument);
            } else if (c.routine == 0x00026530) {
                EXPECT_EQ(rd8(model_ + md::kHalfSize), 0xFFu);
            } else {
                EXPECT_EQ(smooth.calls.size(), 1u);
            }
            if (reached.size() == 1) wr32(node_ + nd::kAttachmentCount, 2);  // the first call drops the last entry
        });
        FakeVtable(kObjectVtable).slot(c.slot, slot);
        smooth.calls.clear();
        GuestCall(c.routine).ecx(node_).args({c.argument}).pops(4).result(Result::None).run();
        // The table started with three entries and the first call lowered the count to 2. A
        // routine that had kept the count in a register would have reached the third object as
        // well.
        EXPECT_EQ(reached, (std::vector<uint32_t>{objects[0], objects[1]}));
        if (c.routine == 0x00026580) {
            ASSERT_EQ(smooth.calls.size(), 1u);
            EXPECT_EQ(smooth.calls[0].ecx, model_);
            EXPECT_EQ(smooth.calls[0].arg(0), colour);
        }
    }
    // Without a model the colour is only passed on (the model's colour address from 0).
    wr32(node_ + nd::kModel, 0);
    wr32(node_ + nd::kAttachmentCount, 1);
    FakeFn slot(0x00160200, 4);
    FakeVtable(kObjectVtable).slot(0x44, slot);
    smooth.calls.clear();
    GuestCall(0x00026580).ecx(node_).args({colour}).pops(4).result(Result::None).run();
    EXPECT_TRUE(smooth.calls.empty());
    ASSERT_EQ(slot.calls.size(), 1u);
    EXPECT_EQ(slot.calls[0].arg(0), md::kColour);
}

// Pose setters and the model's accessors.
TEST_F(ModelNode, SettersAndAccessors) {
    ImagePlanter().roles();
    // Position: w 1.0, the model's pending motion cleared; without a model only the position.
    put_motion(1, 2, 3, 4);
    GuestCall(0x00025DC0).ecx(node_).args({vavodo_bits(5.0f), vavodo_bits(6.0f), vavodo_bits(7.0f)}).pops(12)
        .result(Result::None).run();
    EXPECT_EQ(get_anim_vec4(node_ + nd::kPosition).z, 7.0f);
    EXPECT_EQ(get_anim_vec4(node_ + nd::kPosition).w, 1.0f);
    EXPECT_EQ(get_anim_vec4(model_ + md::kRootMotion).x, 0.0f);
    EXPECT_EQ(get_anim_vec4(model_ + md::kRootMotion).w, 1.0f);
    // This node has no model, so the setters called on it must skip clearing the motion.
    const uint32_t bare = bench_->bare_node();
    GuestCall(0x00025DC0).ecx(bare).args({0, 0, vavodo_bits(2.0f)}).pops(12).result(Result::None).run();
    EXPECT_EQ(rdf(bare + nd::kPosition + 8), 2.0f);

    // World matrix set, through the filler too.
    const uint32_t m = heap(64);
    for (uint32_t e = 0; e < 16; e++) wr32(m + 4 * e, 0x100 + e);
    // The second address lies 14 bytes before the first and must run through to it with the same
    // effect. One matrix word and the motion are disturbed on each pass so that the second cannot
    // pass on the first one's work.
    for (uint32_t address : {0x00025E10u, 0x00025E02u}) {
        put_motion(1, 2, 3, 4);
        wr32(node_ + nd::kWorld, 0);
        GuestCall(address).ecx(node_).args({m}).pops(4).result(Result::None).run();
        for (uint32_t e = 0; e < 16; e++) EXPECT_EQ(rd32(node_ + nd::kWorld + 4 * e), 0x100 + e);
        EXPECT_EQ(get_anim_vec4(model_ + md::kRootMotion).x, 0.0f);
    }
    GuestCall(0x00025E10).ecx(bare).args({m}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(bare + nd::kWorld + 60), 0x10Fu);

    GuestCall(0x00025E50).ecx(node_).args({0x3F000000}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(node_ + nd::kHeading), 0x3F000000u);
    const uint32_t angles = heap(16);
    // Four words are copied, so the w behind the three angles is replaced as well and not kept at
    // 1.
    for (uint32_t k = 0; k < 4; k++) wr32(angles + 4 * k, 0x40 + k);
    GuestCall(0x00025E60).ecx(node_).args({angles}).pops(4).result(Result::None).run();
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rd32(node_ + nd::kAngles + 4 * k), 0x40 + k);

    GuestCall(0x000263E0).ecx(node_).args({0xCAFE}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(model_ + md::kOverrideSet), 0xCAFEu);
    // The value stored above is no real set, so the bench's override set is put back before the
    // remaining calls.
    wr32(model_ + md::kOverrideSet, bench_->override_set().set);

    EXPECT_EQ(GuestCall(0x00026640).ecx(node_).pops(0).result(Result::Eax).run().eax, bench_->own().set);
    wr32(model_ + md::kPoseRecords, 0x00500000);
    // The two accessors work on records 0x80 bytes long: 3 * 0x80 = 0x180 for the start of record
    // 3, and 0x40 more for its second half. Nothing is read at the base, so a made-up address is
    // enough.
    EXPECT_EQ(GuestCall(0x00026650).ecx(node_).args({3}).pops(4).result(Result::Eax).run().eax, 0x00500180u);
    EXPECT_EQ(GuestCall(0x00026660).ecx(node_).args({3}).pops(4).result(Result::Eax).run().eax, 0x005001C0u);
    GuestCall(0x00026690).ecx(node_).args({vavodo_bits(2.5f)}).pops(4).result(Result::None).run();
    EXPECT_EQ(GuestCall(0x00026680).ecx(node_).pops(0).result(Result::X87).run().st0, 2.5);
    // Called with a null node: the result is a constant and the routine must not touch the object.
    EXPECT_EQ(GuestCall(0x00026570).ecx(0).pops(0).result(Result::X87).run().st0, 1.25);

    // Entry addresses, unchecked.
    EXPECT_EQ(GuestCall(0x000261B0).ecx(node_).args({40}).pops(4).result(Result::Eax).run().eax, node_ + 0x74 + 320);

    // Part lists: present (its first part), absent.
    for (const auto& [n, present, first] :
         {std::tuple{4u, true, 0x12345u}, std::tuple{6u, true, 0u}, std::tuple{5u, false, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(GuestCall(0x000277E0).ecx(node_).args({n}).pops(4).result(Result::Al).run().eax & 0xFF,
                  present ? 1u : 0u);
        // List 6 exists but has no parts, so there is no first part to expect and its tuple value
        // goes unused.
        if (n != 6) {
            EXPECT_EQ(GuestCall(0x00026290).ecx(node_).args({n}).pops(4).result(Result::Eax).run().eax, first);
        }
    }
}

// The current animation's length and the existence test over the set's count.
TEST_F(ModelNode, AnimationQueries) {
    // The two words usually name animations of different length, 120 against 45, so the result
    // shows which layer the mode picked.
    struct LengthCase {
        uint32_t mode, word_a, word_b;
        uint32_t want;
    };
    const std::vector<LengthCase> lengths = {
        {1, 0, 2, 120},           // mode 1: layer A
        {2, 0, 2, 45},            // mode 2: layer B
        {0, 0, 2, 45},            // mode 0: layer B
        {1, 1, 0, 0xFFFFFFFF},    // no record
        {1, 0x8001, 0, 333},      // from the override set
        {1, 0x10000, 2, 120},     // bits above 15 take no part
        {2, 0, 0x8000 | 2, 0xFFFFFFFF},  // the override set has no record 2's offset
    };
    for (const LengthCase& c : lengths) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " a " << c.word_a << " b " << c.word_b);
        wr32(model_ + md::kMode, c.mode);
        wr32(model_ + md::kLayerA + anim::layer::kAnimation, c.word_a);
        wr32(model_ + md::kLayerB + anim::layer::kAnimation, c.word_b);
        EXPECT_EQ(GuestCall(0x00026280).ecx(node_).pops(0).result(Result::Eax).run().eax, c.want);
    }
    // Without an override set a word with bit 15 has no length.
    wr32(model_ + md::kOverrideSet, 0);
    // Mode 1 makes layer A the current one, so the word written next is the one that gets looked
    // up.
    wr32(model_ + md::kMode, 1);
    wr32(model_ + md::kLayerA + anim::layer::kAnimation, 0x8001);
    EXPECT_EQ(GuestCall(0x00026280).ecx(node_).pops(0).result(Result::Eax).run().eax, 0xFFFFFFFFu);

    // Existence: the count of 3 bounds the index (2 last valid, 3 first
    // invalid even with an offset there), and an absent offset.
    const uint32_t table = bench_->own().table;
    // The table has one word per animation, so byte 12 is the entry of index 3. It is made nonzero
    // so that the count alone can reject that index.
    wr32(table + 12, 0x40);  // a word past the count
    // Index 0x10000 guards against a comparison on 16 bits: cut down to its low half it would be
    // 0, an animation that exists.
    for (const auto& [i, want] : {std::pair{0u, 1u}, std::pair{1u, 0u}, std::pair{2u, 1u}, std::pair{3u, 0u},
                                  std::pair{0x10000u, 0u}}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GuestCall(0x000259D5).ecx(node_).args({i}).pops(4).result(Result::Al).run().eax & 0xFF, want);
    }
}

// Time left continues in the model's query with this = the model.
TEST_F(ModelNode, TimeLeftContinuesInTheModel) {
    FakeFn left(0x0002AEB0, 0);
    left.returns_eax(77);
    EXPECT_EQ(GuestCall(0x00026270).ecx(node_).ra(0x00012345).pops(0).result(Result::Eax).run().eax, 77u);
    ASSERT_EQ(left.calls.size(), 1u);
    EXPECT_EQ(left.calls[0].ecx, model_);
    // The model's routine sees the original caller's return address, so the node's routine has to
    // jump to it with the stack unchanged; an ordinary call would leave a different address there.
    EXPECT_EQ(left.calls[0].ra, 0x00012345u);
}

}  // namespace
