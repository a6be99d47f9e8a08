// The fixture of the versus tests: the game fixes' fixture (guest machine,
// test clock, switches removed after the test, the co-op slots and the
// stand-ins' records cleared) with every versus static back to its start
// before and after each test, and a match turned on through the switches.
#pragma once
#include <gtest/gtest.h>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/fixes/hero_hook_test.h"
#include "mods/versus/vs_state.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

template <class Base>
class VersusTestOn : public HeroHookTestOn<Base> {
protected:
    using Hooks = HeroHookTestOn<Base>;

    void SetUp() override {
        Hooks::SetUp();
        vs_reset_for_tests();
    }
    void TearDown() override {
        vs_reset_for_tests();
        Hooks::TearDown();
    }

    // Versus on as a match is played through the switches: co-op in clone
    // mode with MK_VERSUS.
    void set_versus() {
        this->set_coop_mode(3);
        this->set_switch("MK_VERSUS", "1");
    }
};
using VersusTest = VersusTestOn<GuestCodeTest>;

}  // namespace vavodo_test
