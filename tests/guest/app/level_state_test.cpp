// The level globals: the plain accessors, the factors by difficulty, the
// parameter lookup with and without a match, the checkpoint's clear and
// store by rising id, the name flags (name 31's high word, name 32 sharing
// bit 0, names outside the table) and the mode byte's view byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "guest/app/game_progress.h"
#include "runtime/vavodo.h"
#include "support/fake_fn.h"
#include "support/guest_call.h"
#include "support/guest_code_test.h"
#include "support/image_planter.h"

using namespace vavodo_test;
using app::CheckpointRecord;
using app::GameProgress;
using app::LevelState;

namespace VAVODO_TEST_FILE {

// Calls the guest's small routines over the level globals by address and compares their results
// and the memory they leave with planted values. The eax and al helpers serve the routines that
// return a word or a byte; the others are called directly and judged by memory or the x87 result.
// Several tests carry state from one step to the next, such as the checkpoint's stored id and the
// name flags, so the order of their cases matters.
class LevelStates : public GuestCodeTest {
protected:
    static uint32_t eax(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Eax).run().eax;
    }
    // Keeps the low byte alone, since a byte result says nothing about the rest of eax.
    static uint32_t al(uint32_t address, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(address).args(args).pops(0).result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(LevelStates, Accessors) {
    ImagePlanter()
        .u32(LevelState::kResultsWord, 0x5151)
        .u32(LevelState::kSelectWord, 0x5252)
        .words(LevelState::kSetupTable, {11, 12, 13, 21, 22, 23, 31, 32, 33})
        .u32(GameProgress::kLevelStatus, 0x77)
        .u8(LevelState::kMode, 0x9C);
    EXPECT_EQ(eax(0x000D1BB0), 0x5151u);
    EXPECT_EQ(eax(0x000D1BC0), 0x5252u);
    // The setup table has rows of three words, so index 2 starts at the seventh word, 31, and the
    // next routine reads the second word of the same row.
    EXPECT_EQ(eax(0x000D1BD0, {2}), 31u);
    EXPECT_EQ(eax(0x000D1BE0, {2}), 32u);
    EXPECT_EQ(eax(0x000D1BD0, {0}), 11u);
    // The setter returns what it stores and takes the value as it is, even one far outside the
    // levels.
    EXPECT_EQ(eax(0x000D1C00, {0xFFFFFFF9}), 0xFFFFFFF9u);
    EXPECT_EQ(eax(0x000D1BF0), 0xFFFFFFF9u);
    EXPECT_EQ(rd32(LevelState::kNumber), 0xFFFFFFF9u);
    EXPECT_EQ(al(0x000D27E0), 0x9Cu);
    EXPECT_EQ(eax(0x000D2900), 0x77u);
    EXPECT_EQ(eax(0x000D2910, {0x1234}), 0x1234u);
    EXPECT_EQ(rd32(GameProgress::kLevelStatus), 0x1234u);
    EXPECT_EQ(eax(0x000D24E0), 0x1BB354u);
}

// The difficulty byte picks one of three floats in each table. The values are exact in binary, so
// comparing for equality is sound, and the opposite signs tell the two tables apart.
TEST_F(LevelStates, FactorsByDifficulty) {
    ImagePlanter()
        .f32(LevelState::kFactorA, 1.5f).f32(LevelState::kFactorA + 4, 2.25f).f32(LevelState::kFactorA + 8, 3.125f)
        .f32(LevelState::kFactorB, -1.5f).f32(LevelState::kFactorB + 4, -2.25f).f32(LevelState::kFactorB + 8, -3.125f);
    const double a[] = {1.5, 2.25, 3.125};
    for (uint8_t d = 0; d < 3; d++) {
        SCOPED_TRACE(d);
        wr8(GameProgress::kDifficulty, d);
        EXPECT_EQ(GuestCall(0x000D23A0).pops(0).result(Result::X87).run().st0, a[d]);
        EXPECT_EQ(GuestCall(0x000D23B0).pops(0).result(Result::X87).run().st0, -a[d]);
    }
}

TEST_F(LevelStates, ParameterLookup) {
    for (uint32_t i = 0; i < 15; i++)
        ImagePlanter().words(LevelState::kParameters + 12 * i, {100 + i, 0xA000 + i, 0xB000 + i});
    // Replaces the row of level 109, so 104 now stands in rows 4 and 9; the lookup must stop at
    // the first and give 0xA004.
    ImagePlanter().words(LevelState::kParameters + 12 * 9, {104, 0xAAAA, 0xBBBB});  // a second 104, later
    struct Case {
        uint32_t level, a, b;
    } cases[] = {{100, 0xA000, 0xB000}, {114, 0xA00E, 0xB00E}, {104, 0xA004, 0xB004}, {115, 0x40000000, 0x43960000},
                 {99, 0x40000000, 0x43960000}};
    // Levels 99 and 115 lie just outside the planted rows and get the defaults, the bit patterns
    // of the floats 2.0 and 300.0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        wr32(LevelState::kNumber, c.level);
        const uint32_t out = heap(8);
        GuestCall(0x000D2520).args({out, out + 4}).pops(0).result(Result::None).run();
        EXPECT_EQ(rd32(out), c.a);
        EXPECT_EQ(rd32(out + 4), c.b);
    }
}

TEST_F(LevelStates, Checkpoint) {
    const uint32_t c = CheckpointRecord::kAddress;
    for (uint32_t i = 0; i < 48; i += 4) wr32(c + i, 0x5A5A5A5A);
    GuestCall(0x000D2490).pops(0).result(Result::None).run();
    std::vector<uint32_t> cleared(12, 0);
    // The clear leaves words 1 and 2 at all ones, not zero like the others.
    cleared[1] = cleared[2] = 0xFFFFFFFF;
    for (uint32_t i = 0; i < 12; i++) EXPECT_EQ(rd32(c + 4 * i), cleared[i]) << i;
    auto record = [&](uint32_t id) {
        const uint32_t r = heap(48);
        // Each word carries its record's id, so the last word, id * 100 + 11, shows that the copy
        // reached the end.
        for (uint32_t i = 0; i < 12; i++) wr32(r + 4 * i, i == 0 ? id : id * 100 + i);
        return r;
    };
    struct Case {
        uint32_t id;
        uint32_t kept;  // the stored id afterwards
    } cases[] = {{0, 0}, {7, 7}, {5, 7}, {7, 7}, {8, 8}, {0xFFFFFFFF, 8}};
    // Each case meets the id the one before it left: 5 is refused after 7, and 0xFFFFFFFF is
    // refused after 8 because ids compare as signed. The routine returns the offered id either
    // way.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(eax(0x000D24F0, {record(k.id)}), k.id);
        EXPECT_EQ(rd32(c), k.kept);
        // With id 0 the last word would be 11 if an equal id is copied and 0 if not, so it isn't
        // checked.
        if (k.kept != 0) {
            EXPECT_EQ(rd32(c + 44), k.kept * 100 + 11);
        }
    }
    // The source overlapping the record: the copy is a move.
    wr32(c + 8, 9);
    // The source starts at the record's own word 2, set to 9 so that it beats the stored 8. Every
    // word moves down by two places, and word 1 receives the old word 3, 803.
    EXPECT_EQ(eax(0x000D24F0, {c + 8}), 9u);
    EXPECT_EQ(rd32(c + 4), 8u * 100 + 3);  // the old word at +12 now at +4
    EXPECT_EQ(rd32(c), 9u);
}

