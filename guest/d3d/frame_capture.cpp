// Frame capture around the swap: the presentation-interval override while a
// capture records at its own interval, and the header of the capture surface.
#include "guest/d3d/d3d_device.h"

using namespace d3d;

namespace {

constexpr uint32_t kCaptureFlags = 0x04A0;     // device field
constexpr uint32_t kCapturing = 0x10;          // capture flag: recording at the interval
constexpr uint32_t kSavedInterval = 0x00127598;  // -1 while none is saved
constexpr uint32_t kCaptureMode = 0x0012759C;
constexpr uint32_t kIntervalSlot = 0x0012458C;
constexpr uint32_t kIntervalCases = 0x0012072C;

}  // namespace

// eax = the capture word, esi = the device: while recording with an interval
// of its own in the mode word, saves the presentation interval and puts the
// capture's in its place (once, until the command step puts it back).
void sub_001206A0() {
    const uint32_t d = g_esi, mode = rd32(kCaptureMode);
    if ((rd32(d + kCaptureFlags) & kCapturing) == 0 || (mode & 0x70) == 0 || rd32(kSavedInterval) != 0xFFFFFFFF) {
        vavodo_ret();
        return;
    }
    wr32(kSavedInterval, rd32(kIntervalSlot));
    const uint32_t target = rd32(kIntervalCases + 4 * (((mode >> 4) & 7) - 1));
    uint32_t interval;
    switch (target) {
    case 0x001206DF: interval = 1; break;
    case 0x001206EA: interval = 2; break;
    case 0x001206F5: interval = 4; break;
    case 0x00120700: interval = 0x80000000; break;
    case 0x0012070B: interval = 0x80000001; break;
    case 0x00120716: interval = 0x80000002; break;
    case 0x00120721: interval = 0x80000004; break;
    default: jump_unlisted(target, 0); return;
    }
    wr32(kIntervalSlot, interval);
    vavodo_ret();
}

// (width, height, format code, header, data): fills a one-reference surface
// header over `data`; eax = the header. Pops 20.
void sub_00120650() {
    const uint32_t width = vavodo_arg(0), height = vavodo_arg(1), code = vavodo_arg(2), header = vavodo_arg(3),
                   data = vavodo_arg(4);
    vavodo_call_args(sub_0011C2A0, 0x00120651, {width, height, 1, 1, code, 0, 0, 0, header + 0xC, header + 0x10});
    wr32(header, 0x00050001);
    wr32(header + 4, data);
    wr32(header + 8, 0);
    wr32(header + 0x14, 0);
    g_eax = header;
    vavodo_ret(20);
}
