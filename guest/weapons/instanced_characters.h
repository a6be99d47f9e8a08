// Layout of the instanced characters: crowds of identical figures, one
// record per figure kind with one animated model, each placed figure a
// member with its own matrix and box.
#pragma once
#include <cstdint>

namespace instanced {

constexpr uint32_t kCount = 0x00439D40;    // i32
constexpr uint32_t kWords = 0x00439D44;    // a word per record, cleared by the reset
constexpr uint32_t kRecords = 0x00439D70;  // records of 0x1C0 bytes
constexpr uint32_t kRecordBytes = 0x1C0;
constexpr uint32_t kEnabled = 0x0043AB70;  // u8, right after the eighth record
constexpr uint32_t kCapacity = (kEnabled - kRecords) / kRecordBytes;

inline uint32_t record_at(uint32_t i) { return kRecords + kRecordBytes * i; }

namespace record {
constexpr uint32_t kKey = 0x00;            // -1 after the reset
constexpr uint32_t kMembers = 0x04;        // i32
constexpr uint32_t kHead = 0x08;
constexpr uint32_t kOwner = 0x0C;
constexpr uint32_t kNode = 0x10;           // model node; its word +4 the animated model
constexpr uint32_t kModel = 0x14;
}  // namespace record

namespace member {
constexpr uint32_t kBytes = 0x1A0;
constexpr uint32_t kMatrix = 0x000;        // 16 f32, position +0x30
constexpr uint32_t kPosition = 0x030;
constexpr uint32_t kBox = 0x040;           // sweep record
constexpr uint32_t kBoxMin = 0x130;        // the box record's +0xF0
constexpr uint32_t kBoxMax = 0x140;
constexpr uint32_t kWord = 0x170;
constexpr uint32_t kColour = 0x174;        // 4 f32
constexpr uint32_t kSample2 = 0x184;
constexpr uint32_t kCleared188 = 0x188;
constexpr uint32_t kSample3 = 0x18C;
constexpr uint32_t kSample1 = 0x190;
constexpr uint32_t kNext = 0x194;
}  // namespace member

constexpr uint32_t kMotionDelta = 0x540;   // 4 f32 of the animated model
constexpr uint32_t kBoxOffsetA = 0x001B0C00;
constexpr uint32_t kBoxOffsetB = 0x001B0C10;
constexpr uint32_t kProbeUp = 0x001705A4;
constexpr uint32_t kProbeDown = 0x001746C0;
constexpr uint32_t kProbeW = 0x0018AC38;

}  // namespace instanced
