// The versus announcer cues: WAV files in versus/ beside the program, each
// loaded once on first use, converted to 16-bit samples and played on a
// host-mixer voice of its own. Game thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kVsCues = 16;
constexpr int kVsCueName = 32;  // 31 characters and the terminator

struct vs_cue {
    char name[kVsCueName];
    std::vector<int16_t> samples;  // channels interleaved; empty when the file failed
    uint32_t bytes;
    uint32_t channels, rate;
    int voice;    // host-mixer voice, -1 until one is allocated
    bool loaded;  // its file was read (or tried)
};
extern vs_cue s_snd[kVsCues];
extern int s_nsnd;

// Plays the cue file `name` from its start at `volume` (1.0 as recorded) on
// the cue's own voice, restarting it when it still plays; silent when it
// cannot be played.
void mk_vs_play_wav(const char* name, float volume);
// In the troll battle "troll_" + name when that file loads, else name;
// otherwise mk_vs_play_wav.
void mk_vs_play_mode_wav(const char* name, float volume);
// Reads and converts the entry's file (samples, bytes, channels, rate).
void load_wav(vs_cue& entry);

// What a WAV file's bytes give as a cue: 16-bit samples, channels, rate.
// Not ok when refused; `why` then holds the reason's log text ("not a WAV
// file" or "unsupported (format ...)").
struct vs_cue_pcm {
    bool ok;
    std::vector<int16_t> samples;
    uint32_t channels, rate;
    char why[96];
};
vs_cue_pcm vs_cue_convert(const uint8_t* bytes, size_t length);

// Tests only: stops the cues' voices and empties the table.
void vs_cues_reset_for_tests();
