// The credits songs: the bank's song entries, the user's songs loaded on a
// thread of their own, the session kept by the credits scroll's tick, the
// game's reads of the bank watched for the song's end, and the final mix.
#include "mods/versus/vs_credits.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "audio/apu.h"
#include "kernel/file_services.h"
#include "mods/heroes/pack_files.h"
#include "mods/versus/vs_wav.h"
#include "platform/host_files.h"
#include "platform/hostsync.h"
#include "platform/system.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/hook_word.h"

// Replaces the game's credits music with the user's songs once the game's own song has played
// through. Init reads the switches and the bank's song table, starts the loader and sets two
// hooks; the tick then keeps a session alive. observe follows the reads of the bank to spot the
// song's end and schedules the switch, and post_mix, given the mixed sound, measures the game's
// loudness and carries the switch out. They meet in atomics: s_ready publishes the loaded samples,
// and s_phase goes from 0 (the game's song) to 1 (switch scheduled) to 2 (ours), back to 0 when
// the credits close.
credits_song s_songs[kCreditsSongs];  // not per player
// -1 means the bank was not read yet; the matching loop in observe does nothing for it.
int s_nsongs = -1;                    // not per player
// Both songs joined, as interleaved 16-bit stereo at 48000 Hz, 4 bytes a frame. The loader alone
// grows it; post_mix reads it after seeing s_ready.
int16_t* s_pcm;                       // not per player
uint32_t s_frames;                    // not per player
std::atomic<int> s_ready;             // not per player
// The claim on loading: whoever changes it from 0 to 1 does the work, so it happens once.
std::atomic<int> s_load_tried;        // not per player

// Time of the latest tick, from which credits_open decides; 0 means no tick yet.
std::atomic<uint32_t> s_last;         // not per player
std::atomic<uint32_t> s_session_t;    // not per player
std::atomic<int> s_phase;             // not per player
// Written before s_phase becomes 1, since post_mix reads it as soon as it sees that phase.
std::atomic<uint32_t> s_switch_at;    // not per player
// The bank song read last, -1 for none.
std::atomic<int> s_entry{-1};         // not per player
// When the current song was read from its start; 0 when it was first met part way through.
std::atomic<uint32_t> s_t0;           // not per player
// Set once reads got more than 1 MiB into the song, so that a later read at its start can be told
// from its first buffers.
std::atomic<int> s_deep;              // not per player
std::atomic<uint64_t> s_lastoff;      // not per player
std::atomic<uint32_t> s_nreads, s_nmix;  // not per player
// Sum of squares and sample count of the game's song, for its loudness. post_mix alone adds to
// them, so they need no lock.
double s_sumsq;                       // not per player
uint64_t s_cnt;                       // not per player
float s_gain = 1.0f;                  // not per player
// The next frame of ours to play; it also sets how far the fade has come.
uint32_t s_pos;                       // not per player

