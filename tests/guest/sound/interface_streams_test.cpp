// The sound interface's stream entries: stops, the music hold, the ramp
// request, and the second stream.
#include <gtest/gtest.h>

#include <bit>

#include "guest/sound/engine_layout.h"
#include "guest/sound/interface_globals.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Two different addresses, so that ecx tells which bank a call was made on.
constexpr uint32_t kBankA = 0x6B2D60, kBankB = 0x6B3234;

class SoundInterfaceStreams : public GuestCodeTest {};

TEST_F(SoundInterfaceStreams, StopsAndTheMusicHold) {
    FakeFn music(0x000EBE50, 0), bank_stop(0x000ECB80, 0), enable(0x000EC940, 0), queue(0x000EB440, 0);
    wr32(kMusicBank, kBankA);
    // With no second bank, only the music bank may be stopped.
    wr32(kSecondBank, 0);
    wr8(kClearedByStops, 1);
    GuestCall(0x000C3030).pops(0).result(Result::None).run();
    ASSERT_EQ(bank_stop.calls.size(), 1u);
    EXPECT_EQ(bank_stop.calls[0].ecx, kBankA);
    EXPECT_EQ(rd8(kClearedByStops), 0u);
    wr32(kSecondBank, kBankB);
    GuestCall(0x000C3030).pops(0).result(Result::None).run();
    // With both banks present the second one is stopped last.
    EXPECT_EQ(bank_stop.calls.back().ecx, kBankB);
    // The music stop does not depend on the second bank: one call for each run.
    EXPECT_EQ(music.calls.size(), 2u);
    // 0x101 is stored as 1 and 0x100 below as 0, so only the argument's low byte counts. Turning
    // the hold on calls enable on the engine; turning it off calls queue instead.
    GuestCall(0x000C3180).args({0x101}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kMusicHoldFlag), 1u);
    EXPECT_EQ(enable.calls.size(), 1u);
    EXPECT_EQ(enable.calls[0].ecx, kEngine);
    EXPECT_EQ(GuestCall(0x000C31A0).pops(0).result(Result::Al).run().eax & 0xFF, 1u);
    GuestCall(0x000C3180).args({0x100}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kMusicHoldFlag), 0u);
    EXPECT_EQ(queue.calls.size(), 1u);
    // This entry releases the hold without an argument, with the same effect as turning it off:
    // flag cleared and queue called once more.
    wr8(kMusicHoldFlag, 1);
    GuestCall(0x000C3880).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kMusicHoldFlag), 0u);
    EXPECT_EQ(queue.calls.size(), 2u);
}

TEST_F(SoundInterfaceStreams, RampAtOnceOrQueued) {
    FakeFn ramp(0x000EA3D0, 0), queued(0x000EB390, 16);
    ramp.args(5);
    queued.args(4);
    // The engine's byte picks the path: set, the ramp is called at once; clear, the request is
    // queued on the engine.
    wr8(kEngine + engine::kDirect, 1);
    GuestCall(0x000C3930).args({9, 1, 0x3F000000, 0x40000000, 0}).pops(0).result(Result::None).run();
    ASSERT_EQ(ramp.calls.size(), 1u);
    // The first four arguments pass through, but the fifth goes out as 1 although the caller gave
    // 0.
    EXPECT_EQ(ramp.calls[0].args, (std::vector<uint32_t>{9, 1, 0x3F000000, 0x40000000, 1}));
    wr8(kEngine + engine::kDirect, 0);
    GuestCall(0x000C3930).args({9, 1, 0x3F000000, 0x40000000, 0}).pops(0).result(Result::None).run();
    ASSERT_EQ(queued.calls.size(), 1u);
    EXPECT_EQ(queued.calls[0].ecx, kEngine);
    // The queued form has no place for the caller's leading 9. The two float words come first,
    // followed by two ones.
    EXPECT_EQ(queued.calls[0].args, (std::vector<uint32_t>{0x3F000000, 0x40000000, 1, 1}));
    // Still one direct call: a queued request must not also run at once.
    EXPECT_EQ(ramp.calls.size(), 1u);
}

