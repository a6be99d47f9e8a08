// The wound set: wound effects at the model's wound keys that multiply as
// the character's health falls (never removed while the set runs), the
// near-death swap of wound 3 for its own effect, and the stop.
#include "guest/characters/attached_effects.h"
#include "guest/characters/character.h"
#include "guest/characters/guest_words.h"
#include "runtime/vavodo.h"

using namespace attached_effects;

namespace {
constexpr uint32_t kKind39Handler = 0x0049E914;  // holds the kind-39 handler
constexpr uint32_t kBase = 0x0018AC38;           // f32 A
constexpr uint32_t kShift = 0x001706A4;          // f32 B
constexpr uint32_t kFloor = 0x0018AC58;          // f32 C
constexpr uint32_t kScale = 0x0018AC34;          // f32 D
constexpr uint32_t kNearDeathSlot = 3;
constexpr uint32_t kLastBreath = 0x3C0;          // nonzero: a lethal blow leaves 1 health
constexpr uint32_t kOneBits = 0x3F800000;

uint32_t wound_key(uint32_t c, uint32_t i) { return rd32(rd32(c + character::kWoundKeys) + 4 * i); }

int32_t health_of(uint32_t c, uint32_t slot, uint32_t ra) {
    vavodo_vcall(c, slot, ra);
    return static_cast<int32_t>(g_eax);
}

}  // namespace

// ecx character: the wound keys taken and the kind-39 message that steps
// the set started; al nonzero when it was already running; pops 0.
void sub_00081E50() {
    const uint32_t c = g_ecx;
    const uint8_t running = rd8(c + character::kWoundsActive);
    if (running == 0) {
        uint32_t count = 0;
        const uint32_t chunk = key_chunk(c, kWoundChunk, &count, 0x00081E51);
        wr32(c + character::kWoundKeys, chunk);
        wr8(c + character::kWoundKeyCount, static_cast<uint8_t>(count));
        if (chunk != 0) {
            g_ecx = rd32(kKind39Handler);
            vavodo_call_args(sub_000B8960, 0x00081E52, {c, c});
        }
        wr8(c + character::kWoundsActive, 1);
    }
    g_eax = running;
    vavodo_ret();
}

// ecx character: as many wounds as the lost health asks for (never fewer
// than shown), and at the last breath all of them with wound 3 swapped for
// the near-death effect, once; pops 0.
//
// Entry 0x00082033, the loop body of the last-breath wounds: esi the
// character, edi the slot index, ebp the slot's address, ebx the number of
// new slots; on the stack the orientation vector (0, 0, 0, 1), the saved
// edi, esi, ebx and ebp, then the return address.
static void body_00081EB0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto last_breath_slot;
    }
    if (rd8(g_ecx + character::kWoundsActive) == 0) {
        vavodo_ret();
        return;
    }
    vavodo_push32(g_ebp);
    vavodo_push32(g_ebx);
    vavodo_push32(g_esi);
    vavodo_push32(g_edi);
    g_esi = g_ecx;
    g_esp -= 16;
    wr32(g_esp, 0);
    wr32(g_esp + 4, 0);
    wr32(g_esp + 8, 0);
    wr32(g_esp + 12, kOneBits);
    {
        const uint32_t c = g_esi;
        const double h = health_of(c, character::slot::kHealthQuery, 0x00081EB1);
        const double m = health_of(c, character::slot::kMaxHealthQuery, 0x00081EB2);
        double f = static_cast<double>(rdf(kBase)) - (h / m - static_cast<double>(rdf(kShift)));
        if (f < static_cast<double>(rdf(kFloor))) f = rdf(kFloor);
        const uint32_t keys = rd8(c + character::kWoundKeyCount);
        int32_t wanted = guest_words::truncated(static_cast<double>(rdf(kScale)) * static_cast<double>(keys) * f, 0x00081EB3);
        if (wanted > static_cast<int32_t>(keys)) {
            VAVODO_LOG_ONCE("[CHARACTER] %d wounds asked for, the model has %u keys\n", wanted, keys);
            wanted = static_cast<int32_t>(keys);
        }
        int32_t shown = static_cast<int8_t>(rd8(c + character::kWoundsShown));
        if (shown < wanted) {
            for (int32_t i = shown; i < wanted; i++) {
                const uint32_t slot = static_cast<uint32_t>(i);
                wr32(c + character::kEffectIds + 4 * slot,
                     start_attached(c, kWoundEffect, g_esp, wound_key(c, slot), 0x00081EB4));
            }
            wr8(c + character::kWoundsShown, static_cast<uint8_t>(wanted));
        }
        if (rd8(c + character::kNearDeathShown) != 0 || rd32(c + kLastBreath) == 0 ||
            health_of(c, character::slot::kHealthQuery, 0x00081EB7) > 1)
            goto done;
        shown = static_cast<int8_t>(rd8(c + character::kWoundsShown));
        g_edi = static_cast<uint32_t>(shown);
        g_ebx = keys > g_edi && shown >= 0 ? keys - g_edi : 0;
        g_ebp = c + character::kEffectIds + 4 * g_edi;
    }
    while (g_edi < static_cast<uint32_t>(static_cast<int8_t>(rd8(g_esi + character::kWoundsShown))) + g_ebx) {
        VAVODO_LABEL(0x00082033);
    last_breath_slot:
        wr32(g_ebp, start_attached(g_esi, kWoundEffect, g_esp, wound_key(g_esi, g_edi), 0x00081EB8));
        g_edi += 1;
        g_ebp += 4;
    }
    wr8(g_esi + character::kWoundsShown, static_cast<uint8_t>(rd8(g_esi + character::kWoundsShown) + g_ebx));
    {
        const uint32_t c = g_esi;
        const uint32_t swapped = rd32(c + character::kEffectIds + 4 * kNearDeathSlot);
        if (swapped != 0) stop_attached(c, swapped, 0x00081EBB);
        wr32(c + character::kEffectIds + 4 * kNearDeathSlot,
             start_attached(c, kNearDeathEffect, g_esp, wound_key(c, kNearDeathSlot), 0x00081EBE));
        wr8(c + character::kNearDeathShown, 1);
    }
done:
    g_esp += 16;
    g_edi = vavodo_pop32();
    g_esi = vavodo_pop32();
    g_ebx = vavodo_pop32();
    g_ebp = vavodo_pop32();
    vavodo_ret();
}
void sub_00081EB0() { body_00081EB0(0); }
void sub_00082033() { body_00081EB0(1); }

// ecx character: every shown wound taken off the body and faded out, the
// set stopped; ids and counters stay; pops 0.
void sub_00082180() {
    const uint32_t c = g_ecx;
    if (rd8(c + character::kWoundsActive) != 0) {
        const int32_t shown = static_cast<int8_t>(rd8(c + character::kWoundsShown));
        for (int32_t i = 0; i < shown && i < static_cast<int32_t>(kMostKeys); i++) {
            const uint32_t id = rd32(c + character::kEffectIds + 4 * static_cast<uint32_t>(i));
            if (id != 0) stop_attached(c, id, 0x00082181);
        }
        wr8(c + character::kWoundsActive, 0);
    }
    vavodo_ret();
}
