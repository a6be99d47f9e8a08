// The paired move start (the starter in both lookups, the synchronised
// start tick from the partner's layers, the start position from the owner
// or the placement target, no partner or no record) and the release (with
// and without the placement flag).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "guest/anim/model_layout.h"
#include "model_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;
namespace nd = anim::node;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kOwnerType = 7, kPartnerType = 9;

// Calls the move start at 0x00027600 and the release at 0x00027720 on a node whose owner points to
// a partner at +0x4B8. The fakes for playing, restarting and the event only record their
// arguments, so the tests read the outcome from those calls and from the node's own fields.
class PairedMoveStart : public GuestCodeTest {
public:
    void SetUp() override {
        GuestCodeTest::SetUp();
        bench_ = std::make_unique<ModelBench>(heap(0x8000), 0x8000);
        const ModelBench::Owned o = bench_->owned_model();
        node_ = o.node;
        owner_ = o.owner;
        const ModelBench::Owned p = bench_->owned_model();
        partner_model_ = p.model;
        partner_ = heap(0x600);
        wr32(partner_ + 0x418, p.node);
        wr32(owner_ + 0x4B8, partner_);
        wr32(owner_ + 0x2F0, kOwnerType);
        wr32(partner_ + 0x2F0, kPartnerType);
        // The owner's position and the placement target hold different numbers, 1 to 4 and 5 to 8,
        // so the copied start position tells which of the two it came from.
        put_anim_vec4(owner_ + 0xF0, {1, 2, 3, 4});
        put_anim_vec4(node_ + nd::kPlaceTarget, {5, 6, 7, 8});
        wr32(node_ + nd::kPlaceAnimation, 0x77);
        e1_ = heap(108);
        e2_ = heap(108);
        wr32(e1_ + 0x2C, 12);
        wrf(e1_ + 0x30, 1.5f);
        wr32(e1_ + 0x34, 2);
        // The first animation slot of the partner's record names what the partner must be playing
        // for its tick to be taken over.
        wr32(e2_ + 0x38, 0x55);
        f_ = std::make_unique<Fakes>();
        // The first type alone picks the record here. The full argument lists are compared in
        // StarterOfTheLookups.
        f_->lookup.args(4).body([this](const FakeCall& c) {
            g_eax = c.arg(0) == kOwnerType ? (has_e1_ ? e1_ : 0) : (has_e2_ ? e2_ : 0);
        });
    }
    // The upper three bytes hold junk on purpose: the flag is a single byte, and a start that
    // tested the whole word would take 0 for true.
    void start(uint8_t s) {
        GuestCall(0x00027600).ecx(node_).args({0xABCDEF00u | s}).pops(4).result(Result::None).run();
    }
    struct Fakes {
        FakeFn lookup{0x0006D150, 0}, play{0x000259F0, 28}, restart{0x0002B3C0, 20}, event{0x00025E80, 44};
    };
    std::unique_ptr<ModelBench> bench_;
    uint32_t node_ = 0, owner_ = 0, partner_ = 0, partner_model_ = 0, e1_ = 0, e2_ = 0;
    bool has_e1_ = true, has_e2_ = true;
    std::unique_ptr<Fakes> f_;
};

// The flag changes only the third lookup argument: the owner's type for 0, the partner's for 1.
// The order of the pair stays the same in both lookups.
TEST_F(PairedMoveStart, StarterOfTheLookups) {
    for (uint8_t s : {0, 1}) {
        SCOPED_TRACE(int(s));
        f_->lookup.calls.clear();
        start(s);
        const uint32_t starter = s ? kPartnerType : kOwnerType;
        ASSERT_EQ(f_->lookup.count(), 2u);
        EXPECT_EQ(f_->lookup.calls[0].args, (std::vector<uint32_t>{kOwnerType, kPartnerType, starter, 0}));
        EXPECT_EQ(f_->lookup.calls[1].args, (std::vector<uint32_t>{kPartnerType, kOwnerType, starter, 0}));
    }
    const FakeCall& play = f_->play.calls.at(0);
    EXPECT_EQ(play.ecx, node_);
    // The animation comes from the node's placement, while 12, 2 and 1.5 come from the owner's
    // record at +0x2C, +0x34 and +0x30. The last argument is the start tick, 0 here as nothing is
    // synchronised. The call checked is the first one, made with flag 0.
    EXPECT_EQ(play.args, (std::vector<uint32_t>{0x77, 3, 12, 2, vavodo_bits(1.5f), 0, 0}));
    EXPECT_EQ(rd8(node_ + nd::kPlacing), 1);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(node_ + nd::kPlaceStart + 4 * k), float(k + 1));
}

