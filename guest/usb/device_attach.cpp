// Devices coming and going on hub ports: attach queues a node for the
// enumerator (or starts it when idle), detach drops it wherever it is, and
// the remove and release paths hand nodes back to their class driver and
// the pool.
#include "guest/usb/device_node.h"
#include "guest/usb/pad_remove.h"
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint8_t kKindSeveral = 4, kKindInterface = 5, kKindEnumerating = 0xFD, kKindQueued = 0xFE;
const uint32_t kHundredMs = 1000000;  // 100 ns units
const uint8_t kReenumerateRetries = 5;

uint32_t enumerator_timer() { return kEnumerator + 0x50; }
uint32_t enumerator_dpc() { return kEnumerator + 0x34; }

void attach(uint32_t hub, uint8_t port, uint8_t retries, uint32_t return_address) {
    g_ecx = hub;
    vavodo_call_args(sub_0016BD82, return_address, {port, retries});
}

void release(uint32_t node, uint32_t return_address) {
    g_ecx = node;
    vavodo_call(sub_0016BFD3, return_address);
}

// The node to its class driver's remove routine, or released when none is
// bound. The controller class driver's routine runs at the address its
// start-up bound.
void remove_one(uint32_t node, uint32_t driver_ra, uint32_t release_ra) {
    const uint32_t driver = rd32(node + 16);
    if (driver == 0) {
        release(node, release_ra);
        return;
    }
    const uint32_t routine = rd32(driver + 12);
    if (routine != 0 && routine == pad_remove_address()) {
        vavodo_push32(node);
        vavodo_call(pad_remove_device, driver_ra);
    } else {
        vavodo_icall_args(routine, driver_ra, {node});
    }
}

void free_address(uint32_t host, uint8_t address) {
    if (address == 0 || address > 127) return;
    const uint32_t word = host + 8 + 4 * ((address - 1) / 32);
    wr32(word, rd32(word) & ~(1u << ((address - 1) % 32)));
}

}  // namespace

// ecx UsbEnumerator, (node): the node back in the pool; eax its index.
void sub_0016BD50() {
    const uint32_t node = vavodo_arg(0);
    const uint8_t index = node_index(node);
    wr8(node + 0, 0xFF);
    wr8(node + 1, rd8(g_ecx + 0x79));
    wr8(g_ecx + 0x79, index);
    g_eax = index;
    vavodo_ret(4);
}

// ecx hub node, (port, retries): a new node on the port, enumerated after
// 100 ms when the enumerator is idle, else queued with that start time.
void sub_0016BD82() {
    const uint32_t hub = g_ecx;
    const uint8_t port = static_cast<uint8_t>(vavodo_arg(0)), retries = static_cast<uint8_t>(vavodo_arg(1));
    const uint32_t node = take_node();
    if (node == 0) {
        vavodo_ret(8);
        return;
    }
    wr8(node + 0, kKindQueued);
    wr8(node + 4, port);
    wr32(node + 16, 0);
    wr32(node + 12, rd32(hub + 12));
    g_ecx = hub;
    vavodo_call_args(sub_0016ADE1, 0x0016BD83, {node});

    if (rd8(kEnumerator + 0x00) == 0) {
        wr8(node + 0, kKindEnumerating);
        wr8(kEnumerator + 0x02, retries);
        wr8(kEnumerator + 0x00, 1);
        wr8(kEnumerator + 0x01, 0);
        wr32(kEnumerator + 0x80, node);
        wr8(kEnumerator + 0x03, 0x80);
        wr8(node + 5, 0);
        wr8(kEnumerator + 0x78, 0);  // the port reset comes first
        const uint64_t due = static_cast<uint64_t>(-static_cast<int64_t>(kHundredMs));
        vavodo_kernel_call(
            kSlotKeSetTimer, 0x0016BD84,
            {enumerator_timer(), static_cast<uint32_t>(due), static_cast<uint32_t>(due >> 32), enumerator_dpc()});
    } else {
        wr8(node + 5, retries);
        const uint32_t now = g_esp - 8;
        g_esp = now;
        vavodo_kernel_call(kSlotKeQuerySystemTime, 0x0016BD85, {now});
        const uint64_t start = (uint64_t{rd32(now + 4)} << 32 | rd32(now)) + kHundredMs;
        g_esp = now + 8;
        wr32(node + 24, static_cast<uint32_t>(start));
        wr32(node + 28, static_cast<uint32_t>(start >> 32));
        uint32_t link = kEnumerator + 0x7C;
        while (rd32(link) != 0) link = rd32(link) + 16;
        wr32(link, node);
    }
    vavodo_ret(8);
}

