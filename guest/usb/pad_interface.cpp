// The controller interface the game calls: presence and change
// queries over a device type's masks, open, close, state and output. Shared
// state is read and changed at DISPATCH_LEVEL.
#include "guest/usb/status_tables.h"
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kPadClassPointers[] = {0x00168604, 0x00168608};
const uint32_t kInvalidParameter = 87, kDeviceNotConnected = 1167;
const uint8_t kNoInput = 0x10, kNoOutput = 0x20;

uint32_t class_for_type(uint32_t type) {
    for (uint32_t pointer : kPadClassPointers) {
        const uint32_t pad_class = rd32(pointer);
        if (pad_class != 0 && rd32(pad_class + 4) == type) return pad_class;
    }
    return 0;
}

}  // namespace

// (UsbDeviceType): eax the connected mask; the changes are taken as seen.
void sub_0016989F_gen() {
    const uint32_t type = vavodo_arg(0);
    const uint8_t irql = raise_irql(0x001698A0);
    const uint32_t connected = rd32(type + 0);
    wr32(type + 4, 0);
    wr32(type + 8, connected);
    lower_irql(irql, 0x001698A1);
    g_eax = connected;
    vavodo_ret(4);
}

// (UsbDeviceType, insertions word, removals word): eax 1 when anything
// arrived or went since the last query. A device that went and came back
// counts in both words.
void sub_001698C1_gen() {
    const uint32_t type = vavodo_arg(0), insertions_out = vavodo_arg(1), removals_out = vavodo_arg(2);
    if (rd32(type + 4) == 0) {
        wr32(insertions_out, 0);
        wr32(removals_out, 0);
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    const uint8_t irql = raise_irql(0x001698C2);
    const uint32_t connected = rd32(type + 0), last = rd32(type + 8), changed = rd32(type + 4);
    const uint32_t again = changed & last & connected;
    const uint32_t insertions = (connected & ~last) | again, removals = (last & ~connected) | again;
    wr32(insertions_out, insertions);
    wr32(removals_out, removals);
    wr32(type + 4, 0);
    wr32(type + 8, connected);
    lower_irql(irql, 0x001698C3);
    g_eax = (insertions | removals) != 0 ? 1 : 0;
    vavodo_ret(12);
}

// (UsbDeviceType, bit number, present): eax the mask written, ecx the record.
void sub_00169878() {
    const uint32_t type = vavodo_arg(0);
    const uint32_t mask = 1u << (vavodo_arg(1) & 31);
    wr32(type + 4, rd32(type + 4) | mask);
    if (vavodo_arg(2) & 0xFF) {
        wr32(type + 0, rd32(type + 0) | mask);
        g_eax = mask;
    } else {
        wr32(type + 0, rd32(type + 0) & ~mask);
        g_eax = ~mask;
    }
    g_ecx = type;
    vavodo_ret(12);
}

// ecx UsbDeviceType: eax the PadClass serving it, or 0.
void sub_00169965() {
    g_eax = class_for_type(g_ecx);
    vavodo_ret();
}

// ecx class byte, edx the index byte's address: eax the PadClass with that
// class key, or 0; the index of its pointer written.
void sub_0016992E() {
    const uint8_t key = g_ecx & 0xFF;
    const uint32_t index_out = g_edx;
    wr8(index_out, 0);
    const uint32_t first = rd32(kPadClassPointers[0]), second = rd32(kPadClassPointers[1]);
    uint32_t found = 0;
    if (first != 0 && rd8(first) == key) {
        found = first;
    } else if (second != 0 && rd8(second) == key) {
        found = second;
        wr8(index_out, first != 0 ? 1 : 0);
    }
    g_eax = found;
    vavodo_ret();
}

// (UsbDeviceType, port, slot, polling parameters or 0): eax the PadHandle,
// or 0 with the last error set.
void sub_00169599_gen() {
    const uint32_t type = vavodo_arg(0), port = vavodo_arg(1), slot = vavodo_arg(2), polling = vavodo_arg(3);
    const uint32_t saved_esi = g_esi;  // callee-saved: the open routine takes its argument there
    const uint32_t frame = g_esp - 4, handle_out = frame;
    g_esp = frame;
    wr32(handle_out, 0);
    g_ecx = type;
    vavodo_call(sub_00169965, 0x0016959A);
    const uint32_t pad_class = g_eax;
    if (pad_class == 0) {
        vavodo_call_args(sub_000F9FF9, 0x0016959B, {kInvalidParameter});
    } else {
        const uint32_t parameters = polling != 0 ? polling : rd32(pad_class + 16);
        g_ecx = pad_class;
        g_edx = slot == 1 ? port + 16 : port;
        g_esi = parameters;
        vavodo_call_args(sub_0016A74A, 0x0016959C, {handle_out, parameters});
        if (rd32(handle_out) == 0) vavodo_call_args(sub_000F9FF9, 0x0016959D, {g_eax});
    }
    g_eax = rd32(handle_out);
    g_esp = frame + 4;
    g_esi = saved_esi;
    vavodo_ret(16);
}

// (PadHandle): closes it.
void sub_001695EF_gen() {
    g_ecx = vavodo_arg(0);
    vavodo_call(sub_0016A3D5, 0x001695F0);
    vavodo_ret(4);
}

// (PadHandle, PadState): eax 0, 1167 when the device is gone (the last
// packet number and data still copied), or 87 for a class without input.
void sub_001697D9_gen() {
    const uint32_t handle = vavodo_arg(0), state = vavodo_arg(1);
    uint32_t result = 0;
    const uint8_t irql = raise_irql(0x001697DA);
    const uint32_t pad_class = rd32(handle + 163);
    if (rd8(pad_class + 40) & kNoInput) {
        result = kInvalidParameter;
    } else {
        const uint32_t entry = rd32(handle + 0);
        if (entry == 0 || (rd8(entry + 4) & 0x02)) result = kDeviceNotConnected;
        wr32(state + 0, rd32(handle + 8));
        const uint8_t length = rd8(rd32(pad_class + 8));
        for (uint32_t i = 0; i < length; i++) wr8(state + 4 + i, rd8(handle + 20 + i));
    }
    lower_irql(irql, 0x001697DB);
    g_eax = result;
    vavodo_ret(8);
}

// (PadHandle, PadOutputRecord): eax the output's Win32 error, or 87 for a
// class without output.
void sub_00169845_gen() {
    const uint32_t handle = vavodo_arg(0), record = vavodo_arg(1);
    const uint32_t pad_class = rd32(handle + 163);
    if (rd8(pad_class + 40) & kNoOutput) {
        g_eax = kInvalidParameter;
        vavodo_ret(8);
        return;
    }
    wr8(record + 64, 0);
    wr8(record + 65, static_cast<uint8_t>(rd8(rd32(pad_class + 12)) + 2));
    g_ecx = handle;
    g_edx = record;
    vavodo_call(sub_0016A46C, 0x00169846);
    vavodo_ret(8);
}

namespace {

// One capabilities request on the default endpoint, awaited at most 50 ms
// (then cancelled). False when the device went away meanwhile; the request
// block keeps the status.
bool capabilities_request(uint32_t handle, uint32_t entry, uint32_t request, uint32_t event, uint16_t value,
                          uint32_t length, uint32_t buffer, uint8_t* irql, uint32_t return_address) {
    wr32(event + 0, 0x00040000);  // a notification event, not signalled
    wr32(event + 4, 0);
    wr32(event + 8, event + 8);
    wr32(event + 12, event + 8);
    wr8(request + 0, 0x30);
    wr8(request + 1, 0x40);
    wr32(request + 8, 0x0016AB21);
    wr32(request + 12, event);
    wr32(request + 16, 0);
    wr32(request + 20, length);
    wr32(request + 24, buffer);
    wr8(request + 28, 2);
    wr8(request + 29, 1);
    wr8(request + 30, 0);
    wr8(request + 40, 0xC1);
    wr8(request + 41, 0x01);
    wr16(request + 42, value);
    wr16(request + 44, rd8(entry + 5));
    wr16(request + 46, static_cast<uint16_t>(length));
    const uint32_t node = rd32(entry + 0);
    g_ecx = node;
    vavodo_call_args(sub_0016AEFA, return_address, {request});
    lower_irql(*irql, return_address + 1);
    g_ecx = node;
    g_edx = request;
    vavodo_call_args(sub_0016A196, return_address + 2, {event});
    *irql = raise_irql(return_address + 3);
    return rd32(handle + 0) != 0 && (rd8(entry + 4) & 0x02) == 0;
}

}  // namespace

// (PadHandle, PadCapabilities): eax 0, 1167 when the device is gone, 5 for
// a class without capabilities, or the failed request's Win32 error. Each
// answer's 2-byte header lands in front of its data.
void sub_001695FB_gen() {
    const uint32_t handle = vavodo_arg(0), caps = vavodo_arg(1);
    uint32_t result = 0;
    uint8_t irql = raise_irql(0x001695FC);
    const uint32_t entry = rd32(handle + 0);
    if (entry == 0 || (rd8(entry + 4) & 0x02)) {
        result = kDeviceNotConnected;
    } else {
        vavodo_fill(caps, 0, 25);
        wr8(caps + 0, rd8(entry + 11));
        const uint32_t pad_class = rd32(entry + 14);
        if (rd8(pad_class + 40) & 0x01) {
            result = 5;
        } else {
            const uint32_t frame = g_esp - 64, request = frame, event = frame + 48;
            g_esp = frame;
            const struct {
                uint16_t value;
                uint32_t descriptor, buffer;
            } asks[] = {{0x0200, rd32(pad_class + 12), caps + 19}, {0x0100, rd32(pad_class + 8), caps + 1}};
            uint32_t return_address = 0x001695FD;
            for (const auto& ask : asks) {
                const uint32_t length = rd8(ask.descriptor) + 2u;
                if (!capabilities_request(handle, entry, request, event, ask.value, length, ask.buffer, &irql,
                                          return_address)) {
                    result = kDeviceNotConnected;
                    break;
                }
                if (static_cast<int32_t>(rd32(request + 4)) < 0) {
                    result = status_to_win32(rd32(request + 4));
                    break;
                }
                return_address += 4;
            }
            g_esp = frame + 64;
        }
    }
    wr16(caps + 1, 0);
    lower_irql(irql, 0x00169606);
    g_eax = result;
    vavodo_ret(8);
}
