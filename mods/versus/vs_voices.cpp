// Versus voices and sounds decoded from the game's wave banks and played on
// the host mixer.
#include "mods/versus/vs_music.h"
#include "mods/versus/vs_voices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/apu.h"
#include "mods/heroes/hero_pick.h"
#include "mods/heroes/hero_voices.h"
#include "mods/heroes/pack_files.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_modes.h"
#include "platform/host_files.h"
#include "runtime/env.h"

// Turns a request for a voice or sound into decoded samples playing on a mixer voice. A player
// picks a bank and cue, looks it up in the cache `s_vox`, and on a miss the disc file is read, its
// wave located and decoded into the new entry. Entries that failed stay cached too, so they cost
// one disc read per run. The samples then go to the next mixer voice of that kind's rotation. The
// ring has its own buffer and voice outside the cache. Mixer voices keep plain pointers to the
// samples, so nothing but the test reset frees them.
int (*vs_sound_seam)(int kind, const char* skin, uint32_t id, float volume);  // not per player

namespace {

// A block is 4 header bytes, which hold the first sample whole, then 32 bytes of two 4-bit codes
// each: 1 + 64 = 65 samples.
constexpr uint32_t kBlockBytes = 36, kBlockSamples = 65;
constexpr uint64_t kBankMin = 256, kRingBankMin = 1024;
constexpr uint64_t kEntriesAt = 80, kEntryBytes = 20;
// Besides keeping named waves apart from cue ids in the cache, this value tells `mk_vs_voice`
// after playing that the Sylvar's pause must be set.
constexpr int32_t kNamedWave = -2;
constexpr const char* kSylvarBank = "S_WB_14THIC2";
// An exclusive bound: a streamed wave of exactly 8388608 bytes is still taken, one byte more is
// refused before anything is allocated for it.
constexpr uint32_t kStreamLongest = 8u * 1024 * 1024 + 1;
constexpr uint64_t kSylvarTail = 600;  // a new line may start this long before the last ends
// The playing logs stop after this many lines each; the sounds themselves go on.
constexpr int kVoiceLogs = 20, kSoundLogs = 30;

// Reads little-endian byte by byte, so `p` needs no alignment. The caller must have checked that
// four bytes are there.
uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

bool on(const char* name) { return mk_getenv(name) != nullptr; }
// The fallback is for an unset switch only. A set one that is no number parses as 0, which
// silences the sounds it scales.
float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    return v ? static_cast<float>(std::strtod(v, nullptr)) : fallback;
}

// The cache and the players' mixer voices (-1: not allocated yet).
vs_vox s_vox[kVsVoxEntries];  // not per player
int s_nvox;                   // not per player
// A ring of mixer voices shared by one kind of sound. Only the first `size` of the eight slots are
// used, so that is how many such sounds can overlap; the next one takes over the voice used
// longest ago. Separate rings keep a burst of hero sounds from cutting off a voice line.
struct Rotation {
    int slots[8];
    int size;
    uint32_t next;
};
Rotation s_hero_slots{{-1, -1, -1, -1, -1, -1, -1, -1}, 8, 0};   // not per player
Rotation s_foe_slots{{-1, -1, -1, -1, -1, -1, -1, -1}, 6, 0};    // not per player
Rotation s_bank_slots{{-1, -1, -1, -1, -1, -1, -1, -1}, 2, 0};   // not per player
Rotation s_voice_slots{{-1, -1, -1, -1, -1, -1, -1, -1}, 4, 0};  // not per player
// The `mk_sim_tick` time before which the Sylvar starts no new line.
uint64_t s_sylvar_until;  // not per player
int s_voice_logs, s_sound_logs;  // not per player
// The Options ring: 0 not prepared yet, 1 ready, -1 unavailable.
int s_ring_state;         // not per player
int16_t* s_ring;          // not per player
uint32_t s_ring_frames, s_ring_rate;  // not per player
int s_ring_voice = -1;    // not per player

// Cuts the name to 15 characters and a zero, the form in which the cache stores and compares it.
void same_name(char (&out)[16], const char* name) { std::snprintf(out, sizeof out, "%s", name); }

