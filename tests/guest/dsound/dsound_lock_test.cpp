// The library lock, the locked-entry shape, the IRQL guard and the
// floating-point bracket, on the kernel's real IRQL and critical sections.
#include <thread>

#include "dsound_fixture.h"
#include "guest/dsound/dsound_lock.h"
#include "kernel/critical_sections.h"
#include "runtime/vavodo.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace dsound;

// Checks when the guest code takes the lock, raises the IRQL or saves the floating-point state,
// and that each is undone exactly once. The kernel's own IRQL and critical section functions do
// the work; SlotFakes count the calls and, where the real effect matters, pass them on. The level
// outlives a single call, so the table-driven IRQL cases reset it before they raise it. Whether
// the lock is really held is asked from a second thread.
class DSoundLock : public DSoundTest {
protected:
    // Raising can only go up, so the caller resets to 0 first. The previous level is dropped,
    // because reset_irql restores the state afterwards.
    void at_irql(uint8_t level) {
        if (level) xbox_KfRaiseIrql(level);
    }
    // Whether another thread could take the library lock now.
    static bool lock_free_for_others() {
        int entered = 0;
        // The probe needs its own thread: a critical section lets its owner enter again, so the
        // calling thread would succeed even while holding it. The try does not block, a successful
        // entry is undone at once, and the join makes the result readable.
        std::thread other([&] {
            entered = xbox_RtlTryEnterCriticalSection(g_xbox_mem_offset + kLibraryLock);
            if (entered) xbox_RtlLeaveCriticalSection(g_xbox_mem_offset + kLibraryLock);
        });
        other.join();
        return entered == 1;
    }
    // A guard record takes two words: the saved level in the first byte, and at + 4 whether this
    // guard raised. A nested record can therefore start 8 bytes further on.
    static uint32_t guard_record() { return 0x0119F000; }
};

TEST_F(DSoundLock, EnterTakesTheSectionOnlyAtPassiveLevel) {
    const struct {
        uint8_t irql;
        uint32_t eax;
        // Level 1 is refused as well as level 2, so an eax of 0 tells the caller that there is
        // nothing to leave.
        size_t enters;
    } cases[] = {{0, 1, 1}, {1, 0, 0}, {2, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.irql));
        reset_irql();
        SlotFake enter(kSlotEnterCs, 4);
        at_irql(c.irql);
        const GuestCallResult r = GuestCall(0x00128C07).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.eax);
        ASSERT_EQ(enter.calls.size(), c.enters);
        if (c.enters) {
            EXPECT_EQ(enter.calls[0].arg(0), kLibraryLock);
        }
    }
}

TEST_F(DSoundLock, LockedEntriesNestAndFailAfterShutdown) {
    // After shutdown the outer entry takes the lock, sees the flag and leaves again without
    // running its body. The inner entry is then not reached, which gives one enter, one leave and
    // no bodies. At dispatch level both bodies run with no enters at all.
    const struct {
        const char* name;
        uint8_t irql;
        uint32_t shutdown;
        size_t enters;  // and leaves, over both levels
        uint32_t status;
        int bodies;
    } cases[] = {
        {"passive", 0, 0, 2, 0x1234, 2},
        {"dispatch level runs without the lock", 2, 0, 0, 0x1234, 2},
        {"shut down: the outer level only", 0, 1, 1, kStatusFail, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset_irql();
        at_irql(c.irql);
        wr32(kShutdownFlag, c.shutdown);
        // The kernel's sections behind recording fakes of the two slots.
        SlotFake enter(kSlotEnterCs, 4), leave(kSlotLeaveCs, 4);
        // The fakes must forward to the kernel. If they merely recorded, the section would stay
        // free and the probe from the other thread would prove nothing.
        enter.body([](const FakeCall& f) { xbox_RtlEnterCriticalSection(g_xbox_mem_offset + f.arg(0)); });
        leave.body([](const FakeCall& f) { xbox_RtlLeaveCriticalSection(g_xbox_mem_offset + f.arg(0)); });
        int bodies = 0;
        bool held_inside = false;
        locked_entry(0x00128C08, 0x00128C09, [&] {
            bodies++;
            locked_entry(0x00128C0A, 0x00128C0B, [&] {
                bodies++;
                held_inside = !lock_free_for_others();
                return 0x1234u;
            });
            // Hands the inner entry's status on as the outer body's result, so 0x1234 has to pass
            // through both levels.
            return g_eax;
        });
        EXPECT_EQ(g_eax, c.status);
        EXPECT_EQ(bodies, c.bodies);
        EXPECT_EQ(enter.calls.size(), c.enters);
        EXPECT_EQ(leave.calls.size(), c.enters);
        for (const FakeCall& call : leave.calls) EXPECT_EQ(call.arg(0), kLibraryLock);
        // At dispatch level no lock is taken, so there is nothing to be held.
        if (c.bodies && c.irql == 0) {
            EXPECT_TRUE(held_inside);
        }
        if (c.irql == 0) {
            EXPECT_TRUE(lock_free_for_others());
        }
        reset_irql();
    }
}

TEST_F(DSoundLock, GuardRaisesOnlyBelowDispatchAndLowersOnlyWhatItRaised) {
    const struct {
        uint8_t irql;
        uint32_t raised;
    } cases[] = {{0, 1}, {1, 1}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.irql));
        reset_irql();
        at_irql(c.irql);
        const uint32_t record = guard_record();
        // Both words start as junk. The raised word must come out as exactly 0 or 1, so a guard
        // that forgets to write it fails.
        wr32(record, 0xEEEEEE77);
        wr32(record + 4, 0x5A5A5A5A);
        GuestCall(0x0012C3AD).ecx(record).run();
        EXPECT_EQ(rd32(record + 4), c.raised);
        if (c.raised) {
            EXPECT_EQ(rd8(record), c.irql);
        }
        EXPECT_EQ(irql(), 2);
        // The level is kept in two places, the thread's byte in guest memory and this host
        // variable, and the two must agree.
        EXPECT_EQ(g_current_irql, 2);
        GuestCall(0x0012C3E0).ecx(record).run();
        EXPECT_EQ(rd32(record + 4), 0u);
        EXPECT_EQ(irql(), c.irql);
        reset_irql();
    }
}

