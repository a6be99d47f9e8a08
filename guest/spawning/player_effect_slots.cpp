// The player's weapon effect slots (stop one, read one), the level-up
// effect attached to the player character, the classification of a
// character by its data record and the gate word a script command sets.
#include "guest/characters/character.h"
#include "guest/characters/player_state.h"
#include "guest/weapons/effect_object.h"
#include "runtime/vavodo.h"

using namespace player_state;

namespace {
constexpr uint32_t kLevelUpEffect = 439;
constexpr uint32_t kMinusOneBits = 0xBF800000, kOneBits = 0x3F800000;
constexpr uint32_t kClassBytes = 0x00098613;    // + id, ids 1..80
constexpr uint32_t kClassCases = 0x00098604;    // dword table of case addresses
constexpr uint32_t kLastClassId = 80;
constexpr uint32_t kUnclassified = 4;
constexpr uint32_t kGateLimit = 0x00174D4C;     // f32
constexpr uint32_t kRecordId = 0x20;
}  // namespace

// (slot, how): the slot's effect object word cleared and its effect
// stopped; eax what the stop returned, 0 without an effect; the caller
// pops.
void sub_000987F0() {
    const uint32_t slot = vavodo_arg(0), how = vavodo_arg(1);
    g_eax = 0;
    if (slot < kEffectSlots) {
        wr32(kEffectObjects + 4 * slot, 0);
        const uint32_t id = rd32(kEffectIds + 4 * slot);
        if (id != 0) {
            vavodo_call_cdecl(sub_0008E1B0, 0x000987F1, {id, how});
            wr32(kEffectIds + 4 * slot, 0);
        }
    }
    vavodo_ret();
}

// (slot): eax the slot's effect id, 0 beyond slot 6; the caller pops.
void sub_00098840() {
    const uint32_t slot = vavodo_arg(0);
    g_eax = slot < kEffectSlots ? rd32(kEffectIds + 4 * slot) : 0;
    vavodo_ret();
}

// (): the level-up effect at the player, its matrix the identity, attached
// to the player character; pops 0.
void sub_000988D0() {
    const uint32_t player = rd32(kPlayer);
    const uint32_t mark = g_esp;
    const uint32_t up = vavodo_locals(16 + game_object::kMatrixBytes, 4), matrix = up + 16;
    wr32(up, 0);
    wr32(up + 4, 0);
    wr32(up + 8, 0);
    wr32(up + 12, kOneBits);
    vavodo_call_cdecl(sub_0008E470, 0x000988D1, {kLevelUpEffect, player + game_object::kPosition, up, kMinusOneBits});
    const uint32_t id = g_eax;
    uint32_t object = 0;
    if (id != 0) {
        vavodo_call_cdecl(sub_0008E190, 0x000988D2, {id});
        if (g_eax != 0) object = rd32(g_eax + effect_object::node::kObject);
    }
    if (object != 0) {
        g_ecx = matrix;
        vavodo_call(sub_0001FED0, 0x000988D3);
        for (uint32_t i = 0; i < game_object::kMatrixBytes; i += 4)
            wr32(object + effect_object::kOffsetMatrix + i, rd32(matrix + i));
        g_ecx = player;
        vavodo_call_args(sub_00086030, 0x000988D4, {object, 0});
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}

// eax character: eax its class by its data record's id through the
// image's case table (0, 1, 2 or 4; 4 for none); pops 0.
void sub_000985C0() {
    const uint32_t c = g_eax;
    if (c == 0) {
        g_eax = kUnclassified;
        vavodo_ret();
        return;
    }
    vavodo_call_cdecl(sub_0006CAB0, 0x000985C1, {rd32(c + character::kTypeId)});
    const uint32_t record = g_eax;
    const uint32_t id = record != 0 ? rd32(record + kRecordId) : 0;
    if (id < 1 || id > kLastClassId) {
        g_eax = kUnclassified;
        vavodo_ret();
        return;
    }
    const uint32_t target = rd32(kClassCases + 4 * rd8(kClassBytes + id));
    switch (target) {
    case 0x000985EE: g_eax = 0; break;
    case 0x000985F1: g_eax = 1; break;
    case 0x000985F7: g_eax = 2; break;
    case 0x000985FD: g_eax = 4; break;
    default: vavodo_icall(target, 0x000985C2); break;
    }
    vavodo_ret();
}

// (): past its time limit the gate opens afresh (eax low byte 0); within
// it a set gate is answered, an unset one set (eax 0); pops 0.
void sub_00098670() {
    const double clock = rdf(kGateClock);
    const uint32_t gate = rd32(kGate);
    if (clock > static_cast<double>(rdf(kGateLimit)) || gate == 0) {
        wr32(kGate, 1);
        wr32(kGateClock, 0);
        g_eax = 0;
    } else {
        g_eax = gate;
    }
    vavodo_ret();
}
