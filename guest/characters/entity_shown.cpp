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
    const uint32_t e = g_ecx, flags = e + game_object::kFlags;
    if (vavodo_arg(0) != 0) {
        wr32(flags, rd32(flags) | kShown);
        vavodo_vcall_args(e, kPlaceAtPosition, 0x0008C551, {e + game_object::kPosition});
        vavodo_vcall_args(e, kPlaceAtOrientation, 0x0008C552, {e + game_object::kAngles});
    } else {
        wr32(flags, rd32(flags) & ~kShown);
    }
    vavodo_ret(4);
}
