// The contact test of attack boxes, the sweep query it runs and the script
// commands that fill the weapon-test list. An extra player's box is tested in
// his context while the list is in use (the game reads the player from the
// guest state), with his attack flag set for the test; the sweep learns
// whose box it serves from coop_bt_who. Game thread only.
#pragma once
#include <cstdint>

// The weapon-test list the co-op code looks at: nine guest words from here.
constexpr uint32_t kWeaponTestList = 0x0043B0E8;
constexpr int kWeaponTestWords = 9;

// The first nonzero word of the list, 0 when it is not in use.
uint32_t coop_weapon_test_first();

// The program-wide counts, clocks and budgets and the live slot's switch
// cache back to their start (tests).
void contact_tests_reset_for_tests();

// The overrides' bodies around the translated routine they are given.
void sub_000BE0D0_in(void (*body)());
void sub_0006A160_in(void (*body)());
