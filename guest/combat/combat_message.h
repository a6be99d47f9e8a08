// The pooled actor messages as the combat kinds use them: the header words
// (owned by the message pool), the payload of each kind, the kind handlers'
// table and the records the combat code keeps inside objects (the tracker
// of every actor, the attack box and the target-sense request).
#pragma once
#include <cstdint>

#include "guest/actors/message_pool.h"
#include "guest/actors/message_queue.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace combat {

// Header words (the pool's layout), as named here.
namespace message {
constexpr uint32_t kFlags = actors::record::kFlags;    // u32: kind bits 0-5, kCancelled, kLive, kHalt, sub-kind 9-11
constexpr uint32_t kNext = actors::record::kNext;      // u32: next record of the kind handler's list
constexpr uint32_t kSender = actors::record::kSender;  // u32: the object the message acts on and notifies
constexpr uint32_t kLifetime = actors::record::kTimer; // f32: sub-kind 1 countdown (kind 32: its delay)
constexpr uint32_t kNotify = actors::record::kNotify;  // u32: posted to the sender when the message ends
constexpr uint32_t kPayload = 0x14;
constexpr uint32_t kKindMask = actors::record::kKindMask;
constexpr uint32_t kCancelled = actors::record::kEnded;
constexpr uint32_t kLive = actors::record::kLive;
constexpr uint32_t kHalt = actors::record::kStopRequest;
constexpr uint32_t kReplaced = 0xEFF;  // bits 0-7 and 9-11: the poster's own
constexpr uint32_t kSubKindShift = 9;
}  // namespace message

// The poster's flags word: kind, live and sub-kind (its low three bits);
// bit 0x100 and bits 12-31 of the recycled record stay.
inline void write_flags(uint32_t record, uint32_t kind, uint32_t sub_kind) {
    wr32(record + message::kFlags, (rd32(record + message::kFlags) & ~message::kReplaced) |
                                       ((sub_kind & 7) << message::kSubKindShift) | message::kLive | kind);
}

// The kind handlers of the message pool, by kind.
constexpr uint32_t handler_slot(uint32_t kind) { return actors::pool::handler_entry(kind); }
inline uint32_t handler_for(uint32_t kind) { return rd32(handler_slot(kind)); }
constexpr uint32_t kMessageQueue = actors::kMessageQueue;

// Words of the objects the kinds act on beyond the game object's
// (guest/spawning/game_object.h).
namespace object {
constexpr uint32_t kMatrixWords = 16;
}  // namespace object

// Payload offsets of each kind (from the record).
namespace kind1 {
constexpr uint32_t kTimeStepChoice = 0x14;
}
namespace kind2 {
constexpr uint32_t kFirst = 0x14, kSecond = 0x24, kWord = 0x34, kThird = 0x38, kBodyCopy = 0x48, kBody = 0x58,
                   kStart = 0x68, kFourth = 0x78;
}
// Kinds 14 and 15: linear or angular motion.
namespace kind14 {
constexpr uint32_t kVelocity = 0x14, kAcceleration = 0x24, kLimit = 0x34;
}
namespace kind16 {
constexpr uint32_t kVelocity = 0x14, kTotal = 0x24, kCurve = 0x28 /* u16 */, kTargetForm = 0x2A /* u8 */,
                   kTarget = 0x2C, kPoint = 0x30, kStart = 0x40, kElapsed = 0x50;
}
namespace kind17 {
constexpr uint32_t kTotal = 0x24, kCurve = 0x28 /* u16 */, kTarget = 0x2C, kStart = 0x3C, kElapsed = 0x4C;
}
namespace kind18 {
constexpr uint32_t kAmplitudes = 0x24, kScale = 0x30, kMatrix = 0x40, kWord = 0x80;
}
namespace kind19 {
constexpr uint32_t kPoint = 0x24, kTarget = 0x28, kSpeed = 0x2C, kAcceleration = 0x30, kLimit = 0x34,
                   kArrival = 0x38, kArrivalNotice = 0x3C;
}
namespace kind28 {
constexpr uint32_t kRate = 0x14, kCurrent = 0x18, kStart = 0x1C, kDuration = 0x20;
}
namespace kind31 {
constexpr uint32_t kWords = 0x14;  // five words
}
namespace kind32 {
constexpr uint32_t kWeapon = 0x14, kPoint = 0x18, kEffect = 0x28, kSounds = 0x2C;  // three i32
}
namespace kind33 {
constexpr uint32_t kObject = 0x14, kWords = 0x18, kByte = 0x2C;
}
namespace kind34 {
constexpr uint32_t kVector = 0x24, kMatrix = 0x40, kWord = 0x80, kElapsed = 0x84;
}
namespace kind35 {
constexpr uint32_t kMatrix = 0x30, kVector = 0x70, kWord = 0x80, kElapsed = 0x84;
}
namespace kind37 {
constexpr uint32_t kCountdown = 0x14, kReload = 0x18, kByteA = 0x1C, kByteB = 0x1D, kHold = 0x1E, kWord = 0x20;
}

