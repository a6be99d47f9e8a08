// A controller's arrival: the device entry taken for a newly bound
// interface, its interrupt endpoints found in the current interface, the
// class descriptor read and judged, or a boot keyboard switched to its boot
// protocol. The requests run one at a time through one global request block
// under a 5 s watchdog.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kCurrentInterface = kEnumerator + 0xDC;  // g:0x8D6B44
const uint32_t kConfiguration = kEnumerator + 0x8C, kConfigurationEnd = kEnumerator + 0xDC;
const uint32_t kArrivalTimer = 0x008D6A18, kArrivalDpc = 0x008D6A40, kArrivalRequest = 0x008D69E0;
const uint32_t kClassDescriptor = 0x008D69CC;  // 16 bytes
const uint32_t kEntryCount = 0x008D69C0, kEntriesInUse = 0x008D69C2, kEntries = 0x008D69C4;
const uint32_t kEntrySize = 22;
const uint32_t kBound = 0, kNoRoom = 0x80000100, kNotHandled = 0x80000400;
const uint8_t kInUse = 0x01, kReady = 0x08;
const uint8_t kKeyboardClassKey = 2;

// The answer to the enumerator for the entry's node.
void add_complete(uint32_t node, uint32_t status, uint32_t return_address) {
    g_ecx = node;
    vavodo_call_args(sub_0016C39F, return_address, {status});
}

void cancel_watchdog(uint32_t return_address) {
    vavodo_kernel_call(kSlotKeCancelTimer, return_address, {kArrivalTimer});
}

// The class-driver context of `node` exchanged for `context`.
void set_context(uint32_t node, uint32_t context, uint32_t return_address) {
    g_ecx = node;
    vavodo_call_args(sub_0016AB49, return_address, {context});
}

// `key`'s PadClass, or 0; its index goes to entry +10.
uint32_t class_for_key(uint8_t key, uint32_t entry, uint32_t return_address) {
    g_ecx = key;
    g_edx = entry + 10;
    vavodo_call(sub_0016992E, return_address);
    return g_eax;
}

// The entry let go and the device refused: the enumerator may offer it
// elsewhere.
void refuse(uint32_t entry, uint32_t context_ra, uint32_t complete_ra) {
    const uint32_t node = rd32(entry + 0);
    wr8(entry + 4, rd8(entry + 4) & ~kInUse);
    wr32(entry + 0, 0);
    wr16(kEntriesInUse, static_cast<uint16_t>(rd16(kEntriesInUse) - 1));
    set_context(node, 0, context_ra);
    add_complete(node, kNotHandled, complete_ra);
}

// The entry bound to its class: the node's device type slot, the
// enumerator told, then the entry ready for an open.
void accept(uint32_t entry, uint32_t slot_ra, uint32_t complete_ra) {
    const uint32_t node = rd32(entry + 0);
    g_ecx = node;
    vavodo_call_args(sub_0016AB5A, slot_ra, {rd8(entry + 10)});
    add_complete(node, kBound, complete_ra);
    wr8(entry + 4, rd8(entry + 4) | kReady);
}

// The arrival request block as a control request on the default endpoint;
// the setup packet's wIndex is the entry's interface.
void arrival_request(uint32_t entry, uint32_t completion, uint32_t buffer, uint32_t length, uint8_t direction,
                     uint8_t request_type, uint8_t request, uint16_t value) {
    const uint32_t r = kArrivalRequest;
    wr8(r + 0, 0x30);
    wr8(r + 1, 0x40);
    wr32(r + 8, completion);
    wr32(r + 12, entry);
    wr32(r + 16, 0);
    wr32(r + 20, length);
    wr32(r + 24, buffer);
    wr8(r + 28, direction);
    wr8(r + 29, 1);
    wr8(r + 30, 0);
    wr8(r + 40, request_type);
    wr8(r + 41, request);
    wr16(r + 42, value);
    wr16(r + 44, rd8(entry + 5));
    wr16(r + 46, static_cast<uint16_t>(length));
}

