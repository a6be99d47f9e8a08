// The animation time step: the node's step with its attached objects
// following the node, the update driver, the animation step in whole ticks,
// the fade and blend progress and the root motion of part 0.
#include <cstdint>

#include "guest/anim/model_layout.h"
#include "guest/anim/resource_block.h"
#include "guest/anim/truncation.h"
#include "runtime/vavodo.h"

using namespace anim;

namespace {

// Image constants.
constexpr uint32_t kZero = 0x18AC58;          // below it the rate runs backwards
constexpr uint32_t kUnsignedBias = 0x170628;  // added to a word with bit 31 converted as signed

constexpr uint32_t kMarkBegin = 0x000E6080, kMarkPhase = 0x000E60B0, kMarkEnd = 0x000E6AC0;
constexpr uint32_t kDriverSection = 12;

constexpr int32_t kNearEnd = 50;  // ticks before the end that raise the near-end status

double unsigned_value(uint32_t v) {
    double d = static_cast<int32_t>(v);
    if (v & 0x80000000u) d += rdf(kUnsignedBias);
    return d;
}

int32_t add32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// Both cursors of the first +0x5C entries of a layer's table: 1 after a
// forward wrap, the key counts after a backward one.
void reset_cursors(uint32_t self, uint32_t layer_address, bool to_counts) {
    const uint32_t table = rd32(layer_address + layer::kKeys);
    const uint32_t n = rd32(self + model::kPartCount);
    for (uint32_t i = 0; i < n; i++) {
        const uint32_t e = part_keys::entry(table, i);
        wr8(e + part_keys::kRotationCursor, to_counts ? rd8(e + part_keys::kRotationCount) : 1);
        wr8(e + part_keys::kTranslationCursor, to_counts ? rd8(e + part_keys::kTranslationCount) : 1);
    }
}

// A looping layer shorter than one tick would never leave the wrap: it is
// held at tick 0 as after a forward wrap.
bool hold_short_loop(uint32_t self, uint32_t layer_address, int32_t length) {
    if (length >= 1) return false;
    VAVODO_LOG_ONCE("[ANIM] looping layer of length %d: held at tick 0\n", length);
    wr32(layer_address + layer::kCurrent, 0);
    reset_cursors(self, layer_address, false);
    return true;
}

// A layer that ran past an end without loop stops there.
void clamp_and_hold(uint32_t layer_address, int32_t current, int32_t length) {
    if (current < 0) current = 0;
    if (current > add32(length, -1)) current = add32(length, -1);
    wr32(layer_address + layer::kCurrent, static_cast<uint32_t>(current));
    wr32(layer_address + layer::kHeld, 1);
}

// The near-end status inside the layer.
void mark_near_end(uint32_t layer_address, int32_t current, int32_t length) {
    if (add32(current, kNearEnd) >= length) wr32(layer_address + layer::kStatus, layer::kStatusNearEnd);
}

// previous = current, then a layer that is not held moves on by the ticks;
// false for a held layer.
bool advance(uint32_t l, int32_t ticks, int32_t& current, int32_t& length) {
    current = static_cast<int32_t>(rd32(l + layer::kCurrent));
    wr32(l + layer::kPrevious, static_cast<uint32_t>(current));
    if (rd32(l + layer::kHeld) != 0) return false;
    length = static_cast<int32_t>(rd32(l + layer::kLength));
    current = add32(current, ticks);
    wr32(l + layer::kCurrent, static_cast<uint32_t>(current));
    return true;
}

// Layer A: both ends wrap or hold.
void step_layer_a(uint32_t self, int32_t ticks) {
    const uint32_t l = self + model::kLayerA;
    int32_t current, length;
    if (!advance(l, ticks, current, length)) return;
    if (current >= 0 && current < length) return mark_near_end(l, current, length);
    wr32(l + layer::kStatus, layer::kStatusEnded);
    if (rd32(l + layer::kLoop) == 0) return clamp_and_hold(l, current, length);
    if (hold_short_loop(self, l, length)) return;
    // The guest subtracts (adds) the length until the tick is in range.
    if (current >= length) {
        current %= length;
        wr32(l + layer::kCurrent, static_cast<uint32_t>(current));
        reset_cursors(self, l, false);
    }
    if (current < 0) {
        current = current % length;
        if (current < 0) current += length;
        wr32(l + layer::kCurrent, static_cast<uint32_t>(current));
        reset_cursors(self, l, true);
    }
}

// Layer B: only its end is tested.
void step_layer_b(uint32_t self, int32_t ticks) {
    const uint32_t l = self + model::kLayerB;
    int32_t current, length;
    if (!advance(l, ticks, current, length)) return;
    if (current < length) return mark_near_end(l, current, length);
    wr32(l + layer::kStatus, layer::kStatusEnded);
    if (rd32(l + layer::kLoop) == 0) return clamp_and_hold(l, current, length);
    if (hold_short_loop(self, l, length)) return;
    wr32(l + layer::kCurrent, static_cast<uint32_t>(current % length));
    reset_cursors(self, l, false);
}

struct Vec4 {
    double v[4];
};

Vec4 read4(uint32_t p) { return {{rdf(p), rdf(p + 4), rdf(p + 8), rdf(p + 12)}}; }

// Part 0's position of a layer's word at a tick, into `out`.
void root_position(uint32_t self, uint32_t out, uint32_t layer_address, uint32_t tick, uint32_t loop, bool reverse,
                   uint32_t ra) {
    const uint32_t cursor = rd32(layer_address + layer::kKeys) + part_keys::kTranslationCursor;
    g_ecx = self;
    vavodo_call_args(sub_00027F50, ra,
                     {out, rd32(layer_address + layer::kAnimation), tick, loop, cursor, reverse ? 1u : 0u});
}

// The root displacement of one layer's step, with a wrap's jump taken out;
// the layer's root reference becomes the new position.
void displacement(uint32_t self, uint32_t layer_address, bool reverse, float out[4], uint32_t ra) {
    const uint32_t mark = g_esp;
    const uint32_t c = vavodo_locals(32, 16), z = c + 16;
    const bool loop = rd32(layer_address + layer::kLoop) != 0;
    root_position(self, c, layer_address, rd32(layer_address + layer::kCurrent), loop ? 1 : 0, reverse, ra);
    const Vec4 cv = read4(c), r = read4(layer_address + layer::kRootReference);
    if (!loop || rd32(layer_address + layer::kStatus) != layer::kStatusEnded) {
        for (int i = 0; i < 4; i++) out[i] = vavodo_f32(cv.v[i] - r.v[i]);
    } else {
        root_position(self, z, layer_address, 0, 1, reverse, ra + 1);
        const Vec4 zv = read4(z), e = read4(layer_address + layer::kRootEnd);
        const bool forward = static_cast<int32_t>(rd32(layer_address + layer::kCurrent)) <
                             static_cast<int32_t>(rd32(layer_address + layer::kPrevious));
        for (int i = 0; i < 4; i++)
            out[i] = forward ? vavodo_f32((e.v[i] - r.v[i]) + (cv.v[i] - zv.v[i]))
                             : vavodo_f32((zv.v[i] - r.v[i]) + (cv.v[i] - e.v[i]));
    }
    for (uint32_t i = 0; i < 4; i++) wr32(layer_address + layer::kRootReference + 4 * i, rd32(c + 4 * i));
    vavodo_locals_release(mark);
}

void call_marks(uint32_t self, uint32_t layer_address, uint32_t ra) {
    g_ecx = self;
    vavodo_call_args(sub_0002AB50, ra,
                     {rd32(layer_address + layer::kAnimation), rd32(layer_address + layer::kPrevious),
                      rd32(layer_address + layer::kCurrent)});
}

void call_aim(uint32_t self, uint32_t word, uint32_t ra) {
    g_ecx = self;
    vavodo_call_args(sub_0002AF70, ra, {word});
}

}  // namespace