namespace {

constexpr const char* kBank = "\\Device\\CdRom0\\sound\\S_WB_INTRFACE.xwb";
constexpr uint32_t kOpenMs = 500;       // the credits are open this long after a tick
// Longer than kOpenMs, so a short pause in the ticks closes the sound without starting a new
// session.
constexpr uint32_t kSessionGapMs = 1500;
constexpr uint32_t kMeasureAfterMs = 3000;
constexpr uint32_t kBackstopMs = 163501;
// 50 ms at 48000 frames a second.
constexpr uint32_t kFadeFrames = 2400;
constexpr uint64_t kStartBytes = 64 * 1024;
constexpr uint64_t kDeepBytes = 1024 * 1024;
constexpr uint64_t kLastBytes = 0x4800;
// 1 GiB, which still fits a 32-bit long.
constexpr long kMaxSongFile = 1L << 30;
// The fields of a song entry of the interface bank, 24 bytes apart from the
// table's start, laid out as every streaming bank's metadata entry (+0 flags
// and duration, not read).
constexpr uint32_t kEntryFormat = 4, kEntryOffset = 8, kEntryLength = 12;
// The songs together stay below 2^31 bytes.
constexpr uint64_t kMaxFrames = (1ull << 31) / 4;

// The switches, read on the game thread before the hooks go in, so the
// other threads only read these words.
struct Switches {
    bool read;
    bool off, coarse, log;
    bool after_set;
    uint32_t after_ms;
    std::string folder;  // the program's
    std::string paths[2];
};
Switches s_sw;  // not per player
// Plain copies of two switches for the threads that must not touch the struct with its strings.
std::atomic<int> s_sw_coarse, s_sw_log;  // not per player: the mix's and the reads' copies

std::atomic<int> s_sums_reset;       // not per player: the tick asks, the mix clears
std::atomic<uint32_t> s_mixlog_t;    // not per player
uint32_t s_30s_t;                    // not per player (game thread)
bool s_init_done;                    // not per player (game thread)
hs_thread* s_loader;                 // not per player (game thread)
// Replaces malloc in tests. What it returns must suit std::free, which releases the songs.
void* (*s_alloc)(size_t);            // not per player (tests)

// Put together byte by byte, so neither alignment nor the host's byte order matters.
uint32_t le32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::string exe_folder() {
    std::string folder = mk_exe_dir();
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
    return folder;
}

void read_switches() {
    Switches& s = s_sw;
    s.off = mk_getenv("MK_NOCREDITS2") != nullptr;
    s.coarse = mk_getenv("MK_CREDITS2_COARSE") != nullptr;
    s.log = mk_getenv("MK_CREDITS2_LOG") != nullptr;
    const char* after = mk_getenv("MK_CREDITS2_AFTER");
    s.after_set = after != nullptr;
    s.after_ms = after ? static_cast<uint32_t>(std::strtoul(after, nullptr, 10)) : 0;
    const std::string folder = exe_folder();
    s.folder = folder;
    for (int i = 0; i < 2; i++) {
        const char* own = mk_getenv(i == 0 ? "MK_CREDITS2" : "MK_CREDITS3");
        // A variable that is set but empty counts as unset and gives the default: credits2.wav for
        // the first song, credits3.wav for the second.
        s.paths[i] = own && *own ? std::string(own) : folder + "/music/credits" + std::to_string(i + 2) + ".wav";
    }
    s_sw_coarse.store(s.coarse, std::memory_order_relaxed);
    s_sw_log.store(s.log, std::memory_order_relaxed);
    s.read = true;
}

// The system tick in ms; rounded down to 16 ms with MK_CREDITS2_COARSE.
uint32_t now_ms() {
    const uint32_t t = static_cast<uint32_t>(mk_tick_ms());
    // With the coarse switch 1234 becomes 1232, the multiple of 16 below.
    return s_sw_coarse.load(std::memory_order_relaxed) ? t & ~15u : t;
}
uint32_t stamp(uint32_t t) { return t ? t : 1; }  // 0 means never

bool credits_open(uint32_t now) {
    const uint32_t last = s_last.load(std::memory_order_relaxed);
    // The unsigned difference stays right when the tick count wraps.
    return last != 0 && now - last < kOpenMs;
}

// The first `want` bytes of a file of the game (its own file: the redirect
// is off on this thread for the translation).
std::vector<uint8_t> game_file_head(const char* console_path, size_t want) {
    std::vector<uint8_t> out;
    char host[kPackPathChars];
    if (!host_path(console_path, host, sizeof host)) return out;
    std::FILE* f = plat_fopen_read(host);
    if (!f) return out;
    out.resize(want);
    // A shorter file gives a shorter result, and one that cannot be opened an empty one;
    // credits_bank_songs refuses both.
    out.resize(std::fread(out.data(), 1, want, f));
    std::fclose(f);
    return out;
}

// 0 read, 1 missing, 2 unreadable or too large.
int read_song(const std::string& path, std::vector<uint8_t>* out) {
    std::FILE* f = plat_fopen_read(path.c_str());
    if (!f) return 1;
    int result = 2;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        // The size is checked before the buffer is made, so an oversized file costs no memory.
        if (size >= 0 && size <= kMaxSongFile && std::fseek(f, 0, SEEK_SET) == 0) {
            out->resize(static_cast<size_t>(size));
            if (std::fread(out->data(), 1, out->size(), f) == out->size()) result = 0;
        }
    }
    std::fclose(f);
    return result;
}

