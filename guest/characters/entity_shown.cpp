// The shown bit of any entity: setting it re-applies the scene placement
// through the object's own position and orientation setters.
#include "guest/characters/character.h"
#include "runtime/vavodo.h"

namespace {

constexpr uint32_t kShown = 0x1000;            // actorFlags
constexpr uint32_t kPlaceAtPosition = 0x64;    // (const f32[4]*); pops 4
constexpr uint32_t kPlaceAtOrientation = 0x68; // (const f32[4]*); pops 4

}  // namespace

// ecx entity; (flag, u32 tested whole): pops 4.
void sub_0008C550() {
    const uint32_t e = g_ecx, flags = e + character::kActorFlags;
    if (vavodo_arg(0) != 0) {
        wr32(flags, rd32(flags) | kShown);
        vavodo_vcall_args(e, kPlaceAtPosition, 0x0008C551, {e + character::kPosition});
        vavodo_vcall_args(e, kPlaceAtOrientation, 0x0008C552, {e + character::kOrientation});
    } else {
        wr32(flags, rd32(flags) & ~kShown);
    }
    vavodo_ret(4);
}
