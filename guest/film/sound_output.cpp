// The film's sound output: the device set-up, opening a track (its sound
// buffer, memory and sizes), the settings (rate, volume, mix bins) applied
// to the buffer, and closing a track.
#include "guest/film/film_heap.h"
#include "guest/film/sound_track_layout.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using namespace film;
using namespace film::sound_track;

namespace {

constexpr uint32_t kNoDevice = 0xFFFFFFFFu;
constexpr uint32_t kVolumeFactor = 0x0018AC98, kLogFactor = 0x0018AC90;
constexpr int32_t kSilent = -10000;
constexpr uint32_t kDefaultMixBins = 6;

constexpr uint32_t kSlotTable[kSlots] = {kReadyCheck, kLockWrite, kCommit, kSetVolume, kSetPan,
                                         kPause,      kSwitch,    kClose,  kSetMixBins, kSetMixBinVolumes};

bool negative(uint32_t v) { return static_cast<int32_t>(v) < 0; }

// The create routine (0, address of the device word, 0): its result.
uint32_t create_device(uint32_t ra) {
    vavodo_icall_args(rd32(kFilmCreateDevice), ra, {0, kFilmSoundDevice, 0});
    return g_eax;
}

// One open track less; the player's own device goes with the last one.
void track_closed(uint32_t ra) {
    const uint32_t open = rd32(kFilmSoundTracksOpen) - 1;
    wr32(kFilmSoundTracksOpen, open);
    const uint32_t device = rd32(kFilmSoundDevice);
    if (open == 0 && rd32(kFilmOwnDevice) != 0 && device != 0 && device != kNoDevice) {
        vavodo_call_args(sub_00128C77, ra, {device});
        wr32(kFilmSoundDevice, kNoDevice);
    }
}

// A linear volume 0 .. 32767 in hundredths of a decibel, at least -10000.
int32_t hundredths(int32_t v) {
    if (v > 32767) v = 32767;
    if (v == 0) return kSilent;
    const double level = rdd(kLogFactor) * rc_log10(static_cast<double>(rdf(kVolumeFactor)) * v);
    const int32_t db = vavodo_fist32(level);
    return db < kSilent ? kSilent : db;
}

// A mix-bin record {count, pairs} with its pairs after it, in guest locals.
uint32_t mix_record(uint32_t count) {
    const uint32_t record = vavodo_locals(8 + 8 * count, 4);
    wr32(record, count);
    wr32(record + 4, record + 8);
    return record;
}

void apply(uint32_t t, uint32_t ra) { on_buffer(sub_001483D0, t, ra, {}); }

}  // namespace

