// A character's hit and impact sounds: ids from the classes, the variant and
// pitch draws, the lock, and the two-draw count.
#include <gtest/gtest.h>

#include <bit>
#include <map>

#include "guest/sound/interface_globals.h"
#include "runtime/guest_memory.h"
#include "runtime/x87.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace sound;

// Runs the three guest routines that turn a character code and a material code into a sound id and
// a pitch, and checks the arguments they hand to the play call. The two class lookups and the play
// call are faked; the random generator is scripted in most tests and real in the last. A routine
// tests the lock, looks up both classes, then draws a variant and a pitch in that order. Expected
// ids follow from the planted table of base ids plus offsets for the material, the kind and the
// variant.
uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

class SoundCharacterSounds : public GuestCodeTest {
protected:
    // These values are exact in binary, so pitches and volumes can be compared bit by bit.
    static constexpr float kLow = 0.75f, kHigh = 1.25f, kShift = 0.125f, kScaleM = 1.5f, kVolume = 0.625f;
    void SetUp() override {
        GuestCodeTest::SetUp();
        fakes_ = std::make_unique<Fakes>();
        ImagePlanter().f32(0x17B0C0, kLow).f32(0x17B0C4, kHigh).f32(0x1706A4, kShift).f32(0x1742B4, kScaleM)
            .f32(0x1B1300, kVolume);
        // Three base ids for each of nine classes, 12 bytes apart. Class 2 gets 1200, 2200 and
        // 3200, and class 8 gets 1800, 2800 and 3800.
        for (uint32_t c = 0; c < 9; c++)
            ImagePlanter().words(0x17B0C8 + 12 * c, {1000 + 100 * c, 2000 + 100 * c, 3000 + 100 * c});
        wr8(kSoundLock, 0);
        // The code arrives in eax and the class goes back in eax; both lookup fakes work this way.
        f().character.body([this](const FakeCall& c) { g_eax = lookup(characters, c.eax); });
        f().material.body([this](const FakeCall& c) { g_eax = lookup(materials, c.eax); });
        f().play.args(12).returns_eax(0x5FC7);
    }
    // A code missing from the map gives all ones, which the routines treat as an unknown class.
    static uint32_t lookup(const std::map<uint32_t, uint32_t>& m, uint32_t code) {
        const auto it = m.find(code);
        return it == m.end() ? 0xFFFFFFFFu : it->second;
    }
    struct Fakes {
        FakeFn character{0x000C2ED0, 0}, material{0x000C2FA0, 0}, play{0x000ED2F0, 0};
    };
    // The generator faked with the scripted draws (the last test runs the real one).
    std::unique_ptr<FakeFn> scripted_draws() {
        // The draw is returned on the x87 stack, so one value has to be pushed per call even when
        // the script has run out; it is then 0.0. The fake works for as long as the caller keeps
        // the returned pointer.
        auto random = std::make_unique<FakeFn>(0x000F8980, 0);
        random->body([this](const FakeCall&) {
            vavodo_fpush(draws.empty() ? 0.0 : draws.front());
            if (!draws.empty()) draws.erase(draws.begin());
        });
        return random;
    }
    Fakes& f() { return *fakes_; }
    uint32_t run(uint32_t address, std::initializer_list<uint32_t> args) {
        return GuestCall(address).args(args).pops(0).result(Result::Eax).run().eax;
    }
    std::map<uint32_t, uint32_t> characters{{40, 2}, {41, 8}}, materials{{0x3000, 3}, {0x5000, 5}, {0x8000, 8}, {0x1000, 1}};
    std::vector<double> draws;
    std::unique_ptr<Fakes> fakes_;
};

// Bit patterns of 10, 20, 30 and 1 as floats.
constexpr uint32_t kX = 0x41200000, kY = 0x41A00000, kZ = 0x41F00000, kW = 0x3F800000;

