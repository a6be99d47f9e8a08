// The two signal processors' set-up: the global processor's output pages,
// ranges and program object, and the encode processor's output buffers,
// page list and image, built once from the six code images of the game's
// data into memory block 14.
//
// Encode-image object: +0 the image memory's page map (kind 0), +4 the
// global-processor program object, +8 the mix block inside the image.
#include "guest/dsound/apu_access.h"
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

const uint32_t kMapField = 0, kProgramField = 4, kMixField = 8;
const uint32_t kDeviceSettings = 4, kDeviceProgram = 12, kDeviceImage = 16;
const uint32_t kAc97Size0 = 0x00134078, kAc97Size1 = 0x0013407C;
const uint32_t kFixedBlock0 = 0x008DD9A0, kFixedBlock1 = 0x008DDCC0, kMixBlock = 0x008E4AC0;
const uint32_t kHeaderOffset = 1024, kHeaderDwords = 36, kFirstImageWord = 768, kMixWords = 24;

uint32_t block(uint32_t k) { return kMemoryBlocks + 16 * k; }
uint32_t method(uint32_t m) { return 0xFE820000 + m; }

// The image memory: block 14's virtual address.
uint32_t image_base() { return rd32(block(14)); }
void header_dword(uint32_t d, uint32_t value) { wr32(image_base() + kHeaderOffset + 4 * d, value); }

uint32_t allocate(uint32_t bytes, uint32_t return_address) {
    vavodo_call_args(sub_0012BB42, return_address, {kTagObject, bytes, 1});
    return g_eax;
}

void copy_into_image(uint32_t map, uint32_t offset, uint32_t source, uint32_t bytes, uint32_t return_address) {
    g_ecx = map;
    vavodo_call_args(sub_00130F63, return_address, {offset, source, bytes});
}

}  // namespace

// Code-image lookup (index, address out, length out in words); an unknown
// index gives 0 and 0.
void sub_0013306A() {
    static const uint32_t kImages[6][2] = {{0x008DE2C0, 754},  {0x008DEE88, 2146}, {0x008E1010, 1618},
                                           {0x008E2958, 1747}, {0x008E44A8, 188},  {0x008E4798, 201}};
    const uint32_t index = vavodo_arg(0), address_out = vavodo_arg(1), length_out = vavodo_arg(2);
    wr32(address_out, index < 6 ? kImages[index][0] : 0);
    wr32(length_out, index < 6 ? kImages[index][1] : 0);
    vavodo_ret(12);
}

// Encode-image object constructor; ecx = the object. eax = the object.
void sub_00133108() {
    vavodo_fill(g_ecx, 0, 12);
    g_eax = g_ecx;
    vavodo_ret();
}

// The mix block's address; ecx = the object.
void sub_00133115() {
    g_eax = rd32(g_ecx + kMixField);
    vavodo_ret();
}

// Header dwords 16 := value, 17 := bytes / 4 (value, bytes); ecx = the object.
void sub_00133190() {
    header_dword(16, vavodo_arg(0));
    header_dword(17, vavodo_arg(1) / 4);
    vavodo_ret(8);
}

// Header dwords 18 := value, 24 := 1, 26 := 1, 19 := bytes / 4 (value,
// bytes); ecx = the object.
void sub_001331B8() {
    header_dword(18, vavodo_arg(0));
    header_dword(24, 1);
    header_dword(26, 1);
    header_dword(19, vavodo_arg(1) / 4);
    vavodo_ret(8);
}

