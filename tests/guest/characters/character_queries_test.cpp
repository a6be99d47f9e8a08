// The same-side test over every role pair it distinguishes, and the lock
// flag setter's byte.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Each test places bare characters on the guest heap, writes a few fields by hand, runs the guest
// routine through GuestCall and checks AL and memory.
class CharacterQueries : public GuestCodeTest {};

TEST_F(CharacterQueries, SameSide) {
    // When mine is 3 only 3 matches; otherwise theirs must be 1, 2 or 23. The test is not
    // symmetric: (0, 2) gives 1 but (2, 0) gives 0. Rows 0x103 and 0x102 show the whole word is
    // compared.
    const struct {
        uint32_t mine, theirs, same;
    } cases[] = {{3, 3, 1},  {3, 2, 0},  {3, 1, 0},  {3, 23, 0}, {3, 0, 0},  {2, 23, 1}, {2, 3, 0},
                 {2, 1, 1},  {2, 2, 1},  {2, 0, 0},  {2, 4, 0},  {2, 22, 0}, {2, 24, 0}, {1, 2, 1},
                 {23, 1, 1}, {0, 2, 1},  {4, 3, 0},  {0x103, 3, 0}, {2, 0x102, 0}};
    for (auto c : cases) {
        const uint32_t a = heap(character::kBytes), b = heap(character::kBytes);
        wr32(a + game_object::kKindCode, c.mine);
        wr32(b + game_object::kKindCode, c.theirs);
        EXPECT_EQ(GuestCall(0x00081C80).ecx(a).args({b}).pops(4).result(Result::Al).run().eax & 0xFF, c.same)
            << c.mine << " " << c.theirs;
    }
}

TEST_F(CharacterQueries, LockFlagSetterStoresTheLowByte) {
    const uint32_t c = heap(character::kBytes);
    // Marker bytes that a store wider than one byte would overwrite.
    wr8(c + 0x464, 0x11);
    wr8(c + 0x466, 0x22);
    const GuestCallResult r = GuestCall(0x00082D60).ecx(c).args({0xABCD0180}).pops(4).result(Result::Al).run();
    EXPECT_EQ(r.eax & 0xFF, 0x80u);
    EXPECT_EQ(rd8(c + character::kStateLock), 0x80u);
    EXPECT_EQ(rd8(c + 0x464), 0x11u);
    EXPECT_EQ(rd8(c + 0x466), 0x22u);
}

}  // namespace
