// End to end on the bench: a path sound emitter of six points made by its
// real constructor and appends; the player walks along and away from it
// over frames, and the real update with the real nearest-point driver
// starts the sound in range, moves it with the player and stops it out of
// range. Then a cheat sequence entered button by button through the real
// entry step runs its effect, which toggles its byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "game_bodies.h"
#include "guest/actors/cheat_codes.h"
#include "guest/actors/path_sound_emitter.h"

using namespace vavodo_test;
namespace ps = actors::path_sound;
namespace ch = actors::cheat;

namespace VAVODO_TEST_FILE {
using namespace actors;

class EmitterAndCheatEndToEnd : public ActorBodiesBench {};

TEST_F(EmitterAndCheatEndToEnd, ASoundAlongAPathAndACheat) {
    ImagePlanter::natural().f32(kOneConstant, 1.0f).f32(kZeroConstant, 0.0f);
    ImagePlanter().f32(ps::kStopMargin, 20.0f).f32(ps::kStartMargin, 0.5f).f32(0x00170334, -1.0f);
    FakeFn start(0x000ED2F0, 0), stop(0x000ED6A0, 0), move(0x000EA740, 0);
    start.args(12).returns_eax(0x5001);
    stop.args(1);
    move.args(5);
    const uint32_t e = heap(ps::kBytes);
    GuestCall(0x000C54E0).ecx(e).pops(0).result(Result::Eax).run();
    const float path[6][2] = {{0, 0}, {100, 0}, {200, 0}, {200, 100}, {300, 100}, {400, 100}};
    for (const auto& p : path)
        GuestCall(0x000C56C0)
            .ecx(e)
            .args({vavodo_bits(p[0]), vavodo_bits(p[1]), vavodo_bits(0.0f)})
            .pops(12)
            .result(Result::None)
            .run();
    const uint32_t player = actor();
    wr32(0x0043B15C, player);
    struct Frame {
        float x, y;
        bool playing;
        float qx, qy;  // the sound's point when moved
    };
    const Frame frames[] = {
        {50, 250, false, 0, 0},      // 200 from the path: beyond 200.5
        {50, 150, true, 50, 0},      // starts at the foot point
        {150, -30, true, 150, 0},    // moved along
        {350, 190, true, 350, 100},  // the last segments
        {350, 330, false, 0, 0},     // 230 away: beyond 220, stopped
    };
    size_t moves = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.x * 1000 + f.y);
        wrf(player + game_object::kPosition, f.x);
        wrf(player + game_object::kPosition + 4, f.y);
        wrf(player + game_object::kPosition + 8, 0.0f);
        wrf(player + game_object::kPosition + 12, 1.0f);
        GuestCall(0x000C5570).ecx(e).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(e + ps::kHandle) != 0, f.playing);
        if (f.playing) {
            ASSERT_EQ(move.calls.size(), ++moves);
            EXPECT_EQ(move.calls.back().arg(0), 0x5001u);
            EXPECT_NEAR(as_float(move.calls.back().arg(1)), f.qx, 1e-3);
            EXPECT_NEAR(as_float(move.calls.back().arg(2)), f.qy, 1e-3);
        }
    }
    EXPECT_EQ(start.calls.size(), 1u);
    EXPECT_EQ(stop.calls.size(), 1u);

    // A cheat: held 6 and 16, then 13, 2, 13, 2.
    for (uint32_t i = 0; i < ch::kEntries; i++) wr32(ch::kTable + ch::kEntryBytes * i, 99);
    const uint32_t entry = ch::kTable + ch::kEntryBytes * 9;
    ImagePlanter().words(entry, {13, 2, 13, 2, 0x000C5AC0, 0});
    FakeFn port(0x000E8460, 0), held(0x000E88B0, 0), press(0x000E8960, 0), sound(0x000C3680, 0),
        toggle(0x00098F10, 0);
    held.args(2).body([](const FakeCall& c) { g_eax = c.arg(1) == 6 || c.arg(1) == 16; });
    std::set<uint32_t> pressed;
    press.args(2).body([&](const FakeCall& c) { g_eax = pressed.erase(c.arg(1)) ? 1 : 0; });
    sound.args(7);
    toggle.body([](const FakeCall&) { wr8(ch::kToggleA, rd8(ch::kToggleA) ^ 1); });
    GuestCall(0x000C5B30).pops(0).result(Result::Eax).run();
    std::vector<uint32_t> answers;
    for (const uint32_t b : {13u, 2u, 13u, 2u}) {
        pressed = {b};
        answers.push_back(GuestCall(0x000C5B50).pops(0).result(Result::Al).run().eax & 0xFF);
    }
    EXPECT_EQ(answers, (std::vector<uint32_t>{0, 0, 0, 1}));
    EXPECT_EQ(rd8(ch::kToggleA), 1u);
    EXPECT_EQ(sound.calls.size(), 1u);
}

}  // namespace
