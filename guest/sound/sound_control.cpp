// Controlling playing sounds: by handle (stop, pause, resume, volume, pan),
// channel by channel (is playing, stop, pause, resume), and engine-wide
// (reclaim finished channels, stop everything, the game pause, the effects
// master volume).
#include "guest/sound/engine_layout.h"
#include "guest/sound/sound_handles.h"
#include "guest/sound/voice_channels.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

constexpr uint32_t kMinusOne = 0x170334;  // float
constexpr uint32_t kVolume = 0x1C, kPan = 0x20, kBalance = 0x24;
constexpr uint32_t kPlaying = 1, kPaused = 2, kLooping = 4;
constexpr uint32_t kResumeRetries = 10000;
constexpr uint32_t kBankA = 0x6B2D60, kBankB = 0x6B3234;

uint32_t sound_record(uint32_t channel) { return kChannelSounds + kChannelSoundBytes * channel; }

// The buffer's status word through a stack slot; false when the read failed.
bool buffer_status(uint32_t buffer, uint32_t& status, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t slot = vavodo_locals(4, 4);
    wr32(slot, 0);
    vavodo_call_args(sub_0012A079, ra, {buffer, slot});
    const bool ok = static_cast<int32_t>(g_eax) >= 0;
    status = rd32(slot);
    vavodo_locals_release(mark);
    return ok;
}

bool set_paused(uint32_t buffer, uint32_t paused, uint32_t ra) {
    vavodo_call_args(sub_0012A035, ra, {buffer, 0, 0, paused});
    return static_cast<int32_t>(g_eax) >= 0;
}

// Each channel of a live handle through one engine method (channel).
void each_channel(uint32_t handle, void (*method)(), uint32_t ra) {
    if (!handle_current(handle)) return;
    g_ecx = kEngine;
    vavodo_call_args(method, ra, {first_channel(handle)});
    if (second_channel(handle) == kNoSecondChannel) return;
    g_ecx = kEngine;
    vavodo_call_args(method, ra + 1, {second_channel(handle)});
}

void apply(uint32_t handle, uint32_t volume, uint32_t pan, uint32_t balance, uint32_t ra) {
    g_ecx = kEngine;
    vavodo_call_args(sub_000ED800, ra, {first_channel(handle), second_channel(handle), volume, pan, balance});
}

float unit_or_zero(float v) {
    if (v < rdf(kLowerBound)) return 0.0f;
    if (v > rdf(kUpperBound)) return 1.0f;
    return v;
}

}  // namespace

// Stop by handle: each channel stopped and released, its record unhanded.
void sub_000ED6A0() {
    const uint32_t handle = vavodo_arg(0);
    if (handle_current(handle)) {
        for (uint32_t ch : {first_channel(handle), second_channel(handle)}) {
            if (ch == kNoSecondChannel) break;
            g_ecx = kEngine;
            vavodo_call_args(sub_000EC590, 0x000ED6A1, {ch});
            wr32(sound_record(ch) + channel_sound::kHandle, 0);
        }
    }
    vavodo_ret();
}

void sub_000ED720() {
    each_channel(vavodo_arg(0), sub_000ECA00, 0x000ED721);
    vavodo_ret();
}

void sub_000ED790() {
    each_channel(vavodo_arg(0), sub_000ECA50, 0x000ED791);
    vavodo_ret();
}

// Set volume (handle, volume): clamped to 0..1, the record's pan and balance.
void sub_000EDD60() {
    const uint32_t handle = vavodo_arg(0);
    if (handle_current(handle)) {
        const uint32_t r = sound_record(first_channel(handle));
        apply(handle, vavodo_bits(unit_or_zero(vavodo_argf(1))), rd32(r + kPan), rd32(r + kBalance), 0x000EDD61);
    }
    vavodo_ret();
}

// Set pan (handle, pan): clamped to -1..1, the record's volume and balance.
void sub_000EDE10() {
    const uint32_t handle = vavodo_arg(0);
    if (handle_current(handle)) {
        float pan = vavodo_argf(1);
        if (pan < rdf(kMinusOne)) pan = -1.0f; else if (pan > rdf(kUpperBound)) pan = 1.0f;
        const uint32_t r = sound_record(first_channel(handle));
        apply(handle, rd32(r + kVolume), vavodo_bits(pan), rd32(r + kBalance), 0x000EDE11);
    }
    vavodo_ret();
}

// Apply volume, pan and balance (ch1, ch2, volume, pan, balance): the volume
// scaled by the record's base and class factor, both channels' mix bins set;
// eax = 63 without a second channel.
void sub_000ED800() {
    const SavedRegisters saved;
    const uint32_t ch1 = vavodo_arg(0), ch2 = vavodo_arg(1), pan = vavodo_arg(3), balance = vavodo_arg(4);
    const double volume = vavodo_argf(2);
    const uint32_t r = sound_record(ch1);
    const double base = rdf(r + channel_sound::kBaseVolume);
    const float v = vavodo_f32(volume * base * sound_factor(rd8(r + channel_sound::kByte49) != 0));
    wrf(r + kVolume, v);
    wr32(r + kPan, pan);
    wr32(r + kBalance, balance);
    const Levels l = convert(v, pan, balance, rd8(r + channel_sound::kByte2D), 0x000ED801);
    g_ecx = kEngine;
    vavodo_call_args(sub_000EC3C0, 0x000ED802, {ch1, l.fl, l.fr, l.bl, l.br});
    g_eax = kNoSecondChannel;
    if (ch2 != kNoSecondChannel) {
        wr32(sound_record(ch2) + kVolume, rd32(r + kVolume));
        g_ecx = kEngine;
        vavodo_call_args(sub_000EC3C0, 0x000ED803, {ch2, l.fl, l.fr, l.bl, l.br});
    }
    vavodo_ret(20);
}

