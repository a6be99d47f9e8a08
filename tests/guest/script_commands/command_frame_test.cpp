// The command frame: the count and type checks with their reports, the
// object lookup by name hash with the player's name, and the frame's rule
// for a missing self, on the state-machine command that adds a state.
#include "command_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class CommandFrameTest : public CommandBench {
protected:
    void SetUp() override {
        CommandBench::SetUp();
        add_state_ = std::make_unique<FakeFn>(0x00052720, 16);
        add_state_->args(4).returns_eax(5);
    }
    std::unique_ptr<FakeFn> add_state_;
};

TEST_F(CommandFrameTest, ChecksReportAndTheHandlerPushesItsDefault) {
    const uint32_t self = object("guard");
    set_self(self);
    struct Row {
        const char* name;
        std::vector<Arg> args;
        std::vector<std::string> report;
        bool added;
    };
    const Row rows[] = {
        {"one too many", {num(1), num(0), num(2), num(3), num(4)}, {"count 4, got 5"}, false},
        {"one too few", {num(1), num(0), num(2)}, {"count 4, got 3"}, false},
        {"a numeric string", {num(1), str("3"), num(2), num(3)}, {"want tag2 at 2, got tag3"}, false},
        {"checks pass", {num(1), num(0), num(2), num(3)}, {}, true},
    };
    for (const Row& row : rows) {
        report_.clear();
        add_state_->calls.clear();
        traceback_->calls.clear();
        listing_->calls.clear();
        const Call c = call(0x000A0630, row.args);
        EXPECT_EQ(c.eax, 1u) << row.name;
        ASSERT_EQ(c.pushed.size(), 1u) << row.name;
        EXPECT_EQ(c.pushed[0].number(), row.added ? 5.0f : 33.0f) << row.name;
        EXPECT_EQ(report_, row.report) << row.name;
        EXPECT_EQ(add_state_->calls.size(), row.added ? 1u : 0u) << row.name;
        EXPECT_EQ(traceback_->calls.size(), row.added ? 0u : 1u) << row.name;
        // The type check adds the argument listing, the count check does not.
        EXPECT_EQ(listing_->calls.size(), std::string(row.name) == "a numeric string" ? 1u : 0u) << row.name;
    }
    // The method saw self and (a, flag, x, y): 0 is not the no-number value.
    const FakeCall& m = add_state_->calls.at(0);
    EXPECT_EQ(m.ecx, self);
    EXPECT_EQ(m.args, (std::vector<uint32_t>{1, 1, bits(2.0f), bits(3.0f)}));
}

TEST_F(CommandFrameTest, IntegersFlagsAndNoSelf) {
    set_self(object("guard"));
    // Truncation toward zero, low 32 bits; the flag against the planted -2.5.
    call(0x000A0630, {num(-2.75f), num(-2.5f), num(0.5f), num(0.25f)});
    EXPECT_EQ(add_state_->calls.back().arg(0), static_cast<uint32_t>(-2));
    EXPECT_EQ(add_state_->calls.back().arg(1), 0u);
    call(0x000A0630, {num(3000000000.0f), num(7.0f), num(0.5f), num(0.25f)});
    EXPECT_EQ(add_state_->calls.back().arg(0), static_cast<uint32_t>(-1294967296));
    EXPECT_EQ(add_state_->calls.back().arg(1), 1u);
    // self 0: checked and read, nothing added, 33 pushed.
    set_self(0);
    const size_t before = add_state_->calls.size();
    testing::internal::CaptureStderr();
    const Call c = call(0x000A0630, {num(1), num(0), num(2), num(3)});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(add_state_->calls.size(), before);
    ASSERT_EQ(c.pushed.size(), 1u);
    EXPECT_EQ(c.pushed[0].number(), 33.0f);
    EXPECT_NE(log.find("[SCRIPT] sub_000A0630: no self"), std::string::npos) << log;
}

TEST_F(CommandFrameTest, MissingObjectLineOncePerHandler) {
    FakeFn combat(0x000C5EC0, 28), input(0x000C5FF0, 4);
    combat.args(7);
    input.args(1);
    testing::internal::CaptureStderr();
    for (int k = 0; k < 2; k++) {
        call(0x000A4540, {str("nobody"), num(1), num(2), num(3), num(4), num(5), num(6)});
        call(0x000A4910, {str("nobody")});
    }
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* handler : {"sub_000A4540", "sub_000A4910"}) {
        const std::string line = std::string("[SCRIPT] ") + handler + ": no object named \"nobody\"";
        const size_t first = log.find(line);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
    }
    EXPECT_TRUE(combat.calls.empty() && input.calls.empty());
}

TEST_F(CommandFrameTest, ANumberForANameLooksNothingUp) {
    object("guard");
    report_.clear();
    const Call c = call(0x000A1C40, {num(3)});
    EXPECT_EQ(c.eax, 0u);
    EXPECT_TRUE(c.pushed.empty());
    EXPECT_TRUE(search_->calls.empty());
    EXPECT_EQ(report_, std::vector<std::string>{"want tag3 at 1, got tag2"});
}

TEST_F(CommandFrameTest, LookupByNameHash) {
    const uint32_t guard = object("guard");
    const uint32_t hero = heap(64, 4);
    wr32(0x0043B15C, hero);
    auto lookup = [&](const std::string& name) {
        return GuestCall(0x000B4690).args({text(name)}).pops(0).result(Result::Eax).run().eax;
    };
    EXPECT_EQ(lookup("guard"), guard);
    EXPECT_EQ(search_->calls.back().ecx, rd32(0x008D2484));
    EXPECT_EQ(search_->calls.back().arg(0), test_name_hash("guard"));
    EXPECT_EQ(lookup("nobody"), 0u);
    // The player's name ('p', then the image's text after its first byte):
    // the player character, without a search, with the hash kept after the
    // first lookup.
    const size_t searches = search_->calls.size();
    EXPECT_EQ(lookup("pero"), hero);
    EXPECT_EQ(search_->calls.size(), searches);
    EXPECT_EQ(rd32(0x0043BA30), test_name_hash("pero"));
    EXPECT_EQ(rd8(0x0043BA34) & 1, 1);
    ImagePlanter().cstr(0x0017AC3C, "else");
    EXPECT_EQ(lookup("pero"), hero);
    EXPECT_EQ(lookup("hero"), 0u);  // the image's first byte is not part of the name
    EXPECT_EQ(search_->calls.size(), searches + 1);
    // No database: nothing searched.
    wr32(0x008D2484, 0);
    EXPECT_EQ(lookup("guard"), 0u);
    EXPECT_EQ(search_->calls.size(), searches + 1);
}

}  // namespace
