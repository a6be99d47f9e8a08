// The device node pool's entry constructor and take, and the completion call
// every layer of the stack uses to finish a request.
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

// ecx node: a free entry (kind 0xFF, no parent, child or sibling); eax the node.
void sub_0016BD3E() {
    wr8(g_ecx + 0, 0xFF);
    wr8(g_ecx + 1, 0x80);
    wr8(g_ecx + 2, 0x80);
    wr8(g_ecx + 3, 0x80);
    g_eax = g_ecx;
    vavodo_ret();
}

// ecx UsbEnumerator: eax a node taken from the pool's free list, or 0 when
// the list is empty or there is no pool.
void sub_0016B0CE() {
    const uint32_t enumerator = g_ecx;
    const uint8_t index = rd8(enumerator + 0x79);
    const uint32_t pool = rd32(enumerator + 0xE0);
    uint32_t node = 0;
    // A pool that could not be allocated has no nodes, whatever the index says.
    if (index != 0x80 && pool != 0) {
        node = pool + 32u * index;
        wr8(enumerator + 0x79, rd8(node + 1));
        wr8(node + 1, 0x80);
        wr8(node + 2, 0x80);
        wr8(node + 3, 0x80);
        wr32(node + 28, 0);
        wr8(node + 7, 0xFF);
    }
    g_eax = node;
    vavodo_ret();
}

// (request): runs the request's completion routine, when it has one, with
// (request, context); eax as the routine leaves it.
void sub_0016B11E() {
    const uint32_t request = vavodo_arg(0);
    const uint32_t routine = rd32(request + 8);
    if (routine == 0) {
        g_eax = 0;
    } else {
        vavodo_icall_args(routine, 0x0016B11F, {request, rd32(request + 12)});
    }
    vavodo_ret(4);
}
