// The hero progress record: its defaults, the level start, the maximum
// experience, the stance multiplier, banking a finished level with the
// level-4 and level-9 unlocks, and the reset to a level with the debug
// overrides of the level table and multipliers.
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "runtime/vavodo.h"

using namespace hero_progress;

namespace {
constexpr uint32_t kDefaultRate = 0x001752AC;     // dword
constexpr uint32_t kOtherStance = 0x0018AC38;     // f32
constexpr uint32_t kThresholdFormat = 0x00175408;
constexpr uint32_t kSecondFormat = 0x001753FC;
constexpr uint32_t kMultiplierFormat = 0x001753F0;
constexpr uint32_t kNameBytes = 32;
constexpr int32_t kFirstGameBonus = 3875;
constexpr uint32_t kLevel4Unlock = 13;  // hero 1; heroes 2 and 3 follow
constexpr uint32_t kLevel9Unlock = 16;

void write_defaults(uint32_t p) {
    wr8(p + kTuningLoaded, 0);
    wrf(p + kMeter, 0.0f);
    wr32(p + kDecayRate, rd32(kDefaultRate));
    wrf(p + 0x0C, 80.0f);
    wrf(p + 0x10, 58.0f);
    wrf(p + 0x14, 25.0f);
    wr32(p + 0x18, 0);
    wr32(p + 0x1C, 0);
    wrf(p + 0x20, 0.35f);
    wrf(p + 0x24, 0.55f);
    wrf(p + 0x28, 0.65f);
    wrf(p + 0x2C, 1.0f);
    const float decay[4] = {0.8f, 1.1f, 0.9f, 0.8f}, penalty[4] = {0.25f, 0.5f, 0.75f, 0.9f};
    for (uint32_t i = 0; i < 4; i++) {
        wrf(p + kDecayFactors + 4 * i, decay[i]);
        wrf(p + kPenaltyFactors + 4 * i, penalty[i]);
    }
    wrf(p + kPerfectLength, 10.0f);
}

// The unlock byte of heroes 1 to 3 counted from `first`; other heroes have
// none (the guest passed an undefined index for them).
void unlock(uint32_t first, uint32_t ra) {
    vavodo_call(sub_000D2310, ra);
    const uint32_t hero = g_eax;
    if (hero < 1 || hero > 3) return;
    vavodo_call_cdecl(sub_000D2460, ra + 1, {first + hero - 1, 1});
}

// Formats `format` with n into a 32-byte local and asks the debug-value
// lookup for it: the address of the named dword or 0.
uint32_t debug_value(uint32_t format, uint32_t n, uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t name = vavodo_locals(kNameBytes, 4);
    vavodo_call_cdecl(sub_000FF763, ra, {name, format, n});
    vavodo_call_cdecl(sub_000E3AF0, ra + 1, {name});
    vavodo_locals_release(mark);
    return g_eax;
}

void override_from(uint32_t format, uint32_t n, uint32_t at, uint32_t ra) {
    const uint32_t found = debug_value(format, n, ra);
    if (found != 0) wr32(at, rd32(found));
}
}  // namespace

// ecx record: the defaults of the meter and its tuning; eax 0; pops 0.
void sub_0009D850() {
    write_defaults(g_ecx);
    g_eax = 0;
    vavodo_ret();
}

// ecx record; (two dwords): nothing; pops 8.
void sub_0009D3C0() { vavodo_ret(8); }

// ecx record: the level start (the level back to the start level, the
// unbanked experience, the maximum, the deduction and the counters
// cleared); pops 0.
void sub_0009D7D0() {
    const uint32_t p = g_ecx;
    wr32(p + kLevel, rd32(p + kStartLevel));
    wrf(p + kExperience, 0.0f);
    wr32(p + kMaxExperience, 0);
    wr32(p + kBankDeduction, 0);
    for (uint32_t i = 0; i < kCounterCount; i++) wr32(p + kCounters + 4 * i, 0);
    vavodo_ret();
}

// ecx record: the shorter level start; eax 0; pops 0.
void sub_0009D810() {
    const uint32_t p = g_ecx;
    wr32(p + kLevel, rd32(p + kStartLevel));
    wrf(p + kExperience, 0.0f);
    wr32(p + kBankDeduction, 0);
    g_eax = 0;
    vavodo_ret();
}

