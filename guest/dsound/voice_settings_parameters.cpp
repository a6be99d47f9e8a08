// Voice parameters kept in the settings record: pitch from a sample rate,
// the mix bins and their volumes, a buffer's position-notification list, the
// 3D commit of one voice, the voice-level setters that store a parameter and
// program it, and the locked implementations behind the buffer and stream
// entries.
#include <initializer_list>

#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/dsound_lock.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// VoiceSettings fields.
const uint32_t kFlags = 0x08, kChannels = 0x0E, kPitch = 0x18, kVolume = 0x1C, kHeadroom = 0x20, kBinCount = 0x24,
               kBins = 0x28, kBinVolumes = 0x30, kOutput = 0xB0, kParams3d = 0xB4;
const uint32_t kInputBin = 0xD0, kNotifications = 0xD4, kNotificationCount = 0xD8;  // BufferSettings
const uint32_t kOwnSettings = 28;                                                   // DSoundBuffer
const uint32_t kVoiceDevice = 8, kVoiceSound = 12, kVoiceSettings = 16;             // DSoundVoice
const uint32_t kDeviceSettings = 8, kListenerDirty = 0xA4, kParamsDirty = 0x78;
const uint32_t kFlag3d = 0x10, kMaxBins = 8, kBinVolumes32 = 32;
const uint32_t kStatusInvalid = 0x88780032;
const uint32_t kDefaultBins3d = 0x001338DC, kDefaultBinsByChannels = 0x001339F8;
const uint32_t kUnsignedBias = 0x00170628, kRateScale = 0x0017D3D0, kNeutralRate = 48000;
const uint32_t kStreamVoicePart = 4;

uint32_t settings_of(uint32_t voice) { return rd32(voice + kVoiceSettings); }
uint32_t bin_volume(uint32_t settings, uint32_t bin) { return settings + kBinVolumes + 4 * bin; }

// The list the mix-bin routine takes: the caller's, or the defaults.
uint32_t bin_list(uint32_t settings, uint32_t list) {
    if (list != 0) return list;
    return (rd8(settings + kFlags) & kFlag3d) ? kDefaultBins3d
                                              : rd32(kDefaultBinsByChannels + (rd8(settings + kChannels) & 0xFE) * 2);
}

// At most eight pairs, and every bin (the pairs' low bytes and the output
// buffer's input bin) one of the 32 volumes; otherwise the list is refused
// whole, before anything is stored.
bool bins_fit(uint32_t settings, uint32_t list) {
    const uint32_t pairs = rd32(list + 4), count = rd8(list);
    uint32_t bin = 0;
    bool fits = count <= kMaxBins;
    for (uint32_t i = 0; fits && i < count; i++) fits = (bin = rd8(pairs + 8 * i)) < kBinVolumes32;
    if (const uint32_t output = rd32(settings + kOutput); fits && output != 0)
        fits = (bin = rd8(rd32(output + kOwnSettings) + kInputBin)) < kBinVolumes32;
    if (!fits)
        VAVODO_LOG_ONCE("[DSOUND] mix-bin list %08X refused: %u pairs, bin %u (at most 8 pairs, bins below 32)\n",
                        list, count, bin);
    return fits;
}

// The list's pairs copied (only the count byte counts), then the output
// buffer's input bin added unless present: with eight bins in use it
// replaces the eighth.
void set_bins(uint32_t settings, uint32_t list) {
    list = bin_list(settings, list);
    if (!bins_fit(settings, list)) return;
    const uint32_t pairs = rd32(list + 4), count = rd8(list);
    wr32(settings + kBinCount, 0);
    for (uint32_t i; (i = rd32(settings + kBinCount)) < count;) {
        const uint32_t pair = pairs + 8 * i;
        const uint8_t bin = rd8(pair);
        wr8(settings + kBins + i, bin);
        wr32(bin_volume(settings, bin), rd32(pair + 4));
        wr32(settings + kBinCount, i + 1);
    }
    const uint32_t output = rd32(settings + kOutput);
    if (output == 0) return;
    const uint8_t input = rd8(rd32(output + kOwnSettings) + kInputBin);
    uint32_t n = rd32(settings + kBinCount);
    for (uint32_t i = 0; i < n; i++)
        if (rd8(settings + kBins + i) == input) return;
    if (n > kMaxBins - 1) n = kMaxBins - 1;
    wr8(settings + kBins + n, input);
    wr32(bin_volume(settings, input), 0);
    wr32(settings + kBinCount, n + 1);
}

// Every pair's whole bin dword indexes the 32 volumes, and a list holds at
// most one pair per volume; otherwise nothing is stored. False when refused.
bool set_bin_volumes(uint32_t settings, uint32_t list) {
    const uint32_t pairs = rd32(list + 4), count = rd32(list);
    uint32_t bin = 0;
    bool fits = count <= kBinVolumes32;
    for (uint32_t i = 0; fits && i < count; i++) fits = (bin = rd32(pairs + 8 * i)) < kBinVolumes32;
    if (!fits) {
        VAVODO_LOG_ONCE("[DSOUND] mix-bin volume list %08X refused: %u pairs, bin %u (at most 32, bins below 32)\n",
                        list, count, bin);
        return false;
    }
    for (uint32_t i = 0; i < count; i++) wr32(bin_volume(settings, rd32(pairs + 8 * i)), rd32(pairs + 8 * i + 4));
    return true;
}

