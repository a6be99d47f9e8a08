// The sound engine's frame update: the steps it runs, the smoothed value,
// the frame list of slots, the channel parameters and the dispatch of
// ended-sound notifications to the banks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "guest/sound/engine_layout.h"
#include "runtime/guest_args.h"
#include "runtime/x87.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// The banks lie end to end: 0x006B3234 - 0x006B2D60 = 1236 bytes, the size SetUp clears for each.
// The frame list keeps its first node at kList + 4.
const uint32_t kBankA = 0x006B2D60, kBankB = 0x006B3234, kList = 0x006B7A7C;
const uint32_t kWorldObject = 0x00300000;

// Address of the sound record of channel k; the frame list links these records through their word
// at +4.
uint32_t slot(uint32_t k) { return kChannelSounds + kChannelSoundBytes * k; }

// Runs the frame routine at 0x000EEC60 with the routines it calls replaced by fakes. Tests set up
// slots and banks in guest memory, run a frame, then check the recorded calls and the memory left
// behind. SetUp gives a quiet frame: no sounds, nothing watched, no notifications.
class EngineFrame : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        for (uint32_t k = 0; k < 48 * 76; k += 4) wr32(kChannelSounds + k, 0);
        for (uint32_t k = 0; k < 1236; k += 4) {
            wr32(kBankA + k, 0);
            wr32(kBankB + k, 0);
        }
        // 0xFFFFFFFF marks a watched place as empty. The zeros written above would read as sound
        // index 0.
        for (uint32_t b : {kBankA, kBankB})
            for (uint32_t at : {260u, 264u, 316u, 320u}) wr32(b + at, 0xFFFFFFFF);
        ImagePlanter()
            .f32(0x0018AC58, 0.125f)
            .f32(0x0018AC38, 0.5f)
            .u32(0x008D2484, kWorldObject)
            .u32(0x006B7A70, 0x77);
        // The value at 0x001D7E5C starts equal to its target at 0x001D7E60, so it stays still
        // unless a test moves one of them. The next two writes are the rate and the frame time.
        wrf(0x001D7E5C, 1.0f);
        wrf(0x001D7E60, 1.0f);
        wrf(0x001D7E64, 0.5f);
        wrf(0x004B8BA0, 1.0f / 60.0f);
        wr32(kEngine + 0x20, 0x00350008);
        f_ = std::make_unique<Fakes>();
        f_->alive.returns_eax(1);
        // A failure code means the queue is empty. The frame goes on taking notifications until it
        // gets one.
        f_->take.body([](const FakeCall&) { g_eax = 0x80004005; });
        f_->params.args(3);
        // The distance is returned on the x87 stack. Dividing the offset by the record size rounds
        // down, so a pointer into the middle of a slot still finds its index.
        f_->distance.args(2).body([this](const FakeCall& c) {
            vavodo_fpush(distances_[(c.arg(1) - kChannelSounds) / kChannelSoundBytes]);
        });
        f_->visible.body([](const FakeCall&) { g_eax = 1; });
    }
    void TearDown() override {
        f_.reset();
        GuestCodeTest::TearDown();
    }
    static uint32_t frame() { return GuestCall(0x000EEC60).ecx(kEngine).pops(0).result(Result::Al).run().eax & 0xFF; }
    static std::vector<uint32_t> listed() {
        std::vector<uint32_t> out;
        // The limit of 60, above the 48 slots, ends the walk if the links ever form a ring.
        for (uint32_t n = rd32(kList + 4); n != 0 && out.size() < 60; n = rd32(n + 4)) out.push_back(n);
        return out;
    }
    struct Fakes {
        FakeFn timer{0x000EB500, 0}, ramps{0x000EA0A0, 0}, step1{0x000EEAC0, 4}, step2{0x000EEA00, 4},
            step3{0x000ED960, 0}, alive{0x000EC520, 4}, distance{0x00061FB0, 0}, visible{0x000F79C0, 12},
            params{0x000E9660, 0}, apply{0x000ED800, 20}, channels{0x000EC880, 0}, pump{0x00135CAB, 0},
            take{0x00134B33, 12}, post{0x000C7100, 8}, stop{0x00134C45, 16};
    };
    std::unique_ptr<Fakes> f_;
    // What the distance fake answers for each slot.
    double distances_[48] = {};
};