int16_t clamp16(double v) {
    // Negated so that NaN also lands here and does not reach the cast.
    if (!(v > -32768.0)) return -32768;
    if (v > 32767.0) return 32767;
    return static_cast<int16_t>(v);  // toward zero
}

int16_t sample_at(const uint8_t* data, uint64_t index) {
    // The index counts samples, not bytes; they are stored low byte first.
    const uint8_t* p = data + 2 * index;
    return static_cast<int16_t>(p[0] | p[1] << 8);
}

void* song_alloc(size_t bytes) { return s_alloc ? s_alloc(bytes) : std::malloc(bytes); }

// Appends one song to s_pcm; false when its buffer cannot be had.
bool append_song(const wav_info& wav, uint64_t frames) {
    const uint64_t total = static_cast<uint64_t>(s_frames) + frames;
    // Checked first, so the byte count stays below the limit and the frame total fits its 32-bit
    // word.
    if (total > kMaxFrames) return false;
    auto* grown = static_cast<int16_t*>(song_alloc(static_cast<size_t>(total) * 4));
    // Returning here leaves the songs gathered so far untouched.
    if (!grown) return false;
    // The old samples are copied and the new song is written behind them before the old buffer is
    // freed.
    if (s_frames) std::memcpy(grown, s_pcm, static_cast<size_t>(s_frames) * 4);
    credits_song_resample(wav, grown + static_cast<size_t>(s_frames) * 2, frames);
    std::free(s_pcm);
    s_pcm = grown;
    s_frames = static_cast<uint32_t>(total);
    return true;
}

void open_session(uint32_t now) {
    s_session_t.store(now, std::memory_order_relaxed);
    s_phase.store(0, std::memory_order_relaxed);
    // The sums belong to the mix, so the tick just asks for them to be cleared. The song's entry
    // and start time are left alone, because the song may have begun streaming before the first
    // tick.
    s_sums_reset.store(1, std::memory_order_relaxed);
    s_nreads.store(0, std::memory_order_relaxed);
    s_nmix.store(0, std::memory_order_relaxed);
    s_30s_t = now;
}

// Mixes our songs over the game's frames (phase 2).
void mix_ours(int16_t* frames, int count) {
    for (int i = 0; i < count; i++) {
        // Our share rises over the first 2400 frames while the game's falls by the same amount: at
        // frame 1200 both are at one half.
        const float a = s_pos >= kFadeFrames ? 1.0f : static_cast<float>(s_pos) / kFadeFrames;
        for (int c = 0; c < 2; c++) {
            const float ours = static_cast<float>(s_pcm[2 * static_cast<size_t>(s_pos) + c]) * s_gain * a;
            const float game = static_cast<float>(frames[2 * i + c]) * (1.0f - a);
            // The gain can reach 1.5, so the sum may pass 16 bits and is clamped.
            frames[2 * i + c] = clamp16(static_cast<double>(ours + game));
        }
        // After the last frame our songs start over with the first.
        if (++s_pos >= s_frames) s_pos = 0;
    }
}

}  // namespace

