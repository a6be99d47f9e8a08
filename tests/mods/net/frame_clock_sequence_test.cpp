// The frame-step override through the game's real frame step: sequences of
// measured frames and what the world, the game, level and lockstep clocks,
// the total-time fields and the per-frame ticks make of them; and a co-op
// slot switch, which leaves every clock and the netplay record alone.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

#include "clock_fixture.h"
#include "mods/coop/coop_slots.h"
#include "mods/fixes/sound_rules.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

class FrameSequences : public ClockTest {
protected:
    // The frame ms the game's frame step makes of a frame of the counter.
    static float measured_ms(double ms) {
        const double t = static_cast<double>(std::llround(ms * 1000.0)) / static_cast<double>(kCountsPerSecond);
        return static_cast<float>(static_cast<double>(kMsFactor) * t);
    }
};

struct Frame {
    double measured;                 // ms of the counter
    float world;                     // the frame ms the world gets
    uint32_t game, level, lockstep;  // the clocks after the frame
    double total_s = 0;              // the meeting's total seconds; 0: the totals as the game computed them
    int meeting = -1, running = -1;  // set before the frame (-1 kept)
};

struct Sequence {
    const char* name;
    const char* fake_ms;
    bool no_carry, lockstep, paused;
    net_test_setup net;
    std::vector<Frame> frames;
};

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

