// The game's fall step assumes 30 frames a second: it adds the fall
// increment once a step and drops any move shorter than a fixed length.
// Both are scaled here to the frame time the step runs with.
#include "mods/fixes/fall_step.h"

#include <cstdint>

#include "guest/spawning/game_object.h"
#include "mods/net/frame_clock.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

// Character fields.
constexpr uint32_t kPrevious = 0x140;
constexpr uint32_t kIncrement = 0x2B0, kSpeed = 0x2B4;
constexpr uint32_t kFalls = 0x5400;
// The frame record's time step, and the game's shortest move.
constexpr uint32_t kFrameTime = 0x32004;
constexpr uint32_t kShortestMove = 0x001702FC;
constexpr float kStall = 0.1f, kThirtieth = 0.033333335f;
constexpr uint32_t kLandingSlots = 256, kVersusLines = 40, kWindowMs = 10000;

struct FallStep {
    int log = -1, off = -1;  // MK_FALLLOG, MK_NO_FALLFIX: -1 unread
    uint32_t calls = 0, moved = 0, tiny = 0, t0 = 0;
    uint32_t fo[kLandingSlots] = {};    // the character of each landing slot
    float ftop[kLandingSlots] = {};     // the height its fall began at
    uint32_t fn[kLandingSlots] = {};    // its fall steps
    uint32_t n = 0;                     // versus lines written
};
FallStep s_fall;

bool once(int& cached, const char* name) {
    if (cached < 0) cached = mk_getenv(name) ? 1 : 0;
    return cached == 1;
}

void count_step(uint32_t c) {
    const double dx = static_cast<double>(rdf(c + game_object::kPosition)) - rdf(c + kPrevious);
    const double dy = static_cast<double>(rdf(c + game_object::kPosition + 4)) - rdf(c + kPrevious + 4);
    const double dz = static_cast<double>(rdf(c + game_object::kPosition + 8)) - rdf(c + kPrevious + 8);
    const double d2 = dx * dx + dy * dy + dz * dz;
    s_fall.calls++;
    if (d2 > 0) {
        s_fall.moved++;
        if (d2 < 0.0001) s_fall.tiny++;
    }
    if (mk_lvl_ms - s_fall.t0 < kWindowMs) return;
    mk_dbg("  [FALLSTEP] %u steps, %u moving, %u of them under 0.01\n", s_fall.calls, s_fall.moved, s_fall.tiny);
    s_fall.calls = s_fall.moved = s_fall.tiny = 0;
    s_fall.t0 = mk_lvl_ms;
}

void log_versus(uint32_t c) {
    const uint32_t p2 = mk_vs_cinder_free[1];
    if (!mk_getenv("MK_VS_CINDERDBG") || !(c == p2 || (p2 != 0 && rd32(c + game_object::kKindCode) != 3))) return;
    if (s_fall.n >= kVersusLines) return;
    s_fall.n++;
    mk_dbg("[CINDERB9] a %08X (free P2 %08X) +114 %u at %.2f %.2f last %.2f %.2f\n", c, p2,
           rd32(c + game_object::kKindCode), rdf(c + game_object::kPosition), rdf(c + game_object::kPosition + 4),
           rdf(c + kPrevious), rdf(c + kPrevious + 4));
}

void log_landing(uint32_t c, float e, float z0) {
    const float f = rdf(c + kSpeed), z1 = rdf(c + game_object::kPosition + 8);
    const uint32_t slot = (c >> 4) & (kLandingSlots - 1);
    if (s_fall.fo[slot] != c) {
        s_fall.fo[slot] = c;
        s_fall.ftop[slot] = z0;
        s_fall.fn[slot] = 0;
    }
    if (e >= -0.1001f) {
        s_fall.ftop[slot] = z0;
        s_fall.fn[slot] = 0;
    } else {
        s_fall.fn[slot]++;
    }
    if (e < -0.1001f && f >= -0.1001f && f <= -0.0999f && s_fall.ftop[slot] - z1 > 0.2f)
        mk_dbg("[LAND] %u %08X %.3f %.3f fell %.3f -> %.3f in %u steps (v %.3f)\n", mk_lvl_ms, c,
               rdf(c + game_object::kPosition), rdf(c + game_object::kPosition + 4), s_fall.ftop[slot], z1,
               s_fall.fn[slot], e);
}

}  // namespace

void fall_step_reset() { s_fall = {}; }

// The kind-24 handler's step (ecx the handler; [esp+4] the message, whose
// word +8 is the character; pops 4).
void sub_000B9530() {
    const uint32_t self = g_ecx, c = rd32(vavodo_arg(0) + 8);
    const uint32_t frame = self ? rd32(self + 8) : 0;
    const float dt = frame ? rdf(frame + kFrameTime) : 0.0f;
    const bool fix = !once(s_fall.off, "MK_NO_FALLFIX") && self != 0 && frame != 0;
    const bool log = once(s_fall.log, "MK_FALLLOG");
    const bool falls = c != 0 && (rd32(c + game_object::kFlags) & kFalls) == kFalls;
    float e = 0.0f, z0 = 0.0f;
    if (log && c) e = rdf(c + kSpeed), z0 = rdf(c + game_object::kPosition + 8);

    // The game adds the increment h once a step: take 30 x dt x h instead.
    if (fix && falls && dt > 0.0f && dt < kStall) {
        float h = vavodo_f32(static_cast<double>(rdf(c + kIncrement)) - 0.3 * dt);
        if (h < -1.0f) h = -1.0f;
        wrf(c + kSpeed, vavodo_f32(30.0 * dt * h + rdf(c + kSpeed) - h));
    }
    if (log && falls) count_step(c);

    const uint32_t shortest = rd32(kShortestMove);
    if (fix && dt > 0.0f && dt < kThirtieth) wrf(kShortestMove, vavodo_f32(dt * 0.01 * 30));
    if (c) log_versus(c);
    const bool carried = c != 0 && (c == mk_vs_cinder_free[0] || c == mk_vs_cinder_free[1]);
    if (carried && !mk_getenv("MK_VS_CINDERCOLL")) {
        vavodo_take_over(g_eax, 4);
    } else {
        sub_000B9530_gen();
    }
    wr32(kShortestMove, shortest);
    if (log && c) log_landing(c, e, z0);
}
