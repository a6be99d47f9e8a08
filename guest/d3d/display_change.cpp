// The display change: a mode the display mode set chose is applied at the
// next swap, once all issued work is done, by stepping the kernel's mode
// service one vertical blank at a time until it reports completion. The
// encoder settings the new mode resets are marked unsent, and the mode
// saved across a reboot is let go.
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

constexpr uint32_t kSlotDisplayModeStep = 0x00170138;
constexpr uint32_t kSlotSavedDataAddress = 0x00170130;
constexpr uint32_t kSlotSetSavedDataAddress = 0x0017013C;
constexpr uint32_t kSlotAllocationSize = 0x0016FFB4;
constexpr uint32_t kSlotPersistContiguous = 0x0016FFC8;

// Encoder options.
constexpr uint32_t kOptionFlicker = 11, kOptionField = 15, kOptionEnable = 9;
// The valid flags of the last flicker-filter and soft-display values sent.
constexpr uint32_t kFlickerSent = 0x00124928, kSoftDisplaySent = 0x00124924;

constexpr uint32_t kHalfPitch = 1u << 24;  // modeFlags: interlaced field pitch
constexpr uint32_t kShownBuffer = 0x21C4;   // device: the frame-buffer surface shown next

uint32_t encoder_option(uint32_t nv, uint32_t option, uint32_t value, uint32_t result, uint32_t return_address) {
    return vavodo_kernel_call(kSlotEncoderOption, return_address, {nv, option, value, result});
}

}  // namespace

// edi = device: applies the pending display mode. Pops nothing.
void sub_00119940() {
    const uint32_t d = g_edi, g = d + kGpuHardware;
    vavodo_call_args(sub_0011A8E0, 0x00119941, {rd32(d + kNextTime), 2});
    const uint32_t nv = rd32(g + kNvBase), flags = rd32(g + kModeFlags);
    const uint32_t pitch = (flags & kHalfPitch) != 0 ? rd32(g + kDisplayPitch) >> 1 : rd32(g + kDisplayPitch);
    uint32_t step = 0;
    do {
        vavodo_call(sub_00117410, 0x00119942);
        step = vavodo_kernel_call(
            kSlotDisplayModeStep, 0x00119943,
            {nv, step, rd32(g + kDisplayMode), rd32(g + kDisplayFormat), pitch, rd32(rd32(d + kShownBuffer) + 4)});
    } while (step != 0);
    if ((flags & kHalfPitch) != 0) encoder_option(nv, kOptionFlicker, 0, 0, 0x00119944);

    const uint32_t mark = g_esp;
    const uint32_t field = vavodo_locals(4, 4);
    wr32(field, 0);
    encoder_option(nv, kOptionField, 0, field, 0x00119945);
    if ((rd32(field) & 1) == (rd32(g + kVblankCount) & 1)) wr32(g + kVblankCount, rd32(g + kVblankCount) + 1);
    vavodo_locals_release(mark);
    wr32(kFlickerSent, 0);
    wr32(kSoftDisplaySent, 0);
    call_gpu(sub_0011E8B6, g, 0x00119946);

    const uint32_t saved = vavodo_kernel_call(kSlotSavedDataAddress, 0x00119947, {});
    if (saved != 0) {
        const uint32_t bytes = vavodo_kernel_call(kSlotAllocationSize, 0x00119948, {saved});
        vavodo_kernel_call(kSlotPersistContiguous, 0x00119949, {saved, bytes, 0});
        vavodo_kernel_call(kSlotContiguousFree, 0x0011994A, {saved});
        vavodo_kernel_call(kSlotSetSavedDataAddress, 0x0011994B, {0});
    }
    encoder_option(nv, kOptionEnable, 0, 0, 0x0011994C);
    wr32(g + kDisplayStartHeld, 0);
    vavodo_ret();
}
