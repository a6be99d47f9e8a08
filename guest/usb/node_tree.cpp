// The device node tree: nodes are 32-byte entries of the enumerator's pool,
// linked by byte indices (0x80 none) to their parent, first child and next
// sibling.
#include "guest/usb/device_node.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {


}  // namespace

// ecx node: eax its parent, or 0.
void sub_0016AADC() {
    g_eax = node_at(rd8(g_ecx + 1));
    vavodo_ret();
}

// ecx node: eax its first child, or 0.
void sub_0016AAF3() {
    g_eax = node_at(rd8(g_ecx + 2));
    vavodo_ret();
}

// ecx node: eax its next sibling, or 0.
void sub_0016AB0A() {
    g_eax = node_at(rd8(g_ecx + 3));
    vavodo_ret();
}

// ecx node: eax the class driver's context.
void sub_0016AB45() {
    g_eax = rd32(g_ecx + 28);
    vavodo_ret();
}

// ecx node, (context): eax the context it replaces.
void sub_0016AB49() {
    g_eax = rd32(g_ecx + 28);
    wr32(g_ecx + 28, vavodo_arg(0));
    vavodo_ret(4);
}

// ecx node: al its interface number.
void sub_0016AB56() {
    vavodo_set_al(rd8(g_ecx + 2));
    vavodo_ret();
}

// ecx node, (slot): sets the node's device type slot.
void sub_0016AB5A() {
    wr8(g_ecx + 7, static_cast<uint8_t>(vavodo_arg(0)));
    vavodo_ret(4);
}

// ecx node: eax its port bit number.
void sub_0016ACBA() {
    g_eax = rd32(g_ecx + 20);
    vavodo_ret();
}

// ecx hub node, (port): eax the child on that port, or 0.
void sub_0016ADB0() {
    const uint8_t port = vavodo_arg(0) & 0x7F;
    uint32_t child = node_at(rd8(g_ecx + 2));
    while (child != 0 && (rd8(child + 4) & 0x7F) != port) child = node_at(rd8(child + 3));
    g_eax = child;
    vavodo_ret(4);
}

// ecx parent, (child): the child becomes the parent's last child.
void sub_0016ADE1() {
    const uint32_t parent = g_ecx, child = vavodo_arg(0);
    wr8(child + 3, kNoNode);
    wr8(child + 1, node_index(parent));
    if (rd8(parent + 2) == kNoNode) {
        wr8(parent + 2, node_index(child));
    } else {
        uint32_t last = node_at(rd8(parent + 2));
        while (rd8(last + 3) != kNoNode) last = node_at(rd8(last + 3));
        wr8(last + 3, node_index(child));
    }
    vavodo_ret(4);
}

// ecx parent, (child): takes the child out of the parent's list; al 1 while
// the parent still has children.
void sub_0016AE29() {
    const uint32_t parent = g_ecx, child = vavodo_arg(0);
    const uint8_t index = node_index(child);
    if (rd8(parent + 2) == index) {
        wr8(parent + 2, rd8(child + 3));
    } else {
        for (uint32_t before = node_at(rd8(parent + 2)); before != 0; before = node_at(rd8(before + 3))) {
            if (rd8(before + 3) == index) {
                wr8(before + 3, rd8(child + 3));
                break;
            }
        }
    }
    wr8(child + 3, kNoNode);
    wr8(child + 1, kNoNode);
    vavodo_set_al(rd8(parent + 2) != kNoNode ? 1 : 0);
    vavodo_ret(4);
}
