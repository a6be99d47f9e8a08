// The compressed-audio decoder's records in guest memory: the decoder object
// with its read-ahead ring and flags, the records its callers hand it (open
// parameters, packets, queries) and the per-pass container parser.
#pragma once
#include <cstdint>

namespace decoder {

// The decoder object, 136 bytes from the runtime library's allocation.
namespace audio_decoder {
const uint32_t kVtable = 0, kSourceKind = 4, kFormatInfo = 8, kParser = 48, kReadRing = 52, kConsumedPos = 56,
               kHandleBorrowed = 60, kFlags = 64, kFileName = 68, kFileHandle = 72, kStartOffset = 76,
               kRingSize = 80, kReadOverlapped = 84, kLock = 104, kRefCount = 132, kBytes = 136;
// The overlapped record of the file reads: +8 is the file offset of the next read.
const uint32_t kReadStatus = kReadOverlapped + 0, kReadDone = kReadOverlapped + 4,
               kReadOffset = kReadOverlapped + 8, kReadOffsetHigh = kReadOverlapped + 12,
               kReadEvent = kReadOverlapped + 16, kOverlappedBytes = 20;
// The object reads as the byte window's file source.
const uint32_t kFileSourceKind = 2;
}  // namespace audio_decoder

// The image's virtual table and the byte offsets of its slots.
const uint32_t kDecoderVtable = 0x00185D64;
namespace slot {
const uint32_t kRelease = 4, kStatus = 12, kDecodeRequest = 16, kRestart = 24, kPosition = 28, kLength = 32,
               kPump = 36;
}

namespace decoder_flags {
const uint32_t kRestartDecoding = 0x01, kHeaderPending = 0x02, kReady = 0x04, kReadInFlight = 0x08,
               kLastReadIssued = 0x10;
}

// Caller-owned, copied into the object's +68..+80 by the open.
namespace open_params {
const uint32_t kFileName = 0, kFileHandle = 4, kStartOffset = 8, kRingSize = 12, kBytes = 16;
}

// A packet as the decode request reads it; the streamed-audio objects build 24 bytes.
namespace audio_packet {
const uint32_t kBuffer = 0, kMaxBytes = 4, kCompletedSize = 8, kStatus = 12, kEvent = 16, kTimeStamp = 20,
               kBytes = 24;
}

// `format_info`: ten words at object +8, written as a whole at each header opening.
namespace format_info {
const uint32_t kVersion = 8, kRateCode = 12, kChannels = 16, kDurationMs = 20, kPacketSize = 24, kHeaderEnd = 28,
               kLastPacketPos = 32, kReserved = 36, kAttachedLength = 40, kBitsPerSecond = 44, kBytes = 40;
}

// Written by the information query: +4 stays as the caller had it.
namespace buffer_info {
const uint32_t kKind = 0, kFrameBytes = 8, kZero = 12, kBytes = 16;
}

// Written by the format query after zeroing all 20 bytes.
namespace decoder_format {
const uint32_t kVersion = 0, kRateHz = 4, kChannels = 8, kDurationMs = 12, kBitsPerSecond = 16, kBytes = 20;
}

// 30 bytes, packed: five capacities (replaced by the lengths), then five buffer addresses.
namespace text_block_request {
const uint32_t kCapacities = 0, kBuffers = 10, kTexts = 5, kBytes = 30;
}

// The per-pass container parser, 352 bytes, zeroed at creation.
namespace container_parser {
const uint32_t kReadPos = 0, kNextPacketPos = 4, kDataStart = 8, kPacketSize = 12, kSpanOutputBytes = 16,
               kPacketCount = 20, kDurationMs = 24, kLeadTime = 28, kHeaderEnd = 32, kLastPacketPos = 36,
               kFormatVersion = 40, kFormatRate = 44, kFormatByteRate = 48, kFormatBlockAlign = 52,
               kFormatChannels = 56, kFormatBlockSamples = 60, kFormatOptions = 64, kTextPos = 152,
               kTextLengths = 156, kTagTable = 168, kAttachedLength = 180, kAttachedData = 184,
               kStreamNumber = 188, kByteSource = 192, kPayloadSource = 196, kParseState = 200, kPayloadPos = 204,
               kPayloadLeft = 208, kBlockStart = 212, kBlockLeft = 216, kOpaquePacket = 220, kPacketOffset = 224,
               kCorrectionPresent = 228, kCorrectionLength = 232, kLengthKind = 233, kFlagsOffset = 236,
               kPaddingKind = 240, kSequenceKind = 241, kMultiplePayloads = 244, kOffsetWidth = 248,
               kOffsetKind = 249, kLengthFieldOffset = 252, kPacketLength = 256, kSequenceOffset = 260,
               kSequence = 264, kPaddingOffset = 268, kPaddingLength = 272, kPacketTime = 276,
               kPacketDuration = 280, kPayloadLengthKind = 282, kPayloadLengthWidth = 283,
               kPayloadFlagsOffset = 284, kPayloadCount = 288, kPayloadStart = 292, kPayloadSpan = 294,
               kPayloadStream = 296, kPayloadObject = 297, kPayloadObjectOffset = 300, kPayloadObjectSize = 304,
               kPayloadTime = 308, kReplicatedLength = 312, kPayloadDataLength = 314, kSubOffset = 316,
               kPayloadBytes = 318, kSubState = 320, kPayloadCompressed = 321, kSubLength = 322, kSubLeft = 324,
               kPayloadIndex = 328, kPayloadDataOffset = 332, kFramesOut = 340, kCodecCell = 344,
               kSyncHold = 348, kCodecPrimed = 349, kFrameBegun = 350, kBytes = 352;
}

// Results of the decoder object.
const uint32_t kOk = 0, kFailed = 0x80004005, kNoMemory = 0x8007000E, kNotReady = 0x8000FFFF,
               kWin32Facility = 0x80070000;

// Kernel critical sections (import slots) and the runtime library's allocation and release.
const uint32_t kSlotLeaveCs = 0x0016FFA0, kSlotEnterCs = 0x0016FFA4, kSlotInitCs = 0x0016FFA8;

}  // namespace decoder
