// Transfers: submission and its limits, the queues and pumps, and the
// descriptor chains the builder leaves at an endpoint's tail.
#include <gtest/gtest.h>

#include <vector>

#include "support/guest_call.h"
#include "usb_fixture.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace usb_test;

// Links between descriptors hold physical addresses, so the tests add this to a link before
// reading through it and subtract it when they build one.
const uint32_t kOffset = 0x00123000;  // pool virtual minus physical

// One descriptor of a chain as the controller would see it.
struct Td {
    // These are the dwords at offsets 0, 4 and 12; the link at offset 8 is followed by chain() and
    // not kept.
    uint32_t control, cbp, be;
    // The driver's own bookkeeping at offsets 28 to 31, past the 16 bytes the controller reads.
    uint8_t last, bytes, stage, tag;
};

// Runs the guest's submission code on hand-built endpoints and requests, with page locking and
// address translation faked. submit() hands a request to the guest, chain() then reads back what
// was linked between HeadP and TailP, and the tests compare that with the counters in the
// endpoint, the request and the quota globals.
class HcdTransfers : public UsbTest {
protected:
    void SetUp() override {
        UsbTest::SetUp();
        record_ = heap(0x4E0);
        regs_ = heap(0x100);
        // The record's first dword points at the register block; the tests later read the command
        // status at offset 8 of that block.
        wr32(record_, regs_);
        wr32(record_ + 0x45C, 0);
        wr32(kPoolOffset, kOffset);
        levels_ = irql();
        lock_ = std::make_unique<SlotFake>(kMmLockUnlockBufferPages, 12);
        lock_->args(3);
        // Pages scattered in physical memory, offsets kept.
        physical_ = std::make_unique<SlotFake>(kMmGetPhysicalAddress, 4);
        // Neighbouring virtual pages land 0x3000 apart, so code that assumed physically contiguous
        // pages would produce wrong addresses. Page 0x302 maps to 0x00700000 + 2 * 0x3000 =
        // 0x00706000.
        physical_->args(1).body([](const FakeCall& c) {
            g_eax = 0x00700000 + ((c.arg(0) >> 12) & 0xF) * 0x3000 + (c.arg(0) & 0xFFF);
        });
        make_pool(64);
        // Available equals quota while nothing is in flight; tests that need a shortage lower the
        // available count alone.
        wr16(kControlQuota, 40), wr16(kControlAvailable, 40);
        wr16(kBulkQuota, 20), wr16(kBulkAvailable, 20);
    }
    // Builds a singly linked free list of n descriptors, linked by virtual address at offset 20,
    // with the last one built at the head. They are 16-byte aligned because the low four bits of
    // HeadP carry flags.
    void make_pool(int n) {
        // Drops the earlier list, so a second call leaves exactly n free descriptors and does not
        // add to the old ones.
        wr32(kFreeDescriptors, 0);
        for (int i = 0; i < n; i++) {
            const uint32_t d = heap(32, 16);
            wr32(d + 16, d - kOffset);
            wr32(d + 20, rd32(kFreeDescriptors));
            wr8(d + 31, 0xFF);
            wr32(d, 0x00010000);  // a stale isochronous mark the take clears
            wr32(kFreeDescriptors, d);
        }
    }
    // Must stay the same formula as the fake in SetUp, since expected addresses come from here and
    // actual ones from the fake.
    static uint32_t phys_of(uint32_t va) { return 0x00700000 + ((va >> 12) & 0xF) * 0x3000 + (va & 0xFFF); }
    // The type byte is 0 for control, 1 for isochronous, 2 for bulk and 3 for interrupt. The
    // packet size sits from bit 16 of the first dword: 8 gives 0x00084000.
    uint32_t endpoint(uint8_t type, uint16_t packet) {
        const uint32_t e = heap(48);
        wr32(e, 0x4000u | uint32_t(packet) << 16);  // skipped, as opened
        wr8(e + 17, type);
        wr32(e + 20, e - kOffset);
        return e;
    }
    // Direction is 1 for OUT and 2 for IN, the same codes the descriptors use. The eight bytes at
    // offset 40 are the setup packet, filled with 0x80 to 0x87 so a misplaced copy shows.
    uint32_t request(uint32_t e, uint32_t length, uint32_t buffer, uint8_t direction, uint8_t function = 0x41) {
        const uint32_t q = heap(48);
        wr8(q + 1, function);
        wr32(q + 16, e);
        wr32(q + 20, length);
        wr32(q + 24, buffer);
        wr8(q + 28, direction);
        // The interrupt delay, expected back in the delay field of the transfer's last descriptor.
        wr8(q + 30, 5);
        for (uint32_t i = 0; i < 8; i++) wr8(q + 40 + i, uint8_t(0x80 + i));
        return q;
    }
    // Returns the guest's status. 0x40000000 means accepted, which covers both a transfer already
    // in the chain and one still queued; the byte pair at offset 34 of the request tells them
    // apart (4 and 2).
    uint32_t submit(uint32_t q) {
        return GuestCall(0x0016FED0).ecx(record_).edx(q).pops(0).result(Result::Eax).run().eax;
    }
    // The chain from HeadP up to (not including) TailP.
    std::vector<Td> chain(uint32_t e) {
        std::vector<Td> v;
        // The low bits of HeadP are flags (halted, toggle carry) and have to be masked off before
        // the address is used.
        uint32_t p = rd32(e + 8) & ~0xFu;
        const uint32_t tail = rd32(e + 4);
        // The cap of 64 ends the walk if a broken link misses the tail, and it also truncates
        // longer chains.
        while (p != tail && v.size() < 64) {
            const uint32_t d = p + kOffset;
            v.push_back({rd32(d), rd32(d + 4), rd32(d + 12), rd8(d + 28), rd8(d + 29), rd8(d + 30), rd8(d + 31)});
            p = rd32(d + 8);
        }
        return v;
    }
    // A value of 2 forces DATA0 and 3 forces DATA1; with the upper bit clear the toggle carry of
    // the endpoint decides.
    static uint32_t toggle(const Td& t) { return (t.control >> 24) & 3; }
    static uint32_t direction(const Td& t) { return (t.control >> 19) & 3; }
    // A value of 7 asks for no interrupt on completion.
    static uint32_t delay(const Td& t) { return (t.control >> 21) & 7; }
    uint32_t record_ = 0, regs_ = 0;
    std::unique_ptr<IrqlFakes> levels_;
    std::unique_ptr<SlotFake> lock_, physical_;
};

