// The fixture of the game fixes' tests: the guest machine of GuestCodeTest,
// every hook and extra-heroes static back to its start, the step probe
// cleared, a test clock in place of the host's, and the switches
// a test set removed again.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mods/coop/coop_state.h"
#include "mods/fixes/combat_log.h"
#include "mods/fixes/coop_probe.h"
#include "mods/fixes/cutscene_skip.h"
#include "mods/fixes/frame_hook.h"
#include "mods/fixes/hero_hooks.h"
#include "mods/fixes/hero_overrides.h"
#include "mods/fixes/hero_state.h"
#include "mods/fixes/hero_ticks.h"
#include "mods/fixes/library_fixes.h"
#include "mods/fixes/play_flow.h"
#include "mods/fixes/rock_flames.h"
#include "mods/fixes/screen_tick.h"
#include "mods/fixes/sound_rules.h"
#include "mods/fixes/sweep_counters.h"
#include "mods/fixes/sweep_lanes.h"
#include "mods/fixes/troll_power.h"
#include "mods/fixes/troll_reach.h"
#include "mods/heroes/heroes_reset.h"
#include "mods/menus/front_end.h"
#include "mods/menus/lang_internal.h"
#include "mods/fixes/tweaks.h"
#include "../menus/ach_journal.h"
#include "mods/net/frame_clock.h"
#include "mods/net/net_state.h"
#include "mods/versus/vs_state.h"
#include "platform/memory.h"
#include "runtime/address_space.h"
#include "runtime/clock.h"
#include "runtime/contiguous_memory.h"
#include "runtime/env.h"
#include "runtime/protection_shadow.h"
#include "runtime/vavodo.h"
#include "support/guest_code_test.h"
#include "support/log_lines.h"

// When set, a test's planted steps report their kind through it, so the test
// can record the order of steps.
inline void (*g_step_probe)(int kind);

namespace vavodo_test {

// Every hook and extra-heroes static, the frame hook, the tweaks, the library
// fixes, the play flow, the screen tick, the versus state and the step probe
// back to their start; the achievement calls kept in a journal.
inline void reset_hero_hooks() {
    hero_hooks_reset();
    hero_overrides_reset();
    frame_hook_reset();
    rock_flames_reset();
    tweaks_reset();
    library_fixes_reset();
    play_flow_reset();
    fixes::screen_tick_reset();
    cutscene_skip_reset();
    troll_reach_reset();
    sweep_lanes_reset();
    troll_power_reset();
    combat_log_reset();
    sweep_counters_reset();
    sound_rules_reset();
    hero_ticks_reset();
    coop_probe_reset();
    coop_reset_for_tests();
    vs_reset_for_tests();
    ach_journal::start();
    mk_vs_menu_on = mk_vs_start_pending = 0;
    g_step_probe = nullptr;
    lang_reset_for_tests();
    front_end_reset_for_tests();
    heroes_reset_for_tests();
    frame_clock_reset_for_tests();
    net_reset_for_tests();
}

// The test window made known to the runtime's address queries, as the
// program's layout is: guest RAM (64 MB) and the contiguous window mapped.
class KnownGuestLayout {
public:
    KnownGuestLayout() : base_(g_memory_base), size_(g_memory_size), contig_(g_contig_memory) {
        uint8_t* const window = reinterpret_cast<uint8_t*>(g_xbox_mem_offset);
        g_memory_base = window;
        g_memory_size = kRam;
        g_contig_memory = window + kContiguous;
        xbox_protect_note(0x10000, kRam - 0x10000, PLAT_PROT_RW);
        xbox_protect_note(kContiguous, kRam, PLAT_PROT_RW);
    }
    ~KnownGuestLayout() {
        xbox_protect_note(0x10000, kRam - 0x10000, XBOX_PROT_UNMAPPED);
        xbox_protect_note(kContiguous, kRam, XBOX_PROT_UNMAPPED);
        g_memory_base = base_;
        g_memory_size = size_;
        g_contig_memory = contig_;
    }
    KnownGuestLayout(const KnownGuestLayout&) = delete;
    KnownGuestLayout& operator=(const KnownGuestLayout&) = delete;

private:
    static constexpr uint32_t kRam = 64u << 20, kContiguous = 0x80000000u;
    uint8_t* base_;
    uint64_t size_;
    uint8_t* contig_;
};

// Over GuestCodeTest, or over a fixture of the guest areas built on it (the
// cutscene players' CutsceneTest) for fixes that wrap those areas' bodies.
template <class Base>
class HeroHookTestOn : public Base {
public:
    // Versus on as a match is played through the switches (co-op in clone
    // mode with MK_VERSUS) or off (MK_VERSUS removed); a team match
    // (MK_VS_TDM) and free-for-all (MK_VS_FFA) likewise. Removed after the test.
    static void set_versus_on(int on) {
        if (on) versus_switch("MK_COOP", "clone");
        versus_switch("MK_VERSUS", on ? "1" : nullptr);
    }
    static void set_vs_team(int on) { versus_switch("MK_VS_TDM", on ? "1" : nullptr); }
    static void set_vs_ffa(int on) { versus_switch("MK_VS_FFA", on ? "1" : nullptr); }

protected:
    void SetUp() override {
        Base::SetUp();
        layout_ = std::make_unique<KnownGuestLayout>();
        reset_all();
        now() = 50000;
        mk_clock_override_for_tests([] { return now(); });
    }
    void TearDown() override {
        mk_clock_override_for_tests(nullptr);
        // Emptied first: what a test planted is not found by the next one's searches.
        for (const auto& [block, bytes] : blocks_) {
            vavodo_fill(block, 0, bytes);
            xbox_ContiguousFree(block);
        }
        blocks_.clear();
        for (const std::string& name : switches_) mk_setenv(name.c_str(), nullptr);
        for (const char* name : versus_switches()) mk_setenv(name, nullptr);
        versus_switches().clear();
        mk_env_reset_for_tests();
        reset_all();
        layout_.reset();
        Base::TearDown();
    }

