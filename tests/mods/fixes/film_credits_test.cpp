// The film skip over the landed playback with the film player faked, and the
// credits scroll step over the landed roll step with its bottom advance faked.
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../guest/core/film_fakes.h"
#include "hero_hook_test.h"
#include "mods/fixes/coop_probe.h"
#include "mods/versus/vs_credits.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"

using namespace vavodo_test;
using film_fakes::FilmPlayer;

namespace VAVODO_TEST_FILE {

constexpr uint32_t kPrimaryPort = 0x001CB8B4;

// Runs the film routine at 0x000E8B70 with its callees replaced by fakes, so a test controls time,
// the pad and the film's length. What happened is read back from the returned byte, the log and
// the fakes' recorded calls.
class FilmSkip : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        film_ = guest_ram(0x100);
        name_ = guest_ram(0x1000);
        player_ = std::make_unique<FilmPlayer>(film_);
        wr32(kPrimaryPort, 0xFFFFFFFF);  // no port remembered: the skip asks 0x000E8740
        // Each pair is a guest address and the bytes of arguments that the fake takes off the
        // stack on return, 0 where the caller cleans up.
        for (const auto& [address, pops] : std::vector<std::pair<uint32_t, uint32_t>>{
                 {0x0012A146, 0}, {0x000E3540, 0}, {0x000E8B20, 0}, {0x000E8740, 0}, {0x000E8AA0, 0},
                 {0x000E8320, 0}, {0x000EC2F0, 0}, {0x000EC350, 0}, {0x000E01C0, 0}, {0x000DFFD0, 0},
                 {0x000DFFE0, 0}, {0x000E00E0, 0}, {0x000E01E0, 0}, {0x00118A90, 24}, {0x000E1DE0, 0},
                 {0x000E2000, 0}, {0x00117AD0, 8}, {0x001160F0, 4}, {0x000DB950, 8}, {0x000E0280, 0},
                 {0x000E3CA0, 0}, {0x00118A70, 16}, {0x001181A0, 16}, {0x00114AF0, 0}})
            fakes_[address] = std::make_unique<FakeFn>(address, pops);
        // Kept out of the list because it returns a floating-point value: its body has to leave
        // one on the FPU stack for the caller to take.
        fakes_[0x000C30E0] = std::make_unique<FakeFn>(0x000C30E0, 0);
        fakes_[0x000C30E0]->body([](const FakeCall&) { vavodo_fpush(0.7); });
        // Each frame's clock step takes 40 ms of the test clock.
        fakes_[0x000E3540]->body([](const FakeCall&) { now() += 40; });
        // The pad's skip is held throughout.
        fakes_[0x000E8740]->body([](const FakeCall&) { g_eax = 1; });
    }
    // The copy includes the terminating zero, so a shorter name never runs on into the rest of an
    // earlier one.
    uint32_t play(const std::string& name, uint32_t mode) {
        vavodo_copy_in(name_, name.c_str(), static_cast<uint32_t>(name.size() + 1));
        return play_at(name_, mode);
    }
    // Takes a raw guest address, so a test can also pass one that holds no name, such as 0.
    uint32_t play_at(uint32_t name, uint32_t mode) {
        // The result is a byte in AL, so the upper bits of eax are masked off before comparing.
        return GuestCall(0x000E8B70).args({name, mode, 0x7777, 0}).pops(0).result(Result::Al).run().eax & 0xFF;
    }
    uint32_t film_ = 0, name_ = 0;
    std::unique_ptr<FilmPlayer> player_;
    // Keyed by guest address, so a test can look up one fake and count its calls.
    std::map<uint32_t, std::unique_ptr<FakeFn>> fakes_;
};

TEST_F(FilmSkip, AnUnskippableFilmMayBeSkipped) {
    LogLines log;
    EXPECT_EQ(play("opening", 1), 1u);
    EXPECT_TRUE(player_->decode().calls.empty()) << "skipped on the first pass";
    EXPECT_EQ(fakes_[0x000E8740]->calls.size(), 1u);
    // One pass of the loop is one clock step, hence 40 ms.
    EXPECT_TRUE(log.has("[FILM] opening, mode 1: may be skipped (was not)\n[FILM] over after 40 ms\n")) << log.text();
}

TEST_F(FilmSkip, WithTheSwitchAFilmKeepsItsMode) {
    set_switch("MK_NOFILMSKIP", "1");
    LogLines log;
    EXPECT_EQ(play("opening", 1), 1u);
    EXPECT_EQ(player_->decode().calls.size(), 3u) << "played to its end";
    EXPECT_TRUE(fakes_[0x000E8740]->calls.empty());
    // Three decoded frames and one further pass make four clock steps: 4 * 40 = 160 ms. The line
    // break straight after the mode shows that the skip note is absent.
    EXPECT_TRUE(log.has("[FILM] opening, mode 1\n[FILM] over after 160 ms\n")) << log.text();
}

TEST_F(FilmSkip, OtherModesAreLeftAlone) {
    for (const uint32_t mode : {0u, 2u, 3u}) {
        SCOPED_TRACE(mode);
        player_->frames(1, 3);
        // Calls pile up over the three modes, so each mode is judged by the difference from this
        // count.
        const size_t decodes = player_->decode().calls.size();
        LogLines log;
        EXPECT_EQ(play("end", mode), 1u);
        EXPECT_TRUE(log.has("[FILM] end, mode " + std::to_string(mode) + "\n")) << log.text();
        EXPECT_EQ(player_->decode().calls.size() - decodes, mode == 3 ? 3u : 0u);
    }
}

