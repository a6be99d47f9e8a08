// Layout of the game's deferred message queue (one instance at 0x43C628) and
// of its 128-byte Message record, shared by the queue and the typed posters.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

namespace actors {

constexpr uint32_t kMessageQueue = 0x0043C628;

// MessageQueue fields.
namespace queue {
constexpr uint32_t kDelivering = 0x0;      // u8: 1 while the delivery walks the type lists
constexpr uint32_t kSlots = 0x8;           // 1536 Message slots of 128 bytes
constexpr uint32_t kHint = 0x30008;        // i32: where the next allocation starts
constexpr uint32_t kHeads = 0x3000C;       // 66 type-list heads
constexpr uint32_t kPendingHead = 0x30114;
constexpr uint32_t kTails = 0x30118;       // 66 type-list tails
constexpr uint32_t kPendingTail = 0x30220;
constexpr uint32_t kNextHead = 0x30224;    // the next frame's list
constexpr uint32_t kNextTail = 0x30228;
constexpr int32_t kSlotCount = 1536;
constexpr uint32_t kSlotBytes = 128;
constexpr uint32_t kTypes = 66;
}  // namespace queue

// Message fields; the payload from +0x14 belongs to the type.
namespace message {
constexpr uint32_t kType = 0x0;       // u8
constexpr uint32_t kFlags = 0x1;      // u8: bit 0 busy
constexpr uint32_t kSender = 0x4;
constexpr uint32_t kRecipient = 0x8;
constexpr uint32_t kParameter = 0xC;
constexpr uint32_t kNext = 0x10;
constexpr uint8_t kBusy = 1;
// The recipient's handler: virtual slot +0x54, (type, message), pops 8.
constexpr uint32_t kHandlerSlot = 0x54;
}  // namespace message

// Pushes the handler's arguments (type, m) and sets eax = the vtable and
// edx = the type as the queue's calls leave them; answers the recipient,
// whose slot +0x54 the caller then calls.
inline uint32_t push_handler_arguments(uint32_t m) {
    const uint32_t recipient = rd32(m + message::kRecipient), type = rd8(m + message::kType);
    vavodo_push32(m);
    vavodo_push32(type);
    g_eax = rd32(recipient);
    g_edx = type;
    return recipient;
}

// Freeing clears type and slot flags together.
inline void free_message(uint32_t m) {
    wr16(m + message::kType, 0);
}

}  // namespace actors
