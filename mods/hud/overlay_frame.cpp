// The alternative HUD's overlay frame: the settings tick, the developer
// lines, the prompts tick, then by the screen the frame shows the combo tip,
// screen 10's gauge or the play HUD's pictures (portrait, tube cluster, its
// mirror for player 2, villager counter) and the play HUD's colour words.
#include "mods/hud/overlay_frame.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gpu/frame_textures.h"
#include "gpu/ultra_link.h"
#include "kernel/file_services.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop_hud/meters.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/hud/hud_state.h"
#include "mods/hud/overlay_pictures.h"
#include "mods/hud/pad_pictures.h"
#include "mods/hud/prompts.h"
#include "mods/hud/texture_observer.h"
#include "mods/menus/lang.h"
#include "platform/host_files.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/overlay_canvas.h"

using namespace hud_guest;

namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr uint32_t kPickupLineMs = 3001, kTextureDumpMs = 5001;
constexpr uint32_t kTextureDumpMax = 512;
constexpr uint32_t kVersionTip = 7, kVersionCluster = 100, kVersionMirror = 300, kVersionVillagers = 5000;
constexpr int32_t kGameHeroes = 4;

// Portrait icons of the game's heroes 1 to 4.
const char* const kHeroIcon[kGameHeroes + 1] = {"", "caldrin", "ithvane", "borrik", "halvard"};

// All of it runs on the render thread only (the presenter's one caller),
// but e3_fills_take and the words it keeps: the game thread's.
struct settings_seen {  // not per player: the two overlay items
    int was_hud = -1, was_pick = -1;
    bool pickup_logged = false;
    uint32_t pickup_last = 0;
};
settings_seen s_seen;       // not per player
bool s_dump_done;           // not per player
uint32_t s_dump_last;       // not per player
// The overlay's ask about the play HUD's colour words, taken by the game
// thread's HUD draw; and whether the words were replaced (game thread).
enum : int { kFillsNone, kFillsApply, kFillsUndo };
std::atomic<int> s_fills_ask{kFillsNone};  // not per player
bool s_fills_on;                           // not per player

uint32_t* s_tip_px;         // not per player: the combo tip
bool s_tip_tried;           // not per player
uint32_t* s_screen10_px;    // not per player

uint32_t* s_cluster;        // not per player: player 1's tube (player 2's is its mirror)
uint32_t s_cluster_drawn;   // not per player: the s_state_ver it shows
uint32_t s_cluster_ver;     // not per player
int s_last_coop = -1;       // not per player: the orb hidden last time
uint32_t* s_mirror;         // not per player
uint32_t s_mirror_ver;      // not per player: the s_cluster_ver it copies
bool s_mirror_done;         // not per player

uint32_t* s_grid;           // not per player: the villager counter
int32_t s_grid_iw, s_grid_ih;  // not per player: the icon size it was made for
int32_t s_grid_drawn = -1;  // not per player: the villagers left it shows
uint32_t s_grid_ver;        // not per player

uint32_t now32() { return uint32_t(mk_tick_ms()); }

uint32_t* new_picture(int32_t width, int32_t height) {
    return static_cast<uint32_t*>(std::calloc(size_t(width) * size_t(height), 4));
}

void put_item(xbox_overlay_item& item, const uint32_t* pixels, int32_t width, int32_t height, uint32_t change, float x,
              float y, float w, float h) {
    item.pixels = pixels;
    item.width = width;
    item.height = height;
    item.change = change;
    item.x = x;
    item.y = y;
    item.shown_w = w;
    item.shown_h = h;
}

// --- the ticks ------------------------------------------------------------------