// ecx hub node, (port): the device on the port goes: straight back to the
// pool while queued, aborted while enumerated, else removed.
void sub_0016C14A() {
    const uint32_t hub = g_ecx;
    const uint32_t port = vavodo_arg(0) & 0x7F;
    vavodo_call_args(sub_0016ADB0, 0x0016C14B, {port});
    const uint32_t node = g_eax;
    if (node == 0) {
        vavodo_ret(4);
        return;
    }
    g_ecx = hub;
    vavodo_call_args(sub_0016AE29, 0x0016C14C, {node});
    if (rd8(node + 0) == kKindQueued) {
        uint32_t link = kEnumerator + 0x7C;
        while (rd32(link) != 0 && rd32(link) != node) link = rd32(link) + 16;
        if (rd32(link) == node) wr32(link, rd32(node + 16));
        wr32(node + 16, 0);
        return_node(node);
    } else if (rd8(kEnumerator + 0x00) != 0 && rd32(kEnumerator + 0x80) == node) {
        wr8(kEnumerator + 0x01, 1);
    } else {
        vavodo_call_args(sub_0016C049, 0x0016C14D, {node});
    }
    vavodo_ret(4);
}

// ecx node: its device dropped and attached anew with 5 retries.
void sub_0016C1C1() {
    uint32_t node = g_ecx;
    if (rd8(node + 0) == kKindInterface) node = node_at(rd8(node + 1));
    const uint32_t hub = node == 0 ? 0 : node_at(rd8(node + 1));
    if (hub != 0) {
        const uint8_t port = rd8(node + 4) & 0x7F;
        g_ecx = hub;
        vavodo_call_args(sub_0016C14A, 0x0016C1C2, {port});
        attach(hub, port, kReenumerateRetries, 0x0016C1C3);
    }
    vavodo_ret();
}

// (controller record, port): a device on a root port, enumerated with 5 retries.
void sub_0016BF57() {
    const uint32_t root = rd32(vavodo_arg(0) - 20);
    attach(root, static_cast<uint8_t>(vavodo_arg(1)), kReenumerateRetries, 0x0016BF58);
    vavodo_ret(8);
}

// (controller record, port): a device gone from a root port.
void sub_0016C287() {
    g_ecx = rd32(vavodo_arg(0) - 20);
    vavodo_call_args(sub_0016C14A, 0x0016C288, {vavodo_arg(1)});
    vavodo_ret(8);
}

// (node): each device or interface to its class driver's remove routine.
void sub_0016C049() {
    const uint32_t node = vavodo_arg(0);
    if (rd8(node + 0) == kKindSeveral) {
        uint32_t child = node_at(rd8(node + 2));
        while (child != 0) {
            const uint32_t next = node_at(rd8(child + 3));  // the child may be gone after
            remove_one(child, 0x0016C04A, 0x0016C04B);
            child = next;
        }
    } else {
        remove_one(node, 0x0016C04C, 0x0016C04D);
    }
    vavodo_ret(4);
}

// ecx node: the device gone from its type's connected mask, its address and
// node freed (an interface's device with its last interface).
void sub_0016BFD3() {
    const uint32_t node = g_ecx;
    const uint8_t slot = rd8(node + 7);
    const uint32_t driver = rd32(node + 16);
    if (slot != 0xFF && driver != 0) {
        const uint32_t types = rd32(driver + 20);
        const uint32_t type = types == 0 ? 0 : rd32(types + 4u * slot);
        if (type != 0) {
            const uint32_t bit = 1u << (rd32(node + 20) & 31);
            wr32(type + 4, rd32(type + 4) | bit);
            wr32(type + 0, rd32(type + 0) & ~bit);
        }
    }
    if (rd8(node + 0) == kKindInterface) {
        const uint32_t device = node_at(rd8(node + 1));
        if (device != 0) {
            g_ecx = device;
            vavodo_call_args(sub_0016AE29, 0x0016BFD4, {node});
            if ((g_eax & 0xFF) == 0) {
                free_address(rd32(device + 12), rd8(device + 5));
                return_node(device);
            }
        }
    } else {
        free_address(rd32(node + 12), rd8(node + 5));
    }
    return_node(node);
    vavodo_ret();
}

// ecx UsbHostRecord: al the lowest free USB address, now taken; 0 when all
// 127 are in use.
void sub_0016BEE4() {
    const uint32_t host = g_ecx;
    uint8_t taken = 0;
    for (uint32_t address = 1; address <= 127 && taken == 0; address++) {
        const uint32_t word = host + 8 + 4 * ((address - 1) / 32), bit = 1u << ((address - 1) % 32);
        if ((rd32(word) & bit) == 0) {
            wr32(word, rd32(word) | bit);
            taken = static_cast<uint8_t>(address);
        }
    }
    vavodo_set_al(taken);
    vavodo_ret();
}

// ecx UsbHostRecord, dl address: the address free again.
void sub_0016BF15() {
    free_address(g_ecx, static_cast<uint8_t>(g_edx));
    vavodo_ret();
}

// The busy-hub count, up and down.
void sub_0016BF49() {
    wr32(kBusyHubCount, rd32(kBusyHubCount) + 1);
    vavodo_ret();
}

void sub_0016BF50() {
    wr32(kBusyHubCount, rd32(kBusyHubCount) - 1);
    vavodo_ret();
}
