/*
 * Lays an executable image out in guest RAM and prepares the state the main thread starts with.
 * The header and sections are copied first, because the kernel import table and the thread-local
 * directory are then read from guest memory, not from the file; xbox_setup_main_thread therefore
 * belongs after xbox_load_image. Loading also publishes the image and code ranges and the thunk
 * table's place and count. Bad input is met by clipping, skipping or a logged warning, and nothing
 * here reports failure to the caller.
 */
#include "runtime/xbe_image.h"

#include <cstdio>
#include <cstring>

#include "runtime/address_space.h"
#include "runtime/dispatch.h"
#include "runtime/guest_memory.h"
#include "runtime/xbe_format.h"
#include "kernel/kernel_binding.h"

static const uint32_t kSectionsEnd = 0x04000000;

using xbe::kSectionHeaderBytes;

// Gives "?" when fewer than 8 bytes of the file follow the offset. A name ends at its zero, at the
// end of the file or when `out` is full, with room kept for the terminator.
static void section_name(const uint8_t* image, size_t length, uint64_t offset, char* out, size_t out_size) {
    if (offset + 8 > length) {
        snprintf(out, out_size, "?");
        return;
    }
    size_t n = 0;
    while (n + 1 < out_size && offset + n < length && image[offset + n]) {
        out[n] = static_cast<char>(image[offset + n]);
        n++;
    }
    out[n] = 0;
}

static void load_header(const uint8_t* image, size_t length) {
    uint32_t declared = xbe::u32(image, length, xbe::kHeadersField);
    // A declared size of 0 or above 64 KB falls back to 4096 bytes, and a short file cuts that
    // further, so the copy stays inside the image.
    size_t n = (declared >= 1 && declared <= 0x10000) ? declared : 4096;
    if (n > length) n = length;
    if (n) vavodo_copy_in(XBOX_HEADER_VA, image, static_cast<uint32_t>(n));
    fprintf(stderr, "  XBE header: %u bytes at %p (Xbox VA 0x%08X)\n", static_cast<unsigned>(n),
            static_cast<void*>(vavodo_host(XBOX_HEADER_VA)), XBOX_HEADER_VA);
}

