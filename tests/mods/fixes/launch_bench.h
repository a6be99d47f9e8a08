// A planted launch for the launch and bolt hooks: the stack the game's
// launch sees (launcher, locked word, direction, type, shooter), a planted
// projectile table, and between the two phases the game's part played by
// hand (the projectile takes the type and its record from the table). The
// extra hero of skin 2 plays as hero 4 with the bow resource planted.
#pragma once
#include <cstdint>

#include "hero_hook_test.h"
#include "mods/fixes/game_words.h"
#include "mods/fixes/projectile_table.h"
#include "mods/heroes/heroes_switch.h"

namespace vavodo_test {

// `n` projectile type records at `at`: record j starts {j, j, 32.0, 3.0,
// 100.0, 10.0}, the words the table search recognises.
inline void plant_projectile_records(uint32_t at, uint32_t n) {
    for (uint32_t j = 0; j < n; j++) {
        const uint32_t r = at + 64 * j;
        wr32(r, j);
        wr32(r + 4, j);
        wrf(r + 8, 32.0f);
        wrf(r + 12, 3.0f);
        wrf(r + 16, 100.0f);
        wrf(r + 20, 10.0f);
    }
}

class LaunchBench : public HeroHookTest {
protected:
    static constexpr int kSkin = 2;
    static constexpr uint32_t kBowRes = 0x80BB0000;
    static constexpr uint32_t kRangedTopByte = 0x004AC6FF;

    void SetUp() override {
        HeroHookTest::SetUp();
        s_on = 1;
        wr8(kRangedTopByte, 1);  // hero 4 owns his upgrade 15: the ranged weapon on top
        wr8(fixes::kHeroByte, 4);
        s_guest = kSkin;
        s_bow_res = kBowRes;
        table_ = guest_ram(64 * 24);
        plant_projectile_records(table_, 24);
        for (uint32_t j = 0; j < 24; j++)
            for (uint32_t w = 6; w < 15; w++) wr32(table_ + 64 * j + 4 * w, 0x0A000000 + 0x100 * j + w);  // word 15 stays 0
        wr32(table_ + 64 * 4 + 44, 0x33);  // the pot's trail
        stack_ = guest_ram(64) + 16;
        launcher_ = guest_ram(0x800);
        bow_hand(true);
        direction_ = guest_ram(16);
        projectile_ = guest_ram(0x600);
        shooter_ = guest_ram(0x100);
        place(1.0f, 2.0f, 3.0f);
        aim(0.6f, 0.8f);
    }
    // The launcher shoots from the bow hand: its resource word is the bow's.
    void bow_hand(bool bow) const { wr32(launcher_ + 0x494, bow ? kBowRes : 0); }
    void place(float x, float y, float z) {
        wrf(launcher_, x);
        wrf(launcher_ + 4, y);
        wrf(launcher_ + 8, z);
    }
    void aim(float dx, float dy) {
        wrf(direction_, dx);
        wrf(direction_ + 4, dy);
        wrf(direction_ + 8, 0.0f);
        wrf(direction_ + 12, 1.0f);
    }
    // Phase 0 over a launch of `type`; the type the game then launches.
    uint32_t start(uint32_t type, uint32_t shooter = 0) {
        wr32(stack_, 0x000D9999);
        wr32(stack_ + 4, launcher_);
        wr32(stack_ + 8, 0x10C);
        wr32(stack_ + 12, direction_);
        wr32(stack_ + 16, type);
        wr32(stack_ + 24, shooter ? shooter : shooter_);
        HookRegs regs{0, projectile_, 0, stack_};
        mk_hk(kHookProjectileLaunch, 0, &regs);
        return rd32(stack_ + 16);
    }
    // The game's launch, then phase 1; the projectile's type afterwards.
    uint32_t finish() {
        const uint32_t type = rd32(stack_ + 16);
        wr32(projectile_ + 976, type);
        wr32(projectile_ + 988, proj_record(type));
        HookRegs regs{projectile_, projectile_, 0, stack_};
        mk_hk(kHookProjectileLaunch, 1, &regs);
        return rd32(projectile_ + 976);
    }
    uint32_t record(uint32_t type) const { return table_ + 64 * type; }
    // The troll skin as hero 4 with a player character, the combat log's
    // rows kept out of files.
    void troll_plays() {
        s_guest = 9;
        s_skins[9].key = "troll";
        wr32(fixes::kPlayer, shooter_);
        set_switch("MK_NOCOMBATLOG", "1");
    }

    uint32_t table_ = 0, stack_ = 0, launcher_ = 0, direction_ = 0, projectile_ = 0, shooter_ = 0;
};

}  // namespace vavodo_test
