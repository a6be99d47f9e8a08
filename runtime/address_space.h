// The guest address space built from the executable image: RAM and its
// mirrors, the image's header and sections, the main thread's stack, TIB and
// thread-local block, the contiguous window and its tiled alias, and the
// device apertures.
//
// Host realisation: one reservation of 8 GB holds the 4 GB guest window and a
// 4 GB no-access guard behind it, so a guest address plus a 32-bit length,
// computed in 64 bits, faults instead of reaching host memory. Every region
// is placed at its guest address inside that reservation.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

struct plat_shm;

inline constexpr uint32_t XBOX_MIRROR_COUNT = 28;
inline constexpr uint32_t XBOX_HEADER_VA = 0x00010000;
inline constexpr uint32_t XBOX_TIB_VA = 0x00004000;
inline constexpr uint32_t XBOX_THREAD_RECORD_VA = 0x00980000;
inline constexpr uint32_t XBOX_THREAD_DATA_VA = 0x00920000;
inline constexpr uint32_t XBOX_TIB_BLOCK_VA = 0x00981000;
inline constexpr uint32_t XBOX_TLS_VA = 0x00990000;
inline constexpr uint32_t XBOX_STACK_VA = 0x009A0000;
inline constexpr uint32_t XBOX_STACK_TOP = 0x011A0000;
inline constexpr uint32_t XBOX_INITIAL_ESP = 0x0119FFF0;
inline constexpr uint32_t XBOX_CONTIG_VA = 0x80000000;
inline constexpr uint32_t XBOX_KERNEL_VA = 0x80010000;
inline constexpr uint32_t XBOX_HIGH_VA = 0x84000000;
inline constexpr uint32_t XBOX_TILED_VA = 0xF0000000;
inline constexpr uint32_t XBOX_NV2A_VA = 0xFD000000;
inline constexpr uint32_t XBOX_MCPX_VA = 0xFE800000;
inline constexpr uint32_t XBOX_APU_END = 0xFE880000;
inline constexpr uint32_t XBOX_AC97_VA = 0xFEC00000;
inline constexpr uint32_t XBOX_AC97_CODEC_VA = 0xFEC00130;
inline constexpr uint32_t XBOX_FLASH_VA = 0xFF000000;

extern uint64_t g_xbox_total_ram;  // default 64 MB
extern uint64_t g_xbox_map_size;   // 0: same as the RAM size
extern uint64_t g_memory_size;

// Host side of the window.
extern uintptr_t g_memory_offset;   // host address of guest 0 (also g_xbox_mem_offset)
extern uint8_t* g_memory_base;      // the RAM's base view
extern plat_shm* g_mapping_handle;  // the RAM
extern uint8_t* g_span_base;        // the whole reservation: window + guard
extern uint64_t g_span_size;
extern uint8_t* g_mirror_views[XBOX_MIRROR_COUNT];
extern plat_shm* g_contig_mapping;
extern uint8_t* g_contig_memory;
extern uint8_t* g_tiled_view;
extern uint8_t* g_contig_high;
extern uint8_t* g_nv2a_memory;
extern uint8_t* g_mcpx_memory;
extern uint8_t* g_mcpx_regs;
extern uint8_t* g_flash_memory;
extern uint8_t* g_kernel_memory;

extern uint32_t g_xbox_image_lo, g_xbox_image_hi;
extern uint8_t g_tls_template_va;  // a thread-local template exists at 0x00990000
extern uint32_t g_tls_total;       // its size in bytes

// Audio register trap and the AC97 bus-master write trap.
extern int g_apu_mmio_trapped;
extern uint32_t g_ac97_page;
extern int g_ac97_veh;

// Inputs and control of the NV2A acknowledge thread.
extern int s_nv2a_trace;
extern uint32_t g_dsp_ack[8];
extern int g_dsp_ack_count;
struct xbox_poke {
    uint32_t address;
    uint32_t value;
};
extern xbox_poke g_poke[8];
extern int g_poke_count;
extern std::atomic<int> g_nv2a_ack_stop;
// The acknowledge thread's body. The graphics library installs it before
// start-up (the runtime does not link it); without one the thread the layout
// starts returns at once.
extern void (*g_nv2a_ack_body)();

int xbox_MemoryLayoutInit(const uint8_t* image, size_t length);
void xbox_MemoryLayoutShutdown();

// Tests only: maps (on) the memory above the window over a bare test window,
// one without the full layout, as the layout maps it; off releases what this
// mapped (never the layout's own). 1 when the memory is there afterwards.
int xbox_HighMemoryForTests(int on);
void xbox_SetTotalRam(uint64_t bytes);
void xbox_SetMapSize(uint64_t bytes);

uintptr_t xbox_GetMemoryOffset();
uintptr_t xbox_GetMemoryBase();
uint64_t xbox_GetMappedSize();
uint64_t xbox_GetMemorySize();
void* xbox_GetMappingHandle();

// 1 when 0x10000 <= address < RAM size.
int xbox_IsXboxAddress(uint32_t address);
// Whether the 4 bytes at `address` are mapped, for code that reads a word at
// an address that may be wild.
int xbox_IsMappedWord(uint32_t address);
uint32_t xbox_ReserveAlloc(uint32_t size, uint32_t align);
void xbox_ProtectMirrorsForDebug();

// Layout internals: forgets the reservation cursor (shutdown).
void xbox_reserve_reset();
