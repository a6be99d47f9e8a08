// The base of the alternative HUD's tests: a fresh guest with the game's HUD
// planted at its addresses (gauges, list table, shown flags), the HUD state
// and the overlay settings reset, the overlay items "e3_hud" and
// "e3_pickups" set, a clock the test sets, a program folder for the e3hud
// icons, a game folder for the upgrade picture, the text canvas of known
// letters, and the frame's texture list the test plants.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "input/gfx_settings.h"
#include "input/input_testing.h"
#include "gpu/frame_textures.h"
#include "input/input_types.h"
#include "mods/coop/coop_mode.h"
#include "mods/hud/block_canvas.h"
#include "mods/hud/hud_state.h"
#include "mods/hud/prompt_files.h"
#include "runtime/clock.h"
#include "runtime/env.h"
#include "runtime/guest_memory.h"
#include "support/guest_code_test.h"
#include "support/test_files.h"

namespace vavodo_test {

class HudTest : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        saved_exe_ = g_exe_dir;
        saved_game_ = g_game_dir;
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", exe_.path().string().c_str());
        std::snprintf(g_game_dir, sizeof g_game_dir, "%s", game_.path().string().c_str());
        // Empty folders (a test may set its fixture up again).
        std::filesystem::remove_all(exe_.path() / "e3hud");
        std::filesystem::remove_all(game_.path() / "UI");
        std::filesystem::create_directories(exe_.path() / "e3hud");
        std::filesystem::create_directories(game_.path() / "UI");
        overlay_canvas_set(&canvas_);
        reset_all();
        now_ms() = 100000;
        mk_clock_override_for_tests([]() -> uint64_t { return now_ms().load(); });
        plant_hud();
    }
    void TearDown() override {
        for (const std::string& name : switches_) mk_setenv(name.c_str(), nullptr);
        switches_.clear();
        mk_env_reset_for_tests();
        coop_mode_reset_for_tests();
        mk_clock_override_for_tests(nullptr);
        reset_all();
        overlay_canvas_set(nullptr);
        std::snprintf(g_exe_dir, sizeof g_exe_dir, "%s", saved_exe_.c_str());
        std::snprintf(g_game_dir, sizeof g_game_dir, "%s", saved_game_.c_str());
        GuestCodeTest::TearDown();
    }

    static std::atomic<uint64_t>& now_ms() {
        static std::atomic<uint64_t> now;  // the test clock (the pad scan threads read it too)
        return now;
    }
    static uint32_t now32() { return uint32_t(now_ms()); }
    void advance(uint64_t ms) { now_ms() += ms; }

    // Sets a switch (null removes it); the fixture removes it after the test.
    void set_switch(const char* name, const char* value) {
        mk_setenv(name, value);
        mk_env_reset_for_tests();
        coop_mode_reset_for_tests();
        switches_.push_back(name);
    }
    static void hud_item(bool on) { xbox_GfxSetIndex(xbox_GfxFind("e3_hud"), on ? 1 : 0); }
    static void pickups_item(bool on) { xbox_GfxSetIndex(xbox_GfxFind("e3_pickups"), on ? 1 : 0); }
    // The last complete frame used exactly these textures (as the presenter
    // switches the lists at a present).
    static void frame_used(std::initializer_list<uint32_t> keys) {
        for (const uint32_t key : keys) fhash_note(key);
        fhash_switch();
    }
    // The alternative HUD on and the frame in play.
    static void in_play() {
        hud_item(true);
        s_in_game.store(1);
    }

    // One pad read on `port` with the analog bytes of A, B and Y.
    static void pad(uint32_t port, uint8_t a, uint8_t b = 0, uint8_t y = 0) {
        xbox_pad_state state{};
        state.analog[0] = a;
        state.analog[1] = b;
        state.analog[3] = y;
        e3_pad(port, &state);
    }
    // A press and release of A, Y or B ('a', 'y', 'b') on `port`.
    static void press(uint32_t port, char button) {
        pad(port, button == 'a' ? 255 : 0, button == 'b' ? 255 : 0, button == 'y' ? 255 : 0);
        pad(port, 0);
    }

    void write_icon(const std::string& name, int w, int h) {
        write_all(exe_.path() / "e3hud" / (name + ".bmp"), prompt_bmp(w, h, prompt_ramp(w, h), true));
    }
    void write_icon(const std::string& name, int w, int h, const std::vector<uint32_t>& pixels) {
        write_all(exe_.path() / "e3hud" / (name + ".bmp"), prompt_bmp(w, h, pixels, true));
    }
    void write_game_file(const std::string& name, const std::string& bytes) { write_all(game_.path() / name, bytes); }

    // The game's HUD: the 16 gauges with distinct places, gauge 14 (the
    // rating gauge) with a text, the readout template, lists 0 to 11 at items
    // of their own with lists 0, 1, 10 and 11 shown, 5 villagers left,
    // experience 120 of 400, the level-10 element's y.
    static constexpr uint32_t kItems = 0x02200000;
    static void plant_hud() {
        using namespace hud_guest;
        for (uint32_t g = 0; g < 16; g++) {
            const uint32_t item = kGauges + kItemSize * g;
            wr32(item + kItemX, 10 + g);
            wr32(item + kItemY, 300 + g);
            wr32(item + kItemW, 50);
            wr32(item + kItemH, 12);
            wr32(item + kItemColour, 0xFF000000u | g);
            wr8(item + kItemShown, 1);
            wr32(item + kItemTex0, 0x1000 + g);
        }
        wr32(kRatingGauge + kItemTextPtr, 0x00401000);
        wr16(kRatingGauge + kItemText, 'R');
        wr32(kReadoutTemplate + kItemColour, 0xFF123456u);
        wr32(kReadoutTemplate + kItemTextPtr, 0x00402000);
        wr32(kReadoutTemplate + kItemW, 77);
        for (uint32_t n = 0; n < 21; n++) {
            const uint32_t entry = kListTable + 12 * n;
            if (n < 12) {
                wr32(entry, kItems + 0x1000 * n);
                wr32(entry + 4, 2);
            }
            wr32(entry + 8, 0xAB00 + n);
        }
        for (uint32_t n : {0u, 1u, 10u, 11u}) wr8(kListShown + n, 1);
        wr32(kVillagersLeft, 5);
        wr32(kExperience, 120);
        wr32(kExperienceGoal, 400);
        wr32(kLevel10Y, 200);
    }

    // An item's inline text as ASCII.
    static std::string inline_text(uint32_t item) {
        std::string s;
        for (uint32_t i = 0; i < 82; i++) {
            const uint16_t u = rd16(item + hud_guest::kItemText + 2 * i);
            if (!u) break;
            s.push_back(char(u));
        }
        return s;
    }

private:
    static void reset_all() {
        xbox_input_reset_for_tests();
        hud_reset_for_tests();
        fhash_reset_for_tests();
    }
    std::vector<std::string> switches_;
    TempDir exe_{"hud_state_exe"}, game_{"hud_state_game"};
    std::string saved_exe_, saved_game_;

protected:
    BlockCanvas canvas_;
};

}  // namespace vavodo_test
