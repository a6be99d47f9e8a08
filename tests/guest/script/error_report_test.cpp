// The script error report: the message, then the traceback and listing
// when their switches' low bytes are set; the report count wraps; a
// description that gives nothing (the image's options text missing or
// damaged) and text values out of mapped memory leave their parts out.
#include <memory>
#include <string>
#include <vector>

#include "support/mapped_ram.h"

#include "script_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

class ScriptErrorReport : public ScriptBench {};

TEST_F(ScriptErrorReport, SwitchesByTheirLowBytes) {
    struct Case {
        uint32_t traceback, listing;
        bool traced, listed;
    } cases[] = {
        {0, 0, false, false}, {1, 0, true, false}, {0, 1, false, true}, {0x100, 0x200, false, false},
        {0x180, 0xFF, true, true},
    };
    wr8(g_script_error_reports, 0xFE);
    uint32_t reports = 0xFE;
    for (const Case& c : cases) {
        FakeFn print(0x000E3CA0, 0), trace(0x0009E290, 0), list(0x0009E3B0, 0);
        print.args(2);
        trace.args(1);
        list.args(1);
        const uint32_t message = text("bad call");
        GuestCall(0x0009EEF0).args({message, c.traceback, c.listing}).pops(0).run();
        ASSERT_EQ(print.calls.size(), 1u);
        EXPECT_EQ(print.calls[0].arg(0), 0x0017A620u);
        EXPECT_EQ(print.calls[0].arg(1), message);
        EXPECT_EQ(trace.calls.size(), c.traced ? 1u : 0u) << c.traceback;
        if (c.traced) {
            EXPECT_EQ(trace.calls[0].arg(0), 4u);
        }
        EXPECT_EQ(list.calls.size(), c.listed ? 1u : 0u) << c.listing;
        if (c.listed) {
            EXPECT_EQ(list.calls[0].arg(0), 10u);
        }
        reports = (reports + 1) & 0xFF;
        EXPECT_EQ(rd8(g_script_error_reports), reports);  // a byte: 0xFE, 0xFF, 0, ...
    }
}

// A report format that does not take its values prints nothing and is
// logged once in a life of the logs, then again in the next one.
TEST_F(ScriptErrorReport, AFormatThatDoesNotFitIsLoggedOnceALifeOfTheLogs) {
    FakeFn print(0x000E3CA0, 0);
    print.args(2);
    ImagePlanter().cstr(0x0017A620, "%s%s");
    const std::string line = "[SCRIPT] report format at 0017A620 does not take (s)";
    auto logged = [&] {
        testing::internal::CaptureStderr();
        GuestCall(0x0009EEF0).args({text("bad call"), 0, 0}).pops(0).run();
        const std::string log = testing::internal::GetCapturedStderr();
        int n = 0;
        for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) n++;
        return n;
    };
    EXPECT_EQ(logged(), 1);
    EXPECT_EQ(logged(), 0) << "logged already";
    vavodo_log_once_reset_for_tests();
    EXPECT_EQ(logged(), 1) << "a new life of the logs";
    EXPECT_TRUE(print.calls.empty());
}

}  // namespace

