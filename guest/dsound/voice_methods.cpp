// A sound voice's configuration on the audio processor: the record's shadow
// words and the front-end methods that send them to each of its hardware
// voices (format, release, pause, HRTF filter, oscillators, envelopes,
// filter), and the headroom setters. Every body runs inside the IRQL guard,
// so the library's interrupt and DPC paths never see half a sequence; the
// record is always updated, methods are written only while the voice holds
// hardware voices.
#include <cmath>

#include "guest/dsound/apu_access.h"
#include "guest/dsound/apu_waits.h"
#include "guest/dsound/dsound_globals.h"
#include "guest/dsound/irql_guard.h"
#include "guest/dsound/voice_writes.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// SoundVoice fields.
const uint32_t kFlags = 0x12, kFormat = 0x14, kMisc = 0x18, kEnv1A = 0x1C, kEnv1B = 0x20;
const uint32_t kEnv0A = 0x24, kEnv0B = 0x28, kOscDelays = 0x2C, kOscRates = 0x30, kOscMod = 0x34;
const uint32_t kFilterA = 0x38, kFilterB = 0x3C, kEnvModes = 0x40, kCount = 0x64, kHrtfToggle = 0x66;
const uint32_t kSource3d = 0x70, kFilter3d = 0x74, kSettings = 0x78;
// VoiceSettings fields.
const uint32_t kSettingsFlags = 0x08, kFormatTag = 0x0C, kChannels = 0x0E, kBits = 0x0F, kParams3d = 0xB4;

const uint32_t kReleasing = 0x0008, kPauseBits = 0x0444;
const uint32_t kPauseReserve = 0x0040, kSettings3d = 0x10;
const uint32_t kStatusNoVoices = 0x88780032;
const uint32_t kDefaultHrtfPair = 0x00133FA0, kDelaySplit = 0x0018AC58;
const uint32_t kReservedVoices = 0x7DC, kReservedLimit = 29;

void send(uint32_t m, uint32_t value) { voice_method(m, value); }

uint16_t flags(uint32_t voice) { return rd16(voice + kFlags); }
uint32_t count(uint32_t voice) { return hardware_voice_count(voice); }
uint32_t handle(uint32_t voice, uint32_t i) { return hardware_voice(voice, i); }
bool has_voices(uint32_t voice) { return holds_hardware_voices(voice); }
bool started(uint32_t voice) { return (flags(voice) & 3) == 3; }
uint32_t settings(uint32_t voice) { return rd32(voice + kSettings); }
bool is_3d(uint32_t voice) { return (rd32(settings(voice) + kSettingsFlags) & kSettings3d) != 0; }
uint32_t mode_3d(uint32_t voice) { return rd32(rd32(settings(voice) + kParams3d) + 60); }

// Bits `mask` of a word replaced by `bits` (already in place).
void set_bits(uint32_t at, uint32_t mask, uint32_t bits) { wr32(at, (rd32(at) & ~mask) | (bits & mask)); }

// The lock-bracketed group of configuration words every hardware voice gets.
void send_locked(uint32_t voice, std::initializer_list<std::pair<uint32_t, uint32_t>> words) {
    write_hardware_voices(voice, VoiceLock::bracket, [&](uint32_t) {
        for (const auto& w : words) send(w.first, rd32(voice + w.second));
    });
}

}  // namespace

// HRTF headroom (headroom); ecx = the manager, not read. eax = 0.
void sub_0012CA31() {
    const uint32_t headroom = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012CA32);
    wait_free_space(4, false);
    send(0x280, headroom & 7);
    lower_irql(g, 0x0012CA33);
    g_eax = 0;
    vavodo_ret(4);
}

// Mix-bin headroom from the device settings (bin); ecx = the manager. eax = 0.
void sub_0012CA68() {
    const uint32_t manager = g_ecx, bin = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012CA69);
    wait_free_space(4, false);
    apu_write(0xFE820200 + 4 * bin, rd8(rd32(manager + 0x0C) + 0x14 + bin) & 7u);
    lower_irql(g, 0x0012CA6A);
    g_eax = 0;
    vavodo_ret(4);
}

