// The spawn-pool and game-state commands: a spawner's pool filled and
// emptied and its spawned count, enemy and weapon ids, trigger objects and
// the scene mode, random integers, a global by name and the level's end.
// A name that names no object skips the body (the results keep their
// defaults).
#include "guest/script_commands/command_frame.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t g_cutscene_flag = 0x0043B1C0;
const uint32_t kRemovedCount = 0x0018AC38, kRandomBias = 0x0018AC40, kBadEndText = 0x0017A9A8;
const uint32_t kEnemyIdSlot = 0xAC;

// A spawner method's answer pushed: (state) with `kinds`, 0 by default;
// `byte`: the method answers in al; eax 1.
void spawner_count(uint32_t handler, const char* kinds, vavodo_fn fn, bool byte) {
    CommandFrame f(handler);
    RowArgs a;
    int32_t r = 0;
    if (f.row(kinds, a) && f.found(kinds, a)) {
        const uint32_t v = kinds[1] ? f.method(fn, a[1], f.next_ra(), {a[2]}) : f.method(fn, a[1], f.next_ra(), {});
        r = byte ? ((v & 0xFF) != 0 ? 1 : 0) : static_cast<int32_t>(v);
    }
    f.push_integer(r);
    f.done(1);
}

// SetEnemyID, SetWeaponID: (state) 1: object, 2: int, the count check
// only; a negative id does nothing. The first argument is read as text
// unchecked: a value without text names no object.
bool id_args(CommandFrame& f, uint32_t& o, int32_t& n) {
    if (!f.count_ok(2)) return false;
    const uint32_t text = f.arg_text(1);
    o = f.lookup(text, f.next_ra());
    n = f.arg_int(2);
    if (n < 0) return false;
    if (o == 0) f.no_object(text);
    return o != 0;
}

}  // namespace

// AddToSpawnPool: (state) 1: spawner, 2: object: pushes 1 when the pool
// took it; argument 2 is read only after the spawner is found; eax 1.
void sub_000A6480_gen() {
    CommandFrame f(0x000A6480);
    int32_t r = 0;
    if (f.checks(2, {kTagString, kTagString})) {
        const uint32_t spawner = f.lookup(f.arg_text(1), f.next_ra());
        const uint32_t o = spawner ? f.lookup(f.arg_text(2), f.next_ra()) : 0;
        if (o != 0 && (f.method(sub_00093250, spawner, f.next_ra(), {o}) & 0xFF) != 0) r = 1;
    }
    f.push_integer(r);
    f.done(1);
}

// RemoveFromSpawnPool: (state) 1: spawner, 2: object: pushes nothing and
// answers int(c) results (c the image's count when the object was taken
// out, else 0.0), at most as many as the frame holds; eax that count.
void sub_000A6520_gen() {
    CommandFrame f(0x000A6520);
    RowArgs a;
    uint32_t results = 0;
    if (f.row("oo", a) && f.found("oo", a)) {
        const bool taken = (f.method(sub_00093320, a[1], f.next_ra(), {a[2]}) & 0xFF) != 0;
        const int32_t n = f.truncate(taken ? static_cast<double>(rdf(kRemovedCount)) : 0.0);
        const uint32_t top = f.height();
        results = n <= 0 ? 0 : static_cast<uint32_t>(n) < top ? static_cast<uint32_t>(n) : top;
        if (static_cast<uint32_t>(n) != results) VAVODO_LOG_ONCE("[SCRIPT] sub_000A6520: %d results cut to %u\n", n, results);
    }
    f.done(results);
}

// GetNumSpawnedAlive, and the pool header's first word: (state) 1:
// spawner; 0 by default; eax 1.
void sub_000A65B0_gen() { spawner_count(0x000A65B0, "o", sub_00093420, false); }
void sub_000A6620() { spawner_count(0x000A6620, "o", sub_00093450, false); }

// (state) 1: spawner, 2: object: pushes the spawner's answer, 0 by
// default; eax 1.
void sub_000A6690() { spawner_count(0x000A6690, "oo", sub_00093460, true); }

