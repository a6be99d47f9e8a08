// The sound interface's music start by name through the mode table (read by
// the rank of its words, planted permuted) and the front-end tunes and sets.
#include <gtest/gtest.h>

#include <string>

#include "guest/sound/engine_layout.h"
#include "guest/sound/interface_globals.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

constexpr uint32_t kBank = 0x6B2D60;
// Four case addresses inside the routine, in its order: plain, switch, ramped, nothing.
constexpr uint32_t kPlain = 0x000C3200, kSwitch = 0x000C3220, kRamped = 0x000C3240, kNothing = 0x000C3260;

// Runs the real start-by-name routine with its four callees replaced by recorders. Each test reads
// the recorded calls, so nothing here depends on what the callees do.
class SoundInterfaceMusic : public GuestCodeTest {
protected:
    void SetUp() override {
        GuestCodeTest::SetUp();
        // Word k serves mode k. The words are out of address order, so mode 0 reaches the ramped
        // case and mode 3 the switch only if the routine follows the planted table.
        ImagePlanter().words(0x000C32B8, {kRamped, kPlain, kNothing, kSwitch, kPlain});
        wr32(kMusicBank, kBank);
        f_ = std::make_unique<Fakes>();
        // The name arrives as a guest address. Its text is copied during the call, so the check
        // does not depend on that memory staying unchanged after the routine returns.
        f_->play.args(5).body([this](const FakeCall& c) { played.push_back(text(c.arg(0))); });
        f_->change.args(2).body([this](const FakeCall& c) { played.push_back(text(c.arg(0))); });
        f_->ramp_a.args(2);
        f_->ramp_b.args(2);
    }
    // Stops at the zero byte or after 300 characters, so a name without a terminator cannot run on
    // through guest memory.
    static std::string text(uint32_t at) {
        std::string s;
        for (uint8_t c; (c = rd8(at)) != 0 && s.size() < 300; at++) s.push_back(static_cast<char>(c));
        return s;
    }
    // Puts the name and its terminator on the guest heap (size + 1 bytes) and runs the routine.
    // 0x33 and 0x44 are markers that show where the third and fourth arguments end up. The whole
    // of eax comes back, so a caller interested in a byte must mask it.
    uint32_t start(const std::string& name, uint32_t mode) {
        const uint32_t at = heap(static_cast<uint32_t>(name.size()) + 1);
        for (uint32_t k = 0; k < name.size(); k++) wr8(at + k, static_cast<uint8_t>(name[k]));
        wr8(at + static_cast<uint32_t>(name.size()), 0);
        return GuestCall(0x000C31C0).args({at, mode, 0x33, 0x44}).pops(0).result(Result::Eax).run().eax;
    }
    struct Fakes {
        FakeFn play{0x000EE310, 20}, change{0x000EE8B0, 8}, ramp_a{0x000EA210, 0}, ramp_b{0x000EA230, 0};
    };
    // Held by pointer so that the fakes are made in SetUp, after the base class has done its own.
    std::unique_ptr<Fakes> f_;
    // Filled by both play and change, in call order.
    std::vector<std::string> played;
};

TEST_F(SoundInterfaceMusic, ModesThroughThePermutedTable) {
    // The last two modes lie outside the five-word table. 5 is the first past its end, and
    // 0xFFFFFFFF would pass a signed comparison as -1, so the bound has to be unsigned.
    struct Case {
        uint32_t mode;
        size_t plays, changes, ramps;
    };
    // Table: mode 0 ramped, 1 plain, 2 nothing, 3 switch, 4 plain.
    for (const Case c : {Case{0, 1, 0, 1}, Case{1, 1, 0, 0}, Case{2, 0, 0, 0}, Case{3, 0, 1, 0}, Case{4, 1, 0, 0},
                         Case{5, 0, 0, 0}, Case{0xFFFFFFFF, 0, 0, 0}}) {
        // The fakes outlive each pass, so their logs are emptied to make the counts belong to one
        // mode.
        for (FakeFn* f : {&f_->play, &f_->change, &f_->ramp_a, &f_->ramp_b}) f->calls.clear();
        start("tune", c.mode);
        EXPECT_EQ(f_->play.calls.size(), c.plays) << c.mode;
        EXPECT_EQ(f_->change.calls.size(), c.changes) << c.mode;
        EXPECT_EQ(f_->ramp_a.calls.size(), c.ramps) << c.mode;
        EXPECT_EQ(f_->ramp_b.calls.size(), c.ramps) << c.mode;
        if (c.plays) {
            EXPECT_EQ(f_->play.calls[0].ecx, kBank);
            // The first argument is the name's address and is skipped. The caller's 0x33 and 0x44
            // land in the third and fifth places, with constants around them.
            EXPECT_EQ(std::vector<uint32_t>(f_->play.calls[0].args.begin() + 1, f_->play.calls[0].args.end()),
                      (std::vector<uint32_t>{1, 0x33, 0, 0x44}));
        }
        if (c.changes) { EXPECT_EQ(f_->change.calls[0].arg(1), 0x44u); }
        if (c.ramps) {
            // These are float bit patterns: 0.75 and 1.0.
            EXPECT_EQ(f_->ramp_a.calls[0].args, (std::vector<uint32_t>{0x3F400000, 0x3F800000}));
            // seq gives the order of calls across different fakes: the ramp must be set before the
            // tune starts.
            EXPECT_LT(f_->ramp_b.calls[0].seq, f_->play.calls[0].seq);
        }
    }
    // A word outside the routine is called through the dispatch.
    FakeFn elsewhere(0x000EA4D0, 0);
    // Word 2 was the nothing case, so a call now can only come from the replaced word.
    ImagePlanter().u32(0x000C32B8 + 4 * 2, 0x000EA4D0);
    start("tune", 2);
    EXPECT_EQ(elsewhere.calls.size(), 1u);
}