int credits_bank_songs(const uint8_t* bytes, size_t length, credits_song* out, int max) {
    constexpr size_t kHead = 2048;
    // The table is looked for in the first 2048 bytes, so a shorter input gives no songs.
    if (!bytes || length < kHead || std::memcmp(bytes, "WBND", 4) != 0) return 0;
    // Offset and size of the entry table, then the offset of the wave data that the entries count
    // from.
    const uint64_t table = le32(bytes + 16), table_bytes = le32(bytes + 20), waves = le32(bytes + 32);
    // Too small for even one 24-byte entry.
    if (table_bytes <= 23) return 0;
    const uint64_t most = table_bytes / 24 < static_cast<uint64_t>(max) ? table_bytes / 24 : static_cast<uint64_t>(max);
    int n = 0;
    for (uint64_t i = 0; i < most; i++) {
        const uint64_t at = table + 24 * i;
        // Entries beyond the bytes at hand are dropped; a table at offset 80 has room for (2048 -
        // 80) / 24 = 82.
        if (at + 24 > kHead) break;
        const uint32_t format = le32(bytes + at + kEntryFormat), offset = le32(bytes + at + kEntryOffset),
                       len = le32(bytes + at + kEntryLength);
        // The format word packs the codec in bits 0 to 1, the channels in bits 2 to 4 and the rate
        // in bits 5 to 22.
        const uint32_t codec = format & 3, channels = (format >> 2) & 7, rate = (format >> 5) & 0x3FFFF;
        uint64_t duration = 0;
        // A block holds 64 samples in 36 bytes per channel. 7200000 bytes of stereo at 44100 are
        // 100000 blocks or 6400000 frames, so 145124 ms. Other codecs, or a zero rate or channel
        // count, leave the duration at 0.
        if (rate && codec == 1 && channels) duration = len / (channels * 36ull) * 64 * 1000 / rate;
        // The start is made an offset in the file, the same measure observe compares its reads
        // with.
        out[n++] = {waves + offset, len, duration > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(duration)};
    }
    return n;
}

int credits_song_check(const uint8_t* bytes, size_t length, wav_info* wav, uint64_t* frames, char* why,
                       size_t why_size) {
    *frames = 0;
    if (!wav_parse(bytes, length, wav)) {
        std::snprintf(why, why_size, "not a WAV file");
        return 0;
    }
    // The walk's format counts up to the data chunk.
    const bool fmt = wav->have_fmt && wav->fmt_before_data;
    const uint32_t tag = fmt ? wav->tag : 0, bits = fmt ? wav->bits : 0, channels = fmt ? wav->channels : 0,
                   rate = fmt ? wav->rate : 0;
    // Tag 0xFFFE, the extensible format, is let through beside plain PCM; the bit count must be 16
    // for both.
    if (!wav->have_data || (tag != 1 && tag != 0xFFFE) || bits != 16 || (channels != 1 && channels != 2) ||
        rate < 8000 || rate > 192000) {
        std::snprintf(why, why_size, "not 16-bit PCM, mono or stereo (format %u, %u bits, %u channels)", tag, bits,
                      channels);
        return 0;
    }
    // Whole source frames; a cut-off last one is dropped. The result is counted in frames at
    // 48000, so 441000 frames at 44100 become 480000.
    const uint64_t source = wav->data_bytes / (2ull * channels);
    *frames = rate == 48000 && channels == 2 ? source : source * 48000 / rate;
    return 1;
}

