// The sound interface's start-up, full reset, script lists and ambient loops.
#include <gtest/gtest.h>

#include <bit>

#include "guest/sound/engine_layout.h"
#include "guest/sound/interface_globals.h"
#include "runtime/guest_memory.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Recorded arguments are raw 32-bit words, so floats are compared by their bit patterns, exactly.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

class SoundInterfaceSession : public GuestCodeTest {};

TEST_F(SoundInterfaceSession, StartUpHandsOutBothBanks) {
    FakeFn engine(0x000EEBD0, 0), banks(0x000EA5D0, 0);
    // The answer depends on the first argument, so it is written to g_eax in the body. Distinct
    // addresses would expose the two banks being stored the wrong way round.
    banks.args(2).body([](const FakeCall& c) { g_eax = c.arg(0) == 4 ? 0x6B2D60 : 0x6B3234; });
    wr8(0x43BBC8, 1);
    wr8(0x43BB88, 1);
    EXPECT_EQ(GuestCall(0x000C3830).pops(0).result(Result::Eax).run().eax, 0x6B3234u);
    // The OR is zero only when both planted bytes have been cleared.
    EXPECT_EQ(rd8(0x43BBC8) | rd8(0x43BB88), 0u);
    EXPECT_EQ(rd8(kStartedUp), 1u);
    ASSERT_EQ(banks.calls.size(), 2u);
    // The engine has to be set up before the first bank is asked for.
    EXPECT_LT(engine.calls[0].seq, banks.calls[0].seq);
    EXPECT_EQ(banks.calls[0].args, (std::vector<uint32_t>{4, 0x30E00}));
    EXPECT_EQ(banks.calls[1].args, (std::vector<uint32_t>{2, 0x20000}));
    EXPECT_EQ(rd32(kMusicBank), 0x6B2D60u);
    EXPECT_EQ(rd32(kSecondBank), 0x6B3234u);
}

TEST_F(SoundInterfaceSession, FullResetInItsOrder) {
    FakeFn music(0x000EBE50, 0), bank_stop(0x000ECB80, 0), emitters(0x000C3A10, 0), channels(0x000EEC00, 0),
        step(0x000EF440, 0), level(0x000EA550, 0), levels(0x000EA370, 0), unpause(0x000EA7F0, 0);
    level.args(2);
    // The first pass has both banks, the second only the music bank.
    for (uint32_t second : {0x6B3234u, 0u}) {
        wr32(kMusicBank, 0x6B2D60);
        wr32(kSecondBank, second);
        // All five flags start set, so a zero afterwards proves a write and the surviving duck
        // flag proves that the reset leaves it out.
        for (uint32_t at : {kClearedByStops, kSoundLock, kFadedOut, kFading, kDucked}) wr8(at, 1);
        wr32(kListACount, 5);
        wr32(kListBCount, 6);
        GuestCall(0x000C4010).pops(0).result(Result::None).run();
        EXPECT_EQ(rd8(kClearedByStops) | rd8(kSoundLock) | rd8(kFadedOut) | rd8(kFading), 0u);
        EXPECT_EQ(rd8(kDucked), 1u);  // the duck stays
        EXPECT_EQ(rd32(kListACount) | rd32(kListBCount), 0u);
    }
    // Two stops in the first pass and one in the second, 2 + 1 = 3: a null second bank is skipped.
    ASSERT_EQ(bank_stop.calls.size(), 3u);
    EXPECT_EQ(bank_stop.calls[0].ecx, 0x6B2D60u);
    EXPECT_EQ(bank_stop.calls[1].ecx, 0x6B3234u);
    EXPECT_EQ(bank_stop.calls[2].ecx, 0x6B2D60u);
    EXPECT_EQ(level.calls[0].args, (std::vector<uint32_t>{bits(1.0f), bits(-1.0f)}));
    // These are all first-pass calls. The sequence numbers are shared by the fakes, so strictly
    // rising values fix the whole order, from the music stop to the unpause.
    const std::vector<uint64_t> order = {music.calls[0].seq,    bank_stop.calls[0].seq, bank_stop.calls[1].seq,
                                         emitters.calls[0].seq, channels.calls[0].seq,  step.calls[0].seq,
                                         level.calls[0].seq,    levels.calls[0].seq,    unpause.calls[0].seq};
    for (size_t k = 1; k < order.size(); k++) EXPECT_LT(order[k - 1], order[k]) << k;
    EXPECT_EQ(music.calls[0].ecx, kEngine);
}

TEST_F(SoundInterfaceSession, ScriptListsHoldThirtyEach) {
    FakeFn print(0x000E3CA0, 0);
    print.args(1);
    // Empties both lists first, so that the counts below start from zero.
    GuestCall(0x000C3480).pops(0).result(Result::Eax).run();
    for (uint8_t to_a : {1, 0}) {
        const uint32_t list = to_a ? kListA : kListB, counter = to_a ? kListACount : kListBCount;
        GuestCall(0x000C3490).args({0, to_a}).pops(0).result(Result::None).run();  // 0: nothing
        EXPECT_EQ(rd32(counter), 0u);
        // Values 100 to 129 fill slots 0 to 29, so the last slot must hold 129.
        for (uint32_t k = 0; k < 30; k++) GuestCall(0x000C3490).args({100 + k, to_a}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(counter), 30u);
        EXPECT_EQ(rd32(list + 4 * 29), 129u);
        // The word just past the list is remembered, because a thirty-first entry written there
        // would damage whatever follows while the count alone might still look right.
        const uint32_t after = rd32(list + 4 * 30);
        GuestCall(0x000C3490).args({999, to_a}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(counter), 30u);
        EXPECT_EQ(rd32(list + 4 * 30), after);
        // The refused entry is reported through print, with a different message address for each
        // list.
        EXPECT_EQ(print.calls.back().arg(0), to_a ? 0x17B2F8u : 0x17B2A0u);
    }
    EXPECT_EQ(GuestCall(0x000C3480).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(kListACount) | rd32(kListBCount), 0u);
}

