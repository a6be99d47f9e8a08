// Pool, system memory, kernel stacks and I/O space: all guest heap blocks.
#include <cstdio>

#include "kernel/bridge.h"
#include "kernel/memory_services.h"
#include "kernel/memory_services_access.h"
#include "runtime/guest_heap.h"

#define ARROW "\xE2\x86\x92"

// (size)
void bridge_ExAllocatePool() {
    uint32_t size = bridge_arg(0);
    uint32_t va = xbox_HeapAlloc(size, 16);
    if (kmem_log_on(1)) {
        fprintf(stderr, "  [KERNEL] ExAllocatePool: size=%u " ARROW " Xbox VA 0x%08X\n", size, va);
        fflush(stderr);
    }
    g_eax = va;
}

// (size, tag)
void bridge_ExAllocatePoolWithTag() {
    uint32_t size = bridge_arg(0), tag = bridge_arg(1);
    uint32_t va = xbox_HeapAlloc(size, 16);
    if (kmem_log_on(1)) {
        fprintf(stderr, "  [KERNEL] ExAllocatePoolWithTag: size=%u tag='%c%c%c%c' " ARROW " Xbox VA 0x%08X\n", size,
                static_cast<char>(tag), static_cast<char>(tag >> 8), static_cast<char>(tag >> 16),
                static_cast<char>(tag >> 24), va);
        fflush(stderr);
    }
    g_eax = va;
}

// (address)
void bridge_ExFreePool() {
    xbox_HeapFree(bridge_arg(0));
    g_eax = 0;
}

// (address)
void bridge_ExQueryPoolBlockSize() {
    g_eax = xbox_HeapBlockSize(bridge_arg(0));
}

// (address)
void bridge_MmQueryAllocationSize() {
    g_eax = xbox_HeapBlockSize(bridge_arg(0));
}

// (size, protection); the protection is not applied.
void bridge_MmAllocateSystemMemory() {
    uint32_t size = bridge_arg(0);
    uint32_t va = size ? xbox_HeapAlloc(size, 4096) : 0;
    if (size && !va) {
        fprintf(stderr, "  [KERNEL] MmAllocateSystemMemory: %u bytes REFUSED\n", size);
        fflush(stderr);
    }
    g_eax = va;
}

// (address, size)
void bridge_MmFreeSystemMemory() {
    xbox_HeapFree(bridge_arg(0));
    g_eax = 0;
}

// (size, protection)
void bridge_MmDbgAllocateMemory() {
    uint32_t size = bridge_arg(0);
    g_eax = size ? xbox_HeapAlloc(size, 16) : 0;
}

// (address, size)
void bridge_MmDbgFreeMemory() {
    xbox_HeapFree(bridge_arg(0));
    g_eax = 0;
}

void bridge_MmDbgQueryAvailablePages() {
    g_eax = 0x10000;
}

// (address, size)
void bridge_MmDbgReleaseAddress() {
    g_eax = 0;
}

// (address, page table entry)
void bridge_MmDbgWriteCheck() {
    g_eax = bridge_arg(0);
}

// (size, debugger flag) -> the stack's top: the end of the block.
void bridge_MmCreateKernelStack() {
    uint32_t size = bridge_arg(0);
    uint32_t block = xbox_HeapAlloc(size, 16);
    g_eax = block ? block + size : 0;
}

// (stack base, stack limit): the block starts at the limit.
void bridge_MmDeleteKernelStack() {
    xbox_HeapFree(bridge_arg(1));
    g_eax = 0;
}

// (physical address, size, protection): plain memory; the device's registers
// are not mapped.
void bridge_MmMapIoSpace() {
    uint32_t physical = bridge_arg(0), size = bridge_arg(1);
    uint32_t va = xbox_HeapAlloc(size, 4096);
    fprintf(stderr, "  [KERNEL] MmMapIoSpace: phys=0x%08X size=%u " ARROW " Xbox VA 0x%08X\n", physical, size, va);
    fflush(stderr);
    g_eax = va;
}

// (address, size)
void bridge_MmUnmapIoSpace() {
    xbox_HeapFree(bridge_arg(0));
    g_eax = 0;
}
