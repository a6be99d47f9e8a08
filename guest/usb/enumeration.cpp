// The enumerator: one newly attached device at a time from the port reset
// through its address, descriptors and configuration to a class driver's
// answer, every step the completion of the previous request or the DPC of
// the enumerator's timer. A failure disables the port, frees the node and
// attaches the device again while retries are left.
#include "guest/usb/device_node.h"
#include "guest/usb/hub_add.h"
#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

// UsbEnumerator fields.
const uint32_t kBusy = kEnumerator + 0x00, kAbort = kEnumerator + 0x01, kRetries = kEnumerator + 0x02;
const uint32_t kStage = kEnumerator + 0x03, kBlock = kEnumerator + 0x04, kDpc = kEnumerator + 0x34;
const uint32_t kTimer = kEnumerator + 0x50, kAction = kEnumerator + 0x78, kQueue = kEnumerator + 0x7C;
const uint32_t kCurrent = kEnumerator + 0x80, kDescriptor = kEnumerator + 0x84;
const uint32_t kConfiguration = kEnumerator + 0x8C, kConfigurationLast = kEnumerator + 0xDB;
const uint32_t kInterfaceCursor = kEnumerator + 0xDC, kInterfaceLimit = kEnumerator + 0x7B;
const uint32_t kConfigurationRoom = 80;

const uint32_t kBadDeviceDescriptor = 0x80000600, kNotReadWhole = 0x80000000, kNothingToBind = 0x80000400;
const uint32_t kLowSpeedReset = 0x01000000;

enum : uint8_t { kActionReset = 0, kActionTimeout = 1, kActionAfterReset = 2, kActionAfterAddress = 3 };

bool failed(uint32_t status) { return static_cast<int32_t>(status) < 0; }
bool aborted() { return rd8(kAbort) != 0; }

uint32_t controller_of(uint32_t node) { return rd32(node + 12) + 24; }

void set_timer(int64_t due, uint8_t action, uint32_t return_address) {
    wr8(kAction, action);
    const uint64_t d = static_cast<uint64_t>(due);
    vavodo_kernel_call(kSlotKeSetTimer, return_address,
                       {kTimer, static_cast<uint32_t>(d), static_cast<uint32_t>(d >> 32), kDpc});
}

void cancel_timer(uint32_t return_address) { vavodo_kernel_call(kSlotKeCancelTimer, return_address, {kTimer}); }

void submit(uint32_t node, uint32_t return_address) {
    vavodo_call_args(sub_0016D6C5, return_address, {controller_of(node), kBlock});
}

void watchdog(uint32_t return_address) { vavodo_call(sub_0016BE46, return_address); }

// Two stack arguments, as completion routines take them.
void step(vavodo_fn routine, uint32_t first, uint32_t node, uint32_t return_address) {
    vavodo_call_args(routine, return_address, {first, node});
}

void fail(uint32_t node, uint32_t return_address) { step(sub_0016C2CD, 0, node, return_address); }

// Opens endpoint 0 of the node at `address` (completes at once) and keeps
// its handle in the node. The enumerator's endpoint 0 keeps no toggle bitmap.
void open_default(uint32_t node, uint8_t address, uint16_t packet, uint32_t return_address) {
    wr8(kBlock + 0x00, 0x20);
    wr8(kBlock + 0x01, 0x02);
    wr32(kBlock + 0x08, 0);
    wr8(kBlock + 0x14, address);
    wr8(kBlock + 0x15, 0);
    wr8(kBlock + 0x16, 0);
    wr8(kBlock + 0x17, 0);
    wr32(kBlock + 0x18, 0);
    wr16(kBlock + 0x1C, packet);
    wr8(kBlock + 0x1E, rd8(node + 4) >> 7);
    submit(node, return_address);
    wr32(node + 8, rd32(kBlock + 0x10));
}

