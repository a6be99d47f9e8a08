// The placement, life, hero and weapon commands: rotations and positions,
// headings, experience, player-state words, life values handed between
// objects, weapon queries and flags, and a few world-wide switches; beside
// them the vector translation of a matrix and the four-word copy. A name
// that names no object skips the body (the weapon queries push their 1).
#include <utility>

#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t g_rad_to_deg = 0x0043B974, g_saved_four = 0x0043839C;
const uint32_t kWeaponId = 0x2F4, kBrain = 0x494;
const uint32_t kNoWeapon = 0xFFFFFFFF, kWeaponValue = 0x24;
const uint32_t kRotationSlot = 0x2C, kLifeSlot = 0x98, kGiveLifeSlot = 0x9C, kAmountSlot = 0xA8;
const uint32_t kOne = 0x3F800000;
const uint32_t kGivers = 5, kTakers = 3, kLeastGiven = 2;

// Three words on the stack for a method that takes their address.
struct Triple {
    uint32_t mark, at;
    Triple(uint32_t x, uint32_t y, uint32_t z, uint32_t w = 0) : mark(g_esp), at(vavodo_locals(16, 16)) {
        wr32(at, x);
        wr32(at + 4, y);
        wr32(at + 8, z);
        wr32(at + 12, w);
    }
    ~Triple() { vavodo_locals_release(mark); }
};

// Rotation or position through a method taking the address of three
// words: (state) 1: object, 2-4: numbers (angles when `kinds` says so);
// nothing without O.
void three_words(uint32_t handler, const char* kinds, vavodo_fn fn, bool quiet) {
    CommandFrame f(handler);
    RowArgs a;
    if (f.row(kinds, a)) {
        if (a[1] == 0) {
            if (!quiet) f.found("o", a);
        } else {
            Triple t(a[2], a[3], a[4]);
            f.method(fn, a[1], f.next_ra(), {t.at});
        }
    }
    f.done(0);
}

// The heading: the brain steered for a brain-driven actor, else slot 11
// with the two kept angles; (state) 1: object, 2: angle.
void heading(uint32_t handler, bool relative) {
    CommandFrame f(handler);
    if (f.checks(2, {kTagString, kTagNumber})) {
        const uint32_t text = f.arg_text(1);
        const double turn = f.arg_number(2) * static_cast<double>(rdf(g_deg_to_rad));
        const uint32_t o = f.lookup(text, f.next_ra());
        if (o == 0) {
            f.no_object(text);
        } else {
            const uint32_t b = vavodo_bits(
                vavodo_f32(relative ? static_cast<double>(rdf(o + game_object::kAngles + 8)) + turn : turn));
            const uint32_t brain = rd32(o + kBrain);
            if ((rd32(o + game_object::kClassFlags) & game_object::class_flag::kCharacter) == 0)
                vavodo_vcall_args(o, kRotationSlot, f.next_ra(),
                                  {rd32(o + game_object::kAngles), rd32(o + game_object::kAngles + 4), b});
            else if (brain == 0) f.no_brain(text);
            else f.method(sub_00053E00, brain, f.next_ra(), {b});
        }
    }
    f.done(0);
}

// The weapon table's value for O's weapon, 1 without one; `scaled`: times
// the hero record's multiplier as an integer. (state) 1: object; eax 1.
void weapon_value(uint32_t handler, bool scaled) {
    CommandFrame f(handler);
    RowArgs a;
    int32_t r = 1;
    if (f.row("o", a) && f.found("o", a) && rd32(a[1] + kWeaponId) != kNoWeapon) {
        vavodo_call_cdecl(sub_0006DD70, f.next_ra(), {rd32(a[1] + kWeaponId)});
        const uint32_t entry = g_eax;
        if (entry != 0) {
            r = static_cast<int16_t>(rd16(entry + kWeaponValue));
            if (scaled) {
                vavodo_call(sub_00098EE0, f.next_ra());
                const uint32_t record = g_eax;
                if (record == 0) {
                    VAVODO_LOG_ONCE("[SCRIPT] sub_%08X: no hero progress record\n", handler);
                } else {
                    f.method(sub_0009D490, record, f.next_ra(), {});
                    vavodo_call(sub_000FF7BC, f.next_ra());
                    r *= static_cast<int32_t>(g_eax);
                }
            }
        }
    }
    f.push_integer(r);
    f.done(1);
}

}  // namespace

