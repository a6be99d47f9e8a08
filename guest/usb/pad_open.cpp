// Opening a controller record on a ready device entry: the endpoints, a
// first report fetched with a bounded wait, then polling started.
#include "guest/usb/status_tables.h"
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

// Head of a singly linked list of free records, joined through +167 of each record. A class takes
// one only while its own count at +1 is above zero.
const uint32_t kFreeHandles = 0x008D69C8;
const uint32_t kDeviceNotConnected = 1167, kAlreadyOpen = 32, kNoRecord = 14;
const uint8_t kDefaultEndpointOpen = 0x02, kPollAutomatically = 0x08;

uint32_t submit(uint32_t entry, uint32_t request, uint32_t return_address) {
    g_ecx = rd32(entry + 0);
    vavodo_call_args(sub_0016AEFA, return_address, {request});
    return g_eax;
}

// The record's request block as an open-endpoint request for `address`.
uint32_t open_interrupt(uint32_t record, uint32_t entry, uint8_t address, uint8_t interval, uint32_t return_address) {
    // The one request block of the record, at +82, serves each step of an open in turn, so
    // whatever a request returns must be copied out before the next is built.
    const uint32_t r = record + 82;
    wr8(r + 0, 0x20);
    wr8(r + 1, 0x02);
    // No completion routine: the callers go by the status that submit returns and read the
    // endpoint's handle from +16 straight away.
    wr32(r + 8, 0);
    wr8(r + 21, address);
    wr8(r + 22, 3);  // interrupt
    wr8(r + 23, interval);
    wr16(r + 28, 32);
    return submit(entry, r, return_address);
}

}  // namespace

// ecx PadHandle, edx polling parameters: the default endpoint, the
// interrupt-IN endpoint and, when asked for and present, the interrupt-OUT
// one. eax the last request status.
void sub_00169DDB() {
    const uint32_t record = g_ecx, polling = g_edx;
    const uint32_t entry = rd32(record + 0), r = record + 82;
    wr8(r + 0, 0x20);
    wr8(r + 1, 0x82);
    wr32(r + 8, 0);
    uint32_t status = submit(entry, r, 0x00169DDC);
    if (static_cast<int32_t>(status) >= 0) {
        // Set only once the default endpoint is really open, so the flag in the record tells which
        // opens succeeded.
        wr8(record + 162, rd8(record + 162) | kDefaultEndpointOpen);
        status = open_interrupt(record, entry, rd8(entry + 8), rd8(polling + 1), 0x00169DDD);
        if (static_cast<int32_t>(status) >= 0) wr32(record + 12, rd32(r + 16));
        if ((rd8(polling) & 0x02) && rd8(entry + 9) != 0) {
            status = open_interrupt(record, entry, rd8(entry + 9), rd8(polling + 2), 0x00169DDE);
            // While +16 stays 0, sub_0016A46C sends output as SET_REPORT on the default endpoint
            // instead.
            if (static_cast<int32_t>(status) >= 0) wr32(record + 16, rd32(r + 16));
        }
    }
    g_eax = status;
    vavodo_ret();
}

