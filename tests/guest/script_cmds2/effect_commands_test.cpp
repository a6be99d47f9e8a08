// The effect commands: the player's weapon-effect slots as one table (the
// player and another object, counts 1 to 3, slots 0, 6 and 7, the equal
// form's flag with the planted float, a string third argument), handles
// pushed as unsigned with the planted correction, the effect at a point
// with the planted angle scale, the hero point, attachments by point -1
// and by the character's slot, the first of two effects stopped, and the
// line for a name that names no object.
#include <cmath>
#include <functional>

#include "../script_commands/command_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Checks how the effect commands turn script arguments into calls on the effect routines, and how
// a returned handle becomes a script number. The base fixture makes "alpha" the player and "beta"
// another object, and plants unusual constants so that a value built into a handler would be
// noticed. The attachment fixture adds an effect object and fakes for the routines that move and
// attach it. Bodies of the fakes choose the handle or entry that comes back, which steers a
// handler down its success and refusal paths.
const float kK1 = 3.25f;         // the equal form's float, planted odd
// Added when a handle has its top bit set, because the conversion to float is signed: 0x80000000
// becomes -2147483648, and the planted 1024 makes it -2147482624.
const float kCorrection = 1024.0f;  // the unsigned correction, planted odd

class EffectCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter().f32(0x0018AC38, kK1).f32(0x00170628, kCorrection);
        hero_ = object("alpha");
        other_ = object("beta");
        // The slot commands act only for the object this pointer names, so "beta" resolves but
        // starts, empties and reads nothing.
        wr32(0x0043B15C, hero_);
    }
    uint32_t hero_ = 0, other_ = 0;
};

TEST_F(EffectCommands, PlayerSlotsAsOneTable) {
    FakeFn start(0x0009BEA0, 0), empty(0x000987F0, 0), read(0x00098840, 0);
    start.args(3);
    empty.args(2);
    // Slot 6 returns a handle with the top bit set to force the correction; other slots return 77
    // plus their number, so slot 7 gives 84.
    read.args(1).body([](const FakeCall& c) { g_eax = c.arg(0) == 6 ? 0x80000000u : 77 + c.arg(0); });
    struct Row {
        const char* name;
        uint32_t handler;
        std::vector<Arg> args;
        FakeFn* callee;
        std::vector<uint32_t> want;  // empty: not called
        std::vector<float> pushed;
        size_t reports;
    };
    // The three commands treat a wrong count differently. Start reports it. Empty ignores a single
    // argument silently, takes two as flag 1, and still acts after reporting a string in third
    // place. Read pushes nothing for one argument but 0 for three, both without a report.
    const Row rows[] = {
        {"start slot 0", 0x000B2930, {str("alpha"), num(0), num(12), num(3)}, &start, {0, 12, 3}, {}, 0},
        {"start slot 6", 0x000B2930, {str("alpha"), num(6.9f), num(-1), num(0)}, &start, {6, 0xFFFFFFFF, 0}, {}, 0},
        {"start another", 0x000B2930, {str("beta"), num(0), num(12), num(3)}, &start, {}, {}, 0},
        {"start nobody", 0x000B2930, {str("nobody"), num(0), num(12), num(3)}, &start, {}, {}, 0},
        {"start three", 0x000B2930, {str("alpha"), num(0), num(12)}, &start, {}, {}, 1},
        {"empty two: flag 1", 0x000B29F0, {str("alpha"), num(6)}, &empty, {6, 1}, {}, 0},
        {"empty K1: flag 1", 0x000B29F0, {str("alpha"), num(7), num(kK1)}, &empty, {7, 1}, {}, 0},
        {"empty other: flag 0", 0x000B29F0, {str("alpha"), num(0), num(2.0f)}, &empty, {0, 0}, {}, 0},
        {"empty NaN: flag 0", 0x000B29F0, {str("alpha"), num(0), num(std::nanf(""))}, &empty, {0, 0}, {}, 0},
        {"empty string third", 0x000B29F0, {str("alpha"), num(1), str("x")}, &empty, {1, 1}, {}, 1},
        {"empty one", 0x000B29F0, {str("alpha")}, &empty, {}, {}, 0},
        {"empty another", 0x000B29F0, {str("beta"), num(1)}, &empty, {}, {}, 0},
        {"read slot 0", 0x000B2AD0, {str("alpha"), num(0)}, &read, {0}, {77.0f}, 0},
        {"read slot 7", 0x000B2AD0, {str("alpha"), num(7)}, &read, {7}, {84.0f}, 0},
        {"read high handle", 0x000B2AD0, {str("alpha"), num(6)}, &read, {6}, {-2147483648.0f + kCorrection}, 0},
        {"read another", 0x000B2AD0, {str("beta"), num(0)}, &read, {}, {0.0f}, 0},
        {"read one", 0x000B2AD0, {str("alpha")}, &read, {}, {}, 0},
        {"read three", 0x000B2AD0, {str("alpha"), num(0), num(1)}, &read, {}, {0.0f}, 0},
        {"read a number first", 0x000B2AD0, {num(0), num(0)}, &read, {}, {0.0f}, 1},
    };
    for (const Row& row : rows) {
        row.callee->calls.clear();
        report_.clear();
        const Call c = call(row.handler, row.args);
        // A handler returns the number of values it pushed, so this also tells a pushed 0 from no
        // result at all.
        EXPECT_EQ(c.eax, row.pushed.size()) << row.name;
        EXPECT_EQ(numbers(c), row.pushed) << row.name;
        EXPECT_EQ(report_.size(), row.reports) << row.name;
        if (row.want.empty()) {
            EXPECT_TRUE(row.callee->calls.empty()) << row.name;
        } else {
            ASSERT_EQ(row.callee->calls.size(), 1u) << row.name;
            EXPECT_EQ(row.callee->calls[0].args, row.want) << row.name;
        }
    }
}

