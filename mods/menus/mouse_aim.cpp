// Mouse aiming and steering on the play screen (unit-circle vectors the pad
// filter writes into player 1's left stick) and the mouse script that
// replaces the real mouse with timed events for unattended runs.
#include "mods/menus/mouse_aim.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "gpu/present_hooks.h"
#include "input/gfx_settings.h"
#include "mods/menus/front_end.h"
#include "mods/menus/pad_filter.h"
#include "mods/menus/script_text.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/window_messages.h"

int mk_steer_active;  // not per player
int s_steer_on, s_aim_on;  // not per player
float s_steer_x = 0, s_steer_y = -1, s_aim_x, s_aim_y;  // not per player

namespace {

constexpr int kSetSensitivity = 18, kSetInvert = 21;
constexpr float kSpaceW = 1280, kSpaceH = 960;  // aiming's space for scripted positions
// A motion further than this (units) is cut before it is made whole.
constexpr float kMotionCut = 100000;

struct aim_state {
    float ax = 0, ay = 0;   // the aim vector
    float sx = -1, sy = -1; // the last scripted position in aiming's space
    float rx = 0, ry = -1;  // the raw steering vector
    bool captured = false;  // the mouse is captured by aiming or steering
};
aim_state s_a;  // not per player

struct script_state {
    bool tried = false, started = false;
    int n = 0, at = 0;
    uint64_t t0 = 0;
    mouse_event ev[kMouseEvents];
};
script_state s_ms;  // not per player

bool on(const char* name) { return mk_getenv(name) != nullptr; }

float factor() {
    static const float kSens[5] = {0.5f, 0.75f, 1.0f, 1.5f, 2.0f};
    const uint32_t v = xbox_GfxGet(kSetSensitivity);
    return (v < 5 ? kSens[v] : 1.0f) / 160.0f;
}

// The invert setting applied to a motion.
void invert(float* mx, float* my) {
    const uint32_t v = xbox_GfxGet(kSetInvert);
    if (v == 2 || v == 3) *mx = -*mx;
    if (v == 1 || v == 3) *my = -*my;
}

// (x, y) += k (mx, my), kept within the unit circle.
void push(float* x, float* y, float k, float mx, float my) {
    *x += k * mx;
    *y += k * my;
    const float len = std::sqrt(*x * *x + *y * *y);
    if (len > 1) {
        *x /= len;
        *y /= len;
    }
}

float whole(float v) { return std::trunc(std::fmin(std::fmax(v, -kMotionCut), kMotionCut)); }

// The captured mouse's motion since the last call; false when the window
// reports nothing. The first call of a capture only starts it (no motion).
bool captured_motion(float* mx, float* my) {
    int dx = 0, dy = 0, cw = 0, ch = 0;
    if (!xbox_FramebufferMouseDelta(&dx, &dy, &cw, &ch)) return false;
    if (!s_a.captured) {
        s_a.captured = true;
        return false;
    }
    *mx = static_cast<float>(dx);
    *my = static_cast<float>(dy);
    return true;
}

void load_script() {
    s_ms.tried = true;
    const char* path = mk_getenv("MK_MOUSE_SCRIPT");
    if (!path) return;
    if (FILE* f = std::fopen(path, "rb")) {
        // Events are short lines: 256 of the longest fit in far less.
        std::vector<char> text(kMouseEvents * (kMouseLineBytes + 1) * 4);
        const size_t size = std::fread(text.data(), 1, text.size(), f);
        std::fclose(f);
        s_ms.n = mouse_script_parse(text.data(), size, s_ms.ev, kMouseEvents);
    }
}

bool script_starts() {
    using namespace front_end;
    const uint32_t screen = rd32(kScreenId);
    if (screen == kScreenMenu && rd32(kMmState) == kMmList && s_nel[s_cur ^ 1] > 9) return true;
    const char* play = mk_getenv("MK_MOUSE_PLAY");
    return play && screen == static_cast<uint32_t>(std::strtoul(play, nullptr, 10));
}

}  // namespace

int mouse_script_loaded() {
    if (!s_ms.tried) load_script();
    return s_ms.n > 0 ? 1 : 0;
}

int mouse_script(int* valid, float* x, float* y, uint32_t* buttons) {
    if (!mouse_script_loaded()) return 0;
    *valid = 0;
    *buttons = 0;
    const uint64_t now = mk_tick_ms();
    if (!s_ms.started) {
        if (!script_starts()) return 1;
        s_ms.started = true;
        s_ms.t0 = now;
    }
    const uint64_t elapsed = now - s_ms.t0;
    for (; s_ms.at < s_ms.n && s_ms.ev[s_ms.at].t <= elapsed; s_ms.at++) {
        const mouse_event& e = s_ms.ev[s_ms.at];
        const int32_t before = s_ms.at ? s_ms.ev[s_ms.at - 1].flags : 0;
        if ((e.flags & 1) && !(before & 1)) xbox_fb_clicks[0].fetch_add(1, std::memory_order_relaxed);
        if ((e.flags & 2) && !(before & 2)) xbox_fb_clicks[1].fetch_add(1, std::memory_order_relaxed);
        if (e.flags & 8) xbox_fb_wheel.fetch_sub(1, std::memory_order_relaxed);
        if (e.flags & 16) xbox_fb_wheel.fetch_add(1, std::memory_order_relaxed);
        mk_dbg("[MOUSE] script %u ms: %.0f,%.0f buttons %d\n", e.t, static_cast<double>(e.x), static_cast<double>(e.y),
               e.flags & 3);
    }
    if (!s_ms.at) return 1;
    const mouse_event& last = s_ms.ev[s_ms.at - 1];
    float map[5] = {0, 0, 1, 1, 1};
    xbox_PresentMap(map);
    *x = last.x / 640.0f * map[2] + map[0];
    *y = last.y / 480.0f * map[3] + map[1];
    *buttons = static_cast<uint32_t>(last.flags & 3);
    *valid = 1;
    return 1;
}