// A setter's voice routine: ecx = the voice's sound voice, with `args`; its
// status (the programming routines without one succeed: 0).
uint32_t program(uint32_t voice, vavodo_fn routine, uint32_t return_address, std::initializer_list<uint32_t> args) {
    g_ecx = rd32(voice + kVoiceSound);
    vavodo_call_args(routine, return_address, args);
    const bool has_status = routine == sub_0012DD45 || routine == sub_0012DE74 || routine == sub_0012E006;
    return has_status ? g_eax : 0;
}

// The steps of each voice-level setter on `voice` with `value`.
uint32_t set_pitch(uint32_t voice, uint32_t value, uint32_t ra) {
    wr32(settings_of(voice) + kPitch, value);
    return program(voice, sub_0012E65E, ra, {});
}
uint32_t set_volume(uint32_t voice, uint32_t value, uint32_t ra) {
    const uint32_t s = settings_of(voice);
    wr32(s + kVolume, value - rd32(s + kHeadroom));
    return program(voice, sub_0012E5C6, ra, {});
}
uint32_t set_oscillator(uint32_t voice, uint32_t value, uint32_t ra) {
    return program(voice, sub_0012DD45, ra, {value});
}
uint32_t set_envelope(uint32_t voice, uint32_t value, uint32_t ra) { return program(voice, sub_0012DE74, ra, {value}); }
uint32_t set_filter(uint32_t voice, uint32_t value, uint32_t ra) { return program(voice, sub_0012E006, ra, {value}); }
uint32_t set_headroom(uint32_t voice, uint32_t value, uint32_t ra) {
    const uint32_t s = settings_of(voice);
    wr32(s + kVolume, rd32(s + kVolume) + rd32(s + kHeadroom) - value);
    wr32(s + kHeadroom, value);
    return program(voice, sub_0012E5C6, ra, {});
}
uint32_t set_mix_bins(uint32_t voice, uint32_t value, uint32_t ra) {
    if (!bins_fit(settings_of(voice), bin_list(settings_of(voice), value))) return kStatusInvalid;
    g_ecx = settings_of(voice);
    vavodo_call_args(sub_00128E8F, ra, {value});
    return program(voice, sub_0012E505, ra + 1, {});
}
uint32_t set_mix_bin_volumes(uint32_t voice, uint32_t value, uint32_t ra) {
    if (!set_bin_volumes(settings_of(voice), value)) return kStatusInvalid;
    return program(voice, sub_0012E5C6, ra, {});
}

using Setter = uint32_t (*)(uint32_t voice, uint32_t value, uint32_t return_address);

// A setter entry: stdcall (voice, value), pops 8.
void setter_entry(Setter setter, uint32_t return_address) {
    g_eax = setter(vavodo_arg(0), vavodo_arg(1), return_address);
    vavodo_ret(8);
}

// A locked implementation: stdcall (object, value) with the voice record at
// object + `voice_part`.
void locked_setter(Setter setter, uint32_t voice_part, uint32_t entry) {
    const uint32_t voice = vavodo_arg(0) + voice_part, value = vavodo_arg(1);
    locked_entry(entry + 1, entry + 2, [&]() -> uint32_t { return setter(voice, value, entry + 3); });
    vavodo_ret(8);
}

}  // namespace

// Pitch from a sample rate (rate), 1/4096 octave from 48 kHz. eax = pitch.
void sub_00128CA8() {
    const uint32_t rate = vavodo_arg(0);
    vavodo_call(sub_00128B90, 0x00128CA9);
    uint32_t pitch = 0;
    if (rate != kNeutralRate) {
        double r = static_cast<int32_t>(rate);
        if (static_cast<int32_t>(rate) < 0) r += rdf(kUnsignedBias);
        const float ratio = vavodo_f32(r * rdf(kRateScale));
        vavodo_call_args(sub_0012D019, 0x00128CAA, {vavodo_bits(ratio)});
        pitch = g_eax;
    }
    vavodo_call(sub_00128BB5, 0x00128CAB);
    g_eax = pitch;
    vavodo_ret(4);
}

// Mix bins; ecx settings, (list or 0 for the defaults). A list that does not
// fit is refused with nothing stored.
void sub_00128E8F() {
    set_bins(g_ecx, vavodo_arg(0));
    vavodo_ret(4);
}

// Mix-bin volumes; ecx settings, (list). A list that does not fit is
// refused with nothing stored.
void sub_00128E6A() {
    set_bin_volumes(g_ecx, vavodo_arg(0));
    vavodo_ret(4);
}