void settings_tick() {
    const int hud = e3_hud_on() ? 1 : 0, pick = e3_pickups_on() ? 1 : 0;
    if (hud == s_seen.was_hud && pick == s_seen.was_pick) return;
    // Every texture passes the observer again under the new settings.
    if (s_seen.was_hud != -1) std::atomic_ref<uint32_t>(xbox_tex_rev).fetch_add(1, kRelaxed);
    if (pick != s_seen.was_pick) mk_dbg("[E3HUD] gold power-ups %s\n", pick ? "on" : "off");
    s_seen.was_hud = hud;
    s_seen.was_pick = pick;
}

void pickup_line(uint32_t now) {
    if (!mk_getenv("MK_E3HUD_TEST")) return;
    if (s_seen.pickup_logged && now - s_seen.pickup_last < kPickupLineMs) return;
    for (const auto& entry : s_pickup_tex) {
        const uint32_t signature = entry.load(kRelaxed);
        if (signature == 0 || !xbox_FrameUsedTexture(signature)) continue;
        s_seen.pickup_logged = true;
        s_seen.pickup_last = now;
        mk_dbg("[E3HUD] health power-up drawn\n");
        return;
    }
}

void texture_dump(uint32_t now) {
    if (!mk_getenv("MK_E3HUD_ELDUMP")) return;
    if (s_dump_done && now - s_dump_last < kTextureDumpMs) return;
    s_dump_done = true;
    s_dump_last = now;
    static uint32_t keys[kTextureDumpMax];  // render thread only
    const uint32_t n = xbox_FrameTextureList(keys, kTextureDumpMax);
    char head[64];
    std::snprintf(head, sizeof head, "[ELDUMP] screen %u textures:", rd32(kScreenId));
    std::string line = head;
    for (uint32_t i = 0; i < n && i < kTextureDumpMax; i++) {
        char key[16];
        std::snprintf(key, sizeof key, " %08X", keys[i]);
        line += key;
    }
    mk_dbg("%s\n", line.c_str());
}

// The play HUD's two colour words: the alternative HUD's colours over the
// game's, or the game's back, asked here and done by the game thread.
void fills_apply() { s_fills_ask.store(kFillsApply, kRelaxed); }
void fills_undo() { s_fills_ask.store(kFillsUndo, kRelaxed); }

// --- the loading screen's combo tip ----------------------------------------------

int text_width(const char* english, const char* blanks, const overlay_font& font) {
    const char* shown = mk_trL(english);
    std::u16string line = plat_utf8_to_utf16(shown ? shown : english);
    line += plat_utf8_to_utf16(blanks);
    const overlay_size size = overlay_canvas_get()->measure(line, font);
    return size.width > 0 && size.width <= kTipWidth ? size.width : (size.width > 0 ? kTipWidth : 0);
}

void tip_build() {
    if (s_tip_tried) return;
    s_tip_tried = true;
    const char* face = mk_lang_face();
    const std::string name = face && *face ? face : "Candara";
    const overlay_font large{68, 600, name}, small{52, 600, name};
    s_tip_px = new_picture(kTipWidth, kTipHeight);
    if (!s_tip_px) return;
    tip_text(s_tip_px, 0, 0, "Combo Runes", 0xF0C838, large);
    const int x1 = text_width("Speed", "  ", small), x2 = text_width("Fierce", "  ", small);
    tip_text(s_tip_px, 0, 96, "Speed", 0x4878FF, small);
    tip_text(s_tip_px, x1, 96, "Fierce", 0x30D040, small);
    tip_text(s_tip_px, x1 + x2, 96, "Special", 0xF04828, small);
    tip_text(s_tip_px, 0, 168, "Each attack fills a quarter", 0xE8E8E8, small);
}

// --- the play HUD's pictures --------------------------------------------------------

// The hero the portrait shows: the game's 1 to 4, 5 + skin for an extra hero.
int32_t portrait_hero() {
    int32_t h = rd8(kCurrentHero);
    if (mk_level_is_prologue()) h = 4;
    if (h == 4) {
        const int skin = mk_heroes_guest();
        if (skin >= 0) h = 5 + skin;
    }
    return h;
}

