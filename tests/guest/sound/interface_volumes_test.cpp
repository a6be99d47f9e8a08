// The sound interface's effects volume, fade, duck and setting pass-throughs.
#include <gtest/gtest.h>

#include <bit>

#include "guest/sound/engine_layout.h"
#include "guest/sound/interface_globals.h"
#include "runtime/guest_memory.h"
#include "runtime/x87.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Float arguments are recorded as raw words, so expected values are turned into their bits.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

class SoundInterfaceVolumes : public GuestCodeTest {};

TEST_F(SoundInterfaceVolumes, EffectsVolumeAndItsFade) {
    FakeFn master(0x000EDCD0, 0), factor(0x000EA4A0, 0);
    master.args(1);
    // A float result is returned on the x87 stack, so the fake pushes it there instead of setting
    // eax.
    factor.body([](const FakeCall&) { vavodo_fpush(0.75); });
    wrf(kEffectsCurrent, 0.5f);
    wrf(kEffectsSaved, 0.25f);
    // Current is 0.5 and saved 0.25, so the value read tells its source: the saved volume during a
    // fade, the current one otherwise. The low byte of eax carries the fading flag alongside.
    for (uint8_t fading : {0, 1}) {
        wr8(kFading, fading);
        const GuestCallResult r = GuestCall(0x000C30E0).pops(0).result(Result::X87).run();
        EXPECT_EQ(r.st0, fading ? 0.25 : 0.5);
        EXPECT_EQ(r.eax & 0xFF, fading);
        EXPECT_EQ(GuestCall(0x000C3770).pops(0).result(Result::Al).run().eax & 0xFF, fading);
    }
    // The setter: with and without the saved one.
    GuestCall(0x000C3100).args({bits(0.625f), 0x100}).pops(0).result(Result::None).run();
    // The flag argument 0x100 has a zero low byte, so target and current change while saved keeps
    // its 0.25.
    EXPECT_EQ(rdf(kEffectsTarget), 0.625f);
    EXPECT_EQ(rdf(kEffectsCurrent), 0.625f);
    EXPECT_EQ(rdf(kEffectsSaved), 0.25f);
    GuestCall(0x000C3100).args({bits(0.375f), 1}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kEffectsSaved), 0.375f);
    EXPECT_EQ(master.calls.back().args, (std::vector<uint32_t>{bits(0.375f)}));
    // Fade start twice keeps the first saved value; the end restores it.
    wr8(kFading, 0);
    wr8(kFadedOut, 1);
    GuestCall(0x000C35E0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kFading), 1u);
    // The saved value comes from factor, not from the 0.375 stored before.
    EXPECT_EQ(rdf(kEffectsSaved), 0.75f);
    EXPECT_EQ(rdf(kEffectsTarget), 0.0f);
    // If the second start asked factor again, saved would become 0.125. It must stay 0.75, or
    // ending the fade would restore the wrong volume.
    factor.body([](const FakeCall&) { vavodo_fpush(0.125); });
    GuestCall(0x000C35E0).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kEffectsSaved), 0.75f);
    EXPECT_EQ(factor.calls.size(), 1u);
    GuestCall(0x000C3610).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kFading), 0u);
    EXPECT_EQ(rd8(kFadedOut), 1u);
    // Ending the fade copies saved into target and current together and sends it to master.
    EXPECT_EQ(rdf(kEffectsTarget), 0.75f);
    EXPECT_EQ(rdf(kEffectsCurrent), 0.75f);
    EXPECT_EQ(master.calls.back().args, (std::vector<uint32_t>{bits(0.75f)}));
    // Without a fade the end restores whatever is saved.
    wrf(kEffectsSaved, 0.5f);
    // The fading flag is already clear here, so this shows that the end does not check it.
    GuestCall(0x000C3610).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kEffectsCurrent), 0.5f);
}

