// The input side of an opened controller: the interrupt-IN transfer's
// completion (resubmitting it while polling, clearing a stall, counting
// failures), the gamepad report hook, and the completion of the IN
// endpoint's clear-halt.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kStall = 0xC0000004;
const uint8_t kCloserWaits = 0x01, kPollAutomatically = 0x08, kRemoved = 0x02;
const uint8_t kFailureStep = 0x10, kFailuresBeforeReenumeration = 0x40;

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }

bool closing_or_removed(uint32_t record, uint32_t entry) {
    return (rd8(record + 162) & kCloserWaits) || entry == 0 || (rd8(entry + 4) & kRemoved);
}

void submit(uint32_t entry, uint32_t request, uint32_t return_address) {
    g_ecx = rd32(entry + 0);
    vavodo_call_args(sub_0016AEFA, return_address, {request});
}

// One more failed input transfer; the fourth in a row hands the device to
// re-enumeration. True when the transfer may be tried again.
bool count_failure(uint32_t entry, uint32_t return_address) {
    const uint8_t flags = static_cast<uint8_t>(rd8(entry + 4) + kFailureStep);
    wr8(entry + 4, flags);
    if ((flags & 0xF0) < kFailuresBeforeReenumeration) return true;
    g_ecx = rd32(entry + 0);
    vavodo_call(sub_0016C1C1, return_address);
    return false;
}

// The record's request block as the interrupt-IN transfer.
void input_transfer(uint32_t record, uint32_t entry) {
    const uint32_t r = record + 82;
    wr8(r + 0, 0x28);
    wr8(r + 1, 0x41);
    wr32(r + 8, 0x00169F37);
    wr32(r + 12, record);
    wr32(r + 16, rd32(record + 12));
    wr32(r + 20, rd8(entry + 12));
    wr32(r + 24, record + 50);
    wr8(r + 28, 2);
    wr8(r + 29, 1);
    wr8(r + 30, 0);
}

}  // namespace

// (request, PadHandle): a report arrived, the transfer failed or stalled.
void sub_00169F37() {
    const uint32_t request = vavodo_arg(0), record = vavodo_arg(1);
    const uint32_t entry = rd32(record + 0);
    if (closing_or_removed(record, entry)) {
        vavodo_ret(8);
        return;
    }
    const uint32_t status = rd32(request + 4);
    if (status == kStall) {
        wr8(request + 28, 0);
        wr8(request + 29, 0);
        wr8(request + 30, 0);
        wr8(request + 0, 0x30);
        wr8(request + 1, 0x40);
        wr32(request + 8, 0x00169FFF);
        wr32(request + 12, record);
        wr32(request + 16, 0);
        wr32(request + 20, 0);
        wr32(request + 24, 0);
        wr8(request + 40, 0x02);  // to the endpoint
        wr8(request + 41, 0x01);  // CLEAR_FEATURE
        wr16(request + 42, 0);    // ENDPOINT_HALT
        wr16(request + 44, rd8(entry + 8));
        wr16(request + 46, 0);
        submit(entry, request, 0x00169F38);
    } else if (failed(status)) {
        wr32(request + 20, rd8(entry + 12));
        if (count_failure(entry, 0x00169F39)) submit(entry, request, 0x00169F3A);
    } else {
        wr8(entry + 4, rd8(entry + 4) & 0x0D);
        const uint32_t hook = rd32(rd32(entry + 14) + 36);
        if (hook != 0) {
            g_ecx = record;
            g_edx = status;
            vavodo_icall_args(hook, 0x00169F3B, {});
        }
        wr32(record + 8, rd32(record + 8) + 1);
        wr32(record + 4, 0);
        wr32(request + 20, rd8(entry + 12));
        if (rd8(record + 162) & kPollAutomatically) submit(entry, request, 0x00169F3C);
    }
    vavodo_ret(8);
}

// (request, PadHandle): the IN endpoint's halt cleared (or not). On success
// the endpoint starts again at DATA0 and polling resumes; a failed
// clear-halt counts as a failed input transfer.
void sub_00169FFF() {
    const uint32_t request = vavodo_arg(0), record = vavodo_arg(1);
    const uint32_t entry = rd32(record + 0);
    if (closing_or_removed(record, entry)) {
        vavodo_ret(8);
        return;
    }
    bool again = true;
    if (failed(rd32(request + 4))) {
        again = count_failure(entry, 0x0016A000);
    } else {
        wr8(request + 0, 0x18);
        wr8(request + 1, 0x05);  // set the endpoint state
        wr32(request + 8, 0);
        wr32(request + 16, rd32(record + 12));
        wr32(request + 20, 4);  // not halted, next packet DATA0
        submit(entry, request, 0x0016A001);
        again = (rd8(record + 162) & kPollAutomatically) != 0;
    }
    input_transfer(record, entry);
    if (again) submit(entry, request, 0x0016A002);
    vavodo_ret(8);
}

// ecx PadHandle: the gamepad report over the state. Analog buttons of 31 or
// less read 0; analog activity or any of the first six button bits keeps
// the system from idling.
void sub_0016A08D() {
    const uint32_t record = g_ecx;
    const uint32_t n = rd32(record + 82 + 20);
    if (n >= 2) {
        const uint32_t bytes = n - 2 < 30 ? n - 2 : 30;  // the state holds 30
        for (uint32_t i = 0; i < bytes; i++) wr8(record + 20 + i, rd8(record + 52 + i));
        bool active = false;
        for (uint32_t a = record + 22; a < record + 30; a++) {
            if (rd8(a) <= 31)
                wr8(a, 0);
            else
                active = true;
        }
        if (active || (rd8(record + 20) & 0x3F)) vavodo_call(sub_000FEECF, 0x0016A08E);
    }
    g_ecx = record;
    vavodo_ret();
}