TEST_F(EngineFrame, TheStepsRunInOrderAndTheFrameAnswersOne) {
    Fakes& f = *f_;
    EXPECT_EQ(frame(), 1u);
    for (FakeFn* s : {&f.timer, &f.ramps, &f.channels, &f.pump}) EXPECT_EQ(s->calls.size(), 1u);
    EXPECT_EQ(f.timer.calls[0].ecx, kEngine);
    // Each bank step runs twice a frame, for bank A and then bank B, so calls 0 and 1 belong to
    // the first frame and call 2 opens the second.
    ASSERT_EQ(f.step1.calls.size(), 2u);
    EXPECT_EQ(f.step1.calls[0].ecx, kBankA);
    EXPECT_EQ(f.step1.calls[1].ecx, kBankB);
    EXPECT_EQ(f.step1.calls[0].arg(0), 0x77u);
    EXPECT_EQ(f.step2.calls[1].arg(0), 0x77u);
    EXPECT_EQ(f.step3.calls[1].ecx, kBankB);
    EXPECT_LT(f.channels.calls[0].seq, f.pump.calls[0].seq);
    // One take, because the first answer already says the queue is empty.
    ASSERT_EQ(f.take.calls.size(), 1u);
    EXPECT_EQ(f.take.calls[0].arg(0), 0x00350008u);
    EXPECT_EQ(f.take.calls[0].arg(1), 0u);
    wr8(kSoundPaused, 1);
    frame();
    EXPECT_EQ(f.step1.calls[2].arg(0), 0u) << "paused: the banks get 0";
    wr8(kSoundPaused, 0);
}

// The smoothed value: 1/120 a frame at rate 0.5 and 60 frames a second, then
// the snap; a NaN difference moves it down. The constant is the image's 0
// here, as in the example; a difference equal to it moves nothing.
TEST_F(EngineFrame, TheSmoothedValueMovesTowardsItsTarget) {
    wrf(0x001D7E5C, 0.875f);
    frame();
    EXPECT_EQ(rdf(0x001D7E5C), 0.875f) << "a difference of 0.125, the planted constant";
    ImagePlanter::natural().f32(0x0018AC58, 0.0f);
    wrf(0x001D7E5C, 0.2f);
    frame();
    // Worked out in double and rounded to float once: 0.2 + 0.5 / 60 = 0.20833.
    EXPECT_EQ(rdf(0x001D7E5C), vavodo_f32(static_cast<double>(0.2f) + 0.5 * static_cast<double>(1.0f / 60.0f)));
    // A full step would reach 1.00333, past the target, so the value lands on 1.0 exactly.
    wrf(0x001D7E5C, 0.995f);
    frame();
    EXPECT_EQ(rdf(0x001D7E5C), 1.0f);
    wrf(0x001D7E5C, 1.5f);
    frame();
    EXPECT_EQ(rdf(0x001D7E5C), vavodo_f32(static_cast<double>(1.5f) - 0.5 * static_cast<double>(1.0f / 60.0f)));
    // The target becomes NaN, and so does the difference. The value takes the downward step, 0.5
    // to 0.49167.
    wrf(0x001D7E60, std::nanf(""));
    wrf(0x001D7E5C, 0.5f);
    frame();
    EXPECT_EQ(rdf(0x001D7E5C), vavodo_f32(0.5 - 0.5 * static_cast<double>(1.0f / 60.0f)));
}

