// The hub class driver's globals and record: one HubRecord per configured
// hub, one port request block and one timer shared by every hub.
#pragma once
#include <cstdint>

#include "guest/usb/usb_calls.h"
#include "guest/usb/usb_layout.h"
#include "runtime/vavodo.h"

namespace usb {

inline constexpr uint32_t kHubDescriptorBuffer = 0x008D6B50;  // 48 bytes
inline constexpr uint32_t kHubPortRequest = 0x008D6B80;
inline constexpr uint32_t kHubPortChild = 0x008D6BB0;
inline constexpr uint32_t kHubTimer = 0x008D6BB8;
inline constexpr uint32_t kHubDpc = 0x008D6BE0;
inline constexpr uint32_t kHubTimerAction = 0x008D6BFC;
inline constexpr uint32_t kSettlingHub = 0x008D6C00;
inline constexpr uint32_t kHubRecordCount = 0x008D6C08;
inline constexpr uint32_t kHubRecordsInUse = 0x008D6C0A;
inline constexpr uint32_t kHubRecords = 0x008D6C0C;
inline constexpr uint32_t kHubRecordSize = 64;
inline constexpr uint32_t kHubTimerDpcRoutine = 0x0016D8C0;

// HubRecord fields.
inline constexpr uint32_t kHubFlags = 0, kHubStatusEndpoint = 1, kHubPortCount = 2, kHubCurrentPort = 3;
inline constexpr uint32_t kHubChanges = 4, kHubAttached = 5, kHubFailures = 6, kHubStatusLength = 7;
inline constexpr uint32_t kHubRequest = 8, kHubStatus = 56, kHubChange = 58, kHubStatusHandle = 60;
inline constexpr uint8_t kHubInUse = 0x01, kHubRemoving = 0x02, kHubGivenUp = 0x08, kHubBusy = 0x10;

// Timer action codes.
inline constexpr uint32_t kHubActionConfiguration = 0, kHubActionReset = 1, kHubActionDisable = 2;
inline constexpr uint32_t kHubActionSettle = 3;

// Request codes and the request block's fields.
inline constexpr uint8_t kFnOpenEndpoint = 0x02, kFnSetEndpointState = 0x05, kFnControl = 0x40;
inline constexpr uint8_t kFnInterrupt = 0x41, kFnCloseEndpoint = 0x43, kFnCloseDefault = 0xC3;
// (kRqFunction, kRqStatus and kRqEndpoint are the stack's own.)
inline constexpr uint32_t kRqLength = 0, kRqCompletion = 8, kRqContext = 12;
inline constexpr uint32_t kRqBytes = 20, kRqBuffer = 24, kRqDirection = 28;
inline constexpr uint32_t kRqShortOk = 29, kRqByte30 = 30, kRqSetup = 40;

inline bool request_failed(uint32_t request) { return static_cast<int32_t>(rd32(request + kRqStatus)) < 0; }

inline uint32_t hub_of(uint32_t node) { return rd32(node + 28); }

// A control transfer on the hub's default endpoint: no buffer unless the
// caller sets one, bytes +28..+30 clear.
inline void hub_control(uint32_t request, uint32_t completion, uint32_t node, uint8_t type, uint8_t code,
                        uint16_t value, uint16_t index, uint16_t length) {
    wr8(request + kRqLength, 48);
    wr8(request + kRqFunction, kFnControl);
    wr32(request + kRqCompletion, completion);
    wr32(request + kRqContext, node);
    wr32(request + kRqEndpoint, 0);
    wr32(request + kRqBytes, 0);
    wr32(request + kRqBuffer, 0);
    wr8(request + kRqDirection, 0);
    wr8(request + kRqShortOk, 0);
    wr8(request + kRqByte30, 0);
    wr8(request + kRqSetup + 0, type);
    wr8(request + kRqSetup + 1, code);
    wr16(request + kRqSetup + 2, value);
    wr16(request + kRqSetup + 4, index);
    wr16(request + kRqSetup + 6, length);
}

// Through the core with the hub's node as the device; eax the status.
inline uint32_t hub_submit(uint32_t node, uint32_t request, uint32_t return_address) {
    g_ecx = node;
    vavodo_call_args(sub_0016AEFA, return_address, {request});
    return g_eax;
}

inline void hub_cancel_timer(uint32_t return_address) {
    vavodo_kernel_call(kSlotKeCancelTimer, return_address, {kHubTimer});
}

inline void hub_arm_timer(uint32_t code, uint32_t return_address) {
    vavodo_call_args(sub_0016D931, return_address, {code});
}

// Code 0 times a hub's configuration request: the DPC cancels the request
// block of the hub it names, so the hub's node becomes its context.
inline void hub_arm_configuration_timer(uint32_t node, uint32_t return_address) {
    wr32(kHubDpc + 16, node);
    hub_arm_timer(kHubActionConfiguration, return_address);
}

inline void hub_busy_mark(uint32_t hub, uint32_t set, uint32_t return_address) {
    vavodo_call_args(sub_0016D88A, return_address, {hub, set});
}

inline void hub_add_complete(uint32_t node, uint32_t status, uint32_t return_address) {
    g_ecx = node;
    vavodo_call_args(sub_0016C39F, return_address, {status});
}

}  // namespace usb
