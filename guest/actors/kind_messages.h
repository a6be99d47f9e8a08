// What the kinds of ActorMessage share: the brain that started a
// brain-bound message, the handler subclasses of kinds 3 to 12 with their
// vtables, and the one way a starter takes a record from its handler.
#pragma once
#include <cstdint>

#include "guest/actors/actor_input.h"
#include "guest/actors/message_pool.h"
#include "runtime/vavodo.h"

namespace actors {

namespace kind_message {
constexpr uint32_t kBrain = 0x18;  // the ActorBrain of a brain-bound kind
// Flags a starter keeps of the record's old word.
constexpr uint32_t kBrainBoundKeep = 0xFFFFF100;
constexpr uint32_t kKind6Keep = 0xFFFFF186;
constexpr uint32_t kKind9Keep = 0xFFFFF189;
constexpr uint32_t kValue = 0x14;    // kinds 27 and 39: the caller's word, the effect object
constexpr uint32_t kHeading = 0x1C;  // kind 9: f32, the heading to reach
}  // namespace kind_message

// Kind 8 (move-to).
namespace move_to {
constexpr uint32_t kRunByte = 0x14;  // bit 1: run
constexpr uint32_t kRunBit = 0x2;
constexpr uint32_t kGoal = 0x1C;
constexpr uint32_t kGoalPoint = 0x20;                                           // 4 floats
constexpr uint32_t kSteer = 0x30;                                               // 4 floats
constexpr uint32_t kArrival = 0x40;                                             // f32
constexpr uint32_t kSideSteps = 0x44, kCloseSteps = 0x45, kFollowsLegs = 0x46;  // u8
constexpr uint32_t kGoalPointSlot = 0x24;                                       // the goal object's point
constexpr uint32_t kLegHandler = 0x0049E894;                                    // handler table entry 7
}  // namespace move_to

namespace kind_message {}  // namespace kind_message

// Handler subclasses: (vtable, kind word).
namespace kind_handler {
constexpr uint32_t kWord = 0x14;
struct Class {
    uint32_t vtable, kind;
};
constexpr Class kKind3{0x0017AF80, 3}, kKind4{0x0017AF88, 4}, kKind5{0x0017AF90, 5}, kKind6{0x0017AF64, 6},
    kKind7{0x0017AF6C, 7}, kKind8{0x0017AF60, 8}, kKind9{0x0017AF70, 9}, kKind10{0x0017AF74, 10},
    kKind11{0x0017AF78, 11}, kKind12{0x0017AF7C, 12}, kKind13{0x0017AF7C, 13}, kKind23{0x0017AFDC, 23},
    kKind24{0x0017AFCC, 24}, kKind25{0x0017AFD0, 25}, kKind26{0x0017AFD4, 26}, kKind27{0x0017AFD8, 27},
    kKind29{0x0017AFB0, 29}, kKind30{0x0017AFA4, 30}, kKind36{0x0017AFB4, 36}, kKind38{0x0017AFB8, 38},
    kKind39{0x0017AFBC, 39};
}  // namespace kind_handler

// The opening of the updates: the walk's frame time and the end test of
// the record; answers whether the record is over this frame (the frame
// time in *frame_time when asked).
inline bool update_opening(uint32_t handler, uint32_t m, uint32_t return_address, float* frame_time = nullptr) {
    g_ecx = handler;
    vavodo_call(sub_000C7AD0, return_address);
    const float t = vavodo_f32(vavodo_fpop());
    if (frame_time) *frame_time = t;
    g_ecx = m;
    vavodo_call_args(sub_000C78B0, return_address + 1, {vavodo_bits(t)});
    return g_eax != 0;
}

// A record from the handler in ecx (its list and count updated), or 0 with
// the refusal logged once: all 1280 records are live.
inline uint32_t start_record(uint32_t handler, uint32_t kind, uint32_t return_address) {
    g_ecx = handler;
    vavodo_call(sub_000C7950, return_address);
    if (!g_eax) VAVODO_LOG_ONCE("[ACTOR] message pool full: kind %u not started\n", kind);
    return g_eax;
}

// The guest runtime's float-to-integer conversion (truncation toward zero).
inline int32_t runtime_truncate(double x, uint32_t return_address) {
    vavodo_fpush(x);
    vavodo_call(sub_000FF7BC, return_address);
    return static_cast<int32_t>(g_eax);
}

// Raises an input of a subject's ActorInput (+0x3D8).
inline void post_input(uint32_t subject, uint32_t id, uint32_t return_address) {
    g_ecx = subject + input::kInActor;
    vavodo_call_args(sub_00053090, return_address, {id});
}

}  // namespace actors
