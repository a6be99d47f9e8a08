// Memory units: the add-device's endpoint checks and slot position, the
// close-down chain, the release and the game's unmount entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Runs the guest routines that attach, close down, release and unmount memory units against a
// faked kernel and USB layer, and checks both the guest memory they leave and the order of the
// calls they make. The fixture lays out a slot block, a device node and a unit record in guest
// heap. The fakes append lines to log_, and the tests compare that list whole, so an extra or
// missing logged call fails too. No request completes by itself: a test calls the completion
// routine where the chain has to go on.
const uint32_t kSlotBlockAt = 0x8D69B4, kFreeUnits = 0x8D39A8, kMounted = 0x8D39A0, kAliased = 0x8D399C;
const uint32_t kUnitLock = 0x16875C, kFormat = 0x184D34;
const uint32_t kEnterCs = 0x16FFA4, kLeaveCs = 0x16FFA0, kInitAnsi = 0x16FFF0, kNtCreateFile = 0x170050;
const uint32_t kNtFsControlFile = 0x170048, kNtClose = 0x16FFDC, kDeleteLink = 0x170094, kToDos = 0x16FFD4;
using Lines = std::vector<std::string>;

class UnitAttach : public UsbTest {
protected:
    void SetUp() override {
        // The table tests call SetUp again for each case, after gtest has already run it. The old
        // fakes go first because make_unique would otherwise build the new set while the old one
        // still stands on the same addresses.
        fakes_.reset();
        levels_.reset();
        log_.clear();
        UsbTest::SetUp();
        // Room for eight slots of 12 bytes, two to a port: port p starts at p * 24 and its lower
        // slot lies 12 further on, so port 1, lower slot is at 36.
        block_ = heap(96);
        wr32(kSlotBlockAt, block_);
        wr32(kFreeUnits, 0);
        wr32(kMounted, 0);
        wr8(kAliased, 0);
        node_ = heap(32);
        unit_ = heap(368);
        levels_ = irql();
        fakes_ = std::make_unique<Fakes>();
        Fakes& f = *fakes_;
        f.add_complete.args(1).body([this](const FakeCall& c) { note("add-complete %08X", c.arg(0)); });
        f.submit.args(1).body([this](const FakeCall& c) {
            note("submit %02X %08X", rd8(c.arg(0) + 1), rd32(c.arg(0) + 16));
            // This is the status that the status table test pairs with 997 and 0x103, I/O pending,
            // so the caller has to leave the rest to its completion routine.
            g_eax = 0x40000000;
        });
        f.release_node.body([this](const FakeCall& c) { note("release node %08X", c.ecx); });
        f.set_event.args(3).body([this](const FakeCall& c) { note("set event %08X", c.arg(0)); });
        f.wait.args(5).body([this](const FakeCall& c) {
            note("wait %08X", c.arg(0));
            g_eax = 0;
        });
        f.enter.args(1).body([this](const FakeCall&) { note("enter"); });
        f.leave.args(1).body([this](const FakeCall&) { note("leave"); });
        f.sprintf.args(3).body([this](const FakeCall& c) {
            note("name %c", static_cast<char>(c.arg(2)));
            // Seven bytes take in the terminating zero, while the 6 returned in eax leaves it out,
            // as sprintf does.
            vavodo_copy_in(c.arg(0), "\\??\\I:", 7);
            g_eax = 6;
        });
        f.init_ansi.args(2);
        f.create.args(9).body([this](const FakeCall& c) {
            note("open");
            wr32(c.arg(0), 0x0B0B);
            g_eax = create_status_;
        });
        f.control.args(10).body([this](const FakeCall& c) {
            note("dismount %08X", c.arg(5));
            g_eax = dismount_status_;
        });
        f.close.args(1).body([this](const FakeCall&) { note("close"); });
        f.remove_x.args(1).body([this](const FakeCall& c) { note("remove drive %c", static_cast<char>(c.arg(0))); });
        f.delete_link.args(1).body([this](const FakeCall&) { note("delete link"); g_eax = 0; });
        // Keeps the low 16 bits, so a test can tell from the result which NTSTATUS was translated:
        // 0xC0000034 comes back as 0x0034.
        f.to_dos.args(1).body([](const FakeCall& c) { g_eax = c.arg(0) == 0 ? 0 : c.arg(0) & 0xFFFF; });
    }
    void TearDown() override {
        fakes_.reset();
        levels_.reset();
        UsbTest::TearDown();
    }
    template <typename... A>
    void note(const char* format, A... a) {
        char text[64];
        snprintf(text, sizeof text, format, a...);
        log_.push_back(text);
    }
    // The junk in the second byte of both arguments checks that the routine goes by the low byte
    // alone; 0xAB01 must still mean port 1.
    uint32_t unmount(uint32_t port, uint32_t slot) {
        return GuestCall(0x00169C14).args({0xAB00u | port, 0xCD00u | slot}).pops(8).result(Result::Eax).run().eax;
    }

