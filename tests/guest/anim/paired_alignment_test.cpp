// The paired alignment over its edge cases in one table (each case
// changes one thing of a layout that aligns), with nothing written on any
// failure and the target records changed by the reachability step whatever
// its answer; the animation window test and the node setter on their own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "guest/anim/model_layout.h"
#include "library_fakes.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
namespace nd = anim::node;

namespace VAVODO_TEST_FILE {

// Planted: the angle scale 2, the wrap 8, the window width 0.0625, the
// probe half-height 2, the open-end marker 1e9; r0 = 0.125 and one = 1.25
// through roles().
constexpr float kOpen = 1.0e9f, kProbe = 2.0f;
// The two types differ so that the lookup fake can tell the ordering (7, 9) from (9, 7) and hand
// out a different record for each.
constexpr uint32_t kOwnerType = 7, kPartnerType = 9;

// The guest function at 0x00026D20 runs on two nodes and models built by the bench, while the
// functions it calls are replaced by fakes. Owner and partner stand 4 apart on x, and the fakes
// answer from the members below, so a test changes one member or one guest field and then calls
// run().
class PairedAlignment : public GuestCodeTest {
public:  // the edge cases' changes reach the layout
    // EdgeCases calls this again on the same object for each row, so a member that a case changes
    // has to get its default back here, or the change would leak into the rows after it.
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().roles().f32(0x20115C, 2.0f).f32(0x201154, 8.0f).f64(0x170788, 0.0625).f32(0x18AC54, kProbe)
            .f32(0x170334, kOpen);
        bench_ = std::make_unique<ModelBench>(heap(0x8000), 0x8000);
        const ModelBench::Owned o = bench_->owned_model();
        node_ = o.node;
        owner_ = o.owner;
        model_ = o.model;
        const ModelBench::Owned p = bench_->owned_model();
        partner_node_ = p.node;
        partner_model_ = p.model;
        partner_ = heap(0x600);
        wr32(partner_ + 0x418, partner_node_);
        put_anim_vec4(owner_ + 0xF0, {0, 0, 0, 1});
        put_anim_vec4(partner_ + 0xF0, {4, 0, 0, 1});
        wrf(owner_ + 0xE8, 1.0f);
        wrf(partner_ + 0xE8, 3.0f);
        wr32(owner_ + 0x2F0, kOwnerType);
        wr32(partner_ + 0x2F0, kPartnerType);
        // A negative value makes the index fake answer 0, so the default layout has no such
        // record. The unreachable case writes 0 over the owner's value to get one.
        wr32(owner_ + 0x2EC, 0xFFFFFFFF);
        wr32(partner_ + 0x2EC, 0xFFFFFFFF);
        e1_ = heap(108);
        e2_ = heap(108);
        record(e1_, 0x111, 0.5f);
        record(e2_, 0x222, 0.25f);
        wrf(e1_ + 0x14, 5.25f);  // dist 4 + 0.25 + 0.25 + 0.75: t = 0.5
        wrf(e1_ + 0x68, 1.0f);
        // Both models play the single animation the records list, at a time inside their range of
        // 10 to 30. Mode 1 means that layer B plays no part unless a case switches the mode.
        for (uint32_t m : {model_, partner_model_}) {
            wr32(m + 0x98, 0x42);  // layer A playing 0x42 at tick 20
            wr32(m + 0xA0, 20);
            wr32(m + 0x528, 1);
        }
        has_e1_ = has_e2_ = path_ = true;
        record_ = 0;
        probes_.clear();
        angles_ = {0.0, 2.75};
        fractions_ = {0.5f, 0.5f};
        hits_ = {true, true};
        fakes_ = std::make_unique<Fakes>();
        // Only (7, 9, 7, 0) finds the first record and (9, 7, 7, 0) the second. Other arguments
        // answer 0 and make the alignment fail, so the fake checks the call as well. The third
        // argument is the owner's type in both orderings.
        fakes_->lookup.args(4).body([this](const FakeCall& c) {
            g_eax = 0;
            if (c.arg(3) != 0 || c.arg(2) != kOwnerType) return;
            if (c.arg(0) == kOwnerType && c.arg(1) == kPartnerType && has_e1_) g_eax = e1_;
            if (c.arg(0) == kPartnerType && c.arg(1) == kOwnerType && has_e2_) g_eax = e2_;
        });
        // Answers are used up in call order: the first ends in the owner node's facing, the second
        // in the partner node's. The value is returned on the floating-point stack, not in eax.
        fakes_->angle.args(2).body([this](const FakeCall&) {
            const double a = angles_.front();
            angles_.pop_front();
            vavodo_fpush(a);
        });
        // The first call takes the first hit and fraction, the second call the second. The answer
        // goes back into the query itself: 1 or 0x80000000 at +0x6C for hit or miss, and the
        // fraction at +0x5C. The start height at +8 is kept so that a test can check it.
        fakes_->segment.args(1).body([this](const FakeCall& c) {
            const uint32_t q = c.arg(0);
            probes_.push_back(rdf(q + 8));
            wr32(q + 0x6C, hits_.at(probes_.size() - 1) ? 1 : 0x80000000u);
            wrf(q + 0x5C, fractions_.at(probes_.size() - 1));
        });
        fakes_->index.body([this](const FakeCall& c) { g_eax = static_cast<int32_t>(c.arg(0)) < 0 ? 0 : record_; });
        fakes_->active.body([](const FakeCall& c) { vavodo_set_al(c.ecx != 0); });
        fakes_->inside.body([](const FakeCall&) { vavodo_set_al(1); });
        fakes_->path.body([this](const FakeCall&) { vavodo_set_al(path_); });
        fakes_->sweep.args(1);
        sentinel();
    }
    // Both records are alike but for the word and the facing. The distances 0.25 and 1.0 give each
    // side a span of 0.75, so W is 1.5 and the distance 5.25 set in SetUp gives t = (5.25 - 4 -
    // 0.5) / 1.5 = 0.5. The slots from +0x38 hold the accepted animations, +0x58 their count,
    // +0x5C and +0x60 the time range.
    static void record(uint32_t r, uint32_t word, float facing) {
        wr32(r + 0x10, word);
        wrf(r + 0x18, 0.25f);
        wrf(r + 0x1C, 1.0f);
        wrf(r + 0x20, facing);
        wrf(r + 0x24, -0.25f);
        wrf(r + 0x28, 0.25f);
        wr32(r + 0x38, 0x42);
        wr32(r + 0x58, 1);
        wrf(r + 0x5C, 10.0f);
        wrf(r + 0x60, 30.0f);
    }
    // Fills the six words that the node setter writes, on both nodes, with a pattern no case
    // produces. untouched() compares the raw bits, so even a write of zero shows.
    void sentinel() {
        for (uint32_t n : {node_, partner_node_})
            for (uint32_t k = 0; k < 6; k++) wr32(n + nd::kPlaceTarget + 4 * k, 0xA5A5A5A5);
    }
    bool untouched() const {
        for (uint32_t n : {node_, partner_node_})
            for (uint32_t k = 0; k < 6; k++)
                if (rd32(n + nd::kPlaceTarget + 4 * k) != 0xA5A5A5A5) return false;
        return true;
    }
    void TearDown() override { GuestCodeTest::TearDown(); }
    // Only al carries the answer, so the other bits of eax are masked off before the comparison.
    uint8_t run() {
        return static_cast<uint8_t>(
            GuestCall(0x00026D20).ecx(node_).args({partner_}).pops(4).result(Result::Al).run().eax & 0xFF);
    }

