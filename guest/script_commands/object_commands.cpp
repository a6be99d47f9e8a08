// The object, machine and character commands: attaching and detaching,
// machine changes through the message queue, animation states and starts,
// character flags and fields, the paired move and the dash. A name that
// names no object skips the command's body.
#include "guest/actors/actor_layout.h"
#include "guest/script/report_texts.h"
#include "guest/script_commands/command_frame.h"
#include "guest/spawning/game_object.h"

using namespace script;
using namespace script_commands;

namespace {

const uint32_t g_dash_target = 0x00411390, g_dash_point = 0x001B12D8, g_dash_heading = 0x0043BB04;
const uint32_t g_pair_angle_scale = 0x0043B8E8;
const uint32_t kDashMinimum = 0x001705A4, kDashMaximum = 0x0017A92C, kNoPairText = 0x0017A8F8;
const uint32_t kAttachSlot = 196, kHeadingSlot = 212;
const uint32_t kKind = 0x2F0, kDashValue = 0x308;
const uint32_t kInput = 0x3D8, kAnimating = 0x404, kField444 = 0x444, kBrain = 0x494;
const uint32_t kKeptMessage = 0x4A4, kMessageFlag = 0x1000;
const uint32_t kDashBehaviour = 0x1000, kDashInput = 7;
const float kDashShort = 18.0f, kDashOn = 500.0f, kDashOff = 3.0f;

// The object a name names; 0 with the frame's line.
uint32_t named(CommandFrame& f, uint32_t text, uint32_t ra) {
    const uint32_t o = f.lookup(text, ra);
    if (o == 0) f.no_object(text);
    return o;
}

// SetAnimMachine and SetBrainMachine: (state) 1: actor, 2: machine, 3: int.
struct MachineArgs {
    uint32_t actor_text = 0, machine_text = 0;
    int32_t n = 0;
};
bool machine_args(CommandFrame& f, MachineArgs& m) {
    if (!f.checks(3, {kTagString, kTagString, kTagNumber})) return false;
    m.actor_text = f.arg_text(1);
    m.machine_text = f.arg_text(2);
    m.n = f.arg_int(3);
    return true;
}
// The machine message queued for (machine, actor, n) when both exist.
void queue_machine(CommandFrame& f, vavodo_fn queue, const MachineArgs& m, uint32_t actor, uint32_t machine) {
    if (actor == 0) f.no_object(m.actor_text);
    else if (machine == 0) f.no_object(m.machine_text);
    else f.method(queue, g_message_queue, f.next_ra(), {machine, actor, static_cast<uint32_t>(m.n)});
}

// The kept message's flag bit: (state) 1: object.
void message_flag(uint32_t handler, bool set) {
    CommandFrame f(handler);
    if (f.count_ok(1)) {
        const uint32_t text = f.arg_text(1);
        const uint32_t o = named(f, text, f.next_ra());
        const uint32_t message = o ? rd32(o + kKeptMessage) : 0;
        if (message != 0) wr32(message, set ? rd32(message) | kMessageFlag : rd32(message) & ~kMessageFlag);
    }
    f.done(0);
}

// The empty name setters: (state) 1: object, 2: name.
void name_command(uint32_t handler, bool of_brain) {
    CommandFrame f(handler);
    if (f.count_ok(2)) {
        const uint32_t t1 = f.arg_text(1), t2 = f.arg_text(2);
        const uint32_t o = named(f, t1, f.next_ra());
        const uint32_t brain = o && of_brain ? rd32(o + kBrain) : 0;
        const uint32_t target = of_brain ? (brain ? brain + 0x20 : 0) : (o ? o + kInput : 0);
        if (target != 0) f.method(sub_0009D3B0, target, f.next_ra(), {t2});
    }
    f.done(0);
}

// The brain messages: (state) 1: name.
void brain_message(uint32_t handler, vavodo_fn make) {
    CommandFrame f(handler);
    if (f.count_ok(1) && f.type_ok(kTagString, 1)) {
        const uint32_t text = f.arg_text(1);
        const uint32_t o = text ? f.lookup(text, f.next_ra()) : 0;
        if (o != 0 && (rd32(o + game_object::kClassFlags) & game_object::class_flag::kCharacter) == 0 &&
            rd32(o + kBrain) != 0)
            f.method(make, o, f.next_ra(), {});
    }
    f.done(0);
}

// The angle routine on two floats; its x87 result as the float kept.
float polar_angle(float v, float u, uint32_t ra) {
    vavodo_call_cdecl(sub_000189F0, ra, {vavodo_bits(v), vavodo_bits(u)});
    return vavodo_f32(vavodo_fpop());
}

}  // namespace