void aim_frame() {
    float mx = 0, my = 0;
    int valid = 0;
    float x = 0, y = 0;
    uint32_t buttons = 0;
    if (mouse_script(&valid, &x, &y, &buttons)) {
        float map[5] = {0, 0, 1, 1, 1};
        xbox_PresentMap(map);
        if (valid && map[2] > 0.01f && map[3] > 0.01f) {
            const float px = (x - map[0]) / map[2] * kSpaceW, py = (y - map[1]) / map[3] * kSpaceH;
            if (s_a.sx >= 0) {
                mx = whole(px - s_a.sx);
                my = whole(py - s_a.sy);
            }
            s_a.sx = px;
            s_a.sy = py;
        }
    } else {
        captured_motion(&mx, &my);
    }
    if (mx != 0 || my != 0) {
        const float k = factor();
        if (on("MK_MOUSELOG"))
            mk_dbg("[MOUSE] aim %+d %+d -> stick %.2f %.2f\n", static_cast<int>(mx), static_cast<int>(my),
                   static_cast<double>(s_a.ax + k * mx), static_cast<double>(s_a.ay + k * my));
        invert(&mx, &my);
        push(&s_a.ax, &s_a.ay, k, mx, my);
        s_aim_on = 1;
    }
    s_aim_x = s_a.ax;
    s_aim_y = s_a.ay;
}

void aim_reset() {
    s_a.ax = s_a.ay = 0;
    s_a.sx = s_a.sy = -1;
    s_aim_on = 0;
    s_aim_x = s_aim_y = 0;
}

void steer_frame() {
    const bool script = mouse_script_loaded() != 0;
    float mx = 0, my = 0;
    bool test = false;
    if (const char* fixed = mk_getenv("MK_STEERTEST")) {
        test = std::sscanf(fixed, "%f,%f", &mx, &my) == 2 && std::isfinite(mx) && std::isfinite(my);
        mx = test ? std::fmin(std::fmax(mx, -kMotionCut), kMotionCut) : 0;
        my = test ? std::fmin(std::fmax(my, -kMotionCut), kMotionCut) : 0;
    } else if (!script && s_a.captured) {
        // Read every frame, so motion made while not pushing forward is
        // dropped rather than kept for the next push.
        int dx = 0, dy = 0, cw = 0, ch = 0;
        if (xbox_FramebufferMouseDelta(&dx, &dy, &cw, &ch)) {
            mx = static_cast<float>(dx);
            my = static_cast<float>(dy);
        }
    }
    const uint64_t now = mk_tick_ms();
    if (!mark_within(s_fwd_tick, now, 150)) return;
    if (!script && !s_a.captured) {
        // The capture starts with the first push: that frame only centres
        // the mouse.
        if (test && mx == 0 && my == 0) return;
        int dx = 0, dy = 0, cw = 0, ch = 0;
        xbox_FramebufferMouseDelta(&dx, &dy, &cw, &ch);
        s_a.captured = true;
        return;
    }
    if (mx == 0 && my == 0) return;
    const int lx = static_cast<int>(whole(mx)), ly = static_cast<int>(whole(my));
    invert(&mx, &my);
    push(&s_a.rx, &s_a.ry, factor(), mx, my);
    if (!on("MK_STEER_DIR")) {
        s_steer_x = s_a.rx;
        s_steer_y = s_a.ry;
    } else if (const float len = std::sqrt(s_a.rx * s_a.rx + s_a.ry * s_a.ry); len > 0.05f) {
        s_steer_x = s_a.rx / len;
        s_steer_y = s_a.ry / len;
    }
    if (on("MK_MOUSELOG"))
        mk_dbg("[MOUSE] steer %+d %+d -> stick %.2f %.2f\n", lx, ly, static_cast<double>(s_steer_x), static_cast<double>(s_steer_y));
}

void steer_reset() {
    s_a.rx = 0;
    s_a.ry = -1;
    s_steer_x = 0;
    s_steer_y = -1;
}

void aim_release() {
    if (s_a.captured) xbox_FramebufferMouseRelease();
    s_a.captured = false;
}

void mouse_aim_reset_for_tests() {
    s_a = aim_state{};
    s_ms = script_state{};
    s_steer_on = s_aim_on = 0;
    s_steer_x = 0;
    s_steer_y = -1;
    s_aim_x = s_aim_y = 0;
    mk_steer_active = 0;
}
