// A controller's arrival: the endpoint search in the current interface, the
// watchdog, the device entry taken at the add, the class descriptor judged
// and the boot keyboard's two requests.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// PadArrival runs the endpoint search over a hand-built configuration and checks the watchdog's
// arming and its DPC. PadBinding follows an add: the driver takes a table entry, arms the watchdog
// and submits a request, and the test then writes status and data into guest memory and calls the
// completion by hand. The outcome is the status passed to add-complete, after which the entry is
// either ready or free again. Every request uses the one block at 0x008D69E0, so each must be
// completed before the next is looked at.
const uint32_t kConfiguration = kEnumerator + 0x8C;

class PadArrival : public UsbTest {
protected:
    // Configuration; interface 0 with IN 0x81 (interrupt), OUT 0x02
    // (interrupt), IN 0x83 (bulk), IN 0x84 (interrupt); interface 1 with IN 0x85.
    void SetUp() override {
        UsbTest::SetUp();
        // By offset: interface 0 at 9, its endpoints at 18, 25, 32 and 39, interface 1 at 46 and
        // its endpoint at 55. The expected results in the tests are these offsets.
        const uint8_t bytes[] = {9, 2, 60, 0, 2, 1, 0, 0x80, 50,
                                 9, 4, 0, 0, 4, 0x58, 0x42, 0, 0,
                                 7, 5, 0x81, 3, 32, 0, 4,
                                 7, 5, 0x02, 3, 16, 0, 4,
                                 7, 5, 0x83, 2, 64, 0, 0,
                                 7, 5, 0x84, 3, 8, 0, 4,
                                 9, 4, 1, 0, 1, 3, 1, 1, 0,
                                 7, 5, 0x85, 3, 8, 0, 4};
        vavodo_fill(kConfiguration, 0, 80);
        vavodo_copy_in(kConfiguration, bytes, sizeof bytes);
        // The bytes add up to 62, so the total length in the header is replaced by the real size;
        // the search uses it as its end.
        wr16(kConfiguration + 2, sizeof bytes);
        // The search starts from this pointer to the current interface, not from the start of the
        // configuration.
        wr32(kEnumerator + 0xDC, kConfiguration + 9);
    }
    // The arguments are the transfer type, 1 for IN or 0 for OUT, and how many matching endpoints
    // to pass over first. The answer is the descriptor's address, or zero if there is none.
    uint32_t find(uint32_t type, uint32_t in, uint32_t skip) {
        return GuestCall(0x0016AC44).args({type, in, skip}).pops(12).result(Result::Eax).run().eax;
    }
};

