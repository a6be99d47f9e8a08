// Output reports (the motors): sent on the interrupt-OUT endpoint or as
// SET_REPORT on the default one, a stall cleared, and the caller's record
// finished with its Win32 result and its event signalled.
#include "guest/usb/status_tables.h"
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kDeviceNotConnected = 1167, kNotSupported = 50;
const uint32_t kStall = 0xC0000004, kClosing = 0x80000700;
const uint32_t kSlotObReferenceObjectByHandle = 0x0017006C, kSlotObfDereferenceObject = 0x00170064;
const uint32_t kSlotExEventObjectType = 0x0016FFEC;  // data: the event object type

bool closing_or_removed(uint32_t record) {
    const uint32_t entry = rd32(record + 0);
    return (rd8(record + 162) & 0x01) || entry == 0 || (rd8(entry + 4) & 0x02);
}

void submit(uint32_t record, uint32_t request, uint32_t return_address) {
    g_ecx = rd32(rd32(record + 0) + 0);
    vavodo_call_args(sub_0016AEFA, return_address, {request});
}

void finish(uint32_t request, uint32_t output, uint32_t return_address) {
    g_ecx = request;
    g_edx = output;
    vavodo_call(sub_0016A103, return_address);
}

}  // namespace

// ecx PadHandle, edx output record: eax the Win32 error of the submission
// (997 while pending), also in record +0.
void sub_0016A46C() {
    const uint32_t record = g_ecx, output = g_edx;
    const uint32_t request = output + 16;
    uint32_t result;
    const uint8_t irql = raise_irql(0x0016A46D);
    const uint32_t entry = rd32(record + 0);
    if (entry == 0 || (rd8(entry + 4) & 0x02)) {
        result = kDeviceNotConnected;
    } else if (rd8(entry + 13) == 0) {
        result = kNotSupported;
    } else {
        // The caller's event, when it gave one; one that cannot be
        // referenced is dropped.
        if (rd32(output + 4) != 0) {
            const uint32_t status = vavodo_kernel_call(kSlotObReferenceObjectByHandle, 0x0016A46E,
                                                       {rd32(output + 4), rd32(kSlotExEventObjectType), output + 12});
            if (static_cast<int32_t>(status) < 0) {
                wr32(output + 4, 0);
                wr32(output + 12, 0);
            }
        } else {
            wr32(output + 12, 0);
        }
        if (rd8(output + 64) == 0 && rd8(entry + 13) < rd8(output + 65)) wr8(output + 65, rd8(entry + 13));
        const uint32_t pad_class = rd32(record + 163);
        const uint32_t buffer = (rd8(pad_class + 40) & 0x02) ? output + 66 : output + 64;
        const uint8_t length = rd8(output + 65);
        wr32(request + 8, 0x0016A28B);
        wr32(request + 12, output);
        wr32(output + 8, record);
        wr32(request + 20, length);
        wr32(request + 24, buffer);
        wr8(request + 28, 1);  // OUT
        wr8(request + 29, 0);
        wr8(request + 30, 0);
        if (rd32(record + 16) == 0) {
            wr8(request + 0, 0x30);
            wr8(request + 1, 0x40);
            wr32(request + 16, 0);
            wr8(request + 40, 0x21);
            wr8(request + 41, 0x09);  // SET_REPORT
            wr16(request + 42, static_cast<uint16_t>(0x0200 + rd8(output + 64)));
            wr16(request + 44, rd8(entry + 5));
            wr16(request + 46, length);
        } else {
            wr8(request + 0, 0x28);
            wr8(request + 1, 0x41);
            wr32(request + 16, rd32(record + 16));
        }
        submit(record, request, 0x0016A46F);
        result = status_to_win32(g_eax);
    }
    wr32(output + 0, result);
    lower_irql(irql, 0x0016A470);
    g_eax = result;
    vavodo_ret();
}

// (request, output record): the report went out, failed or stalled.
void sub_0016A28B() {
    const uint32_t request = vavodo_arg(0), output = vavodo_arg(1);
    const uint32_t record = rd32(output + 8);
    if (closing_or_removed(record)) wr32(request + 4, kClosing);
    if (rd32(request + 4) == kStall && rd8(request + 1) == 0x41) {
        const uint32_t entry = rd32(record + 0);
        wr8(request + 28, 0);
        wr8(request + 29, 0);
        wr8(request + 30, 0);
        wr8(request + 0, 0x30);
        wr8(request + 1, 0x40);
        wr32(request + 8, 0x0016A130);
        wr32(request + 12, output);
        wr32(request + 16, 0);
        wr32(request + 20, 0);
        wr32(request + 24, 0);
        wr8(request + 40, 0x02);
        wr8(request + 41, 0x01);  // CLEAR_FEATURE(ENDPOINT_HALT)
        wr16(request + 42, 0);
        wr16(request + 44, rd8(entry + 9));
        wr16(request + 46, 0);
        submit(record, request, 0x0016A28C);
    } else {
        finish(request, output, 0x0016A28D);
    }
    vavodo_ret(8);
}

// (request, output record): the OUT endpoint's halt cleared; the record
// ends with the stall's result.
void sub_0016A130() {
    const uint32_t request = vavodo_arg(0), output = vavodo_arg(1);
    const uint32_t record = rd32(output + 8);
    if (closing_or_removed(record)) {
        wr32(request + 4, kClosing);
    } else {
        if (static_cast<int32_t>(rd32(request + 4)) >= 0) {
            wr8(request + 0, 0x18);
            wr8(request + 1, 0x05);  // set the endpoint state
            wr32(request + 8, 0);
            wr32(request + 16, rd32(record + 16));
            wr32(request + 20, 4);  // not halted, next packet DATA0
            submit(record, request, 0x0016A131);
        }
        wr32(request + 4, kStall);
    }
    finish(request, output, 0x0016A132);
    vavodo_ret(8);
}

// ecx request, edx output record: eax the record's final Win32 result; its
// event signalled and released.
void sub_0016A103() {
    const uint32_t request = g_ecx, output = g_edx;
    const uint32_t result = status_to_win32(rd32(request + 4));
    wr32(output + 0, result);
    const uint32_t event = rd32(output + 12);
    if (event != 0) {
        vavodo_kernel_call(kSlotKeSetEvent, 0x0016A104, {event, 0, 0});
        g_ecx = event;  // a fastcall service
        vavodo_kernel_call(kSlotObfDereferenceObject, 0x0016A105, {});
    }
    g_eax = result;
    vavodo_ret();
}
