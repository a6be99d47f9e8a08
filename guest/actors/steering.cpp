// Actor steering: move orders in a snapped or normalised direction, a goal
// point beside or behind the brain's object, turning toward the brain's
// target or an object, the brain switches over a type group, and the hit
// of every suitable object within a radius of a point.
#include <cmath>

#include "guest/actors/kind_messages.h"
#include "guest/actors/message_queue.h"
#include "guest/actors/script_helpers.h"
#include "guest/spawning/game_object.h"

using namespace actors;
using namespace actors::script_helper;

namespace {

constexpr uint32_t kPlayer = 0x0043B15C, kDatabase = 0x008D2484;
constexpr uint32_t kSnapBit = 0x20;
constexpr uint32_t kGoal = 0x10;  // brain: 4 floats
constexpr uint32_t kOffsetScale = 0x001707A4;
constexpr uint32_t kOffsetIndex = 0x000C660B, kOffsetTable = 0x000C65FC;
constexpr uint32_t kLeftBody = 0x000C652B, kRightBody = 0x000C6533, kBehindBody = 0x000C6553, kLocalsBody = 0x000C656D;
constexpr uint32_t kGoalInput = 31;
constexpr uint32_t kFreeHeading = 0x0043B110, kFreeHeadingValue = 0x0043B10C, kCameraRecord = 0x0043B164,
                   kHeadingOffset = 0x0043B18C;
constexpr uint32_t kGeneralMode = 4;
constexpr uint32_t kGroupMask = 0x80000E, kHitMask = 8;
constexpr uint32_t kAcceptsSlot = 0xA0, kNoAreaHit = 0x40, kCharacterFlags = 0x49C;

void copy4(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 16; i += 4) wr32(to + i, rd32(from + i));
}

// The angle of the direction from point a to point b.
float angle_to(uint32_t a, uint32_t b, uint32_t return_address) {
    vavodo_call_cdecl(sub_000189F0, return_address,
                      {vavodo_bits(vavodo_f32(static_cast<double>(rdf(a)) - rdf(b))),
                       vavodo_bits(vavodo_f32(static_cast<double>(rdf(b + 4)) - rdf(a + 4)))});
    return vavodo_f32(vavodo_fpop());
}

bool facing(uint32_t a, uint32_t point, float tolerance, uint32_t return_address) {
    g_eax = a + game_object::kPosition;
    g_ecx = point;
    vavodo_call_cdecl(sub_000C6900, return_address, {rd32(a + game_object::kHeading), vavodo_bits(tolerance)});
    return g_eax != 0;
}

void hand_heading(uint32_t a, float angle, uint32_t return_address) {
    g_ecx = tracker_of(a);
    vavodo_call_args(sub_000C28B0, return_address, {vavodo_bits(angle)});
}

// A walk over the database's buckets of `mask` from bucket `first`, the
// next object fetched before the current one is handled.
template <typename Visit>
void walk(uint32_t mask, uint32_t first, uint32_t return_address, Visit visit) {
    const uint32_t mark = g_esp;
    const uint32_t it = vavodo_locals(16, 4);
    const uint32_t table = rd32(kDatabase);
    wr32(it, table);
    wr32(it + 4, rd32(table + 4 * first));
    wr32(it + 8, first);
    wr32(it + 12, mask);
    uint32_t o = rd32(it + 4);
    if (!o) {
        g_ecx = table;
        vavodo_call_args(sub_000196D0, return_address, {0, mask, it + 8});
        o = g_eax;
    }
    while (o) {
        g_ecx = table;
        vavodo_call_args(sub_000196D0, return_address + 1, {o, mask, it + 8});
        const uint32_t next = g_eax;
        wr32(it + 4, next);
        visit(o);
        o = next;
    }
    vavodo_locals_release(mark);
}

void switch_group(vavodo_fn order, uint32_t return_address) {
    walk(kGroupMask, 1, return_address, [&](uint32_t o) {
        if (o == rd32(kPlayer)) return;
        vavodo_call_cdecl(sub_00086BE0, return_address + 2, {o});
        if (g_eax & 0xFF) return;
        g_ecx = brain_of(o);
        vavodo_call(order, return_address + 3);
    });
}

}  // namespace