// (state) 1: object: pushes its three angles in degrees; eax 3, or 0
// without O.
void sub_000A9120() {
    CommandFrame f(0x000A9120);
    RowArgs a;
    if (f.row("o", a) && a[1] != 0) {
        for (uint32_t k = 0; k < 3; k++)
            f.push_number(vavodo_f32(static_cast<double>(rdf(a[1] + game_object::kAngles + 4 * k)) *
                                     static_cast<double>(rdf(g_rad_to_deg))));
        f.done(3);
        return;
    }
    f.done(0);
}

// SetRotation, and the position: (state) 1: object, 2-4: numbers.
void sub_000A91D0_gen() { three_words(0x000A91D0, "oaaa", sub_00018180, true); }
void sub_000A92A0() { three_words(0x000A92A0, "oxxx", sub_000181C0, true); }

// (state) 1: object, 2-4: angles: the body member's four words (the
// fourth 0); eax 0.
void sub_000A9350_gen() { three_words(0x000A9350, "oaaa", sub_00086610, false); }

// (state) 1: object, 2: angle: the heading set, or turned by the angle.
void sub_000A9420() { heading(0x000A9420, false); }
void sub_000A94D0() { heading(0x000A94D0, true); }

// GiveExperience: (state) 1: number: experience for the current hero.
void sub_000A88E0_gen() {
    CommandFrame f(0x000A88E0);
    RowArgs a;
    if (f.row("x", a)) {
        vavodo_call(sub_000D2310, f.next_ra());
        vavodo_call_cdecl(sub_000D25D0, f.next_ra(), {g_eax, a[1]});
    }
    f.done(0);
}

// AddToMaxExperience: (state) 1: int: the record's word +0x94 raised.
void sub_000A8930_gen() {
    CommandFrame f(0x000A8930);
    RowArgs a;
    if (f.row("i", a)) {
        vavodo_call(sub_00098EE0, f.next_ra());
        const uint32_t record = g_eax;
        if (record == 0) VAVODO_LOG_ONCE("[SCRIPT] sub_000A8930: no hero progress record\n");
        else f.method(sub_0009D3E0, record, f.next_ra(), {a[1]});
    }
    f.done(0);
}

// (state) 1: object, 2: int: the player-state word, set (argument 2 read
// for the player only) or cleared; eax 0.
void sub_000A89A0() {
    CommandFrame f(0x000A89A0);
    RowArgs a;
    if (f.checks(2, {kTagString, kTagNumber})) {
        f.read_row("o", a);
        if (a[1] != 0 && a[1] == rd32(g_player_character))
            vavodo_call_cdecl(sub_00098480, f.next_ra(), {static_cast<uint32_t>(f.arg_int(2))});
    }
    f.done(0);
}
void sub_000A8A10() {
    CommandFrame f(0x000A8A10);
    RowArgs a;
    if (f.row("o", a) && a[1] != 0 && a[1] == rd32(g_player_character)) vavodo_call(sub_00098490, f.next_ra());
    f.done(0);
}

// (state) 1: object, 2: int: slot 42 with (n, 0), then the hero's value
// for a brain-driven player; eax 0.
void sub_000A9C70() {
    CommandFrame f(0x000A9C70);
    RowArgs a;
    if (f.row("oi", a) && f.found("o", a)) {
        vavodo_vcall_args(a[1], kAmountSlot, f.next_ra(), {a[2], 0});
        if ((rd32(a[1] + game_object::kClassFlags) & game_object::class_flag::kCharacter) != 0 &&
            a[1] == rd32(g_player_character)) {
            g_ecx = a[1];
            vavodo_call_cdecl(sub_00098EF0, f.next_ra(), {a[2]});
        }
    }
    f.done(0);
}

// (state) 1-5: givers, 6-8: takers: the givers sorted by life value, then
// each value of 2 or more handed to the next taker; nothing when a name
// names no object; eax 0.
void sub_000A8480() {
    CommandFrame f(0x000A8480);
    RowArgs a;
    if (f.row("oooooooo", a) && f.found("oooooooo", a)) {
        uint32_t giver[kGivers], taker[kTakers];
        for (uint32_t k = 0; k < kGivers; k++) giver[k] = a[k + 1];
        for (uint32_t k = 0; k < kTakers; k++) taker[k] = a[kGivers + k + 1];
        auto life = [&f](uint32_t o) {
            vavodo_vcall(o, kLifeSlot, f.next_ra());
            return static_cast<int32_t>(g_eax);
        };
        for (uint32_t p = 0; p + 1 < kGivers; p++) {
            for (uint32_t q = p + 1; q < kGivers; q++) {
                const int32_t later = life(giver[q]);
                if (life(giver[p]) > later) std::swap(giver[p], giver[q]);
            }
        }
        uint32_t j = 0;
        for (uint32_t p = 0; p < kGivers && j < kTakers; p++) {
            if (life(giver[p]) >= static_cast<int32_t>(kLeastGiven)) {
                const int32_t v = life(giver[p]);
                vavodo_vcall_args(taker[j], kGiveLifeSlot, f.next_ra(), {static_cast<uint32_t>(v)});
                j++;
            }
        }
    }
    f.done(0);
}

