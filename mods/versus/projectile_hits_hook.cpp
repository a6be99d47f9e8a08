// The projectile hit pass, through the extra heroes' hook dispatcher.
#include "mods/fixes/hook_wrapper.h"
#include "runtime/vavodo.h"

void sub_000DA180() { hook_wrapper<kHookProjectileHits, sub_000DA180_gen>(); }
