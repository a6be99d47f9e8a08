// Layout of the prop bodies: sixteen rigid-body records in fixed memory that
// move a weapon object under a constant force along z and a push, bounce it
// off what it meets and roll it, published in the debug value tree.
#pragma once
#include <cstdint>

namespace prop_body {

constexpr uint32_t kCount = 0x00438420;        // i32, bodies in use
constexpr uint32_t kBodies = 0x00438440;       // kMaxBodies records
constexpr uint32_t kSpinFactor = 0x00438438;   // f32, set by static initialisation
constexpr uint32_t kBytes = 192;
constexpr uint32_t kMaxBodies = 16;

constexpr uint32_t kBounce = 0x00;             // f32
constexpr uint32_t kWeight = 0x04;             // f32
constexpr uint32_t kRadius = 0x08;             // f32
constexpr uint32_t kMass = 0x0C;               // f32
constexpr uint32_t kPointQuery = 0x10;         // u8
constexpr uint32_t kObject = 0x14;
constexpr uint32_t kForceTerm = 0x18;          // f32
constexpr uint32_t kStartPosition = 0x1C;      // vector
constexpr uint32_t kPosition = 0x2C;
constexpr uint32_t kStartVelocity = 0x3C;
constexpr uint32_t kVelocity = 0x4C;
constexpr uint32_t kStartSpinAxis = 0x5C;
constexpr uint32_t kSpinAxis = 0x6C;
constexpr uint32_t kStartSpinRate = 0x7C;      // f32
constexpr uint32_t kSpinRate = 0x80;           // f32
constexpr uint32_t kStartAngles = 0x84;        // vector
constexpr uint32_t kAngles = 0x94;             // vector
constexpr uint32_t kRollScale = 0xA4;          // f32
constexpr uint32_t kState = 0xA8;
constexpr uint32_t kPushTime = 0xAC;           // f32
constexpr uint32_t kPushForce = 0xB0;          // vector

namespace state {
constexpr uint32_t kResting = 0;
constexpr uint32_t kMoving = 1;
constexpr uint32_t kStopped = 2;
}  // namespace state

// The sweep record the step hands to the queries.
namespace sweep {
constexpr uint32_t kBytes = 0x80;              // the queries write up to +0x70
constexpr uint32_t kStart = 0x00;
constexpr uint32_t kEnd = 0x10;
constexpr uint32_t kMotion = 0x20;
constexpr uint32_t kRadius = 0x30;
constexpr uint32_t kRadiusSquared = 0x34;
constexpr uint32_t kIgnore = 0x38;
constexpr uint32_t kZero3C = 0x3C;
constexpr uint32_t kFlags = 0x40;
constexpr uint32_t kWord44 = 0x44;
constexpr uint32_t kNormal = 0x4C;
constexpr uint32_t kHitObject = 0x68;
constexpr uint32_t kHitFlags = 0x6C;
constexpr uint32_t kFirstFlags = 129;
constexpr uint32_t kSecondFlags = 10;
constexpr uint32_t kResponseFlags = 0xFFFFFFFF;
}  // namespace sweep

// Image constants.
constexpr uint32_t kRollConstant = 0x001744C4;   // f32
constexpr uint32_t kForceDivisor = 0x001744CC;   // f32
constexpr uint32_t kForceDefault = 0x001744D0;   // f32
constexpr uint32_t kPushTimeFloor = 0x0018AC58;  // f32
constexpr uint32_t kSecondSweepMargin = 0x0018AC34;  // f32

// Debug tree name formats (with the body's index).
constexpr uint32_t kResetName = 0x0017456C;
constexpr uint32_t kBounceName = 0x00174554;
constexpr uint32_t kWeightName = 0x00174538;
constexpr uint32_t kRadiusName = 0x0017451C;
constexpr uint32_t kMassName = 0x001744F8;
constexpr uint32_t kQueryName = 0x001744D4;

// An object met by the first sweep stops the body when it is a weapon
// object, one met by the second when it is a character (their class flags).
constexpr uint32_t kStopMessage = 54;
constexpr uint32_t kStopMessageWord = 50;

inline uint32_t body(uint32_t i) { return kBodies + kBytes * i; }

}  // namespace prop_body