TEST_F(SoundCharacterSounds, StrikeIdsAndPitchRanges) {
    struct Case {
        uint32_t material, kind;
        double pick, pitch_draw;
        uint32_t id;
        float pitch;
    };
    const auto random = scripted_draws();
    const double lo = kLow, hi = kHigh;
    // The id is 1200 for class 2, plus ten times the material class, plus 4 for kind 2, plus the
    // variant. Material class 8 with kind 2 and pick 0.99 gives 1200 + 80 + 4 + 1 = 1285. Material
    // class 3 shifts the range to 0.625..1.125, so draw 0.25 gives 0.75; class 5 scales it to
    // 1.125..1.875, which gives 1.3125.
    const Case cases[] = {
        {0x1000, 2, 0.25, 0.5, 1200 + 10 + 4 + 0, static_cast<float>(lo + (hi - lo) * 0.5)},
        {0x1000, 2, 0.75, 0.5, 1200 + 10 + 4 + 1, static_cast<float>(lo + (hi - lo) * 0.5)},
        {0x1000, 3, 0.75, 0.0, 1200 + 10 + 0 + 1, kLow},
        {0x1000, 5, 0.25, 0.0, 1200 + 10 + 0 + 0, kLow},  // another kind: no offset
        {0x3000, 3, 0.25, 0.25,  1200 + 30, static_cast<float>((lo - kShift) + ((hi - kShift) - (lo - kShift)) * 0.25)},
        {0x5000, 3, 0.25, 0.25, 1200 + 50, static_cast<float>(lo * kScaleM + (hi * kScaleM - lo * kScaleM) * 0.25)},
        {0x8000, 2, 0.99, 1.0, 1200 + 80 + 4 + 1, kHigh},
    };
    for (const Case& c : cases) {
        f().play.calls.clear();
        random->calls.clear();
        // The variant is drawn first; swapping the two would change both id and pitch.
        draws = {c.pick, c.pitch_draw};
        // The fourth argument, 0xDEAD, appears nowhere in the play call.
        EXPECT_EQ(run(0x000C3C40, {40, c.material, c.kind, 0xDEAD, kX, kY, kZ, kW}), 0x5FC7u);
        ASSERT_EQ(f().play.calls.size(), 1u);
        EXPECT_EQ(random->calls.size(), 2u);
        EXPECT_EQ(f().play.calls[0].args, (std::vector<uint32_t>{c.id, bits(kVolume), bits(c.pitch), kX, kY, kZ, kW,
                                                                 bits(-1.0f), 0, 0, 0, 0}))
            << c.material << " " << c.kind;
        EXPECT_EQ(f().character.calls.back().eax, 40u);
        EXPECT_EQ(f().material.calls.back().eax, c.material);
    }
}

TEST_F(SoundCharacterSounds, ImpactsOfBothKinds) {
    struct Case {
        uint32_t address, code, material;
        double pick;
        uint32_t id;
        float volume;
    };
    // The first routine adds twice the material class and the variant: class 5 with pick 0.5 gives
    // 2200 + 10 + 1, so 0.5 already selects the second variant. In the second routine pick 0.9
    // adds 3 for material class 8 but nothing for class 5, and the volume is 1.
    const Case cases[] = {
        {0x000C3D80, 40, 0x1000, 0.25, 2200 + 2, kVolume}, {0x000C3D80, 40, 0x5000, 0.5, 2200 + 10 + 1, kVolume},
        {0x000C3D80, 41, 0x8000, 0.0, 2800 + 16, kVolume}, {0x000C3E50, 40, 0x8000, 0.9, 3200 + 3, 1.0f},
        {0x000C3E50, 40, 0x5000, 0.9, 3200, 1.0f},          {0x000C3E50, 41, 0x3000, 0.1, 3800, 1.0f},
    };
    const auto random = scripted_draws();
    const double lo = kLow, hi = kHigh;
    for (const Case& c : cases) {
        f().play.calls.clear();
        random->calls.clear();
        draws = {c.pick, 0.75};
        EXPECT_EQ(run(c.address, {c.code, c.material, kX, kY, kZ, kW}), 0x5FC7u);
        // Two draws are made even where the pick does not change the id, so the generator advances
        // equally for each material.
        EXPECT_EQ(random->calls.size(), 2u);
        ASSERT_EQ(f().play.calls.size(), 1u);
        // Draw 0.75 gives 0.75 + 0.5 × 0.75 = 1.125. Material classes 3 and 5 get no shift or
        // scale here, unlike in a strike.
        EXPECT_EQ(f().play.calls[0].args,
                  (std::vector<uint32_t>{c.id, bits(c.volume), bits(static_cast<float>(lo + (hi - lo) * 0.75)), kX, kY,
                                         kZ, kW, bits(-1.0f), 0, 0, 0, 0}))
            << std::hex << c.address << " " << c.material;
    }
}