void set_face(int32_t h, const uint32_t* picture, int32_t width, int32_t height, int32_t version) {
    // A picture it replaces stays allocated: the presenter may still hold it.
    s_face_w[h].store(width, kRelaxed);
    s_face_h[h].store(height, kRelaxed);
    s_face_ver[h].store(version, kRelaxed);
    s_face[h].store(picture, std::memory_order_release);
}

void portrait_load(int32_t h) {
    if (!s_icon_tried[h].exchange(1, kRelaxed)) {
        int32_t w = 0, ih = 0;
        uint32_t* icon = nullptr;
        if (h <= kGameHeroes) {
            icon = icon_load_named(kHeroIcon[h], &w, &ih);
        } else {
            const char* key = mk_heroes_guest_name(h - 5);
            icon = icon_load_named(key, &w, &ih);
            if (!icon && key && std::strcmp(key, "elvenwarrior") == 0) icon = icon_load_named("seradel", &w, &ih);
        }
        if (icon) set_face(h, icon, w, ih, 2000);
    }
    if (h == 4 && !s_face[h].load(kRelaxed) && !s_face_tried[h].exchange(1, kRelaxed)) {
        if (uint32_t* built = face_build()) set_face(h, built, 0, 0, 0);
    }
}

bool portrait(xbox_overlay_item& item) {
    const int32_t h = portrait_hero();
    if (h < 1 || h >= kHudHeroes) return false;
    portrait_load(h);
    const uint32_t* picture = s_face[h].load(std::memory_order_acquire);
    if (!picture) return false;
    const int32_t w = s_face_w[h].load(kRelaxed), ph = s_face_h[h].load(kRelaxed);
    const uint32_t change = uint32_t(h) * 16u + uint32_t(s_face_ver[h].load(kRelaxed)) + 1u;
    if (w > 0 && ph > 0) {
        const bool game_hero = h <= kGameHeroes;
        const float H = game_hero ? 49.28f : 44.0f;
        const float W = H * float(w) / float(ph);
        put_item(item, picture, w, ph, change, 67.0f - 0.5f * W, 70.5f - (game_hero ? 0.52f : 0.5f) * H, W, H);
    } else {
        put_item(item, picture, kFaceSide, kFaceSide, change, 45.0f, 48.5f, 44.0f, 44.0f);
    }
    return true;
}

void cluster_draw(bool orb_hidden) {
    const uint32_t ver = s_state_ver.load(kRelaxed);
    if (s_cluster_drawn == ver) return;
    s_cluster_drawn = ver;
    std::memset(s_cluster, 0, size_t(kClusterWidth) * kClusterHeight * 4);
    draw_tube(s_cluster, kClusterWidth, kClusterHeight, 164, 52, 292, 800, 8.8f);
    if (!orb_hidden) {
        int32_t runes[4];
        for (int i = 0; i < 4; i++) runes[i] = s_runes[0][i].load(kRelaxed);
        int32_t n = s_nrunes[0].load(kRelaxed);
        n = n < 0 ? 0 : n > 4 ? 4 : n;
        draw_orb_ex(s_cluster, kClusterWidth, kClusterHeight, 228, 800, 184, runes, n,
                    s_labels[0].load(kRelaxed) == 4 ? 1 : 0);
    }
    s_cluster_ver++;
}

// Player 2's tube: the cluster with left and right swapped.
bool mirror(xbox_overlay_item& item) {
    if (!s_mirror) s_mirror = new_picture(kClusterWidth, kClusterHeight);
    if (!s_mirror) return false;
    if (!s_mirror_done || s_mirror_ver != s_cluster_ver) {
        s_mirror_done = true;
        s_mirror_ver = s_cluster_ver;
        for (int32_t row = 0; row < kClusterHeight; row++) {
            const uint32_t* from = s_cluster + size_t(row) * kClusterWidth;
            uint32_t* to = s_mirror + size_t(row) * kClusterWidth;
            for (int32_t col = 0; col < kClusterWidth; col++) to[col] = from[kClusterWidth - 1 - col];
        }
    }
    put_item(item, s_mirror, kClusterWidth, kClusterHeight, (s_cluster_ver + kVersionMirror) | XBOX_OVERLAY_RIGHT,
             528, 304, 58, 128);
    return true;
}

