// The Mount Cinder carry. While a hero is carried he is named in
// mk_vs_cinder_free, so the game's falling step skips him and, for player 2,
// the co-op context code puts the carried position back after his own step;
// every 300 ms a short landing probe lets the game move him freely to see
// whether he stands on ground again.
#include "mods/versus/vs_cinder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_geometry.h"
#include "mods/versus/vs_round.h"
#include "mods/versus/vs_state.h"
#include "mods/versus/vs_stuck.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

// Holds a hero at a fixed height and moves him along his stick while the ground below fails him.
// vs_cinder_walk checks level, camera and characters, then runs step for both players, which
// compares where the game left the hero with where he was left the frame before. Off the carry,
// step tracks his steady height and looks for a drop or a stall; on it, it corrects and extends
// his move, writes the result through hold and from time to time lets go for a probe. The outcome
// is published in mk_vs_cinder_free: the character's address while he is held, 0 otherwise.
constexpr uint32_t kLevelWord = 0x001BB2A4, kCameraWord = 0x0043B164;
constexpr uint32_t kCamLook = 0x40, kCamEye = 0x50;
constexpr uint32_t kPos = 0xF0, kPrevPos = 0x90, kPrevPos2 = 0x140, kVertSpeed = 0x2B4, kWord2B0 = 0x2B0;
// The span that must be readable before a character is touched: the larger of 0x14C and 0x2B8, so
// 0x2B8 bytes, which covers the position and its two copies as well.
constexpr uint32_t kCharacterBytes = kPrevPos2 + 12 > kVertSpeed + 4 ? kPrevPos2 + 12 : kVertSpeed + 4;
constexpr int32_t kCinderLevel = 0;

// Squared, so 0.25 stands for a stick pushed half way.
constexpr float kPushed2 = 0.25f;      // stick length squared that counts as pushing
constexpr float kSpeed = 7.0f;         // units a second
constexpr float kLongestFrame = 0.1f;  // seconds
constexpr float kSteadyFall = -0.1001f, kSteadyDz = 0.012f;
// The count is tested before it is raised, so the height is accepted on the fourth steady frame in
// a row.
constexpr int kSteadyFrames = 2;
constexpr float kDrop = 3.0f;
constexpr float kLavaEdgeY = -138.0f, kSeamLowY = -196.0f, kSeamHighY = -168.0f;
constexpr uint32_t kStallMs = 200, kProbeMs = 300, kCarryLogMs = 700, kWaitLogMs = 400;
// The game moves him on its own from the frame that starts the probe; the next three steps count 4
// down to 1 and the fourth judges the result.
constexpr int kProbeFrames = 4;
constexpr float kLanded = 0.06f, kAheadSeam = 1.5f;
constexpr int kDbgLines = 3000;

struct Carry {
    int on;
    int probe;  // frames left of a landing probe
    // Set while gz holds a height that may be used; without it a fall cannot start the carry.
    int gok;
    float gz;   // the height he last stood steady at
    // Steady frames in a row; one unsteady frame puts it back to 0.
    int gst;
    float lz;
    float zh;   // held at this height
    // Where the last step left him, the base for measuring this frame's progress.
    float lx0, ly0;
    float px, py;  // where the probe began
    // Start of the current stall (0 for none), time of the last step, and time the carry or its
    // latest probe began.
    uint32_t tst, tlast, tpr;
    uint32_t t;    // the carried line's timer
    uint32_t tw;   // the wait line's timer
};
Carry s_carry[2];      // not per player: players 1 and 2 as 0 and 1
int32_t s_lv = -1;     // not per player: the level instance of s_carry
int s_dbg_lines;       // not per player

bool on(const char* name) { return mk_getenv(name) != nullptr; }

float switch_float(const char* name, float fallback) {
    const char* v = mk_getenv(name);
    // Text that is not a number gives 0, not the fallback.
    return v ? static_cast<float>(std::strtod(v, nullptr)) : fallback;
}

// Any answer other than 1 counts as not walkable.
bool walk(float x, float y) { return vs_union_walk(x, y) == 1; }

// Player p's stick from his pad record.

// The camera's forward direction in the ground plane: false when there is none.
bool forward(uint32_t camera, float& fx, float& fy) {
    fx = rdf(camera + kCamLook) - rdf(camera + kCamEye);
    fy = rdf(camera + kCamLook + 4) - rdf(camera + kCamEye + 4);
    const float n = std::sqrt(fx * fx + fy * fy);
    // Eye and look point on one vertical line give no direction; the negated test also refuses
    // NaN.
    if (!(n > 1e-6f)) return false;
    fx /= n;
    fy /= n;
    return true;
}

