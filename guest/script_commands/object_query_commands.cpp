// The object query commands: an object's kind, counter and limit, brain
// targets by name, position and movement, heading, a flag, whom a weapon
// belongs to, a spawner's state and point, a spawn by self, and a point
// placed at random around a position. A name that names no object gives
// the row's default (nothing, nil or its number).
#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t g_rad_to_deg_b = 0x0043B97C, g_deg_to_rad_b = 0x0043B988;
const uint32_t kSpreadLow = 0x00170620, kSpreadHigh = 0x0018AC34;
const uint32_t kRecorded = 0x140, kBrain = 0x494, kBrainTarget = 0x98, kOrderTarget = 0xB4;
const uint32_t kEntity = 0x10, kSpawner = 0x800;
const uint32_t kCounterSlot = 0x98, kLimitSlot = 0xA4, kSpawnSlot = 0xC4;
const int32_t kCharacterKind = 3, kWeaponKind = 22, kProjectileKind = 17;

// The object of a one-name row; 0 (with the line unless `quiet`) when the
// checks fail or it names nothing.
uint32_t named_object(CommandFrame& f, bool& checked, bool quiet = false) {
    RowArgs a;
    checked = f.row("o", a);
    if (checked && a[1] == 0 && !quiet) f.found("o", a);
    return checked ? a[1] : 0;
}

int32_t kind_of(uint32_t o) { return static_cast<int32_t>(rd32(o + game_object::kKindCode)); }

// A weapon or projectile whose owner has the kind `owner_kind`.
bool owned_by_kind(uint32_t o, int32_t owner_kind) {
    if (o == 0 || (kind_of(o) != kWeaponKind && kind_of(o) != kProjectileKind)) return false;
    const uint32_t owner = rd32(o + game_object::kHolder);
    return owner != 0 && kind_of(owner) == owner_kind;
}

// A number pushed when the object exists: eax 1, else 0.
template <class Value>
void number_query(uint32_t handler, Value value) {
    CommandFrame f(handler);
    bool checked = false;
    const uint32_t o = named_object(f, checked);
    if (o != 0) {
        f.push_number(value(f, o));
        f.done(1);
        return;
    }
    f.done(0);
}

// Three floats of the object pushed: eax 3, else 0.
template <class Value>
void three_query(uint32_t handler, Value value) {
    CommandFrame f(handler);
    bool checked = false;
    const uint32_t o = named_object(f, checked);
    if (o != 0) {
        for (uint32_t k = 0; k < 3; k++) f.push_number(value(o, k));
        f.done(3);
        return;
    }
    f.done(0);
}

// A truth pushed on every path, 0 by default: eax 1.
template <class Test>
void truth_query(uint32_t handler, bool quiet, Test test) {
    CommandFrame f(handler);
    bool checked = false;
    const uint32_t o = named_object(f, checked, quiet);
    f.push_integer(o != 0 && test(f, o) ? 1 : 0);
    f.done(1);
}

// An Entity's counter slot, 0 for anything else.
float counter(CommandFrame& f, uint32_t o, uint32_t slot) {
    if ((rd32(o + game_object::kClassFlags) & kEntity) == 0) return 0.0f;
    vavodo_vcall(o, slot, f.next_ra());
    return vavodo_f32(static_cast<double>(static_cast<int32_t>(g_eax)));
}

// The next random number as the x87 value it leaves.
double draw(CommandFrame& f) {
    vavodo_call(sub_000F8980, f.next_ra());
    return vavodo_fpop();
}

}  // namespace

// (state) 1: object: its kind code; its counter and limit for an Entity.
void sub_000AAE40() {
    number_query(0x000AAE40, [](CommandFrame&, uint32_t o) { return vavodo_f32(static_cast<double>(kind_of(o))); });
}
void sub_000AABF0() {
    number_query(0x000AABF0, [](CommandFrame& f, uint32_t o) { return counter(f, o, kCounterSlot); });
}
void sub_000AADC0() {
    number_query(0x000AADC0, [](CommandFrame& f, uint32_t o) { return counter(f, o, kLimitSlot); });
}

