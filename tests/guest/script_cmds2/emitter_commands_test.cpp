// The sound emitter and sound object commands over the sound interface's
// own table and lists: creates up to the 51st, switches and queries by the
// handle's bits, the position by its integer, handles that name no record
// in use refused with one line each, the two lists to 30 with their
// messages, the reset, an object's own sound switched twice, and the sound
// message.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

#include "../script_commands/command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

const float kK2 = -2.5f;  // the bench's planted no-number value
// Record k starts at kTable + 40 * k, and that address is also the handle the script gets, so
// record 2 is 0x0043BDD0. The word at kCount says how many records are in use.
const uint32_t kTable = 0x0043BD80, kCount = 0x0043BD1C;

// Each test starts with an empty table and two empty lists, and drives the handlers by address.
// The create and query helpers pass a handle as the raw bits of a float, not as its numeric value.
class EmitterCommands : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        ImagePlanter()
            .cstr(0x0017B350, "emitters full")
            .cstr(0x0017B2F8, "list A full")
            .cstr(0x0017B2A0, "list B full")
            .cstr(0x0017AB20, "not a sound object");
        // Clears all 50 records of 40 bytes, so a field that reads 0 later shows that nothing
        // wrote to it.
        for (uint32_t k = 0; k < 50 * 40; k += 4) wr32(kTable + k, 0);
        wr32(kCount, 0);
        // The next two words are the lengths of list A and list B.
        wr32(0x0043BD34, 0);
        wr32(0x0043BD38, 0);
    }
    // A new emitter's handle bits (the tag checked).
    uint32_t create(float id, float on) {
        // The arguments are the id, the three position numbers, the on switch, and two values that
        // land at +0x1C and +0x20 of the record.
        const Call c = call(0x000B3BA0, {num(id), num(1), num(2), num(3), num(on), num(0.5f), num(9)});
        EXPECT_EQ(c.eax, 1u);
        EXPECT_EQ(c.pushed.size(), 1u);
        // The all-ones value marks a create that pushed nothing. It can't be mistaken for the 0
        // that a full table gives.
        return c.pushed.empty() ? 0xFFFFFFFF : c.pushed[0].payload;
    }
    // Returns the pushed number, 0 for off and 1 for on, or -1 when no number was pushed, so a
    // silent handler fails either comparison.
    float query(uint32_t handle) {
        const Call c = call(0x000B3360, {num(from_bits(handle))});
        EXPECT_EQ(c.eax, 1u);
        return numbers(c).empty() ? -1.0f : numbers(c)[0];
    }
};

TEST_F(EmitterCommands, CreatesUpToTheFiftyFirst) {
    for (uint32_t k = 0; k < 50; k++) {
        const uint32_t e = kTable + 40 * k;
        // Ids run from 100 to 149, so a record filled from the wrong call shows up. Only record 3
        // is created switched off, which proves the byte at +0x18 follows the argument.
        ASSERT_EQ(create(static_cast<float>(k + 100), k == 3 ? 0.0f : 1.0f), e) << k;
        // The id arrives as a float and is stored as an integer.
        EXPECT_EQ(rd32(e + 0x10), k + 100);
        EXPECT_EQ(rdf(e + 0x00), 1.0f);
        EXPECT_EQ(rdf(e + 0x08), 3.0f);
        EXPECT_EQ(rdf(e + 0x0C), 1.0f);
        EXPECT_EQ(rd8(e + 0x18), k == 3 ? 0u : 1u);
        EXPECT_EQ(rdf(e + 0x1C), 0.5f);
        EXPECT_EQ(rdf(e + 0x20), 9.0f);
    }
    report_.clear();
    // The table is full at 50, so this create pushes a payload of 0, leaves the count alone and
    // reports one message.
    EXPECT_EQ(create(1, 1), 0u);
    EXPECT_EQ(rd32(kCount), 50u);
    EXPECT_EQ(report_, std::vector<std::string>{"emitters full"});
    // A failed count or type check: nil and no record.
    wr32(kCount, 0);
    // The first list is one argument short; the second has the right count but a string where a
    // position number belongs.
    for (const std::vector<Arg>& args : std::vector<std::vector<Arg>>{
             {num(1), num(1), num(2), num(3), num(1), num(0.5f)},
             {num(1), num(1), str("x"), num(3), num(1), num(0.5f), num(9)}}) {
        const Call c = call(0x000B3BA0, args);
        EXPECT_EQ(c.eax, 1u);
        ASSERT_EQ(c.pushed.size(), 1u);
        EXPECT_EQ(c.pushed[0].tag, kTagNil);
    }
    EXPECT_EQ(rd32(kCount), 0u);
}

