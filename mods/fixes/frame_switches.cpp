// The frame hook's developer switches of the player's own sections: the yaw
// search, the effect test and level unlock, the animation probe and the
// position log. Logs only read the game; test tools change it.
//
// Beyond the game: the level unlock marks the four heroes' runs of level
// bytes (hero h's level j at 0x004AB68F + 15h + j) and never the progress
// block's difficulty and hero bytes just below hero 1's run.
#include "mods/fixes/frame_switches.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "guest/spawning/game_object.h"
#include "mods/fixes/effect_calls.h"
#include "mods/fixes/fix_text.h"
#include "mods/fixes/game_words.h"
#include "mods/net/frame_clock.h"
#include "runtime/env.h"
#include "runtime/guest_math.h"
#include "runtime/vavodo.h"

using fixes::append_format;
using fixes::kPlayer;
using fixes::there;

namespace {

constexpr uint32_t kHeadingCos = 0x60, kHeadingSin = 0x64, kHeadingNegSin = 0x70, kHeadingCos2 = 0x74;
constexpr uint32_t kYawBytes = 4096, kProbeBytes = 8192;
constexpr size_t kYawLine = 1400, kProbeLine = 4000;
constexpr uint32_t kTestEffect = 309;
constexpr uint32_t kHeroRuns = 0x004AB69E, kRunBytes = 15, kHeroes = 4;
constexpr double kTwoPi = 6.283185307179586, kHalfPi = 1.5707963267948966;
constexpr double kDegree = 0.0174533;

constexpr int64_t kUnread = -1000000000, kOff = -1000000001;

struct SwitchState {
    uint32_t yaw_frames = 0, fx_frames = 0, pos_frames = 0;
    // The animation probe: its switch (kUnread, kOff or from), the frames
    // and moving frames counted, the player of the snapshot and where he was.
    int64_t probe_from = kUnread, probe_count = 0;
    int32_t probe_frames = 0;
    int64_t probe_moving = 0;
    uint32_t probe_player = 0;
    float probe_x = 0, probe_y = 0;
    uint32_t probe_words[kProbeBytes / 4] = {};
};
SwitchState s_fs;

bool on(const char* name) { return mk_getenv(name) != nullptr; }

// |x - y| taken modulo `period`.
double apart(double x, double y, double period) {
    double d = std::fmod(x - y, period);
    if (d < 0) d += period;
    return d < period - d ? d : period - d;
}

// A float of the player that may hold his heading a (radians): a itself,
// a plus or minus a quarter turn (modulo a turn), or a in degrees.
bool looks_like(double v, double a) {
    if (std::fabs(v - a) <= 0.02 || apart(v, a, kTwoPi) <= 0.02) return true;
    if (apart(v, a + kHalfPi, kTwoPi) <= 0.02 || apart(v, a - kHalfPi, kTwoPi) <= 0.02) return true;
    return apart(v, a / kDegree, 360.0) <= 1.0;
}

}  // namespace

// MK_YAWFIND: every 10th frame, the floats of the player that follow his
// heading, to find where the game keeps it.
void yaw_search_frame() {
    if (!on("MK_YAWFIND")) return;
    if (++s_fs.yaw_frames % 10 != 0) return;
    const uint32_t p = rd32(kPlayer);
    if (!there(p, kYawBytes)) return;
    const double c = rdf(p + kHeadingCos), s = rdf(p + kHeadingSin);
    const double a = rc_atan2(s, c);
    std::string line;
    append_format(line, "[YAW] mat %.3f %.3f %.3f %.3f a %.3f:", c, s, static_cast<double>(rdf(p + kHeadingNegSin)),
                  static_cast<double>(rdf(p + kHeadingCos2)), a);
    for (uint32_t o = 0; o < kYawBytes && line.size() < kYawLine; o += 4) {
        if (o == kHeadingCos || o == kHeadingSin) continue;
        const double v = rdf(p + o);
        if (std::fabs(v) < 1000.0 && looks_like(v, a)) append_format(line, " %X=%.3f", o, v);
    }
    mk_dbg("%s\n", line.c_str());
}