TEST_F(FrameSequences, WorldTimeClocksAndTotalsFrameByFrame) {
    const net_test_setup offline{};
    const net_test_setup stepping{.role = 1, .players = 2, .meeting = 1, .step_running = 1, .step_ms = 33.5f};
    const net_test_setup joiner{.role = 2, .me = 1, .meeting = 1, .step_running = 1, .step_ms = 33.5f};
    const Sequence sequences[] = {
        {"12.5 ms frames carry their half milliseconds",
         nullptr, false, false, false, offline,
         {{12.5, 12, 12, 12, 12}, {12.5, 13, 25, 25, 25}, {12.5, 12, 37, 37, 37}, {12.5, 13, 50, 50, 50}}},
        {"MK_NO_MSCARRY passes 12.5 on",
         nullptr, true, false, false, offline,
         {{12.5, 12.5f, 12, 12, 13}, {12.5, 12.5f, 24, 24, 26}}},
        {"0.4 ms waits in the carry, 0.7 ms more makes one",
         nullptr, false, false, false, offline,
         {{0.4, 0, 0, 0, 0}, {0.7, 1, 1, 1, 1}}},
        {"a 150 ms frame: level clock reset, only the lockstep clock moves",
         nullptr, false, false, false, offline,
         {{12.5, 12, 12, 12, 12}, {150, 150, 12, 0, 162}, {12.5, 12, 24, 12, 174}}},
        {"MK_FAKE_FRAME_MS=20 offline",
         "20", false, false, false, offline,
         {{7.3, 20, 20, 20, 20}, {33.1, 20, 40, 40, 40}}},
        {"MK_FAKE_FRAME_MS=20: a frame the host took 150 ms for keeps the level clock",
         "20", false, false, false, offline,
         {{7.3, 20, 20, 20, 20}, {150, 20, 40, 40, 40}, {99.9, 20, 60, 60, 60}}},
        {"MK_FAKE_FRAME_MS=20 under MK_LOCKSTEP: totals from 1000 s",
         "20", false, true, false, offline,
         {{7.3, 20, 20, 20, 20, 1000.02}, {33.1, 20, 40, 40, 40, 1000.04}}},
        {"paused: the zeroed frame time stays zero",
         "20", false, true, true, offline,
         {{12.5, 0, 0, 0, 0, 1000.02}, {12.5, 0, 0, 0, 0, 1000.04}}},
        {"online: the step length, and a new meeting restarts totals and carry",
         nullptr, false, false, false, stepping,
         {{10, 33, 33, 33, 33, 1000.0335},
          {10, 34, 67, 67, 67, 1000.067},
          {10, 33, 100, 100, 100, 1000.0335, 2}}},
        {"online without a running step: measured time, no carry, lockstep clock still",
         nullptr, false, false, false, joiner,
         {{10, 33, 33, 33, 33, 1000.0335},
          {12.7, 12, 45, 45, 33, 0, -1, 0},
          {10, 33, 78, 78, 66, 1000.067, -1, 1}}},
        {"online: a 150 ms step (a wait for the others) keeps the level clock, out of a step it is reset",
         nullptr, false, false, false, stepping,
         {{10, 33, 33, 33, 33, 1000.0335},
          {150, 34, 67, 67, 67, 1000.067},
          {150, 150, 67, 0, 67, 0, -1, 0}}},
        {"online on the fast clock: the step length in a step, MK_FAKE_FRAME_MS out of it, the totals the game's",
         "20", false, false, false, joiner,
         {{10, 33, 33, 33, 33, 1000.0335},
          {12.7, 20, 53, 53, 33, 0, -1, 0},
          {10, 33, 86, 86, 66, 1000.067, -1, 1}}},
    };
    LogLines quiet;  // the slam tick's lines
    for (const Sequence& s : sequences) {
        SCOPED_TRACE(s.name);
        reset_hero_hooks();
        set_switch("MK_FAKE_FRAME_MS", s.fake_ms);
        set_switch("MK_NO_MSCARRY", s.no_carry ? "1" : nullptr);
        set_switch("MK_LOCKSTEP", s.lockstep ? "1" : nullptr);
        set_switch("MK_GOD", "1");
        // Co-op's god tick fills the extra player's health.
        set_coop_mode(1);
        const uint32_t second = guest_ram(0x400);
        wr32(second + 0x300, 250);
        coop_p2 = second;
        net_set_for_tests(s.net);
        wr32(kClockPaused, s.paused ? 1 : 0);
        for (size_t k = 0; k < s.frames.size(); k++) {
            const Frame& f = s.frames[k];
            SCOPED_TRACE(k);
            net_test_setup now_net = s.net;
            if (f.meeting >= 0) now_net.meeting = static_cast<uint32_t>(f.meeting);
            if (f.running >= 0) now_net.step_running = static_cast<uint8_t>(f.running);
            net_set_for_tests(now_net);
            // The host was heard just now: a joiner out of play stays in the game.
            net_live().s_peer_seen[0] = static_cast<uint32_t>(mk_tick_ms());
            troll_slam_due[0] = 1;  // due long ago: the slam tick clears it
            wr32(second + 0x2FC, 5);

            frame(f.measured);

            EXPECT_EQ(bits(world_ms()), bits(f.world)) << world_ms();
            EXPECT_EQ(mk_game_ms, f.game);
            EXPECT_EQ(mk_lvl_ms, f.level);
            EXPECT_EQ(mk_net_ms(), f.lockstep);
            // The frame time as the game's body left it: the measurement, or 0 paused.
            EXPECT_EQ(bits(mk_real_ms), bits(s.paused ? 0.0f : measured_ms(f.measured)));
            const bool ticks = f.world >= 1 && f.world < 100;
            if (!s.no_carry && ticks) {
                EXPECT_EQ(bits(rdf(kFirstSet + kSetFrameSeconds)), bits(static_cast<float>(f.world * 0.001)));
            }
            if (f.total_s > 0) {
                const float seconds = static_cast<float>(f.total_s), ms = static_cast<float>(f.total_s * 1000.0);
                for (uint32_t set : {kFirstSet, kSecondSet}) {
                    const bool zeroed = s.paused && set == kFirstSet;
                    EXPECT_NEAR(rdf(set + kSetTotalSeconds), zeroed ? 0.0f : seconds, 1e-4) << set;
                    EXPECT_NEAR(rdf(set + kSetTotalMs), zeroed ? 0.0f : ms, 0.07) << set;
                }
            } else {
                EXPECT_EQ(rd32(kFirstSet + kSetTotalMs), rd32(kMeasuredSet + kSetTotalMs));
                EXPECT_EQ(rd32(kFirstSet + kSetTotalSeconds), rd32(kMeasuredSet + kSetTotalSeconds));
            }
            EXPECT_EQ(troll_slam_due[0], ticks ? 0u : 1u);
            EXPECT_EQ(rd32(second + 0x2FC), ticks ? 250u : 5u);
        }
    }
}

TEST_F(FrameSequences, TheCarryHoldsTheFractionLeft) {
    frame(0.4);
    EXPECT_NEAR(frame_clock_carry_for_tests(), 0.4, 1e-6);
    frame(0.7);
    EXPECT_NEAR(frame_clock_carry_for_tests(), 0.1, 1e-6);
    frame(150);
    EXPECT_EQ(frame_clock_carry_for_tests(), 0.0);
}