TEST_F(FilmSkip, NamesOutsideGuestMemoryPrintAsAQuestionMarkAndLongOnesAreCut) {
    {
        LogLines log;
        EXPECT_EQ(play_at(0, 1), 0u);  // the game's own refusal of a film without a name
        EXPECT_TRUE(log.has("[FILM] ?, mode 1: may be skipped (was not)\n")) << log.text();
    }
    // 259 characters is the most the log prints of a name. The call passes 262, and the log must
    // go straight from the last n to the mode.
    const std::string longest(259, 'n');
    LogLines log;
    EXPECT_EQ(play(longest + "xyz", 1), 0u);  // too long for the game's path: not opened
    EXPECT_TRUE(log.has("[FILM] " + longest + ", mode 1")) << log.text();
    EXPECT_FALSE(log.has(longest + "x"));
}

TEST_F(FilmSkip, TheCoopProbeCountsTheCallUnderItsSwitch) {
    // Made with the probe off, so it must leave no pair in the dump; it also leaves the name in
    // guest memory for the direct call below.
    play("opening", 1);
    {
        LogLines log;
        mk_coopprobe_input_dump();
        EXPECT_EQ(log.text(), "[COOPIN] window: 0 (query, return address) pairs\n");
    }
    set_switch("MK_COOPPROBE", "1");
    coop_probe_reset();  // the probe's switch is read once
    // Called directly rather than through play, to set a known return address that the dump must
    // show beside the routine's own. The count of 1 shows that the earlier call was not added.
    GuestCall(0x000E8B70).args({name_, 1, 0x7777, 0}).ra(0x00045678).pops(0).result(Result::Al).run();
    LogLines log;
    mk_coopprobe_input_dump();
    EXPECT_TRUE(log.has("[COOPIN]   000E8B70 <- 00045678 n=1 ecx==player 0\n")) << log.text();
}

// Drives the roll step at 0x0003F9A0 on a planted roll object, with the step at +0x14 and the
// remaining lead-in at +0x1C. The faked bottom advance records the step it was handed, which is
// how a test sees the scaled value.
class CreditsStep : public HeroHookTest {
protected:
    void SetUp() override {
        HeroHookTest::SetUp();
        roll_ = guest_ram(0x100);
        bottom_ = std::make_unique<FakeFn>(0x0003F930, 4);
        bottom_->args(1);
        wrf(roll_ + 0x14, kStep);
        wrf(roll_ + 0x1C, 1000.0f);  // lead-in still to travel
    }
    // One step from `ra` at the frame time `seconds`: the step the body used
    // (the bottom's advance and the lead-in agree on it).
    float step(float seconds, uint32_t ra = 0x000710E1) {
        wrf(0x004B8BA0, seconds);
        const float lead = rdf(roll_ + 0x1C);
        // The argument is the same for every call; only the frame time written above varies, so a
        // changed step can come only from that or from the return address.
        GuestCall(0x0003F9A0).ecx(roll_).args({0x3C888889}).ra(ra).pops(4).result(Result::Al).run();
        EXPECT_EQ(rdf(roll_ + 0x14), kStep) << "the step is put back";
        // The fake records its argument as a raw 32-bit word, so the bits are reinterpreted as a
        // float, not converted.
        const float d = std::bit_cast<float>(bottom_->calls.back().arg(0));
        EXPECT_EQ(rdf(roll_ + 0x1C), static_cast<float>(static_cast<double>(lead) - d)) << "the lead-in used the same step";
        return d;
    }
    static constexpr float kStep = 0.75f;
    uint32_t roll_ = 0;
    std::unique_ptr<FakeFn> bottom_;
};

TEST_F(CreditsStep, TheStepFollowsTheFrameTimeWithinItsClamp) {
    // The factor is the frame time times 30, held between 0.02 and 4. A frame of 0.2 s gives 6,
    // cut to 4, so the step is 0.75 * 4 = 3. Zero, negative and NaN times all end at the lower
    // limit.
    const struct {
        float seconds, factor;
    } cases[] = {
        {1.0f / 30, 1.0f / 30 * 30.0f}, {1.0f / 60, 1.0f / 60 * 30.0f}, {1.0f / 15, 1.0f / 15 * 30.0f},
        {0.0f, 0.02f},  {-0.5f, 0.02f}, {std::numeric_limits<float>::quiet_NaN(), 0.02f},
        {0.02f / 30, 0.02f / 30 * 30.0f}, {1.0f, 4.0f}, {4.0f / 30, 4.0f / 30 * 30.0f}, {0.2f, 4.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Dividing by 30 and multiplying back can round just past a limit, so the expected factor
        // is clamped too before the exact comparison.
        const float factor = c.factor < 0.02f ? 0.02f : c.factor > 4.0f ? 4.0f : c.factor;
        EXPECT_EQ(step(c.seconds), kStep * factor);
    }
    // The same rule against plain numbers: 0.75 becomes 0.375 at 60 frames a second and 1.5 at 15.
    EXPECT_EQ(step(1.0f / 60), kStep * 0.5f);
    EXPECT_EQ(step(1.0f / 15), kStep * 2.0f);
    EXPECT_EQ(s_last.load(), now()) << "the credits songs ticked";
}

TEST_F(CreditsStep, AnotherSiteOrTheSwitchKeepsTheGamesStep) {
    // Return addresses one byte either side of the credits call must not match. If they did, this
    // frame time would halve the step to 0.375.
    EXPECT_EQ(step(1.0f / 60, 0x000710E0), kStep);
    EXPECT_EQ(step(1.0f / 60, 0x000710E2), kStep);
    // Has to be checked before the call below, which comes from the credits site and sets the tick
    // time.
    EXPECT_EQ(s_last.load(), 0u) << "no credits tick";
    set_switch("MK_CREDITS_PERFRAME", "1");
    EXPECT_EQ(step(1.0f / 60), kStep);
    EXPECT_EQ(s_last.load(), now()) << "the music still ticks";
}

}  // namespace
