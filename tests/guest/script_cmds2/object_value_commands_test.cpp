// The object flag, value and link commands: links (object 1 looked up only
// with the flag), flag bits with the planted no-number value, NaN and
// another number, signed bytes and values with their class defaults, the
// kind-limited count, the amount by the image's mode names and its clamp,
// the wake-up message, and each untested row's line for a missing name.
#include <cmath>
#include <limits>

#include "../script_commands/command_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// The tests call value, flag and link handlers on two named objects and read the result from the
// objects' fields or from what was pushed for the script. Many handlers first test a bit of the
// class word at +0x124, so the tables set that word for every row and try it with just the needed
// bit and with every bit except that one. What a handler does on a wrong class or a missing name
// differs: some push a default, some push nothing, some leave the field alone. The final table
// pins down which of them log the missing name and which stay silent.
class ObjectValueCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        a_ = object("alpha");
        b_ = object("beta");
        ImagePlanter().cstr(0x0017AA08, "Add").cstr(0x0017A9FC, "Set").cstr(0x0017A9F4, "Part");
    }
    uint32_t a_ = 0, b_ = 0;
    // Handlers that take an on/off number read this value as off; 0.0 counts as on.
    const float kK = -2.5f;
};

TEST_F(ObjectValueCommands, LinksBetweenTwoObjects) {
    call(0x000AEBC0, {str("alpha"), str("beta"), num(1)});
    // The link is the object's guest address, stored in object 2 and pointing back to object 1.
    EXPECT_EQ(rd32(b_ + 0x3BC), a_);
    // The flag false: 0 without a lookup of object 1 (only beta's search).
    search_->calls.clear();
    call(0x000AEBC0, {str("alpha"), str("beta"), num(kK)});
    EXPECT_EQ(rd32(b_ + 0x3BC), 0u);
    ASSERT_EQ(search_->calls.size(), 1u);
    EXPECT_EQ(search_->calls[0].arg(0), test_name_hash("beta"));
    // Object 2 is looked up first.
    search_->calls.clear();
    call(0x000AEBC0, {str("alpha"), str("beta"), num(1)});
    ASSERT_EQ(search_->calls.size(), 2u);
    EXPECT_EQ(search_->calls[0].arg(0), test_name_hash("beta"));
    // A leftover link that must not survive: with the flag on and object 1 unknown, the handler
    // writes 0 instead of keeping the old address.
    wr32(b_ + 0x3BC, 0x77);
    call(0x000AEBC0, {str("nobody"), str("beta"), num(1)});
    EXPECT_EQ(rd32(b_ + 0x3BC), 0u);
    call(0x000AEC80, {str("alpha"), str("beta")});
    EXPECT_EQ(rd32(a_ + 0x3C0), b_);
    call(0x000AEC80, {str("alpha"), str("nobody")});
    // The same holds here for an unknown second object. The link replaces the one to beta with 0.
    EXPECT_EQ(rd32(a_ + 0x3C0), 0u);
}

TEST_F(ObjectValueCommands, FlagBitsKeepTheOthers) {
    const float nan = std::nanf("");
    struct Row {
        // The first two addresses are 9 bytes apart and must act alike on the same bit. The third
        // handler works on a different word.
        uint32_t handler, offset, bit;
    } rows[] = {{0x000AECF0, 0x110, 0x80000}, {0x000AECE7, 0x110, 0x80000}, {0x000AFD80, 0x3F8, 0x8}};
    for (const Row& row : rows) {
        // All ones before clearing and zero before setting, so a change to any other bit is seen.
        wr32(a_ + row.offset, 0xFFFFFFFF);
        call(row.handler, {str("alpha"), num(kK)});
        EXPECT_EQ(rd32(a_ + row.offset), ~row.bit) << std::hex << row.handler;
        wr32(a_ + row.offset, 0);
        call(row.handler, {str("alpha"), num(0.0f)});
        EXPECT_EQ(rd32(a_ + row.offset), row.bit) << std::hex << row.handler;
        wr32(a_ + row.offset, 0);
        call(row.handler, {str("alpha"), num(nan)});
        EXPECT_EQ(rd32(a_ + row.offset), row.bit) << std::hex << row.handler;
    }
}