TEST_F(SoundInterfaceMusic, NamesLockAndBank) {
    // Blanks and tabs are dropped wherever they stand, not just at the ends: this plays as "tune".
    start(" t\tun e ", 1);
    // 128 characters in all, but the limit counts only the kept ones, so 127 still plays.
    start(std::string(127, 'n') + " ", 1);
    start(std::string(128, 'n'), 1);  // more than 127 non-blank: nothing
    EXPECT_EQ(played, (std::vector<std::string>{"tune", std::string(127, 'n')}));
    // Without a bank nothing is played: the count stays at the two plays made above.
    wr32(kMusicBank, 0);
    start("tune", 1);
    EXPECT_EQ(f_->play.calls.size(), 2u);
    wr32(kMusicBank, kBank);
    // An odd value instead of 1 shows that the locked routine returns the lock byte itself in al.
    wr8(kSoundLock, 0x41);
    EXPECT_EQ(start("tune", 1) & 0xFF, 0x41u);
    EXPECT_EQ(f_->play.calls.size(), 2u);
}

TEST_F(SoundInterfaceMusic, FrontEndTunesAndSets) {
    // The routine the other tests run is itself faked here, so only the arguments handed to it are
    // seen.
    FakeFn music(0x000C31C0, 0), samples(0x000EF450, 4), streams(0x000EBEC0, 0), reverb(0x000EB040, 0);
    music.args(4);
    samples.args(1);
    streams.args(1);
    GuestCall(0x000C3380).pops(0).result(Result::None).run();
    GuestCall(0x000C3460).pops(0).result(Result::None).run();
    EXPECT_EQ(music.calls[0].args, (std::vector<uint32_t>{0x17B268, 1, 1, 0}));
    EXPECT_EQ(music.calls[1].args, (std::vector<uint32_t>{0x17B298, 1, 1, 0}));
    struct Case {
        uint32_t address, tune;
    };
    // 0x100 has a zero low byte and must count as off: the flag is read as a byte, not as a word.
    for (const Case c : {Case{0x000C33A0, 0x17B268}, Case{0x000C33E0, 0x17B280}, Case{0x000C3420, 0x17B28C}}) {
        music.calls.clear();
        streams.calls.clear();
        GuestCall(c.address).args({0x100}).pops(0).result(Result::None).run();
        EXPECT_EQ(music.calls.size() + streams.calls.size(), 0u);
        GuestCall(c.address).args({1}).pops(0).result(Result::None).run();
        ASSERT_EQ(music.calls.size(), 1u);
        EXPECT_EQ(music.calls[0].arg(0), c.tune);
        EXPECT_EQ(streams.calls[0].args, (std::vector<uint32_t>{0x17B274}));
    }
    // Samples are loaded whatever the flag says: three entries run twice each make six calls,
    // while the tune and the streams need the flag.
    EXPECT_EQ(samples.calls.size(), 6u);
    EXPECT_EQ(samples.calls[0].args, (std::vector<uint32_t>{0x17B274}));
    samples.calls.clear();
    music.calls.clear();
    // Each run sets just one of the two flags, giving one sample load and one tune between them.
    // The reverb call is made in both.
    GuestCall(0x000C32F0).args({0, 1}).pops(0).result(Result::None).run();
    GuestCall(0x000C32F0).args({1, 0}).pops(0).result(Result::None).run();
    EXPECT_EQ(samples.calls.size(), 1u);
    EXPECT_EQ(music.calls.size(), 1u);
    EXPECT_EQ(reverb.calls.size(), 2u);
    EXPECT_EQ(reverb.calls[0].ecx, kEngine);
}

TEST_F(SoundInterfaceMusic, TheLevelsSoundSet) {
    FakeFn name(0x000D1B30, 0), both(0x000EF460, 4), samples(0x000EF450, 4);
    // A made-up address for the set's name. Both entries must fetch it and hand it on unchanged,
    // one to each loader.
    name.returns_eax(0x02500040);
    both.args(1);
    samples.args(1);
    GuestCall(0x000C32D0).pops(0).result(Result::None).run();
    GuestCall(0x000C32E0).pops(0).result(Result::None).run();
    ASSERT_EQ(both.calls.size(), 1u);
    ASSERT_EQ(samples.calls.size(), 1u);
    EXPECT_EQ(both.calls[0].args, (std::vector<uint32_t>{0x02500040}));
    EXPECT_EQ(samples.calls[0].args, (std::vector<uint32_t>{0x02500040}));
}

}  // namespace