// (state) 1: object: the name of its brain's order target, or nil; eax 1,
// or 0 when the checks fail or O names nothing.
void sub_000AAEA0() {
    CommandFrame f(0x000AAEA0);
    bool checked = false;
    const uint32_t o = named_object(f, checked, true);
    if (o == 0) {
        f.done(0);
        return;
    }
    const uint32_t brain = rd32(o + kBrain);
    f.push_name(brain != 0 ? rd32(brain + kOrderTarget) : 0);
    f.done(1);
}

// (state) 1: object: the name of its brain's target, or nil (also for a
// missing object or brain); eax 1, or 0 when a check fails.
void sub_000AAF20() {
    CommandFrame f(0x000AAF20);
    bool checked = false;
    const uint32_t o = named_object(f, checked);
    if (!checked) {
        f.done(0);
        return;
    }
    const uint32_t brain = o != 0 ? rd32(o + kBrain) : 0;
    if (o != 0 && brain == 0) f.no_brain(rd32(o + 0x18));
    f.push_name(brain != 0 ? rd32(brain + kBrainTarget) : 0);
    f.done(1);
}

// (state) 1: object: its position, and its movement since the tracker's
// record; eax 3.
void sub_000AAF90() {
    three_query(0x000AAF90, [](uint32_t o, uint32_t k) { return rdf(o + game_object::kPosition + 4 * k); });
}
void sub_000AB070() {
    three_query(0x000AB070, [](uint32_t o, uint32_t k) {
        return rdf(o + game_object::kPosition + 4 * k) - rdf(o + kRecorded + 4 * k);
    });
}

// (state) 1: object: its heading in degrees (a single-precision product).
void sub_000AB010() {
    number_query(0x000AB010,
                 [](CommandFrame&, uint32_t o) { return rdf(o + game_object::kHeading) * rdf(g_rad_to_deg_b); });
}

// (state) 1: object: bit 0x1 of its flags.
void sub_000AB190() {
    number_query(0x000AB190,
                 [](CommandFrame&, uint32_t o) { return (rd8(o + game_object::kFlags) & 1) != 0 ? 1.0f : 0.0f; });
}

// (state) 1: object: 1 for a character, 0 by default; eax 1.
void sub_000ABC90() {
    truth_query(0x000ABC90, false, [](CommandFrame&, uint32_t o) { return kind_of(o) == kCharacterKind; });
}

// IsPlayerWeapon: (state) 1: object: 1 for a weapon or projectile of the
// player; the lookup at the return site the modifications know; eax 1.
void sub_000ABD00_gen() {
    CommandFrame f(0x000ABD00);
    int32_t r = 0;
    if (f.checks(1, {kTagString})) {
        const uint32_t text = f.arg_text(1);
        vavodo_call_cdecl(sub_000B4690, 0x000ABD3C, {text});
        const uint32_t o = g_eax;
        if (o == 0) f.no_object(text);
        else if ((kind_of(o) == kWeaponKind || kind_of(o) == kProjectileKind) &&
                 rd32(o + game_object::kHolder) == rd32(g_player_character))
            r = 1;
    }
    f.push_integer(r);
    f.done(1);
}

// (state) 1: object: 1 for a weapon or projectile owned by a character,
// by kind 23, by kind 2; eax 1.
void sub_000ABD80() {
    truth_query(0x000ABD80, true, [](CommandFrame&, uint32_t o) { return owned_by_kind(o, kCharacterKind); });
}
void sub_000ABE10() {
    truth_query(0x000ABE10, false, [](CommandFrame&, uint32_t o) { return owned_by_kind(o, 23); });
}
void sub_000ABEA0() {
    truth_query(0x000ABEA0, false, [](CommandFrame&, uint32_t o) { return owned_by_kind(o, 2); });
}

// SpawnedAllDead: (state) 1: object: 1 for a spawner none of whose objects
// lives; eax 1.
void sub_000AB630_gen() {
    truth_query(0x000AB630, true, [](CommandFrame& f, uint32_t o) {
        return (rd32(o + game_object::kClassFlags) & kSpawner) != 0 &&
               (f.method(sub_000933E0, o, f.next_ra(), {}) & 0xFF) != 0;
    });
}