// A cache entry for (bank, cue) and whether it was there before.
vs_vox* entry_for(const char* bank, int32_t cue, bool* found) {
    char key[16];
    same_name(key, bank);
    // A linear search is enough for at most 400 entries. A match is reported as found even when it
    // holds no samples, which is how callers know that an earlier attempt failed.
    for (int i = 0; i < s_nvox; i++)
        if (s_vox[i].cue == cue && std::strcmp(s_vox[i].bank, key) == 0) {
            *found = true;
            return &s_vox[i];
        }
    *found = false;
    // Nothing is ever evicted, because a mixer voice may still be playing an entry's samples. Once
    // the cache is full, new cues get null while the cached ones go on working.
    if (s_nvox >= kVsVoxEntries) return nullptr;
    // The slot is cleared before use, since after a test reset it still holds the old entry with
    // its freed sample pointer.
    vs_vox* v = &s_vox[s_nvox++];
    *v = vs_vox{};
    std::memcpy(v->bank, key, sizeof key);
    v->cue = cue;
    return v;
}

// A console file's bytes, the game's own file (never a redirected one).
uint8_t* read_game_file(const char* console_path, uint64_t* length) {
    char host[kPackPathChars];
    // On failure `length` keeps the caller's value, so callers start it at 0. The buffer is the
    // caller's to release with `std::free`.
    if (!host_path(console_path, host, sizeof host)) return nullptr;
    return read_all(host, length);
}

// The samples of a span, decoded into a new buffer; null when it gives none.
int16_t* decode(const uint8_t* data, uint32_t length, uint32_t* count) {
    // Room for every whole block plus one spare: 72 bytes give 2 * 65 + 65 = 195 samples of room
    // for 130 decoded. The spare block also keeps the size above zero for a span shorter than one
    // block.
    const size_t cap = static_cast<size_t>(length / kBlockBytes) * kBlockSamples + kBlockSamples;
    int16_t* out = static_cast<int16_t*>(std::malloc(cap * sizeof(int16_t)));
    if (!out) return nullptr;
    *count = xadpcm(data, length, out, cap);
    if (*count == 0) {
        std::free(out);
        return nullptr;
    }
    return out;
}

void decode_log(const vs_vox& v) {
    int peak = 0;
    double sum = 0.0;
    for (uint32_t i = 0; i < v.count; i++) {
        const int s = v.samples[i];
        peak = std::max(peak, std::abs(s));
        // Summed as double, because the squares of a few loud samples would already overflow an
        // int.
        sum += static_cast<double>(s) * s;
    }
    const double rms = v.count ? std::sqrt(sum / v.count) : 0.0;
    mk_dbg("[VS] voice %s %u decoded: %u samples at %u Hz, peak %d, rms %.0f\n", v.bank,
           static_cast<uint32_t>(v.cue), v.count, v.rate, peak, rms);
}

// --- the streaming bank's named waves --------------------------------------

struct HostFile {
    plat_file* f;
};
// Matches `wave_read_fn`, with a `HostFile` behind the void pointer. A single read may return
// fewer bytes than asked, so it goes on until all have come; an error or the file's end before
// that fails the whole read.
int host_read(void* file, uint64_t at, void* buffer, uint32_t length) {
    uint32_t error = 0;
    plat_file* f = static_cast<HostFile*>(file)->f;
    uint32_t done = 0;
    while (done < length) {
        const int64_t got = plat_file_pread(f, static_cast<uint8_t*>(buffer) + done, length - done, at + done, &error);
        if (got <= 0) return 0;
        done += static_cast<uint32_t>(got);
    }
    return 1;
}