void setup_packet(uint8_t type, uint8_t request, uint16_t value, uint16_t length) {
    wr8(kBlock + 0x28, type);
    wr8(kBlock + 0x29, request);
    wr16(kBlock + 0x2A, value);
    wr16(kBlock + 0x2C, 0);
    wr16(kBlock + 0x2E, length);
}

// A descriptor read on the node's endpoint 0 into `buffer`.
void read_descriptor(uint32_t node, uint32_t completion, uint32_t buffer, uint16_t length, uint8_t shorter_ok,
                     uint16_t value) {
    wr8(kBlock + 0x00, 0x30);
    wr8(kBlock + 0x01, 0x40);
    wr32(kBlock + 0x08, completion);
    wr32(kBlock + 0x0C, node);
    wr32(kBlock + 0x10, rd32(node + 8));
    wr32(kBlock + 0x14, length);
    wr32(kBlock + 0x18, buffer);
    wr8(kBlock + 0x1C, 2);
    wr8(kBlock + 0x1D, shorter_ok);
    wr8(kBlock + 0x1E, 0);
    setup_packet(0x80, 6, value, length);
}

// A request without data: the rest of the block stays as the read left it.
void no_data_request(uint32_t completion, uint8_t request, uint16_t value) {
    wr32(kBlock + 0x08, completion);
    wr32(kBlock + 0x14, 0);
    wr32(kBlock + 0x18, 0);
    setup_packet(0x00, request, value, 0);
}

void close_endpoint(uint32_t node, uint32_t handle, uint32_t completion, uint32_t context, uint32_t return_address) {
    wr8(kBlock + 0x00, 0x1C);
    wr8(kBlock + 0x01, 0x43);
    wr32(kBlock + 0x08, completion);
    wr32(kBlock + 0x0C, context);
    wr32(kBlock + 0x10, handle);
    wr32(kBlock + 0x18, 0);
    submit(node, return_address);
}

void bind(uint32_t node, uint32_t key, uint32_t return_address) {
    g_ecx = node;
    vavodo_call_args(sub_0016C52C, return_address, {key});
}

// A class key: match kind, then class, subclass and protocol from `first` on.
uint32_t key_of(uint8_t kind, uint32_t descriptor, uint32_t first) {
    return kind | uint32_t{rd8(descriptor + first)} << 8 | uint32_t{rd8(descriptor + first + 1)} << 16 |
           uint32_t{rd8(descriptor + first + 2)} << 24;
}

void add_complete(uint32_t node, uint32_t status, uint32_t return_address) {
    g_ecx = node;
    vavodo_call_args(sub_0016C39F, return_address, {status});
}

}  // namespace

// (ignored, finished node): the next queued device, or idle.
void sub_0016C09B() {
    const uint32_t finished = vavodo_arg(1);
    if (aborted()) {
        vavodo_call_args(sub_0016C049, 0x0016C09C, {finished});
        wr8(kAbort, 0);
    }
    const uint32_t next = rd32(kQueue);
    if (next == 0) {
        wr32(kCurrent, 0);
        wr8(kBusy, 0);
        vavodo_ret(8);
        return;
    }
    wr32(kQueue, rd32(next + 16));
    wr32(kCurrent, next);
    wr8(kRetries, rd8(next + 5));
    wr8(kStage, 0x80);
    wr8(next + 0, 0xFD);
    wr32(next + 16, 0);
    wr8(next + 5, 0);
    const uint32_t now = g_esp - 8;
    g_esp = now;
    vavodo_kernel_call(kSlotKeQuerySystemTime, 0x0016C09D, {now});
    const int64_t time = static_cast<int64_t>(uint64_t{rd32(now + 4)} << 32 | rd32(now));
    g_esp = now + 8;
    const int64_t start = static_cast<int64_t>(uint64_t{rd32(next + 28)} << 32 | rd32(next + 24));
    if (time <= start)
        set_timer(start, kActionReset, 0x0016C09E);
    else
        vavodo_call(sub_0016BF6C, 0x0016C09F);
    vavodo_ret(8);
}

