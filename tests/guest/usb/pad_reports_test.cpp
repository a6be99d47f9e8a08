// The input transfer's completion, the gamepad report hook and the IN
// endpoint's clear-halt completion.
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

// Plays the controller's side of input polling by calling the completion routines directly on the
// request embedded in an open record. complete() stores a status and a byte count, then the fakes
// show what followed: the hook run, a resubmission, a clear-halt request or a re-enumeration. The
// failure count in the high half of the entry's flags byte links these paths, as both completion
// routines raise it. The last two tests call the gamepad hook itself and check the copy from the
// raw report to the state.
const uint32_t kHook = 0x0016FF9C;

class PadReports;

// A snapshot taken at submission. The stall test sees several requests in turn, so their fields
// cannot be read back from the record afterwards.
struct Sent {
    uint8_t code;
    uint32_t completion, length;
    uint8_t b_request;
    uint16_t index;
};

struct Fakes {
    explicit Fakes(PadReports* t);
    FakeFn submit{0x0016AEFA, 4}, hook{kHook, 0}, reenumerate{0x0016C1C1, 0}, idle{0x000FEECF, 0};
};

class PadReports : public PadTest<Fakes, Sent> {
protected:
    friend struct Fakes;
    void SetUp() override {
        PadTest::SetUp();
        // The class record names the hook by address, so a fake at kHook catches the call made by
        // the completion routine.
        wr32(pad_class_ + 36, kHook);
        wr8(entry_ + 8, 0x81);
        wr8(entry_ + 12, 20);
        wr32(entry_ + 14, pad_class_);
        record_ = heap(171);
        wr32(record_ + 0, entry_);
        wr32(record_ + 12, 0xE2);
        wr32(record_ + 163, pad_class_);
        // Flag 0x08 asks for automatic polling: after a good report the request is sent again. The
        // tests clear it to show that a retry after a failure does not depend on it.
        wr8(record_ + 162, 0x08);
        wr32(record_ + 8, 41);
        // The input request lies inside the record at +82, directly behind the raw report buffer.
        // A report copied without a bound could therefore run into it.
        request_ = record_ + 82;
        wr8(request_ + 1, 0x41);
        fakes_ = std::make_unique<Fakes>(this);
    }
    void complete(uint32_t routine, uint32_t status, uint32_t transferred = 20) {
        // The byte count overwrites the requested length in the same field. The routine must put
        // 20 back before resubmitting, or the next transfer would ask for the shorter count.
        wr32(request_ + 4, status);
        wr32(request_ + 20, transferred);
        GuestCall(routine).args({request_, record_}).pops(8).result(Result::None).run();
    }

    uint32_t request_ = 0;
};

Fakes::Fakes(PadReports* t) {
    submit.args(1).body([t](const FakeCall& c) {
        const uint32_t r = c.arg(0);
        EXPECT_EQ(c.ecx, t->node_);
        t->sent_.push_back({rd8(r + 1), rd32(r + 8), rd32(r + 20), rd8(r + 41), rd16(r + 44)});
        g_eax = 0x40000000;
    });
    hook.args(0);
    reenumerate.args(0);
}

TEST_F(PadReports, AReportRunsTheHookCountsAndResubmitsWhilePolling) {
    for (uint8_t poll : {0x08, 0x00}) {
        SetUp();
        wr8(record_ + 162, poll);
        // 0x29 holds the count 2 in its high four bits and the flags 9 in its low four. A good
        // report must clear the count and keep the flags, giving 0x09.
        wr8(entry_ + 4, 0x29);  // two failures before
        wr32(record_ + 4, 5);
        complete(0x00169F37, 0, 18);
        ASSERT_EQ(fakes_->hook.calls.size(), 1u);
        EXPECT_EQ(fakes_->hook.calls[0].ecx, record_);
        EXPECT_EQ(rd32(record_ + 8), 42u);
        EXPECT_EQ(rd32(record_ + 4), 0u);
        EXPECT_EQ(rd8(entry_ + 4), 0x09) << "the failure count reset";
        EXPECT_EQ(rd32(request_ + 20), 20u) << "the length restored";
        EXPECT_EQ(sent_.size(), poll ? 1u : 0u);
    }
}

TEST_F(PadReports, FailuresAreCountedAndTheFourthReenumerates) {
    // Failures 1 to 3 raise the count and resubmit. The fourth hands the node over for
    // re-enumeration and sends nothing.
    for (int i = 1; i <= 4; i++) {
        sent_.clear();
        complete(0x00169F37, 0xC0000006, 0);
        EXPECT_EQ(rd8(entry_ + 4) >> 4, i);
        EXPECT_EQ(rd32(request_ + 20), 20u);
        EXPECT_EQ(sent_.size(), i < 4 ? 1u : 0u) << "failure " << i << ": tried again until the fourth";
        EXPECT_EQ(fakes_->reenumerate.calls.size(), i < 4 ? 0u : 1u);
    }
    EXPECT_EQ(fakes_->reenumerate.calls[0].ecx, node_);
    // Even without automatic polling a failed transfer is tried again.
    SetUp();
    wr8(record_ + 162, 0);
    complete(0x00169F37, 0xC0000006, 0);
    EXPECT_EQ(sent_.size(), 1u);
}

