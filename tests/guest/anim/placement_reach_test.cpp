// The placement reachability test: two sweeps without target records
// (their query records field by field), and with records: the partner on
// the box boundary taken out of the list, a placement outside the box
// failing its half without a path search, and the second half running
// after the first failed.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Added to z at both ends of a sweep. It is exact in binary, so sums such as 3 + 0.75 can be
// compared with plain equality.
constexpr float kRaise = 0.75f;  // h, planted
constexpr uint32_t kTable = 0x0041F428;

// A copy of one query, taken while the sweep is being called, so that both queries of a run can
// still be compared after the routine has returned.
struct Sweep {
    float start[4], end[4], delta[4], radius, radius2;
    uint32_t mover, partner, word, mask, group;
};

// Two objects A and B, each with a placement to reach, and two target records with boxes. The
// fakes write what they are asked into log_ and sweeps_, so the tests can check the order of the
// steps as well as the verdict.
class PlacementReach : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        ImagePlanter().f32(0x18AC9C, kRaise);
        a_ = heap(0x300);
        b_ = heap(0x300);
        put_anim_vec4(a_ + 0xF0, {1, 2, 3, 1});
        put_anim_vec4(b_ + 0xF0, {10, 20, 30, 1});
        // The radii differ so that their squares tell the queries apart: 0.25 for A and 9 for B.
        wrf(a_ + 0x2AC, 0.5f);
        wrf(b_ + 0x2AC, 3.0f);
        // The index of the object's target record; -1 means none, which makes the routine sweep
        // instead.
        wr32(a_ + 0x2EC, 0xFFFFFFFF);
        wr32(b_ + 0x2EC, 0xFFFFFFFF);
        ca_ = heap(16);
        cb_ = heap(16);
        // The 99 in w must not turn up in a query, whose end point is expected to have w = 1.
        put_anim_vec4(ca_, {4, 6, 8, 99});
        put_anim_vec4(cb_, {-1, -2, -3, 99});
        for (uint32_t i = 0; i < 2; i++) {
            recs_[i] = heap(0x180);
            wr32(recs_[i] + 0x68, 1);
            put_anim_vec4(recs_[i] + 0x48, {0, 0, 0, 0});    // box minimum
            put_anim_vec4(recs_[i] + 0x58, {10, 20, 30, 0});  // box maximum
        }
        f_ = std::make_unique<Fakes>();
        f_->by_index.body([this](const FakeCall& c) {
            EXPECT_EQ(c.ecx, kTable);
            // Read as signed, so the index 0xFFFFFFFF becomes -1 and yields no record. Indices
            // other than 0 and 1 must not be used, as only two records exist.
            const int32_t i = static_cast<int32_t>(c.arg(0));
            g_eax = i < 0 ? 0 : recs_[i];
        });
        f_->active.body([](const FakeCall& c) { vavodo_set_al(c.ecx != 0 && rd32(c.ecx + 0x68) != 0); });
        // Both bounds are inclusive, so a point exactly on a face or corner is inside.
        // WithTargetRecords relies on this for B. The log shows 1 first for a placement and 0 for
        // an object's position, then the answer.
        f_->inside.body([this](const FakeCall& c) {
            const uint32_t r = c.ecx, p = c.arg(0);
            bool in = r != 0;
            for (uint32_t k = 0; k < 3; k++)
                in = in && rdf(r + 0x48 + 4 * k) <= rdf(p + 4 * k) && rdf(p + 4 * k) <= rdf(r + 0x58 + 4 * k);
            vavodo_set_al(in);
            log_.push_back("inside " + std::to_string(p == ca_ || p == cb_ ? 1 : 0) + " " + std::to_string(in));
        });
        f_->remove.body([this](const FakeCall& c) {
            log_.push_back("remove " + std::string(c.arg(0) == a_ ? "A" : "B") + " from " + std::to_string(rec_no(c.ecx)));
        });
        f_->rebuild.body([this](const FakeCall& c) { log_.push_back("rebuild " + std::to_string(rec_no(c.ecx))); });
        // Logs the x of the start point, which names the object: 1 for A and 10 for B.
        f_->path.body([this](const FakeCall& c) {
            log_.push_back("path " + std::to_string(rec_no(c.ecx)) + " " + std::to_string(rdf(c.arg(0))));
            vavodo_set_al(path_answer_);
        });
        f_->sweep.args(1).body([this](const FakeCall& c) {
            const uint32_t q = c.arg(0);
            Sweep s{};
            for (uint32_t k = 0; k < 4; k++) {
                s.start[k] = rdf(q + 4 * k);
                s.end[k] = rdf(q + 0x10 + 4 * k);
                s.delta[k] = rdf(q + 0x20 + 4 * k);
            }
            s.radius = rdf(q + 0x30);
            s.radius2 = rdf(q + 0x34);
            s.mover = rd32(q + 0x38);
            s.partner = rd32(q + 0x3C);
            s.word = rd32(q + 0x40);
            s.mask = rd32(q + 0x44);
            s.group = rd32(q + 0x48);
            sweeps_.push_back(s);
            // The top bit is set in both answers and only the lowest one says blocked. A check for
            // a nonzero word would therefore take clear sweeps for blocked ones.
            wr32(q + 0x6C, blocked_.at(sweeps_.size() - 1) ? 0x80000001u : 0x80000000u);
        });
    }
    int rec_no(uint32_t r) const { return r == recs_[0] ? 0 : r == recs_[1] ? 1 : -1; }
    // Clears both logs first, so every run is judged on its own and blocked_ is indexed from 0
    // again.
    uint8_t run() {
        log_.clear();
        sweeps_.clear();
        return static_cast<uint8_t>(
            GuestCall(0x000266A0).args({a_, b_, ca_, cb_}).pops(0).result(Result::Al).run().eax & 0xFF);
    }

    uint32_t a_ = 0, b_ = 0, ca_ = 0, cb_ = 0, recs_[2] = {};
    bool path_answer_ = true;
    // One answer for each sweep in call order, A's first. A third sweep would run past the end and
    // make at() throw.
    std::vector<bool> blocked_ = {false, false};
    std::vector<std::string> log_;
    std::vector<Sweep> sweeps_;
    struct Fakes {
        FakeFn by_index{0x0005CC70, 4}, active{0x0005C940, 0}, inside{0x0005ADB0, 4}, remove{0x0005C200, 4};
        FakeFn rebuild{0x0005C280, 0}, path{0x0005D240, 8}, sweep{0x00069A30, 0};
    };
    std::unique_ptr<Fakes> f_;  // made after the fixture's set-up, which clears the overrides
};