    // The number after the address is the stack space the callee pops, four bytes per argument. It
    // is 0 for release_node, which takes its argument in ecx, and for sprintf, whose caller clears
    // the stack.
    struct Fakes {
        FakeFn search{0x0016AC44, 12};
        FakeFn add_complete{0x0016C39F, 4};
        FakeFn submit{0x0016AEFA, 4};
        FakeFn release_node{0x0016BFD3, 0};
        FakeFn sprintf{0x000FF763, 0};
        FakeFn remove_x{0x000FA4C7, 4};
        SlotFake set_event{kKeSetEvent, 12};
        SlotFake wait{kKeWaitForSingleObject, 20};
        SlotFake enter{kEnterCs, 4};
        SlotFake leave{kLeaveCs, 4};
        SlotFake init_ansi{kInitAnsi, 8};
        SlotFake create{kNtCreateFile, 36};
        SlotFake control{kNtFsControlFile, 40};
        SlotFake close{kNtClose, 4};
        SlotFake delete_link{kDeleteLink, 4};
        SlotFake to_dos{kToDos, 4};
    };
    std::unique_ptr<Fakes> fakes_;
    std::unique_ptr<IrqlFakes> levels_;
    Lines log_;
    uint32_t block_ = 0, node_ = 0, unit_ = 0;
    uint32_t create_status_ = 0, dismount_status_ = 0;
};