// AttachToBone (state) 1: parent, 2: bone, 3: child: the child attached to
// the parent's bone; eax 0.
void sub_000A0DB0_gen() {
    CommandFrame f(0x000A0DB0);
    const uint32_t saved_ebx = g_ebx;  // the guest keeps the bone in ebx and restores it
    if (f.checks(3, {kTagString, kTagNumber, kTagString})) {
        const uint32_t t1 = f.arg_text(1);
        const int32_t bone = f.arg_int(2);
        const uint32_t t3 = f.arg_text(3);
        uint32_t parent = 0, child = 0;
        if (t1 != 0) {
            vavodo_call_cdecl(sub_000B4690, 0x000A0E22, {t1});
            parent = g_eax;
        }
        g_ebx = static_cast<uint32_t>(bone);
        if (t3 != 0) {
            vavodo_call_cdecl(sub_000B4690, 0x000A0E2A, {t3});
            child = g_eax;
        }
        if (child == 0) f.no_object(t3);
        else if (parent == 0) f.no_object(t1);
        else {
            const uint32_t esp = g_esp;
            vavodo_vcall_args(parent, kAttachSlot, f.next_ra(), {child, static_cast<uint32_t>(bone)});
            g_esp = esp;
        }
    }
    g_ebx = saved_ebx;
    f.done(0);
}

// (state) 1, 2: objects: the second's attachment pair removed from the
// first's model; eax 0.
void sub_000A0E50() {
    CommandFrame f(0x000A0E50);
    if (f.checks(2, {kTagString, kTagString})) {
        const uint32_t t1 = f.arg_text(1), t2 = f.arg_text(2);
        const uint32_t o1 = named(f, t1, f.next_ra()), o2 = named(f, t2, f.next_ra());
        if (o1 != 0 && o2 != 0) f.method(sub_000860C0, o1, f.next_ra(), {o2});
    }
    f.done(0);
}

// (state) 1: object, 2: state number (checked and read first); eax 0.
void sub_000A0EC0() {
    CommandFrame f(0x000A0EC0);
    if (f.count_ok(2) && f.type_ok(kTagNumber, 2) && f.type_ok(kTagString, 1)) {
        const int32_t a2 = f.arg_int(2);
        const uint32_t text = f.arg_text(1);
        const uint32_t o = named(f, text, f.next_ra());
        if (o != 0) f.method(sub_00086970, o, f.next_ra(), {static_cast<uint32_t>(a2)});
    }
    f.done(0);
}

// SetAnimMachine (state) 1: actor, 2: machine, 3: int; eax 0.
void sub_000A0F30_gen() {
    CommandFrame f(0x000A0F30);
    MachineArgs m;
    if (machine_args(f, m)) {
        const uint32_t actor = f.lookup(m.actor_text, f.next_ra());
        queue_machine(f, sub_000C71F0, m, actor, f.lookup(m.machine_text, f.next_ra()));
    }
    f.done(0);
}

// SetBrainMachine (state) 1: actor, 2: brain machine, 3: int; eax 0.
void sub_000A1840_gen() {
    CommandFrame f(0x000A1840);
    MachineArgs m;
    if (machine_args(f, m)) {
        const uint32_t actor = f.lookup(m.actor_text, f.next_ra());
        uint32_t machine = 0;
        if (m.machine_text != 0) {
            vavodo_call_cdecl(sub_000B4690, 0x000A18BC, {m.machine_text});
            machine = g_eax;
        }
        queue_machine(f, sub_000C7220, m, actor, machine);
    }
    f.done(0);
}