TEST_F(EffectCommands, StopByHandleAndTheHoldFlag) {
    FakeFn stop(0x0008E1B0, 0);
    stop.args(2);
    call(0x000B28B0, {num(41.7f), num(kK1)});
    call(0x000B28B0, {num(-3), num(-2.5f)});
    call(0x000B28B0, {num(2), num(std::nanf(""))});
    call(0x000B28B0, {num(2)});
    // Four calls leave three records, because the one without a flag argument never reaches the
    // stop routine.
    ASSERT_EQ(stop.calls.size(), 3u);
    // The handle is truncated and keeps its sign, so 41.7 gives 41 and -3 gives 0xFFFFFFFD. The
    // flag is 1 only for the planted float; NaN equals nothing and gives 0.
    EXPECT_EQ(stop.calls[0].args, (std::vector<uint32_t>{41, 1}));
    EXPECT_EQ(stop.calls[1].args, (std::vector<uint32_t>{0xFFFFFFFD, 0}));
    EXPECT_EQ(stop.calls[2].args, (std::vector<uint32_t>{2, 0}));
    // Starting from 7, neither 0 nor 1, shows that the command writes a full 0 or 1 over the byte.
    // The 5 below serves the opposite purpose: it must survive a failed check.
    wr8(0x004382E8, 7);
    EXPECT_EQ(call(0x000B2B80, {num(kK1)}).eax, 0u);
    EXPECT_EQ(rd8(0x004382E8), 1u);
    call(0x000B2B80, {num(1.0f)});
    EXPECT_EQ(rd8(0x004382E8), 0u);
    wr8(0x004382E8, 5);
    call(0x000B2B80, {str("x")});
    EXPECT_EQ(rd8(0x004382E8), 5u);
}

