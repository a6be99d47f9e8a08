#include "runtime/placeholders.h"

#include <atomic>
#include <cmath>
#include <cctype>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/address_space.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "runtime/hook_word.h"

// --- start-up and diagnostics neighbours ------------------------------------

void* g_apu_state;
uint32_t g_nv2a_flips;
xbox_path_redirect_fn* redirect_all_first;
int (*redirect_all_off)();
int g_e3hud_init_calls;
void mk_e3hud_init() {
    g_e3hud_init_calls++;
}

// --- register-trap neighbours -------------------------------------------------

bool (*g_apu_mmio_fake)(plat_fault*, uint64_t, uint32_t, int);
int (*g_ohci_owns_fake)(uint32_t);
int (*g_ohci_mmio_fake)(plat_fault*, uint32_t);

// --- game window neighbours (frame copy and screenshots) ----------------------

uint8_t g_xbox_gamma[768];
int g_xbox_gamma_set;

// --- graphics front end neighbours: recording stand-ins ---------------------
gpu_neighbour_record g_gpu_neighbours;
[[maybe_unused]] static void gpu_neighbour(int kind, uint32_t a = 0, uint32_t b = 0) {
    g_gpu_neighbours.calls[kind]++;
    g_gpu_neighbours.last_a[kind] = a;
    g_gpu_neighbours.last_b[kind] = b;
    if (g_gpu_neighbours.probe) g_gpu_neighbours.probe(kind);
}
// --- end of graphics front end neighbours -------------------------------------

// --- game window neighbours (messages) ----------------------------------------


// --- menu and language neighbours ---------------------------------------------

menu_neighbour_record g_menu_neighbours;
static int menu_neighbour(int kind, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    g_menu_neighbours.calls[kind]++;
    const uint32_t values[4] = {a, b, c, d};
    for (int i = 0; i < 4; i++) g_menu_neighbours.last[kind][i] = values[i];
    if (g_menu_neighbours.probe) g_menu_neighbours.probe(kind);
    return g_menu_neighbours.answer[kind];
}
void mk_mm_draw(uint32_t screen) { menu_neighbour(MENU_CALL_MM_DRAW, screen); }
int mk_mm_down(uint32_t screen) { return menu_neighbour(MENU_CALL_MM_DOWN, screen); }
void mk_mm_colors_pre(uint32_t screen) { menu_neighbour(MENU_CALL_MM_COLORS_PRE, screen); }
void mk_mm_colors_post(uint32_t screen) { menu_neighbour(MENU_CALL_MM_COLORS_POST, screen); }
void mk_menus_tick() { menu_neighbour(MENU_CALL_MENUS_TICK); }
int mk_game_paused_now() { return menu_neighbour(MENU_CALL_GAME_PAUSED_NOW); }

// --- the online lobby's neighbours -----------------------------------------------

net_lobby_neighbour_record g_net_lobby_neighbours;
static int lobby_neighbour(int kind, int a = 0, int b = 0) {
    net_lobby_neighbour_record& r = g_net_lobby_neighbours;
    r.calls[kind]++;
    r.last[kind][0] = a;
    r.last[kind][1] = b;
    return r.answer[kind];
}
static void lobby_typed(char* kept, int character) {
    const size_t n = std::strlen(kept);
    if (n + 1 < sizeof g_net_lobby_neighbours.typed) kept[n] = character == 8 ? '<' : static_cast<char>(character);
}
static void lobby_text(const char* text, char* buffer, int size) {
    if (buffer && size > 0) std::snprintf(buffer, static_cast<size_t>(size), "%s", text ? text : "");
}
int mk_net_lobby_state() { return lobby_neighbour(LOBBY_CALL_STATE); }
int mk_net_lobby_ready() { return lobby_neighbour(LOBBY_CALL_READY); }
int mk_net_joiner_waiting() { return lobby_neighbour(LOBBY_CALL_JOINER_WAITING); }
int mk_net_coop_flow() { return lobby_neighbour(LOBBY_CALL_COOP_FLOW); }
void mk_net_lobby_host() { lobby_neighbour(LOBBY_CALL_HOST); }
void mk_net_lobby_join() { lobby_neighbour(LOBBY_CALL_JOIN); }
void mk_net_lobby_leave() { lobby_neighbour(LOBBY_CALL_LEAVE); }
void mk_net_lobby_toggle_ready() { lobby_neighbour(LOBBY_CALL_TOGGLE_READY); }
int mk_net_lobby_start() { return lobby_neighbour(LOBBY_CALL_START); }
const char* mk_net_lobby_label(int row) {
    lobby_neighbour(LOBBY_CALL_LABEL, row);
    const char* label = row >= 0 && row < 7 ? g_net_lobby_neighbours.label[row] : nullptr;
    return label ? label : "";
}
void mk_net_lobby_value(int row, char* buffer, int size) {
    lobby_neighbour(LOBBY_CALL_VALUE, row, size);
    lobby_text(row >= 0 && row < 7 ? g_net_lobby_neighbours.value[row] : nullptr, buffer, size);
}
int mk_net_lobby_change(int row, int step) { return lobby_neighbour(LOBBY_CALL_CHANGE, row, step); }
void mk_net_lobby_status(char* buffer, int size) {
    lobby_neighbour(LOBBY_CALL_STATUS, size);
    lobby_text(g_net_lobby_neighbours.status, buffer, size);
}
void mk_net_lobby_type(int character) {
    lobby_neighbour(LOBBY_CALL_TYPE, character);
    lobby_typed(g_net_lobby_neighbours.typed, character);
}
void mk_net_lobby_type_port(int character) {
    lobby_neighbour(LOBBY_CALL_TYPE_PORT, character);
    lobby_typed(g_net_lobby_neighbours.typed_port, character);
}
void mk_net_heroes_check() { lobby_neighbour(LOBBY_CALL_HEROES_CHECK); }

