// The game's own bodies in place of the modifications' overrides that the
// combat routines reach: the blade sweep, the vector helper the lanes fix
// wraps, the message queue post and the object vector copy the phase
// counters count. This folder's tests run the game alone; the overrides'
// tests are the fixes'. The benches' own fakes, made after, stand in for
// these bodies where they fake them.
#pragma once
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"

namespace combat_test {

class CombatBodiesAlone : public vavodo_test::GuestCodeTest {
protected:
    void SetUp() override {
        vavodo_test::GuestCodeTest::SetUp();
        vavodo_test_override_set(0x000BA110, sub_000BA110_gen);
        vavodo_test_override_set(0x000FF13D, sub_000FF13D_gen);
        vavodo_test_override_set(0x000C6F10, sub_000C6F10_gen);
        vavodo_test_override_set(0x00018160, sub_00018160_gen);
    }
};

}  // namespace combat_test
