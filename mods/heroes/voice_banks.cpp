// The voice banks and sound tables rebuilt for the extra heroes. A wave bank
// is "WBND", version 1 at +4, E waves at +12 (1 to 500), 20-byte entries
// {format, offset, length, 0, 0} from +80 and the data area after them (the
// offsets count from its start). A sound table is 0xDEADBEEF, a count C and
// C entries {cue id, wave}, entry i naming wave i of its bank.
#include "mods/heroes/voice_banks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/clip_measures.h"
#include "mods/heroes/hero_voice_make.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/pack_files.h"
#include "mods/heroes/shot_sounds.h"
#include "mods/heroes/sound_banks.h"
#include "mods/net/frame_clock.h"
#include "platform/host_files.h"
#include "platform/settings_files.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr VoiceEntry first(const char* bank, uint32_t cue, float rate, float longest) {
    return {bank, cue, 0, nullptr, rate, longest};
}

}  // namespace

extern const ConfirmRow s_confirm[kConfirmRows] = {
    {first("17TOP1", 183, 0.9f, 1.0f), {}, 0, 0},  {},
    {first("17TOP1", 189, 1.0f, 1.0f), {}, 0, 0},  {first("13VARN1", 1625, 1.0f, 1.2f), {}, 0, 0},
    {first("17TOP1", 183, 1.0f, 1.0f), {}, 0, 0},  {first("17TOP1", 859, 0.8f, 1.2f), {}, 0, 0},
    {first("17TOP1", 859, 1.0f, 1.2f), {}, 0, 0},
};

