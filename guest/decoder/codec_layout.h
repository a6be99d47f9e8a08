// The codec's records in guest memory: the codec state every decoding stage
// shares, the frame decoder behind a container's codec cell with its bit
// reader, the per-channel records, the codec packet header and the codec's
// statuses.
#pragma once
#include <cstdint>

namespace decoder {

// The codec state, 1072 bytes from the runtime library's allocation.
namespace codec_state {
const uint32_t kFrameScale = 0, kLastPacketNumber = 4, kPacketFieldWidth = 8, kPacketHeaderBits = 12,
               kHeaderWords = 16, kHeaderWordBits = 20, kPacketBits = 24, kCvRun = 28, kCvLevel = 32,
               kCvSign = 36, kLastCoefPos = 40, kBandEndPos = 44, kEnergyMode = 48, kBitsPerSample = 52,
               kBitsPerSampleAdj = 56, kFieldWidth = 60, kFieldMask = 64, kFirstLevelFixed = 68, kRunState = 72,
               kSkipWholeBlock = 76, kSkipRequest = 80, kSampleRate = 84, kChannelCount = 88, kSampleBytes = 92,
               kFrameLen = 96, kPacketHeaders = 100, kBlockSwitching = 104, kEnvelopeFull = 108,
               kBlockIndex = 112, kCvPos = 116, kFirstFrame = 120, kLevelsBlockLength = 124, kBlockRatio = 128,
               kLongLenX2 = 132, kMinBlockLength = 136, kLongHalfOverRatio = 140, kSizeLevels = 144,
               kNoiseBandClass = 148, kBlockLenX2 = 152, kBlockLenCur = 156, kPhase1End = 160,
               kPrevLayout = 164, kCurrentLayout = 372, kNextLayout = 580, kFrameLenLog2 = 788,
               kFrameLenX2 = 792, kFrameLength = 796, kFrameLenHalf = 800, kCodedLow = 804, kCodedHigh = 808,
               kCodedLowFrame = 812, kLevelSpan = 816, kLevelMode = 820, kStereoBit = 824, kTableClass = 828,
               kNoiseLevel = 832, kFrameGain = 836, kUnusedHalf = 840, kLevelSqrt = 844, kLevelCount = 848,
               kNoiseBandTable = 852, kWinConsts = 856, kPrevLen = 896, kCurLen = 900, kNextLen = 904,
               kOverlapStart = 908, kPhase2End = 912, kPhase3End = 916, kTailEnd = 920, kMiscBuffer = 924,
               kChannels = 928, kSignalBuffer = 932, kBandLevelStore = 936, kBandCounts = 940,
               kBandTables = 944, kTailStore = 948, kSkipLeft = 952, kNoiseStartFreq = 956, kFirstBand = 960,
               kNoiseLow = 964, kUnusedOne = 968, kFirstBands = 972, kBandFlagStore = 976,
               kNoiseRatioStore = 980, kNoiseCodeStore = 984, kBandExtraStore = 988, kReleasedWord = 992,
               kSpectrumScratch = 996, kFramesBegun = 1000, kSpectrumFn = 1004, kUnusedWord = 1008,
               kCoefReaderFn = 1012, kOutputFn = 1016, kTransformFn = 1020, kFftFn = 1024, kUnusedWord2 = 1028,
               kNoisePrev = 1032, kNoiseSeed = 1036, kWinTables = 1040, kRiseWinPtr = 1064, kFallWinPtr = 1068,
               kBytes = 1072;
// Window recurrence constants a frame step hands each channel: the first five.
const uint32_t kWinConstsCopied = 5;
}  // namespace codec_state

// A block layout: 52 words, three of them in the codec state.
namespace block_layout {
const uint32_t kBlockCount = 0, kBlockLength = 4, kBlockOffset = 68, kBlockParamsCoded = 144, kWords = 52,
               kBytes = 208;
// Words 33 and 34 start as -1.
const uint32_t kMarkA = 132, kMarkB = 136;
}  // namespace block_layout

// Band edges: per size level one record of 26 words.
namespace band_table {
const uint32_t kEntries = 26, kBytes = 104, kMaxBands = 25;
}

// The frame decoder, 416 bytes, behind the codec cell.
namespace frame_decoder {
const uint32_t kCodec = 0, kDiscontinuity = 4, kFramesLeft = 8, kPendingBuffer = 12, kPendingLength = 16,
               kDecodeState = 20, kFramePhase = 24, kSideState = 28, kCoefStep = 32, kChannelIndex = 36,
               kValueIndex = 38, kStarved = 40, kBlocksComplete = 44, kReader = 48, kSpare = 228, kPeekFn = 356,
               kSpare2 = 360, kFrameStepFn = 408, kCoefDriverFn = 412, kBytes = 416;
// The side-information machine's finished state.
const uint32_t kSideFinished = 6;
// `coef_step`: at the start of a coefficient triple, or an escape's payload pending.
const uint32_t kTripleStart = 0, kEscapePending = 3;
}  // namespace frame_decoder

// Tree-coded tables: 16-bit words; a link gives the next node's distance in
// words from the selected word, a leaf the code length and the symbol.
namespace code_table {
const uint32_t kLeafBit = 0x8000, kLengthShift = 10, kLengthMask = 0x1F, kSymbolMask = 0x3FF, kFirstEscape = 1020,
               kPeekBits = 23, kTwoBitSteps = 8, kOneBitSteps = 6;
}  // namespace code_table

// The bit reader, 180 bytes at frame decoder +48.
namespace bit_reader {
const uint32_t kFetchFn = 0, kFetchCtx = 4, kOwner = 8, kPacketWord = 12, kPacketStart = 16, kPacketBytes = 20,
               kBytePtr = 24, kBytesLeft = 28, kWindow = 32, kWindowBits = 36, kLastSequence = 40,
               kHeadersOn = 44, kFirstPacket = 48, kFetchBuffer = 52, kFetchBufferBytes = 128, kBytes = 180;
// The fetch status of bytes that begin a codec packet.
const uint32_t kNewPacket = 3;
}  // namespace bit_reader

// A channel record, 112 bytes, `channel_count` of them at `channels`.
namespace channel_record {
const uint32_t kCoefPtr = 0, kBandLevels = 4, kBandFlags = 8, kNoiseRatios = 12, kNoiseCodes = 16,
               kPairCodes = 20, kRunTable = 24, kLevelTable = 28, kCoefCount = 32, kCoded = 36, kNonZero = 40,
               kLineEnvelope = 44, kSpectrum = 48, kBandLevelMax = 52, kOutPos = 56, kSignalPtr = 60,
               kTailStart = 64, kSignBase = 68, kTailPtr = 72, kWindowState = 76, kSignalStart = 96,
               kBandExtra = 100, kEnvelope = 104, kEnvelopeMax = 108, kBytes = 112;
}  // namespace channel_record

// The codec packet header, from the most significant end of its first word.
namespace codec_packet {
const uint32_t kNumberShift = 28, kFrameCountShift = 24, kFrameCountMask = 0xF, kNumbersModulo = 16;
// The header is `packet_field_width` + 11 bits; its offset field `packet_field_width` + 3.
const uint32_t kHeaderExtraBits = 11;
}  // namespace codec_packet

// The codec's statuses.
namespace codec_status {
const uint32_t kOk = 0, kFramesUsedUp = 4, kFormatRefused = 0x80040000, kOutOfSequence = 0x80040001,
               kOutputPending = 0x80040002, kTooFewBits = 0x80040004, kBadArgument = 0x80070057,
               kNoMemory = 0x8007000E, kFailed = 0x80004005;
}

// The stage routines chosen at configuration, by guest address.
namespace stage {
const uint32_t kDefaultFetch = 0x00152E87, kPeekPlain = 0x001550B1, kPeekHeaders = 0x00155132,
               kFrameStep = 0x001528E3, kFrameStepLevels = 0x00152C09, kCoefDriverMono = 0x0015816D,
               kCoefDriverStereo = 0x0015818D, kCoefReader = 0x001574C3, kSpectrumEnvelope = 0x00107ACC,
               kSpectrumLevels = 0x00158967, kOutputStereo = 0x00156ADD, kOutputMono = 0x00157458,
               kTransform = 0x00159417, kFftPlain = 0x0015921B, kFftOther = 0x00158F45;
}  // namespace stage

// The bit masks 2^n - 1 for n = 0..32 in the image.
const uint32_t kMaskTable = 0x0015A800;

}  // namespace decoder
