// The game object base: the constructor's flag word over what memory held and
// the fields it keeps, the registry and name helpers (the copy's size, an
// empty name, a refused allocation), the area and holder setters, and the
// transform, position and rotation setters' order of matrix helper calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"
#include "support/expected_report.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace game_object;

// Runs the game object's constructor and setters on raw guest memory and checks fields, returned
// registers and helper calls. Most values are compared as 32-bit patterns, so floats must match
// bit for bit and marker words can stand in for matrix entries. Tests of the transform, position
// and rotation setters construct the object first, while the smaller helpers work on bare memory
// with just the fields they need. Memory is filled with patterns beforehand where a test must show
// that a word was left alone.
const uint32_t kOne = 0x3F800000;

class GameObjectBase : public GuestCodeTest {
protected:
    // The 0x20 spare bytes let a test look just past the object for stray writes.
    uint32_t object() { return heap(kBytes + 0x20); }
    static uint32_t bits(float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        return u;
    }
    // Entries 0, 5, 10 and 15 must hold the bits of 1.0 and the rest zero bits, so a negative zero
    // would fail.
    void expect_identity(uint32_t m) {
        for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd32(m + 4 * i), i % 5 == 0 ? kOne : 0u) << std::hex << m << " " << i;
    }
    // Writes three words and leaves the fourth, which the constructor has already set to 1.0.
    static void store(uint32_t o, uint32_t at, uint32_t x, uint32_t y, uint32_t z) {
        wr32(o + at, x);
        wr32(o + at + 4, y);
        wr32(o + at + 8, z);
    }
    // Also requires the fourth word to be 1.0, so a setter that spoils w is caught.
    void expect_point(uint32_t at, uint32_t x, uint32_t y, uint32_t z) {
        EXPECT_EQ(rd32(at), x);
        EXPECT_EQ(rd32(at + 4), y);
        EXPECT_EQ(rd32(at + 8), z);
        EXPECT_EQ(rd32(at + 12), kOne);
    }
};

TEST_F(GameObjectBase, ConstructorKeepsTheFlagBitsOutsideItsGroup) {
    // The constructor clears the bits in 0x750007, then sets 0x27000. All ones therefore become
    // 0xFF8AFFF8, and zero becomes 0x27000. The single-bit rows show which bits are dropped, such
    // as 0x10000, and which survive, such as 0x8000 giving 0x2F000.
    const struct {
        uint32_t before, after;
    } cases[] = {{0xFFFFFFFF, 0xFF8AFFF8}, {0, 0x27000}, {0x1, 0x27000}, {0x2, 0x27000}, {0x4, 0x27000},
                 {0x8, 0x27008}, {0x10000, 0x27000}, {0x40000, 0x27000}, {0x100000, 0x27000},
                 {0x200000, 0x27000}, {0x400000, 0x27000}, {0x8000, 0x2F000}, {0x80000, 0xA7000},
                 {0x800000, 0x827000}, {0x800, 0x27800}};
    for (auto c : cases) {
        const uint32_t o = object();
        wr32(o + kFlags, c.before);
        const GuestCallResult r = GuestCall(0x00097620).ecx(o).pops(0).result(Result::Eax).run();
        EXPECT_EQ(rd32(o + kFlags), c.after) << std::hex << c.before;
        EXPECT_EQ(r.eax, o);
        // Besides the object in eax, the values left in ecx and edx are held fixed too.
        EXPECT_EQ(r.ecx, kOne);
        EXPECT_EQ(r.edx, c.after);
    }
}

