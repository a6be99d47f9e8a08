// The one reader of RIFF WAVE files (the versus cues and the credits songs):
// the chunk walk and the format fields. What each user accepts is its own.
#pragma once
#include <cstddef>
#include <cstdint>

struct wav_info {
    // From the first "fmt " chunk that lies whole in the file (16 bytes, or
    // 40 when it claims 40 or more and is extensible).
    bool have_fmt;
    uint32_t tag;      // as written (0xFFFE extensible)
    uint32_t sub_tag;  // the sub-format's tag of an extensible chunk of 40 bytes, else `tag`
    uint32_t channels, rate, bits;
    // The first "data" chunk, cut to what the file holds.
    bool have_data;
    bool fmt_before_data;  // the format chunk came before the data chunk
    const uint8_t* data;
    uint32_t data_bytes;
};

// Fills `out` from the file's bytes. 0 when it is no WAV file (below 44
// bytes, no "RIFF" or no "WAVE" at byte 8), else 1 (the format and data may
// still be missing). Reads nothing outside `bytes`; every chunk offset is
// taken in 64 bits, so no size wraps the walk back into the file.
int wav_parse(const uint8_t* bytes, size_t length, wav_info* out);
