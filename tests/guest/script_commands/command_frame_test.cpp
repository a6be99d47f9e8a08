// The command frame: the count and type checks with their reports (over
// missing and damaged texts of the image too), the object lookup by name
// hash with the player's name, and the frame's rule for a missing self, on
// the state-machine command that adds a state.
#include <functional>

#include "command_bench.h"
#include "guest/script/report_texts.h"
#include "support/mapped_ram.h"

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

// The checks' reports over texts of the image that are missing or damaged:
// the command returns as after any failed check, the report goes out (the
// error count rises) and what the text would have given is left out, logged
// once a format: no message from a format that is missing, takes other values,
// stores a count or does not end within the bound; a message cut at the
// buffer's 255 characters; type names outside mapped memory as the empty
// text; no line at all when the report's own format takes more than the
// message.
TEST_F(CommandFrameTest, MissingOrDamagedTextsLeaveTheirPartOut) {
    MappedRam ram;
    set_self(object("guard"));
    const uint32_t kCount = 0x0017ABE8, kType = 0x0017AC08, kReport = 0x0017A620, kNames = 0x0017AC50;
    std::vector<uint32_t> names;
    for (uint32_t t = 0; t < 6; t++) names.push_back(rd32(kNames + 4 * t));
    auto sound = [&] {
        ImagePlanter().cstr(kCount, "count %d, got %d").cstr(kType, "want %s at %d, got %s").cstr(kReport, "%s");
        for (uint32_t t = 0; t < 6; t++) wr32(kNames + 4 * t, names[t]);
    };
    auto zero = [](uint32_t at) {
        for (uint32_t k = 0; k < 32; k++) wr8(at + k, 0);
    };
    // A count format of `n` characters before its terminator.
    auto endless = [&](uint32_t n) {
        for (uint32_t k = 0; k < n; k++) wr8(kCount + k, 'b');
        wr8(kCount + n, 0);
    };
    const std::string format_line = "[SCRIPT] report format at ";
    struct Row {
        const char* name;
        std::function<void()> damage;
        bool count_check;
        std::vector<std::string> report;
        std::string log;
    };
    const Row rows[] = {
        {"the sound texts", [] {}, true, {"count 4, got 3"}, ""},
        {"no count format", [&] { zero(kCount); }, true, {""}, ""},
        {"a count format that takes texts", [&] { ImagePlanter().cstr(kCount, "count %s, got %s"); }, true, {""},
         format_line + "0017ABE8 does not take (ii)"},
        // Logged once a format: the rows of that format after it log nothing.
        {"a count format that stores its length", [&] { ImagePlanter().cstr(kCount, "count %d%n"); }, true, {""}, ""},
        {"a message of the buffer's 255 characters",
         [&] { ImagePlanter().cstr(kCount, std::string(254, 'a') + "%d"); }, true, {std::string(254, 'a') + "4"}, ""},
        {"a message of one character more, cut",
         [&] { ImagePlanter().cstr(kCount, std::string(255, 'a') + "%d"); }, true, {std::string(255, 'a')}, ""},
        {"no type format", [&] { zero(kType); }, false, {""}, ""},
        {"type names outside mapped memory",
         [&] {
             for (uint32_t t = 0; t < 6; t++) wr32(kNames + 4 * t, 0x7FFF0000);
         },
         false, {"want  at 2, got "}, ""},
        {"a report format that takes two texts", [&] { ImagePlanter().cstr(kReport, "%s%s"); }, true, {},
         format_line + "0017A620 does not take (s)"},
        {"no report format", [&] { zero(kReport); }, true, {""}, ""},
        // Last: they cover the words after the format.
        {"a count format that ends in its last byte read", [&] { endless(kReportTextBytes - 1); }, true,
         {std::string(255, 'b')}, ""},
        {"a count format that does not end there", [&] { endless(kReportTextBytes); }, true, {""}, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sound();
        row.damage();
        report_.clear();
        traceback_->calls.clear();
        const uint8_t reports = rd8(g_script_error_reports);
        testing::internal::CaptureStderr();
        const Call c = row.count_check ? call(0x000A0630, {num(1), num(0), num(2)})
                                       : call(0x000A0630, {num(1), str("3"), num(2), num(3)});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.eax, 1u);
        ASSERT_EQ(c.pushed.size(), 1u);
        EXPECT_EQ(c.pushed[0].number(), 33.0f);
        EXPECT_TRUE(add_state_->calls.empty());
        EXPECT_EQ(report_, row.report);
        EXPECT_EQ(rd8(g_script_error_reports), static_cast<uint8_t>(reports + 1)) << "the report went out";
        EXPECT_EQ(traceback_->calls.size(), 1u);
        if (row.log.empty())
            EXPECT_EQ(log.find(format_line), std::string::npos) << log;
        else
            EXPECT_NE(log.find(row.log), std::string::npos) << log;
    }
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
