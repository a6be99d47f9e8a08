// The core's request entry for class drivers and the enumerator: fills in
// what only the device node knows, makes requests without a completion
// synchronous where their code asks, and keeps one default control endpoint
// for all the interfaces of a device.
#include "guest/usb/usb_calls.h"
#include "guest/usb/device_node.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint8_t kKindInterface = 5;
const uint8_t kOpenEndpoint = 0x02, kCloseEndpoint = 0x43, kControlTransfer = 0x40;
const uint8_t kOpenDefaultEndpoint = 0x82, kCloseDefaultEndpoint = 0xC3;


// The host controller record the node's requests go to.
uint32_t controller_of(uint32_t node) { return rd32(node + 12) + 24; }

uint32_t to_controller(uint32_t node, uint32_t request, uint32_t return_address) {
    vavodo_call_args(sub_0016D6C5, return_address, {controller_of(node), request});
    return g_eax;
}

// Completes the request at once with status 0.
void complete_now(uint32_t request, uint32_t return_address) {
    wr32(request + 4, 0);
    vavodo_call_args(sub_0016B11E, return_address, {request});
}

}  // namespace

// ecx node, (request): eax the status. Codes with bit 6 and no completion
// routine wait here on an event of their own until the request completes.
void sub_0016AEFA() {
    const uint32_t node = g_ecx, request = vavodo_arg(0);
    const uint8_t code = rd8(request + 1);
    const uint32_t frame = g_esp - 16;
    g_esp = frame;
    const uint32_t event = frame;
    const bool synchronous = (code & 0x40) != 0 && rd32(request + 8) == 0;
    if (synchronous) {
        // A notification event, not signalled, with an empty wait list.
        wr8(event + 0, 0);
        wr8(event + 1, 0);
        wr8(event + 2, 4);
        wr8(event + 3, 0);
        wr32(event + 4, 0);
        wr32(event + 8, event + 8);
        wr32(event + 12, event + 8);
        wr32(request + 8, 0x0016AB21);
        wr32(request + 12, event);
    }

    uint32_t status;
    switch (code) {
    case kOpenEndpoint:
        wr8(request + 20, rd8(node + 5));
        wr32(request + 24, node + 24);
        wr8(request + 30, rd8(node + 4) >> 7);
        break;
    case 0x09:
        wr8(request + 20, rd8(node + 5));
        break;
    case kControlTransfer:
        if (rd32(request + 16) == 0) wr32(request + 16, rd32(node + 8));
        if (rd8(request + 41) == 9) wr32(node + 24, 0);  // SET_CONFIGURATION: every toggle back to DATA0
        break;
    case kCloseEndpoint:
        wr32(request + 24, node + 24);
        break;
    }
    if (code == kOpenDefaultEndpoint) {
        g_ecx = node;
        vavodo_call_args(sub_0016ACBE, 0x0016AEFB, {request});
        status = g_eax;
    } else if (code == kCloseDefaultEndpoint) {
        g_ecx = node;
        vavodo_call_args(sub_0016AD44, 0x0016AEFC, {request});
        status = g_eax;
    } else {
        status = to_controller(node, request, 0x0016AEFD);
    }

    if (synchronous) {
        // Pending: the completion signals the event. A negative status is
        // already complete.
        if (status >= 0x40000000 && status < 0x80000000) {
            vavodo_kernel_call(kSlotKeWaitForSingleObject, 0x0016AEFE, {event, 0, 0, 0, 0});
            status = rd32(request + 4);
        }
        wr32(request + 8, 0);
        wr32(request + 12, 0);
    }
    g_esp = frame + 16;
    g_eax = status;
    vavodo_ret(4);
}

// ecx node, (request): opens the device's default control endpoint, or
// shares the one its device already has open; eax the status.
void sub_0016ACBE() {
    const uint32_t node = g_ecx, request = vavodo_arg(0);
    const bool interface = rd8(node + 0) == kKindInterface;
    const uint32_t parent = interface ? node_at(rd8(node + 1)) : 0;
    if (parent != 0 && rd32(parent + 8) != 0) {
        wr32(node + 8, rd32(parent + 8));
        complete_now(request, 0x0016ACBF);
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr8(request + 21, 0);
    wr8(request + 22, 0);  // control
    wr8(request + 20, rd8(node + 5));
    wr16(request + 28, rd8(node + 6));
    wr32(request + 24, 0);
    wr8(request + 30, rd8(node + 4) >> 7);
    wr8(request + 1, kOpenEndpoint);
    const uint32_t status = to_controller(node, request, 0x0016ACC0);
    if (static_cast<int32_t>(status) >= 0) {
        const uint32_t handle = rd32(request + 16);
        wr32(node + 8, handle);
        if (parent != 0) wr32(parent + 8, handle);
    }
    wr32(request + 16, 0);
    g_eax = status;
    vavodo_ret(4);
}

// ecx node, (request): lets the node's default endpoint go, closing it when
// no other interface of the device still holds it; eax the status.
void sub_0016AD44() {
    const uint32_t node = g_ecx, request = vavodo_arg(0);
    const uint32_t handle = rd32(node + 8);
    wr32(node + 8, 0);
    if (rd8(node + 0) == kKindInterface) {
        const uint32_t parent = node_at(rd8(node + 1));
        if (parent != 0) {
            for (uint32_t child = node_at(rd8(parent + 2)); child != 0; child = node_at(rd8(child + 3))) {
                if (rd32(child + 8) == handle) {
                    complete_now(request, 0x0016AD45);
                    g_eax = 0;
                    vavodo_ret(4);
                    return;
                }
            }
            wr32(parent + 8, 0);
        }
    }
    wr32(request + 24, 0);
    wr8(request + 1, kCloseEndpoint);
    wr32(request + 16, handle);
    g_eax = to_controller(node, request, 0x0016AD46);
    vavodo_ret(4);
}

// (request, event): the completion of a synchronous request.
void sub_0016AB21() {
    vavodo_kernel_call(kSlotKeSetEvent, 0x0016AB22, {vavodo_arg(1), 0, 0});
    vavodo_ret(8);
}

// ecx node, (request): eax the status of the cancel on the node's controller.
void sub_0016AB32() {
    const uint32_t node = g_ecx, request = vavodo_arg(0);
    vavodo_call_args(sub_0016D554, 0x0016AB33, {controller_of(node), request});
    vavodo_ret(4);
}
