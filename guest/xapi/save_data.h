// What the save-game routines share: the image texts that name the metadata
// file and its lines, and the sizes of the save directory paths.
#pragma once
#include <cstdint>

// The metadata file's name (8-bit, beginning with the separator).
inline constexpr uint32_t XAPI_SAVE_METADATA_NAME = 0x00184DAC;
// The wide key of the line that holds the save's name.
inline constexpr uint32_t XAPI_SAVE_NAME_KEY = 0x00184E14;
// The pattern (8-bit) that lists every entry under a save root.
inline constexpr uint32_t XAPI_SAVE_PATTERN = 0x00184E34;
// The wide line terminator (two units wherever the reader steps over it).
inline constexpr uint32_t XAPI_SAVE_LINE_END = 0x00184E64;
// The wide text that closes the metadata file.
inline constexpr uint32_t XAPI_SAVE_TRAILER = 0x00184E6C;
// The two metadata formats (flag bit 0 picks the first).
inline constexpr uint32_t XAPI_SAVE_FORMAT_FLAGGED = 0x00184EAC;
inline constexpr uint32_t XAPI_SAVE_FORMAT = 0x00184E8C;
// The 4-character prefix that makes a save path absolute.
inline constexpr uint32_t XAPI_SAVE_ABSOLUTE_PREFIX = 0x00184ED4;

// The save name's hash text: twelve digits and a zero byte.
inline constexpr uint32_t XAPI_SAVE_HASH_DIGITS = 12;
// The save name in the metadata file: 128 units with the terminator.
inline constexpr uint32_t XAPI_SAVE_NAME_UNITS = 128;