// ecx PadClass, edx port bit number, esi polling parameters; (handle
// variable, polling parameters): eax the Win32 error, the handle variable
// set on success. Every failure after a record was taken closes it again.
void sub_0016A74A() {
    const uint32_t pad_class = g_ecx, port_bit = g_edx;
    const uint32_t handle_out = vavodo_arg(0), polling = vavodo_arg(1);
    const uint32_t saved_esi = g_esi;
    uint32_t result = 0, record = 0;
    bool free_on_exit = false;
    // Cleared first, because sub_00169599_gen takes a zero handle as failure and only then sets
    // the last error from eax.
    wr32(handle_out, 0);
    uint8_t irql = raise_irql(0x0016A74B);

    g_ecx = pad_class;
    g_edx = port_bit;
    vavodo_call(sub_00169D71, 0x0016A74C);
    const uint32_t entry = g_eax;
    if (entry == 0) {
        result = kDeviceNotConnected;
    } else if (rd32(entry + 18) != 0) {
        result = kAlreadyOpen;
    } else if (rd8(pad_class + 1) == 0) {
        result = kNoRecord;
    } else {
        wr8(pad_class + 1, static_cast<uint8_t>(rd8(pad_class + 1) - 1));
        record = rd32(kFreeHandles);
        // The link must be read before the fill below: it occupies bytes 167 to 170 of the 171
        // that are cleared.
        wr32(kFreeHandles, rd32(record + 167));
        vavodo_fill(record, 0, 171);
        wr32(record + 0, entry);
        wr32(record + 163, pad_class);
        if (rd8(polling) & 1) wr8(record + 162, kPollAutomatically);
        // Entry and record now point at each other. A nonzero +18 makes a second open return 32
        // and lets pad_remove_device find the record to close.
        wr32(entry + 18, record);
        free_on_exit = true;

        g_ecx = record;
        g_edx = polling;
        vavodo_call(sub_00169DDB, 0x0016A74D);
        const uint32_t status = g_eax;
        const uint32_t open_hook = rd32(pad_class + 24);
        bool refused = false;
        // The class's open hook runs only with the endpoints open; a zero answer from it refuses
        // the device with error 14.
        if (static_cast<int32_t>(status) >= 0 && open_hook != 0) {
            g_ecx = record;
            vavodo_icall_args(open_hook, 0x0016A74E, {});
            refused = g_eax == 0;
        }
        if (static_cast<int32_t>(status) < 0) {
            result = status_to_win32(status);
        } else if (refused) {
            result = kNoRecord;
        } else {
            // The state starts as the class's default report.
            const uint32_t descriptor = rd32(pad_class + 8);
            const uint8_t length = rd8(descriptor);
            const uint32_t report = rd32(descriptor + 1);
            // Report data starts at +52, behind the 2-byte header at +50. The length must not
            // exceed 30, since +82 is where the request block begins.
            for (uint32_t i = 0; i < length; i++) wr8(record + 52 + i, rd8(report + i));
            for (uint32_t i = 0; i < 30; i++) wr8(record + 20 + i, rd8(record + 52 + i));

            // A first report through GET_REPORT, awaited at most 50 ms.
            const uint32_t r = record + 82, event = g_esp - 16;
            g_esp = event;
            wr32(event + 0, 0x00040001);  // a synchronization event, not signalled
            wr32(event + 4, 0);
            wr32(event + 8, event + 8);
            wr32(event + 12, event + 8);
            const uint8_t report_length = rd8(entry + 12);
            wr8(r + 0, 0x30);
            wr8(r + 1, 0x40);
            wr32(r + 8, 0x0016AB21);
            wr32(r + 12, event);
            wr32(r + 16, 0);
            wr32(r + 20, report_length);
            wr32(r + 24, record + 50);
            wr8(r + 28, 2);
            wr8(r + 29, 1);
            wr8(r + 30, 0);
            wr8(r + 40, 0xA1);
            wr8(r + 41, 0x01);
            wr16(r + 42, 0x0100);
            wr16(r + 44, rd8(entry + 5));
            wr16(r + 46, report_length);
            submit(entry, r, 0x0016A74F);
            // The wait can block, which is not allowed at DISPATCH_LEVEL, so the level drops
            // around it.
            lower_irql(irql, 0x0016A750);
            g_ecx = rd32(entry + 0);
            g_edx = r;
            vavodo_call_args(sub_0016A196, 0x0016A751, {event});
            irql = raise_irql(0x0016A752);
            g_esp = event + 16;

            // The device may have gone during the wait, so what was checked before it is read
            // again.
            if (rd32(record + 0) == 0 || (rd8(entry + 4) & 0x02)) {
                result = kDeviceNotConnected;
            } else {
                // A failed first report does not fail the open: the hook is skipped and the
                // default report stays as the state.
                if (static_cast<int32_t>(rd32(r + 4)) >= 0 && rd32(pad_class + 36) != 0) {
                    g_ecx = record;
                    vavodo_icall_args(rd32(pad_class + 36), 0x0016A753, {});
                }
                // Polling: the interrupt-IN transfer.
                wr8(r + 0, 0x28);
                wr8(r + 1, 0x41);
                wr32(r + 8, 0x00169F37);
                wr32(r + 12, record);
                wr32(r + 16, rd32(record + 12));
                // Set again because this field held the previous transfer's length; sub_00169F37
                // also restores it before resubmitting.
                wr32(r + 20, report_length);
                wr32(r + 24, record + 50);
                wr8(r + 28, 2);
                wr8(r + 29, 1);
                wr8(r + 30, 0);
                // Clears the failure count in the high four bits, which count_failure raises by
                // 0x10 each time: 0x31, three failures, becomes 0x01.
                wr8(entry + 4, rd8(entry + 4) & 0x0F);
                if (rd8(record + 162) & kPollAutomatically) submit(entry, r, 0x0016A754);
                // The handle is handed out only here, and clearing free_on_exit leaves the record
                // with the caller.
                wr32(handle_out, record);
                free_on_exit = false;
            }
        }
    }
    lower_irql(irql, 0x0016A755);
    // Closing waits until the level is restored, so sub_0016A3D5 runs at the caller's level, as it
    // does from sub_001695EF_gen.
    if (free_on_exit) {
        g_ecx = record;
        vavodo_call(sub_0016A3D5, 0x0016A756);
    }
    g_esi = saved_esi;
    g_eax = result;
    vavodo_ret(8);
}