// Fills exactly the given number of stereo frames. The WAV must have passed credits_song_check,
// which assures one or two channels, so the division below cannot be by zero.
void credits_song_resample(const wav_info& wav, int16_t* out, uint64_t frames) {
    const uint32_t ch = wav.channels, rate = wav.rate;
    const uint64_t source = wav.data_bytes / (2ull * ch);
    // Nothing to convert, so the samples are copied exactly.
    if (rate == 48000 && ch == 2) {
        for (uint64_t i = 0; i < 2 * frames; i++) out[i] = sample_at(wav.data, i);
        return;
    }
    if (source == 0) return;
    for (uint64_t i = 0; i < frames; i++) {
        // The place in the source is worked out in whole numbers from i, so no rounding error
        // builds up. At 24000 Hz, frame 3 gives 72000: source frame 1 and a remainder of 24000,
        // half way to frame 2.
        const uint64_t p = i * rate;
        uint64_t k = p / 48000;
        if (k >= source) k = source - 1;
        // The last source frame has no successor and is blended with itself, which avoids reading
        // past the data.
        const uint64_t k1 = k + 1 < source ? k + 1 : source - 1;
        const double f = static_cast<double>(p % 48000) / 48000.0;
        for (uint32_t c = 0; c < 2; c++) {
            // A mono song feeds both sides from its one channel.
            const uint32_t from = ch == 2 ? c : 0;
            const double a = sample_at(wav.data, k * ch + from), b = sample_at(wav.data, k1 * ch + from);
            out[2 * i + c] = clamp16(a + (b - a) * f);
        }
    }
}

namespace {

// The loading itself, on whichever thread claimed it.
void load_songs() {
    // The songs are joined in this order. One that is missing, refused or without memory is left
    // out, and the other is still tried.
    for (int i = 0; i < 2; i++) {
        const std::string& path = s_sw.paths[i];
        std::vector<uint8_t> bytes;
        const int read = read_song(path, &bytes);
        if (read == 1) {
            mk_dbg("[CREDITS2] no %s\n", path.c_str());
            continue;
        }
        wav_info wav;
        uint64_t frames = 0;
        char why[128];
        if (read != 0) {
            std::snprintf(why, sizeof why, "not a WAV file");
        } else if (credits_song_check(bytes.data(), bytes.size(), &wav, &frames, why, sizeof why)) {
            if (!append_song(wav, frames)) {
                mk_dbg("[CREDITS2] %s: no memory for it, left out\n", path.c_str());
                continue;
            }
            mk_dbg("[CREDITS2] a song for the credits: %s (%.1f s)\n", path.c_str(), static_cast<double>(frames) / 48000.0);
            continue;
        }
        mk_dbg("[CREDITS2] %s: %s\n", path.c_str(), why);
    }
    if (s_frames) {
        mk_dbg("[CREDITS2] ready: %.1f s of our songs\n", static_cast<double>(s_frames) / 48000.0);
        // The release store comes after the samples and their count are final, so a thread that
        // sees 1 with an acquire load may read both.
        s_ready.store(1, std::memory_order_release);
    } else {
        std::free(s_pcm);
        s_pcm = nullptr;
        mk_dbg("[CREDITS2] no songs of ours (%s/music/credits2.wav, credits3.wav): the credits' song goes round as it "
               "did\n",
               s_sw.folder.c_str());
    }
}

}  // namespace

void song_load() {
    // Loads on the calling thread and returns when done, unless the loading was claimed before.
    if (s_load_tried.exchange(1)) return;
    if (!s_sw.read) read_switches();
    load_songs();
}

// The loading is claimed before the thread starts, so the tick does not
// load the songs a second time on the game thread meanwhile.
void loader(void*) { load_songs(); }

void mk_credits_music_init() {
    if (s_init_done) return;
    read_switches();
    // With the songs switched off no hook is set and no file is read.
    if (s_sw.off) return;
    s_init_done = true;
    if (s_nsongs < 0) {
        s_nsongs = 0;
        const std::vector<uint8_t> head = game_file_head(kBank, 2048);
        s_nsongs = credits_bank_songs(head.data(), head.size(), s_songs, kCreditsSongs);
        if (s_sw.log)
            for (int i = 0; i < s_nsongs; i++)
                mk_dbg("[CREDITS2] bank song %u: %08X + %08X, %u ms\n", static_cast<unsigned>(i),
                       static_cast<unsigned>(s_songs[i].start), s_songs[i].length, s_songs[i].duration_ms);
    }
    // Claimed here and not in the thread, and done on the spot when no thread can be had.
    if (!s_load_tried.exchange(1)) {
        s_loader = hs_thread_create(&loader, nullptr, 0);
        if (!s_loader) load_songs();
    }
    // The hooks go in after the song table is filled, because observe reads the table without a
    // lock.
    vavodo_hook_set(xbox_read_observer, static_cast<xbox_read_observer_fn>(&observe));
    vavodo_hook_set(xbox_apu_post_mix, static_cast<void (*)(int16_t*, int)>(&post_mix));
}