TEST_F(HcdTransfers, ControlWithoutDataIsSetupAndStatus) {
    const uint32_t e = endpoint(0, 8);
    wr32(e + 8, 0x3);  // halted and toggle carry kept in HeadP
    const uint32_t q = request(e, 0, 0, 0, 0x40);
    EXPECT_EQ(submit(q), 0x40000000u);
    std::vector<Td> c = chain(e);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(rd32(e + 8) & 0xF, 0x3u);
    EXPECT_EQ(c[0].control, 0xE2E00000u) << "SETUP, DATA0 from the descriptor";
    EXPECT_EQ(c[0].stage, 1);
    EXPECT_EQ(c[0].be, c[0].cbp + 7);
    // The setup bytes occupy a pool record of their own, reached through the physical buffer
    // pointer of the first descriptor.
    const uint32_t setup = c[0].cbp + kOffset;
    EXPECT_EQ(rd8(setup + 31), 0xFE) << "the setup-bytes record's tag";
    for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(rd8(setup + i), 0x80 + i);
    EXPECT_EQ(direction(c[1]), 2u) << "status IN";
    EXPECT_EQ(toggle(c[1]), 3u);
    EXPECT_EQ(delay(c[1]), 5u);
    EXPECT_EQ(c[1].stage, 2);
    EXPECT_EQ(c[1].last, 2);
    EXPECT_EQ(c[1].cbp, 0u);
    EXPECT_EQ(rd8(q + 28), 1);
    // TailP names an empty placeholder that is not part of the transfer; the next submission fills
    // it in.
    const uint32_t tail = rd32(e + 4) + kOffset;
    EXPECT_EQ(rd8(tail + 30), 3);
    EXPECT_EQ(rd8(tail + 31), 0) << "tag of controller 0";
    EXPECT_EQ(rd32(e) & 0x4000, 0u) << "sKip cleared";
    EXPECT_EQ(rd32(regs_ + 8), 2u) << "ControlListFilled";
    // Three are charged: the setup descriptor, the record holding the setup bytes, and the status
    // descriptor.
    EXPECT_EQ(rd16(kControlAvailable), 40 - 3);
    EXPECT_EQ(rd16(q + 34), 4);
    // Offset 38 counts requests waiting on the endpoint and offset 39 those already in its chain.
    EXPECT_EQ(rd8(e + 38), 0);
    EXPECT_EQ(rd8(e + 39), 1);
    EXPECT_EQ(lock_->calls.size(), 0u);
}

