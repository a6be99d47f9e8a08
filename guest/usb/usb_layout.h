// Guest addresses the USB stack shares between its files: the kernel import
// slots it calls through, the descriptor pool globals, the class-driver
// table and the records' fixed offsets.
#pragma once
#include <cstdint>

namespace usb {

// Kernel import slots (each holds the service's call address at run time).
inline constexpr uint32_t kSlotExAllocatePool = 0x001700BC;
inline constexpr uint32_t kSlotExFreePool = 0x001700E4;
inline constexpr uint32_t kSlotMmAllocateContiguousMemory = 0x0016FFCC;
inline constexpr uint32_t kSlotMmLockUnlockBufferPages = 0x00170124;
inline constexpr uint32_t kSlotMmGetPhysicalAddress = 0x00170120;
inline constexpr uint32_t kSlotKeInitializeDpc = 0x001700CC;
inline constexpr uint32_t kSlotKeInitializeTimerEx = 0x001700C8;

// Descriptor pool globals.
inline constexpr uint32_t kPoolVirtualMinusPhysical = 0x008D90C0;
inline constexpr uint32_t kPoolBase = 0x008D90C4;
inline constexpr uint32_t kFreeEndpoints = 0x008D90C8;
inline constexpr uint32_t kFreeDescriptors = 0x008D90CC;
inline constexpr uint32_t kFirstDescriptor = 0x008D90D0;
inline constexpr uint32_t kLastDescriptor = 0x008D90D4;
inline constexpr uint32_t kPoolWordD8 = 0x008D90D8;
inline constexpr uint32_t kPoolWordDC = 0x008D90DC;
// The four quota and available values from here to kBulkAvailable lie two bytes apart, so each is
// a 16-bit access; a 32-bit write here would also overwrite kControlAvailable at 0x008D90E2.
inline constexpr uint32_t kControlQuota = 0x008D90E0;
inline constexpr uint32_t kControlAvailable = 0x008D90E2;
inline constexpr uint32_t kBulkQuota = 0x008D90E4;
inline constexpr uint32_t kBulkAvailable = 0x008D90E6;
inline constexpr uint32_t kFreeIsochronousBlocks = 0x008D90E8;
inline constexpr uint32_t kIsochronousRingLength = 0x008D90EC;

// Start-up data.
inline constexpr uint32_t kClassDriverTable = 0x00168614;  // four pointers
// One past the last entry: 0x00168624 - 0x00168614 is 16 bytes, four 4-byte pointers, so a walk
// stops on reaching this address without reading it.
inline constexpr uint32_t kClassDriverTableEnd = 0x00168624;
inline constexpr uint32_t kLargeConfigurationFlag = 0x00168628;
inline constexpr uint32_t kHostControllerCount = 0x008D6A60;
inline constexpr uint32_t kEnumerator = 0x008D6A68;
inline constexpr uint32_t kEnumeratorDpcRoutine = 0x0016CA86;
inline constexpr uint32_t kNodePoolBase = kEnumerator + 0xE0;  // 32-byte device nodes
// Compare an index with this before scaling it: 0x80 * 32 added to kNodePoolBase gives 0x008D7B48,
// an ordinary-looking address that nothing would reject.
inline constexpr uint8_t kNoNode = 0x80;                       // a node index naming none
// A 32-bit mask has bits 0 to 31, and shifting a 32-bit value by 32 is undefined in C++, so test
// for this value before building a mask from it.
inline constexpr uint32_t kPortBitNone = 32;                   // no bit of the device masks
// kNodePoolBase works out to 0x008D6B48, so this word lies 4 bytes into the first 32-byte span
// from that base; a write over that whole span changes the count too.
inline constexpr uint32_t kBusyHubCount = 0x008D6B4C;

// TransferDescriptorRecord fields.
inline constexpr uint32_t kTdNextTd = 8;
// An OHCI general transfer descriptor fills the first 16 bytes, so the fields from here on are the
// driver's own and the controller does not interpret them.
inline constexpr uint32_t kTdPhysical = 16;
inline constexpr uint32_t kTdLink = 20;
// The last byte of the 32-byte record: a wider access here would run into the next descriptor.
inline constexpr uint32_t kTdOwnerTag = 31;
// OHCI needs descriptors on 16-byte boundaries, as the low four address bits are not part of the
// pointer. Both this size and kEndpointRecordSize are multiples of 16, so arrays of either stay
// aligned if their first record is.
inline constexpr uint32_t kTdSize = 32;
inline constexpr uint32_t kEndpointRecordSize = 48;

}  // namespace usb

