// The game's sound files as the hero sound builders read them: the sound
// table, the two wave bank versions (the level banks and the streaming
// banks) and the console's 36-byte mono IMA ADPCM block, as named offsets.
// Every read goes through the bounded reader of anim_images.h.
#pragma once
#include <cstdint>

namespace sound_file {

// Sound table "<name>.tbl": magic, entry count, then 8-byte entries
// {sound id, not read}; an entry's position is its wave's index in the bank.
constexpr uint32_t kTableMagic = 0xDEADBEEF;
constexpr uint32_t kTableCount = 4;
constexpr uint32_t kTableEntries = 8;
constexpr uint32_t kTableEntry = 8;

// Both bank versions start with "WBND" and the version.
constexpr uint32_t kBankMagic = 0x444E4257;  // "WBND"
constexpr uint32_t kBankVersion = 4;

// Level bank "WB_<name>.xwb", version 1: the wave count at +12, 20-byte
// entries from +80, the data region right after the entry table.
constexpr uint32_t kV1 = 1;
constexpr uint32_t kV1Count = 12;
constexpr uint32_t kV1Entries = 80;
constexpr uint32_t kV1Entry = 20;
constexpr uint32_t kV1Format = 0;  // bits 0-4 the codec (3 mono ADPCM), bits 5-22 the rate
constexpr uint32_t kV1Offset = 4;  // from the data region
constexpr uint32_t kV1Length = 8;
constexpr uint32_t kV1Codec = 0x1F;
constexpr uint32_t kV1MonoAdpcm = 3;
constexpr uint32_t kV1RateShift = 5;
constexpr uint32_t kV1RateMask = 0x3FFFF;  // 18 bits

// Streaming bank "S_WB_<name>.xwb", version 2: a 48-byte header of region
// offsets, 40 bytes of bank data, then the entry and name tables.
constexpr uint32_t kV2 = 2;
constexpr uint32_t kV2Header = 48;
constexpr uint32_t kV2BankData = 8;
constexpr uint32_t kV2EntryTable = 16;
constexpr uint32_t kV2NameTable = 24;
constexpr uint32_t kV2WaveData = 32;
// Bank data (40 bytes).
constexpr uint32_t kV2BankDataSize = 40;
constexpr uint32_t kV2Count = 4;      // 1 to 4095
constexpr uint32_t kV2EntrySize = 24;  // 16 to 64
constexpr uint32_t kV2NameSize = 28;   // 1 to 64
constexpr uint32_t kV2MaxCount = 4095;
constexpr uint32_t kV2MinEntry = 16, kV2MaxEntry = 64;
constexpr uint32_t kV2MinName = 1, kV2MaxName = 64;
// Entry.
constexpr uint32_t kV2Format = 4;  // bits 0-1 = 1 and 2-4 = 1: mono ADPCM; the rate is the word >> 5
constexpr uint32_t kV2Offset = 8;  // from the wave data
constexpr uint32_t kV2Length = 12;
constexpr uint32_t kV2Tag = 0x3, kV2Pcm = 1;
constexpr uint32_t kV2Channels = 0x1C, kV2Mono = 1 << 2;
constexpr uint32_t kV2RateShift = 5;
constexpr uint32_t kV2MaxWave = 8000000;

// ADPCM block: the first sample, the step index, a zero byte, 32 bytes of
// codes (two per byte, the even code in the low nibble). 64 samples: the
// header's and those of codes 0 to 62 (code 63 is ignored when decoding).
constexpr uint32_t kBlockSample = 0;
constexpr uint32_t kBlockIndex = 2;
constexpr uint32_t kBlockZero = 3;
constexpr uint32_t kBlockCodes = 4;
constexpr uint32_t kBlockBytes = 36;
constexpr uint32_t kBlockSamples = 64;
constexpr uint32_t kBlockCodeCount = 64;
constexpr int kMaxStepIndex = 88;

// The sound files' console paths.
constexpr const char* kTablePath = "\\Device\\CdRom0\\sound\\%s.tbl";
constexpr const char* kBankPath = "\\Device\\CdRom0\\sound\\WB_%s.xwb";
constexpr const char* kStreamPath = "\\Device\\CdRom0\\sound\\S_WB_%s.xwb";

}  // namespace sound_file
