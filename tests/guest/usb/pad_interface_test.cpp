// The controller interface: the presence and change queries over a device
// type's masks, class lookups, open, close, state and output.
#include <gtest/gtest.h>

#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Checks the guest's outward controller calls one by one, each against a single class registered
// in the guest's class table. A device type is three masks (connected, changed, last reported)
// that the queries read and update, and the class points to its type, its input and output lengths
// and its default parameters. Open, close and output are checked up to the inner routine they hand
// on to, which a fake stands in for, while state and capabilities are followed down to the bytes
// written for the caller.
class PadInterface : public UsbTest {
protected:
    void SetUp() override {
        UsbTest::SetUp();
        type_ = heap(12);
        pad_class_ = heap(48);
        wr8(pad_class_ + 0, 0x58);
        wr32(pad_class_ + 4, type_);
        input_ = heap(8);
        // Byte 0 of each descriptor is the data length, 18 for input and 4 for output; the
        // expected copy sizes and transfer lengths below follow from these.
        wr8(input_, 18);
        wr32(pad_class_ + 8, input_);
        output_ = heap(4);
        wr8(output_, 4);
        wr32(pad_class_ + 12, output_);
        defaults_ = heap(4);
        wr32(pad_class_ + 16, defaults_);
        // The class sits in the second table slot with the first one empty, so a lookup must get
        // past a null slot.
        wr32(0x00168604, 0);
        wr32(0x00168608, pad_class_);
    }
    // Bit n stands for port n in the lower slot range and bit n + 16 for the same port's slot 1.
    void masks(uint32_t connected, uint32_t changed, uint32_t last) {
        wr32(type_ + 0, connected);
        wr32(type_ + 4, changed);
        wr32(type_ + 8, last);
    }
    uint32_t type_ = 0, pad_class_ = 0, input_ = 0, output_ = 0, defaults_ = 0;
};

// The answer also becomes the last reported mask, so a later change query compares against what
// the caller was told here. Both masks are updated under a raised interrupt level, entered and
// left once.
TEST_F(PadInterface, PresenceClearsTheChangesAndAnswersTheConnectedMask) {
    auto levels = irql();
    masks(0x00040003, 0x00000005, 0);
    EXPECT_EQ(GuestCall(0x0016989F).args({type_}).pops(4).result(Result::Eax).run().eax, 0x00040003u);
    EXPECT_EQ(rd32(type_ + 4), 0u);
    EXPECT_EQ(rd32(type_ + 8), 0x00040003u);
    EXPECT_EQ(levels->raise.calls.size(), 1u);
    EXPECT_EQ(levels->lower.calls.size(), 1u);
}

// In each row the insertions equal changed & connected and the removals equal changed & last. For
// "gone and back", changed 0x4 is in both 0x5 masks, so the bit shows up in both words. The result
// is 1 when either word is nonzero.
TEST_F(PadInterface, ChangeQueryReportsArrivalsRemovalsAndComebacks) {
    const struct {
        const char* what;
        uint32_t connected, changed, last, insertions, removals, result;
    } cases[] = {
        {"nothing changed while connected", 0x1, 0, 0x1, 0, 0, 0},
        {"an arrival", 0x5, 0x4, 0x1, 0x4, 0, 1},
        {"a removal", 0x1, 0x4, 0x5, 0, 0x4, 1},
        {"gone and back", 0x5, 0x4, 0x5, 0x4, 0x4, 1},
        {"a change that undid itself before any query", 0x1, 0x4, 0x1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SetUp();
        auto levels = irql();
        masks(c.connected, c.changed, c.last);
        const uint32_t words = heap(8);
        // Filled with a pattern so that the zeros expected below must have been written, even when
        // nothing changed.
        wr32(words, 0xEEEEEEEE);
        wr32(words + 4, 0xEEEEEEEE);
        EXPECT_EQ(GuestCall(0x001698C1).args({type_, words, words + 4}).pops(12).result(Result::Eax).run().eax,
                  c.result)
            << c.what;
        EXPECT_EQ(rd32(words), c.insertions) << c.what;
        EXPECT_EQ(rd32(words + 4), c.removals) << c.what;
        EXPECT_EQ(rd32(type_ + 4), 0u);
        EXPECT_EQ(rd32(type_ + 8), c.changed ? c.connected : c.last);
        // With no change pending the query answers without raising the interrupt level at all.
        EXPECT_EQ(levels->raise.calls.size(), c.changed ? 1u : 0u) << c.what;
    }
}

// The changed bit is set for arrivals and removals alike; only the connected bit follows the
// present argument.
TEST_F(PadInterface, ReportingAChangeSetsTheBitInBothMasks) {
    masks(0x1, 0, 0);
    GuestCallResult r = GuestCall(0x00169878).args({type_, 18, 1}).pops(12).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 1u << 18) << "slot 1 on port 2";
    EXPECT_EQ(rd32(type_ + 0), 0x1u | 1u << 18);
    EXPECT_EQ(rd32(type_ + 4), 1u << 18);
    r = GuestCall(0x00169878).args({type_, 32, 0x100}).pops(12).result(Result::Eax).run();  // bit 32 is bit 0; present is a byte
    // A removal returns the mask it keeps, the complement of the bit, where an arrival returns the
    // bit itself.
    EXPECT_EQ(r.eax, ~1u);
    EXPECT_EQ(rd32(type_ + 0), 1u << 18);
    EXPECT_EQ(rd32(type_ + 4), 1u | 1u << 18);
}