TEST_F(SoundInterfaceStreams, SecondStreamNeedsItsBankAndNoLock) {
    FakeFn start_a(0x000EDAA0, 0), plain(0x000EBB30, 16), placed(0x000EBBB0, 16), asked(0x000EDCB0, 8),
        paused(0x000EA7E0, 0);
    plain.args(4);
    placed.args(4);
    asked.args(2);
    paused.returns_eax(0);
    // Each refusing row fails one condition only, either the missing bank or the lock, so neither
    // check can hide behind the other.
    struct Case {
        uint32_t bank;
        uint8_t lock;
        bool runs;
    };
    for (const Case c : {Case{0, 0, false}, Case{kBankB, 1, false}, Case{kBankB, 0, true}}) {
        wr32(kSecondBank, c.bank);
        wr8(kSecondLock, c.lock);
        // The logs are not cleared between rows, so the counts before the calls are kept and
        // differences compared.
        const size_t a = start_a.calls.size(), p = plain.calls.size();
        GuestCall(0x000C3560).pops(0).result(Result::None).run();
        GuestCall(0x000C3B60).args({0x02100000}).pops(0).result(Result::None).run();
        EXPECT_EQ(start_a.calls.size() - a, c.runs ? 1u : 0u);
        EXPECT_EQ(plain.calls.size() - p, c.runs ? 1u : 0u);
        // This query looks at the bank alone: in the locked row it still answers 1 although
        // nothing was started.
        EXPECT_EQ(GuestCall(0x000C3A70).pops(0).result(Result::Eax).run().eax, c.bank != 0 ? 1u : 0u);
    }
    EXPECT_EQ(start_a.calls.back().ecx, kBankB);
    EXPECT_EQ(plain.calls.back().args, (std::vector<uint32_t>{0x02100000, 1, 0, 4}));
    // From a script: plain or placed, kind 2 with alt, then the asking object.
    plain.calls.clear();
    // Both flags are clear here and both set in the next call. The first goes to plain with a last
    // argument of 1, the second to placed with 2, and the second and third words are passed on
    // only when placed.
    GuestCall(0x000C3AC0).args({0x02100000, 0x02200000, 0x41200000, 0, 0, 0x02300000, 7}).pops(0).result(Result::None).run();
    GuestCall(0x000C3AC0).args({0x02100000, 0x02200000, 0x41200000, 1, 1, 0x02300000, 8}).pops(0).result(Result::None).run();
    EXPECT_EQ(plain.calls[0].args, (std::vector<uint32_t>{0x02100000, 1, 0, 1}));
    EXPECT_EQ(placed.calls[0].args, (std::vector<uint32_t>{0x02100000, 0x02200000, 0x41200000, 2}));
    EXPECT_EQ(placed.calls[0].ecx, kBankB);
    // This log was not cleared, so exactly two calls also show that the entries in the loop above
    // never asked.
    ASSERT_EQ(asked.calls.size(), 2u);
    EXPECT_EQ(asked.calls[1].args, (std::vector<uint32_t>{0x02300000, 8}));
    EXPECT_EQ(asked.calls[1].ecx, kBankB);
    // Paused, or under the sound lock: nothing.
    paused.returns_eax(1);
    GuestCall(0x000C3AC0).args({0x02100000, 0, 0, 0, 0, 0, 0}).pops(0).result(Result::None).run();
    paused.returns_eax(0);
    // The pause is lifted first, so that the lock alone has to stop this call.
    wr8(kSoundLock, 1);
    GuestCall(0x000C3AC0).args({0x02100000, 0, 0, 0, 0, 0, 0}).pops(0).result(Result::None).run();
    EXPECT_EQ(asked.calls.size(), 2u);
    EXPECT_EQ(plain.calls.size(), 1u);
}

TEST_F(SoundInterfaceStreams, SecondBankName) {
    // Planted texts unlike each other, so the result shows which address the routine read.
    ImagePlanter().cstr(0x17B3A4, "2nd:%s").cstr(0x17B3C0, "none here");
    const uint32_t buffer = heap(128);
    wr32(kSecondBank, 0);
    GuestCall(0x000C3A80).args({buffer}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(buffer), 'n');
    // "none here" has nine characters, so the terminator belongs at offset 9.
    EXPECT_EQ(rd8(buffer + 9), 0u);
    wr32(kSecondBank, kBankB);
    const char name[] = "RIVER";
    // The bank's name starts 4 bytes into it. sizeof counts the terminator too, so six bytes are
    // written for RIVER.
    for (uint32_t k = 0; k < sizeof name; k++) wr8(kBankB + 4 + k, static_cast<uint8_t>(name[k]));
    GuestCall(0x000C3A80).args({buffer}).pops(0).result(Result::None).run();
    std::string got;
    for (uint32_t k = 0; rd8(buffer + k) != 0; k++) got.push_back(static_cast<char>(rd8(buffer + k)));
    EXPECT_EQ(got, "2nd:RIVER");
}

