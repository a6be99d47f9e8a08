// The controller port records the poll fills and the queries read, shared by
// the poll, the queries and the films' skip test.
#pragma once
#include <cstdint>

namespace pad {

// ControllerPortRecord: four of 332 bytes at g:0x6B2758.
const uint32_t kRecords = 0x6B2758, kRecordBytes = 332, kPorts = 4;
const uint32_t kButtons = 0x00, kAnalog = 0x02, kStickRaw = 0x0A, kStick = 0x14, kHeld = 0x24, kReleased = 0x28,
               kConsumed = 0x2C, kRepeat = 0x30, kPollBits = 0x34, kRepeatTimer = 0x38, kRepeatInterval = 0x88,
               kMotorRight = 0xD8, kMotorLeft = 0xDC, kFeedback = 0xE4, kLeftSpeed = 0x126, kRightSpeed = 0x128,
               kCapabilities = 0x12A, kHandle = 0x144, kInserted = 0x148, kRemoved = 0x149;
// Controls 0 to 19 have a repeat timer and interval each.
const uint32_t kControls = 20;

// PrimaryPort (-1 = none) and the left stick's range block.
const uint32_t kPrimaryPort = 0x1CB8B4;
const uint32_t kRangeMaxX = 0x6B2C88, kRangeMinX = 0x6B2C8C, kRangeMaxY = 0x6B2C90, kRangeMinY = 0x6B2C94,
               kRangeComplete = 0x6B2C99;

// ControlMap: 20 unsigned 16-bit entries.
const uint32_t kControlMap = 0x1CB8B8;

inline uint32_t record(uint32_t port) {
    return kRecords + kRecordBytes * port;
}

}  // namespace pad
