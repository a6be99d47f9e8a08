// The pickup test switch, the villager log, the level results and front-end
// room handed to the extra heroes, the upgrade experience switch, and the
// upgrade screen's point counter made to count by time: the game's step
// moves it by a fixed amount a frame, so at 30 frames a second the points
// ran down half as fast as at 60. With frames of a fixed length the time is
// the game clock's, so that the host's pace does not reach the counter.
#include "mods/fixes/hero_overrides.h"

#include <cstdint>
#include <cstdlib>

#include "guest/app/front_end_room.h"
#include "guest/app/game_progress.h"
#include "guest/app/hud.h"
#include "guest/text/upgrade_shop.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/hero_records.h"
#include "mods/heroes/heroes_switch.h"
#include "mods/heroes/select_places.h"
#include "mods/net/frame_clock.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/pool_overrides.h"
#include "runtime/vavodo.h"

namespace {

using app::GameProgress;
using app::HeroProgress;
using fixes::kHeroByte;

constexpr uint32_t kHeroCount = 8;  // hero records 0 to 7
constexpr double kFrameMs = 16.666666666666668;  // a 60th of a second
constexpr double kPointsPerMs = 6.0;             // 100 a frame at 60 frames a second
constexpr int32_t kLargestStep = 100;            // a larger jump is the game's own completion

// The upgrade counter's clock: the counter's frequency (read once), the
// counter at the previous call (0 none), with fixed frames the game clock at
// the previous call instead, and the fraction of a point carried.
struct UpgradeCounter {
    uint64_t frequency = 0;
    uint64_t last = 0;
    bool game_clock_seen = false;
    uint32_t last_game_ms = 0;
    double carried = 0.0;
};
UpgradeCounter s_upgrade;

// Milliseconds since the previous call, a 60th of a second for the first.
double since_last_call() {
    if (mk_fixed_frames()) {
        const uint32_t now = mk_game_ms;
        const double ms = s_upgrade.game_clock_seen ? static_cast<double>(now - s_upgrade.last_game_ms) : kFrameMs;
        s_upgrade.game_clock_seen = true;
        s_upgrade.last_game_ms = now;
        return ms;
    }
    if (s_upgrade.frequency == 0) s_upgrade.frequency = mk_perf_frequency();
    const uint64_t now = mk_perf_counter();
    double ms = kFrameMs;
    if (s_upgrade.last != 0)
        ms = 1000.0 * static_cast<double>(static_cast<int64_t>(now - s_upgrade.last)) /
             static_cast<double>(s_upgrade.frequency);
    s_upgrade.last = now;
    return ms;
}

}  // namespace

int mk_heroes_guest() {
    if (!mk_heroes_on()) return -1;
    return rd8(kHeroByte) == 4 && s_guest >= 0 && s_guest < kSkins ? s_guest : -1;
}

int mk_level_is_prologue() { return s_prologue; }

int mk_heroes_q14_level() { return s_q14_lv == 0 ? -1 : s_q14_lv; }

void hero_overrides_reset() { s_upgrade = {}; }

// Pickup-allowed test (ecx the pickup): al the answer.
void sub_0008FB60() {
    sub_0008FB60_gen();
    if (mk_getenv("MK_FORCE_PICKUPS")) g_eax = 1;
}

// Villager counter step: one villager off the count and its HUD element.
void sub_000CC9C0() {
    const uint32_t before = rd32(app::Hud::kVillagersLeft);
    sub_000CC9C0_gen();
    mk_dbg("[VILLAGERS] lost one: %u -> %u left\n", before, rd32(app::Hud::kVillagersLeft));
}

// Level results tally ([esp+8] low byte a flag): the extra heroes' answer
// for the level in eax.
void sub_000D2B90() {
    const uint32_t level = rd32(app::LevelState::kNumber);
    const int flag = (vavodo_arg(1) & 0xFF) != 0 ? 1 : 0;
    sub_000D2B90_gen();
    g_eax = static_cast<uint32_t>(mk_heroes_result(level, flag));
}

// Front-end room set-up (ecx the room, [esp+8] the place count): the count
// the extra heroes choose. The set-up resets only the first place and reads
// every place's model word before writing it, so the places' block is
// zeroed first: after play it holds the level's data, whose stale model
// words the set-up would write through.
void sub_000CA6D0() {
    const uint32_t count = static_cast<uint32_t>(mk_fe_room(static_cast<int>(vavodo_arg(1))));
    vavodo_set_arg(1, count);
    pool_clear_next(count * app::RoomItem::kBytes);
    sub_000CA6D0_gen();
}

// Upgrade experience of hero [esp+4]: MK_UPGXP (0 or more) puts that much
// experience into the hero's record first.
void sub_000D2630() {
    const uint32_t hero = vavodo_arg(0);
    if (const char* v = mk_getenv("MK_UPGXP"); v && hero < kHeroCount) {
        const long value = std::strtol(v, nullptr, 10);
        if (value >= 0)
            wrf(GameProgress::hero_progress(hero) + HeroProgress::kExperience, static_cast<float>(value));
    }
    sub_000D2630_gen();
}

// Upgrade counter step (ecx the upgrade screen): where the game's step
// counted the shown points down by a little, they fall by 6 a millisecond
// instead, never below the real points and never upward.
void sub_0006E830() {
    const uint32_t screen = g_ecx;
    if (mk_getenv("MK_NO_UPGCOUNTFIX") || screen < 0x10000) {
        sub_0006E830_gen();
        return;
    }
    const int32_t before = static_cast<int32_t>(rd32(screen + text::UpgradeShopScreen::kShownPoints));
    sub_0006E830_gen();
    const int32_t after = static_cast<int32_t>(rd32(screen + text::UpgradeShopScreen::kShownPoints));
    double ms = since_last_call();
    const int64_t moved = int64_t{before} - after;
    if (moved <= 0 || moved > kLargestStep) {
        s_upgrade.carried = 0.0;
        return;
    }
    if (ms < 0.0 || ms > 100.0) ms = kFrameMs;
    const double step = ms * kPointsPerMs + s_upgrade.carried;
    const double whole = static_cast<double>(static_cast<int64_t>(step));
    s_upgrade.carried = step - whole;
    const int64_t points = static_cast<int32_t>(rd32(app::UpgradeShop::kAvailable));
    int64_t shown = int64_t{before} - static_cast<int64_t>(whole);
    if (shown < points) shown = points;
    if (shown > before) shown = before;
    wr32(screen + text::UpgradeShopScreen::kShownPoints, static_cast<uint32_t>(shown));
}
