// The film player's records and global words: the film file's header and
// tables, the film object with its reader, tracks and service clients, the
// request registry and the clock. Offsets are bytes into the record.
#pragma once
#include <cstdint>

namespace film {

// The film file: a 44-byte header, then track_count words each of track
// sizes, formats and ids, then index_frames + 1 frame offsets (bit 0: key).
namespace file {
constexpr uint32_t kTag = 0x00, kFileSize = 0x04, kFrameCount = 0x08, kLargestFrame = 0x0C,
                   kIndexFrames = 0x10, kWidth = 0x14, kHeight = 0x18, kRateNum = 0x1C, kRateDen = 0x20,
                   kHeaderFlags = 0x24, kTrackCount = 0x28, kTables = 0x2C;
constexpr uint32_t kHeaderBytes = 44;
}  // namespace file

// Open flags (the open's second argument, kept in Film.flags).
namespace open_flag {
constexpr uint32_t kRateOverride = 0x00001000, kPreload = 0x00002000, kKeepTrackRequest = 0x00004000,
                   kCopyFlag = 0x00020000, kAlpha = 0x00100000, kNoFill = 0x00200000,
                   kReaderArgument = 0x00400000, kFileHandle = 0x00800000, kBufferOverride = 0x01000000,
                   kOpenOverride = 0x02000000, kInMemory = 0x04000000, kNoReadService = 0x08000000,
                   kScaleMask = 0x70000000;
}  // namespace open_flag

// Film, 908 bytes at the front of its own block.
namespace film_obj {
constexpr uint32_t kBytes = 908;
constexpr uint32_t kWidth = 0x000, kHeight = 0x004, kFrameCount = 0x008, kCurrentFrame = 0x00C,
                   kPreviousFrame = 0x010, kRateNum = 0x014, kRateDen = 0x018, kStopFlag = 0x01C,
                   kFlags = 0x020, kHeaderFlags = 0x024, kFileSize = 0x028, kDecodeMark = 0x0B4,
                   kBufferIndex = 0x0B8, kFrameBuffers = 0x0BC, kAlphaBuffers = 0x0C4, kLumaStride = 0x0CC,
                   kLumaRows = 0x0D0, kChromaStride = 0x0D4, kChromaRows = 0x0D8, kBlockMap = 0x0DC,
                   kBlocksAcross = 0x0E0, kBlockMapSize = 0x0E4, kLargestFrame = 0x0E8,
                   kIndexFrames = 0x0EC, kTrackCount = 0x0F0, kPeakWindowBytes = 0x0F4,
                   kPeakWindowFrame = 0x0F8, kPaused = 0x0FC, kFrameData = 0x104, kMemoryFrames = 0x108,
                   kFrameIndex = 0x10C, kReader = 0x110, kBusy = 0x138, kReadClient = 0x20C,
                   kReadBuffer = 0x24C, kReadBufferSize = 0x250, kFileWidth = 0x254, kFileHeight = 0x258,
                   kOpenTrackFiles = 0x25C, kTrackSizes = 0x260, kTrackFormats = 0x264, kTrackIds = 0x268,
                   kFramesDecoded = 0x270, kClockOrigin = 0x274, kFrameStartTime = 0x278,
                   kDecodeEndTime = 0x27C, kClockStart = 0x280, kClockStartFrames = 0x284,
                   kLateLimit = 0x288, kTimingStart = 0x28C, kLongestTime = 0x290, kLongestFrame = 0x294,
                   kSecondTime = 0x298, kSecondFrame = 0x29C, kVideoTime = 0x2AC, kSoundTime = 0x2B0,
                   kOutsideTime = 0x2B4, kSoundOn = 0x2A0, kVideoOn = 0x2A4,
                   kBytesAllocated = 0x2A8, kOpenTime = 0x2B8, kFileRateNum = 0x2BC, kFileRateDen = 0x2C0,
                   kFramesPerSecond = 0x2C4, kHistoryBytes = 0x2C8, kHistory = 0x2CC, kCopyFlags = 0x2E8,
                   kLastDecoded = 0x2EC, kLoopMarkTime = 0x2F0, kResyncRequest = 0x2F4, kOpenTracks = 0x2F8,
                   kRebufferCount = 0x2FC, kTracks = 0x300, kFrameSkipped = 0x304, kCopyBlocked = 0x308,
                   kWorkBuffers = 0x310,
                   kClockAdjust = 0x338, kReadLastPass = 0x344, kSoundLastPass = 0x348,
                   kSoundClient = 0x34C;
constexpr uint32_t kHistoryArrays = 7, kWorkBufferCount = 9;
}  // namespace film_obj

// FilmReader, 316 bytes at Film + 0x110: the table of six operations, then
// the reader's own state (reader-relative offsets). The film player's names
// for the words it reads are film offsets of the same words.
namespace reader {
constexpr uint32_t kBytes = 316;
constexpr uint32_t kReadAt = 0x00, kReadRing = 0x04, kRingSizeFor = 0x08, kSetRing = 0x0C, kFill = 0x10,
                   kClose = 0x14, kOwner = 0x18;
constexpr uint32_t kError = 28, kFillReading = 32, kBytesRead = 36, kTimeFlag = 40, kFileMs = 44,
                   kOperationMs = 48, kFillMsClear = 52, kFillMsSet = 56, kRingSize = 60, kMostHeld = 64,
                   kHint = 68, kHeld = 72, kHandle = 76, kFilePos = 80, kReadPos = 84, kRingRead = 88,
                   kFree = 92, kRingStart = 100, kRingEnd = 104, kRingWrite = 108, kHandleSupplied = 112,
                   kBase = 116, kFilmSize = 120, kRate = 124, kDebt = 128, kLock = 236, kTryLock = 240,
                   kUnlock = 244, kLockMissed = 248;
// The film player's older names of the slots.
constexpr uint32_t kRead = kReadAt, kReadFrame = kReadRing, kSetBuffer = kRingSizeFor, kStart = kSetRing,
                   kService = kFill;
// As film offsets.
constexpr uint32_t kAt = film_obj::kReader;
constexpr uint32_t kCloseSlot = kAt + kClose, kHalt = kAt + kError, kExhausted = kAt + kFillReading,
                   kStatFirst = kAt + kOperationMs, kStatSecond = kAt + kFillMsClear,
                   kStatThird = kAt + kFillMsSet, kBufferSize = kAt + kHint, kBufferFilled = kAt + kHeld,
                   kFilePosition = kAt + kFilePos, kFilmBytes = kAt + kFilmSize, kLockRoutines = kAt + kLock;
}  // namespace reader

// FilmTrack, 376 bytes: eight back-end operation slots, then the ring.
namespace track {
constexpr uint32_t kBytes = 376;
constexpr uint32_t kReady = 0x00, kLock = 0x04, kUnlock = 0x08, kSetVolume = 0x0C, kSetPaused = 0x14,
                   kSetPlaying = 0x18, kClose = 0x1C, kRingSize = 0x28, kRingStart = 0x2C, kRingEnd = 0x30,
                   kWritePos = 0x34, kReadPos = 0x38, kDecoder = 0x3C, kQueued = 0x40,
                   kEightBitOutput = 0x44, kFrameMark = 0x48, kPrefillBytes = 0x4C,
                   kReserveBytes = 0x54, kBlockMask = 0x58, kUnderrun = 0x5C, kLatencyMs = 0x64,
                   kRateFactor = 0x68;
}  // namespace track

// FilmAudioDecoder: the track decoder's 64-byte header; its buffers follow
// in the same block.
namespace audio_decoder {
constexpr uint32_t kTransformSize = 0x00, kScale = 0x04, kBlockBytes = 0x08, kOverlapBytes = 0x0C,
                   kChannels = 0x10, kOutput = 0x14, kFirstBlock = 0x18, kBandCount = 0x1C,
                   kBandTable = 0x20, kTransformIndex = 0x24, kTransformTables = 0x28, kTail = 0x2C,
                   kFlags = 0x30;
}  // namespace audio_decoder

// FilmService, 36 bytes.
namespace service {
constexpr uint32_t kState = 0x00, kPeriodMs = 0x04, kWakeEvent = 0x08, kThread = 0x0C, kThreadId = 0x10,
                   kLock = 0x14, kClients = 0x18, kPasses = 0x1C, kClientCount = 0x20;
constexpr uint32_t kCreated = 0, kRunning = 1, kHeld = 2, kStopping = 3, kDetaching = 4;
}  // namespace service

// FilmClient, 24 bytes, embedded in the film.
namespace client {
constexpr uint32_t kNext = 0x00, kMutex = 0x04, kSortNext = 0x08, kPriority = 0x0C, kQuery = 0x10,
                   kService = 0x14;
}  // namespace client

// The worker threads' names of the same two records: a FilmWorker is a
// service, a FilmJob a client (its handle is the client's mutex).
namespace worker = service;
namespace job = client;

// Record sizes of the decoder header and the two service records.
constexpr uint32_t kAudioDecoderHeaderBytes = 64, kServiceBytes = 36, kClientBytes = 24;

// Film memory: the hooks and the request registry.
constexpr uint32_t kFilmAllocHook = 0x008F0720, kFilmFreeHook = 0x008F0724;
constexpr uint32_t kFilmRequestTargets = 0x001D991C, kFilmRequestSizes = 0x001D9920,
                   kFilmRequestCapacity = 0x001D9924, kFilmRequestTotal = 0x008D909C,
                   kFilmRequestCount = 0x008D90A0;
constexpr uint32_t kFilmMmxProbe = 0x001D9918, kFilmUseMmx = 0x008DD994;

// Settings, service words and texts.
constexpr uint32_t kFilmErrorText = 0x008D6E40, kFilmTrackRequestCount = 0x008F0748,
                   kFilmTrackRequestIds = 0x008F074C, kFilmRateOverride = 0x008F073C,
                   kFilmRateOverrideDen = 0x008D6E38, kFilmBufferOverride = 0x008F0740,
                   kFilmReaderArgument = 0x008F0744, kFilmOpenOverride = 0x008F076C,
                   kFilmSoundOpener = 0x008F0728, kFilmTrackOpener = 0x008F072C,
                   kFilmOpenTracks = 0x008F0730, kFilmReadService = 0x008F0734,
                   kFilmSoundService = 0x008F0738;
constexpr uint32_t kFilmRowScratch = 0x008F0250, kFilmRowScratchSize = 0x008F024C;
// The code sections' names: a 4-byte prefix, 16 name pointers, two suffixes.
constexpr uint32_t kFilmSectionPrefix = 0x0018A944, kFilmSectionNames = 0x008F06E0,
                   kFilmSectionSuffixA = 0x0018A8F4, kFilmSectionSuffixB = 0x0018A8F0;

// The millisecond clock.
constexpr uint32_t kFilmTimerFirstCall = 0x008E4B48, kFilmTimerOffset = 0x008E4B4C,
                   kFilmTimerLast = 0x008D9080, kFilmTimerStart = 0x008D9088,
                   kFilmTimerFrequency = 0x008D9090, kFilmTimerLastTick = 0x008D9098;

}  // namespace film