// Watchdog armed, then the arrival request to the entry's node; eax the
// submission's status.
uint32_t arm_and_submit(uint32_t entry, uint32_t arm_ra, uint32_t submit_ra) {
    vavodo_call(sub_00169D22, arm_ra);
    g_ecx = rd32(entry + 0);
    vavodo_call_args(sub_0016AEFA, submit_ra, {kArrivalRequest});
    return g_eax;
}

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
    vavodo_kernel_call(kSlotKeSetTimer, 0x00169D23,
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

// (node): takes a device entry for the interface, finds its interrupt
// endpoints and asks for the class descriptor; the enumerator hears the
// answer later. A full table or an interface without an interrupt-IN
// endpoint is answered at once.
void sub_0016A988() {
    const uint32_t node = vavodo_arg(0);
    const uint32_t table = rd32(kEntries), count = rd16(kEntryCount);
    uint32_t entry = 0;
    if (rd16(kEntriesInUse) < count) {
        for (uint32_t i = 0; i < count && entry == 0; i++)
            if ((rd8(table + kEntrySize * i + 4) & kInUse) == 0) entry = table + kEntrySize * i;
    }
    if (entry == 0) {
        add_complete(node, kNoRoom, 0x0016A989);
        vavodo_ret(4);
        return;
    }
    wr16(kEntriesInUse, static_cast<uint16_t>(rd16(kEntriesInUse) + 1));
    set_context(node, entry, 0x0016A98A);
    wr32(entry + 0, node);
    wr8(entry + 4, (rd8(entry + 4) & 0xF0) | kInUse);
    wr8(entry + 5, rd8(node + 2));
    wr32(entry + 18, 0);

    vavodo_call_args(sub_0016AC44, 0x0016A98B, {3, 1, 0});
    const uint32_t in = g_eax;
    if (in == 0) {
        // Without an input endpoint there is nothing to poll.
        VAVODO_LOG_ONCE("[USB] an interface without an interrupt-IN endpoint is refused\n");
        refuse(entry, 0x0016A98C, 0x0016A98D);
        vavodo_ret(4);
        return;
    }
    wr8(entry + 8, rd8(in + 2));
    wr8(entry + 6, rd8(in + 4));
    vavodo_call_args(sub_0016AC44, 0x0016A98E, {3, 0, 0});
    const uint32_t out = g_eax;
    wr8(entry + 9, out != 0 ? rd8(out + 2) : 0);
    wr8(entry + 7, out != 0 ? rd8(out + 4) : 0);

    vavodo_kernel_call(kSlotKeInitializeDpc, 0x0016A98F, {kArrivalDpc, 0x00169D3D, node});
    arrival_request(entry, 0x0016A656, kClassDescriptor, 16, 2, 0xC1, 0x06, 0x4200);
    arm_and_submit(entry, 0x0016A990, 0x0016A991);
    vavodo_ret(4);
}

// (request, entry): the class descriptor judged. A valid one names the
// class and its report lengths; the device is accepted when the class
// exists and its endpoints carry the reports. Without a valid descriptor
// the keyboard test decides.
void sub_0016A656() {
    const uint32_t request = vavodo_arg(0), entry = vavodo_arg(1);
    cancel_watchdog(0x0016A657);
    const uint32_t d = kClassDescriptor;
    const bool valid = static_cast<int32_t>(rd32(request + 4)) >= 0 && rd32(request + 20) > 7 && rd8(d + 0) > 7 &&
                       rd8(d + 1) == 0x42 && rd16(d + 2) != 0;
    if (!valid) {
        vavodo_call_args(sub_0016A59A, 0x0016A658, {entry});
        vavodo_ret(8);
        return;
    }
    const uint32_t pad_class = class_for_key(rd8(d + 4), entry, 0x0016A659);
    wr32(entry + 14, pad_class);
    wr8(entry + 11, rd8(d + 5));
    wr8(entry + 12, rd8(d + 6));
    wr8(entry + 13, rd8(d + 7));
    const uint8_t input = rd8(entry + 12), output = rd8(entry + 13);
    const bool fits = pad_class != 0 && input >= 2 && input <= 32 && rd8(entry + 6) >= input &&
                      (rd8(entry + 9) == 0 || rd8(entry + 7) >= output);
    if (fits)
        accept(entry, 0x0016A65A, 0x0016A65B);
    else
        refuse(entry, 0x0016A65C, 0x0016A65D);
    vavodo_ret(8);
}

// (entry): a HID boot keyboard is switched to its boot protocol; any other
// device is refused. eax the submission's status (the refusal's status when
// nothing was sent).
void sub_0016A59A() {
    const uint32_t entry = vavodo_arg(0);
    vavodo_call(sub_0016AC3E, 0x0016A59B);
    const uint32_t interface = g_eax;
    if (interface != 0 && rd8(interface + 5) == 3 && rd8(interface + 7) == 1) {
        arrival_request(entry, 0x0016A30F, 0, 0, 0, 0x21, 0x0B, 0);  // SET_PROTOCOL: boot
        g_eax = arm_and_submit(entry, 0x0016A59C, 0x0016A59D);
    } else {
        refuse(entry, 0x0016A59E, 0x0016A59F);
        g_eax = kNotHandled;
    }
    vavodo_ret(4);
}

// (request, entry): whatever SET_PROTOCOL gave, SET_IDLE with rate 0 (a
// report only on change). eax the submission's status.
void sub_0016A30F() {
    const uint32_t entry = vavodo_arg(1);
    cancel_watchdog(0x0016A310);
    arrival_request(entry, 0x0016A1E3, 0, 0, 0, 0x21, 0x0A, 0);
    g_eax = arm_and_submit(entry, 0x0016A311, 0x0016A312);
    vavodo_ret(8);
}

// (request, entry): whatever SET_IDLE gave, the keyboard is bound to the
// keyboard class unless that class already has a ready keyboard on the same
// port bit.
void sub_0016A1E3() {
    const uint32_t entry = vavodo_arg(1);
    cancel_watchdog(0x0016A1E4);
    const uint32_t pad_class = class_for_key(kKeyboardClassKey, entry, 0x0016A1E5);
    uint32_t twin = 0;
    if (pad_class != 0) {
        g_ecx = pad_class;
        g_edx = rd32(rd32(entry + 0) + 20);
        vavodo_call(sub_00169D71, 0x0016A1E6);
        twin = g_eax;
    }
    if (pad_class != 0 && twin == 0) {
        wr8(entry + 11, 0);
        wr32(entry + 14, pad_class);
        wr8(entry + 12, 8);
        wr8(entry + 13, 1);
        accept(entry, 0x0016A1E7, 0x0016A1E8);
    } else {
        refuse(entry, 0x0016A1E9, 0x0016A1EA);
    }
    vavodo_ret(8);
}
