// Versus music per arena: the donor level and its track, and the override of
// the game's music stream choice that plays it.
#include "mods/versus/vs_music.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mods/coop_combat/guest_span.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_modes.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/guest_args.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

namespace {

// Indexed by the game's level number, so the order matters; the digits in a code are not that
// number (level 3 is "04HOLLI1").
constexpr const char* kLevelCodes[kVsLevelCodes] = {
    "00HALV1", "01CROW1", "02GATE2", "04HOLLI1", "13VARN1", "14THIC2", "16HARRO2",
    "16HARRO1", "16HARRO3", "17TOP1", "18HOLE1", "20YARD1", "21OBSI1", "21OBSI2",
};

// A row is used in two ways: own_row looks it up by arena, while pick may give an arena any row
// and then uses only its donor and track. Donor and track must therefore fit each other within a
// row.
struct MusicRow {
    const char* arena;
    const char* donor;
    const char* track;
};
constexpr int kRows = 14;
constexpr MusicRow kMusic[kRows] = {
    {"00HALV1", "20YARD1", "20Y1ALT1_L"},   {"01CROW1", "13VARN1", "13VAALT1_L"},
    {"02GATE2", "14THIC2", "14T2ALT1_L"},   {"04HOLLI1", "18HOLE1", "18H1ALT2_L"},
    {"13VARN1", "04HOLLI1", "04H1ALT1_L"},  {"14THIC2", "17TOP1", "17T1BASE_L"},
    {"16HARRO2", "02GATE2", "02G2GAL1_L"},  {"16HARRO1", "16HARRO3", "16H3ALT2_L"},
    {"16HARRO3", "16HARRO1", "16H1ALT1_L"}, {"17TOP1", "16HARRO3", "16H3ALT2_L"},
    {"18HOLE1", "00HALV1", "00H1BASE_L"},   {"20YARD1", "16HARRO2", "16H2ALT2_L"},
    {"21OBSI1", "01CROW1", "01CRALT1_L"},   {"21OBSI2", "16HARRO2", "16H2ALT5_L"},
};

struct OwnMusic {
    const char* arena;
    const char* track;
};
// These six are levels 11, 4, 5, 6, 7 and 10, the ones mk_vs_enemies_on allows without
// MK_VS_ENEMYANY. Keep the two lists in step.
constexpr OwnMusic kOwnMusic[] = {
    {"20YARD1", "20Y1ALT1_L"}, {"13VARN1", "13VAALT1_L"},  {"14THIC2", "14T2ALT1_L"},
    {"16HARRO2", "16H2ALT2_L"}, {"16HARRO1", "16H1ALT1_L"}, {"18HOLE1", "18H1ALT2_L"},
};

constexpr const char* kStreamKinds[] = {"ALT", "BASE", "PAL", "GAL", "GEX", "PEX",
                                        "EXP", "CAV", "HOLE", "TAG", "PST", "END"};

constexpr uint32_t kLcgMul = 1103515245u, kLcgAdd = 12345u;
constexpr int kPickTries = 16;
constexpr uint32_t kPickForgetMs = 10000;

constexpr int kStreamArgs = 10;
constexpr uint32_t kStreamBufferBytes = 64;
constexpr uint32_t kStreamNameChars = 64;  // read of a stream name before it is tested
constexpr uint32_t kLogNameChars = 24;
constexpr int kReplaceLines = 10;
constexpr int kMusicLogCalls = 60;
constexpr int kMusicLogReturns = 12;
constexpr uint32_t kMusicLogStackBytes = 1024;
constexpr uint32_t kGuestCodeFirst = 0x12000, kGuestCodeLast = 0x16FFFF;

// Row picked for the current match, -1 for none; it holds only for the arena in s_mpick_arena.
int s_mpick = -1;              // not per player
char s_mpick_arena[16];        // not per player
uint32_t s_seed;               // not per player
uint32_t s_donor_last;         // not per player
// mk_vs_music_track_for_stream returns a pointer to this, so each new track overwrites the
// previous answer.
char s_track_out[32];          // not per player
// Guest address, 0 until the first replacement; one buffer then serves all later ones.
uint32_t s_stream_buffer;      // not per player
int s_replace_lines;           // not per player
int s_music_log_calls;         // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }

// `prefix` (ignoring case) begins `text`.
bool begins(const char* text, const char* prefix) {
    // A text that ends before the prefix does is no match; an empty prefix matches everything.
    for (; *prefix; prefix++, text++)
        if (!*text || std::toupper(static_cast<unsigned char>(*text)) != std::toupper(static_cast<unsigned char>(*prefix)))
            return false;
    return true;
}

// The music table's row of the arena itself, -1 none.
int own_row(const char* code) {
    for (int r = 0; r < kRows; r++)
        if (begins(code, kMusic[r].arena)) return r;
    return -1;
}

// Keeps an arena from getting its own level as donor, and rules out two donors for every arena.
// That leaves 12 of the 14 rows before the arena's own level is taken out.
bool donor_refused(const char* code, const char* donor) {
    return begins(donor, code) || std::strcmp(donor, "14THIC2") == 0 || std::strcmp(donor, "01CROW1") == 0;
}

int pick(const char* code, int own) {
    // The tick is mixed in so that the pick depends on when it is made. From seed 0 at tick 0 the
    // seed becomes 12345; shifted right by 8 that is 48, and 48 modulo 14 gives row 6, donor
    // "02GATE2".
    s_seed = s_seed * kLcgMul + static_cast<uint32_t>(mk_sim_tick()) + kLcgAdd;
    int r = 0;
    // Bounded, so should all 16 draws be refused, the last one is used anyway; r is a valid row
    // either way.
    for (int t = 0; t < kPickTries; t++) {
        // The low bits of such a generator repeat after short periods, so they are shifted out
        // before the modulo.
        r = static_cast<int>((s_seed >> 8) % kRows);
        if (!donor_refused(code, kMusic[r].donor)) break;
        s_seed = s_seed * kLcgMul + kLcgAdd;
    }
    s_mpick = r;
    // Stores the table's spelling of the arena, which music_i compares as a prefix, so a longer
    // code for the same arena still finds the pick.
    std::snprintf(s_mpick_arena, sizeof s_mpick_arena, "%s", kMusic[own].arena);
    mk_dbg("[VS] music for %s this match: %s's \"%s\"\n", code, kMusic[r].donor, kMusic[r].track);
    return r;
}

bool is_music_stream(const char* name) {
    // Needs a leading digit as well as one of the kinds, in capitals: "0ALT" passes, "ALT1" does
    // not.
    if (name[0] < '0' || name[0] > '9') return false;
    for (const char* kind : kStreamKinds)
        if (std::strstr(name, kind)) return true;
    return false;
}

// The guest text at `p`: at most `most` characters, stopping at the first
// byte that is not mapped guest memory.
std::string guest_text(uint32_t p, uint32_t most) {
    std::string out;
    if (!coop_valid(p)) return out;
    for (uint32_t i = 0; i < most; i++) {
        const uint32_t a = p + i;
        if (a >= 0x88000000u || !fixes::readable(a)) break;
        const char c = static_cast<char>(rd8(a));
        if (!c) break;
        out += c;
    }
    return out;
}

void music_log() {
    if (!set("MK_VS_MUSICLOG") || s_music_log_calls >= kMusicLogCalls) return;
    s_music_log_calls++;
    std::string line;
    char piece[64];
    for (int k = 0; k < kStreamArgs; k++) {
        const uint32_t a = vavodo_arg(static_cast<uint32_t>(k));
        const std::string text = guest_text(a, kLogNameChars);
        // An argument is shown as text only when it reads as a string starting between '0' and
        // 'z'; others are shown as hexadecimal numbers.
        if (!text.empty() && text[0] >= '0' && text[0] <= 'z')
            std::snprintf(piece, sizeof piece, " %d:\"%s\"", k + 1, text.c_str());
        else
            std::snprintf(piece, sizeof piece, " %d:%X", k + 1, a);
        line += piece;
    }
    std::snprintf(piece, sizeof piece, " | ecx %08X ra", g_ecx);
    line += piece;
    int found = 0;
    for (uint32_t off = 0; off < kMusicLogStackBytes && found < kMusicLogReturns; off += 4) {
        const uint32_t at = g_esp + off;
        // First and last byte are both tested, as the word may run into an unmapped page.
        if (!fixes::readable(at) || !fixes::readable(at + 3)) break;
        const uint32_t word = rd32(at);
        // Keeps words that lie in the code range as likely return addresses; a stale word or plain
        // number in that range is listed too.
        if (word < kGuestCodeFirst || word > kGuestCodeLast) continue;
        std::snprintf(piece, sizeof piece, " %X", word);
        line += piece;
        found++;
    }
    mk_dbg("[VSMUSIC] stream:%s\n", line.c_str());
}

// The first stream argument that has a versus track, replaced by the track.
void replace_stream() {
    for (uint32_t k = 0; k < kStreamArgs; k++) {
        const uint32_t a = vavodo_arg(k);
        if (!coop_valid(a)) continue;
        const std::string name = guest_text(a, kStreamNameChars);
        if (name.empty() || name[0] < '0' || name[0] > '9') continue;
        const char* track = mk_vs_music_track_for_stream(name.c_str());
        if (!track) continue;
        // The game needs a guest address, so the host's track text is copied into guest memory. A
        // track has at most 31 characters, which fits the 64 bytes.
        if (!s_stream_buffer) s_stream_buffer = xbox_ContiguousAlloc(kStreamBufferBytes, 16);
        // Without a buffer the argument stays as it was and the game's own stream plays; the next
        // call tries the allocation again.
        if (!s_stream_buffer) return;
        uint32_t i = 0;
        for (; i < kStreamBufferBytes - 1 && track[i]; i++) wr8(s_stream_buffer + i, static_cast<uint8_t>(track[i]));
        wr8(s_stream_buffer + i, 0);
        vavodo_set_arg(k, s_stream_buffer);
        if (s_replace_lines < kReplaceLines) {
            s_replace_lines++;
            mk_dbg("[VS] music: stream \"%.24s\" -> \"%s\"\n", name.c_str(), track);
        }
        // At most one argument is replaced per call.
        return;
    }
}

}  // namespace

