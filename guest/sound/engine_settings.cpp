// The engine's settings: master level, stream volume, paused byte, speaker
// mode, default radius, listener vectors, the stream banks' creation, the
// per-sound base volume and position, the reverb environment and the
// stream-group volumes.
#include "guest/sound/engine_layout.h"
#include "guest/sound/levels.h"
#include "guest/sound/sound_handles.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

uint32_t channel_sound_record(uint32_t channel) { return kChannelSounds + kChannelSoundBytes * channel; }

// 1.0 above the upper bound, 0.0 below the lower one; NaN passes.
float unit_clamp(float value) {
    if (value > rdf(kUpperBound)) return 1.0f;
    if (value < rdf(kLowerBound)) return 0.0f;
    return value;
}

// Volume of stream group `group` from a linear factor. Group 0 takes the
// extra factor and clamps to [-10000, 0]; the others cap the decibel value
// at 0 and clamp only below, so a positive offset can give a positive
// level. A cached group sends only a changed level.
struct GroupRule {
    bool extra_factor;
    uint32_t cache;  // engine offset of the cached level, 0 for none
};

void set_group_volume(uint32_t self, uint32_t group, float factor, GroupRule rule, uint32_t ra) {
    double f = static_cast<double>(factor);
    if (rule.extra_factor) f *= static_cast<double>(rdf(kStreamGroup0Factor));
    int32_t level = decibels(f, ra);
    if (!rule.extra_factor && level > 0) level = 0;
    level += 140 - static_cast<int32_t>(rd32(kGroupOffset));
    if (rule.extra_factor) {
        level = clamp_level(level);
    } else if (level < -9999) {
        level = kSilent;
    }
    if (rule.cache != 0) {
        if (static_cast<int32_t>(rd32(self + rule.cache)) == level) return;
        wr32(self + rule.cache, static_cast<uint32_t>(level));
    }
    vavodo_call_args(sub_00134A5A, ra + 1, {rd32(self + engine::kStreamContext), group, static_cast<uint32_t>(level)});
}

}  // namespace

// Target master level on the x87 stack.
void sub_000EA540() {
    vavodo_fpush(static_cast<double>(rdf(kMasterTarget)));
    vavodo_ret();
}

// Master level (target, rate): a rate below the lower bound (or NaN) jumps
// the current level to the target at once, leaving the rate as it was.
void sub_000EA550() {
    const float target = unit_clamp(vavodo_argf(0)), rate = vavodo_argf(1);
    wrf(kMasterTarget, target);
    if (rate < rdf(kLowerBound) || rate != rate) {
        wrf(kMasterLevel, rdf(kMasterTarget));
    } else {
        wrf(kMasterRate, rate);
    }
    vavodo_ret();
}

// Default radius (radius bits): eax = radius.
void sub_000EA5C0() {
    g_eax = vavodo_arg(0);
    wr32(kDefaultRadius, g_eax);
    vavodo_ret();
}

// al = the sound-paused byte.
void sub_000EA7E0() {
    vavodo_set_al(rd8(kSoundPaused));
    vavodo_ret();
}

// Clears the sound-paused byte; resumes nothing.
void sub_000EA7F0() {
    wr8(kSoundPaused, 0);
    vavodo_ret();
}

// eax = the speaker mode.
void sub_000EA800() {
    g_eax = rd32(kSpeakerMode);
    vavodo_ret();
}

// Speaker mode (mode): eax = mode.
void sub_000EA810() {
    g_eax = vavodo_arg(0);
    wr32(kSpeakerMode, g_eax);
    vavodo_ret();
}

// Listener (position, facing, reference point): four floats each, copied.
void sub_000EA620() {
    const uint32_t targets[3] = {kListenerPosition, kListenerFacing, kListenerReference};
    for (uint32_t k = 0; k < 3; k++) {
        const uint32_t from = vavodo_arg(k);
        for (uint32_t w = 0; w < 16; w += 4) wr32(targets[k] + w, rd32(from + w));
    }
    vavodo_ret();
}

// Stream volume setting (value, apply): stored clamped; apply sends the
// value as given to stream group 0.
void sub_000EBE60() {
    const uint32_t value = vavodo_arg(0);
    wrf(kStreamVolume, unit_clamp(vavodo_argf(0)));
    if (vavodo_arg(1) & 0xFF) {
        g_ecx = kEngine;
        vavodo_call_args(sub_000EB120, 0x000EBE61, {value});
    }
    vavodo_ret();
}

