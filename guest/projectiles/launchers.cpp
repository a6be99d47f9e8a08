// The launchers: characters' and scripts' ways to fire a projectile. Each
// takes a slot, sets the flight up, places and registers the object and
// makes a first flight step of 0.1 s; al 1 when a projectile left, 0 when
// the pool had none.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kScriptBlock = 0x004ACD40, kScriptBlockBytes = 20, kImpactBlock = 0x00438394;
constexpr uint32_t kRiderInput = 0x3D8, kRiderWord2A4 = 0x2A4, kRiderTakenInput = 43;
constexpr uint32_t kRiderClearedFlags = 0x20 | 0x200 | 0x40 | 0x100 | 0x400 | 0x800;
constexpr int32_t kTargetKind = 3;

// The common opening: a slot stamped with the clock and its projectile, or 0.
uint32_t take_projectile(uint32_t return_address) {
    vavodo_call(sub_000D4330, return_address);
    const uint32_t s = g_eax;
    if (s == 0) return 0;
    wr32(s + slot::kTime, rd32(kClock));
    return rd32(s + slot::kObject);
}

void store_owner(uint32_t p, uint32_t owner) {
    wr32(p + game_object::kHolder, owner);
    wr32(p + game_object::kFlags, rd32(p + game_object::kFlags) | game_object::flag::kHeld);
}

void place_at(uint32_t object, uint32_t at, uint32_t return_address) {
    vavodo_vcall_args(object, 0x28, return_address, {rd32(at), rd32(at + 4), rd32(at + 8)});
}

void orient(uint32_t p, uint32_t return_address) {
    vavodo_vcall_args(p, 0x68, return_address, {p + game_object::kAngles});
}

void register_projectile(uint32_t p, uint32_t return_address) {
    vavodo_call_cdecl(sub_000D4180, return_address, {p});
}

void first_step(uint32_t p, uint32_t return_address) {
    g_ecx = p;
    vavodo_call_args(sub_000DAD20, return_address, {vavodo_bits(0.1f)});
}

void ordinary_setup(uint32_t p, uint32_t start, uint32_t aim, uint32_t velocity, uint32_t type, uint32_t target,
                    uint32_t return_address) {
    g_ecx = p;
    vavodo_call_args(sub_000D9460, return_address, {start, aim, velocity, type, target});
}

void launched(bool yes) {
    g_eax = yes ? 1 : 0;
    vavodo_ret();
}

}  // namespace

// (owner, start, velocity, type).
void sub_000D4460() {
    const uint32_t owner = vavodo_arg(0), start = vavodo_arg(1), velocity = vavodo_arg(2), type = vavodo_arg(3);
    const uint32_t p = take_projectile(0x000D4461);
    if (p == 0) return launched(false);
    ordinary_setup(p, start, 0, velocity, type, 0, 0x000D4462);
    place_at(p, start, 0x000D4463);
    store_owner(p, owner);
    orient(p, 0x000D4464);
    register_projectile(p, 0x000D4465);
    first_step(p, 0x000D4466);
    launched(true);
}

// (owner, start, aim or 0, velocity, type, heavy byte, catcher or 0): the
// owner's kind-3 object is the sweep's target.
void sub_000D4500() {
    const uint32_t owner = vavodo_arg(0), start = vavodo_arg(1), aim = vavodo_arg(2), velocity = vavodo_arg(3);
    const uint32_t type = vavodo_arg(4), heavy = vavodo_arg(5) & 0xFF, catcher = vavodo_arg(6);
    const uint32_t p = take_projectile(0x000D4501);
    if (p == 0) return launched(false);
    store_owner(p, owner);
    uint32_t target = 0;
    if (owner != 0) {
        const uint32_t held = rd32(owner + game_object::kHolder);
        if (held != 0 && static_cast<int32_t>(rd32(held + game_object::kKindCode)) == kTargetKind) target = held;
    }
    ordinary_setup(p, start, aim, velocity, type, target, 0x000D4502);
    place_at(p, start, 0x000D4503);
    orient(p, 0x000D4504);
    register_projectile(p, 0x000D4505);
    g_ecx = p;
    vavodo_call_args(sub_000D6120, 0x000D4506, {heavy});
    wr32(p + kCatcher, catcher);
    first_step(p, 0x000D4507);
    launched(true);
}

// (owner, start, aim, flight time, gravity, type, a word, a byte): the
// scripted flight, with the script's impact camera block taken.
void sub_000D45D0() {
    const uint32_t owner = vavodo_arg(0), start = vavodo_arg(1), aim = vavodo_arg(2), time = vavodo_arg(3);
    const uint32_t gravity = vavodo_arg(4), type = vavodo_arg(5), byte = vavodo_arg(7) & 0xFF;
    const uint32_t p = take_projectile(0x000D45D1);
    if (p == 0) return launched(false);
    g_ecx = p;
    vavodo_call_args(sub_000D99B0, 0x000D45D2, {start, aim, time, gravity, type, 0});
    place_at(p, start, 0x000D45D3);
    store_owner(p, owner);
    orient(p, 0x000D45D4);
    for (uint32_t i = 0; i < kScriptBlockBytes; i++) wr8(p + kCameraParams + i, rd8(kScriptBlock + i));
    wr8(p + kScriptByte5B0, static_cast<uint8_t>(byte));
    g_ecx = p;
    vavodo_call_args(sub_000D60E0, 0x000D45D5, {kImpactBlock});
    wr8(kScriptFlag, 0);
    register_projectile(p, 0x000D45D6);
    first_step(p, 0x000D45D7);
    launched(true);
}

// (owner, start, aim or 0, velocity, type, rider): the rider is carried.
void sub_000D46A0() {
    const uint32_t owner = vavodo_arg(0), start = vavodo_arg(1), aim = vavodo_arg(2), velocity = vavodo_arg(3);
    const uint32_t type = vavodo_arg(4), rider = vavodo_arg(5);
    const uint32_t p = take_projectile(0x000D46A1);
    if (p == 0) return launched(false);
    ordinary_setup(p, start, aim, velocity, type, 0, 0x000D46A2);
    place_at(p, start, 0x000D46A3);
    store_owner(p, owner);
    orient(p, 0x000D46A4);
    register_projectile(p, 0x000D46A5);
    wr32(p + kRider, rider);
    g_ecx = rider + kRiderInput;
    vavodo_call_args(sub_00053090, 0x000D46A6, {kRiderTakenInput});
    // The character's flag setters have no routine of their own here: the
    // bits they clear are cleared in place.
    wr32(rider + game_object::kFlags, rd32(rider + game_object::kFlags) & ~kRiderClearedFlags);
    wr32(rider + kRiderWord2A4, rd32(rider + kRiderWord2A4) & ~3u);
    place_at(rider, start, 0x000D46A7);
    first_step(p, 0x000D46A8);
    launched(true);
}
