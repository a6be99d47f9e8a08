// The progress block's new-game reset and accessors, hero 1's borrowed
// upgrades, the level starts of every hero, and the upgrade shop.
// Caller-cleaned; hero ids 1 to 4 are not range-tested, as in the game.
#include "guest/app/game_progress.h"

#include "runtime/vavodo.h"

using app::GameProgress;
using app::HeroProgress;
using app::UpgradeShop;

namespace {

const uint32_t kUpgrades = 40;

void result(uint32_t v) {
    g_eax = v;
    vavodo_ret();
}
void result_al(uint32_t v) {
    vavodo_set_al(static_cast<uint8_t>(v));
    vavodo_ret();
}

uint32_t progress(uint32_t h) { return GameProgress::hero_progress(h); }

// Upgrade u of `from` (the upgrade test) set or cleared on both copies of `to`.
void copy_upgrades(uint32_t from, uint32_t to, uint32_t ra_test, uint32_t ra_set, uint32_t ra_clear) {
    for (uint32_t u = 0; u < kUpgrades; u++) {
        g_ecx = from;
        vavodo_call_args(sub_0009CAB0, ra_test, {u});
        const bool on = (g_eax & 0xFF) != 0;
        g_ecx = to;
        vavodo_call_args(on ? sub_0009CAD0 : sub_0009CAF0, on ? ra_set : ra_clear, {u});
    }
}

}  // namespace

// The new-game reset: the block zeroed, every level completed with rating
// 3, name flags all set, each hero initialised with its default upgrades.
void sub_000D1F30() {
    for (uint32_t i = 0; i < GameProgress::kBytes; i += 4) wr32(GameProgress::kAddress + i, 0);
    wr32(GameProgress::kNameFlagsLow, 0xFFFFFFFF);
    wr32(GameProgress::kNameFlagsHigh, 0xFFFFFFFF);
    wr32(GameProgress::kFlag, 1);
    wr8(GameProgress::kDifficulty, 1);
    wr8(GameProgress::kHero, 1);
    for (uint32_t h = 1; h <= GameProgress::kHeroes; h++) {
        for (uint32_t j = 0; j < GameProgress::kLevels; j++) {
            wr8(GameProgress::completed(h, j), 1);
            wr32(GameProgress::record(h, j), 3);
            wr32(GameProgress::record(h, j) + 4, 0);
        }
        wr32(GameProgress::kHeroWords + 4 * (h - 1), 0);
    }
    for (uint32_t h = 1; h <= GameProgress::kHeroes; h++) {
        g_ecx = progress(h);
        vavodo_call_args(sub_0009DC30, 0x000D1F31, {h - 1, 9});
        g_ecx = progress(h);
        vavodo_call(sub_0009D3D0, 0x000D1F32);
        g_ecx = GameProgress::hero_upgrades(h);
        vavodo_call_args(sub_0009CB90, 0x000D1F33, {1});
        g_ecx = GameProgress::hero_upgrades(h);
        vavodo_call(sub_000E47D0, 0x000D1F34);
    }
    vavodo_ret();
}

// Hero 1 plays with every upgrade: its own kept in the spare record first.
void sub_000D2270() {
    copy_upgrades(GameProgress::hero_upgrades(1), GameProgress::kSpareUpgrades, 0x000D2271, 0x000D2272, 0x000D2273);
    g_ecx = GameProgress::hero_upgrades(1);
    vavodo_call_args(sub_0009CB90, 0x000D2274, {1});
    vavodo_call(sub_000E47D0, 0x000D2275);
    vavodo_ret();
}

// Hero 1 gets its own upgrades back from the spare record.
void sub_000D22C0() {
    copy_upgrades(GameProgress::kSpareUpgrades, GameProgress::hero_upgrades(1), 0x000D22C1, 0x000D22C2, 0x000D22C3);
    vavodo_call(sub_000E47D0, 0x000D22C4);
    vavodo_ret();
}

// (byte): al the byte, now the hero byte.
void sub_000D2300_gen() {
    wr8(GameProgress::kHero, static_cast<uint8_t>(vavodo_arg(0)));
    result_al(vavodo_arg(0));
}

// (byte): al the byte, stored as the progress flag word.
void sub_000D2360() {
    wr32(GameProgress::kFlag, vavodo_arg(0) & 0xFF);
    result_al(vavodo_arg(0));
}

// eax the progress flag's address.
void sub_000D2370() { result(GameProgress::kFlag); }

// (d): al d; the difficulty takes only 0 to 2.
void sub_000D2380() {
    const uint8_t d = static_cast<uint8_t>(vavodo_arg(0));
    if (d <= 2) wr8(GameProgress::kDifficulty, d);
    result_al(d);
}

// al the difficulty.
void sub_000D2390() { result_al(rd8(GameProgress::kDifficulty)); }

// (n, h): hero h's first n levels completed, the rest not.
void sub_000D23C0() {
    const uint32_t n = vavodo_arg(0), h = vavodo_arg(1);
    for (uint32_t j = 0; j < GameProgress::kLevels; j++) wr8(GameProgress::completed(h, j), j < n ? 1 : 0);
    vavodo_ret();
}

// (j, h): al whether hero h completed level index j.
void sub_000D2420_gen() { result_al(rd8(GameProgress::completed(vavodo_arg(1), vavodo_arg(0)))); }

// (j, h): eax word a of hero h's record of level j.
void sub_000D2440() { result(rd32(GameProgress::record(vavodo_arg(1), vavodo_arg(0)))); }

