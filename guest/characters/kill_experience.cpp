// Kill experience: the rating level of a hero's meter, the per-level
// multiplier, the amount one kill of an enemy is worth and the award that
// credits the current hero with a kill (the rating word, experience, kill
// points and the three counts).
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "runtime/log_once.h"
#include "runtime/vavodo.h"

using namespace hero_progress;
using guest_words::f;

namespace {
constexpr uint32_t kEnemyType = 0x2F0;     // the enemy's kind record id
constexpr uint32_t kRecordId = 0x20;
constexpr uint32_t kKillValue = 0xA4;      // i32 of a kind record
constexpr uint32_t kThreshold0 = 0x00175324;  // f32 rating thresholds
constexpr uint32_t kThreshold1 = 0x00175320;
constexpr uint32_t kThreshold2 = 0x00171084;
constexpr uint32_t kMeterFactor = 0x001702FC;  // f32
constexpr uint32_t kPointsFactor = 0x0018AC48; // f64
constexpr uint32_t kZero = 0x0018AC58;         // f32
constexpr uint32_t kKillsTotal = 0x98;
constexpr uint32_t kKillsByRating = 0xA0;      // 4 i32
constexpr uint32_t kKillsByType = 0x128;       // u16 by kind id
constexpr uint32_t kKindCounters = (kBytes - kKillsByType) / 2;

// The current hero's progress record, asked for afresh each time.
uint32_t hero_record(uint32_t ra) {
    vavodo_call(sub_000D2310, ra);
    vavodo_call_cdecl(sub_000D26F0, ra + 1, {g_eax});
    return g_eax;
}

uint32_t kind_record(uint32_t enemy, uint32_t ra) {
    vavodo_call_cdecl(sub_0006CAB0, ra, {rd32(enemy + kEnemyType)});
    return g_eax;
}

uint32_t kill_amount(uint32_t enemy, uint32_t points, uint32_t ra) {
    vavodo_call_cdecl(sub_00099CA0, ra, {enemy, points});
    return g_eax;
}
}  // namespace

// ecx record: eax the rating level of the meter, 0 (above threshold 0) to
// 3; pops 0.
void sub_0009DE10() {
    const double v = f(g_ecx + kMeter);
    if (v > f(kThreshold0)) {
        g_eax = 0;
    } else if (v > f(kThreshold1)) {
        g_eax = 1;
    } else if (v > f(kThreshold2)) {
        g_eax = 2;
    } else {
        g_eax = 3;
    }
    vavodo_ret();
}

// (level): the level's experience multiplier on the x87 stack, the zero
// constant from level 15 on; pops 4.
void sub_0009D830() {
    const uint32_t level = vavodo_arg(0);
    vavodo_fpush(level < kMultiplierCount ? f(kMultipliers + 4 * level) : f(kZero));
    vavodo_ret(4);
}

// (enemy, u8 points): eax what one kill of the enemy is worth to the
// current hero, as experience (by the meter) or as kill points, doubled
// while the top rating lasts and scaled by the level; 0 without an enemy
// or its kind record; the caller pops.
void sub_00099CA0() {
    const uint32_t enemy = vavodo_arg(0), points = vavodo_arg(1) & 0xFF;
    if (enemy == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const uint32_t rec = kind_record(enemy, 0x00099CA1);
    if (rec == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    const double base = static_cast<double>(vavodo_f32(static_cast<double>(static_cast<int32_t>(rd32(rec + kKillValue)))));
    const uint32_t hero = hero_record(0x00099CA2);
    double m = points == 0 ? f(kMeterFactor) * f(hero + kMeter) : rdd(kPointsFactor);
    m = static_cast<double>(vavodo_f32(m));
    if (f(hero + kPerfectTimer) > f(kZero)) m = 2.0;
    vavodo_call(sub_000D1BF0, 0x00099CA4);
    vavodo_call_args(sub_0009D830, 0x00099CA5, {g_eax});
    const double level = vavodo_fpop();
    g_eax = static_cast<uint32_t>(guest_words::truncated(base * (m * level), 0x00099CA6));
    vavodo_ret();
}

// (enemy): one kill credited to the current hero: the rating word shown,
// the experience and kill points added, the kill counted in total, by
// rating level and by kind (a kind id past the record's counters is
// refused, logged); the caller pops.
void sub_00099D40_gen() {
    const uint32_t enemy = vavodo_arg(0);
    g_ecx = hero_record(0x00099D41);
    vavodo_call(sub_0009DE10, 0x00099D43);
    const uint32_t rating = g_eax;
    vavodo_call_cdecl(sub_000CB9D0, 0x00099D44, {rating, enemy});

    const uint32_t experience = kill_amount(enemy, 0, 0x00099D45);
    g_ecx = hero_record(0x00099D46);
    vavodo_call_args(sub_0009DD90, 0x00099D48,
                     {guest_words::f32_bits(static_cast<double>(static_cast<int32_t>(experience)))});

    const uint32_t points = kill_amount(enemy, 1, 0x00099D49);
    g_ecx = hero_record(0x00099D4A);
    vavodo_call_args(sub_0009D3E0, 0x00099D4C, {points});

    const uint32_t p = hero_record(0x00099D4D);
    wr32(p + kKillsByRating + 4 * rating, rd32(p + kKillsByRating + 4 * rating) + 1);
    wr32(p + kKillsTotal, rd32(p + kKillsTotal) + 1);

    const uint32_t rec = kind_record(enemy, 0x00099D4F);
    if (rec != 0) {
        const uint32_t id = rd32(rec + kRecordId);
        const uint32_t q = hero_record(0x00099D50);
        if (id < kKindCounters) {
            wr16(q + kKillsByType + 2 * id, static_cast<uint16_t>(rd16(q + kKillsByType + 2 * id) + 1));
        } else {
            VAVODO_LOG_ONCE("[HERO] kill of kind %u beyond the hero record's counters\n", id);
        }
    }
    vavodo_ret();
}