TEST_F(ObjectValueCommands, BytesAndValuesWithTheirClassDefaults) {
    // The three bytes are read as signed: 0xFF is pushed as -1, 0x7F as 127 and 0x80 as -128.
    wr8(a_ + 0x5F0, 0xFF);
    wr8(a_ + 0x5F1, 0x7F);
    wr8(a_ + 0x5F2, 0x80);
    wr32(a_ + 0x2A8, bits(3.5f));
    wr32(a_ + 0x2C0, bits(-6.0f));
    wr32(a_ + 0x308, bits(80.0f));
    struct Row {
        const char* name;
        uint32_t handler, klass;
        std::vector<Arg> args;
        std::vector<float> pushed;
    };
    const float max = std::numeric_limits<float>::max();
    // A wrong class gives three kinds of answer: the +0x5F2 byte pushes nothing, two handlers push
    // 0.0 and the character value pushes the largest float. The entity value also answers 0.0 for
    // a wrong argument list or an unknown name, so the script gets a number in each of those
    // cases.
    const Row rows[] = {
        {"+0x5F0", 0x000AEE00, 0, {str("alpha")}, {-1.0f}},
        {"+0x5F1", 0x000AEE60, 0, {str("alpha")}, {127.0f}},
        {"+0x5F2 of a weapon", 0x000AF650, 0x20, {str("alpha")}, {-128.0f}},
        {"+0x5F2 of another", 0x000AF650, ~0x20u, {str("alpha")}, {}},
        {"actor value", 0x000AFB80, 0x4, {str("alpha")}, {3.5f}},
        {"no actor: 0.0", 0x000AFB80, ~0x4u, {str("alpha")}, {0.0f}},
        {"character value", 0x000AFF10, 0x200, {str("alpha")}, {-6.0f}},
        {"no character: FLT_MAX", 0x000AFF10, ~0x200u, {str("alpha")}, {max}},
        {"entity value", 0x000B02A0, 0x10, {str("alpha")}, {80.0f}},
        {"no entity: 0.0", 0x000B02A0, ~0x10u, {str("alpha")}, {0.0f}},
        {"two arguments: 0.0", 0x000B02A0, 0x10, {str("alpha"), num(1)}, {0.0f}},
        {"a number: 0.0", 0x000B02A0, 0x10, {num(1)}, {0.0f}},
        {"no object: 0.0", 0x000B02A0, 0x10, {str("nobody")}, {0.0f}},
    };
    for (const Row& row : rows) {
        wr32(a_ + 0x124, row.klass);
        const Call c = call(row.handler, row.args);
        // The returned count must equal the number of values pushed, including 0 when there is no
        // answer.
        EXPECT_EQ(c.eax, row.pushed.size()) << row.name;
        ASSERT_EQ(c.pushed.size(), row.pushed.size()) << row.name;
        for (size_t i = 0; i < c.pushed.size(); i++) EXPECT_EQ(c.pushed[i].number(), row.pushed[i]) << row.name;
    }
    // The player's value stands in while its switch is on.
    ImagePlanter().f32(0x00171074, 6.5f);
    wr32(0x0043B15C, a_);
    wr32(a_ + 0x124, 0x4);
    // With this byte on, the planted 6.5 is pushed for the player instead of the object's own 3.5.
    // Turning it off brings 3.5 back, so the field itself was not changed.
    wr8(0x0043B1D1, 1);
    EXPECT_EQ(numbers(call(0x000AFB80, {str("alpha")})), std::vector<float>{6.5f});
    wr8(0x0043B1D1, 0);
    EXPECT_EQ(numbers(call(0x000AFB80, {str("alpha")})), std::vector<float>{3.5f});
    call(0x000AFC00, {str("alpha"), num(9.0f)});
    EXPECT_EQ(rd32(a_ + 0x2A8), bits(9.0f));
    // With every class bit but the actor's the write is refused, and the earlier 9.0 stays.
    wr32(a_ + 0x124, ~0x4u);
    call(0x000AFC00, {str("alpha"), num(1.0f)});
    EXPECT_EQ(rd32(a_ + 0x2A8), bits(9.0f));
}