// Format word from the settings' format; ecx = the voice. eax = 0, or
// 0x88780032 when a voice holding hardware voices would need another count.
void sub_0012D2B9() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012D2BA);
    const uint32_t s = settings(voice);
    const uint32_t channels = rd8(s + kChannels);
    const uint8_t n = static_cast<uint8_t>(((static_cast<int32_t>(channels) - 1) >> 1) + 1);
    if (rd8(voice + kCount) != n) {
        if (has_voices(voice)) {
            lower_irql(g, 0x0012D2BB);
            g_eax = kStatusNoVoices;
            vavodo_ret();
            return;
        }
        wr8(voice + kCount, n);
    }
    uint32_t format = rd32(voice + kFormat);
    const uint16_t tag = rd16(s + kFormatTag);
    if (tag == 1) {
        const uint32_t codes[][2] = {{8, 0x0}, {16, 0x5}, {24, 0xE}, {32, 0xF}};
        for (const auto& c : codes)
            if (rd8(s + kBits) == c[0]) format = (format & 0x0FFFFFFF) | c[1] << 28;
    } else if (tag == 0x0069) {
        format = (format & 0x0FFFFFFF) | 0xA0000000;
    }
    format = (format & ~0x001F0000u) | ((channels - 1) & 0x1F) << 16;
    format = (format & ~0x08000000u) | (channels != 1 ? 0x08000000u : 0);
    wr32(voice + kFormat, format);
    if (has_voices(voice)) {
        wait_free_space(2 * count(voice), true);
        write_hardware_voices(voice, VoiceLock::none,
                              [&](uint32_t i) { send(0x304, format_for_hardware_voice(voice, i)); });
    }
    lower_irql(g, 0x0012D2BC);
    g_eax = 0;
    vavodo_ret();
}

// Release a playing voice: it ends at the end of its data; ecx = the voice.
void sub_0012DA7C() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012DA7D);
    if (started(voice)) {
        wr16(voice + kFlags, static_cast<uint16_t>(flags(voice) | kReleasing));
        wr32(voice + kFormat, rd32(voice + kFormat) & ~0x00800000u);
        wait_free_space(3 * count(voice), true);
        write_hardware_voices(voice, VoiceLock::none, [&](uint32_t i) {
            send(0x304, format_for_hardware_voice(voice, i));
            send(0x12C, handle(voice, i));
        });
    }
    lower_irql(g, 0x0012DA7E);
    vavodo_ret();
}

// Pause state (new pause bits); ecx = the voice. eax = 0, or 0x88780032 when
// the reservation would pass 29 voices (the other bits still change).
void sub_0012DB5A() {
    const uint32_t voice = g_ecx;
    const uint32_t wanted = vavodo_arg(0) & kPauseBits;
    const IrqlGuard g = raise_irql(0x0012DB5B);
    uint32_t result = 0;
    const uint32_t old = flags(voice) & kPauseBits;
    if (wanted != old) {
        if ((wanted ^ flags(voice)) & kPauseReserve) {
            const uint32_t manager = rd32(voice + 0x08);
            const uint32_t reserved = rd32(manager + kReservedVoices);
            if (wanted & kPauseReserve) {
                if (reserved + count(voice) > kReservedLimit)
                    result = kStatusNoVoices;
                else
                    wr32(manager + kReservedVoices, reserved + count(voice));
            } else {
                wr32(manager + kReservedVoices, reserved - count(voice));
            }
        }
        if ((wanted == 0) != (old == 0) && started(voice)) {
            wait_free_space(count(voice), true);
            for (uint32_t i = 0; i < count(voice); i++)
                send(0x140, handle(voice, i) | (wanted != 0 ? 0x40000u : 0));
        }
        wr16(voice + kFlags, static_cast<uint16_t>((flags(voice) & 0xFBBB) | wanted));
    }
    lower_irql(g, 0x0012DB5C);
    g_eax = result;
    vavodo_ret(4);
}