TEST_F(HcdTransfers, ControlDataStageAlternatesTogglesFromDataOne) {
    const uint32_t e = endpoint(0, 8), buffer = heap(0x200, 0x1000);
    const uint32_t q = request(e, 100, buffer, 2, 0x40);
    // Permits a short transfer, which should appear as bit 18 of the last data descriptor.
    wr8(q + 29, 1);
    EXPECT_EQ(submit(q), 0x40000000u);
    std::vector<Td> c = chain(e);
    // 100 bytes in packets of 8 make 12 full descriptors and one of 4 bytes; setup and status
    // bring the chain to 15.
    ASSERT_EQ(c.size(), 15u);
    for (int i = 1; i <= 13; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(toggle(c[i]), i % 2 ? 3u : 2u);
        EXPECT_EQ(direction(c[i]), 2u);
        EXPECT_EQ(c[i].bytes, i < 13 ? 8 : 4);
        EXPECT_EQ(c[i].cbp, phys_of(buffer) + 8 * (i - 1));
        EXPECT_EQ(c[i].be, c[i].cbp + c[i].bytes - 1);
        EXPECT_EQ(c[i].stage, 0);
        EXPECT_EQ((c[i].control >> 18) & 1, i == 13 ? 1u : 0u) << "buffer rounding on the last only";
    }
    EXPECT_EQ(direction(c[14]), 1u) << "status OUT";
    EXPECT_EQ(rd16(q + 32), 100);
    EXPECT_EQ(rd32(q + 20), 0u);
    ASSERT_EQ(lock_->calls.size(), 1u);
    // The whole buffer is locked by a single call, not one per packet; the final 0 selects locking
    // over unlocking.
    EXPECT_EQ(lock_->calls[0].args, (std::vector<uint32_t>{buffer, 100, 0}));
}

TEST_F(HcdTransfers, APacketMayCrossOnePageBoundary) {
    const uint32_t e = endpoint(2, 8), page = heap(0x2000, 0x1000);
    // Four bytes lie before the page end, so the first packet takes 4 from each page. Its start
    // and end pointers then name unrelated physical pages, which the controller allows for one
    // crossing.
    const uint32_t buffer = page + 0x1000 - 4;
    const uint32_t q = request(e, 16, buffer, 1);
    EXPECT_EQ(submit(q), 0x40000000u);
    std::vector<Td> c = chain(e);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].cbp, phys_of(buffer));
    EXPECT_EQ(c[0].be, phys_of(page + 0x1000) + 3);
    EXPECT_EQ(c[0].bytes, 8);
    EXPECT_EQ(c[1].cbp, phys_of(page + 0x1000) + 4);
    EXPECT_EQ(c[1].be, phys_of(page + 0x1000) + 11);
    EXPECT_EQ(c[1].last, 2);
    EXPECT_EQ(c[0].last, 0);
    EXPECT_EQ(delay(c[1]), 5u);
    EXPECT_EQ(delay(c[0]), 7u);
    EXPECT_EQ(toggle(c[0]), 1u) << "bulk toggles come from the endpoint";
    EXPECT_EQ(toggle(c[1]), 0u);
    EXPECT_EQ(rd32(regs_ + 8), 4u) << "BulkListFilled";
}

// The third case needs 65 descriptors (0x1010 / 64 leaves 16 bytes over), but chain() stops at 64,
// so its expected list omits the final 16-byte piece.
TEST_F(HcdTransfers, PiecesAndCarriesAcrossPages) {
    struct Case {
        uint32_t start, length, packet;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0xFF8, 8, 8, {8}},
        {0xFFA, 20, 8, {8, 8, 4}},
        {0x000, 0x1010, 64, std::vector<uint8_t>(64, 64)},
        {0xFF0, 0x1010, 0x3FF, {0xFF, 0xFF, 0xFF, 0xFF, 0x14}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << k.start << " " << k.length);
        // The 64 descriptors from SetUp would not hold the longest case, hence a larger pool, and
        // a quota of 80 below.
        make_pool(80);
        const uint32_t e = endpoint(2, uint16_t(k.packet)), page = heap(0x3000, 0x1000);
        wr16(kBulkQuota, 80), wr16(kBulkAvailable, 80);
        const uint32_t q = request(e, k.length, page + k.start, 2);
        EXPECT_EQ(submit(q), 0x40000000u);
        std::vector<Td> c = chain(e);
        std::vector<uint8_t> bytes;
        uint32_t total = 0;
        for (const Td& t : c) {
            bytes.push_back(t.bytes);
            total += t.bytes;
        }
        // The count is stored in one byte, so 0x3FF reads back as 0xFF and only low bytes can be
        // compared: 4 * 0xFF + 0x14 = 0x410 against a length of 0x1010, both ending in 0x10.
        if (k.packet == 0x3FF) {
            EXPECT_EQ(total & 0xFF, k.length & 0xFF);
            EXPECT_EQ(c.size(), 5u);
        } else {
            EXPECT_EQ(bytes, k.bytes);
        }
    }
}

