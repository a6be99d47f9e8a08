// The cutscene player's frame update: the order of its steps, which cast
// entries are stepped with which first-frame flag, counts read again before
// each round, edi holding dt for the cast step, the pinning of the user's
// character and its missing-character case.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "cutscene_builder.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace cutscene;

const float kZ = 0.125f;  // odd value in the image's constant
// The word at this address holds the pointer to the user's character, or zero when there is none.
const uint32_t kUser = 0x0043B15C;

class CutsceneFrameUpdate : public CutsceneTest {
protected:
    void SetUp() override {
        CutsceneTest::SetUp();
        o_ = player(3);
        ImagePlanter().f32(0x0018AC58, kZ);
        for (uint32_t a : {0x0001D440u, 0x0001D0C0u, 0x0001CDA0u, 0x00017830u, 0x00018C40u, 0x000197F0u,
                           0x00018D00u})
            fakes_.push_back(std::make_unique<FakeFn>(a, 4));
        // The cast step takes two words, dt and the first-frame flag; the pinning call takes the
        // three floats of a position.
        cast_ = std::make_unique<FakeFn>(0x00018D80, 8);
        pin_ = std::make_unique<FakeFn>(0x00160300, 12);
        user_ = heap(16);
        const uint32_t vtable = heap(64);
        // The pinning call is made through slot 0x28 of the table that the character's first word
        // points to, so the object needs no other contents.
        wr32(user_, vtable);
        FakeVtable(vtable).slot(0x28, *pin_);
    }
    // Looks up a fake by its address. An address that SetUp did not put in the list gives the cast
    // step's fake instead of an error.
    FakeFn& fake(uint32_t address) {
        for (auto& f : fakes_)
            if (f->address() == address) return *f;
        return *cast_;
    }
    // Merges the calls of all the fakes into one list in the order they were made, so a test can
    // check the sequence across different routines.
    std::vector<OrderedCall> calls() const {
        std::vector<MarkedFake> m;
        for (auto& f : fakes_) m.push_back(f.get());
        m.push_back(cast_.get());
        m.push_back(pin_.get());
        return calls_in_order(m);
    }
    GuestCallResult run(float dt) {
        return GuestCall(0x00019FF0).ecx(o_).args({vavodo_bits(dt)}).pops(4).result(Result::Eax).run();
    }
    uint32_t cast(uint32_t i) const { return o_ + kCastTable + kCastSize * i; }
    uint32_t o_ = 0, user_ = 0;
    std::vector<std::unique_ptr<FakeFn>> fakes_;
    std::unique_ptr<FakeFn> cast_, pin_;
};

// The four tracks of the player advance even with empty tables. The result is 0 because eax ends
// up holding the light count.
TEST_F(CutsceneFrameUpdate, AllCountsZeroStepsOnlyTheChannels) {
    const GuestCallResult r = run(0.5f);
    EXPECT_EQ(r.eax, 0u);
    const std::vector<OrderedCall> c = calls();
    ASSERT_EQ(c.size(), 4u);
    const uint32_t want[4][2] = {{0x0001D440, kPositionTrack}, {0x0001D0C0, kAimTrack}, {0x0001CDA0, kFovTrack},
                                 {0x00017830, kFadeTrack}};
    for (size_t i = 0; i < 4; i++) {
        EXPECT_EQ(c[i].address, want[i][0]);
        EXPECT_EQ(c[i].call.ecx, o_ + want[i][1]);
        EXPECT_EQ(c[i].call.arg(0), vavodo_bits(0.5f));
    }
}