TEST_F(ObjectValueCommands, WeaponAndCharacterBits) {
    struct Row {
        const char* name;
        uint32_t handler, klass, offset, before;
        std::vector<Arg> args;
        uint32_t after;
    };
    // The number is cut to a whole one before it is tested, so 0.9 clears the weapon bit while 2
    // and -1 count as on. With the wrong class the word must come back exactly as planted.
    const Row rows[] = {
        {"weapon bit on", 0x000AFAE0, 0x20, 0x5EC, 0x0, {str("alpha"), num(2)}, 0x100},
        {"weapon bit 0.9 is 0", 0x000AFAE0, 0x20, 0x5EC, 0xFFFFFFFF, {str("alpha"), num(0.9f)}, ~0x100u},
        {"not a weapon", 0x000AFAE0, ~0x20u, 0x5EC, 0x0, {str("alpha"), num(2)}, 0x0},
        {"0x20000 set", 0x000B04A0, 0x200, 0x49C, 0x1, {str("alpha")}, 0x20001},
        {"0x20000 set, not a character", 0x000B04A0, ~0x200u, 0x49C, 0x1, {str("alpha")}, 0x1},
        {"0x20000 cleared", 0x000B0500, 0x200, 0x49C, 0xFFFFFFFF, {str("alpha")}, ~0x20000u},
        {"0x20000 cleared, not a character", 0x000B0500, ~0x200u, 0x49C, 0xFFFFFFFF, {str("alpha")}, 0xFFFFFFFF},
        {"target lock on", 0x000B0670, 0x200, 0x49C, 0x0, {str("alpha"), num(-1)}, 0x40000},
        {"target lock off", 0x000B0670, 0x200, 0x49C, 0xFFFFFFFF, {str("alpha"), num(0)}, ~0x40000u},
        {"target lock, not a character", 0x000B0670, ~0x200u, 0x49C, 0x0, {str("alpha"), num(1)}, 0x0},
    };
    for (const Row& row : rows) {
        wr32(a_ + 0x124, row.klass);
        wr32(a_ + row.offset, row.before);
        EXPECT_EQ(call(row.handler, row.args).eax, 0u) << row.name;
        EXPECT_EQ(rd32(a_ + row.offset), row.after) << row.name;
    }
}

TEST_F(ObjectValueCommands, CountOfAKindElevenOrNinetyFourCharacter) {
    struct Row {
        uint32_t klass, kind;
        float v;
        // The value expected in the field, where 0x55 means nothing was written. -1 is stored as 3
        // and 2.9 as 2; kind 12 and an object that is no character keep 0x55.
        uint32_t after;
    } rows[] = {{0x200, 11, -1.0f, 3}, {0x200, 94, 2.9f, 2}, {0x200, 11, 3.0f, 3}, {0x200, 94, 0.0f, 0},
                {0x200, 12, 1.0f, 0x55}, {~0x200u, 11, 1.0f, 0x55}};
    for (const Row& row : rows) {
        wr32(a_ + 0x124, row.klass);
        wr32(a_ + 0x2F0, row.kind);
        wr32(a_ + 0x550, 0x55);
        call(0x000AFF90, {str("alpha"), num(row.v)});
        EXPECT_EQ(rd32(a_ + 0x550), row.after) << row.kind << " " << row.v;
    }
}

TEST_F(ObjectValueCommands, AmountByModeHeldToItsMaximum) {
    struct Row {
        const char* name;
        float v;
        const char* mode;
        // Signed 16-bit amounts. The added number is cut first: -2.9 becomes -2, so 50 gives 48,
        // where cutting the sum 47.1 would give 47. A part is taken of the maximum, 0.5 of 7 being
        // 3.5, stored as 3. There is an upper limit only: 98 plus 5 is held to 100, but -5 stays.
        int16_t before, maximum, after;
        uint32_t klass;
    };
    const Row rows[] = {
        {"add 5 to 98 of 100", 5.0f, "ADD", 98, 100, 100, 0x10},
        {"add -2.9", -2.9f, "add", 50, 100, 48, 0x10},
        {"set", 33.7f, "set", 10, 100, 33, 0x10},
        {"set below 0 stays", -5.0f, "Set", 10, 100, -5, 0x10},
        {"fraction 0.5 of 7", 0.5f, "part", 1, 7, 3, 0x10},
        {"unknown mode clamps", 1.0f, "other", 120, 100, 100, 0x10},
        {"unknown mode below", 1.0f, "other", 50, 100, 50, 0x10},
        {"not an entity", 5.0f, "set", 120, 100, 120, ~0x10u},
    };
    // The limit is applied even when the mode is unknown, so 120 drops to 100 although nothing was
    // added. Only an object of the wrong class keeps an amount above its maximum.
    for (const Row& row : rows) {
        wr32(a_ + 0x124, row.klass);
        wr16(a_ + 0x304, static_cast<uint16_t>(row.before));
        wr16(a_ + 0x306, static_cast<uint16_t>(row.maximum));
        EXPECT_EQ(call(0x000AEEC0, {num(row.v), str(row.mode), str("alpha")}).eax, 0u) << row.name;
        EXPECT_EQ(static_cast<int16_t>(rd16(a_ + 0x304)), row.after) << row.name;
        // The maximum sits right after the amount, so this also catches a write wider than 16
        // bits.
        EXPECT_EQ(static_cast<int16_t>(rd16(a_ + 0x306)), row.maximum) << row.name;
    }
    // The tags in order: a name first fails at 1.
    report_.clear();
    call(0x000AEEC0, {str("alpha"), str("add"), str("alpha")});
    EXPECT_EQ(report_, std::vector<std::string>{"want tag2 at 1, got tag3"});
}