TEST_F(EmitterCommands, SwitchesAndQueriesByTheHandle) {
    const uint32_t off = create(5, 0);
    const uint32_t on = create(6, 1);
    EXPECT_EQ(query(off), 0.0f);
    EXPECT_EQ(query(on), 1.0f);
    // 0x000B32C0 switches an emitter on and 0x000B3310 switches it off; both take the handle's
    // bits.
    call(0x000B32C0, {num(from_bits(off))});
    EXPECT_EQ(query(off), 1.0f);
    call(0x000B3310, {num(from_bits(off))});
    call(0x000B3310, {num(from_bits(on))});
    EXPECT_EQ(query(off), 0.0f);
    EXPECT_EQ(query(on), 0.0f);
    // Handle 0 does nothing; the query pushes 0; a failed check pushes 0.
    call(0x000B32C0, {num(0)});
    EXPECT_EQ(query(0), 0.0f);
    EXPECT_EQ(numbers(call(0x000B3360, {str("x")})), std::vector<float>{0.0f});
    // Handles that name no record in use: past the count, inside a record,
    // below the table; each handler says so once.
    wr8(kTable + 40 * 2 + 0x18, 0);
    // These marker bytes sit where a write through a forged handle would put its switch byte, at
    // handle + 0x18. If a handler skipped the check, the marker would change.
    wr8(kTable - 40 + 0x18, 0x55);
    wr8(kTable + 1 + 0x18, 0x66);
    // With two records in use these are the first unused record, an address one byte into record
    // 0, one record below the table, and the address just past record 49.
    const uint32_t forged[] = {kTable + 40 * 2, kTable + 1, kTable - 40, kTable + 40 * 50};
    const std::string log = logged([&] {
        for (uint32_t h : forged) {
            call(0x000B32C0, {num(from_bits(h))});
            EXPECT_EQ(query(h), 0.0f) << std::hex << h;
        }
    });
    EXPECT_EQ(rd8(kTable + 40 * 2 + 0x18), 0u);
    EXPECT_EQ(rd8(kTable - 40 + 0x18), 0x55u);
    EXPECT_EQ(rd8(kTable + 1 + 0x18), 0x66u);
    char line[64];
    // Eight calls with bad handles leave two lines in all, one for each handler, and each line
    // names the first handle refused.
    for (uint32_t h : {0x000B32C0u, 0x000B3360u}) {
        std::snprintf(line, sizeof line, "[SCRIPT] sub_%08X: no emitter %08X", h, forged[0]);
        EXPECT_EQ(occurrences(log, line), 1u) << log;
    }
    EXPECT_EQ(occurrences(log, "no emitter"), 2u) << log;
}

TEST_F(EmitterCommands, ThePositionTakesAnInteger) {
    create(5, 1);
    create(6, 1);
    // 4439424 is 0x0043BD80 in decimal, so adding 40 names the second record. A float holds whole
    // numbers of this size exactly, so no address bits are lost.
    call(0x000B3E60, {num(4439424.0f + 40), num(-1), num(-2), num(-3)});
    EXPECT_EQ(rdf(kTable + 40), -1.0f);
    EXPECT_EQ(rdf(kTable + 40 + 8), -3.0f);
    // The fourth word keeps the 1.0 it had from the create; the move changes the position only.
    EXPECT_EQ(rdf(kTable + 40 + 12), 1.0f);
    // The create's bits read as an integer are 0: nothing moves.
    call(0x000B3E60, {num(from_bits(kTable)), num(7), num(7), num(7)});
    EXPECT_EQ(rdf(kTable), 1.0f);
    // Offset 80 is the third record, but only two are in use, so the move is refused and the
    // cleared record stays 0.
    const std::string log = logged([&] { call(0x000B3E60, {num(4439424.0f + 80), num(7), num(7), num(7)}); });
    EXPECT_EQ(rdf(kTable + 80), 0.0f);
    EXPECT_EQ(occurrences(log, "[SCRIPT] sub_000B3E60: no emitter 0043BDD0"), 1u) << log;
}

