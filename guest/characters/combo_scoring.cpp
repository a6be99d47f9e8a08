// Combo scoring: the rating parameters loaded from the data table, a move's
// base points, one use of a move split over the rating bands and added to
// the meter, the completion of a combo over its hit list and a hit
// recorded (and scored by the combo mode).
#include "guest/characters/combo_state.h"
#include "guest/characters/guest_words.h"
#include "guest/characters/player_state.h"
#include "runtime/log_once.h"
#include "runtime/vavodo.h"

using namespace hero_progress;
using guest_words::f;

namespace {
constexpr uint32_t kZero = 0x0018AC58;      // f32
constexpr uint32_t kMeterCap = 0x001705F8;  // f32
constexpr uint32_t kBasePoints = 0x28;      // f32 of a move record
constexpr uint32_t kRecordValues = 0x24;
constexpr uint32_t kBandFactors = 0x20;     // 4 f32, top band first
constexpr uint32_t kMoveUses = 0xD8;        // u16 by move
constexpr uint32_t kMoveCounters = (kBytes - kMoveUses) / 2;
constexpr uint32_t kBands = 4;

void score(uint32_t move, uint32_t character, uint32_t ra) {
    vavodo_call_cdecl(sub_00099AB0, ra, {move, character});
}

// Splits p over the bands from the top (d the distances of the thresholds
// above the meter); what lies below the last band is dropped.
void split(double p, const double (&d)[kBands], double (&band)[kBands]) {
    for (uint32_t i = 0; i < kBands; i++) {
        band[i] = 0.0;
    }
    for (uint32_t i = 0; i < kBands; i++) {
        if (d[i] < 0.0) {
            band[i] = p;
            return;
        }
        if (p > d[i]) {
            band[i] = p - d[i];
            p = d[i];
        }
    }
}
}  // namespace

// ecx record: the four parameter sets copied from the data table records
// 40..43 whose names match the image's; pops 0.
void sub_0009D8E0() {
    const uint32_t p = g_ecx;
    struct Row {
        uint32_t id, name, n, to;
    };
    static constexpr Row kRows[] = {
        {40, 0x00175308, 24, 0x0C}, {41, 0x001752F0, 22, 0x20}, {42, 0x001752D8, 24, 0x34}, {43, 0x001752BC, 25, 0x48}};
    for (const Row& r : kRows) {
        const uint32_t rec = guest_words::named_record(r.id, r.name, r.n, 0x0009D8E1);
        if (rec == 0) continue;
        for (uint32_t i = 0; i < 4; i++) wr32(p + r.to + 4 * i, rd32(rec + kRecordValues + 4 * i));
    }
    vavodo_ret();
}

// (move): the move's base points on the x87 stack, the zero constant
// without a record; pops 4.
void sub_0009CA90() {
    vavodo_call_cdecl(sub_0006D910, 0x0009CA91, {vavodo_arg(0)});
    vavodo_fpush(g_eax != 0 ? f(g_eax + kBasePoints) : f(kZero));
    vavodo_ret(4);
}

// (move, character not read): one use of the move scored for the current
// hero: its name shown, its points (clipped at the meter's cap) split over
// the rating bands, weighted and added to the meter, and the use counted
// (a move past the record's counters is refused, logged); the caller pops.
void sub_00099AB0_gen() {
    const uint32_t move = vavodo_arg(0);
    vavodo_call(sub_000D2310, 0x00099B33);  // the co-op player's own hero
    vavodo_call_cdecl(sub_000D26F0, 0x00099B34, {g_eax});
    const uint32_t r = g_eax;
    const double meter = f(r + kMeter);
    double d[kBands];
    for (uint32_t i = 0; i < kBands; i++) {
        vavodo_call_args(sub_0009DA00, 0x00099B35 + i, {i});
        d[i] = vavodo_fpop() - meter;
    }
    vavodo_call_cdecl(sub_000CCB30, 0x00099B39, {move});
    vavodo_call_args(sub_0009CA90, 0x00099B3A, {move});
    double points = vavodo_fpop();
    if (meter + points > f(kMeterCap)) points = f(kMeterCap) - meter;
    double band[kBands];
    split(points, d, band);
    if (rd8(r + kTuningLoaded) == 0) {
        g_ecx = r;
        vavodo_call(sub_0009D8E0, 0x00099B3B);
    }
    wr8(r + kTuningLoaded, 1);
    for (uint32_t i = 0; i < kBands; i++) band[i] *= f(r + kBandFactors + 4 * i);
    vavodo_call_cdecl(sub_000E41F0, 0x00099B3C, {0});
    g_ecx = r;
    vavodo_call_args(sub_0009D9D0, 0x00099B3D, {guest_words::f32_bits(band[3] + (band[2] + (band[1] + band[0])))});
    if (move < kMoveCounters) {
        wr16(r + kMoveUses + 2 * move, static_cast<uint16_t>(rd16(r + kMoveUses + 2 * move) + 1));
    } else {
        VAVODO_LOG_ONCE("[HERO] use of move %u beyond the hero record's counters\n", move);
    }
    vavodo_ret();
}

// (move): every character of the hit list scored with the move, then the
// move's name shown; the caller pops.
void sub_00099C60() {
    const uint32_t move = vavodo_arg(0);
    for (uint32_t i = 0; i < combo::kHitSlots; i++) {
        const uint32_t c = rd32(combo::kHitList + 4 * i);
        if (c != 0) score(move, c, 0x00099C61);
    }
    vavodo_call_cdecl(sub_000CCB30, 0x00099C62, {move});
    vavodo_ret();
}

// (character, kind): the hit scored as the kind (-1: by the combo mode, which
// may score nothing) and the character put in the hit list from the last
// slot down; eax the slot, or -1 when the list is full; the caller pops.
void sub_00099E00() {
    const uint32_t c = vavodo_arg(0);
    int32_t kind = static_cast<int32_t>(vavodo_arg(1));
    bool scored = true;
    if (kind == -1) {
        switch (rd32(combo::kAttackMode)) {
        case 0: kind = 0; break;
        case 1: kind = 1; break;
        case 3: kind = 13; break;
        default: scored = false; break;
        }
    }
    if (scored) score(static_cast<uint32_t>(kind), c, 0x00099E01);
    int32_t slot = -1;
    for (int32_t i = static_cast<int32_t>(combo::kHitSlots) - 1; i >= 0; i--) {
        if (rd32(combo::kHitList + 4 * static_cast<uint32_t>(i)) == 0) {
            slot = i;
            break;
        }
    }
    if (slot >= 0) wr32(combo::kHitList + 4 * static_cast<uint32_t>(slot), c);
    g_eax = static_cast<uint32_t>(slot);
    vavodo_ret();
}