TEST_F(GameObjectBase, ConstructorFieldsAndTheWordsItKeeps) {
    const uint32_t o = object();
    // The pattern covers the spare bytes as well, so any word the constructor does not write still
    // reads 0xA5A5A5A5.
    for (uint32_t i = 0; i < kBytes + 0x20; i += 4) wr32(o + i, 0xA5A5A5A5);
    GuestCall(0x00097620).ecx(o).pops(0).result(Result::Eax).run();
    // kBytes is the offset of the first word after the object, so this also checks that the
    // constructor does not run over the end.
    for (uint32_t kept : {0x04u, 0x08u, 0x0Cu, 0x1Cu, kKindCode, kBytes})
        EXPECT_EQ(rd32(o + kept), 0xA5A5A5A5u) << kept;
    EXPECT_EQ(rd32(o + kVtable), kBaseVtable);
    for (uint32_t zero : {kRegistryLink, kId, kName, kWorldRecord, kHolder, kUnused120, kAreaWord})
        EXPECT_EQ(rd32(o + zero), 0u) << zero;
    EXPECT_EQ(rd32(o + kClassFlags), 1u);
    expect_identity(o + kAuxMatrix);
    expect_identity(o + kMatrix);
    expect_identity(o + kPreviousMatrix);
    expect_point(o + kAngles, 0, 0, 0);
    expect_point(o + kPosition, 0, 0, 0);
    expect_point(o + kMotion, 0, 0, 0);
}

