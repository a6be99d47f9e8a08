// The effect group's per-frame step and its update: emitters started and
// stopped by the conditions their params name, stepped, the group's box
// rebuilt from theirs, and the group's render record made, faded and removed
// by its definition's conditions. Every decision is a jump through a table
// of the game image; each decision's switch knows the blocks of its table,
// and any other word leaves the routine through the dispatch.
//
// Some blocks compute a comparison and then act whatever its outcome (start
// 0x3BCCA, appear 0x3BF80, vanish 0x3C133; the pairs 0x3BCEC/0x3BD00,
// 0x3BFAE/0x3BFC6, 0x3C16B/0x3C17F act whenever the other emitter exists).
// They are built as the game runs them, so stored banks play as they always
// did.
#include <cstdint>

#include "guest/effects/effect_globals.h"
#include "guest/effects/effect_records.h"
#include "guest/effects/effect_render.h"
#include "runtime/vavodo.h"

using namespace fx;
using G = fx::EffectGroup;
using E = fx::EffectEmitter;
using D = fx::EffectDefinition;

namespace {

constexpr uint32_t kStartTable = 0x0003C35C, kStopTable = 0x0003C374, kRecordTable = 0x0003C38C;
constexpr uint32_t kAppearTable = 0x0003C39C, kKindTable = 0x0003C3B4, kVanishTable = 0x0003C3C4;
constexpr uint32_t kBoxTestValue = 0x00170768;  // f32: a corner equal to it moves the box to the position
constexpr uint32_t kFadeOutBase = 0x0018AC38;   // f32
constexpr uint32_t kColourScale = 0x00170A60;   // f32
constexpr uint32_t kModes = 6;                  // table entries of the start, stop, appear and vanish modes
constexpr uint32_t kMinusOne = 0xFFFFFFFFu;

constexpr uint32_t kStepRa = 0x0003BBE1;    // placeholders of sub_0003BBE0
constexpr uint32_t kUpdateRa = 0x0003B791;  // placeholders of sub_0003B790

// The record description the appear step hands to the render records.
struct Description {
    static constexpr uint32_t kKind = 0x00, kPosition = 0x04;
    static constexpr uint32_t kColour1 = 0x24, kColour2 = 0x28, kColour3 = 0x2C;
    static constexpr uint32_t kIntensity = 0x30, kExtra = 0x34, kLast = 0x38;
    static constexpr uint32_t kBytes = 60;
};
constexpr uint32_t kLocals = 0x6C;  // the step's locals: the description and the offset vector

bool set_up(uint32_t emitter) { return emitter != 0 && rd32(emitter + E::kSpawnRecord) != 0; }

// The emitter another slot number names: slots 1..8; any other number names
// none (the game read past the slot words there).
uint32_t other(uint32_t group, uint32_t n) {
    return n >= 1 && n <= G::kSlots ? rd32(G::slot(group, n - 1)) : 0;
}
bool has_particles(uint32_t o) { return o != 0 && rd32(o + E::kFirstParticle) != 0; }

void call_on(uint32_t emitter, vavodo_fn fn, uint32_t ra) {
    g_ecx = emitter;
    vavodo_call(fn, ra);
}

// A table word that is none of the decision's blocks: the dispatch runs it
// in the routine's place.
void leave_through(uint32_t block) { vavodo_ijump(block); }

// One pass of the step over its frame.
struct Step {
    uint32_t group, definition, description, offset;
    float dt, t;

    // Start condition of an emitter in state 0; false when control left.
    bool start(uint32_t e, uint32_t params) {
        const uint32_t m = EmitterParams::start_mode(rd32(params + EmitterParams::kFlags));
        if (m < 1 || m > kModes) return true;
        const uint32_t block = rd32(kStartTable + 4 * (m - 1));
        const uint32_t o = other(group, rd32(params + EmitterParams::kStartParam));
        bool go = false;
        switch (block) {
        case 0x0003BCCA: go = true; break;  // the age against the start time, then started anyway
        case 0x0003BCD7: go = has_particles(o); break;
        case 0x0003BCEC:
        case 0x0003BD00: go = o != 0; break;  // the other's state read, then started anyway
        case 0x0003BD14: go = true; break;
        case 0x0003BD19: break;
        default: leave_through(block); return false;
        }
        if (go) call_on(e, sub_0003AB20, kStepRa + 4);
        return true;
    }