TEST_F(EffectCommands, EffectAtAPointAndTheHeroPoint) {
    // The scale turns the angles 90, -1 and 3 into 45, -0.5 and 1.5. The fourth component of both
    // vectors is 1.
    wrf(0x0043B9E8, 0.5f);
    std::vector<float> position, angles;
    FakeFn start(0x0008E470, 0);
    // The arguments are addresses of vectors, so their contents are copied while the call runs;
    // the handler's memory need not hold them once it has returned.
    start.args(4).body([&](const FakeCall& c) {
        position.clear();
        angles.clear();
        for (uint32_t k = 0; k < 4; k++) position.push_back(rdf(c.arg(1) + 4 * k));
        for (uint32_t k = 0; k < 4; k++) angles.push_back(rdf(c.arg(2) + 4 * k));
        g_eax = 0xFFFFFFFF;
    });
    Call c = call(0x000B2BE0, {num(9), num(1), num(2), num(3), num(90), num(-1), num(3)});
    ASSERT_EQ(start.calls.size(), 1u);
    EXPECT_EQ(start.calls[0].arg(0), 9u);
    EXPECT_EQ(start.calls[0].arg(3), bits(-1.0f));
    EXPECT_EQ(position, (std::vector<float>{1, 2, 3, 1}));
    EXPECT_EQ(angles, (std::vector<float>{45, -0.5f, 1.5f, 1}));
    EXPECT_EQ(c.eax, 1u);
    // The handle 0xFFFFFFFF converts to -1 and the correction brings it to 1023.
    EXPECT_EQ(numbers(c), std::vector<float>{-1.0f + kCorrection});
    // Six arguments: a count report, and still one result, 0.
    report_.clear();
    c = call(0x000B2BE0, {num(9), num(1), num(2), num(3), num(90), num(-1)});
    EXPECT_EQ(c.eax, 1u);
    EXPECT_EQ(numbers(c), std::vector<float>{0.0f});
    EXPECT_EQ(report_.size(), 1u);
    // A wrong type, like a wrong count, still yields one result of 0, so a script that assigns the
    // result gets a number either way.
    c = call(0x000B2BE0, {num(9), num(1), num(2), str("z"), num(90), num(-1), num(3)});
    EXPECT_EQ(numbers(c), std::vector<float>{0.0f});
    EXPECT_EQ(start.calls.size(), 1u);

    std::vector<float> point;
    FakeFn hero(0x00098D10, 0);
    hero.args(3).body([&](const FakeCall& k) {
        for (uint32_t i = 0; i < 4; i++) point.push_back(rdf(k.arg(1) + 4 * i));
    });
    EXPECT_EQ(call(0x000B2D80, {num(-2.5f), num(4), num(5), num(6), num(0.25f)}).eax, 0u);
    ASSERT_EQ(hero.calls.size(), 1u);
    // Here -2.5 is an ordinary number truncated to -2; it has no special meaning in this position.
    EXPECT_EQ(hero.calls[0].arg(0), 0xFFFFFFFEu);
    EXPECT_EQ(hero.calls[0].arg(2), bits(0.25f));
    EXPECT_EQ(point, (std::vector<float>{4, 5, 6, 1}));
}

class EffectAttachments : public EffectCommands {
protected:
    void SetUp() override {
        EffectCommands::SetUp();
        // Bit 0x100 on the holder and bit 0x8 on the attached object are both required before
        // anything is attached.
        wr32(other_ + 0x124, 0x100);
        place(other_, 7, 8, 9);
        thing_ = object("spark");
        wr32(thing_ + 0x124, 0x8);
        // The matrix starts as filler, so identity() can hold only if the handler wrote all
        // sixteen floats.
        for (uint32_t k = 0; k < 64; k += 4) wr32(thing_ + 0x2C0 + k, 0xDEAD);
        vtable_ = heap(0x100, 4);
        wr32(other_, vtable_);
        // Made after the bench's set-up, which clears every fake.
        slot_ = std::make_unique<FakeFn>(0, 8);
        own_ = std::make_unique<FakeFn>(0x00086030, 8);
        move_ = std::make_unique<FakeFn>(0x000181C0, 4);
        FakeVtable(vtable_).slot(0xC4, *slot_);
        slot_->args(2);
        own_->args(2);
        move_->args(1);
    }
    // Compares the object's 4x4 matrix at +0x2C0 exactly, without a tolerance, as the handler is
    // expected to store plain ones and zeros.
    bool identity() const {
        for (uint32_t r = 0; r < 4; r++)
            for (uint32_t k = 0; k < 4; k++)
                if (rdf(thing_ + 0x2C0 + 16 * r + 4 * k) != (r == k ? 1.0f : 0.0f)) return false;
        return true;
    }
    uint32_t thing_ = 0, vtable_ = 0;
    std::unique_ptr<FakeFn> slot_, own_, move_;
};

