// The effect group's routines: reset, emitter allocation, begin, the two slot
// routines, start, restart, move, set matrix, stop, release, clear and the
// finished test. Loops over the slots skip slots without a set-up emitter.
#include <cstdint>

#include "guest/effects/effect_records.h"
#include "runtime/vavodo.h"

using namespace fx;
using G = fx::EffectGroup;

namespace {

constexpr uint32_t kMinusOne = 0xFFFFFFFFu;

uint32_t emitter_in(uint32_t group, uint32_t s) { return rd32(G::slot(group, s)); }

bool set_up(uint32_t emitter) { return emitter != 0 && rd32(emitter + EffectEmitter::kSpawnRecord) != 0; }

// Calls `fn(emitter)` for each slot holding a set-up emitter, in slot order.
template <typename Fn>
void for_set_up(uint32_t group, Fn fn) {
    for (uint32_t s = 0; s < G::kSlots; s++) {
        const uint32_t e = emitter_in(group, s);
        if (set_up(e)) fn(e);
    }
}

void write_vector(uint32_t at, uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
    wr32(at, x);
    wr32(at + 4, y);
    wr32(at + 8, z);
    wr32(at + 12, w);
}

void write_identity(uint32_t matrix) {
    for (uint32_t i = 0; i < 16; i++) wr32(matrix + 4 * i, i % 5 == 0 ? kOneBits : 0);
}

void box_at_position(uint32_t group) {
    guest_copy_words(group + G::kBoundsMin, group + G::kPosition, 4);
    guest_copy_words(group + G::kBoundsMax, group + G::kPosition, 4);
}

// Begin, start and restart: the record waits again; an index still held is
// dropped, not removed.
void record_waits(uint32_t group) {
    wr32(group + G::kRecordState, G::kRecordWaiting);
    wr32(group + G::kRecordTime, 0);
    wr32(group + G::kRenderRecord, kMinusOne);
}

// Release and clear: the record removed, done.
void record_removed(uint32_t group, uint32_t ra) {
    const uint32_t index = rd32(group + G::kRenderRecord);
    if (static_cast<int32_t>(index) >= 0) {
        vavodo_call_cdecl(sub_000235E0, ra, {index});
        wr32(group + G::kRenderRecord, kMinusOne);
    }
    wr32(group + G::kRecordState, G::kRecordDone);
}

void call_on(uint32_t emitter, vavodo_fn fn, uint32_t ra) {
    g_ecx = emitter;
    vavodo_call(fn, ra);
}

}  // namespace

// ecx group: fresh memory made a group; eax the group.
void sub_0003B440() {
    const uint32_t g = g_ecx;
    for (uint32_t s = 0; s < G::kSlots; s++) wr32(G::slot(g, s), 0);
    write_vector(g + G::kPosition, 0, 0, 0, kOneBits);
    write_vector(g + G::kPrevPosition, 0, 0, 0, kOneBits);
    write_identity(g + G::kMatrix);
    wr8(g + G::kPaused, 0);
    wr8(g + G::kStopping, 0);
    wr32(g + G::kDefinition, 0);
    wr32(g + G::kRecordState, G::kRecordWaiting);
    wr32(g + G::kRenderRecord, kMinusOne);
    wr32(g + G::kRecordTime, 0);
    wr32(g + G::kRecordFade, 0);
    wr32(g + G::kAge, 0);
    write_vector(g + G::kBoundsMin, kFltMaxBits, kFltMaxBits, kFltMaxBits, kOneBits);
    write_vector(g + G::kBoundsMax, kNegFltMaxBits, kNegFltMaxBits, kNegFltMaxBits, kOneBits);
    g_eax = g;
    vavodo_ret();
}

// ecx group: eight emitters from the game pool, each initialised; al 1, or
// eax 0 with the failing slot 0 and the later slots untouched.
void sub_0003B6D0() {
    const uint32_t g = g_ecx;
    for (uint32_t s = 0; s < G::kSlots; s++) {
        vavodo_call_cdecl(sub_000E6B50, 0x0003B6D1, {EffectEmitter::kBytes});
        const uint32_t e = g_eax;
        if (e == 0) {
            wr32(G::slot(g, s), 0);
            g_eax = 0;
            vavodo_ret();
            return;
        }
        call_on(e, sub_0003AA20, 0x0003B6D2);
        wr32(G::slot(g, s), e);
    }
    vavodo_set_al(1);
    vavodo_ret();
}

// ecx group; (definition): eax the definition.
void sub_0003B720() {
    const uint32_t g = g_ecx, definition = vavodo_arg(0);
    wr8(g + G::kStopping, 0);
    wr8(g + G::kPaused, 0);
    wr32(g + G::kAge, 0);
    box_at_position(g);
    record_waits(g);
    wr32(g + G::kDefinition, definition);
    g_eax = definition;
    vavodo_ret(4);
}

// ecx group; (slot): eax its emitter.
void sub_0003B9B0() {
    g_eax = emitter_in(g_ecx, vavodo_arg(0));
    vavodo_ret(4);
}