    bool stop(uint32_t e, uint32_t params) {
        const uint32_t m = EmitterParams::stop_mode(rd32(params + EmitterParams::kFlags));
        if (m < 1 || m > kModes) return true;
        const uint32_t block = rd32(kStopTable + 4 * (m - 1));
        const uint32_t o = other(group, rd32(params + EmitterParams::kStopParam));
        bool go = false;
        switch (block) {
        case 0x0003BD40: go = has_particles(o); break;
        case 0x0003BD55: go = o != 0 && rd8(o + E::kState) == E::kStopping; break;
        case 0x0003BD69: go = o != 0 && rd8(o + E::kState) == E::kFinished; break;
        case 0x0003BD7D: go = true; break;
        case 0x0003BD82: break;
        default: leave_through(block); return false;
        }
        if (go) call_on(e, sub_0003AAB0, kStepRa + 5);
        return true;
    }

    // The group's box takes in the emitter's; a NaN on either side takes the emitter's.
    void take_box(uint32_t e) {
        for (uint32_t c = 0; c < 3; c++) {
            const uint32_t gmin = group + G::kBoundsMin + 4 * c, gmax = group + G::kBoundsMax + 4 * c;
            const uint32_t emin = e + E::kBoundsMin + 4 * c, emax = e + E::kBoundsMax + 4 * c;
            if (!(rdf(gmin) < rdf(emin))) wr32(gmin, rd32(emin));
            if (!(rdf(gmax) > rdf(emax))) wr32(gmax, rd32(emax));
        }
    }

    void box_test() {
        const float v = rdf(kBoxTestValue);
        bool hit = false;
        for (uint32_t corner : {G::kBoundsMin, G::kBoundsMax})
            for (uint32_t c = 0; c < 3; c++) hit = hit || rdf(group + corner + 4 * c) == v;
        if (!hit) return;
        for (uint32_t corner : {G::kBoundsMin, G::kBoundsMax})
            for (uint32_t i = 0; i < 16; i += 4) wr32(group + corner + i, rd32(group + G::kPosition + i));
    }

    float colour(uint32_t byte_offset) const {
        return vavodo_f32(static_cast<double>(rd8(definition + byte_offset)) * rdf(kColourScale));
    }

    // The record made: its description in the frame, the kind by the table.
    bool appear() {
        wr32(group + G::kRecordState, G::kRecordFadingIn);
        wr32(group + G::kRecordTime, 0);
        const uint32_t s = (rd32(definition + D::kGroupFlags) >> 8) & 0xF;
        if (s >= 1 && s <= 4) {
            const uint32_t block = rd32(kKindTable + 4 * (s - 1));
            uint32_t kind = 0;
            switch (block) {
            case 0x0003C002: kind = 3; break;
            case 0x0003C00C: kind = 0; break;
            case 0x0003C012: kind = 5; break;
            case 0x0003C01C: kind = 6; break;
            default: leave_through(block); return false;
            }
            wr32(description + Description::kKind, kind);
        }
        for (uint32_t i = 0; i < 12; i += 4) wr32(offset + i, rd32(definition + D::kRecordOffset + i));
        wr32(offset + 12, kOneBits);
        g_ecx = group + G::kPosition;
        vavodo_call_args(sub_0001CB90, kStepRa + 6, {description + Description::kPosition, offset});
        wrf(description + Description::kColour1, colour(D::kColour1));
        wrf(description + Description::kColour2, colour(D::kColour2));
        wrf(description + Description::kColour3, colour(D::kColour3));
        wr32(description + Description::kIntensity, rd32(definition + D::kIntensity));
        wr32(description + Description::kExtra, rd32(definition + D::kRecordExtra));
        wr32(description + Description::kLast, 0);
        vavodo_call_cdecl(sub_00023410, kStepRa + 7, {description});
        wr32(group + G::kRenderRecord, g_eax);
        wr32(group + G::kRecordFade, 0);
        return true;
    }