TEST_F(LevelStates, NameFlags) {
    std::vector<uint32_t> names;
    for (uint32_t i = 0; i < 33; i++) {
        const uint32_t s = heap(16);
        ImagePlanter().cstr(s, ("nm" + std::to_string(i)).c_str());
        names.push_back(s);
    }
    for (uint32_t i = 0; i < 33; i++) wr32(LevelState::kNames + 4 * i, names[i]);
    auto name = [&](const std::string& text) {
        // A fresh copy of the text at a new address, so a match has to come from comparing
        // characters and not pointers.
        const uint32_t s = heap(16);
        ImagePlanter().cstr(s, text.c_str());
        return s;
    };
    auto mark = [&](const std::string& n) { GuestCall(0x000D2840).args({name(n)}).pops(0).result(Result::None).run(); };
    auto marked = [&](const std::string& n) { return al(0x000D28A0, {name(n)}); };

    EXPECT_EQ(marked("nm5"), 0u);
    // A name outside the table reads as marked, though marking it changes no flag.
    EXPECT_EQ(marked("not a name"), 1u);
    mark("not a name");
    EXPECT_EQ(rd32(GameProgress::kNameFlagsLow), 0u);
    mark("nm5");
    EXPECT_EQ(rd32(GameProgress::kNameFlagsLow), 1u << 5);
    EXPECT_EQ(marked("nm5"), 1u);
    EXPECT_EQ(marked("nm6"), 0u);
    mark("nm30");
    EXPECT_EQ(rd32(GameProgress::kNameFlagsHigh), 0u);
    mark("nm31");
    EXPECT_EQ(rd32(GameProgress::kNameFlagsLow), (1u << 5) | (1u << 30) | (1u << 31));
    // Bit 31 spreads into the high word as a sign extension would, which is why that word is all
    // ones and not zero.
    EXPECT_EQ(rd32(GameProgress::kNameFlagsHigh), 0xFFFFFFFFu);
    wr32(GameProgress::kNameFlagsLow, 0);
    EXPECT_EQ(marked("nm31"), 1u) << "the high word counts for name 31";
    EXPECT_EQ(marked("nm30"), 0u) << "and only for it";
    wr32(GameProgress::kNameFlagsHigh, 0);
    EXPECT_EQ(marked("nm31"), 0u);
    EXPECT_EQ(marked("nm0"), 0u);
    // The bit number wraps at 32, so name 32 sets bit 0 and name 0 then reads as marked too.
    mark("nm32");
    EXPECT_EQ(rd32(GameProgress::kNameFlagsLow), 1u);
    EXPECT_EQ(marked("nm0"), 1u);
    EXPECT_EQ(marked("nm32"), 1u);
}

TEST_F(LevelStates, ModeByteAndTheViewByte) {
    FakeFn view_byte(0x00049360, 0);
    // The fake stores its argument as the view byte, so the test sees what the mode setter passed
    // on: 1 when the mode byte is 0, otherwise 0.
    view_byte.args(1).body([](const FakeCall& c) { wr8(LevelState::kViewByte, static_cast<uint8_t>(c.arg(0))); g_eax = c.arg(0); });
    struct Case {
        uint32_t b;
        uint8_t view;
    } cases[] = {{0, 1}, {1, 0}, {0x80, 0}, {0x100, 1}};  // the byte: 0x100 is 0
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        // A value neither outcome gives, so a call that never comes would show.
        ImagePlanter().u8(LevelState::kViewByte, 0x5A);
        GuestCall(0x000D27F0).args({c.b}).pops(0).result(Result::Al).run();
        EXPECT_EQ(rd8(LevelState::kMode), c.b & 0xFF);
        EXPECT_EQ(rd8(LevelState::kViewByte), c.view);
        EXPECT_EQ(view_byte.calls.back().ra, 0x00012345u) << "a jump: the caller's return address";
    }
}

}  // namespace
