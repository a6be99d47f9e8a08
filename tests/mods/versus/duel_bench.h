// A duel played frame by frame through the co-op player update override: the
// arena of ArenaBench with player 1's character and player 2's twin, both
// taken over by the co-op player model (player 1 the game's player, slot 0
// player 2's, started), their input components behind the co-op input
// dispatch override (the game's raise of an input bit runs for real), the
// game's player update over fakes of its callees, the extra player's step
// with only its versus phase real, the HUD drawn on the play screen, a play
// screen object and a music engine, the game's music start and stop and its
// frame step faked as recording FakeFns. The set-position method is the
// game's own, through the co-op override. A four-player match adds players
// 3 and 4 in slots 1 and 2.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "arena_bench.h"
#include "kernel/file_services.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/coop_step.h"
#include "mods/coop/player_step_bench.h"
#include "mods/coop/step_recorder.h"
#include "mods/mods_calls.h"
#include "runtime/guest_memory.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

namespace vavodo_test {

class DuelBench : public ArenaBench {
protected:
    using Base = ArenaBench;
    static constexpr uint32_t kScreenWord = 0x004AD050, kPlayScreenWord = 0x004AD054, kMusicEngineWord = 0x0043BCF8;
    static constexpr uint32_t kMusicStart = 0x000C31C0, kMusicStop = 0x000C3030, kFrameStep = 0x000E35F0;
    static constexpr uint32_t kInputComponent = 0x3D8, kRaisedInputs = 0x08, kSlotMoved = 0x6C;
    static constexpr uint32_t kFrameMs = 16;

    void SetUp() override {
        Base::SetUp();
        set_versus();
        set_players(2);
        place(p1_, -5.0f, 0.0f, 0.0f);
        place(p2_, 5.0f, 0.0f, 0.0f);
        // The extra player's step: its versus phase alone runs for real.
        StepRecorder::install();
        coop_step_phases.vs_step = coop_vs_step;
        body_ = std::make_unique<PlayerBodyFakes>(rd32(p1_ + 0x494), guest_ram(0x400));
        // The player update's down counter long run out: no countdown input.
        wrf(0x001B0C48, -1.0f);
        // The pads' analog query: sticks at rest.
        sticks_ = std::make_unique<FakeFn>(0x000E8540, 0);
        sticks_->args(2).body([](const FakeCall&) { vavodo_fpush(0.0); });
        // Player 1 the game's player; player 2 in slot 0 with his twin, started.
        coop_first_char = p1_;
        coop_slot_set(0);
        coop_p2 = coop_twin = p2_;
        coop_p2_t0 = static_cast<uint32_t>(now()) | 1u;
        // The play screen with its object, the HUD drawn, a music engine.
        wr32(kScreenWord, 6);
        play_screen_ = guest_ram(0x5000);
        wr32(kPlayScreenWord, play_screen_);
        wr32(kMusicEngineWord, guest_ram(0x100));
        hud_drawn();
        music_start_ = std::make_unique<FakeFn>(kMusicStart, 0);
        music_start_->args(4);
        music_stop_ = std::make_unique<FakeFn>(kMusicStop, 0);
        frame_step_ = std::make_unique<FakeFn>(kFrameStep, 0);
        // The set-position method is the game's: its scene object's "moved"
        // method (the hero class's slot +0x6C) is a recording fake.
        moved_ = std::make_unique<FakeFn>(0, 0);
        FakeVtable(kHeroClass).slot(kSlotMoved, *moved_);
    }
    void TearDown() override {
        wr32(kHeroClass + kSlotMoved, 0);
        moved_.reset();
        frame_step_.reset();
        music_stop_.reset();
        music_start_.reset();
        sticks_.reset();
        body_.reset();
        xbox_movie_skip_cb = nullptr;  // the match frame installs its own
        wr32(kMusicEngineWord, 0);
        wr32(kPlayScreenWord, 0);
        wr32(kScreenWord, 0);
        Base::TearDown();
    }

    // A four-player team match (free-for-all with `ffa`): players 3 and 4 in
    // slots 1 and 2 with their twins, started, with the health of players 1
    // and 2, already placed for the round (no late start); player 2's slot
    // live again.
    void four_player_match(bool ffa = false) {
        set_players(4);
        set_vs_team(ffa ? 0 : 1);
        set_vs_ffa(ffa ? 1 : 0);
        for (int s = 1; s < 3; s++) {
            uint32_t& c = s == 1 ? p3_ : p4_;
            c = fighter(float(s), 3.0f, 0.0f);
            coop_slot_set(s);
            coop_p2 = coop_twin = c;
            coop_p2_t0 = static_cast<uint32_t>(now()) | 1u;
            coop_slot_set(0);
            set_health(c, health(p1_));
            wr32(c + 0x300, rd32(p1_ + 0x300));
        }
        for (int32_t& placed : vs_px_placed) placed = 1;
    }
    // A match set up on this level instance, round 1 fought since `ms` ago.
    void fought_for(uint32_t ms) {
        vs_level_n = static_cast<int32_t>(coop_level_n);
        vs_have = 1;
        vs_state = 0;
        vs_round = 1;
        vs_t = vs_round_t0 = static_cast<uint32_t>(now()) - ms;
    }

    // One run of the game's player update (the co-op override), then the
    // clock `ms` on.
    void frame(uint32_t ms = kFrameMs) {
        GuestCall(0x0009C380).args({vavodo_bits(ms / 1000.0f)}).pops(0).result(Result::None).run();
        now() += ms;
    }
    // Frames until the clock has gone `ms` on.
    void frames_for(uint32_t ms) {
        for (uint32_t gone = 0; gone < ms; gone += kFrameMs) frame();
    }
    // The HUD stamp: drawn now (no scene), or last drawn `ms` ago.
    static void hud_drawn(uint32_t ms_ago = 0) { mk_hud_drawn_ms = now() - ms_ago; }

    // The input bits raised on a character's input component (the game's
    // dispatch ORs each posted input's bit in), and forgetting them.
    static uint64_t raised(uint32_t character) {
        const uint32_t at = character + kInputComponent + kRaisedInputs;
        return uint64_t(rd32(at)) | uint64_t(rd32(at + 4)) << 32;
    }
    static void clear_raised(uint32_t character) {
        wr32(character + kInputComponent + kRaisedInputs, 0);
        wr32(character + kInputComponent + kRaisedInputs + 4, 0);
    }
    static int32_t health(uint32_t character) { return static_cast<int32_t>(rd32(character + 0x2FC)); }
    static void set_health(uint32_t character, int32_t value) { wr32(character + 0x2FC, static_cast<uint32_t>(value)); }
    // The text of a guest string (at most 63 characters).
    static std::string guest_text(uint32_t at) {
        std::string s;
        for (uint32_t i = 0; i < 63; i++) {
            const uint8_t c = rd8(at + i);
            if (!c) break;
            s.push_back(static_cast<char>(c));
        }
        return s;
    }

    uint32_t play_screen_ = 0;
    uint32_t p3_ = 0, p4_ = 0;  // players 3 and 4 of a four-player match
    std::unique_ptr<PlayerBodyFakes> body_;
    std::unique_ptr<FakeFn> sticks_, music_start_, music_stop_, frame_step_, moved_;
};

}  // namespace vavodo_test
