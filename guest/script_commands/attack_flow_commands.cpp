// The attack, projectile and game-flow commands: brain directions, the
// scripted launcher, waypoint placement with its order, a character's
// kind-32 order and its attack on a weapon, group orders with their
// weapons, hero pickups, the play update's name, the game's speed and the
// test move of the player.
// Every one returns 0. A name that names no object skips the body.
#include "guest/actors/actor_layout.h"
#include "guest/script_commands/command_frame.h"
#include "guest/script_commands/frame_words.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t g_group_order_handler = 0x0049E8F0, g_freeze_request = 0x004B8B84, g_test_camera = 0x0043B164;
const uint32_t kTestMoveName = 0x0017AA24;
const uint32_t kRecordId = 0x2F0, kPickupKind = 0x3D0, kRecordAttack = 0xA0, kMoveSlot = 0x64;
const uint32_t kPickup = 0x400, kNoPickup = 0xFFFFFFFF, kPlainPickup = 9, kHeroPickupFirst = 10, kHeroPickupLast = 13;
const uint32_t kWeaponKind = 7, kNameBytes = 36;
const uint32_t g_player_attack_mode = 0x001B11F0, kColourScale = 0x00170458;
const uint32_t kDamageBonus = 0x374, kBonusApplies = 0x378, kPlayerSwing = 0x444;
const uint32_t kUnit = 0x0018AC38;
const uint32_t kOne = 0x3F800000;
const uint32_t kLauncherType = 9, kWaypoints = 32, kGroupWeapons = 8;

bool is(uint32_t o, uint32_t mask) { return (rd32(o + game_object::kClassFlags) & mask) != 0; }

}  // namespace

// (state) 1: O1, 2-4: numbers, 5: int m, 6: O2, 7: number s: a direction
// with the flags made from m handed to O1's brain; eax 0.
void sub_000AA1B0() {
    CommandFrame f(0x000AA1B0);
    if (f.checks(7, {kTagString, kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagString, kTagNumber})) {
        RowArgs a;
        a.text[1] = f.arg_text(1);
        a.word[1] = f.lookup(a.text[1], f.next_ra());
        for (uint32_t k = 2; k <= 4; k++) a.word[k] = vavodo_bits(f.arg_float(k));
        const uint32_t m = static_cast<uint32_t>(f.arg_int(5));
        a.text[6] = f.arg_text(6);
        a.word[6] = f.lookup(a.text[6], f.next_ra());
        const uint32_t s = vavodo_bits(f.arg_float(7));
        const uint32_t g = (m & 0x3F) | ((m & 0x40) != 0 ? 0x40u : 0u) | ((m & 0x80) != 0 ? 0x100u : 0u);
        if (a[1] == 0) f.no_object(a.text[1]);
        else if (a[6] == 0) f.no_object(a.text[6]);
        else f.helper(sub_000C6620, {a[1], a[2], a[3], a[4], kOne, g, a[6], s});
    }
    f.done(0);
}

// (state) 1: O1, 2: O2, 3-5: numbers read last first: the scripted
// launcher of type 9 from O1 at O2; eax 0.
void sub_000ABA90() {
    CommandFrame f(0x000ABA90);
    if (f.checks(5, {kTagString, kTagString, kTagNumber, kTagNumber, kTagNumber})) {
        RowArgs a;
        f.read_row("oo", a);
        const uint32_t z = vavodo_bits(f.arg_float(5)), y = vavodo_bits(f.arg_float(4)), x = vavodo_bits(f.arg_float(3));
        if (f.found("oo", a)) {
            FrameVec4 target(x, y, z, kOne);
            FrameVec4 lift(0, vavodo_bits(75.0f), 0, kOne);
            vavodo_call_cdecl(sub_000D46A0, f.next_ra(),
                              {a[1], a[1] + game_object::kPosition, target.at, lift.at, kLauncherType, a[2]});
        }
    }
    f.done(0);
}