TEST_F(SoundCharacterSounds, LockAndUnknownClassesDrawNothing) {
    const auto random = scripted_draws();
    for (uint32_t address : {0x000C3C40u, 0x000C3D80u, 0x000C3E50u}) {
        // The strike routine takes a kind and one more word before the position, hence eight
        // arguments and not six.
        const bool strike = address == 0x000C3C40;
        auto args = [strike](uint32_t code, uint32_t material) {
            return strike ? std::vector<uint32_t>{code, material, 2, 0, kX, kY, kZ, kW}
                          : std::vector<uint32_t>{code, material, kX, kY, kZ, kW};
        };
        auto call = [&](uint32_t code, uint32_t material, Result r) {
            const std::vector<uint32_t> a = args(code, material);
            GuestCall g(address);
            g.pops(0).result(r);
            // The argument list is spelled out for each size because a vector does not convert to
            // an initializer list.
            switch (a.size()) {
                case 8: g.args({a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]}); break;
                default: g.args({a[0], a[1], a[2], a[3], a[4], a[5]}); break;
            }
            return g.run().eax;
        };
        random->calls.clear();
        wr8(kSoundLock, 0x41);
        // While locked, the routine returns with the lock byte in al, so just the low byte is
        // compared.
        EXPECT_EQ(call(40, 0x1000, Result::Eax) & 0xFF, 0x41u);
        EXPECT_EQ(f().character.calls.size(), 0u);
        wr8(kSoundLock, 0);
        EXPECT_EQ(call(99, 0x1000, Result::Eax), 0xFFFFFFFFu);   // character unknown
        EXPECT_EQ(call(40, 0x7000, Result::Eax), 0xFFFFFFFFu);   // material unknown
        // A sound that is not played must leave the random sequence where it was.
        EXPECT_EQ(random->calls.size(), 0u);
        EXPECT_EQ(f().play.calls.size(), 0u);
        // The lock check of the next routine expects no character lookup, so the two made here are
        // dropped.
        f().character.calls.clear();
    }
}

// The real generator: the same seed gives the same id and pitch, and each
// sound advances it by exactly two draws.
TEST_F(SoundCharacterSounds, SameSeedSameSoundTwoDraws) {
    characters = {{1, 2}};
    materials = {{2, 3}};
    FakeFn& play = f().play;
    // Unsigned arithmetic wraps at 32 bits, matching the word kept in guest memory.
    auto step = [](uint32_t seed) { return seed * 435898247u + 938284287u; };
    for (uint32_t address : {0x000C3C40u, 0x000C3D80u, 0x000C3E50u}) {
        std::vector<uint32_t> first;
        for (int round = 0; round < 2; round++) {
            // Seeding again before each round gives both rounds the same two draws; without it the
            // second would go on from where the first stopped.
            wr32(0x1D80A0, 0x13579BDF);
            if (address == 0x000C3C40)
                GuestCall(address).args({1, 2, 3, 0, kX, kY, kZ, kW}).pops(0).result(Result::Eax).run();
            else
                GuestCall(address).args({1, 2, kX, kY, kZ, kW}).pops(0).result(Result::Eax).run();
            EXPECT_EQ(rd32(0x1D80A0), step(step(0x13579BDFu)));
            // The first round supplies the reference, and the second is compared with it.
            if (round == 0) first = play.calls.back().args;
        }
        EXPECT_EQ(play.calls.back().args, first);
    }
}

}  // namespace
