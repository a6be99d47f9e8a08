// Screen projection of world points and the aim-dot picture. Every read
// through the view, device or camera word follows the valid-pointer rule
// with the whole span it reads; anything unusable leaves the frustum way to
// the eye/target way, and that to no point at all.
#include "mods/coop_hud/projection.h"

#include <cmath>
#include <cstdio>

#include "guest/cameras/camera.h"
#include "guest/d3d/d3d_device.h"
#include "guest/scene/render_view.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/guest_span.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

// Both projection ways write this only when they return 1; after a 0 it still holds the depth of
// an earlier point.
float coop_proj_z = 0.0f;
uint32_t coop_aimdot_px[kDotW * kDotH];

namespace {

using View = scene::RenderView;

// The view object's frustum corners (x, y, z): the near rectangle's corners
// at frame (0, 0), (640, 0), the one opposite the first, (0, 480), and the
// far corner on the edge through the first.
constexpr uint32_t kC0 = 0xC8, kC1 = 0xD8, kC2 = 0xE8, kC3 = 0xF8, kC4 = 0x108;
// Ends after the third float of the last corner, so one span check covers all five corner reads.
constexpr uint32_t kViewBytes = kC4 + 12;
// The logged stretch of the view object: four floats at 0x98 ... 0x1F8.
constexpr uint32_t kLogFirst = 0x98, kLogLast = 0x1F8, kLogBytes = kLogLast + 16;

// The device's projection matrix, row by row.
constexpr uint32_t kProj11 = 0x850, kProj22 = 0x864, kProj33 = 0x878, kProj43 = 0x888;
// The player camera's target and eye.
constexpr uint32_t kCamTarget = 0x40, kCamEye = 0x50, kCamBytes = kCamEye + 12;

constexpr float kFrameW = 640.0f, kFrameH = 480.0f;
constexpr uint32_t kLogPeriodMs = 1000;
constexpr float kFar = 1e9f;

// The times of the last comparison and camera lines (global).
uint32_t s_proj_lt, s_old_lt;

struct V3 {
    float x, y, z;
};
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 rd3(uint32_t at) { return {rdf(at), rdf(at + 4), rdf(at + 8)}; }

// The stamp of a log period: the clock, 1 for a clock of 0 (0 is never).
bool due(uint32_t& stamp, uint32_t now) {
    // Unsigned subtraction keeps the age right when the clock wraps. With a stamp of 5000, 5999 is
    // refused and 6000 passes.
    if (stamp && now - stamp < kLogPeriodMs) return false;
    stamp = now ? now : 1;
    return true;
}

// Checked up to the end of the last matrix word used here; 0 tells the caller to do without the
// device.
uint32_t device() {
    const uint32_t d = rd32(d3d::kDevicePointer);
    return coop_span_ok(d, kProj43 + 4) ? d : 0;
}
uint32_t camera() {
    const uint32_t c = rd32(cameras::kViewWord);
    return coop_span_ok(c, kCamBytes) ? c : 0;
}

// Runs at the head of the eye/target way, before its checks, so the lines also appear when that
// projection fails.
void camera_lines() {
    if (!mk_getenv("MK_COOP_CAMOBJLOG") || !due(s_old_lt, coop_now())) return;
    const uint32_t cam_word = rd32(cameras::kViewWord), cam = camera();
    const V3 zero{0, 0, 0};
    const V3 eye = cam ? rd3(cam + kCamEye) : zero, target = cam ? rd3(cam + kCamTarget) : zero;
    const uint32_t view = coop_persp_obj;
    const bool view_ok = coop_span_ok(view, kLogBytes);
    const V3 veye = view_ok ? rd3(view + kCamEye) : zero, vtarget = view_ok ? rd3(view + kCamTarget) : zero;
    mk_dbg("[CAMOBJ] player camera %08X eye %.1f %.1f %.1f target %.1f %.1f %.1f | shot camera %08X%s eye %.1f %.1f "
           "%.1f target %.1f %.1f %.1f\n",
           cam_word, eye.x, eye.y, eye.z, target.x, target.y, target.z, view, view == cam_word ? " (same)" : "",
           veye.x, veye.y, veye.z, vtarget.x, vtarget.y, vtarget.z);
    if (!view_ok) return;
    char line[1024];
    int used = std::snprintf(line, sizeof line, "[CAMOBJ] shot camera floats:");
    // snprintf returns the length it wanted, which can exceed the buffer. The test on `used` stops
    // the loop before sizeof line - used could wrap to a huge size.
    for (uint32_t at = kLogFirst; at <= kLogLast && used > 0 && used < static_cast<int>(sizeof line); at += 0x10)
        used += std::snprintf(line + used, sizeof line - used, " | %X: %.2f %.2f %.2f %.2f", at, rdf(view + at),
                              rdf(view + at + 4), rdf(view + at + 8), rdf(view + at + 12));
    mk_dbg("%s\n", line);
}

}  // namespace