// Load a new HRTF filter into the first hardware voice, alternating between
// its two entries; ecx = the voice.
void sub_0012DC40() {
    const uint32_t voice = g_ecx;
    const IrqlGuard g = raise_irql(0x0012DC41);
    const uint32_t source = rd32(voice + kSource3d);
    // A voice without a source object (none reaches here in the game) takes
    // the default pair rather than reading through a null pointer.
    uint32_t pair = source + 68;
    if (source == 0 || mode_3d(voice) == 2 || rd32(source + 68) == 0 || rd32(source + 72) == 0)
        pair = kDefaultHrtfPair;
    const uint32_t left = rd32(pair), right = rd32(pair + 4);
    const uint32_t toggle = rd8(voice + kHrtfToggle);
    const uint32_t entry = (2 * handle(voice, 0) + toggle) & 0xFFFF;
    wr8(voice + kHrtfToggle, toggle == 0 ? 1 : 0);
    wait_free_space(76, false);
    send(0x160, entry);
    auto l = [left](uint32_t i) { return uint32_t{rd8(left + i)}; };
    auto r = [right](uint32_t i) { return uint32_t{rd8(right + i)}; };
    for (uint32_t k = 0; k < 15; k++)
        apu_write(0xFE820400 + 4 * k, l(2 * k) | r(2 * k) << 8 | l(2 * k + 1) << 16 | r(2 * k + 1) << 24);
    // The comparison is false for NaN, which takes the negated right delay.
    const float distance = source != 0 ? rdf(source + 16) : NAN, split = rdf(kDelaySplit);
    const uint32_t delay = distance >= split ? l(31) : static_cast<uint8_t>(-r(31));
    send(0x43C, l(30) | r(30) << 8 | delay << 25);
    send(0x2F8, handle(voice, 0));
    send(0x31C, entry);
    lower_irql(g, 0x0012DC42);
    vavodo_ret();
}

// One oscillator (description: number, delay, rate, pitch, filter and
// amplitude modulation); ecx = the voice. eax = 0.
void sub_0012DD45() {
    const uint32_t voice = g_ecx, d = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012DD46);
    const uint32_t number = rd32(d), delay = rd32(d + 4), rate = rd32(d + 8);
    if (number == 1) {
        set_bits(voice + kMisc, 0x8000, delay != 0 ? 0x8000 : 0);
        set_bits(voice + kOscDelays, 0x7FFF0000, (delay & 0x7FFF) << 16);
        set_bits(voice + kOscRates, 0xFFC00000, rate << 22);
        wr8(voice + kOscMod + 3, rd8(d + 12));
    } else if (number == 0) {
        set_bits(voice + kMisc, 0x4000, delay != 0 ? 0x4000 : 0);
        set_bits(voice + kOscDelays, 0x7FFF, delay & 0x7FFF);
        set_bits(voice + kOscRates, 0x3FF000, (rate << 12) & 0x3FF000);
        wr8(voice + kOscMod, rd8(d + 20));
        wr8(voice + kOscMod + 1, rd8(d + 12));
        wr8(voice + kOscMod + 2, rd8(d + 16));
    }
    if (has_voices(voice)) {
        wait_free_space(7 * count(voice), true);
        send_locked(voice, {{0x318, kMisc}, {0x350, kOscDelays}, {0x36C, kOscRates}, {0x370, kOscMod}});
    }
    lower_irql(g, 0x0012DD47);
    g_eax = 0;
    vavodo_ret(4);
}