namespace VAVODO_TEST_FILE {

class ScriptTraceback : public ScriptBench {
protected:
    void SetUp() override {
        ScriptBench::SetUp();
        ImagePlanter().cstr(0x0017A464, "field.of").cstr(0x0017A43C, "global.");
        print_ = std::make_unique<FakeFn>(0x000E3CA0, 0);
        describe_ = std::make_unique<FakeFn>(0x0009FD90, 0);
        print_->args(5);
        describe_->args(3).body([this](const FakeCall& c) {
            const uint32_t info = c.args[2], slot = rd32(info + 56);
            g_eax = 0;
            for (const Described& d : described_) {
                if (d.slot != slot) continue;
                wr32(info + 24, d.what);
                wr32(info + 8, d.name);
                wr32(info + 12, d.kind);
                wr32(info + 4, d.line);
                g_eax = 1;
            }
        });
    }
    struct Described {
        uint32_t slot, what, name, kind, line;
    };
    // The prints as (format, arguments...) rows, unused arguments cut.
    std::vector<std::vector<uint32_t>> prints() const {
        std::vector<std::vector<uint32_t>> rows;
        for (const FakeCall& c : print_->calls) {
            const uint32_t f = c.arg(0);
            const size_t n = f == 0x0017A444 || f == 0x0017A418 ? 5 : f == 0x0017A404 ? 3 : 1;
            rows.emplace_back(c.args.begin(), c.args.begin() + static_cast<std::ptrdiff_t>(n));
        }
        return rows;
    }
    std::unique_ptr<FakeFn> print_, describe_;
    std::vector<Described> described_;
};

TEST_F(ScriptTraceback, OutermostFirstIndentedByTheLevelsBeforeIt) {
    ScriptImageBuilder b;
    b.stack_value(0, Value::raw(kTagMark, 0x100));
    b.stack_value(1, Value::nil());
    b.stack_value(2, Value::raw(kTagMark, 0x200));
    b.stack_value(3, Value::raw(kTagMark, 0x300));
    b.stack_value(4, Value::raw(kTagMark, 0x400));
    b.set_top(5);
    const uint32_t state = plant(b), stack = rd32(state + 4);
    wr32(g_script_state, state);
    const uint32_t self = heap(28, 4), guard = text("Guard");
    wr32(self + 24, guard);
    wr32(g_script_self, self);
    // Kinds told apart by their first 7 bytes only: "field.oZ" (the 8th
    // byte differs) is a field kind, "global_" (the 7th) is neither.
    const uint32_t field_kind = text("field.oZ"), other_kind = text("global_"), global_kind = 0x0017A43C;
    const uint32_t what1 = text("what1"), what2 = text("what2"), what4 = text("what4");
    const uint32_t name1 = text("name1"), name2 = text("name2"), name4 = text("name4");
    described_ = {
        {stack, what1, name1, other_kind, 11},
        {stack + 16, what2, name2, global_kind, 22},
        // stack + 24 described as nothing: the level prints nothing
        {stack + 32, what4, name4, field_kind, 44},
    };
    GuestCall(0x0009E290).args({6}).pops(0).run();
    const uint32_t H = 0x0017A474, I = 0x0017A46C;
    const std::vector<std::vector<uint32_t>> expected = {
        {H},
        // levels 5 and 4 have no call; level 3 (the outermost) after two
        {I, 0}, {I, 0}, {0x0017A404, what1, name1},
        {I, 0}, {I, 0}, {I, 0}, {0x0017A418, what2, name2, global_kind, 22},
        // level 1 not described; level 0 after five
        {I, 0}, {I, 0}, {I, 0}, {I, 0}, {I, 0}, {0x0017A444, what4, guard, name4, 44},
    };
    std::vector<std::vector<uint32_t>> got = prints();
    for (auto& row : got) {
        if (row.size() == 1 && row[0] == I) row.push_back(0);
    }
    EXPECT_EQ(got, expected);
    ASSERT_EQ(describe_->calls.size(), 4u);
    EXPECT_EQ(describe_->calls[0].arg(0), state);
    EXPECT_EQ(describe_->calls[0].arg(1), 0x0017A470u);
    // Without an object the field form names the empty text.
    wr32(g_script_self, 0);
    print_->calls.clear();
    GuestCall(0x0009E290).args({1}).pops(0).run();
    got = prints();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1], (std::vector<uint32_t>{0x0017A444, what4, 0x001718FC, name4, 44}));
}