// ToggleTriggerObjs: (state) 1: flag; eax 0.
void sub_000A68C0_gen() {
    CommandFrame f(0x000A68C0);
    RowArgs a;
    if (f.row("f", a)) vavodo_call_cdecl(sub_00094060, f.next_ra(), {a[1]});
    f.done(0);
}

// SetEnemyID: the object's id slot; eax 0.
void sub_000A6770_gen() {
    CommandFrame f(0x000A6770);
    uint32_t o = 0;
    int32_t n = 0;
    if (id_args(f, o, n)) vavodo_vcall_args(o, kEnemyIdSlot, f.next_ra(), {static_cast<uint32_t>(n)});
    f.done(0);
}

// SetWeaponID: the character's weapon id; eax 0.
void sub_000A67C0_gen() {
    CommandFrame f(0x000A67C0);
    uint32_t o = 0;
    int32_t n = 0;
    if (id_args(f, o, n)) f.method(sub_0008CA60, o, f.next_ra(), {static_cast<uint32_t>(n)});
    f.done(0);
}

// (state) 1: name: pushes the global of that name; without arguments a
// nil stands for the result a failed check leaves; eax 1.
void sub_000A6810() {
    CommandFrame f(0x000A6810);
    if (f.height() == 0) f.push_nil();
    if (f.checks(1, {kTagString})) vavodo_call_cdecl(sub_0009F420, f.next_ra(), {f.state(), f.arg_text(1)});
    f.done(1);
}

// (state) 1, 2: numbers lo, hi: pushes int(lo + (hi − lo) × u + bias), u
// the game's next random number; eax 1, or 0 when a check fails.
void sub_000A6260() {
    CommandFrame f(0x000A6260);
    if (!f.checks(2, {kTagNumber, kTagNumber})) {
        f.done(0);
        return;
    }
    const float lo = f.arg_float(1), hi = f.arg_float(2);
    vavodo_call(sub_000F8980, f.next_ra());
    const double u = vavodo_fpop();
    const double span = static_cast<double>(hi) - static_cast<double>(lo);
    const int32_t r = f.truncate(static_cast<double>(lo) + span * u + rdd(kRandomBias));
    f.push_integer(r);
    f.done(1);
}

// (state) 1: int k: the level's end state for k = 0, 1, 2, 5, 6; any other
// k is reported; eax 0.
void sub_000A6370() {
    CommandFrame f(0x000A6370);
    RowArgs a;
    if (f.row("i", a)) {
        const int32_t k = static_cast<int32_t>(a[1]);
        if (k == 0 || k == 1 || k == 2 || k == 5 || k == 6) {
            const uint32_t database = rd32(g_object_database);
            if (database == 0) VAVODO_LOG_ONCE("[SCRIPT] sub_000A6370: no object database\n");
            else f.method(sub_000F1230, database, f.next_ra(), {a[1]});
        } else {
            vavodo_call_cdecl(sub_0009EEF0, f.next_ra(), {kBadEndText, 0, 0});
        }
    }
    f.done(0);
}

// SetSceneMode: (state) 1: int: modes 0 and 1 only; eax 0.
void sub_000A6AF0_gen() {
    CommandFrame f(0x000A6AF0);
    RowArgs a;
    if (f.row("i", a) && a[1] <= 1) vavodo_call_cdecl(sub_00042AD0, f.next_ra(), {a[1]});
    f.done(0);
}

// (state) 1: flag: the cutscene flag; eax 0.
void sub_000A6B50() {
    CommandFrame f(0x000A6B50);
    RowArgs a;
    if (f.row("f", a)) wr8(g_cutscene_flag, static_cast<uint8_t>(a[1]));
    f.done(0);
}

// (state) 1: name: the checks only; eax 0.
void sub_000A6730() {
    CommandFrame f(0x000A6730);
    f.checks(1, {kTagString});
    f.done(0);
}
