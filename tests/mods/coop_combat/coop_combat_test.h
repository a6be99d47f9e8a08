// The fixture of the co-op combat tests: the co-op fixture (guest machine,
// test clock behind coop_now, co-op slots and context back to their start,
// switches removed after the test) with the combat state and the
// neighbours' stand-in records back to their start before and after each
// test.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_test.h"
#include "mods/coop_combat/bots/bot_driver.h"
#include "mods/coop_combat/bots/bot_walk.h"
#include "mods/coop_combat/character_hits.h"
#include "mods/coop_combat/combat_state.h"
#include "mods/coop_combat/contact_tests.h"
#include "mods/coop_combat/eng_lists.h"
#include "mods/coop_combat/fire_pacing.h"
#include "mods/coop_combat/health_watch.h"
#include "mods/coop_combat/projectile_hits.h"
#include "mods/coop_combat/script_lookups.h"
#include "mods/coop_combat/slot_blocks.h"
#include "mods/fixes/hero_state.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/heroes/level_packs.h"
#include "mods/versus/vs_aim.h"
#include "mods/versus/vs_state.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"

namespace vavodo_test {

// Player 2's ranged weapon as the skin table gives the game's heroes theirs
// (rows 16 to 19; a key of 0: none).
inline void p2_ranged(uint32_t key, uint32_t extra) {
    for (int k = 16; k < 20; k++) {
        s_skins[k].second_model_key = key;
        s_skins[k].second_texture_key = extra;
    }
}
// Player 2 wears a skin in the co-op skin build (or not).
inline void p2_skin_on(bool on) {
    s_playas = on ? 0 : -1;
    s_coop_skin = on ? 1 : 0;
}

// The combat state and every stand-in record the combat code reaches.
inline void reset_combat_for_tests() {
    combat_state_reset_for_tests();
    hero_script_reset_for_tests();
    s_level_xp[0] = 0;
    p2_ranged(0, 0);
    vs_aim_reset_for_tests();
    for (VsPushLoop& r : vs_pl) r = {};
    // The program-wide budgets, caches and tables of the combat's own files.
    health_watch_reset_for_tests();
    character_hits_reset_for_tests();
    fire_pacing_reset_for_tests();
    projectile_hits_reset_for_tests();
    eng_lists_reset_for_tests();
    coop_slot_blocks_reset_for_tests();
    contact_tests_reset_for_tests();
    script_lookups_reset_for_tests();
    bot_walk_reset_for_tests();
}

// The hit handler's special-mode query (guest 0x98970), which the handler
// asks only while the message's attacker is the game's player: it notes the
// player word it sees and takes `damage` from `victim`'s health.
struct SpecialModeWatch {
    explicit SpecialModeWatch(uint32_t victim, int32_t damage = 30) : fake(0x00098970, 0) {
        fake.body([this, victim, damage](const FakeCall&) {
            player_seen = rd32(0x0043B15C);
            wr32(victim + 0x2FC, rd32(victim + 0x2FC) - static_cast<uint32_t>(damage));
            g_eax = 0;
        });
    }
    size_t count() const { return fake.count(); }
    FakeFn fake;
    uint32_t player_seen = 0;
};

// A weapon object of the level as plant_weapon_object makes it.
struct WeaponPlan {
    uint32_t model = 0, texture = 0, owner = 0;
    const char* name = "weaponObj1";
};

// Over CoopTest, or over a fixture built on it (HookRecordingTest).
template <class Base>
class CoopCombatTestOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        reset_combat_for_tests();
    }
    void TearDown() override {
        reset_combat_for_tests();
        Base::TearDown();
    }
    // The test clock coop_now reads, moved on by `ms`.
    static void advance_ms(uint32_t ms) { Base::now() += ms; }
    // Clone mode with two players: player 1's character at the origin, the
    // game's player, and slot 0's extra player having taken over his twin
    // at (`twin_x`, 0); the twin is returned.
    uint32_t plant_clone_pair(float twin_x = 0.0f) {
        this->set_coop_mode(3);
        this->set_players(2);
        const uint32_t p1 = this->plant_character(0, 0, 1), twin = this->plant_character(twin_x, 0, 1);
        coop_first_char = p1;
        wr32(Base::kPlayer, p1);
        this->take_by_hand(0, twin);
        return twin;
    }
    // The bots' unit tables: player 1's character at (0, 40), the bot's at the
    // origin taken over by slot 0 and live, no character registered. The
    // bot's character is returned, player 1's written to `p1`.
    uint32_t plant_bot_pair(uint32_t& p1) {
        p1 = this->plant_character(0, 40, 1);
        coop_first_char = p1;
        const uint32_t me = this->plant_character(0, 0, 1);
        this->take_by_hand(0, me);
        coop_slot_set(0);
        coop_nchars = 0;
        return me;
    }
    // The frame the driver and the group view hand the bots' behaviours:
    // player 1 `p1` and the bot `me` as they stand, player 1's group circle
    // at (cx, cy) with `radius`.
    static coop_bot_frame bot_frame(uint32_t p1, uint32_t me, float cx, float cy, float radius) {
        coop_bot_frame f{};
        f.now = static_cast<uint32_t>(Base::now());
        f.p1 = p1, f.me = me;
        f.me_x = rdf(me + 0xF0), f.me_y = rdf(me + 0xF4);
        f.centre_x = cx, f.centre_y = cy, f.radius = radius;
        f.centre_dist = std::hypot(f.me_x - cx, f.me_y - cy);
        return f;
    }
    // The bots' camera object (word 0x43B164) looking along world +y, eye at
    // (3, -4), target at (3, 5): a facing push or walk reads on the stick as
    // the world direction. Returns the camera object.
    uint32_t plant_bot_view_along_y() {
        const uint32_t camera = this->guest_ram(0x100);
        wrf(camera + 0x40, 3.0f), wrf(camera + 0x44, 5.0f);
        wrf(camera + 0x50, 3.0f), wrf(camera + 0x54, -4.0f);
        wr32(kBotCameraWord, camera);
        return camera;
    }
    static constexpr uint32_t kBotCameraWord = 0x0043B164;
    // A weapon object with its 256-byte placement record: the object's name
    // word (+0x18) points at the record's name (+8), the record holds the
    // model (+0x40) and texture (+0x50), the object its owner (+0x11C).
    uint32_t plant_weapon_object(const WeaponPlan& plan) {
        const uint32_t record = this->guest_ram(256), w = this->guest_ram(0x800);
        ImagePlanter().cstr(record + 8, plan.name);
        wr32(record + 0x40, plan.model);
        wr32(record + 0x50, plan.texture);
        wr32(w, Base::kWeaponClass);
        wr32(w + 0x18, record + 8);
        wr32(w + 0x11C, plan.owner);
        return w;
    }
};
using CoopCombatTest = CoopCombatTestOn<CoopTest>;