// Puts him at the point and removes what would move him off it: the vertical speed and the word at
// +2B0 are cleared, and both older position copies are set to the same point so that no motion is
// left between them. The flag is raised around vs_place to mark the placement as the carry's own.
void hold(int p, uint32_t c, float x, float y, float z) {
    mk_vs_cinder_placing = 1;
    const float point[3] = {x, y, z};
    vs_place(c, point);
    mk_vs_cinder_placing = 0;
    wrf(c + kVertSpeed, 0.0f);
    wr32(c + kWord2B0, 0);
    for (uint32_t at : {kPrevPos, kPrevPos2}) {
        wrf(at + c, x);
        wrf(at + c + 4, y);
        wrf(at + c + 8, z);
    }
    mk_vs_cinder_want[p][0] = x;
    mk_vs_cinder_want[p][1] = y;
    mk_vs_cinder_want[p][2] = z;
}

void step(int p, uint32_t c, uint32_t camera, uint32_t now) {
    Carry& s = s_carry[p];
    // The first step after a level change has no earlier time, so it gets a length of 0 instead of
    // a huge one.
    const float h = s.tlast ? static_cast<float>(now - s.tlast) / 1000.0f : 0.0f;
    s.tlast = now;
    const float x = rdf(c + kPos), y = rdf(c + kPos + 4), z = rdf(c + kPos + 8);
    // A round that is not running or a downed hero ends the carry and forgets the steady height,
    // so it has to be earned again.
    if (vs_state != 0 || coop_down[p]) {
        s.on = s.probe = s.gok = 0;
        s.tst = 0;
        s.lx0 = x, s.ly0 = y;
        mk_vs_cinder_free[p] = 0;
        return;
    }
    float sx, sy, fx, fy, dx = 0.0f, dy = 0.0f;
    const VsStickXY stick = vs_player_stick(p);  // the automatic stick for player 1 when on
    sx = stick.x;
    sy = stick.y;
    bool pushing = false;
    if (sx * sx + sy * sy > kPushed2 && forward(camera, fx, fy)) {
        // Turns the stick into a ground direction seen from the camera. With the camera facing (0,
        // 1), stick right (1, 0) gives (1, 0) and stick up (0, 1) gives (0, 1).
        dx = sy * fx + sx * fy;
        dy = sy * fy - sx * fx;
        const float n = std::sqrt(dx * dx + dy * dy);
        if (n > 0.001f) {
            pushing = true;
            dx /= n, dy /= n;
        }
    }
    // The distance he should cover this frame: 17 ms at 7 units a second is 0.119. Capping the
    // frame at 0.1 s keeps a hitch from moving him more than 0.7 at the default speed.
    const float e = (h < kLongestFrame ? h : kLongestFrame) * switch_float("MK_VS_CINDERSPD", kSpeed);
    // Progress along the push since the last step; sideways sliding does not count.
    const float k = pushing ? (x - s.lx0) * dx + (y - s.ly0) * dy : 0.0f;
    const bool log = on("MK_VS_CINDERLOG");
    const float vz = rdf(c + kVertSpeed);

    if (p == 1 && pushing && on("MK_VS_CINDERDBG") && y > kSeamLowY && y < kSeamHighY && now - s.tw > kWaitLogMs) {
        s.tw = now;
        mk_dbg("[CINDERWAIT] P2 at %.2f %.2f along %.3f step %.3f tst %u pm1.5 %d\n", double(x), double(y), double(k),
               double(e), s.tst, vs_union_walk(x + kAheadSeam * dx, y + kAheadSeam * dy));
    }

    if (!s.on) {
        if (vz >= kSteadyFall && std::fabs(z - s.lz) < kSteadyDz) {
            if (s.gst > kSteadyFrames) s.gz = z, s.gok = 1;
            s.gst++;
        } else {
            s.gst = 0;
        }
        s.lz = z;
        // A drop: more than 3 below the steady height, over a walkable cell and below the edge in
        // y. He is held at the height he stood at, so 10.0 stays 10.0 though he is already at 6.9.
        if (s.gok && z < s.gz - kDrop && walk(x, y) && y < kLavaEdgeY) {
            s.on = 1, s.zh = s.gz, s.tst = 0, s.tpr = now;
            if (log)
                mk_dbg("[CINDER] P%d dropping at %.1f %.1f %.1f (stood at %.1f): held up\n", p + 1, double(x), double(y),
                       double(z), double(s.gz));
        } else if (pushing && k <= 0.3f * e + 0.005f) {
            // He pushes but covers less than about a third of the step, so the stall clock starts;
            // any frame with better progress or no push clears it.
            if (!s.tst) s.tst = now | 1;
            // The stall must last over 200 ms, lie in the seam band and have walkable ground 1.5
            // ahead, so leaning on a real wall does not start the carry.
            if (coop_age(now, s.tst) > kStallMs && y > kSeamLowY && y < kSeamHighY &&
                walk(x + kAheadSeam * dx, y + kAheadSeam * dy)) {
                s.on = 1, s.zh = z, s.tst = 0, s.tpr = now;
                if (log) mk_dbg("[CINDER] P%d held at %.1f %.1f %.1f: carried on\n", p + 1, double(x), double(y), double(z));
            }
        } else {
            s.tst = 0;
        }
        // A carry that began just now falls through and is placed in this same frame.
        if (!s.on) {
            mk_vs_cinder_free[p] = 0;
            s.lx0 = x, s.ly0 = y;
            return;
        }
    }

    // During a probe the game's own movement stands; it is just followed, so the next comparison
    // starts from the right spot.
    if (s.probe >= 2) {
        s.probe--;
        s.lx0 = x, s.ly0 = y;
        mk_vs_cinder_free[p] = 0;
        return;
    }
    const bool probe_end = s.probe == 1;
    float tx = x, ty = y;
    if (probe_end) {
        s.probe = 0;
        // Landed means no more than 0.06 below the held height, not falling, and either moving
        // along the stick or not pushing. Without the progress test a hero still stuck at a seam
        // would pass as landed.
        if (z >= s.zh - kLanded && vz >= kSteadyFall && (k > 0.3f * e || !pushing)) {
            s.on = 0, s.gz = z, s.gok = 1;
            if (log) mk_dbg("[CINDER] P%d on the ground again at %.1f %.1f %.1f\n", p + 1, double(x), double(y), double(z));
            mk_vs_cinder_free[p] = 0;
            s.lx0 = x, s.ly0 = y;
            return;
        }
        // A failed probe is undone: the carry resumes from where it began.
        tx = s.px, ty = s.py;
    }
    // Bounds how far he may shift in a frame, so a jump made by the game is scaled back along its
    // own direction.
    const float limit = 1.5f * e + 0.01f;
    const float ox = tx - s.lx0, oy = ty - s.ly0, d = std::sqrt(ox * ox + oy * oy);
    if (d > limit) tx = s.lx0 + ox * limit / d, ty = s.ly0 + oy * limit / d;
    // Outside the walkable cells or past the edge, he goes back to the last spot, which keeps a
    // carry from leaving the ground plan.
    if (ty >= kLavaEdgeY || !walk(tx, ty)) tx = s.lx0, ty = s.ly0;
    // Kept for the debug line, which reports the cell before the added step.
    const float bx = tx, by = ty;
    // The step is added when the game itself moved him less than 60% of it, so the two do not add
    // up to double speed. The cell is tested one unit beyond the step, to stop short of the
    // border.
    if (pushing && e > 0.0f && k < 0.6f * e && walk(tx + (e + 1.0f) * dx, ty + (e + 1.0f) * dy) &&
        ty + e * dy < kLavaEdgeY)
        tx += e * dx, ty += e * dy;
    hold(p, c, tx, ty, s.zh);
    // Done after the hold, so the probe's starting point is the spot just written.
    if (now - s.tpr > kProbeMs) {
        s.tpr = now;
        s.probe = kProbeFrames;
        s.px = tx, s.py = ty;
    }
    if (log && now - s.t > kCarryLogMs) {
        s.t = now;
        mk_dbg("[CINDER] P%d carried: %.1f %.1f %.1f\n", p + 1, double(tx), double(ty), double(s.zh));
    }
    if (on("MK_VS_CINDERDBG") && s_dbg_lines < kDbgLines) {
        s_dbg_lines++;
        mk_dbg("[CINDERDBG] P%d at %.2f %.2f (last %.2f %.2f) along %.3f step %.3f dir %.2f %.2f -> %.2f %.2f%s | walk "
               "here %d, ahead %d\n",
               p + 1, double(x), double(y), double(s.lx0), double(s.ly0), double(k), double(e), double(dx), double(dy),
               double(tx), double(ty), probe_end ? " probe" : "", vs_union_walk(bx, by),
               vs_union_walk(tx + (e + 1.0f) * dx, ty + (e + 1.0f) * dy));
    }
    // He is named again only when no probe runs; 0 hands him to the game.
    mk_vs_cinder_free[p] = s.probe == 0 ? c : 0u;
    s.lx0 = tx, s.ly0 = ty;
}

}  // namespace

