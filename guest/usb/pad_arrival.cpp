// Parts of a controller's arrival: the endpoint search in the current
// interface and the 5 s watchdog over the arrival's requests.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kCurrentInterface = kEnumerator + 0xDC;  // g:0x8D6B44
const uint32_t kConfiguration = kEnumerator + 0x8C, kConfigurationEnd = kEnumerator + 0xDC;
const uint32_t kArrivalTimer = 0x008D6A18, kArrivalDpc = 0x008D6A40, kArrivalRequest = 0x008D69E0;

}  // namespace

// eax the interface descriptor the enumerator is binding.
void sub_0016AC3E() {
    g_eax = rd32(kCurrentInterface);
    vavodo_ret();
}

// (transfer type, 1 IN / 0 OUT, matches to skip): eax the endpoint
// descriptor of the current interface, or 0. The search ends at the next
// interface, a zero length or the configuration's end (never past the
// buffer it was read into).
void sub_0016AC44() {
    const uint32_t type = vavodo_arg(0), in = vavodo_arg(1);
    uint32_t skip = vavodo_arg(2);
    uint32_t end = kConfiguration + rd16(kConfiguration + 2);
    if (end > kConfigurationEnd) end = kConfigurationEnd;
    uint32_t found = 0;
    for (uint32_t at = rd32(kCurrentInterface); at != 0;) {
        const uint8_t length = rd8(at);
        if (length == 0) break;
        at += length;
        if (at >= end || rd8(at + 1) == 4) break;
        if (rd8(at + 1) == 5 && type != 0 && (rd8(at + 3) & 3) == type && ((rd8(at + 2) & 0x80) != 0) == (in == 1)) {
            if (skip == 0) {
                found = at;
                break;
            }
            skip--;
        }
    }
    g_eax = found;
    vavodo_ret(12);
}

// Arms the arrival watchdog: 5 s. eax as the timer service returns.
void sub_00169D22() {
    const uint64_t due = static_cast<uint64_t>(-50000000ll);
    kernel_call(kSlotKeSetTimer, 0x00169D23,
                {kArrivalTimer, static_cast<uint32_t>(due), static_cast<uint32_t>(due >> 32), kArrivalDpc});
    vavodo_ret();
}

// (dpc, node, argument 1, argument 2): the arrival request took too long;
// cancelled, its completion sees the cancelled status.
void sub_00169D3D() {
    g_ecx = vavodo_arg(1);
    vavodo_call_args(sub_0016AB32, 0x00169D3E, {kArrivalRequest});
    vavodo_ret(16);
}