TEST_F(HcdTransfers, InterruptEndpointKeepsAtMostThreeInFlight) {
    const uint32_t e = endpoint(3, 8), buffer = heap(64);
    std::vector<uint32_t> qs;
    for (int i = 0; i < 4; i++) {
        qs.push_back(request(e, 8, buffer + 8 * i, 2));
        EXPECT_EQ(submit(qs.back()), 0x40000000u);
    }
    EXPECT_EQ(chain(e).size(), 3u);
    EXPECT_EQ(rd16(e + 36), 3);
    EXPECT_EQ(rd32(e + 40), qs[3]) << "the fourth waits in the endpoint queue";
    EXPECT_EQ(rd16(qs[3] + 34), 2);
    EXPECT_EQ(rd8(e + 38), 1);
    EXPECT_EQ(rd8(e + 39), 3);
    EXPECT_EQ(rd32(regs_ + 8), 0u) << "no command for interrupt endpoints";
    // One descriptor back: the fourth goes on.
    GuestCall(0x0016ED72).ecx(record_).edx(e).pops(0).result(Result::None).run();
    EXPECT_EQ(rd32(e + 40), 0u);
    EXPECT_EQ(rd32(e + 44), 0u);
    // The call gives one descriptor back and the fourth request takes it: 3 - 1 + 1.
    EXPECT_EQ(rd16(e + 36), 3);
    EXPECT_EQ(rd16(qs[3] + 34), 4);
}

