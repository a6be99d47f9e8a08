// The stance setter, the large-type tests over every class-flag bit and the
// type bounds, the recognised-state test, and the second entries no caller
// enters.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks small guest routines that set or classify a character, by calling each on a bare object
// and comparing its result with a table of cases. The object() helper supplies the class flags and
// type, and a test adds a brain when the routine needs one. The tables include values just beside
// each accepted one and values with extra high bits, to pin down how much of a word is compared.
class CharacterTypes : public GuestCodeTest {
protected:
    uint32_t object(uint32_t class_flags, uint32_t type) {
        const uint32_t o = heap(character::kBytes);
        wr32(o + game_object::kClassFlags, class_flags);
        wr32(o + character::kTypeId, type);
        return o;
    }
};

TEST_F(CharacterTypes, StanceFromTheFlagByte) {
    const struct {
        uint32_t word, stance;
    } cases[] = {{0, 2}, {1, 6}, {0x80, 6}, {0xFF, 6}, {0xFFFFFF00, 2}, {0x100, 2}};
    // Only the low byte of the argument counts: zero gives stance 2 and anything else gives 6, so
    // 0x100 gives 2.
    for (auto c : cases) {
        const uint32_t ch = heap(character::kBytes);
        // The old value has high bits set so that a store narrower than 32 bits would leave some
        // behind; the byte after it catches a wider one.
        wr32(ch + character::kStance, 0x12345);
        wr8(ch + character::kStance + 4, 0x77);
        const GuestCallResult r = GuestCall(0x00086660).ecx(ch).args({c.word}).pops(4).result(Result::Eax).run();
        EXPECT_EQ(r.eax, c.stance) << c.word;
        EXPECT_EQ(rd32(ch + character::kStance), c.stance) << c.word;
        EXPECT_EQ(rd8(ch + character::kStance + 4), 0x77u);
    }
}

TEST_F(CharacterTypes, LargeAndHugeTypeTests) {
    const struct {
        uint32_t class_flags, type, large, huge;
    } cases[] = {
        {0x200, 11, 1, 0}, {0x200, 94, 1, 1}, {0x200, 10, 0, 0}, {0x200, 12, 0, 0},
        {0x200, 93, 0, 0}, {0x200, 95, 0, 0}, {0x200, 0xFFFFFFFF, 0, 0}, {0x200, 0x10000 + 94, 0, 0},
        {0xFFFFFDFF, 94, 0, 0},  // every class bit but the character's
        {0x310, 11, 1, 0},       {0x310, 94, 1, 1},
    };
    // Large accepts types 11 and 94, huge only 94, and both need class bit 0x200. Type 0x10000 +
    // 94 fails, so the full word is compared.
    for (auto c : cases) {
        const uint32_t o = object(c.class_flags, c.type);
        EXPECT_EQ(GuestCall(0x00086BE0).args({o}).pops(0).result(Result::Al).run().eax & 0xFF, c.large)
            << std::hex << c.class_flags << " " << c.type;
        EXPECT_EQ(GuestCall(0x00086C10).args({o}).pops(0).result(Result::Al).run().eax & 0xFF, c.huge)
            << std::hex << c.class_flags << " " << c.type;
    }
    // Type 94 passes both tests, so the class bit alone decides. The loop covers all 32 bits and
    // ends when the shift pushes the last one out, leaving 0.
    for (uint32_t bit = 1; bit != 0; bit <<= 1) {
        const uint32_t o = object(bit, 94);
        const uint32_t want = bit == game_object::class_flag::kCharacter ? 1 : 0;
        EXPECT_EQ(GuestCall(0x00086BE0).args({o}).pops(0).result(Result::Al).run().eax & 0xFF, want) << bit;
        EXPECT_EQ(GuestCall(0x00086C10).args({o}).pops(0).result(Result::Al).run().eax & 0xFF, want) << bit;
    }
    // A null object must give 0, so the pointer has to be tested before its flags are read.
    EXPECT_EQ(GuestCall(0x00086BE0).args({0}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
    EXPECT_EQ(GuestCall(0x00086C10).args({0}).pops(0).result(Result::Al).run().eax & 0xFF, 0u);
}

TEST_F(CharacterTypes, HugeTypeInTheRecognisedBrainState) {
    const struct {
        uint32_t type, state, want;
    } cases[] = {{94, 10, 1}, {94, 9, 0}, {94, 11, 0}, {94, 0x10A, 0}, {11, 10, 0}, {93, 10, 0}, {95, 10, 0}};
    for (auto c : cases) {
        // Class flags are 0 here, yet type 94 in state 10 is still accepted: unlike the two tests
        // above, this routine does not need the character bit.
        const uint32_t ch = object(0, c.type), brain = heap(0x60);
        wr32(ch + character::kBrain, brain);
        wr32(brain + 0x58, c.state);
        EXPECT_EQ(GuestCall(0x00086CA0).ecx(ch).pops(0).result(Result::Eax).run().eax, c.want)
            << c.type << " " << c.state;
    }
}

// GoogleTest runs suites whose names end in DeathTest before the others.
class CharacterTypesDeathTest : public CharacterTypes {};

TEST_F(CharacterTypesDeathTest, SecondEntriesWithoutACallerAreUnreached) {
    expect_unreached({0x00081800, 0x00082078, 0x000820D0, 0x000841DC, 0x0008E260});
}

}  // namespace
