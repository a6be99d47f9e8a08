// Downs, voices, the Nightwarden's flight, the health cap, getting up, kills
// and deaths, and the scoreboard.
#include "mods/versus/vs_downs.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "input/keyboard.h"
#include "input/pad_state.h"
#include "mods/coop/coop_character.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/lang.h"
#include "mods/versus/vs_four.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_voices.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/notices.h"
#include "window/overlay_menu.h"
#include "window/present_request.h"

int32_t vs_was_down[4];  // not per player

namespace {

// The character's fields, up to the last attacker's word.
constexpr uint32_t kSideX = 0x60, kSideY = 0x64, kFacingX = 0x70, kFacingY = 0x74;
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4, kPosZ = 0xF8;
constexpr uint32_t kOwner = 0x11C, kHealth = 0x2FC, kMaxHealth = 0x300, kState = 0x408;
constexpr uint32_t kUpFloat = 0x420, kBlockA = 0x428, kBlockB = 0x42C, kLastAttacker = 0x4BC;
constexpr uint32_t kCharacterBytes = kLastAttacker + 4;
constexpr uint32_t kObjectBytes = kOwner + 4;  // an object whose owner word can be read
constexpr uint32_t kPort = 0x001CB8B4;         // player 1's controller port (low two bits)

constexpr int kPlayers = 4;
constexpr int32_t kHealthUncut = 49999;  // health above this is a script's, never cut
constexpr int kOwnerSteps = 3;
constexpr uint32_t kNotedMs = 15000;  // a noted attacker counts this long

// The Nightwarden's flight.
constexpr const char* kFleeSkin = "nightwarden";
constexpr uint32_t kFleeMs = 1699;
constexpr float kFleeSpeed = 7.5f, kFleeStep = 0.1f, kFleeNear = 0.05f;
constexpr uint32_t kFleeShotMs = 300;

// Getting up.
constexpr uint32_t kTryMs = 400, kTreatedTryMs = 1200, kCountKeepMs = 5000, kDeathStateMs = 2500;
constexpr uint32_t kUpCutMs = 60000;
constexpr uint32_t kStanding = 50, kRising = 47;
constexpr int kTakeDamage = 5, kRise = 28;
constexpr int kUpLines = 20;

// The scoreboard.
constexpr uint32_t kF7 = 0x76;
constexpr int kBoardChars = 1600, kRowsBelow = 1480;

// A downed Nightwarden's flight (one per player 1 and 2, in each slot).
struct VsFlight {
    int32_t flying, hidden;
    uint32_t character;
    uint32_t t0, last;
    float dx, dy;
    uint32_t shot_t;  // the next screenshot of MK_VS_FLEESHOT
    uint32_t level;   // the level instance of the flight
};
COOP_PP(VsFlight, s_flight[2], {});
uint32_t s_flee_shots;  // not per player: the screenshots' running number

// Getting up, per player.
struct VsRise {
    int32_t armed;       // a try was made: next_t holds
    uint32_t next_t;     // the next try is allowed from here
    int32_t tries;       // counted tries of this get-up
    uint32_t counted_t;  // the last counted try
    int32_t said_round;  // the round the death's-state line was logged for, -1 none
    uint32_t said_level;
};
VsRise s_rise[kPlayers] = {{0, 0, 0, 0, -1, 0}, {0, 0, 0, 0, -1, 0}, {0, 0, 0, 0, -1, 0},
                           {0, 0, 0, 0, -1, 0}};  // not per player
int s_up_lines;  // not per player

int32_t s_voice_down[2];  // not per player: player 1's and 2's down flag last frame

// The kills' and the board's memory: each player's down last frame, the
// level instance and round it belongs to, and whether the panel shows.
struct VsBoardMemory {
    int32_t down[kPlayers];
    int32_t made;
    uint32_t level;
    int32_t round;
    int32_t shown;
};
VsBoardMemory s_board;  // not per player

bool set(const char* name) { return mk_getenv(name) != nullptr; }

int switch_int(const char* name, int fallback) {
    const char* v = mk_getenv(name);
    return v ? std::atoi(v) : fallback;
}

// Player p's character when its fields can be read, else 0.
uint32_t hero(int p) {
    const uint32_t c = p == 0 ? coop_first_char : p == 1 ? coop_p2 : coop_hero_n(p);
    return fixes::there(c, kCharacterBytes) ? c : 0u;
}

// Player p down: the co-op down flags (players 3 and 4 in their own slots).
bool down_of(int p) { return p < 2 ? coop_down[p] != 0 : coop_hero_down_n(p) != 0; }

int32_t rd_i32(uint32_t a) { return static_cast<int32_t>(rd32(a)); }

// The players the match counts: 2 in a duel, 4 in team play, the
// free-for-all's own count.
int players_n() {
    if (mk_vs_ffa()) return mk_vs_ffa_n();
    return mk_vs_tdm() ? kPlayers : 2;
}

bool lying(uint32_t state) {
    return state == 53 || (state >= 44 && state <= 47) || state == 50 || state == 52 || state == 54;
}

// --- the flight -------------------------------------------------------------

void flight_end(VsFlight& f) {
    if (f.hidden) vs_show(f.character, 1);
    f = {};
}

void flee_one(int p, uint32_t now) {
    VsFlight& f = s_flight[p];
    const uint32_t c = hero(p), other = hero(1 - p);
    // A flight of another level instance names a character that is gone:
    // nothing of it is touched again.
    if (f.flying && f.level != coop_level_n) f = {};
    if (f.flying && (f.character != c || !down_of(p))) flight_end(f);
    if (!c || !other || !down_of(p) || std::strcmp(vs_skin_name(p), kFleeSkin) != 0) return;
    if (!f.flying) {
        float dx = rdf(c + kPosX) - rdf(other + kPosX), dy = rdf(c + kPosY) - rdf(other + kPosY);
        float l = std::sqrt(dx * dx + dy * dy);
        if (!(l >= kFleeNear)) {
            // On top of his opponent: away along his facing.
            dx = rdf(c + kFacingX);
            dy = rdf(c + kFacingY);
            l = std::sqrt(dx * dx + dy * dy);
        }
        if (!(l >= kFleeNear)) {
            dx = 1.0f, dy = 0.0f, l = 1.0f;
        }
        f = {1, 0, c, now, now, dx / l, dy / l, now, coop_level_n};
        mk_dbg("[VS] P%d, the Nightwarden, flees (%.2f %.2f)\n", p + 1, f.dx, f.dy);
    }
    if (now - f.t0 <= kFleeMs) {
        float dt = static_cast<float>(now - f.last) / 1000.0f;
        if (dt > kFleeStep) dt = kFleeStep;
        if (dt > 0.0f) {
            const float spot[3] = {rdf(c + kPosX) + f.dx * kFleeSpeed * dt, rdf(c + kPosY) + f.dy * kFleeSpeed * dt,
                                   rdf(c + kPosZ)};
            vs_place(c, spot);
            wrf(c + kFacingX, f.dx);
            wrf(c + kFacingY, f.dy);
            wrf(c + kSideX, f.dy);
            wrf(c + kSideY, -f.dx);
        }
    } else if (!f.hidden) {
        vs_show(c, 0);
        f.hidden = 1;
    }
    f.last = now;
    // Test switch: the flight in pictures, into the switch's folder.
    if (const char* folder = mk_getenv("MK_VS_FLEESHOT"); folder && static_cast<int32_t>(now - f.shot_t) >= 0) {
        char name[260];
        std::snprintf(name, sizeof name, "%s/flee_%04u.bmp", folder, s_flee_shots++);
        xbox_PresentDumpRequest(name);
        f.shot_t = now + kFleeShotMs;
    }
}

// --- getting up ---------------------------------------------------------------

// One try to stand player p up from lying.
void rise_try(int p, uint32_t c, uint32_t now) {
    VsRise& r = s_rise[p];
    const bool old47 = set("MK_VS_OLD47");
    const uint32_t before = rd32(c + kState);
    uint32_t state = before;
    if (state == 52 || state == 54) {
        state = kStanding;
        wr32(c + kState, state);
    }
    const bool as_standing = state == kStanding || (!old47 && (state == 53 || (state >= 44 && state <= 47)));
    r.armed = 1;
    r.next_t = now + kTryMs;
    wrf(c + kBlockA, 0.0f);
    wrf(c + kBlockB, 0.0f);
    if (as_standing) {
        if (now - r.counted_t > kCountKeepMs) r.tries = 0;
        if (!old47 && (r.tries & 1)) {
            coop_hero_state(c, kTakeDamage);
        } else {
            wr32(c + kState, kRising);
            wrf(c + kUpFloat, 0.0f);
            coop_hero_state(c, kRise);
        }
        r.tries++;
        r.counted_t = now;
        r.next_t = now + kTreatedTryMs;
    } else {
        wrf(c + kUpFloat, 20.0f);
    }
    if (s_up_lines < kUpLines) {
        s_up_lines++;
        mk_dbg("[VS] P%d gets up (%u -> %u, try %d)\n", p + 1, before, rd32(c + kState), r.tries);
    }
}

void get_up_one(int p, uint32_t now) {
    const uint32_t c = hero(p);
    if (!c) return;
    if (down_of(p)) {
        vs_was_down[p] = 1;
        return;
    }
    VsRise& r = s_rise[p];
    const uint32_t state = rd32(c + kState);
    if (state >= 44 && state <= 54 && vs_state == 0 && now - vs_round_t0 > kDeathStateMs &&
        (r.said_round != vs_round || r.said_level != coop_level_n)) {
        r.said_round = vs_round;
        r.said_level = coop_level_n;
        mk_dbg("[VS] P%d in a death's state %u 2.5 s into round %d (not down; was down %d, slot %d)\n", p + 1, state,
               vs_round, vs_was_down[p], coop_slot_cur);
    }
    if (!vs_was_down[p]) return;
    if (vs_state == 1 || vs_state == 2) {
        vs_was_down[p] = 0;
        return;
    }
    const bool fought = vs_state == 0;
    if (!lying(state)) {
        // Standing: done once the round is fought; the countdown keeps watching.
        if (fought) vs_was_down[p] = 0;
        return;
    }
    if (fought && now - vs_round_t0 > static_cast<uint32_t>(switch_int("MK_VS_UPCUT", kUpCutMs))) {
        vs_was_down[p] = 0;
        return;
    }
    if (r.armed && static_cast<int32_t>(now - r.next_t) < 0) return;
    rise_try(p, c, now);
}

// --- kills --------------------------------------------------------------------

// The player whose character `object` is: 0 player 1, slot + 1 an extra
// player, -1 none.
int player_of_character(uint32_t object) {
    if (object == coop_first_char) return 0;
    if (object == coop_p2) return coop_slot_cur + 1;
    for (int s = 0; s < 3; s++) {
        if (s == coop_slot_cur || !coop_slot_mem[s]) continue;
        uint32_t theirs = 0;
        coop_slot_peek(s, &coop_p2, &theirs, sizeof theirs);
        if (theirs >= 0x10000u && theirs == object) return s + 1;
    }
    return -1;
}

// --- the board ------------------------------------------------------------------

const char* tr(const char* english) {
    const char* t = mk_trL(english);
    return t ? t : english;
}

// `text` with "{d}" (d from 1 to `count`) replaced by the decimal of value d;
// any other brace pair is copied as it stands.
std::string filled(const char* text, const int* values, int count) {
    std::string out;
    for (const char* s = text; *s; s++) {
        if (s[0] == '{' && s[1] >= '1' && s[1] <= '6' && s[2] == '}' && s[1] - '0' <= count) {
            out += std::to_string(values[s[1] - '1']);
            s += 2;
            continue;
        }
        out += *s;
    }
    return out;
}

std::string translated(const char* english, const int* values = nullptr, int count = 0) {
    return filled(tr(english), values, count);
}

// A hero key as the board shows it: the game's own names for the enemies
// that can be played, each word with a capital.
std::string shown_name(const char* key) {
    static const char* const kNames[][2] = {{"troll", "cave troll"},   {"grak", "berserker"},
                                            {"grakcap", "grak captain"}, {"orc", "shield orc"},
                                            {"elvenwarrior", "elven warrior"}};
    std::string name = key;
    for (const auto& row : kNames)
        if (name == row[0]) name = row[1];
    bool start = true;
    for (char& ch : name) {
        if (start && ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        start = ch == ' ';
    }
    return translated(name.c_str());
}

std::string hero_label(int p) {
    const char* key = vs_skin_of4(p);
    if ((!key || !key[0]) && p < 2) key = mk_vs_hero_name(p);
    if (!key || !key[0]) return "-";
    return shown_name(key);
}

bool board_wanted(uint32_t now) {
    if (const char* test = mk_getenv("MK_VS_BOARDTEST"))
        return vs_state == 0 && now - vs_round_t0 > static_cast<uint32_t>(std::atoi(test));
    if (!xbox_InputKeyDown(kF7) || xbox_GfxMenuIsOpen()) return false;
    const int32_t port = static_cast<int32_t>(xbox_InputKeyboardPort());
    // Two players on one keyboard: only player 1's half may ask.
    if (xbox_input_two_players && port >= 0 && port <= 3 && static_cast<uint32_t>(port) != (rd32(kPort) & 3u))
        return false;
    return true;
}

}  // namespace

void vs_down_mark() {
    const uint32_t now = coop_now();
    for (int p = 0; p < 2; p++) {
        const uint32_t c = hero(p);
        if (!c || coop_down[p] || rd_i32(c + kHealth) >= 1) continue;
        coop_down[p] = 1;
        coop_down_t[p] = static_cast<int>(now);
        wr32(c + kHealth, 1);
    }
}

const char* vs_voice_name(int p) {
    const char* name = vs_skin_name(p == 1 ? 1 : 0);
    return name && name[0] ? name : "caldrin";
}

void vs_down_voices() {
    for (int p = 0; p < 2; p++) {
        const int32_t down = coop_down[p] != 0;
        if (down && !s_voice_down[p] && hero(p)) mk_vs_voice(vs_voice_name(p), 7, 1.0f);
        s_voice_down[p] = down;
    }
}

void vs_flee() {
    if (set("MK_VS_NOFLEE")) return;
    const uint32_t now = coop_now();
    for (int p = 0; p < 2; p++) flee_one(p, now);
}

int vs_health_max() {
    if (const char* hp = mk_getenv("MK_VS_HP")) return std::atoi(hp);
    if (mk_vs_troll_mode()) return switch_int("MK_VS_TROLLHP", 4000);
    return 2000;
}

void vs_health_cap() {
    const int32_t cap = vs_health_max();
    const bool real_death = set("MK_VS_REALDEATH");
    for (int p = 0; p < 2; p++) {
        const uint32_t c = hero(p);
        if (!c) continue;
        // A cap below 1 is no health at all: the game's own is left alone.
        if (cap >= 1) {
            if (rd_i32(c + kMaxHealth) != cap) wr32(c + kMaxHealth, static_cast<uint32_t>(cap));
            const int32_t health = rd_i32(c + kHealth);
            if (health > cap && health <= kHealthUncut) wr32(c + kHealth, static_cast<uint32_t>(cap));
        }
        if (!real_death && coop_down[p]) wr32(c + kHealth, 0);
    }
}

void vs_get_up() {
    const uint32_t now = coop_now();
    const int players = mk_vs_tdm() ? kPlayers : 2;
    for (int p = 0; p < players; p++) get_up_one(p, now);
}

int vs_killer_of(int p) {
    if (p < 0 || p >= kPlayers) return -1;
    if (!mk_vs_tdm()) return p == 0 ? 1 : p == 1 ? 0 : -1;
    const int noted = vs4_hit_by[p] - 1;
    if (noted >= 0 && noted < kPlayers && noted != p && vs4_hit_t[p] &&
        coop_age(coop_now(), vs4_hit_t[p]) < kNotedMs)
        return noted;
    const uint32_t c = hero(p);
    if (!c) return -1;
    // The last attacker, or the prop or shot he owns, up to three owners
    // up; an owner word of a freed or ownerless object can hold anything,
    // so each step is followed only onto a readable object.
    uint32_t object = rd32(c + kLastAttacker);
    for (int step = 0; step <= kOwnerSteps; step++) {
        if (!fixes::there(object, kObjectBytes)) return -1;
        const int k = player_of_character(object);
        if (k >= 0) return k == p ? -1 : k;
        object = rd32(object + kOwner);
    }
    return -1;
}

void vs_kills_frame() {
    const int n = players_n();
    if (!s_board.made || s_board.level != coop_level_n || vs_round < s_board.round) {
        std::memset(mk_vs_kills, 0, sizeof mk_vs_kills);
        std::memset(mk_vs_deaths, 0, sizeof mk_vs_deaths);
        std::memset(s_board.down, 0, sizeof s_board.down);
        s_board.made = 1;
        s_board.level = coop_level_n;
    }
    s_board.round = vs_round;
    const bool duel = !mk_vs_tdm();
    const uint32_t now = coop_now();
    for (int p = 0; p < n && p < kPlayers; p++) {
        const uint32_t c = hero(p);
        if (!c) continue;
        const int32_t down = down_of(p) || (duel && p < 2 && vs_fell[p]);
        if (down && !s_board.down[p] && vs_state != 3) {
            mk_vs_deaths[p]++;
            const int k = vs_killer_of(p);
            if (set("MK_VS_KILLLOG"))
                mk_dbg("[VS] P%d's death: noted attacker P%d %u ms ago, the game's last attacker %08X\n", p + 1,
                       vs4_hit_by[p], now - vs4_hit_t[p], rd32(c + kLastAttacker));
            if (k >= 0) {
                mk_vs_kills[k]++;
                mk_dbg("[VS] P%d down: deaths %d, %s\n", p + 1, mk_vs_deaths[p], "a kill for");
                mk_dbg("[VS]   P%d: kills %d\n", k + 1, mk_vs_kills[k]);
            } else {
                mk_dbg("[VS] P%d down: deaths %d, %s\n", p + 1, mk_vs_deaths[p], "no one's kill");
            }
        }
        s_board.down[p] = down;
    }
}

void vs_board_text(char* out, int size) {
    if (!out || size < 1) return;
    const bool ffa = mk_vs_ffa() != 0, team = mk_vs_tdm() != 0 && !ffa;
    const int n = players_n(), goal = vs_goal();
    std::string text = "#";
    text += translated(mk_vs_troll_mode() ? "TROLL BATTLE"
                       : ffa              ? "FREE-FOR-ALL"
                       : team             ? "TEAM DEATHMATCH"
                                          : "DEATHMATCH");
    text += "  -  ";
    const int round[2] = {vs_round, goal};
    text += translated("ROUND {1}  (FIRST TO {2})", round, 2);
    text += "\n";
    if (ffa) {
        int best = 0;
        for (int p = 0; p < n && p < kPlayers; p++)
            if (mk_vs_ffa_score[p] > best) best = mk_vs_ffa_score[p];
        const int need = goal - best;
        text += translated(need == 1 ? "The leader needs {1} more round to win" : "The leader needs {1} more rounds to win",
                           &need, 1);
    } else {
        const int scores[4] = {vs_score[0], vs_score[1], goal - vs_score[0], goal - vs_score[1]};
        text += translated(team ? "TEAM 1 {1} - {2} TEAM 2   ({3} / {4} more to win)"
                                : "PLAYER 1 {1} - {2} PLAYER 2   ({3} / {4} more to win)",
                           scores, 4);
    }
    text += "\n#" + translated("PLAYER") + "|" + translated("HERO") + "|" + translated(team ? "TEAM" : "ROUNDS") +
            "|" + translated("KILLS") + "|" + translated("DEATHS") + "\n";
    for (int p = 0; p < n && p < kPlayers && text.size() < static_cast<size_t>(kRowsBelow); p++) {
        if (!hero(p)) continue;
        const int third = ffa ? mk_vs_ffa_score[p] : team ? (p & 1) + 1 : vs_score[p & 1];
        const bool down = down_of(p);
        char number[16];
        std::snprintf(number, sizeof number, "P%d", p + 1);
        text += number;
        if (down) text += " (" + translated("down") + ")";
        text += "|" + hero_label(p) + "|" + std::to_string(third) + "|" + std::to_string(mk_vs_kills[p]) + "|" +
                std::to_string(mk_vs_deaths[p]) + "\n";
    }
    if (text.size() > static_cast<size_t>(kBoardChars)) text.resize(kBoardChars);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    std::snprintf(out, static_cast<size_t>(size), "%s", text.c_str());
}

void vs_board_frame() {
    if (board_wanted(coop_now())) {
        char text[kBoardChars + 1];
        vs_board_text(text, sizeof text);
        xbox_PanelSet(text);
        s_board.shown = 1;
    } else if (s_board.shown) {
        xbox_PanelSet("");
        s_board.shown = 0;
    }
}

void vs_downs_reset_for_tests() {
    std::memset(vs_was_down, 0, sizeof vs_was_down);
    for (VsRise& r : s_rise) r = {0, 0, 0, 0, -1, 0};
    s_up_lines = 0;
    s_voice_down[0] = s_voice_down[1] = 0;
    s_board = {};
    s_flight[0] = s_flight[1] = {};
    s_flee_shots = 0;
}
