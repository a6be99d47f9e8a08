// What the kinds of ActorMessage share: the brain that started a
// brain-bound message, the handler subclasses of kinds 3 to 12 with their
// vtables, and the one way a starter takes a record from its handler.
#pragma once
#include <cstdint>

#include "guest/actors/message_pool.h"
#include "runtime/vavodo.h"

namespace actors {

namespace kind_message {
constexpr uint32_t kBrain = 0x18;  // the ActorBrain of a brain-bound kind
// Flags a starter keeps of the record's old word.
constexpr uint32_t kBrainBoundKeep = 0xFFFFF100;
constexpr uint32_t kKind6Keep = 0xFFFFF186;
}  // namespace kind_message

// Handler subclasses: (vtable, kind word).
namespace kind_handler {
constexpr uint32_t kWord = 0x14;
struct Class {
    uint32_t vtable, kind;
};
constexpr Class kKind3{0x0017AF80, 3}, kKind4{0x0017AF88, 4}, kKind5{0x0017AF90, 5}, kKind6{0x0017AF64, 6},
    kKind7{0x0017AF6C, 7}, kKind8{0x0017AF60, 8}, kKind9{0x0017AF70, 9}, kKind10{0x0017AF74, 10},
    kKind11{0x0017AF78, 11}, kKind12{0x0017AF7C, 12};
}  // namespace kind_handler

// A record from the handler in ecx (its list and count updated), or 0 with
// the refusal logged once: all 1280 records are live.
inline uint32_t start_record(uint32_t handler, uint32_t kind, uint32_t return_address) {
    g_ecx = handler;
    vavodo_call(sub_000C7950, return_address);
    if (!g_eax) VAVODO_LOG_ONCE("[ACTOR] message pool full: kind %u not started\n", kind);
    return g_eax;
}

}  // namespace actors
