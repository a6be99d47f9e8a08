// The attachment walks over ordinary, keyed and character entries with the
// live count at and beyond the table, the mark bit, the heading setter's two
// paths and the two tail-jump forwards.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/characters/character.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Runs the guest routines that walk a body's attachment table, set a heading or pass a call on,
// and judges them by the calls their fakes record. The attached objects share the character's
// vtable and its two faked slots, so the receiver in ecx tells whose slot was called. Entries are
// pairs of object and key from body + 0x74 on; 32 of them end at 0x174, where the live count lies,
// and a test must write that count itself before a walk. Recorded calls pile up until a test
// clears them.
class AttachmentWalks : public GuestCodeTest {
protected:
    // The second number is the bytes of arguments the faked function pops: 4 for one argument, 12
    // for three.
    AttachmentWalks() : activate_(0x00160060, 4), rotation_(0x00160070, 12) {}
    void SetUp() override {
        GuestCodeTest::SetUp();
        vtable_ = heap(0x100);
        FakeVtable(vtable_).slot(0x30, activate_).slot(0x2C, rotation_);
        c_ = heap(character::kBytes);
        wr32(c_, vtable_);
        body_ = heap(0x180);
        wr32(c_ + character::kBody, body_);
    }
    // Entry i holds a fresh object with the class flags and the key.
    uint32_t attach(uint32_t i, uint32_t class_flags, uint32_t key) {
        const uint32_t o = heap(character::kBytes);
        wr32(o, vtable_);
        wr32(o + game_object::kClassFlags, class_flags);
        // i may run from 0 to 31: entry 32 would land on the live count at 0x174. The count is
        // left alone here, so the caller has to raise it before a walk sees the entry.
        wr32(body_ + 0x74 + 8 * i, o);
        wr32(body_ + 0x78 + 8 * i, key);
        return o;
    }
    // Gives the receivers in call order, so comparing the result checks the order of the walk too.
    // Calls with another first argument drop out unseen.
    std::vector<uint32_t> activated(uint32_t value) const {
        std::vector<uint32_t> out;
        for (const FakeCall& call : activate_.calls) {
            if (call.arg(0) == value) out.push_back(call.ecx);
        }
        return out;
    }
    FakeFn activate_, rotation_;
    uint32_t vtable_ = 0, c_ = 0, body_ = 0;
};

// A key keeps its entry out of both walks by its upper half: 0x00010000 does, 0x1234 and 0xFFFF do
// not. Class bit 0x200 marks a character, which hiding skips and showing includes; 0xFFFFFDFF has
// every bit but that one, so no other class bit may cause a skip.
TEST_F(AttachmentWalks, HideLeavesCharactersAndKeyedEntriesShowShowsCharacters) {
    const uint32_t plain = attach(0, 0x10, 0x1234), person = attach(1, 0x200, 0),
                   keyed = attach(2, 0x10, 0x00010000), other = attach(3, 0xFFFFFDFF, 0xFFFF);
    wr32(body_ + 0x174, 4);
    GuestCall(0x00086A30).ecx(c_).pops(0).result(Result::None).run();
    // Hiding sets this byte and showing clears it; the heading setter reads the same byte to
    // choose its path.
    EXPECT_EQ(rd8(c_ + 0x464), 1u);
    EXPECT_EQ(activated(0), (std::vector<uint32_t>{plain, other}));
    activate_.calls.clear();
    GuestCall(0x00086A90).ecx(c_).pops(0).result(Result::None).run();
    EXPECT_EQ(rd8(c_ + 0x464), 0u);
    EXPECT_EQ(activated(1), (std::vector<uint32_t>{plain, person, other}));
    // The total catches a call with an argument other than 1, which activated(1) would filter out.
    EXPECT_EQ(activate_.calls.size(), 3u);
    (void)keyed;
}

TEST_F(AttachmentWalks, LiveCountBounds) {
    for (uint32_t i = 0; i < 32; ++i) attach(i, 0, 0);
    // The live count is signed and capped at 32: 0x7FFFFFFF walks the whole table, while
    // 0xFFFFFFFF is -1 and walks nothing. Without the cap, a count of 33 would take the count
    // field itself for an object pointer.
    const struct {
        uint32_t live, walked;
    } cases[] = {{0, 0}, {1, 1}, {31, 31}, {32, 32}, {33, 32}, {0x7FFFFFFF, 32}, {0xFFFFFFFF, 0}};
    for (auto k : cases) {
        wr32(body_ + 0x174, k.live);
        activate_.calls.clear();
        GuestCall(0x00086A90).ecx(c_).pops(0).result(Result::None).run();
        EXPECT_EQ(activate_.calls.size(), k.walked) << k.live;
    }
}

