/*
 * Builds the guest's 4 GB address space inside one host reservation, so that a host address is a
 * fixed base plus the guest address. xbox_MemoryLayoutInit maps RAM first, then the contiguous
 * window, the device apertures and the kernel page, and last the RAM mirrors and the tiled alias,
 * which show existing memory a second time. Placements are checked against the protection shadow
 * and recorded in it. Only a RAM failure stops the setup; other regions that fail just stay null.
 * xbox_MemoryLayoutShutdown takes it all down and clears the state so that the setup can run
 * again.
 */
#include "runtime/address_space.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/memory.h"
#include "runtime/ac97_trap.h"
#include "runtime/contiguous_memory.h"
#include "runtime/dispatch.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/nv2a_inputs.h"
#include "runtime/protection_shadow.h"
#include "runtime/runtime_threads.h"
#include "runtime/write_watch.h"
#include "runtime/xbe_image.h"

static const uint64_t kMB = 1u << 20;
static const uint64_t kWindow = uint64_t{1} << 32;
static const uint64_t kContigBytes = 64 * kMB;
static const uint64_t kHighBytes = 64 * kMB;
static const uint64_t kNv2aBytes = 16 * kMB;
static const uint64_t kMcpxBytes = 8 * kMB;
static const uint64_t kFlashBytes = 1 * kMB;
static const uint64_t kPage = 0x1000;

// The setup maps g_xbox_map_size bytes when that is set, else g_xbox_total_ram. A larger map size
// leaves room above the RAM, which xbox_ReserveAlloc hands out.
uint64_t g_xbox_total_ram = 64 * kMB;
uint64_t g_xbox_map_size;
uint64_t g_memory_size;

uintptr_t g_memory_offset;
uint8_t* g_memory_base;
plat_shm* g_mapping_handle;
uint8_t* g_span_base;
uint64_t g_span_size;
uint8_t* g_mirror_views[XBOX_MIRROR_COUNT];
plat_shm* g_contig_mapping;
uint8_t* g_contig_memory;
uint8_t* g_tiled_view;
uint8_t* g_contig_high;
uint8_t* g_nv2a_memory;
uint8_t* g_mcpx_memory;
uint8_t* g_mcpx_regs;
uint8_t* g_flash_memory;
uint8_t* g_kernel_memory;

uint32_t g_xbox_image_lo, g_xbox_image_hi;
uint8_t g_tls_template_va;
uint32_t g_tls_total;

int g_apu_mmio_trapped;
uint32_t g_ac97_page;
int g_ac97_veh;

int s_nv2a_trace;
std::atomic<int> g_nv2a_ack_stop;
void (*g_nv2a_ack_body)();

static runtime_thread g_nv2a_ack_thread;
static void (*s_ack_body)();  // the body the running thread was given
static uint64_t s_tiled_bytes;
static int s_kernel_page_own;  // committed by itself (no window)

// Usable only while the reservation stands, since g_span_base is null otherwise.
static uint8_t* host_at(uint64_t guest) {
    return g_span_base + guest;
}

// Places plain zeroed memory at a guest address; records it as read/write.
static uint8_t* commit_region(uint64_t guest, uint64_t size) {
    // The shadow is asked first, so a new region cannot land on one recorded earlier.
    if (!xbox_range_unmapped(guest, size) || !plat_commit_fixed(host_at(guest), size)) return nullptr;
    xbox_protect_note(guest, size, PLAT_PROT_RW);
    return host_at(guest);
}

// Like commit_region, but shows the start of a shared mapping. Mapping the same one at several
// guest addresses makes a write at one visible at the others, which the mirrors and the tiled view
// rely on.
static uint8_t* map_region(plat_shm* shm, uint64_t guest, uint64_t size) {
    if (!xbox_range_unmapped(guest, size) || !plat_shm_map_fixed(shm, 0, host_at(guest), size)) return nullptr;
    xbox_protect_note(guest, size, PLAT_PROT_RW);
    return host_at(guest);
}

