// Work that waits for a frame boundary: cancels of requests on the
// hardware, endpoint aborts and closes. An endpoint's descriptors are edited
// only once the controller has left it: at or after its release frame, and
// one frame later when it was paused while a DPC was already pending.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kCancelLink = kRqLink, kEndpointWorkLink = 20;

// Whether R's endpoint may be edited at `frame`; a deferral for a pending
// DPC moves the release frame on when `advance`.
bool ready(uint32_t endpoint, uint32_t frame, bool advance) {
    if (frame < rd32(endpoint + kEpReleaseFrame)) return false;
    const uint8_t flags = rd8(endpoint + kEpFlags);
    if (flags & 0x40) {
        wr8(endpoint + kEpFlags, static_cast<uint8_t>(flags & ~0x40));
        if (advance) wr32(endpoint + kEpReleaseFrame, frame + 1);
        return false;
    }
    return true;
}

void unpause(uint32_t endpoint) {
    const uint8_t pauses = static_cast<uint8_t>(rd8(endpoint + kEpPauseCount) - 1);
    wr8(endpoint + kEpPauseCount, pauses);
    if (pauses == 0) {
        wr8(endpoint + kEpFlags, static_cast<uint8_t>(rd8(endpoint + kEpFlags) & ~0x20));
        wr32(endpoint, rd32(endpoint) & ~(1u << 14));
    }
}

void mark_not_accessed(uint32_t td) { wr32(td, (rd32(td) & 0x0FFFFFFF) | 0xF0000000); }

void retire(uint32_t record, uint32_t td, uint32_t return_address) {
    g_ecx = record;
    g_edx = td;
    vavodo_call(sub_0016EE98, return_address);
}

// Takes the whole list, works what is ready and puts the rest back (in
// reverse order); al 1 when any was kept.
template <typename Work>
void work_list(uint32_t head, uint32_t link, uint32_t frame, bool advance, Work work) {
    uint32_t r = rd32(head);
    wr32(head, 0);
    bool kept = false;
    while (r != 0) {
        const uint32_t next = rd32(r + link);
        if (ready(rd32(r + kRqEndpoint), frame, advance)) {
            work(r);
        } else {
            wr32(r + link, rd32(head));
            wr32(head, r);
            kept = true;
        }
        r = next;
    }
    vavodo_set_al(kept ? 1 : 0);
    vavodo_ret();
}

void take_all_off(uint32_t record, uint32_t endpoint, uint32_t return_address) {
    g_ecx = record;
    g_edx = endpoint;
    vavodo_call(sub_0016F046, return_address);
}

}  // namespace

// ecx HostControllerRecord, edx frame: cancels of requests on the hardware.
void sub_0016EF44() {
    const uint32_t record = g_ecx;
    const uint32_t offset = rd32(kPoolVirtualMinusPhysical);
    work_list(record + kHcrCancelList, kCancelLink, g_edx, true, [&](uint32_t request) {
        const uint32_t endpoint = rd32(request + kRqEndpoint);
        const uint32_t head = rd32(endpoint + kEdHeadP), tail = rd32(endpoint + kEdTailP) & ~0xFu;
        uint32_t before = 0, p = head & ~0xFu;
        while (p != 0 && p != tail && rd32(p + offset + 24) != request) {
            before = p;
            p = rd32(p + offset + 8) & ~0xFu;
        }
        if (p != 0 && p != tail) {
            const uint32_t td = p + offset;
            wr32(endpoint + kEdHeadP, (rd32(td + 8) & ~0xFu) | (head & 0xF));
            mark_not_accessed(td);
            retire(record, td, 0x0016EF45);
            if (before != 0) {
                // The requests ahead of this one stay where they were.
                const uint32_t after = rd32(endpoint + kEdHeadP);
                wr32(before + offset + 8, after & ~0xFu);
                wr32(endpoint + kEdHeadP, (head & ~0xFu) | (after & 0xF));
            }
        } else {
            VAVODO_LOG_ONCE("[USB] a cancelled request has no descriptor on its endpoint\n");
        }
        unpause(endpoint);
    });
}

// ecx HostControllerRecord, edx frame: endpoint aborts.
void sub_0016F09C() {
    const uint32_t record = g_ecx;
    work_list(record + kHcrAbortList, kEndpointWorkLink, g_edx, true, [&](uint32_t request) {
        const uint32_t endpoint = rd32(request + kRqEndpoint);
        take_all_off(record, endpoint, 0x0016F09D);
        unpause(endpoint);
        wr32(request + kRqStatus, 0);
        vavodo_call_args(sub_0016B11E, 0x0016F09E, {request});
    });
}

// ecx HostControllerRecord, edx frame: endpoint closes; the data toggle is
// saved in the device's bitmap and the record goes back to the pool.
void sub_0016F123() {
    const uint32_t record = g_ecx;
    work_list(record + kHcrCloseList, kEndpointWorkLink, g_edx, false, [&](uint32_t request) {
        if (rd8(request + kRqFunction) == 0x4A) {
            g_ecx = record;
            g_edx = request;
            vavodo_call(sub_0016F516, 0x0016F124);  // isochronous
            return;
        }
        const uint32_t endpoint = rd32(request + kRqEndpoint);
        take_all_off(record, endpoint, 0x0016F125);
        if (const uint32_t bitmap = rd32(request + 24)) {
            const uint32_t control = rd32(endpoint);
            const uint32_t number = (control >> 7) & 0xF;
            const uint32_t bit = ((control >> 11) & 3) == 2 ? 0x10000u << number : 1u << number;
            if (rd32(endpoint + kEdHeadP) & 2)
                wr32(bitmap, rd32(bitmap) | bit);
            else
                wr32(bitmap, rd32(bitmap) & ~bit);
        }
        wr32(endpoint + kEpLink, rd32(kFreeEndpoints));
        wr32(kFreeEndpoints, endpoint);
        wr32(request + kRqStatus, 0);
        vavodo_call_args(sub_0016B11E, 0x0016F126, {request});
    });
}

// ecx HostControllerRecord, edx EndpointRecord: every descriptor taken off,
// their requests completed as cancelled, and the empty tail freed.
void sub_0016F046() {
    const uint32_t record = g_ecx, endpoint = g_edx;
    const uint32_t offset = rd32(kPoolVirtualMinusPhysical);
    while (rd32(endpoint + kEdHeadP) >= 16) {
        const uint32_t head = rd32(endpoint + kEdHeadP);
        const uint32_t p = head & ~0xFu;
        if (p == (rd32(endpoint + kEdTailP) & ~0xFu)) {
            wr32(endpoint + kEdTailP, 0);
            wr32(endpoint + kEdHeadP, head & 0xF);
            vavodo_call_args(sub_0016E6A3, 0x0016F047, {p + offset});
            break;
        }
        const uint32_t td = p + offset;
        wr32(endpoint + kEdHeadP, (rd32(td + 8) & ~0xFu) | (head & 0xF));
        mark_not_accessed(td);
        retire(record, td, 0x0016F048);
    }
    vavodo_ret();
}
