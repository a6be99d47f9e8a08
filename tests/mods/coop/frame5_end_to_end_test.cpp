// Co-op frames end to end with the status report and the step's closing
// switches built: two players in clone mode through the real world update
// and the real HUD draw (which runs the probe's report and the frame driver
// with its once-a-second status report) for twelve seconds of test clock.
// The go-to test moves player 2 once at its time and the placement holds
// its catch-up for as long as the hold switch says, then brings him back;
// the checkpoint test writes a checkpoint that the checkpoint watch logs
// and keeps both level experiences for; player 1's weapon dump writes its
// files; and the status report's lines name the moves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "coop_test.h"
#include "frame_bench.h"
#include "mods/coop/coop_place.h"
#include "mods/coop/coop_queries.h"
#include "mods/coop/coop_slots.h"
#include "mods/coop/coop_state.h"
#include "mods/coop/placement.h"
#include "pathmap_planter.h"
#include "runtime/guest_args.h"
#include "runtime/guest_calls.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/image_planter.h"
#include "support/log_lines.h"
#include "support/test_files.h"

namespace VAVODO_TEST_FILE {

using namespace vavodo_test;

constexpr uint32_t kFlagsWord = 0x110, kShown = 0x29000;  // active, seen and drawn
constexpr uint32_t kScreen = 0x004AD050, kPlayScreen = 6;
constexpr uint32_t kCheckpointWord = 0x001BB360, kLevelExperience = 0x90;
constexpr uint32_t kSetPosition = 0x000865D0;

class CoopFrame5EndToEnd : public CoopFrameBench {
protected:
    void SetUp() override {
        CoopFrameBench::SetUp();
        // The HUD draw's own fade and element draw.
        fade_ = std::make_unique<FakeFn>(0x0003ECD0, 0);
        element_ = std::make_unique<FakeFn>(0x000C8940, 0);
    }
    void TearDown() override {
        fade_.reset();
        element_.reset();
        CoopFrameBench::TearDown();
    }
    // One game frame: the world update, then the HUD draw, then `ms` later.
    void game_frame(uint64_t ms = 100) {
        world_update();
        GuestCall(0x000CF450).pops(0).result(Result::Eax).run();
        now() += ms;
    }
    // Slot 0's take-over time.
    uint32_t taken_at() {
        uint32_t v = 0;
        coop_slot_peek(0, &coop_p2_t0, &v, 4);
        return v;
    }
    // A float of slot 0's saved image (slot 0 live, no context).
    static void wrf_image(uint32_t at, float v) {
        const uint32_t bits = vavodo_bits(v);
        for (int i = 0; i < 4; i++) coop_s2[at + i] = static_cast<unsigned char>(bits >> (8 * i));
    }
    std::unique_ptr<FakeFn> fade_, element_;
};

TEST_F(CoopFrame5EndToEnd, TwelveSecondsWithTheGoToTestTheCheckpointTestAndTheWeaponDump) {
    constexpr uint32_t kGotoAfter = 2000, kHold = 2500, kCkptAfter = 4000;
    TempDir folder;
    set_switch("MK_COOP_P2GOTO", "60,20,2000");
    set_switch("MK_COOP_P2GOTOHOLD", "2500");
    set_switch("MK_COOP_TESTCKPT", "4000");
    set_switch("MK_COOP_P1WDUMP", folder.path().string().c_str());
    plant_game(2);
    const uint32_t twin = twins_[0];
    PathmapPlanter pm;
    pm.put_on(p1_);
    pm.put_on(twin);
    wr32(p1_ + kFlagsWord, kShown);
    wr32(twin + kFlagsWord, kShown);
    wr32(kScreen, kPlayScreen);
    ImagePlanter::natural().u32(kHeroClass + 0x28, kSetPosition);
    // The set-position method's scene step puts the character where asked.
    FakeFn scene_position(0x000DE630, 12);
    scene_position.body([](const FakeCall& k) {
        for (uint32_t i = 0; i < 3; i++) wr32(k.ecx + 0xF0 + 4 * i, k.arg(i));
    });
    FakeFn node_position(0x00025DC0, 12);
    wrf(coop_rec_addr + kLevelExperience, 1234.75f);
    // The world's object step shuffles player 2 a quarter unit along y and
    // back, a step a frame, through his set-position method (as the game's
    // object step moves a character): a move the status report names.
    bool up = true;
    (*fakes_)[0x00089220].body([&](const FakeCall&) {
        const uint32_t c = p2_of(0);
        if (!c) return;
        const float y = rdf(c + 0xF4) + (up ? 0.25f : -0.25f);
        up = !up;
        g_ecx = c;
        vavodo_icall_args(kSetPosition, 0x00089300,
                          {vavodo_bits(rdf(c + 0xF0)), vavodo_bits(y), vavodo_bits(rdf(c + 0xF8))});
    });
    mk_hud_drawn_ms = now();

    LogLines log;
    const uint64_t start = now();
    game_frame(3001);
    game_frame(1);
    game_frame();  // taken over
    ASSERT_EQ(p2_of(0), twin);
    const uint32_t t0 = taken_at();
    ASSERT_NE(t0, 0u);
    // His own level experience, in his saved record.
    wrf_image(kCoopRecordAt + kLevelExperience, 321.25f);
    struct seen {
        uint64_t at;
        float x;
        uint32_t goto_t, checkpoint;
    };
    std::vector<seen> frames;
    while (now() - start < 12000) {
        const uint64_t at = now();
        game_frame();
        frames.push_back({at, rdf(twin + 0xF0), coop_goto_t, rd32(kCheckpointWord)});
    }
    const std::string text = log.text();

    // The go-to test: once, in the first frame of its time.
    EXPECT_EQ(count_of(text, "[COOPGOTO] test: player 2 put at 60.0 20.0 5.0\n"), 1u) << text;
    uint64_t goto_at = 0;
    for (const seen& f : frames)
        if (!goto_at && f.at - t0 >= kGotoAfter) goto_at = f.at;
    ASSERT_NE(goto_at, 0u);
    EXPECT_EQ(coop_goto_t, static_cast<uint32_t>(goto_at) | 1u);
    // The catch-up held while the hold runs, then its half second, then
    // back beside player 1.
    uint64_t back_at = 0;
    for (const seen& f : frames) {
        if (f.at < goto_at) {
            EXPECT_EQ(f.goto_t, 0u) << f.at;
            continue;
        }
        if (f.x == 60.0f) {
            EXPECT_EQ(back_at, 0u) << "moved once: " << f.at;
            continue;
        }
        if (!back_at) back_at = f.at;
    }
    ASSERT_NE(back_at, 0u) << text;
    // The catch-up's half second (more than 500 ms) from the first frame
    // the hold no longer holds.
    const auto age = [](uint64_t at, uint64_t timer) {
        return static_cast<int64_t>(at) - static_cast<int64_t>(timer | 1u);
    };
    uint64_t far_from = 0, due = 0;
    for (const seen& f : frames) {
        if (!far_from && age(f.at, goto_at) >= kHold) far_from = f.at;
        if (far_from && !due && age(f.at, far_from) > 500) due = f.at;
    }
    EXPECT_EQ(back_at, due);
    EXPECT_GT(back_at - goto_at, kHold + 500u);
    EXPECT_EQ(count_of(text, "[COOP2] catch-up: player 2 50.0 units from player 1, put beside him\n"), 1u) << text;
    EXPECT_LT(std::hypot(rdf(twin + 0xF0) - 10.0f, rdf(twin + 0xF4) - 20.0f), 5.0f) << "beside player 1";

    // The checkpoint test writes player 1's level experience (truncated) as
    // the checkpoint; the watch logs it and keeps both level experiences.
    for (const seen& f : frames) EXPECT_EQ(f.checkpoint, f.at - t0 >= kCkptAfter ? 1234u : 0u) << f.at;
    EXPECT_EQ(count_of(text, "[CHECKPT] test: a checkpoint taken (id 0, player 1's level experience 1234)\n"), 1u)
        << text;
    EXPECT_EQ(count_of(text, "[CHECKPT] 0x1BB354: id 0, 0, 0 | 000004D2 00000000 00000000 00000000 00000000 "
                             "00000000 (screen 6, level 0)\n"),
              1u)
        << text;
    EXPECT_EQ(count_of(text, "[CHECKPT] checkpoint: level experience player 1 1235, player 2 321 kept for a reload\n"),
              1u)
        << text;
    EXPECT_EQ(coop_ck_valid, 1);
    EXPECT_EQ(coop_ck_p1, 1234.75f);
    EXPECT_EQ(coop_ck_p2, 321.25f);

    // The weapon dumps: one file at most every 250 ms from the take-over
    // (every third frame here), each of its whole size, numbered from 000.
    const std::vector<std::string> lines = lines_of(text);
    std::vector<uint32_t> dump_ms;
    for (const std::string& line : lines) {
        unsigned n = 0, ms = 0;
        if (std::sscanf(line.c_str(), "[P1WDUMP] w%3u at %u ms: player 2 not aiming", &n, &ms) != 2) continue;
        EXPECT_EQ(n, dump_ms.size()) << line;
        dump_ms.push_back(ms);
    }
    ASSERT_GE(dump_ms.size(), 28u) << text;
    for (size_t n = 1; n < dump_ms.size(); n++) EXPECT_EQ(dump_ms[n] - dump_ms[n - 1], 300u) << n;
    for (size_t n = 0; n <= dump_ms.size(); n++) {
        char name[16];
        std::snprintf(name, sizeof name, "w%03zu.bin", n);
        if (n == dump_ms.size()) {
            EXPECT_FALSE(std::filesystem::exists(folder.path() / name)) << name;
        } else {
            EXPECT_EQ(std::filesystem::file_size(folder.path() / name), 27136u) << name;
        }
    }
    EXPECT_EQ(count_of(text, "[P1WDUMP] slot "), 0u) << "player 1 has no weapon";

    // The status report every second from the take-over: player 2 at the
    // go-to spot from the test's second until the catch-up, and the moves of
    // his shuffle named by the function that made them, counted per report.
    std::vector<uint32_t> report_t;
    std::vector<float> report_x;
    std::vector<std::string> moved;
    for (size_t i = 0; i < lines.size(); i++) {
        unsigned t = 0;
        float x1 = 0, y1 = 0, z1 = 0, x2 = 0;
        if (std::sscanf(lines[i].c_str(), "[COOP2] t %u  P1 %f %f %f hp %*d | P2 %f", &t, &x1, &y1, &z1, &x2) != 5)
            continue;
        report_t.push_back(t);
        report_x.push_back(x2);
        std::string named;
        for (size_t j = i + 1; j < lines.size() && lines[j].rfind("[COOP2] t ", 0) != 0; j++)
            if (lines[j].rfind("[COOP2]          P2 moved by ", 0) == 0) named += lines[j];
        moved.push_back(named);
    }
    ASSERT_EQ(report_t.size(), 8u) << text;
    for (size_t i = 0; i < report_t.size(); i++) {
        SCOPED_TRACE(report_t[i]);
        EXPECT_EQ(report_t[i], 1000u * (i + 1));
        const bool away = report_t[i] >= kGotoAfter && report_t[i] < back_at - t0;
        EXPECT_EQ(report_x[i], away ? 60.0f : 7.5f);
        if (i > 0) {
            EXPECT_EQ(moved[i], "[COOP2]          P2 moved by 000865D0: 10 calls, sum of squared steps 0.6250");
        }
    }
}

}  // namespace VAVODO_TEST_FILE