// A description that serves the options without giving a field (the
// options text missing, or asking for the line alone) over a stack whose
// words are not zero: the level prints the plain line with the empty texts
// for its kind of function and name, as does one whose texts lie outside
// mapped memory; the field and global forms need a kind that was given.
TEST_F(ScriptTraceback, FieldsTheDescriptionDidNotGiveAreNone) {
    MappedRam ram;
    ScriptImageBuilder b;
    b.stack_value(0, Value::raw(kTagMark, 0x100));
    b.stack_value(1, Value::nil());
    b.set_top(2);
    wr32(g_script_state, plant(b));
    const uint32_t stale = text("stale");
    const struct {
        const char* name;
        bool fill;
        uint32_t what, text_name, kind;
    } cases[] = {
        {"nothing given", false, 0, 0, 0},
        {"texts outside mapped memory", true, 0x7FFF0000, 0x7FFF0100, 0},
        {"a kind outside mapped memory", true, 0x7FFF0000, 0, 0x7FFFFFF0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        describe_->body([&](const FakeCall& call) {
            const uint32_t info = call.args[2];
            if (c.fill) {
                wr32(info + 24, c.what);
                wr32(info + 8, c.text_name);
                wr32(info + 12, c.kind);
            }
            g_eax = 1;
        });
        // The words below the stack pointer as an earlier call left them.
        for (uint32_t k = 4; k <= 0x400; k += 4) wr32(g_esp - k, stale);
        print_->calls.clear();
        GuestCall(0x0009E290).args({1}).pops(0).run();
        ASSERT_EQ(print_->calls.size(), 2u);
        EXPECT_EQ(print_->calls[0].arg(0), 0x0017A474u);
        const FakeCall& line = print_->calls[1];
        EXPECT_EQ(line.arg(0), 0x0017A404u) << "the plain line";
        EXPECT_EQ(guest_text(line.arg(1)), "");
        EXPECT_EQ(guest_text(line.arg(2)), "");
    }
}

// The record is cleared before each level's description: a level whose
// description gives no field, after one that gave them all, prints the plain
// line with the empty texts, not the fields of the level before it.
TEST_F(ScriptTraceback, ALevelNeverPrintsTheFieldsOfTheLevelBeforeIt) {
    ScriptImageBuilder b;
    b.stack_value(0, Value::raw(kTagMark, 0x100));
    b.stack_value(1, Value::nil());
    b.stack_value(2, Value::raw(kTagMark, 0x200));
    b.set_top(3);
    wr32(g_script_state, plant(b));
    const uint32_t what = text("what"), name = text("name"), global_kind = 0x0017A43C;
    int described = 0;
    describe_->body([&](const FakeCall& call) {
        const uint32_t info = call.args[2];
        if (described++ == 0) {
            wr32(info + 24, what);
            wr32(info + 8, name);
            wr32(info + 12, global_kind);
            wr32(info + 4, 7);
        }
        g_eax = 1;
    });
    GuestCall(0x0009E290).args({2}).pops(0).run();
    EXPECT_EQ(described, 2);
    const std::vector<std::vector<uint32_t>> got = prints();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[1], (std::vector<uint32_t>{0x0017A418, what, name, global_kind, 7})) << "the outer level";
    EXPECT_EQ(got[3][0], 0x0017A404u) << "the inner level's plain line";
    EXPECT_EQ(guest_text(got[3][1]), "");
    EXPECT_EQ(guest_text(got[3][2]), "");
}

// Options that describe the top value (and pop it) or push the function
// would change the running call's stack at every level, and options that do
// not end within 16 bytes are damaged: the traceback prints its header alone
// and asks for no description.
TEST_F(ScriptTraceback, OptionsThatPushOrPopLeaveTheLevelsOut) {
    ScriptImageBuilder b;
    b.stack_value(0, Value::raw(kTagMark, 0x100));
    b.stack_value(1, Value::nil());
    b.set_top(2);
    const uint32_t state = plant(b), top = rd32(state);
    wr32(g_script_state, state);
    const struct {
        std::string options;
        bool described;
    } cases[] = {
        {">Sl", false}, {"Sfl", false}, {"f", false}, {std::string(16, 'S'), false},
        {"Sl>", true}, {std::string(15, 'S'), true}, {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        ImagePlanter().cstr(0x0017A470, c.options);
        print_->calls.clear();
        describe_->calls.clear();
        testing::internal::CaptureStderr();
        GuestCall(0x0009E290).args({4}).pops(0).run();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(describe_->calls.size(), c.described ? 1u : 0u);
        EXPECT_EQ(rd32(state), top);
        if (!c.described) {
            EXPECT_EQ(prints(), (std::vector<std::vector<uint32_t>>{{0x0017A474}}));
            EXPECT_NE(log.find("[SCRIPT] traceback options at 0017A470 push or pop values: the levels left out"),
                      std::string::npos)
                << log;
        }
        vavodo_log_once_reset_for_tests();
    }
}

TEST_F(ScriptTraceback, NoCallPrintsOnlyTheHeader) {
    ScriptImageBuilder b;
    b.stack_value(0, Value::nil());
    b.set_top(1);
    wr32(g_script_state, plant(b));
    GuestCall(0x0009E290).args({4}).pops(0).run();
    EXPECT_EQ(prints(), (std::vector<std::vector<uint32_t>>{{0x0017A474}}));
    EXPECT_TRUE(describe_->calls.empty());
}

}  // namespace
