// The AC97 output's deferred side: claiming the completions the interrupt
// counted (byte counts moved, wrapping as bytes), the DPC routine servicing
// them until none are left, the position of the first queued descriptor, and
// the shutdown notification reaching the controller's shutdown.
#include <cstdint>
#include <memory>

#include "dsound_fixture.h"
#include "runtime/guest_call.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Channel register blocks at odd offsets 0x30 and 0x50 of the bus-master
// window (the image holds its own).
class Ac97Completions : public DSoundTest {
protected:
    void SetUp() override {
        DSoundTest::SetUp();
        ImagePlanter().u32(0x001340A0, 0x30).u32(0x001340A4, 0x50);
        vavodo_fill(0xFEC00100, 0, 0x100);
        controller_ = heap(60);
    }
    // A channel in ring mode with `n` descriptors of 0x100 samples queued.
    uint32_t make_channel(uint32_t index, uint32_t n) {
        const uint32_t channel = heap(48), list = heap(256);
        wr32(channel, index);
        wr32(channel + 8, controller_);
        wr32(channel + 24, list);
        wr32(channel + 28, 0x00ABC000);
        wr32(controller_ + 4 * index, channel);
        for (uint32_t k = 0; k < n; k++)
            GuestCall(0x00132A7F).ecx(channel).args({0x00100000 + 0x1000 * k, 0x200}).pops(8).run();
        return channel;
    }
    uint8_t pending(uint32_t i) const { return rd8(controller_ + 56 + 2 * i); }
    uint8_t claimed(uint32_t i) const { return rd8(controller_ + 57 + 2 * i); }
    void set_counts(uint32_t i, uint8_t p, uint8_t c) {
        wr8(controller_ + 56 + 2 * i, p);
        wr8(controller_ + 57 + 2 * i, c);
    }

    uint32_t controller_ = 0;
};

TEST_F(Ac97Completions, ClaimingMovesPendingCountsAsBytes) {
    const struct {
        const char* name;
        uint32_t routine;
    } ways[] = {{"synchronised claim", 0x00132A09}, {"claim on ecx", 0x001328A2}};
    for (const auto& w : ways) {
        SCOPED_TRACE(w.name);
        set_counts(0, 3, 2);
        set_counts(1, 0x80, 0x90);  // 0x110 keeps its low byte
        if (w.routine == 0x00132A09) {
            const GuestCallResult r = GuestCall(w.routine).args({controller_}).pops(4).result(Result::Al).run();
            EXPECT_EQ(r.eax & 0xFF, 1u);
        } else {
            GuestCall(w.routine).ecx(controller_).run();
        }
        EXPECT_EQ(pending(0), 0u);
        EXPECT_EQ(claimed(0), 5u);
        EXPECT_EQ(pending(1), 0u);
        EXPECT_EQ(claimed(1), 0x10u);
    }
}

TEST_F(Ac97Completions, TheDpcServicesUntilNoneAreLeft) {
    // The kernel's synchronisation runs the claim routine with its context,
    // as the interrupt's lock would.
    SlotFake synchronise(kSlotSynchronize, 12);
    synchronise.body([](const FakeCall& c) {
        const uint32_t context = c.arg(2);
        g_eax = mk_gcall(c.arg(1), 0, 1, &context);
    });
    const uint32_t channel = make_channel(0, 3);
    // Channel 1 has no record: its claimed completions are dropped.
    set_counts(0, 2, 0);
    set_counts(1, 1, 0);
    // The first serviced completion's callback sees one more arrive.
    FakeFn callback(0x0016E200, 4);
    wr32(channel + 16, 0x0016E200);
    wr32(channel + 20, 0x7777);
    bool arrived = false;
    callback.body([this, &arrived](const FakeCall&) {
        if (!arrived) wr8(controller_ + 56, 1);
        arrived = true;
    });
    GuestCall(0x00132EAF).args({0x00135000, controller_, 0x11, 0x22}).pops(16).run();
    ASSERT_EQ(synchronise.calls.size(), 3u);  // two rounds with work, one without
    EXPECT_EQ(synchronise.calls[0].arg(0), 0x00134710u);
    EXPECT_EQ(synchronise.calls[0].arg(1), 0x00132A09u);
    EXPECT_EQ(synchronise.calls[0].arg(2), controller_);
    EXPECT_EQ(callback.calls.size(), 3u);
    EXPECT_EQ(callback.calls[0].arg(0), 0x7777u);
    EXPECT_EQ(rd8(channel + 37), 0u);  // ring of three: three completions bring the first index round
    EXPECT_EQ(rd32(channel + 4), 3u * 0x100);
    for (uint32_t i = 0; i < 2; i++) {
        EXPECT_EQ(pending(i), 0u);
        EXPECT_EQ(claimed(i), 0u);
    }
}

TEST_F(Ac97Completions, PositionIsTheFirstDescriptorsSamplesLeft) {
    const uint32_t channel = make_channel(1, 3);
    wr8(channel + 37, 2);  // first queued: the third descriptor
    wr16(rd32(channel + 24) + 8 * 2 + 4, 0x0345);
    wr32(channel + 44, 0xABCD);
    GuestCall(0x001329DB).ecx(channel).args({0x101}).pops(4).run();
    EXPECT_EQ(rd16(0xFEC00100 + 0x50 + 8), 0x0345 - 0x80);  // byte position / 2
    EXPECT_EQ(rd16(0xFEC00100 + 0x30 + 8), 0u);              // channel 0's block untouched
    EXPECT_EQ(rd32(channel + 44), 0u);
}

TEST_F(Ac97Completions, TheShutdownNotificationShutsTheControllerDown) {
    FakeFn shutdown(0x00132EFA, 0);
    GuestCall(0x00132F69).args({controller_ + 12}).pops(4).run();
    ASSERT_EQ(shutdown.calls.size(), 1u);
    EXPECT_EQ(shutdown.calls[0].ecx, controller_);
}

}  // namespace