// --- extra heroes, HUD overlay, co-op frame, versus and language neighbours ----

hero_neighbour_record g_hero_neighbours;
static int hero_neighbour(int kind, uint32_t a = 0, uint32_t b = 0) {
    g_hero_neighbours.calls[kind]++;
    g_hero_neighbours.last_a[kind] = a;
    g_hero_neighbours.last_b[kind] = b;
    if (g_hero_neighbours.probe) g_hero_neighbours.probe(kind);
    return g_hero_neighbours.answer[kind];
}
void mk_netdiff_frame() { hero_neighbour(HERO_CALL_NETDIFF_FRAME); }
xbox_overlay_fn mk_ovl_extra;
namespace {
// The callback the forwarder found in xbox_overlay_cb (read on the render thread).
std::atomic<xbox_overlay_fn> s_overlay_before;
int overlay_forwarder(xbox_overlay_item* items, int capacity) {
    int n = 0;
    if (const xbox_overlay_fn before = s_overlay_before.load(std::memory_order_acquire)) {
        n = before(items, capacity);
        n = n < 0 ? 0 : n > capacity ? capacity : n;
    }
    const xbox_overlay_fn extra = vavodo_hook_get(mk_ovl_extra);
    if (extra && n < capacity) {
        const int m = extra(items + n, capacity - n);
        if (m > 0) n += m < capacity - n ? m : capacity - n;
    }
    return n;
}
}  // namespace
void coop_overlay_forwarder_install() {
    xbox_overlay_fn found = xbox_overlay_cb.load(std::memory_order_acquire);
    do {
        if (found == overlay_forwarder) return;
        s_overlay_before.store(found, std::memory_order_release);
    } while (!xbox_overlay_cb.compare_exchange_weak(found, overlay_forwarder, std::memory_order_acq_rel));
}
void coop_overlay_forwarder_reset_for_tests() {
    xbox_overlay_fn forwarder = overlay_forwarder;
    xbox_overlay_cb.compare_exchange_strong(forwarder, nullptr);
    s_overlay_before.store(nullptr);
    vavodo_hook_set(mk_ovl_extra, static_cast<xbox_overlay_fn>(nullptr));
}
int mk_e3hud_predraw() { return hero_neighbour(HERO_CALL_E3HUD_PREDRAW); }
void mk_e3hud_postdraw() { hero_neighbour(HERO_CALL_E3HUD_POSTDRAW); }
void mk_e3hud_prehud() { hero_neighbour(HERO_CALL_E3HUD_PREHUD); }
uint32_t s_comp_size;
uint32_t s_ncyc;
const hero_anim_cycle* s_cyc;

// --- the screen tick's neighbours ---------------------------------------------

static int hero_neighbour_named(int kind, const char* name) {
    g_hero_neighbours.last_name[kind] = name;
    const int answer = hero_neighbour(kind);
    return g_hero_neighbours.by_name ? g_hero_neighbours.by_name(kind, name) : answer;
}
void mk_net_post_wait() { hero_neighbour(HERO_CALL_NET_POST_WAIT); }
void mk_net_p2_upg_send(int hero, uint32_t record, uint32_t) {
    hero_neighbour(HERO_CALL_NET_P2_UPG_SEND, static_cast<uint32_t>(hero), record);
}

// --- the virtual pads' neighbours -----------------------------------------------

coop_pad_neighbour_record g_coop_pad_neighbours;
namespace {
void pad_neighbour(int& calls, const char* name) {
    calls++;
    if (g_coop_pad_neighbours.probe) g_coop_pad_neighbours.probe(name);
}
}  // namespace
void mk_mm_guard() { pad_neighbour(g_coop_pad_neighbours.mm_guard, "mk_mm_guard"); }

// --- the placement step's neighbours ---------------------------------------------