// Does nothing for a null region. The guest address is the distance from g_span_base, so the
// reservation must outlive the regions in it. Clearing the pointer keeps a second call from
// releasing the range again.
static void release_region(uint8_t** region, uint64_t size) {
    if (!*region) return;
    plat_unmap_fixed(*region, size);
    xbox_protect_note(static_cast<uint64_t>(*region - g_span_base), size, XBOX_PROT_UNMAPPED);
    *region = nullptr;
}

// The RAM mapping and its base view at the start of the reservation.
static int map_ram(uint64_t s) {
    // RAM must hold the main stack area and stay below the contiguous window.
    if (s < XBOX_STACK_TOP || s > XBOX_CONTIG_VA) {
        fprintf(stderr, "xbox_MemoryLayoutInit: RAM size of %zu KB is unusable (0x%08X to 0x%08X bytes)\n",
                static_cast<size_t>(s / 1024), XBOX_STACK_TOP, XBOX_CONTIG_VA);
        return 0;
    }
    g_mapping_handle = plat_shm_create(s);
    if (!g_mapping_handle) {
        fprintf(stderr, "xbox_MemoryLayoutInit: CreateFileMapping failed (error %lu)\n", plat_last_error());
        return 0;
    }
    // 8 GB: the largest 32-bit guest address plus another 32-bit offset still falls inside the
    // reservation.
    g_span_size = 2 * kWindow;
    g_span_base = plat_span_reserve(g_span_size);
    // The RAM view starts at offset 0 of the reservation, so guest address 0 is the base itself.
    // On failure the reservation and the mapping are both undone, and a later attempt starts from
    // nothing.
    if (!g_span_base || !plat_shm_map_fixed(g_mapping_handle, 0, g_span_base, s)) {
        fprintf(stderr, "xbox_MemoryLayoutInit: failed to map base view (%zu KB)\n", static_cast<size_t>(s / 1024));
        plat_span_release(g_span_base, g_span_size);
        g_span_base = nullptr;
        g_span_size = 0;
        plat_shm_close(g_mapping_handle);
        g_mapping_handle = nullptr;
        return 0;
    }
    g_memory_base = g_span_base;
    g_memory_offset = reinterpret_cast<uintptr_t>(g_memory_base);
    g_xbox_mem_offset = g_memory_offset;
    xbox_protect_note(0, s, PLAT_PROT_RW);

    // Protection works in whole host pages, so closing guest page 0 closes everything that shares
    // its host page. The limit of 0x4000 bytes keeps the TIB out of it.
    if (mk_getenv("VAVODO_TRAP_NULL")) {
        long page = static_cast<long>(plat_page_size());
        if (page > 0x4000)
            fprintf(
                stderr,
                "  VAVODO_TRAP_NULL: not available -- the host page is %ld bytes, so trapping guest page zero would "
                "also trap the TIB at 0x%08X\n",
                page, XBOX_TIB_VA);
        else if (xbox_protect_range(0, kPage, PLAT_PROT_NONE))
            fprintf(stderr, "  guest page 0 is PAGE_NOACCESS (null dereferences fault)\n");
    }
    fprintf(stderr, "xbox_MemoryLayoutInit: mapped %zu KB at 0x%p (offset %+td from Xbox base)\n",
            static_cast<size_t>(s / 1024), static_cast<void*>(g_memory_base), static_cast<ptrdiff_t>(g_memory_offset));
    return 1;
}

// The contiguous window: a second shared mapping, so the tiled aperture can alias it.
static void map_contiguous() {
    g_contig_mapping = plat_shm_create(kContigBytes);
    if (g_contig_mapping) g_contig_memory = map_region(g_contig_mapping, XBOX_CONTIG_VA, kContigBytes);
    // Plain memory still serves as the window, but it cannot be shown at a second address. The
    // null g_contig_mapping tells map_tiled_alias to leave the tiled view out.
    if (!g_contig_memory) {
        plat_shm_close(g_contig_mapping);
        g_contig_mapping = nullptr;
        g_contig_memory = commit_region(XBOX_CONTIG_VA, kContigBytes);
    }
    if (g_contig_memory) {
        fprintf(stderr, "  Contiguous window: %u MB at Xbox VA 0x%08X\n", 64u, XBOX_CONTIG_VA);
        // Physical 0 is where the GPU's get pointer starts: the graphics
        // library writes its first jump and then a marker there, so no block
        // may ever be handed out over it.
        xbox_ContiguousReserveRange(XBOX_CONTIG_VA, 4096);
    } else
        fprintf(stderr,
                "  WARNING: contiguous window at 0x%08X failed (error %lu); pinned physical allocations will fault\n",
                XBOX_CONTIG_VA, plat_last_error());
}