// MK_FXTEST n: every 60th frame a grid of n test effects above the player;
// MK_LVL_DONE n: the first n levels of every hero marked done, every frame.
void effect_test_frame() {
    if (const char* v = mk_getenv("MK_FXTEST")) {
        const int32_t n = fixes::switch_number(v);
        const uint32_t p = rd32(kPlayer);
        if (++s_fs.fx_frames % 60 == 0 && static_cast<int32_t>(p) < 0 && n > 0 &&
            there(p, game_object::kPosition + 12)) {
            const float x = rdf(p + game_object::kPosition), y = rdf(p + game_object::kPosition + 4),
                        z = rdf(p + game_object::kPosition + 8);
            fixes::scratch_identity();
            for (int32_t i = 0; i < n; i++)
                fixes::create_effect(kTestEffect, x + static_cast<float>(i % 20) - 10.0f,
                                     y + static_cast<float>(i / 20) - 5.0f, z + 3.0f, -1.0f);
        }
    }
    if (const char* v = mk_getenv("MK_LVL_DONE")) {
        const int32_t n = fixes::switch_number(v);
        const uint32_t levels = n < 0 ? 0 : n > static_cast<int32_t>(kRunBytes) ? kRunBytes : static_cast<uint32_t>(n);
        for (uint32_t h = 0; h < kHeroes; h++)
            for (uint32_t j = 0; j < levels; j++) {
                const uint32_t at = kHeroRuns + kRunBytes * h + j;
                if (rd8(at) == 0) wr8(at, 1);
            }
    }
}

// MK_ANIMPROBE "from,count": the words of the player that change from frame
// to frame, logged for his moving frames from + 1 to from + count.
void anim_probe_frame() {
    if (s_fs.probe_from == kUnread) {
        s_fs.probe_from = kOff;
        int from = 0, count = 0;
        const char* v = mk_getenv("MK_ANIMPROBE");
        if (v && std::sscanf(v, "%d,%d", &from, &count) == 2) s_fs.probe_from = from, s_fs.probe_count = count;
    }
    if (s_fs.probe_from == kOff) return;
    const uint32_t p = rd32(kPlayer);
    if (!there(p, kProbeBytes)) return;
    s_fs.probe_frames++;
    const float x = rdf(p + game_object::kPosition), y = rdf(p + game_object::kPosition + 4);
    const bool fresh = p != s_fs.probe_player;
    if (!fresh) {
        const float dx = x - s_fs.probe_x, dy = y - s_fs.probe_y;
        const float moved = std::sqrt(dx * dx + dy * dy);
        if (moved > 0.02f && moved < 2.0f) s_fs.probe_moving++;
    }
    s_fs.probe_player = p;
    s_fs.probe_x = x, s_fs.probe_y = y;
    const int64_t m = s_fs.probe_moving, from = s_fs.probe_from;
    const bool logging = !fresh && m > from && m <= from + s_fs.probe_count;
    std::string line;
    if (logging)
        append_format(line, "[PROBE] f %d t %u:", s_fs.probe_frames, static_cast<uint32_t>(mk_sim_tick()));
    for (uint32_t k = 0; k < kProbeBytes / 4; k++) {
        const uint32_t w = rd32(p + 4 * k);
        if (logging && w != s_fs.probe_words[k] && line.size() < kProbeLine) {
            float f;
            std::memcpy(&f, &w, 4);
            append_format(line, " %X=%08X(%g)", 4 * k, w, static_cast<double>(f));
        }
        s_fs.probe_words[k] = w;
    }
    if (logging) mk_dbg("%s\n", line.c_str());
}

// MK_POSLOGF: every 15th frame, where the player stands.
void position_log_frame() {
    if (!on("MK_POSLOGF")) return;
    if (++s_fs.pos_frames % 15 != 0) return;
    const uint32_t p = rd32(kPlayer);
    if (!there(p, game_object::kPosition + 12)) return;
    mk_dbg("[POSF] %u %.2f %.2f %.2f\n", s_fs.pos_frames, static_cast<double>(rdf(p + game_object::kPosition)),
           static_cast<double>(rdf(p + game_object::kPosition + 4)),
           static_cast<double>(rdf(p + game_object::kPosition + 8)));
}

void frame_switches_reset() {
    s_fs = SwitchState();
    frame_diagnostics_reset();
}