int coop_project_old(float x, float y, float z, float* fx, float* fy) {
    camera_lines();
    const uint32_t dev = device(), cam = camera();
    if (!dev || !cam) return 0;
    const V3 eye = rd3(cam + kCamEye);
    const V3 F = rd3(cam + kCamTarget) - eye;
    const float len = std::sqrt(dot(F, F));
    // Written as a negated comparison so that a NaN from bad camera floats is refused too; the
    // later tests have the same form.
    if (!(len >= 0.0001f)) return 0;
    const V3 f = F * (1.0f / len);
    const float h = std::sqrt(f.x * f.x + f.y * f.y);
    // h is the length of the view direction's ground part and divides both side vectors below, so
    // it must not be near zero.
    if (!(h >= 0.0001f)) return 0;  // looking straight up or down
    const V3 d = V3{x, y, z} - eye;
    const float depth = dot(d, f);
    if (!(depth >= 0.5f)) return 0;
    // A scale of 1 puts a point half its depth to the right at (1 + 0.5) * 320 = 480; a point
    // straight ahead lands on 320.
    const float sx = rdf(dev + kProj11), sy = rdf(dev + kProj22);
    if (!(sx > 0.0f) || !(sy > 0.0f)) return 0;
    // Right and up, both of unit length and square to f. Looking along +y, f = (0, 1, 0) gives r =
    // (1, 0, 0) and u = (0, 0, 1).
    const V3 r{f.y / h, -f.x / h, 0.0f};
    const V3 u{-f.x * f.z / h, -f.y * f.z / h, h};
    float rd = dot(r, d);
    const float ud = dot(u, d);
    if (mk_getenv("MK_COOP_TAGFLIP")) rd = -rd;
    *fx = (1.0f + sx * rd / depth) * (kFrameW / 2);
    *fy = (1.0f - sy * ud / depth) * (kFrameH / 2);
    coop_proj_z = depth;
    return 1;
}

