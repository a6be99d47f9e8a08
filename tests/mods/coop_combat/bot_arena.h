// The bots' behaviour fixture: a clone-mode level of two players, player 2's
// twin taken over by the real take-over and played by the bot. One frame is
// the game's controller port update (which polls player 2's virtual pad
// through the pad poll override: the bot writes it, and the update copies
// it into port 1's record), then the player update override, which runs the
// game's hero update for player 1 and, inside the twin's context, for him:
// the real stick step and movement step read port 1's stick through the
// game's analog query, set the twin's steering point and post his inputs.
// The game moves characters by their animations, which cannot be loaded
// here: the arena stands in for that one step by moving the twin 0.3 units a
// frame toward the steering point his update set. Everything else is the
// real code. The view at the camera word looks along the heading the stick
// step turns the stick by (unless a test turns it away), the HUD is drawn
// every frame and the clock moves 33 ms a frame.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "coop_combat_test.h"
#include "guest/core/controller_bench.h"
#include "guest/core/controller_ports.h"
#include "input/pad_state.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/frame_bench.h"
#include "mods/coop/pathmap_planter.h"
#include "mods/mods_calls.h"
#include "mods/net/frame_clock.h"
#include "runtime/controller_overrides.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

namespace vavodo_test {

// What one arena frame did.
struct ArenaFrame {
    unsigned char pad[18];  // the pad the bot wrote, as port 1's record got it
    uint64_t inputs;        // the twin's pending input bits after his update
    bool steered;           // his update set a steering point this frame
    float x, y;             // where he stands after the frame's move
    int16_t stick_x() const { return axis(10); }
    int16_t stick_y() const { return axis(12); }
    bool pressed(int button) const { return pad[2 + button] != 0; }
    bool all_zero() const {
        for (unsigned char b : pad)
            if (b) return false;
        return true;
    }

private:
    int16_t axis(int at) const {
        int16_t v;
        std::memcpy(&v, pad + at, 2);
        return v;
    }
};

class BotArena : public CoopCombatTestOn<CoopFrameBench> {
protected:
    using Base = CoopCombatTestOn<CoopFrameBench>;
    static constexpr uint32_t kScreen = 0x004AD050, kPlayScreen = 6;
    static constexpr uint32_t kTurnWord = 0x0043B288;
    static constexpr float kStep = 0.3f;          // the stand-in for the animations' move
    static constexpr uint32_t kFrameMs = 33;
    // Character words.
    static constexpr uint32_t kX = 0xF0, kY = 0xF4, kName = 0x18, kFlags = 0x110, kSeen = 0x1000;
    static constexpr uint32_t kPending = 0x3D8 + 0x08;

    bool sticks_from_ports() const override { return true; }

    void SetUp() override {
        Base::SetUp();
        ports_.plant(controller_bench::kNatural);
        wrf(kTurnWord, 6.2831855f);  // a whole turn, so that a stick to the right turns the right way
        host_pad() = {};
        g_pad_state_for_tests = [](uint32_t port, xbox_pad_state* state) -> uint32_t {
            if (port != 1 || !host_pad().connected) return 1167;  // no host pad
            *state = host_pad().state;
            return 0;
        };
        changes_.body([](const FakeCall& c) {
            wr32(c.arg(1), 0);
            wr32(c.arg(2), 0);
        });
        changes_.returns_eax(0);
        rumble_.returns_eax(0);
        devices_.returns_eax(0);
        set_switch("MK_COOP_P2BOT", "1");
        wr32(kScreen, kPlayScreen);
        plant_game(2);
        ground_ = std::make_unique<PathmapPlanter>(ground_plan());
        ground_->put_on(p1_);
        ground_->put_on(twins_[0]);
        look_along_heading(0.0f);
        // The real take-over beside player 1, as the level's frames bring it,
        // then arena frames until the placement has settled.
        hud_drawn();
        CoopFrameBench::frame(3001);
        hud_drawn();
        CoopFrameBench::frame(1);
        hud_drawn();
        CoopFrameBench::frame();
        twin_ = twins_[0];
        ASSERT_EQ(coop_p2, twin_) << "the twin taken over";
        for (int i = 0; i < 60 && (coop_place_frames > 0 || coop_start_place != 0); i++) frame();
        ASSERT_EQ(coop_place_frames, 0);
        ASSERT_EQ(coop_start_place, 0);
        ASSERT_EQ(coop_slot_cur, 0);
    }
    void TearDown() override {
        g_pad_state_for_tests = nullptr;
        frozen_view_.reset();
        ground_.reset();
        Base::TearDown();
    }

    // Open ground under everybody: 64 x 64 cells of 2 from (-54, -44), player
    // 1 (at 10, 20) in cell (32, 32).
    static PathmapPlan ground_plan() {
        PathmapPlan plan;
        plan.minx = -54.0f;
        plan.miny = -44.0f;
        plan.width = 64;
        plan.height = 64;
        return plan;
    }
    PathmapPlanter& ground() { return *ground_; }
    // A character of the level stands on the ground's grid.
    void on_ground(uint32_t c) { ground_->put_on(c); }

    // The view looks along the stick step's heading turned by `off` radians
    // (its eye-to-target direction (-sin, cos) of the heading plus off). The
    // camera update takes its heading from that direction again on the next
    // frame unless the view is frozen.
    void look_along_heading(float off) {
        const double h = static_cast<double>(rdf(view_ + 0x60)) + off;
        const float ex = 10.0f, ey = 10.0f;
        wrf(view_ + 0x50, ex), wrf(view_ + 0x54, ey), wrf(view_ + 0x58, 12.0f);
        wrf(view_ + 0x40, static_cast<float>(ex - 8.0 * std::sin(h)));
        wrf(view_ + 0x44, static_cast<float>(ey + 8.0 * std::cos(h)));
        wrf(view_ + 0x48, 5.0f);
    }