// ecx record: the level-up mark cleared; pops 0.
void sub_0009D3D0() {
    wr8(g_ecx + kLevelUpSeen, 0);
    vavodo_ret();
}

// ecx record; (i32 amount): the level's maximum experience raised; eax the
// amount, edx the new maximum; pops 4.
void sub_0009D3E0_gen() {
    const uint32_t amount = vavodo_arg(0);
    const uint32_t total = rd32(g_ecx + kMaxExperience) + amount;
    wr32(g_ecx + kMaxExperience, total);
    g_eax = amount;
    g_edx = total;
    vavodo_ret(4);
}

// ecx record: the stance's multiplier on the x87 stack (the image's constant
// for a stance outside 0..2); eax 0 for stances 0 and 1, else stance - 2;
// pops 0.
void sub_0009D490_gen() {
    const uint32_t stance = rd32(g_ecx + kStance);
    if (stance <= 2) {
        vavodo_fpush(static_cast<double>(rdf(g_ecx + kStanceFactors + 4 * stance)));
    } else {
        vavodo_fpush(static_cast<double>(rdf(kOtherStance)));
    }
    g_eax = stance < 2 ? 0 : stance - 2;
    vavodo_ret();
}

// ecx record; (byte finished): a finished level banked (unlocks for
// reaching level 4 and level 9, the start level moved on, the experience
// added to the banked total and the points); pops 4.
void sub_0009D6E0() {
    const uint32_t p = g_ecx;
    if ((vavodo_arg(0) & 0xFF) == 0) {
        vavodo_ret(4);
        return;
    }
    const int32_t start = static_cast<int32_t>(rd32(p + kStartLevel));
    const int32_t level = static_cast<int32_t>(rd32(p + kLevel));
    if (start <= 3 && level >= 4) unlock(kLevel4Unlock, 0x0009D6E1);
    if (start <= 8 && level > 8) unlock(kLevel9Unlock, 0x0009D6E3);
    wr32(p + kStartLevel, static_cast<uint32_t>(level));
    const int32_t x = guest_words::truncated(guest_words::f(p + kExperience), 0x0009D6E5);
    wr32(p + kBanked, rd32(p + kBanked) + static_cast<uint32_t>(x));
    wr32(p + kPoints, rd32(p + kPoints) + static_cast<uint32_t>(x) - rd32(p + kBankDeduction));
    vavodo_ret(4);
}

// ecx record; (mode, level): the level table and multipliers overridden by
// the debug values, the record reset to the level (3875 banked and points
// for a first game in modes 1 and 2), then the defaults; pops 8.
void sub_0009DC30() {
    const uint32_t p = g_ecx, mode = vavodo_arg(0), level = vavodo_arg(1);
    for (uint32_t n = 1; n <= kLevels; n++) {
        const uint32_t entry = kLevelTable + kLevelEntryBytes * (n - 1);
        override_from(kThresholdFormat, n, entry, 0x0009DC31);
        override_from(kSecondFormat, n, entry + 4, 0x0009DC33);
    }
    for (uint32_t n = 1; n <= kMultiplierCount; n++) {
        override_from(kMultiplierFormat, n, kMultipliers + 4 * (n - 1), 0x0009DC35);
    }
    for (uint32_t at : {kBanked, kResetMark, kExperience, kMaxExperience, kCounters, kCounters + 4, kCounters + 8}) {
        wr32(p + at, 0);
    }
    for (uint32_t i = 0; i < 3; i++) wrf(p + kStanceFactors + 4 * i, 1.0f);
    wr8(p + kLevelUpSeen, 0);
    wr32(p + kStartLevel, level);
    wr32(p + kPoints, 0);
    wr32(p + kBanked, rd32(kLevelTable + kLevelEntryBytes * level));
    if (level == 0 && (mode == 1 || mode == 2)) {
        for (uint32_t at : {kBanked, kPoints, kResetMark}) wr32(p + at, static_cast<uint32_t>(kFirstGameBonus));
    }
    write_defaults(p);
    vavodo_ret(8);
}
