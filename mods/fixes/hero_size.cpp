// The extra hero's size change.
#include "mods/fixes/hero_size.h"

#include <cmath>
#include <cstring>

#include "mods/coop/coop_ticks.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_switch.h"
#include "runtime/env.h"
#include "runtime/vavodo.h"

namespace {

using fixes::kHeroByte;
using fixes::kPlayer;
using fixes::kScreenId;
constexpr uint32_t kPrimaryPort = 0x001CB8B4;
constexpr float kStep = 0.25f, kSmallest = 0.5f, kFull = 1.0f;

float base_of(const SizePlanEntry& e) {
    float f;
    std::memcpy(&f, &e.value, 4);
    return f;
}
uint32_t bits_of(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}
// The nearest integer, halves away from zero, as the 16-bit word holds it.
uint16_t word_of(float f) { return static_cast<uint16_t>(std::lroundf(f)); }

// The plan has to belong to the skin in play, and a buffer has to be recorded: s_size_base at 0
// keeps the size change shut until another one is set.
bool allowed() {
    const uint32_t player = rd32(kPlayer);
    return s_size_base != 0 && s_size_guest == s_guest && mk_heroes_on() && rd8(kHeroByte) == 4 && s_guest >= 0 &&
           s_guest < kSkins && rd32(kScreenId) == 6 && player >= 0x80000000u && player <= 0x83FFEFFFu &&
           !mk_in_scene();
}

}  // namespace

int ts_apply(uint32_t block, uint32_t length, float old_scale, float new_scale) {
    // NaN compares false with both limits, so the range tests alone would let it through.
    if (!std::isfinite(new_scale) || new_scale > kFull || new_scale < kSmallest) return 0;
    if (s_size_plan.empty()) return 1;
    if (!length || !fixes::readable(block) || !fixes::readable(block + length - 1)) return 0;
    for (const SizePlanEntry& e : s_size_plan) {
        const uint32_t width = e.width == 4 ? 4 : 2;
        // The sum is taken in 64 bits because an offset near 0xFFFFFFFF plus the width would wrap
        // to a small number and pass.
        if (static_cast<uint64_t>(e.offset) + width > length) return 0;
        const float was = base_of(e) * old_scale;
        // The match is exact, so old_scale must be the very scale last written; a whole pass of
        // checks comes before the first write.
        if (width == 4 ? rd32(block + e.offset) != bits_of(was) : rd16(block + e.offset) != word_of(was)) return 0;
    }
    // Each number is worked out from its base, not from what memory holds, so rounding does not
    // build up: 5 at 0.75 is 3.75, stored as the word 4, and full size gives 5 again.
    for (const SizePlanEntry& e : s_size_plan) {
        const float now = base_of(e) * new_scale;
        if (e.width == 4)
            wrf(block + e.offset, now);
        else
            wr16(block + e.offset, word_of(now));
    }
    return 1;
}

void size_section() {
    const bool ok = allowed();
    const uint32_t port = rd32(kPrimaryPort);
    s_size_port.exchange(port >= 4 ? 0 : static_cast<int>(port));
    s_size_enabled.exchange(ok ? 1 : 0);
    // Taken before the test, so a request made while no change is allowed is dropped and does not
    // act later.
    const int request = s_size_request.exchange(0);
    if (!ok || !request) return;
    float scale = s_size_scale + (request > 0 ? kStep : -kStep);
    scale = scale < kSmallest ? kSmallest : scale > kFull ? kFull : scale;
    const uint32_t block = s_size_base;
    if (rd32(block) == 9 && rd32(block + 4) == s_size_tab && ts_apply(block, s_size_len, s_size_scale, scale)) {
        s_size_scale = scale;
        const char* key = s_skins[s_guest].key ? s_skins[s_guest].key : "";
        mk_dbg("[SIZE] %s: %.0f%% (colision original)\n", key, static_cast<double>(scale) * 100.0);
        return;
    }
    // With the base at 0, allowed() fails from the next frame on and the mismatched data is not
    // tried again.
    s_size_base = 0;
    s_size_enabled.exchange(0);
    mk_dbg("[SIZE] cambio cancelado: datos modificados\n");
}
