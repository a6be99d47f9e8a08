// The game's own bodies in place of the modifications' overrides that the
// sound routines reach: the two sound rules, the settings lookup and the
// debug print of the engine's start-up, and the voice status query. This
// folder's tests run the game alone; the overrides' tests are the fixes'.
// Made after the fixture's set-up has cleared the test overrides; a fake made
// later at one of these addresses stands in for the body.
#pragma once
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"

namespace vavodo_test {

inline void sound_bodies_alone() {
    vavodo_test_override_set(0x000C3640, sub_000C3640_gen);
    vavodo_test_override_set(0x000C3B90, sub_000C3B90_gen);
    vavodo_test_override_set(0x000E3AF0, sub_000E3AF0_gen);
    vavodo_test_override_set(0x000E3CA0, sub_000E3CA0_gen);
    vavodo_test_override_set(0x0012F10A, sub_0012F10A_gen);
}

}  // namespace vavodo_test
