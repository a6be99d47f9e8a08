// The object flag setters, the category and mass accessors and the object
// reset: small methods on the collidable fields every game object carries.
#include "guest/render/collidable.h"
#include "runtime/vavodo.h"

using namespace render::collidable;

namespace {

constexpr uint32_t kPlayer = 0x0043B15C, kPlayerLargeMass = 0x0043B1D1, kLargeMass = 0x00171074;
constexpr uint32_t kPublishOnce = 0x001BB38D;
constexpr uint32_t kDebugRayName = 0x0017BDCC, kDebugRay = 0x004ACFEC;
constexpr uint32_t kDebugOverlapName = 0x0017BDB0, kDebugOverlap = 0x004ACFED;

// The flag bit follows bit 0 of the byte argument; returns the bit as
// written (0 or `flag`) and stores the new flag word.
uint32_t set_flag(uint32_t object, uint32_t flag, uint8_t on) {
    const uint32_t bit = (on & 1) ? flag : 0;
    wr32(object + game_object::kFlags, (rd32(object + game_object::kFlags) & ~flag) | bit);
    return bit;
}

// A flag with its group-mask bit, which follows the argument being nonzero:
// eax the new mask, edx the flag bit as written; pops 4.
void set_flag_and_group(uint32_t flag, uint32_t group) {
    const uint32_t object = g_ecx;
    const uint8_t on = static_cast<uint8_t>(vavodo_arg(0));
    const uint32_t bit = set_flag(object, flag, on);
    const uint32_t mask = (rd32(object + kGroupMask) & ~group) | (on != 0 ? group : 0);
    wr32(object + kGroupMask, mask);
    g_eax = mask;
    g_edx = bit;
    vavodo_ret(4);
}

// A flag alone: eax the flag bit as written, edx the new flag word; pops 4.
void set_flag_only(uint32_t flag) {
    const uint32_t object = g_ecx;
    g_eax = set_flag(object, flag, static_cast<uint8_t>(vavodo_arg(0)));
    g_edx = rd32(object + game_object::kFlags);
    vavodo_ret(4);
}

}  // namespace

// ecx object; (category): eax = category; pops 4.
void sub_000DD4F0() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + kCategory, g_eax);
    vavodo_ret(4);
}

// ecx object: x87 = mass. The player's large-mass switch replaces its own.
void sub_000DD500() {
    const uint32_t object = g_ecx;
    float mass = rdf(object + kMass);
    if (object == rd32(kPlayer)) {
        const uint8_t large = rd8(kPlayerLargeMass);
        g_eax = (g_eax & 0xFFFFFF00u) | large;
        if (large != 0) mass = rdf(kLargeMass);
    }
    vavodo_fpush(mass);
    vavodo_ret();
}

void sub_000DD520() { set_flag_and_group(kFlagGroup1, 1); }
void sub_000DD570() { set_flag_and_group(kFlagGroup4, 4); }
void sub_000DD5C0() { set_flag_and_group(kFlagGroup2, 2); }
void sub_000DD610() { set_flag_only(kFlag400); }
void sub_000DD630() { set_flag_only(kFlag800); }

// ecx object: restarts it, publishes the two collision debug switches the
// first time after the one-shot byte was set, clears flag 0x8 and the radius.
void sub_000DD650() {
    const uint32_t object = g_ecx;
    const uint32_t esi = g_esi;
    g_esi = object;
    vavodo_call(sub_00092250, 0x000DD651);
    if (rd8(kPublishOnce) != 0) {
        vavodo_call_cdecl(sub_000E4E00, 0x000DD652, {kDebugRayName, kDebugRay});
        vavodo_call_cdecl(sub_000E4E00, 0x000DD653, {kDebugOverlapName, kDebugOverlap});
        wr8(kPublishOnce, 0);
    }
    wr32(object + game_object::kFlags, rd32(object + game_object::kFlags) & ~game_object::flag::kClearedByStep);
    wrf(object + kRadius, 0.0f);
    g_esi = esi;
    vavodo_ret();
}