// The named wave of the Sylvar's streaming bank, decoded and cut to 4.5 s
// with its last 0.8 s faded; the entry keeps no samples when it fails.
void named_wave(vs_vox* v, const char* wave) {
    char console[96], host[kPackPathChars];
    std::snprintf(console, sizeof console, "\\Device\\CdRom0\\sound\\%s.xwb", kSylvarBank);
    if (!host_path(console, host, sizeof host)) return;
    uint32_t error = 0;
    HostFile file{plat_file_open(plat_utf8_to_utf16(host).c_str(), 0x80000000u, 1 | 2, PLAT_OPEN_EXISTING, 0, &error)};
    if (!file.f) return;
    plat_file_info info{};
    wave_span span{};
    // A file whose size cannot be queried counts as 0, the silent failure. Only -1, a usable bank
    // without a usable wave, is logged below.
    int found = plat_file_query(file.f, &info, &error) ? stream_bank_find(host_read, &file, info.size, wave, &span) : 0;
    uint8_t* data = nullptr;
    if (found == 1) {
        // One byte is asked for when the span is empty, since `malloc(0)` may return null and look
        // like a failed allocation.
        data = static_cast<uint8_t*>(std::malloc(span.length ? span.length : 1));
        if (!data || !host_read(&file, span.at, data, span.length)) found = -1;
    }
    plat_file_close(file.f);
    if (found == 1) {
        v->samples = decode(data, span.length, &v->count);
        if (!v->samples) found = -1;
    }
    std::free(data);
    if (found == 0) return;
    if (found < 0) {
        mk_dbg("[VS] voice %s's %s: not found or not mono Xbox ADPCM\n", kSylvarBank, wave);
        return;
    }
    // The rate is the 26 bits above the format word's low five.
    v->rate = (span.format >> 5) & 0x03FFFFFFu;
    // 4.5 seconds in whole numbers: at 22050 Hz that is 99225 samples, of which the last 17640 are
    // faded. The fade is shorter than the cut, so `tail` never points before the buffer.
    const uint64_t longest = static_cast<uint64_t>(v->rate) * 9 / 2;
    if (v->count > longest) {
        v->count = static_cast<uint32_t>(longest);
        const int64_t fade = static_cast<int64_t>(0.8 * v->rate);
        int16_t* tail = v->samples + (v->count - fade);
        // A straight line down: the first faded sample keeps its full level and the last has
        // 1/`fade` of it. The product is taken in 64 bits before the division, so it cannot
        // overflow.
        for (int64_t k = 0; k < fade; k++) tail[k] = static_cast<int16_t>(tail[k] * (fade - k) / fade);
    }
    // A rate of 0 makes `longest` 0 and so ends here. The samples are released and the entry stays
    // as a failed one.
    if (v->count == 0) {
        std::free(v->samples);
        v->samples = nullptr;
        mk_dbg("[VS] voice %s's %s: not found or not mono Xbox ADPCM\n", kSylvarBank, wave);
        return;
    }
    mk_dbg("[VS] voice %s's %s decoded: %u samples at %u Hz\n", kSylvarBank, wave, v->count, v->rate);
}

// --- playing -----------------------------------------------------------------

// The next voice of a rotation, allocated on first use; -1 when none is free.
int next_voice(Rotation& r) {
    // Voices are taken from the mixer only when a slot's turn first comes, so kinds of sound that
    // are not heard use none.
    int& slot = r.slots[r.next % r.size];
    if (slot < 0) slot = apu_mixer_alloc_voice();
    if (slot < 0) return -1;
    // Advanced only on success, so after a failed allocation the next call tries the same slot
    // again.
    r.next++;
    return slot;
}

// Stops what the voice plays, gives it the samples and plays them once.
void play(int voice, const int16_t* samples, uint32_t frames, uint32_t channels, uint32_t rate, float volume) {
    // The voice is stopped before its fields change, so the mixer is not left playing with the old
    // position and the new buffer.
    apu_mixer_stop(static_cast<uint32_t>(voice));
    apu_mixer_voice* m = apu_mixer_get_voice(static_cast<uint32_t>(voice));
    m->samples = samples;
    // The size is in bytes: two per sample and channel, so 65 mono frames are 130 bytes and 65
    // stereo frames 260.
    m->size = frames * 2 * channels;
    m->channels = channels;
    m->rate = rate;
    m->volume = volume;
    apu_mixer_set_position(static_cast<uint32_t>(voice), 0);
    apu_mixer_play(static_cast<uint32_t>(voice), 0);
}

// The rate comes from the caller and not from the entry, because a voice line may be played faster
// or slower than its cue was stored.
int play_cue(Rotation& r, const vs_vox* v, uint32_t rate, float volume) {
    const int voice = next_voice(r);
    if (voice < 0) return 0;
    play(voice, v->samples, v->count, 1, rate, volume);
    return 1;
}

// A rate of 0 counts as 44100, which keeps the division defined.
double seconds(uint32_t count, uint32_t rate) { return static_cast<double>(count) / (rate ? rate : 44100); }

