// Shots between versus players and the explosive props' helpers.
#include "mods/versus/vs_shots.h"

#include <cctype>
#include <cstdlib>

#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_state.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/fixes/game_words.h"
#include "mods/versus/vs_modes.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"

namespace {

constexpr uint32_t kPropClass = 0x00174980;
constexpr uint32_t kName = 0x18, kKind = 0x114;
constexpr uint32_t kPropKind = 7;
constexpr uint32_t kGuestLow = 0x10000, kGuestEnd = 0x88000000u;
constexpr int kBombNameLead = 60;  // "BOMB" must begin within these characters

bool guest_address(uint32_t p) { return p >= kGuestLow && p < kGuestEnd; }

// The first `cap` characters of the guest text at `p`, stopping early at its
// terminator or where mapped guest memory ends.
int read_name(uint32_t p, char* out, int cap) {
    int n = 0;
    for (; n < cap; n++) {
        const uint32_t at = p + static_cast<uint32_t>(n);
        if (!guest_address(at) || !fixes::readable(at)) break;
        const char c = static_cast<char>(rd8(at));
        if (!c) break;
        out[n] = c;
    }
    out[n] = 0;
    return n;
}

}  // namespace

int mk_vs_is_bomb(uint32_t obj) {
    if (!fixes::there(obj, kKind + 4) || rd32(obj) != kPropClass || rd32(obj + kKind) != kPropKind) return 0;
    const uint32_t name = rd32(obj + kName);
    if (!guest_address(name)) return 0;
    char text[kBombNameLead + 4];
    const int n = read_name(name, text, kBombNameLead + 3);
    for (int i = 0; i + 4 <= n && i < kBombNameLead; i++) {
        if (std::toupper(static_cast<unsigned char>(text[i])) == 'B' &&
            std::toupper(static_cast<unsigned char>(text[i + 1])) == 'O' &&
            std::toupper(static_cast<unsigned char>(text[i + 2])) == 'M' &&
            std::toupper(static_cast<unsigned char>(text[i + 3])) == 'B')
            return 1;
    }
    return 0;
}

uint32_t mk_vs_bomb_hit(uint32_t prop, int32_t player) {
    const uint32_t t = coop_now() | 1;
    vs_bomb_hits[vs_bomb_hit_i % kVsBombHits] = {prop, t, static_cast<uint32_t>(player)};
    ++vs_bomb_hit_i;
    return t;
}

int32_t vs_shot_dmg(int32_t type) {
    const char* v = mk_getenv("MK_VS_ARROWDMG");
    const int32_t base = v ? static_cast<int32_t>(std::strtol(v, nullptr, 10)) : 40;
    if (type == 15 || type == 16) return static_cast<int32_t>(static_cast<int64_t>(base) * 5 / 4);
    if (type == 10) return static_cast<int32_t>(static_cast<int64_t>(base) * 3 / 4);
    return base;
}

void vs_shots_reset_for_tests() {}