    // Appear (waiting) and vanish (shown) share their blocks' forms.
    bool condition(uint32_t table, uint32_t mode, uint32_t param, bool appearing) {
        const uint32_t a = (mode - 1) & 0xFF;
        if (a >= kModes) return true;
        const uint32_t block = rd32(table + 4 * a);
        const uint32_t o = other(group, rd32(definition + param));
        bool go = false;
        switch (appearing ? block : block + 0x10000000) {
        case 0x0003BF80: go = true; break;  // t against the appear time, then made anyway
        case 0x0003BF91: go = has_particles(o); break;
        case 0x0003BFAE:
        case 0x0003BFC6: go = o != 0; break;
        case 0x0003BFE2: go = true; break;
        case 0x10000000 + 0x0003C133: go = true; break;  // t against the vanish time, then faded anyway
        case 0x10000000 + 0x0003C144: go = has_particles(o); break;
        case 0x10000000 + 0x0003C16B:
        case 0x10000000 + 0x0003C17F: go = o != 0; break;
        case 0x10000000 + 0x0003C193: go = true; break;
        case 0x0003C1E2:
        case 0x10000000 + 0x0003C1E2: break;
        default: leave_through(block); return false;
        }
        if (!go) return true;
        if (appearing) return appear();
        wr32(group + G::kRecordState, G::kRecordFadingOut);
        wr32(group + G::kRecordTime, 0);
        return true;
    }

    bool record_block() {
        const uint32_t state = rd32(group + G::kRecordState);
        if (state > G::kRecordFadingOut) return true;
        const uint32_t block = rd32(kRecordTable + 4 * state);
        switch (block) {
        case 0x0003BF6B:
            return condition(kAppearTable, rd8(definition + D::kAppearMode), D::kAppearParam, true);
        case 0x0003C0EB: {
            const float fade_in = rdf(definition + D::kFadeInTime);
            if (t > fade_in) {
                wr32(group + G::kRecordFade, kOneBits);
                wr32(group + G::kRecordState, G::kRecordShown);
            } else {
                wrf(group + G::kRecordFade, vavodo_f32(static_cast<double>(t) / fade_in));
            }
            return true;
        }
        case 0x0003C11E:
            return condition(kVanishTable, rd8(definition + D::kVanishMode), D::kVanishParam, false);
        case 0x0003C19F: {
            const float fade_out = rdf(definition + D::kFadeOutTime);
            if (t > fade_out) {
                wr32(group + G::kRecordFade, 0);
                wr32(group + G::kRecordState, G::kRecordDone);
                const uint32_t index = rd32(group + G::kRenderRecord);
                if (static_cast<int32_t>(index) >= 0) {
                    vavodo_call_cdecl(sub_000235E0, kStepRa + 8, {index});
                    wr32(group + G::kRenderRecord, kMinusOne);
                }
            } else {
                wrf(group + G::kRecordFade,
                    vavodo_f32(rdf(kFadeOutBase) - static_cast<double>(t) / static_cast<double>(fade_out)));
            }
            return true;
        }
        default: leave_through(block); return false;
        }
    }