const char* vs_level_code(int level) {
    return level >= 0 && level < kVsLevelCodes ? kLevelCodes[level] : nullptr;
}

const char* vs_own_music(const char* code) {
    // With enemies off or in troll mode no arena keeps its own music; MK_VS_SWAPMUSIC forces the
    // donors as well.
    if (!code || set("MK_VS_NOENEMIES") || set("MK_VS_SWAPMUSIC") || mk_vs_troll_mode()) return nullptr;
    for (const OwnMusic& own : kOwnMusic)
        if (begins(code, own.arena)) return own.track;
    return nullptr;
}

// Donor and track are both looked up through here, so they come from the same row as long as the
// pick stands. An arena without a row gives -1 even when an environment switch is set.
int music_i(const char* code) {
    if (!code) return -1;
    const int own = own_row(code);
    if (own < 0) return -1;
    if (set("MK_VS_FIXEDMUSIC")) return own;
    if (const char* index = mk_getenv("MK_VS_MUSIDX")) {
        const long n = std::strtol(index, nullptr, 10);
        // "15" wraps to row 1, a negative number means no music row, and a text without digits
        // gives row 0.
        return n < 0 ? -1 : static_cast<int>(n % kRows);
    }
    if (s_mpick >= 0 && begins(code, s_mpick_arena)) return s_mpick;
    return pick(code, own);
}

