// The stream entry layer over the real lock routine and kernel section
// slots: every locking entry's handle conversion, arguments, result and
// lock pairing in one table; the unlocked device entry, the bank release in
// place, the framed entry and the three jumps.
#include <gtest/gtest.h>

#include <vector>

#include "runtime_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Calls each entry by its guest address through GuestCall, with the routine behind it replaced by
// a FakeFn that records the registers and arguments it receives. A handle is an object's address
// plus 8, and the tests check that the subtraction happens before the implementation sees it.
// Locking is observed through the SlotFakes for 0x0016FFA4 (enter) and 0x0016FFA0 (leave), so each
// test can tell whether the entry itself took the section. The fakes are locals of a test or of a
// loop pass, which is why the expected call counts start from zero each time.
class RuntimeEntries : public RuntimeTest {};

const uint32_t kObject = 0x00350000, kHandle = kObject + 8;

TEST_F(RuntimeEntries, LockingEntriesConvertTheHandleAndPairTheLock) {
    // The words field is the number of 32-bit stack arguments, which the entry itself pops: 3
    // words give pops(12). With handle false the first argument must arrive unchanged, even though
    // the same value is passed as for the other rows.
    struct Row {
        uint32_t entry, implementation, words;
        bool handle;
    } rows[] = {
        {0x0013495E, 0x0013563E, 3, true}, {0x0013499D, 0x00135675, 4, true}, {0x001349E0, 0x001356EB, 3, true},
        {0x00134A1F, 0x0013575F, 2, true}, {0x00134A5A, 0x00135821, 3, true}, {0x00134AB9, 0x001358BD, 3, true},
        {0x00134AF8, 0x0013594C, 2, true}, {0x00134B33, 0x001359AE, 3, true}, {0x00134B72, 0x00135A46, 2, true},
        {0x00134BD8, 0x00136440, 3, false}, {0x00134C45, 0x00136137, 4, false}, {0x00134C0B, 0x00136540, 5, false},
    };
    for (const Row& row : rows) {
        // Zero is tried as well because a null handle has to stay null: a plain subtraction of 8
        // would turn it into 0xFFFFFFF8.
        for (const uint32_t first : {kHandle, 0u}) {
            SCOPED_TRACE(testing::Message() << std::hex << row.entry << " first " << first);
            SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
            FakeFn implementation(row.implementation, 4 * row.words);
            uint32_t esi_inside = 0;
            // The order of the calls can be judged only from within the body, since both slots
            // have been called by the time the entry returns. The result set here has to survive
            // the leave that follows it.
            implementation.returns_eax(0x8000ABCDu).body([&](const FakeCall& c) {
                esi_inside = c.esi;
                EXPECT_EQ(enter.calls.size(), 1u) << "called inside the lock";
                EXPECT_TRUE(leave.calls.empty());
            });
            std::vector<uint32_t> args = {first};
            // Gives every argument its own value, 0x11110001 for k = 1 and 0x22220002 for k = 2,
            // so a swapped, dropped or shifted word shows up in the comparison.
            for (uint32_t k = 1; k < row.words; k++) args.push_back(0x11110000u * k + k);
            const uint32_t eax =
                GuestCall(row.entry).args(args).pops(4 * row.words).result(Result::Eax).run().eax;
            EXPECT_EQ(eax, 0x8000ABCDu);
            ASSERT_EQ(implementation.calls.size(), 1u);
            std::vector<uint32_t> want = args;
            if (row.handle) {
                want[0] = first == 0 ? 0 : kObject;
                // The converting entries hand over the object twice, in ecx and as the first stack
                // word, and both must carry the converted value.
                EXPECT_EQ(implementation.calls[0].ecx, want[0]);
            }
            EXPECT_EQ(implementation.calls[0].args, want);
            EXPECT_EQ(esi_inside, 1u) << "the entered flag";
            ASSERT_EQ(leave.calls.size(), 1u);
            EXPECT_EQ(leave.calls[0].arg(0), 0x00139F58u);
        }
    }
}

