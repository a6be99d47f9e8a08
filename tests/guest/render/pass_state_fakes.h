// The render-state calls a screen pass starts with, faked into the test's
// call order: the state reset, the vertex-shader cache (one cdecl argument),
// the cull mode and the stage texture binder.
#pragma once
#include "guest/core/call_order.h"

namespace vavodo_test {

struct PassStateFakes {
    explicit PassStateFakes(CallOrder& calls)
        : reset(calls.fake(0x000E1DE0, 0)),
          shader(calls.fake(0x000E2000, 0).args(1)),
          cull(calls.fake(0x00114F20, 4)),
          texture(calls.fake(0x00117AD0, 8)) {}
    FakeFn &reset, &shader, &cull, &texture;
};

}  // namespace vavodo_test