// The partner's tick is taken over only when its record holds 3 at +0x34 and one of its layers
// plays 0x55. Layer A is preferred: with both playing it at 40 and 60, the answer is 40. Layer B
// counts only in mode 2, and a tick of -1 becomes 0.
TEST_F(PairedMoveStart, SynchronisedStartTick) {
    struct Case {
        const char* name;
        uint32_t mode2, a_word, a_tick, b_word, b_tick, partner_mode, want;
    };
    const Case cases[] = {
        {"not synchronised", 2, 0x55, 40, 0, 0, 1, 0},
        {"layer A plays it", 3, 0x55, 40, 0x55, 60, 2, 40},
        {"layer B in a blend", 3, 0x54, 40, 0x55, 60, 2, 60},
        {"layer B without a blend", 3, 0x54, 40, 0x55, 60, 1, 0},
        {"a tick of -1", 3, 0x55, 0xFFFFFFFF, 0, 0, 1, 0},
        {"not playing it", 3, 0x54, 40, 0x53, 60, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f_->play.calls.clear();
        // The first start sets this flag, so it is cleared to give each row the same node state.
        wr8(node_ + nd::kPlacing, 0);
        wr32(e2_ + 0x34, c.mode2);
        wr32(partner_model_ + 0x98, c.a_word);
        wr32(partner_model_ + 0xA0, c.a_tick);
        wr32(partner_model_ + 0xDC, c.b_word);
        wr32(partner_model_ + 0xE4, c.b_tick);
        wr32(partner_model_ + 0x528, c.partner_mode);
        start(0);
        EXPECT_EQ(f_->play.calls.at(0).arg(6), c.want);
    }
}

TEST_F(PairedMoveStart, StartAtThePlacementTarget) {
    // This byte in the owner's record switches the source of the start position from the owner to
    // the placement target.
    wr8(e1_ + 0x64, 1);
    start(0);
    for (uint32_t k = 0; k < 4; k++) EXPECT_EQ(rdf(node_ + nd::kPlaceStart + 4 * k), float(k + 5));
}

// One missing record is enough to stop the start. Without a partner it stops earlier, so the
// lookup count stays at 2 after the second call. Neither call may set the flag or write the start
// position.
TEST_F(PairedMoveStart, NothingWithoutPartnerOrRecord) {
    has_e2_ = false;
    start(0);
    EXPECT_EQ(f_->lookup.count(), 2u);  // both lookups made
    wr32(owner_ + 0x4B8, 0);
    has_e2_ = true;
    start(0);
    EXPECT_EQ(f_->lookup.count(), 2u);
    EXPECT_EQ(f_->play.count(), 0u);
    EXPECT_EQ(rd8(node_ + nd::kPlacing), 0);
    EXPECT_EQ(rd32(node_ + nd::kPlaceStart), 0u);
}

TEST_F(PairedMoveStart, Release) {
    for (uint8_t placing : {0, 1}) {
        SCOPED_TRACE(int(placing));
        // New fakes for each round start with empty call lists, so the event count and the first
        // restart belong to this round alone.
        f_ = std::make_unique<Fakes>();
        wr8(node_ + nd::kPlacing, placing);
        const uint32_t al = GuestCall(0x00027720)
                                .ecx(node_)
                                .args({0x33, 0x99, 8, 1, vavodo_bits(0.5f), 17})
                                .pops(0x18)
                                .result(Result::Al)
                                .run()
                                .eax & 0xFF;
        EXPECT_EQ(al, 1u);
        EXPECT_EQ(rd8(node_ + nd::kPlacing), 0);
        ASSERT_EQ(f_->event.count(), placing ? 1u : 0u);
        if (placing) {
            const FakeCall& e = f_->event.calls[0];
            EXPECT_EQ(e.ecx, node_);
            EXPECT_EQ(e.args, (std::vector<uint32_t>{0x77, 1, 0, 0, 0, 0, 0, vavodo_bits(1.0f), 0xFFFFFFFF, 0,
                                                     vavodo_bits(1.0f)}));
            // The event for the placed animation has to be sent before the restart replaces what
            // the model plays.
            EXPECT_LT(e.seq, f_->restart.calls.at(0).seq);
        }
        const FakeCall& r = f_->restart.calls.at(0);
        EXPECT_EQ(r.ecx, rd32(node_ + nd::kModel));
        // Five of the six release arguments go on to the model's restart in their order. The
        // second, 0x99, is left out.
        EXPECT_EQ(r.args, (std::vector<uint32_t>{0x33, 8, 1, vavodo_bits(0.5f), 17}));
    }
}

}  // namespace