// The lookup in the current arena's own bank. Levels outside 0 to 13 have none here and give null,
// which callers take as no such cue.
const vs_vox* level_cue(uint32_t id) {
    const int level = mk_vs_level_index();
    const char* code = level >= 0 && level <= 13 ? vs_level_code(level) : nullptr;
    return code ? vox_get(code, id) : nullptr;
}

// Builds one stereo buffer from two mono waves of the interface bank, entry 11 for the left side
// and entry 12 for the right. It runs once: both outcomes are kept in `s_ring_state`, so a missing
// bank is not read again at each ring.
void prepare_ring() {
    uint64_t length = 0;
    uint8_t* bank = read_game_file("\\Device\\CdRom0\\sound\\WB_INTRFACE.xwb", &length);
    wave_span left{}, right{};
    // The length is checked before the count at +12 is read; a count of 0 then fails the test
    // below, which needs 13 entries for index 12 to exist.
    const uint32_t count = bank && length >= 16 ? u32_at(bank + 12) : 0;
    bool ok = bank && count >= 13 && count <= 256 && wave_bank_entry(bank, length, 11, kRingBankMin, &left) &&
              wave_bank_entry(bank, length, 12, kRingBankMin, &right) && (left.format & 3) == 3;
    if (ok) {
        uint32_t nl = 0, nr = 0;
        int16_t* l = decode(bank + left.at, left.length, &nl);
        int16_t* r = decode(bank + right.at, right.length, &nr);
        const uint32_t frames = std::max(nl, nr);
        // The zeroed buffer is as long as the longer side, so the shorter one ends in silence. A
        // side that failed to decode has a count of 0, its loop does not run, and the ring still
        // plays on the other side.
        s_ring = frames ? static_cast<int16_t*>(std::calloc(static_cast<size_t>(frames) * 2, sizeof(int16_t))) : nullptr;
        if (s_ring) {
            for (uint32_t i = 0; i < nl; i++) s_ring[2 * i] = l[i];
            for (uint32_t i = 0; i < nr; i++) s_ring[2 * i + 1] = r[i];
            s_ring_frames = frames;
            s_ring_rate = left.format >> 5;
        }
        std::free(l);
        std::free(r);
        ok = s_ring != nullptr;
    }
    std::free(bank);
    if (!ok) {
        s_ring_state = -1;
        mk_dbg("[VS] the Options' ring could not be read: the game's own cue\n");
        return;
    }
    s_ring_state = 1;
    mk_dbg("[VS] the Options' ring from %s: %u Hz, %.2f s\n", "WB_INTRFACE", s_ring_rate,
           seconds(s_ring_frames, s_ring_rate));
}

}  // namespace

// --- readers -----------------------------------------------------------------

uint32_t xadpcm(const uint8_t* in, size_t in_len, int16_t* out, size_t out_cap) {
    if (!in || !out) return 0;
    uint32_t written = 0;
    // Both limits are tested for a whole block before it is decoded, so a cut-off block at the end
    // is dropped: 100 input bytes give two blocks, 130 samples.
    for (size_t at = 0; at + kBlockBytes <= in_len && written + kBlockSamples <= out_cap; at += kBlockBytes) {
        // The step index is an unsigned byte here, clamped to the table's end.
        uint8_t block[kBlockBytes];
        // The input is const and the step index may need clamping, so the block is decoded from a
        // copy.
        std::memcpy(block, in + at, kBlockBytes);
        block[2] = std::min<uint8_t>(block[2], 88);
        int16_t samples[2][65];
        adpcm_decode_block(block, 1, samples);
        std::memcpy(out + written, samples[0], sizeof samples[0]);
        written += kBlockSamples;
    }
    return written;
}

int64_t wave_cue_index(const uint8_t* table, uint64_t length, uint32_t cue) {
    if (!table || length < 8) return -1;
    const uint32_t count = u32_at(table + 4);
    // The count comes from the file and is not relied on alone: 12 + 8 * i is the end of entry i's
    // cue id, so the search also stops where the table's bytes do.
    for (uint64_t i = 0; i < count && 12 + 8 * i <= length; i++)
        if (u32_at(table + 8 + 8 * i) == cue) return static_cast<int64_t>(i);
    return -1;
}

