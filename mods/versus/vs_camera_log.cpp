// The versus camera's diagnostics. Timers run on the co-op clock; a time of 0
// means never (stored times are OR 1).
#include "mods/versus/vs_camera_log.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "window/present_request.h"

namespace {

// Prints the camera's words from guest memory to the debug log, and can steer the camera over a
// grid to photograph it cell by cell. The logging entry points test their environment switch first
// and then a timer or a comparison with the values last printed, so an unchanged camera adds few
// lines. Those timers and last values are the statics below, updated as lines are printed. The
// survey is the one part that writes to the camera; its true result tells the caller that look
// point and eye are already placed for this call.
constexpr uint32_t kLook = 0x40, kEye = 0x50, kEye2 = 0x74, kView = 0x18, kViewFov = 0x14;
constexpr uint32_t kFov2 = 0x174, kType = 0x178, kBlockA = 0x130, kBlockB = 0x140;
constexpr uint32_t kDumpWords = 64;  // +0x00..+0xFC
constexpr size_t kDumpChars = 1100;

COOP_PP(uint32_t, s_pull_t, 0);
COOP_PP(uint32_t, s_copy_t, 0);
COOP_PP(uint32_t, s_line_t, 0);
COOP_PP(uint32_t, s_words_t, 0);
COOP_PP(uint32_t, s_dump_t, 0);
COOP_PP(float, s_fov[4], {NAN, NAN, NAN, NAN});
COOP_PP(int, s_type, -1);
COOP_PP(uint32_t, s_view, 0);
COOP_PP(uint32_t, s_dump_cam, 0);
COOP_PP(uint32_t, s_dump_words[kDumpWords], {});

// The survey's grid, read once: x0, y0, x1, y1, step, height.
int s_survey_read = 0;          // not per player
float s_survey[6];              // not per player
int s_survey_nx, s_survey_ny;   // not per player
uint32_t s_survey_t0;           // not per player
int s_survey_shot = -1;         // not per player: the last cell photographed

bool set(const char* name) { return mk_getenv(name) != nullptr; }
uint32_t stamp(uint32_t now) { return now | 1u; }
// True once `period` ms have passed since `last` (or nothing was logged yet).
bool due(uint32_t& last, uint32_t now, uint32_t period) {
    // The subtraction is unsigned, so the elapsed time stays right when the millisecond clock
    // wraps past zero.
    if (last && now - last < period) return false;
    last = stamp(now);
    return true;
}
// A character word below 0x10000 is taken as no character: 0.0 is printed instead of reading
// through it.
float player1(uint32_t offset) { return coop_first_char >= 0x10000 ? rdf(coop_first_char + offset) : 0.0f; }

// Appends one formatted item while the text stays within `cap` characters.
template <class... Args>
void append(char* text, size_t cap, const char* format, Args... args) {
    const size_t used = std::strlen(text);
    char item[80];
    const int n = std::snprintf(item, sizeof item, format, args...);
    // An item that snprintf had to cut, or that would pass the cap, is left out whole. The buffer
    // must hold cap + 1 bytes, because the copy takes the terminator along.
    if (n > 0 && static_cast<size_t>(n) < sizeof item && used + static_cast<size_t>(n) <= cap)
        std::memcpy(text + used, item, static_cast<size_t>(n) + 1);
}

void log_fov(uint32_t camera, float cx, float cy, float z) {
    const uint32_t view = rd32(camera + kView);
    // The view pointer is checked before it is followed; an unreadable one gives NaN, which then
    // shows in the line.
    const float view_fov = fixes::there(view + kViewFov, 4) ? rdf(view + kViewFov) : NAN;
    const float now[4] = {rdf(camera), rdf(camera + 4), rdf(camera + kFov2), view_fov};
    bool moved = false;
    // Compares with the values last printed, not with the last call, so a slow drift still shows:
    // after 60.00 was printed, 60.15 stays silent and 60.25 prints. NaN has a test of its own
    // because a comparison with it is false; NaN to a number counts as a move, NaN to NaN does
    // not.
    for (int i = 0; i < 4; i++)
        if (std::isnan(s_fov[i]) != std::isnan(now[i]) || std::fabs(now[i] - s_fov[i]) > 0.2f) moved = true;
    if (!moved) return;
    for (int i = 0; i < 4; i++) s_fov[i] = now[i];
    mk_dbg("[VSFOV] +0 %.2f +4 %.2f +174 %.2f view+14 %.2f (view %08X) heroes %.1f %.1f %.1f\n", now[0], now[1], now[2],
           now[3], view, cx, cy, z);
}

void log_type(uint32_t camera, float cx, float cy) {
    const int type = rd8(camera + kType);
    const uint32_t view = rd32(camera + kView);
    // A change of either value prints the line. An old type of -1 in it means nothing was printed
    // before.
    if (type == s_type && view == s_view) return;
    mk_dbg("[VSCAM] +178 %d -> %d, +18 %08X, heroes %.1f %.1f, +130 %.1f %.1f %.1f +140 %.1f %.1f %.1f\n", s_type, type,
           view, cx, cy, rdf(camera + kBlockA), rdf(camera + kBlockA + 4), rdf(camera + kBlockA + 8),
           rdf(camera + kBlockB), rdf(camera + kBlockB + 4), rdf(camera + kBlockB + 8));
    s_type = type;
    s_view = view;
}

void log_words(uint32_t camera) {
    char items[32 * 80] = "";
    // An item has at most 79 characters, so 32 of them need 2528 and fit the 2559 allowed here.
    for (uint32_t i = 0; i < 32; i++) append(items, sizeof items - 1, " %X:%.2f", 4 * i, rdf(camera + 4 * i));
    mk_dbg("[CAMW] P1 %.1f %.1f |%s\n", player1(0xF0), player1(0xF4), items);
}

// The words of +0x00..+0xFC that changed since this camera's last dump (all
// of them on its first), leaving out the look point and the eye.
void dump_words(uint32_t camera, uint32_t now) {
    // The remembered words belong to one camera, so another address makes all of them count as
    // changed.
    const bool first = s_dump_cam != camera;
    char items[kDumpChars + 1] = "";
    for (uint32_t i = 0; i < kDumpWords; i++) {
        const uint32_t offset = 4 * i, word = rd32(camera + offset);
        const bool skipped = (offset >= kLook && offset < kLook + 12) || (offset >= kEye && offset < kEye + 12);
        if (!skipped && (first || word != s_dump_words[i]))
            append(items, kDumpChars, " +%X %08X(%.2f)", offset, word, rdf(camera + offset));
        // Skipped words are remembered too, so the table mirrors the camera as of this dump.
        s_dump_words[i] = word;
    }
    s_dump_cam = camera;
    mk_dbg("[CAMD] t %u cm %08X P1 %.1f %.1f |%s\n", now, camera, player1(0xF0), player1(0xF4), items);
}

}  // namespace

