// Character tables of the kernel's string services: the host "ANSI" code page
// (Windows-1252, fixed so that Linux and Windows answer alike) and the case
// mappings for bytes and UTF-16 units. Pure tables, no locale.
#pragma once
#include <cstdint>

// Code page 1252 byte to UTF-16 unit. Every byte maps (the five bytes the
// code page leaves undefined map to the C1 control of the same value).
uint16_t text_ansi_to_wide(uint8_t c);
// UTF-16 unit to a code page 1252 byte; units the code page cannot hold
// (surrogates included) become '?'.
uint8_t text_wide_to_ansi(uint16_t u);

// Simple one-to-one case mappings of UTF-16 units: ASCII, Latin-1,
// Latin Extended-A, Greek, Cyrillic and the full-width Latin letters.
uint16_t text_wide_upper(uint16_t u);
uint16_t text_wide_lower(uint16_t u);

// Case mappings of code page 1252 bytes (the wide mappings where the result
// is again a byte of the code page).
uint8_t text_byte_upper(uint8_t c);
uint8_t text_byte_lower(uint8_t c);