// Limits are checked against the whole transfer before anything is queued. The control case needs
// 38 data descriptors plus three, 41 against a quota of 40.
TEST_F(HcdTransfers, RefusedSubmissions) {
    struct Case {
        const char* name;
        uint8_t type;
        uint16_t packet;
        uint32_t length;
        uint32_t status;
    } cases[] = {
        {"four packets on an interrupt endpoint", 3, 8, 32, 0x80000500},
        {"more than the control quota", 0, 8, 8 * 38, 0x80000500},
        {"more than the bulk quota", 2, 8, 8 * 21, 0x80000500},
        {"isochronous", 1, 8, 8, 0x80000600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t e = endpoint(c.type, c.packet), q = request(e, c.length, heap(512), 1);
        // Nonzero marker, so that a refusal which touched the waiting count would be noticed.
        wr8(e + 38, 2);
        wr16(e + 36, 0x55);
        EXPECT_EQ(submit(q), c.status);
        EXPECT_EQ(rd16(q + 34), 0);
        EXPECT_EQ(rd8(e + 38), 2) << "unchanged";
        EXPECT_EQ(rd32(e + 40), 0u);
        EXPECT_EQ(rd32(q + 20), c.length);
    }
    EXPECT_EQ(rd16(kControlAvailable), 40);
    EXPECT_EQ(rd16(kBulkAvailable), 20);
    // Refusal paths must also restore the interrupt level they raised.
    EXPECT_EQ(levels_->raise.calls.size(), levels_->lower.calls.size());
}

TEST_F(HcdTransfers, PumpWaitsForEnoughDescriptorsInOrder) {
    // One short of the four descriptors the 32-byte request needs, though enough for the small one
    // behind it.
    wr16(kBulkAvailable, 3);
    const uint32_t e = endpoint(2, 8), buffer = heap(64);
    const uint32_t big = request(e, 32, buffer, 1), small = request(e, 8, buffer, 1);
    EXPECT_EQ(submit(big), 0x40000000u);
    EXPECT_EQ(submit(small), 0x40000000u);
    EXPECT_EQ(rd32(record_ + 0x424), big) << "the head waits, and the one behind it too";
    EXPECT_EQ(rd32(record_ + 0x428), small);
    EXPECT_EQ(chain(e).size(), 0u);
    wr16(kBulkAvailable, 3);
    GuestCall(0x0016ED72).ecx(record_).edx(e).pops(0).result(Result::None).run();
    // The call returns one descriptor, making four, and the big request uses them all, so the
    // small one stays at the head of the queue.
    EXPECT_EQ(rd16(kBulkAvailable), 0);
    EXPECT_EQ(rd32(record_ + 0x424), small);
    EXPECT_EQ(chain(e).size(), 4u);
}

TEST_F(HcdTransfers, PausedEndpointStaysSkipped) {
    const uint32_t e = endpoint(2, 8);
    // A nonzero byte here marks the endpoint paused; submission may still queue work but must
    // leave the sKip bit set.
    wr8(e + 32, 1);
    submit(request(e, 8, heap(8), 1));
    EXPECT_EQ(rd32(e) & 0x4000, 0x4000u);
}

TEST_F(HcdTransfers, ZeroLengthBulkAndInterruptCarryOneEmptyDescriptor) {
    for (uint8_t type : {2, 3}) {
        SCOPED_TRACE(int(type));
        wr16(kBulkAvailable, 20);
        const uint32_t e = endpoint(type, 64), q = request(e, 0, 0, 2);
        EXPECT_EQ(submit(q), 0x40000000u);
        std::vector<Td> c = chain(e);
        ASSERT_EQ(c.size(), 1u);
        // A zero buffer pointer is how the controller recognises an empty packet.
        EXPECT_EQ(c[0].cbp, 0u);
        EXPECT_EQ(c[0].be, 0u);
        EXPECT_EQ(c[0].bytes, 0);
        EXPECT_EQ(c[0].last, 2);
        EXPECT_EQ(delay(c[0]), 5u);
        if (type == 2) { EXPECT_EQ(rd16(kBulkAvailable), 19) << "counted as one"; }
        else EXPECT_EQ(rd16(e + 36), 1);
        EXPECT_EQ(lock_->calls.size(), 0u);
    }
}

TEST_F(HcdTransfers, MappingPiecesEndAtPageOrBuffer) {
    struct Case {
        uint32_t va, left, piece;
    } cases[] = {{0x00301FF0, 100, 16}, {0x00302000, 100, 100}, {0x00302000, 0x3000, 0x1000}, {0x00302FFF, 1, 1}};
    // The guest routine maps one piece and advances both the address and the remaining length, so
    // repeated calls walk a buffer. From 0x00301FF0 only 16 bytes remain in the page, so 84 of the
    // 100 are left over.
    for (const Case& c : cases) {
        const uint32_t at = heap(12);
        wr32(at, c.va);
        wr32(at + 4, c.left);
        GuestCallResult r = GuestCall(0x0016FA00).ecx(at).edx(at + 4).args({at + 8}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, phys_of(c.va));
        EXPECT_EQ(rd32(at + 8), c.piece);
        EXPECT_EQ(rd32(at), c.va + c.piece);
        EXPECT_EQ(rd32(at + 4), c.left - c.piece);
    }
}

TEST_F(HcdTransfers, SecondTransferStartsAtTheOldTail) {
    const uint32_t e = endpoint(2, 8), buffer = heap(16);
    submit(request(e, 8, buffer, 1));
    const uint32_t old_tail = rd32(e + 4);
    const uint32_t head = rd32(e + 8);
    submit(request(e, 8, buffer, 1));
    EXPECT_EQ(rd32(e + 8), head) << "HeadP is the controller's once set";
    const uint32_t d = old_tail + kOffset;
    EXPECT_EQ(rd32(d + 4), phys_of(buffer)) << "the old tail became the new data descriptor";
    EXPECT_EQ(chain(e).size(), 2u);
}

TEST_F(HcdTransfers, AnEmptyPoolLeavesTheControllerOutOfIt) {
    // Two data descriptors plus a new tail need three records, one more than the pool holds. The
    // quota check passes all the same, so the submission is still accepted.
    make_pool(2);
    const uint32_t e = endpoint(3, 8), q = request(e, 16, heap(16), 2);
    EXPECT_EQ(submit(q), 0x40000000u);
    EXPECT_EQ(rd32(e + 4), 0u) << "TailP never moved";
}

}  // namespace
