// The USB library's fixture: the image laid out with its kernel import table
// bound to the real kernel (the system library's slots and the USB library's
// behind them), recording fakes in place of the services a test scripts, and
// the guest addresses the tests plant and read.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "runtime/controller_overrides.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_code_test.h"
#include "support/import_slots.h"

namespace usb_test {

using vavodo_test::FakeCall;
using vavodo_test::FakeFn;
using vavodo_test::SlotFake;

// Kernel import slots.
const uint32_t kExAllocatePool = 0x001700BC, kExFreePool = 0x001700E4;
const uint32_t kMmAllocateContiguousMemory = 0x0016FFCC, kMmLockUnlockBufferPages = 0x00170124;
const uint32_t kMmGetPhysicalAddress = 0x00170120;
const uint32_t kKeInitializeDpc = 0x001700CC, kKeInitializeTimerEx = 0x001700C8;

// Descriptor pool globals.
const uint32_t kPoolOffset = 0x8D90C0, kPoolBase = 0x8D90C4, kFreeEndpoints = 0x8D90C8;
const uint32_t kFreeDescriptors = 0x8D90CC, kFirstDescriptor = 0x8D90D0, kLastDescriptor = 0x8D90D4;
const uint32_t kControlQuota = 0x8D90E0, kControlAvailable = 0x8D90E2;
const uint32_t kBulkQuota = 0x8D90E4, kBulkAvailable = 0x8D90E6;
const uint32_t kFreeIsoBlocks = 0x8D90E8, kIsoRingLength = 0x8D90EC;

const uint32_t kClassDrivers = 0x168614, kLargeConfiguration = 0x168628;
const uint32_t kControllerCount = 0x8D6A60, kEnumerator = 0x8D6A68;

// More kernel import slots.
const uint32_t kHalGetInterruptVector = 0x00170108, kKeRaiseIrqlToDpcLevel = 0x00170088;
const uint32_t kKfLowerIrql = 0x00170084, kKeStallExecutionProcessor = 0x0017011C;
const uint32_t kKeDelayExecutionThread = 0x0017000C, kKeInitializeInterrupt = 0x00170118;
const uint32_t kKeConnectInterrupt = 0x00170114, kHalRegisterShutdownNotification = 0x00170110;
const uint32_t kHardwareInfoSlot = 0x001700E0;
const uint32_t kKeInsertQueueDpc = 0x00170128, kKeSetTimer = 0x001700D8, kKeCancelTimer = 0x001700DC;
const uint32_t kKeQuerySystemTime = 0x0016FFC4;
const uint32_t kIoCreateDevice = 0x001700B8, kIoInvalidDeviceRequest = 0x001700D0;
const uint32_t kExEventObjectType = 0x0016FFEC;  // data: between the system library's slots
const uint32_t kKfRaiseIrql = 0x0017010C, kKeSetEvent = 0x001700C0, kKeWaitForSingleObject = 0x001700C4;

// The system library's slots with the USB library's own behind them.
inline vavodo_test::ImportSlotTable usb_import_slots() {
    vavodo_test::ImportSlotTable slots = vavodo_test::ImportSlotTable::system_library();
    slots.add(kExAllocatePool, "ExAllocatePool")
        .add(kExFreePool, "ExFreePool")
        .add(kMmLockUnlockBufferPages, "MmLockUnlockBufferPages")
        .add(kMmGetPhysicalAddress, "MmGetPhysicalAddress")
        .add(kHalGetInterruptVector, "HalGetInterruptVector")
        .add(kKeRaiseIrqlToDpcLevel, "KeRaiseIrqlToDpcLevel")
        .add(kKfLowerIrql, "KfLowerIrql")
        .add(kKeStallExecutionProcessor, "KeStallExecutionProcessor")
        .add(kKeInitializeInterrupt, "KeInitializeInterrupt")
        .add(kKeConnectInterrupt, "KeConnectInterrupt")
        .add(kHalRegisterShutdownNotification, "HalRegisterShutdownNotification")
        .add(kKeInsertQueueDpc, "KeInsertQueueDpc")
        .add(kKeCancelTimer, "KeCancelTimer")
        .add(kKfRaiseIrql, "KfRaiseIrql")
        .add(kKeSetEvent, "KeSetEvent")
        .add(kKeWaitForSingleObject, "KeWaitForSingleObject")
        .add(kIoCreateDevice, "IoCreateDevice")
        .add(kIoInvalidDeviceRequest, "IoInvalidDeviceRequest")
        .add(kExEventObjectType, "ExEventObjectType");
    // KeQuerySystemTime is the system library's own slot.
    return slots;
}

// The controller's register page at 0xFED00000 as plain memory (no
// emulation behind it), committed for one test.
class RegisterPage {
public:
    static const uint32_t kBase = 0xFED00000;
    RegisterPage() {
        if (!plat_commit_fixed(vavodo_host(kBase), 4096)) ADD_FAILURE() << "register page: could not commit";
        vavodo_fill(kBase, 0, 4096);
    }
    ~RegisterPage() { plat_unmap_fixed(vavodo_host(kBase), 4096); }
    RegisterPage(const RegisterPage&) = delete;
    RegisterPage& operator=(const RegisterPage&) = delete;
    uint32_t reg(uint32_t offset) const { return rd32(kBase + offset); }
};

// The runtime answers the library's entry points from the input layer unless
// the mode says the console's USB stack: the library's tests run its own
// bodies (the mode set as if MK_USB_HLE=0 had been read, the setting itself
// left alone for the emulated controller's pad place).
inline void use_the_library(bool on) {
    controller_overrides_reset_for_tests();
    if (on) mk_usb_hle.on = 0;
}

class UsbTest : public vavodo_test::GuestCodeTest {
protected:
    // A test may run SetUp again to start a case afresh: one layout at a time.
    void SetUp() override {
        imports_.reset();
        GuestCodeTest::SetUp();
        use_the_library(true);
        imports_ = std::make_unique<vavodo_test::BoundImports>(usb_import_slots());
    }
    void TearDown() override {
        imports_.reset();
        use_the_library(false);
        GuestCodeTest::TearDown();
    }

