// The pieces of the frame driver's status report: the once-a-second
// diagnostic and test switches it runs, and the small reads they share.
// Every word these follow from game data is read only when mapped, so a
// diagnostic switch never faults the game thread. Game thread only, slot 0
// live (the driver's).
#pragma once
#include <cstdint>

#include "runtime/address_space.h"
#include "runtime/guest_memory.h"

namespace coop_report {

// A character or object pointer (0x10000 to 0x87FFFFFF) whose `bytes` from
// it are there to be read.
bool there(uint32_t object, uint32_t bytes);
// The 32-bit word at `address`, 0 when it is not mapped.
uint32_t word(uint32_t address);
// More than `ms` milliseconds since the live slot's take-over (none: false).
bool after_take_over(uint32_t now, uint32_t ms);
// A switch's value as a decimal number (unset: -1).
long switch_ms(const char* name);
// Puts `character` at (x, y, z) through the game's position setter, called
// as his method with the host-call return address and the registers kept.
void put_at(uint32_t character, float x, float y, float z);
// A living enemy (role 3, health above 0) that is no player's character.
bool living_enemy(uint32_t character);
// Plane distance between two objects' positions.
float plane_distance(uint32_t a, uint32_t b);
// Walks [from, to) in 4-byte steps over mapped pages only, calling
// visit(address) for each word that matches(word); stops when visit gives
// false.
template <class Matches, class Visit>
void scan_words(uint32_t from, uint32_t to, Matches matches, Visit visit) {
    for (uint64_t page = from & ~0xFFFull; page < to; page += 0x1000) {
        if (!xbox_IsMappedWord(static_cast<uint32_t>(page))) continue;
        const uint64_t end = page + 0x1000 < to ? page + 0x1000 : to;
        for (uint64_t a = page < from ? from : page; a + 4 <= end; a += 4)
            if (matches(rd32(static_cast<uint32_t>(a))) && !visit(static_cast<uint32_t>(a))) return;
    }
}
// The end of the console's contiguous window, where the object scans stop.
uint32_t contiguous_end();

// The once-a-second switches, in the report's order.
void padrec_log();
void state_dump();
void diff23(uint32_t now);
void msgq_stat();
void weapon_distances();
void fire_areas(uint32_t now);
void weapon_visibility();
void prop_scan(uint32_t now);
void p2_at(uint32_t now);
void hud_lists(uint32_t now);
void foe_revive(uint32_t now);
void foe_death_log();
void p1_down_at(uint32_t now);
void pick_test(uint32_t now);
void ammo_log();
// Report step 4: the extra player brought near his nearest enemy.
void test_near(float nearest, uint32_t enemy);

// Tests: the statics of each file back to start-up.
void tests_reset();
void dumps_reset();

}  // namespace coop_report

// Tests: every static of the status report and its switches back to start-up.
void coop_status_report_reset_for_tests();