// ecx node; (milliseconds): the model's update, attached objects moved by
// the node's movement unless the owner is missing or keeps them; pops 4.
void sub_00026AE0_gen() {
    const uint32_t self = g_ecx, dt = vavodo_arg(0);
    const uint32_t owner = rd32(self + node::kOwner), model_address = rd32(self + node::kModel);
    if (owner == 0 || (rd32(owner + game_object::kFlags) & game_object::flag::kWorldDrawn)) {
        g_ecx = model_address;
        vavodo_call_args(sub_0002B420, 0x00026AE1, {dt});
        vavodo_ret(4);
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t p1 = vavodo_locals(32, 16), p2 = p1 + 16;
    g_ecx = self;
    vavodo_call_args(sub_00025A80, 0x00026AE2, {p1, p1 + 4, p1 + 8});
    g_ecx = model_address;
    vavodo_call_args(sub_0002B420, 0x00026AE3, {dt});
    g_ecx = self;
    vavodo_call_args(sub_00025A80, 0x00026AE4, {p2, p2 + 4, p2 + 8});
    float d[3];
    for (uint32_t i = 0; i < 3; i++) d[i] = vavodo_f32(static_cast<double>(rdf(p2 + 4 * i)) - rdf(p1 + 4 * i));
    for (int32_t i = 0; i < static_cast<int32_t>(rd32(self + node::kAttachmentCount)); i++) {
        const uint32_t e = rd32(node::attachment(self, static_cast<uint32_t>(i)) + attachment::kObject);
        if (!(rd32(e + game_object::kClassFlags) &
              (game_object::class_flag::kEffectObject | game_object::class_flag::kCharacter)))
            continue;
        uint32_t moved[3];
        for (uint32_t k = 0; k < 3; k++)
            moved[k] = vavodo_bits(vavodo_f32(static_cast<double>(rdf(e + game_object::kPosition + 4 * k)) + d[k]));
        vavodo_vcall_args(e, owner::kSlotMoveTo, 0x00026AE5, {moved[0], moved[1], moved[2]});
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx model; (milliseconds): the update driver; pops 4.
void sub_0002B420() {
    const uint32_t self = g_ecx, dt = vavodo_arg(0);
    vavodo_icall(kMarkBegin, 0x0002B421);
    vavodo_icall_args(kMarkPhase, 0x0002B422, {kDriverSection});
    wr32(self + model::kLayerA + layer::kStatus, 0);
    wr32(self + model::kLayerB + layer::kStatus, 0);
    wr32(self + model::kBlendFinished, 0);
    wr8(self + model::kPoseValid, 0);
    g_ecx = self;
    vavodo_call_args(sub_00028310, 0x0002B423, {dt});
    g_ecx = self;
    vavodo_call(sub_00028600, 0x0002B424);
    g_ecx = self;
    vavodo_call(sub_0002A610, 0x0002B425);
    if (rd32(self + model::kMode) == model::kModeA) call_marks(self, self + model::kLayerA, 0x0002B426);
    if (rd32(self + model::kMode) >= model::kModeBlend) call_marks(self, self + model::kLayerB, 0x0002B427);
    g_ecx = self;
    vavodo_call(sub_000286B0, 0x0002B428);
    const uint32_t aim_parts = chunk_of(rd32(self + model::kSet), chunk::kAim);
    if (aim_parts != 0 && static_cast<int32_t>(rd32(aim_parts + chunk::kCount)) > 0) {
        const uint32_t a = rd32(self + model::kLayerA + layer::kAnimation);
        if (rd32(self + model::kMode) != 0 && !(a & kOverrideBit)) call_aim(self, a, 0x0002B429);
        const uint32_t b = rd32(self + model::kLayerB + layer::kAnimation);
        if (rd32(self + model::kMode) >= model::kModeBlend && !(b & kOverrideBit)) call_aim(self, b, 0x0002B42A);
    }
    vavodo_icall(kMarkEnd, 0x0002B42B);
    vavodo_ret(4);
}
void sub_0002B41F() { vavodo_jump(sub_0002B420); }  // one filler byte falls into the driver

// ecx model; (milliseconds): the animation step in whole ticks; pops 4.
void sub_00028310_gen() {
    const uint32_t self = g_ecx, dt = vavodo_arg(0);
    const int32_t ticks = chop(static_cast<double>(rdf(self + model::kRate)) * unsigned_value(dt));
    wr32(self + model::kStepTicks, static_cast<uint32_t>(ticks));
    if (rd8(self + overlay::kActive) != 0) {
        const uint32_t l = self + overlay::kLayer;
        int32_t current = static_cast<int32_t>(rd32(l + layer::kCurrent));
        wr32(l + layer::kPrevious, static_cast<uint32_t>(current));
        current = add32(current, ticks);
        const int32_t length = static_cast<int32_t>(rd32(l + layer::kLength));
        if (current >= length) {
            if (rd8(self + overlay::kFadingOut) == 0) {
                wr8(self + overlay::kFadingOut, 1);
                wr32(self + overlay::kFadeCounter, 0);
            }
            wr32(l + layer::kStatus, layer::kStatusEnded);
            if (current > add32(length, -1)) current = add32(length, -1);
        }
        wr32(l + layer::kCurrent, static_cast<uint32_t>(current));
    }
    const uint32_t mode = rd32(self + model::kMode);
    if (mode == model::kModeNone) {
        vavodo_ret(4);
        return;
    }
    step_layer_a(self, ticks);
    if (rd32(self + model::kMode) >= model::kModeBlend) step_layer_b(self, ticks);
    vavodo_ret(4);
}

// ecx model: the overlay's fade and the cross-fade move on by the step's
// ticks; a finished blend leaves layer A with the target.
void sub_00028600() {
    const uint32_t self = g_ecx;
    const uint32_t ticks = rd32(self + model::kStepTicks);
    if (rd8(self + overlay::kActive) != 0) {
        const uint32_t length = rd32(self + overlay::kFadeLength);
        uint32_t counter = rd32(self + overlay::kFadeCounter) + ticks;
        wr32(self + overlay::kFadeCounter, counter);
        if (rd8(self + overlay::kFadingIn) != 0 && length <= counter) {
            counter = length;
            wr32(self + overlay::kFadeCounter, counter);
            wr8(self + overlay::kFadingIn, 0);
        }
        if (rd8(self + overlay::kFadingOut) != 0 && length <= counter) {
            wr32(self + overlay::kFadeCounter, length);
            wr8(self + overlay::kFadingOut, 0);
            wr8(self + overlay::kActive, 0);
        }
    }
    if (rd32(self + model::kMode) >= model::kModeBlend) {
        const uint32_t elapsed = rd32(self + model::kBlendElapsed) + ticks;
        wr32(self + model::kBlendElapsed, elapsed);
        if (rd32(self + model::kBlendLength) <= elapsed) {
            wr32(self + model::kBlendFinished, 1);
            wr32(self + model::kMode, model::kModeA);
            const uint32_t table_a = rd32(self + model::kLayerAKeys);
            g_ecx = self + model::kLayerA;
            vavodo_call_args(sub_00028270, 0x00028601, {self + model::kLayerB});
            wr32(self + model::kLayerBKeys, table_a);
            vavodo_vcall(self, model::kSlotRefresh, 0x00028602);
        }
    }
    vavodo_ret();
}

// ecx model: the root motion of the step, part 0's displacement in the
// active layers (blended in mode 2), scaled into the accumulator.
void sub_000286B0() {
    const uint32_t self = g_ecx;
    const uint32_t mode = rd32(self + model::kMode);
    if (mode == model::kModeNone) {
        vavodo_ret();
        return;
    }
    const bool reverse = rdf(self + model::kRate) < rdf(kZero);
    float a[4], b[4];
    displacement(self, self + model::kLayerA, reverse, a, 0x000286B1);
    const double scale = rdf(self + model::kRootScale);
    const uint32_t acc = self + model::kRootMotion;
    if (mode == model::kModeA) {
        for (uint32_t i = 0; i < 4; i++) wrf(acc + 4 * i, vavodo_f32(rdf(acc + 4 * i) + a[i] * scale));
    } else {
        displacement(self, self + model::kLayerB, reverse, b, 0x000286B3);
        const float w = vavodo_f32(unsigned_value(rd32(self + model::kBlendElapsed)) /
                                   unsigned_value(rd32(self + model::kBlendLength)));
        for (uint32_t i = 0; i < 4; i++) {
            const double blended = a[i] + w * (static_cast<double>(b[i]) - a[i]);
            wrf(acc + 4 * i, vavodo_f32(rdf(acc + 4 * i) + blended * scale));
        }
    }
    vavodo_ret();
}
