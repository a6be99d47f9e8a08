// Guest string instructions and guest text.
#pragma once
#include <cstdint>

// rep movs and rep stos with a unit of 1, 2 or 4 bytes, on g_esi, g_edi,
// g_ecx, g_eax and g_df exactly as the instructions: element by element (an
// overlapping forward copy repeats its pattern, unlike memmove), walking down
// when g_df is 1, and leaving ecx 0 and esi/edi past the last element.
void vavodo_rep_movs(uint32_t unit);
void vavodo_rep_stos(uint32_t unit);

// Guest text, never read past the end of the 4 GB window.
// Bytes before the terminator, at most `max`.
uint32_t vavodo_guest_strlen(uint32_t address, uint32_t max);
// Copies at most cap - 1 bytes and a terminator into out (cap >= 1); returns the bytes copied.
uint32_t vavodo_guest_cstr(char* out, uint32_t cap, uint32_t address);
// Whether two 0-terminated guest texts are equal byte for byte (case
// counts), as the game's string compares find them. The first byte of each is
// read as the guest reads it (a null text faults); a text that runs on into
// a page the address space does not map, or past the 4 GB window, compares
// unequal.
bool vavodo_guest_streq(uint32_t a, uint32_t b);
// The same for 16-bit text, counted in units.
uint32_t vavodo_guest_wstrlen(uint32_t address, uint32_t max);
uint32_t vavodo_guest_wstr(uint16_t* out, uint32_t cap, uint32_t address);