// (state) 1: object: the kept message's flag cleared / set; eax 0.
void sub_000A0FD0() {
    message_flag(0x000A0FD0, false);
}
void sub_000A1010() {
    message_flag(0x000A1010, true);
}

// (state) 1: object, 2: number (read first): the value at +0x444; eax 0.
void sub_000A1050() {
    CommandFrame f(0x000A1050);
    if (f.checks(2, {kTagString, kTagNumber})) {
        const float x2 = f.arg_float(2);
        const uint32_t text = f.arg_text(1);
        const uint32_t o = named(f, text, f.next_ra());
        if (o != 0) wr32(o + kField444, vavodo_bits(x2));
    }
    f.done(0);
}

// (state) 1: object, 2 ... 4: ints, 5: flag, 6: number, 7: flag: an
// animation start; eax 0.
void sub_000A10C0() {
    CommandFrame f(0x000A10C0);
    if (f.checks(7, {kTagString, kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagNumber, kTagNumber})) {
        const uint32_t text = f.arg_text(1);
        const int32_t a2 = f.arg_int(2), a3 = f.arg_int(3), a4 = f.arg_int(4);
        const uint32_t f5 = f.arg_flag(5);
        const float x6 = f.arg_float(6);
        const uint32_t f7 = f.arg_flag(7);
        const uint32_t o = named(f, text, f.next_ra());
        if (o != 0) {
            wr8(o + kAnimating, 1);
            f.method(sub_000C6220, g_actor_script_helpers, f.next_ra(),
                     {o, static_cast<uint32_t>(a2), static_cast<uint32_t>(a3), static_cast<uint32_t>(a4), f5, vavodo_bits(x6), f7});
        }
    }
    f.done(0);
}

// (state) 1: object, 2: name: the input's and the brain's name setters
// (which do nothing); eax 0.
void sub_000A1240() {
    name_command(0x000A1240, false);
}
void sub_000A1CF0() {
    name_command(0x000A1CF0, true);
}

// (state) 1: name: the brain's code-132 / code-133 message; eax 0.
void sub_000A2AB0() {
    brain_message(0x000A2AB0, sub_000810E0);
}
void sub_000A2B20() {
    brain_message(0x000A2B20, sub_00081100);
}

// (state) 1, 2: objects, 3, 4: numbers: the paired move of the first on
// the second; pushes 1.0 when it starts, else 0.0; eax 1.
void sub_000A1290() {
    CommandFrame f(0x000A1290);
    float r = 0.0f;
    if (f.checks(4, {kTagString, kTagString, kTagNumber, kTagNumber})) {
        const uint32_t t1 = f.arg_text(1), t2 = f.arg_text(2);
        f.arg_number(3);
        f.arg_number(4);
        const uint32_t o1 = named(f, t1, f.next_ra()), o2 = named(f, t2, f.next_ra());
        if (o1 != 0 && o2 != 0) {
            const uint32_t k1 = rd32(o1 + kKind), k2 = rd32(o2 + kKind);
            vavodo_call_cdecl(sub_0006D150, f.next_ra(), {k1, k2, k1, 0});
            const uint32_t e1 = g_eax;
            vavodo_call_cdecl(sub_0006D150, f.next_ra(), {k2, k1, k1, 0});
            const uint32_t e2 = g_eax;
            if (e1 == 0 || e2 == 0) {
                report_print(kNoPairText, "", {}, f.next_ra());
            } else {
                const float a = polar_angle(vavodo_f32(static_cast<double>(rdf(o1 + game_object::kPosition)) -
                                                       rdf(o2 + game_object::kPosition)),
                                            vavodo_f32(static_cast<double>(rdf(o2 + game_object::kPosition + 4)) -
                                                       rdf(o1 + game_object::kPosition + 4)),
                                            f.next_ra());
                const float h = vavodo_f32(static_cast<double>(rdf(e1 + 0x20)) * rdf(g_pair_angle_scale) + a);
                const uint32_t mark = g_esp;
                const uint32_t turn = vavodo_locals(16, 4);
                wr32(turn, rd32(o1 + 0xE0));
                wr32(turn + 4, rd32(o1 + 0xE4));
                wr32(turn + 8, vavodo_bits(h));
                wr32(turn + 12, rd32(o1 + 0xEC));
                f.method(sub_00018180, o1, f.next_ra(), {turn});
                vavodo_locals_release(mark);
                const uint32_t b1 = rd32(o1 + kBrain), b2 = rd32(o2 + kBrain);
                f.method(sub_00053AE0, b1, f.next_ra(), {o2});
                if (b1 != 0)
                    f.method(sub_000538B0, brain_order_set(b1), f.next_ra(), {o2, vavodo_bits(1000.0f), vavodo_bits(0.1f)});
                f.method(sub_00053AE0, b2, f.next_ra(), {o1});
                if ((f.method(sub_00081330, o1, f.next_ra(), {o2}) & 0xFF) == 1) r = 1.0f;
            }
        }
    }
    f.push_number(r);
    f.done(1);
}

