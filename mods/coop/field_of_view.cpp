// The SetPerspective override: the co-op zoom widens the field of view, a
// wide display widens the aspect (for every game, co-op or not), and the
// last call of the play screens is kept so that a new zoom can be applied
// at once.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "gpu/present_hooks.h"
#include "input/gfx_settings.h"
#include "mods/coop/coop_cameras.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_ticks.h"
#include "mods/fixes/game_words.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

uint32_t coop_persp_args[4];
uint8_t coop_persp_ours;
uint32_t coop_persp_n;
float coop_persp_fov[2];

namespace {

constexpr uint32_t kPlayScreen = 6, kFirstScreen = 8;
constexpr uint32_t kReapplySite = 0x0004E890;
// The overlay's wide in-engine cutscenes.
constexpr int kWideScenesSetting = 26;
constexpr float kDegree = 57.29578f;
// A field of view above this is in degrees.
constexpr float kDegreesFrom = 3.2f;
constexpr double kMaxFov = 2.6;
constexpr float kFourByThree = 4.0f / 3.0f;
constexpr int kTraced = 64;

struct traced_pair {
    float aspect, fov;
};
traced_pair s_traced[kTraced];  // not per player: MK_WIDE_TRACE's pairs seen
int s_ntraced;                  // not per player
uint32_t s_widened;             // not per player: views widened
COOP_PP(uint32_t, s_fov_log_t, 0);

bool framed_screen(uint32_t screen) { return screen == kPlayScreen || screen == kFirstScreen; }

// The field of view (argument 0) widened by the zoom: the half angle's
// tangent scaled, in the unit the caller used.
void zoom_fov(uint32_t screen) {
    if (!(coop_cam_zoom > 1.001f) || !framed_screen(screen)) return;
    const float fov = vavodo_argf(0);
    const bool degrees = fov > kDegreesFrom;
    const float unit = degrees ? kDegree : 1.0f, radians = fov / unit;
    const int scene = mk_in_scene();
    if (mk_getenv("MK_COOP_CAMLOG")) {
        const uint32_t now = coop_now();
        if (!s_fov_log_t || now - s_fov_log_t >= 3000) {
            s_fov_log_t = now | 1;
            mk_dbg("[COOPCAM] SetPerspective fov %.3f (%s) in scene %d, from %06X\n", fov, degrees ? "degrees" : "radians",
                   scene, vavodo_caller_ra());
        }
    }
    if (!(radians > 0.1f && radians < 2.5f) || scene) return;
    const double zoomed = std::min(2.0 * rc_atan2(coop_cam_zoom * rc_tan(radians / 2.0), 1.0), kMaxFov);
    const float widened = static_cast<float>(unit * zoomed);
    vavodo_set_arg(0, vavodo_bits(widened));
    coop_persp_fov[0] = fov;
    coop_persp_fov[1] = widened;
}

void trace_pair(float aspect, float fov) {
    for (int i = 0; i < s_ntraced; i++)
        if (s_traced[i].aspect == aspect && s_traced[i].fov == fov) return;
    if (s_ntraced >= kTraced) return;
    s_traced[s_ntraced++] = {aspect, fov};
    mk_dbg("[WIDE] aspect %.4f fov %.4f on screen %u\n", aspect, fov, rd32(fixes::kScreenId));
}

// The aspect (argument 1) widened to the display's: a 4:3 view on a wide
// display is drawn wide and the presenter told so.
void widen(uint32_t screen) {
    const float aspect = vavodo_argf(1);
    if (mk_getenv("MK_WIDE_TRACE")) trace_pair(aspect, vavodo_argf(0));
    if (!framed_screen(screen) || (mk_in_scene() && xbox_GfxGet(kWideScenesSetting) != 1)) {
        g_ws_cam_tick.store(0, std::memory_order_relaxed);
        return;
    }
    float s = xbox_GfxAspect() / kFourByThree;
    if (s < 1.005f) s = 1.0f;
    s = std::min(s, 4.0f);
    if (s == 1.0f || !(aspect > 1.2f && aspect < 1.5f)) return;
    vavodo_set_arg(1, vavodo_bits(aspect * s));
    const uint64_t now = mk_tick_ms();
    g_ws_cam_tick.store(now, std::memory_order_relaxed);
    s_widened++;
    if (s_widened <= 4 || s_widened % 500 == 0)
        mk_dbg("  [WIDE] camera %u widened at %llu ms\n", s_widened, static_cast<unsigned long long>(now));
}

}  // namespace

// ecx view object, (field of view, aspect, near, far): pops 16.
void sub_0004E890() {
    coop_persp_n++;
    const uint32_t screen = rd32(fixes::kScreenId);
    if (!coop_persp_ours && framed_screen(screen)) {
        coop_persp_obj = g_ecx;
        for (uint32_t k = 0; k < 4; k++) coop_persp_args[k] = vavodo_arg(k);
    }
    coop_persp_applied = coop_cam_zoom;
    zoom_fov(screen);
    widen(screen);
    sub_0004E890_gen();
}

void coop_persp_reapply() {
    if (!coop_persp_obj || std::fabs(coop_cam_zoom - coop_persp_applied) < 0.01f) return;
    if (!framed_screen(rd32(fixes::kScreenId))) {
        coop_persp_obj = 0;
        return;
    }
    const uint32_t esp = g_esp, eax = g_eax, ecx = g_ecx, edx = g_edx;
    coop_persp_ours = 1;
    g_ecx = coop_persp_obj;
    vavodo_call_args(sub_0004E890, kReapplySite,
                     {coop_persp_args[0], coop_persp_args[1], coop_persp_args[2], coop_persp_args[3]});
    g_esp = esp;
    g_eax = eax;
    g_ecx = ecx;
    g_edx = edx;
    coop_persp_ours = 0;
}

uint32_t coop_persp_obj_get() { return coop_persp_obj; }

void coop_perspective_reset_for_tests() {
    coop_zero(coop_persp_args);
    coop_persp_ours = 0;
    coop_persp_n = 0;
    coop_zero(coop_persp_fov);
    coop_zero(s_traced);
    s_ntraced = 0;
    s_widened = 0;
    g_ws_cam_tick.store(0, std::memory_order_relaxed);
}
