// Track preparation and reset: each track of a playing sound gets a voice for
// the wave its first play event names (the source opened, the format built,
// pitch, volume, filter, mix target and level offset set) and then the whole
// wave in the voice's buffer or its stream opened; the reset gives it all back.
#include "guest/sound/bank_bounds.h"
#include "guest/sound/runtime_calls.h"
#include "guest/sound/runtime_layout.h"

using namespace audio_runtime;
namespace ps = playing;
namespace tp = track_player;
namespace sr = sound_record;

namespace {

const uint32_t kFormatBytes = 20, kEventBytes = 76;
const uint32_t kFormatChannels = 2, kFormatRate = 4;
const uint32_t kUnexpected = 0x8000FFFFu;
// A play event (kinds 0 and 1): its kind, payload length, flags, loop passes,
// wave and source (or a variation table).
namespace play_event {
const uint32_t kKind = 0, kLength = 4, kFlags = 5, kLoops = 6, kWave = 8, kSourceIndex = 10, kVariations = 8;
const uint32_t kHeaderBytes = 8;
const uint8_t kFixedStream = 2, kVariation = 4;
}
const uint32_t kPlainVoice = 1, kStreamVoice = 0x40000001;
// A variation of waves: the wave index and the source index.
const uint32_t kVariationWave = 0, kVariationSource = 2;

void set_play_loop(uint32_t voice, bool on) {
    const uint32_t f = rd32(voice + track_voice::kPlayFlags);
    wr32(voice + track_voice::kPlayFlags, on ? f | 1 : f & ~1u);
}

}  // namespace

