// The effect object's virtual methods: the per-frame step that carries the
// group along with the object, the message handler by which an owner drags
// an attached effect, activation and enabling, the group update while
// drawn, the finished query, the sweep box and the placement initialiser.
#include "guest/weapons/effect_object.h"

#include "runtime/vavodo.h"

using namespace effect_object;

namespace {
const uint32_t kMessageAttachment = 46;
const uint32_t kMessageMatrix = 0x20;

uint32_t flags_of(uint32_t e) { return rd32(e + game_object::kFlags); }
void set_flags(uint32_t e, uint32_t f) { wr32(e + game_object::kFlags, f); }

// Whether the group asks for its step this frame. A group never started has
// no definition record: it asks for nothing.
bool group_wants_step(uint32_t group) {
    const uint32_t record = rd32(group + group::kStepRecord);
    if (record != 0 && rd8(record + group::kStepRecordByte) != 0) return true;
    return rd8(group + group::kStopping) != 0;
}
}  // namespace

// ecx effect object; (frame time): placed against the world, and while
// enabled the group moved, turned and (when asked) stepped; pops 4.
void sub_0008E9A0() {
    const uint32_t e = g_ecx;
    const uint32_t dt = vavodo_arg(0);
    const uint32_t mark = g_esp;
    const uint32_t scratch = vavodo_locals(game_object::kMatrixBytes + 4, 4);
    const uint32_t matrix = scratch + 4;
    vavodo_call_cdecl(sub_00042F40, 0x0008E9A1, {e, scratch, 0});
    vavodo_call_cdecl(sub_000434B0, 0x0008E9A2, {static_cast<uint32_t>(rd8(e + game_object::kArea))});
    vavodo_vcall_args(e, slot::kAreaState, 0x0008E9A3, {g_eax});
    const uint32_t group = (flags_of(e) & game_object::flag::kAreaAwake) ? group_of(e) : 0;
    if (group != 0) {
        const uint32_t p = e + game_object::kPosition, a = e + game_object::kAngles;
        g_ecx = group;
        vavodo_call_args(sub_0003BA00, 0x0008E9A4, {rd32(p), rd32(p + 4), rd32(p + 8), rd32(p + 12)});
        g_ecx = matrix;
        vavodo_call_args(sub_00030540, 0x0008E9A5, {rd32(a), rd32(a + 4), rd32(a + 8)});
        g_ecx = group;
        vavodo_call_args(sub_0003BA90, 0x0008E9A6, {matrix});
        if ((flags_of(e) & game_object::flag::kWorldDrawn) || group_wants_step(group)) {
            g_ecx = group;
            vavodo_call_args(sub_0003BBE0, 0x0008E9A7, {dt});
        }
        vavodo_vcall(e, slot::kPlaced, 0x0008E9A8);
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}

// ecx effect object; (type, message): type 46 places the object at the
// offset matrix times the owner's matrix; every type then goes on to the
// script-machine event filter, whose eax it answers; pops 8.
void sub_0008EAA0() {
    const uint32_t e = g_ecx, type = vavodo_arg(0), message = vavodo_arg(1);
    if ((type & 0xFFFF) == kMessageAttachment) {
        const uint32_t mark = g_esp;
        const uint32_t bytes = game_object::kMatrixBytes;
        const uint32_t attachment = vavodo_locals(4 * bytes, 4);
        const uint32_t offset = attachment + bytes, product = offset + bytes, copy = product + bytes;
        guest_copy_words(attachment, message + kMessageMatrix, 16);
        guest_copy_words(offset, e + kOffsetMatrix, 16);
        vavodo_call_cdecl(sub_000FF246, 0x0008EAA1, {product, offset, attachment});
        guest_copy_words(copy, product, 16);
        g_ecx = e;
        vavodo_call_args(sub_00097980, 0x0008EAA2, {copy});
        const uint32_t holder = rd32(e + game_object::kHolder);
        if (holder != 0) {
            g_ecx = e;
            vavodo_call_args(sub_00097920, 0x0008EAA3, {static_cast<uint32_t>(rd8(holder + game_object::kArea)), 0});
        }
        vavodo_locals_release(mark);
    }
    g_ecx = e;
    vavodo_call_args(sub_000922A0, 0x0008EAA4, {type, message});
    vavodo_ret(8);
}

// ecx effect object; (on): activate (a free effect starts afresh, a held one
// restarts in place unless fading) or deactivate (a held effect is cut when
// its holder is gone, a free one fades out); pops 4.
void sub_0008EB80() {
    const uint32_t e = g_ecx, on = vavodo_arg(0);
    const uint32_t holder = rd32(e + game_object::kHolder);
    const bool active = (flags_of(e) & game_object::flag::kActive) != 0;
    if (on != 0) {
        if (!active) {
            if (holder == 0) {
                g_ecx = e;
                vavodo_call(sub_0008E710, 0x0008EB81);
                g_ecx = e;
                vavodo_call_args(sub_0008E770, 0x0008EB82, {rd32(e + kEffectId)});
            } else if ((rd8(e + kState) & kStopping) == 0) {
                const uint32_t group = group_of(e);
                if (group != 0) {
                    g_ecx = group;
                    vavodo_call(sub_0003B910, 0x0008EB83);
                }
                wr8(e + kState, rd8(e + kState) & ~kStopping);
                set_flags(e, flags_of(e) | game_object::flag::kDrawn);
            }
        }
        set_flags(e, flags_of(e) | game_object::flag::kActive);
    } else if (active) {
        if (holder != 0) {
            const uint32_t hf = rd32(holder + game_object::kFlags);
            const bool present = (hf & game_object::flag::kActive) && (hf & game_object::flag::kTriggerable);
            const bool gone = (rd32(holder + game_object::kClassFlags) & game_object::class_flag::kCharacterBase) &&
                              rd8(holder + kCharacterGone) != 0;
            if (!present || gone) {
                const uint32_t group = group_of(e);
                if (group != 0) {
                    g_ecx = group;
                    vavodo_call(sub_0003B580, 0x0008EB84);
                }
            }
        } else if ((rd8(e + kState) & kStopping) == 0) {
            const uint32_t group = group_of(e);
            if (group != 0) {
                g_ecx = group;
                vavodo_call(sub_0003B510, 0x0008EB85);
            }
            wr8(e + kState, rd8(e + kState) | kStopping);
        }
        set_flags(e, flags_of(e) & ~game_object::flag::kActive);
    }
    vavodo_ret(4);
}

// ecx effect object; (on, its low byte): enable (restarting the group of an
// active object not yet enabled) or disable (emitters released); pops 4.
void sub_0008EC70() {
    const uint32_t e = g_ecx;
    const bool on = (vavodo_arg(0) & 0xFF) != 0;
    const uint32_t both = game_object::flag::kActive | game_object::flag::kAreaAwake;
    const bool restart = on && (flags_of(e) & both) == game_object::flag::kActive;
    if (restart || !on) {
        const uint32_t group = group_of(e);
        if (group != 0) {
            g_ecx = group;
            vavodo_call(on ? sub_0003B910 : sub_0003B580, on ? 0x0008EC71 : 0x0008EC72);
        }
    }
    const uint32_t f = flags_of(e) & ~game_object::flag::kAreaAwake;
    set_flags(e, on ? (f | game_object::flag::kAreaAwake) : f);
    vavodo_ret(4);
}

// ecx effect object; (three words, not read): the group's update while the
// object is drawn; pops 12.
void sub_0008EB50() {
    const uint32_t e = g_ecx;
    if (flags_of(e) & game_object::flag::kDrawn) {
        const uint32_t group = group_of(e);
        if (group != 0) {
            g_ecx = group;
            vavodo_call_args(sub_0003B790, 0x0008EB51, {e});
        }
    }
    vavodo_ret(12);
}

// ecx effect object: al 1 when the group has finished (an object without a
// group has); pops 0.
void sub_0008EB70() {
    const uint32_t group = group_of(g_ecx);
    if (group == 0) {
        g_eax = 1;
        vavodo_ret();
        return;
    }
    g_ecx = group;
    vavodo_jump(sub_0003BBA0);
}

// ecx effect object: the sweep record set to the group's bounding box, then
// +0x2AC = +0x29C; pops 0.
void sub_0008E920() {
    const uint32_t e = g_ecx;
    const uint32_t group = group_of(e);
    if (group != 0) {
        const uint32_t lo = group + group::kLower, hi = group + group::kUpper;
        g_ecx = e + kSweepRecord;
        vavodo_call_args(sub_0006A1F0, 0x0008E921,
                         {rd32(lo), rd32(hi), rd32(lo + 4), rd32(hi + 4), rd32(lo + 8), rd32(hi + 8)});
    }
    wr32(e + kBaseWord2AC, rd32(e + kBaseWord29C));
    vavodo_ret();
}

// ecx effect object: the base's placement initialiser; eax as it leaves it;
// pops 0.
void sub_0008E690() {
    vavodo_jump(sub_000DD650);
}