int wave_bank_entry(const uint8_t* bank, uint64_t length, uint64_t i, uint64_t min_length, wave_span* out) {
    if (!bank || length < std::max<uint64_t>(min_length, 16) || std::memcmp(bank, "WBND", 4) != 0) return 0;
    const uint64_t count = u32_at(bank + 12);
    // The whole entry table must lie in the file, since the loop below reads each entry and not
    // just the wanted one.
    if (i >= count || length < kEntriesAt + kEntryBytes * count) return 0;
    // The data segment is the file's last D bytes; every entry lies in it.
    uint64_t segment = 0;
    for (uint64_t k = 0; k < count; k++) {
        const uint8_t* e = bank + kEntriesAt + kEntryBytes * k;
        segment = std::max(segment, static_cast<uint64_t>(u32_at(e + 4)) + u32_at(e + 8));
    }
    if (segment > length) return 0;
    const uint8_t* e = bank + kEntriesAt + kEntryBytes * i;
    const uint64_t offset = u32_at(e + 4), size = u32_at(e + 8);
    if (offset + size > segment) return 0;
    out->format = u32_at(e);
    // Offsets count from the data segment's start. In a file of 10000 bytes whose furthest entry
    // ends at 9000, the segment starts at 1000, and an entry with offset 500 is at 1500.
    out->at = length - segment + offset;
    out->length = static_cast<uint32_t>(size);
    return 1;
}

int stream_bank_find(wave_read_fn read, void* file, uint64_t file_length, const char* name, wave_span* out) {
    if (!read || !name) return 0;
    // Written as a subtraction after the first test, so that a huge offset and size from the file
    // cannot wrap around and pass.
    auto inside = [file_length](uint64_t at, uint64_t size) { return at <= file_length && size <= file_length - at; };
    uint8_t header[48], data[36];
    if (!inside(0, sizeof header) || !read(file, 0, header, sizeof header) || std::memcmp(header, "WBND", 4) != 0)
        return 0;
    const uint64_t data_at = u32_at(header + 8), meta_at = u32_at(header + 16), names_at = u32_at(header + 24),
                   waves_at = u32_at(header + 32);
    if (!inside(data_at, sizeof data) || !read(file, data_at, data, sizeof data)) return 0;
    const uint32_t count = u32_at(data + 4), meta_size = u32_at(data + 24), name_size = u32_at(data + 28);
    // These limits bound the tables read below: at most 4096 names of 256 bytes, and metadata
    // entries long enough for the four words used from them.
    if (count < 1 || count > 4096 || meta_size < 16 || name_size < 8 || name_size > 256) return 0;
    const uint64_t meta_bytes = static_cast<uint64_t>(count) * meta_size,
                   name_bytes = static_cast<uint64_t>(count) * name_size;
    if (!inside(meta_at, meta_bytes) || !inside(names_at, name_bytes)) return 0;
    std::string names(static_cast<size_t>(name_bytes), '\0'), meta(static_cast<size_t>(meta_bytes), '\0');
    if (!read(file, names_at, &names[0], static_cast<uint32_t>(name_bytes)) ||
        !read(file, meta_at, &meta[0], static_cast<uint32_t>(meta_bytes)))
        return 0;
    // A name matches when it fills its entry or ends there with a zero.
    const size_t want = std::strlen(name);
    if (want > name_size) return -1;
    for (uint32_t i = 0; i < count; i++) {
        const char* entry = names.data() + static_cast<size_t>(i) * name_size;
        // The zero test keeps a name from matching a longer one that starts with it: "Sylvar_0"
        // does not match an entry "Sylvar_01".
        if (std::memcmp(entry, name, want) != 0 || (want < name_size && entry[want] != '\0')) continue;
        const uint8_t* m = reinterpret_cast<const uint8_t*>(meta.data()) + static_cast<size_t>(i) * meta_size;
        const uint32_t format = u32_at(m + 4), offset = u32_at(m + 8), length = u32_at(m + 12);
        // The low two bits must be 1 for the coding and the next three 1 for a single channel. The
        // first entry of that name decides; later ones are not tried.
        if ((format & 3) != 1 || ((format >> 2) & 7) != 1 || length >= kStreamLongest) return -1;
        if (!inside(waves_at + offset, length)) return -1;
        *out = wave_span{format, waves_at + offset, length};
        return 1;
    }
    return -1;
}