// The key lookup compares the low byte only, so 0x1258 finds key 0x58. The index counts classes
// and not slots: it is 0 while the first slot is empty and 1 once another class fills it. A miss
// returns null and sets the index to 0.
TEST_F(PadInterface, ClassLookupsByTypeAndByKey) {
    EXPECT_EQ(GuestCall(0x00169965).ecx(type_).result(Result::Eax).run().eax, pad_class_);
    EXPECT_EQ(GuestCall(0x00169965).ecx(type_ + 12).result(Result::Eax).run().eax, 0u);
    const uint32_t index = heap(4);
    const struct {
        uint32_t first;
        uint32_t key;
        uint32_t found;
        uint8_t index;
    } cases[] = {{0, 0x58, 1, 0}, {1, 0x58, 1, 1}, {1, 0x03, 0, 0}, {1, 0x1258, 1, 1}};
    for (const auto& c : cases) {
        const uint32_t other = heap(48);
        wr8(other, 0x01);
        wr32(0x00168604, c.first ? other : 0);
        wr8(index, 0xEE);
        const uint32_t got = GuestCall(0x0016992E).ecx(c.key).edx(index).result(Result::Eax).run().eax;
        EXPECT_EQ(got, c.found ? pad_class_ : 0u) << "key " << c.key;
        EXPECT_EQ(rd8(index), c.index) << "key " << c.key;
    }
}

