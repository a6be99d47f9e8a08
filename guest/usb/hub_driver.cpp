// The hub class driver: a hub is configured, its status-change endpoint
// opened and its ports powered, then the endpoint is polled for ever and
// each change of the hub and its ports is read, acknowledged and turned into
// attach and detach calls. Every step is a completion of the hub's one
// request block, chained to the next.
#include "guest/usb/hub_layout.h"
#include "runtime/vavodo.h"

using namespace usb;

namespace {

const uint32_t kStartFailed = 0x80000100;
const uint8_t kMostFailures = 3, kMostPorts = 7, kMostStatusLength = 4;
const uint16_t kPortConnection = 0x0001, kPortLowSpeed = 0x0200;
const uint16_t kChangeConnection = 0x01, kChangeEnable = 0x02, kChangeSuspend = 0x04, kChangeOverCurrent = 0x08;
const uint16_t kChangeReset = 0x10;
const uint32_t kLowSpeedDevice = 0x01000000, kResetFailed = 0x80000600;
const uint8_t kAttachRetries = 5;

uint32_t request_of(uint32_t hub) { return hub + kHubRequest; }

void close_hub(uint32_t node, uint32_t return_address) { vavodo_call_args(sub_0016DC4E, return_address, {node}); }

void next_change(uint32_t node, uint32_t return_address) { vavodo_call_args(sub_0016E00E, return_address, {node}); }

void port_changes(uint32_t node, uint32_t return_address) { vavodo_call_args(sub_0016D994, return_address, {node}); }

void reenumerate(uint32_t node, uint32_t return_address) {
    g_ecx = node;
    vavodo_call(sub_0016C1C1, return_address);
}

void detach(uint32_t node, uint8_t port, uint32_t return_address) {
    g_ecx = node;
    vavodo_call_args(sub_0016C14A, return_address, {port});
}

// One failure more; past three, polling is given up and the enumerator
// enumerates the hub again. True when given up.
bool count_failure(uint32_t hub, uint32_t node, uint32_t return_address) {
    const uint8_t failures = static_cast<uint8_t>(rd8(hub + kHubFailures) + 1);
    wr8(hub + kHubFailures, failures);
    if (failures <= kMostFailures) return false;
    wr8(hub + kHubFlags, rd8(hub + kHubFlags) | kHubGivenUp);
    reenumerate(node, return_address);
    return true;
}

// The status-change transfer on the hub's interrupt endpoint.
void start_polling(uint32_t node, uint32_t hub, bool clear_busy, uint32_t busy_ra, uint32_t submit_ra) {
    const uint32_t r = request_of(hub);
    wr8(r + kRqLength, 40);
    wr8(r + kRqFunction, kFnInterrupt);
    wr32(r + kRqCompletion, 0x0016DE17);
    wr32(r + kRqContext, node);
    wr32(r + kRqEndpoint, rd32(hub + kHubStatusHandle));
    wr32(r + kRqBuffer, hub + kHubStatus);
    wr32(r + kRqBytes, rd8(hub + kHubStatusLength));
    wr8(r + kRqDirection, 2);
    wr8(r + kRqShortOk, 1);
    wr8(r + kRqByte30, 0);
    if (clear_busy) hub_busy_mark(hub, 0, busy_ra);
    hub_submit(node, r, submit_ra);
}

// The first endpoint descriptor of the configuration in the descriptor
// buffer, or 0.
uint32_t status_endpoint(uint16_t total) {
    for (uint32_t offset = 0; offset < total;) {
        const uint8_t length = rd8(kHubDescriptorBuffer + offset);
        if (length == 0) return 0;
        if (rd8(kHubDescriptorBuffer + offset + 1) == 5) return kHubDescriptorBuffer + offset;
        offset += length;
    }
    return 0;
}

// (request, node): the configuration read, judged; the status-change
// endpoint opened and SET_CONFIGURATION sent, or the start failed. Entry 1
// lies past the timer cancel.
void body_0016E2B8(int at) {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    if (at == 0) hub_cancel_timer(0x0016E2B9);
    const uint32_t hub = hub_of(node);
    const uint16_t total = rd16(kHubDescriptorBuffer + 2);
    uint32_t endpoint = 0;
    if (!request_failed(r) && total <= 48 && rd32(r + kRqBytes) >= total) endpoint = status_endpoint(total);
    bool opened = false;
    if (endpoint != 0) {
        const uint16_t packet = rd16(endpoint + 4);
        wr8(hub + kHubStatusLength, static_cast<uint8_t>(packet < kMostStatusLength ? packet : kMostStatusLength));
        wr8(hub + kHubStatusEndpoint, rd8(endpoint + 2));
        wr8(r + kRqLength, 32);
        wr8(r + kRqFunction, kFnOpenEndpoint);
        wr32(r + kRqCompletion, 0);
        wr8(r + 21, rd8(endpoint + 2));
        wr8(r + 22, rd8(endpoint + 3) & 3);
        wr8(r + 23, 16);
        wr16(r + 28, rd8(hub + kHubStatusLength));
        opened = static_cast<int32_t>(hub_submit(node, r, 0x0016E2BA)) >= 0;
    }
    if (!opened) {
        wr8(r + kRqLength, 28);
        wr8(r + kRqFunction, kFnCloseDefault);
        wr32(r + kRqCompletion, 0x0016DAE2);
        wr32(r + kRqContext, node);
        hub_submit(node, r, 0x0016E2BB);
        vavodo_ret(8);
        return;
    }
    wr32(hub + kHubStatusHandle, rd32(r + kRqEndpoint));
    hub_control(r, 0x0016E23C, node, 0x00, 9, rd8(kHubDescriptorBuffer + 5), 0, 0);
    hub_arm_configuration_timer(node, 0x0016E2BC);
    hub_submit(node, r, 0x0016E2BD);
    vavodo_ret(8);
}

// The change of a port's status to acknowledge, or none: the bit and the
// feature that clears it.
struct PortChange {
    uint16_t bit, feature;
};

// What the status completions share: a removed hub closes, a failure is
// retried (or polling given up), a success clears the failure count. True
// when the caller goes on with a success.
bool status_outcome(uint32_t r, uint32_t node, uint32_t retry_bytes, uint32_t ra) {
    const uint32_t hub = hub_of(node);
    if (rd8(hub + kHubFlags) & kHubRemoving) {
        close_hub(node, ra);
        return false;
    }
    if (request_failed(r)) {
        if (!count_failure(hub, node, ra + 1)) {
            wr32(r + kRqBytes, retry_bytes);
            hub_submit(node, r, ra + 2);
        }
        return false;
    }
    wr8(hub + kHubFailures, 0);
    return true;
}

}  // namespace