TEST_F(AttachmentWalks, MarkBitFromBitZeroOfTheFlag) {
    // One keyed entry and one character: this walk must reach both, unlike the hiding walk, which
    // skips the two.
    const uint32_t a = attach(0, 0, 0x50000), b = attach(1, 0x200, 0);
    wr32(body_ + 0x74 + 16, 0);  // an empty entry is passed over
    wr32(body_ + 0x174, 3);
    wr32(a + game_object::kFlags, 0x7FFF);
    wr32(b + game_object::kFlags, 0xFFFFFFFF);
    const struct {
        uint32_t flag, a_after, b_after;
    } cases[] = {{1, 0xFFFF, 0xFFFFFFFF}, {0xFE, 0x7FFF, 0xFFFF7FFF}, {0xFFFFFF01, 0xFFFF, 0xFFFFFFFF},
                 {0, 0x7FFF, 0xFFFF7FFF}};
    // The flags are not reset between cases, so each case starts from the result before it and bit
    // 15 is set and cleared in turn. The values 0xFE and 0xFFFFFF01 show that the rest of the
    // argument does not matter.
    for (auto k : cases) {
        GuestCall(0x00086C40).ecx(c_).args({k.flag}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(a + game_object::kFlags), k.a_after) << k.flag;
        EXPECT_EQ(rd32(b + game_object::kFlags), k.b_after) << k.flag;
    }
    // This character gets no body; nothing is asserted afterwards, the call only has to return
    // with its argument popped.
    const uint32_t bodiless = heap(character::kBytes);
    GuestCall(0x00086C40).ecx(bodiless).args({1}).pops(4).result(Result::None).run();
}

TEST_F(AttachmentWalks, HeadingSetterPaths) {
    FakeFn body_heading(0x00025E50, 4);
    wr32(c_ + 0xE0, 0x3F000001);
    wr32(c_ + 0xE4, 0x3F000002);
    // The body takes the heading only if there is one and the byte at 0x464 is not zero; 0x80
    // shows that the whole byte counts, not just bit 0. Otherwise the character's own rotation
    // slot gets the two stored angles and the new heading, bit for bit.
    const struct {
        bool body;
        uint8_t lock;
        bool to_body;
    } cases[] = {{true, 1, true}, {true, 0x80, true}, {true, 0, false}, {false, 1, false}, {false, 0, false}};
    for (auto k : cases) {
        wr32(c_ + character::kBody, k.body ? body_ : 0);
        wr8(c_ + 0x464, k.lock);
        body_heading.calls.clear();
        rotation_.calls.clear();
        GuestCall(0x00086AF0).ecx(c_).args({0x40400003}).pops(4).result(Result::None).run();
        if (k.to_body) {
            ASSERT_EQ(body_heading.calls.size(), 1u);
            EXPECT_EQ(body_heading.calls[0].ecx, body_);
            EXPECT_EQ(body_heading.calls[0].arg(0), 0x40400003u);
            EXPECT_EQ(rotation_.calls.size(), 0u);
        } else {
            EXPECT_EQ(body_heading.calls.size(), 0u);
            ASSERT_EQ(rotation_.calls.size(), 1u);
            EXPECT_EQ(rotation_.calls[0].ecx, c_);
            EXPECT_EQ(rotation_.calls[0].args, (std::vector<uint32_t>{0x3F000001, 0x3F000002, 0x40400003}));
        }
    }
}

TEST_F(AttachmentWalks, InputAndAnimationSetForwards) {
    FakeFn input(0x00053000, 4), blocks(0x00025450, 8);
    input.returns_eax(0x51);
    blocks.returns_eax(0x61);
    const uint32_t model = heap(0x600), set = heap(0x40), count = heap(4);
    // The forward finds its receiver by two steps, body + 4 and then + 0x58, so both links must be
    // in place before the call.
    wr32(body_ + 4, model);
    wr32(model + 0x58, set);
    EXPECT_EQ(GuestCall(0x00086970).ecx(c_).args({9}).pops(4).result(Result::Eax).run().eax, 0x51u);
    ASSERT_EQ(input.calls.size(), 1u);
    EXPECT_EQ(input.calls[0].ecx, c_ + 0x3D8);
    EXPECT_EQ(input.calls[0].arg(0), 9u);
    EXPECT_EQ(GuestCall(0x00086BC0).ecx(c_).args({3, count}).pops(8).result(Result::Eax).run().eax, 0x61u);
    ASSERT_EQ(blocks.calls.size(), 1u);
    EXPECT_EQ(blocks.calls[0].ecx, set);
    EXPECT_EQ(blocks.calls[0].args, (std::vector<uint32_t>{3, count}));
}

TEST_F(AttachmentWalks, RemovalAndKeyedWalkForwards) {
    // Both forwards swap the character in ecx for its body; the first also hands its argument and
    // the callee's eax through unchanged.
    FakeFn remove(0x000261C0, 4), keyed(0x00026210, 0);
    remove.returns_eax(0x1F);
    EXPECT_EQ(GuestCall(0x000860C0).ecx(c_).args({0x00500010}).pops(4).result(Result::Eax).run().eax, 0x1Fu);
    ASSERT_EQ(remove.calls.size(), 1u);
    EXPECT_EQ(remove.calls[0].ecx, body_);
    EXPECT_EQ(remove.calls[0].arg(0), 0x00500010u);
    GuestCall(0x000815E0).ecx(c_).pops(0).result(Result::None).run();
    ASSERT_EQ(keyed.calls.size(), 1u);
    EXPECT_EQ(keyed.calls[0].ecx, body_);
}

}  // namespace
