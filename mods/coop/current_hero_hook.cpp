// The current hero id, through the extra heroes' hook dispatcher.
#include "mods/fixes/hook_wrapper.h"
#include "runtime/vavodo.h"

void sub_000D2310() { hook_wrapper<kHookCurrentHero, sub_000D2310_gen>(); }