TEST_F(PadReports, NothingMoreOnceClosingOrRemoved) {
    const struct {
        // Record flag 0x01 means closing and entry flag 0x02 means removed. Either one stops both
        // completion routines before the hook or a new submission.
        uint8_t record_flags, entry_flags;
    } cases[] = {{0x09, 0x09}, {0x08, 0x0B}};
    for (const auto& c : cases) {
        SetUp();
        wr8(record_ + 162, c.record_flags);
        wr8(entry_ + 4, c.entry_flags);
        complete(0x00169F37, 0);
        complete(0x00169FFF, 0);
        EXPECT_EQ(sent_.size(), 0u);
        EXPECT_EQ(fakes_->hook.calls.size(), 0u);
    }
}

TEST_F(PadReports, AStallIsClearedAndPollingResumes) {
    complete(0x00169F37, 0xC0000004, 0);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].code, 0x40);
    EXPECT_EQ(sent_[0].completion, 0x00169FFFu);
    EXPECT_EQ(sent_[0].b_request, 0x01) << "CLEAR_FEATURE";
    EXPECT_EQ(sent_[0].index, 0x81) << "the IN endpoint";
    EXPECT_EQ(rd8(entry_ + 4) >> 4, 0) << "a stall is not counted";

    sent_.clear();
    // The endpoint reset has to come before the new input request, so that polling restarts with
    // the device and host toggles in step. The IN handle and the length of 20 must also be back in
    // the request.
    complete(0x00169FFF, 0, 0);
    ASSERT_EQ(sent_.size(), 2u);
    EXPECT_EQ(sent_[0].code, 0x05) << "the endpoint reset to DATA0";
    EXPECT_EQ(sent_[1].code, 0x41) << "polling resumes";
    EXPECT_EQ(sent_[1].completion, 0x00169F37u);
    EXPECT_EQ(sent_[1].length, 20u);
    EXPECT_EQ(rd32(request_ + 16), 0xE2u);
}

TEST_F(PadReports, AFailedClearHaltCountsAsAFailedTransfer) {
    // Three failures are already counted, so this one is the fourth and re-enumerates.
    wr8(entry_ + 4, 0x39);
    complete(0x00169FFF, 0xC0000006, 0);
    EXPECT_EQ(fakes_->reenumerate.calls.size(), 1u) << "the fourth failure";
    EXPECT_EQ(sent_.size(), 0u);
    SetUp();
    complete(0x00169FFF, 0xC0000006, 0);
    EXPECT_EQ(rd8(entry_ + 4) >> 4, 1);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].code, 0x41) << "tried again";
}

TEST_F(PadReports, TheGamepadHookCopiesTheReportAndZeroesLowAnalogValues) {
    const struct {
        const char* what;
        uint32_t length;
        uint8_t buttons, analog, stick;
        bool copied, active;
    } cases[] = {
        {"no data", 1, 0x01, 200, 0, false, false},
        {"nothing at all", 0, 0x01, 200, 0, false, false},
        {"analog 31", 20, 0, 31, 0, true, false},
        {"analog 32", 20, 0, 32, 0, true, true},
        {"a digital button", 20, 0x20, 0, 0, true, true},
        {"bits 6 and 7", 20, 0xC0, 0, 0, true, false},
        {"a stick", 20, 0, 0, 0x7F, true, false},
    };
    for (const auto& c : cases) {
        SetUp();
        // A marker in the whole state area tells copied bytes from untouched ones. A 20-byte
        // report has a 2-byte header, so 18 bytes go to +20 through +37 and +38 keeps 0xEE.
        // Lengths 0 and 1 do not even cover the header and must copy nothing.
        vavodo_fill(record_ + 20, 0xEE, 30);
        wr8(record_ + 52, c.buttons);
        // Copied like the rest but not activity: the rounds that expect no idle call carry 0xFF
        // here too.
        wr8(record_ + 53, 0xFF);
        for (uint32_t i = 0; i < 8; i++) wr8(record_ + 54 + i, c.analog);
        for (uint32_t i = 0; i < 8; i++) wr8(record_ + 62 + i, c.stick);
        wr32(request_ + 20, c.length);
        GuestCall(0x0016A08D).ecx(record_).result(Result::None).run();
        if (c.copied) {
            EXPECT_EQ(rd8(record_ + 20), c.buttons) << c.what;
            EXPECT_EQ(rd8(record_ + 22), c.analog > 31 ? c.analog : 0) << c.what;
            EXPECT_EQ(rd8(record_ + 37), c.stick) << c.what;
            EXPECT_EQ(rd8(record_ + 38), 0xEE) << c.what << ": 18 bytes";
        } else {
            EXPECT_EQ(rd8(record_ + 20), 0xEE) << c.what;
        }
        EXPECT_EQ(fakes_->idle.calls.size(), c.active ? 1u : 0u) << c.what;
    }
}

TEST_F(PadReports, AnOverlongReportFillsOnlyTheState) {
    // 200 bytes less the header would run from +20 far past the 171-byte record. The copy has to
    // stop at +49, the last of 30 state bytes.
    wr32(request_ + 20, 200);
    vavodo_fill(record_ + 52, 0x11, 30);
    wr32(record_ + 82 + 4, 0x12345678);
    GuestCall(0x0016A08D).ecx(record_).result(Result::None).run();
    EXPECT_EQ(rd8(record_ + 49), 0x11);
    EXPECT_EQ(rd32(record_ + 82 + 4), 0x12345678u) << "nothing past the state";
}

}  // namespace
