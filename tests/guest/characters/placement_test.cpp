// Placing a character with and without a body, the visibility byte, the
// animation start with the set's answer, and show/hide of the character
// with everything attached.
#include <gtest/gtest.h>

#include <cstdint>

#include "guest/characters/character.h"
#include "runtime/checked_calls.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {

// Checks the character routines that mostly pass work on to the attached body or to other guest
// functions, with fakes standing in for those callees. Each test builds its character on the guest
// heap, links a body through kBody where one is needed, calls the routine by address and compares
// the recorded receiver and arguments. Fakes outlive the passes of a loop, so a test either clears
// their calls or looks at the latest ones.
class Placement : public GuestCodeTest {};

TEST_F(Placement, PositionOfTheSceneObjectAndTheBody) {
    FakeFn scene(0x000DE630, 12), node(0x00025DC0, 12);
    for (bool with_body : {false, true}) {
        const uint32_t c = heap(character::kBytes), body = with_body ? heap(0x180) : 0;
        wr32(c + character::kBody, body);
        scene.calls.clear();
        node.calls.clear();
        // The three words are float bit patterns with odd low bits, so rounding, reordering or
        // recomputing a coordinate shows up in the exact comparison.
        GuestCall(0x000865D0).ecx(c).args({0x3F800001, 0x40000003, 0xC0400005}).pops(12).result(Result::None).run();
        ASSERT_EQ(scene.calls.size(), 1u);
        EXPECT_EQ(scene.calls[0].ecx, c);
        EXPECT_EQ(scene.calls[0].args, (std::vector<uint32_t>{0x3F800001, 0x40000003, 0xC0400005}));
        // Without a body the second call must not happen at all, since there is no object to
        // receive it.
        ASSERT_EQ(node.calls.size(), with_body ? 1u : 0u);
        if (with_body) {
            EXPECT_EQ(node.calls[0].ecx, body);
            EXPECT_EQ(node.calls[0].args, (std::vector<uint32_t>{0x3F800001, 0x40000003, 0xC0400005}));
        }
    }
}

TEST_F(Placement, VisibilityIsTheTestsLowByte) {
    FakeFn cull(0x0004E870, 4);
    const uint32_t c = heap(character::kBytes), view = heap(0x100);
    // The low byte comes back zero-extended and is not reduced to 0 or 1: 0xFFFFFF00 gives 0 and
    // 0x12345680 gives 0x80.
    for (uint32_t answer : {0u, 1u, 0xFFFFFF00u, 0x12345680u}) {
        cull.returns_eax(answer);
        EXPECT_EQ(GuestCall(0x00086490).ecx(c).args({view}).pops(4).result(Result::Eax).run().eax, answer & 0xFF);
        EXPECT_EQ(cull.calls.back().ecx, view);
        EXPECT_EQ(cull.calls.back().arg(0), c + 0x170);
    }
}

TEST_F(Placement, AnimationStartOnlyWhenTheSetHasTheIndex) {
    FakeFn has(0x000259E0, 4), start(0x000259F0, 28);
    start.returns_eax(0x4D);
    const uint32_t c = heap(character::kBytes), body = heap(0x180);
    wr32(c + character::kBody, body);
    const std::vector<uint32_t> args = {5, 11, 12, 13, 14, 15, 16};
    // Only the low byte of the answer decides: 0xFFFFFF00 counts as no, and 0x80 counts as yes
    // although it is not 1.
    for (uint32_t answer : {0x00u, 0xFFFFFF00u, 0x01u, 0x80u}) {
        has.returns_eax(answer);
        start.calls.clear();
        // A successful start zeroes this byte, so it is planted again for each pass; a refused
        // start must leave the 0x39 in place.
        wr8(c + 0x466, 0x39);
        const uint32_t r = GuestCall(0x00086580).ecx(c).args({5, 11, 12, 13, 14, 15, 16}).pops(28)
                               .result(Result::Eax).run().eax;
        EXPECT_EQ(has.calls.back().ecx, body);
        EXPECT_EQ(has.calls.back().arg(0), 5u);
        if ((answer & 0xFF) == 0) {
            // On refusal only the low byte of the result is checked; the upper bytes carry no
            // promise here.
            EXPECT_EQ(r & 0xFF, 0u) << answer;
            EXPECT_EQ(start.calls.size(), 0u) << answer;
            EXPECT_EQ(rd8(c + 0x466), 0x39u) << answer;
        } else {
            EXPECT_EQ(r, 0x4Du) << answer;
            ASSERT_EQ(start.calls.size(), 1u) << answer;
            EXPECT_EQ(start.calls[0].ecx, body);
            EXPECT_EQ(start.calls[0].args, args);
            EXPECT_EQ(rd8(c + 0x466), 0u) << answer;
        }
    }
}