void mk_credits_music_tick() {
    if (!s_sw.read) read_switches();
    if (s_sw.off) return;
    const uint32_t now = stamp(now_ms());
    const uint32_t last = s_last.load(std::memory_order_relaxed);
    // The first tick, or one more than 1500 ms after the last, starts a session; a shorter gap
    // keeps the session's start and counts.
    if (last == 0 || now - last > kSessionGapMs) {
        open_session(now);
        const bool ready = s_ready.load(std::memory_order_acquire) != 0;
        // Covers ticks without an earlier init: the songs are then loaded here, on this thread.
        if (!ready && !s_load_tried.load()) song_load();
        const bool ready_now = s_ready.load(std::memory_order_acquire) != 0;
        const bool ours = vavodo_hook_get(xbox_read_observer) == &observe &&
                          vavodo_hook_get(xbox_apu_post_mix) == &post_mix;
        mk_dbg("[CREDITS2] the credits opened: our songs %s, song %d streaming, watching %s\n",
               ready_now ? "ready" : s_load_tried.load() ? "loading or missing" : "not loaded",
               s_entry.load(std::memory_order_relaxed), ours ? "yes" : "NO");
        // Skips the wait for the song's end: with 5000 ours begin 5 s after the credits opened.
        // Songs that are not ready at this moment leave the normal detection in charge.
        if (s_sw.after_set && ready_now) {
            s_switch_at.store(now + s_sw.after_ms, std::memory_order_relaxed);
            s_phase.store(1, std::memory_order_release);
        }
    }
    const uint32_t session = s_session_t.load(std::memory_order_relaxed);
    // A status line every 30 s, the first one once the session is older than that.
    if (now - session > 30000 && now - s_30s_t > 30000) {
        s_30s_t = now;
        mk_dbg("[CREDITS2] %.0f s into the credits: phase %d, %u reads of the bank, %u mixes, our songs %s\n",
               (now - session) / 1000.0, s_phase.load(std::memory_order_relaxed),
               s_nreads.load(std::memory_order_relaxed), s_nmix.load(std::memory_order_relaxed),
               s_ready.load(std::memory_order_acquire) ? "ready" : "not ready");
    }
    // Keeps the credits open for another 500 ms; when the ticks stop, both hooks find them closed
    // after that.
    s_last.store(now, std::memory_order_relaxed);
}

