// Versus voices and sounds from the game's own wave banks: the banks and
// their cue tables read from the disc, the Xbox ADPCM decoder, the cache of
// decoded cues, and the players on the host mixer (hero voices, hero sounds,
// level enemies' sounds, a named bank's sounds, the Options ring). Game
// thread.
#pragma once
#include <cstddef>
#include <cstdint>

// --- readers of the game's sound files (also the fuzz target's) ---------------

// Xbox ADPCM: mono blocks of 36 bytes (first sample, step index, a spare
// byte, 32 bytes of codes low nibble first), 65 samples a block. Stops at
// the first block that does not fit the input or the output; the samples
// written.
uint32_t xadpcm(const uint8_t* in, size_t in_len, int16_t* out, size_t out_cap);

// A wave's place in its bank file: its format word and its data span.
struct wave_span {
    uint32_t format;
    uint64_t at;
    uint32_t length;
};
// The entry of cue `cue` in a cue table ("%s.tbl": count at +4, entries of
// 8 bytes from +8, the cue id first), -1 when it has none.
int64_t wave_cue_index(const uint8_t* table, uint64_t length, uint32_t cue);
// Entry `i` of an in-memory bank file ("WBND", count at +12, entries of 20
// bytes from +80, the wave data the last D bytes, D the largest offset +
// length): 1 with its span, 0 when the bank or the entry is unusable.
// `min_length` is the smallest bank file taken.
int wave_bank_entry(const uint8_t* bank, uint64_t length, uint64_t i, uint64_t min_length, wave_span* out);

// A reader of a file's bytes at an offset: 1 when all `length` bytes were read.
using wave_read_fn = int (*)(void* file, uint64_t at, void* buffer, uint32_t length);
// The named wave of a streaming bank (48-byte header, bank data, metadata and
// names at header offsets): 1 with its span; 0 when the header or its tables
// are unusable; -1 when the wave is missing or is no mono Xbox ADPCM.
int stream_bank_find(wave_read_fn read, void* file, uint64_t file_length, const char* name, wave_span* out);

// --- the decoded cues --------------------------------------------------------

// A cached cue: its bank's name (a named wave's own name), its cue id (-2 for
// a named wave) and its 16-bit mono samples (null when it could not be had).
struct vs_vox {
    char bank[16];
    int32_t cue;
    int16_t* samples;
    uint32_t count;
    uint32_t rate;
};
constexpr int kVsVoxEntries = 400;
// The decoded cue of the in-memory bank `bank`, null when there is none.
const vs_vox* vox_get(const char* bank, uint32_t cue);

// --- players -----------------------------------------------------------------

// A hero's voice line `slot` (0 to 3 effort, 4 to 6 hurt, up to 8) of the
// skin `skin`: 1 when it plays.
int mk_vs_voice(const char* skin, int slot, float volume);
// A hero's sound by the game's sound id: 1 when versus plays it (the game's
// own is then not played), 0 to leave it to the game.
int mk_vs_hero_sound(const char* skin, uint32_t id, float volume);
// A level enemy's sound from the arena's own bank: 1 when played.
int mk_vs_foe_sound(uint32_t id, float volume);
// A cue of the named bank: 1 when played.
int mk_vs_bank_sound(const char* bank, uint32_t id, float volume);
// The Options ring of the interface bank: 1 played, 0 not available.
int mk_vs_play_ring();

// Tests only: while set it answers the players in their place, told by kind
// (a hero's sound, an enemy's with skin null, a voice line with the slot as
// id, the ring with neither). Null in the program.
enum vs_sound_kind { VS_SOUND_HERO, VS_SOUND_FOE, VS_SOUND_VOICE, VS_SOUND_RING, VS_SOUND_BANK };
extern int (*vs_sound_seam)(int kind, const char* skin, uint32_t id, float volume);

// Tests only: the cache emptied, the voices forgotten, the counters cleared.
void vs_voices_reset_for_tests();