TEST_F(EffectAttachments, AnObjectAtAPoint) {
    // Four arguments attach an object that already exists, named last. The object is moved to the
    // holder's position at +0xF0 and handed to the holder's slot 0xC4 with the point. The 99
    // appears in none of the recorded calls.
    EXPECT_EQ(call(0x000B2E70, {str("beta"), num(3), num(99), str("spark")}).eax, 0u);
    ASSERT_EQ(move_->calls.size(), 1u);
    EXPECT_EQ(move_->calls[0].ecx, thing_);
    EXPECT_EQ(move_->calls[0].args, std::vector<uint32_t>{other_ + 0xF0});
    ASSERT_EQ(slot_->calls.size(), 1u);
    EXPECT_EQ(slot_->calls[0].ecx, other_);
    EXPECT_EQ(slot_->calls[0].args, (std::vector<uint32_t>{thing_, 3}));
    EXPECT_TRUE(identity());
    EXPECT_TRUE(own_->calls.empty());
    // Point -1: the character's own attachment with 0.
    call(0x000B2E70, {str("beta"), num(-1), num(0), str("spark")});
    ASSERT_EQ(own_->calls.size(), 1u);
    EXPECT_EQ(own_->calls[0].ecx, other_);
    EXPECT_EQ(own_->calls[0].args, (std::vector<uint32_t>{thing_, 0}));
    // No attachable bit, no effect-object bit, a missing name, two arguments.
    slot_->calls.clear();
    move_->calls.clear();
    // Every bit but the needed one is set, so a test of the wrong bit would let the call through.
    wr32(thing_ + 0x124, ~0x8u);
    call(0x000B2E70, {str("beta"), num(3), num(0), str("spark")});
    wr32(thing_ + 0x124, 0x8);
    wr32(other_ + 0x124, ~0x100u);
    call(0x000B2E70, {str("beta"), num(3), num(0), str("spark")});
    wr32(other_ + 0x124, 0x100);
    report_.clear();
    const std::string log = logged([&] {
        // One call lacks the object to attach and the next lacks the holder. Both use the same
        // name, so together they leave a single log line.
        call(0x000B2E70, {str("beta"), num(3), num(0), str("nobody")});
        call(0x000B2E70, {str("nobody"), num(3), num(0), str("spark")});
    });
    // Two arguments are dropped without a report, while a number where the fourth argument's name
    // belongs is reported once.
    call(0x000B2E70, {str("beta"), num(3)});
    EXPECT_TRUE(report_.empty());
    call(0x000B2E70, {str("beta"), num(3), num(0), num(1)});
    EXPECT_EQ(report_.size(), 1u);
    EXPECT_TRUE(slot_->calls.empty());
    EXPECT_TRUE(move_->calls.empty());
    EXPECT_EQ(occurrences(log, no_object_line(0x000B2E70, "nobody")), 1u) << log;
}

TEST_F(EffectAttachments, ANewEffectAtAPoint) {
    const uint32_t entry = heap(0x20, 4);
    // The object to attach is found in two steps: the start returns a handle, and the search by
    // handle returns an entry whose +0x0C holds the object.
    wr32(entry + 0x0C, thing_);
    std::vector<float> still;
    uint32_t handle = 9;
    FakeFn start(0x0008E470, 0), find(0x0008E190, 0);
    start.args(4).body([&](const FakeCall& c) {
        still.clear();
        for (uint32_t k = 0; k < 4; k++) still.push_back(rdf(c.arg(2) + 4 * k));
        g_eax = handle;
    });
    find.args(1).body([&](const FakeCall& c) { g_eax = c.arg(0) == 9 ? entry : 0; });
    // Three arguments start a new effect, with the third number as its type.
    call(0x000B2E70, {str("beta"), num(2), num(14)});
    ASSERT_EQ(start.calls.size(), 1u);
    // The angle vector's address is not fixed, so it is compared with itself and its contents are
    // checked separately below. The effect starts at the holder's position, which is why no move
    // is expected afterwards.
    EXPECT_EQ(start.calls[0].args, (std::vector<uint32_t>{14, other_ + 0xF0, start.calls[0].arg(2), bits(-1.0f)}));
    EXPECT_EQ(still, (std::vector<float>{0, 0, 0, 1}));
    EXPECT_EQ(find.calls[0].args, std::vector<uint32_t>{9});
    ASSERT_EQ(slot_->calls.size(), 1u);
    EXPECT_EQ(slot_->calls[0].args, (std::vector<uint32_t>{thing_, 2}));
    EXPECT_TRUE(identity());
    EXPECT_TRUE(move_->calls.empty());
    // A refused start, an unknown handle, an entry without an object.
    handle = 0;
    call(0x000B2E70, {str("beta"), num(2), num(14)});
    EXPECT_EQ(find.calls.size(), 1u);
    handle = 10;
    call(0x000B2E70, {str("beta"), num(2), num(14)});
    handle = 9;
    wr32(entry + 0x0C, 0);
    call(0x000B2E70, {str("beta"), num(2), num(14)});
    EXPECT_EQ(slot_->calls.size(), 1u);
    const std::string log = logged([&] { call(0x000B2E70, {str("nobody"), num(2), num(14)}); });
    // One successful start and three refusals make four, so the missing name must have stopped its
    // call before any effect began.
    EXPECT_EQ(start.calls.size(), 4u);
    EXPECT_EQ(occurrences(log, no_object_line(0x000B2E70, "nobody")), 1u) << log;
}

