// The picture conversion's shared state: the row pointers the converters
// advance, the converter slots the drivers and the doubling routines call,
// and the doubling word's bits.
#pragma once
#include <cstdint>

namespace film {

// ConvRows: the row pair being converted.
namespace conv_rows {
constexpr uint32_t kDestRow0 = 0x008EE1C0, kDestRow1 = 0x008EE1C4, kLumaRow0 = 0x008EE1C8,
                   kLumaRow1 = 0x008EE1CC, kCbRow = 0x008EE1D0, kCrRow = 0x008EE1D4,
                   kAlphaRow0 = 0x008EE1D8, kAlphaRow1 = 0x008EE1DC;
constexpr uint32_t kDestPitch = 0x008EE204, kDestBase = 0x008EE208;
// The six source pointers, in address order.
constexpr uint32_t kSources = kLumaRow0, kSourceCount = 6;
}  // namespace conv_rows

// BlitContext: the converter slots.
namespace blit {
constexpr uint32_t kMainOdd = 0x008D8F48, kInnerOdd = 0x008D8F4C, kCandidateEven = 0x008D8F54,
                   kInnerEven = 0x008D8F5C, kCandidateOdd = 0x008D8F60, kMeasuring = 0x008D8F68,
                   kMainEven = 0x008D8F70, kVotedWord = 0x008D8F7C;
constexpr uint32_t kPairTime = 0x008D8F64, kPhaseWordAt = 0x008D8F6C, kBlockSize = 0x008D8F50,
                   kEdge = 0x008D8F58, kBlockMask = 0x008D8F74, kSingle = 0x008D8F78;
constexpr uint32_t kChosenShift = 0x008D6F40;
}  // namespace blit

// The doubling word.
namespace doubling {
constexpr uint32_t kDecided = 1u << 0, kCopyOrRepeatNext = 1u << 1, kCounterShift = 2, kCounterMask = 63,
                   kTimeShift = 8, kFresh = 0x82, kRemeasureAbove = 0x2000;
// The six methods the main and candidate slots hold.
constexpr uint32_t kRepeatEven = 0x001410E0, kRepeatOdd = 0x001411B0, kCopyEven = 0x00141280,
                   kCopyOdd = 0x00141340, kTimedEven = 0x001414E0, kTimedOdd = 0x00141530;
}  // namespace doubling

// The phase timing word: aligning the destination or the chroma phase first.
namespace phase {
constexpr uint32_t kDecided = 1u << 0, kPhaseFirstOrReference = 1u << 1, kMeasuring = 1u << 2,
                   kCounterShift = 3, kCounterMask = 31, kTimeShift = 8;
}  // namespace phase

constexpr uint32_t kFilmTscState = 0x008F0240, kFilmRowScratchHalf = 0x008F0254,
                   kFilmChromaSwapped = 0x008F0244;

// The chroma tables (plain words, then the paired forms 0x1000 on) and their copy.
constexpr uint32_t kChromaTables = 0x008EE210, kChromaBackup = 0x008D6F48, kChromaBytes = 8192,
                   kChromaTableBytes = 0x400, kChromaPairOffset = 0x1000;
// The tables' order: Cb to blue, Cr to green, Cb to green, Cr to red.
constexpr uint32_t kCbBlueAt = 0x000, kCrGreenAt = 0x400, kCbGreenAt = 0x800, kCrRedAt = 0xC00;

// The copy flags the converters read.
namespace conv_flag {
constexpr uint32_t kSwapRedBlue = 0x10000, kGrey = 0x20000, kNoMmx = 0x40000, kModeShift = 28, kModeMask = 7;
}  // namespace conv_flag

// The selector's steps, which the converter set-up also runs: fills the main
// (and while measuring the candidate) slots for the doubling word at `at`
// before `rows` rows are converted; sets eax and edx as the selector answers.
void select_doubling(uint32_t at, uint32_t rows);

// Copies n bytes (a multiple of 4) as a string move of words; esi, edi and ecx kept.
void move_words(uint32_t from, uint32_t to, uint32_t n);

}  // namespace film