// The port code is the port, plus 16 for slot 1: port 2 slot 1 gives 18, while port 1 slot 2 stays
// 1.
TEST_F(PadInterface, OpenPassesThePortCodeAndSetsTheLastErrorOnFailure) {
    FakeFn open(0x0016A74A, 8), last_error(0x000F9FF9, 4);
    last_error.args(1);
    const struct {
        uint32_t port, slot, polling, handle, error, code, parameters;
    } cases[] = {
        {2, 1, 0, 0x00301000, 0, 18, 0},          // the lower slot; the class default parameters
        {3, 0, 0x00302000, 0x00301000, 0, 3, 0x00302000},
        {1, 2, 0, 0, 1167, 1, 0},                 // only slot 1 is the lower slot
    };
    for (const auto& c : cases) {
        open.calls.clear();
        last_error.calls.clear();
        open.args(2).body([&c](const FakeCall& call) {
            // A failing open leaves the handle word alone, so the 0 expected from the outer call
            // cannot come from this fake.
            if (c.handle) wr32(call.arg(0), c.handle);
            g_eax = c.error;
        });
        const uint32_t got = GuestCall(0x00169599).args({type_, c.port, c.slot, c.polling}).pops(16).result(Result::Eax).run().eax;
        EXPECT_EQ(got, c.handle);
        ASSERT_EQ(open.calls.size(), 1u);
        EXPECT_EQ(open.calls[0].ecx, pad_class_);
        EXPECT_EQ(open.calls[0].edx, c.code);
        // A null parameter pointer is replaced by the class's defaults. The inner routine gets the
        // pointer twice, in esi and as its second stack argument.
        const uint32_t parameters = c.parameters ? c.parameters : defaults_;
        EXPECT_EQ(open.calls[0].esi, parameters);
        EXPECT_EQ(open.calls[0].args[1], parameters);
        EXPECT_EQ(last_error.calls.size(), c.handle ? 0u : 1u);
        if (!c.handle) {
            EXPECT_EQ(last_error.calls[0].args[0], c.error);
        }
    }
    // A type no class serves.
    last_error.calls.clear();
    EXPECT_EQ(GuestCall(0x00169599).args({type_ + 12, 0, 0, 0}).pops(16).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(last_error.calls.size(), 1u);
    EXPECT_EQ(last_error.calls[0].args[0], 87u);
}

TEST_F(PadInterface, CloseHandsTheHandleToTheCloseRoutine) {
    FakeFn close(0x0016A3D5, 0);
    GuestCall(0x001695EF).args({0x00301000}).pops(4).result(Result::None).run();
    ASSERT_EQ(close.calls.size(), 1u);
    EXPECT_EQ(close.calls[0].ecx, 0x00301000u);
}

TEST_F(PadInterface, StateCopiesPacketAndDataEvenAfterRemoval) {
    auto levels = irql();
    const uint32_t handle = heap(171), entry = heap(22), state = heap(32);
    wr32(handle + 163, pad_class_);
    wr32(handle + 8, 77);
    // More bytes than the class's 18, each different, so a copy that runs too long shows up at the
    // 19th.
    for (uint32_t i = 0; i < 30; i++) wr8(handle + 20 + i, static_cast<uint8_t>(i + 1));
    const struct {
        uint32_t entry;
        uint8_t flags, class_flags;
        uint32_t result;
        bool copied;
    } cases[] = {{entry, 0x09, 0, 0, true}, {entry, 0x0B, 0, 1167, true}, {0, 0, 0, 1167, true}, {entry, 0x09, 0x10, 87, false}};
    // A removed or missing entry still yields the last packet and data, along with 1167. Class
    // flag 0x10 refuses with 87 before anything is written.
    for (const auto& c : cases) {
        wr32(handle, c.entry);
        wr8(entry + 4, c.flags);
        wr8(pad_class_ + 40, c.class_flags);
        vavodo_fill(state, 0xEE, 32);
        EXPECT_EQ(GuestCall(0x001697D9).args({handle, state}).pops(8).result(Result::Eax).run().eax, c.result);
        EXPECT_EQ(rd32(state), c.copied ? 77u : 0xEEEEEEEEu);
        EXPECT_EQ(rd8(state + 4 + 17), c.copied ? 18 : 0xEE);
        EXPECT_EQ(rd8(state + 4 + 18), 0xEE) << "the class's input length only";
    }
}

// The header's second byte is the output length plus the 2 header bytes, 4 + 2 = 6. Class flag
// 0x20 refuses with 87 and leaves the header as it was.
TEST_F(PadInterface, OutputSetsTheHeaderAndHandsOn) {
    FakeFn output(0x0016A46C, 0);
    output.returns_eax(997);
    const uint32_t handle = heap(171), record = heap(72);
    wr32(handle + 163, pad_class_);
    EXPECT_EQ(GuestCall(0x00169845).args({handle, record}).pops(8).result(Result::Eax).run().eax, 997u);
    EXPECT_EQ(rd8(record + 64), 0);
    EXPECT_EQ(rd8(record + 65), 6);
    ASSERT_EQ(output.calls.size(), 1u);
    EXPECT_EQ(output.calls[0].ecx, handle);
    EXPECT_EQ(output.calls[0].edx, record);
    wr8(pad_class_ + 40, 0x20);
    wr8(record + 65, 0xEE);
    EXPECT_EQ(GuestCall(0x00169845).args({handle, record}).pops(8).result(Result::Eax).run().eax, 87u);
    EXPECT_EQ(rd8(record + 65), 0xEE);
}

// Both answers land directly in the caller's block, each with its 2-byte header in front of its
// data. Input goes to +1 with 20 bytes (+1 to +20), output to +19 with 6 bytes (+19 to +24), so
// the two overlap at +19 and +20. Asking for output first lets the input data overwrite the output
// header; the other order would lose the last two input bytes.
TEST_F(PadInterface, CapabilitiesAskTheDeviceForOutputThenInput) {
    auto levels = irql();
    const uint32_t handle = heap(171), entry = heap(22), node = heap(32), caps = heap(32);
    wr32(handle, entry);
    wr32(entry + 0, node);
    wr8(entry + 4, 0x09);
    wr8(entry + 5, 1);
    wr8(entry + 11, 2);
    wr32(entry + 14, pad_class_);
    const struct {
        const char* what;
        uint8_t class_flags;
        uint32_t fail_status;
        bool gone;
        uint32_t result;
        size_t asked;
    } cases[] = {
        {"both answers", 0, 0, false, 0, 2},
        {"no capabilities", 1, 0, false, 5, 0},
        {"a stall", 0, 0xC0000004, false, 1117, 1},
        {"gone meanwhile", 0, 0, true, 1167, 1},
    };
    for (const auto& c : cases) {
        wr8(entry + 4, 0x09);
        wr8(pad_class_ + 40, c.class_flags);
        vavodo_fill(caps, 0xEE, 32);
        std::vector<std::pair<uint16_t, uint32_t>> asked;
        FakeFn submit(0x0016AEFA, 4), wait(0x0016A196, 4);
        submit.args(1).body([&](const FakeCall& call) {
            const uint32_t r = call.arg(0);
            asked.push_back({rd16(r + 42), rd32(r + 20)});
            // The answer: a 2-byte header, then the data.
            const uint32_t buffer = rd32(r + 24);
            wr8(buffer, 0);
            wr8(buffer + 1, static_cast<uint8_t>(rd32(r + 20)));
            for (uint32_t i = 2; i < rd32(r + 20); i++) wr8(buffer + i, static_cast<uint8_t>(0xA0 + i));
            wr32(r + 4, c.fail_status);
            // The submission itself reports no failure even in the stall row, so 1117 has to come
            // from the status word at +4 of the request.
            g_eax = 0x40000000;
        });
        wait.args(1).body([&](const FakeCall&) {
            // The device goes away during the first wait, so the entry's flags must be looked at
            // again afterwards: one request is sent, and the result is 1167 although the wait
            // returned 0.
            if (c.gone) wr8(entry + 4, 0x0B);
            g_eax = 0;
        });
        EXPECT_EQ(GuestCall(0x001695FB).args({handle, caps}).pops(8).result(Result::Eax).run().eax, c.result) << c.what;
        ASSERT_EQ(asked.size(), c.asked) << c.what;
        if (c.asked == 2) {
            // The lengths are the class's data lengths plus the header: 4 + 2 and 18 + 2.
            EXPECT_EQ(asked[0], (std::pair<uint16_t, uint32_t>{0x0200, 6})) << "output first";
            EXPECT_EQ(asked[1], (std::pair<uint16_t, uint32_t>{0x0100, 20}));
            EXPECT_EQ(rd8(caps + 3), 0xA2) << "input data from +3";
            EXPECT_EQ(rd8(caps + 19), 0xB2) << "the input answer's last bytes over the output header";
            EXPECT_EQ(rd8(caps + 21), 0xA2) << "output data from +21";
            EXPECT_EQ(rd8(caps + 24), 0xA5);
        }
        EXPECT_EQ(rd8(caps + 0), c.asked ? 2 : (c.class_flags ? 2 : 0xEE));
        // The input header would lie here, yet the word reads 0 in each row, including those that
        // fail or ask nothing.
        EXPECT_EQ(rd16(caps + 1), 0) << c.what;
    }
}

}  // namespace
