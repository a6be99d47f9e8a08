// Endpoint records: taken from the pool, opened with their ED and schedule
// place, closed and aborted.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

// eax a free EndpointRecord, or 0 when the pool has none.
void sub_0016D1EF() {
    const uint32_t endpoint = rd32(kFreeEndpoints);
    if (endpoint != 0) wr32(kFreeEndpoints, rd32(endpoint + kEpLink));
    g_eax = endpoint;
    vavodo_ret();
}

namespace {

uint32_t bus_overhead(uint8_t type) {
    switch (type) {
    case 1: return 9;   // isochronous
    case 3: return 13;  // interrupt
    default: return 0;  // control and bulk take no periodic time
    }
}

}  // namespace

// ecx HostControllerRecord, edx UsbRequest (function 2): an EndpointRecord
// with its ED, scheduled; request +16 the record (0 when scheduling failed,
// untouched when the pool had none); eax and +4 the status.
void sub_0016D202() {
    const uint32_t record = g_ecx, request = g_edx;
    uint32_t status = 0;
    const uint8_t irql = raise_irql(0x0016D203);
    const uint32_t endpoint = rd32(kFreeEndpoints);
    if (endpoint == 0) {
        status = kStatusNoResources;
    } else {
        wr32(kFreeEndpoints, rd32(endpoint + kEpLink));
        vavodo_fill(endpoint, 0, kEndpointRecordSize);
        wr32(endpoint + kEpPhysical, endpoint - rd32(kPoolVirtualMinusPhysical));
        const uint8_t type = rd8(request + 22), address = rd8(request + 21);
        const bool low_speed = (rd8(request + 30) & 1) != 0;
        const uint32_t packet = rd16(request + 28) & 0x7FF;
        wr8(endpoint + kEpType, type);
        wr8(endpoint + kEpInterval, rd8(request + 23));
        uint32_t time = 0;
        if (const uint32_t overhead = bus_overhead(type)) {
            time = (overhead + rd16(request + 28)) * 56 / 6;
            if (rd8(request + 30) != 0) time *= 8;
        }
        wr16(endpoint + kEpBusTime, static_cast<uint16_t>(time));
        const uint32_t direction = type == 0 ? 0 : (address & 0x80) ? 2 : 1;
        wr32(endpoint, (rd8(request + 20) & 0x7Fu) | ((address & 0x0Fu) << 7) | (direction << 11) |
                           (low_speed ? 1u << 13 : 0) | (1u << 14) | (packet << 16));
        if (const uint32_t bitmap = rd32(request + 24)) {
            const uint32_t bit = (address & 0x80) ? 16 + (address & 0x0F) : (address & 0x0F);
            if ((rd32(bitmap) >> bit) & 1) wr32(endpoint + kEdHeadP, 2);  // toggleCarry: DATA1 next
        }
        g_ecx = record;
        g_edx = endpoint;
        if (type == 1 || type == 3) {
            vavodo_call(sub_0016E7DA, 0x0016D204);
            status = g_eax;
        } else {
            vavodo_call(sub_0016E6C0, 0x0016D205);
        }
        if (status & 0x80000000) {
            wr32(request + kRqEndpoint, 0);
            wr32(endpoint + kEpLink, rd32(kFreeEndpoints));
            wr32(kFreeEndpoints, endpoint);
        } else {
            wr32(request + kRqEndpoint, endpoint);
        }
    }
    wr32(request + kRqStatus, status);
    lower_irql(irql, 0x0016D206);
    g_eax = status;
    vavodo_ret();
}

// ecx HostControllerRecord, edx UsbRequest (function 67): the endpoint
// closing, its waiting requests cancelled, out of the schedule and paused;
// the request waits on the close list. eax 0x40000000.
void sub_0016D60B() {
    const uint32_t record = g_ecx, request = g_edx;
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    const uint8_t irql = raise_irql(0x0016D60C);
    wr8(endpoint + kEpFlags, static_cast<uint8_t>(rd8(endpoint + kEpFlags) | 0x10));
    g_ecx = record;
    g_edx = endpoint;
    vavodo_call(sub_0016D466, 0x0016D60D);
    const uint8_t type = rd8(endpoint + kEpType);
    g_ecx = record;
    g_edx = endpoint;
    if (type == 1 || type == 3)
        vavodo_call(sub_0016E9B6, 0x0016D60E);
    else
        vavodo_call(sub_0016E6FD, 0x0016D60F);
    g_ecx = record;
    g_edx = endpoint;
    vavodo_call(sub_0016D4DC, 0x0016D610);
    wr32(request + 20, rd32(record + kHcrCloseList));
    wr32(record + kHcrCloseList, request);
    lower_irql(irql, 0x0016D611);
    g_eax = kStatusPending;
    vavodo_ret();
}

// ecx HostControllerRecord, edx UsbRequest (function 70): waiting requests
// cancelled; with requests on the hardware the abort waits for a frame
// boundary (eax 0x40000000), else eax 0.
void sub_0016D672() {
    const uint32_t record = g_ecx, request = g_edx;
    const uint32_t endpoint = rd32(request + kRqEndpoint);
    const uint8_t irql = raise_irql(0x0016D673);
    uint32_t result = 0;
    g_ecx = record;
    g_edx = endpoint;
    vavodo_call(sub_0016D466, 0x0016D674);
    if (rd8(endpoint + kEpOnHardware) != 0) {
        wr32(request + 20, rd32(record + kHcrAbortList));
        wr32(record + kHcrAbortList, request);
        g_ecx = record;
        g_edx = endpoint;
        vavodo_call(sub_0016D4DC, 0x0016D675);
        result = kStatusPending;
    }
    lower_irql(irql, 0x0016D676);
    g_eax = result;
    vavodo_ret();
}
