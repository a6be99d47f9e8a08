// Co-op cameras: the camera update override (framing around the game's
// update, its diagnostics and the versus camera's hand-off), the view of the
// shown player's camera and the scene-camera test.
#include "mods/coop/coop_cameras.h"

#include <cstdio>
#include <cstdlib>

#include "guest/cameras/camera.h"
#include "guest/objects/cutscene_layout.h"
#include "mods/coop/coop_mode.h"
#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/coop_take.h"
#include "mods/coop/coop_words.h"
#include "mods/versus/vs_geometry.h"
#include "mods/fixes/game_words.h"
#include "mods/net/net_state.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/host_calls.h"
#include "runtime/vavodo.h"

using cameras::Camera;
using cameras::CameraView;
using coop_words::kCameraActor;
using coop_words::kPlayer;

namespace {

// The camera's view refresh and its view object's own refresh, each called
// with its own address as the return address.
constexpr uint32_t kCameraRefresh = 0x000684C0, kViewRefresh = 0x00060960;
constexpr uint32_t kPlayScreen = 6;
// The camera word of a cutscene player (from its record), beside its state.
constexpr uint32_t kSceneCameraInRecord = 0x84;
constexpr uint32_t kSceneStateInRecord = cutscene::kObjectInRecord + cutscene::kState;
constexpr uint32_t kPositionX = 0xF0;
// The camera words the versus log watches in the update.
constexpr uint32_t kWatchedWord = 0x150;
constexpr uint32_t kDumpBytes = 320, kDumpEvery = 600, kCallLines = 60, kWatchLines = 40;

COOP_PP(uint32_t, s_call_lines, 0);
COOP_PP(uint32_t, s_watch_lines, 0);
COOP_PP(uint32_t, s_view_log_t, 0);
uint32_t s_updates;  // not per player: camera updates seen, for the dump

bool present(uint32_t p) { return p >= 0x10000; }
bool valid(uint32_t p) { return p >= 0x10000 && p <= 0x87FFFFFF; }
bool on(const char* name) { return mk_getenv(name) != nullptr; }

// The player's x moved by MK_PROBE_CAMSHIFT (with MK_COOPPROBE) for the
// length of one update; undone on every way out.
struct probe_shift {
    uint32_t character = 0;
    float x = 0;
    probe_shift() {
        const char* amount = mk_getenv("MK_PROBE_CAMSHIFT");
        if (!amount || !on("MK_COOPPROBE")) return;
        const uint32_t p = rd32(kPlayer);
        if (!valid(p)) return;
        character = p;
        x = rdf(p + kPositionX);
        wrf(p + kPositionX, x + std::strtof(amount, nullptr));
    }
    ~probe_shift() {
        if (character) wrf(character + kPositionX, x);
    }
};

void dump_camera(int index, uint32_t camera) {
    for (uint32_t at = 0; at < kDumpBytes; at += 64) {
        char line[200];
        int n = 0;
        for (uint32_t w = 0; w < 64; w += 4) n += std::snprintf(line + n, sizeof line - n, " %08X", rd32(camera + at + w));
        mk_dbg("[CAMDUMP] camera %d %08X +%03X:%s\n", index, camera, at, line);
    }
}

// Every 600 updates: player 1's camera and each extra player's own.
void dump_cameras() {
    if ((s_updates++ % kDumpEvery) != 0) return;
    int index = 0;
    const uint32_t shared = rd32(kCameraActor);
    if (valid(shared)) dump_camera(index++, shared);
    for (int slot = 0; slot < coop_nx() && index < 4; slot++) {
        uint32_t own = 0;
        coop_slot_peek(slot, &coop_cam, &own, sizeof own);
        if (valid(own)) dump_camera(index++, own);
    }
}

void log_call(uint32_t camera) {
    if (s_call_lines >= kCallLines) return;
    mk_dbg("[CAMCALL] %u: camera %08X player %08X slot %d from %08X\n", s_call_lines, camera, rd32(kPlayer),
           coop_slot_cur, vavodo_caller_ra());
    s_call_lines++;
}

void log_view(uint32_t camera, uint32_t view) {
    if (!coop_cam_log_due(&s_view_log_t, 700)) return;
    mk_dbg("[VSVIEW] view %08X eye %.2f %.2f %.2f look %.2f %.2f %.2f | camera %08X eye %.2f %.2f %.2f look %.2f "
           "%.2f %.2f\n",
           view, rdf(view + Camera::kEye), rdf(view + Camera::kEye + 4), rdf(view + Camera::kEye + 8),
           rdf(view + Camera::kTarget), rdf(view + Camera::kTarget + 4), rdf(view + Camera::kTarget + 8), camera,
           rdf(camera + CameraView::kEye), rdf(camera + CameraView::kEye + 4), rdf(camera + CameraView::kEye + 8),
           rdf(camera + CameraView::kTarget), rdf(camera + CameraView::kTarget + 4),
           rdf(camera + CameraView::kTarget + 8));
}

// A guest refresh called from here: its own address as the return address,
// eax, ecx and edx as they were.
void refresh(vavodo_fn fn, uint32_t at, uint32_t object) {
    const uint32_t eax = g_eax, ecx = g_ecx, edx = g_edx;
    g_ecx = object;
    vavodo_call(fn, at);
    g_eax = eax;
    g_ecx = ecx;
    g_edx = edx;
}

// The versus camera took the view over: its step, then the game's view
// brought up to date with what it set.
void versus_hand_off() {
    if (!vs_cam_ours || !(vs_have & 1) || !mk_vs_on()) return;
    vs_camera();
    const uint32_t camera = rd32(kCameraActor);
    if (!present(camera)) return;
    const uint32_t view = rd32(camera + CameraView::kCurrent);
    if (!on("MK_VS_NOCAMREDO")) {
        refresh(sub_000684C0, kCameraRefresh, camera);
        if (present(view)) refresh(sub_00060960, kViewRefresh, view);
    }
    if (!on("MK_VS_NOVIEWEYE") && view >= 0x10000 && view <= 0x83FFEFFF) {
        guest_copy_words(view + Camera::kEye, camera + CameraView::kEye, 3);
        guest_copy_words(view + Camera::kTarget, camera + CameraView::kTarget, 3);
    }
    if (on("MK_VS_VIEWLOG") && present(view)) log_view(camera, view);
}

// The player v (1 to the count) whose camera the local view shows online
// when he is down: the first other player who is up and has a character.
int shown_player_up(int v) {
    if (!coop_hero_down_n(v - 1)) return v;
    for (int i = 1; i <= mk_coop_nplayers(); i++)
        if (i != v && !coop_hero_down_n(i - 1) && present(coop_hero_n(i - 1))) return i;
    return v;
}

}  // namespace