TEST_F(ObjectValueCommands, WakeUpMessageThenTheByte) {
    FakeFn post(0x000C7030, 16);
    // Checked from inside the call: the byte is still 1 while the message is posted and is cleared
    // only afterwards.
    post.args(4).body([this](const FakeCall&) { EXPECT_EQ(rd8(a_ + 0x3B8), 1); });
    wr8(a_ + 0x3B8, 1);
    call(0x000AFD20, {str("alpha")});
    ASSERT_EQ(post.calls.size(), 1u);
    EXPECT_EQ(post.calls[0].ecx, 0x0043C628u);
    EXPECT_EQ(post.calls[0].args, (std::vector<uint32_t>{1, a_, 0, 0}));
    EXPECT_EQ(rd8(a_ + 0x3B8), 0);
    call(0x000AFD20, {str("nobody")});
    // An unknown name posts nothing; the count still holds just the first message.
    EXPECT_EQ(post.calls.size(), 1u);
}

TEST_F(ObjectValueCommands, UntestedRowsLogAMissingNameOnce) {
    FakeFn post(0x000C7030, 16);
    post.args(4);
    struct Row {
        uint32_t handler;
        std::vector<Arg> args;
        // 1 only for 0x000B02A0, which pushes its default 0.0 even when no object is found, and
        // logs the name as well.
        uint32_t eax;
        // False for the two handlers that skip an unknown name without a word.
        bool line;
    };
    const Row rows[] = {
        {0x000AEBC0, {str("alpha"), str("nobody"), num(1)}, 0, true},
        {0x000AEC80, {str("nobody"), str("beta")}, 0, true},
        {0x000AECF0, {str("nobody"), num(1)}, 0, true},
        {0x000AFD80, {str("nobody"), num(1)}, 0, true},
        {0x000AEE00, {str("nobody")}, 0, true},
        {0x000AEE60, {str("nobody")}, 0, true},
        {0x000AF650, {str("nobody")}, 0, true},
        {0x000AFB80, {str("nobody")}, 0, true},
        {0x000AFC00, {str("nobody"), num(1)}, 0, true},
        {0x000AFF10, {str("nobody")}, 0, true},
        {0x000B02A0, {str("nobody")}, 1, true},
        {0x000B04A0, {str("nobody")}, 0, true},
        {0x000B0500, {str("nobody")}, 0, true},
        {0x000B0670, {str("nobody"), num(1)}, 0, true},
        {0x000AEEC0, {num(1), str("add"), str("nobody")}, 0, true},
        {0x000AFD20, {str("nobody")}, 0, true},
        {0x000AFAE0, {str("nobody"), num(1)}, 0, false},
        {0x000AFF90, {str("nobody"), num(1)}, 0, false},
    };
    testing::internal::CaptureStderr();
    // The second pass shows that a name already reported is not logged again by the same handler,
    // while the return value stays the same.
    for (int twice = 0; twice < 2; twice++) {
        for (const Row& row : rows) EXPECT_EQ(call(row.handler, row.args).eax, row.eax) << std::hex << row.handler;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    for (const Row& row : rows) {
        EXPECT_EQ(occurrences(log, no_object_line(row.handler, "nobody")), row.line ? 1u : 0u) << std::hex << row.handler;
    }
    EXPECT_TRUE(post.calls.empty());
}

class ObjectValueCommandsDeathTest : public ObjectValueCommands {};

TEST_F(ObjectValueCommandsDeathTest, LastInstructionsOfTheCountCommandAreUnreached) {
    // Both addresses lie near the end of the count command that starts at 0x000AFF90, 0x7A and
    // 0x7B bytes in.
    expect_unreached({0x000B000A, 0x000B000B});
}

}  // namespace
