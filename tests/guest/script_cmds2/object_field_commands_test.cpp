// The object field and flag commands: each field and bit against planted
// words (the flag test with the planted no-number value, NaN and another
// number; the other bits kept, also when called twice), the factory reset,
// the render record's block, the record name and the debug value, and the
// line each one logs for a name that names nothing.
#include <cmath>

#include "../script_commands/command_bench.h"
#include "support/unreached_entries.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Each test fills fields of the object "alpha" with known words, runs a handler on it by name and
// checks exactly which bits changed. Simple setters share one table, while handlers that call
// other routines get fakes whose bodies look at guest memory during the call, which is how the
// order of steps is proved. The last table repeats the calls with an unknown name and expects no
// effect beyond one log line for each handler. Many handlers treat the number -2.5 as "no number",
// so it selects the opposite branch from any other value, NaN included.
class ObjectFieldCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        a_ = object("alpha");
    }
    uint32_t a_ = 0;
    const float kK = -2.5f;  // the planted no-number value
};

TEST_F(ObjectFieldCommands, FieldsAndFlagBits) {
    // NaN is unequal to everything, so a comparison with -2.5 sends it down the same branch as an
    // ordinary number.
    const float nan = std::nanf("");
    struct Row {
        const char* name;
        uint32_t handler;
        std::vector<Arg> args;
        uint32_t offset, before, after;  // a word; a byte when `byte`
        bool byte;
        uint32_t offset2, after2;        // a second word written, 0 for none
    };
    // Flags start from all ones when a bit is to be cleared and from zero or a few stray bits when
    // it is to be set, so damage to a neighbouring bit shows. The 0x1000 command also writes a
    // second word: 1.0 at +0x444 when it clears the bit, 0 when it sets it.
    const Row rows[] = {
        {"int 2.9", 0x000AD030, {str("alpha"), num(2.9f)}, 0x378, 7, 2, false, 0, 0},
        {"int -2.9", 0x000AD030, {str("alpha"), num(-2.9f)}, 0x378, 7, static_cast<uint32_t>(-2), false, 0, 0},
        {"bit 0x80", 0x000AD400, {str("alpha")}, 0x49C, 0x12345601, 0x12345681, false, 0, 0},
        {"bit 0x80 kept", 0x000AD400, {str("alpha")}, 0x49C, 0xFFFFFFFF, 0xFFFFFFFF, false, 0, 0},
        {"float", 0x000AD8F0, {str("alpha"), num(3.25f)}, 0x3A8, 0, bits(3.25f), false, 0, 0},
        {"0x1000 with K", 0x000AD950, {str("alpha"), num(kK)}, 0x49C, 0xFFFFFFFF, ~0x1000u, false, 0x444, bits(1.0f)},
        {"0x1000 other", 0x000AD950, {str("alpha"), num(1.0f)}, 0x49C, 0, 0x1000, false, 0x444, 0},
        {"0x1000 NaN", 0x000AD950, {str("alpha"), num(nan)}, 0x49C, 0x10, 0x1010, false, 0x444, 0},
        {"byte with K", 0x000ADBB0, {str("alpha"), num(kK)}, 0x3B9, 0xFF, 0, true, 0, 0},
        {"byte other", 0x000ADBB0, {str("alpha"), num(0.0f)}, 0x3B9, 0, 1, true, 0, 0},
        {"byte NaN", 0x000ADBB0, {str("alpha"), num(nan)}, 0x3B9, 0, 1, true, 0, 0},
        {"bit 0x4", 0x000AE1E0, {str("alpha")}, 0x324, 0x80000000, 0x80000004, false, 0, 0},
        {"bit 0x4 kept", 0x000AE1E0, {str("alpha")}, 0x324, 0xFFFFFFFF, 0xFFFFFFFF, false, 0, 0},
        {"bit 0x400000", 0x000AE230, {str("alpha")}, 0x324, 0x00000001, 0x00400001, false, 0, 0},
        {"bit 0x400000 kept", 0x000AE230, {str("alpha")}, 0x324, 0xFFFFFFFF, 0xFFFFFFFF, false, 0, 0},
        {"0x4 of +0x110 with K", 0x000AE5D0, {str("alpha"), num(kK)}, 0x110, 0xFFFFFFFF, ~0x4u, false, 0, 0},
        {"0x4 of +0x110 other", 0x000AE5D0, {str("alpha"), num(9.0f)}, 0x110, 0x0, 0x4, false, 0, 0},
        {"0x4 of +0x110 NaN", 0x000AE5D0, {str("alpha"), num(nan)}, 0x110, 0x3, 0x7, false, 0, 0},
    };
    for (const Row& row : rows) {
        // Only one byte is planted for the byte rows, since the three after it belong to other
        // fields.
        if (row.byte) wr8(a_ + row.offset, static_cast<uint8_t>(row.before));
        else wr32(a_ + row.offset, row.before);
        // The second word may be expected to become 0, so it starts as something that could not be
        // mistaken for that.
        if (row.offset2 != 0) wr32(a_ + row.offset2, 0x5A5A5A5A);
        // The second round starts from the first one's result. A handler that toggled its bit
        // instead of setting or clearing it would fail here.
        for (int twice = 0; twice < 2; twice++) {
            const Call c = call(row.handler, row.args);
            EXPECT_EQ(c.eax, 0u) << row.name;
            EXPECT_TRUE(c.pushed.empty()) << row.name;
            EXPECT_EQ(row.byte ? rd8(a_ + row.offset) : rd32(a_ + row.offset), row.after) << row.name;
            if (row.offset2 != 0) {
                EXPECT_EQ(rd32(a_ + row.offset2), row.after2) << row.name;
            }
        }
    }
}