void observe(uint32_t, uint64_t offset, uint32_t length) {
    int e = -1;
    for (int i = 0; i < s_nsongs && i < kCreditsSongs; i++)
        if (offset >= s_songs[i].start && offset - s_songs[i].start < s_songs[i].length) {
            e = i;
            break;
        }
    // Reads outside the known songs, such as the bank's header, change nothing.
    if (e < 0) return;
    const uint32_t now = stamp(now_ms());
    const bool open = credits_open(now);
    if (open) s_nreads.fetch_add(1, std::memory_order_relaxed);
    const credits_song& song = s_songs[e];
    const uint64_t into = offset - song.start;
    // A read counts as the start when it begins in the first 64 KiB.
    const bool at_start = into < kStartBytes;
    const bool ready = s_ready.load(std::memory_order_acquire) != 0;
    const bool deep = s_deep.load(std::memory_order_relaxed) != 0;
    const uint32_t t0 = s_t0.load(std::memory_order_relaxed);
    const double since = t0 ? (now - t0) / 1000.0 : -1.0;
    // Another song than before. Its start time is known just when this read begins at the start;
    // otherwise 0 keeps the backstop from counting a wrong time.
    if (e != s_entry.load(std::memory_order_relaxed)) {
        s_entry.store(e, std::memory_order_relaxed);
        s_t0.store(at_start ? now : 0, std::memory_order_relaxed);
        s_deep.store(0, std::memory_order_relaxed);
    } else if (at_start && deep) {
        // The song was deep and is read from its start again, so it went round. The switch needs
        // open credits, phase 0 and loaded songs.
        if (open && s_phase.load(std::memory_order_relaxed) == 0 && ready) {
            s_switch_at.store(now, std::memory_order_relaxed);
            s_phase.store(1, std::memory_order_release);
            mk_dbg("[CREDITS2] song %d went round (%.1f s after its start): ours now\n", e, since);
        }
        // A new round begins whether or not the switch was made, so start time and depth are set
        // afresh.
        s_t0.store(now, std::memory_order_relaxed);
        s_deep.store(0, std::memory_order_relaxed);
    } else if (at_start && t0 == 0) {
        s_t0.store(now, std::memory_order_relaxed);
    } else if (deep && open && s_phase.load(std::memory_order_relaxed) == 0 && ready &&
               offset + length >= song.start + song.length - (song.length < kLastBytes ? song.length : kLastBytes)) {
        // The last buffers were read but not yet heard, so the switch is put off by 600 ms. The
        // test above uses the song's own length when that is below 0x4800, so the subtraction
        // cannot go below its start.
        s_switch_at.store(now + 600, std::memory_order_relaxed);
        s_phase.store(1, std::memory_order_release);
        mk_dbg("[CREDITS2] song %d: its last buffers read (%.1f s after its start): ours now\n", e, since);
    }
    // Set after the tests, so it speaks for later reads. A song of 1 MiB or less does not get this
    // far, which leaves the backstop or MK_CREDITS2_AFTER to end it.
    if (into > kDeepBytes) s_deep.store(1, std::memory_order_relaxed);
    s_lastoff.store(offset, std::memory_order_relaxed);
}