TEST_F(SoundInterfaceStreams, LockedStreamAndTheFrontEndSets) {
    FakeFn ramp_a(0x000EA210, 0), ramp_b(0x000EA230, 0), play(0x000EE310, 20);
    ramp_a.args(2);
    ramp_b.args(2);
    std::vector<std::string> played;
    play.args(5).body([&played](const FakeCall& c) {
        std::string s;
        for (uint32_t k = 0; rd8(c.arg(0) + k) != 0; k++) s.push_back(static_cast<char>(rd8(c.arg(0) + k)));
        played.push_back(s);
    });
    wr32(kMusicBank, kBankA);
    struct Case {
        std::string name, kept;
        bool plays;
    };
    // The limit applies after blanks are removed: 127 kept characters play even with two blanks
    // behind them, while 64 + 64 = 128 are refused.
    const Case cases[] = {
        {"\t THE  END ", "THEEND", true},
        {" \t ", "", true},  // blank only: an empty name
        {std::string(127, 'x') + "  ", std::string(127, 'x'), true},
        {std::string(64, 'y') + " " + std::string(64, 'y'), "", false},  // 128 kept: nothing
    };
    for (const Case& c : cases) {
        // This entry takes no name argument. It reads a fixed address, so each case plants its
        // text there.
        ImagePlanter().cstr(0x17B34C, c.name);
        // The routine sets the lock itself and does nothing when it is already set, so it must be
        // cleared before every case.
        wr8(kSoundLock, 0);
        played.clear();
        GuestCall(0x000C38A0).pops(0).result(Result::None).run();
        // Checked for every case: the lock is taken even when the name is too long and nothing
        // plays.
        EXPECT_EQ(rd8(kSoundLock), 1u);
        ASSERT_EQ(played.size(), c.plays ? 1u : 0u);
        if (c.plays) {
            EXPECT_EQ(played[0], c.kept);
            EXPECT_EQ(play.calls.back().ecx, kBankA);
            EXPECT_EQ(std::vector<uint32_t>(play.calls.back().args.begin() + 1, play.calls.back().args.end()),
                      (std::vector<uint32_t>{1, 1, 0, 500}));
            EXPECT_EQ(ramp_a.calls.back().args, (std::vector<uint32_t>{0x3F400000, 0x3F800000}));
            EXPECT_EQ(ramp_b.calls.back().args, (std::vector<uint32_t>{0x3F400000, 0x3F800000}));
        }
    }
    // Already locked: no play, the lock stays.
    const size_t before = play.calls.size();
    GuestCall(0x000C38A0).pops(0).result(Result::None).run();
    EXPECT_EQ(play.calls.size(), before);
    EXPECT_EQ(rd8(kSoundLock), 1u);
    // The front end's sets.
    FakeFn samples(0x000EF450, 4), streams(0x000EBEC0, 0), reverb(0x000EB040, 0);
    samples.args(1);
    streams.args(1);
    // All four flag pairs. Adding 0x100 to the second leaves its low byte as it was, so 0x100 must
    // still count as off.
    for (uint32_t a : {0u, 1u})
        for (uint32_t b : {0u, 1u}) GuestCall(0x000C3340).args({a, b + 0x100}).pops(0).result(Result::None).run();
    // Two of the four runs load samples and two load streams, while reverb below is called in all
    // four.
    EXPECT_EQ(samples.calls.size(), 2u);
    EXPECT_EQ(streams.calls.size(), 2u);
    EXPECT_EQ(samples.calls[0].args, (std::vector<uint32_t>{0x17B274}));
    EXPECT_EQ(streams.calls[0].args, (std::vector<uint32_t>{0x17B274}));
    EXPECT_EQ(reverb.calls.size(), 4u);
    EXPECT_EQ(reverb.calls[0].ecx, kEngine);
}

// The DeathTest ending makes GoogleTest run this suite ahead of the ordinary ones.
class SoundInterfaceStreamsDeathTest : public GuestCodeTest {};

// The cutscene start's tail entry is reached by no landed code.
TEST_F(SoundInterfaceStreamsDeathTest, InnerEntryIsUnreached) {
    expect_unreached({0x000C3B7E});
}

}  // namespace
