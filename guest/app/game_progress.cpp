// The progress block's new-game reset, the new game itself, the current hero id, the accessors,
// hero 1's borrowed upgrades, the level starts of every hero, and the upgrade shop.
// Caller-cleaned; hero ids 1 to 4 are not range-tested, as in the game.
#include "guest/app/game_progress.h"

#include "runtime/vavodo.h"

using app::GameProgress;
using app::HeroProgress;
using app::UpgradeShop;

namespace {

const uint32_t kUpgrades = 40;
const uint32_t kRegistrationMember = 0xB8;
const uint32_t kDifficultyTweak = 0x17BB6C;
const uint32_t kDifficultyNames[3] = {0x17BB64, 0x17BB5C, 0x17BB54};
const uint32_t kFactorsUnpublished = 0x1BB384;  // byte: nonzero until the factors are published
const uint32_t kHeroIds = 0x0D233C;              // word b-1: the hero id of hero byte b

struct Factor {
    uint32_t tweak, name, address;
};
const Factor kFactors[6] = {{0x17BB40, 0x17BAC8, 0x1BB2B8}, {0x17BB2C, 0x17BAAC, 0x1BB2BC}, {0x17BB18, 0x17BA90, 0x1BB2C0},
                            {0x17BB08, 0x17BA78, 0x1BB2C4}, {0x17BAF4, 0x17BA5C, 0x1BB2C8}, {0x17BAE4, 0x17BA44, 0x1BB2CC}};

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

void zero_block() {
    for (uint32_t i = 0; i < GameProgress::kBytes; i += 4) wr32(GameProgress::kAddress + i, 0);
}

void new_game_defaults() {
    wr32(GameProgress::kFlag, 1);
    wr8(GameProgress::kDifficulty, 1);
    wr8(GameProgress::kHero, 1);
}

// Every hero's completed bytes = `done`, records (3, 0), hero word 0.
void level_records(uint8_t done) {
    for (uint32_t h = 1; h <= GameProgress::kHeroes; h++) {
        for (uint32_t j = 0; j < GameProgress::kLevels; j++) {
            wr8(GameProgress::completed(h, j), done);
            wr32(GameProgress::record(h, j), 3);
            wr32(GameProgress::record(h, j) + 4, 0);
        }
        wr32(GameProgress::kHeroWords + 4 * (h - 1), 0);
    }
}

// Each hero's record initialised (level count 9 and every upgrade when
// `full`, else `count` and `upgrades`), its level-up cleared, its upgrade
// defaults set; ra..ra+3 the four calls' return addresses.
template <class Full>
void init_heroes(Full full, uint32_t count, uint32_t upgrades, uint32_t ra) {
    for (uint32_t h = 1; h <= GameProgress::kHeroes; h++) {
        const bool all = full(h);
        g_ecx = progress(h);
        vavodo_call_args(sub_0009DC30, ra, {h - 1, all ? 9 : count});
        g_ecx = progress(h);
        vavodo_call(sub_0009D3D0, ra + 1);
        g_ecx = GameProgress::hero_upgrades(h);
        vavodo_call_args(sub_0009CB90, ra + 2, {all ? 1u : upgrades});
        g_ecx = GameProgress::hero_upgrades(h);
        vavodo_call(sub_000E47D0, ra + 3);
    }
}

}  // namespace

// The new-game reset: the block zeroed, every level completed with rating
// 3, name flags all set, each hero initialised with its default upgrades.
void sub_000D1F30() {
    zero_block();
    wr32(GameProgress::kNameFlagsLow, 0xFFFFFFFF);
    wr32(GameProgress::kNameFlagsHigh, 0xFFFFFFFF);
    new_game_defaults();
    level_records(1);
    init_heroes([](uint32_t) { return false; }, 9, 1, 0x000D1F31);
    vavodo_ret();
}

// The new game: the block cleared, the difficulty and the level factors
// from their tweaks (the factors published once a run), heroes 1 (at level
// 0) and 4 starting with every upgrade.
void sub_000D1C10_gen() {
    const uint32_t saved_ecx = g_ecx;
    zero_block();
    new_game_defaults();
    wr32(GameProgress::kNameFlagsLow, 0);
    wr32(GameProgress::kNameFlagsHigh, 0);
    vavodo_call_cdecl(sub_000E3AF0, 0x000D1C11, {kDifficultyTweak});
    if (g_eax != 0) {
        const uint32_t value = g_eax;
        for (uint8_t d = 0; d < 3; d++)
            if (vavodo_guest_streq(value, kDifficultyNames[d])) {
                wr8(GameProgress::kDifficulty, d);
                break;
            }
    }
    for (const Factor& f : kFactors) {
        vavodo_call_cdecl(sub_000E3AF0, 0x000D1C12, {f.tweak});
        if (g_eax != 0) wr32(f.address, rd32(g_eax));
    }
    if (rd8(kFactorsUnpublished) != 0) {
        for (const Factor& f : kFactors)
            vavodo_call_cdecl(sub_000E4DC0, 0x000D1C13, {f.name, f.address, 0, vavodo_bits(5.0f), vavodo_bits(0.1f)});
        wr8(kFactorsUnpublished, 0);
    }
    for (uint32_t n = 0; n < 20; n++) wr8(GameProgress::kLevelFlags + n, 0);
    level_records(0);
    const bool level_zero = rd32(app::LevelState::kNumber) == 0;
    init_heroes([level_zero](uint32_t h) { return h == 4 || (h == 1 && level_zero); }, 0, 0, 0x000D1C14);
    g_ecx = saved_ecx;
    vavodo_ret();
}

// Start-up construction of the progress block (this = 0x4AB698): the four
// hero records and the spare one get their defaults, each followed by the
// empty registration on its member at +0xB8 (the member the level start's
// hook names too). What the two words it takes stand for is not known
// here; the routine ignores them, so they are passed as 0.
void sub_000D29D0() {
    const uint32_t self = g_ecx;
    const uint32_t members[5] = {self + 584, self + 584 + 840, self + 584 + 2 * 840, self + 584 + 3 * 840, self + 4264};
    uint32_t ra = 0x000D29D1;
    for (uint32_t member : members) {
        g_ecx = member;
        vavodo_call(sub_0009D850, ra++);
        g_ecx = member + kRegistrationMember;
        vavodo_call_args(sub_0009D3C0, ra++, {0, 0});
    }
    g_eax = self;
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

uint32_t app::hero_id_by_table(uint32_t table) {
    const uint8_t b = rd8(GameProgress::kHero);
    if (b < 1 || b > GameProgress::kHeroes) return 1;
    const uint32_t id = rd32(table + 4 * (b - 1u));
    if (id >= 1 && id <= GameProgress::kHeroes) return id;
    VAVODO_LOG_ONCE("[PROGRESS] hero table word 0x%08X of hero byte %u is no hero id; hero 1\n", id, b);
    return 1;
}

// eax the current hero id, by the image's table.
void sub_000D2310_gen() { result(app::hero_id_by_table(kHeroIds)); }

// al the progress flag's low byte.
void sub_000D2350() { result_al(rd8(GameProgress::kFlag)); }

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

// (h): eax hero h's progress record.
void sub_000D26F0() { result(progress(vavodo_arg(0))); }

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