// ecx group; (slot, emitter, params, spawn, update1, update2, particle): the
// emitter stored, then set up; eax the set-up's.
void sub_0003B9C0() {
    const uint32_t g = g_ecx, s = vavodo_arg(0), e = vavodo_arg(1);
    wr32(G::slot(g, s), e);
    g_ecx = e;
    vavodo_call_args(sub_0003ABE0, 0x0003B9C1, {vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5), vavodo_arg(6)});
    vavodo_ret(28);
}

// ecx group; (x, y, z, w, matrix): placed, the record waiting; every set-up
// emitter started from the address of the x argument on the stack.
void sub_0003B820() {
    const uint32_t g = g_ecx, position = g_esp + 4, matrix = vavodo_arg(4);
    wr8(g + G::kStopping, 0);
    guest_copy_words(g + G::kPrevPosition, position, 4);
    guest_copy_words(g + G::kPosition, position, 4);
    guest_copy_words(g + G::kMatrix, matrix, 16);
    wr32(g + G::kAge, 0);
    box_at_position(g);
    record_waits(g);
    for_set_up(g, [&](uint32_t e) {
        g_ecx = e;
        vavodo_call_args(sub_0003B0B0, 0x0003B821, {position, matrix});
    });
    vavodo_ret(20);
}

// ecx group: played again where it is.
void sub_0003B910() {
    const uint32_t g = g_ecx;
    wr8(g + G::kStopping, 0);
    wr32(g + G::kAge, 0);
    box_at_position(g);
    record_waits(g);
    for_set_up(g, [&](uint32_t e) {
        g_ecx = e;
        vavodo_call_args(sub_0003B0B0, 0x0003B911, {g + G::kPosition, g + G::kMatrix});
    });
    vavodo_ret();
}

// ecx group; (x, y, z, w): the box, age and record unchanged.
void sub_0003BA00() {
    const uint32_t g = g_ecx, x = vavodo_arg(0), y = vavodo_arg(1), z = vavodo_arg(2), w = vavodo_arg(3);
    guest_copy_words(g + G::kPrevPosition, g + G::kPosition, 4);
    write_vector(g + G::kPosition, x, y, z, w);
    for_set_up(g, [&](uint32_t e) {
        g_ecx = e;
        vavodo_call_args(sub_0003B100, 0x0003BA01, {x, y, z, w});
    });
    vavodo_ret(16);
}

// ecx group; (matrix): copied into the group and each set-up emitter.
void sub_0003BA90() {
    const uint32_t g = g_ecx, matrix = vavodo_arg(0);
    guest_copy_words(g + G::kMatrix, matrix, 16);
    for_set_up(g, [&](uint32_t e) { guest_copy_words(e + EffectEmitter::kMatrix, matrix, 16); });
    vavodo_ret(4);
}

// ecx group: every set-up emitter stopping; the record fades out, or is done
// at once without one or on a second stop.
void sub_0003B510() {
    const uint32_t g = g_ecx;
    wr8(g + G::kStopping, 1);
    for_set_up(g, [](uint32_t e) { call_on(e, sub_0003AAB0, 0x0003B511); });
    if (static_cast<int32_t>(rd32(g + G::kRenderRecord)) < 0 || rd32(g + G::kRecordState) == G::kRecordFadingOut) {
        wr32(g + G::kRecordState, G::kRecordDone);
    } else {
        wr32(g + G::kRecordState, G::kRecordFadingOut);
        wr32(g + G::kRecordFade, kOneBits);
        wr32(g + G::kRecordTime, 0);
    }
    vavodo_ret();
}

// ecx group: the emitters released (kept in their slots), the record removed.
void sub_0003B580() {
    const uint32_t g = g_ecx;
    for_set_up(g, [](uint32_t e) { call_on(e, sub_0003AAC0, 0x0003B581); });
    record_removed(g, 0x0003B582);
    vavodo_ret();
}

// ecx group: back to the reset look with its emitters kept and cleared;
// definition, record time and fade kept.
void sub_0003B5D0() {
    const uint32_t g = g_ecx;
    write_vector(g + G::kPosition, 0, 0, 0, kOneBits);
    wr8(g + G::kStopping, 0);
    wr8(g + G::kPaused, 0);
    write_vector(g + G::kPrevPosition, 0, 0, 0, kOneBits);
    write_identity(g + G::kMatrix);
    wr32(g + G::kAge, 0);
    box_at_position(g);
    for_set_up(g, [](uint32_t e) { call_on(e, sub_0003AB40, 0x0003B5D1); });
    record_removed(g, 0x0003B5D2);
    vavodo_ret();
}

// ecx group: al 1 and edx 8 when no set-up emitter is live, else al 0 and
// edx the first live slot.
void sub_0003BBA0() {
    const uint32_t g = g_ecx;
    uint32_t s = 0;
    for (; s < G::kSlots; s++) {
        const uint32_t e = emitter_in(g, s);
        if (set_up(e) && rd8(e + EffectEmitter::kState) != EffectEmitter::kFinished) break;
    }
    vavodo_set_al(s == G::kSlots ? 1 : 0);
    g_edx = s;
    vavodo_ret();
}