// Resets the port of the node under enumeration, on its root or external hub.
void sub_0016BF6C() {
    const uint32_t node = rd32(kCurrent);
    if (aborted()) {
        fail(node, 0x0016BF6D);
        vavodo_ret();
        return;
    }
    wr8(kStage, 0);
    const uint32_t parent = node_at(rd8(node + 1));
    const uint32_t port = rd8(node + 4) & 0x7F;
    if (parent != 0 && rd8(parent + 0) != 0) {
        vavodo_call_args(sub_0016DB45, 0x0016BF6E, {parent, port, node, 0});
    } else {
        vavodo_call_args(sub_0016E54F, 0x0016BF6F, {controller_of(node), port, 0x0016BE68, node});
    }
    vavodo_ret();
}

// (status, node): the port reset done; 10 ms to settle.
void sub_0016BE68() {
    const uint32_t status = vavodo_arg(0), node = vavodo_arg(1);
    wr8(kStage, 0x81);
    if (failed(status)) {
        fail(node, 0x0016BE69);
    } else {
        if (status == kLowSpeedReset) wr8(node + 4, rd8(node + 4) | 0x80);
        set_timer(-100000, kActionAfterReset, 0x0016BE6A);
    }
    vavodo_ret(8);
}

// A second entry of the same routine.
void sub_0016BFCE() { vavodo_jump(sub_0016BE68); }

// The 5 s watchdog over a control transfer.
void sub_0016BE46() {
    set_timer(-50000000, kActionTimeout, 0x0016BE47);
    vavodo_ret();
}

// (dpc, context, argument 1, argument 2): what the timer was set for.
void sub_0016CA86() {
    const uint32_t node = rd32(kCurrent);
    switch (rd8(kAction)) {
    case kActionReset:
        vavodo_call(sub_0016BF6C, 0x0016CA87);
        break;
    case kActionTimeout:
        vavodo_call_args(sub_0016D554, 0x0016CA88, {controller_of(node), kBlock});
        break;
    case kActionAfterReset:
        g_ecx = node;
        vavodo_call(sub_0016C782, 0x0016CA89);
        break;
    case kActionAfterAddress:
        g_ecx = kBlock;
        g_edx = node;
        vavodo_call(sub_0016C93B, 0x0016CA8A);
        break;
    }
    vavodo_ret(16);
}

// ecx node: endpoint 0 at address 0, the device descriptor's first 8 bytes.
void sub_0016C782() {
    const uint32_t node = g_ecx;
    wr8(kStage, 1);
    if (aborted()) {
        fail(node, 0x0016C783);
        vavodo_ret();
        return;
    }
    wr32(node + 24, 0);
    open_default(node, 0, 8, 0x0016C784);
    read_descriptor(node, 0x0016C560, kDescriptor, 8, 0, 0x0100);
    watchdog(0x0016C785);
    submit(node, 0x0016C786);
    vavodo_ret();
}

// (block, node): the device descriptor's start; the device gets an address.
void sub_0016C560() {
    const uint32_t block = vavodo_arg(0), node = vavodo_arg(1);
    cancel_timer(0x0016C561);
    wr8(kStage, 2);
    if (!failed(rd32(block + 4)) && !aborted()) {
        const uint8_t length = rd8(kDescriptor + 0), packet = rd8(kDescriptor + 7);
        const bool acceptable = rd32(block + 0x14) >= 8 && packet <= 64 && rd8(kDescriptor + 1) == 1 &&
                                (length == 8 || length == 18);
        if (acceptable) {
            wr8(node + 6, packet);
            g_ecx = rd32(node + 12);
            vavodo_call(sub_0016BEE4, 0x0016C562);
            const uint8_t address = g_eax & 0x7F;
            wr8(node + 5, address);
            // With every address taken the device would answer at 0 beside
            // the next one: a failure of this step, retried.
            if (address != 0) {
                no_data_request(0x0016C33A, 5, address);
                watchdog(0x0016C563);
                submit(node, 0x0016C564);
                vavodo_ret(8);
                return;
            }
        }
        wr32(block + 4, kBadDeviceDescriptor);
    }
    step(sub_0016C33A, block, node, 0x0016C565);
    vavodo_ret(8);
}

