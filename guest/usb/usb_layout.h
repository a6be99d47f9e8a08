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
inline constexpr uint32_t kControlQuota = 0x008D90E0;
inline constexpr uint32_t kControlAvailable = 0x008D90E2;
inline constexpr uint32_t kBulkQuota = 0x008D90E4;
inline constexpr uint32_t kBulkAvailable = 0x008D90E6;
inline constexpr uint32_t kFreeIsochronousBlocks = 0x008D90E8;
inline constexpr uint32_t kIsochronousRingLength = 0x008D90EC;

// Start-up data.
inline constexpr uint32_t kClassDriverTable = 0x00168614;  // four pointers
inline constexpr uint32_t kClassDriverTableEnd = 0x00168624;
inline constexpr uint32_t kLargeConfigurationFlag = 0x00168628;
inline constexpr uint32_t kHostControllerCount = 0x008D6A60;
inline constexpr uint32_t kEnumerator = 0x008D6A68;
inline constexpr uint32_t kEnumeratorDpcRoutine = 0x0016CA86;

// TransferDescriptorRecord fields.
inline constexpr uint32_t kTdNextTd = 8;
inline constexpr uint32_t kTdPhysical = 16;
inline constexpr uint32_t kTdLink = 20;
inline constexpr uint32_t kTdOwnerTag = 31;
inline constexpr uint32_t kTdSize = 32;
inline constexpr uint32_t kEndpointRecordSize = 48;

}  // namespace usb
