// The kernel's memory-manager, pool and virtual-memory exports, answered from
// the guest address space: the guest heap, the contiguous window at
// 0x80000000 and the reservation area above RAM. Every address handed to the
// game is a guest address. Also the set of pages whose "physical" address is
// their guest address, which the DMA readers of the audio processor and the
// USB controller consult.
#pragma once
#include <atomic>
#include <cstdint>

// Identity page set: 0 (empty) or page + 1, open addressing with linear
// probing; entries are never removed.
inline constexpr uint32_t XBOX_ID_PHYS_ENTRIES = 4096;
extern std::atomic<uint32_t> g_id_phys[XBOX_ID_PHYS_ENTRIES];

extern uint32_t g_av_saved_data_address;

// Pool.
void bridge_ExAllocatePool();
void bridge_ExAllocatePoolWithTag();
void bridge_ExFreePool();
void bridge_ExQueryPoolBlockSize();

// Memory manager.
void bridge_MmAllocateContiguousMemory();
void bridge_MmAllocateContiguousMemoryEx();
void bridge_MmFreeContiguousMemory();
void bridge_MmPersistContiguousMemory();
void bridge_MmClaimGpuInstanceMemory();
void bridge_MmAllocateSystemMemory();
void bridge_MmFreeSystemMemory();
void bridge_MmDbgAllocateMemory();
void bridge_MmDbgFreeMemory();
void bridge_MmDbgQueryAvailablePages();
void bridge_MmDbgReleaseAddress();
void bridge_MmDbgWriteCheck();
void bridge_MmCreateKernelStack();
void bridge_MmDeleteKernelStack();
void bridge_MmMapIoSpace();
void bridge_MmUnmapIoSpace();
void bridge_MmGetPhysicalAddress();
void bridge_MmQueryAddressProtect();
void bridge_MmSetAddressProtect();
void bridge_MmQueryAllocationSize();
void bridge_MmQueryStatistics();
void bridge_MmIsAddressValid();
void bridge_MmLockUnlockBufferPages();
void bridge_MmLockUnlockPhysicalPage();
void bridge_AvGetSavedDataAddress();
void bridge_AvSetSavedDataAddress();

// Virtual memory.
void bridge_NtAllocateVirtualMemory();
void bridge_NtFreeVirtualMemory();
void bridge_NtProtectVirtualMemory();
void bridge_NtQueryVirtualMemory();

// Host services behind the bridges (guest addresses in, guest addresses out;
// pointers are host pointers, null for guest 0).
uint32_t xbox_MmGetPhysicalAddress(uint32_t address);
// 1 when the page of `address` was handed out as its own physical address.
int xbox_PhysIsIdentity(uint32_t address);
// The console protection value of the page holding `address`: 1 no access,
// 2 read-only, 4 read-write (1 for unmapped pages, 0 for address 0).
uint32_t xbox_MmQueryAddressProtect(uint32_t address);
// Changes the protection of the guest pages of the range (clamped to the
// guest window); returns whether the host took it.
int xbox_MmSetAddressProtect(uint32_t address, uint32_t size, uint32_t protection);
// Fills the 36-byte statistics record; a status code.
uint32_t xbox_MmQueryStatistics(uint8_t* record);
void xbox_MmLockUnlockBufferPages(uint32_t address, uint32_t size, uint32_t unlock);
void xbox_MmLockUnlockPhysicalPage(uint32_t physical, uint32_t unlock);
uint32_t xbox_AvGetSavedDataAddress();
void xbox_AvSetSavedDataAddress(uint32_t address);

// Console protection value -> host protection, and back. The low byte is
// used when it is a single bit from 0x01 to 0x40; anything else gives
// read-write, unless `strict`, where it is refused (-1). Not `strict`, a
// caching attribute (0x200, 0x400) makes an accessible page read-write.
int xbox_host_protection(uint32_t protection, bool strict);
uint32_t xbox_console_protection(int host_protection);

// Tests only: empties the identity set and the saved-data address.
void xbox_memory_services_reset();