// The audio traps: the APU registers and the AC97 bus-master page.
static void arm_audio_traps() {
    // From here on a guest access to these registers faults; the flag records that the trap is in
    // force.
    if (xbox_protect_range(XBOX_MCPX_VA, XBOX_APU_END - XBOX_MCPX_VA, PLAT_PROT_NONE)) {
        g_apu_mmio_trapped = 1;
        fprintf(stderr, "  APU: 0x%08X..0x%08X trapped for MMIO\n", XBOX_MCPX_VA, XBOX_APU_END);
    }
    // Done ahead of the page protection below, so this write cannot set off the trap.
    wr32(XBOX_AC97_CODEC_VA, rd32(XBOX_AC97_CODEC_VA) | 0x100);
    // The handler goes in first so a write never faults without it.
    int armed = xbox_ac97_trap_arm();
    // Without a read-only page the handler would have nothing to catch, so it is taken out again.
    // g_ac97_veh then stays 0 and the shutdown skips the disarm.
    if (armed && !xbox_protect_range(XBOX_AC97_VA, kPage, PLAT_PROT_READ)) {
        xbox_ac97_trap_disarm();
        armed = 0;
    }
    if (armed) {
        g_ac97_page = XBOX_AC97_VA;
        g_ac97_veh = 1;
        fprintf(stderr, "  AC97: bus-master writes trapped at 0x%08X (channel reset completes on write)\n",
                XBOX_AC97_VA);
    } else {
        fprintf(stderr, "  AC97: could not arm the bus-master write trap; a channel reset will spin\n");
    }
    fprintf(stderr, "  AC97: codec reported ready at 0x%08X (DirectSound will initialise)\n", XBOX_AC97_CODEC_VA);
}

// The memory above the window and the device apertures.
static void map_apertures() {
    // With the variable set, the range stays uncommitted and g_contig_high null.
    if (!mk_getenv("VAVODO_NOHIGHMEM")) {
        g_contig_high = commit_region(XBOX_HIGH_VA, kHighBytes);
        if (g_contig_high)
            fprintf(stderr, "  Memory above the window: %u MB at Xbox VA 0x%08X\n", 64u, XBOX_HIGH_VA);
        else
            fprintf(stderr, "  WARNING: memory above the window at 0x%08X failed (error %lu)\n", XBOX_HIGH_VA,
                    plat_last_error());
    }

    g_nv2a_memory = commit_region(XBOX_NV2A_VA, kNv2aBytes);
    if (g_nv2a_memory)
        fprintf(stderr, "  NV2A register aperture: %u MB at Xbox VA 0x%08X (zeroed, no register semantics)\n", 16u,
                XBOX_NV2A_VA);
    else
        fprintf(stderr, "  WARNING: NV2A aperture at 0x%08X failed (error %lu); D3D register access will fault\n",
                XBOX_NV2A_VA, plat_last_error());
    s_nv2a_trace = mk_getenv("VAVODO_NV2A_TRACE") || mk_getenv("VAVODO_PB_SCAN") || mk_getenv("VAVODO_PB_EXEC");

    g_mcpx_memory = commit_region(XBOX_MCPX_VA, kMcpxBytes);
    g_mcpx_regs = g_mcpx_memory;
    if (g_mcpx_memory) {
        // The traps change the protection of pages in this aperture, so it must be committed by
        // now. Without the variable the registers stay ordinary zeroed memory.
        if (mk_getenv("VAVODO_AC97_READY")) arm_audio_traps();
        fprintf(stderr, "  MCPX device aperture: %u MB at Xbox VA 0x%08X (APU/AC97/USB/NIC, zeroed)\n", 8u,
                XBOX_MCPX_VA);
    } else {
        fprintf(stderr, "  WARNING: MCPX aperture at 0x%08X failed (error %lu); USB/audio register access will fault\n",
                XBOX_MCPX_VA, plat_last_error());
    }

    g_flash_memory = commit_region(XBOX_FLASH_VA, kFlashBytes);
    if (g_flash_memory)
        fprintf(stderr, "  Flash ROM aperture: %u MB at Xbox VA 0x%08X (zeroed, not a real BIOS image)\n", 1u,
                XBOX_FLASH_VA);
    else
        fprintf(stderr, "  WARNING: flash aperture at 0x%08X failed (error %lu); a title reading flash will fault\n",
                XBOX_FLASH_VA, plat_last_error());
}

