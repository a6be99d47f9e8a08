// Output reports: refusals, the two ways out, a stall cleared, and the
// caller's record finished with its event.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "pad_fixture.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Drives the output report path against a hand-built device entry, open record and output record.
// A fake submit routine copies fields of each request it is handed into sent_ and answers with
// status_, so no controller is involved and a transfer ends when a test calls complete(). send()
// covers the way out: what was submitted and what was written back to the caller. complete() plays
// the controller's answer, after which the result at output_ + 0, the event calls and any
// follow-up request are checked.
const uint32_t kObReferenceObjectByHandle = 0x0017006C, kObfDereferenceObject = 0x00170064;

class PadOutput;

struct Sent {
    uint8_t code;
    uint32_t completion, handle, length, buffer;
    uint16_t value, index;
};

struct Fakes {
    explicit Fakes(PadOutput* t);
    FakeFn submit{0x0016AEFA, 4};
};

class PadOutput : public PadTest<Fakes, Sent> {
protected:
    friend struct Fakes;
    void SetUp() override {
        PadTest::SetUp();
        wr8(entry_ + 5, 1);
        // The OUT endpoint's address, which comes back as the index of the clear request after a
        // stall. Byte +13 below is the device's output length: it caps what is sent, and zero
        // means there is no output at all.
        wr8(entry_ + 9, 0x02);
        wr8(entry_ + 13, 6);
        record_ = heap(171);
        wr32(record_ + 0, entry_);
        wr32(record_ + 16, 0xE3);
        wr32(record_ + 163, pad_class_);
        output_ = heap(72);
        wr8(output_ + 65, 6);
        fakes_ = std::make_unique<Fakes>(this);
    }
    uint32_t send() { return GuestCall(0x0016A46C).ecx(record_).edx(output_).result(Result::Eax).run().eax; }
    void complete(uint32_t routine, uint32_t status) {
        // The request is embedded in the output record at +16, so its status word is output_ + 20.
        // The routine takes the request and the output record on the stack and pops both, 8 bytes.
        wr32(output_ + 16 + 4, status);
        GuestCall(routine).args({output_ + 16, output_}).pops(8).result(Result::None).run();
    }

    uint32_t output_ = 0, status_ = 0x40000000;
};

// Defined after PadOutput because the body needs the complete class. The fields are copied during
// the call, in the order Sent declares them, so later changes to the request cannot alter what a
// test sees.
Fakes::Fakes(PadOutput* t) {
    submit.args(1).body([t](const FakeCall& c) {
        const uint32_t r = c.arg(0);
        t->sent_.push_back({rd8(r + 1), rd32(r + 8), rd32(r + 16), rd32(r + 20), rd32(r + 24), rd16(r + 42), rd16(r + 44)});
        g_eax = t->status_;
    });
}

TEST_F(PadOutput, SentOnTheOutEndpointOrAsSetReport) {
    const struct {
        uint32_t out_handle;
        uint8_t class_flags, asked, sent_length;
        uint8_t code;
        uint32_t buffer_offset;
    } cases[] = {
        {0xE3, 0, 6, 6, 0x41, 64},     // interrupt-OUT
        {0xE3, 0, 9, 6, 0x41, 64},     // longer than the device's: cut
        {0xE3, 0x02, 6, 6, 0x41, 66},  // without the header
        {0, 0, 6, 6, 0x40, 64},        // no OUT endpoint: SET_REPORT
    };
    for (const auto& c : cases) {
        // A fresh set-up per round, since exactly one submission is asserted each time.
        SetUp();
        auto levels = irql();
        wr32(record_ + 16, c.out_handle);
        wr8(pad_class_ + 40, c.class_flags);
        // The shorter length wins: 9 asked against 6 in the entry sends 6. Class flag 0x02 moves
        // the buffer from +64 to +66 but leaves the length alone.
        wr8(output_ + 65, c.asked);
        EXPECT_EQ(send(), 997u);
        EXPECT_EQ(rd32(output_), 997u);
        ASSERT_EQ(sent_.size(), 1u);
        const Sent& s = sent_[0];
        EXPECT_EQ(s.code, c.code);
        EXPECT_EQ(s.completion, 0x0016A28Bu);
        EXPECT_EQ(s.length, c.sent_length);
        EXPECT_EQ(s.buffer, output_ + c.buffer_offset);
        EXPECT_EQ(rd32(output_ + 8), record_);
        if (c.code == 0x40) {
            EXPECT_EQ(s.value, 0x0200);
            EXPECT_EQ(s.index, 1);
            EXPECT_EQ(s.handle, 0u);
        } else {
            EXPECT_EQ(s.handle, 0xE3u);
        }
    }
}