static void load_sections(const uint8_t* image, size_t length, uint64_t ram_size) {
    uint32_t base = xbe::u32(image, length, xbe::kBaseField);
    uint32_t count = xbe::u32(image, length, xbe::kSectionCountField);
    // The table's address less the base is its file offset, as the headers are at the start of the
    // file.
    uint32_t headers = xbe::u32(image, length, xbe::kSectionTableField) - base;
    fprintf(stderr, "  XBE sections: %u (headers at file offset 0x%08X)\n", count, headers);

    // Sections live in RAM below 64 MB; a smaller RAM is a tighter limit
    // (above it lie the mirrors, which would alias low memory).
    uint64_t limit = ram_size < kSectionsEnd ? ram_size : kSectionsEnd;
    uint32_t read = 0;
    int loaded = 0, no_data = 0;
    size_t copied = 0;
    uint32_t lo = 0, hi = 0, code_lo = 0, code_hi = 0;
    for (uint32_t i = 0; i < count && i < xbe::kMaxSections; i++) {
        uint64_t at = uint64_t{headers} + uint64_t{i} * kSectionHeaderBytes;
        if (at + kSectionHeaderBytes > length) break;
        read++;
        uint32_t flags = xbe::u32(image, length, at);
        uint32_t va = xbe::u32(image, length, at + 4);
        uint32_t vsize = xbe::u32(image, length, at + 8);
        uint32_t raw = xbe::u32(image, length, at + 12);
        uint32_t rsize = xbe::u32(image, length, at + 16);
        uint32_t name_va = xbe::u32(image, length, at + 20);
        uint64_t end = uint64_t{va} + vsize;
        if (va < XBOX_HEADER_VA || end > limit) continue;

        // Clearing first leaves zeros wherever the file has no data: with vsize 0x3000 and rsize
        // 0x1000, the last 0x2000 bytes stay zero. Data beyond vsize is not copied.
        vavodo_fill(va, 0, vsize);
        uint32_t n = rsize < vsize ? rsize : vsize;
        char name[64];
        section_name(image, length, static_cast<uint32_t>(name_va - base), name, sizeof name);
        if (uint64_t{raw} + n <= length) {
            if (n) vavodo_copy_in(va, image + raw, n);
            copied += n;
        } else if (n) {
            fprintf(stderr,
                    "  WARNING: section %u (%s) raw data 0x%08X+%u runs past the %zu-byte image -- left zeroed\n", i,
                    name, raw, n, length);
            no_data++;
        }
        loaded++;
        if (!hi || va < lo) lo = va;
        if (!hi || end > hi) hi = static_cast<uint32_t>(end);
        // The code range runs from the lowest to the highest section with this flag, so sections
        // lying between count as code too.
        if (flags & 4) {
            if (!code_hi || va < code_lo) code_lo = va;
            if (!code_hi || end > code_hi) code_hi = static_cast<uint32_t>(end);
        }
        fprintf(stderr, "  [%2u] %-12s VA=0x%08X vsize=%-8u raw=0x%08X rsize=%-8u%s\n", i, name, va, vsize, raw, rsize,
                rsize < vsize ? " (BSS)" : "");
    }
    g_xbox_image_lo = lo;
    g_xbox_image_hi = hi;
    g_xbox_code_lo = code_lo;
    g_xbox_code_hi = code_hi;
    fprintf(stderr, "  Loaded %d/%u sections (%zu bytes total)\n", loaded, read, copied);
    if (no_data)
        fprintf(stderr,
                "  ERROR: %d section(s) had no data in the image -- the XBE is truncated or was read short; the title "
                "will not run\n",
                no_data);
}

static int thunk_va_ok(uint32_t va, uint64_t ram_size) {
    return va >= 0x00010000 && va <= 0x03FFFFFF && va < ram_size;
}

static void find_kernel_thunks(const uint8_t* image, size_t length, uint64_t ram_size) {
    // 348 is the thunk field's offset 0x158 (344) plus its 4 bytes.
    if (length < 348) return;
    uint32_t stored = xbe::u32(image, length, xbe::kThunkField);
    // When neither key gives a usable address, the debug decoding comes back, so the result is
    // tested again.
    uint32_t va = xbe::decode(stored, xbe::kThunkRetailKey, xbe::kThunkDebugKey,
                              [ram_size](uint32_t v) { return thunk_va_ok(v, ram_size) != 0; });
    if (!thunk_va_ok(va, ram_size)) {
        fprintf(stderr, "  WARNING: kernel thunk VA 0x%08X out of range (raw=0x%08X)\n", va, stored);
        return;
    }
    // The table is read in place; a table without its zero ends at the end of RAM.
    uint32_t count = 0;
    while (count < xbe::kMaxThunks && uint64_t{va} + 4u * (count + 1) <= ram_size && rd32(va + 4u * count)) count++;
    xbox_kernel_set_thunk_address(va, count);
    fprintf(stderr, "  Kernel thunks: %u entries at Xbox VA 0x%08X\n", count, va);
}

void xbox_load_image(const uint8_t* image, size_t length, uint64_t ram_size) {
    load_header(image, length);
    load_sections(image, length, ram_size);
    find_kernel_thunks(image, length, ram_size);
}