// The NV2A acknowledge thread's inputs.
static void read_nv2a_ack_inputs() {
    // These inputs serve the acknowledge thread, which is not started without the aperture either.
    if (!g_nv2a_memory) return;
    xbox_parse_dsp_ack(mk_getenv("VAVODO_DSP_ACK"));
    if (g_dsp_ack_count)
        fprintf(stderr, "  DSP ack: %d command word(s) will be completed immediately\n", g_dsp_ack_count);
    xbox_parse_poke(mk_getenv("VAVODO_POKE"));
    if (g_poke_count)
        fprintf(stderr, "  POKE: holding %d guest global(s) -- bring-up probe, not a fix\n", g_poke_count);
}

// Started only after the last region is placed: a new thread allocates host
// memory, and on Windows it could take a range a mirror is about to fill.
static void start_nv2a_ack() {
    if (!g_nv2a_memory) return;
    // Cleared before the thread exists, or a stop request left from an earlier run could end the
    // body at once.
    g_nv2a_ack_stop.store(0);
    // Copied, so that a later change of g_nv2a_ack_body does not reach a running thread.
    s_ack_body = g_nv2a_ack_body;
    bool started = runtime_thread_start(
        g_nv2a_ack_thread, "NV2A acknowledge thread",
        [](void*) {
            if (s_ack_body) s_ack_body();
        },
        nullptr, [](void*) { g_nv2a_ack_stop.store(1); });
    if (started)
        fprintf(stderr, "  NV2A busy-bit ack: %zu register(s) acknowledged\n", static_cast<size_t>(6));
}

// The fake kernel PE header the game's libraries look at.
static void place_kernel_header() {
    // With the window in place this page is part of it and must not be committed or released
    // separately. s_kernel_page_own marks the other case for the shutdown.
    if (g_contig_memory) {
        g_kernel_memory = host_at(XBOX_KERNEL_VA);
    } else {
        g_kernel_memory = commit_region(XBOX_KERNEL_VA, kPage);
        s_kernel_page_own = g_kernel_memory != nullptr;
    }
    if (!g_kernel_memory) {
        fprintf(stderr, "  WARNING: could not map Xbox kernel VA 0x%08X\n", XBOX_KERNEL_VA);
        return;
    }
    vavodo_fill(XBOX_KERNEL_VA, 0, kPage);
    // Offset 0x3C of a DOS header holds the offset of the PE header, so a library that follows it
    // reads at 0x80, inside the same zeroed page.
    wr32(XBOX_KERNEL_VA + 0x3C, 0x80);
    fprintf(stderr, "  Kernel: fake PE header at Xbox VA 0x%08X (native %p)\n", XBOX_KERNEL_VA,
            static_cast<void*>(g_kernel_memory));
}