int coop_project(float x, float y, float z, float* fx, float* fy) {
    const uint32_t view = coop_persp_obj;
    if (mk_getenv("MK_COOP_OLDPROJECT") || !coop_span_ok(view, kViewBytes)) return coop_project_old(x, y, z, fx, fy);
    const float n = rdf(view + View::kNear), f = rdf(view + View::kFar);
    // The corners stand for a 640 x 480 frame, so a view of another size goes the eye/target way.
    if (!(n > 0.01f) || !(f > n) || rdf(view + View::kWidth) != kFrameW || rdf(view + View::kHeight) != kFrameH)
        return coop_project_old(x, y, z, fx, fy);
    const V3 c0 = rd3(view + kC0), c1 = rd3(view + kC1), c2 = rd3(view + kC2), c3 = rd3(view + kC3),
             c4 = rd3(view + kC4);
    // The edge from c0 to c4 covers the depth from n to f, so going back n / (f - n) of it reaches
    // the eye. With n = 1 and f = 101 that is a hundredth of the edge.
    const V3 eye = c0 - (c4 - c0) * (n / (f - n));
    // From the eye to the middle of the near rectangle, found as the midpoint of two opposite
    // corners.
    const V3 axis = (c0 + c2) * 0.5f - eye;
    const float l2 = dot(axis, axis);
    if (!(l2 >= 1e-6f)) return coop_project_old(x, y, z, fx, fy);
    const V3 p = V3{x, y, z} - eye;
    const float d = dot(axis, p);
    // d / l2 is the depth in units of the near distance, so points down to a quarter of that
    // distance still project.
    if (!(d > 0.25f * l2)) return coop_project_old(x, y, z, fx, fy);  // behind the eye or too near
    const V3 down = c3 - c0, across = c1 - c0;
    const float aa = dot(down, down), bb = dot(across, across);
    if (!(aa >= 1e-8f) || !(bb >= 1e-8f)) return coop_project_old(x, y, z, fx, fy);
    // Scaling p by l2 / d slides the point along its sight line onto the near rectangle's plane; q
    // is that spot seen from the first corner.
    const V3 q = eye + p * (l2 / d) - c0;
    // The share of each edge that q covers, times the frame size: halfway across gives 320.
    // Nothing is clipped, so points off the screen give values outside the frame.
    const float px = kFrameW * dot(q, across) / bb, py = kFrameH * dot(q, down) / aa;
    const float depth = d / std::sqrt(l2);
    if (mk_getenv("MK_COOP_PROJLOG") && due(s_proj_lt, coop_now())) {
        float ox = -1.0f, oy = -1.0f;
        const int old = coop_project_old(x, y, z, &ox, &oy);
        mk_dbg("[PROJ] frustum %.1f,%.1f (%.1f away) | eye/target way %s %.1f,%.1f (%.1f away)\n", px, py, depth,
               old ? "" : "(none)", ox, oy, coop_proj_z);
    }
    *fx = px;
    *fy = py;
    // Set after the comparison above, because coop_project_old stores its own depth in the same
    // global.
    coop_proj_z = depth;
    return 1;
}

// Inverts z = m33 + m43 / distance. With m33 = 1.01 and m43 = -1.01 a value of 0.5 gives -1.01 /
// -0.51, about 1.98. Values from 0.99999 up, and NaN, count as far.
float coop_depth_dist(float z) {
    if (!(z < 0.99999f)) return kFar;
    const uint32_t dev = device();
    if (!dev) return kFar;
    const float t = z - rdf(dev + kProj33);
    if (!(std::fabs(t) >= 1e-7f)) return kFar;
    return rdf(dev + kProj43) / t;
}

void coop_dot_draw() {
    for (uint32_t r = 0; r < kDotH; r++)
        for (uint32_t c = 0; c < kDotW; c++) {
            // The centre lies between texels. Rows count half, so the radius of 30 covers 30
            // columns but 60 rows.
            const float dx = static_cast<float>(c) - 31.5f, dy = (static_cast<float>(r) - 63.5f) * 0.5f;
            // Coverage is full up to d = 29.5 and gone at 30.5; at d = 30 it is 0.5, which gives
            // alpha 120 of the highest 240.
            const float d = std::sqrt(dx * dx + dy * dy), a = 30.0f - d + 0.5f;
            uint32_t texel = 0;
            if (a > 0.0f) {
                const uint32_t alpha = static_cast<uint32_t>((a < 1.0f ? a : 1.0f) * 240.0f);
                texel = alpha << 24 | (d > 23.0f ? 0x181818u : 0xFFFFFFu);
            }
            coop_aimdot_px[r * kDotW + c] = texel;
        }
}

void coop_hud_projection_reset_for_tests() {
    coop_proj_z = 0.0f;
    for (uint32_t& t : coop_aimdot_px) t = 0;
    s_proj_lt = s_old_lt = 0;
}