// (block, node): closes the address-0 endpoint; on to the settle time or the
// failure.
void sub_0016C33A() {
    const uint32_t block = vavodo_arg(0), node = vavodo_arg(1);
    cancel_timer(0x0016C33B);
    wr8(kStage, 3);
    const uint32_t next = !failed(rd32(block + 4)) && !aborted() ? 0x0016BEB9 : 0x0016C2CD;
    close_endpoint(node, rd32(block + 0x10), next, node, 0x0016C33C);
    wr32(node + 8, 0);
    vavodo_ret(8);
}

// (block, node): 2 ms for the device to take its address.
void sub_0016BEB9() {
    wr8(kStage, 0x84);
    set_timer(-20000, kActionAfterAddress, 0x0016BEBA);
    vavodo_ret(8);
}

// ecx block, edx node: a device with a class of its own is bound by it; one
// without reads its configuration descriptor.
void sub_0016C93B() {
    const uint32_t node = g_edx;
    wr8(kStage, 4);
    if (aborted()) {
        fail(node, 0x0016C93C);
        vavodo_ret();
        return;
    }
    const uint8_t device_class = rd8(kDescriptor + 4);
    if (device_class != 0) {
        wr8(node + 0, device_class == 9 ? 1 : 2);
        bind(node, key_of(0x81, kDescriptor, 4), 0x0016C93D);
    } else {
        open_default(node, rd8(node + 5), rd8(node + 6), 0x0016C93E);
        read_descriptor(node, 0x0016C882, kConfiguration, kConfigurationRoom, 1, 0x0200);
        watchdog(0x0016C93F);
        submit(node, 0x0016C940);
    }
    vavodo_ret();
}

// (block, node): the configuration descriptor; selects the configuration.
void sub_0016C882() {
    const uint32_t block = vavodo_arg(0), node = vavodo_arg(1);
    cancel_timer(0x0016C883);
    wr8(kStage, 5);
    if (!failed(rd32(block + 4)) && !aborted()) {
        const uint32_t total = rd16(kConfiguration + 2);
        if (total > kConfigurationRoom) {
            wr8(kRetries, 0);
            wr32(block + 4, kNothingToBind);
        } else if (total == rd32(block + 0x14)) {
            no_data_request(0x0016C63B, 9, rd8(kConfiguration + 5));
            watchdog(0x0016C884);
            submit(node, 0x0016C885);
            vavodo_ret(8);
            return;
        } else {
            wr32(block + 4, kNotReadWhole);
        }
    }
    step(sub_0016C33A, block, node, 0x0016C886);
    vavodo_ret(8);
}

