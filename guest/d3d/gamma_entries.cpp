// Small device entries of the frame: the gamma ramp, the waits for the GPU
// and for the vertical blank, the kick, a visibility report, a tile record,
// the vertical-blank callback and the two display options sent to the
// kernel's video encoder.
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

constexpr uint32_t kRampBytes = 768;
constexpr uint32_t kReportBlocks = 0x39C, kTileRecords = 0x2260;
constexpr uint32_t kReportPending = 0x88760828;

// The last value sent for each display option and whether one was sent.
constexpr uint32_t kFlickerValue = 0x00124920, kFlickerSent = 0x00124928;
constexpr uint32_t kSoftDisplayOn = 0x0012491C, kSoftDisplaySent = 0x00124924;
constexpr uint32_t kOptionFlicker = 11, kOptionSoftDisplay = 14;

uint32_t gpu_record() { return device() + kGpuHardware; }

}  // namespace

// (flags, ramp): keeps the ramp in the slot of this frame's parity and loads
// it at once (flag 2) or when the next swap of that parity is shown. A ramp
// equal to the one last set changes nothing. Pops 8.
void sub_001171A0() {
    const uint32_t flags = vavodo_arg(0), ramp = vavodo_arg(1);
    const uint32_t d = device(), g = d + kGpuHardware;
    const uint32_t last = g + kGammaRamps + kRampBytes * rd32(g + kGammaSlot);
    bool same = true;
    for (uint32_t i = 0; i < kRampBytes && same; i += 4) same = rd32(ramp + i) == rd32(last + i);
    if (!same) {
        const uint32_t s = rd32(d + kSwapCount) & 1, stored = g + kGammaRamps + kRampBytes * s;
        for (uint32_t i = 0; i < kRampBytes; i += 4) wr32(stored + i, rd32(ramp + i));
        wr32(g + kGammaSlot, s);
        if (flags & 2)
            call_gpu_args(sub_0011C522, g, 0x001171A1, {stored});
        else
            wr32(g + kGammaPending + 4 * s, 1);
    }
    vavodo_ret(8);
}

// Waits until the GPU has finished everything issued so far.
void sub_00117370() {
    vavodo_call_args(sub_0011A8E0, 0x00117371, {rd32(device() + kNextTime), 2});
    vavodo_ret();
}

// Hands the push buffer to the GPU: the kick with ecx = the device.
void sub_00117380() {
    g_ecx = device();
    vavodo_ijump(0x0011A740);
}

// (index, result address, time address or 0): eax 0 with the report's result
// and time stored, or "still pending" with nothing stored. Pops 12.
void sub_00117390() {
    const uint32_t i = vavodo_arg(0), result = vavodo_arg(1), time = vavodo_arg(2);
    const uint32_t record = rd32(device() + kReportBlocks + 4 * (i >> 8)) + 16 * (i & 0xFF);
    if (rd32(record + 12) == 0xFFFFFFFF) {
        g_eax = kReportPending;
    } else {
        wr32(result, rd32(record + 8));
        if (time != 0) wr64(time, rd64(record));
        g_eax = 0;
    }
    vavodo_ret(12);
}

// (guest function or 0): the routine each vertical blank calls. Pops 4.
void sub_001173F0() {
    wr32(gpu_record() + kVblankCallback, vavodo_arg(0));
    vavodo_ret(4);
}

// Waits for the next vertical blank: eax the kernel wait's result.
void sub_00117410() {
    const uint32_t event = gpu_record() + kVblankEvent;
    wr32(event + 4, 0);  // the event's signal state: only a blank after this call ends the wait
    g_eax = vavodo_kernel_call(kSlotWaitSingleObject, 0x00117411, {event, 6, 1, 0, 0});
    vavodo_ret();
}

// (index, output): copies tile record `index` (six words). Pops 8.
void sub_00117440() {
    const uint32_t i = vavodo_arg(0), out = vavodo_arg(1);
    const uint32_t record = device() + kTileRecords + 24 * i;
    for (uint32_t k = 0; k < 24; k += 4) wr32(out + k, rd32(record + k));
    vavodo_ret(8);
}

// (value): the flicker filter, sent to the encoder when it changes (and the
// first time). Pops 4.
void sub_00117470() {
    const uint32_t v = vavodo_arg(0);
    if (rd32(kFlickerSent) == 0 || v != rd32(kFlickerValue)) {
        vavodo_kernel_call(kSlotEncoderOption, 0x00117471, {rd32(gpu_record() + kNvBase), kOptionFlicker, v, 0});
        wr32(kFlickerSent, 1);
        wr32(kFlickerValue, v);
    }
    vavodo_ret(4);
}

// (value): soft display on (non-zero) or off, sent when the state changes
// (and the first time); eax = the state. Pops 4.
void sub_001174C0() {
    const uint32_t v = vavodo_arg(0), on = v != 0 ? 1 : 0;
    if (rd32(kSoftDisplaySent) == 0 || rd32(kSoftDisplayOn) != on) {
        vavodo_kernel_call(kSlotEncoderOption, 0x001174C1, {rd32(gpu_record() + kNvBase), kOptionSoftDisplay, v, 0});
        wr32(kSoftDisplaySent, 1);
        wr32(kSoftDisplayOn, on);
    }
    g_eax = on;
    vavodo_ret(4);
}