void vs_cinder_walk() {
    const uint32_t camera = rd32(kCameraWord);
    // The camera must be readable up to +0x58, the end of the eye's y that forward uses. When any
    // condition fails, both names are cleared so nobody stays held.
    if (on("MK_VS_CINDERKEEP") || !(vs_have & 1) || static_cast<int32_t>(rd32(kLevelWord)) != kCinderLevel ||
        !fixes::there(camera, kCamEye + 8)) {
        mk_vs_cinder_free[0] = mk_vs_cinder_free[1] = 0;
        return;
    }
    // A new level instance makes old heights and times meaningless, even on the same level.
    if (s_lv != static_cast<int32_t>(coop_level_n)) {
        s_lv = static_cast<int32_t>(coop_level_n);
        for (Carry& s : s_carry) s.on = s.probe = s.gok = 0, s.tst = s.tlast = 0;
    }
    const uint32_t now = coop_now();
    const uint32_t chars[2] = {coop_first_char, coop_p2};
    for (int p = 0; p < 2; p++) {
        // A missing character is skipped alone; the other player is still stepped.
        if (!fixes::there(chars[p], kCharacterBytes)) {
            mk_vs_cinder_free[p] = 0;
            continue;
        }
        step(p, chars[p], camera, now);
    }
}

void vs_cinder_reset_for_tests() {
    for (Carry& s : s_carry) s = {};
    s_lv = -1;
    s_dbg_lines = 0;
}
