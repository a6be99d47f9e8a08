// The sound library's test fixture: the guest machine of GuestCodeTest with
// the kernel services of the library's import slots bound to the kernel's
// bridges (as the start-up binding does), the calling thread back at IRQL 0,
// and the library's static initialisers run before anything else.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "guest/dsound/dsound_globals.h"
#include "kernel/bridge_table.h"
#include "kernel/irql.h"
#include "kernel/kernel_binding.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

namespace vavodo_test {

// Points import slot words at the synthetic addresses of their kernel
// exports and binds those to the bridges, as the image binding does.
class ImportSlots {
public:
    static const uint32_t kFirstSlot = 0x0016FFA0;

    static void bind(uint32_t slot_address, const char* export_name) {
        const uint32_t index = (slot_address - kFirstSlot) / 4;
        for (const kernel_export& e : g_kernel_exports) {
            if (!e.name || std::strcmp(e.name, export_name) != 0) continue;
            g_slot_ordinals[index] = e.ordinal;
            g_slot_bridges[index] = bridge_for_ordinal(e.ordinal);
            g_slot_arg_bytes[index] = e.arg_bytes < 0 ? 0 : static_cast<uint32_t>(e.arg_bytes);
            g_slot_arg_unknown[index] = e.arg_bytes < 0;
            wr32(slot_address, KERNEL_THUNK_VA + 4 * index);
            return;
        }
        ADD_FAILURE() << "no kernel export " << export_name;
    }

    // The slots of the sound library's kernel services.
    static void bind_sound_library() {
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
        };
        for (const auto& s : slots) bind(s.slot, s.name);
    }
};

class DSoundTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        reset_irql();
        ImportSlots::bind_sound_library();
        for (uint32_t initialiser : {0x0012BD47u, 0x0012BD52u, 0x00130E00u, 0x00130E0Bu})
            GuestCall(initialiser).run();
    }
    void TearDown() override {
        reset_irql();
        GuestCodeTest::TearDown();
    }

    // A fake kernel service reached through its import slot.
    static void fake_slot(uint32_t slot_address, FakeFn& fake) { FakeVtable(0).slot(slot_address, fake); }

    // The calling thread back at IRQL 0 without holds; the reset leaves the
    // TIB's byte as it was.
    static void reset_irql() {
        irql_reset_for_tests();
        wr8(g_fs_base + 0x24, 0);
    }

    static uint8_t irql() { return rd8(g_fs_base + 0x24); }
};

}  // namespace vavodo_test
