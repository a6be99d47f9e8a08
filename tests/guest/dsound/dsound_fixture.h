// The sound library's test fixture: the guest machine of GuestCodeTest with
// the game image laid out over it and its kernel import table, the sound
// library's slots included, bound to the real kernel; the calling thread back
// at IRQL 0, and the library's static initialisers run before anything else.
// A test fakes one kernel service with a SlotFake on its slot.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "guest/dsound/apu_access.h"
#include "guest/dsound/dsound_globals.h"
#include "kernel/irql.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/import_slots.h"
#include "support/page_zero.h"

namespace vavodo_test {

// The system library's import table with the sound library's kernel
// services added at their slots (the two libraries share the section and
// contiguous-memory slots).
inline ImportSlotTable sound_library_slots() {
    using namespace dsound;
    const struct {
        uint32_t slot;
        const char* name;
    } slots[] = {
        {kSlotEnterCs, "RtlEnterCriticalSection"},
        {kSlotLeaveCs, "RtlLeaveCriticalSection"},
        {kSlotRaiseIrql, "KfRaiseIrql"},
        {kSlotLowerIrql, "KfLowerIrql"},
        {kSlotFpSave, "KeSaveFloatingPointState"},
        {kSlotFpRestore, "KeRestoreFloatingPointState"},
        {kSlotPoolAlloc, "ExAllocatePoolWithTag"},
        {kSlotPoolSize, "ExQueryPoolBlockSize"},
        {kSlotPoolFree, "ExFreePool"},
        {kSlotContigAlloc, "MmAllocateContiguousMemoryEx"},
        {kSlotContigSize, "MmQueryAllocationSize"},
        {kSlotContigFree, "MmFreeContiguousMemory"},
        {kSlotStall, "KeStallExecutionProcessor"},
        {kSlotPhysicalAddress, "MmGetPhysicalAddress"},
        {kSlotLockPages, "MmLockUnlockBufferPages"},
        {kSlotInterruptVector, "HalGetInterruptVector"},
        {kSlotShutdownNotification, "HalRegisterShutdownNotification"},
        {kSlotConnectInterrupt, "KeConnectInterrupt"},
        {kSlotInitInterrupt, "KeInitializeInterrupt"},
        {kSlotInsertDpc, "KeInsertQueueDpc"},
        {kSlotDisconnectInterrupt, "KeDisconnectInterrupt"},
        {kSlotRemoveDpc, "KeRemoveQueueDpc"},
        {kSlotSynchronize, "KeSynchronizeExecution"},
        {0x001700DC, "KeCancelTimer"},
    };
    ImportSlotTable table = ImportSlotTable::system_library();
    for (const auto& s : slots) table.add(s.slot, s.name);
    return table;
}

// Register writes in order, as {address, value} pairs.
using Writes = std::vector<std::pair<uint32_t, uint32_t>>;

// Stands in for the audio processor's register window while it lives:
// records every access in order; reads answer from `values` (0 otherwise).
class ApuRecorder : public dsound::ApuWindow {
public:
    struct Access {
        bool write;
        uint32_t address, value;
        uint8_t irql;  // the calling thread's, at the access
    };
    ApuRecorder() : before_(dsound::apu_window_for_tests(this)) {}
    ~ApuRecorder() override { dsound::apu_window_for_tests(before_); }
    ApuRecorder(const ApuRecorder&) = delete;
    ApuRecorder& operator=(const ApuRecorder&) = delete;

    uint32_t read(uint32_t address) override {
        const auto v = values.find(address);
        uint32_t value = v == values.end() ? 0 : v->second;
        if (address == 0xFE820010 && rising_free_space) value = 4 * free_space_reads++;
        log.push_back({false, address, value, irql_now()});
        return value;
    }
    void write(uint32_t address, uint32_t value) override { log.push_back({true, address, value, irql_now()}); }
    bool present() override { return processor; }

    // The free space the last wait read (with rising_free_space: the bound
    // it waited for, rounded up to whole methods).
    uint32_t last_free_space() const {
        for (auto a = log.rbegin(); a != log.rend(); ++a)
            if (!a->write && a->address == 0xFE820010) return a->value;
        return 0xFFFFFFFF;
    }

    // The writes alone.
    Writes writes() const {
        Writes out;
        for (const Access& a : log)
            if (a.write) out.emplace_back(a.address, a.value);
        return out;
    }

    std::map<uint32_t, uint32_t> values;
    std::vector<Access> log;
    bool processor = true;
    // Reads of the free space give 0, 4, 8, ...: a wait ends on its bound.
    bool rising_free_space = false;
    uint32_t free_space_reads = 0;

private:
    static uint8_t irql_now() { return rd8(g_fs_base + 0x24); }
    dsound::ApuWindow* before_;
};

class DSoundTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        imports_ = std::make_unique<BoundImports>(sound_library_slots());
        // The laid-out window stands in for the fixture's: its page 0 traps
        // as well, so a lost null check faults.
        trap_page_zero(true);
        reset_irql();
        for (uint32_t initialiser : {0x0012BD47u, 0x0012BD52u, 0x00130E00u, 0x00130E0Bu})
            GuestCall(initialiser).run();
    }
    void TearDown() override {
        reset_irql();
        imports_.reset();
        GuestCodeTest::TearDown();
    }

    // The calling thread back at IRQL 0 without holds; the reset leaves the
    // TIB's byte as it was.
    static void reset_irql() {
        irql_reset_for_tests();
        wr8(g_fs_base + 0x24, 0);
    }

    static uint8_t irql() { return rd8(g_fs_base + 0x24); }

    std::unique_ptr<BoundImports> imports_;
};

}  // namespace vavodo_test
