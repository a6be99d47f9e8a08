// The fixture of the co-op tests: the game fixes' fixture (guest machine,
// test clock, switches removed after the test) with every co-op static back
// to its start before and after each test, and planters for characters and
// for an extra player who has taken his twin over by hand.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "mods/fixes/hero_hook_test.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "runtime/guest_memory.h"

namespace vavodo_test {

// A word as the co-op logs print it (%08X).
inline std::string hex_word(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

class CoopTest : public HeroHookTestOn<GuestCodeTest> {
protected:
    using Base = HeroHookTestOn<GuestCodeTest>;

    static constexpr uint32_t kHeroClass = 0x001741C0;
    static constexpr uint32_t kWeaponClass = 0x00174980;
    static constexpr uint32_t kPlayer = 0x0043B15C;     // the game's player character
    static constexpr uint32_t kComponent = 0x0043B160;  // and its component
    static constexpr uint32_t kPort = 0x001CB8B4;       // the primary controller port
    // Where those three words sit in a player's image: their ranges follow
    // eight that no switch removes.
    static constexpr uint32_t kImagePlayer = 591, kImageComponent = 595, kImagePort = 599;

    void SetUp() override {
        Base::SetUp();
        coop_reset_for_tests();
    }
    void TearDown() override {
        coop_reset_for_tests();
        Base::TearDown();
    }

    struct character_plan {
        float x = 0, y = 0, z = 0;
        int32_t health = 100, maximum = 100;
        uint32_t role = 3;  // 1 player, 2 friendly, 3 enemy
    };
    // A hero-class character in guest RAM with its body (component) block.
    uint32_t plant_character(const character_plan& plan) {
        const uint32_t c = guest_ram(0x800);
        const uint32_t body = guest_ram(0x100);
        wr32(c, kHeroClass);
        wr32(c + 0x494, body);
        const float position[3] = {plan.x, plan.y, plan.z};
        for (uint32_t i = 0; i < 3; i++) wrf(c + 0xF0 + 4 * i, position[i]);
        wr32(c + 0x2FC, static_cast<uint32_t>(plan.health));
        wr32(c + 0x300, static_cast<uint32_t>(plan.maximum));
        wr32(c + 0x114, plan.role);
        return c;
    }
    uint32_t plant_character(float x, float y, uint32_t role) {
        character_plan plan;
        plan.x = x;
        plan.y = y;
        plan.role = role;
        return plant_character(plan);
    }

    // Slot `slot`'s extra player as if he had taken `character` over: his
    // character and twin, and an image whose player words name it. The slot
    // live before stays live.
    void take_by_hand(int slot, uint32_t character) {
        const int previous = coop_slot_cur;
        coop_slot_set(slot);
        coop_p2 = coop_twin = character;
        put32(coop_s2 + kImagePlayer, character);
        put32(coop_s2 + kImageComponent, rd32(character + 0x494));
        put32(coop_s2 + kImagePort, static_cast<uint32_t>(slot + 1));
        coop_slot_set(previous);
    }

private:
    static void put32(unsigned char* at, uint32_t v) {
        for (int i = 0; i < 4; i++) at[i] = static_cast<unsigned char>(v >> (8 * i));
    }
};

}  // namespace vavodo_test
