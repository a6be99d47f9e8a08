// The level results tally: the rating from the hero's hit-quality
// counters, completion with its first-time unlocks, and the tally itself
// (best rating, completion, the shop closed, the opening level's hero 1,
// banking and the upgrades committed or dropped). Caller-cleaned.
#include "guest/app/game_progress.h"
#include "runtime/vavodo.h"

using app::GameProgress;
using app::HeroProgress;
using app::LevelState;
using app::UpgradeShop;

namespace {

const uint32_t kRatingHeroes = 0x0D29B4;  // word b-1: the record of hero byte b

bool completed(uint32_t h, uint32_t j) { return rd8(GameProgress::completed(h, j)) != 0; }
uint32_t hero_level(uint32_t h) { return rd32(GameProgress::hero_progress(h) + HeroProgress::kLevel); }
void flag(uint32_t n) { wr8(GameProgress::kLevelFlags + n, 1); }

// No hero of 1 to 3 has completed level index 2: a new game's opening.
bool opening() { return !completed(1, 2) && !completed(2, 2) && !completed(3, 2); }

}  // namespace

// eax the current hero's rating, 0 (best) to 3.
void sub_000D2920() {
    const uint32_t p = GameProgress::hero_progress(app::hero_id_by_table(kRatingHeroes)) + HeroProgress::kHitQuality;
    const int32_t c0 = static_cast<int32_t>(rd32(p)), c1 = static_cast<int32_t>(rd32(p + 4));
    const int32_t c2 = static_cast<int32_t>(rd32(p + 8)), c3 = static_cast<int32_t>(rd32(p + 12));
    const int32_t w0 = static_cast<int32_t>(4u * static_cast<uint32_t>(c0));
    const int32_t w1 = static_cast<int32_t>(3u * static_cast<uint32_t>(c1));
    const int32_t w2 = static_cast<int32_t>(2u * static_cast<uint32_t>(c2));
    const int32_t m = w0 > w1 ? w0 : w1, top = m > w2 ? m : w2;
    uint32_t rating;
    if (top < c3) rating = 3;
    else if (m < w2) rating = 2;
    else if (w0 < w1) rating = 1;
    else if (w0 == c3) rating = c3 == 0 ? 3 : 1;
    else rating = 0;
    g_eax = rating;
    vavodo_ret();
}

// (c, v, h): hero h's completed byte of level index c = v; the first
// completion by heroes 1 to 3 unlocks the next level and the bonus levels.
void sub_000D2A30() {
    const uint32_t c = vavodo_arg(0) & 0xFF, v = vavodo_arg(1) & 0xFF, h = vavodo_arg(2);
    if (completed(1, c) || completed(2, c) || completed(3, c) || v == 0) {
        if (c == 12 && !completed(4, 12) && v != 0) flag(19);
    } else if (c < 11) {
        flag(c + 1);
        if (c == 6 && hero_level(1) >= 4) flag(13);
        if (c == 5 && hero_level(2) >= 4) flag(14);
        if (c == 3 && hero_level(3) >= 4) flag(15);
    } else if (c == 11) {
        if (hero_level(1) > 8) flag(16);
        if (hero_level(3) > 8) flag(18);
        if (hero_level(2) > 8) flag(17);
    } else if (c == 12) {
        flag(12);
    }
    wr8(GameProgress::completed(h, c), static_cast<uint8_t>(v));
    vavodo_ret();
}

// (h, completed): the tally of the level hero h played.
void sub_000D2B90_gen() {
    const uint32_t h = vavodo_arg(0);
    const uint8_t done = static_cast<uint8_t>(vavodo_arg(1));
    const uint32_t level = rd32(LevelState::kNumber);
    if (done) {
        const uint32_t j = level == 14 ? 12 : level - 1;
        vavodo_call(sub_000D2920, 0x000D2B91);
        if (static_cast<int32_t>(g_eax) < static_cast<int32_t>(rd32(GameProgress::record(h, j)))) {
            vavodo_call(sub_000D2920, 0x000D2B92);
            wr32(GameProgress::record(h, j), g_eax);
        }
        vavodo_call(sub_000D2310, 0x000D2B93);
        const uint32_t id = g_eax;
        if (level == 14) {
            vavodo_call_cdecl(sub_000D2A30, 0x000D2B94, {12, 1, id});
            vavodo_call_cdecl(sub_000D2A30, 0x000D2B95, {13, 1, id});
        } else {
            vavodo_call_cdecl(sub_000D2A30, 0x000D2B96, {(level - 1) & 0xFF, 1, id});
        }
        if (level - 1 == 1 && opening())
            for (uint32_t hero = 1; hero <= 3; hero++) vavodo_call_cdecl(sub_000D23C0, 0x000D2B97, {2, hero});
    }
    if (rd8(UpgradeShop::kOpen) != 0) {
        wr8(UpgradeShop::kOpen, 0);
        if (done)
            wr32(GameProgress::hero_progress(h) + HeroProgress::kSpentPoints, rd32(UpgradeShop::kSpent));
        else
            wr32(UpgradeShop::kAvailable, 0);
    }
    if (level == 1) {
        if (done && opening()) {
            vavodo_fpush(rdf(GameProgress::hero_progress(h) + HeroProgress::kExperience));
            vavodo_call(sub_000FF7BC, 0x000D2B98);
            const int32_t experience = static_cast<int32_t>(g_eax);
            g_ecx = GameProgress::hero_progress(1);
            vavodo_call_args(sub_0009DC30, 0x000D2B99, {0, 0});
            g_ecx = GameProgress::hero_progress(1);
            vavodo_call(sub_0009D3D0, 0x000D2B9A);
            g_ecx = GameProgress::hero_upgrades(1);
            vavodo_call_args(sub_0009CB90, 0x000D2B9B, {0});
            vavodo_call(sub_000E47D0, 0x000D2B9C);
            vavodo_call(sub_00098EE0, 0x000D2B9D);
            g_ecx = g_eax;
            vavodo_call_args(sub_0009DD90, 0x000D2B9E, {vavodo_bits(vavodo_f32(static_cast<double>(experience)))});
        } else if (done) {
            vavodo_call(sub_000D22C0, 0x000D2B9F);
        }
    }
    g_ecx = GameProgress::hero_progress(h);
    vavodo_call_args(sub_0009D6E0, 0x000D2BA0, {done});
    g_ecx = GameProgress::hero_upgrades(h);
    vavodo_call_args(sub_0009CB50, 0x000D2BA1, {done});
    vavodo_ret();
}