    // The second number is how many stack bytes the function removes itself. Where it is 0 the
    // caller clears the stack, and SetUp uses args() to say how many words the fake records.
    struct Fakes {
        FakeFn lookup{0x0006D150, 0}, angle{0x000189F0, 0}, segment{0x00044760, 0};
        FakeFn index{0x0005CC70, 4}, active{0x0005C940, 0}, inside{0x0005ADB0, 4}, remove{0x0005C200, 4};
        FakeFn rebuild{0x0005C280, 0}, path{0x0005D240, 8}, sweep{0x00069A30, 0};
        ConstantLoads normaliser;
    };
    std::unique_ptr<ModelBench> bench_;
    uint32_t node_ = 0, owner_ = 0, model_ = 0, partner_ = 0, partner_node_ = 0, partner_model_ = 0;
    uint32_t e1_ = 0, e2_ = 0, record_ = 0;
    bool has_e1_ = true, has_e2_ = true, path_ = true;
    std::deque<double> angles_;
    std::vector<float> fractions_, probes_;
    std::vector<bool> hits_;
    std::vector<std::pair<float, float>> angle_args_;
    std::unique_ptr<Fakes> fakes_;
};

// The planted one of 1.25 shows up in the result: s = 0.25 x 0.75 + 0.5 = 0.6875, where a built-in
// 1 would give 0.625. The partner moves by the same s in the other direction, from 4 to 4.6875.
TEST_F(PairedAlignment, AlignsAndWritesBothNodes) {
    EXPECT_EQ(run(), 1);
    // s = 0.25 (one - t) + 1.0 t with t = 0.5, one = 1.25: 0.6875 along the line away from the other.
    EXPECT_EQ(rdf(node_ + nd::kPlaceTarget), -0.6875f);
    EXPECT_EQ(rdf(node_ + nd::kPlaceTarget + 12), 1.0f);
    EXPECT_EQ(rdf(node_ + nd::kPlaceFacing), 1.0f);  // 0 + 2 x 0.5
    EXPECT_EQ(rd32(node_ + nd::kPlaceAnimation), 0x111u);
    EXPECT_EQ(rdf(partner_node_ + nd::kPlaceTarget), 4.6875f);
    EXPECT_EQ(rdf(partner_node_ + nd::kPlaceFacing), 3.25f);  // 2.75 + 2 x 0.25
    EXPECT_EQ(rd32(partner_node_ + nd::kPlaceAnimation), 0x222u);
    EXPECT_EQ(probes_, (std::vector<float>{kProbe, kProbe}));  // each probe starts k2 above its placement
    const std::vector<FakeCall> a = fakes_->angle.recorded();
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].arg(0), vavodo_bits(-4.0f));  // O.x - P.x, P.y - O.y
    EXPECT_EQ(a[1].arg(0), vavodo_bits(4.0f));
    EXPECT_EQ(fakes_->lookup.count(), 2u);
}

