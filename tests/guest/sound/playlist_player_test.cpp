// The playlist player: its state rule, restart, stop and skip, item
// selection over the play order (shuffled or not) and its destruction.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "runtime_test.h"
#include "support/fake_fn.h"

using namespace vavodo_test;
using audio_runtime::list_append;

namespace VAVODO_TEST_FILE {

// Builds a playlist player by hand in guest memory, runs the guest routines on it and checks what
// they leave behind. The fixture zeroes the player, links it into a bank's list and gives it three
// items, then puts fakes at the lock, the sound stop, the signal and the close, so that those
// calls are recorded and not carried out. Tests write the state word at +300 directly, call a
// routine through GuestCall, and read back fields and recorded calls. Within a test the steps
// often build on what the previous one left, so their order matters.
const uint32_t kPlayer = 0x00350000, kBank = 0x00351000, kItems = 0x00352000;

uint32_t item(uint32_t n) { return kItems + 0x40 * n; }

class PlaylistPlayer : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        for (uint32_t k = 0; k < 372; k += 4) wr32(kPlayer + k, 0);
        wr32(kPlayer + 4, kBank);
        wr32(kPlayer + 16, 5);
        // 0xFFFFFFFF means no open file, so a selection closes nothing until a test plants another
        // handle here.
        wr32(kPlayer + 28, 0xFFFFFFFF);
        wr32(kPlayer + 364, 0x0ABC);
        // A list head has to point at itself to be empty; the zeroes written above would not do.
        empty_lists({kPlayer + 316, kPlayer + 324, kBank + 28});
        list_append(kBank + 28, kPlayer + 308);
        // Items join this list by the link at their offset 0. The play order at +324 stays empty,
        // so the first selection has to build it.
        for (uint32_t n = 0; n < 3; n++) list_append(kPlayer + 316, item(n));
        wr32(kPlayer + 304, 3);
        locks_ = std::make_unique<Locks>();
    }
    void TearDown() override {
        // The fakes were made after the base setup, so they are removed before the base teardown.
        locks_.reset();
        RuntimeTest::TearDown();
    }
    static uint32_t select(uint32_t dir, uint32_t it = 0) {
        return GuestCall(0x00136B14).ecx(kPlayer).args({dir, it}).pops(8).result(Result::Eax).run().eax;
    }
    static uint32_t state(uint32_t s) {
        return GuestCall(0x001369BE).ecx(kPlayer).args({s}).pops(4).result(Result::Eax).run().eax;
    }
    // Walks the play order from its head. These links sit 8 bytes into each item, so 8 is taken
    // off to get the item's address. The cap of 8 entries ends the walk on a ring that does not
    // lead back to its head.
    static std::vector<uint32_t> order() {
        std::vector<uint32_t> out;
        for (uint32_t l = rd32(kPlayer + 324); l != kPlayer + 324 && out.size() < 8; l = rd32(l)) out.push_back(l - 8);
        return out;
    }
    struct Locks {
        // The first number is the address replaced, the second the bytes of arguments taken off
        // the stack, such as 16 for the four arguments of stop_sounds.
        SlotFake enter{0x0016FFA4, 4}, leave{0x0016FFA0, 4};
        FakeFn stop_sounds{0x00136137, 16}, signal{0x000F8D39, 4}, close{0x000F9C1D, 4};
    };
    std::unique_ptr<Locks> locks_;
};

TEST_F(PlaylistPlayer, TheStateRule) {
    // The taken column is both the expected answer and whether the state word changes.
    struct Row {
        uint32_t now, wanted, taken;
    };
    // Asking for the present state is refused, and state 3 is entered from 2 but not from 1. The
    // other changes pass, even from 9 or to 7.
    const Row rows[] = {{1, 2, 1}, {2, 2, 0}, {2, 3, 1}, {1, 3, 0}, {3, 3, 0}, {2, 4, 1}, {9, 0, 1}, {2, 7, 1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.now) + " -> " + std::to_string(r.wanted));
        wr32(kPlayer + 300, r.now);
        EXPECT_EQ(state(r.wanted), r.taken);
        EXPECT_EQ(rd32(kPlayer + 300), r.taken ? r.wanted : r.now);
    }
}