// One envelope (description: number, mode, delay, attack, hold, decay,
// release, sustain, pitch scale, filter cut-off scale); ecx = the voice.
void sub_0012DE74() {
    const uint32_t voice = g_ecx, d = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012DE75);
    const uint32_t number = rd32(d), mode = rd32(d + 4), delay = rd32(d + 8), attack = rd32(d + 12);
    const uint32_t hold = rd32(d + 16), decay = rd32(d + 20), release = rd32(d + 24);
    const uint8_t sustain = rd8(d + 28);
    auto low = [](uint32_t at, uint32_t v) { set_bits(at, 0xFFF, v); };
    auto middle = [](uint32_t at, uint32_t v) { set_bits(at, 0xFFF000, v << 12); };
    if (number == 1) {
        set_bits(voice + kEnvModes, 0xF0000000, mode << 28);
        low(voice + kOscRates, release);
        low(voice + kEnv1A, attack);
        middle(voice + kEnv1A, delay);
        low(voice + kEnv1B, decay);
        middle(voice + kEnv1B, hold);
        wr8(voice + kEnv1B + 3, sustain);
    } else if (number == 0) {
        set_bits(voice + kEnvModes, 0x0F000000, mode << 24);
        low(voice + kMisc, release);
        wr8(voice + kEnv1A + 3, rd8(d + 32));  // envelope 0's pitch scale rides in word +0x1C
        low(voice + kEnv0A, attack);
        middle(voice + kEnv0A, delay);
        wr8(voice + kEnv0A + 3, rd8(d + 36));
        low(voice + kEnv0B, decay);
        middle(voice + kEnv0B, hold);
        wr8(voice + kEnv0B + 3, sustain);
    }
    if (has_voices(voice)) {
        wait_free_space(9 * count(voice), true);
        send_locked(voice, {{0x318, kMisc},
                            {0x308, kEnv1A},
                            {0x30C, kEnv1B},
                            {0x310, kEnv0A},
                            {0x314, kEnv0B},
                            {0x36C, kOscRates}});
    }
    lower_irql(g, 0x0012DE76);
    g_eax = 0;
    vavodo_ret(4);
}

// The filter (description: mode, resonance, coefficients 0-3; or 0 to send
// the record's own again); ecx = the voice. eax = 0.
void sub_0012E006() {
    const uint32_t voice = g_ecx, d = vavodo_arg(0);
    const IrqlGuard g = raise_irql(0x0012E007);
    uint32_t f[6];
    if (d != 0) {
        for (uint32_t i = 0; i < 6; i++) f[i] = rd32(d + 4 * i);
    } else {
        const uint32_t misc = rd32(voice + kMisc), a = rd32(voice + kFilterA), b = rd32(voice + kFilterB);
        f[0] = (misc >> 16) & 3;
        f[1] = misc >> 18;
        f[2] = a & 0xFFFF;
        f[3] = a >> 16;
        f[4] = b & 0xFFFF;
        f[5] = b >> 16;
    }
    const bool three_d = is_3d(voice);
    const uint32_t mode = three_d && f[0] == 0 ? 3 : f[0];
    set_bits(voice + kMisc, 0x1F0000, (((f[1] << 2) & 0x1C) | (mode & 3)) << 16);
    wr32(voice + kFilterA, f[3] << 16 | (f[2] & 0xFFFF));
    if (three_d) {
        uint32_t word = 0;
        if (mode_3d(voice) != 2) {
            const uint32_t filter = rd32(voice + kFilter3d);
            const uint32_t high = rd32(rd32(voice + kSource3d) + 204) != 0 ? rd32(filter + 12) : rd32(filter + 16);
            word = high << 16 | (rd32(filter + 12) & 0xFFFF);
        }
        wr32(voice + kFilterB, word);
    } else {
        wr32(voice + kFilterB, f[5] << 16 | (f[4] & 0xFFFF));
    }
    if (has_voices(voice)) {
        wait_free_space(6 * count(voice), true);
        send_locked(voice, {{0x318, kMisc}, {0x374, kFilterA}, {0x378, kFilterB}});
    }
    lower_irql(g, 0x0012E008);
    g_eax = 0;
    vavodo_ret(4);
}