// (state) 1: O1, 2: O2, 3: int n, 4: int a (unchecked), 5: int b: O1 put
// at its waypoint n (0 … 31 only), then O2's order about O1; eax 0.
void sub_000AC150() {
    CommandFrame f(0x000AC150);
    if (f.count_ok(5) && f.type_ok(kTagString, 1) && f.type_ok(kTagString, 2) && f.type_ok(kTagNumber, 3) &&
        f.type_ok(kTagNumber, 5)) {
        RowArgs a;
        f.read_row("ooiii", a);
        const int32_t n = static_cast<int32_t>(a[3]);
        if (a[2] != 0 && f.found("o", a)) {
            if (n < 0 || n >= static_cast<int32_t>(kWaypoints)) {
                VAVODO_LOG_ONCE("[SCRIPT] sub_000AC150: no waypoint %d\n", n);
                f.done(0);
                return;
            }
            const FrameVec4 point(0, 0, 0, 0);
            f.method(sub_0008ECD0, a[1], f.next_ra(), {point.at, a[3]});
            const FrameVec4 copy(rd32(point.at), rd32(point.at + 4), rd32(point.at + 8), rd32(point.at + 12));
            f.method(sub_000181C0, a[1], f.next_ra(), {copy.at});
            if (is(a[2], game_object::class_flag::kCharacter))
                f.helper(sub_000C61D0, {a[2], a[1], a[4], a[5], vavodo_bits(4.0f), 0, 1});
            else if (is(a[2], game_object::class_flag::kActor))
                f.method(sub_000C2940, a[2] + actors::actor::kCombatTracker, f.next_ra(),
                         {a[1], kOne, vavodo_bits(20.0f), vavodo_bits(3.0f), a[5]});
        }
    }
    f.done(0);
}