// (block, node): the configuration selected; interface nodes for a device
// with several interfaces, and the first interface bound.
void sub_0016C63B() {
    const uint32_t block = vavodo_arg(0), node = vavodo_arg(1);
    cancel_timer(0x0016C63C);
    wr8(kStage, 6);
    if (!failed(rd32(block + 4)) && !aborted()) {
        wr32(node + 24, 0);
        uint32_t found = 0;
        for (uint32_t cursor = kConfiguration;;) {
            const uint32_t next = cursor + rd8(cursor);
            if (next > kConfigurationLast || rd8(next) == 0) break;
            if (rd8(next + 1) == 4) {
                found = next;
                break;
            }
            cursor = next;
        }
        if (found == 0) {
            wr8(kRetries, 0);
            wr32(block + 4, kNothingToBind);
        } else {
            wr32(kInterfaceCursor, found);
            const uint8_t count = rd8(kConfiguration + 4), limit = rd8(kInterfaceLimit);
            uint32_t bound = node;
            if (count != 1 && limit != 0) {
                wr8(node + 0, 4);
                wr8(node + 2, kNoNode);
                for (uint8_t i = 0; count != 0 && i < limit && i < count; i++) {
                    const uint32_t child = take_node();
                    if (child == 0) break;
                    wr8(child + 0, 5);
                    wr8(child + 4, (rd8(node + 4) & 0x80) | (i + 1));
                    wr8(child + 5, rd8(node + 5));
                    wr32(child + 8, rd32(node + 8));
                    wr32(child + 12, rd32(node + 12));
                    wr8(child + 6, rd8(node + 6));
                    wr32(child + 24, rd32(node + 24));
                    g_ecx = node;
                    vavodo_call_args(sub_0016ADE1, 0x0016C63D, {child});
                }
                wr32(node + 8, 0);
                bound = node_at(rd8(node + 2));
            } else {
                wr8(node + 0, 3);
            }
            if (bound != 0) {
                wr8(bound + 2, rd8(found + 2));
                bind(bound, key_of(0x82, found, 5), 0x0016C63E);
                vavodo_ret(8);
                return;
            }
            // No interface node could be made: nothing to bind.
            wr8(kRetries, 0);
            wr32(block + 4, kNothingToBind);
        }
    }
    step(sub_0016C33A, block, node, 0x0016C63F);
    vavodo_ret(8);
}

// ecx node, (class key): the node's port bit, then the class driver's
// add-device routine; nothing to bind without either.
void sub_0016C52C() {
    const uint32_t node = g_ecx, key = vavodo_arg(0);
    vavodo_call(sub_0016B029, 0x0016C52D);
    if (rd32(node + 20) == kPortBitNone) {
        add_complete(node, kNothingToBind, 0x0016C52E);
        vavodo_ret(4);
        return;
    }
    vavodo_call_args(sub_0016B17B, 0x0016C52F, {key});
    const uint32_t driver = g_eax;
    wr32(node + 16, driver);
    if (driver != 0 && rd32(driver + 8) != 0 && rd32(driver + 8) == hub_add_address()) {
        vavodo_push32(node);
        vavodo_call(hub_add_device, 0x0016C530);
    } else if (driver != 0)
        vavodo_icall_args(rd32(driver + 8), 0x0016C530, {node});
    else
        add_complete(node, kNothingToBind, 0x0016C531);
    vavodo_ret(4);
}

// ecx node, (status): a class driver's answer for the node. Then the
// endpoint is closed and the next device taken, the next interface bound,
// or the device failed.
void sub_0016C39F() {
    const uint32_t node = g_ecx, status = vavodo_arg(0);
    wr8(kStage, 7);
    const bool no_retry = status == kNothingToBind;
    if (failed(status)) {
        wr32(node + 16, 0);
    } else {
        const uint8_t slot = rd8(node + 7);
        const uint32_t driver = rd32(node + 16);
        const uint32_t types = slot == 0xFF || driver == 0 ? 0 : rd32(driver + 20);
        const uint32_t type = types == 0 ? 0 : rd32(types + 4u * slot);
        if (type != 0) {
            const uint32_t bit = 1u << (rd32(node + 20) & 31);
            wr32(type + 4, rd32(type + 4) | bit);
            wr32(type + 0, rd32(type + 0) | bit);
        }
    }
    const uint8_t kind = rd8(node + 0);
    if (kind == 1 || kind == 2) {
        if (failed(status)) {
            if (no_retry) wr8(kRetries, 0);
            fail(node, 0x0016C3A0);
        } else {
            step(sub_0016C09B, 0, node, 0x0016C3A1);
        }
        vavodo_ret(4);
        return;
    }
    const uint32_t handle = rd32(node + 8);
    wr32(node + 8, 0);
    uint32_t completion = 0x0016C09B, context = node;
    if (kind == 5) {
        const uint32_t sibling = node_at(rd8(node + 3)), device = node_at(rd8(node + 1));
        if (aborted()) {
            context = device;
        } else {
            if (rd32(node + 16) == 0) {
                g_ecx = device;
                vavodo_call_args(sub_0016AE29, 0x0016C3A2, {node});
                return_node(node);
                if (rd8(device + 2) == kNoNode) {
                    wr8(kRetries, 0);
                    fail(device, 0x0016C3A3);
                    vavodo_ret(4);
                    return;
                }
            }
            // The next interface descriptor in the buffer for the next interface node.
            uint32_t cursor = rd32(kInterfaceCursor);
            do {
                const uint8_t length = rd8(cursor);
                cursor = length == 0 || cursor + length > kConfigurationLast ? 0 : cursor + length;
            } while (cursor != 0 && rd8(cursor + 1) != 4);
            if (sibling != 0 && cursor != 0) {
                wr32(kInterfaceCursor, cursor);
                wr8(sibling + 2, rd8(cursor + 2));
                bind(sibling, key_of(0x82, cursor, 5), 0x0016C3A4);
                vavodo_ret(4);
                return;
            }
            context = device;
        }
    } else if (failed(status)) {
        if (no_retry) wr8(kRetries, 0);
        completion = 0x0016C2CD;
    }
    close_endpoint(node, handle, completion, context, 0x0016C3A5);
    vavodo_ret(4);
}