TEST_F(CutsceneFrameUpdate, OrderOfEveryStep) {
    wr32(o_ + kCastCount, 3);
    // Bit 0 decides whether a member is stepped: 0x11 and 0xFFFFFFFF have it set, 0x10 does not.
    wr32(cast(0), 0x11);
    wr32(cast(1), 0x10);  // left out: not stepped
    wr32(cast(2), 0xFFFFFFFF);
    wr32(o_ + kEffectCount, 2);
    wr32(o_ + kPropCount, 1);
    wr32(o_ + kRenderCount, 2);
    wr32(o_ + kFlags, kFlagPlayerCast);
    // The first three floats of the player record are the position that the user's character is
    // pinned to.
    wrf(o_ + 0, 1.5f), wrf(o_ + 4, -2.5f), wrf(o_ + 8, 3.5f);
    wr32(kUser, user_);
    const GuestCallResult r = run(0.25f);
    EXPECT_EQ(r.eax, 2u);
    const std::vector<OrderedCall> c = calls();
    struct Want {
        uint32_t address, ecx;
    } want[] = {{0x0001D440, o_ + kPositionTrack},
                {0x0001D0C0, o_ + kAimTrack},
                {0x0001CDA0, o_ + kFovTrack},
                {0x00017830, o_ + kFadeTrack},
                {0x00018D80, cast(0)},
                {0x00018D80, cast(2)},
                {0x00160300, user_},
                {0x00018C40, o_ + kEffectTable},
                {0x00018C40, o_ + kEffectTable + kEffectSize},
                {0x000197F0, o_ + kPropTable},
                {0x00018D00, o_ + kRenderTable},
                {0x00018D00, o_ + kRenderTable + kRenderSize}};
    ASSERT_EQ(c.size(), sizeof want / sizeof want[0]);
    for (size_t i = 0; i < c.size(); i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].address, want[i].address);
        EXPECT_EQ(c[i].call.ecx, want[i].ecx);
        // The pinning call is left out here because its first argument is a coordinate, not dt.
        if (c[i].address != 0x00160300) {
            EXPECT_EQ(c[i].call.arg(0), vavodo_bits(0.25f));
        }
    }
    EXPECT_EQ(pin_->calls[0].args, (std::vector<uint32_t>{vavodo_bits(1.5f), vavodo_bits(-2.5f), vavodo_bits(3.5f)}));
}

// The flag is set only when the wait clock equals the planted constant exactly. Zero, a later time
// and NaN all give 0, so the comparison is with the constant and not with zero.
TEST_F(CutsceneFrameUpdate, FirstFrameFlagAndDtInEdi) {
    wr32(o_ + kCastCount, 2);
    wr32(cast(0), 1);
    wr32(cast(1), 1);
    struct Case {
        float time;
        uint32_t flag;
    } cases[] = {{kZ, 1}, {0.0f, 0}, {0.25f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.time);
        cast_->calls.clear();
        wrf(o_ + kWaitClock, k.time);
        g_edi = 0x0D1D1D1D;
        run(0.75f);  // the call checks that the caller's edi comes back
        ASSERT_EQ(cast_->calls.size(), 2u);
        for (const FakeCall& c : cast_->calls) {
            EXPECT_EQ(c.edi, vavodo_bits(0.75f));
            EXPECT_EQ(c.arg(0), vavodo_bits(0.75f));
            // The flag is a byte; the upper bits of its stack word are not part of it and may hold
            // anything.
            EXPECT_EQ(c.arg(1) & 0xFF, k.flag);
        }
    }
}

TEST_F(CutsceneFrameUpdate, CountsAreReadAgainBeforeEachRound) {
    wr32(o_ + kCastCount, 1);
    wr32(cast(0), 1);
    // The second member is made steppable although the count leaves it out, so it runs as soon as
    // the first step raises the count to 2.
    wr32(cast(1), 1);
    wr32(o_ + kEffectCount, 1);
    wr32(o_ + kRenderCount, 3);
    // The first cast step adds a member; the first effect step adds an
    // effect; the first light step removes two lights.
    cast_->body([this](const FakeCall&) {
        if (cast_->calls.size() == 1) wr32(o_ + kCastCount, 2);
    });
    fake(0x00018C40).body([this](const FakeCall&) {
        if (fake(0x00018C40).calls.size() == 1) wr32(o_ + kEffectCount, 2);
    });
    // Lowering the count from 3 to 1 during the first step must end the loop at once; a count
    // saved before the loop would give three calls.
    fake(0x00018D00).body([this](const FakeCall&) { wr32(o_ + kRenderCount, 1); });
    const GuestCallResult r = run(0.5f);
    EXPECT_EQ(cast_->calls.size(), 2u);
    EXPECT_EQ(fake(0x00018C40).calls.size(), 2u);
    EXPECT_EQ(fake(0x00018D00).calls.size(), 1u);
    EXPECT_EQ(r.eax, 1u);  // the light count last read
}

// A missing character skips only the pinning: the effect step that follows still runs.
TEST_F(CutsceneFrameUpdate, PinningWithoutAUserCharacterIsSkipped) {
    wr32(o_ + kFlags, kFlagPlayerCast);
    wr32(o_ + kEffectCount, 1);
    wr32(kUser, 0);
    run(0.5f);  // the call checks the stack it leaves
    EXPECT_TRUE(pin_->calls.empty());
    EXPECT_EQ(fake(0x00018C40).calls.size(), 1u);
    // Bit 0x80 clear: no pinning even with a user's character.
    wr32(kUser, user_);
    // Every bit but 0x80 is set, so no other flag can be what asks for the pinning.
    wr32(o_ + kFlags, 0xFFFFFF7Fu);
    run(0.5f);
    EXPECT_TRUE(pin_->calls.empty());
}

}  // namespace
