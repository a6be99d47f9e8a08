// The game's own bodies in place of the modifications' overrides that the
// library's routines reach: the texture set and the gamma ramp set the
// library fixes log, and the vector helper the lanes fix wraps. The tests
// over the library's fixture run the game alone; the overrides' tests are
// the fixes'. Made after the fixture's set-up has cleared the test
// overrides; a fake made later at one of these addresses stands in for the
// body.
#pragma once
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"

namespace vavodo_test {

inline void d3d_bodies_alone() {
    vavodo_test_override_set(0x00117AD0, sub_00117AD0_gen);
    vavodo_test_override_set(0x0011C522, sub_0011C522_gen);
    vavodo_test_override_set(0x000FF13D, sub_000FF13D_gen);
}

}  // namespace vavodo_test