// (status, node): the failure path: the port disabled, on a root port at
// once, behind an external hub by its driver.
void sub_0016C2CD() {
    const uint32_t node = vavodo_arg(1);
    wr8(kStage, 8);
    if (aborted()) {
        wr8(kRetries, 0);
        g_ecx = node;
        vavodo_call(sub_0016C206, 0x0016C2CE);
        vavodo_ret(8);
        return;
    }
    const uint32_t parent = node_at(rd8(node + 1));
    const uint32_t port = rd8(node + 4) & 0x7F;
    if (parent != 0 && rd8(parent + 0) != 0) {
        vavodo_call_args(sub_0016DB45, 0x0016C2CF, {parent, port, node, 1});
    } else {
        const uint32_t registers = rd32(controller_of(node));
        wr32(registers + 0x50 + 4 * port, 0x00000001);  // ClearPortEnable
        step(sub_0016C29A, 0, node, 0x0016C2D0);
    }
    vavodo_ret(8);
}

// (status, node): the port is disabled.
void sub_0016C29A() {
    const uint32_t status = vavodo_arg(0), node = vavodo_arg(1);
    wr8(kStage, 9);
    if (aborted())
        wr8(kRetries, 0);
    else if (failed(status))
        wr8(node + 5, 0);  // the address stays marked in use
    g_ecx = node;
    vavodo_call(sub_0016C206, 0x0016C29B);
    vavodo_ret(8);
}

// ecx node: the node and its address freed, the device attached again while
// retries are left, and on to the next device.
void sub_0016C206() {
    const uint32_t node = g_ecx;
    wr8(kStage, 10);
    uint8_t retries = 0, port = 0;
    const uint32_t parent = node_at(rd8(node + 1));
    if (!aborted()) {
        if (parent != 0) {
            g_ecx = parent;
            vavodo_call_args(sub_0016AE29, 0x0016C207, {node});
        }
        retries = rd8(kRetries);
        if (retries != 0) port = rd8(node + 4) & 0x7F;
    }
    if (rd8(node + 5) != 0) {
        g_ecx = rd32(node + 12);
        g_edx = rd8(node + 5);
        vavodo_call(sub_0016BF15, 0x0016C208);
    }
    return_node(node);
    if (retries != 0 && parent != 0) {
        g_ecx = parent;
        vavodo_call_args(sub_0016BD82, 0x0016C209, {port, static_cast<uint32_t>(retries - 1)});
    }
    wr8(kAbort, 0);
    step(sub_0016C09B, 0, node, 0x0016C20A);
    vavodo_ret();
}
