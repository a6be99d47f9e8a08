// The hardware words a voice's settings give: which eight mix bins it
// feeds (the routing word and two bins in the format word), the
// attenuation of each bin per hardware voice, the pitch word, the voice list
// it belongs in, and the byte count of a number of samples.
#include <algorithm>

#include "guest/dsound/dsound_globals.h"
#include "runtime/vavodo.h"

using namespace dsound;

namespace {

// Voice fields.
const uint32_t kCount = 0x64, kManager = 0x08, kSource3d = 0x70, kFilter3d = 0x74, kSettings = 0x78,
               kOrderBack = 0x50, kOrder = 0x4C, kBufferSettings = 0x88;
// Settings fields.
const uint32_t kFlags = 0x08, kTag = 0x0C, kBlockAlign = 0x14, kPitch = 0x18, kVolume = 0x1C, kBinCount = 0x24,
               kBins = 0x28, kBinVolumes = 0x30, kOutput = 0xB0, kParams3d = 0xB4;
const uint32_t kOutputVoice = 32, kMode3d = 60, kNo3dProcessing = 2;
const uint32_t k3d = 0x10, kSubmixKinds = 0x182000;
const uint32_t kSlots = 8, kSilent = 0xFFF;
const uint32_t kList2Head = 0x738;

int32_t s32(uint32_t address) { return static_cast<int32_t>(rd32(address)); }
int32_t add(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

bool is_3d(uint32_t settings) { return rd32(settings + kFlags) & k3d; }
// A 3D voice whose 3D processing is on.
bool processes_3d(uint32_t settings) {
    return is_3d(settings) && rd32(rd32(settings + kParams3d) + kMode3d) != kNo3dProcessing;
}
uint32_t bin_count(uint32_t settings) { return std::min(rd32(settings + kBinCount), kSlots); }

// The voice this voice mixes into, or 0.
uint32_t output_voice(uint32_t settings) {
    const uint32_t output = rd32(settings + kOutput);
    return output ? rd32(output + kOutputVoice) : 0;
}

// The 12-bit attenuation of a level in hundredths of a decibel.
uint32_t attenuation(int32_t v) {
    const uint32_t a = (static_cast<uint32_t>(v) << 6) / 100;
    return a >= 0x1000 ? kSilent : a;
}

}  // namespace

// Mix-bin slots; ecx voice, (routing word out, format word in/out). eax = 8.
void sub_0012D454() {
    const uint32_t voice = g_ecx, routing = vavodo_arg(0), format = vavodo_arg(1);
    const uint32_t settings = rd32(voice + kSettings), source = rd32(voice + kSource3d);
    const bool three_d = is_3d(settings);
    if (three_d) wr32(source + 204, 0);
    const uint32_t n = bin_count(settings);
    uint32_t slot[kSlots] = {};
    for (uint32_t l = 0; l < n; l++) slot[l] = rd8(settings + kBins + l);
    // Fewer than five bins: slot 4 holds no bin of the settings.
    if (three_d && n > 4 && slot[4] == 2) wr32(source + 204, 1);
    uint32_t candidate = 0;
    for (uint32_t l = n; l < kSlots; l++) {
        while (std::find(slot, slot + l, candidate) != slot + l) candidate++;
        slot[l] = candidate++;
    }
    wr32(routing, slot[0] | slot[1] << 5 | slot[2] << 10 | slot[3] << 16 | slot[4] << 21 | slot[5] << 26);
    wr32(format, (rd32(format) & ~0x3FFu) | slot[6] | slot[7] << 5);
    g_eax = kSlots;
    vavodo_ret(8);
}

// Attenuations; ecx voice, (nine words: A0-A2, B0-B2, C0-C2).
void sub_0012D52F() {
    const uint32_t voice = g_ecx, words = vavodo_arg(0);
    const uint32_t settings = rd32(voice + kSettings), source = rd32(voice + kSource3d);
    const bool levels3d = processes_3d(settings);
    int32_t level[5] = {};
    if (levels3d) {
        const uint32_t filter = rd32(voice + kFilter3d);
        const int32_t l0 = add(s32(source + 40), s32(source + 44));
        const int32_t base = add(l0, s32(filter + 4));
        level[0] = l0;
        level[1] = std::min(0, add(add(base, s32(source + 60)), s32(source + 48)));
        level[2] = std::min(0, add(add(base, s32(source + 56)), s32(source + 48)));
        level[3] = std::min(0, add(base, s32(source + 52)));
        level[4] = std::min(0, add(l0, s32(filter + 8)));
    }
    const uint32_t c = std::max<uint32_t>(rd8(voice + kCount), 1), per = rd32(settings + kBinCount) / c;
    const int32_t volume = s32(settings + kVolume);
    for (uint32_t i = 0; i < c; i++) {
        uint32_t v[kSlots];
        for (uint32_t l = 0; l < kSlots; l++) {
            if (l < i * per || l >= (i + 1) * per) {
                v[l] = kSilent;
                continue;
            }
            const uint32_t u = rd8(settings + kBins + l);
            int32_t level_u = add(-s32(settings + kBinVolumes + 4 * u), -volume);
            if (levels3d) {
                int32_t l3d = level[0];
                if (u == 2) l3d = rd32(source + 204) ? level[1] : level[0];
                else if (u == 6 || u == 7) l3d = level[2];
                else if (u == 8 || u == 9) l3d = level[3];
                else if (u == 10) l3d = level[4];
                level_u = add(level_u, -l3d);
                if (rd32(source + 32) & (1u << (u & 31))) level_u = add(level_u, -s32(source + 76 + 4 * u));
            }
            v[l] = attenuation(level_u);
        }
        wr32(words + 4 * i, (v[6] & 0xF) | v[0] << 4 | (v[7] & 0xF) << 16 | v[1] << 20);
        wr32(words + 12 + 4 * i, ((v[6] >> 4) & 0xF) | v[2] << 4 | ((v[7] >> 4) & 0xF) << 16 | v[3] << 20);
        wr32(words + 24 + 4 * i, ((v[6] >> 8) & 0xF) | v[4] << 4 | ((v[7] >> 8) & 0xF) << 16 | v[5] << 20);
    }
    vavodo_ret(4);
}

// Pitch word; ecx voice, (word out). eax = the word.
void sub_0012D74B() {
    const uint32_t voice = g_ecx, out = vavodo_arg(0);
    const uint32_t settings = rd32(voice + kSettings);
    int32_t p = 0;
    if (!(rd32(settings + kFlags) & kSubmixKinds)) {
        p = s32(settings + kPitch);
        if (processes_3d(settings)) p = add(p, s32(rd32(voice + kSource3d) + 64));
        if (const uint32_t target = output_voice(settings)) {
            const uint32_t target_settings = rd32(target + kBufferSettings);
            p = add(p, s32(target_settings + kPitch));
            if (processes_3d(target_settings)) p = add(p, s32(rd32(target + kSource3d) + 64));
        }
    }
    const uint32_t word = p < -32767 ? 0x80010000u : static_cast<uint32_t>(std::min(p, 8191)) << 16;
    wr32(out, word);
    g_eax = word;
    vavodo_ret(4);
}

// Voice list; ecx voice, (list index byte out, insertion point out).
void sub_0012D7CD() {
    const uint32_t voice = g_ecx, index_out = vavodo_arg(0), insertion_out = vavodo_arg(1);
    const uint32_t settings = rd32(voice + kSettings);
    uint32_t index, insertion = 0;
    if (const uint32_t target = output_voice(settings)) {
        index = 2;
        const uint32_t back = rd32(target + kOrderBack);
        insertion = back == rd32(voice + kManager) + kList2Head ? 0 : back - kOrder;
    } else if (rd32(settings + kFlags) & kSubmixKinds) {
        index = 2;
    } else {
        index = is_3d(settings) ? 1 : 0;
    }
    wr8(index_out, static_cast<uint8_t>(index));
    wr32(insertion_out, insertion);
    vavodo_ret(8);
}

// Samples to bytes; ecx voice, (samples). eax = bytes (blocks of 64 samples
// for the 4-bit block format).
void sub_0012D198() {
    const uint32_t settings = rd32(g_ecx + kSettings), samples = vavodo_arg(0);
    const uint32_t align = rd32(settings + kBlockAlign);
    g_eax = rd16(settings + kTag) == 0x69 ? align * (samples / 64) : align * samples;
    vavodo_ret(4);
}
