// The emitter's own routines: initialise, set up from a bank entry, begin
// spawning, start at a position, move, stop, release and clear.
#include <cstdint>

#include "guest/effects/effect_records.h"
#include "guest/effects/emitter_bounds.h"
#include "runtime/vavodo.h"

using namespace fx;
using E = fx::EffectEmitter;

namespace {

void set_slot_types(uint32_t emitter, uint16_t spawn, uint16_t update1, uint16_t update2, uint16_t particle) {
    wr16(emitter + E::kSlotTypes + 0, spawn);
    wr16(emitter + E::kSlotTypes + 2, update1);
    wr16(emitter + E::kSlotTypes + 4, update2);
    wr16(emitter + E::kSlotTypes + 6, particle);
}

void clear_records(uint32_t emitter) {
    wr32(emitter + E::kParticleRecord, 0);
    wr32(emitter + E::kUpdate2Record, 0);
    wr32(emitter + E::kUpdate1Record, 0);
    wr32(emitter + E::kSpawnRecord, 0);
    wr32(emitter + E::kFirstParticle, 0);
}

// An optional update slot: its record's type id, or the empty type.
void set_update_slot(uint32_t emitter, uint32_t type_offset, uint32_t record_offset, uint32_t record) {
    wr16(emitter + type_offset, record ? rd16(record + EffectHandlerRecord::kTypeId) : kEmptySlotType);
    wr32(emitter + record_offset, record);
}

// Set-up state, clock 0, empty box without margin.
void restart_clock(uint32_t emitter) {
    wr8(emitter + E::kState, E::kSetUp);
    wr32(emitter + E::kTime, 0);
    reset_emitter_bounds(emitter);
    wr32(emitter + E::kBoundsMargin, 0);
}

// Every particle of the list back to the pool, the list head following.
void give_back_particles(uint32_t emitter, uint32_t ra) {
    for (uint32_t q = rd32(emitter + E::kFirstParticle); q != 0; q = rd32(emitter + E::kFirstParticle)) {
        wr32(emitter + E::kFirstParticle, rd32(q + EffectParticle::kLink));
        const uint32_t kind = EmitterParams::draw_kind(rd32(rd32(emitter + E::kParams) + EmitterParams::kFlags));
        vavodo_call_cdecl(sub_00036D00, ra, {q, kind});
    }
}

}  // namespace

// ecx emitter: empty slots, no records or particles, set-up state, empty
// box; eax the emitter.
void sub_0003AA20() {
    const uint32_t e = g_ecx;
    set_slot_types(e, kEmptySlotType, kEmptySlotType, kEmptySlotType, kEmptySlotType);
    clear_records(e);
    wr32(e + E::kParams, 0);
    wr16(e + E::kParticleCount, 0);
    restart_clock(e);
    g_eax = e;
    vavodo_ret();
}

// ecx emitter; (params, spawn, update1, update2, particle): eax 0. The old
// list is dropped, not given back; the count stays.
void sub_0003ABE0() {
    const uint32_t e = g_ecx;
    const uint32_t params = vavodo_arg(0), spawn = vavodo_arg(1), update1 = vavodo_arg(2), update2 = vavodo_arg(3),
                   particle = vavodo_arg(4);
    wr32(e + E::kParams, params);
    wr16(e + E::kSlotTypes + 0, rd16(spawn + EffectHandlerRecord::kTypeId));
    wr32(e + E::kSpawnRecord, spawn);
    set_update_slot(e, E::kSlotTypes + 2, E::kUpdate1Record, update1);
    set_update_slot(e, E::kSlotTypes + 4, E::kUpdate2Record, update2);
    wr16(e + E::kSlotTypes + 6, rd16(particle + EffectHandlerRecord::kTypeId));
    wr32(e + E::kParticleRecord, particle);
    wr32(e + E::kFirstParticle, 0);
    for (uint32_t w = 0; w < 4; w++) wr32(e + E::kHandlerState + 4 * w, 0);
    wr8(e + E::kSpawningOff, 1);
    wr32(e + E::kSpawnAccumulator, 0);
    restart_clock(e);
    g_eax = 0;
    vavodo_ret(20);
}

// ecx emitter: spawning begins; eax 0.
void sub_0003AB20() {
    const uint32_t e = g_ecx;
    wr8(e + E::kSpawningOff, 0);
    wr8(e + E::kState, E::kSpawning);
    wr32(e + E::kTime, 0);
    g_eax = 0;
    vavodo_ret();
}

// ecx emitter; (position address, matrix address): both positions and the
// matrix copied, set-up state; eax the emitter.
void sub_0003B0B0() {
    const uint32_t e = g_ecx, position = vavodo_arg(0), matrix = vavodo_arg(1);
    for (uint32_t w = 0; w < 4; w++) {
        const uint32_t v = rd32(position + 4 * w);
        wr32(e + E::kPrevPosition + 4 * w, v);
        wr32(e + E::kPosition + 4 * w, v);
    }
    for (uint32_t w = 0; w < 16; w++) wr32(e + E::kMatrix + 4 * w, rd32(matrix + 4 * w));
    wr8(e + E::kState, E::kSetUp);
    g_eax = e;
    vavodo_ret(8);
}

// ecx emitter; (x, y, z, w): the old position kept as the previous one.
void sub_0003B100() {
    const uint32_t e = g_ecx;
    for (uint32_t w = 0; w < 4; w++) {
        wr32(e + E::kPrevPosition + 4 * w, rd32(e + E::kPosition + 4 * w));
        wr32(e + E::kPosition + 4 * w, vavodo_arg(w));
    }
    vavodo_ret(16);
}

// ecx emitter: spawning off, stopping; eax unchanged.
void sub_0003AAB0() {
    const uint32_t e = g_ecx;
    wr8(e + E::kSpawningOff, 1);
    wr8(e + E::kState, E::kStopping);
    vavodo_ret();
}

// ecx emitter: every particle back to the pool, finished; eax 0.
void sub_0003AAC0() {
    const uint32_t e = g_ecx;
    give_back_particles(e, 0x0003AAC1);
    wr32(e + E::kFirstParticle, 0);
    wr16(e + E::kParticleCount, 0);
    wr8(e + E::kSpawningOff, 1);
    wr8(e + E::kState, E::kFinished);
    g_eax = 0;
    vavodo_ret();
}

// ecx emitter: the particles back to the pool, records, params and slot
// types cleared (no longer set up); state and spawning flag kept; eax 3003.
void sub_0003AB40() {
    const uint32_t e = g_ecx;
    wr32(e + E::kTime, 0);
    give_back_particles(e, 0x0003AB41);
    clear_records(e);
    wr16(e + E::kParticleCount, 0);
    wr32(e + E::kParams, 0);
    set_slot_types(e, kEmptySlotType, kEmptySlotType, kEmptySlotType, kEmptySlotType);
    g_eax = kEmptySlotType;
    vavodo_ret();
}
