// The co-op probe's per-frame report: the player pointer watch, the health
// test and, once per two-second window, the probe's three reports and the
// player's line. With the probe off it reads and writes nothing.
#include "mods/coop/coop_probe_frame.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

#include "mods/coop/coop_words.h"
#include "mods/fixes/coop_probe.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kControlsOff = 0x0043B1C0;  // byte: 1 = the player's controls are taken
constexpr uint32_t kMission = 0x008D2484;      // the mission manager
constexpr uint32_t kMissionEnd = 0x4808;       // its end state
constexpr uint32_t kHealth = 0x2FC, kPosition = 0xF0;
constexpr uint32_t kCamHero = 0x18A, kCamDeath = 0x18B;
constexpr uint32_t kPresent = 0x10000;
constexpr uint32_t kWindowMs = 2000;
constexpr uint32_t kHealthTestAfterMs = 10000;

uint32_t t0;  // the tick count at the first probe call (0 until then)

struct Report {
    uint32_t last_p;   // the player pointer last seen
    uint32_t seen_at;  // probe time + 1 when it was first seen, 0 for null
    bool hp_done;      // the health test ran
    uint32_t frames;   // HUD frames in the current window
    uint32_t last;     // start of the current window
};
Report r;

int32_t decimal(const char* text) {
    return static_cast<int32_t>(std::clamp<long>(std::strtol(text, nullptr, 10), INT32_MIN, INT32_MAX));
}

uint32_t class_of(uint32_t object) { return object >= kPresent ? rd32(object) : 0; }

// Forces the player's health once, more than ten seconds after the pointer
// was first seen. seen_at is one past that time, so before it the age is
// not yet there (never a wrapped, huge difference).
void health_test(uint32_t t, uint32_t p) {
    if (p < kPresent || r.seen_at == 0 || r.hp_done || t < r.seen_at || t - r.seen_at <= kHealthTestAfterMs) return;
    const char* value = mk_getenv("MK_PROBE_HP");
    if (!value) return;
    r.hp_done = true;
    mk_dbg("[COOP] %7u ms  MK_PROBE_HP: health %d -> %s\n", t, static_cast<int32_t>(rd32(p + kHealth)), value);
    wr32(p + kHealth, static_cast<uint32_t>(decimal(value)));
}

void player_line(uint32_t t, uint32_t p) {
    const uint32_t cam = rd32(coop_words::kCameraActor);
    const bool has_cam = cam >= kPresent;
    const uint32_t mission = rd32(kMission);
    const auto f = [p](uint32_t at) { return static_cast<double>(rdf(p + kPosition + at)); };
    mk_dbg(
        "[COOP] %7u ms  player %08X vt %08X hp %d pos %.1f %.1f %.1f ctl %u | cam %08X vt %08X hero %u death %u | "
        "end %d\n",
        t, p, rd32(p), static_cast<int32_t>(rd32(p + kHealth)), f(0), f(4), f(8), unsigned{rd8(kControlsOff)}, cam,
        class_of(cam), has_cam ? rd8(cam + kCamHero) : 0u, has_cam ? rd8(cam + kCamDeath) : 0u,
        mission >= kPresent ? static_cast<int32_t>(rd32(mission + kMissionEnd)) : -1);
}

}  // namespace

uint32_t coop_ms() {
    const uint32_t now = static_cast<uint32_t>(mk_tick_ms());
    if (t0 == 0) t0 = now;
    return now - t0;
}

void mk_coopprobe_frame() {
    if (!coop_probe_enabled()) return;
    const uint32_t t = coop_ms();
    const uint32_t p = rd32(coop_words::kPlayer);
    if (p != r.last_p) {
        mk_dbg("[COOP] %7u ms  player pointer %08X -> %08X (vt %08X)\n", t, r.last_p, p, class_of(p));
        r.last_p = p;
        r.seen_at = p != 0 ? t + 1 : 0;
    }
    health_test(t, p);
    r.frames++;
    if (t - r.last < kWindowMs) return;
    r.last = t;
    mk_coopprobe_count_dump(r.frames);
    r.frames = 0;
    mk_coopprobe_input_dump();
    mk_coopprobe_cam_dump();
    if (p >= kPresent) player_line(t, p);
}

void coop_probe_frame_reset_for_tests() {
    t0 = 0;
    r = Report{};
}
