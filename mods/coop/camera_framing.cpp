// The shared camera's framing: before the game's camera update the player
// character stands, for the length of the update, at a point between the
// players; after it he is put back and the zoom eases toward the players'
// spread.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "guest/cameras/camera.h"
#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_take.h"
#include "mods/coop/coop_words.h"
#include "mods/coop_combat/tower_framing.h"
#include "mods/menus/coop_settings.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

using cameras::CameraView;
using coop_words::kCameraActor;
using coop_words::kPlayer;

namespace {

constexpr uint32_t kPosition = 0xF0;
// The co-op camera zoom setting.
constexpr int kZoomSetting = 2;
// Beyond this spread of two players the camera leaves the midpoint for
// player 1, whom it frames alone from the far distance on.
constexpr float kMidNear = 30.0f, kMidFar = 45.0f;
// Three or four players: the mean is pulled toward player 1 from this
// distance, fully over the next span; the zoom's spread is capped.
constexpr float kPullFrom = 15.0f, kPullSpan = 10.0f, kSpreadCap = 30.0f;
constexpr float kEase = 0.08f;

COOP_PP(uint32_t, s_camz_t, 0);
COOP_PP(uint32_t, s_camlog_t, 0);

struct point {
    float x, y, z;
};

bool present(uint32_t p) { return p >= 0x10000; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }
float number(const char* name, float otherwise) {
    const char* text = mk_getenv(name);
    return text ? std::strtof(text, nullptr) : otherwise;
}

point at(uint32_t a) { return {rdf(a), rdf(a + 4), rdf(a + 8)}; }
point position(uint32_t c) { return at(c + kPosition); }
void put(uint32_t c, const point& p) {
    wrf(c + kPosition, p.x);
    wrf(c + kPosition + 4, p.y);
    wrf(c + kPosition + 8, p.z);
}
float plane(const point& a, const point& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}
// a × p + (1 − a) × q.
point blend(float a, const point& p, const point& q) {
    const float b = 1.0f - a;
    return {a * p.x + b * q.x, a * p.y + b * q.y, a * p.z + b * q.z};
}

// Clone mode with three or four players.
bool many_players() { return coop_mode() == 3 && mk_coop_nplayers() > 2; }
int players() { return coop_mode() == 3 ? mk_coop_nplayers() : 2; }
// Player i's character in the framing: the framed one is player 1.
uint32_t hero(int i, uint32_t p1) { return i == 0 ? p1 : coop_hero_n(i); }
bool up(int i, uint32_t p1) { return present(hero(i, p1)) && !coop_hero_down_n(i); }

// The weighted mean of the players who are up (player 1 twice), pulled
// back toward player 1 when it lies far from him. False when nobody is up.
bool mean_point(uint32_t p1, point* f) {
    point sum{0, 0, 0};
    float weight = 0;
    for (int i = 0; i < players(); i++) {
        if (!up(i, p1)) continue;
        const float w = i == 0 ? 2.0f : 1.0f;
        const point q = position(hero(i, p1));
        sum = {sum.x + w * q.x, sum.y + w * q.y, sum.z + w * q.z};
        weight += w;
    }
    if (weight <= 0) return false;
    *f = {sum.x / weight, sum.y / weight, sum.z / weight};
    if (up(0, p1)) {
        const point own = position(p1);
        const float d = plane(*f, own);
        if (d > kPullFrom) *f = blend(std::min((d - kPullFrom) / kPullSpan, 1.0f), own, *f);
    }
    return true;
}

// Two players: player 1's share of the framing point.
float player1_share(const point& p1, const point& p2) {
    const int down1 = coop_hero_down(0), down2 = coop_hero_down(1);
    if (on("MK_COOP_CAMMIDALWAYS")) return 0.5f;
    if (down1) return down2 ? 0.5f : 0.0f;
    if (down2) return 1.0f;
    if (on("MK_COOP_CAMMIDFAR")) return 0.5f;
    const float d = plane(p1, p2);
    if (d >= kMidFar) return 1.0f;
    if (d > kMidNear) return 0.5f + (d - kMidNear) * 0.5f / (kMidFar - kMidNear);
    return 0.5f;
}

// The spread the zoom follows.
float spread(uint32_t p1) {
    if (!many_players()) {
        if (!on("MK_COOP_CAMMIDALWAYS") && (coop_hero_down(0) || coop_hero_down(1))) return 0;
        return plane(position(p1), position(coop_p2));
    }
    float widest = 0;
    for (int i = 0; i < players(); i++)
        for (int j = i + 1; j < players(); j++)
            if (up(i, p1) && up(j, p1)) widest = std::max(widest, plane(position(hero(i, p1)), position(hero(j, p1))));
    return std::min(widest, kSpreadCap);
}

float zoom_max() {
    if (mk_getenv("MK_COOP_CAMMAX")) return number("MK_COOP_CAMMAX", 1.3f);
    switch (mk_coop_setting(kZoomSetting)) {
    case 0: return 1.0f;
    case 2: return 1.5f;
    default: return 1.3f;
    }
}

void log_framing(const coop_cam_frame& s) {
    const uint32_t camera = rd32(kCameraActor);
    const point framed = position(s.character);
    const point look = present(camera) ? at(camera + CameraView::kTarget) : point{0, 0, 0};
    const point eye = present(camera) ? at(camera + CameraView::kEye) : point{0, 0, 0};
    char line[512];
    int n = std::snprintf(line, sizeof line,
                          "[CAMZ] t %u framed %.1f %.1f %.1f | look %.1f %.1f %.1f eye %.1f %.1f %.1f | heroes:",
                          coop_now(), framed.x, framed.y, framed.z, look.x, look.y, look.z, eye.x, eye.y, eye.z);
    for (int i = 0; i < players() && n < static_cast<int>(sizeof line) - 64; i++) {
        const uint32_t c = hero(i, s.character);
        if (!present(c)) continue;
        const point q = i == 0 ? point{s.x, s.y, s.z} : position(c);
        n += std::snprintf(line + n, sizeof line - n, " P%d %.1f %.1f %.1f%s", i + 1, q.x, q.y, q.z,
                           coop_hero_down_n(i) ? " down" : "");
    }
    mk_dbg("%s\n", line);
}

}  // namespace