// The frame list: stale slots pushed at the front with their ids cleared,
// second slots pushed, positional primaries by distance, farthest first.
TEST_F(EngineFrame, TheFrameListOfSlots) {
    Fakes& f = *f_;
    // Positional sounds in slots 1, 2, 3 at distances 5, 9, 7.
    const double d[] = {5, 9, 7};
    for (uint32_t k = 1; k <= 3; k++) {
        // The id word holds the primary slot in its low six bits and the second slot in the next
        // six; 63 there means no second slot. The bits above tell one sound from another in the
        // same slot.
        wr32(slot(k) + 16, 0x1000 | (63u << 6) | k);
        wr8(slot(k) + 44, 1);
        distances_[k] = d[k - 1];
        wrf(slot(k) + 48, static_cast<float>(k));
    }
    // A two-slot sound in 6 (primary) and 7, not positional.
    wr32(slot(6) + 16, 0x2000 | (7u << 6) | 6);
    // Both slots of a sound carry the same id word; a mismatch is what makes the pair stale.
    wr32(slot(7) + 16, 0x2000 | (7u << 6) | 6);
    // A reused slot: 10 names 10 and 11, but 11 holds another id.
    wr32(slot(10) + 16, 0x3000 | (11u << 6) | 10);
    wr32(slot(11) + 16, 0x4000 | (63u << 6) | 11);
    EXPECT_EQ(frame(), 1u);
    // Slot 7 is pushed first and slot 10 in front of it; then come the positional slots at 9, 7
    // and 5. Slot 6, a live primary without a position, is not listed.
    EXPECT_EQ(listed(), (std::vector<uint32_t>{slot(10), slot(7), slot(2), slot(3), slot(1)}));
    EXPECT_EQ(rd32(slot(10) + 16), 0u);
    // Clearing a stale pair wipes both slots it names, even though slot 11 held an id of its own.
    EXPECT_EQ(rd32(slot(11) + 16), 0u);
    EXPECT_EQ(rd32(slot(6) + 16), 0x2000u | (7u << 6) | 6);
    EXPECT_EQ(rdf(slot(2) + 68), 9.0f);
    EXPECT_EQ(rd8(slot(1) + 72), 1u);
    ASSERT_EQ(f.distance.calls.size(), 3u);
    EXPECT_EQ(f.distance.calls[0].arg(0), 0x001D7ECCu);
    // Channel parameters: the register contract and the apply's arguments.
    ASSERT_EQ(f.apply.calls.size(), 3u);
    EXPECT_EQ(f.apply.calls[0].ecx, kEngine);
    // The two slot numbers are unpacked from the id. Parameters are set in slot order, so slot 1
    // comes first here though it is last in the list.
    EXPECT_EQ(f.apply.calls[0].arg(0), 1u);
    EXPECT_EQ(f.apply.calls[0].arg(1), 63u);
    ASSERT_EQ(f.params.calls.size(), 3u);
    // This routine takes part of its input in registers: esi points at the slot's position, while
    // ebx and edi point 4 and 8 bytes below the third argument.
    EXPECT_EQ(f.params.calls[0].esi, slot(1) + 48);
    EXPECT_EQ(f.params.calls[0].ebx, f.params.calls[0].arg(2) + 4 * 0 - 4) << "pan just below the volume place";
    EXPECT_EQ(f.params.calls[0].edi, f.params.calls[0].arg(2) - 8);
    // A dead channel makes a slot stale.
    f.alive.returns_eax(0);
    frame();
    EXPECT_EQ(rd32(slot(1) + 16), 0u);
    EXPECT_EQ(rd32(slot(6) + 16), 0u);
    EXPECT_EQ(rd32(slot(7) + 16), 0u);
}