    // The clock mk_sim_tick reads offline (50000 ms at the start).
    static uint64_t& now() {
        static uint64_t ms;
        return ms;
    }
    // A zeroed block of guest RAM (the contiguous window from 0x80000000),
    // page-aligned, given back after the test.
    uint32_t guest_ram(uint32_t bytes) {
        const uint32_t block = xbox_ContiguousAlloc(bytes, 0x1000);
        EXPECT_NE(block, 0u);
        vavodo_fill(block, 0, bytes);
        blocks_.push_back({block, bytes});
        return block;
    }
    // Sets a switch (null removes it) and forgets the cached switches; the
    // fixture removes it after the test.
    void set_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        coop_caches_reset_for_tests();
        coop_settings_forget_for_tests();
        switches_.push_back(name);
    }
    // The co-op mode through MK_COOP: 0 unset, 1 "1", 2 "ally", 3 "clone".
    void set_coop_mode(int mode) {
        static const char* const kValues[] = {nullptr, "1", "ally", "clone"};
        set_switch("MK_COOP", kValues[mode]);
    }
    // A cutscene in play (the play screen, the HUD last drawn 301 ms ago) or
    // none (the HUD drawn now).
    static void set_in_scene(bool scene) {
        if (scene) wr32(0x004AD050, 6);
        mk_hud_drawn_ms = scene ? now() - 301 : now();
    }
    // The player count through MK_COOP_PLAYERS.
    void set_players(int n) { set_switch("MK_COOP_PLAYERS", std::to_string(n).c_str()); }
    // The planted steps' kinds in the order they came, from the call of this on.
    static std::vector<int>& order() {
        static std::vector<int> kinds;
        return kinds;
    }
    static void record_order() {
        g_step_probe = [](int kind) { order().push_back(kind); };
    }

private:
    static std::vector<const char*>& versus_switches() {
        static std::vector<const char*> names;
        return names;
    }
    static void versus_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        coop_caches_reset_for_tests();
        coop_settings_forget_for_tests();
        versus_switches().push_back(name);
    }
    static void reset_all() {
        reset_hero_hooks();
        order().clear();
    }
    std::unique_ptr<KnownGuestLayout> layout_;
    std::vector<std::string> switches_;
    std::vector<std::pair<uint32_t, uint32_t>> blocks_;
};
using HeroHookTest = HeroHookTestOn<GuestCodeTest>;

}  // namespace vavodo_test
