// The list of active objects the object passes walk in world mode 1: this
// game keeps none.
#include "runtime/vavodo.h"

// eax 0 (no active object); pops 0.
void sub_000D3BA0() {
    g_eax = 0;
    vavodo_ret();
}
