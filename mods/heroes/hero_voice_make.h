// An extra hero's voice lines made from the game's own speech: one line cut
// to length, faded out, preceded by silence, re-pitched through its playback
// rate and encoded as console ADPCM; and the character select's confirm
// sound, two lines mixed at 22050 Hz with a soft clip. The format words are
// those of a version-1 wave bank entry: the rate shifted left by 5, plus 3
// (mono ADPCM). Every result is a C-heap block the caller frees; game thread
// only (the bank cache of sound_banks.h).
#pragma once
#include <cstdint>

struct VoiceEntry;
struct ConfirmRow;

// The line of `entry` (its bank, or `fallback` when it names none; retried
// with `fallback` as the bank when both are given and the first read fails)
// as ADPCM: `lead_seconds` of silence first, at most the entry's seconds and
// `max_samples` (0: no limit) of the line, its last 0.15 s faded out. The
// format word and the byte count; null when the line cannot be read.
uint8_t* voice_make(const VoiceEntry* entry, const char* fallback, float lead_seconds, uint64_t max_samples,
                    uint32_t* format, uint64_t* bytes);
// The line of `entry` (no fallback) resampled to 22050 Hz by the entry's speed
// factor, cut to its seconds with the last 0.12 s faded: f32 samples (room
// for one more than `len` says); null when it cannot be read or the factor
// is not above 0.
float* voice_pcm22(const VoiceEntry* entry, uint64_t* len);
// The confirm sound of a row: 0.8 x the first line and the second from its
// delay, soft-clipped above 30000, as ADPCM at 22050 Hz (format 705603);
// null when neither line can be read.
uint8_t* confirm_make(const ConfirmRow* row, uint32_t* format, uint64_t* bytes);