// Prepare one track: ecx the sound, stack (track, play event); eax an HRESULT.
void sub_00139864() {
    const uint32_t self = g_ecx, t = vavodo_arg(0), event = vavodo_arg(1);
    const uint32_t bank = rd32(self + ps::kBank), record = rd32(self + ps::kRecord);
    const bool player_stream = (rd32(self + ps::kFlags) & ps::kPlayerStream) != 0;
    const uint8_t event_flags = rd8(event + play_event::kFlags);
    uint32_t voice_flags = kPlainVoice;
    uint32_t wave = 0, source_index = 0;
    if ((event_flags & play_event::kVariation) != 0) {
        g_ecx = bank;
        vavodo_call_args(sub_00135FD4, 0x00139865, {rd32(event + play_event::kVariations)});
        const uint32_t chosen = g_eax;
        if (chosen == 0) {
            // A table whose ranges leave the draw uncovered names no wave.
            VAVODO_LOG_ONCE("[AUDIO] play event %08X: no variation covers the draw\n", event);
            g_eax = kFail;
            vavodo_ret(8);
            return;
        }
        wave = rd16(chosen + kVariationWave);
        source_index = rd16(chosen + kVariationSource);
    } else {
        wave = rd16(event + play_event::kWave);
        source_index = rd16(event + play_event::kSourceIndex);
    }
    if (rd32(t + tp::kSource) != 0) {
        g_ecx = rd32(t + tp::kSource);
        vavodo_call_args(sub_0013797D, 0x00139866, {self});
    }
    const uint32_t mark = g_esp, format = vavodo_locals(kFormatBytes, 4);
    for (uint32_t i = 0; i < kFormatBytes; i += 4) wr32(format + i, 0);
    auto leave = [&](uint32_t result) {
        vavodo_locals_release(mark);
        g_eax = result;
        vavodo_ret(8);
    };
    uint32_t entry = 0;
    if (player_stream) {
        vavodo_call_args(sub_00128CF3, 0x00139867, {2, 44100, 16, format});
        voice_flags = kStreamVoice;
    } else if ((event_flags & play_event::kFixedStream) != 0) {
        vavodo_call_args(sub_00128CF3, 0x00139868, {1, 48000, 16, format});
    } else {
        g_ecx = bank;
        vavodo_call_args(sub_001360E5, 0x00139869, {source_index});
        const uint32_t source = g_eax;
        if (source == 0) return leave(kFail);
        if ((rd32(rd32(source + wave_source::kFormat)) & wave_source::kStreamed) != 0) voice_flags = kStreamVoice;
        wr32(t + tp::kSource, source);
        g_ecx = source;
        vavodo_call_args(sub_001373AC, 0x0013986A, {self});
        wr16(t + tp::kEntryIndex, static_cast<uint16_t>(wave));
        g_ecx = source;
        vavodo_call_args(sub_0013740F, 0x0013986B, {wave, format});
        entry = g_eax;
    }
    const uint32_t channels = rd16(format + kFormatChannels);
    uint32_t result = 0;
    if (rd32(t + tp::kVoice) == 0) {
        g_ecx = rd32(kInstance);
        vavodo_call_args(sub_001350C4, 0x0013986C,
                         {rd16(record + sr::kPriority), voice_flags, (channels + 1) / 2, t + tp::kVoice});
        result = g_eax;
        if (static_cast<int32_t>(result) < 0) return leave(result);
        wr32(rd32(t + tp::kVoice) + track_voice::kSource, rd32(t + tp::kSource));
    }
    const uint32_t voice = rd32(t + tp::kVoice);
    vavodo_call_args(sub_00128CA8, 0x0013986D, {rd32(format + kFormatRate)});
    wr16(t + tp::kPitch, static_cast<uint16_t>(g_eax));
    to_voice(voice, sub_0012ADAA, 0x0013986E, sub_0012AF6B, 0x0013986F, format);
    g_ecx = self;
    vavodo_call_args(sub_0013886D, 0x00139870, {t});
    g_ecx = self;
    vavodo_call_args(sub_001387CE, 0x00139871, {t});
    const uint8_t record_flags = rd8(record + sr::kFlags);
    if ((record_flags & sr::kFilterAtStart) != 0) {
        g_ecx = self;
        vavodo_call_args(sub_001388B9, 0x00139872, {t, 0, 1});
    }
    const uint32_t target = rd32(self + ps::kMixTarget);
    if (target != 0) {
        if ((rd8(target + track_voice::kFlags) & track_voice::kMixTarget) != 0 && channels > 1) return leave(kUnexpected);
        g_ecx = voice;
        vavodo_call_args(sub_00136E08, 0x00139873, {target});
    }
    if ((record_flags & sr::kZeroLevelOffset) != 0)
        to_voice(voice, sub_00129F5D, 0x00139874, sub_0012A11A, 0x00139875, 0);
    const uint32_t buffer = rd32(voice + track_voice::kBuffer);
    if (buffer != 0) {
        g_ecx = voice;
        vavodo_call(sub_00136DB5, 0x00139876);
        if (g_eax != 0) return leave(kFail);
        if (static_cast<int32_t>(result) < 0) {
            set_play_loop(voice, false);
            return leave(result);
        }
        g_ecx = rd32(t + tp::kSource);
        vavodo_call_args(sub_0013728A, 0x00139877, {buffer, entry});
        result = g_eax;
        bool loops = false;
        if (static_cast<int32_t>(result) >= 0) {
            vavodo_call_args(sub_0012A0B5, 0x00139878, {buffer, 0});
            if (rd16(event + play_event::kLoops) != 0) {
                vavodo_call_args(sub_0012A059, 0x00139879,
                                 {buffer, rd32(entry + wave_entry::kLoopStart), rd32(entry + wave_entry::kLoopLength)});
                loops = true;
            }
        }
        set_play_loop(voice, loops);
        return leave(result);
    }
    wr16(t + tp::kPreloadAfter, tp::kNoPacket);
    if (!player_stream) wr32(t + tp::kLoopPasses, rd16(event + play_event::kLoops));
    if (static_cast<int32_t>(result) < 0) return leave(result);
    g_ecx = self;
    vavodo_call_args(sub_00139498, 0x0013987A, {t});
    return leave(g_eax);
}