void sub_0016E2B8() { body_0016E2B8(0); }
void sub_0016E2DB() { body_0016E2B8(1); }

// (request, node): SET_CONFIGURATION done; the hub descriptor read next.
void sub_0016E23C() {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    hub_cancel_timer(0x0016E23D);
    if (request_failed(r)) {
        close_hub(node, 0x0016E23E);
        vavodo_ret(8);
        return;
    }
    hub_control(r, 0x0016E191, node, 0xA0, 6, 0x2900, 0, 8);
    wr32(r + kRqBuffer, kHubDescriptorBuffer);
    wr32(r + kRqBytes, 8);
    wr8(r + kRqDirection, 2);
    wr8(r + kRqShortOk, 1);
    hub_arm_configuration_timer(node, 0x0016E23F);
    hub_submit(node, r, 0x0016E240);
    vavodo_ret(8);
}

// (request, node): the hub descriptor read: the start reported, the hub
// settling while its ports are powered one after the other.
void sub_0016E191() {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    hub_cancel_timer(0x0016E192);
    if (request_failed(r)) {
        close_hub(node, 0x0016E193);
        vavodo_ret(8);
        return;
    }
    const uint32_t hub = hub_of(node);
    const uint8_t ports = rd8(kHubDescriptorBuffer + 2);
    wr8(hub + kHubPortCount, ports > kMostPorts ? kMostPorts : ports);
    hub_arm_timer(kHubActionSettle, 0x0016E194);
    wr32(kSettlingHub, hub);
    hub_busy_mark(hub, 1, 0x0016E195);
    hub_add_complete(node, 0, 0x0016E196);
    wr8(hub + kHubCurrentPort, 1);
    hub_control(r, 0x0016DFA3, node, 0x23, 3, 8, 1, 0);
    hub_submit(node, r, 0x0016E197);
    vavodo_ret(8);
}