TEST_F(GameObjectBase, RegistryWordHelpers) {
    const uint32_t r = heap(16);
    // A non-zero fill makes the three cleared words visible and shows that the fourth is not
    // touched.
    for (uint32_t i = 0; i < 16; i += 4) wr32(r + i, 0x11111111);
    const GuestCallResult z = GuestCall(0x00097A70).ecx(r).pops(0).result(Result::Eax).run();
    EXPECT_EQ(z.eax, r);
    EXPECT_EQ(z.ecx, 0u);
    EXPECT_EQ(rd32(r), 0u);
    EXPECT_EQ(rd32(r + 4), 0u);
    EXPECT_EQ(rd32(r + 8), 0u);
    EXPECT_EQ(rd32(r + 12), 0x11111111u);
    // The setter writes the first word only and returns 0, not the stored value.
    EXPECT_EQ(GuestCall(0x00097AD0).ecx(r).args({0xCAFE1234}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(r), 0xCAFE1234u);
    EXPECT_EQ(rd32(r + 4), 0u);
}

TEST_F(GameObjectBase, NameSetterCopiesIntoAPoolBlockOfTheRightSize) {
    const struct {
        const char* text;
    } cases[] = {{""}, {"a"}, {"door_07"}};
    // The sizes asked for are the length plus one: 1 for the empty name, 2 for "a" and 8 for
    // "door_07".
    for (auto c : cases) {
        const uint32_t o = object(), s = heap(32), block = heap(32);
        // The 0xEE fill makes a copy that runs past the terminator visible.
        for (uint32_t i = 0; i < 32; i++) wr8(block + i, 0xEE);
        // The <= takes in the terminating zero.
        for (uint32_t i = 0; i <= std::strlen(c.text); i++) wr8(s + i, static_cast<uint8_t>(c.text[i]));
        FakeFn pool(0x000E6B50, 0);
        pool.args(1).returns_eax(block);
        // The setter is called on the registry part inside the object, yet the pointer must land
        // in the object's kName field.
        const GuestCallResult r = GuestCall(0x00097A80).ecx(o + kRegistry).args({s}).pops(4).result(Result::Eax).run();
        ASSERT_EQ(pool.calls.size(), 1u);
        EXPECT_EQ(pool.calls[0].arg(0), std::strlen(c.text) + 1) << c.text;
        EXPECT_EQ(pool.calls[0].ra, 0x00097A81u);
        EXPECT_EQ(r.eax, block);
        EXPECT_EQ(rd32(o + kName), block);
        for (uint32_t i = 0; i <= std::strlen(c.text); i++) EXPECT_EQ(rd8(block + i), static_cast<uint8_t>(c.text[i]));
        EXPECT_EQ(rd8(block + std::strlen(c.text) + 1), 0xEEu) << "one byte past the terminator";
    }
}

TEST_F(GameObjectBase, NameSetterThroughTheRealPool) {
    const uint32_t o = object(), s = heap(16);
    // Only the letter is written, so the test counts on the byte after it already being zero.
    wr8(s, 'k');
    const uint32_t copy = GuestCall(0x00097A80).ecx(o + kRegistry).args({s}).pops(4).result(Result::Eax).run().eax;
    ASSERT_NE(copy, 0u);
    // The object must get a block of its own, not the caller's pointer.
    EXPECT_NE(copy, s);
    EXPECT_EQ(rd32(o + kName), copy);
    EXPECT_EQ(rd8(copy), 'k');
    EXPECT_EQ(rd8(copy + 1), 0u);
}

TEST_F(GameObjectBase, NameSetterStoresNothingWhenThePoolRefuses) {
    const uint32_t o = object(), s = heap(16);
    wr8(s, 'k');
    // An earlier name pointer is planted to show that a failed allocation returns 0 and keeps it.
    wr32(o + kName, 0x1234);
    FakeFn pool(0x000E6B50, 0);
    pool.args(1).returns_eax(0);
    EXPECT_EQ(GuestCall(0x00097A80).ecx(o + kRegistry).args({s}).pops(4).result(Result::Eax).run().eax, 0u);
    EXPECT_EQ(rd32(o + kName), 0x1234u);
}

TEST_F(GameObjectBase, AreaSetterWritesTheLowHalf) {
    const uint32_t o = object();
    wr16(o + kWorldRecord, 0x7777);
    // The first argument is cut to 16 bits, 0x12345 to 0x2345, while the second is stored whole.
    const GuestCallResult r = GuestCall(0x00097920).ecx(o).args({0x12345, 0xDEAD0001}).pops(8).result(Result::Eax).run();
    EXPECT_EQ(rd16(o + kArea), 0x2345u);
    EXPECT_EQ(rd16(o + kWorldRecord), 0x7777u);
    EXPECT_EQ(rd32(o + kAreaWord), 0xDEAD0001u);
    // eax comes back with the area in its upper half: 0x2345 << 16.
    EXPECT_EQ(r.eax, 0x23450000u);
    EXPECT_EQ(r.edx, 0xDEAD0001u);
}

TEST_F(GameObjectBase, HolderDropAndSet) {
    // A drop acts only when 0x10000 is set: it then clears that bit and the holder. Otherwise both
    // stay, even with a holder present. The rows with 0x8000 and 0x20000 show that the
    // neighbouring bits do not count.
    const struct {
        uint32_t flags, holder, after_drop, holder_after_drop;
    } cases[] = {{0, 0x5000, 0, 0x5000},
                 {0xFFFEFFFF, 0x5000, 0xFFFEFFFF, 0x5000},
                 {0x10000, 0x5000, 0, 0},
                 {0xFFFFFFFF, 0x5000, 0xFFFEFFFF, 0},
                 {0x8000, 0x5000, 0x8000, 0x5000},
                 {0x20000, 0x5000, 0x20000, 0x5000}};
    for (auto c : cases) {
        const uint32_t o = object();
        wr32(o + kFlags, c.flags);
        wr32(o + kHolder, c.holder);
        EXPECT_EQ(GuestCall(0x00097950).ecx(o).pops(0).result(Result::Eax).run().eax, c.after_drop) << std::hex << c.flags;
        EXPECT_EQ(rd32(o + kFlags), c.after_drop);
        EXPECT_EQ(rd32(o + kHolder), c.holder_after_drop);

        // The drop may have changed both words, so the starting state is planted again before the
        // set.
        wr32(o + kFlags, c.flags);
        wr32(o + kHolder, c.holder);
        GuestCall(0x00097A10).ecx(o).args({0x7000}).pops(4).result(Result::None).run();
        // The set adds the held bit and replaces the holder whether or not one was held before.
        EXPECT_EQ(rd32(o + kFlags), c.flags | flag::kHeld);
        EXPECT_EQ(rd32(o + kHolder), 0x7000u);
    }
}

TEST_F(GameObjectBase, SetTransformSavesTheOldOneAndTakesTheTranslationRow) {
    const uint32_t o = object(), m = heap(64);
    GuestCall(0x00097620).ecx(o).pops(0).result(Result::Eax).run();
    // Each word gets its own number, so a swapped or shifted word in the copies would show.
    for (uint32_t i = 0; i < 16; i++) wr32(o + kMatrix + 4 * i, 0x100 + i);
    for (uint32_t i = 0; i < 16; i++) wr32(m + 4 * i, 0x200 + i);  // w column not (0, 0, 0, 1)
    FakeFn angles(0x00034CE0, 4);
    angles.returns_eax(0).body([&](const FakeCall& c) {
        for (uint32_t i = 0; i < 4; i++) wr32(c.arg(0) + 4 * i, 0x300 + i);
    });
    GuestCall(0x00097980).ecx(o).args({m}).pops(4).result(Result::None).run();
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(rd32(o + kPreviousMatrix + 4 * i), 0x100 + i);
        EXPECT_EQ(rd32(o + kMatrix + 4 * i), 0x200 + i);
    }
    // Words 12 to 14 of the new matrix become the position. Its w is 1.0, not the matrix's 0x20F.
    expect_point(o + kPosition, 0x20C, 0x20D, 0x20E);
    ASSERT_EQ(angles.calls.size(), 1u);
    // The angles are taken from the object's own matrix, not from the caller's.
    EXPECT_EQ(angles.calls[0].ecx, o + kMatrix);
    EXPECT_EQ(angles.calls[0].ra, 0x00097981u);
    // All four words the helper writes are kept, the fourth included.
    for (uint32_t i = 0; i < 4; i++) EXPECT_EQ(rd32(o + kAngles + 4 * i), 0x300 + i);
}