// Kind 22: a turn towards a heading or a target.
namespace turn {
constexpr uint32_t kKind = 22;
constexpr uint32_t kLastStep = 0x1C;
constexpr uint32_t kTarget = 0x24;
constexpr uint32_t kEngaged = 0x28;       // u8
constexpr uint32_t kHeading = 0x2C;       // f32: desired heading
constexpr uint32_t kRate = 0x30, kAcceleration = 0x34, kMaximum = 0x38;
constexpr uint32_t kSteeringMode = 0x3C;  // u8
constexpr uint32_t kLockTarget = 0x40;
constexpr uint32_t kFaceObject = 0x44;
}  // namespace turn

// The player object of the game (co-op swaps it per player).
constexpr uint32_t kPlayerObject = 0x0043B15C;

// Kind 25: a weapon or limb that may hit while the record lives.
namespace attack_box {
constexpr uint32_t kKind = 25;
constexpr uint32_t kAttacker = message::kSender;
constexpr uint32_t kWeapon = 0x14;
constexpr uint32_t kHitA = 0x18, kHitB = 0x1C;  // copied into every hit message
constexpr uint32_t kRadius = 0x20;              // f32, box type 3
constexpr uint32_t kBoxType = 0x24;             // i32: 2 blade, 3 sphere, 4 blade without the extra checks
constexpr uint32_t kVictimCount = 0x28;         // i32, 0 to 8
constexpr uint32_t kVictims = 0x2C;             // 8 x u32, a freed entry 0
constexpr uint32_t kTargetMask = 0x4C;          // bit n: kind code n may be hit
constexpr uint32_t kUnused50 = 0x50;
constexpr uint32_t kModel = 0x54, kBone = 0x58;
constexpr uint32_t kMaxVictims = 8;
}  // namespace attack_box

// Kind 26: which ways an actor's brain may move, answered once.
namespace target_sense {
constexpr uint32_t kKind = 26;
constexpr uint32_t kRequester = message::kSender;
constexpr uint32_t kOffset = 0x14;     // 4 f32
constexpr uint32_t kOptions = 0x24;    // bits 0-3 directions, 6-7 side mode
constexpr uint32_t kReference = 0x28;
constexpr uint32_t kFlags = 0x69A;     // kind 26, live, sub-kind 3
}  // namespace target_sense

// The 60-byte tracker inside every actor (and weapon and prop).
namespace tracker {
constexpr uint32_t kPrevious = 0x00;     // 4 f32: the owner's position the update before
constexpr uint32_t kPosition = 0x10;     // 4 f32
constexpr uint32_t kOrientation = 0x20;  // 4 f32, the third the heading
constexpr uint32_t kActionLink = 0x30;  // u32: the record of its owner's current action
constexpr uint32_t kTurnLink = 0x34;    // u32: the owner's turn message
constexpr uint32_t kOwner = 0x38;
}  // namespace tracker

// The steps every kind's update starts with: the pool's frame time from the
// handler, and the message test with it (nonzero when the message has ended).
inline double frame_step(uint32_t handler, uint32_t ra) {
    g_ecx = handler;
    vavodo_call(sub_000C7AD0, ra);
    return vavodo_fpop();
}
inline uint32_t message_ended(uint32_t record, double dt, uint32_t ra) {
    g_ecx = record;
    vavodo_call_args(sub_000C78B0, ra, {vavodo_bits(vavodo_f32(dt))});
    return g_eax;
}
// A halt request that ends the message: the request cleared, the message cancelled.
inline bool halt_ends(uint32_t record) {
    const uint32_t flags = rd32(record + message::kFlags);
    if ((flags & message::kHalt) == 0) return false;
    wr32(record + message::kFlags, (flags & ~message::kHalt) | message::kCancelled);
    return true;
}
// A notice through the message queue: a type-0 message to the recipient
// with the parameter (type 30 for a negative one).
inline void notice(uint32_t recipient, uint32_t parameter, uint32_t ra) {
    g_ecx = kMessageQueue;
    vavodo_call_args(sub_000C7100, ra, {recipient, parameter});
}

}  // namespace combat
