// The versus announcer cues (round start, fight, round and match won) from
// WAV files in versus/ beside the program.
#include "mods/versus/vs_cues.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "audio/apu.h"
#include "mods/menus/coop_settings.h"
#include "mods/versus/vs_wav.h"
#include "platform/system.h"
#include "runtime/env.h"

// Turns a cue name into sound: the name is looked up in a fixed table, and on a miss an entry is
// appended, its file read and converted, and the samples kept for later calls. A failed load keeps
// its entry with no samples, which marks the cue as silent. The mixer voice is given a pointer
// into the entry's sample vector, so that vector must not be resized or replaced while the voice
// can still play it. Nothing here locks the table.
vs_cue s_snd[kVsCues];  // not per player
int s_nsnd;             // not per player

namespace {

// Larger files are not cues (and would not fit the mixer's byte count).
constexpr long kMaxCueFile = 256L << 20;

// The separator follows the program's directory: one backslash anywhere in it selects backslashes,
// otherwise a slash is used.
std::string cue_path(const char* name) {
    const std::string dir = mk_exe_dir();
    const char sep = dir.find('\\') != std::string::npos ? '\\' : '/';
    return dir + sep + "versus" + sep + name;
}

// The whole file; 0 read, 1 cannot be opened, 2 unreadable or too large.
int read_file(const std::string& path, std::vector<uint8_t>* out) {
    std::FILE* f = plat_fopen_read(path.c_str());
    if (!f) return 1;
    int result = 2;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        // ftell gives -1 on failure, hence the lower bound. At the upper bound an 8-bit file
        // doubles to at most 512 MiB of samples, which still fits the 32-bit byte count.
        if (size >= 0 && size <= kMaxCueFile && std::fseek(f, 0, SEEK_SET) == 0) {
            out->resize(static_cast<size_t>(size));
            if (std::fread(out->data(), 1, out->size(), f) == out->size()) result = 0;
        }
    }
    std::fclose(f);
    return result;
}

// Scales by 32767, so 1.0 gives 32767 and -1.0 gives -32767. The range is tested before the cast
// because converting an out-of-range float to an integer is undefined.
int16_t from_float(float f) {
    const float v = f * 32767.0f;
    if (!(v == v)) return 0;  // not a number: silence
    if (v >= 32767.0f) return 32767;
    if (v <= -32768.0f) return -32768;
    return static_cast<int16_t>(v);  // toward zero
}

// Names are kept to 31 characters; a longer one is looked up as kept.
void keep_name(char (&out)[kVsCueName], const char* name) {
    size_t n = 0;
    while (n < kVsCueName - 1 && name[n]) n++;
    std::memcpy(out, name, n);
    out[n] = 0;
}

vs_cue* find(const char* name) {
    char key[kVsCueName];
    // The key is cut exactly as the stored names are; otherwise a name of 32 characters or more
    // would miss its own entry and be appended again on each call.
    keep_name(key, name);
    for (int i = 0; i < s_nsnd; i++)
        if (std::strcmp(s_snd[i].name, key) == 0) return &s_snd[i];
    return nullptr;
}

vs_cue* append(const char* name) {
    if (s_nsnd >= kVsCues) return nullptr;
    vs_cue& e = s_snd[s_nsnd++];
    keep_name(e.name, name);
    // A slot can be used again after a reset, so each field is set here.
    e.samples.clear();
    e.bytes = e.channels = e.rate = 0;
    e.voice = -1;
    e.loaded = false;
    return &e;
}

void play(vs_cue& e, float volume) {
    // Leaving before the allocation keeps a cue without samples from taking a mixer voice.
    if (e.samples.empty()) return;
    if (e.voice < 0) e.voice = apu_mixer_alloc_voice();
    if (e.voice < 0) return;  // none free: a later call tries again
    const uint32_t v = static_cast<uint32_t>(e.voice);
    // The voice is stopped before its buffer and format change, since it may still be playing this
    // cue.
    apu_mixer_stop(v);
    apu_mixer_voice* voice = apu_mixer_get_voice(v);
    if (!voice) return;
    voice->samples = e.samples.data();
    voice->size = e.bytes;
    voice->channels = e.channels;
    voice->rate = e.rate;
    voice->volume = volume;
    apu_mixer_set_position(v, 0);
    apu_mixer_play(v, 0);
}

}  // namespace

