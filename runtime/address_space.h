// The guest address space built from the executable image: RAM and its
// mirrors, the image's header and sections, the main thread's stack, TIB and
// thread-local block, the contiguous window and its tiled alias, and the
// device apertures.
#pragma once
#include <cstddef>
#include <cstdint>

extern uint64_t g_xbox_total_ram;  // default 64 MB
extern uint64_t g_xbox_map_size;   // 0: same as the RAM size
extern uint64_t g_memory_size;

extern uint32_t g_xbox_image_lo, g_xbox_image_hi;
extern uint8_t g_tls_template_va;  // a thread-local template exists at 0x00990000
extern uint32_t g_tls_total;       // its size in bytes

int xbox_MemoryLayoutInit(const uint8_t* image, size_t length);
void xbox_MemoryLayoutShutdown();
void xbox_SetTotalRam(uint64_t bytes);
void xbox_SetMapSize(uint64_t bytes);

uintptr_t xbox_GetMemoryOffset();
uintptr_t xbox_GetMemoryBase();
uint64_t xbox_GetMappedSize();
uint64_t xbox_GetMemorySize();
void* xbox_GetMappingHandle();

int xbox_IsXboxAddress(uint32_t address);
// Whether the 4 bytes at `address` are mapped, for code that reads a word at
// an address that may be wild.
int xbox_IsMappedWord(uint32_t address);
uint32_t xbox_ReserveAlloc(uint32_t size, uint32_t align);
void xbox_ProtectMirrorsForDebug();
