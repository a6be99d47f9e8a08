// The first phases of the extra player's step: player 1 follows him when the
// level moves him to another floor, the player-trigger byte's log, the
// hiding of him and his weapons while a cutscene plays, and the HUD
// visibility watch. They run with his slot live and outside his guest
// context, so the guest player word still names player 1's character.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/file_services.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_ticks.h"
#include "mods/coop/coop_words.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "platform/system.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/vavodo.h"
#include "window/present_request.h"

using coop_words::kHeroClass;
using coop_words::kWeaponClass;

namespace {

constexpr uint32_t kPos = 0xF0, kPathmapIndex = 0x2EC, kFlags = 0x110, kOwner = 0x11C, kBrain = 0x494;
constexpr uint32_t kBrainPos = 0xE8;
// The character's other copies of its position, each x, y, z.
constexpr uint32_t kPosCopies[] = {0x628, 0x140, 0x130, 0x090};
constexpr uint32_t kSetPositionSlot = 0x28;
constexpr uint32_t kDrawn = 0x20000;
constexpr uint32_t kTriggers = 0x0043B058;

constexpr float kFloorJump = 50.0f, kStayedNear = 20.0f;
constexpr uint32_t kHideWaitMs = 400;
constexpr int kHiddenMost = 48, kKeptLogged = 8;

constexpr uint32_t kHudList1 = 0x004A3DA4, kHudItemBytes = 220, kHudTextureBefore = 36;
constexpr int kHudElements = 32, kShotOnAppearance = 3;
constexpr uint32_t kHudWordText = 0x004A49BC, kHudWordTextElse = 0x004A49C0, kHudWordShown = 0x004A49AC;
constexpr int kHudWordChars = 63;

// Per player: the floor follow's last step, the trigger byte last seen, the
// cutscene hiding and its objects.
struct follow_state {
    uint32_t la;
    float lx, ly, lz;
    int32_t lv;
    uint32_t t_in, t_hid;
    int32_t hidden, n_obj;
    uint32_t obj[kHiddenMost];
    uint32_t bit[kHiddenMost];
    int32_t nr;
};
COOP_PP(follow_state, s_follow, {0, 0.0f, 0.0f, 0.0f, -1, 0, 0, 0, 0, {}, {}, 0});

// Per player: the HUD watch's first frame done, each element's shown byte
// and appearances, the HUD word's last text address and text.
struct hud_watch {
    int32_t seen;
    uint8_t shown[kHudElements];
    uint32_t appeared[kHudElements];
    uint32_t word_at;
    char word[kHudWordChars + 1];
};
COOP_PP(hud_watch, s_hud, {});

bool present(uint32_t p) { return p >= 0x00010000u; }
bool clone_play() { return coop_mode() == 3 && !mk_vs_on(); }

void write_xyz(uint32_t at, const float (&v)[3]) {
    for (uint32_t i = 0; i < 3; i++) wrf(at + 4 * i, v[i]);
}

// Player 1 to the extra player's spot: his position, pathmap, the copies,
// his brain's copy and the game's own set-position method.
void move_player1(uint32_t p, uint32_t c, const float (&v)[3]) {
    write_xyz(p + kPos, v);
    wr32(p + kPathmapIndex, rd32(c + kPathmapIndex));
    for (uint32_t copy : kPosCopies) write_xyz(p + copy, v);
    const uint32_t brain = rd32(p + kBrain);
    if (fixes::guest_ram(brain) && fixes::there(brain + kBrainPos, 12)) write_xyz(brain + kBrainPos, v);
    if (rd32(p) == kHeroClass) {
        const uint32_t args[3] = {vavodo_bits(v[0]), vavodo_bits(v[1]), vavodo_bits(v[2])};
        mk_gcall(rd32(kHeroClass + kSetPositionSlot), p, 3, args);
    }
}

bool is_his_weapon(uint32_t w, uint32_t c) {
    return present(w) && fixes::readable(w) && fixes::readable(w + kOwner) && rd32(w) == kWeaponClass &&
           rd32(w + kOwner) == c;
}

bool listed(const follow_state& f, uint32_t o) {
    for (int i = 0; i < f.n_obj; i++)
        if (f.obj[i] == o) return true;
    return false;
}

void list_object(follow_state& f, uint32_t o) {
    f.obj[f.n_obj] = o;
    f.bit[f.n_obj] = rd32(o + kFlags) & kDrawn;
    f.n_obj++;
}

// Him first, then his weapon objects, then his copies of player 1's weapons.
void hide_list(follow_state& f, uint32_t c) {
    f.n_obj = 0;
    list_object(f, c);
    const int nw = coop_nwobjs < kCoopWeaponObjects ? coop_nwobjs : kCoopWeaponObjects;
    for (int i = 0; i < nw && f.n_obj < kHiddenMost; i++)
        if (is_his_weapon(coop_wobjs[i], c)) list_object(f, coop_wobjs[i]);
    const int nc = coop_nwpn < kCoopWeapons ? coop_nwpn : kCoopWeapons;
    for (int i = 0; i < nc && f.n_obj < kHiddenMost; i++) {
        const uint32_t w = coop_wpn_copy[i];
        if (!listed(f, w) && is_his_weapon(w, c)) list_object(f, w);
    }
}

// Every listed object that is still his or a weapon gets its draw bit back;
// a weapon the cutscene itself showed or hid after the hiding keeps that.
void restore_list(follow_state& f, uint32_t c) {
    const bool old_bits = mk_getenv("MK_COOP_SCENEOLDBIT") != nullptr;
    for (int i = 0; i < f.n_obj; i++) {
        const uint32_t o = f.obj[i];
        if (!present(o) || !fixes::readable(o) || (o != c && rd32(o) != kWeaponClass)) continue;
        uint32_t value = f.bit[i];
        if (o != c && f.t_hid && !old_bits) {
            uint32_t since = 0;
            if (coop_rend_since(o, f.t_hid, &since)) value = since & kDrawn;
            if (value != f.bit[i]) {
                if (f.nr < kKeptLogged)
                    mk_dbg("[COOPSCENE] player %d's %08X '%s': %s in the cutscene, kept so\n", coop_slot_cur + 2, o,
                           coop_nm(o), value ? "drawn" : "hidden");
                f.nr++;
            }
        }
        wr32(o + kFlags, (rd32(o + kFlags) & ~kDrawn) | value);
    }
    f.hidden = 0;
    mk_dbg("[COOPSCENE] the cutscene is over: player 2 drawn again\n");
}

// The HUD word's text as far as mapped memory holds it: at most 63
// characters, each above 127 as "?".
void read_hud_word(uint32_t at, char (&out)[kHudWordChars + 1]) {
    int n = 0;
    if (present(at))
        for (; n < kHudWordChars; n++) {
            const uint32_t ch = at + 2u * static_cast<uint32_t>(n);
            if (!fixes::readable(ch) || !fixes::readable(ch + 1)) break;
            const uint16_t u = rd16(ch);
            if (!u) break;
            out[n] = u > 127 ? '?' : static_cast<char>(u);
        }
    out[n] = 0;
}

void watch_hud_word() {
    hud_watch& h = s_hud;
    uint32_t at = rd32(kHudWordText);
    if (at < 0x00010000u) at = rd32(kHudWordTextElse);
    char text[kHudWordChars + 1];
    read_hud_word(at, text);
    if (at == h.word_at && std::strcmp(text, h.word) == 0) return;
    h.word_at = at;
    std::memcpy(h.word, text, sizeof h.word);
    mk_dbg("[HUDWORD] t %u word '%s' (text %08X, shown %u, context %d)\n", coop_now(), text, at,
           static_cast<unsigned>(rd8(kHudWordShown)), static_cast<int>(coop_depth));
}

// The third appearance of an element asks the presenter for a picture of
// that frame, when a folder is named (and the element, when one is named).
void shot_on_appearance(int element, uint32_t appearances) {
    const char* folder = mk_getenv("MK_COOP_HUDSHOTDIR");
    if (!folder || appearances != kShotOnAppearance) return;
    if (const char* only = mk_getenv("MK_COOP_HUDSHOTEL"); only && std::atoi(only) != element) return;
    char path[300];
    std::snprintf(path, sizeof path, "%s%chudel%d.bmp", folder, PLAT_PATH_SEP, element);
    xbox_PresentDumpRequest(path);
    mk_dbg("[HUDVIS] frame for element %d: %s\n", element, path);
}

}  // namespace

