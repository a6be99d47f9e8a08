// Creating the one device, and the end of a frame: the swap fences the
// frame, keeps at most two frames in flight, rotates the frame buffers and
// asks the GPU to flip (or copies into the shown buffer), then stamps the
// shown buffer and applies a pending display mode.
#include "guest/d3d/d3d_device.h"
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

// Device fields used here.
enum : uint32_t {
    kCaptureCommand = 0x049C,
    kCaptureFlags = 0x04A0,
    kCreated = 0x0500,
    kFlipTimes = 0x2124,
    kRenderTarget = 0x21B4,
    kBufferCount = 0x21BC,
    kBuffers = 0x21C0,
    kShownBuffer = 0x21C4,
};

// Resource header words.
enum : uint32_t { kData = 4, kUseTime = 8, kParent = 20 };

// StateFlags bits.
constexpr uint32_t kFromBehaviour = 0x10, kFlipStallOwed = 0x100, kCopySwap = 0x4000;
constexpr uint32_t kDeviceBytes = 0x2C30;
constexpr uint32_t kIntervalWord = 0x0012458C, kImmediate = 0x80000000;

uint32_t fence(uint32_t flags, uint32_t return_address) {
    vavodo_call_args(sub_0011A830, return_address, {flags});
    return g_eax;
}

// The capture command or its flags, whichever is set first.
uint32_t capture_word(uint32_t d) {
    const uint32_t command = rd32(d + kCaptureCommand);
    return command != 0 ? command : rd32(d + kCaptureFlags);
}

// Fences the frame (no kick) and waits for the swap two frames back, which
// used the same flip-time entry; then counts the swap.
void fence_and_pace(uint32_t d, uint32_t return_address) {
    fence(2, return_address);
    const uint32_t w = rd32(d + kFlipTimes + 4 * (~rd32(d + kSwapCount) & 1));
    if (w != 0) vavodo_call_args(sub_0011A8E0, return_address + 1, {w, 1});
    wr32(d + kSwapCount, rd32(d + kSwapCount) + 1);
}

// The flip request for a surface at `data` and an interval word: interval
// code 1, 2 or 3 (3 also for four blanks) or 8 for immediate.
uint32_t flip_request(uint32_t data, uint32_t interval) {
    const uint32_t c = interval != 0 ? interval : 1;
    const uint32_t code = ((c >> 28) & ~7u) | ((c & 4) ? 3 : (c & 3));
    return ((code | data) << 5) | 1;
}

}  // namespace

// (adapter, device type, focus window, behaviour flags, presentation
// parameters, address for the device pointer or 0): eax 0, or the failure of
// initialisation with the record cleared and no device. Pops 24.
void sub_00119750() {
    const uint32_t behaviour = vavodo_arg(3), params = vavodo_arg(4), out = vavodo_arg(5);
    if (rd32(kPushBufferSize) == 0) wr32(kPushBufferSize, 0x80000);
    if (rd32(kKickOffSize) == 0) wr32(kKickOffSize, 0x8000);
    wr32(kDevicePointer, kDevice);
    wr32(kDevice + kCreated, 1);
    wr32(kDevice + kStateFlags, rd32(kDevice + kStateFlags) | (behaviour & kFromBehaviour));
    g_ecx = kDevice;
    vavodo_call_args(sub_0011CEB0, 0x00119751, {params});
    const uint32_t hr = g_eax;
    if (static_cast<int32_t>(hr) < 0) {
        g_ecx = kDevice;
        vavodo_call(sub_0011D3E0, 0x00119752);
        if (out != 0) wr32(out, 0);
        // A later creation starts from defaults again.
        vavodo_fill(kDevice, 0, kDeviceBytes);
        wr32(kDevicePointer, 0);
        g_eax = hr;
        vavodo_ret(24);
        return;
    }
    if (out != 0) wr32(out, kDevice);
    g_eax = 0;
    vavodo_ret(24);
}

