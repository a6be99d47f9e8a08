// The directions the targeting mask is given: an actor's facing and the
// player's view, each as (-sin h, cos h, 0, 1), the view heading wrapped
// into one turn; and the static up vector both callers set once.
#pragma once
#include "guest/targeting/aim_table.h"
#include "guest/targeting/scorer_form.h"

namespace targeting {

constexpr uint32_t kTurn = 0x00411508;  // full turn, f32
constexpr uint32_t kHeadingOffset = 0x0043B18C, kHeadingSwitch = 0x0043B110, kSwitchedHeading = 0x0043B10C,
                   kPlayerView = 0x0043B164, kViewHeading = 0x60;
constexpr uint32_t kNearestDistance = 0x001B0C38, kNearestMarked = 0x0043B16C;
constexpr float kFarAway = 10000.0f;

inline void store_direction(uint32_t at, double h) {
    wrf(at, vavodo_f32(-rc_sin(h)));
    wrf(at + 4, vavodo_f32(rc_cos(h)));
    wrf(at + 8, 0.0f);
    wrf(at + 12, 1.0f);
}

// The view heading, wrapped at most twice towards [0, full turn); NaN stays.
inline double view_heading() {
    const double base = rd8(kHeadingSwitch) != 0 ? rdf(kSwitchedHeading) : rdf(rd32(kPlayerView) + kViewHeading);
    double h = static_cast<double>(rdf(kHeadingOffset)) + base;
    const double turn = rdf(kTurn);
    if (h < rdf(kZero)) {
        h += turn;
        if (h < rdf(kZero)) h += turn;
    } else if (h >= turn) {
        h -= turn;
        if (h >= turn) h -= turn;
    }
    return h;
}

// (0, 0, 1, 1) at `vector`, once: guarded by bit 0 of `guard`.
inline void static_up(uint32_t vector, uint32_t guard) {
    if (rd32(guard) & 1) return;
    wr32(guard, rd32(guard) | 1);
    wrf(vector, 0.0f);
    wrf(vector + 4, 0.0f);
    wrf(vector + 8, 1.0f);
    wrf(vector + 12, 1.0f);
}

// The table's aimer words from an actor: its current record's mode flags
// and word, its position; then its facing direction at `facing`.
inline void aimer_words(uint32_t table, uint32_t actor, uint32_t facing) {
    const uint32_t record = current_record(rd32(actor + ActorField::kBrain));
    wr32(table + aim::AimTable::kModeFlags, rd32(record + BrainField::kRecordModeFlags));
    wr32(table + aim::AimTable::kModeWord, rd32(record + BrainField::kRecordModeWord));
    for (uint32_t k = 0; k < 16; k += 4)
        wr32(table + aim::AimTable::kAimerPosition + k, rd32(actor + game_object::kPosition + k));
    store_direction(facing, rdf(actor + game_object::kHeading));
}

}  // namespace targeting