TEST_F(PadOutput, RefusedWithoutDeviceOrOutput) {
    auto levels = irql();
    // Flag 0x02 marks the entry removed, so 0x0B is refused first. 0x09 passes that check and
    // reaches the zero output length.
    wr8(entry_ + 4, 0x0B);
    EXPECT_EQ(send(), 1167u);
    wr8(entry_ + 4, 0x09);
    wr8(entry_ + 13, 0);
    EXPECT_EQ(send(), 50u);
    EXPECT_EQ(rd32(output_), 50u);
    EXPECT_EQ(sent_.size(), 0u);
    // One lowering per refused call: the early returns must restore the interrupt level too.
    EXPECT_EQ(levels->lower.calls.size(), 2u);
}

TEST_F(PadOutput, AnEventThatCannotBeReferencedIsDropped) {
    auto levels = irql();
    SlotFake reference(kObReferenceObjectByHandle, 12);
    reference.args(3).returns_eax(0xC0000008);
    wr32(output_ + 4, 0x44);
    // A stale object pointer, so the zero expected later shows that the field was really cleared.
    // Left in place, completion would signal an object that was not referenced.
    wr32(output_ + 12, 0x77);
    EXPECT_EQ(send(), 997u);
    EXPECT_EQ(rd32(output_ + 4), 0u);
    EXPECT_EQ(rd32(output_ + 12), 0u);
    EXPECT_EQ(reference.calls[0].args[0], 0x44u);
    EXPECT_EQ(reference.calls[0].args[2], output_ + 12);
}

TEST_F(PadOutput, CompletionFinishesWithTheResultAndSignalsTheEvent) {
    SlotFake set(kKeSetEvent, 12), release(kObfDereferenceObject, 0);
    set.args(3);
    wr32(output_ + 8, record_);
    // Written once for all rounds, so completion has to leave the pointer in place.
    wr32(output_ + 12, 0x00305000);
    wr8(output_ + 16 + 1, 0x41);
    const struct {
        uint32_t status;
        uint8_t record_flags;
        uint32_t result;
    } cases[] = {{0, 0, 0}, {0xC0000006, 0, 1117}, {0xC000000F, 0, 1223}, {0, 0x01, 31}};
    for (const auto& c : cases) {
        set.calls.clear();
        release.calls.clear();
        wr8(record_ + 162, c.record_flags);
        complete(0x0016A28B, c.status);
        EXPECT_EQ(rd32(output_), c.result) << std::hex << c.status;
        ASSERT_EQ(set.calls.size(), 1u);
        EXPECT_EQ(set.calls[0].args, (std::vector<uint32_t>{0x00305000, 0, 0}));
        ASSERT_EQ(release.calls.size(), 1u);
        EXPECT_EQ(release.calls[0].ecx, 0x00305000u);
    }
}

TEST_F(PadOutput, AStallIsClearedAndEndsWith1117) {
    wr32(output_ + 8, record_);
    wr8(output_ + 16 + 1, 0x41);
    // A stall on the interrupt endpoint leads to a control request with its own completion
    // routine. The caller's result is checked after that second completion, which also resets the
    // endpoint by its handle.
    complete(0x0016A28B, 0xC0000004);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].code, 0x40);
    EXPECT_EQ(sent_[0].completion, 0x0016A130u);
    EXPECT_EQ(sent_[0].index, 0x02) << "the OUT endpoint";
    sent_.clear();
    complete(0x0016A130, 0);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].code, 0x05);
    EXPECT_EQ(sent_[0].handle, 0xE3u);
    EXPECT_EQ(rd32(output_), 1117u);
    // A SET_REPORT that stalls is not cleared.
    sent_.clear();
    wr8(output_ + 16 + 1, 0x40);
    complete(0x0016A28B, 0xC0000004);
    EXPECT_EQ(sent_.size(), 0u);
    EXPECT_EQ(rd32(output_), 1117u);
    // Removed meanwhile: 31.
    wr8(entry_ + 4, 0x0B);
    complete(0x0016A130, 0);
    EXPECT_EQ(rd32(output_), 31u);
}

}  // namespace
