// Versus modes and match switches: the small answers every versus rule and
// much of co-op asks, the pad rules, the movie skip, the pickup notes, the
// results overlay item and the new game turned into a match.
#include "mods/versus/vs_modes.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "kernel/file_services.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_hud/hud_pass.h"
#include "mods/coop_hud/results.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/heroes/hero_pick.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/menus/coop_settings.h"
#include "mods/menus/front_end.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kLevelWord = 0x001BB2A4;  // the game's current level number
constexpr uint32_t kHeroByte = fixes::kHeroByte;

constexpr uint32_t kFreshMs = 3000;     // a round this young is fresh
constexpr uint32_t kShotBlockMs = 999;  // A stays blocked this long after a shot
constexpr uint8_t kPressed = 64;        // an analog byte above this is a press
constexpr int kPickupNotes = 64;
constexpr size_t kBannerChars = 47;
constexpr size_t kPickChars = 31;
constexpr int kMovieLogs = 20;
constexpr int kCamChars = 40;

// The pad packet: analog bytes A, B, X, Y, black, white, left and right
// trigger from +6, then the left stick.
constexpr uint32_t kPadA = 6, kPadLeftTrigger = 12, kPadRightTrigger = 13, kPadStickX = 14, kPadStickY = 16;

// The results picture as the overlay places it (a screen 640 units wide).
constexpr uint32_t kResultsKey = 0x1E14;
// Centred across the 640 units: 90 to the left, 460 wide, 90 to the right.
constexpr float kResultsX = 90, kResultsY = 90, kResultsW = 460, kResultsH = 330;

int s_movie_logs = 0;  // not per player

// Only the variable's presence is tested, not its text, so a value of "0" does not read as off.
bool set(const char* name) { return mk_getenv(name) != nullptr; }

// Does not ask whether versus runs; its callers test mk_vs_on first.
bool ffa_on() { return set("MK_VS_FFA") || mk_vs_ffa_mode() != 0; }

uint32_t level_number() { return rd32(kLevelWord); }

}  // namespace

// --- modes and counts ---------------------------------------------------------

int mk_vs_on() {
    // coop_mode() gives 3 for clone and for the co-op menu with MK_COOP unset.
    if (coop_mode() != 3) return 0;
    return set("MK_VERSUS") || mk_vs_menu_on != 0 ? 1 : 0;
}

// Also 1 in a free-for-all, so code that needs teams in particular must ask mk_vs_ffa as well.
int mk_vs_tdm() {
    if (!mk_vs_on()) return 0;
    return set("MK_VS_TDM") || mk_vs_team_mode() != 0 || ffa_on() ? 1 : 0;
}

int mk_vs_ffa() { return mk_vs_on() && ffa_on() ? 1 : 0; }

// The environment's number wins over the forced mode, and that over the menu. Whatever is not 3
// counts as 4, so "2" or a text without digits gives 4.
int mk_vs_ffa_n() {
    if (const char* n = mk_getenv("MK_VS_FFAPLAYERS")) return std::atoi(n) == 3 ? 3 : 4;
    if (set("MK_VS_FFA")) return 4;
    return mk_vs_ffa_players() == 3 ? 3 : 4;
}

// Takes the player number from 1, not the index from 0. In teams, players 1 and 3 are side 0 and
// players 2 and 4 side 1; in a free-for-all player 3 is side 2.
int vs_side_of(int n) { return mk_vs_ffa() ? n - 1 : (n - 1) & 1; }

int vs4_player_of(uint32_t character) {
    // Tested before the search, so a null character cannot match a slot that answers 0.
    if (character < 0x10000) return -1;
    for (int p = 0; p < 4; p++)
        if (coop_hero_n(p) == character) return p;
    return -1;
}

int vs4_foe_near(int i, float r) {
    const uint32_t me = coop_hero_n(i);
    if (me < 0x10000) return -1;
    const bool ffa = mk_vs_ffa() != 0;
    // Works on the index from 0, unlike vs_side_of; both give the same sides, as p here is n - 1
    // there.
    auto side = [ffa](int p) { return ffa ? p : p & 1; };
    const float x = rdf(me + 0xF0), y = rdf(me + 0xF4);
    int best = -1;
    // Starting from r squared makes one comparison serve as both range limit and nearest test. A
    // foe at exactly r still counts, and no square root is needed.
    float best_d2 = r * r;
    for (int p = 0; p < 4; p++) {
        if (p == i || side(p) == side(i)) continue;
        const uint32_t c = coop_hero_n(p);
        // An absent character must be skipped before his position is read below.
        if (c < 0x10000 || coop_hero_down_n(p)) continue;
        const float dx = rdf(c + 0xF0) - x, dy = rdf(c + 0xF4) - y;
        const float d2 = dx * dx + dy * dy;
        if (d2 <= best_d2) {  // equal distances: the later index
            best = p;
            best_d2 = d2;
        }
    }
    return best;
}