// --- the cache ---------------------------------------------------------------

const vs_vox* vox_get(const char* bank, uint32_t cue) {
    // A longer name would share its cache key with another bank.
    if (!bank || std::strlen(bank) > 15) return nullptr;
    bool found = false;
    vs_vox* v = entry_for(bank, static_cast<int32_t>(cue), &found);
    // A full cache and a known failure both end here without touching the disc.
    if (!v || found) return v && v->samples ? v : nullptr;
    char console[96];
    uint64_t table_length = 0, bank_length = 0;
    std::snprintf(console, sizeof console, "\\Device\\CdRom0\\sound\\%s.tbl", bank);
    uint8_t* table = read_game_file(console, &table_length);
    // The position of the cue in the table is also its entry number in the bank. A missing table
    // gives -1 here, and the empty entry stays cached.
    const int64_t i = wave_cue_index(table, table_length, cue);
    std::free(table);
    if (i < 0) return nullptr;
    std::snprintf(console, sizeof console, "\\Device\\CdRom0\\sound\\WB_%s.xwb", bank);
    uint8_t* file = read_game_file(console, &bank_length);
    wave_span span{};
    if (file && wave_bank_entry(file, bank_length, static_cast<uint64_t>(i), kBankMin, &span) &&
        (span.format & 0x1F) == 3) {
        v->samples = decode(file + span.at, span.length, &v->count);
        // The stored rate is doubled unless the switch is set, so 11025 becomes 22050. The result
        // is cached, so changing the switch later does not affect cues already decoded.
        v->rate = (span.format >> 5) * (on("MK_VS_VOXRATE1") ? 1 : 2);
    }
    std::free(file);
    if (!v->samples) return nullptr;
    decode_log(*v);
    return v;
}

// --- players -----------------------------------------------------------------

int mk_vs_voice(const char* skin, int slot, float volume) {
    if (vs_sound_seam) return vs_sound_seam(VS_SOUND_VOICE, skin, static_cast<uint32_t>(slot), volume);
    if (!skin || on("MK_VS_NOVOICES")) return 0;
    const vs_vox* v = nullptr;
    uint32_t rate = 0, cue = 0;
    const char* source = nullptr;
    const uint64_t now = mk_sim_tick();
    if (std::strcmp(skin, "sylvar") == 0) {
        // The Sylvar has no effort lines, and a new line is refused while the last one is still
        // sounding, apart from its tail.
        if (slot < 4 || now < s_sylvar_until) return 0;
        // Slots 4, 6 and 8 give the first wave, 5 the second and 7 the third.
        const char* wave = slot == 7 ? "Sylvar_03" : slot % 2 == 0 ? "Sylvar_01" : "Sylvar_02";
        bool found = false;
        vs_vox* e = entry_for(wave, kNamedWave, &found);
        if (e && !found) named_wave(e, wave);
        if (!e || !e->samples) return 0;
        v = e, rate = e->rate, source = wave, cue = static_cast<uint32_t>(kNamedWave);
    } else {
        char bank[16] = {};
        float factor = 1.0f;
        if (!mk_heroes_voice_src(skin, slot, bank, sizeof bank, &cue, &factor)) return 0;
        v = vox_get(bank, cue);
        if (!v) return 0;
        // The factor shifts speed and pitch together, for this playing only; the cached entry
        // keeps its own rate.
        rate = static_cast<uint32_t>(static_cast<double>(v->rate) * factor);
        source = v->bank;
    }
    if (!play_cue(s_voice_slots, v, rate, volume)) return 0;
    if (v->cue == kNamedWave) {
        // Samples become milliseconds: 99225 at 22050 Hz last 4500 ms, so the next line may start
        // after 3900. This comes after a successful start, so a line that found no voice blocks
        // nothing.
        const uint64_t end = now + static_cast<uint64_t>(v->count) * 1000 / (rate ? rate : 44100);
        s_sylvar_until = end > kSylvarTail ? end - kSylvarTail : 0;
    }
    if (s_voice_logs < kVoiceLogs) {
        s_voice_logs++;
        mk_dbg("[VS] voice: %s slot %d (%s %u, %.2f s)\n", skin, slot, source, cue, seconds(v->count, rate));
    }
    return 1;
}

