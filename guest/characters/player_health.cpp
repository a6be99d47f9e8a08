// The current player's health and ammunition gains, each capped at its
// maximum, and the drop choice that turns a random-drop pickup kind (10 to
// 13) into a concrete kind by a draw and how much health and ammunition the
// player has.
#include "runtime/vavodo.h"

namespace {
const uint32_t kPlayer = 0x0043B15C;
const uint32_t kHealth = 0x2FC;
const uint32_t kAmmo = 0x304;                // i16
const uint32_t kMaxAmmo = 0x306;             // i16
const uint32_t kSlotHealth = 0x98;
const uint32_t kSlotSetHealth = 0x9C;        // one word; pops 4
const uint32_t kSlotMaxHealth = 0xA4;

const uint32_t kRuleTable = 0x0009D63C;      // four code addresses, kinds 10..13
const uint32_t kFirstRandomKind = 10;
const uint32_t kRandomKinds = 4;
const uint32_t kChanceA = 0x001752B0, kChanceB = 0x001752B4, kChanceC = 0x001752B8;  // f32
const uint32_t kHealthA = 0x00172484, kHealthB = 0x001706C4, kHealthC = 0x001706A8;  // f32
const uint32_t kAmmoLow = 0x001706A8;        // f32, the same word as kHealthC

// Pickup kinds the choice answers.
const uint32_t kHealthKind = 0, kPotionKind = 1, kAmmoKind = 6, kBigAmmoKind = 7, kRuleDKind = 8, kNothing = 9;

int32_t slot_answer(uint32_t player, uint32_t slot, uint32_t ra) {
    vavodo_vcall(player, slot, ra);
    return static_cast<int32_t>(g_eax);
}

// One draw of the game's random source: its fraction.
double draw(uint32_t ra) {
    vavodo_call(sub_000F8980, ra);
    return vavodo_fpop();
}

// Ratios as the guest keeps them: a double quotient stored as a float.
double ratio(int32_t a, int32_t b) {
    return static_cast<double>(vavodo_f32(static_cast<double>(a) / static_cast<double>(b)));
}
}  // namespace

// (amount): the player's health raised by it and capped at the maximum;
// pops 4.
void sub_0009D400() {
    const uint32_t player = rd32(kPlayer);
    wr32(player + kHealth, rd32(player + kHealth) + vavodo_arg(0));
    const int32_t health = slot_answer(player, kSlotHealth, 0x0009D401);
    const int32_t max = slot_answer(player, kSlotMaxHealth, 0x0009D402);
    if (max < health) {
        const uint32_t cap = static_cast<uint32_t>(slot_answer(player, kSlotMaxHealth, 0x0009D403));
        vavodo_vcall_args(player, kSlotSetHealth, 0x0009D404, {cap});
    }
    vavodo_ret(4);
}

// (amount, 16 bits): the player's ammunition raised by it and capped at the
// maximum; eax the player's health field; pops 4.
void sub_0009D460() {
    const uint32_t player = rd32(kPlayer);
    const int16_t ammo = static_cast<int16_t>(rd16(player + kAmmo) + static_cast<uint16_t>(vavodo_arg(0)));
    const int16_t max = static_cast<int16_t>(rd16(player + kMaxAmmo));
    wr16(player + kAmmo, static_cast<uint16_t>(max < ammo ? max : ammo));
    g_eax = player + kHealth;
    vavodo_ret(4);
}

// ecx passed on, not read; (kind): eax the pickup kind a random drop of
// kinds 10 to 13 becomes, 9 for none, 0 for any other kind; pops 4.
void sub_0009D4C0() {
    const uint32_t kind = vavodo_arg(0);
    if (kind - kFirstRandomKind >= kRandomKinds) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t player = rd32(kPlayer);
    const int32_t health = slot_answer(player, kSlotHealth, 0x0009D4C1);
    const int32_t max = slot_answer(player, kSlotMaxHealth, 0x0009D4C2);
    const double hr = ratio(health, max);
    const double ar = ratio(static_cast<int16_t>(rd16(player + kAmmo)), static_cast<int16_t>(rd16(player + kMaxAmmo)));
    const uint32_t word = rd32(kRuleTable + 4 * (kind - kFirstRandomKind));
    uint32_t answer = kNothing;
    switch (word) {
    case 0x0009D554:
        if (draw(0x0009D4C3) < rdf(kChanceA)) {
            if (hr < rdf(kHealthA)) answer = kHealthKind;
            else if (ar < rdf(kAmmoLow)) answer = kAmmoKind;
        }
        break;
    case 0x0009D576:
        if (draw(0x0009D4C4) < rdf(kChanceB)) {
            if (hr < rdf(kHealthB)) answer = kPotionKind;
            else if (hr < rdf(kHealthC)) answer = kHealthKind;
            else if (ar < rdf(kAmmoLow)) answer = kAmmoKind;
        }
        break;
    case 0x0009D5DA:
        if (draw(0x0009D4C5) < rdf(kChanceC)) {
            if (hr < rdf(kHealthB)) answer = kPotionKind;
            else if (ar < rdf(kAmmoLow)) answer = kBigAmmoKind;
        }
        break;
    case 0x0009D62C:
        answer = kRuleDKind;
        break;
    default:
        vavodo_ijump(word);
        return;
    }
    g_eax = answer;
    vavodo_ret(4);
}