void coop_floor_follow() {
    follow_state& f = s_follow;
    const uint32_t c = coop_p2, p = coop_first_char;
    if (!present(c)) {
        f.la = c;
        return;
    }
    const float v[3] = {rdf(c + kPos), rdf(c + kPos + 4), rdf(c + kPos + 8)};
    if (c == f.la && present(p) && clone_play() && !mk_getenv("MK_COOP_NOTWINTP")) {
        const float pz = rdf(p + kPos + 8);
        if (std::fabs(v[2] - f.lz) > kFloorJump && std::fabs(v[2] - pz) > kFloorJump &&
            std::fabs(pz - f.lz) < kStayedNear) {
            mk_dbg("[COOP2] player %d moved by the level from %.1f %.1f %.1f to %.1f %.1f %.1f (another floor): "
                   "player 1 there too\n",
                   coop_slot_cur + 2, static_cast<double>(f.lx), static_cast<double>(f.ly),
                   static_cast<double>(f.lz), static_cast<double>(v[0]), static_cast<double>(v[1]),
                   static_cast<double>(v[2]));
            move_player1(p, c, v);
        }
    }
    f.la = c;
    f.lx = rdf(c + kPos);
    f.ly = rdf(c + kPos + 4);
    f.lz = rdf(c + kPos + 8);
}

