// Where an extra hero's voice lines come from, the hero-size buttons taken
// out of player 1's pad packets, and a few diagnostic log entry points.
#pragma once
#include <cstddef>
#include <cstdint>

#include "input/input_types.h"

// One voice line's source: the level bank's code (the text after "WB_"; null
// for "04HOLLI1", the bank a rebuilt bank starts from), the cue id in it (0:
// the skin has no such line), the rate factor its sample rate is scaled by
// and the longest length kept, in seconds.
struct VoiceEntry {
    const char* bank;        // +0
    uint32_t cue;            // +8
    uint32_t pad12;
    const char* sound_name;  // +16 the wave's name in a streaming bank; null in every row
    float rate;              // +24
    float longest;           // +28
};
static_assert(sizeof(VoiceEntry) == 32 && offsetof(VoiceEntry, cue) == 8 && offsetof(VoiceEntry, rate) == 24,
              "a voice entry is 32 bytes, its rate factor at +24");

// The nine voice slots of a skin, its select voice and that voice's leading
// silence (seconds).
constexpr int kVoiceSlots = 9;
struct VoiceRow {
    VoiceEntry slot[kVoiceSlots];
    VoiceEntry select;
    float select_silence;
    uint32_t pad;
};
static_assert(sizeof(VoiceRow) == 328, "a voice row is 328 bytes");

// Skins 0 to 15 (the extra skins of the skin table, in its order).
extern const VoiceRow s_voice[16];

// The voice slot (0 to 8) of one of the game's sound-cue types, -1 for any other.
int mk_heroes_voice_slot(uint32_t cue_type);
// The source of a hero's voice line: the bank's code into `bank` (at most
// `size` bytes with its terminator), the cue and the rate factor; 1 when the
// hero has the line. 0 for a slot above 8, a null or unknown key, or a cue of
// 0 (the factor set to 1.0 then). The playable heroes' keys are asked first,
// then the skins', without regard to case.
int mk_heroes_voice_src(const char* key, int slot, char* bank, size_t size, uint32_t* cue, float* gain);

// A step of the pad filter chain, on the thread that delivers pad packets:
// while the size change is armed, both stick clicks with d-pad up or down on
// player 1's port ask once per hold for a bigger or smaller hero, and the four
// buttons are taken out of the packet. Ports above 3 are left alone.
void mk_hero_size_filter(uint32_t port, xbox_pad_state* pad);

// Diagnostic lines (MK_HITMSG: a hit involving the player, and the keys along
// a hit's chain; MK_SNDLOG / MK_SNDMEM: a sound id played by a manager).
void mk_hitmsg(uint32_t victim, uint32_t hit);
void mk_hitbt(uint32_t hit, uint32_t chain);
void mk_sndid(uint32_t manager, uint32_t id);
