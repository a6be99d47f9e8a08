// The checks and the lookup every command of this family shares, over the
// integer field command: counts, tags, one report for two wrong types, the
// player's reserved name, the empty name, high bytes in names, truncation,
// and the lookup handing its hash to the search by hash.
#include <cmath>

#include "../script_commands/command_bench.h"
#include "guest/script_commands/command_frame.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Drives one simple command, which writes a truncated number to an object's +0x378, to pin down
// the argument checks and the name lookup. Arguments are checked first, then the name is compared
// with the reserved one or hashed and searched, and only then is the field written. Two tests call
// the lookup directly to see its hash and return address, and the last replaces the handler's body
// to read a row of flags through the real command frame.
class CommandChecks : public CommandBench {};

TEST_F(CommandChecks, EdgeCasesOfChecksAndLookup) {
    const uint32_t alpha = object("alpha");
    const uint32_t player = heap(0x400, 16);
    for (uint32_t k = 0; k < 0x400; k += 4) wr32(player + k, 0);
    wr32(0x0043B15C, player);
    const uint32_t unnamed = heap(0x400, 16), high = heap(0x400, 16);
    // The bench's objects are keyed by name hash. The empty name hashes to 0, and the single byte
    // 0x80 to 0xFFFFFF80 because characters are sign-extended; a hash over unsigned bytes would
    // look for 0x80 and miss.
    objects_[0] = unnamed;
    objects_[0xFFFFFF80u] = high;
    struct Row {
        const char* name;
        std::vector<Arg> args;
        std::vector<std::string> report;
        uint32_t object;  // the object whose +0x378 is written, 0 for none
        int32_t value;
        std::vector<uint32_t> searched;  // the ids the database was asked for
    };
    // The reports show the tags: 1 for nil, 2 for a number, 3 for a string. Strings are not
    // converted, so "3" fails as a number. A failed check leaves the searched list empty, as does
    // the reserved name, which leads to the player without a search.
    const Row rows[] = {
        {"one too many", {str("alpha"), num(1), num(2)}, {"count 2, got 3"}, 0, 0, {}},
        {"one too few", {str("alpha")}, {"count 2, got 1"}, 0, 0, {}},
        {"a number for a name", {num(5), num(1)}, {"want tag3 at 1, got tag2"}, 0, 0, {}},
        {"a numeral for a number", {str("alpha"), str("3")}, {"want tag2 at 2, got tag3"}, 0, 0, {}},
        {"both wrong: one report", {num(5), str("3")}, {"want tag3 at 1, got tag2"}, 0, 0, {}},
        {"nil for a number", {str("alpha"), nil()}, {"want tag2 at 2, got tag1"}, 0, 0, {}},
        {"2.9", {str("alpha"), num(2.9f)}, {}, alpha, 2, {test_name_hash("alpha")}},
        {"-2.9", {str("alpha"), num(-2.9f)}, {}, alpha, -2, {test_name_hash("alpha")}},
        {"the player's name", {str("pero"), num(4)}, {}, player, 4, {}},
        {"the empty name", {str(""), num(3)}, {}, unnamed, 3, {0}},
        {"a high byte", {str("\x80"), num(7)}, {}, high, 7, {0xFFFFFF80u}},
    };
    for (const Row& row : rows) {
        // All four objects are refilled for each row, so a write to the wrong object shows up as
        // well as a missing one.
        for (uint32_t o : {alpha, player, unnamed, high}) wr32(o + 0x378, 0x5A5A5A5A);
        report_.clear();
        search_->calls.clear();
        const Call c = call(0x000AD030, row.args);
        EXPECT_EQ(c.eax, 0u) << row.name;
        EXPECT_TRUE(c.pushed.empty()) << row.name;
        EXPECT_EQ(report_, row.report) << row.name;
        std::vector<uint32_t> searched;
        for (const FakeCall& s : search_->calls) searched.push_back(s.arg(0));
        EXPECT_EQ(searched, row.searched) << row.name;
        for (uint32_t o : {alpha, player, unnamed, high}) {
            EXPECT_EQ(rd32(o + 0x378), o == row.object ? static_cast<uint32_t>(row.value) : 0x5A5A5A5Au) << row.name;
        }
    }
}

TEST_F(CommandChecks, TheLookupLeavesItsHashInTheSlotForTheSearchByHash) {
    FakeFn by_hash(0x000B4620, 0);
    by_hash.args(1).returns_eax(0x1234);
    const uint32_t name = text("guard");
    // The made-up return address must reach the inner search unchanged. That holds only if the
    // lookup jumps there with its caller's frame, its argument slot now holding the hash in place
    // of the name; an ordinary call would show another address.
    const GuestCallResult r = GuestCall(0x000B4690).args({name}).ra(0x00012345).pops(0).result(Result::Eax).run();
    EXPECT_EQ(r.eax, 0x1234u);
    ASSERT_EQ(by_hash.calls.size(), 1u);
    EXPECT_EQ(by_hash.calls[0].arg(0), test_name_hash("guard"));
    EXPECT_EQ(by_hash.calls[0].ra, 0x00012345u);
}

TEST_F(CommandChecks, ThePlayerNameStartsWithPWhateverTheImageHolds) {
    const uint32_t player = heap(64, 4);
    wr32(0x0043B15C, player);
    // With "Qlayer" planted, "player" still finds the player and "Qlayer" does not, so the first
    // letter is fixed in the code and not read from the image.
    ImagePlanter().cstr(0x0017AC3C, "Qlayer");
    auto lookup = [&](const std::string& n) {
        return GuestCall(0x000B4690).args({text(n)}).pops(0).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(lookup("player"), player);
    // The hash is stored even when the reserved name settles the lookup.
    EXPECT_EQ(rd32(0x0043BA30), test_name_hash("player"));
    EXPECT_EQ(lookup("Qlayer"), 0u);
}

TEST_F(CommandChecks, FlagTestsOfBothForms) {
    // Read through a command's frame: 'f' against the no-number value (the
    // planted -2.5), 'e' equal to the planted 1.25 only.
    ImagePlanter().f32(0x0018AC38, 1.25f);
    std::vector<uint32_t> got;
    FakeFn reader(0x000AD030, 0);
    // The fake stands in for the handler, so the frame is built over a real call's arguments. Row
    // arguments count from 1, like the script's.
    reader.body([&](const FakeCall&) {
        script_commands::CommandFrame f(0x000AD030);
        script_commands::RowArgs a;
        f.read_row("fe", a);
        got = {a[1], a[2]};
        g_eax = 0;
    });
    const float nan = std::nanf("");
    struct Row {
        float v;
        uint32_t differs, equals;
    } rows[] = {{-2.5f, 0, 0}, {1.25f, 1, 1}, {0.0f, 1, 0}, {1.0f, 1, 0}, {nan, 1, 0}};
    // NaN is unequal to everything, so it sets the first flag and clears the second. The 1.0 row
    // shows that the second form compares with the planted 1.25 and not with a fixed 1.
    for (const Row& row : rows) {
        call(0x000AD030, {num(row.v), num(row.v)});
        EXPECT_EQ(got, (std::vector<uint32_t>{row.differs, row.equals})) << row.v;
    }
}

}  // namespace