TEST_F(PairedAlignment, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(PairedAlignment&)> change;
        uint8_t want;
    };
    // The ranges include their start and exclude their end. With the near sum 4 + 0.25 + 0.25 =
    // 4.5 and the far sum 4 + 1 + 1 = 6, a record distance of 4.5 passes and 6 fails. Likewise
    // tick 10 passes and 30 fails, and a direction of -0.5, which is 2 x -0.25, passes while 0.5
    // fails. The height limit differs: a difference equal to it still passes.
    const Case cases[] = {
        {"placement flag set", [](PairedAlignment& t) { wr8(t.node_ + nd::kPlacing, 1); }, 0},
        {"no record for either ordering", [](PairedAlignment& t) { t.has_e1_ = t.has_e2_ = false; }, 0},
        {"a record for one ordering only", [](PairedAlignment& t) { t.has_e2_ = false; }, 0},
        {"-1 before the playing animation, time outside",
         [](PairedAlignment& t) {
             // A first slot of -1 accepts the layout without the time test, so tick 99 passes
             // although the latest time is 30.
             wr32(t.e1_ + 0x38, 0xFFFFFFFF);
             wr32(t.model_ + 0xA0, 99);
         },
         1},
        {"window end at the earliest time", [](PairedAlignment& t) { wr32(t.model_ + 0xA0, 10); }, 1},
        {"window end just before the earliest", [](PairedAlignment& t) { wr32(t.model_ + 0xA0, 9); }, 0},
        {"window end at the latest time", [](PairedAlignment& t) { wr32(t.model_ + 0xA0, 30); }, 0},
        {"latest equal to the open-end marker",
         [](PairedAlignment& t) {
             // The marker as latest time means no upper end, so a tick of two billion passes
             // although it is greater than the marker itself.
             wrf(t.e1_ + 0x60, kOpen);
             wr32(t.model_ + 0xA0, 2000000000);
         },
         1},
        {"mode 1 ignores layer B",
         [](PairedAlignment& t) {
             // Layer A now plays an animation the record does not list. Layer B plays the listed
             // one at a good time, but mode 1 does not look at it.
             wr32(t.model_ + 0x98, 0x41);
             wr32(t.model_ + 0xDC, 0x42);
             wr32(t.model_ + 0xE4, 20);
         },
         0},
        {"mode 2 takes layer B",
         [](PairedAlignment& t) {
             wr32(t.model_ + 0x98, 0x41);
             wr32(t.model_ + 0xDC, 0x42);
             wr32(t.model_ + 0xE4, 20);
             // This mode is the sole difference from the row before, and it turns the refusal into
             // an acceptance.
             wr32(t.model_ + 0x528, 2);
         },
         1},
        {"far sum exactly the separation", [](PairedAlignment& t) { wrf(t.e1_ + 0x14, 6.0f); }, 0},
        {"near sum exactly the separation",
         [](PairedAlignment& t) {
             wrf(t.e1_ + 0x14, 4.5f);
             t.fractions_ = {0.5f, 0.5f};
         },
         1},
        {"direction on the window's start", [](PairedAlignment& t) { t.angles_ = {-0.5, 2.75}; }, 1},
        {"direction on the window's end", [](PairedAlignment& t) { t.angles_ = {0.5, 2.75}; }, 0},
        {"window end raised by the wrap",
         [](PairedAlignment& t) {
             wrf(t.e1_ + 0x28, -0.25f + 0.03125f);  // hi - lo = 0.0625: raised to lo + 8.0625
             // Scaled by 2 the window runs from -0.5 to -0.4375. Adding the wrap of 8 moves the
             // end to 7.5625, so 6.0 falls inside; without the raise it would be refused.
             t.angles_ = {6.0, 2.75};
         },
         1},
        {"raw facing below r0 wraps in the test", [](PairedAlignment& t) { t.angles_ = {-8.0, 2.75}; }, 1},
        {"W equal to r0: t = 0",
         [](PairedAlignment& t) {
             // Each side's span is 0.0625, so W is 0.125, exactly r0, and t is taken as 0 instead
             // of being divided out. The far sum shrinks to 4.625, which is why the distance must
             // drop from 5.25 to 4.5 as well.
             wrf(t.e1_ + 0x1C, 0.25f + 0.0625f);
             wrf(t.e2_ + 0x1C, 0.25f + 0.0625f);
             wrf(t.e1_ + 0x14, 4.5f);
         },
         1},
        {"no ground under the first", [](PairedAlignment& t) { t.hits_ = {false, true}; }, 0},
        {"no ground under the second", [](PairedAlignment& t) { t.hits_ = {true, false}; }, 0},
        {"height difference exactly the limit", [](PairedAlignment& t) { t.fractions_ = {0.5f, 0.25f}; }, 1},
        {"height difference above the limit",
         [](PairedAlignment& t) {
             // The probes are 4 long, from 2 above to 2 below, so fractions 0.5 and 0.25 put the
             // ground at 0 and 1. The difference of 1 is above the limit of 0.99 used here.
             t.fractions_ = {0.5f, 0.25f};
             wrf(t.e1_ + 0x68, 0.99f);
         },
         0},
        {"a placement unreachable",
         [](PairedAlignment& t) {
             // The path answer counts only when there is a record to ask about, so the case
             // supplies a non-zero record and a non-negative index for the owner besides the
             // failing path.
             t.record_ = t.bench_->arena().take(0x200);
             wr32(t.owner_ + 0x2EC, 0);
             t.path_ = false;
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The framework has already run SetUp once and will run TearDown after the test, so this
        // order keeps the calls paired while each row gets a fresh layout. The change must follow
        // SetUp, which would overwrite it.
        TearDown();
        SetUp();
        c.change(*this);
        EXPECT_EQ(run(), c.want);
        // A refusal may come after one placement has been worked out, so both nodes are checked:
        // neither may be half written.
        if (c.want == 0) {
            EXPECT_TRUE(untouched());
        }
        if (std::string(c.name) == "placement flag set") {
            EXPECT_EQ(fakes_->lookup.count(), 0u);
        }
        if (std::string(c.name) == "a record for one ordering only") {
            EXPECT_EQ(fakes_->lookup.count(), 2u);
        }
        // The removals happen even though the answer is 0, so this step has effects that a refusal
        // does not hold back.
        if (std::string(c.name) == "a placement unreachable") {
            EXPECT_EQ(fakes_->remove.count(), 2u);
        }
        // The stored facing is -8 + 2 x 0.5 = -7. The wrap by 8 serves the window test alone and
        // does not reach the node.
        if (std::string(c.name) == "raw facing below r0 wraps in the test") {
            EXPECT_EQ(rdf(node_ + nd::kPlaceFacing), -7.0f);
        }
        if (std::string(c.name) == "W equal to r0: t = 0") {
            EXPECT_EQ(rdf(node_ + nd::kPlaceTarget), -0.3125f);  // s = 0.25 x one
        }
    }
}

// Calls the window test directly on the owner's model, which plays 0x42 at tick 20. A NaN at
// either end of the time range refuses, as a comparison with NaN does not hold.
TEST_F(PairedAlignment, AnimationWindowTest) {
    struct Case {
        const char* name;
        int32_t count;
        float lo, hi;
        uint8_t want;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"count 0", 0, 10, 30, 0},       {"count 1", 1, 10, 30, 1},  {"NaN earliest", 1, nan, 30, 0},
        {"NaN latest", 1, 10, nan, 0},   {"count 8: the last slot", 8, 10, 30, 1},
        {"count 9 reads eight", 9, 10, 30, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t r = heap(108);
        for (uint32_t i = 0; i < 8; i++) wr32(r + 0x38 + 4 * i, 0x30 + i);
        // The match sits in slot 0 for counts 0 and 1, so count 0 fails just because no slot is
        // read. For larger counts it sits in slot 7, the last one: the ninth position would be
        // +0x58, the count itself.
        wr32(r + 0x38 + 4 * (c.count > 1 ? 7 : 0), 0x42);
        wr32(r + 0x58, static_cast<uint32_t>(c.count));
        wrf(r + 0x5C, c.lo);
        wrf(r + 0x60, c.hi);
        const uint32_t got = GuestCall(0x00028D50).ecx(model_).args({r}).pops(4).result(Result::Al).run().eax & 0xFF;
        EXPECT_EQ(got, c.want);
    }
}

TEST_F(PairedAlignment, NodeSetter) {
    const GuestCallResult r =
        GuestCall(0x00025940).ecx(node_).args({1, 2, 3, 4, 5, 6}).pops(0x18).result(Result::None).run();
    for (uint32_t k = 0; k < 6; k++) EXPECT_EQ(rd32(node_ + nd::kPlaceTarget + 4 * k), k + 1);
    // The setter has no result, yet eax and edx are checked too: they are left holding the fourth
    // and fifth arguments.
    EXPECT_EQ(r.eax, 4u);
    EXPECT_EQ(r.edx, 5u);
}

}  // namespace