// (request, node): a port powered, failed or not; the next one, or polling.
void sub_0016DFA3() {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    const uint32_t hub = hub_of(node);
    const uint8_t port = rd8(hub + kHubCurrentPort);
    if (port == rd8(hub + kHubPortCount)) {
        wr8(hub + kHubCurrentPort, 0);
        start_polling(node, hub, false, 0, 0x0016DFA4);
    } else {
        wr8(hub + kHubCurrentPort, static_cast<uint8_t>(port + 1));
        wr16(r + kRqSetup + 4, static_cast<uint8_t>(port + 1));
        hub_submit(node, r, 0x0016DFA5);
    }
    vavodo_ret(8);
}

// (request, node): the status-change bitmap, or a failed poll.
void sub_0016DE17() {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    const uint32_t hub = hub_of(node);
    if (rd8(hub + kHubFlags) & kHubRemoving) {
        close_hub(node, 0x0016DE18);
    } else if (request_failed(r)) {
        if (!count_failure(hub, node, 0x0016DE19)) {
            hub_control(r, 0x0016DC80, node, 0x02, 1, 0, rd8(hub + kHubStatusEndpoint), 0);
            hub_submit(node, r, 0x0016DE1A);
        }
    } else {
        if (rd32(kSettlingHub) == hub) {
            hub_cancel_timer(0x0016DE1B);
            wr32(kSettlingHub, 0);
        }
        hub_busy_mark(hub, 1, 0x0016DE1C);
        wr8(hub + kHubFailures, 0);
        const uint32_t mask = (1u << (rd8(hub + kHubPortCount) + 1)) - 1;
        wr8(hub + kHubChanges, static_cast<uint8_t>(rd8(hub + kHubStatus) & mask));
        next_change(node, 0x0016DE1D);
    }
    vavodo_ret(8);
}

// (request, node): the status endpoint's halt cleared; polling again.
void sub_0016DC80() {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    const uint32_t hub = hub_of(node);
    if (rd8(hub + kHubFlags) & kHubRemoving) {
        close_hub(node, 0x0016DC81);
    } else if (request_failed(r)) {
        wr8(hub + kHubFlags, rd8(hub + kHubFlags) | kHubGivenUp);
        reenumerate(node, 0x0016DC82);
    } else {
        // Not halted, DATA0: completes inside the call.
        wr8(r + kRqLength, 24);
        wr8(r + kRqFunction, kFnSetEndpointState);
        wr32(r + kRqCompletion, 0);
        wr32(r + kRqEndpoint, rd32(hub + kHubStatusHandle));
        wr32(r + kRqBytes, 4);
        hub_submit(node, r, 0x0016DC83);
        start_polling(node, hub, false, 0, 0x0016DC84);
    }
    vavodo_ret(8);
}

// (node): the lowest change still to handle (the hub, then ports upward)
// has its status read; with none left, polling again, the busy mark gone.
void sub_0016E00E() {
    const uint32_t node = vavodo_arg(0);
    const uint32_t hub = hub_of(node);
    const uint32_t r = request_of(hub);
    wr8(hub + kHubCurrentPort, 0);
    const uint8_t changes = rd8(hub + kHubChanges), ports = rd8(hub + kHubPortCount);
    int found = -1;
    for (int c = 0; c <= ports && c < 8 && found < 0; c++)
        if (changes & (1u << c)) found = c;
    wr8(r + kRqDirection, 2);
    wr8(r + kRqByte30, 0);
    wr32(r + kRqContext, node);
    if (found < 0) {
        start_polling(node, hub, true, 0x0016E00F, 0x0016E010);
        vavodo_ret(4);
        return;
    }
    wr8(hub + kHubChanges, static_cast<uint8_t>(changes & ~(1u << found)));
    wr8(hub + kHubCurrentPort, static_cast<uint8_t>(found));
    wr8(r + kRqLength, 48);
    wr8(r + kRqFunction, kFnControl);
    wr32(r + kRqEndpoint, 0);
    wr32(r + kRqBuffer, hub + kHubStatus);
    wr32(r + kRqBytes, 4);
    wr8(r + kRqShortOk, 0);
    wr8(r + kRqSetup + 0, found != 0 ? 0xA3 : 0xA0);
    wr8(r + kRqSetup + 1, 0);
    wr16(r + kRqSetup + 2, 0);
    wr16(r + kRqSetup + 4, static_cast<uint16_t>(found));
    wr16(r + kRqSetup + 6, 4);
    wr32(r + kRqCompletion, found != 0 ? 0x0016DD11 : 0x0016DEE3);
    hub_submit(node, r, 0x0016E011);
    vavodo_ret(4);
}

