// The game's own bodies in place of the modifications' overrides that the
// actor routines reach: the vector helper the lanes fix wraps, the message
// queue post, the object vector copy the phase counters count, the cheat
// check and the troll hit. This folder's tests run the game alone; the
// overrides' tests are the fixes'. Made after the fixture's set-up has
// cleared the test overrides; a fake made later at one of these addresses
// stands in for the body.
#pragma once
#include "actor_bench.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"

namespace vavodo_test {

inline void actor_bodies_alone() {
    vavodo_test_override_set(0x000FF13D, sub_000FF13D_gen);
    vavodo_test_override_set(0x000C6F10, sub_000C6F10_gen);
    vavodo_test_override_set(0x00018160, sub_00018160_gen);
    vavodo_test_override_set(0x000C5B50, sub_000C5B50_gen);
    vavodo_test_override_set(0x000C7610, sub_000C7610_gen);
}

// The actor bench with the game's bodies alone, the fixture of this folder's
// tests (the fixes' tests build on the bench itself).
class ActorBodiesBench : public ActorBench {
protected:
    void SetUp() override {
        ActorBench::SetUp();
        actor_bodies_alone();
    }
};

}  // namespace vavodo_test