// (state) 1, 2: names, 3: int: the dash of the first at the second within
// the image's distance limits, or its release (n 0); pushes 1.0 when the
// dash starts, 0.0 on a release or out of range; eax 1, or 0 when it stops
// before.
void sub_000A2B90() {
    CommandFrame f(0x000A2B90);
    if (!f.count_ok(3)) {
        f.done(0);
        return;
    }
    uint32_t o1 = 0, o2 = 0;
    if (!f.named_pair(o1, o2)) {
        f.done(0);
        return;
    }
    const int32_t n = f.arg_int(3);
    const uint32_t brain = rd32(o1 + kBrain);
    if (brain == 0 || (rd32(brain_order_set(brain) + 8) & kDashBehaviour) == 0) {
        f.done(0);
        return;
    }
    if (n == 0) {
        f.method(sub_00053090, o1 + kInput, f.next_ra(), {kDashInput});
        wr32(g_dash_target, 0);
        wr32(o1 + kDashValue, vavodo_bits(kDashOff));
        f.push_number(0.0f);
        f.done(1);
        return;
    }
    vavodo_call_cdecl(sub_00061FB0, f.next_ra(), {o1 + game_object::kPosition, o2 + game_object::kPosition});
    const double d = vavodo_fpop();
    const double lo = rdf(kDashMinimum), hi = rdf(kDashMaximum);
    if (!(d >= lo && d <= hi)) {  // unordered fails too
        f.push_number(0.0f);
        f.done(1);
        return;
    }
    f.method(sub_00053090, o1 + kInput, f.next_ra(), {kDashInput});
    wr32(g_dash_target, o2);
    f.push_number(1.0f);
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(48, 16), s = v + 16, p = v + 32;
    f.method(sub_0001BC10, o2 + game_object::kPosition, f.next_ra(), {v, o1 + game_object::kPosition});
    vavodo_call_args(sub_000FF0C2, f.next_ra(), {v, v});
    f.method(sub_0001D770, v, f.next_ra(), {s, vavodo_bits(kDashShort)});
    f.method(sub_0001BC10, o2 + game_object::kPosition, f.next_ra(), {p, s});
    const float dx =
        vavodo_f32(static_cast<double>(rdf(o2 + game_object::kPosition)) - rdf(o1 + game_object::kPosition));
    const float a = polar_angle(
        -dx,
        vavodo_f32(static_cast<double>(rdf(o2 + game_object::kPosition + 4)) - rdf(o1 + game_object::kPosition + 4)),
        f.next_ra());
    wr32(o1 + kDashValue, vavodo_bits(kDashOn));
    f.method(sub_00053AE0, brain, f.next_ra(), {o2});
    f.method(sub_000548D0, brain, f.next_ra(), {o2, vavodo_bits(0.0f)});
    for (uint32_t k = 0; k < 16; k += 4) wr32(g_dash_point + k, rd32(p + k));
    wr32(g_dash_heading, vavodo_bits(a));
    vavodo_locals_release(mark);
    vavodo_vcall_args(o1, kHeadingSlot, f.next_ra(), {vavodo_bits(a)});
    f.method(sub_000C2910, o1 + actors::actor::kCombatTracker, f.next_ra(), {2});
    f.done(1);
}