bool vs_cam_survey(uint32_t camera) {
    // The switch is parsed once even when it is malformed; a grid size of 0 then keeps the survey
    // off until the reset.
    if (!s_survey_read) {
        s_survey_read = 1;
        const char* v = mk_getenv("MK_VS_TOPCAM");
        float* g = s_survey;
        if (v && std::sscanf(v, "%f,%f,%f,%f,%f,%f", &g[0], &g[1], &g[2], &g[3], &g[4], &g[5]) == 6 && g[4] > 0.0f) {
            // Both ends of the range are cells: from 0 to 100 with step 25 gives 4 + 1 = 5
            // columns.
            s_survey_nx = static_cast<int>((g[2] - g[0]) / g[4]) + 1;
            s_survey_ny = static_cast<int>((g[3] - g[1]) / g[4]) + 1;
            s_survey_t0 = coop_now();
        } else {
            s_survey_nx = s_survey_ny = 0;
        }
    }
    if (s_survey_nx <= 0 || s_survey_ny <= 0) return false;
    const uint32_t since = coop_now() - s_survey_t0;
    // A cell lasts 2500 ms. With 5 columns, 17600 ms gives cell 7, which is column 2 of row 1.
    const int k = static_cast<int>(since / 2500u);
    // The product is taken in 64 bits so a large grid cannot overflow it. Past the last cell the
    // answer is false and the camera is no longer written.
    if (static_cast<int64_t>(k) >= static_cast<int64_t>(s_survey_nx) * s_survey_ny) return false;
    const float x = s_survey[0] + static_cast<float>(k % s_survey_nx) * s_survey[4];
    // Rows run from y1 downward, while columns run from x0 upward.
    const float y = s_survey[3] - static_cast<float>(k / s_survey_nx) * s_survey[4];
    // The eye stands 0.5 off the look point in y, so the view direction keeps a part in the ground
    // plane.
    const float look[3] = {x, y, 0.0f}, eye[3] = {x, y - 0.5f, s_survey[5]};
    for (uint32_t i = 0; i < 3; i++) {
        wrf(camera + kLook + 4 * i, look[i]);
        wrf(camera + kEye + 4 * i, eye[i]);
    }
    // The picture waits until 2000 ms into the cell, and the remembered cell number keeps it to
    // one request per cell.
    if (since - static_cast<uint32_t>(k) * 2500u > 2000u && s_survey_shot != k) {
        s_survey_shot = k;
        const char* folder = mk_getenv("MK_VS_TOPDIR");
        char name[260];
        std::snprintf(name, sizeof name, "%s/top_%03d_%d_%d.bmp", folder ? folder : ".", k, static_cast<int>(x),
                      static_cast<int>(y));
        xbox_PresentDumpRequest(name);
    }
    return true;
}