// (request, node): a port's status read; its changes handled.
void sub_0016DD11() {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    if (status_outcome(r, node, 4, 0x0016DD12)) port_changes(node, 0x0016DD15);
    vavodo_ret(8);
}

// (request, node): the hub's own status read; its local-power and
// over-current changes acknowledged one at a time.
void sub_0016DEE3() {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    if (status_outcome(r, node, 4, 0x0016DEE4)) {
        const uint32_t hub = hub_of(node);
        const uint16_t change = rd16(hub + kHubChange);
        int feature = -1;
        if (change & 1)
            feature = 0;
        else if (change & 2)
            feature = 1;
        if (feature < 0) {
            next_change(node, 0x0016DEE7);
        } else {
            wr16(hub + kHubChange, static_cast<uint16_t>(change & ~(1u << feature)));
            hub_control(r, 0x0016DD6C, node, 0x20, 1, static_cast<uint16_t>(feature), 0, 0);
            hub_submit(node, r, 0x0016DEE8);
        }
    }
    vavodo_ret(8);
}

// (request, node): a hub change acknowledged; the next change.
void sub_0016DD6C() {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    if (status_outcome(r, node, 0, 0x0016DD6D)) next_change(node, 0x0016DD70);
    vavodo_ret(8);
}

// (node): one change of the current port handled, in the order reset,
// connection, enable, suspend, over-current.
void sub_0016D994() {
    const uint32_t node = vavodo_arg(0);
    const uint32_t hub = hub_of(node);
    const uint32_t r = request_of(hub);
    const uint8_t port = rd8(hub + kHubCurrentPort);
    const uint16_t status = rd16(hub + kHubStatus), change = rd16(hub + kHubChange);
    const uint8_t mask = static_cast<uint8_t>(1u << ((port - 1) & 7));
    PortChange ack{0, 0};
    if (change & kChangeReset) {
        const uint32_t child = rd32(kHubPortChild);
        if (rd32(kHubTimerAction) == kHubActionReset && child != 0) {
            hub_cancel_timer(0x0016D995);
            uint32_t outcome = kResetFailed;
            if ((status & 0x12) == 0x02) outcome = (status & kPortLowSpeed) ? kLowSpeedDevice : 0;
            g_ecx = node;
            vavodo_call_args(sub_0016BE68, 0x0016D996, {outcome, child});
            wr32(kHubPortChild, 0);
        }
        ack = {kChangeReset, 20};
    } else if (change & kChangeConnection) {
        if (status & kPortConnection) {
            // Acknowledged once the port is disabled and the attach reported.
            if (rd8(hub + kHubAttached) & mask) detach(node, port, 0x0016D997);
            vavodo_call_args(sub_0016D82D, 0x0016D998, {node});
            vavodo_ret(4);
            return;
        }
        if (rd8(hub + kHubAttached) & mask) {
            wr8(hub + kHubAttached, rd8(hub + kHubAttached) & ~mask);
            detach(node, port, 0x0016D999);
        }
        ack = {kChangeConnection, 16};
    } else if (change & kChangeEnable) {
        ack = {kChangeEnable, 17};
    } else if (change & kChangeSuspend) {
        ack = {kChangeSuspend, 18};
    } else if (change & kChangeOverCurrent) {
        ack = {kChangeOverCurrent, 19};
    } else {
        wr16(hub + kHubChange, 0);
        vavodo_call_args(sub_0016E0E1, 0x0016D99A, {r, node});
        vavodo_ret(4);
        return;
    }
    wr16(hub + kHubChange, static_cast<uint16_t>(change & ~ack.bit));
    hub_control(r, 0x0016E0E1, node, 0x23, 1, ack.feature, port, 0);
    hub_submit(node, r, 0x0016D99B);
    vavodo_ret(4);
}

// (request, node): a port change acknowledged, failed or not.
void sub_0016E0E1() {
    const uint32_t node = vavodo_arg(1);
    const uint32_t hub = hub_of(node);
    if (rd8(hub + kHubFlags) & kHubRemoving)
        close_hub(node, 0x0016E0E2);
    else if (rd16(hub + kHubChange) != 0)
        port_changes(node, 0x0016E0E3);
    else
        next_change(node, 0x0016E0E4);
    vavodo_ret(8);
}