TEST_F(EffectAttachments, OnlyTheFirstEffectOfATypeStops) {
    const uint32_t node = heap(0x180, 4);
    // The holder's list hangs off +0x3D0: pairs of 8 bytes from +0x74, with the object in the
    // first word, and the count at +0x174.
    wr32(other_ + 0x3D0, node);
    const uint32_t plain = object("plain"), second = object("second");
    wr32(plain + 0x124, 0);
    wr32(plain + 0x304, 5);
    wr32(thing_ + 0x304, 5);
    wr32(second + 0x124, 0x8);
    wr32(second + 0x304, 5);
    // All three carry type 5. The first lacks bit 0x8 and must be passed over, the second is the
    // match, and the third would match too if the walk went on.
    const uint32_t things[3] = {plain, thing_, second};
    for (uint32_t i = 0; i < 3; i++) wr32(node + 0x74 + 8 * i, things[i]);
    wr32(node + 0x174, 3);
    FakeFn pair(0x000261B0, 4), stop(0x0008E210, 0);
    pair.args(1).body([&](const FakeCall& c) { g_eax = node + 0x74 + 8 * c.arg(0); });
    stop.args(2);
    EXPECT_EQ(call(0x000B30F0, {str("beta"), num(5), num(kK1)}).eax, 0u);
    ASSERT_EQ(stop.calls.size(), 1u);
    EXPECT_EQ(stop.calls[0].args, (std::vector<uint32_t>{thing_, 1}));
    // Two lookups, for indices 0 and 1, show that the walk ends at the first match and never asks
    // for the third pair.
    EXPECT_EQ(pair.calls.size(), 2u);
    EXPECT_EQ(pair.calls[0].ecx, node);
    // Nothing has left the planted list, so the same object is found again, this time with the
    // flag at 0.
    call(0x000B30F0, {str("beta"), num(5), num(0)});
    EXPECT_EQ(stop.calls[1].args, (std::vector<uint32_t>{thing_, 0}));
    // Another type, no attachable bit, a missing name, a count of 0.
    call(0x000B30F0, {str("beta"), num(6), num(0)});
    wr32(other_ + 0x124, 0);
    call(0x000B30F0, {str("beta"), num(5), num(0)});
    wr32(other_ + 0x124, 0x100);
    const std::string log = logged([&] { call(0x000B30F0, {str("nobody"), num(5), num(0)}); });
    // Clearing the count while the pairs stay in place shows that the count bounds the walk, not
    // the contents.
    wr32(node + 0x174, 0);
    call(0x000B30F0, {str("beta"), num(5), num(0)});
    EXPECT_EQ(stop.calls.size(), 2u);
    EXPECT_EQ(occurrences(log, no_object_line(0x000B30F0, "nobody")), 1u) << log;
}

// A derived class gives the death test a suite of its own that GoogleTest runs ahead of the
// ordinary ones.
class EffectCommandsDeathTest : public EffectCommands {};

TEST_F(EffectCommandsDeathTest, InnerEntriesAreUnreached) {
    // These addresses fall inside the handlers, one of them a single byte past the entry at
    // 0x000B29F0.
    expect_unreached({0x000B2972, 0x000B29F1, 0x000B2AED, 0x000B2BBB});
}

}  // namespace
