// Display mode selection: the video output word from the kernel, the
// display-mode table walk for the requested size, rate and flags, and the
// video clock of three mode codes.
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

uint32_t table_entry(uint32_t index) { return kDisplayModeTable + 12 * index; }

}  // namespace

// eax = the video output word, read from the kernel the first time.
void sub_0011D580() {
    if (rd32(kVideoOutputWord) == 0) vavodo_kernel_call(kSlotEncoderOption, 0x0011D581, {0, 6, 0, kVideoOutputWord});
    g_eax = rd32(kVideoOutputWord);
    vavodo_ret();
}

// The first table entry of the output's standard and connector: eax its
// address, ecx the connector code, edx its index (185 when none).
void sub_0011D59F() {
    vavodo_call(sub_0011D580, 0x0011D5A0);
    const uint32_t w = g_eax, pack = w & 0xFF, standard = (w >> 8) & 0xFF;
    uint32_t index = 0;
    while (index < kDisplayModeEntries && ((rd32(table_entry(index)) >> 8) & 0xFF) != standard) index++;
    while (index < kDisplayModeEntries) {
        const uint32_t connector = rd32(table_entry(index)) & 0xFF;
        if (connector == 0 || connector == pack) break;
        index++;
    }
    g_eax = table_entry(index < kDisplayModeEntries ? index : kDisplayModeEntries - 1);
    g_ecx = pack;
    g_edx = index;
    vavodo_ret();
}

// ecx = the record; (width, height, refresh rate, presentation flags,
// back-buffer format, unused, pitch): chooses and stores the display mode;
// eax 1; pops 28.
void sub_0011D618() {
    const uint32_t g = g_ecx, width = vavodo_arg(0), height = vavodo_arg(1), rate = vavodo_arg(2),
                   flags = vavodo_arg(3), pitch = vavodo_arg(6);
    vavodo_call_args(sub_0011BAD0, 0x0011D619, {vavodo_arg(4)});
    const uint32_t format = g_eax;
    vavodo_call(sub_0011D59F, 0x0011D61A);
    const uint32_t first = g_eax;
    vavodo_call(sub_0011D580, 0x0011D61B);
    const uint32_t w = g_eax, pack = w & 0xFF, group = rd32(first) & 0xFF;
    const uint32_t hd = pack == 4 ? w & 0xE0000 : 0;
    const uint32_t scan_pref = (flags & 0x80) ? flags & 0x40 : flags & 0x60;
    const uint32_t output_rates = w & 0xC00000;
    uint32_t v = output_rates;
    bool emulated = false;
    if (rate == 50) {
        v = 0x800000;
        if ((flags & 0x200) && output_rates == 0x400000) {
            v = 0x400000;
            emulated = true;
        }
    } else if (rate == 60) {
        v = 0x400000;
        if ((flags & 0x200) && output_rates == 0x800000) {
            v = 0x800000;
            emulated = true;
        }
    }
    // The console would now count blanks from the GPU timer's alarm at the
    // requested rate; this system raises no alarm interrupt, so no blank
    // would ever be counted again and every wait for one would hang. The
    // display keeps its own rate.
    if (emulated) VAVODO_LOG_ONCE("[D3D] emulated refresh rate of %u Hz is not available; the display keeps its own\n", rate);
    uint32_t mode = 0, stop = first;
    if (pack != 0) {
        for (stop = first;; stop += 12) {
            if (stop >= table_entry(kDisplayModeEntries)) break;  // the walk ends with the table
            const uint32_t x = rd32(stop);
            if ((x & 0xFF) != group) break;
            if (pack == 4 && (x & 0xE0000) != 0 && (x & 0xE0000 & hd) == 0) continue;
            if (rd16(stop + 4) != width || rd16(stop + 6) != height) continue;
            if (((flags >> 4) & 1) != ((x >> 16) & 1) || ((flags >> 7) & 1) != ((x >> 24) & 1) ||
                ((flags >> 8) & 1) != ((x >> 25) & 1))
                continue;
            if ((x & v) == 0) continue;
            const bool interlaced = (x & 0x200000) != 0;
            if (scan_pref == 0 || ((scan_pref & 0x20) && interlaced) || ((scan_pref & 0x40) && !interlaced)) {
                mode = rd32(stop + 8);
                if (mode != 0 && (w & v) == 0) mode = 0;
                break;
            }
        }
    }
    wr32(g + kDisplayMode, mode);
    wr32(g + kDisplayFormat, format);
    wr32(g + kDisplayPitch, pitch);
    wr32(g + kGammaPending + 4 * rd32(g + kGammaSlot), 1);
    wr32(g + kModeFlags, rd32(stop));
    wr32(g + kDisplayStartHeld, 1);
    g_eax = 1;
    vavodo_ret(28);
}

// ecx = the record: the video clock of mode codes 15, 16 and 18 when the
// hardware information allows it.
void sub_0011E8B6() {
    const uint32_t g = g_ecx;
    const uint32_t nv = rd32(g + kNvBase);
    const uint32_t info = rd32(kSlotHardwareInfo);
    if (!(rd8(info + 1) & 2)) {
        uint32_t clock = 0;
        switch (rd8(g + kDisplayMode + 2)) {
        case 15: clock = 896700; break;
        case 16: clock = 926100; break;
        case 18: clock = 1085000; break;
        default: break;
        }
        if (clock != 0) {
            wr32(nv + 0x680680, clock);
            wr32(nv + 0x6806A0, ~rd32(nv + 0x6806A0) & 1);
        }
    }
    vavodo_ret();
}