// Both setters: identity, then the rotation by the stored angles, then the
// translation to the stored position; +0xA0 untouched.
TEST_F(GameObjectBase, PositionAndRotationSettersRebuildTheMatrixInOrder) {
    const struct {
        uint32_t address, field;
    } cases[] = {{0x000977A0, kPosition}, {0x00097860, kAngles}};
    for (auto c : cases) {
        const uint32_t o = object();
        GuestCall(0x00097620).ecx(o).pops(0).result(Result::Eax).run();
        // Both fields get known values first, so the one that is not being set can be checked for
        // reuse.
        store(o, kAngles, bits(0.25f), bits(-0.5f), bits(1.75f));
        store(o, kPosition, bits(3.0f), bits(-4.0f), bits(5.5f));
        // Junk in the matrix proves that it is reset: the rotation fake must find an identity
        // there, not 0x99.
        for (uint32_t i = 0; i < 16; i++) wr32(o + kMatrix + 4 * i, 0x99);
        for (uint32_t i = 0; i < 16; i++) wr32(o + kPreviousMatrix + 4 * i, 0x55);
        // Starting at -1 keeps a helper that was not called apart from one called first, which is
        // 0.
        int order = 0, rotate_at = -1, translate_at = -1;
        FakeFn rotate(0x00025800, 12), translate(0x0001FF40, 12);
        rotate.body([&](const FakeCall&) {
            rotate_at = order++;
            // Checked inside the fake because the matrix must be an identity at the moment of the
            // call.
            expect_identity(o + kMatrix);
        });
        translate.body([&](const FakeCall&) { translate_at = order++; });
        GuestCall(c.address).ecx(o).args({bits(7.0f), bits(-8.0f), bits(9.25f)}).pops(12).result(Result::None).run();
        expect_point(o + c.field, bits(7.0f), bits(-8.0f), bits(9.25f));
        EXPECT_EQ(rotate_at, 0);
        EXPECT_EQ(translate_at, 1);
        ASSERT_EQ(rotate.calls.size(), 1u);
        ASSERT_EQ(translate.calls.size(), 1u);
        EXPECT_EQ(rotate.calls[0].ecx, o + kMatrix);
        EXPECT_EQ(translate.calls[0].ecx, o + kMatrix);
        for (uint32_t k = 0; k < 3; k++) {
            // The fields are read after the call, so this compares with the new value of the field
            // just set and the old value of the other.
            EXPECT_EQ(rotate.calls[0].arg(k), rd32(o + kAngles + 4 * k));
            EXPECT_EQ(translate.calls[0].arg(k), rd32(o + kPosition + 4 * k));
        }
        // Unlike the transform setter, these two do not save the old matrix.
        for (uint32_t i = 0; i < 16; i++) EXPECT_EQ(rd32(o + kPreviousMatrix + 4 * i), 0x55u);
    }
}

}  // namespace