void coop_trigger_watch() {
    follow_state& f = s_follow;
    const int32_t t = rd8(kTriggers);
    if (t == f.lv) return;
    const uint32_t p = coop_first_char;
    const float x = present(p) ? rdf(p + kPos) : 0.0f, y = present(p) ? rdf(p + kPos + 4) : 0.0f;
    mk_dbg("[COOPTRIGS] t %u: the player's triggers %s (0x43B058 %d -> %d), player 1 at %.1f %.1f\n", coop_now(),
           t ? "on" : "off", f.lv, t, static_cast<double>(x), static_cast<double>(y));
    f.lv = t;
}

void coop_scene_hiding(int scene) {
    follow_state& f = s_follow;
    const uint32_t c = coop_p2;
    const bool hide = present(c) && clone_play() && !mk_getenv("MK_COOP_P2INSCENE") && (scene || mk_in_scene());
    if (!hide) {
        f.t_in = 0;
        if (f.hidden) restore_list(f, c);
        return;
    }
    const uint32_t now = coop_now();
    if (!f.t_in) f.t_in = now | 1;
    if (!f.hidden) {
        if (!scene && coop_age(now, f.t_in) < kHideWaitMs) return;
        hide_list(f, c);
        f.hidden = 1;
        f.t_hid = now | 1;
        mk_dbg("[COOPSCENE] a cutscene: player 2 and %d of his weapons not drawn\n", f.n_obj - 1);
    }
    for (int i = 0; i < f.n_obj; i++) wr32(f.obj[i] + kFlags, rd32(f.obj[i] + kFlags) & ~kDrawn);
}

void coop_hud_vis_log() {
    if (!mk_getenv("MK_COOP_HUDVISLOG")) return;
    hud_watch& h = s_hud;
    for (int i = 0; i < kHudElements; i++) {
        const uint32_t at = kHudList1 + kHudItemBytes * static_cast<uint32_t>(i);
        const uint8_t shown = rd8(at);
        if (h.seen && shown != h.shown[i]) {
            mk_dbg("[HUDVIS] t %u list 1 element %d shown %u -> %u (texture %08X)\n", coop_now(), i,
                   static_cast<unsigned>(h.shown[i]), static_cast<unsigned>(shown), rd32(at - kHudTextureBefore));
            if (shown && !h.shown[i]) shot_on_appearance(i, ++h.appeared[i]);
        }
        h.shown[i] = shown;
    }
    h.seen = 1;
    watch_hud_word();
}