// ecx the output, edx the input (x, y): the unit direction along the
// input's larger axis (y when they are equal), w 1.0; eax the output.
void sub_000C62F0() {
    const uint32_t out = g_ecx, in = g_edx;
    const float c = rdf(kZeroConstant), x = rdf(in), y = rdf(in + 4);
    const float ax = x >= c ? x : -x;
    const float ay = (y < c || std::isnan(y)) ? std::fabs(y) : y;
    const bool along_x = ay < ax;
    wrf(out, along_x ? (x > c ? 1.0f : -1.0f) : 0.0f);
    wrf(out + 4, along_x ? 0.0f : (y > c ? 1.0f : -1.0f));
    wrf(out + 8, 0.0f);
    wrf(out + 12, 1.0f);
    g_eax = out;
    vavodo_ret();
}

// (actor, direction, flags, p7, scale): the brain's move order along the
// direction, flat, snapped (flag 0x20) or normalised, then scaled.
void sub_000C6620() {
    const uint32_t a = vavodo_arg(0), dir = arg_address(1), flags = vavodo_arg(5);
    wr32(dir + 8, 0);
    if (flags & kSnapBit) {
        g_ecx = dir;
        g_edx = dir;
        vavodo_call(sub_000C62F0, 0x000C6621);
    } else {
        vavodo_call_args(sub_000FF0C2, 0x000C6622, {dir, dir});
    }
    const double scale = vavodo_argf(7);
    for (uint32_t i = 0; i < 16; i += 4) wrf(dir + i, vavodo_f32(rdf(dir + i) * scale));
    forward(sub_00054110, brain_of(a), 0x000C6623,
            {rd32(dir), rd32(dir + 4), rd32(dir + 8), rd32(dir + 12), flags, vavodo_arg(6)}, 32);
}

// (actor, offset code): the brain's goal beside or behind its object; eax 0
// without one.
void sub_000C64B0() {
    const uint32_t a = vavodo_arg(0), code = vavodo_arg(1), b = brain_of(a);
    g_ecx = b;
    vavodo_call(sub_00053BC0, 0x000C64B1);
    const uint32_t o = rd32(b + brain::kOrderTarget);
    if (!o) {
        g_eax = 0;
        return vavodo_ret(8);
    }
    const uint32_t pa = a + game_object::kPosition, po = o + game_object::kPosition;
    const double dx = vavodo_f32(static_cast<double>(rdf(pa)) - rdf(po));
    const double dy = static_cast<double>(rdf(pa + 4)) - rdf(po + 4);
    const double dz = vavodo_f32(static_cast<double>(rdf(pa + 8)) - rdf(po + 8));
    const double dw = vavodo_f32(static_cast<double>(rdf(pa + 12)) - rdf(po + 12));
    // The default body reads four locals nothing sets: taken as 0.
    double off[3] = {0.0, 0.0, 0.0}, w = 0.0;
    if (code - 1 < 16) {
        const uint32_t body = rd32(kOffsetTable + 4 * rd8(kOffsetIndex + code));
        switch (body) {
        case kLeftBody:
            off[0] = -dy, off[1] = dx, w = rdf(kOneConstant);
            break;
        case kRightBody:
            off[0] = dy, off[1] = -dx, w = rdf(kOneConstant);
            break;
        case kBehindBody:
            off[0] = dx, off[1] = dy, off[2] = dz, w = dw;
            break;
        case kLocalsBody:
            break;
        default:
            vavodo_ijump(body);
            return;
        }
    }
    const double k = rdf(kOffsetScale);
    for (uint32_t i = 0; i < 3; i++) wrf(b + kGoal + 4 * i, vavodo_f32(rdf(pa + 4 * i) + k * off[i]));
    wrf(b + kGoal + 12, vavodo_f32(rdf(pa + 12) + k * w));
    post_input(a, kGoalInput, 0x000C64B2);
    vavodo_ret(8);
}