// (state) 1: object: the weapon's value, and GetWeaponDamageVsProps with
// the hero's multiplier; 1 by default.
void sub_000A9D00() { weapon_value(0x000A9D00, false); }
void sub_000A9D80_gen() { weapon_value(0x000A9D80, true); }

// (state) 1: object, 2-5: flags: four weapon flag bits, in order; eax 0.
void sub_000A8020() {
    CommandFrame f(0x000A8020);
    RowArgs a;
    if (f.row("offff", a) && f.found("o", a)) {
        const vavodo_fn setters[4] = {sub_00090A30, sub_00090A60, sub_00090A90, sub_00090AC0};
        for (uint32_t k = 0; k < 4; k++) f.method(setters[k], a[1], f.next_ra(), {a[k + 2]});
    }
    f.done(0);
}

// (state) 1: object, 2: flag: the second weapon flags' bit 0x8; eax 0.
void sub_000A8180() {
    CommandFrame f(0x000A8180);
    RowArgs a;
    if (f.row("of", a) && f.found("o", a)) f.method(sub_00090AF0, a[1], f.next_ra(), {a[2]});
    f.done(0);
}

// (state), nothing read: every projectile removed; eax 0.
void sub_000A8470() {
    CommandFrame f(0x000A8470);
    vavodo_call(sub_000D43B0, f.next_ra());
    f.done(0);
}

// SetInstancedCharactersEnabled: (state) 1: flag, the count check only.
void sub_000A8650_gen() {
    CommandFrame f(0x000A8650);
    if (f.count_ok(1)) vavodo_call_cdecl(sub_0008DB70, f.next_ra(), {f.arg_flag(1)});
    f.done(0);
}

// (state) 1: object: put in the counted list; nothing without O; eax 0.
void sub_000A8820() {
    CommandFrame f(0x000A8820);
    RowArgs a;
    if (f.row("o", a) && a[1] != 0) vavodo_call_cdecl(sub_0008D670, f.next_ra(), {a[1]});
    f.done(0);
}

// (state) 1: object: pushes the pickup test's answer, 0.0 by default;
// eax 1.
void sub_000A8870() {
    CommandFrame f(0x000A8870);
    RowArgs a;
    bool yes = false;
    if (f.row("o", a) && f.found("o", a)) yes = (f.method(sub_0008FB60, a[1], f.next_ra(), {}) & 0xFF) != 0;
    f.push_number(yes ? 1.0f : 0.0f);
    f.done(1);
}

// (state), no arguments or four numbers never read: the camera parameter
// copy; eax 0.
void sub_000A86A0() {
    CommandFrame f(0x000A86A0);
    if (f.height() == 0 || f.checks(4, {kTagNumber, kTagNumber, kTagNumber, kTagNumber})) vavodo_call(sub_00061980, f.next_ra());
    f.done(0);
}

// this = a 4x4 matrix, (vector address): this = T(x, y, z) × this through
// the matrix product into a local, copied back; pops 4.
void sub_000A8B70() {
    const uint32_t matrix = g_ecx, v = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t product = vavodo_locals(64, 16);
    const uint32_t t = vavodo_locals(64, 16);
    for (uint32_t k = 0; k < 16; k++) wr32(t + 4 * k, k % 5 == 0 ? kOne : 0);
    for (uint32_t k = 0; k < 3; k++) wr32(t + 48 + 4 * k, rd32(v + 4 * k));
    vavodo_call_args(sub_000FF246, 0x000A8B71, {product, t, matrix});
    for (uint32_t k = 0; k < 16; k++) wr32(matrix + 4 * k, rd32(product + 4 * k));
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// (address): its four words copied to the saved four; eax the address;
// pops 0.
void sub_000A8C40() {
    const uint32_t at = vavodo_arg(0);
    for (uint32_t k = 0; k < 4; k++) wr32(g_saved_four + 4 * k, rd32(at + 4 * k));
    g_eax = at;
    vavodo_ret();
}