// SpawnAnObject: (state) 1 (optional): int mode 1 or 2: self spawns; the
// new object's name, or nil; eax 1.
void sub_000AB520_gen() {
    CommandFrame f(0x000AB520);
    const uint32_t self = f.self();
    uint32_t mode = 0;
    if (f.height() == 1 && f.type_ok(kTagNumber, 1)) {
        const int32_t m = f.arg_int(1);
        if (m == 1 || m == 2) mode = static_cast<uint32_t>(m);
    }
    uint32_t spawned = 0;
    if (self == 0) {
        f.no_self();
    } else {
        vavodo_vcall_args(self, kSpawnSlot, f.next_ra(), {mode});
        spawned = g_eax;
    }
    f.push_name(spawned);
    f.done(1);
}

// (state) 1: object: a spawner-made object's point, 0.0 ×3 by default;
// eax 3.
void sub_000AC670() {
    CommandFrame f(0x000AC670);
    bool checked = false;
    const uint32_t o = named_object(f, checked);
    const uint32_t mark = g_esp;
    const uint32_t out = vavodo_locals(16, 16);
    for (uint32_t k = 0; k < 4; k++) wr32(out + 4 * k, 0);
    if (o != 0) f.method(sub_00092AD0, o, f.next_ra(), {out});
    const float x = rdf(out), y = rdf(out + 4), z = rdf(out + 8);
    vavodo_locals_release(mark);
    f.push_number(x);
    f.push_number(y);
    f.push_number(z);
    f.done(3);
}

// (state) 1-9: numbers: the offset (x, y, z) drawn from #7 … #9, turned by
// the angles #4 … #6, added to (#1, #2, #3); eax 3, or 0 when a check
// fails.
void sub_000AA8F0() {
    CommandFrame f(0x000AA8F0);
    const int32_t number = kTagNumber;
    if (!f.checks(9, {number, number, number, number, number, number, number, number, number})) {
        f.done(0);
        return;
    }
    float n[10] = {};
    for (uint32_t i = 1; i <= 9; i++) n[i] = f.arg_float(i);
    const double k = static_cast<double>(rdf(g_deg_to_rad_b));
    const uint32_t mark = g_esp;
    const uint32_t m = vavodo_locals(64, 16);
    const uint32_t offset = vavodo_locals(16, 16);
    const uint32_t base = vavodo_locals(16, 16);
    f.method(sub_0001FED0, m, f.next_ra(), {});
    f.method(sub_00025800, m, f.next_ra(),
             {vavodo_bits(vavodo_f32(static_cast<double>(n[4]) * k)), vavodo_bits(vavodo_f32(static_cast<double>(n[5]) * k)),
              vavodo_bits(vavodo_f32(static_cast<double>(n[6]) * k))});
    const double low = static_cast<double>(rdf(kSpreadLow)), high = static_cast<double>(rdf(kSpreadHigh));
    const float z = vavodo_f32(static_cast<double>(n[9]) * draw(f));
    const double ly = static_cast<double>(n[8]) * low, hy = static_cast<double>(n[8]) * high;
    const float y = vavodo_f32(ly + (hy - ly) * draw(f));
    const double lx = static_cast<double>(n[7]) * low, hx = static_cast<double>(n[7]) * high;
    const float x = vavodo_f32(lx + (hx - lx) * draw(f));
    wr32(offset, vavodo_bits(x));
    wr32(offset + 4, vavodo_bits(y));
    wr32(offset + 8, vavodo_bits(z));
    for (uint32_t i = 0; i < 3; i++) wr32(base + 4 * i, vavodo_bits(n[i + 1]));
    f.method(sub_000A8B70, m, f.next_ra(), {offset});
    f.method(sub_0002B840, m, f.next_ra(), {base});
    const float px = rdf(m + 48), py = rdf(m + 52), pz = rdf(m + 56);
    vavodo_locals_release(mark);
    f.push_number(px);
    f.push_number(py);
    f.push_number(pz);
    f.done(3);
}