// (state) 1: O1, 2: O2, 3-6: optional ints (-1), 7: optional object T
// (0): a character's kind-32 order toward O2; eax 0.
void sub_000AC410() {
    CommandFrame f(0x000AC410);
    const uint32_t n = f.height();
    if (n >= 2 && f.type_ok(kTagString, 1) && f.type_ok(kTagString, 2)) {
        uint32_t opt[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        for (uint32_t k = 3; k <= 6 && k <= n; k++) {
            if (f.type_ok(kTagNumber, k)) opt[k - 3] = static_cast<uint32_t>(f.arg_int(k));
        }
        uint32_t t = 0;
        if (n >= 7 && f.type_ok(kTagString, 7)) t = f.lookup(f.arg_text(7), f.next_ra());
        RowArgs a;
        f.read_row("oo", a);
        if (a[1] != 0 && a[2] != 0 && is(a[1], game_object::class_flag::kCharacter))
            f.method(sub_00080690, a[1], f.next_ra(), {a[2], opt[0], opt[1], opt[2], opt[3], t});
    }
    f.done(0);
}

// (state) 1: leader, 2-9: weapon names (others passed over): a kind-30
// group order with up to eight weapons; eax 0.
void sub_000AC5B0() {
    CommandFrame f(0x000AC5B0);
    if (f.checks(9, {kTagString})) {
        RowArgs a;
        f.read_row("o", a);
        if (a[1] != 0 && is(a[1], game_object::class_flag::kActor)) {
            const uint32_t mark = g_esp;
            const uint32_t list = vavodo_locals(4 * kGroupWeapons, 4);
            uint32_t count = 0;
            for (uint32_t k = 2; k <= 9; k++) {
                if (f.tag(k) != kTagString) continue;
                const uint32_t w = f.lookup(f.arg_text(k), f.next_ra());
                if (w != 0 && is(w, game_object::class_flag::kWeaponObject) && count < kGroupWeapons)
                    wr32(list + 4 * count++, w);
            }
            const uint32_t handler = rd32(g_group_order_handler);
            if (handler == 0) VAVODO_LOG_ONCE("[SCRIPT] sub_000AC5B0: no kind-30 handler\n");
            else f.method(sub_000B8670, handler, f.next_ra(), {a[1], count, list});
            vavodo_locals_release(mark);
        }
    }
    f.done(0);
}

// (state) 1: number v: normal speed at or above the unit, frozen at or
// below the no-number value, else slowed by v; eax 0.
void sub_000AAB50() {
    CommandFrame f(0x000AAB50);
    if (f.checks(1, {kTagNumber})) {
        const float v = f.arg_float(1);
        if (v >= rdf(kUnit)) {
            if (rd32(g_freeze_request) != 0) vavodo_call(sub_000E35F0, f.next_ra());
            vavodo_call(sub_000E3600, f.next_ra());
        } else if (v <= rdf(kFlagFalse)) {
            vavodo_call(sub_000E34F0, f.next_ra());
        } else {
            if (rd32(g_freeze_request) != 0) vavodo_call(sub_000E35F0, f.next_ra());
            vavodo_call(sub_000E3500, f.next_ra());
            vavodo_call_cdecl(sub_000E3510, f.next_ra(), {vavodo_bits(v)});
        }
    }
    f.done(0);
}

// (state) 1: O1, 2: O2, 3: int n: O1 attacks the weapon O2's position,
// the value from n or the data records (-1: O1's record, a kind-7 O2's
// record over it); eax 0.
void sub_000AB6B0() {
    CommandFrame f(0x000AB6B0);
    RowArgs a;
    if (f.row("ooi", a) && f.found("oo", a)) {
        int32_t v = static_cast<int32_t>(a[3]);
        vavodo_call_cdecl(sub_0006CAB0, f.next_ra(), {rd32(a[1] + kRecordId)});
        const uint32_t r1 = g_eax;
        if (v == -1) {
            v = r1 != 0 ? static_cast<int32_t>(rd32(r1 + kRecordAttack)) : 0;
            if (v == -1) v = 0;
        }
        if (rd32(a[2] + game_object::kKindCode) == kWeaponKind) {
            vavodo_call_cdecl(sub_0006CAB0, f.next_ra(), {rd32(a[2] + kRecordId)});
            if (g_eax != 0) v = static_cast<int32_t>(rd32(g_eax + kRecordAttack));
        }
        if (is(a[1], game_object::class_flag::kCharacter) && is(a[2], game_object::class_flag::kWeaponObject))
            f.method(sub_00083A10, a[1], f.next_ra(), {a[2] + game_object::kPosition, static_cast<uint32_t>(v)});
    }
    f.done(0);
}

// (state) 1: object: a pickup rolled into the kind of the current hero, then
// placed where it is; nothing without a pickup; eax 0.
void sub_000AC830() {
    CommandFrame f(0x000AC830);
    RowArgs a;
    if (f.row("o", a) && a[1] != 0 && is(a[1], kPickup)) {
        const uint32_t o = a[1];
        uint32_t k = rd32(o + kPickupKind);
        if (static_cast<int32_t>(k) >= static_cast<int32_t>(kHeroPickupFirst) && static_cast<int32_t>(k) <= static_cast<int32_t>(kHeroPickupLast)) {
            vavodo_call(sub_00098EE0, f.next_ra());
            const uint32_t record = g_eax;
            if (record == 0) {
                VAVODO_LOG_ONCE("[SCRIPT] sub_000AC830: no hero progress record\n");
                f.done(0);
                return;
            }
            k = f.method(sub_0009D4C0, record, f.next_ra(), {k});
        }
        if (k != kNoPickup && k != kPlainPickup) {
            const FrameVec4 p(rd32(o + game_object::kPosition), rd32(o + game_object::kPosition + 4),
                              rd32(o + game_object::kPosition + 8), rd32(o + game_object::kPosition + 12));
            f.method(sub_0008F410, o, f.next_ra(), {p.at, p.at, k});
            f.method(sub_0008F640, o, f.next_ra(), {});
        }
    }
    f.done(0);
}

// (state) 1: name, 2: actor or nil: the play update takes the name (cut to
// 35 characters) and the actor; nothing for nil; eax 0.
void sub_000AC900() {
    CommandFrame f(0x000AC900);
    if (f.count_ok(2) && f.type_ok(kTagString, 1)) {
        const uint32_t name = f.arg_text(1);
        if (f.tag(2) != kTagNil && f.type_ok(kTagString, 2)) {
            const uint32_t o = f.lookup(f.arg_text(2), f.next_ra());
            if (o != 0 && is(o, game_object::class_flag::kActor)) {
                const uint32_t mark = g_esp;
                const uint32_t cut = vavodo_locals(kNameBytes, 4);
                uint32_t i = 0;
                for (; i + 1 < kNameBytes && rd8(name + i) != 0; i++) wr8(cut + i, rd8(name + i));
                wr8(cut + i, 0);
                if (rd8(name + i) != 0) VAVODO_LOG_ONCE("[SCRIPT] sub_000AC900: name cut to %u characters\n", kNameBytes - 1);
                vavodo_call_cdecl(sub_0007C1A0, f.next_ra(), {cut, o});
                vavodo_locals_release(mark);
            }
        }
    }
    f.done(0);
}

// (state) 1-3: numbers, only while the test-move debug variable is 1: the
// player placed there, told so, and the camera follows; eax 0.
void sub_000AC710() {
    CommandFrame f(0x000AC710);
    vavodo_call_cdecl(sub_000E3AF0, f.next_ra(), {kTestMoveName});
    if (g_eax == 0) {
        f.done(0);
        return;
    }
    vavodo_call_cdecl(sub_000E3AF0, f.next_ra(), {kTestMoveName});
    if (g_eax == 0 || rd32(g_eax) != 1) {
        f.done(0);
        return;
    }
    RowArgs a;
    if (f.row("xxx", a)) {
        const uint32_t player = rd32(g_player_character), camera = rd32(g_test_camera);
        if (player == 0) {
            VAVODO_LOG_ONCE("[SCRIPT] sub_000AC710: no player character\n");
        } else {
            const FrameVec4 at(a[1], a[2], a[3], kOne);
            f.method(sub_000181C0, player, f.next_ra(), {at.at});
            const FrameVec4 told(a[1], a[2], a[3], kOne);
            vavodo_vcall_args(player, kMoveSlot, f.next_ra(), {told.at});
            if (camera == 0) VAVODO_LOG_ONCE("[SCRIPT] sub_000AC710: no camera object\n");
            else f.method(sub_00068750, camera, f.next_ra(), {});
        }
    }
    f.done(0);
}

// (state) 1: actor, 2-9: numbers, 10: text (unused), 11, 12: numbers, 13:
// name (looked up, unused): a volley when #11 or #12 is above the unit,
// else a single projectile; eax 0.
void sub_000AB7C0() {
    CommandFrame f(0x000AB7C0);
    const int32_t num = kTagNumber, text = kTagString;
    if (f.checks(13, {text, num, num, num, num, num, num, num, num, text, num, num, text})) {
        const uint32_t name = f.arg_text(1);
        float x[13] = {};
        for (uint32_t k = 2; k <= 9; k++) x[k] = f.arg_float(k);
        f.arg_text(10);
        x[11] = f.arg_float(11);
        x[12] = f.arg_float(12);
        const uint32_t other = f.arg_text(13);
        const uint32_t o = f.lookup(name, f.next_ra());
        if (o == 0) {
            f.no_object(name);
        } else if (is(o, game_object::class_flag::kActor)) {
            vavodo_fpush(static_cast<double>(x[9]));
            vavodo_call(sub_000FF7BC, f.next_ra());
            const uint32_t n = g_eax;
            f.lookup(other, f.next_ra());
            const FrameVec4 v(vavodo_bits(x[4]), vavodo_bits(x[5]), vavodo_bits(x[6]), kOne);
            const float c0 = rdf(kFlagFalse), c1 = rdf(kUnit);
            if (x[11] > c1 || x[12] > c1) {
                vavodo_call_cdecl(sub_000D4790, f.next_ra(),
                                  {o, o + game_object::kPosition, v.at, vavodo_bits(x[7]), vavodo_bits(x[8]),
                                   vavodo_bits(x[2]), vavodo_bits(x[3]), vavodo_bits(x[11]), vavodo_bits(x[12]), n});
            } else {
                const uint32_t p = !(x[11] == c0) ? 1 : 0, q = x[12] == c0 ? 1 : 0;
                vavodo_call_cdecl(sub_000D45D0, f.next_ra(),
                                  {o, o + game_object::kPosition, v.at, vavodo_bits(x[7]), vavodo_bits(x[8]), n, p, q});
            }
        }
    }
    f.done(0);
}

namespace {

// Four colour channels packed a byte each, t3 highest; the bytes are not
// masked.
uint32_t pack(CommandFrame& f, const float c[4]) {
    const double scale = static_cast<double>(rdf(kColourScale));
    uint32_t t[4];
    for (uint32_t i = 0; i < 4; i++) t[i] = static_cast<uint32_t>(f.truncate(static_cast<double>(c[i]) * scale));
    return ((t[3] * 256 | t[2]) * 256 | t[1]) * 256 | t[0];
}

}  // namespace

// WeaponCollisionOn: (state) 1: owner, 2: weapon, 3-5: ints d, k, e, 6:
// number f, 7-11: optional colour and alpha: the weapon's attack box on
// with its damage and trail colour (the player's by attack mode); silent
// below six arguments; eax 0.
void sub_000AA540_gen() {
    CommandFrame f(0x000AA540);
    const uint32_t top = f.height();
    if (top >= 6 && f.type_ok(kTagString, 1) && f.type_ok(kTagString, 2) && f.type_ok(kTagNumber, 3) &&
        f.type_ok(kTagNumber, 4) && f.type_ok(kTagNumber, 5) && f.type_ok(kTagNumber, 6)) {
        const uint32_t t1 = f.arg_text(1), t2 = f.arg_text(2);
        const int32_t d = f.arg_int(3);
        int32_t k = f.arg_int(4);
        const int32_t e = f.arg_int(5);
        const float fv = f.arg_float(6);
        vavodo_call_cdecl(sub_000B4690, 0x000AA632, {t1});
        const uint32_t owner = g_eax;
        const uint32_t weapon = f.lookup(t2, f.next_ra());
        if (owner == 0 || weapon == 0) {
            f.no_object(owner == 0 ? t1 : t2);
            f.done(0);
            return;
        }
        const bool player = owner == rd32(g_player_character);
        int32_t damage = d;
        if (rd16(weapon + kBonusApplies) != 0)
            damage = player && k == 1 ? 0 : d + static_cast<int32_t>(rd32(weapon + kDamageBonus));
        uint32_t colour = 0, alpha = 0;
        bool set = false;
        const uint32_t mode = rd32(g_player_attack_mode);
        if (player && mode <= 2) {
            const vavodo_fn colours[3] = {sub_0009B4D0, sub_0009B6A0, sub_0009B720};
            const uint32_t mark = g_esp;
            const uint32_t c = vavodo_locals(16, 4);
            vavodo_call_cdecl(colours[mode], f.next_ra(), {c});
            const float ch[4] = {rdf(c), rdf(c + 4), rdf(c + 8), rdf(c + 12)};
            vavodo_locals_release(mark);
            colour = pack(f, ch);
            alpha = vavodo_bits(0.5f);
            set = true;
        }
        if (!set && top >= 7) {
            float c[5];
            for (uint32_t i = 0; i < 5; i++) {
                c[i] = f.arg_float(7 + i);
                if (c[i] < rdf(kFlagFalse)) c[i] = 0.0f;
                else if (c[i] > rdf(kUnit)) c[i] = 1.0f;
            }
            colour = pack(f, c);
            alpha = vavodo_bits(c[4]);
        }
        if (player) {
            const vavodo_fn scales[3] = {sub_0009B790, sub_0009B830, sub_0009B8C0};
            if (rd32(g_player_attack_mode) <= 2) {
                vavodo_call(scales[rd32(g_player_attack_mode)], f.next_ra());
                damage = f.truncate(static_cast<double>(damage) * vavodo_fpop());
            }
            if (rd32(g_player_attack_mode) == 0) {
                vavodo_call_cdecl(sub_0009BA50, f.next_ra(), {static_cast<uint32_t>(k)});
                k = static_cast<int32_t>(g_eax);
            } else if (rd32(g_player_attack_mode) <= 2) {
                vavodo_call_cdecl(sub_000987E0, f.next_ra(), {static_cast<uint32_t>(k)});
                k = static_cast<int32_t>(g_eax);
            }
            if (rd32(g_player_attack_mode) == 4) {
                vavodo_call(sub_0009BA80, f.next_ra());
                wr32(owner + kPlayerSwing, vavodo_bits(vavodo_f32(vavodo_fpop())));
            }
        }
        f.helper(sub_000C6750, {owner, weapon, static_cast<uint32_t>(damage), static_cast<uint32_t>(k), static_cast<uint32_t>(e),
                                vavodo_bits(fv), colour, alpha});
    }
    f.done(0);
}