// Views of RAM at every multiple of its size, where nothing else lies.
static void map_mirrors(uint64_t s) {
    // This range is kept free here because map_tiled_alias fills it later. For RAM of 0x0D000000
    // bytes or more it ends where the NV2A aperture begins.
    uint64_t tiled_end = s < 0x0D000000 ? uint64_t{XBOX_TILED_VA} + s : uint64_t{XBOX_NV2A_VA};
    int mapped = 0;
    for (int i = 1; i <= static_cast<int>(XBOX_MIRROR_COUNT); i++) {
        // With 64 MB of RAM, mirror 3 covers 0x0C000000 up to 0x10000000.
        uint64_t lo = i * s, hi = (i + 1) * s;
        if (lo < tiled_end && hi > XBOX_TILED_VA) {
            fprintf(stderr, "  Mirror %d: skipped, overlaps the tiled aperture at 0x%08X\n", i, XBOX_TILED_VA);
            continue;
        }
        if (!xbox_range_unmapped(lo, s)) {
            // A larger RAM reaches the window or the apertures; those win.
            fprintf(stderr, "  Mirror %d: skipped, 0x%08llX..0x%08llX is taken or outside the window\n", i,
                    static_cast<unsigned long long>(lo), static_cast<unsigned long long>(hi));
            continue;
        }
        // The slot stays null for a mirror that was skipped or failed, and release_region passes
        // over it at shutdown.
        g_mirror_views[i - 1] = map_region(g_mapping_handle, lo, s);
        if (g_mirror_views[i - 1])
            mapped++;
        else
            fprintf(stderr, "  Mirror %d: FAILED at %p (error %lu)\n", i, static_cast<void*>(host_at(lo)),
                    plat_last_error());
    }
    // The base view counts as well: 27 mirrors of 64 MB would be reported as 28 * 64 = 1792 MB.
    fprintf(stderr, "  RAM mirror: %d/%d views mapped (covers %d MB)\n", mapped, static_cast<int>(XBOX_MIRROR_COUNT),
            static_cast<int>((mapped + 1) * s / kMB));
}

// The tiled aperture shows the contiguous window a second time.
static void map_tiled_alias(uint64_t s) {
    if (!g_contig_mapping) return;
    // RAM of 32 MB gives a view of 32 MB, while 128 MB is cut to the window's 64 MB. The size is
    // kept because the release needs the same one.
    s_tiled_bytes = s < kContigBytes ? s : kContigBytes;
    g_tiled_view = map_region(g_contig_mapping, XBOX_TILED_VA, s_tiled_bytes);
    if (!g_tiled_view) {
        fprintf(stderr, "  WARNING: tiled aperture at 0x%08X failed (error %lu); rendering writes will fault\n",
                XBOX_TILED_VA, plat_last_error());
        return;
    }
    // Tests the alias by writing a marker through the tiled address and reading it through the
    // window. The word is saved first and put back afterwards, since the window may already hold
    // data there.
    uint32_t kept = rd32(XBOX_CONTIG_VA + 0x1000);
    wr32(XBOX_TILED_VA + 0x1000, 0xA5C30F17);
    uint32_t seen = rd32(XBOX_CONTIG_VA + 0x1000);
    if (seen == 0xA5C30F17)
        fprintf(stderr, "  Tiled aperture alias verified (tiled 0x%08X == contiguous 0x%08X)\n", XBOX_TILED_VA + 0x1000,
                XBOX_CONTIG_VA + 0x1000);
    else
        fprintf(stderr,
                "  WARNING: tiled aperture does NOT alias the contiguous window (wrote A5C30F17, read %08X) -- the GPU "
                "will sample empty textures\n",
                seen);
    wr32(XBOX_CONTIG_VA + 0x1000, kept);
    fprintf(stderr, "  Tiled aperture: %u MB at Xbox VA 0x%08X (aliases the contiguous window)\n",
            static_cast<unsigned>(s / kMB), XBOX_TILED_VA);
}

// Returns 1 when the layout stands, and 0 when RAM cannot be mapped or a layout exists already;
// that one has to be shut down first. A null image counts as one of length 0. The order matters:
// the mirrors take only ranges still free, so the window and the apertures must be placed before
// them.
int xbox_MemoryLayoutInit(const uint8_t* image, size_t length) {
    if (g_memory_base) {
        fprintf(stderr, "xbox_MemoryLayoutInit: already initialized\n");
        return 0;
    }
    if (!image) length = 0;
    uint64_t s = g_xbox_map_size ? g_xbox_map_size : g_xbox_total_ram;
    g_memory_size = s;
    if (!map_ram(s)) {
        // Back to 0, as no RAM stands behind the size.
        g_memory_size = 0;
        return 0;
    }

    xbox_load_image(image, length, s);
    xbox_setup_main_thread(image, length, s);
    map_contiguous();
    map_apertures();
    read_nv2a_ack_inputs();
    place_kernel_header();

    uint64_t r = g_xbox_map_size ? g_xbox_map_size : g_xbox_total_ram;
    // The heap is what RAM has left above the main stack area.
    uint64_t heap = r > XBOX_STACK_TOP ? r - XBOX_STACK_TOP : 0;
    fprintf(stderr, "  Heap: %u MB at Xbox VA 0x%08X-0x%08X\n", static_cast<unsigned>(heap / kMB), XBOX_STACK_TOP,
            static_cast<uint32_t>(r));

    map_mirrors(s);
    map_tiled_alias(s);
    start_nv2a_ack();
    xbox_WatchInit();
    fprintf(stderr, "xbox_MemoryLayoutInit: complete\n");
    return 1;
}

