// Playing a sound by id: one-shot and looped sounds at a volume, pan and
// balance, and positional sounds converted from a position and radius. Each
// takes a channel, records the sound in the channel's ChannelSound record,
// starts the voice and answers a fresh handle (0 when nothing plays).
#include "guest/sound/engine_layout.h"
#include "guest/sound/sound_handles.h"
#include "guest/sound/voice_channels.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

// The address of the id that means no sound, not the id itself.
constexpr uint32_t kNoSoundId = 0x1D7E74;
constexpr uint32_t kMinusOne = 0x170334;    // float: the lower bound of pans and balances
constexpr uint32_t kClassFactor = 0x1D7E68;  // float
constexpr uint32_t kVolume = 0x1C, kPan = 0x20, kBalance = 0x24;

uint32_t record_of(uint32_t channel) { return kChannelSounds + kChannelSoundBytes * channel; }

// The bounds are read from guest memory. A NaN fails both comparisons and comes back unchanged.
float clamp_unit(float v) {
    if (v < rdf(kLowerBound)) return rdf(kLowerBound);
    if (v > rdf(kUpperBound)) return rdf(kUpperBound);
    return v;
}

// The voice start, then the handle; 0 and no serial taken when the start
// gave the channel back (its sound table had no such id).
uint32_t start(uint32_t id, uint32_t channel, const Levels& l, uint32_t pitch, uint32_t positional, uint32_t loop,
               uint32_t ra) {
    g_ecx = kEngine;
    vavodo_call_args(sub_000EC620, ra, {id, channel, l.fl, l.fr, pitch, positional, loop, 0, l.bl, l.br});
    const uint32_t record = find_channel(channel);
    if (record == 0 || rd32(record + channel::kSound) == 0xFFFFFFFFu) return 0;
    const uint32_t handle = make_handle(channel, kNoSecondChannel);
    // handle_current accepts the handle only while this record holds it, so it must be stored
    // before the caller uses it.
    if (channel < pool::kChannelCount) wr32(record_of(channel) + channel_sound::kHandle, handle);
    return handle;
}

// One-shot and looped (id, volume, pitch, pan, balance, class, a7, a8).
uint32_t play_plain(bool looped, uint32_t ra) {
    // Pan and balance are read both as bits and as floats: the bits go to convert as given, while
    // the clamped floats go into the record.
    const uint32_t id = vavodo_arg(0), pitch = vavodo_arg(2), pan_bits = vavodo_arg(3), balance_bits = vavodo_arg(4);
    const float volume = vavodo_argf(1), pan = vavodo_argf(3), balance = vavodo_argf(4);
    const uint8_t classed = static_cast<uint8_t>(vavodo_arg(5));
    const bool both = static_cast<uint8_t>(vavodo_arg(6)) && static_cast<uint8_t>(vavodo_arg(7));
    // Tested before a channel is taken, so this return leaves nothing to give back.
    if (id == rd32(kNoSoundId)) return 0;
    const float v = clamp_unit(volume);
    float p = pan, b = balance;
    if (p < rdf(kMinusOne)) p = -1.0f; else if (p > rdf(kUpperBound)) p = 1.0f;
    if (b < rdf(kMinusOne)) b = rdf(kMinusOne); else if (b > rdf(kUpperBound)) b = rdf(kUpperBound);
    const uint32_t channel = take_free_channel();
    if (channel == kNoChannel) return 0;
    const uint32_t r = record_of(channel);
    wrf(r + kVolume, v);
    wrf(r + kPan, p);
    wrf(r + kBalance, b);
    // A plain sound has no distance falloff, so the positional fields get neutral values in place
    // of those an earlier sound may have left in the record.
    wrf(r + channel_sound::kBaseVolume, 1.0f);
    wr8(r + channel_sound::kPositional, 0);
    wr8(r + channel_sound::kByte2D, 0);
    for (uint32_t k = 0; k < 3; k++) wrf(r + channel_sound::kPosition + 4 * k, 0.0f);
    wrf(r + channel_sound::kPosition + 12, 1.0f);
    wr8(r + channel_sound::kByte49, classed);
    double s = sound_factor(classed != 0);
    // With a7 and a8 both nonzero the class no longer matters: a loop uses the upper bound as its
    // factor and a one-shot the master volume alone. At master 0.8 and volume 0.5, the one-shot is
    // converted at 0.4.
    if (both) s = looped ? static_cast<double>(rdf(kUpperBound)) : static_cast<double>(rdf(kEffectsMaster));
    const Levels l = convert(vavodo_f32(s * static_cast<double>(v)), pan_bits, balance_bits, 0, ra);
    return start(id, channel, l, pitch, 0, looped ? 1 : 0, ra + 1);
}