// On the fast clock every set's frame lasts the fixed length whatever the
// host measured (a frame the game switched off stays 0), so the seconds the
// loading finish adds up from the measured set count frames, not host time.
TEST_F(FrameSequences, FixedFramesGiveEverySetTheFixedLength) {
    constexpr uint32_t kUnscaledStopped = 0x4B8B88;
    struct Case {
        const char* name;
        const char* fake_ms;
        uint32_t paused, unscaled_stopped;
        float world, unscaled, measured;  // frame ms; -1: the host's measurement
    } cases[] = {
        {"20 ms frames", "20", 0, 0, 20, 20, 20},
        {"paused: the world's frame stays 0", "20", 1, 0, 0, 20, 20},
        {"the unscaled time stopped stays 0", "20", 0, 1, 20, 0, 20},
        {"12.25 ms frames: the world's whole milliseconds, the others the length", "12.25", 0, 0, -1, 12.25f, 12.25f},
        {"measured frames keep the host's", nullptr, 0, 0, -1, -1, -1},
    };
    const double host_frames[] = {7.3, 33.1, 150.0, 0.4, 19.9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame_clock_reset_for_tests();
        set_switch("MK_FAKE_FRAME_MS", c.fake_ms);
        wr32(kClockPaused, c.paused);
        wr32(kUnscaledStopped, c.unscaled_stopped);
        double loading_seconds = 0, want_seconds = 0;
        for (double host : host_frames) {
            SCOPED_TRACE(host);
            frame(host);
            const auto want = [&](float fixed) { return fixed < 0 ? measured_ms(host) : fixed; };
            if (c.world >= 0) {
                EXPECT_EQ(bits(world_ms()), bits(c.world));
            }
            EXPECT_EQ(bits(rdf(kSecondSet + kSetFrameMs)), bits(want(c.unscaled)));
            EXPECT_EQ(bits(rdf(kMeasuredSet + kSetFrameMs)), bits(want(c.measured)));
            if (c.unscaled >= 0) {
                EXPECT_EQ(bits(rdf(kSecondSet + kSetFrameSeconds)), bits(static_cast<float>(c.unscaled * 0.001)));
            }
            if (c.measured < 0) continue;
            EXPECT_EQ(bits(rdf(kMeasuredSet + kSetFrameSeconds)), bits(static_cast<float>(c.measured * 0.001)));
            EXPECT_EQ(bits(mk_real_ms), bits(c.paused ? 0.0f : measured_ms(host))) << "the game's own measurement";
            loading_seconds += rdf(kMeasuredSet + kSetFrameSeconds);
            want_seconds += static_cast<float>(c.measured * 0.001);
        }
        EXPECT_EQ(loading_seconds, want_seconds);
    }
    wr32(kClockPaused, 0);
    wr32(kUnscaledStopped, 0);
}

TEST_F(FrameSequences, MeasuredFramesOfTheUnscaledSetAreLeftAlone) {
    frame(12.5);
    EXPECT_EQ(bits(rdf(kSecondSet + kSetFrameMs)), bits(rdf(kMeasuredSet + kSetFrameMs)));
    EXPECT_EQ(bits(mk_real_ms), bits(rdf(kMeasuredSet + kSetFrameMs)));
}

TEST_F(FrameSequences, CalledAtItsAddressItPopsNothingAndKeepsTheRegisters) {
    // GuestCall checks ebx, esi, edi and ebp; eax, ecx and edx are what the
    // game's body leaves (it uses none of them).
    for (uint32_t i = 0; i < 4; i++) wrf(kMeasuredSet + 4 * i, 12.5f);
    g_ebx = 0xB0B0B0B0;
    const GuestCallResult r = GuestCall(0x000E3350).ecx(0x0C0C0C0C).pops(0).result(Result::None).run();
    EXPECT_EQ(r.ecx, 0x0C0C0C0Cu);
    EXPECT_EQ(r.edx, static_cast<uint32_t>(kPoison));
    EXPECT_EQ(world_ms(), 12.0f);  // the override ran
}

TEST_F(FrameSequences, ACoopSlotSwitchLeavesClocksAndRecordAlone) {
    net_set_for_tests({.role = 1, .meeting = 3, .step_running = 1, .step_ms = 20.5f});
    coop_slot_ctor();
    frame(12.5);
    frame(12.5);
    const uint32_t game = mk_game_ms, level = mk_lvl_ms, lockstep = mk_net_ms();
    const float real = mk_real_ms;
    const double carry = frame_clock_carry_for_tests();
    auto record = std::make_unique<net_state>();
    std::memcpy(static_cast<void*>(record.get()), &net_live(), sizeof(net_state));
    for (int slot : {1, 2, 0}) {
        SCOPED_TRACE(slot);
        coop_slot_set(slot);
        EXPECT_EQ(mk_game_ms, game);
        EXPECT_EQ(mk_lvl_ms, level);
        EXPECT_EQ(mk_net_ms(), lockstep);
        EXPECT_EQ(bits(mk_real_ms), bits(real));
        EXPECT_EQ(frame_clock_carry_for_tests(), carry);
        EXPECT_EQ(std::memcmp(record.get(), &net_live(), sizeof(net_state)), 0);
    }
    // The next frame goes on from the same carry: 20.5 with nothing the two before left.
    frame(12.5);
    EXPECT_EQ(world_ms(), 20.0f);
    EXPECT_EQ(mk_game_ms, game + 20);
    coop_slot_set(0);
}

}  // namespace
