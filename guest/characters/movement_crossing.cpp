// The movement test of the character's table: the segment from the
// character's previous to its current point, both lifted, handed to the
// object list's crossing test with the mask of the character's role.
#include "guest/characters/character.h"
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace {
constexpr uint32_t kPlayer = 0x0043B15C;
constexpr uint32_t kMoveLift = 0x00174130;  // f32 added to both heights
constexpr uint32_t kOne = 0x0018AC38;       // f32 added to both w
constexpr uint32_t kPresent = game_object::flag::kActive | game_object::flag::kTriggerable;

uint32_t lifted(uint32_t at, double by) { return vavodo_bits(vavodo_f32(static_cast<double>(rdf(at)) + by)); }

void copy4(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 16; i += 4) wr32(to + i, rd32(from + i));
}
}  // namespace

// ecx character: eax the crossing test's answer, 0 when the character has
// not moved, nothing meaningful when it is absent or locked; pops 0.
//
// Entry 0x000802AC, the common exit: esp at the saved esi, 48 bytes of
// locals above it, then the return address.
static void body_000801A0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto leave;
    }
    g_esp -= 48;
    vavodo_push32(g_esi);
    g_esi = g_ecx;
    {
        const uint32_t c = g_esi, prev = g_esp + 4, now = g_esp + 20;
        if ((rd32(c + game_object::kFlags) & kPresent) != kPresent) goto leave;
        vavodo_vcall(c, character::slot::kRefresh, 0x000801A1);
        copy4(prev, g_eax);
        copy4(now, c + game_object::kPosition);
        const double lift = rdf(kMoveLift), one = rdf(kOne);
        for (uint32_t v : {prev, now}) {
            wr32(v + 8, lifted(v + 8, lift));
            wr32(v + 12, lifted(v + 12, one));
        }
        const uint32_t role = rd32(c + game_object::kKindCode);
        const uint32_t mask = (role == character::role::kOne || role == character::role::kTwo)
                                  ? (c == rd32(kPlayer) ? 2u : 4u)
                                  : 1u << (role & 31);
        if (rd8(c + character::kLockFlags) != 0) goto leave;
        g_ecx = prev;
        vavodo_call_args(sub_0007F980, 0x000801A2, {now});
        if (g_eax == 0) {
            g_eax = 0;
            goto leave;
        }
        vavodo_call_cdecl(sub_00093B10, 0x000801A3, {c, now, prev, mask});
    }
    VAVODO_LABEL(0x000802AC);
leave:
    g_esi = vavodo_pop32();
    g_esp += 48;
    vavodo_ret();
}
void sub_000801A0_gen() { body_000801A0(0); }
void sub_000802AC() { body_000801A0(1); }