// Prepare all tracks: ecx the sound; eax the last preparation's HRESULT, 0
// when none ran. Each track is prepared from the first play event of its
// list (or, without a track table, the record's own), stopping at a failure.
void sub_00139ACF() {
    const uint32_t self = g_ecx, record = rd32(self + ps::kRecord);
    const uint32_t data = rd32(rd32(self + ps::kBank) + def_bank::kData);
    const uint32_t mark = g_esp, own = vavodo_locals(kEventBytes, 4);
    uint32_t result = 0;
    for (uint32_t i = 0, n = rd8(record + sr::kTrackCount); i < n && static_cast<int32_t>(result) >= 0; i++) {
        const uint32_t t = rd32(self + ps::kTracks) + tp::kBytes * i;
        wr16(t + tp::kFlags, rd16(t + tp::kFlags) | tp::kPaused);
        const uint32_t list_at = rd32(t + tp::kEventRecord);
        uint32_t event = 0, count = 1;
        if (list_at != 0) {
            const uint32_t list = rd32(list_at);
            event = data + (list >> 8) + rd16(t + tp::kNextEvent);
            count = list & 0xFF;
        } else {
            g_ecx = self;
            vavodo_call_args(sub_0013879D, 0x00139AD0, {own});
            event = own;
        }
        for (uint32_t step = 0; step < count; step++) {
            if (event != own && !bank_event(rd32(self + ps::kBank), event)) {
                VAVODO_LOG_ONCE("[AUDIO] track %08X: event at %08X outside its bank\n", t, event);
                break;
            }
            const uint8_t kind = rd8(event + play_event::kKind);
            if (kind == 0 || kind == 1) {
                g_ecx = self;
                vavodo_call_args(sub_00139864, 0x00139AD1, {t, event});
                result = g_eax;
                break;
            }
            event += play_event::kHeaderBytes + rd8(event + play_event::kLength);
        }
    }
    vavodo_locals_release(mark);
    g_eax = result;
    vavodo_ret();
}

// The play event of a sound without tracks: ecx the sound, stack (76-byte
// buffer): kind 0, four bytes of payload, the record's wave word.
void sub_0013879D() {
    const uint32_t self = g_ecx, buffer = vavodo_arg(0), record = rd32(self + ps::kRecord);
    for (uint32_t i = 0; i < kEventBytes; i += 4) wr32(buffer + i, 0);
    wr8(buffer + play_event::kKind, 0);
    wr8(buffer + play_event::kLength, 4);
    if ((rd8(record + sr::kFlags) & sr::kWaveVariations) != 0) wr8(buffer + play_event::kFlags, play_event::kVariation);
    wr32(buffer + play_event::kWave, rd32(record + sr::kTrackTable));
    vavodo_ret(4);
}

// Reset a track: stack (track). Its events cancelled, its voice, decoder,
// stream context and source given back; flags 0x40 (released).
void sub_00138E24() {
    const uint32_t t = vavodo_arg(0), runtime_object = rd32(kInstance);
    g_ecx = runtime_object;
    vavodo_call_args(sub_001381DB, 0x00138E25, {t, 0, 0});
    if (rd32(t + tp::kVoice) != 0) {
        vavodo_call_args(sub_001370E2, 0x00138E26, {rd32(t + tp::kVoice)});
        wr32(t + tp::kVoice, 0);
    }
    const uint32_t decoder = rd32(t + tp::kDecoder);
    if (decoder != 0) {
        const uint32_t stack = g_esp;
        vavodo_vcall_args(decoder, 4, 0x00138E27, {decoder});
        g_esp = stack;
        wr32(t + tp::kDecoder, 0);
    }
    if (rd32(t + tp::kContext) != 0) {
        g_ecx = runtime_object;
        vavodo_call_args(sub_0013532A, 0x00138E28, {rd32(t + tp::kContext)});
        wr32(t + tp::kContext, 0);
    }
    if (rd32(t + tp::kSource) != 0) {
        g_ecx = rd32(t + tp::kSource);
        vavodo_call_args(sub_0013797D, 0x00138E29, {rd32(t + tp::kSound)});
        wr32(t + tp::kSource, 0);
    }
    wr16(t + tp::kFlags, tp::kReleased);
    vavodo_ret(4);
}