// (flags, 0 meaning 5): ends the frame and shows it; eax = SwapCount.
// Pops 4.
void sub_0011A280() {
    const uint32_t d = device();
    const uint32_t flags = vavodo_arg(0), saved_esi = g_esi;
    if (capture_word(d) != 0) {
        g_eax = capture_word(d);
        g_esi = d;
        vavodo_call(sub_001206A0, 0x0011A281);
    }
    const uint32_t m = flags != 0 ? flags : 5;
    bool shown = false;
    if (rd32(d + kStateFlags) & kCopySwap) {
        if (m & 3) fence_and_pace(d, 0x0011A282);
        g_esi = d;
        vavodo_call_args(sub_00119F50, 0x0011A284, {m});
        shown = (m & 4) != 0;
    } else if (m & 4) {
        fence_and_pace(d, 0x0011A285);
        g_esi = d;
        vavodo_call(sub_0011A130, 0x0011A287);
        shown = true;
    }
    if (shown) {
        g_eax = d;
        vavodo_call(sub_0011A240, 0x0011A288);
    }
    if (capture_word(d) != 0) vavodo_call(sub_00120AD0, 0x0011A289);
    g_esi = saved_esi;
    g_eax = rd32(d + kSwapCount);
    vavodo_ret(4);
}

// esi = device: moves each frame buffer's memory one surface up (the last
// one's to surface 0) and writes the flip of surface 1.
void sub_0011A130() {
    const uint32_t d = g_esi;
    const uint32_t n = rd32(d + kBufferCount);
    if (n != 0) {
        auto surface = [d](uint32_t k) { return rd32(d + kBuffers + 4 * k); };
        const uint32_t last_data = rd32(surface(n - 1) + kData), last_use = rd32(surface(n - 1) + kUseTime);
        for (uint32_t k = n - 1; k >= 1; k--) {
            wr32(surface(k) + kData, rd32(surface(k - 1) + kData));
            wr32(surface(k) + kUseTime, rd32(surface(k - 1) + kUseTime));
        }
        wr32(surface(0) + kData, last_data);
        wr32(surface(0) + kUseTime, last_use);
    }
    if (rd32(d + kPut) >= rd32(d + kLimit)) vavodo_call(sub_0011ABA0, 0x0011A131);
    uint32_t put = rd32(d + kPut);
    auto word = [&put](uint32_t w) {
        wr32(put, w);
        put += 4;
    };
    const uint32_t interval = rd32(kIntervalWord);
    const uint32_t front = rd32(d + kBuffers), shown = rd32(d + kShownBuffer);
    word(0x00040110);
    word(0);
    word(0x00040100);
    word(flip_request(rd32(shown + kData), interval));
    word(0x0004012C);
    word(0);
    word(0x00040100);
    word(0);
    if (rd32(d + kRenderTarget) == front || interval == kImmediate) {
        word(0x00040130);
        word(0);
    } else {
        // The render-target set-up writes the stall once the frame buffer is
        // the target again.
        wr32(d + kStateFlags, rd32(d + kStateFlags) | kFlipStallOwed);
    }
    word(0x00040210);
    word(rd32(front + kData));
    wr32(d + kPut, put);
    vavodo_ret();
}

// eax = device: stamps the shown buffer, fences the swap (with a kick) into
// this swap's flip-time entry and applies a display mode set meanwhile.
void sub_0011A240() {
    const uint32_t d = g_eax;
    const uint32_t shown = rd32(d + kShownBuffer);
    const uint32_t parent = rd32(shown + kParent);
    wr32((parent != 0 ? parent : shown) + kUseTime, rd32(d + kNextTime));
    const uint32_t time = fence(0, 0x0011A241);
    wr32(d + kFlipTimes + 4 * (rd32(d + kSwapCount) & 1), time);
    if (rd32(d + kGpuHardware + kDisplayStartHeld) != 0) {
        const uint32_t saved_edi = g_edi;
        g_edi = d;
        vavodo_call(sub_00119940, 0x0011A242);
        g_edi = saved_edi;
    }
    vavodo_ret();
}

// (value): a set-up value the library accepts and ignores; eax 1. Pops 4.
void sub_0011B170() {
    g_eax = 1;
    vavodo_ret(4);
}