uint32_t mk_net_bring_mask;
void mk_net_bring() {
    mk_net_bring_mask = 7;
    mk_dbg("[NET] the host brings the other players to him\n");
}

// --- the extra heroes' neighbours: achievements, languages, hero models ------

heroes_neighbour_record g_heroes_neighbours;
void mk_ach_file(const char* path) {
    g_heroes_neighbours.ach_calls++;
    std::snprintf(g_heroes_neighbours.last_ach, sizeof g_heroes_neighbours.last_ach, "%s", path ? path : "");
}

hero_models_neighbour_record g_hero_models_neighbours;
uint32_t compose_anims(const uint8_t* hero_set, uint32_t hero_length, const uint8_t* source, uint32_t source_length,
                       int skin, uint8_t* out, uint64_t room) {
    hero_models_neighbour_record& r = g_hero_models_neighbours;
    r.compose_calls++;
    r.last_compose_skin = skin;
    r.last_compose_hero_length = hero_length;
    return r.compose ? r.compose(hero_set, hero_length, source, source_length, skin, out, room) : 0;
}

hero_sounds_neighbour_record g_hero_sounds_neighbours;
uint8_t* voice_make(const VoiceEntry* voice, const char* bank, float silence, uint32_t limit, uint32_t* format,
                    uint32_t* length) {
    hero_sounds_neighbour_record& r = g_hero_sounds_neighbours;
    r.voice_calls++;
    r.last_limit = limit;
    return r.voice ? r.voice(voice, bank, silence, limit, format, length) : nullptr;
}
uint8_t* confirm_make(const ConfirmRow* row, uint32_t* format, uint32_t* length) {
    g_hero_sounds_neighbours.confirm_calls++;
    return g_hero_sounds_neighbours.confirm ? g_hero_sounds_neighbours.confirm(row, format, length) : nullptr;
}
int16_t* synth_shot(int family, uint32_t* samples) {
    g_hero_sounds_neighbours.synth_calls++;
    return g_hero_sounds_neighbours.synth ? g_hero_sounds_neighbours.synth(family, samples) : nullptr;
}
uint8_t* adpcm_enc(const int16_t* samples, uint32_t count, uint32_t* length) {
    g_hero_sounds_neighbours.adpcm_calls++;
    return g_hero_sounds_neighbours.adpcm ? g_hero_sounds_neighbours.adpcm(samples, count, length) : nullptr;
}

ach_neighbour_record g_ach_neighbours;

namespace {
void ach_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ach_note(const char* format, ...) {
    ach_neighbour_record& r = g_ach_neighbours;
    if (r.n < 64) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(r.calls[r.n], sizeof r.calls[r.n], format, args);
        va_end(args);
    }
    r.n++;
}
const char* text_or_null(const char* text) { return text ? text : "null"; }
}  // namespace

void mk_ach_vs_event(int kind, int player, int a, int b, const char* text) {
    ach_note("mk_ach_vs_event(%d, %d, %d, %d, %s)", kind, player, a, b, text_or_null(text));
}
void mk_ach_vs_scores(int score0, int score1) { ach_note("mk_ach_vs_scores(%d, %d)", score0, score1); }
void mk_ach_vs_round(int winner, int health, int max_health, int taken) {
    ach_note("mk_ach_vs_round(%d, %d, %d, %d)", winner, health, max_health, taken);
}
void mk_ach_vs_round_ex(int winner, uint32_t round_ms, int troll) {
    ach_note("mk_ach_vs_round_ex(%d, %u, %d)", winner, round_ms, troll);
}
void mk_ach_vs_match(const char* skin, int shield_mode) {
    ach_note("mk_ach_vs_match(%s, %d)", text_or_null(skin), shield_mode);
}
void mk_ach_vs_match_ex(int winner, const char* skin, const char* loser_skin, int goal, int loser_score, int troll,
                        int level) {
    ach_note("mk_ach_vs_match_ex(%d, %s, %s, %d, %d, %d, %d)", winner, text_or_null(skin), text_or_null(loser_skin),
             goal, loser_score, troll, level);
}
void mk_ach_tdm_match(int winner, int partner_present) {
    ach_note("mk_ach_tdm_match(%d, %d)", winner, partner_present);
}
void mk_ach_ffa_match(int winner, int others_total, int kills, int troll, int players_present) {
    ach_note("mk_ach_ffa_match(%d, %d, %d, %d, %d)", winner, others_total, kills, troll, players_present);
}
void mk_ach_vs_foe_kill(int player) { ach_note("mk_ach_vs_foe_kill(%d)", player); }
void mk_ach_vs_hit(int attacker, int damage, int ranged, const char* skin, int troll) {
    ach_note("mk_ach_vs_hit(%d, %d, %d, %s, %d)", attacker, damage, ranged, text_or_null(skin), troll);
}
void mk_ach_unlock(const char* id) { ach_note("mk_ach_unlock(%s)", text_or_null(id)); }
