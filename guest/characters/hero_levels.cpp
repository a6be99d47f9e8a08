// Experience and hero levels: the level from the total experience, the
// thresholds the gauges draw, the experience add with its level-up, the
// award of a kind record's experience and the one-time load of the level
// table and multipliers from the game's data table.
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using namespace hero_progress;

namespace {
constexpr uint32_t kAwardValue = 0xA4;   // f32 of a kind record
constexpr uint32_t kRecordValues = 0x24; // four dwords of a table record
constexpr uint32_t kTopLevel = 9;

int32_t threshold(uint32_t k) { return static_cast<int32_t>(rd32(kLevelTable + kLevelEntryBytes * k)); }

int32_t total_experience(uint32_t p, uint32_t ra) {
    return guest_words::truncated(guest_words::f(p + kExperience), ra) + static_cast<int32_t>(rd32(p + kBanked));
}

uint32_t level_of(int32_t total) {
    if (total < threshold(0)) return 0;
    for (uint32_t k = 1; k <= kTopLevel; k++) {
        if (total < threshold(k)) return k - 1;
    }
    return kTopLevel;
}

uint32_t level_now(uint32_t p, uint32_t ra) {
    g_ecx = p;
    vavodo_call(sub_0009D650, ra);
    return g_eax;
}

void copy_thresholds(uint32_t rec, uint32_t first, uint32_t count, uint32_t ra) {
    for (uint32_t i = 0; i < count; i++) {
        const int32_t t = guest_words::truncated(guest_words::f(rec + kRecordValues + 4 * i), ra);
        wr32(kLevelTable + kLevelEntryBytes * (first + i), static_cast<uint32_t>(t));
    }
}
}  // namespace

// ecx record: eax the level (0..9) of the total experience, ecx the total;
// pops 0.
void sub_0009D650() {
    const int32_t total = total_experience(g_ecx, 0x0009D651);
    g_eax = level_of(total);
    g_ecx = static_cast<uint32_t>(total);
    vavodo_ret();
}

// ecx record: eax the threshold of the next level, or the total experience
// at the top level; pops 0.
void sub_0009D6A0() {
    const int32_t level = static_cast<int32_t>(rd32(g_ecx + kLevel));
    if (level < static_cast<int32_t>(kTopLevel)) {
        g_eax = static_cast<uint32_t>(threshold(static_cast<uint32_t>(level + 1)));
    } else {
        g_eax = static_cast<uint32_t>(total_experience(g_ecx, 0x0009D6A1));
    }
    vavodo_ret();
}

// ecx record: eax the threshold of the current level; pops 0.
void sub_0009D6D0() {
    g_eax = static_cast<uint32_t>(threshold(rd32(g_ecx + kLevel)));
    vavodo_ret();
}

// ecx record; (f32 amount): the experience added; a changed level is
// stored (marked seen when it rose) and, outside the level state, the
// level-up effect runs; eax as its last call left it; pops 4.
void sub_0009DD90_gen() {
    const uint32_t p = g_ecx;
    const uint32_t old = rd32(p + kLevel);
    wrf(p + kExperience, vavodo_f32(guest_words::f(p + kExperience) + static_cast<double>(vavodo_argf(0))));
    const uint32_t now = level_now(p, 0x0009DD91);
    if (now != old) {
        if (static_cast<int32_t>(old) < static_cast<int32_t>(now)) wr8(p + kLevelUpSeen, 1);
        wr32(p + kLevel, level_now(p, 0x0009DD92));
        vavodo_call(sub_000D27E0, 0x0009DD93);
        if ((g_eax & 0xFF) == 0) vavodo_call(sub_000988D0, 0x0009DD94);
    }
    vavodo_ret(4);
}

// ecx record; (id): the experience of kind record id added; eax the add's
// result, or 0 without a record; pops 4.
void sub_0009DDE0() {
    const uint32_t p = g_ecx;
    vavodo_call_cdecl(sub_0006CAB0, 0x0009DDE1, {vavodo_arg(0)});
    const uint32_t rec = g_eax;
    if (rec == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    g_ecx = p;
    vavodo_call_args(sub_0009DD90, 0x0009DDE2, {rd32(rec + kAwardValue)});
    vavodo_ret(4);
}

// (): the level multipliers and thresholds loaded once from the records of
// the data table whose names match the image's; pops 0.
void sub_0009DA50() {
    wr8(kTableLoaded, 1);
    struct Words {
        uint32_t id, name, n, to, count;
    };
    static constexpr Words kWords[] = {
        {44, 0x001753D4, 27, kMultipliers, 4},
        {45, 0x001753B8, 27, kMultipliers + 16, 4},
        {46, 0x0017539C, 28, kMultipliers + 32, 4},
        {47, 0x0017537C, 29, kMultipliers + 48, 1},
    };
    for (const Words& w : kWords) {
        const uint32_t rec = guest_words::named_record(w.id, w.name, w.n, 0x0009DA51);
        if (rec != 0) guest_copy_words(w.to, rec + kRecordValues, w.count);
    }
    struct Thresholds {
        uint32_t id, name, n, first, count;
    };
    static constexpr Thresholds kThresholds[] = {
        {48, 0x00175360, 25, 1, 4},
        {49, 0x00175344, 25, 5, 4},
        {50, 0x00175328, 27, 9, 1},
    };
    for (const Thresholds& t : kThresholds) {
        const uint32_t rec = guest_words::named_record(t.id, t.name, t.n, 0x0009DA53);
        if (rec != 0) copy_thresholds(rec, t.first, t.count, 0x0009DA55);
    }
    vavodo_ret();
}