// Selection over the play order: next and previous wrap; no current item
// takes the first either way; direction 0 keeps the current one.
TEST_F(PlaylistPlayer, SelectionWrapsAndKeeps) {
    wr32(kPlayer + 300, 1);
    EXPECT_EQ(select(2), item(0)) << "previous without a current item";
    EXPECT_EQ(order(), (std::vector<uint32_t>{item(0), item(1), item(2)})) << "built in list order";
    EXPECT_EQ(select(1), item(1));
    EXPECT_EQ(select(1), item(2));
    EXPECT_EQ(select(1), item(0)) << "next from the last wraps";
    EXPECT_EQ(select(2), item(2)) << "previous from the first wraps";
    EXPECT_EQ(select(0), item(2)) << "direction 0 keeps the current item";
    EXPECT_EQ(select(7, item(1)), item(1)) << "an item given is taken";
    EXPECT_EQ(rd32(kPlayer + 24), item(1));
    // The player's file closes; the wake flag clears.
    wr32(kPlayer + 28, 0x44);
    wr8(kPlayer + 292, 1);
    // Earlier selections ran without an open file, so the single close counted below belongs to
    // the next call.
    select(1);
    ASSERT_EQ(locks_->close.calls.size(), 1u);
    EXPECT_EQ(locks_->close.calls[0].arg(0), 0x44u);
    // With the handle back at its empty value, a later selection does not close the same file
    // again.
    EXPECT_EQ(rd32(kPlayer + 28), 0xFFFFFFFFu);
    EXPECT_EQ(rd8(kPlayer + 292), 0u);
}

// Restart, stop, request stop and skip by the state.
TEST_F(PlaylistPlayer, RestartStopAndSkip) {
    Locks& l = *locks_;
    // The two values after the player end up at +8 and +20 when the restart is accepted.
    auto restart = [] {
        return GuestCall(0x00136B94).args({kPlayer, 0x00359000, 0x104}).pops(12).result(Result::Eax).run().eax;
    };
    wr32(kPlayer + 300, 2);
    EXPECT_EQ(restart(), 0u);
    EXPECT_EQ(rd32(kPlayer + 8), 0u) << "a playing player is left alone";
    EXPECT_EQ(l.signal.calls.size(), 0u);
    // The early way out has to leave the lock too; unequal counts would mean it is still held.
    EXPECT_EQ(l.enter.calls.size(), l.leave.calls.size());
    wr32(kPlayer + 300, 1);
    // A planted sound must survive the restart from state 1, where the state rule refuses 3.
    wr32(kPlayer + 12, 0x00358000);
    EXPECT_EQ(restart(), 0u);
    EXPECT_EQ(rd32(kPlayer + 8), 0x00359000u);
    EXPECT_EQ(rd32(kPlayer + 20), 0x104u);
    EXPECT_EQ(rd32(kPlayer + 24), item(0));
    ASSERT_EQ(l.signal.calls.size(), 1u);
    EXPECT_EQ(l.signal.calls[0].arg(0), 0x0ABCu);
    EXPECT_EQ(l.stop_sounds.calls.size(), 0u) << "stop in state 1 stops nothing";
    EXPECT_EQ(rd32(kPlayer + 12), 0x00358000u);
    EXPECT_EQ(l.enter.calls[0].arg(0), kPlayer + 332);
    // Stop while playing: the entry's sounds, the sound let go.
    wr32(kPlayer + 300, 2);
    GuestCall(0x00136A26).ecx(kPlayer).pops(0).result(Result::Eax).run();
    ASSERT_EQ(l.stop_sounds.calls.size(), 1u);
    // 5 is the value SetUp placed at player + 16, passed along with the bank.
    EXPECT_EQ(l.stop_sounds.calls[0].args, (std::vector<uint32_t>{kBank, 5, 2, 0}));
    EXPECT_EQ(rd32(kPlayer + 12), 0u);
    EXPECT_EQ(rd32(kPlayer + 300), 3u);
    // Request stop lets the sound go even when refused.
    wr32(kPlayer + 12, 0x00358000);
    // The state is still 3 from the stop above, which makes this request for 3 a refused one.
    GuestCall(0x001369EF).args({kPlayer}).pops(4).result(Result::None).run();
    EXPECT_EQ(rd32(kPlayer + 12), 0u);
    EXPECT_EQ(rd32(kPlayer + 300), 3u);
    // Skip: the next item; the worker woken only when it was playing.
    const size_t woken = l.signal.calls.size();
    EXPECT_EQ(GuestCall(0x00136BFC).args({kPlayer}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kPlayer + 24), item(1));
    EXPECT_EQ(l.signal.calls.size(), woken);
    wr32(kPlayer + 300, 2);
    GuestCall(0x00136BFC).args({kPlayer}).pops(4).result(Result::Eax).run();
    EXPECT_EQ(rd32(kPlayer + 24), item(2));
    EXPECT_EQ(l.signal.calls.size(), woken + 1);
    EXPECT_EQ(l.enter.calls.size(), l.leave.calls.size());
}

