// The shield hunt: the compass banner toward the shield (distance and a
// direction seen from the camera) and its pick-up by the nearer of the two
// duel players, player 1 first.
#include "mods/versus/vs_cues.h"
#include "mods/versus/vs_shield_hunt.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_helpers.h"
#include "mods/versus/vs_modes.h"
#include "mods/versus/vs_state.h"
#include "runtime/env.h"
#include "runtime/guest_call.h"
#include "runtime/guest_memory.h"
#include "runtime/host_calls.h"

namespace {

constexpr uint32_t kCameraWord = 0x0043B164;
constexpr uint32_t kCamLookX = 0x40, kCamLookY = 0x44, kCamEyeX = 0x50, kCamEyeY = 0x54;
constexpr uint32_t kPosX = 0xF0, kPosY = 0xF4, kCharacterBytes = 0x300;
constexpr uint32_t kPickupActive = 0x3F8, kPickupBytes = 0x3FC;
constexpr uint32_t kPickupStep = 0x0008F700;
constexpr uint32_t kShieldTestMs = 3000, kCompassMs = 300, kTakenMs = 2500;
constexpr float kReach = 1.8f, kAhead = 0.7f, kTiny = 0.001f, kTakenVolume = 0.7f;

uint32_t player(int p) {
    const uint32_t c = p == 0 ? coop_first_char : coop_hero_n(1);
    return fixes::there(c, kCharacterBytes) ? c : 0u;
}

void compass(uint32_t p1, uint32_t p2) {
    const float sx = vs_sh_x - (rdf(p1 + kPosX) + rdf(p2 + kPosX)) * 0.5f;
    const float sy = vs_sh_y - (rdf(p1 + kPosY) + rdf(p2 + kPosY)) * 0.5f;
    const float d = std::sqrt(sx * sx + sy * sy);
    float fx = 0.0f, fy = 1.0f;
    const uint32_t camera = rd32(kCameraWord);
    if (fixes::there(camera, kCamEyeY + 4)) {
        fx = rdf(camera + kCamLookX) - rdf(camera + kCamEyeX);
        fy = rdf(camera + kCamLookY) - rdf(camera + kCamEyeY);
    }
    const float fl = std::sqrt(fx * fx + fy * fy);
    const char* word = "";
    if (fl > kTiny && d > kTiny) {
        fx /= fl;
        fy /= fl;
        const float a = (sx * fx + sy * fy) / d;
        const float b = (sx * fy - sy * fx) / d;
        word = a > kAhead ? "AHEAD" : a < -kAhead ? "BEHIND" : b > 0.0f ? "TO THE RIGHT" : "TO THE LEFT";
    }
    // Written without a log line: the compass refreshes it every 300 ms. A
    // distance from garbage positions is held to what an int shows.
    const int shown = static_cast<int>(std::fmin(d + 0.5f, 1e9f));
    std::snprintf(vs_text, sizeof vs_text, "FIND THE SHIELD: %d %s", shown, word);
    vs_banner_until = coop_now() + kCompassMs;
}

bool reaches(int p, uint32_t c) {
    if (!c || coop_down[p]) return false;
    const float dx = rdf(c + kPosX) - vs_sh_x, dy = rdf(c + kPosY) - vs_sh_y;
    return std::sqrt(dx * dx + dy * dy) <= kReach;
}

void take(int p) {
    vs_carrier = p;
    if (fixes::there(vs_shield, kPickupBytes) && rd32(vs_shield + kPickupActive) != 0)
        // mk_gcall_at gives the caller's registers back and skips a routine that is missing.
        mk_gcall_at(kPickupStep, VAVODO_GCALL_RETURN, vs_shield, 0, nullptr);
    char text[48];
    std::snprintf(text, sizeof text, "PLAYER %d HAS THE SHIELD!", p + 1);
    vs_say(text, kTakenMs);
    mk_vs_play_wav("fight.wav", kTakenVolume);
}

}  // namespace

void vs_shield_hunt() {
    if (vs_state != 0 || !vs_shield_mode() || vs_carrier != -1 || !vs_shield) return;
    const uint32_t now = coop_now();
    const uint32_t p1 = player(0), p2 = player(1);
    if (p1 && mk_getenv("MK_VS_SHIELDTEST") && now - vs_round_t0 > kShieldTestMs) {
        wrf(p1 + kPosX, vs_sh_x);
        wrf(p1 + kPosY, vs_sh_y);
    }
    if (p1 && p2 && now >= vs_banner_until) compass(p1, p2);
    if (reaches(0, p1))
        take(0);
    else if (reaches(1, p2))
        take(1);
}
