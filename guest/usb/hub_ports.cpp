// The hub driver's port service for the enumerator (reset or disable one
// port of an external hub at a time) and the one timer shared by the port
// operations, the hubs' configuration requests and the settling after a
// hub powers its ports; the busy mark counting hubs with work in progress.
#include "guest/usb/hub_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kNoSuchPort = 0x80000300, kPortTimedOut = 0x80000600;
const int64_t kTenSeconds = -100000000, kHalfSecond = -5000000, kSettleTime = -750000;  // relative, 100 ns

void reset_finished(uint32_t hub_node, uint32_t status, uint32_t child, uint32_t return_address) {
    g_ecx = hub_node;
    vavodo_call_args(sub_0016BE68, return_address, {status, child});
}

void disable_finished(uint32_t status, uint32_t child, uint32_t return_address) {
    vavodo_call_args(sub_0016C29A, return_address, {status, child});
}

void end_settling(uint32_t return_address) {
    hub_busy_mark(rd32(kSettlingHub), 0, return_address);
    wr32(kSettlingHub, 0);
}

}  // namespace

// (hub node, port, child node, disable): SET_FEATURE(PORT_RESET) or
// CLEAR_FEATURE(PORT_ENABLE) on the port, timed for 500 ms.
void sub_0016DB45() {
    const uint32_t hub_node = vavodo_arg(0), child = vavodo_arg(2);
    const uint8_t port = static_cast<uint8_t>(vavodo_arg(1));
    const bool disable = static_cast<uint8_t>(vavodo_arg(3)) != 0;
    const uint32_t hub = hub_of(hub_node);
    if (hub == 0 || port > rd8(hub + kHubPortCount)) {
        reset_finished(hub_node, kNoSuchPort, child, 0x0016DB46);
        vavodo_ret(16);
        return;
    }
    wr32(kHubPortChild, child);
    if (disable)
        hub_control(kHubPortRequest, 0x0016D809, hub_node, 0x23, 1, 1, port, 0);
    else
        hub_control(kHubPortRequest, 0x0016D7DD, hub_node, 0x23, 3, 4, port, 0);
    hub_arm_timer(disable ? kHubActionDisable : kHubActionReset, 0x0016DB47);
    hub_submit(hub_node, kHubPortRequest, 0x0016DB48);
    vavodo_ret(16);
}

// (request, hub node): a reset the hub refused is reported at once; an
// accepted one ends with the port's C_PORT_RESET change.
void sub_0016D7DD() {
    const uint32_t r = vavodo_arg(0), hub_node = vavodo_arg(1);
    if (request_failed(r)) {
        hub_cancel_timer(0x0016D7DE);
        reset_finished(hub_node, rd32(r + kRqStatus), rd32(kHubPortChild), 0x0016D7DF);
    }
    vavodo_ret(8);
}

// (request, hub node): the disable reported, successful or not.
void sub_0016D809() {
    const uint32_t r = vavodo_arg(0);
    hub_cancel_timer(0x0016D80A);
    disable_finished(rd32(r + kRqStatus), rd32(kHubPortChild), 0x0016D80B);
    vavodo_ret(8);
}

// (code): the timer armed for one action; a settling hub's period ends.
void sub_0016D931() {
    const uint32_t code = vavodo_arg(0);
    if (rd32(kSettlingHub) != 0) {
        hub_cancel_timer(0x0016D932);
        end_settling(0x0016D933);
    }
    wr32(kHubTimerAction, code);
    const int64_t due = code == kHubActionConfiguration ? kTenSeconds
                        : code == kHubActionSettle      ? kSettleTime
                                                        : kHalfSecond;
    const uint64_t d = static_cast<uint64_t>(due);
    vavodo_kernel_call(kSlotKeSetTimer, 0x0016D934,
                       {kHubTimer, static_cast<uint32_t>(d), static_cast<uint32_t>(d >> 32), kHubDpc});
    vavodo_ret(4);
}

// (DPC, hub node, two arguments not read): the timed action ran out.
void sub_0016D8C0() {
    const uint32_t context = vavodo_arg(1);
    switch (rd32(kHubTimerAction)) {
    case kHubActionConfiguration: {
        const uint32_t hub = context != 0 ? hub_of(context) : 0;
        if (hub == 0) {
            VAVODO_LOG_ONCE("[USB] the hub timer ran out for a configuration with no hub named; nothing to cancel\n");
            break;
        }
        g_ecx = context;
        vavodo_call_args(sub_0016AB32, 0x0016D8C1, {hub + kHubRequest});
        break;
    }
    case kHubActionReset:
        reset_finished(context, kPortTimedOut, rd32(kHubPortChild), 0x0016D8C2);
        break;
    case kHubActionDisable:
        disable_finished(kPortTimedOut, rd32(kHubPortChild), 0x0016D8C3);
        break;
    case kHubActionSettle:
        if (rd32(kSettlingHub) != 0) end_settling(0x0016D8C4);
        break;
    default:
        break;
    }
    vavodo_ret(16);
}

// (HubRecord, set): the busy mark set or cleared; the busy count follows
// the marks.
void sub_0016D88A() {
    const uint32_t hub = vavodo_arg(0), set = vavodo_arg(1);
    const uint8_t flags = rd8(hub + kHubFlags);
    if (set != 0 && (flags & kHubBusy) == 0) {
        wr8(hub + kHubFlags, flags | kHubBusy);
        vavodo_call(sub_0016BF49, 0x0016D88B);
    } else if (set == 0 && (flags & kHubBusy) != 0) {
        wr8(hub + kHubFlags, flags & ~kHubBusy);
        vavodo_call(sub_0016BF50, 0x0016D88C);
    }
    vavodo_ret(8);
}