TEST_F(ObjectFieldCommands, FactoryResetThenItsParameters) {
    FakeFn reset(0x0008E0A0, 0);
    // Runs inside the reset and finds the parameter still 0, so the handler must write its
    // parameters afterwards. In the other order a reset that clears the fields would wipe them
    // out.
    reset.body([this](const FakeCall&) { EXPECT_EQ(rd32(a_ + 0x170), 0u); });
    call(0x000AD450, {str("alpha"), num(1.5f), num(-4.0f)});
    ASSERT_EQ(reset.calls.size(), 1u);
    EXPECT_EQ(reset.calls[0].ecx, a_);
    EXPECT_EQ(rd32(a_ + 0x170), bits(1.5f));
    EXPECT_EQ(rd32(a_ + 0x174), bits(-4.0f));
    // The text "4" in a number's place fails the check before anything happens: the reset count
    // stays at 1.
    call(0x000AD450, {str("alpha"), num(1.5f), str("4")});
    EXPECT_EQ(reset.calls.size(), 1u);
}

TEST_F(ObjectFieldCommands, RenderRecordFromTheBlock) {
    FakeFn make(0x00023410, 0);
    // The body reads the block while the routine is being called, since the handler may reuse that
    // memory once the call returns.
    make.args(1).returns_eax(0xABCD).body([](const FakeCall& c) {
        const uint32_t b = c.arg(0);
        for (uint32_t at : {0u, 36u, 40u, 44u, 52u, 56u}) EXPECT_EQ(rd32(b + at), 0u) << at;
        // The one word among those checked that is not 0; the maker has to find it already filled
        // in.
        EXPECT_EQ(rd32(b + 48), 0x42480000u);
    });
    // The second argument must be a text, although nothing here depends on what it says.
    EXPECT_EQ(call(0x000ADB20, {str("alpha"), str("unused")}).eax, 0u);
    ASSERT_EQ(make.calls.size(), 1u);
    // Whatever the maker returns is stored in the object as it is.
    EXPECT_EQ(rd32(a_ + 0x4FC), 0xABCDu);
    // A number second fails its check: nothing is made.
    wr32(a_ + 0x4FC, 0);
    report_.clear();
    call(0x000ADB20, {str("alpha"), num(2)});
    EXPECT_EQ(make.calls.size(), 1u);
    EXPECT_EQ(rd32(a_ + 0x4FC), 0u);
    // Tag 3 is a text and tag 2 a number, and places count from 1: the second argument should have
    // been a text.
    EXPECT_EQ(report_, std::vector<std::string>{"want tag3 at 2, got tag2"});
}