// (device supplied by the game or 0): eax the track opener, 0 when no device
// can be had; pops 4.
void sub_00148F30() {
    const uint32_t d = vavodo_arg(0);
    const uint32_t device = rd32(kFilmSoundDevice);
    if (device != kNoDevice && device != d && rd32(kFilmDeviceFixed) != 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr32(kFilmSoundDevice, d);
    if (d != 0) {
        wr32(kFilmOwnDevice, 0);
    } else {
        wr32(kFilmCreateDevice, kFilmLibraryCreateDevice);
        wr32(kFilmOwnDevice, 1);
    }
    if (rd32(kFilmSoundTracksOpen) == 0 && d == 0) {  // probe the device the player will make
        if (negative(create_device(0x00148F31))) {
            g_eax = 0;
            vavodo_ret(4);
            return;
        }
        vavodo_call_args(sub_00128C77, 0x00148F32, {rd32(kFilmSoundDevice)});
        wr32(kFilmSoundDevice, kNoDevice);
    }
    g_eax = kFilmTrackOpen;
    vavodo_ret(4);
}

// (track, rate, bits, channels, unused, film): eax 1 opened, 0 not; pops 24.
void sub_00148C70() {
    const uint32_t t = vavodo_arg(0), rate = vavodo_arg(1), bits = vavodo_arg(2), channels = vavodo_arg(3),
                   film = vavodo_arg(5);
    vavodo_fill(t, 0, kBytes);
    // The format comes from the film's track table: a size of 0 would leave
    // the streaming without a buffer or chunk to work with.
    const uint64_t frames = static_cast<uint64_t>(rate) * channels;
    const uint64_t per_second = frames > 0xFFFFFFFFu ? frames : frames * (bits / 8);
    if (rate == 0 || channels == 0 || (bits != 8 && bits != 16) || per_second > 0xFFFFFFFFu / 600) {
        VAVODO_LOG_ONCE("[FILM] sound track format %u Hz, %u bits, %u channels refused\n", rate, bits, channels);
        g_eax = 0;
        vavodo_ret(24);
        return;
    }
    const uint32_t open = rd32(kFilmSoundTracksOpen) + 1;
    wr32(kFilmSoundTracksOpen, open);
    if (open == 1 && rd32(kFilmOwnDevice) != 0) {
        if (rd32(kFilmCreateDevice) == 0) {
            wr32(kFilmSoundTracksOpen, 0);
            g_eax = 0;
            vavodo_ret(24);
            return;
        }
        if (negative(create_device(0x00148C71))) {
            wr32(kFilmSoundTracksOpen, open - 1);
            g_eax = 0;
            vavodo_ret(24);
            return;
        }
    }
    wr32(t + kRate, rate);
    wr32(t + kBits, bits);
    wr32(t + kChannels, channels);
    wr32(t + kRateCopy, rate);
    wr32(t + kBitsCopy, bits);
    wr32(t + kChannelsCopy, channels);
    const uint32_t b = static_cast<uint32_t>(per_second);
    const uint32_t size = (b * 600 / 1000 + 1023) & 0xFFFC00u;
    const uint32_t chunk = (b * 50 / 1000 + 255) & 0xFFFF00u;
    wr32(t + kSize, size);
    wr32(t + kChunk, chunk);
    wr32(t + kThreshold, size * 90 / 100);
    wr32(t + kGapLimit, 540);
    uint32_t prefill = chunk;
    if (rd32(film + 20) != 0 && rd32(film + 24) != 0) {
        const uint64_t product = static_cast<uint64_t>(rd32(film + 8)) * rd32(film + 24) * b;
        prefill = vavodo_div64u(product, rd32(film + 20), 0x00148C70).quotient;
    }
    const uint32_t memory = heap_allocate(size, 0x00148C72);
    wr32(t + kMemory, memory);
    bool made = false;
    if (memory == 0) {
        VAVODO_LOG_ONCE("[FILM] no memory for a sound track of %u bytes\n", size);
    } else {
        const uint32_t mark = g_esp;
        const uint32_t format = vavodo_locals(18 + 24, 4), description = format + 20;
        wr16(format + 0, 1);
        wr16(format + 2, static_cast<uint16_t>(channels & 0xFF));
        wr32(format + 4, rate);
        wr32(format + 8, rate * channels * bits / 8);
        wr16(format + 12, static_cast<uint16_t>(bits / 8 * channels));
        wr16(format + 14, static_cast<uint16_t>(bits));
        wr16(format + 16, 0);
        const uint32_t words[6] = {24, 0xA0, 0, format, 0, 0};
        for (uint32_t k = 0; k < 6; k++) wr32(description + 4 * k, words[k]);
        vavodo_call_args(sub_0012B824, 0x00148C74, {rd32(kFilmSoundDevice), description, t + kBuffer, 0});
        made = !negative(g_eax);
        vavodo_locals_release(mark);
    }
    if (!made) {  // give back what this open took
        heap_release(memory, 0x00148C75);
        wr32(t + kMemory, 0);
        wr32(t + kBuffer, 0);
        track_closed(0x00148C77);
        g_eax = 0;
        vavodo_ret(24);
        return;
    }
    vavodo_call_args(sub_0012B4EA, 0x00148C78, {rd32(t + kBuffer), memory, size});
    wr32(t + kDelivery, bits == 8 ? 2 * chunk : chunk);
    wr32(t + kVolume, 32767);
    wr32(t + kPan, 32767);
    wr32(t + kMixBinCount, 0);
    wr32(t + kMixVolumeCount, 0);
    apply(t, 0x00148C79);
    on_buffer(sub_00148510, t, 0x00148C7A, {0, size});
    wr32(t + kWritePos, 0);
    wr32(t + kPlaying, 0);
    wr32(t + kPaused, 0);
    const uint32_t offered = prefill < size ? prefill : size;
    wr32(t + kOffered, offered);
    wr32(t + kPrefill, offered);
    wr32(t + kOn, 1);
    for (uint32_t k = 0; k < kSlots; k++) wr32(t + 4 * k, kSlotTable[k]);
    g_eax = 1;
    vavodo_ret(24);
}

// esi track + 120: the rate, volume, headroom and mix bins set on the
// buffer; nothing without a buffer.
void sub_001483D0() {
    const uint32_t t = g_esi - kFromBuffer, buffer = rd32(t + kBuffer);
    if (buffer == 0) {
        vavodo_ret();
        return;
    }
    vavodo_call_args(sub_0012ADC6, 0x001483D1, {buffer, rd32(t + kRate)});
    vavodo_call_args(sub_00129ED1, 0x001483D2,
                     {buffer, static_cast<uint32_t>(hundredths(static_cast<int32_t>(rd32(t + kVolume))))});
    vavodo_call_args(sub_00129F5D, 0x001483D3, {buffer, 0});
    const uint32_t mark = g_esp;
    const uint32_t bins = rd32(t + kMixBinCount);
    const uint32_t count = bins == 0 ? kDefaultMixBins : bins;
    const uint32_t record = mix_record(count);
    for (uint32_t k = 0; k < count; k++) {
        wr32(record + 8 + 8 * k, bins == 0 ? k : rd32(t + kMixBins + 4 * k));
        wr32(record + 12 + 8 * k, 0);
    }
    vavodo_call_args(sub_00129F79, 0x001483D4, {buffer, record});
    vavodo_locals_release(mark);
    const uint32_t volumes = rd32(t + kMixVolumeCount);
    if (volumes != 0) {
        const uint32_t with_volumes = mix_record(volumes);
        for (uint32_t k = 0; k < volumes; k++) {
            wr32(with_volumes + 8 + 8 * k, rd32(t + kMixVolumeBins + 4 * k));
            wr32(with_volumes + 12 + 8 * k, rd32(t + kMixVolumes + 4 * k));
        }
        vavodo_call_args(sub_00129F95, 0x001483D5, {buffer, with_volumes});
        vavodo_locals_release(mark);
    }
    vavodo_ret();
}

// A setting stored at most `cap` (signed), then everything applied; eax 1.
static void store_setting(uint32_t offset, int32_t cap, uint32_t ra) {
    const uint32_t t = vavodo_arg(0);
    const int32_t v = static_cast<int32_t>(vavodo_arg(1));
    wr32(t + offset, static_cast<uint32_t>(v > cap ? cap : v));
    apply(t, ra);
    g_eax = 1;
    vavodo_ret(8);
}

// Slot 3 (track, volume): eax 1; pops 8.
void sub_00148990() { store_setting(kVolume, 32767, 0x00148991); }

// Slot 4 (track, pan): eax 1; pops 8. Stored only: the buffer takes no pan.
void sub_001489C0() { store_setting(kPan, 65536, 0x001489C1); }

// Slot 8 (track, bins, count): eax 1; pops 12.
void sub_001489F0() {
    const uint32_t t = vavodo_arg(0), bins = vavodo_arg(1);
    const uint32_t count = vavodo_arg(2) < kMixBinsMax ? vavodo_arg(2) : kMixBinsMax;
    wr32(t + kMixBinCount, count);
    for (uint32_t k = 0; k < count; k++) wr32(t + kMixBins + 4 * k, rd32(bins + 4 * k));
    apply(t, 0x001489F1);
    g_eax = 1;
    vavodo_ret(12);
}

// Slot 9 (track, bins, linear volumes, count): eax 1; pops 16.
void sub_00148A30() {
    const uint32_t t = vavodo_arg(0), bins = vavodo_arg(1), volumes = vavodo_arg(2);
    const uint32_t count = vavodo_arg(3) < kMixBinsMax ? vavodo_arg(3) : kMixBinsMax;
    wr32(t + kMixVolumeCount, count);
    for (uint32_t k = 0; k < count; k++) {
        wr32(t + kMixVolumeBins + 4 * k, rd32(bins + 4 * k));
        wr32(t + kMixVolumes + 4 * k,
             static_cast<uint32_t>(hundredths(static_cast<int32_t>(rd32(volumes + 4 * k)))));
    }
    apply(t, 0x00148A31);
    g_eax = 1;
    vavodo_ret(16);
}

// Slot 7 (track): stops and releases the buffer and its memory; eax 1; pops 4.
void sub_00148BE0() {
    const uint32_t t = vavodo_arg(0), buffer = rd32(t + kBuffer);
    if (buffer != 0) {
        vavodo_call_args(sub_00129FF9, 0x00148BE1, {buffer});
        wr32(t + kPaused, 1);
        vavodo_call_args(sub_00128C92, 0x00148BE2, {buffer});
        wr32(t + kBuffer, 0);
        heap_release(rd32(t + kMemory), 0x00148BE3);
        track_closed(0x00148BE5);
    }
    g_eax = 1;
    vavodo_ret(4);
}