// A shuffle of three items holds each once, in the draws' order.
TEST_F(PlaylistPlayer, AShuffleHoldsEveryItemOnce) {
    wr8(kPlayer + 296, 1);
    ImagePlanter().f32(0x0018AC98, 1.0f / 32767.0f).f32(0x00170628, 4294967296.0f);
    FakeFn draw(0x00107816, 4);
    // Each draw is scaled by 1/32767 and by the number of items left, then truncated. 32766 gives
    // about 2.9999 of 3, so item 2; 0 gives the first of the two left, item 0; 20000 gives about
    // 0.61 of 1, so the last one, item 1.
    const uint32_t draws[] = {32766, 0, 20000};  // k = 2, 0, 0 of 3, 2, 1 left
    uint32_t d = 0;
    draw.body([&](const FakeCall& c) {
        EXPECT_EQ(c.arg(0), 0x00139F7Cu);
        g_eax = draws[d++ % 3];
    });
    GuestCall(0x00136867).ecx(kPlayer).pops(0).result(Result::None).run();
    const std::vector<uint32_t> got = order();
    EXPECT_EQ(got, (std::vector<uint32_t>{item(2), item(0), item(1)}));
    std::vector<uint32_t> sorted = got;
    // Item addresses rise with their numbers, so sorting restores list order whatever the draws
    // were.
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<uint32_t>{item(0), item(1), item(2)}));
    EXPECT_EQ(draw.calls.size(), 3u);
}

// Destruction: stopped, the worker told and waited out, off the bank's list,
// the file closed, every item freed; freed itself with flags bit 0.
TEST_F(PlaylistPlayer, Destruction) {
    Locks& l = *locks_;
    FakeFn wait(0x000F8F05, 8), free_block(0x001371E1, 8);
    // The nonzero worker handle here is what makes the destruction wait.
    wr32(kPlayer + 360, 0x0DEF);
    wr32(kPlayer + 28, 0x44);
    wr32(kPlayer + 300, 1);
    wait.body([](const FakeCall& c) {
        // State 4 must be stored before the wait begins. Only a check inside the fake can show
        // that; one after the call could not tell the order.
        EXPECT_EQ(rd32(kPlayer + 300), 4u);
        EXPECT_EQ(c.args, (std::vector<uint32_t>{0x0DEF, 0xFFFFFFFF}));
        g_eax = 0;
    });
    EXPECT_EQ(GuestCall(0x00136AF7).ecx(kPlayer).args({1}).pops(4).result(Result::Eax).run().eax, kPlayer);
    EXPECT_EQ(wait.calls.size(), 1u);
    EXPECT_EQ(rd32(kPlayer + 360), 0u);
    // A head that points at itself is an empty list, so the player has unlinked itself from the
    // bank.
    EXPECT_EQ(rd32(kBank + 28), kBank + 28);
    ASSERT_EQ(l.close.calls.size(), 2u);
    // The worker's handle is closed first, the file second.
    EXPECT_EQ(l.close.calls[0].arg(0), 0x0DEFu);
    EXPECT_EQ(l.close.calls[1].arg(0), 0x44u);
    ASSERT_EQ(free_block.calls.size(), 4u);
    for (uint32_t n = 0; n < 3; n++) EXPECT_EQ(free_block.calls[n].args, (std::vector<uint32_t>{0x40000007, item(n)}));
    EXPECT_EQ(free_block.calls[3].args, (std::vector<uint32_t>{0x40000005, kPlayer}));
    // The player can still be read here because free_block is a fake and releases nothing.
    EXPECT_EQ(rd32(kPlayer), 0x40000005u);
    EXPECT_EQ(l.signal.calls.size(), 1u);
    EXPECT_EQ(l.enter.calls.size(), l.leave.calls.size());
    // Without a worker nothing is waited for.
    GuestCall(0x00136846).ecx(kPlayer).pops(0).result(Result::None).run();
    // The destruction cleared +360, so the call above finds no worker handle and the count stays
    // at one.
    EXPECT_EQ(wait.calls.size(), 1u);
}

}  // namespace
