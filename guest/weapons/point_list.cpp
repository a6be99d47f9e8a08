// The point list object: a named plain actor holding up to 32 points the
// level gives it, for script commands to read one by one.
#include "guest/actors/actor_layout.h"
#include "guest/spawning/game_object.h"
#include "guest/weapons/actor_kinds.h"
#include "runtime/vavodo.h"

namespace {

using actors::kActorVtable;
constexpr uint32_t kActorWord = 0x16C;
constexpr uint32_t kPoints = 0x170;        // 32 points of 4 f32
constexpr uint32_t kCount = 0x370;         // i32
constexpr uint32_t kCapacity = 32;
constexpr uint32_t kClassBits = 0x2002;

uint32_t point(uint32_t o, uint32_t n) { return o + kPoints + 16 * n; }

}  // namespace

// ecx new object: the actor with every point (0, 0, 0, 1) and none
// counted; eax this; pops 0.
void sub_0008ED50() {
    const uint32_t o = g_ecx;
    actor_kind::build_actor(o, 0x0008ED51);
    actor_kind::set_actor_flags(o, kClassBits);
    wr32(o + kActorWord, 0);
    wr32(o + game_object::kVtable, kActorVtable);
    for (uint32_t n = 0; n < kCapacity; n++) game_object::store_point(point(o, n), 0, 0, 0);
    wr32(o + kCount, 0);
    g_eax = o;
    vavodo_ret();
}

// ecx point list; (point): appended while fewer than 32 are held, else
// dropped; pops 4.
void sub_0008ED10() {
    const uint32_t o = g_ecx, from = vavodo_arg(0);
    const int32_t count = static_cast<int32_t>(rd32(o + kCount));
    if (count < static_cast<int32_t>(kCapacity)) {
        for (uint32_t i = 0; i < 16; i += 4) wr32(point(o, static_cast<uint32_t>(count)) + i, rd32(from + i));
        wr32(o + kCount, static_cast<uint32_t>(count + 1));
    }
    vavodo_ret(4);
}

// ecx point list; (out, n): point n copied to out, eax out. An n outside
// the points held (scripts pass it unchecked) copies nothing and answers 0
// (logged once). Pops 8.
void sub_0008ECD0() {
    const uint32_t o = g_ecx, out = vavodo_arg(0), n = vavodo_arg(1);
    const int32_t count = static_cast<int32_t>(rd32(o + kCount));
    if (static_cast<int32_t>(n) < 0 || static_cast<int32_t>(n) >= count || n >= kCapacity) {
        VAVODO_LOG_ONCE("[POINTS] point %d asked of a list of %d\n", static_cast<int32_t>(n), count);
        g_eax = 0;
        vavodo_ret(8);
        return;
    }
    for (uint32_t i = 0; i < 16; i += 4) wr32(out + i, rd32(point(o, n) + i));
    g_eax = out;
    vavodo_ret(8);
}