coop_cam_frame coop_cam_framing;

bool coop_cam_log_due(uint32_t* last, uint32_t every) {
    const uint32_t now = coop_now();
    if (*last && coop_age(now, *last) < every) return false;
    *last = now | 1;
    return true;
}

// ecx camera, (time): pops 4.
void sub_00068DC0() {
    const uint32_t camera = g_ecx;
    probe_shift shift;
    if (on("MK_COOP_CAMDUMP")) dump_cameras();
    if (on("MK_COOP_CAMCALLLOG")) log_call(camera);
    const int r = mk_coop_camera_pre(&coop_cam_framing);
    if (r == -1) {
        vavodo_take_over(0, 4);
        return;
    }
    const bool watch = on("MK_VS_V150LOG") && valid(camera);
    const uint32_t w150 = watch ? rd32(camera + kWatchedWord) : 0, w18 = watch ? rd32(camera + CameraView::kCurrent) : 0;
    sub_00068DC0_gen();
    if (watch && s_watch_lines < kWatchLines) {
        const uint32_t n150 = rd32(camera + kWatchedWord), n18 = rd32(camera + CameraView::kCurrent);
        if (n150 != w150 || n18 != w18) {
            mk_dbg("[V150] in 68DC0: +150 %08X -> %08X, +18 %08X -> %08X\n", w150, n150, w18, n18);
            s_watch_lines++;
        }
    }
    if (r == 1) mk_coop_camera_post(&coop_cam_framing);
    versus_hand_off();
}

void coop_view_after() {
    const char* chosen = mk_getenv("MK_COOP_VIEW");
    if (!mk_coop_percam() || (!chosen && !mk_net_on()) || coop_depth != 0 || coop_mode() != 3) return;
    int v = chosen ? std::atoi(chosen) : mk_net_me() + 1;
    if (!chosen && mk_net_on()) v = shown_player_up(v);
    if (v <= 1 || v > mk_coop_nplayers()) return;
    uint32_t camera = 0;
    coop_slot_peek(v - 2, &coop_cam, &camera, sizeof camera);
    if (!present(camera) || coop_view_p1cam != 0) return;
    coop_view_p1cam = rd32(kCameraActor);
    coop_view_put = camera;
    wr32(kCameraActor, camera);
}

int coop_scene_cam() {
    if (rd32(fixes::kScreenId) != kPlayScreen) return 0;
    for (uint32_t k = 0; k < cutscene::kPlayers; k++) {
        const uint32_t record = cutscene::kRecord0 + k * cutscene::kStride;
        const uint32_t camera = rd32(record + kSceneCameraInRecord);
        if (rd32(record + kSceneStateInRecord) == cutscene::kPlaying && present(camera) && rd8(camera + 0x18) &&
            rd8(camera + 0x19))
            return 1;
    }
    return 0;
}

void coop_cameras_reset_for_tests() {
    coop_cam_framing = {};
    s_updates = 0;
    coop_perspective_reset_for_tests();
}