// (node): a newly connected port disabled before its device is reported;
// the enumerator resets it when it takes the device.
void sub_0016D82D() {
    const uint32_t node = vavodo_arg(0);
    const uint32_t hub = hub_of(node);
    hub_control(request_of(hub), 0x0016E111, node, 0x23, 1, 1, rd8(hub + kHubCurrentPort), 0);
    hub_submit(node, request_of(hub), 0x0016D82E);
    vavodo_ret(4);
}

// (request, node): the port disabled, failed or not: the device attached
// with five retries, then the connection change acknowledged.
void sub_0016E111() {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    const uint32_t hub = hub_of(node);
    const uint8_t port = rd8(hub + kHubCurrentPort);
    wr16(hub + kHubChange, rd16(hub + kHubChange) & ~kChangeConnection);
    g_ecx = node;
    vavodo_call_args(sub_0016BD82, 0x0016E112, {port, kAttachRetries});
    wr8(hub + kHubAttached, rd8(hub + kHubAttached) | static_cast<uint8_t>(1u << ((port - 1) & 7)));
    hub_control(r, 0x0016E0E1, node, 0x23, 1, 16, port, 0);
    hub_submit(node, r, 0x0016E113);
    vavodo_ret(8);
}

// (node): the hub went away. Its children are detached; the hub closes now
// when no status request is pending, else when the pending one completes.
void sub_0016DDC7() {
    const uint32_t node = vavodo_arg(0);
    const uint32_t hub = hub_of(node);
    if (hub == 0) {
        // Its start found no record: nothing to close.
        VAVODO_LOG_ONCE("[USB] a hub without a record is removed; its node is released\n");
        g_ecx = node;
        vavodo_call(sub_0016BFD3, 0x0016DDC8);
        vavodo_ret(4);
        return;
    }
    wr8(hub + kHubFlags, rd8(hub + kHubFlags) | kHubRemoving);
    const uint8_t ports = rd8(hub + kHubPortCount);
    for (uint8_t port = 1; port <= ports && port <= 8; port++) {
        const uint8_t bit = static_cast<uint8_t>(1u << (port - 1));
        if (rd8(hub + kHubAttached) & bit) {
            detach(node, port, 0x0016DDC9);
            wr8(hub + kHubAttached, rd8(hub + kHubAttached) & ~bit);
        }
    }
    if (rd8(hub + kHubFlags) & kHubGivenUp) close_hub(node, 0x0016DDCA);
    vavodo_ret(4);
}

// (node): the close starts with the status-change endpoint.
void sub_0016DC4E() {
    const uint32_t node = vavodo_arg(0);
    const uint32_t hub = hub_of(node);
    const uint32_t r = request_of(hub);
    wr8(r + kRqLength, 28);
    wr8(r + kRqFunction, kFnCloseEndpoint);
    wr32(r + kRqEndpoint, rd32(hub + kHubStatusHandle));
    wr32(r + kRqCompletion, 0x0016DC2C);
    wr32(r + kRqContext, node);
    hub_submit(node, r, 0x0016DC4F);
    vavodo_ret(4);
}

// (request, node): then the default endpoint.
void sub_0016DC2C() {
    const uint32_t r = vavodo_arg(0), node = vavodo_arg(1);
    wr8(r + kRqLength, 28);
    wr8(r + kRqFunction, kFnCloseDefault);
    wr32(r + kRqCompletion, 0x0016DAE2);
    wr32(r + kRqContext, node);
    hub_submit(node, r, 0x0016DC2D);
    vavodo_ret(8);
}

// (request, node): the record released. A removed hub's node goes back to
// the enumerator; a start that failed is reported.
void sub_0016DAE2() {
    const uint32_t node = vavodo_arg(1);
    const uint32_t hub = hub_of(node);
    wr32(node + 28, 0);
    wr8(hub + kHubFlags, rd8(hub + kHubFlags) & ~kHubInUse);
    wr16(kHubRecordsInUse, static_cast<uint16_t>(rd16(kHubRecordsInUse) - 1));
    if (rd8(hub + kHubFlags) & kHubRemoving) {
        hub_busy_mark(hub, 0, 0x0016DAE3);
        if (rd32(kSettlingHub) == hub) {
            hub_cancel_timer(0x0016DAE4);
            wr32(kSettlingHub, 0);
        }
        g_ecx = node;
        vavodo_call(sub_0016BFD3, 0x0016DAE5);
    } else {
        hub_add_complete(node, kStartFailed, 0x0016DAE6);
    }
    vavodo_ret(8);
}