const char* mk_vs_music_donor(const char* code) {
    if (!mk_vs_on() || set("MK_VS_NOMUSIC") || !code) return nullptr;
    const uint32_t now = static_cast<uint32_t>(mk_sim_tick());
    // More than 10000 since the last donor request counts as a new match and drops the pick. Only
    // this function drops it, so asking for tracks keeps the row the donor came from.
    if (now - s_donor_last > kPickForgetMs) s_mpick = -1;
    s_donor_last = now;
    if (vs_own_music(code)) {
        mk_dbg("[VS] music for %s: its own (its enemies' sounds are in its banks)\n", code);
        return nullptr;
    }
    const int r = music_i(code);
    return r >= 0 ? kMusic[r].donor : nullptr;
}

const char* mk_vs_music_track(const char* code) {
    // Wins over everything else, even with versus off or for an unknown arena.
    if (const char* track = mk_getenv("MK_VS_TRACK")) return track;
    if (const char* own = vs_own_music(code)) return own;
    const int r = music_i(code);
    return r >= 0 ? kMusic[r].track : nullptr;
}

const char* mk_vs_music_track_for_stream(const char* name) {
    if (!mk_vs_on() || set("MK_VS_NOMUSIC") || !name) return nullptr;
    // Unsigned, so the one comparison below also refuses a negative level.
    const uint32_t level = static_cast<uint32_t>(mk_vs_level_index());
    if (level >= kVsLevelCodes || !is_music_stream(name)) return nullptr;
    const char* arena = kLevelCodes[level];
    const char* track = nullptr;
    if (const char* own = vs_own_music(arena)) {
        // An arena with its own music has only the stream named exactly "0ALT" replaced; with a
        // donor, every music stream is.
        if (std::strcmp(name, "0ALT") != 0) return nullptr;
        track = own;
    } else {
        const int r = music_i(arena);
        if (r < 0) return nullptr;
        track = kMusic[r].track;
    }
    size_t n = std::strlen(track);
    // The tables carry a "_L" ending that the stream name must not have: "20Y1ALT1_L" becomes
    // "20Y1ALT1".
    if (n > 2 && std::strcmp(track + n - 2, "_L") == 0) n -= 2;
    if (n > sizeof s_track_out - 1) n = sizeof s_track_out - 1;
    std::memcpy(s_track_out, track, n);
    s_track_out[n] = 0;
    return s_track_out;
}

void sub_000EBF10() {
    // Logged before the replacement, so the lines show the arguments the game passed; this works
    // with versus off too.
    music_log();
    if (mk_vs_on()) replace_stream();
    sub_000EBF10_gen();
}

void vs_music_reset_for_tests() {
    s_mpick = -1;
    s_mpick_arena[0] = 0;
    s_seed = 0;
    s_donor_last = 0;
    s_track_out[0] = 0;
    // The buffer is only forgotten, not released, so the next replacement allocates a new one.
    s_stream_buffer = 0;
    s_replace_lines = 0;
    s_music_log_calls = 0;
}