// --- state queries ------------------------------------------------------------

int mk_vs_round_live() { return mk_vs_on() && (vs_have & 1) && vs_state == 0 ? 1 : 0; }

// Every state but 0 counts as fresh; in state 0 only an age below 3000 ms does, so 2999 gives 1
// and 3000 gives 0.
int mk_vs_round_fresh() {
    if (!mk_vs_on() || set("MK_VS_STALEDIE")) return 0;
    if (vs_state != 0) return 1;
    return coop_age(coop_now(), vs_round_t0) < kFreshMs ? 1 : 0;
}

// Cannot be 1 together with mk_vs_round_live, which needs state 0 and the low bit of vs_have. With
// that bit set, states 1 and 2 are neither live nor frozen.
int mk_vs_frozen() {
    if (!mk_vs_on()) return 0;
    return vs_state == 3 || !(vs_have & 1) ? 1 : 0;
}

int mk_vs_results_shown() { return mk_vs_on() && vs_state == 2 && !set("MK_VS_NORESULTS") ? 1 : 0; }

// The same rule by which vs_judge.cpp drops hits: in mode 1 they count only once somebody carries
// the shield.
int mk_vs_no_blows() { return mk_vs_on() && mk_vs_mode() == 1 && vs_carrier < 0 ? 1 : 0; }

// v is the player being hit, so the bonus applies when the other one (v ^ 1) carries the shield.
// vs_apply_damage holds its own 133, so a change of the bonus has to be made in both places.
int mk_vs_dmg_scale_pct(int v) {
    if (mk_vs_on() && mk_vs_mode() == 1 && vs_carrier == (v ^ 1)) return 133;
    return 100;
}

const char* mk_vs_banner() {
    if (!mk_vs_on() || vs_text[0] == 0) return nullptr;
    return coop_now() < vs_banner_until ? vs_text : nullptr;
}

// A null or empty text takes the banner down, because mk_vs_banner answers null for an empty one.
void vs_say(const char* text, uint32_t ms) {
    std::strncpy(vs_text, text ? text : "", kBannerChars);
    vs_text[kBannerChars] = 0;
    vs_banner_until = coop_now() + ms;
    mk_dbg("[VS] %s\n", vs_text);
}

int mk_vs_camera_after() {
    if (!vs_cam_ours || !(vs_have & 1)) return 0;
    vs_camera();
    return 1;
}

int mk_vs_enemies_on() {
    // These refusals come first, so MK_VS_ENEMYANY opens further levels but cannot override them.
    if (!mk_vs_on() || set("MK_VS_NOENEMIES") || mk_vs_troll_mode()) return 0;
    const uint32_t n = level_number();
    return (n >= 4 && n <= 7) || n == 10 || n == 11 || set("MK_VS_ENEMYANY") ? 1 : 0;
}

int mk_vs_no_ranged() { return level_number() <= 1 ? 1 : 0; }

int mk_vs_level_index() { return static_cast<int>(level_number()); }

// --- names ----------------------------------------------------------------------

const char* vs_skin_name(int p) {
    // Every p other than 1 gets player 1's answer: the guest hero when there is one, else the name
    // for the hero byte.
    if (p == 1) return mk_coop_p2_char_now && mk_coop_p2_char_now[0] ? mk_coop_p2_char_now : "caldrin";
    const int guest = mk_heroes_guest();
    if (guest >= 0) return mk_heroes_guest_name(guest);
    static const char* const kByHero[5] = {"caldrin", "caldrin", "ithvane", "borrik", "halvard"};
    const uint8_t hero = rd8(kHeroByte);
    return hero <= 4 ? kByHero[hero] : "caldrin";
}

int vs_name_has_cam(const char* name) {
    if (!name) return 0;
    // The limit applies to where a match starts, so one starting at the 40th character may reach
    // two further. The tests stop at the first mismatch, so nothing past the terminator is read.
    for (int i = 0; i < kCamChars && name[i]; i++)
        if (std::toupper(static_cast<unsigned char>(name[i])) == 'C' &&
            std::toupper(static_cast<unsigned char>(name[i + 1])) == 'A' &&
            std::toupper(static_cast<unsigned char>(name[i + 2])) == 'M')
            return 1;
    return 0;
}

// --- records for other subsystems -------------------------------------------------

int mk_vs_note_pickup(uint32_t obj, uint32_t rec) {
    // The notes belong to one level; the first note after coop_level_n changed empties the list.
    if (vs_pk_level != coop_level_n) {
        vs_pk_level = coop_level_n;
        vs_npk = 0;
    }
    // A full list drops the note. The answer is 64 both for the last note stored and for each one
    // refused.
    if (vs_npk >= kPickupNotes) return kPickupNotes;
    vs_pk[vs_npk] = obj;
    vs_pk_rec[vs_npk] = rec;
    return ++vs_npk;
}