int mk_coop_camera_pre(coop_cam_frame* state) {
    if (!present(coop_p2) || mk_coop_percam()) return 0;
    const uint32_t p = rd32(kPlayer);
    if (coop_depth != 0 || p == coop_p2) return -1;
    if (!present(p) || on("MK_COOP_NOSHAREDCAM") || coop_gameover) return 0;
    const point own = position(p);
    point f;
    if (many_players()) {
        if (!mean_point(p, &f)) return 0;
    } else {
        const point other = position(coop_p2);
        f = blend(player1_share(own, other), own, other);
    }
    *state = {own.x, own.y, own.z, p};
    put(p, f);
    coop_obsi_frame(p, state);
    return 1;
}

void mk_coop_camera_post(coop_cam_frame* state) {
    if (on("MK_CAMZLOG") && present(state->character) && coop_cam_log_due(&s_camz_t, 1000)) log_framing(*state);
    if (present(state->character)) put(state->character, {state->x, state->y, state->z});
    if (!present(rd32(kCameraActor)) || !present(coop_p2) || on("MK_COOP_NOCAMZOOM")) {
        coop_cam_zoom = 1.0f;
        return;
    }
    const float w = spread(state->character);
    const float base = number("MK_COOP_CAMBASE", 4.0f), per = number("MK_COOP_CAMPER", 20.0f);
    float target = mk_getenv("MK_COOP_CAMZOOM") ? number("MK_COOP_CAMZOOM", 1.0f) : w > base ? (w - base) / per + 1.0f : 1.0f;
    target = std::max(std::min(target, zoom_max()), 1.0f);
    coop_cam_zoom += (target - coop_cam_zoom) * kEase;
    coop_persp_reapply();
    if (on("MK_COOP_CAMLOG") && coop_cam_log_due(&s_camlog_t, 2000))
        mk_dbg("[COOPCAM] heroes %.1f apart: zoom %.2f (eased %.2f), perspective calls %u, last fov %.3f -> %.3f\n", w,
               target, coop_cam_zoom, coop_persp_n, coop_persp_fov[0], coop_persp_fov[1]);
}