TEST_F(SoundInterfaceSession, LoopARestartsSilentAtThePlayer) {
    FakeFn stop(0x000ED6A0, 0), play(0x000ED4E0, 0);
    stop.args(1);
    play.args(9).returns_eax(0x9FC9);
    // Four different values, 10 to 13, so that swapped components would show in the play
    // arguments.
    for (uint32_t k = 0; k < 4; k++) wrf(kReferencePoint + 4 * k, 10.0f + static_cast<float>(k));
    wr8(kSoundLock, 1);
    GuestCall(0x000C3F20).pops(0).result(Result::None).run();
    EXPECT_EQ(play.calls.size(), 0u);
    wr8(kSoundLock, 0);
    // A sound already playing, half loud and fading: the restart must stop it by this handle and
    // replace all three values.
    wr32(kLoopAHandle, 0x8FC8);
    wr8(kLoopAFading, 1);
    wrf(kLoopAVolume, 0.5f);
    GuestCall(0x000C3F20).pops(0).result(Result::None).run();
    EXPECT_EQ(stop.calls[0].args, (std::vector<uint32_t>{0x8FC8}));
    // The reference point's four floats are passed on as the fourth to seventh arguments.
    EXPECT_EQ(play.calls[0].args, (std::vector<uint32_t>{298, 0, bits(1.0f), bits(10.0f), bits(11.0f), bits(12.0f),
                                                         bits(13.0f), bits(-1.0f), 0}));
    EXPECT_EQ(rd32(kLoopAHandle), 0x9FC9u);
    EXPECT_EQ(rd8(kLoopAFading), 0u);
    // The tracked volume goes from 0.5 to zero, although play itself is given 1.0.
    EXPECT_EQ(rdf(kLoopAVolume), 0.0f);
    // Fading out either loop needs its handle.
    EXPECT_EQ(GuestCall(0x000C3700).pops(0).result(Result::Eax).run().eax, 0x9FC9u);
    // The fade entry returns the handle it found and sets the flag only when that handle is not
    // zero.
    EXPECT_EQ(rd8(kLoopAFading), 1u);
    // With no handle the entry returns 0 and the flag stays clear.
    wr32(kLoopBHandle, 0);
    EXPECT_EQ(GuestCall(0x000C3720).pops(0).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd8(kLoopBFading), 0u);
    wr32(kLoopBHandle, 0x1FC1);
    EXPECT_EQ(GuestCall(0x000C3720).pops(0).result(Result::Eax).run().eax, 0x1FC1u);
    EXPECT_EQ(rd8(kLoopBFading), 1u);
}

// Loop B starts only when none plays: started twice it makes one sound, and a
// fading one keeps playing at its volume with the fade cancelled.
TEST_F(SoundInterfaceSession, LoopBStartsOnceAndKeepsAPlayingOne) {
    FakeFn stop(0x000ED6A0, 0), play(0x000ED4E0, 0);
    stop.args(1);
    play.args(9).returns_eax(0x3FC7);
    // Gives -2.5, -1.5, -0.5 and 0.5, all exact in binary, so comparing bits is sound.
    for (uint32_t k = 0; k < 4; k++) wrf(kReferencePoint + 4 * k, -2.5f + static_cast<float>(k));
    wr8(kSoundLock, 1);
    wr8(kLoopBFading, 1);
    GuestCall(0x000C3FA0).pops(0).result(Result::None).run();
    EXPECT_EQ(play.calls.size(), 0u);
    EXPECT_EQ(rd8(kLoopBFading), 1u);  // the lock leaves even the fade alone
    wr8(kSoundLock, 0);
    // A leftover volume that a fresh start must reset to zero.
    wrf(kLoopBVolume, 0.5f);
    GuestCall(0x000C3FA0).pops(0).result(Result::None).run();
    ASSERT_EQ(play.calls.size(), 1u);
    EXPECT_EQ(play.calls[0].args, (std::vector<uint32_t>{131, 0, bits(0.0f), bits(-2.5f), bits(-1.5f), bits(-0.5f),
                                                         bits(0.5f), bits(-1.0f), 0}));
    EXPECT_EQ(rd32(kLoopBHandle), 0x3FC7u);
    EXPECT_EQ(rd8(kLoopBFading), 0u);
    EXPECT_EQ(rdf(kLoopBVolume), 0.0f);
    // Started again while fading out: no second sound, no stop, volume kept.
    wr8(kLoopBFading, 1);
    // Not the zero a fresh start writes, so a volume wrongly reset would be noticed.
    wrf(kLoopBVolume, 0.75f);
    GuestCall(0x000C3FA0).pops(0).result(Result::None).run();
    EXPECT_EQ(play.calls.size(), 1u);
    EXPECT_EQ(stop.calls.size(), 0u);
    EXPECT_EQ(rd32(kLoopBHandle), 0x3FC7u);
    EXPECT_EQ(rd8(kLoopBFading), 0u);
    EXPECT_EQ(rdf(kLoopBVolume), 0.75f);
}

}  // namespace