void cross_out(uint32_t* cell_origin, int32_t grid_w, int32_t iw, int32_t ih) {
    const float T = 0.09f * float(iw);
    for (int32_t y = 0; y < ih; y++)
        for (int32_t x = 0; x < iw; x++) {
            const float u = (float(x) + 0.5f) / float(iw), v = (float(y) + 0.5f) / float(ih);
            if (!(u > 0.12f && u < 0.88f && v > 0.12f && v < 0.88f)) continue;
            const float d = std::fmin(std::fabs(u - v), std::fabs(u + v - 1.0f)) * float(iw);
            if (!(d < T + 1.0f)) continue;
            const float cover = d < T ? 0.85f : (T + 1.0f - d) * 0.85f;
            pr_blend(cell_origin[size_t(y) * size_t(grid_w) + size_t(x)], kVillagerCross, cover);
        }
}

bool villagers(xbox_overlay_item& item) {
    const uint32_t* icon = s_vr_icon.load(std::memory_order_acquire);
    if (!icon) return false;
    const int32_t iw = s_vr_iw.load(kRelaxed), ih = s_vr_ih.load(kRelaxed);
    if (iw < 1 || ih < 1 || iw > kIconMaxSide || ih > kIconMaxSide) return false;
    const uint32_t* dead = s_vr_dead.load(std::memory_order_acquire);
    if (dead && (s_vr_dw.load(kRelaxed) != iw || s_vr_dh.load(kRelaxed) != ih)) dead = nullptr;
    const int32_t gw = 4 * iw, gh = 2 * ih;
    if (s_grid && (s_grid_iw != iw || s_grid_ih != ih)) {
        // An icon of another size: a grid of its own. The presenter is done
        // with the old one, handed out at the previous call.
        std::free(s_grid);
        s_grid = nullptr;
        s_grid_drawn = -1;
    }
    if (!s_grid) {
        s_grid = new_picture(gw, gh);
        if (!s_grid) return false;
        s_grid_iw = iw;
        s_grid_ih = ih;
    }
    int32_t left = s_vr_left.load(kRelaxed);
    left = left < 0 ? 0 : left > 8 ? 8 : left;
    if (left != s_grid_drawn) {
        s_grid_drawn = left;
        for (int32_t cell = 0; cell < 8; cell++) {
            const bool lost = cell < 8 - left;
            const uint32_t* from = lost && dead ? dead : icon;
            uint32_t* origin = s_grid + size_t(cell / 4) * size_t(ih) * size_t(gw) + size_t(cell % 4) * size_t(iw);
            for (int32_t y = 0; y < ih; y++)
                std::memcpy(origin + size_t(y) * size_t(gw), from + size_t(y) * size_t(iw), size_t(iw) * 4);
            if (lost && !dead) cross_out(origin, gw, iw, ih);
        }
        s_grid_ver++;
    }
    const float W = 59.52f * float(gw) / float(gh);
    put_item(item, s_grid, gw, gh, kVersionVillagers + s_grid_ver, 601.79f - W, 38.19f, W, 59.52f);
    return true;
}