TEST_F(ObjectFieldCommands, RecordNameAndDebugValue) {
    // No record: nil for the script, no line (the row tests its object).
    Call c = call(0x000AEB60, {str("alpha")});
    // An object without a record gives the script no value at all, not an empty text.
    EXPECT_EQ(c.eax, 0u);
    EXPECT_TRUE(c.pushed.empty());
    const uint32_t record = heap(0x20, 4);
    // The name is reached in two steps: the object holds the record at +0x11C, and the record
    // holds the text's address at +0x18.
    wr32(record + 0x18, text("door"));
    wr32(a_ + 0x11C, record);
    c = call(0x000AEB60, {str("alpha")});
    EXPECT_EQ(c.eax, 1u);
    ASSERT_EQ(c.pushed.size(), 1u);
    EXPECT_EQ(c.pushed[0].tag, kTagString);
    testing::internal::CaptureStderr();
    c = call(0x000AEB60, {str("nobody")});
    // This handler stays silent about an unknown name, which is why it does not appear in the
    // table of handlers that log one.
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("no object named"), std::string::npos);
    EXPECT_EQ(c.eax, 0u);

    ImagePlanter().cstr(0x0017AAA8, "value of %s: %d");
    FakeFn slot(0, 0);
    slot.returns_eax(77);
    const uint32_t vtable = heap(0xA0, 4);
    // The debug command gets its value through the object's own vtable, at byte offset 0x98, so
    // the table needs room beyond that.
    FakeVtable(vtable).slot(0x98, slot);
    wr32(a_, vtable);
    wr32(a_ + 0x18, text("alpha"));
    // Three arguments are recorded: the format, the name and the value.
    print_->args(3);
    report_.clear();
    call(0x000ADA00, {str("alpha")});
    ASSERT_EQ(slot.calls.size(), 1u);
    EXPECT_EQ(slot.calls[0].ecx, a_);
    ASSERT_EQ(print_->calls.size(), 1u);
    // The name is passed as the address held in the object at +0x18, so the exact pointer can be
    // compared and not just the text.
    EXPECT_EQ(print_->calls[0].args, (std::vector<uint32_t>{0x0017AAA8, rd32(a_ + 0x18), 77}));
    // An image format that would read the value as a text: the line is left
    // out, the value still asked for.
    ImagePlanter().cstr(0x0017AAA8, "value of %s: %s");
    print_->calls.clear();
    call(0x000ADA00, {str("alpha")});
    // The slot's calls were not cleared, so 2 is the total for both formats, one request each.
    EXPECT_EQ(slot.calls.size(), 2u);
    EXPECT_TRUE(print_->calls.empty());
}

TEST_F(ObjectFieldCommands, ANameOfNoObjectSkipsTheBodyWithOneLine) {
    FakeFn reset(0x0008E0A0, 0), make(0x00023410, 0);
    make.args(1);
    struct Row {
        uint32_t handler;
        std::vector<Arg> args;
    };
    // The arguments after the name have the right types, so the unknown name is the only reason to
    // stop.
    const Row rows[] = {
        {0x000AD030, {str("nobody"), num(1)}}, {0x000AD400, {str("nobody")}},
        {0x000AD8F0, {str("nobody"), num(1)}}, {0x000AD950, {str("nobody"), num(1)}},
        {0x000ADBB0, {str("nobody"), num(1)}}, {0x000AE1E0, {str("nobody")}},
        {0x000AE230, {str("nobody")}},         {0x000AE5D0, {str("nobody"), num(1)}},
        {0x000AD450, {str("nobody"), num(1), num(2)}}, {0x000ADB20, {str("nobody"), str("x")}},
        {0x000ADA00, {str("nobody")}},
    };
    testing::internal::CaptureStderr();
    for (int twice = 0; twice < 2; twice++) {
        for (const Row& row : rows) {
            const Call c = call(row.handler, row.args);
            EXPECT_EQ(c.eax, 0u) << std::hex << row.handler;
            EXPECT_TRUE(c.pushed.empty()) << std::hex << row.handler;
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    // Each handler ran twice in the one capture. The expected line depends on the handler's
    // address, so every handler has to log once for itself and cannot rely on another's line.
    for (const Row& row : rows) EXPECT_EQ(occurrences(log, no_object_line(row.handler, "nobody")), 1u) << std::hex << row.handler;
    // No reset, no record and no print: the body is skipped before it could use an object that was
    // not found.
    EXPECT_TRUE(reset.calls.empty() && make.calls.empty() && print_->calls.empty());
}

class ObjectFieldCommandsDeathTest : public ObjectFieldCommands {};

TEST_F(ObjectFieldCommandsDeathTest, InnerEntryIsUnreached) {
    // The address lies 0xD bytes into the handler at 0x000AE5D0, which the field table runs from
    // its start.
    expect_unreached({0x000AE5DD});
}

}  // namespace