TEST_F(PadArrival, EndpointSearchStaysInTheCurrentInterface) {
    // Only matches use up the skip count: interrupt IN with skip 1 passes 0x81, ignores OUT 0x02
    // and bulk 0x83, and finds 0x84 at offset 39.
    const struct {
        uint32_t type, in, skip, offset;
    } cases[] = {
        {3, 1, 0, 18}, {3, 0, 0, 25}, {3, 1, 1, 39}, {3, 1, 2, 0} /* 0x85 is the next interface's */,
        {2, 1, 0, 32}, {2, 0, 0, 0},  {0, 1, 0, 0} /* no type matches nothing */, {1, 1, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(find(c.type, c.in, c.skip), c.offset ? kConfiguration + c.offset : 0u)
            << "type " << c.type << " in " << c.in << " skip " << c.skip;
    EXPECT_EQ(GuestCall(0x0016AC3E).result(Result::Eax).run().eax, kConfiguration + 9);
}

TEST_F(PadArrival, EndpointSearchStopsAtTheEndAndAtAZeroLength) {
    // The first endpoint fills offsets 18 to 24, so a total of 25 still includes it and leaves out
    // the OUT endpoint at 25.
    wr16(kConfiguration + 2, 25);  // the configuration ends before the first endpoint's successor
    EXPECT_EQ(find(3, 1, 0), kConfiguration + 18);
    EXPECT_EQ(find(3, 0, 0), 0u);
    wr16(kConfiguration + 2, 60);
    // The walk moves on by each descriptor's length, so a zero would keep it on the same
    // descriptor for good.
    wr8(kConfiguration + 18, 0);  // a zero length ends the walk
    EXPECT_EQ(find(3, 0, 0), 0u);
    wr16(kConfiguration + 2, 0xFFFF);  // a total past the buffer: never read beyond it
    wr8(kConfiguration + 18, 7);
    // Skipping five is more than the interface's two interrupt IN endpoints can satisfy, so the
    // walk has to end by itself and answer zero.
    EXPECT_EQ(find(3, 1, 5), 0u);
}

TEST_F(PadArrival, TheWatchdogCancelsTheArrivalRequest) {
    SlotFake set(kKeSetTimer, 16);
    set.args(4);
    GuestCall(0x00169D22).result(Result::Eax).run();
    ASSERT_EQ(set.calls.size(), 1u);
    // The two middle words form the 64-bit due time -50000000, which is 5 seconds from now in
    // units of 100 ns. The timer comes first and its DPC last.
    EXPECT_EQ(set.calls[0].args, (std::vector<uint32_t>{0x008D6A18, 0xFD050F80, 0xFFFFFFFF, 0x008D6A40}));
    FakeFn cancel(0x0016AB32, 4);
    cancel.args(1);
    // The DPC routine is called as the kernel would call it, with its context second. That context
    // is the node, and it must reach the cancel in ecx together with the shared request block.
    GuestCall(0x00169D3D).args({0x008D6A40, 0x00301000, 0, 0}).pops(16).result(Result::None).run();
    ASSERT_EQ(cancel.calls.size(), 1u);
    EXPECT_EQ(cancel.calls[0].ecx, 0x00301000u);
    EXPECT_EQ(cancel.calls[0].args[0], 0x008D69E0u);
}

// A device entry table of four, a gamepad class (key 1) behind the first
// class pointer and a keyboard class (key 2) behind the second, a node on
// port bit 2 whose current interface has IN 0x81 (32 bytes) and OUT 0x02
// (16 bytes). Submissions and the enumerator's add-complete are recorded.
class PadBinding : public UsbTest {
protected:
    // The fields are copied at submission because a later request overwrites the same block.
    struct Sent {
        uint32_t node, completion, context, endpoint, length, buffer;
        uint8_t direction, short_ok, setup[8];
    };
    struct Answer {
        uint32_t node, status;
        uint8_t flags;  // the entry's flags when the enumerator heard it
    };
    void SetUp() override {
        // Old fakes go before the base set-up runs. Tests with a table of cases call SetUp() again
        // for each case, so the records are emptied here as well.
        fakes_.reset();
        sent_.clear();
        answers_.clear();
        UsbTest::SetUp();
        pad_class_ = heap(48);
        keyboard_class_ = heap(48);
        wr8(pad_class_, 1);
        wr8(keyboard_class_, 2);
        wr32(0x00168604, pad_class_);
        wr32(0x00168608, keyboard_class_);
        // An entry is 22 bytes long, so the four start at offsets 0, 22, 44 and 66. The word at
        // 0x008D69C0 is the size of the table and the one at 0x008D69C2 counts the entries in use.
        entries_ = heap(22 * 4);
        wr32(0x008D69C4, entries_);
        wr16(0x008D69C0, 4);
        node_ = heap(32);
        wr8(node_ + 2, 1);  // interface 1
        wr32(node_ + 20, 2);
        interface({9, 4, 1, 0, 2, 0x58, 0x42, 0, 0,  // class 0x58
                   7, 5, 0x81, 3, 32, 0, 4, 7, 5, 0x02, 3, 16, 0, 4});
        fakes_ = std::make_unique<Fakes>();
        fakes_->submit.args(1).body([this](const FakeCall& c) {
            const uint32_t r = c.arg(0);
            Sent s{c.ecx, rd32(r + 8), rd32(r + 12), rd32(r + 16), rd32(r + 20), rd32(r + 24), rd8(r + 28),
                   rd8(r + 29), {}};
            vavodo_copy_out(s.setup, r + 40, 8);
            EXPECT_EQ(rd8(r + 0), 0x30);
            EXPECT_EQ(rd8(r + 1), 0x40);
            EXPECT_EQ(rd8(r + 30), 0);
            EXPECT_EQ(r, 0x008D69E0u);
            // One arming more than the submissions recorded so far means that each request gets
            // its own, made before it goes out.
            EXPECT_EQ(fakes_->arm.calls.size(), sent_.size() + 1) << "the watchdog is armed first";
            sent_.push_back(s);
            // The pending status leaves the request open, so nothing completes until a test calls
            // the completion.
            g_eax = 0x40000000;
        });
        fakes_->done.args(1).body([this](const FakeCall& c) {
            // The flags are read from the first entry whichever entry was bound, so the check in
            // expect_bound() holds only for tests that use entry 0.
            answers_.push_back({c.ecx, c.arg(0), rd8(entries_ + 4)});
        });
        fakes_->arm.returns_eax(0);
        fakes_->dpc.args(3);
    }
    void TearDown() override {
        fakes_.reset();
        UsbTest::TearDown();
    }
    // The configuration buffer with the current interface at its start.
    void interface(std::vector<uint8_t> bytes) {
        const uint32_t configuration = kEnumerator + 0x8C;
        vavodo_fill(configuration, 0, 80);
        vavodo_copy_in(configuration, bytes.data(), bytes.size());
        // For the usual 23 bytes this turns the interface number at +2 into 23. The interface
        // number 1 expected in the requests therefore has to come from node_ +2.
        wr16(configuration + 2, static_cast<uint16_t>(bytes.size()));  // over the interface's own fields
        wr32(kEnumerator + 0xDC, configuration);
    }
    void add() { GuestCall(0x0016A988).args({node_}).pops(4).result(Result::None).run(); }
    // The class-descriptor request completed with `status`, `moved` bytes of
    // the descriptor (bLength, type, word, key, subtype, in, out).
    void descriptor_done(uint32_t status, uint32_t moved, std::vector<uint8_t> d) {
        // The buffer is cleared first, so a short or empty descriptor leaves zeros and not the
        // bytes of an earlier one.
        vavodo_fill(0x008D69CC, 0, 16);
        if (!d.empty()) vavodo_copy_in(0x008D69CC, d.data(), d.size());
        // Status at +4 and bytes moved at +20 are filled in before the call, as the completion
        // judges the request by them. The context is always the first entry.
        wr32(0x008D69E0 + 4, status);
        wr32(0x008D69E0 + 20, moved);
        GuestCall(0x0016A656).args({0x008D69E0, entries_}).pops(8).result(Result::None).run();
    }
    // A refusal must undo the whole add: the taken and ready bits, the entry's node, the count and
    // the node's pointer to the entry. The count of zero holds only when no other device is in the
    // table.
    void expect_refused() {
        ASSERT_EQ(answers_.size(), 1u);
        EXPECT_EQ(answers_[0].status, 0x80000400u);
        EXPECT_EQ(answers_[0].node, node_);
        EXPECT_EQ(rd8(entries_ + 4) & 0x09, 0);
        EXPECT_EQ(rd32(entries_ + 0), 0u);
        EXPECT_EQ(rd16(0x008D69C2), 0);
        EXPECT_EQ(rd32(node_ + 28), 0u) << "the node lets go of the entry";
    }
    // Bit 0x01 marks the entry as taken and 0x08 as ready. The slot is the position of the class
    // pointer that matched, 0 or 1, and is also stored in the node.
    void expect_bound(uint32_t pad_class, uint8_t slot) {
        ASSERT_EQ(answers_.size(), 1u);
        EXPECT_EQ(answers_[0].status, 0u);
        EXPECT_EQ(answers_[0].flags & 0x08, 0) << "ready only after the enumerator heard";
        EXPECT_EQ(rd8(entries_ + 4) & 0x09, 0x09);
        EXPECT_EQ(rd32(entries_ + 14), pad_class);
        EXPECT_EQ(rd8(node_ + 7), slot);
        EXPECT_EQ(rd16(0x008D69C2), 1);
    }

    struct Fakes {
        FakeFn submit{0x0016AEFA, 4}, done{0x0016C39F, 4}, arm{0x00169D22, 0};
        SlotFake dpc{kKeInitializeDpc, 12}, cancel{kKeCancelTimer, 4};
    };
    std::unique_ptr<Fakes> fakes_;
    uint32_t pad_class_ = 0, keyboard_class_ = 0, entries_ = 0, node_ = 0;
    std::vector<Sent> sent_;
    std::vector<Answer> answers_;
};

TEST_F(PadBinding, AddTakesAnEntryAndAsksForTheClassDescriptor) {
    // In 0xA6 bit 0 is clear, so the entry counts as free. The add keeps the upper half and sets
    // the lower half to 1, which gives 0xA1.
    wr8(entries_ + 4, 0xA6);  // free, with a failure count and stale bits
    wr32(entries_ + 18, 0x1234);
    add();
    EXPECT_EQ(rd16(0x008D69C2), 1);
    EXPECT_EQ(rd32(node_ + 28), entries_);
    EXPECT_EQ(rd32(entries_ + 0), node_);
    EXPECT_EQ(rd8(entries_ + 4), 0xA1) << "the upper four bits stay";
    EXPECT_EQ(rd8(entries_ + 5), 1);
    EXPECT_EQ(rd8(entries_ + 6), 32);
    EXPECT_EQ(rd8(entries_ + 7), 16);
    EXPECT_EQ(rd8(entries_ + 8), 0x81);
    EXPECT_EQ(rd8(entries_ + 9), 0x02);
    EXPECT_EQ(rd32(entries_ + 18), 0u);
    ASSERT_EQ(fakes_->dpc.calls.size(), 1u);
    // The node becomes the DPC's context, which is how the watchdog later knows whose request to
    // cancel.
    EXPECT_EQ(fakes_->dpc.calls[0].args, (std::vector<uint32_t>{0x008D6A40, 0x00169D3D, node_}));
    ASSERT_EQ(sent_.size(), 1u);
    const Sent& s = sent_[0];
    EXPECT_EQ(s.node, node_);
    EXPECT_EQ(s.completion, 0x0016A656u);
    EXPECT_EQ(s.context, entries_);
    EXPECT_EQ(s.endpoint, 0u);
    EXPECT_EQ(s.length, 16u);
    EXPECT_EQ(s.buffer, 0x008D69CCu);
    EXPECT_EQ(s.direction, 2);
    EXPECT_EQ(s.short_ok, 1);
    // A vendor request to the interface: GET_DESCRIPTOR, type 0x42 in the high byte of the value,
    // interface 1 as the index and 16 bytes at most.
    EXPECT_EQ(std::vector<uint8_t>(s.setup, s.setup + 8), (std::vector<uint8_t>{0xC1, 0x06, 0x00, 0x42, 1, 0, 16, 0}));
    EXPECT_TRUE(answers_.empty()) << "the enumerator hears later";
}

TEST_F(PadBinding, AddTakesTheFirstFreeEntry) {
    // The first entry is ready and the second only taken, with its descriptor still awaited. Both
    // must be passed over, which leaves the third at 2 * 22 = 44.
    wr8(entries_ + 4, 0x09);
    wr8(entries_ + 22 + 4, 0x01);
    wr16(0x008D69C2, 2);
    add();
    EXPECT_EQ(rd32(node_ + 28), entries_ + 44);
    EXPECT_EQ(rd16(0x008D69C2), 3);
    ASSERT_EQ(sent_.size(), 1u);
    EXPECT_EQ(sent_[0].context, entries_ + 44);
}

TEST_F(PadBinding, AddAnswersAtOnceWhenItCannotBind) {
    // A lack of entries answers 0x80000100 and an unsuitable interface 0x80000400. The full table
    // is described by the counters alone, with no entry marked as taken, so the counters must be
    // enough to refuse.
    struct Case {
        const char* name;
        uint16_t in_use, count;
        std::vector<uint8_t> interface;
        uint32_t status;
    } cases[] = {
        {"table full", 4, 4, {9, 4, 1, 0, 1, 0x58, 0, 0, 0, 7, 5, 0x81, 3, 32, 0, 4}, 0x80000100},
        {"no table (its start-up had no memory)", 0, 0, {9, 4, 1, 0, 1, 0x58, 0, 0, 0, 7, 5, 0x81, 3, 32, 0, 4},
         0x80000100},
        {"no interrupt-IN endpoint", 0, 4, {9, 4, 1, 0, 2, 0x58, 0, 0, 0, 7, 5, 0x81, 2, 32, 0, 0, 7, 5, 0x02, 3,
                                            16, 0, 4}, 0x80000400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        wr16(0x008D69C2, c.in_use);
        wr16(0x008D69C0, c.count);
        interface(c.interface);
        add();
        ASSERT_EQ(answers_.size(), 1u);
        EXPECT_EQ(answers_[0].status, c.status);
        EXPECT_EQ(answers_[0].node, node_);
        EXPECT_TRUE(sent_.empty());
        // The failed add must leave the count as it was, including the case where an entry was
        // available and only the endpoint was missing.
        EXPECT_EQ(rd16(0x008D69C2), c.in_use);
        EXPECT_EQ(rd32(node_ + 28), 0u);
        EXPECT_EQ(rd32(entries_ + 0), 0u);
        EXPECT_EQ(rd8(entries_ + 4) & 1, 0);
    }
}

// A packet size of zero stands for no OUT endpoint, and the output length is then not compared
// with it. An output of 200 passes here, while 17 against a 16-byte endpoint is refused.
TEST_F(PadBinding, AnInterfaceWithoutAnOutEndpointHasNone) {
    interface({9, 4, 1, 0, 1, 0x58, 0, 0, 0, 7, 5, 0x81, 3, 32, 0, 4});
    add();
    EXPECT_EQ(rd8(entries_ + 7), 0);
    EXPECT_EQ(rd8(entries_ + 9), 0);
    descriptor_done(0, 16, {16, 0x42, 1, 0, 1, 2, 20, 200});  // any output length without an OUT endpoint
    expect_bound(pad_class_, 0);
}

// To be bound, the request must succeed with at least 8 bytes moved, bLength must be at least 8,
// the type 0x42 and the word at +2 nonzero. The key must match a class, the input length must lie
// in 2 to 32 and fit the IN packet, and the output length must fit the OUT packet.
TEST_F(PadBinding, TheClassDescriptorDecides) {
    struct Case {
        const char* name;
        uint32_t status, moved;
        std::vector<uint8_t> descriptor;
        // The packet sizes vary so that one rule is tested at a time: input 33 comes with a
        // 64-byte packet, which leaves only the limit of 32 to refuse it.
        uint8_t in_packet, out_packet;
        bool bound;
    } cases[] = {
        {"the emulated pad", 0, 16, {16, 0x42, 1, 0, 1, 2, 20, 6}, 32, 16, true},
        {"input 2", 0, 16, {16, 0x42, 1, 0, 1, 2, 2, 6}, 32, 16, true},
        {"input 32", 0, 16, {16, 0x42, 1, 0, 1, 2, 32, 6}, 32, 16, true},
        {"input 1", 0, 16, {16, 0x42, 1, 0, 1, 2, 1, 6}, 32, 16, false},
        {"input 33", 0, 16, {16, 0x42, 1, 0, 1, 2, 33, 6}, 64, 16, false},
        {"IN packet below the input", 0, 16, {16, 0x42, 1, 0, 1, 2, 20, 6}, 19, 16, false},
        {"IN packet equal to the input", 0, 16, {16, 0x42, 1, 0, 1, 2, 20, 6}, 20, 16, true},
        {"OUT packet below the output", 0, 16, {16, 0x42, 1, 0, 1, 2, 20, 17}, 32, 16, false},
        {"no class with that key", 0, 16, {16, 0x42, 1, 0, 7, 2, 20, 6}, 32, 16, false},
        {"failed request", 0xC0000004, 16, {16, 0x42, 1, 0, 1, 2, 20, 6}, 32, 16, false},
        {"cancelled by the watchdog", 0xC000000F, 0, {16, 0x42, 1, 0, 1, 2, 20, 6}, 32, 16, false},
        {"seven bytes moved", 0, 7, {16, 0x42, 1, 0, 1, 2, 20, 6}, 32, 16, false},
        {"bLength 7", 0, 16, {7, 0x42, 1, 0, 1, 2, 20, 6}, 32, 16, false},
        {"bLength 8", 0, 8, {8, 0x42, 1, 0, 1, 2, 20, 6}, 32, 16, true},
        {"another descriptor type", 0, 16, {16, 0x21, 1, 0, 1, 2, 20, 6}, 32, 16, false},
        {"word +2 zero", 0, 16, {16, 0x42, 0, 0, 1, 2, 20, 6}, 32, 16, false},
        {"word +2 high byte only", 0, 16, {16, 0x42, 0, 1, 1, 2, 20, 6}, 32, 16, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        interface({9, 4, 1, 0, 2, 0x58, 0x42, 0, 0, 7, 5, 0x81, 3, c.in_packet, 0, 4, 7, 5, 0x02, 3, c.out_packet,
                   0, 4});
        add();
        descriptor_done(c.status, c.moved, c.descriptor);
        // The completion stops the watchdog once whatever the outcome, even when the status is
        // that of a cancelled request.
        EXPECT_EQ(fakes_->cancel.calls.size(), 1u);
        EXPECT_EQ(fakes_->cancel.calls[0].arg(0), 0x008D6A18u);
        EXPECT_EQ(sent_.size(), 1u) << "a gamepad interface is no keyboard: nothing more is asked";
        if (c.bound) {
            expect_bound(pad_class_, 0);
            // Bytes +11 to +13 of the entry keep the subtype, input length and output length from
            // the descriptor.
            EXPECT_EQ(rd8(entries_ + 11), 2);
            EXPECT_EQ(rd8(entries_ + 12), c.descriptor[6]);
            EXPECT_EQ(rd8(entries_ + 13), c.descriptor[7]);
        } else {
            expect_refused();
        }
    }
}

TEST_F(PadBinding, TheSecondClassRecordGivesTypeSlotOne) {
    add();
    // Key 2 belongs to the class behind the second pointer, so slot 1 goes into both the node and
    // the entry.
    descriptor_done(0, 16, {16, 0x42, 1, 0, 2, 5, 8, 1});
    expect_bound(keyboard_class_, 1);
    EXPECT_EQ(rd8(entries_ + 10), 1);
}

TEST_F(PadBinding, ABootKeyboardGetsItsProtocolAndIdleRateThenTheKeyboardClass) {
    interface({9, 4, 1, 0, 1, 3, 1, 1, 0, 7, 5, 0x81, 3, 8, 0, 10});
    add();
    // Type 0x21 fails the class descriptor check. Since the interface is HID, boot subclass,
    // keyboard protocol, the driver goes on with the keyboard requests where it would refuse
    // another device.
    descriptor_done(0, 16, {9, 0x21, 0x11, 1, 0, 1, 0x22, 0x3F});  // a HID descriptor, no class descriptor
    ASSERT_EQ(sent_.size(), 2u);
    // SET_PROTOCOL with value 0 selects the boot protocol on interface 1, so the reports have the
    // fixed boot layout.
    const uint8_t protocol[8] = {0x21, 0x0B, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(sent_[1].setup, sent_[1].setup + 8), std::vector<uint8_t>(protocol, protocol + 8));
    EXPECT_EQ(sent_[1].completion, 0x0016A30Fu);
    EXPECT_EQ(sent_[1].context, entries_);
    EXPECT_EQ(sent_[1].node, node_);
    EXPECT_EQ(sent_[1].length, 0u);
    EXPECT_EQ(sent_[1].buffer, 0u);
    EXPECT_EQ(sent_[1].direction, 0);
    EXPECT_EQ(sent_[1].short_ok, 1);

    wr32(0x008D69E0 + 4, 0xC0000004);  // a stalled SET_PROTOCOL goes on regardless
    // The completion returns the status of the next submission, here pending, and that submission
    // is the idle request.
    EXPECT_EQ(GuestCall(0x0016A30F).args({0x008D69E0, entries_}).pops(8).result(Result::Eax).run().eax, 0x40000000u);
    ASSERT_EQ(sent_.size(), 3u);
    // SET_IDLE with value 0 means an unlimited idle time: the keyboard reports only when something
    // changes.
    const uint8_t idle[8] = {0x21, 0x0A, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(sent_[2].setup, sent_[2].setup + 8), std::vector<uint8_t>(idle, idle + 8));
    EXPECT_EQ(sent_[2].completion, 0x0016A1E3u);
    EXPECT_EQ(fakes_->cancel.calls.size(), 2u);
    // Add-complete has to wait for the last completion, since the entry is not ready before that.
    EXPECT_TRUE(answers_.empty());

    // A cancelled idle request does not prevent the binding either; both keyboard requests are
    // optional for the device.
    wr32(0x008D69E0 + 4, 0xC000000F);
    GuestCall(0x0016A1E3).args({0x008D69E0, entries_}).pops(8).result(Result::None).run();
    EXPECT_EQ(fakes_->cancel.calls.size(), 3u);
    expect_bound(keyboard_class_, 1);
    // No class descriptor supplied these values. They are fixed at subtype 0, 8 bytes in and 1
    // byte out, the sizes of the boot keyboard's input report and its LED report.
    EXPECT_EQ(rd8(entries_ + 11), 0);
    EXPECT_EQ(rd8(entries_ + 12), 8);
    EXPECT_EQ(rd8(entries_ + 13), 1);
}

// A keyboard needs the keyboard class to be present and no ready keyboard with the same port bit.
// The mouse differs from the accepted interface only in its protocol and the last case only in its
// class, so both fields are shown to matter.
TEST_F(PadBinding, AKeyboardIsRefusedWithoutItsClassOrWhenItsPortHasOne) {
    struct Case {
        const char* name;
        bool keyboard_class, twin_on_port, twin_on_other_port;
        std::vector<uint8_t> interface;
        bool bound;
    } cases[] = {
        {"a keyboard", true, false, false, {9, 4, 1, 0, 1, 3, 1, 1, 0, 7, 5, 0x81, 3, 8, 0, 10}, true},
        {"a ready keyboard elsewhere", true, false, true, {9, 4, 1, 0, 1, 3, 1, 1, 0, 7, 5, 0x81, 3, 8, 0, 10}, true},
        {"a ready keyboard on its port", true, true, false, {9, 4, 1, 0, 1, 3, 1, 1, 0, 7, 5, 0x81, 3, 8, 0, 10},
         false},
        {"no keyboard class", false, false, false, {9, 4, 1, 0, 1, 3, 1, 1, 0, 7, 5, 0x81, 3, 8, 0, 10}, false},
        {"a HID mouse", true, false, false, {9, 4, 1, 0, 1, 3, 1, 2, 0, 7, 5, 0x81, 3, 8, 0, 10}, false},
        {"not HID", true, false, false, {9, 4, 1, 0, 1, 0x58, 1, 1, 0, 7, 5, 0x81, 3, 8, 0, 10}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (!c.keyboard_class) wr32(0x00168608, 0);
        if (c.twin_on_port || c.twin_on_other_port) {
            // The twin takes the fourth entry, at 3 * 22 = 66, so the add still gets entry 0,
            // which the checks below read. Its node has port bit 2, like node_, or 3 for another
            // port.
            const uint32_t twin = entries_ + 66, other = heap(32);
            wr32(other + 20, c.twin_on_port ? 2 : 3);
            wr32(twin + 0, other);
            wr8(twin + 4, 0x09);
            wr32(twin + 14, keyboard_class_);
            wr16(0x008D69C2, 1);
        }
        interface(c.interface);
        add();
        // The descriptor request fails with no data, so the decision rests on the interface and
        // the table alone.
        descriptor_done(0xC0000004, 0, {});
        const size_t protocol = sent_.size();
        // Two requests mean that SET_PROTOCOL went out, and only then are its completion and the
        // idle request's one due. A refusal at the descriptor stage leaves a single request.
        if (protocol == 2) {
            GuestCall(0x0016A30F).args({0x008D69E0, entries_}).pops(8).result(Result::Eax).run();
            GuestCall(0x0016A1E3).args({0x008D69E0, entries_}).pops(8).result(Result::None).run();
        }
        // The twin is already counted, so a binding gives 2 and a refusal goes back to 1. This is
        // why the shared expect helpers, which assume a table with no other device, are not used
        // here.
        const uint16_t others = c.twin_on_port || c.twin_on_other_port ? 1 : 0;
        if (c.bound) {
            ASSERT_EQ(answers_.size(), 1u);
            EXPECT_EQ(answers_[0].status, 0u);
            EXPECT_EQ(rd8(entries_ + 4) & 0x09, 0x09);
            EXPECT_EQ(rd16(0x008D69C2), others + 1);
        } else {
            ASSERT_EQ(answers_.size(), 1u);
            EXPECT_EQ(answers_[0].status, 0x80000400u);
            EXPECT_EQ(rd8(entries_ + 4) & 0x01, 0);
            EXPECT_EQ(rd16(0x008D69C2), others);
            EXPECT_EQ(rd32(node_ + 28), 0u);
        }
    }
}

}  // namespace