int mk_vs_hero_sound(const char* skin, uint32_t id, float volume) {
    if (vs_sound_seam) return vs_sound_seam(VS_SOUND_HERO, skin, id, volume);
    if (!skin || on("MK_VS_GAMESOUNDS")) return 0;
    // Written so that NaN fails the comparison and gets the floor of 0.05 too.
    const float v = volume >= 0.05f ? std::min(volume, 1.0f) : 0.05f;
    const int slot = mk_heroes_voice_slot(id);
    // Ids that are voice lines go to the voice player and its result is final; no bank is searched
    // after it. Their volume is squeezed into 0.5725 to 1, so quiet requests remain audible.
    if (slot >= 0) return mk_vs_voice(skin, slot, 0.55f + 0.45f * v);
    const vs_vox* cue = nullptr;
    if (std::strcmp(skin, "troll") == 0 && id >= 183 && id <= 190 && on("MK_VS_TROLLWHOOSH"))
        cue = vox_get("04HOLLI1", 930);
    // The arena's bank goes before the skin's own, so an id found in both sounds as the arena has
    // it.
    if (!cue) cue = level_cue(id);
    char bank[16];
    if (!cue && mk_heroes_skin_bank(skin, bank, sizeof bank)) cue = vox_get(bank, id);
    if (!cue) return 0;
    const float gain = switch_float("MK_VS_HEROSFX", 1.0f) * (id == 3000 ? 0.75f : 1.0f);
    if (!play_cue(s_hero_slots, cue, cue->rate, v * gain)) return 0;
    if (s_sound_logs < kSoundLogs) {
        s_sound_logs++;
        mk_dbg("[VS] %s's sound %u from %s (%.2f s)\n", skin, id, cue->bank, seconds(cue->count, cue->rate));
    }
    return 1;
}

int mk_vs_foe_sound(uint32_t id, float volume) {
    if (vs_sound_seam) return vs_sound_seam(VS_SOUND_FOE, nullptr, id, volume);
    // Levels above 13 are turned down here, and negative ones by `level_cue`.
    if (mk_vs_level_index() > 13 || on("MK_VS_GAMEFOESOUNDS")) return 0;
    const vs_vox* cue = level_cue(id);
    return cue && play_cue(s_foe_slots, cue, cue->rate, volume * switch_float("MK_VS_FOESFX", 1.0f));
}

int mk_vs_bank_sound(const char* bank, uint32_t id, float volume) {
    if (vs_sound_seam) return vs_sound_seam(VS_SOUND_BANK, bank, id, volume);
    if (!bank) return 0;
    const vs_vox* cue = vox_get(bank, id);
    return cue && play_cue(s_bank_slots, cue, cue->rate, volume * switch_float("MK_VS_BLASTVOL", 1.0f));
}

int mk_vs_play_ring() {
    if (vs_sound_seam) return vs_sound_seam(VS_SOUND_RING, nullptr, 0, 0.9f);
    if (s_ring_state == 0) prepare_ring();
    if (s_ring_state != 1) return 0;
    // The ring keeps one voice of its own, so ringing again restarts it and cuts no other sound.
    if (s_ring_voice < 0) s_ring_voice = apu_mixer_alloc_voice();
    if (s_ring_voice < 0) return 0;
    play(s_ring_voice, s_ring, s_ring_frames, 2, s_ring_rate, 0.9f);
    return 1;
}

void vs_voices_reset_for_tests() {
    for (int i = 0; i < s_nvox; i++) std::free(s_vox[i].samples);
    s_nvox = 0;
    for (Rotation* r : {&s_hero_slots, &s_foe_slots, &s_bank_slots, &s_voice_slots}) {
        // Forgetting the slots makes each rotation ask the mixer for new voices at its next use.
        std::fill(std::begin(r->slots), std::end(r->slots), -1);
        r->next = 0;
    }
    s_sylvar_until = 0;
    s_voice_logs = s_sound_logs = 0;
    std::free(s_ring);
    s_ring = nullptr;
    s_ring_state = 0;
    s_ring_frames = s_ring_rate = 0;
    s_ring_voice = -1;
}
