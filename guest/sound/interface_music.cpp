// The sound interface's music: the start by name on the music bank (plain,
// as a switch at the next mark, or with both mix ramps rising, as the mode's
// case in the game's table says) and the fixed front-end tunes and sets.
#include "guest/script/case_rank.h"
#include "guest/sound/engine_layout.h"
#include "guest/sound/interface_globals.h"
#include "guest/sound/sound_text.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kModeTable = 0x000C32B8, kModeCount = 5;
constexpr uint32_t kStartBegin = 0x000C31C0, kStartEnd = kModeTable;  // the music start's own code
constexpr uint32_t kModeCases = 4;  // plain, switch, ramped, nothing: in the routine's order
constexpr uint32_t kSetName = 0x17B274;
constexpr uint32_t kTitleTune = 0x17B268, kTuneB = 0x17B280, kTuneC = 0x17B28C, kTuneD = 0x17B298;

void play_on(uint32_t bank, uint32_t name, uint32_t a3, uint32_t a4, uint32_t ra) {
    g_ecx = bank;
    vavodo_call_args(sub_000EE310, ra, {name, 1, a3, 0, a4});
}

void start_music(uint32_t name, uint32_t ra) { vavodo_call_cdecl(sub_000C31C0, ra, {name, 1, 1, 0}); }

// The front end's sets: the samples, and with `start` the streams and a tune.
void load_front_end(uint32_t start, uint32_t tune, uint32_t ra) {
    vavodo_call_args(sub_000EF450, ra, {kSetName});
    if (static_cast<uint8_t>(start)) {
        vavodo_call_cdecl(sub_000EBEC0, ra + 1, {kSetName});
        start_music(tune, ra + 2);
    }
}

}  // namespace

// Music start (name, mode, a3, a4): nothing under the sound lock (al = the
// lock), for a name of more than 127 non-blank characters or a mode above 4.
void sub_000C31C0() {
    const uint32_t name = vavodo_arg(0), mode = vavodo_arg(1), a3 = vavodo_arg(2), a4 = vavodo_arg(3);
    if (rd8(kSoundLock)) {
        vavodo_set_al(rd8(kSoundLock));
        return vavodo_ret();
    }
    const uint32_t mark = g_esp;
    const uint32_t copy = vavodo_locals(128, 4);
    if (copy_without_blanks(copy, name) && mode <= 4) {
        const uint32_t word = rd32(kModeTable + 4 * mode);
        const int32_t rank = script::case_rank(kModeTable, kModeCount, word, kStartBegin, kStartEnd, kModeCases);
        const uint32_t bank = rd32(kMusicBank);
        switch (rank) {
            case 0:
                if (bank != 0) play_on(bank, copy, a3, a4, 0x000C31C1);
                break;
            case 1:
                if (bank != 0) {
                    g_ecx = bank;
                    vavodo_call_args(sub_000EE8B0, 0x000C31C2, {copy, a4});
                }
                break;
            case 2:
                vavodo_call_cdecl(sub_000EA210, 0x000C31C3, {vavodo_bits(0.75f), vavodo_bits(1.0f)});
                vavodo_call_cdecl(sub_000EA230, 0x000C31C4, {vavodo_bits(0.75f), vavodo_bits(1.0f)});
                if (bank != 0) play_on(bank, copy, a3, a4, 0x000C31C5);
                break;
            case 3:
                break;
            default:
                vavodo_icall(word, 0x000C31C6);
                break;
        }
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

void sub_000C3380() {
    start_music(kTitleTune, 0x000C3381);
    vavodo_ret();
}

void sub_000C3460() {
    start_music(kTuneD, 0x000C3461);
    vavodo_ret();
}

// (start): the front end's sets with one of three tunes.
void sub_000C33A0() {
    load_front_end(vavodo_arg(0), kTitleTune, 0x000C33A1);
    vavodo_ret();
}

void sub_000C33E0() {
    load_front_end(vavodo_arg(0), kTuneB, 0x000C33E1);
    vavodo_ret();
}

void sub_000C3420() {
    load_front_end(vavodo_arg(0), kTuneC, 0x000C3421);
    vavodo_ret();
}

// (loadSamples, start): the sets as asked, then the default reverb.
void sub_000C32F0() {
    const uint32_t samples = vavodo_arg(0), start = vavodo_arg(1);
    if (static_cast<uint8_t>(samples)) vavodo_call_args(sub_000EF450, 0x000C32F1, {kSetName});
    if (static_cast<uint8_t>(start)) {
        vavodo_call_cdecl(sub_000EBEC0, 0x000C32F2, {kSetName});
        start_music(kTitleTune, 0x000C32F3);
    }
    g_ecx = kEngine;
    vavodo_call(sub_000EB040, 0x000C32F4);
    vavodo_ret();
}

// The current level's sound set: samples and streams, or the samples alone.
void sub_000C32D0() {
    vavodo_call(sub_000D1B30, 0x000C32D1);
    vavodo_call_args(sub_000EF460, 0x000C32D2, {g_eax});
    vavodo_ret();
}

void sub_000C32E0() {
    vavodo_call(sub_000D1B30, 0x000C32E1);
    vavodo_call_args(sub_000EF450, 0x000C32E2, {g_eax});
    vavodo_ret();
}