// The IN endpoint is handled before OUT, and its address is stored before its packet size is
// judged. A refused device can therefore leave 0x81 in the slot, but no node pointer.
TEST_F(UnitAttach, AddDeviceNeedsTwoBulkEndpointsOf64Bytes) {
    struct Case {
        const char* name;
        uint32_t code;
        int in_packet, out_packet;  // -1: no such endpoint
        uint32_t status;
        uint32_t position;  // offset in the block
        uint8_t in_address, out_address;
    } cases[] = {
        {"port 1, lower slot", 17, 64, 64, 0, 36, 0x81, 0x02},
        {"port 0, upper slot", 0, 64, 64, 0, 0, 0x81, 0x02},
        {"IN of 32 bytes: its address stays", 17, 32, 64, 0x80000400, 36, 0x81, 0},
        {"no OUT: the IN address stays", 17, 64, -1, 0x80000400, 36, 0x81, 0},
        {"OUT of 8 bytes", 3, 64, 8, 0x80000400, 72, 0x81, 0x02},
        {"no IN", 17, -1, 64, 0x80000400, 36, 0, 0},
        {"a port beyond the slot block", 4, 64, 64, 0x80000400, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // A zero found in the slot afterwards then means that the routine stored nothing there.
        vavodo_fill(block_, 0, 96);
        wr32(node_ + 20, c.code);
        wr8(node_ + 2, 3);
        wr8(node_ + 7, 0xFF);
        const uint32_t in = heap(7), out = heap(7);
        wr8(in + 2, 0x81), wr16(in + 4, static_cast<uint16_t>(c.in_packet));
        wr8(out + 2, 0x02), wr16(out + 4, static_cast<uint16_t>(c.out_packet));
        const int in_packet = c.in_packet, out_packet = c.out_packet;
        // A second argument of 1 asks for the IN endpoint. A packet size of -1 makes the search
        // answer 0, so the 0xFFFF written to the descriptor above is not seen.
        fakes_->search.args(3).body([=](const FakeCall& k) {
            g_eax = k.arg(1) == 1 ? (in_packet < 0 ? 0 : in) : (out_packet < 0 ? 0 : out);
        });
        GuestCall(0x001699B8).args({node_}).pops(4).result(Result::None).run();
        char want[32];
        snprintf(want, sizeof want, "add-complete %08X", c.status);
        EXPECT_EQ(log_, (Lines{want}));
        const uint32_t s = block_ + c.position;
        EXPECT_EQ(rd8(s + 5), c.in_address);
        EXPECT_EQ(rd8(s + 6), c.out_address);
        if (c.status == 0) {
            // Success links both ways, node to slot and slot to node, and clears the node's byte
            // at +7. A refusal must leave that byte at 0xFF.
            EXPECT_EQ(rd32(node_ + 28), s);
            EXPECT_EQ(rd32(s), node_);
            EXPECT_EQ(rd8(s + 4), 3);
            EXPECT_EQ(rd8(node_ + 7), 0);
        } else {
            EXPECT_EQ(rd32(s), 0u);
            EXPECT_EQ(rd8(node_ + 7), 0xFF);
        }
        TearDown();
    }
}

// The three bits from 0x70000 are worked off one by one: the first call submits for +36, the first
// completion for +32, the second submits the C3 request, and the third finds nothing left, sets
// the event and releases the node.
TEST_F(UnitAttach, TheCloseDownClosesOneEndpointPerRequestAndWakesTheReleaserOnce) {
    const uint32_t s = block_ + 36;
    wr32(s + 0, node_);
    wr32(s + 8, unit_);
    wr32(unit_ + 8, s);
    // Bits 16 to 18 are the requests still to be made; bits 0 and 1 stand for the waiter to be
    // woken and the device removal to be finished.
    wr32(unit_ + 12, 0x70000 | 0x1 | 0x2);
    wr32(unit_ + 32, 0x1111);
    wr32(unit_ + 36, 0x2222);
    GuestCall(0x00169B20).ecx(unit_).result(Result::None).run();
    GuestCall(0x00169B20).ecx(unit_).result(Result::None).run();  // started once
    for (int i = 0; i < 3; i++)
        GuestCall(0x00169A4E).args({unit_ + 272, unit_}).pops(8).result(Result::None).run();
    char event[32], node[32];
    snprintf(event, sizeof event, "set event %08X", unit_ + 300);
    snprintf(node, sizeof node, "release node %08X", node_);
    // Five lines for two starts and three completions: the repeated start must not submit
    // anything, or a second request would show up here.
    EXPECT_EQ(log_, (Lines{"submit 43 00002222", "submit 43 00001111", "submit C3 00001111", event, node}));
    EXPECT_EQ(rd32(unit_ + 12), 4u) << "gone; the waiter and the removal handled, bits 16-19 cleared";
    EXPECT_EQ(rd32(unit_ + 8), 0u);
    EXPECT_EQ(rd32(s + 8), 0u);
    EXPECT_EQ(rd32(s + 0), 0u);
    EXPECT_EQ(fakes_->submit.calls[0].ecx, node_);
}

TEST_F(UnitAttach, AReleaseWaitsForTheCloseDownAndFreesTheRecord) {
    const uint32_t s = block_ + 12;
    wr32(s + 0, node_);
    wr32(s + 8, unit_);
    wr32(unit_ + 8, s);
    wr32(unit_ + 12, 0x10000);
    // Fills +16 to +111, eight bytes more than the release clears, so that the word at +104 shows
    // where the clearing stops.
    vavodo_fill(unit_ + 16, 0x77, 96);
    // The faked wait returns 0 at once, so the release runs through to the end without the
    // completion routine ever being called.
    GuestCall(0x00169B6F).args({0, 1}).pops(8).result(Result::None).run();
    char wait[32];
    snprintf(wait, sizeof wait, "wait %08X", unit_ + 300);
    EXPECT_EQ(log_, (Lines{"submit C3 00000000", wait}));
    EXPECT_EQ(rd32(kFreeUnits), unit_);
    EXPECT_EQ(rd32(unit_ + 12), 4u);
    EXPECT_EQ(rd32(unit_ + 16), 0u);
    EXPECT_EQ(rd32(unit_ + 100), 0u);
    EXPECT_EQ(rd32(unit_ + 104), 0x77777777u) << "only +16..+103 cleared";
}

TEST_F(UnitAttach, Unmount) {
    struct Case {
        const char* name;
        uint32_t mounted;
        uint8_t aliased;
        uint32_t create, dismount;
        uint32_t result;
        Lines want;
        uint32_t mounted_after;
    } cases[] = {
        {"not mounted", 0x00000004, 0, 0, 0, 15, {"enter", "leave"}, 0x00000004},
        {"mounted", 0x00000008, 0, 0, 0, 0,
         {"enter", "name I", "open", "dismount 00090020", "close", "delete link", "leave"}, 0},
        {"also mapped as X", 0x00000009, 'I', 0, 0, 0,
         {"enter", "remove drive X", "name I", "open", "dismount 00090020", "close", "delete link", "leave"}, 1},
        {"the open fails", 0x00000008, 0, 0xC0000034, 0, 0x0034, {"enter", "name I", "open", "leave"}, 0x00000008},
        {"the dismount fails", 0x00000008, 0, 0, 0xC0000022, 0x0022,
         {"enter", "name I", "open", "dismount 00090020", "close", "leave"}, 0x00000008},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        wr32(kMounted, c.mounted);
        wr8(kAliased, c.aliased);
        create_status_ = c.create;
        dismount_status_ = c.dismount;
        const uint32_t s = block_ + 36;
        // With no slot at +8 the unit has no close-down ahead of it, which is why the expected
        // lines hold neither a submit nor a wait.
        wr32(s + 8, unit_);  // a unit already closed down
        wr32(unit_ + 8, 0);
        EXPECT_EQ(unmount(1, 1), c.result);
        EXPECT_EQ(log_, c.want);
        EXPECT_EQ(rd32(kMounted), c.mounted_after);
        EXPECT_EQ(rd32(kFreeUnits), c.result == 0 ? unit_ : 0u) << "released only after a dismount";
        if (!fakes_->sprintf.calls.empty()) { EXPECT_EQ(fakes_->sprintf.calls[0].args[1], kFormat); }
        if (!fakes_->enter.calls.empty()) { EXPECT_EQ(fakes_->enter.calls[0].args[0], kUnitLock); }
        TearDown();
    }
}

}  // namespace