// Over another bench of guest code (the script commands' bench, which runs
// commands through the interpreter's frame): the co-op and combat state
// back to their start around each test, clone mode with two players.
template <class Bench>
class CoopCloneBenchOn : public HeroHookTestOn<Bench> {
protected:
    void SetUp() override {
        HeroHookTestOn<Bench>::SetUp();
        coop_reset_for_tests();
        reset_combat_for_tests();
        this->set_switch("MK_COOP", "clone");
        this->set_players(2);
    }
    void TearDown() override {
        coop_reset_for_tests();
        reset_combat_for_tests();
        HeroHookTestOn<Bench>::TearDown();
    }
};

// The game's delivery of the queued messages (guest 0xC73E0 on the message
// queue) to characters whose handler is the game's character handler: each
// type takes the case that does nothing of its own but `hit_type`, which
// takes the hit case; the handler's base and its hand-over to the brain are
// faked.
struct CharacterDelivery {
    explicit CharacterDelivery(uint32_t hit_type) : base(0x00086160, 8), to_brain(0x000552D0, 8) {
        constexpr uint32_t kTypeIndex = 0x00085E10, kTypeCases = 0x00085DD4, kTypes = 55;
        for (uint32_t t = 0; t < kTypes; t++) wr8(kTypeIndex + t, 1);
        wr8(kTypeIndex + hit_type, 2);
        // The handler compares the case words with its own code addresses:
        // planted at the image's values.
        ImagePlanter::natural().u32(kTypeCases + 4, 0x00085DA8).u32(kTypeCases + 8, 0x000855EA);
    }
    static void run() { GuestCall(0x000C73E0).ecx(0x0043C628).pops(0).result(Result::Regs).run(); }
    FakeFn base, to_brain;
};

}  // namespace vavodo_test