// Positional (id, base, pitch, x, y, z, w, radius, flag[, class, a11, a12]).
uint32_t play_positional(bool full, uint32_t ra) {
    // Skips the return address; taken before vavodo_locals moves g_esp.
    const uint32_t args = g_esp + 4;
    const uint32_t id = vavodo_arg(0), base_bits = vavodo_arg(1), pitch = vavodo_arg(2);
    float radius = vavodo_argf(7);
    const uint8_t flag = static_cast<uint8_t>(vavodo_arg(8));
    // The short form has no arguments 9 to 11, so they are not read: the class is 0 and both is
    // false.
    const uint8_t classed = full ? static_cast<uint8_t>(vavodo_arg(9)) : 0;
    const bool both = full && static_cast<uint8_t>(vavodo_arg(10)) && static_cast<uint8_t>(vavodo_arg(11));
    if (id == rd32(kNoSoundId) || rd8(kSoundPaused)) return 0;
    // The self-comparison catches a NaN, which the first test would let through.
    if (radius < rdf(kLowerBound) || radius != radius) radius = rdf(kDefaultRadius);
    // x, y, z and w are arguments 3 to 6, side by side on the guest stack, so their address
    // already serves as a four-float vector.
    const uint32_t position = args + 12;
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(12, 4);
    // The conversion takes the position in esi and writes through three pointers: volume through
    // its last stack argument, pan through ebx and balance through edi.
    g_esi = position;
    g_ebx = out + 4;
    g_edi = out + 8;
    vavodo_call_cdecl(sub_000E9660, ra, {base_bits, vavodo_bits(radius), out});
    // The results are copied out before the release below frees their space.
    const float dv = clamp_unit(rdf(out));
    const uint32_t pan = rd32(out + 4), balance = rd32(out + 8);
    vavodo_locals_release(mark);
    vavodo_call_cdecl(sub_000ECAE0, ra + 1, {position});
    const uint32_t channel = g_eax;
    if (channel == kNoChannel) return 0;
    const uint32_t r = record_of(channel);
    // A channel number past the table writes no record; start then answers 0, because make_handle
    // refuses such a channel.
    if (channel < pool::kChannelCount) {
        wrf(r + kVolume, dv);
        wr32(r + kPan, pan);
        wr32(r + kBalance, balance);
        // Keeps the caller's volume apart from kVolume, which holds the one converted for position
        // and radius.
        wr32(r + channel_sound::kBaseVolume, base_bits);
        wr8(r + channel_sound::kPositional, 1);
        wr8(r + channel_sound::kByte2D, flag);
        for (uint32_t k = 0; k < 16; k += 4) wr32(r + channel_sound::kPosition + k, rd32(position + k));
        wrf(r + channel_sound::kWord40, radius);
        wr8(r + channel_sound::kByte49, classed);
    }
    // Here both nonzero flags give the upper bound, leaving out even the master volume that a
    // plain one-shot keeps.
    const double s = both ? static_cast<double>(rdf(kUpperBound)) : sound_factor(classed != 0);
    const Levels l = convert(vavodo_f32(s * static_cast<double>(dv)), pan, balance, flag, ra + 2);
    return start(id, channel, l, pitch, 1, 0, ra + 3);
}

}  // namespace

namespace sound {

// The scale for a sound's volume. Unclassed sounds multiply three settings: master 0.5, class-zero
// volume 0.8 and master level 0.5 give 0.2.
double sound_factor(bool classed) {
    const double master = rdf(kEffectsMaster);
    if (classed) return master * static_cast<double>(rdf(kClassFactor));
    return master * (static_cast<double>(rdf(kClassZeroVolume)) * static_cast<double>(rdf(kMasterLevel)));
}

// Turns a volume, pan and balance into the four speaker levels, returned as raw float bits. It
// overwrites g_esi, g_edi and g_ebx, so a caller must have them saved.
Levels convert(float volume, uint32_t pan, uint32_t balance, uint8_t flag, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(16, 4);
    g_esi = out;
    g_edi = out + 4;
    // The flag replaces only the low byte of ebx; the upper 24 bits stay as they were.
    g_ebx = (g_ebx & ~0xFFu) | flag;
    vavodo_call_cdecl(sub_000E9870, ra, {out + 8, out + 12, vavodo_bits(volume), pan, balance});
    const Levels l{rd32(out), rd32(out + 4), rd32(out + 8), rd32(out + 12)};
    vavodo_locals_release(mark);
    return l;
}

}  // namespace sound

void sub_000ED0E0() {
    // Declared before the play, which overwrites registers the guest caller still needs.
    const SavedRegisters saved;
    g_eax = play_plain(false, 0x000ED0E1);
    vavodo_ret();
}

// The looped form of the plain play, with the same eight arguments.
void sub_000ECED0() {
    const SavedRegisters saved;
    g_eax = play_plain(true, 0x000ECED1);
    vavodo_ret();
}

// The long positional form, with twelve arguments.
void sub_000ED2F0() {
    const SavedRegisters saved;
    g_eax = play_positional(true, 0x000ED2F1);
    vavodo_ret();
}

// The short positional form: nine arguments, ending at the flag.
void sub_000ED4E0() {
    const SavedRegisters saved;
    g_eax = play_positional(false, 0x000ED4E1);
    vavodo_ret();
}