    // The camera update skipped from now on: the view's heading stays as it
    // is whatever its eye and target say.
    void freeze_view() { frozen_view_.emplace(0x00068DC0, 4); }

    // A character of the level in coop_chars: role 3 enemy, 2 companion; seen
    // unless told otherwise.
    uint32_t character(float x, float y, uint32_t role, int32_t health = 100, const char* name = nullptr,
                       bool seen = true) {
        const uint32_t c = hero(x, y, health, role);
        on_ground(c);
        wr32(c + kFlags, seen ? kSeen : 0);
        if (name) {
            const uint32_t text = heap(32);
            for (uint32_t i = 0; name[i] && i < 31; i++) wr8(text + i, static_cast<uint8_t>(name[i]));
            wr32(c + kName, text);
        }
        coop_chars[coop_nchars++] = c;
        return c;
    }
    uint32_t enemy(float x, float y, const char* name = nullptr) { return character(x, y, 3, 100, name); }
    uint32_t companion(float x, float y) { return character(x, y, 2); }

    static void place(uint32_t c, float x, float y) {
        wrf(c + kX, x);
        wrf(c + kY, y);
    }
    static float distance(uint32_t a, uint32_t b) {
        return std::hypot(rdf(a + kX) - rdf(b + kX), rdf(a + kY) - rdf(b + kY));
    }

    // The HUD's heartbeat off (a scene) or on again.
    void hud_off() { hud_ = false; }
    void hud_on() { hud_ = true; }
    // The lockstep clock drives the bots' clock from now on (MK_LOCKSTEP, its
    // cached reading forgotten): 1000000 + `ms`, 33 ms on each frame.
    void use_lockstep(uint32_t ms = 0) {
        set_switch("MK_LOCKSTEP", "1");
        frame_clock_reset_for_tests();
        mk_net_ms_set_for_tests(ms);
        lockstep_ = true;
    }

    // One arena frame, then the clock 33 ms on.
    ArenaFrame frame() {
        if (hud_) hud_drawn();
        moves_.clear();
        wr64(twin_ + kPending, 0);
        GuestCall(0x000E7DB0).pops(0).result(Result::None).run();  // the port update, polling port 1
        ArenaFrame f{};
        for (uint32_t i = 0; i < 18; i++) f.pad[i] = rd8(pad::record(1) + i);
        GuestCall(0x0009C380).args({vavodo_bits(0.033f)}).pops(0).result(Result::None).run();
        f.inputs = rd64(twin_ + kPending);
        for (const MoveAsked& m : moves_) f.steered |= m.player == twin_;
        if (f.steered) walk_twin();
        f.x = rdf(twin_ + kX);
        f.y = rdf(twin_ + kY);
        now() += kFrameMs;
        if (lockstep_) mk_net_ms_set_for_tests(mk_net_ms() + kFrameMs);
        return f;
    }
    std::vector<ArenaFrame> frames(int n) {
        std::vector<ArenaFrame> v;
        for (int i = 0; i < n; i++) v.push_back(frame());
        return v;
    }

    // Player 2's host pad (none unless a test plugs one in): what reaches the
    // game when no bot drives him.
    struct HostPad {
        bool connected;
        xbox_pad_state state;
    };
    static HostPad& host_pad() {
        static HostPad pad;
        return pad;
    }

    uint32_t twin_ = 0;

private:
    void hud_drawn() { mk_hud_drawn_ms = mk_sim_tick(); }
    // The twin 0.3 toward the steering point of his brain (at most onto it).
    void walk_twin() {
        const uint32_t brain = rd32(twin_ + 0x494);
        const float tx = rdf(brain + 0x10), ty = rdf(brain + 0x14);
        const float x = rdf(twin_ + kX), y = rdf(twin_ + kY);
        const float d = std::hypot(tx - x, ty - y);
        if (!(d > 0.0f)) return;
        const float s = d < kStep ? d : kStep;
        place(twin_, x + (tx - x) / d * s, y + (ty - y) / d * s);
    }

    controller_bench::ControllerBench ports_;
    std::unique_ptr<PathmapPlanter> ground_;
    std::optional<FakeFn> frozen_view_;
    FakeFn changes_{0x001698C1, 12}, rumble_{0x00169845, 8}, devices_{0x0016989F, 4};
    bool hud_ = true, lockstep_ = false;

    // The ranged fight's controls.
protected:
    // The hero's target lock step and attack handler join the movement step
    // in the frame handler table, with an action map giving the lock the left
    // trigger and the attack A (the bench's controls 14 and 6); the third
    // level, past the two where the lock stays off.
    void ranged_controls() {
        const uint32_t map = heap(8 * 3);
        const uint32_t entries[][2] = {{kLockAction, 14}, {kAttackAction, 6}, {0xFFFFFFFF, 0}};
        for (uint32_t i = 0; i < 3; i++) wr32(map + 8 * i, entries[i][0]), wr32(map + 8 * i + 4, entries[i][1]);
        wr32(0x004ACD38, map);
        wr32(0x004ACD3C, 2);
        const uint32_t handlers[] = {0x000982F0, 0x0009AA90};
        for (uint32_t k = 0; k < 2; k++) {
            wr32(kHandlerTable + 12 * (k + 1) + 4, handlers[k]);
            wr32(kHandlerTable + 12 * (k + 1) + 8, 0);
        }
        wr32(0x001BB2A4, 2);
    }
    static constexpr uint32_t kLockAction = 6, kAttackAction = 8;
    // The inputs the hero update posts for the lock and the attack.
    static constexpr int kLockInput = 50, kAttackInput = 48;
};

}  // namespace vavodo_test