TEST_F(EmitterCommands, ObjectListsToThirtyAndTheReset) {
    FakeFn post(0x000C7100, 8);
    post.args(2);
    struct Row {
        const char* name;
        uint32_t flags;
        float flag;
        uint32_t list_a, list_b;
        bool message, print;
    };
    // The flags at +0x124 pick the path. 0x200 or 0x800 puts the object on a list and wins over
    // 0x80000, which alone posts message 9. Only the planted kK2 selects list B; 0, 1 and NaN all
    // select list A. The last row sets every bit except those three.
    const Row rows[] = {
        {"0x200 set: A", 0x200, 1.0f, 1, 0, false, false},
        {"0x200 K2: B", 0x200, kK2, 0, 1, false, false},
        {"0x800 NaN: A", 0x800, std::nanf(""), 1, 0, false, false},
        {"0x200 and 0x80000: A, no message", 0x80200, 0.0f, 1, 0, false, false},
        {"0x80000: message 9", 0x80000, 1.0f, 0, 0, true, false},
        {"neither: reported", ~0x80A00u, 1.0f, 0, 0, false, true},
    };
    for (const Row& row : rows) {
        // Both lengths go back to 0 so that each row's object lands in the first slot, which is
        // the one checked below.
        wr32(0x0043BD34, 0);
        wr32(0x0043BD38, 0);
        post.calls.clear();
        print_->calls.clear();
        const uint32_t o = object("thing");
        wr32(o + 0x124, row.flags);
        EXPECT_EQ(call(0x000B3D80, {str("thing"), num(row.flag)}).eax, 0u) << row.name;
        EXPECT_EQ(rd32(0x0043BD34), row.list_a) << row.name;
        EXPECT_EQ(rd32(0x0043BD38), row.list_b) << row.name;
        // List A's slots start at 0x0043BC08 and list B's at 0x0043BC80, 120 bytes later, which is
        // exactly 30 four-byte entries.
        if (row.list_a != 0) {
            EXPECT_EQ(rd32(0x0043BC08), o) << row.name;
        }
        if (row.list_b != 0) {
            EXPECT_EQ(rd32(0x0043BC80), o) << row.name;
        }
        ASSERT_EQ(post.calls.size(), row.message ? 1u : 0u) << row.name;
        if (row.message) {
            EXPECT_EQ(post.calls[0].ecx, 0x0043C628u);
            EXPECT_EQ(post.calls[0].args, (std::vector<uint32_t>{o, 9}));
        }
        ASSERT_EQ(print_->calls.size(), row.print ? 1u : 0u) << row.name;
        if (row.print) {
            EXPECT_EQ(guest_text(print_->calls[0].arg(0)), "not a sound object");
        }
    }
    // Full at 30: the list's message and no add; a missing name does nothing.
    const uint32_t o = object("listed");
    wr32(o + 0x124, 0x200);
    wr32(0x0043BD34, 0);
    wr32(0x0043BD38, 0);
    // The same object is added 30 times to each list; duplicates aren't filtered, and each call
    // takes a slot.
    for (uint32_t k = 0; k < 30; k++) call(0x000B3D80, {str("listed"), num(1)});
    for (uint32_t k = 0; k < 30; k++) call(0x000B3D80, {str("listed"), num(kK2)});
    // Drops earlier reports so that only the three calls below count. The missing name adds no
    // report of its own.
    report_.clear();
    call(0x000B3D80, {str("listed"), num(1)});
    call(0x000B3D80, {str("listed"), num(kK2)});
    call(0x000B3D80, {str("nobody"), num(1)});
    EXPECT_EQ(report_, (std::vector<std::string>{"list A full", "list B full"}));
    EXPECT_EQ(rd32(0x0043BD34), 30u);
    EXPECT_EQ(rd32(0x0043BD38), 30u);
    // The reset empties both lists whatever argument it is given.
    EXPECT_EQ(call(0x000B3440, {str("ignored")}).eax, 0u);
    EXPECT_EQ(rd32(0x0043BD34), 0u);
    EXPECT_EQ(rd32(0x0043BD38), 0u);
}

TEST_F(EmitterCommands, OwnSoundSwitchedTwiceAndTheSoundMessage) {
    FakeFn stop(0x000ED6A0, 0);
    stop.args(1);
    const uint32_t o = object("lamp");
    // Bit 0x10000 marks an object with its own sound. The byte at +0x388 is its on state and the
    // word at +0x37C is the value handed to the stop routine.
    wr32(o + 0x124, 0x10000);
    wr8(o + 0x388, 1);
    wr32(o + 0x37C, 0x4711);
    call(0x000B3D30, {str("lamp")});
    EXPECT_EQ(rd8(o + 0x388), 0u);
    EXPECT_EQ(rd32(o + 0x37C), 0u);
    call(0x000B3D30, {str("lamp")});
    EXPECT_EQ(rd8(o + 0x388), 1u);
    // Only the first switch, from on to off, calls stop, with the 0x4711 held before the word was
    // cleared. Switching back on makes no stop call.
    ASSERT_EQ(stop.calls.size(), 1u);
    EXPECT_EQ(stop.calls[0].args, std::vector<uint32_t>{0x4711});
    // With every bit but 0x10000 set, the command leaves the state alone, as it does for a missing
    // name.
    wr32(o + 0x124, ~0x10000u);
    call(0x000B3D30, {str("lamp")});
    call(0x000B3D30, {str("nobody")});
    EXPECT_EQ(rd8(o + 0x388), 1u);

    FakeFn message(0x000C7690, 48);
    message.args(12);
    wr32(o + 0x124, 0x200);
    EXPECT_EQ(call(0x000B4150, {str("lamp")}).eax, 0u);
    ASSERT_EQ(message.calls.size(), 1u);
    EXPECT_EQ(message.calls[0].ecx, 0x0043C628u);
    const uint32_t one = bits(1.0f);
    // The object and message number 7 lead the twelve words; the handler supplies the rest itself,
    // since the script passes only a name.
    EXPECT_EQ(message.calls[0].args, (std::vector<uint32_t>{o, 7, 0, 0, 0, 0, one, 0xFFFFFFFF, 0, one, 0, 0}));
    // None of the next three calls may post: the first object lacks bit 0x200, the second name is
    // missing, and the third argument is a number. The count stays at 1.
    wr32(o + 0x124, ~0x200u);
    call(0x000B4150, {str("lamp")});
    call(0x000B4150, {str("nobody")});
    call(0x000B4150, {num(1)});
    EXPECT_EQ(message.calls.size(), 1u);
}

}  // namespace