// (actor, tolerance, mode): turn toward the brain's target; the player
// outside the general mode only hands the mode to its tracker.
void sub_000C6990() {
    const uint32_t a = vavodo_arg(0), mode = vavodo_arg(2), player = rd32(kPlayer);
    const float tolerance = vavodo_argf(1);
    if (a == player && mode != kGeneralMode) {
        forward(sub_000C2910, tracker_of(player), 0x000C6991, {mode}, 12);
        return;
    }
    const uint32_t b = brain_of(a), target = rd32(b + brain::kTarget);
    if (target) {
        const uint32_t mark = g_esp;
        const uint32_t t = vavodo_locals(16, 4);
        copy4(t, target + game_object::kPosition);
        if (facing(a, t, tolerance, 0x000C6992)) {
            hand_heading(a, angle_to(a + game_object::kPosition, t, 0x000C6993), 0x000C6994);
            copy4(b + kGoal, t);
        }
        vavodo_locals_release(mark);
    } else if (a == player) {
        const double v = rd8(kFreeHeading) ? rdf(kFreeHeadingValue) : rdf(rd32(kCameraRecord) + 0x60);
        hand_heading(player, vavodo_f32(v + rdf(kHeadingOffset)), 0x000C6995);
    } else {
        g_ecx = tracker_of(a);
        vavodo_call(sub_000C2880, 0x000C6996);
    }
    vavodo_ret(12);
}

// (actor, object, tolerance, mode): turn toward the object; eax 0 when not
// facing it.
void sub_000C6AE0() {
    const uint32_t a = vavodo_arg(0), object = vavodo_arg(1), player = rd32(kPlayer);
    if (a == player) {
        g_ecx = tracker_of(player);
        vavodo_call_args(sub_000C2910, 0x000C6AE1, {vavodo_arg(3)});
    }
    const uint32_t mark = g_esp;
    const uint32_t t = vavodo_locals(16, 4);
    copy4(t, object + game_object::kPosition);
    if (facing(a, t, vavodo_argf(2), 0x000C6AE2)) {
        hand_heading(a, angle_to(a + game_object::kPosition, t, 0x000C6AE3), 0x000C6AE4);
    } else {
        g_eax = 0;
    }
    vavodo_locals_release(mark);
    vavodo_ret(16);
}

// The brains of the type group but the player's held, and let go.
void sub_000C6B90() {
    switch_group(sub_00053C20, 0x000C6B91);
    vavodo_ret();
}

void sub_000C6C50() {
    switch_group(sub_00053C40, 0x000C6C51);
    vavodo_ret();
}

// (point P, radius, strength): message 3 to every suitable object strictly
// within the radius, pushed away from P.
void sub_000C6D10() {
    const uint32_t p = vavodo_arg(0);
    const float radius = vavodo_argf(1);
    wrf(arg_address(1), vavodo_f32(static_cast<double>(radius) * radius));
    const uint32_t r2_at = arg_address(1), strength = vavodo_arg(2);
    const uint32_t mark = g_esp;
    const uint32_t d = vavodo_locals(16, 16);
    walk(kHitMask, 3, 0x000C6D11, [&](uint32_t o) {
        if (!(rd32(o + game_object::kClassFlags) & game_object::class_flag::kCharacter)) return;
        if ((rd32(o + game_object::kFlags) & game_object::flag::kActiveAndTriggerable) !=
            game_object::flag::kActiveAndTriggerable)
            return;
        vavodo_vcall(o, kAcceptsSlot, 0x000C6D13);
        if (!(g_eax & 0xFF) || (rd32(o + kCharacterFlags) & kNoAreaHit)) return;
        vavodo_call_cdecl(sub_0001BC50, 0x000C6D14, {p, o + game_object::kPosition});
        if (!(vavodo_fpop() < rdf(r2_at))) return;
        for (uint32_t i = 0; i < 16; i += 4)
            wrf(d + i, vavodo_f32(static_cast<double>(rdf(o + game_object::kPosition + i)) - rdf(p + i)));
        vavodo_call_args(sub_000FF0C2, 0x000C6D15, {d, d});
        g_ecx = kMessageQueue;
        vavodo_call_args(sub_000C7610, 0x000C6D16,
                         {o, 0, rd32(kPlayer), rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12), rd32(d), rd32(d + 4),
                          rd32(d + 8), rd32(d + 12), strength, 4, 0xFFFFFFFFu, 1});
    });
    vavodo_locals_release(mark);
    vavodo_ret(12);
}