void post_mix(int16_t* frames, int count) {
    if (!frames || count <= 0) return;
    const uint32_t now = now_ms();
    // Acquire, so the switch time stored before the phase is visible with it.
    const int phase_now = s_phase.load(std::memory_order_acquire);
    const bool open = credits_open(now);
    if (s_sw_log.load(std::memory_order_relaxed)) {
        const uint32_t logged = s_mixlog_t.load(std::memory_order_relaxed);
        if (logged == 0 || now - logged >= 20000) {
            s_mixlog_t.store(stamp(now), std::memory_order_relaxed);
            mk_dbg("[CREDITS2] mix: on %d phase %d\n", open ? 1 : 0, phase_now);
        }
    }
    // Closed credits put the phase back to 0 and leave the frames as the game mixed them.
    if (!open) {
        if (phase_now != 0) {
            s_phase.store(0, std::memory_order_relaxed);
            mk_dbg("[CREDITS2] the credits ended: the game's sound again\n");
        }
        return;
    }
    if (s_sums_reset.exchange(0, std::memory_order_relaxed)) {
        s_sumsq = 0.0;
        s_cnt = 0;
    }
    s_nmix.fetch_add(1, std::memory_order_relaxed);
    // Without our songs there is nothing to measure for or switch to.
    if (!s_ready.load(std::memory_order_acquire)) return;
    int phase = phase_now;
    if (phase == 0) {
        const uint32_t session = s_session_t.load(std::memory_order_relaxed);
        // The first 3 s are left out of the loudness.
        if (now - session >= kMeasureAfterMs) {
            double sum = 0.0;
            // Both channels count, so a buffer of 480 frames adds 960 samples.
            for (int i = 0; i < 2 * count; i++) sum += static_cast<double>(frames[i]) * frames[i];
            s_sumsq += sum;
            s_cnt += 2 * static_cast<uint64_t>(count);
        }
        const uint32_t t0 = s_t0.load(std::memory_order_relaxed);
        // For a song whose end was not seen: the start must be known, and 163.501 s must have
        // passed both since then and since the credits opened.
        if (!(t0 && now - t0 >= kBackstopMs && now - session >= kBackstopMs)) return;
        s_switch_at.store(now, std::memory_order_relaxed);
        s_phase.store(phase = 1, std::memory_order_relaxed);
        mk_dbg("[CREDITS2] backstop: %.1f s since the song's start, no end seen (%u reads seen in the credits): ours "
               "now\n",
               (now - t0) / 1000.0, s_nreads.load(std::memory_order_relaxed));
    }
    if (phase == 1) {
        // The signed difference handles a time still ahead, also across a wrap: at 1000 with the
        // switch at 1600 it is -600, and the game's sound stays.
        if (static_cast<int32_t>(now - s_switch_at.load(std::memory_order_relaxed)) < 0) return;
        s_phase.store(phase = 2, std::memory_order_relaxed);
        s_pos = 0;
        float gain = 1.0f;
        // Needs more than 48000 samples, half a second of stereo; with fewer the gain stays 1.
        if (s_cnt >= 48001) {
            // The root mean square over 3162 is the gain, at most 1.5: 1581 gives 0.5, and 6324
            // would give 2.0 and is cut to 1.5.
            const double g = std::sqrt(s_sumsq / static_cast<double>(s_cnt)) / 3162.0;
            gain = static_cast<float>(g < 0.0 ? 0.0 : g > 1.5 ? 1.5 : g);
        }
        s_gain = gain;
        mk_dbg("[CREDITS2] ours now (as loud as the game's song came out: %.2f)\n", static_cast<double>(s_gain));
    }
    // Also reached in the call that made the switch, where the fade starts from the game's sound
    // alone.
    if (phase == 2 && s_frames) mix_ours(frames, count);
}

void credits_alloc_for_tests(void* (*alloc)(size_t bytes)) { s_alloc = alloc; }

// Waits for the loader and releases its handle; without a running loader it returns at once.
void credits_join_loader_for_tests() {
    if (!s_loader) return;
    hs_thread_join(s_loader, HS_INFINITE);
    hs_thread_release(s_loader);
    s_loader = nullptr;
}

void vs_credits_reset_for_tests() {
    // First of all, because a loader still at work would write to the songs being freed below.
    credits_join_loader_for_tests();
    // A hook is taken out only if it is ours, so one set by other code stays.
    if (vavodo_hook_get(xbox_read_observer) == &observe)
        vavodo_hook_set(xbox_read_observer, static_cast<xbox_read_observer_fn>(nullptr));
    if (vavodo_hook_get(xbox_apu_post_mix) == &post_mix)
        vavodo_hook_set(xbox_apu_post_mix, static_cast<void (*)(int16_t*, int)>(nullptr));
    std::free(s_pcm);
    s_pcm = nullptr;
    s_frames = 0;
    s_ready.store(0);
    s_load_tried.store(0);
    for (credits_song& s : s_songs) s = {};
    s_nsongs = -1;
    s_last.store(0);
    s_session_t.store(0);
    s_phase.store(0);
    s_switch_at.store(0);
    s_entry.store(-1);
    s_t0.store(0);
    s_deep.store(0);
    s_lastoff.store(0);
    s_nreads.store(0);
    s_nmix.store(0);
    s_sumsq = 0.0;
    s_cnt = 0;
    s_gain = 1.0f;
    s_pos = 0;
    // Also clears the read mark, so the next init or tick reads the switches again.
    s_sw = Switches{};
    s_sw_coarse.store(0);
    s_sw_log.store(0);
    s_sums_reset.store(0);
    s_mixlog_t.store(0);
    s_30s_t = 0;
    s_init_done = false;
    s_alloc = nullptr;
}
