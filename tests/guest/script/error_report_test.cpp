// The script error report: the message, then the traceback and listing
// when their switches' low bytes are set; the report count wraps.
#include "script_bench.h"

using namespace vavodo_test;
using namespace script;

namespace {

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

}  // namespace