// The item refers to the shared pixels, and its key carries the picture's version. When the answer
// is 0 the item is left untouched.
int mk_vs_res_overlay(xbox_overlay_item* item) {
    if (!item || !vs_res_on.load(std::memory_order_relaxed) || !set("MK_VS_RESOVL")) return 0;
    *item = {vs_res_px, kVsResPxW, kVsResPxH, vs_res_ver.load(std::memory_order_relaxed) | kResultsKey,
             kResultsX, kResultsY, kResultsW, kResultsH, 0};
    return 1;
}

// --- pads and movies ----------------------------------------------------------------

void vs_pad_rules(int p, uint32_t pad) {
    if (p < 0 || p > 1) return;
    const uint32_t now = coop_now();
    // Stamps a press of any analog byte but the left trigger. The OR with 1 keeps the stamp from
    // being 0, the value vs_pads_release uses for no press.
    for (uint32_t at = kPadA; at <= kPadRightTrigger; at++)
        if (at != kPadLeftTrigger && rd8(pad + at) > kPressed) vs_atk_t[p] = now | 1;
    // Trigger and stick are recorded before the blocks below change the packet, and with versus
    // off too, so readers see what the player really did.
    mk_vs_lt[p] = rd8(pad + kPadLeftTrigger);
    mk_vs_stick[p] = {static_cast<int16_t>(rd16(pad + kPadStickX)), static_cast<int16_t>(rd16(pad + kPadStickY))};
    if (!mk_vs_on() || set("MK_VS_FREERANGED")) return;
    if (level_number() <= 1) {
        wr8(pad + kPadLeftTrigger, 0);
    } else if (mk_vs_shot_t[p] != 0 && now - mk_vs_shot_t[p] <= kShotBlockMs) {
        // A shot at 5000 keeps A blocked up to and including 5999. The press was already stamped
        // above, so it still counts in vs_atk_t.
        wr8(pad + kPadA, 0);
    }
}

void vs_pads_release() {
    for (int p = 0; p < 4; p++) {
        vs_atk_t[p] = 0;
        mk_vs_lt[p] = 0;
        mk_vs_stick[p] = {};
    }
}

void mk_vs_install() {
    // Leaves a hook that is already set alone, whereas the new game of a match replaces it.
    if (!vavodo_hook_get(xbox_movie_skip_cb)) vavodo_hook_set(xbox_movie_skip_cb, &vs_skip_movies);
}

int vs_skip_movies() {
    // Goes by the menu's flag alone, so a match run through MK_VERSUS without it plays its movies.
    const int skip = mk_vs_menu_on != 0 && !set("MK_VS_MOVIES") ? 1 : 0;
    if (s_movie_logs < kMovieLogs) {
        s_movie_logs++;
        mk_dbg("[VS] a movie opened: %s\n", skip ? "skipped (Versus)" : "played");
    }
    return skip;
}

// --- the new game ---------------------------------------------------------------------

// The game's new game; a start the Versus menu left pending becomes a match
// on its arena with its picks.
void sub_000D1C10() {
    // The game's routine has to run first: the level and hero written below replace what it left
    // there.
    sub_000D1C10_gen();
    if (mk_vs_start_pending && !mk_vs_menu_on && !set("MK_VS_STRICTSTART")) {
        mk_vs_menu_on = 1;
        mk_dbg("[VS] new game with Versus' start pending but its menu flag off: on again\n");
    }
    // With MK_VS_STRICTSTART and the menu flag off, this leaves the start pending.
    if (!mk_vs_start_pending || !mk_vs_menu_on) return;
    // The calls below may change the guest registers; they are put back at the end so that the
    // caller sees what the game's routine left.
    const uint32_t eax = g_eax, ecx = g_ecx, edx = g_edx, esp = g_esp;
    // Cleared so that one menu start turns only one new game into a match.
    mk_vs_start_pending = 0;
    const uint32_t level = static_cast<uint32_t>(mk_vs_arena_level());
    wr32(kLevelWord, level);
    const char* p1 = mk_vs_hero_name(0);
    const int hero = mk_heroes_p1_pick(p1);
    // A pick outside 1 to 4 leaves the hero byte as the game set it.
    if (hero >= 1 && hero <= 4) wr8(kHeroByte, static_cast<uint8_t>(hero));
    const char* p2 = mk_vs_hero_name(1);
    std::strncpy(mk_coop_p2_selected, p2 ? p2 : "", kPickChars);
    mk_coop_p2_selected[kPickChars] = 0;
    mk_dbg("[VS] new game as a match: level %u, player 1 %s (hero %d), player 2 %s\n", level, p1 ? p1 : "",
           hero, p2 ? p2 : "");
    vavodo_hook_set(xbox_movie_skip_cb, &vs_skip_movies);
    g_eax = eax;
    g_ecx = ecx;
    g_edx = edx;
    g_esp = esp;
}

void vs_modes_reset_for_tests() { s_movie_logs = 0; }
