// The guest C runtime's host-side interface: the random seed, the exit list,
// and the routines that no row names yet (guest calling convention: cdecl
// arguments at [esp+4] on, results in eax or on the x87 stack, plain ret).
#pragma once
#include <cstdint>

// The one process-wide seed of rand (netplay sets it to stay deterministic).
void crt_srand(uint32_t seed);
uint32_t crt_rand_seed();

// Calls the functions atexit registered, the last first, and empties the list.
void crt_run_exit_list();
// How many functions atexit keeps; beyond it atexit answers -1.
const uint32_t kCrtExitListCapacity = 64;
// Empties the list without calling anything (tests).
void crt_exit_list_reset();

// The release's guard against game-pool blocks: whether `block` lies inside
// MainPool or ContiguousPool.
bool crt_is_game_pool_block(uint32_t block);

// Formats `format` (guest text) with the values from the guest address
// `arguments` into `size` bytes at `buffer`: at most size - 1 characters and
// always a terminator (size >= 1). Returns the characters written. For
// host code that formats into a fixed guest buffer.
uint32_t crt_format_into(uint32_t buffer, uint32_t size, uint32_t format, uint32_t arguments);

// Checks of image data before a formatter reads it. Whether `format` ends
// within `max` bytes of mapped memory and its directives take values of
// `kinds` in order ('i' a 32-bit integer or character, 'f' a double, 's' a
// narrow text; fewer directives than kinds is fine): a '*' field, %n, a
// 64-bit integer and a wide text never fit. Without a memory layout every
// address of the window counts as mapped.
bool crt_format_takes(uint32_t format, const char* kinds, uint32_t max);
// Whether the text at `text` (0 is none) ends within `max` bytes of mapped
// memory.
bool crt_text_ends(uint32_t text, uint32_t max);
// Whether the n bytes from `at` are mapped.
bool crt_bytes_mapped(uint32_t at, uint32_t n);

// Guest-convention host routines (cdecl, the caller removes the arguments).
void crt_strcmp();          // (a, b) -> eax < 0, 0, > 0
void crt_strstr();          // (text, needle) -> eax the first match or 0
void crt_isspace();         // (c) -> eax non-zero for ' ', \t \n \v \f \r
void crt_itoa();            // (value, buffer, radix) -> eax buffer; signed in radix 10
void crt_strtod();          // (text, end pointer or 0) -> x87 one push
void crt_qsort();           // (base, count, size, compare)
void crt_calloc();          // (count, size) -> eax block or 0
void crt_realloc();         // (block, size) -> eax block or 0
void crt_msize();           // (block) -> eax bytes
void crt_operator_new();    // (size) -> eax block or 0
void crt_operator_delete(); // (block)
void crt_setjmp();          // (buffer) -> eax 0
void crt_longjmp();         // (buffer, value): does not return here