// The visibility box: the corners around the position and the further words.
TEST_F(EngineFrame, TheVisibilityBox) {
    Fakes& f = *f_;
    wr32(slot(4) + 16, (63u << 6) | 4);
    wr8(slot(4) + 44, 1);
    const float p[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (uint32_t i = 0; i < 4; i++) wrf(slot(4) + 48 + 4 * i, p[i]);
    std::vector<float> words;
    // The words are copied during the call, while the box is still in place.
    f.visible.body([&](const FakeCall& c) {
        EXPECT_EQ(c.ecx, kWorldObject + 0x20A8);
        const uint32_t box = c.arg(0);
        EXPECT_EQ(c.arg(1), box + 16);
        EXPECT_EQ(c.arg(2), box + 32);
        for (uint32_t k = 0; k < 32; k += 4) words.push_back(rdf(box + k));
        // The cast wraps -20 round to a large unsigned number, and the 32-bit addition then lands
        // 20 bytes below the box.
        for (int32_t k : {44, 48, 60, 64, -20}) words.push_back(rdf(box + static_cast<uint32_t>(k)));
        // Only al is zero; a check of the whole register would take this for visible.
        g_eax = 0xFFFFFF00;
    });
    frame();
    // The corners lie 0.5 either side of (1, 2, 3): 0.5, 1.5, 2.5 and 1.5, 2.5, 3.5. The fourth
    // word is 4 + 0.5 = 4.5 in both.
    EXPECT_EQ(words, (std::vector<float>{0.5f, 1.5f, 2.5f, 4.5f, 1.5f, 2.5f, 3.5f, 4.5f, 3.5f, 4.5f, 2.5f, 4.5f, 4.5f}));
    EXPECT_EQ(rd8(slot(4) + 72), 0u) << "al 0: not visible";
}

// Notifications: kind 1 dispatched, other kinds dropped; the banks' watched
// sounds marked, their told objects messaged; the hand-over stops the rest.
TEST_F(EngineFrame, EndedSoundsReachTheBanks) {
    Fakes& f = *f_;
    const std::vector<std::pair<uint16_t, uint32_t>> queue = {{1, 40}, {2, 41}, {1, 43}};
    size_t next = 0;
    // A notification has its kind in the 16-bit word at +0 and its sound at +8. Once the queue
    // runs out the fake answers failure, which makes the fourth take.
    f.take.body([&](const FakeCall& c) {
        if (next == queue.size()) {
            g_eax = 0x80004005;
            return;
        }
        wr16(c.arg(2), queue[next].first);
        wr32(c.arg(2) + 8, queue[next].second);
        next++;
        g_eax = 0;
    });
    // Each watched place has its own mark byte: 260 goes with 268, 264 with 269, 316 with 324 and
    // 320 with 325.
    wr32(kBankA + 260, 40);
    wr32(kBankA + 236, 0x00390000);
    wrf(kBankA + 240, 2.5f);
    wr32(kBankB + 264, 41);
    wr32(kBankB + 320, 43);
    frame();
    EXPECT_EQ(f.take.calls.size(), 4u);
    EXPECT_EQ(rd8(kBankA + 268), 1u);
    EXPECT_EQ(rd8(kBankB + 269), 0u) << "the kind-2 notification is dropped";
    EXPECT_EQ(rd8(kBankB + 325), 1u);
    ASSERT_EQ(f.post.calls.size(), 1u);
    EXPECT_EQ(f.post.calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(f.post.calls[0].args, (std::vector<uint32_t>{0x00390000, vavodo_bits(2.5f)}));
    // Cleared once told, so the object is not messaged again.
    EXPECT_EQ(rd32(kBankA + 236), 0u);

    // The hand-over: bank B, its first watched sound marked before the stop
    // pass; an index stopped by index, a sound by itself.
    const uint32_t bank_object = 0x00391000;
    wr32(kEngine + 0x288C, bank_object);
    // A hand-over is pending: when sound 50 ends, the bank stored at 0x2EA0 is to give up its
    // remaining sounds.
    wr8(kEngine + 0x2E98, 1);
    wr32(kEngine + 0x2E9C, 50);
    wr32(kEngine + 0x2EA0, kBankB);
    wr8(kBankB + 268, 0);
    wr32(kBankB + 260, 7);
    wr8(kBankB + 269, 0);
    wr32(kBankB + 264, 8);
    wr8(kBankB + 324, 0);
    wr32(kBankB + 316, 9);
    wr32(kBankB + 1000, 0x00392000);
    // Already marked as ended, so the stop pass leaves the place at 320 alone.
    wr8(kBankB + 325, 1);
    for (uint32_t k = 4; k < 68; k += 4) wr32(kBankB + k, 0xAA);
    wr32(kBankB + 124, 1);
    next = 0;
    f.take.body([&](const FakeCall& c) {
        // The counter is used again: the first take delivers sound 50 and the second reports an
        // empty queue.
        if (next++ == 1) {
            g_eax = 0x80004005;
            return;
        }
        wr16(c.arg(2), 1);
        wr32(c.arg(2) + 8, 50);
        g_eax = 0;
    });
    frame();
    ASSERT_EQ(f.stop.calls.size(), 2u);
    // Index 8 is stopped by number with no sound pointer. The place at 316 is stopped through the
    // pointer at +1000, with 0xFFFFFFFF as the index.
    EXPECT_EQ(f.stop.calls[0].args, (std::vector<uint32_t>{bank_object, 8, 2, 0}));
    EXPECT_EQ(f.stop.calls[1].args, (std::vector<uint32_t>{bank_object, 0xFFFFFFFF, 2, 0x00392000}));
    EXPECT_EQ(rd32(kBankB + 260), 7u) << "marked first: never stopped";
    for (uint32_t at : {264u, 316u}) EXPECT_EQ(rd32(kBankB + at), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(kBankB + 1000), 0u);
    EXPECT_EQ(rd8(kBankB + 269), 1u);
    // The pending flag and the bank pointer are both dropped, so the hand-over happens once.
    EXPECT_EQ(rd8(kEngine + 0x2E98), 0u);
    EXPECT_EQ(rd32(kEngine + 0x2EA0), 0u);
    EXPECT_EQ(rd32(kBankB + 124), 0u);
    for (uint32_t k = 4; k < 68; k += 4) EXPECT_EQ(rd32(kBankB + k), 0u);
}

}  // namespace