    void record_update() {
        const uint32_t state = rd32(group + G::kRecordState);
        const int32_t index = static_cast<int32_t>(rd32(group + G::kRenderRecord));
        if (index < 0 || (state != G::kRecordFadingIn && state != G::kRecordFadingOut && state != G::kRecordShown))
            return;
        const uint32_t at = group + G::kPosition;
        vavodo_call_cdecl(sub_00023260, kStepRa + 9,
                          {static_cast<uint32_t>(index), rd32(at), rd32(at + 4), rd32(at + 8), rd32(at + 12)});
        if (state == G::kRecordShown) return;
        float c1 = colour(D::kColour1), c2 = colour(D::kColour2), c3 = colour(D::kColour3);
        float intensity = rdf(definition + D::kIntensity);
        const float fade = rdf(group + G::kRecordFade);
        const uint32_t f = (rd32(definition + D::kGroupFlags) >> 12) & 0xF;
        if (f == 0 || f == 2) {
            intensity = vavodo_f32(static_cast<double>(intensity) * fade);
        } else if (f == 1) {
            c1 = vavodo_f32(static_cast<double>(c1) * fade);
            c2 = vavodo_f32(static_cast<double>(c2) * fade);
            c3 = vavodo_f32(static_cast<double>(c3) * fade);
        }
        vavodo_call_cdecl(sub_00022B50, kStepRa + 10, {static_cast<uint32_t>(index), vavodo_bits(intensity)});
        vavodo_call_cdecl(sub_00022AC0, kStepRa + 11,
                          {static_cast<uint32_t>(index), vavodo_bits(c1), vavodo_bits(c2), vavodo_bits(c3)});
    }

    // Steps 4 to 8; false when control left through the dispatch.
    bool run() {
        wr32(stat_word(stats::kGroupSteps), rd32(stat_word(stats::kGroupSteps)) + 1);
        wrf(group + G::kAge, vavodo_f32(static_cast<double>(rdf(group + G::kAge)) + dt));
        for (uint32_t c = 0; c < 3; c++) {
            wr32(group + G::kBoundsMin + 4 * c, kFltMaxBits);
            wr32(group + G::kBoundsMax + 4 * c, kNegFltMaxBits);
        }
        wr32(group + G::kBoundsMin + 12, kOneBits);
        wr32(group + G::kBoundsMax + 12, kOneBits);
        for (uint32_t s = 0; s < G::kSlots; s++) {
            const uint32_t e = rd32(G::slot(group, s));
            if (!set_up(e)) continue;
            const uint32_t params = rd32(e + E::kParams);
            if (rd8(e + E::kState) == E::kSetUp && !start(e, params)) return false;
            if (rd8(e + E::kState) == E::kSpawning && !stop(e, params)) return false;
            g_ecx = e;
            vavodo_call_args(sub_0003ACD0, kStepRa + 3, {vavodo_bits(dt)});
            take_box(e);
        }
        box_test();
        if ((rd32(definition + D::kGroupFlags) & 0xF00) == 0) return true;
        t = vavodo_f32(static_cast<double>(rdf(group + G::kRecordTime)) + dt);
        wrf(group + G::kRecordTime, t);
        if (!record_block()) return false;
        record_update();
        return true;
    }
};

}  // namespace

// ecx group; (dt as f32); pops 4.
void sub_0003BBE0() {
    const uint32_t group = g_ecx;
    const float dt = vavodo_argf(0);
    const uint32_t record = markers_open(kGroupHandler, kMarkerGroupStep, kStepRa);
    const uint32_t locals = vavodo_locals(kLocals, 4);
    Step step{group, rd32(group + G::kDefinition), locals, locals + Description::kBytes, dt, 0.0f};
    if (rd8(group + G::kPaused) == 0) {
        g_ecx = group;
        vavodo_call(sub_0003BBA0, kStepRa + 2);
        if ((g_eax & 0xFF) == 0 && !step.run()) return;  // left through the dispatch
    }
    markers_close(record, kStepRa + 12);
    vavodo_ret(4);
}

// ecx group; (draw context); pops 4: every set-up emitter handed to the queue.
void sub_0003B790() {
    const uint32_t group = g_ecx, context = vavodo_arg(0);
    const uint32_t record = markers_open(kGroupHandler, kMarkerDraw, kUpdateRa);
    wr32(stat_word(stats::kGroupUpdates), rd32(stat_word(stats::kGroupUpdates)) + 1);
    for (uint32_t s = 0; s < G::kSlots; s++) {
        const uint32_t e = rd32(G::slot(group, s));
        if (!set_up(e)) continue;
        g_ecx = e;
        vavodo_call_args(sub_0003B090, kUpdateRa + 2, {context});
    }
    markers_close(record, kUpdateRa + 3);
    vavodo_ret(4);
}