TEST_F(DSoundLock, NestedGuardsChangeTheLevelOnce) {
    SlotFake raise(kSlotRaiseIrql, 0), lower(kSlotLowerIrql, 0);
    // The level travels in ecx, so the fake pops nothing. The old level has to be put in g_eax,
    // where the guard picks it up; it is the 0 later passed to lower.
    raise.body([](const FakeCall& c) { g_eax = xbox_KfRaiseIrql(static_cast<uint8_t>(c.ecx)); });
    lower.body([](const FakeCall& c) { xbox_KfLowerIrql(static_cast<uint8_t>(c.ecx)); });
    const uint32_t outer = guard_record(), inner = guard_record() + 8;
    GuestCall(0x0012C3AD).ecx(outer).run();
    // The inner guard finds level 2 already set and records that it did not raise. Leaving it must
    // keep the level, or the outer guard's code would go on below dispatch level.
    GuestCall(0x0012C3AD).ecx(inner).run();
    EXPECT_EQ(irql(), 2);
    GuestCall(0x0012C3E0).ecx(inner).run();
    EXPECT_EQ(irql(), 2);
    GuestCall(0x0012C3E0).ecx(outer).run();
    EXPECT_EQ(irql(), 0);
    ASSERT_EQ(raise.calls.size(), 1u);
    EXPECT_EQ(raise.calls[0].ecx & 0xFF, 2u);
    ASSERT_EQ(lower.calls.size(), 1u);
    EXPECT_EQ(lower.calls[0].ecx & 0xFF, 0u);
}

TEST_F(DSoundLock, FloatingPointBracketSavesOnlyInsideADpcAndOnlyOnce) {
    for (uint32_t dpc_active : {0u, 1u}) {
        SCOPED_TRACE(dpc_active);
        SlotFake save(kSlotFpSave, 4), restore(kSlotFpRestore, 4);
        // With the DPC word set, the depth runs 1, 2, 1, 0: the save comes on the step from 0 to 1
        // and the restore on the step back to 0. With it clear, the depth stays 0 and neither is
        // called.
        wr32(g_fs_base + 0x58, dpc_active);
        wr32(kFpSaveDepth, 0);
        GuestCall(0x00128B90).run();
        GuestCall(0x00128B90).run();
        EXPECT_EQ(rd32(kFpSaveDepth), dpc_active ? 2u : 0u);
        // dpc_active doubles as the expected number of calls, 0 or 1.
        EXPECT_EQ(save.calls.size(), dpc_active);
        GuestCall(0x00128BB5).run();
        EXPECT_EQ(restore.calls.size(), 0u);
        GuestCall(0x00128BB5).run();
        EXPECT_EQ(rd32(kFpSaveDepth), 0u);
        ASSERT_EQ(restore.calls.size(), dpc_active);
        if (dpc_active) {
            EXPECT_EQ(save.calls[0].arg(0), kFpSaveArea);
            EXPECT_EQ(restore.calls[0].arg(0), kFpSaveArea);
        }
    }
}

}  // namespace