namespace usb {

inline constexpr uint32_t kSlotHalGetInterruptVector = 0x00170108;
inline constexpr uint32_t kSlotKeRaiseIrqlToDpcLevel = 0x00170088;
inline constexpr uint32_t kSlotKfLowerIrql = 0x00170084;
inline constexpr uint32_t kSlotKeStallExecutionProcessor = 0x0017011C;
inline constexpr uint32_t kSlotKeDelayExecutionThread = 0x0017000C;
inline constexpr uint32_t kSlotKeInitializeInterrupt = 0x00170118;
inline constexpr uint32_t kSlotKeConnectInterrupt = 0x00170114;
inline constexpr uint32_t kSlotHalRegisterShutdownNotification = 0x00170110;
// The import resolves to a variable instead of a routine, so this slot is read through and must
// not go to vavodo_kernel_call.
inline constexpr uint32_t kSlotHardwareInfo = 0x001700E0;  // data: the record's address
inline constexpr uint32_t kSlotKfRaiseIrql = 0x0017010C;
inline constexpr uint32_t kSlotKeInsertQueueDpc = 0x00170128;
inline constexpr uint32_t kSlotKeSetTimer = 0x001700D8;
inline constexpr uint32_t kSlotKeCancelTimer = 0x001700DC;
inline constexpr uint32_t kSlotKeSetEvent = 0x001700C0;
inline constexpr uint32_t kSlotKeQuerySystemTime = 0x0016FFC4;
inline constexpr uint32_t kSlotKeWaitForSingleObject = 0x001700C4;

inline constexpr uint32_t kInterruptCount = 0x008D6C14;

inline constexpr uint32_t kInterruptObjects = 0x008D9100;  // 112 bytes per controller

// OHCI operational registers, offsets from the register base.
inline constexpr uint32_t kHcRevision = 0x00;
inline constexpr uint32_t kHcControl = 0x04;
inline constexpr uint32_t kHcCommandStatus = 0x08;
// Writing a 1 acknowledges that event and a 0 leaves it alone, so writing back the whole value
// read would also acknowledge events not yet handled.
inline constexpr uint32_t kHcInterruptStatus = 0x0C;
inline constexpr uint32_t kHcInterruptEnable = 0x10;
// Enable and disable are a pair acting on one mask: 1 bits written here clear sources, 1 bits
// written to kHcInterruptEnable set them, and 0 bits change nothing in either.
inline constexpr uint32_t kHcInterruptDisable = 0x14;
inline constexpr uint32_t kHcHCCA = 0x18;
inline constexpr uint32_t kHcPeriodCurrentED = 0x1C;
inline constexpr uint32_t kHcControlHeadED = 0x20;
inline constexpr uint32_t kHcBulkHeadED = 0x28;
inline constexpr uint32_t kHcDoneHead = 0x30;
inline constexpr uint32_t kHcFmInterval = 0x34;
inline constexpr uint32_t kHcFmNumber = 0x3C;
inline constexpr uint32_t kHcPeriodicStart = 0x40;
inline constexpr uint32_t kHcLSThreshold = 0x44;
inline constexpr uint32_t kHcRhDescriptorA = 0x48;
inline constexpr uint32_t kHcRhDescriptorB = 0x4C;
inline constexpr uint32_t kHcRhStatus = 0x50;
// Ports count from 0 here, so the second port is at 0x58. Written bits act as set or clear
// commands, so a read, modify and write back can trigger unintended port changes.
inline constexpr uint32_t kHcRhPortStatus = 0x54;  // + 4 per port

// HostControllerRecord fields.
inline constexpr uint32_t kHcrRegisters = 0x000;
inline constexpr uint32_t kHcrHcca = 0x008;
// The space up to kHcrControlList holds 64 entries: node 63 is at 0x3FC, and node 64 would land on
// 0x40C, the control list itself.
inline constexpr uint32_t kHcrNodes = 0x00C;  // node n at + 16 n
inline constexpr uint32_t kHcrControlList = 0x40C;
inline constexpr uint32_t kHcrBulkList = 0x410;
inline constexpr uint32_t kHcrPeriodicLimit = 0x414;
inline constexpr uint32_t kHcrFrameTime = 0x416;
inline constexpr uint32_t kHcrFrameHigh = 0x418;
inline constexpr uint32_t kHcrControlQueue = 0x41C;  // head, tail at +4
inline constexpr uint32_t kHcrBulkQueue = 0x424;     // head, tail at +4
inline constexpr uint32_t kHcrCancelList = 0x42C;
inline constexpr uint32_t kHcrAbortList = 0x430;
inline constexpr uint32_t kHcrCloseList = 0x434;
inline constexpr uint32_t kHcrPendingStatus = 0x438;
inline constexpr uint32_t kHcrIndex = 0x45C;
inline constexpr uint32_t kHcrPorts = 0x460;
inline constexpr uint32_t kHcrAttachedPorts = 0x461;
inline constexpr uint32_t kHcrResetRoutine = 0x470;
inline constexpr uint32_t kHcrResetContext = 0x474;
// The timer is stored inside the record: 40 bytes separate it from kHcrResetDpc, so the record
// must stay in place while the timer is queued.
inline constexpr uint32_t kHcrResetTimer = 0x478;
inline constexpr uint32_t kHcrResetDpc = 0x4A0;

// EndpointRecord fields.
inline constexpr uint32_t kEdNextEd = 12;
inline constexpr uint32_t kEpType = 17;
inline constexpr uint32_t kEpNode = 18;
inline constexpr uint32_t kEpInterval = 19;
inline constexpr uint32_t kEpPhysical = 20;
inline constexpr uint32_t kEpLink = 24;
inline constexpr uint32_t kEdTailP = 4;
// The low bits carry the controller's halted and toggle-carry flags, so mask off the low four
// before following the pointer or comparing it with kEdTailP; equal pointers mean an empty queue.
inline constexpr uint32_t kEdHeadP = 8;
inline constexpr uint32_t kEpFlags = 16;
inline constexpr uint32_t kEpReleaseFrame = 28;
inline constexpr uint32_t kEpPauseCount = 32;
inline constexpr uint32_t kEpBusTime = 34;
inline constexpr uint32_t kEpSubmitted = 38;
inline constexpr uint32_t kEpOnHardware = 39;
// The tail at 44 takes the last four bytes of the 48-byte endpoint record, so no room is left
// behind it.
inline constexpr uint32_t kEpInterruptQueue = 40;  // head, tail at +4

// UsbRequest fields.
inline constexpr uint32_t kRqFunction = 1;
inline constexpr uint32_t kRqStatus = 4;
inline constexpr uint32_t kRqEndpoint = 16;
inline constexpr uint32_t kRqQueueState = 34;
inline constexpr uint32_t kRqLink = 36;

// Request statuses.
inline constexpr uint32_t kStatusPending = 0x40000000;
inline constexpr uint32_t kStatusCancelPending = 0x40020000;
inline constexpr uint32_t kStatusNoResources = 0x80000100;
inline constexpr uint32_t kStatusUnknownFunction = 0x80000200;
inline constexpr uint32_t kStatusNotSupported = 0x80000600;
inline constexpr uint32_t kStatusCancelled = 0xC000000F;

// Both top bits are compared because bit 30 alone is also set in kStatusCancelled. 0x40020000
// masks to 0x40000000, so a request being cancelled still counts as pending; 0xC000000F masks to
// 0xC0000000 and 0x80000100 to 0x80000000, so neither does, nor does a status of 0.
inline bool is_pending(uint32_t status) { return (status & 0xC0000000) == 0x40000000; }

}  // namespace usb