// A lock not entered (the raised-IRQL time-out) runs the implementation and
// does not leave.
TEST_F(RuntimeEntries, AnEntryWithoutTheLockSkipsTheLeave) {
    FakeFn lock(0x00134940, 0), implementation(0x00135A46, 8);
    SlotFake leave(0x0016FFA0, 4);
    // The low byte is zero while the upper 24 bits are set, so the lock's answer counts as a
    // failure only if the entry looks at al alone. The esi check below then wants the whole
    // register zero, not just its low byte.
    lock.returns_eax(0xFFFFFF00u);
    implementation.returns_eax(7);
    EXPECT_EQ(GuestCall(0x00134B72).args({kHandle, 3}).pops(8).result(Result::Eax).run().eax, 7u);
    ASSERT_EQ(implementation.calls.size(), 1u);
    EXPECT_EQ(implementation.calls[0].esi, 0u);
    EXPECT_TRUE(leave.calls.empty());
}

TEST_F(RuntimeEntries, DeviceEntryLeavesTheLockToItsImplementation) {
    SlotFake enter(0x0016FFA4, 4);
    FakeFn implementation(0x00135886, 12);
    // A failure code has to pass through the entry untouched, just as a success would.
    implementation.returns_eax(0x80004005u);
    EXPECT_EQ(GuestCall(0x00134A99).args({kHandle, 5, 6}).pops(12).result(Result::Eax).run().eax, 0x80004005u);
    ASSERT_EQ(implementation.calls.size(), 1u);
    EXPECT_EQ(implementation.calls[0].args, (std::vector<uint32_t>{kObject, 5, 6}));
    EXPECT_EQ(implementation.calls[0].ecx, kObject);
    // The implementation is faked and takes no lock, so any enter recorded here would have come
    // from the entry itself.
    EXPECT_TRUE(enter.calls.empty());
}

TEST_F(RuntimeEntries, BankReleaseDeletesWithTheLastReference) {
    SlotFake enter(0x0016FFA4, 4), leave(0x0016FFA0, 4);
    FakeFn destroy(0x00136353, 4);
    const uint32_t bank = 0x00351000;
    // The reference count is the bank's first word. The two releases take it from 2 to 1 and from
    // 1 to 0, each answering the new count, and the second also runs the destroy routine.
    wr32(bank, 2);
    EXPECT_EQ(GuestCall(0x00134BAD).args({bank}).pops(4).result(Result::Eax).run().eax, 1u);
    EXPECT_TRUE(destroy.calls.empty());
    EXPECT_EQ(GuestCall(0x00134BAD).args({bank}).pops(4).result(Result::Eax).run().eax, 0u);
    ASSERT_EQ(destroy.calls.size(), 1u);
    EXPECT_EQ(destroy.calls[0].ecx, bank);
    EXPECT_EQ(destroy.calls[0].args, std::vector<uint32_t>{1});
    EXPECT_EQ(enter.calls.size(), 2u);
    EXPECT_EQ(leave.calls.size(), 2u);
    // The sequence numbers order calls across different fakes: the destroy comes before the second
    // leave, so the bank is torn down while the section is still held.
    EXPECT_LT(destroy.calls[0].seq, leave.calls[1].seq);
}

// The jumps hand the caller's frame to their targets, which return to it.
TEST_F(RuntimeEntries, JumpEntriesReachTheirTargetsWithTheCallersFrame) {
    struct Row {
        uint32_t entry, target, pops;
        Result result;
    } rows[] = {{0x00134C7C, 0x001370E2, 4, Result::Eax},
                {0x00134C81, 0x00136F84, 8, Result::None},
                {0x00134C86, 0x00136FCA, 8, Result::None}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.entry);
        FakeFn target(row.target, row.pops);
        target.returns_eax(3);
        std::vector<uint32_t> args = {0x00352000, 0x44};
        // Cuts the list to what the target pops: 4 bytes keep the first word, 8 bytes keep both.
        args.resize(row.pops / 4);
        GuestCall(row.entry).args(args).ra(0x000EB7B1).pops(row.pops).result(row.result).run();
        ASSERT_EQ(target.calls.size(), 1u);
        // A call instead of a jump would push a return address of its own, and the target would
        // then see that one in place of the caller's.
        EXPECT_EQ(target.calls[0].ra, 0x000EB7B1u);
        EXPECT_EQ(target.calls[0].args, args);
    }
}

}  // namespace