// Stream bank (kind, size): eax = the next of the two banks, set up, or 0
// with the debug text once both exist.
void sub_000EA5D0() {
    const uint32_t kind = vavodo_arg(0), size = vavodo_arg(1);
    const uint32_t n = rd32(kBankCount);
    if (static_cast<int32_t>(n) > 1) {
        vavodo_call_cdecl(sub_000E3CA0, 0x000EA5D1, {kThirdBankText});
        g_eax = 0;
        vavodo_ret();
        return;
    }
    wr32(kBankCount, n + 1);
    const uint32_t bank = kBanks + kBankBytes * n;
    g_ecx = bank;
    vavodo_call_args(sub_000E9E30, 0x000EA5D2, {kind, size});
    g_eax = bank;
    vavodo_ret();
}

// Base volume of a sound (handle, volume): clamped to the two bounds.
void sub_000EA6A0() {
    const uint32_t handle = vavodo_arg(0);
    if (handle_current(handle)) {
        float volume = vavodo_argf(1);
        if (volume < rdf(kLowerBound)) volume = rdf(kLowerBound);
        if (volume > rdf(kUpperBound)) volume = rdf(kUpperBound);
        wrf(channel_sound_record(first_channel(handle)) + channel_sound::kBaseVolume, volume);
        if (second_channel(handle) != kNoSecondChannel)
            wrf(channel_sound_record(second_channel(handle)) + channel_sound::kBaseVolume, volume);
    }
    vavodo_ret();
}

// Position of a positional sound (handle, x, y, z, w).
void sub_000EA740() {
    const uint32_t handle = vavodo_arg(0);
    if (handle_current(handle) && rd8(channel_sound_record(first_channel(handle)) + channel_sound::kPositional)) {
        for (uint32_t channel : {first_channel(handle), second_channel(handle)}) {
            if (channel == kNoSecondChannel) continue;
            for (uint32_t k = 0; k < 4; k++)
                wr32(channel_sound_record(channel) + channel_sound::kPosition + 4 * k, vavodo_arg(1 + k));
        }
    }
    vavodo_ret();
}

// Reverb environment (id, level): the level and id kept, the send factor
// set while effects are audible, the environment's block applied; al = 0.
// The id comes from level scripts: one outside the preset table, or whose
// preset has no block, is refused and changes nothing.
void sub_000EAFE0() {
    const uint32_t self = g_ecx, id = vavodo_arg(0), level = vavodo_arg(1);
    const uint32_t presets = (kPresetTableEnd - kPresetByEnvironment) / 4;
    const uint32_t block = id < presets ? rd32(kReverbBlocks + 4 * rd32(kPresetByEnvironment + 4 * id)) : 0;
    if (block == 0) {
        VAVODO_LOG_ONCE("[SOUND] reverb environment %d unknown\n", static_cast<int32_t>(id));
        vavodo_set_al(0);
        vavodo_ret(8);
        return;
    }
    wr32(self + engine::kReverbLevel, level);
    const float master = rdf(kEffectsMaster);
    wr32(kReverbSend, master > rdf(kReverbMasterFloor) || master != master ? level : 0);
    wr32(self + engine::kEnvironment, id);
    vavodo_call_args(sub_00134A99, 0x000EAFE1, {rd32(self + engine::kStreamContext), block, 0});
    vavodo_set_al(0);
    vavodo_ret(8);
}

// Reverb environment (id, level) of the engine.
void sub_000EBED0() {
    g_ecx = kEngine;
    vavodo_call_args(sub_000EAFE0, 0x000EBED1, {vavodo_arg(0), vavodo_arg(1)});
    vavodo_ret();
}

// The library's default reverb; the environment id is kept.
void sub_000EB040() {
    vavodo_call_args(sub_00134A99, 0x000EB041, {rd32(g_ecx + engine::kStreamContext), kDefaultReverb, 0});
    vavodo_ret();
}

// The kept environment applied again, if there is one.
void sub_000EB060() {
    const uint32_t self = g_ecx, id = rd32(self + engine::kEnvironment);
    if (static_cast<int32_t>(id) >= 0)
        vavodo_call_args(sub_000EAFE0, 0x000EB061, {id, rd32(self + engine::kReverbLevel)});
    vavodo_ret();
}

// Stream group volumes (factor): groups 0, 2 and 4, cached.
void sub_000EB120() {
    set_group_volume(g_ecx, 0, vavodo_argf(0), {true, engine::kVolumes + 16}, 0x000EB121);
    vavodo_ret(4);
}

void sub_000EB1A0() {
    set_group_volume(g_ecx, 2, vavodo_argf(0), {false, engine::kVolumes + 8}, 0x000EB1A1);
    vavodo_ret(4);
}

void sub_000EB210() {
    set_group_volume(g_ecx, 4, vavodo_argf(0), {false, engine::kVolumes}, 0x000EB211);
    vavodo_ret(4);
}

// Any stream group (group, factor), no cache.
void sub_000EB280() {
    set_group_volume(g_ecx, vavodo_arg(0), vavodo_argf(1), {false, 0}, 0x000EB281);
    vavodo_ret(8);
}