TEST_F(Placement, ShowOrHideTheCharacterAndEveryAttachment) {
    // The game's show/hide alone: the fixes' guard of it has its own tests.
    vavodo_test_override_set(0x000869E0, sub_000869E0_gen);
    const uint32_t vtable = heap(0x100);
    FakeFn activate(0x00160080, 4), place(0x00160090, 4), orient(0x001600A0, 4);
    FakeVtable(vtable).slot(0x30, activate).slot(0x64, place).slot(0x68, orient);
    FakeFn entry(0x000261B0, 4);
    // Answers the address of an entry in the body's table. Entries are 8 bytes, object first and
    // second word at +4, so index 2 lies at body + 0x84.
    entry.body([](const FakeCall& call) { g_eax = call.ecx + 0x74 + 8 * call.arg(0); });
    const uint32_t c = heap(character::kBytes), body = heap(0x180);
    wr32(c, vtable);
    wr32(c + character::kBody, body);
    uint32_t objects[3];
    for (uint32_t i = 0; i < 3; ++i) {
        objects[i] = heap(character::kBytes);
        wr32(objects[i], vtable);
        wr32(objects[i] + game_object::kClassFlags, i == 1 ? 0x200 : 0);
        wr32(body + 0x74 + 8 * i, objects[i]);
        wr32(body + 0x78 + 8 * i, i == 2 ? 0x10000 : 0);  // keyed entries too
    }
    // The count sits directly behind the table: from 0x74 to 0x174 there is room for 32 entries of
    // 8 bytes.
    wr32(body + 0x174, 3);
    // 0x100 has a zero low byte but still means show, so the routine has to test the whole word.
    // Objects receive the flag unchanged.
    for (uint32_t flag : {0u, 0x100u}) {
        activate.calls.clear();
        GuestCall(0x000869E0).ecx(c).args({flag}).pops(4).result(Result::None).run();
        EXPECT_EQ(rd32(c + game_object::kFlags) & 0x1000, flag ? 0x1000u : 0u);
        ASSERT_EQ(activate.calls.size(), 3u);
        for (uint32_t i = 0; i < 3; ++i) {
            EXPECT_EQ(activate.calls[i].ecx, objects[i]);
            EXPECT_EQ(activate.calls[i].arg(0), flag);
            // The entry lookups are not cleared between passes, so the index counts back from the
            // end to reach the last three.
            EXPECT_EQ(entry.calls[entry.calls.size() - 3 + i].ecx, body);
        }
    }
    // An object that detaches itself shrinks the count the walk reads.
    activate.body([&](const FakeCall&) { wr32(body + 0x174, 1); });
    activate.calls.clear();
    GuestCall(0x000869E0).ecx(c).args({1}).pops(4).result(Result::None).run();
    EXPECT_EQ(activate.calls.size(), 1u);
}

TEST_F(Placement, BoundsRefreshFromTheBodysWorldBox) {
    FakeFn box(0x000262B0, 12), sweep(0x0006A1F0, 24);
    // Fills two four-word corners through the pointers passed in. The distinct values let the last
    // check see the order in which they are handed on.
    box.body([](const FakeCall& call) {
        for (uint32_t k = 0; k < 4; ++k) {
            wr32(call.arg(0) + 4 * k, 0x100 + k);
            wr32(call.arg(1) + 4 * k, 0x200 + k);
        }
    });
    const uint32_t c = heap(character::kBytes), body = heap(0x180);
    // No body is attached yet, so neither the box nor the sweep may be called.
    GuestCall(0x00086900).ecx(c).pops(0).result(Result::None).run();
    EXPECT_EQ(box.calls.size() + sweep.calls.size(), 0u);
    wr32(c + character::kBody, body);
    for (uint32_t holder : {0u, 0x00500000u}) {
        wr32(c + 0x11C, holder);
        GuestCall(0x00086900).ecx(c).pops(0).result(Result::None).run();
        EXPECT_EQ(box.calls.back().ecx, body);
        // The word at +0x11C only selects the third argument: zero passes 0, and any other value
        // passes the address c + 0xF0, not the word itself.
        EXPECT_EQ(box.calls.back().arg(2), holder ? c + 0xF0 : 0u);
        EXPECT_EQ(sweep.calls.back().ecx, c + 0x170);
        // The corners arrive interleaved by axis, 0x100 with 0x200 and then 0x101 with 0x201; the
        // fourth word of each is dropped. The receiver, c + 0x170, is the same address the
        // visibility test expects to be passed on.
        EXPECT_EQ(sweep.calls.back().args, (std::vector<uint32_t>{0x100, 0x200, 0x101, 0x201, 0x102, 0x202}));
    }
}

}  // namespace