    // A 4096-aligned contiguous block whose physical address lies `offset`
    // below it, handed out by the allocation fake; the lock recorded.
    struct ContiguousMemory {
        SlotFake allocate{kMmAllocateContiguousMemory, 4};
        SlotFake lock{kMmLockUnlockBufferPages, 12};
        SlotFake physical{kMmGetPhysicalAddress, 4};
        uint32_t block = 0;
    };
    std::unique_ptr<ContiguousMemory> contiguous(uint32_t bytes, uint32_t offset = 0x01000000) {
        auto m = std::make_unique<ContiguousMemory>();
        m->block = heap(bytes, 4096);
        vavodo_fill(m->block, 0xCD, bytes);  // the pool must clear it
        m->allocate.returns_eax(m->block);
        m->physical.body([offset](const FakeCall& c) { g_eax = c.arg(0) - offset; });
        m->physical.args(1);
        m->allocate.args(1);
        m->lock.args(3);
        return m;
    }

    // Pool allocations from the test heap in call order; a size in `fail`
    // position (by call index) answers 0.
    struct PoolFakes {
        SlotFake allocate{kExAllocatePool, 4};
        SlotFake release{kExFreePool, 4};
        std::vector<uint32_t> handed;
    };
    std::unique_ptr<PoolFakes> pool(std::vector<bool> fail = {}) {
        auto p = std::make_unique<PoolFakes>();
        PoolFakes* raw = p.get();
        p->allocate.args(1).body([this, raw, fail](const FakeCall& c) {
            const size_t index = raw->allocate.calls.size() - 1;
            g_eax = index < fail.size() && fail[index] ? 0 : heap(c.arg(0) ? c.arg(0) : 16);
            raw->handed.push_back(g_eax);
        });
        p->release.args(1);
        return p;
    }

    // The raise and lower of the IRQL, recorded in one order list.
    struct IrqlFakes {
        SlotFake raise{kKeRaiseIrqlToDpcLevel, 0};
        SlotFake lower{kKfLowerIrql, 0};
    };
    std::unique_ptr<IrqlFakes> irql(std::vector<std::string>* order = nullptr) {
        auto f = std::make_unique<IrqlFakes>();
        f->raise.returns_eax(0x7A);  // the previous level, handed back to the lower
        if (order) {
            f->raise.body([order](const FakeCall&) { order->push_back("raise"); });
            f->lower.body([order](const FakeCall& c) { order->push_back("lower " + std::to_string(c.ecx & 0xFF)); });
        }
        return f;
    }

private:
    std::unique_ptr<vavodo_test::BoundImports> imports_;
};

}  // namespace usb_test