TEST_F(SoundInterfaceVolumes, MusicDuckAndRestore) {
    FakeFn level(0x000EA550, 0), target(0x000EA540, 0);
    level.args(2);
    // The level in force before the duck, which the restore must bring back.
    target.body([](const FakeCall&) { vavodo_fpush(0.875); });
    wr8(kDucked, 0);
    GuestCall(0x000C3070).args({bits(0.25f), bits(2.0f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kDucked), 1u);
    // What is stored is the earlier level, 0.875, and not the requested 0.25, which is only sent
    // on. The rate is kept for the restore.
    EXPECT_EQ(rdf(kDuckLevel), 0.875f);
    EXPECT_EQ(rdf(kDuckRate), 2.0f);
    ASSERT_EQ(level.calls.size(), 1u);
    EXPECT_EQ(level.calls[0].args, (std::vector<uint32_t>{bits(0.25f), bits(2.0f)}));
    // Twice: the first level kept, nothing sent.
    GuestCall(0x000C3070).args({bits(0.5f), bits(3.0f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(rdf(kDuckLevel), 0.875f);
    EXPECT_EQ(level.calls.size(), 1u);
    GuestCall(0x000C30A0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kDucked), 0u);
    // The rate is still 2.0, so the refused second duck did not store its 3.0 either.
    EXPECT_EQ(level.calls.back().args, (std::vector<uint32_t>{bits(0.875f), bits(2.0f)}));
    // A restore without a duck does nothing.
    GuestCall(0x000C30A0).pops(0).result(Result::None).run();
    // One call from the duck and one from the first restore.
    EXPECT_EQ(level.calls.size(), 2u);
}

TEST_F(SoundInterfaceVolumes, SettingsPassStraightOn) {
    struct Case {
        uint32_t address, target;
        Result result;
    };
    const Case cases[] = {
        {0x000C3060, 0x000EA550, Result::None}, {0x000C3140, 0x000EBE60, Result::None},
        {0x000C30D0, 0x000EA5C0, Result::Eax},  {0x000C3590, 0x000EA800, Result::Eax},
        {0x000C35A0, 0x000EA810, Result::Eax},  {0x000C3579, 0x000EBED0, Result::Al},
        {0x000C3580, 0x000EBED0, Result::Al},
    };
    // The fake is made anew for each row, so its single call belongs to that row. Two of the
    // entries share one target.
    for (const Case& c : cases) {
        FakeFn target(c.target, 0);
        target.args(2).returns_eax(0x31);
        // The same two marker words are given to every entry and must reach the target unchanged
        // and in order.
        const uint32_t eax = GuestCall(c.address).args({0x11, 0x22}).pops(0).result(c.result).run().eax;
        ASSERT_EQ(target.calls.size(), 1u) << std::hex << c.address;
        EXPECT_EQ(target.calls[0].args, (std::vector<uint32_t>{0x11, 0x22}));
        // Some of these entries return only al, so just the low byte is compared.
        if (c.result != Result::None) { EXPECT_EQ(eax & 0xFF, 0x31u); }
    }
    for (const Case c : {Case{0x000C3130, 0x000EA4B0, Result::X87}, Case{0x000C3170, 0x000EA4C0, Result::X87}}) {
        FakeFn target(c.target, 0);
        // 0.3125 is exact in binary, so it can be compared without a tolerance.
        target.body([](const FakeCall&) { vavodo_fpush(0.3125); });
        EXPECT_EQ(GuestCall(c.address).pops(0).result(Result::X87).run().st0, 0.3125);
    }
    FakeFn second(0x000EA4D0, 0);
    second.args(2);
    // Unlike the entries above, this one adds an argument of its own: -1.0 after the caller's
    // value.
    GuestCall(0x000C3150).args({bits(1.5f)}).pops(0).result(Result::None).run();
    EXPECT_EQ(second.calls[0].args, (std::vector<uint32_t>{bits(1.5f), bits(-1.0f)}));
}

TEST_F(SoundInterfaceVolumes, SmallFlags) {
    // A value other than 0 or 1 shows that the byte is returned as it stands.
    wr8(kEngine + engine::kMusicHold, 0x5A);
    EXPECT_EQ(GuestCall(0x000C3B50).pops(0).result(Result::Al).run().eax & 0xFF, 0x5Au);
    // 0x1C7 is cut to its low byte, 0xC7, which is both stored and returned.
    EXPECT_EQ(GuestCall(0x000C3740).args({0x1C7}).pops(0).result(Result::Al).run().eax & 0xFF, 0xC7u);
    EXPECT_EQ(rd8(kStoredByte), 0xC7u);
    wr8(kSoundLock, 1);
    // The neighbouring byte is set as well: clearing the lock must write one byte, and a wider
    // write would wipe this one.
    wr8(kSoundLock + 1, 1);
    GuestCall(0x000C31B0).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(kSoundLock), 0u);
    EXPECT_EQ(rd8(kSoundLock + 1), 1u);
}

}  // namespace