void vs_cam_log_pull(float cx, float cy, float lookz, float back, float up, float pull, float want) {
    // The timer is tested last, so it is not stamped while the switch is off.
    if (!set("MK_VS_CAMLOG") || !due(s_pull_t, coop_now(), 1000)) return;
    mk_dbg("[VSCAM] look %.1f %.1f %.1f dir %.2f %.2f back %.1f up %.1f pull %.2f want %.2f\n", cx, cy, lookz,
           vs_cam_dx, vs_cam_dy, back, up, pull, want);
}

void vs_cam_log_copy(uint32_t camera, const float* eye) {
    if (!set("MK_VS_CAMLOG")) return;
    const float dx = rdf(camera + kEye2) - eye[0], dy = rdf(camera + kEye2 + 4) - eye[1],
                dz = rdf(camera + kEye2 + 8) - eye[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negation so that a NaN distance is also dropped. The timer comes second, so
    // small differences do not use up the second.
    if (!(d > 3.0f) || !due(s_copy_t, coop_now(), 1000)) return;
    mk_dbg("[VSCAM] the game's eye %.1f from ours: set to ours\n", d);
}

void vs_cam_log_call(uint32_t camera, float cx, float cy, float z, float back, float up) {
    const uint32_t now = coop_now();
    if (set("MK_VS_CAMLOG")) {
        // These two run on each call while the switch is set, as they look for changes and not for
        // elapsed time.
        log_fov(camera, cx, cy, z);
        log_type(camera, cx, cy);
        if (due(s_line_t, now, 500))
            mk_dbg("[VSCAM] t %u heroes %.1f %.1f, eye back %.1f up %.1f, heading %.2f %.2f, inside %d\n", now, cx, cy,
                   back, up, vs_cam_dx, vs_cam_dy,
                   vs_eye_inside(rdf(camera + kEye), rdf(camera + kEye + 4)));
    }
    if (set("MK_VS_CAMW") && due(s_words_t, now, 1500)) log_words(camera);
    if (set("MK_VS_CAMDUMP") && due(s_dump_t, now, 700)) dump_words(camera, now);
}

void vs_camera_log_reset_for_tests() {
    s_pull_t = s_copy_t = s_line_t = s_words_t = s_dump_t = 0;
    for (float& f : s_fov) f = NAN;
    s_type = -1;
    s_view = 0;
    s_dump_cam = 0;
    std::memset(s_dump_words, 0, sizeof s_dump_words);
    // Clearing this makes the next survey call parse its switch again, which is why the grid's
    // floats need no reset.
    s_survey_read = 0;
    s_survey_nx = s_survey_ny = 0;
    s_survey_t0 = 0;
    s_survey_shot = -1;
}
