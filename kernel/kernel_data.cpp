// The kernel data area: fixed records the game reads through its data imports.
#include "kernel/kernel_data.h"

#include <cstdio>
#include <cstring>

#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_heap.h"
#include "runtime/guest_memory.h"

struct data_export {
    uint16_t ordinal;
    uint32_t address;
};

static const data_export s_data_exports[] = {
    {322, 0x960000}, {324, 0x960010}, {156, 0x960020}, {164, 0x960030}, {259, 0x960040}, {16, 0x960050},
    {326, 0x960060}, {64, 0x960070},  {70, 0x960080},  {22, 0x960090},  {30, 0x9600A0},  {31, 0x9600B0},
    {71, 0x9600C0},  {157, 0x9600D0}, {356, 0x9600E0}, {323, 0x960100}, {325, 0x960110}, {353, 0x960120},
    {354, 0x960130}, {355, 0x960300}, {41, 0x960420},  {42, 0x960460},  {40, 0x9604A0},  {357, 0x960500},
};

uint32_t kernel_data_address(uint32_t ordinal) {
    for (const data_export& d : s_data_exports)
        if (d.ordinal == ordinal) return d.address;
    return 0;
}

// A counted ANSI string at `at` whose characters (with a terminating zero) follow at `text_at`.
static void put_ansi_string(uint32_t at, uint32_t text_at, const char* text) {
    uint16_t length = static_cast<uint16_t>(strlen(text));
    wr16(at, length);
    wr16(at + 2, static_cast<uint16_t>(length + 1));
    wr32(at + 4, text_at);
    vavodo_copy_in(text_at, text, length + 1u);
}

// An object-type record whose first word names itself.
static void put_self(uint32_t at) {
    wr32(at, at);
}

// The title identifier from the loaded image's certificate, 0 when the
// header does not point at one inside RAM.
static uint32_t image_title_id() {
    const uint32_t kCertificateField = XBOX_HEADER_VA + 0x118;
    if (!xbox_IsMappedWord(kCertificateField)) return 0;
    uint32_t certificate = rd32(kCertificateField);
    if (certificate < XBOX_HEADER_VA || !xbox_IsMappedWord(certificate + 8)) return 0;
    return rd32(certificate + 8);
}

static void put_launch_data() {
    wr32(KERNEL_LAUNCH_DATA_PTR_VA, 0);
    const char* cmdline = mk_getenv("VAVODO_CMDLINE");
    if (!cmdline || !*cmdline) return;
    uint32_t block = xbox_HeapAlloc(7168, 4096);
    if (!block) return;
    const uint32_t kMaxChars = 3071;
    uint32_t n = static_cast<uint32_t>(strnlen(cmdline, kMaxChars));
    wr32(block, 3);
    wr32(block + 4, image_title_id());
    vavodo_copy_in(block + 0x400, cmdline, n);
    wr8(block + 0x400 + n, 0);
    wr32(KERNEL_LAUNCH_DATA_PTR_VA, block);
    fprintf(stderr, "  Launch data: type 3 at 0x%08X, command line %s\n", block, cmdline);
}

void kernel_data_init() {
    wr32(0x960000, 0);  // hardware flags, then two revision bytes
    wr8(0x960004, 0xA1);
    wr8(0x960005, 0xB1);
    const uint16_t version[4] = {1, 0, 5849, 0};
    vavodo_copy_in(0x960010, version, sizeof version);
    wr32(0x960020, static_cast<uint32_t>(mk_tick_ms()));
    put_launch_data();
    put_self(0x960040);  // thread
    put_self(0x960050);  // event
    put_ansi_string(0x960060, 0x9604B0, "\\Device\\CdRom0\\default.xbe");
    wr32(0x960070, 0);  // I/O completion
    wr32(0x960080, 0);  // device
    put_self(0x960090);  // mutant
    put_self(0x9600A0);  // semaphore
    put_self(0x9600B0);  // timer
    put_self(0x9600C0);  // file
    wr32(0x9600D0, 10000);  // time increment
    wr32(0x9600E0, 0);      // boot video mode
    vavodo_fill(0x960100, 0, 0x960420 - 0x960100);  // keys and public key data
    put_ansi_string(0x960420, 0x960430, "KELVANE VIRTUAL HDD");
    put_ansi_string(0x960460, 0x960470, "KL0000000000");
    wr32(0x9604A0, 3);  // disk cache partitions
    vavodo_fill(KERNEL_BUG_CHECK_DATA_VA, 0, 512);
    wr32(0x960528, 0x960528);  // the disk channel's empty list head
    wr32(0x96052C, 0x960528);
    fprintf(stderr, "  Kernel data exports: initialized at Xbox VA 0x%08X\n", KERNEL_DATA_VA);
}