// (n, v): al v, now level flag n.
void sub_000D2460() {
    wr8(GameProgress::kLevelFlags + vavodo_arg(0), static_cast<uint8_t>(vavodo_arg(1)));
    result_al(vavodo_arg(1));
}

// (n): eax 1 when level flag n is positive as a signed byte.
void sub_000D2470() { result(static_cast<int8_t>(rd8(GameProgress::kLevelFlags + vavodo_arg(0))) > 0 ? 1 : 0); }

// (u, on, h): upgrade u of hero h's upgrades on or off.
void sub_000D2570() {
    const uint32_t u = vavodo_arg(0), on = vavodo_arg(1) & 0xFF, h = vavodo_arg(2);
    g_ecx = GameProgress::hero_upgrades(h);
    vavodo_call_args(on ? sub_0009CAD0 : sub_0009CAF0, on ? 0x000D2571 : 0x000D2572, {u});
    vavodo_ret();
}

// (u, h): al upgrade u's active byte of hero h, through the upgrade test.
void sub_000D25B0() {
    g_ecx = GameProgress::hero_upgrades(vavodo_arg(1));
    vavodo_call_args(sub_0009CAB0, 0x000D25B1, {vavodo_arg(0)});
    vavodo_ret();
}

// (h, experience): the experience added to hero h's record; eax as the
// hero routine answers.
void sub_000D25D0() {
    g_ecx = progress(vavodo_arg(0));
    vavodo_call_args(sub_0009DD90, 0x000D25D1, {vavodo_arg(1)});
    vavodo_ret();
}

// (h): eax hero h's current level.
void sub_000D25F0() { result(rd32(progress(vavodo_arg(0)) + HeroProgress::kLevel)); }

// (h): eax hero h's banked level.
void sub_000D2610() { result(rd32(progress(vavodo_arg(0)) + HeroProgress::kBankedLevel)); }

// (h): eax the points available, the shop now open for hero h.
void sub_000D2630_gen() {
    const uint32_t p = progress(vavodo_arg(0));
    wr8(UpgradeShop::kOpen, 1);
    vavodo_fpush(rdf(p + HeroProgress::kExperience));
    vavodo_call(sub_000FF7BC, 0x000D2631);
    const uint32_t points = g_eax + rd32(p + HeroProgress::kBankedPoints);
    wr32(UpgradeShop::kAvailable, points);
    wr32(UpgradeShop::kSpent, 0);
    result(points);
}

// eax the points available.
void sub_000D2670() { result(rd32(UpgradeShop::kAvailable)); }

// (ignored, cost): eax 1 when the open shop had the points.
void sub_000D2680() {
    const int32_t cost = static_cast<int32_t>(vavodo_arg(1));
    const int32_t available = static_cast<int32_t>(rd32(UpgradeShop::kAvailable));
    if (cost > available || rd8(UpgradeShop::kOpen) == 0) {
        result(0);
        return;
    }
    wr32(UpgradeShop::kAvailable, static_cast<uint32_t>(available - cost));
    wr32(UpgradeShop::kSpent, rd32(UpgradeShop::kSpent) + static_cast<uint32_t>(cost));
    result(1);
}

// (ignored, cost): eax 1 when the shop is open; the points come back
// whatever was spent.
void sub_000D26B0() {
    const uint32_t cost = vavodo_arg(1);
    if (rd8(UpgradeShop::kOpen) == 0) {
        result(0);
        return;
    }
    wr32(UpgradeShop::kAvailable, rd32(UpgradeShop::kAvailable) + cost);
    wr32(UpgradeShop::kSpent, rd32(UpgradeShop::kSpent) - cost);
    result(1);
}

// (h, i): eax hero h's hit-quality counter i.
void sub_000D26D0() { result(rd32(progress(vavodo_arg(0)) + HeroProgress::kHitQuality + 4 * vavodo_arg(1))); }

// (h): eax hero h's upgrades.
void sub_000D2710() { result(GameProgress::hero_upgrades(vavodo_arg(0))); }

// (h): eax this level's experience of hero h, truncated by the runtime.
void sub_000D2720() {
    vavodo_fpush(rdf(progress(vavodo_arg(0)) + HeroProgress::kExperience));
    vavodo_call(sub_000FF7BC, 0x000D2721);
    vavodo_ret();
}

// (h): eax hero h's first level counter.
void sub_000D2740() { result(rd32(progress(vavodo_arg(0)) + HeroProgress::kCounterA)); }

// Level start of every hero: the record's level start, the upgrades reverted.
void sub_000D2760() {
    for (uint32_t h = 1; h <= GameProgress::kHeroes; h++) {
        g_ecx = progress(h);
        vavodo_call(sub_0009D7D0, 0x000D2761);
        g_ecx = GameProgress::hero_upgrades(h);
        vavodo_call(sub_0009CB70, 0x000D2762);
    }
    vavodo_ret();
}

// Every hero's record back to its banked level, counters kept.
void sub_000D27A0() {
    for (uint32_t h = 1; h <= GameProgress::kHeroes; h++) {
        g_ecx = progress(h);
        vavodo_call(sub_0009D810, 0x000D27A1);
    }
    vavodo_ret();
}

// (h): eax hero h's second level counter.
void sub_000D27C0() { result(rd32(progress(vavodo_arg(0)) + HeroProgress::kCounterB)); }
