// The pool of loose debris pieces that fly off a hit prop: 128 entries
// made at level start, each a counted-list node holding its piece and the
// pool clock at which it was taken.
#pragma once
#include <cstdint>

namespace debris_pool {

constexpr uint32_t kClock = 0x004383E0;     // f32
constexpr uint32_t kTaken = 0x004383E4;     // i32
constexpr uint32_t kActive = 0x004383F8;    // CountedList: count, head, tail
constexpr uint32_t kFree = 0x00438404;
constexpr uint32_t kEntries = 128;
constexpr uint32_t kPieceBytes = 0x128;
constexpr uint32_t kNodeBytes = 20;

// Pool entry: a counted-list node with the piece and its birth time.
constexpr uint32_t kNodeNext = 0x04;
constexpr uint32_t kNodePiece = 0x0C;
constexpr uint32_t kNodeBirth = 0x10;       // f32
constexpr uint32_t kListHead = 0x04;

// Piece fields the pool reads.
constexpr uint32_t kPieceCentre = 0xF0;     // 4 f32
constexpr uint32_t kPieceFinished = 0x111;  // u8

// Image constants.
constexpr uint32_t kSeparation = 0x001744BC;   // f32 R
constexpr uint32_t kRecycleAge = 0x001744C0;   // f32: birth times below it may be recycled
constexpr uint32_t kShare = 0x0018AC34;        // f32 H
constexpr uint32_t kOverlapFloor = 0x0018AC58; // f32

}  // namespace debris_pool