vs_cue_pcm vs_cue_convert(const uint8_t* bytes, size_t length) {
    vs_cue_pcm out{};
    out.ok = false;
    wav_info w;
    if (!wav_parse(bytes, length, &w)) {
        std::snprintf(out.why, sizeof out.why, "not a WAV file");
        return out;
    }
    // Without a format chunk the tag becomes 0, which is neither PCM (1) nor float (3), so the
    // file is refused.
    const uint32_t tag = w.have_fmt ? w.sub_tag : 0;
    const bool pcm = tag == 1 && (w.bits == 8 || w.bits == 16 || w.bits == 24);
    const bool flt = tag == 3 && w.bits == 32;
    if (!w.have_data || !w.have_fmt || (w.channels != 1 && w.channels != 2) || w.rate == 0 || !(pcm || flt)) {
        std::snprintf(out.why, sizeof out.why, "unsupported (format %u, %u channels, %u bits)", tag, w.channels, w.bits);
        return out;
    }
    const uint32_t step = w.bits / 8;
    // Counts single samples over all channels, not frames. The division drops an incomplete last
    // sample: 10 data bytes at 24 bits give 3 samples.
    const uint32_t n = w.data_bytes / step;
    out.ok = true;
    out.channels = w.channels;
    out.rate = w.rate;
    out.samples.resize(n);
    const uint8_t* d = w.data;
    for (uint32_t i = 0; i < n; i++, d += step) {
        int16_t s;
        switch (w.bits) {
            // 8-bit WAV is unsigned with its middle at 0x80; flipping the top bit makes it signed:
            // 0x80 gives 0, 0xFF gives 32512 and 0x00 gives -32768.
            case 8: s = static_cast<int16_t>((d[0] << 8) ^ 0x8000); break;
            case 16: s = static_cast<int16_t>(d[0] | d[1] << 8); break;
            // Keeps the upper two of the three little-endian bytes; the lowest, d[0], is dropped
            // without rounding.
            case 24: s = static_cast<int16_t>(d[1] | d[2] << 8); break;
            default: {
                float f;
                std::memcpy(&f, d, 4);  // little-endian hosts only, as the game's data
                s = from_float(f);
                break;
            }
        }
        out.samples[i] = s;
    }
    return out;
}

void load_wav(vs_cue& entry) {
    const std::string path = cue_path(entry.name);
    std::vector<uint8_t> bytes;
    const int read = read_file(path, &bytes);
    if (read == 1) {
        mk_dbg("[VS] sound %s: not found\n", path.c_str());
        return;
    }
    // The value-initialised result has ok false, so a file that could not be read takes the same
    // refusal path as one that could not be converted.
    vs_cue_pcm pcm = read == 0 ? vs_cue_convert(bytes.data(), bytes.size()) : vs_cue_pcm{};
    if (read != 0) std::snprintf(pcm.why, sizeof pcm.why, "not a WAV file");
    if (!pcm.ok) {
        mk_dbg("[VS] sound %s: %s\n", path.c_str(), pcm.why);
        return;
    }
    // Only a successful conversion reaches the entry; every earlier return leaves it as it was.
    // The duration logged below divides by channels and rate, which the conversion has already
    // required to be nonzero.
    entry.samples = std::move(pcm.samples);
    entry.bytes = static_cast<uint32_t>(entry.samples.size() * 2);
    entry.channels = pcm.channels;
    entry.rate = pcm.rate;
    mk_dbg("[VS] sound %s: %u Hz, %u channels, %.2f s\n", path.c_str(), entry.rate, entry.channels,
           static_cast<double>(entry.bytes) / 2.0 / entry.channels / entry.rate);
}

void mk_vs_play_wav(const char* name, float volume) {
    if (!name) return;
    vs_cue* e = find(name);
    if (!e) e = append(name);
    if (!e) return;  // the table is full
    if (!e->loaded) {
        // Set before the load and whatever its outcome, so a missing or refused file is tried once
        // and not read from disk at every call.
        e->loaded = true;
        load_wav(*e);
    }
    play(*e, volume);
}

// Tries the prefixed cue first and falls back to the plain one if it has no samples or the table
// is full. A missing prefixed file still occupies an entry, so one cue can use two of the table's
// slots.
void mk_vs_play_mode_wav(const char* name, float volume) {
    if (!name) return;
    if (!mk_vs_troll_mode()) {
        mk_vs_play_wav(name, volume);
        return;
    }
    char troll[64];
    // The prefix counts toward the 31 characters kept, so only the first 25 of the name take part
    // in the lookup and the file name.
    std::snprintf(troll, sizeof troll, "troll_%s", name);
    if (vs_cue* e = find(troll)) {
        if (!e->samples.empty()) {
            play(*e, volume);
            return;
        }
    } else if (vs_cue* fresh = append(troll)) {
        fresh->loaded = true;
        load_wav(*fresh);
        if (!fresh->samples.empty()) {
            play(*fresh, volume);
            return;
        }
    }
    mk_vs_play_wav(name, volume);
}

void vs_cues_reset_for_tests() {
    for (int i = 0; i < s_nsnd; i++) {
        vs_cue& e = s_snd[i];
        if (e.voice >= 0) {
            apu_mixer_stop(static_cast<uint32_t>(e.voice));
            // The voice's pointer is cleared before the vector is released below, so it does not
            // keep pointing at freed samples.
            if (apu_mixer_voice* v = apu_mixer_get_voice(static_cast<uint32_t>(e.voice))) v->samples = nullptr;
        }
        e.samples = std::vector<int16_t>();
        e.name[0] = 0;
        e.voice = -1;
        e.loaded = false;
    }
    s_nsnd = 0;
}