int play_items(xbox_overlay_item* items, int max) {
    int n = 0;
    if (max >= 1 && portrait(items[n])) n++;
    if (n < max) {
        if (!s_cluster) s_cluster = new_picture(kClusterWidth, kClusterHeight);
        if (s_cluster) {
            const bool coop = mk_coop_active() != 0;
            const int hidden = coop && !mk_getenv("MK_COOP_E3ORB") ? 1 : 0;
            if (hidden != s_last_coop) {
                s_last_coop = hidden;
                s_state_ver.fetch_add(1, kRelaxed);
            }
            cluster_draw(hidden != 0);
            put_item(items[n++], s_cluster, kClusterWidth, kClusterHeight, s_cluster_ver + kVersionCluster, 54, 304,
                     58, 128);
            if (coop && mk_coop_p2_gauge_on() && n < max && mirror(items[n])) n++;
        }
    }
    if (s_vr_shown.load(kRelaxed) && n < max && villagers(items[n])) n++;
    return n;
}

}  // namespace

int e3_overlay(xbox_overlay_item* items, int max) {
    if (!items) max = 0;
    const uint32_t now = now32();
    settings_tick();
    pickup_line(now);
    pr_sheet_tick();
    prompts_tick();
    texture_dump(now);

    if (!e3_hud_on()) {
        s_in_game.store(0, kRelaxed);
        fills_undo();
        return 0;
    }
    if (xbox_FrameUsedTexture(kSigLoadingTip)) {
        s_in_game.store(0, kRelaxed);
        if (max < 1) return 0;
        tip_build();
        if (!s_tip_px) return 0;
        put_item(items[0], s_tip_px, kTipWidth, kTipHeight, kVersionTip, 344, 208, 220, 70);
        return 1;
    }
    if (rd32(kScreenId) == 10) {
        s_in_game.store(0, kRelaxed);
        if (max < 1 || !(xbox_FrameUsedTexture(kSigScreen10Gauge) || xbox_FrameUsedTexture(kSigSword))) return 0;
        if (!s_screen10_px) {
            s_screen10_px = new_picture(kScreen10Width, kScreen10Height);
            if (!s_screen10_px) return 0;
            draw_tube(s_screen10_px, kScreen10Width, kScreen10Height, 164, 68, 260, 848, 8.8f);
            draw_orb_ex(s_screen10_px, kScreen10Width, kScreen10Height, 212, 848, 136, nullptr, 0, 0);
        }
        put_item(items[0], s_screen10_px, kScreen10Width, kScreen10Height, kVersionTip, 515, 126, 54, 130);
        return 1;
    }
    const bool in_play = xbox_FrameUsedTexture(kSigSword) && !xbox_MoviePlaying();
    s_in_game.store(in_play ? 1 : 0, kRelaxed);
    fills_apply();
    if (!in_play) return 0;
    e3_combo_tick(now);
    return play_items(items, max);
}

void e3_fills_take() {
    const int ask = s_fills_ask.exchange(kFillsNone, kRelaxed);
    if (ask == kFillsApply) {
        if (rd32(kPlayColour) == kPlayColourGame) wr32(kPlayColour, kPlayColourHud);
        if (rd32(kGauge1Colour) == kGauge1ColourGame) wr32(kGauge1Colour, kGauge1ColourHud);
        s_fills_on = true;
    } else if (ask == kFillsUndo && s_fills_on) {
        if (rd32(kPlayColour) == kPlayColourHud) wr32(kPlayColour, kPlayColourGame);
        if (rd32(kGauge1Colour) == kGauge1ColourHud) wr32(kGauge1Colour, kGauge1ColourGame);
        s_fills_on = false;
    }
}

void overlay_frame_reset_for_tests() {
    s_seen = {};
    s_dump_done = false;
    s_dump_last = 0;
    s_fills_ask.store(kFillsNone, kRelaxed);
    s_fills_on = false;
    for (uint32_t** p : {&s_tip_px, &s_screen10_px, &s_cluster, &s_mirror, &s_grid}) {
        std::free(*p);
        *p = nullptr;
    }
    s_tip_tried = false;
    s_cluster_drawn = 0;
    s_cluster_ver = 0;
    s_last_coop = -1;
    s_mirror_ver = 0;
    s_mirror_done = false;
    s_grid_iw = s_grid_ih = 0;
    s_grid_drawn = -1;
    s_grid_ver = 0;
}