// Notification positions; ecx buffer settings, (count, pairs). Sorted by
// position as unsigned values, so that the stop entries (0xFFFFFFFF) stand
// last; equal positions keep their order. eax = 0 or 0x8007000E, or
// 0x88780032 with nothing changed for a count whose bytes pass 32 bits.
void sub_00129095() {
    const uint32_t settings = g_ecx, count = vavodo_arg(0), pairs = vavodo_arg(1);
    if (count > 0xFFFFFFFFu / 8) {
        VAVODO_LOG_ONCE("[DSOUND] %u notification positions refused: their bytes pass 32 bits\n", count);
        g_eax = kStatusInvalid;
        return vavodo_ret(8);
    }
    uint32_t result = 0;
    if (const uint32_t old = rd32(settings + kNotifications)) {
        vavodo_call_args(sub_0012BBAA, 0x00129096, {old});
        wr32(settings + kNotifications, 0);
    }
    wr32(settings + kNotificationCount, count);
    if (count != 0) {
        vavodo_call_args(sub_0012BB42, 0x00129097, {kTagData, count * 8, 0});
        const uint32_t list = g_eax;
        wr32(settings + kNotifications, list);
        if (list == 0) {
            result = kStatusNoMemory;
        } else {
            for (uint32_t k = 0; k < count * 2; k++) wr32(list + 4 * k, rd32(pairs + 4 * k));
            for (uint32_t i = 0; i + 1 < count;) {
                const uint32_t a = list + 8 * i, b = a + 8;
                if (rd32(b) < rd32(a)) {
                    const uint32_t p = rd32(a), e = rd32(a + 4);
                    wr32(a, rd32(b));
                    wr32(a + 4, rd32(b + 4));
                    wr32(b, p);
                    wr32(b + 4, e);
                    i = 0;
                } else {
                    i++;
                }
            }
        }
    }
    g_eax = result;
    vavodo_ret(8);
}

// 3D commit of one voice (DSoundVoice): the listener's dirty bits joined,
// then exactly the bits the voice routine handled cleared. eax = 0.
void sub_0012905C() {
    const uint32_t voice = vavodo_arg(0);
    const uint32_t listener = rd32(rd32(rd32(voice + kVoiceDevice) + kDeviceSettings) + kListenerDirty);
    uint32_t params = rd32(settings_of(voice) + kParams3d);
    wr32(params + kParamsDirty, rd32(params + kParamsDirty) | listener);
    g_ecx = rd32(voice + kVoiceSound);
    vavodo_call(sub_0012E90C, 0x0012905D);
    const uint32_t mask = g_eax;
    params = rd32(settings_of(voice) + kParams3d);
    wr32(params + kParamsDirty, rd32(params + kParamsDirty) & ~mask);
    g_eax = 0;
    vavodo_ret(4);
}

// Voice-level setters (DSoundVoice, value).
void sub_00128F91() { setter_entry(set_pitch, 0x00128F92); }
void sub_00128FAA() { setter_entry(set_volume, 0x00128FAB); }
void sub_00128FC6() { setter_entry(set_oscillator, 0x00128FC7); }
void sub_00128FD9() { setter_entry(set_envelope, 0x00128FDA); }
void sub_00128FEC() { setter_entry(set_filter, 0x00128FED); }
void sub_00128FFF() { setter_entry(set_headroom, 0x00129000); }
void sub_00129022() { setter_entry(set_mix_bins, 0x00129023); }
void sub_0012903F() { setter_entry(set_mix_bin_volumes, 0x00129040); }

// Locked implementations of the buffer entries (buffer, value).
void sub_001299B1() { locked_setter(set_volume, 0, 0x001299B1); }
void sub_001299FF() { locked_setter(set_pitch, 0, 0x001299FF); }
void sub_00129A4D() { locked_setter(set_oscillator, 0, 0x00129A4D); }
void sub_00129A9B() { locked_setter(set_envelope, 0, 0x00129A9B); }
void sub_00129AE9() { locked_setter(set_filter, 0, 0x00129AE9); }
void sub_00129B37() { locked_setter(set_headroom, 0, 0x00129B37); }
void sub_00129B85() { locked_setter(set_mix_bins, 0, 0x00129B85); }
void sub_00129BD3() { locked_setter(set_mix_bin_volumes, 0, 0x00129BD3); }

// And of the stream entries (stream, value): the stream's voice record.
void sub_00129C73() { locked_setter(set_volume, kStreamVoicePart, 0x00129C73); }
void sub_00129C21() { locked_setter(set_pitch, kStreamVoicePart, 0x00129C21); }
void sub_00129CC5() { locked_setter(set_oscillator, kStreamVoicePart, 0x00129CC5); }
void sub_00129D17() { locked_setter(set_envelope, kStreamVoicePart, 0x00129D17); }
void sub_00129D69() { locked_setter(set_filter, kStreamVoicePart, 0x00129D69); }
void sub_00129DBB() { locked_setter(set_headroom, kStreamVoicePart, 0x00129DBB); }
void sub_00129E0D() { locked_setter(set_mix_bins, kStreamVoicePart, 0x00129E0D); }
void sub_00129E5F() { locked_setter(set_mix_bin_volumes, kStreamVoicePart, 0x00129E5F); }