// Lend the three pages at the image offset to the global-processor program
// object (offset); ecx = the object. eax = the hand-over's result.
void sub_00133119() {
    const uint32_t image = g_ecx, offset = vavodo_arg(0);
    header_dword(14, offset / 4);
    header_dword(15, 1536);
    const uint32_t mark = g_esp;
    const uint32_t records = vavodo_locals(48, 4);
    for (uint32_t k = 0; k < 3; k++) {
        wr32(records + 16 * k, rd32(block(14)) + offset + 0x1000 * k);
        wr32(records + 16 * k + 4, rd32(block(14) + 4) + offset + 0x1000 * k);
        wr32(records + 16 * k + 8, 4096);
        wr32(records + 16 * k + 12, 0);
    }
    g_ecx = rd32(image + kProgramField);
    vavodo_call_args(sub_0012C19B, 0x0013311A, {records, 3});
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// Release the image memory's page map; ecx = the object.
void sub_001331FD() {
    const uint32_t image = g_ecx;
    if (const uint32_t map = rd32(image + kMapField)) {
        g_ecx = map;
        vavodo_call(sub_00130E30, 0x001331FE);
        vavodo_call_args(sub_0012BBAA, 0x001331FF, {map});
        wr32(image + kMapField, 0);
    }
    vavodo_ret();
}

// Build the encode image (program object); ecx = the object. eax = the page
// hand-over's result (0x8007000E without memory for the page map).
void sub_0013321A() {
    const uint32_t image = g_ecx, program = vavodo_arg(0);
    wr32(image + kProgramField, program);
    uint32_t map = allocate(40, 0x0013321B);
    if (map != 0) {
        g_ecx = map;
        vavodo_call_args(sub_00130E16, 0x0013321C, {0});
        map = g_eax;
    }
    wr32(image + kMapField, map);
    if (map == 0) {
        g_eax = kStatusNoMemory;
        vavodo_ret(4);
        return;
    }
    g_ecx = map;
    vavodo_call_args(sub_00130E5E, 0x0013321D, {0});
    copy_into_image(map, 0, kFixedBlock0, 800, 0x0013321E);
    copy_into_image(map, 1536, kFixedBlock1, 1532, 0x0013321F);
    // The header is built on the guest stack, then copied in.
    const uint32_t mark = g_esp;
    const uint32_t header = vavodo_locals(4 * kHeaderDwords + 12, 4);
    const uint32_t out = header + 4 * kHeaderDwords;  // address, length
    vavodo_fill(header, 0, 4 * kHeaderDwords);
    wr32(header, kHeaderDwords);
    wr32(header + 4, 6);
    uint32_t offset = kFirstImageWord;
    for (uint32_t k = 0; k < 6; k++) {
        vavodo_call_args(sub_0013306A, 0x00133220, {k, out, out + 4});
        const uint32_t address = rd32(out), words = rd32(out + 4);
        copy_into_image(map, 4 * offset, address, 4 * words, 0x00133221);
        wr32(header + 4 * (2 + 2 * k), offset);
        wr32(header + 4 * (3 + 2 * k), words);
        offset += words;
    }
    copy_into_image(map, 4 * offset, kMixBlock, 4 * kMixWords, 0x00133222);
    wr32(header + 4 * 20, offset);
    wr32(header + 4 * 21, kMixWords);
    wr32(image + kMixField, image_base() + 4 * offset);
    wr32(header + 4 * 34, offset + kMixWords);
    wr32(header + 4 * 35, 0x2000);
    copy_into_image(map, kHeaderOffset, header, 4 * kHeaderDwords, 0x00133223);
    vavodo_locals_release(mark);
    g_ecx = image;
    vavodo_call_args(sub_00133119, 0x00133224, {rd32(block(14) + 8) - 0x3000});
    vavodo_ret(4);
}

// Global-processor set-up; ecx = the device.
void sub_00131D1E() {
    const uint32_t device = g_ecx;
    apu_write(0xFE802044, rd32(block(9) + 4));
    apu_write(0xFE83FF00, 0);
    apu_write(0xFE83FF04, 0);
    const uint32_t last_page = (rd32(block(0) + 8) >> 12) - 1;
    apu_write(0xFE8020D8, last_page);
    apu_write(0xFE801148, last_page);
    apu_write(0xFE803024, 0);
    apu_write(0xFE803028, 0x2000);
    for (uint32_t p = 0; p < 2; p++) {
        wait_free_space(8, false);
        const uint32_t physical = rd32(block(0) + 4) + 0x1000 * p;
        apu_write(method(0x1800), p);
        apu_write(method(0x1808), physical);
        wr32(rd32(block(9)) + 8 * p, physical);
        wr32(rd32(block(9)) + 8 * p + 4, 0);
    }
    wait_free_space(8, false);
    apu_write(method(0x1000), 0);
    apu_write(method(0x1004), 0x2000);
    if (rd32(device + kDeviceProgram) == 0) {
        if (const uint32_t program = allocate(60, 0x00131D1F)) {
            g_ecx = program;
            vavodo_call(sub_0012BF06, 0x00131D20);
            wr32(device + kDeviceProgram, g_eax);
            g_ecx = g_eax;
            vavodo_call(sub_0012BF25, 0x00131D21);
        }
    }
    apu_write(0xFE83FFFC, 1);
    apu_write(0xFE83FF10, 1);
    apu_write(0xFE83FF14, 0xFF);
    for (uint32_t from : {0xFE803024u, 0xFE803034u, 0xFE803044u, 0xFE803054u}) apu_write(from + 8, apu_read(from));
    apu_write(0xFE83FFFC, 3);
    vavodo_ret();
}

// Encode-processor set-up: the image the first time, the output buffers'
// pages and ranges every time; ecx = the device.
void sub_00131E47() {
    const uint32_t device = g_ecx;
    apu_write(0xFE85FFFC, 1);
    uint32_t built = 0;
    if (rd32(device + kDeviceImage) == 0) {
        built = allocate(12, 0x00131E48);
        if (built != 0) {
            vavodo_fill(built, 0, 12);
            wr32(device + kDeviceImage, built);
            g_ecx = built;
            vavodo_call_args(sub_0013321A, 0x00131E49, {rd32(device + kDeviceProgram)});
        }
    }
    apu_write(0xFE80204C, rd32(block(10) + 4));
    apu_write(0xFE85FF00, 0);
    apu_write(0xFE85FF04, 0);
    apu_write(0xFE8020E0, (rd32(block(1) + 8) >> 12) - 1);
    const uint32_t sizes[2] = {rd32(kAc97Size0), rd32(kAc97Size1)};
    const uint32_t ranges[2] = {0xFE804024, 0xFE804034};
    uint32_t page = 0, buffer_offset = 0;
    for (uint32_t b = 0; b < 2; b++) {
        const uint32_t first = page;
        for (uint32_t j = 0; j < sizes[b] >> 12; j++, page++) {
            wr32(rd32(block(10)) + 8 * page, rd32(block(1) + 4) + buffer_offset + 0x1000 * j);
            wr32(rd32(block(10)) + 8 * page + 4, 0);
        }
        buffer_offset += sizes[b];
        apu_write(ranges[b], first << 12);
        apu_write(ranges[b] + 4, (first << 12) + sizes[b]);
    }
    if (built != 0) {
        g_ecx = built;
        vavodo_call_args(sub_00133190, 0x00131E4A, {0, 0x2000});
        g_ecx = built;
        vavodo_call_args(sub_001331B8, 0x00131E4B, {1, 0x4000});
        g_ecx = rd32(device + kDeviceProgram);
        vavodo_call_args(sub_0012C1AF, 0x00131E4C, {block(11), 1});
        const uint32_t speakers = rd32(rd32(device + kDeviceSettings) + 8);
        const uint32_t low = speakers & 0xFFFF;
        if (low != 2 && (speakers & 0x10000) == 0) {
            g_ecx = built;
            vavodo_call(sub_00133115, 0x00131E4D);
            const uint32_t mix = g_eax;
            wr32(mix + 4, 0);
            wr32(mix + 8, 0);
            wr32(mix + 12, low == 1 ? 1 : 2);
        }
    }
    apu_write(0xFE85FF5C, 0);
    apu_write(0xFE85FF10, 1);
    apu_write(0xFE85FF14, 0xFFFFFFFF);
    apu_write(0xFE85FFFC, 3);
    vavodo_ret();
}