static bool s_high_for_tests;

// Commits the high memory without a full layout: the address comes from g_xbox_mem_offset instead
// of the reservation, and the shadow is not told. Switching off releases only what an earlier call
// committed. The result says whether the memory is there now, whoever placed it.
int xbox_HighMemoryForTests(int on) {
    uint8_t* const at = reinterpret_cast<uint8_t*>(g_xbox_mem_offset) + XBOX_HIGH_VA;
    if (on && !g_contig_high && g_xbox_mem_offset && plat_commit_fixed(at, kHighBytes)) {
        g_contig_high = at;
        s_high_for_tests = true;
    } else if (!on && s_high_for_tests) {
        plat_unmap_fixed(g_contig_high, kHighBytes);
        g_contig_high = nullptr;
        s_high_for_tests = false;
    }
    return g_contig_high != nullptr;
}

void xbox_MemoryLayoutShutdown() {
    // Every runtime thread works on guest memory: all end before it goes.
    runtime_threads_stop_all();
    // A kernel page inside the contiguous window goes with the window; only one committed by
    // itself is released here.
    if (s_kernel_page_own) release_region(&g_kernel_memory, kPage);
    g_kernel_memory = nullptr;
    s_kernel_page_own = 0;
    watch_disarm();
    // Has to come before the MCPX aperture is released, because the disarm asks for and changes
    // the protection of a page in it.
    if (g_ac97_veh) xbox_ac97_trap_disarm();
    release_region(&g_nv2a_memory, kNv2aBytes);
    // Mirrors and RAM are released by g_memory_size, so it is cleared only after both.
    for (uint8_t*& view : g_mirror_views) release_region(&view, g_memory_size);
    release_region(&g_memory_base, g_memory_size);
    g_memory_size = 0;
    release_region(&g_tiled_view, s_tiled_bytes);
    release_region(&g_contig_memory, kContigBytes);
    plat_shm_close(g_contig_mapping);
    g_contig_mapping = nullptr;
    release_region(&g_contig_high, kHighBytes);
    release_region(&g_mcpx_memory, kMcpxBytes);
    g_mcpx_regs = nullptr;
    release_region(&g_flash_memory, kFlashBytes);
    plat_shm_close(g_mapping_handle);
    g_mapping_handle = nullptr;
    // Comes after the last release_region, which still needs g_span_base to work out guest
    // addresses.
    plat_span_release(g_span_base, g_span_size);
    g_span_base = nullptr;
    g_span_size = 0;
    xbox_protect_reset();

    // From here on the remaining state returns to its starting values, so a later setup does not
    // meet old ranges or flags. The sizes set through xbox_SetTotalRam and xbox_SetMapSize are not
    // reset here.
    g_memory_offset = 0;
    g_xbox_mem_offset = 0;
    g_xbox_image_lo = g_xbox_image_hi = 0;
    g_xbox_code_lo = g_xbox_code_hi = 0;
    g_tls_template_va = 0;
    g_tls_total = 0;
    g_apu_mmio_trapped = 0;
    g_ac97_page = 0;
    g_ac97_veh = 0;
    s_nv2a_trace = 0;
    xbox_clear_nv2a_inputs();
    g_nv2a_ack_stop.store(0);
    s_tiled_bytes = 0;
    xbox_reserve_reset();
    fprintf(stderr, "xbox_MemoryLayoutShutdown: released\n");
}
