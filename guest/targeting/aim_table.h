// The AimTable at g:0x411510 and its AimContexts: the frame's aimers and
// candidates, one pair record per candidate (the aimers that hold it, best
// first) and one context per aimer (its five best candidates, best first).
#pragma once
#include "runtime/vavodo.h"

namespace aim {

constexpr uint32_t kAimTable = 0x00411510;

struct AimTable {
    static constexpr uint32_t kAimers = 0x000, kCandidates = 0x100, kAimerBytes = 0x300;
    static constexpr uint32_t kAimerCount = 0x340, kCandidateCount = 0x344, kEvictions = 0x348;
    // The aimer being scored: its position (4 floats) and its current
    // record's mode flags and word.
    static constexpr uint32_t kAimerPosition = 0x448, kModeFlags = 0x458, kModeWord = 0x45C;
    static constexpr uint32_t kPairRecords = 0x460, kPairRecordBytes = 160;
    static constexpr uint32_t kContexts = 0x5460, kContextBytes = 136;
    static constexpr uint32_t kAimerCapacity = 64, kCandidateCapacity = 128, kPairRecordCount = 128;
};

// A slot of a pair record.
struct PairSlot {
    static constexpr uint32_t kScore = 0, kAimer = 4, kDistance = 8, kAimWord = 12, kWeight = 16;
    static constexpr uint32_t kBytes = 20, kPerRecord = 8;
};

struct AimContext {
    static constexpr uint32_t kHead = 0x00, kTail = 0x04, kCursor = 0x08, kNodes = 0x0C, kWorstScore = 0x84;
    static constexpr uint32_t kNodeCount = 5;
};

// A context node: the 20-byte payload, then its links.
struct AimNode {
    static constexpr uint32_t kScore = 0, kCandidate = 4, kDistance = 8, kAimWord = 12, kPayloadBytes = 20;
    static constexpr uint32_t kNext = 20, kPrevious = 21, kIndex = 22, kBytes = 24;
    static constexpr uint8_t kNone = 0xFF;
};

inline uint32_t context(uint32_t table, uint32_t i) {
    return table + AimTable::kContexts + AimTable::kContextBytes * i;
}
inline uint32_t node(uint32_t context, uint32_t k) {
    return context + AimContext::kNodes + AimNode::kBytes * k;
}
inline uint32_t slot(uint32_t table, uint32_t k, uint32_t n) {
    return table + AimTable::kPairRecords + AimTable::kPairRecordBytes * k + PairSlot::kBytes * n;
}

}  // namespace aim