// The thread-local template: copied to 0x00990000 below the main stack area.
static void setup_tls(uint32_t directory, uint64_t ram_size) {
    if (uint64_t{directory} < XBOX_HEADER_VA || uint64_t{directory} + 20 > ram_size) {
        fprintf(stderr, "  WARNING: TLS directory at 0x%08X lies outside guest RAM -- no thread-local block\n",
                directory);
        return;
    }
    uint32_t start = rd32(directory), end = rd32(directory + 4), zero_fill = rd32(directory + 16);
    uint64_t data = end >= start ? end - start : 0;
    // Rounded up to 16: 36 data bytes and 8 of zero fill make 44, so the block takes 48.
    uint64_t all = (uint64_t{zero_fill} + data + 15) / 16 * 16;
    // The block must stay below the stack area (worker stacks start there)
    // and its template must lie in RAM.
    if (XBOX_TLS_VA + all + 4 > XBOX_STACK_VA || (data && (start < XBOX_HEADER_VA || start + data > ram_size))) {
        fprintf(stderr,
                "  WARNING: TLS template 0x%08X..0x%08X (+%u zero) does not fit at 0x%08X -- no thread-local block\n",
                start, end, zero_fill, XBOX_TLS_VA);
        return;
    }
    uint32_t a = static_cast<uint32_t>(all), l = static_cast<uint32_t>(data);
    // Both fills come before the copy, since a template longer than 0x200 bytes reaches into the
    // second one.
    vavodo_fill(XBOX_TLS_VA, 0, a + 4);
    vavodo_fill(XBOX_TLS_VA + 0x200, 0, 64);
    vavodo_copy_in(XBOX_TLS_VA, vavodo_host(start), l);
    wr32(XBOX_TLS_VA, XBOX_TLS_VA + 0x200);
    // fs:[4] points just past the block, so a negative index reaches its start: with a = 48 it
    // lies 52 bytes on and the index is -13. This replaces the stack top xbox_setup_main_thread
    // stored there.
    wr32(XBOX_TIB_VA + 0x04, XBOX_TLS_VA + 4 + a);
    g_tls_template_va = 1;
    g_tls_total = a + 4;
    fprintf(stderr, "  TLS: %u-byte block at 0x%08X, fs:[4] = 0x%08X (index will be %d)\n", a + 4, XBOX_TLS_VA,
            XBOX_TLS_VA + 4 + a, -static_cast<int>((a + 4) / 4));
}

void xbox_setup_main_thread(const uint8_t* image, size_t length, uint64_t ram_size) {
    g_esp = XBOX_INITIAL_ESP;
    g_fs_base = XBOX_TIB_VA;
    fprintf(stderr, "  Stack: %u KB at Xbox VA 0x%08X (ESP = 0x%08X)\n", 8192u, XBOX_STACK_VA, XBOX_INITIAL_ESP);
    // 0xFFFFFFFF ends the exception handler chain, so it starts empty; the next two words are the
    // stack's upper and lower ends.
    wr32(XBOX_TIB_VA + 0x00, 0xFFFFFFFF);
    wr32(XBOX_TIB_VA + 0x04, XBOX_INITIAL_ESP);
    wr32(XBOX_TIB_VA + 0x08, XBOX_STACK_VA);
    wr32(XBOX_TIB_VA + 0x18, XBOX_TIB_VA);
    vavodo_fill(XBOX_TIB_BLOCK_VA, 0, 1024);
    wr32(XBOX_TIB_VA + 0x20, XBOX_TIB_BLOCK_VA);
    wr32(XBOX_TIB_VA + 0x28, XBOX_THREAD_RECORD_VA);
    wr32(XBOX_THREAD_RECORD_VA + 0x28, XBOX_THREAD_DATA_VA);
    wr32(XBOX_THREAD_RECORD_VA + 0x12C, 1);  // the main thread's id; new threads count on from 2

    // A 0 here, or a file too short to hold the word, means no block, and fs:[4] keeps the initial
    // stack pointer.
    uint32_t directory = xbe::u32(image, length, 0x12C);
    if (directory) setup_tls(directory, ram_size);
    fprintf(stderr, "  TIB: fake TIB at VA 0x%X, TLS at 0x%08X, RW data at 0x%08X\n", XBOX_TIB_VA,
            XBOX_THREAD_RECORD_VA, XBOX_THREAD_DATA_VA);
}
