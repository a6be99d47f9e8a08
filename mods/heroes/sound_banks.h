// The game's sound banks and the console's ADPCM: one wave read out of a
// game bank and decoded to 16-bit PCM, and 16-bit PCM encoded into 36-byte
// mono IMA ADPCM blocks of 64 samples. Every result is a C-heap block the
// caller frees. Game thread only: the table-and-bank cache and the path
// redirect switch are unguarded.
#pragma once
#include <cstdint>

#include "audio/ima_adpcm.h"

// The IMA ADPCM step table (89 entries) and index table (8 entries): the
// audio processor's.
inline constexpr const auto& s_ima_step = kImaSteps;
inline constexpr const auto& s_ima_idx = kImaIndex;

// One wave of a game bank as 16-bit samples, their count in `len` and the
// rate in `rate`; null when it cannot be found or read, is not mono ADPCM or
// has no rate. `bank` (or `fallback` when it is null) names the bank: "S:"
// and a name the streaming bank "S_WB_<name>.xwb", whose wave is found by
// `sound_name`; any other name the pair "<name>.tbl" and "WB_<name>.xwb",
// whose wave is found by `sound_id` (the pair is kept until another name is
// asked for).
int16_t* bank_wave(const char* bank, const char* fallback, uint32_t sound_id, const char* sound_name, uint64_t* len,
                   uint32_t* rate);
// The 64 samples of each whole 36-byte block, their count in `samples`
// (fewer than 36 bytes: a block of 128 bytes and no samples).
int16_t* adpcm_dec(const uint8_t* data, uint64_t bytes, uint64_t* samples);
// ceil(count / 64) blocks (at least one allocated), their bytes in `bytes`;
// null when the count is too large to hold.
uint8_t* adpcm_enc(const int16_t* samples, uint64_t count, uint64_t* bytes);

void sound_banks_reset_for_tests();