TEST_F(PlacementReach, TwoSweepsWithoutRecords) {
    for (const auto& [blocked, want] : std::vector<std::pair<std::vector<bool>, uint8_t>>{
             {{false, false}, 1}, {{true, false}, 0}, {{false, true}, 0}}) {
        blocked_ = blocked;
        EXPECT_EQ(run(), want);
        ASSERT_EQ(sweeps_.size(), 2u);  // the second half runs after the first failed
        const Sweep& s = sweeps_[0];
        EXPECT_EQ(s.mover, a_);
        EXPECT_EQ(s.partner, b_);
        EXPECT_EQ(s.start[0], 1.0f);
        // The raise applies to both ends, so it cancels in the difference: z goes from 3.75 to
        // 8.75 and delta stays 8 - 3 = 5.
        EXPECT_EQ(s.start[2], 3.0f + kRaise);
        EXPECT_EQ(s.start[3], 1.0f);
        EXPECT_EQ(s.end[1], 6.0f);
        EXPECT_EQ(s.end[2], 8.0f + kRaise);
        EXPECT_EQ(s.end[3], 1.0f);  // the placement's w is not read
        EXPECT_EQ(s.delta[0], 3.0f);
        EXPECT_EQ(s.delta[2], 5.0f);
        EXPECT_EQ(s.delta[3], 0.0f);
        EXPECT_EQ(s.radius, 0.5f);
        EXPECT_EQ(s.radius2, 0.25f);
        EXPECT_EQ(s.word, 0x0080008Eu);
        EXPECT_EQ(s.mask, 0u);
        EXPECT_EQ(s.group, 0xFFFFFFFFu);
        // The second query swaps the roles: B moves and A is the partner.
        EXPECT_EQ(sweeps_[1].mover, b_);
        EXPECT_EQ(sweeps_[1].partner, a_);
        EXPECT_EQ(sweeps_[1].radius2, 9.0f);
        EXPECT_EQ(sweeps_[1].start[2], 30.0f + kRaise);
        EXPECT_EQ(sweeps_[1].end[2], -3.0f + kRaise);
    }
}

TEST_F(PlacementReach, WithTargetRecords) {
    // With valid indices for both, box tests and path searches replace the sweeps: A uses record 0
    // and B record 1.
    wr32(a_ + 0x2EC, 0);
    wr32(b_ + 0x2EC, 1);
    // A's record box reaches exactly to B (the boundary counts as inside);
    // B's record box holds neither A nor B's placement.
    put_anim_vec4(recs_[1] + 0x48, {5, 5, 5, 0});
    EXPECT_EQ(run(), 0);
    // B at (10, 20, 30) is the maximum corner of box 0, so it counts as inside and is removed. A
    // at (1, 2, 3) lies below the minimum 5 of box 1 and stays. B's placement (-1, -2, -3) is
    // outside too, which fails the second half without a path search.
    EXPECT_EQ(log_, (std::vector<std::string>{"remove A from 0", "inside 0 1", "remove B from 0", "rebuild 0",
                                              "inside 1 1", "path 0 1.000000",
                                              "remove B from 1", "inside 0 0", "rebuild 1", "inside 1 0"}));
    EXPECT_TRUE(sweeps_.empty());
    // The second half runs and changes its record after the first failed.
    path_answer_ = false;
    // Lowering the minimum to -5 brings B's placement into box 1, so the second half now gets as
    // far as its path search.
    put_anim_vec4(recs_[1] + 0x48, {-5, -5, -5, 0});
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(log_.back(), "path 1 10.000000");
    path_answer_ = true;
    EXPECT_EQ(run(), 1);
}

TEST_F(PlacementReach, InactiveRecordSweeps) {
    wr32(a_ + 0x2EC, 0);
    // The index is valid but the record is switched off, so A is treated as having none: both
    // halves sweep and no record is touched.
    wr32(recs_[0] + 0x68, 0);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(sweeps_.size(), 2u);
    EXPECT_TRUE(log_.empty());
}

}  // namespace