namespace {

constexpr uint32_t kBankMagic = 0x444E4257;  // "WBND"
constexpr uint32_t kBankVersion = 1;
constexpr uint64_t kHeader = 80, kEntry = 20, kMinBank = 81;
constexpr uint32_t kMaxWaves = 500;
constexpr uint64_t kSpare = 2000000;  // the room the rebuilt bank may grow into
constexpr uint32_t kTableMagic = 0xDEADBEEF;
constexpr uint64_t kTableHeader = 8, kTableEntry = 8;

// Hero 4's voice cues, in the order of the voice rows' nine entries.
constexpr uint32_t kHeroCues[kVoiceSlots] = {1, 3, 4, 6, 7, 8, 10, 11, 12};
// Fitting the voices: each attempt cuts them to 0.85 of the longest made.
constexpr int kAttempts = 12;
constexpr uint64_t kCutPercent = 85;
constexpr uint32_t kMinLimit = 2048;
constexpr uint32_t kBlockBytes = 36, kBlockSamples = 64;  // IMA ADPCM
// The shot sounds: two waves at 16000 Hz (codec 3) and their cue ids.
constexpr uint32_t kShotFormat = 16000 * 32 + 3;
constexpr uint32_t kShotCue = 32257, kShotSilenceCue = 32258;
constexpr uint32_t kSilenceSamples = 640;
constexpr uint64_t kMaxShotGrowth = 16384;
constexpr uint32_t kMaxWavesForShots = kMaxWaves - 2;
// The interface bank's appended voices stay this close to its data start.
constexpr uint64_t kSelectSpan = 0x2EFFFF;
constexpr uint32_t kRepeatMs = 15000;

constexpr int kKeyChars = 64;

struct FreeBlock {
    void operator()(void* p) const { std::free(p); }
};
using Block = std::unique_ptr<uint8_t, FreeBlock>;
using Samples = std::unique_ptr<int16_t, FreeBlock>;

// The last bank request: its key "basename|skin", when it came (the
// modification clock) and what it answered (empty: null).
struct Request {
    char last[kKeyChars];
    uint32_t at;
    char out[kPackPathChars];
};
Request s_request;                   // not per player
char s_shot_out[kPackPathChars];     // not per player

uint32_t u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
void put(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void put_wave(uint8_t* entry, uint32_t format, uint32_t offset, uint32_t length) {
    put(entry, format);
    put(entry + 4, offset);
    put(entry + 8, length);
    put(entry + 12, 0);
    put(entry + 16, 0);
}


// Player 1 plays hero 4 as an extra skin (the one these files serve).
bool extra_hero_4() { return rd8(fixes::kHeroByte) == 4 && s_guest >= 0 && s_guest < kSkins; }

// The game's own file of a console path, whole; null when it cannot be read.
Block read_game(const char* console_path, uint64_t* length) {
    char host[kPackPathChars];
    if (!host_path(console_path, host, sizeof host)) return nullptr;
    return Block(read_all(host, length));
}

bool usable_bank(const uint8_t* bank, uint64_t length) {
    if (length < kMinBank || u32(bank) != kBankMagic || u32(bank + 4) != kBankVersion) return false;
    const uint32_t waves = u32(bank + 12);
    return waves >= 1 && waves <= kMaxWaves && kHeader + kEntry * waves <= length;
}

// The wave count of the game's own bank from its first 16 bytes; 0 when it
// cannot be read or has no magic.
uint32_t bank_waves(const char* console_path) {
    char host[kPackPathChars];
    if (!host_path(console_path, host, sizeof host)) return 0;
    uint32_t error = 0;
    plat_file* f = plat_file_open(plat_utf8_to_utf16(host).c_str(), 0x80000000u, 1 | 2, PLAT_OPEN_EXISTING, 0, &error);
    if (!f) return 0;
    uint8_t head[16] = {};
    const int64_t got = plat_file_pread(f, head, sizeof head, 0, &error);
    plat_file_close(f);
    if (got != static_cast<int64_t>(sizeof head) || u32(head) != kBankMagic) return 0;
    return u32(head + 12);
}

// The position of the first table entry with this cue id (entries inside
// the count and the file), -1 for none.
int64_t slot_of(const uint8_t* table, uint64_t length, uint32_t cue) {
    if (length < kTableHeader) return -1;
    const uint64_t count = u32(table + 4);
    for (uint64_t i = 0; i < count && kTableHeader + kTableEntry * (i + 1) <= length; i++)
        if (u32(table + kTableHeader + kTableEntry * i) == cue) return static_cast<int64_t>(i);
    return -1;
}

struct Voice {
    Block data;
    uint32_t format = 0, length = 0;
};

// The rebuilt bank in its buffer: the game's bank copied in, `room` bytes
// in all, `end` the end of its data.
struct Output {
    uint8_t* bytes;
    uint64_t room;
    uint64_t end;
};

// Makes the nine voices that take the slots below the wave count, cut to
// fit `room` bytes: each attempt after the first cuts them to 0.85 of the
// longest of the one before (at least 2048 samples); after the last attempt
// without fitting there are none. The limit that was set (0: none).
uint32_t make_voices(int skin, const char* bank, const int64_t (&slot)[kVoiceSlots], uint32_t waves, uint64_t room,
                     Voice (&voices)[kVoiceSlots]) {
    uint32_t limit = 0;
    for (int attempt = 0; attempt < kAttempts; attempt++) {
        uint64_t sum = 0;
        uint32_t longest = 0;
        for (int c = 0; c < kVoiceSlots; c++) {
            voices[c] = Voice{};
            const VoiceEntry& entry = s_voice[skin].slot[c];
            if (slot[c] < 0 || slot[c] >= waves || !entry.cue) continue;
            uint32_t format = 0;
            uint64_t length = 0;
            Block made(voice_make(&entry, bank, 0.0f, limit, &format, &length));
            if (!made) {
                if (attempt == 0) mk_dbg("[HEROES] voice %u of %s: no wave\n", kHeroCues[c], s_skins[skin].key);
                continue;
            }
            voices[c] = Voice{std::move(made), format, static_cast<uint32_t>(length)};
            sum += length;
            longest = std::max(longest, voices[c].length);
        }
        if (sum <= room) return limit;
        // 0.85 x the samples, rounded down in whole numbers: a whole product
        // (0.85 x 7680 = 6528) is not taken one lower as a binary 0.85 would.
        const uint64_t samples = static_cast<uint64_t>(longest / kBlockBytes) * kBlockSamples;
        limit = std::max(kMinLimit, static_cast<uint32_t>(samples * kCutPercent / 100));
    }
    for (Voice& v : voices) v = Voice{};
    return 0;
}

// The hero bank: hero 4's cues of the bank's table get the skin's voices,
// the other waves keep theirs (shared copies stay shared), and the shot
// sounds of `family` (-1 none) are appended as two more waves when there is
// room. False when the table or a wave cannot be read or the voices do not
// fit the bank.
bool hero_bank(const uint8_t* bank, uint64_t length, const char* name, int skin, int family, Output& out) {
    const char* key = s_skins[skin].key;
    char table_path[kPackPathChars];
    std::snprintf(table_path, sizeof table_path, "\\Device\\CdRom0\\sound\\%s.tbl", name);
    uint64_t table_length = 0;
    const Block table = read_game(table_path, &table_length);
    if (!table) return false;

    const uint32_t waves = u32(bank + 12);
    const uint64_t data_start = kHeader + kEntry * waves, old_size = length - data_start;
    int64_t slot[kVoiceSlots];
    std::vector<uint8_t> marked(waves, 0);
    for (int c = 0; c < kVoiceSlots; c++) {
        slot[c] = slot_of(table.get(), table_length, kHeroCues[c]);
        if (slot[c] >= 0 && slot[c] < waves) marked[static_cast<size_t>(slot[c])] = 1;
    }
    const auto offset_of = [&](uint32_t i) { return u32(bank + kHeader + kEntry * i + 4); };
    const auto length_of = [&](uint32_t i) { return u32(bank + kHeader + kEntry * i + 8); };
    // The first earlier wave of `keep` with the same offset and length, or i.
    const auto shared = [&](uint32_t i, const std::vector<uint8_t>& gone) {
        for (uint32_t j = 0; j < i; j++)
            if (!gone[j] && offset_of(j) == offset_of(i) && length_of(j) == length_of(i)) return j;
        return i;
    };
    uint64_t kept = 0;
    for (uint32_t i = 0; i < waves; i++)
        if (!marked[i] && shared(i, marked) == i) kept += length_of(i);

    Block shot, silence;
    uint64_t shot_length = 0, silence_length = 0;
    if (family >= 0) {
        uint64_t count = 0;
        const Samples samples(synth_shot(family, &count));
        if (samples) shot.reset(adpcm_enc(samples.get(), count, &shot_length));
        const std::vector<int16_t> quiet(kSilenceSamples, 0);
        silence.reset(adpcm_enc(quiet.data(), kSilenceSamples, &silence_length));
    }
    const bool shots = shot && silence;
    const uint64_t shot_part = shots ? uint64_t{shot_length} + silence_length + 2 * kEntry : 0;

    const uint64_t room = old_size > kept ? old_size - kept : 0;
    Voice voices[kVoiceSlots];
    const uint32_t limit = make_voices(skin, name, slot, waves, room, voices);

    // The new data area: the waves the voices do not replace, then the voices.
    std::vector<uint8_t> replaced(waves, 0);
    for (int c = 0; c < kVoiceSlots; c++)
        if (voices[c].data) replaced[static_cast<size_t>(slot[c])] = 1;
    uint8_t* const data = out.bytes + data_start;
    const uint8_t* const old = bank + data_start;
    std::vector<uint32_t> moved(waves, 0);
    uint64_t size = 0;
    for (uint32_t i = 0; i < waves; i++) {
        if (replaced[i]) continue;
        uint8_t* const entry = out.bytes + kHeader + kEntry * i;
        const uint32_t same = shared(i, replaced);
        if (same != i) {
            moved[i] = moved[same];
            put(entry + 4, moved[i]);
            continue;
        }
        const uint64_t o = offset_of(i), l = length_of(i);
        if (o + l > old_size || data_start + size + l > out.room) return false;
        std::memcpy(data + size, old + o, static_cast<size_t>(l));
        moved[i] = static_cast<uint32_t>(size);
        put(entry + 4, moved[i]);
        size += l;
    }
    bool any_voice = false;
    for (int c = 0; c < kVoiceSlots; c++) {
        const Voice& v = voices[c];
        if (!v.data) continue;
        // Its wave was not copied: a voice that cannot follow ends the work.
        if (data_start + size + v.length > out.room) return false;
        std::memcpy(data + size, v.data.get(), v.length);
        put_wave(out.bytes + kHeader + kEntry * static_cast<uint64_t>(slot[c]), v.format, static_cast<uint32_t>(size),
                 v.length);
        size += v.length;
        any_voice = true;
    }

    const uint64_t bound = length + (shot_part <= kMaxShotGrowth ? shot_part : 0);
    uint64_t end = data_start + size;
    if (end > bound) {
        mk_dbg("[HEROES] voices: %s's do not fit %s's bank\n", key, name);
        return false;
    }
    if (limit && any_voice) mk_dbg("[HEROES] voices: %s's shortened to %u samples to fit %s's bank\n", key, limit, name);

    if (shots && waves <= kMaxWavesForShots && end + shot_part <= bound && end + shot_part <= out.room) {
        std::memmove(data + 2 * kEntry, data, static_cast<size_t>(size));
        put_wave(data, kShotFormat, static_cast<uint32_t>(size), static_cast<uint32_t>(shot_length));
        put_wave(data + kEntry, kShotFormat, static_cast<uint32_t>(size + shot_length),
                 static_cast<uint32_t>(silence_length));
        std::memcpy(data + 2 * kEntry + size, shot.get(), shot_length);
        std::memcpy(data + 2 * kEntry + size + shot_length, silence.get(), silence_length);
        put(out.bytes + 12, waves + 2);
        end += shot_part;
        mk_dbg("[HEROES] his shots' sounds: entries %u and %u of %s's bank\n", waves, waves + 1, name);
    } else if (family >= 0) {
        mk_dbg("[HEROES] his shots' sounds: no room in %s's bank\n", name);
    }
    out.end = end;
    return true;
}

// Appends a voice at the end of the interface bank while it stays within
// the buffer and near enough to the data start; its record, else a zero one.
void append_voice(Output& out, uint64_t data_start, Block voice, uint32_t format, uint32_t length,
                  SelectVoice& record) {
    record = SelectVoice{};
    if (!voice || out.end + length > out.room || out.end + length - data_start > kSelectSpan) return;
    std::memcpy(out.bytes + out.end, voice.get(), length);
    record = SelectVoice{format, static_cast<uint32_t>(out.end - data_start), length};
    out.end += length;
}

// The interface bank: the select voice of skins 0 to 6 and their confirm
// voices (none for skin 1) after its data; its own wave table is untouched.
void interface_bank(const uint8_t* bank, Output& out) {
    const uint64_t data_start = kHeader + kEntry * u32(bank + 12);
    std::memset(s_selv, 0, sizeof s_selv);
    std::memset(s_conf, 0, sizeof s_conf);
    for (int r = 0; r < kSelectVoices; r++) {
        uint32_t format = 0;
        uint64_t length = 0;
        Block voice(voice_make(&s_voice[r].select, nullptr, s_voice[r].select_silence, 0, &format, &length));
        append_voice(out, data_start, std::move(voice), format, static_cast<uint32_t>(length), s_selv[r]);
        if (r == 1) continue;
        format = length = 0;
        Block confirm(confirm_make(&s_confirm[r], &format, &length));
        append_voice(out, data_start, std::move(confirm), format, static_cast<uint32_t>(length), s_conf[r]);
    }
}

// Written under a temporary name and moved into place: a write cut short
// leaves no file that the next run would hand the game.
bool write_out(const char* path, const uint8_t* bytes, uint64_t size) {
    mkdirs(path);
    return plat_file_write_replace(path, bytes, static_cast<size_t>(size));
}

// The bank of `path` built into the output path; false when it cannot be.
bool build_bank(const char* path, const char* name, int skin, int family, const char* out_path) {
    uint64_t length = 0;
    const Block bank = read_game(path, &length);
    if (!bank || !usable_bank(bank.get(), length)) return false;
    const uint64_t room = length + kSpare;
    const Block buffer(static_cast<uint8_t*>(std::malloc(static_cast<size_t>(room))));
    if (!buffer) return false;
    std::memcpy(buffer.get(), bank.get(), static_cast<size_t>(length));
    Output out{buffer.get(), room, length};
    if (skin < 0) interface_bank(bank.get(), out);
    else if (!hero_bank(bank.get(), length, name, skin, family, out))
        return false;
    if (!write_out(out_path, out.bytes, out.end)) return false;
    if (skin < 0) s_selv_ok = 1;
    mk_dbg("[HEROES] voices: %s (%u bytes)\n", out_path, static_cast<uint32_t>(out.end));
    return true;
}

}  // namespace

const char* voice_bank(const char* path, const char* basename) {
    if (!path || !basename) return nullptr;
    if (ends_with(basename, ".tbl")) return shot_tbl(path, basename);
    const size_t n = std::strlen(basename);
    if (n < 8 || n > 28 || !nocase_begins(basename, "WB_") || !ends_with(basename, ".xwb")) return nullptr;
    char name[32];
    std::snprintf(name, sizeof name, "%.*s", static_cast<int>(n - 7), basename + 3);

    const bool interface = nocase_equal(basename, "WB_INTRFACE.xwb");
    int skin = -1, family = -1;
    const char* out_name = "select";
    if (!interface) {
        if (!extra_hero_4() || !s_skins[s_guest].key) return nullptr;
        skin = s_guest;
        family = mk_getenv("MK_NOSHOTSND") ? -1 : shot_kind(skin);
        // The Sylvar has no voices of his own: only his shots are served.
        if (skin == kSkins - 1 && family < 0) return nullptr;
        out_name = s_skins[skin].key;
    }

    paths();
    char out_path[kPackPathChars];
    const int w = std::snprintf(out_path, sizeof out_path, "%s/heroes/voices/%s.xwb", s_dir, out_name);
    if (w < 0 || w >= static_cast<int>(sizeof out_path)) return nullptr;
    char key[kKeyChars];
    std::snprintf(key, sizeof key, "%s|%d", basename, skin);
    const uint32_t now = static_cast<uint32_t>(mk_sim_tick());
    if (!std::strcmp(key, s_request.last) && now - s_request.at < kRepeatMs)
        return s_request.out[0] ? s_request.out : nullptr;
    // Noted before the build: a repeat while it fails is not built again.
    std::snprintf(s_request.last, sizeof s_request.last, "%s", key);
    s_request.at = now;
    s_request.out[0] = 0;
    if (interface) s_selv_ok = 0;

    if (!build_bank(path, name, skin, family, out_path)) return nullptr;
    std::snprintf(s_request.out, sizeof s_request.out, "%s", out_path);
    return s_request.out;
}

const char* shot_tbl(const char* path, const char* basename) {
    if (!path || !basename || !ends_with(basename, ".tbl")) return nullptr;
    if (!extra_hero_4() || mk_getenv("MK_NOSHOTSND") || nocase_equal(basename, "INTRFACE.tbl")) return nullptr;
    const char* key = s_skins[s_guest].key;
    if (!key || shot_kind(s_guest) < 0) return nullptr;

    const size_t n = std::strlen(basename);
    const int stem = static_cast<int>(n - 4);
    uint32_t waves = 0;
    if (n >= 5) {
        const char* slash = std::strrchr(path, '\\');
        const int folder = slash ? static_cast<int>(slash - path + 1) : 0;
        char bank[kPackPathChars];
        const int w = std::snprintf(bank, sizeof bank, "%.*sWB_%.*s.xwb", folder, path, stem, basename);
        if (w > 0 && w < static_cast<int>(sizeof bank)) waves = bank_waves(bank);
    }
    uint64_t length = 0;
    const Block table = read_game(path, &length);
    // A bank of no waves (or none at all) has no shots for the table to name.
    if (!table || waves == 0 || length < kTableHeader || u32(table.get()) != kTableMagic ||
        u32(table.get() + 4) != waves || kTableHeader + kTableEntry * waves > length) {
        mk_dbg("[HEROES] his shots' sounds: %s does not match the bank\n", basename);
        return nullptr;
    }
    // The rebuilt bank takes no shots past 500 waves: the new entries would
    // name waves it does not have.
    if (waves > kMaxWavesForShots) {
        mk_dbg("[HEROES] his shots' sounds: no room in %.*s's bank\n", stem, basename);
        return nullptr;
    }

    const uint64_t head = kTableHeader + kTableEntry * waves;
    std::vector<uint8_t> copy(static_cast<size_t>(length + 2 * kTableEntry));
    std::memcpy(copy.data(), table.get(), static_cast<size_t>(head));
    put(copy.data() + 4, waves + 2);
    put(copy.data() + head, kShotCue);
    put(copy.data() + head + 4, waves);
    put(copy.data() + head + 8, kShotSilenceCue);
    put(copy.data() + head + 12, waves + 1);
    std::memcpy(copy.data() + head + 2 * kTableEntry, table.get() + head, static_cast<size_t>(length - head));

    paths();
    const int w = std::snprintf(s_shot_out, sizeof s_shot_out, "%s/heroes/voices/%s_%s", s_dir, key, basename);
    if (w < 0 || w >= static_cast<int>(sizeof s_shot_out) || !write_out(s_shot_out, copy.data(), copy.size()))
        return nullptr;
    mk_dbg("[HEROES] his shots' sounds: %s\n", s_shot_out);
    return s_shot_out;
}

void voice_banks_reset_for_tests() {
    s_request = Request{};
    s_shot_out[0] = 0;
}
