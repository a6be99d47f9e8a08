// The hit pass's own helpers: the struck-object kind test that picks the
// armoured impact sound.
#include "guest/projectiles/projectile_layout.h"
#include "runtime/vavodo.h"

using namespace projectile;

namespace {

constexpr uint32_t kActorFlag = 0x200, kKindId = 0x2F0;

}  // namespace

// (object); pops 4: al 1 for an actor of kind 4, 71, 79 or 101, else 0.
void sub_000D4FF0() {
    const uint32_t object = vavodo_arg(0);
    bool armoured = false;
    if ((rd32(object + kObjFlags) & kActorFlag) != 0) {
        const int32_t kind = static_cast<int32_t>(rd32(object + kKindId));
        armoured = kind == 4 || kind == 71 || kind == 79 || kind == 101;
    }
    vavodo_set_al(armoured ? 1 : 0);
    vavodo_ret(4);
}
