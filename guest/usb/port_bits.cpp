// A device node's port bit number: the bit of the device type masks that
// stands for the node, from its path of ports below the root hub (32: none).
#include "guest/usb/device_node.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

// The path has room for this many levels below the root hub.
const uint32_t kDeepestLevel = 5;

uint32_t port_of(uint32_t node) { return rd8(node + 4) & 0x7F; }

}  // namespace

// ecx node: stores its port bit number at +20. The path (root hub first)
// lies on the stack for the rule the hardware flags choose.
void sub_0016B029() {
    const uint32_t node = g_ecx;
    uint32_t path[kDeepestLevel + 1] = {};
    uint32_t depth = 0;
    uint32_t at = node;
    // Walk up to the root hub; a tree deeper than the path (or broken off
    // below a root) has no port bit.
    while (rd8(at + 0) != 0) {
        const uint8_t parent = rd8(at + 1);
        if (depth == kDeepestLevel || parent == kNoNode) {
            wr32(node + 20, kPortBitNone);
            vavodo_ret();
            return;
        }
        depth++;
        at = node_at(parent);
    }
    at = node;
    for (uint32_t level = depth + 1; level-- > 0; at = node_at(rd8(at + 1))) path[level] = at;

    const uint32_t frame = g_esp - 4 * (kDeepestLevel + 1);
    g_esp = frame;
    for (uint32_t level = 0; level <= depth; level++) wr32(frame + 4 * level, path[level]);
    g_ecx = node;
    if (rd8(rd32(kSlotHardwareInfo)) & 1)
        vavodo_call_args(sub_0016AFE7, 0x0016B02A, {frame, depth});
    else
        vavodo_call_args(sub_0016AE85, 0x0016B02B, {frame, depth});
    g_esp = frame + 4 * (kDeepestLevel + 1);
    vavodo_ret();
}

// ecx node, (path, depth): root ports 1..4 give 2, 3, 0, 1; the port of the
// next level may add 16 (a device in a controller's second slot).
void sub_0016AE85() {
    const uint32_t node = g_ecx, path = vavodo_arg(0), depth = vavodo_arg(1);
    uint32_t bit = kPortBitNone;
    const uint32_t root_port = depth == 0 ? 0 : port_of(rd32(path + 4));
    if (root_port >= 1 && root_port < 5) {
        const uint32_t base = (root_port - 1) ^ 2;
        if (rd8(node + 0) == 1) {
            if (depth == 1 || (depth == 2 && rd8(kLargeConfigurationFlag) != 0)) bit = base;
        } else if (depth == 1) {
            bit = base;
        } else {
            const uint32_t slot = port_of(rd32(path + 8)) - 1;
            if (slot == 2)
                bit = base + 16;
            else if (slot <= 3)
                bit = base;
        }
    }
    wr32(node + 20, bit);
    vavodo_ret(8);
}

// ecx node, (path, depth): behind the console's internal hub on root port 1,
// whose ports count as root ports.
void sub_0016AFE7() {
    const uint32_t node = g_ecx, path = vavodo_arg(0), depth = vavodo_arg(1);
    const uint32_t hub = depth == 0 ? 0 : rd32(path + 4);
    if (hub == 0 || rd8(hub + 0) != 1 || port_of(hub) != 1) {
        wr32(node + 20, kPortBitNone);
    } else if (depth == 1) {
        wr32(node + 20, 0);
    } else {
        wr32(path + 4, rd32(path));
        vavodo_call_args(sub_0016AE85, 0x0016AFE8, {path + 4, depth - 1});
    }
    vavodo_ret(8);
}