// Is playing (channel): eax = 1 while the buffer loops or plays.
void sub_000EC520() {
    const uint32_t record = find_channel(vavodo_arg(0));
    g_eax = 0;
    if (record != 0) {
        uint32_t status = 0;
        buffer_status(rd32(record + channel::kBuffer), status, 0x000EC521);
        g_eax = (status & (kLooping | kPlaying)) != 0 ? 1 : 0;
    }
    vavodo_ret(4);
}

// Stop and release (channel).
void sub_000EC590() {
    const uint32_t record = find_channel(vavodo_arg(0));
    if (record != 0) {
        wr32(record + channel::kSound, 0xFFFFFFFFu);
        vavodo_call_cdecl(sub_000EB080, 0x000EC591, {rd32(record + channel::kBuffer)});
        g_ecx = kPool;
        vavodo_call_args(sub_000EB630, 0x000EC592, {record});
    }
    vavodo_ret(4);
}

// Stop only (channel): eax = the make-silent's result; the channel stays taken.
void sub_000EC5E0() {
    const uint32_t record = find_channel(vavodo_arg(0));
    g_eax = 0;
    if (record != 0) {
        wr32(record + channel::kSound, 0xFFFFFFFFu);
        vavodo_call_cdecl(sub_000EB080, 0x000EC5E1, {rd32(record + channel::kBuffer)});
    }
    vavodo_ret(4);
}

// Pause (channel): the status read first, its value unused.
void sub_000ECA00() {
    const uint32_t record = find_channel(vavodo_arg(0));
    if (record != 0) {
        const uint32_t buffer = rd32(record + channel::kBuffer);
        uint32_t status = 0;
        buffer_status(buffer, status, 0x000ECA01);
        set_paused(buffer, 1, 0x000ECA02);
    }
    vavodo_ret(4);
}

// Resume (channel): resumed again while it still reports paused, at most
// 10,000 more times, ending at the first failing call.
void sub_000ECA50() {
    const uint32_t record = find_channel(vavodo_arg(0));
    if (record != 0) {
        const uint32_t buffer = rd32(record + channel::kBuffer);
        set_paused(buffer, 0, 0x000ECA51);
        uint32_t status = 0;
        bool ok = buffer_status(buffer, status, 0x000ECA52);
        for (uint32_t k = 0; ok && (status & kPaused) && k < kResumeRetries; k++) {
            if (!set_paused(buffer, 0, 0x000ECA53)) break;
            ok = buffer_status(buffer, status, 0x000ECA54);
        }
    }
    vavodo_ret(4);
}

// Reclaim: every taken channel that neither plays nor is paused released,
// after the walk (the taken count re-read at every step).
void sub_000EC880() {
    uint32_t finished[pool::kChannelCount];
    uint32_t count = 0;
    for (uint32_t j = 0; j < rd32(kPool + pool::kTaken) && j < pool::kChannelCount; j++) {
        const uint32_t record = rd32(stack_entry(j));
        uint32_t status = 0;
        buffer_status(rd32(record + channel::kBuffer), status, 0x000EC881);
        if ((status & (kPlaying | kPaused)) == 0 && count < pool::kChannelCount) finished[count++] = record;
    }
    for (uint32_t k = 0; k < count; k++) {
        if (finished[k] == 0) continue;
        g_ecx = kPool;
        vavodo_call_args(sub_000EB630, 0x000EC882, {finished[k]});
    }
    vavodo_ret();
}

// Stop everything: every channel silent with no sound, then all released; al = 1.
void sub_000EE2D0() {
    for (uint32_t n = 0; n < pool::kChannelCount; n++) {
        const uint32_t record = rd32(stack_entry(n));
        wr32(record + channel::kSound, 0xFFFFFFFFu);
        vavodo_call_cdecl(sub_000EB080, 0x000EE2D1, {rd32(record + channel::kBuffer)});
    }
    g_ecx = kPool;
    vavodo_call(sub_000ED8F0, 0x000EE2D2);
    vavodo_set_al(1);
    vavodo_ret();
}

// Release every taken channel (this = the pool): eax = 1.
void sub_000ED8F0() {
    const uint32_t self = g_ecx;
    while (rd32(self + pool::kTaken) != 0) {
        g_ecx = self;
        vavodo_call_args(sub_000EB630, 0x000ED8F1, {rd32(self + pool::kStack)});
    }
    g_eax = 1;
    vavodo_ret();
}

// The game pause and resume of all sound.
void sub_000ECE90() {
    wr8(kSoundPaused, 1);
    g_ecx = kEngine;
    vavodo_jump(sub_000EC2F0);
}

void sub_000ECEB0() {
    wr8(kSoundPaused, 0);
    g_ecx = kEngine;
    vavodo_jump(sub_000EC350);
}

// Effects master volume (volume): clamped to 0..1, the stream outputs and
// both banks re-levelled.
void sub_000EDCD0() {
    float v = vavodo_argf(0);
    if (v > rdf(kUpperBound)) v = 1.0f; else if (v < rdf(kLowerBound)) v = 0.0f;
    wrf(kEffectsMaster, v);
    g_ecx = kEngine;
    vavodo_call_args(sub_000EB1A0, 0x000EDCD1, {rd32(kEffectsMaster)});
    g_ecx = kEngine;
    vavodo_call_args(sub_000EB210, 0x000EDCD2, {rd32(kEffectsMaster)});
    for (uint32_t bank : {kBankA, kBankB}) {
        g_ecx = bank;
        vavodo_call(sub_000ECB90, 0x000EDCD3);
    }
    vavodo_ret();
}
