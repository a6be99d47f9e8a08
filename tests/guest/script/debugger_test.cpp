// The script debugger's install, its call hook's counts and the run, step
// and breakpoint callbacks, and the callbacks that show variables.
#include <memory>
#include <utility>
#include <vector>

#include <atomic>
#include <thread>

#include "../d3d/d3d_fixture.h"
#include "script_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Fixture for the install routine, the call hook and the callbacks that take no script state. Its
// tests write the debugger's guest globals by hand, run one routine by its address and read the
// globals back, so each test must set up the ones its routine depends on.
class ScriptDebugger : public ScriptBench {
protected:
    // The routines answer in al alone, so the mask cuts the upper 24 bits of eax, which may hold
    // anything, before the answer is compared with 0 or 1.
    uint32_t al(uint32_t routine, std::initializer_list<uint32_t> args = {}) {
        return GuestCall(routine).args(args).pops(0).result(Result::Al).run().eax & 0xFF;
    }
};

TEST_F(ScriptDebugger, InstallNeedsDebugInformation) {
    // Both passes plant the same prototype, and only the source name at its offset 64 differs.
    // That one word decides between a full install and a refusal.
    for (bool with_source : {true, false}) {
        ScriptImageBuilder b;
        const Ref proto = b.proto({0});
        const Ref source = b.string("@level.lua");
        if (with_source) b.ref(proto + 64, source);
        b.ref(ScriptImageBuilder::state() + 32, proto);
        const uint32_t state = plant(b);
        wr32(g_script_state, state);
        wr8(g_script_hooks_installed, 0);
        FakeFn record(0x000E5E40, 0), empty(0x000E47D0, 0), clear(0x000E5EA0, 0), print(0x000E3CA0, 0);
        record.args(9);
        empty.args(1);
        print.args(1);
        EXPECT_EQ(al(0x0009F0C0), with_source ? 1u : 0u);
        EXPECT_EQ(rd8(g_script_hooks_installed), with_source ? 1u : 0u);
        if (with_source) {
            // These two words hold the hooks: the call hook that CallHookCounts runs and the line
            // hook that ScriptLineHook runs. A refused install has to leave the first of them, and
            // the word at 72, at 0.
            EXPECT_EQ(rd32(state + 64), 0x0009E6F0u);
            EXPECT_EQ(rd32(state + 68), 0x0009E630u);
            EXPECT_EQ(rd32(state + 72), 1u);
            ASSERT_EQ(record.calls.size(), 1u);
            // The nine callbacks are handed over by position, so their order matters: run, stop
            // request, set and clear a breakpoint, three steps, show one variable, show all
            // locals. The last two are the callbacks 8 and 9 of ScriptShowVariables, counted from
            // 1.
            EXPECT_EQ(record.calls[0].args, (std::vector<uint32_t>{0x0009E740, 0x0009E750, 0x0009E770, 0x0009E7C0,
                                                                   0x0009E7F0, 0x0009E810, 0x0009E830, 0x0009EF30,
                                                                   0x0009F030}));
            // The text of a string object begins 20 bytes after its start, so the source name is
            // passed as plain text and not as the object.
            EXPECT_EQ(empty.calls.at(0).arg(0), b.at(source) + 20);
            // Installed already: nothing more.
            EXPECT_EQ(al(0x0009F0C0), 1u);
            // The second call answers 1 from the installed flag, and the count still being 1 shows
            // that the callbacks were not handed over again.
            EXPECT_EQ(record.calls.size(), 1u);
        } else {
            EXPECT_EQ(print.calls.at(0).arg(0), 0x0017A664u);
            EXPECT_EQ(rd32(state + 64), 0u);
            EXPECT_EQ(rd32(state + 72), 0u);
            EXPECT_EQ(clear.calls.size(), 1u);
            EXPECT_EQ(record.calls.size(), 0u);
        }
    }
}

TEST_F(ScriptDebugger, CallHookCounts) {
    ImagePlanter().cstr(0x00700000, "call").cstr(0x00700010, "line").cstr(0x00700020, "return").cstr(0x00700030, "x");
    const uint32_t info = heap(60, 4);
    // The hook reads the event's name through the record's first word. The state argument is 0, so
    // these events are handled without a script state.
    auto event = [&](uint32_t name) {
        wr32(info, name);
        GuestCall(0x0009E6F0).args({0, info}).pops(0).run();
    };
    // The checks look at totals after all four events: the depth goes from 5 to 6 and each counter
    // ends at 1. The unknown name "x" is sent among them to show that it disturbs none of these.
    wr32(g_script_call_depth, 5);
    event(0x00700000);
    event(0x00700010);
    event(0x00700030);
    event(0x00700020);
    EXPECT_EQ(rd32(g_script_c_calls), 1u);
    EXPECT_EQ(rd32(g_script_l_calls), 1u);
    EXPECT_EQ(rd32(g_script_call_depth), 6u);
}

TEST_F(ScriptDebugger, RunAndStepCallbacks) {
    wr32(g_script_call_depth, 4);
    wr8(g_script_run_flag, 1);
    // 0xFFFFFFFF is -1, the value for no step wanted, which the line hook also leaves behind after
    // a stop.
    wr32(g_script_step_depth, 0xFFFFFFFF);
    EXPECT_EQ(al(0x0009E7F0), 1u);  // running: steps change nothing
    EXPECT_EQ(rd32(g_script_step_depth), 0xFFFFFFFFu);
    EXPECT_EQ(al(0x0009E750), 1u);  // stop request
    // The line hook stops where the call depth is at or below the step depth, so the value 1 takes
    // effect at a line run at depth 1 or less.
    EXPECT_EQ(rd32(g_script_step_depth), 1u);
    const struct {
        uint32_t routine;
        // The depths follow from the call depth of 4: the same level gives 4, one deeper gives 4 +
        // 1 = 5, one further out gives 4 - 1 = 3. Under the line hook's rule, 5 also stops inside
        // a function called from here, while 3 waits until the current one has returned.
        uint32_t depth;
    } steps[] = {{0x0009E7F0, 4}, {0x0009E810, 5}, {0x0009E830, 3}};
    for (const auto& s : steps) {
        // The flag goes back to 0 for each row, because a step asked for while the script runs is
        // answered with 1 but sets no depth.
        wr8(g_script_run_flag, 0);
        EXPECT_EQ(al(s.routine), 1u) << std::hex << s.routine;
        EXPECT_EQ(rd32(g_script_step_depth), s.depth) << std::hex << s.routine;
    }
    wr8(g_script_run_flag, 0);
    // None of the steps above writes 9, so finding it afterwards proves that the refused request
    // left the step depth alone.
    wr32(g_script_step_depth, 9);
    EXPECT_EQ(al(0x0009E750), 0u);  // stopped: no request
    EXPECT_EQ(rd32(g_script_step_depth), 9u);
    GuestCall(0x0009E740).pops(0).run();
    EXPECT_EQ(rd8(g_script_run_flag), 1u);
}

TEST_F(ScriptDebugger, Breakpoints) {
    // The list is 16 words, and 0xFFFFFFFF marks a free slot. All are freed first so that the slot
    // each line lands in is known.
    for (uint32_t i = 0; i < 16; i++) wr32(g_script_breakpoints + 4 * i, 0xFFFFFFFF);
    FakeFn empty(0x000E47D0, 0);
    empty.args(1);
    GuestCall(0x0009E770).args({12}).pops(0).run();
    EXPECT_EQ(rd32(g_script_breakpoints + 4 * 15), 12u);  // the free slot with the highest index
    GuestCall(0x0009E770).args({12}).pops(0).run();
    EXPECT_EQ(rd32(g_script_breakpoints + 4 * 14), 0xFFFFFFFFu);  // held already
    for (uint32_t line = 100; line < 115; line++) GuestCall(0x0009E770).args({line}).pops(0).run();
    EXPECT_EQ(rd32(g_script_breakpoints), 114u);  // the last free slot
    EXPECT_EQ(empty.calls.size(), 0u);
    GuestCall(0x0009E770).args({200}).pops(0).run();  // full
    ASSERT_EQ(empty.calls.size(), 1u);
    EXPECT_EQ(empty.calls[0].arg(0), 0x0017A564u);
    wr32(g_script_breakpoints + 4 * 3, 12);
    GuestCall(0x0009E7C0).args({12}).pops(0).run();
    EXPECT_EQ(rd32(g_script_breakpoints + 4 * 15), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(g_script_breakpoints + 4 * 3), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(g_script_breakpoints + 4 * 4), 110u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Tests of the hook at 0x0009E630, which takes the current line from offset 4 of its record. While
// it holds the script it keeps calling the routine at 0x000E47D0, and it returns once the run flag
// is 1 again.
class ScriptLineHook : public ScriptBench {};

TEST_F(ScriptLineHook, StopsAtBreakpointsAndSteps) {
    for (uint32_t i = 0; i < 16; i++) wr32(g_script_breakpoints + 4 * i, 0xFFFFFFFF);
    // The breakpoint sits in the middle of the list with free slots on both sides, so a search
    // that ended at the first free slot would miss it.
    wr32(g_script_breakpoints + 4 * 7, 30);
    const uint32_t info = heap(60, 4);
    FakeFn empty(0x000E47D0, 0);
    empty.args(1);
    int turns = 0;
    empty.body([&](const FakeCall&) {
        // Only calls made with the flag at 0 count as turns, and the fifth sets the flag. Without
        // this write nothing in this single-threaded test would end the hook's loop.
        if (rd8(g_script_run_flag) == 0 && ++turns == 5) wr8(g_script_run_flag, 1);  // the outside debugger resumes
    });
    struct Case {
        const char* name;
        uint8_t debug;
        uint32_t line;
        // Both depths are signed: a step depth of -1 must stop nothing, yet read as unsigned it
        // would be above every call depth. With 3 and 3 or 2 and 3 the hook stops, with 4 and 3 it
        // does not.
        int32_t depth, step_depth;
        bool stops;
    } cases[] = {
        {"breakpoint line", 1, 30, 3, -1, true},   {"other line", 1, 31, 3, -1, false},
        {"depth at step depth", 1, 31, 3, 3, true}, {"depth below", 1, 31, 2, 3, true},
        {"depth above", 1, 31, 4, 3, false},       {"switch off", 0, 30, 3, 3, false},
    };
    for (const Case& c : cases) {
        wr8(g_script_debug, c.debug);
        wr32(info + 4, c.line);
        wr32(g_script_call_depth, static_cast<uint32_t>(c.depth));
        wr32(g_script_step_depth, static_cast<uint32_t>(c.step_depth));
        // The script starts each row as running, so the hook itself has to drop the flag to 0
        // before the fake can count a turn.
        wr8(g_script_run_flag, 1);
        empty.calls.clear();
        turns = 0;
        GuestCall(0x0009E630).args({0, info}).pops(0).run();
        EXPECT_EQ(!empty.calls.empty(), c.stops) << c.name;
        if (c.stops) {
            EXPECT_EQ(empty.calls.at(1).arg(0), c.line) << c.name;
            // A stop uses up the step depth, whether a breakpoint or a step caused it, so one step
            // request gives one stop.
            EXPECT_EQ(rd32(g_script_step_depth), 0xFFFFFFFFu) << c.name;
            EXPECT_EQ(rd8(g_script_run_flag), 1u) << c.name;
            EXPECT_EQ(turns, 5) << c.name;
        }
    }
}

TEST_F(ScriptLineHook, StopReleasedFromAnotherThread) {
    for (uint32_t i = 0; i < 16; i++) wr32(g_script_breakpoints + 4 * i, 0xFFFFFFFF);
    wr32(g_script_breakpoints, 12);
    wr8(g_script_debug, 1);
    wr32(g_script_step_depth, 0xFFFFFFFF);
    wr8(g_script_run_flag, 1);
    const uint32_t info = heap(60, 4);
    wr32(info + 4, 12);
    FakeFn empty(0x000E47D0, 0);
    empty.args(1);
    // The hook's thread counts and the other thread reads, so the counter has to be atomic.
    std::atomic<int> turns{0};
    // This body leaves the run flag alone, unlike the one in the test above, so only the other
    // thread can end the loop.
    empty.body([&](const FakeCall&) { turns++; });
    // The outside debugger: releases the stop once the loop has turned.
    std::thread debugger([&] {
        while (turns.load() < 3) std::this_thread::yield();
        // The hook's loop reads this byte on its own thread at the same moment, so the store is
        // atomic; a plain write here would be a data race.
        __atomic_store_n(gptr<uint8_t>(g_script_run_flag), 1, __ATOMIC_RELEASE);
    });
    {
        PollingBound bound("the debugger's stop loop");
        GuestCall(0x0009E630).args({0, info}).pops(0).run();
    }
    // The thread uses locals of this test by reference and must end before they do. Destroying a
    // std::thread that is still joinable would also end the whole program.
    debugger.join();
    // The loop may turn again between the third count and the moment it sees the flag, so only a
    // lower bound holds here.
    EXPECT_GE(turns.load(), 3);
    EXPECT_EQ(rd8(g_script_run_flag), 1u);
}

}  // namespace

namespace VAVODO_TEST_FILE {

// Callbacks 8 and 9 over a faked local walk, global push, dump and drop.
class ScriptShowVariables : public ScriptBench {
protected:
    void SetUp() override {
        // The base set-up comes first because it clears the test overrides; fakes made before it
        // would be lost.
        ScriptBench::SetUp();
        show_ = std::make_unique<FakeFn>(0x000E47D0, 0);
        local_ = std::make_unique<FakeFn>(0x0009F660, 0);
        global_ = std::make_unique<FakeFn>(0x0009F3D0, 0);
        dump_ = std::make_unique<FakeFn>(0x0009E850, 0);
        drop_ = std::make_unique<FakeFn>(0x0009F220, 0);
        show_->args(1);
        global_->args(2);
        drop_->args(2);
        // The upper bytes are filled on purpose: with dumped_ at 0 eax is 0xABCDEF00, not zero as
        // a whole, so the caller passes only if it tests al alone.
        dump_->args(1).body([this](const FakeCall&) { g_eax = 0xABCDEF00u | dumped_; });
        // The walk numbers locals from 1 and ends at the first 0. With two locals, 1 and 2 give
        // their names and 3 gives 0; the lower bound keeps a 0 from wrapping to a huge index.
        local_->args(3).body([this](const FakeCall& c) {
            const uint32_t i = c.args[2];
            g_eax = i >= 1 && i <= locals_.size() ? locals_[i - 1] : 0;
        });
    }
    // A state whose innermost call's mark sits at stack + 16 (another below).
    uint32_t state_with_calls(bool calls) {
        // Values take 8 bytes, so the mark in slot 2 lies at stack + 16. Without calls the stack
        // keeps its four values and only the marks turn to nil, so their absence alone tells the
        // routines that nothing runs.
        ScriptImageBuilder b;
        b.stack_value(0, calls ? Value::raw(kTagMark, 0x100) : Value::nil());
        b.stack_value(1, Value::nil());
        b.stack_value(2, calls ? Value::raw(kTagMark, 0x200) : Value::nil());
        b.stack_value(3, Value::number(2.0f));
        b.set_top(4);
        const uint32_t state = plant(b);
        wr32(g_script_state, state);
        return state;
    }
    // The calls as (address, first argument) in order, the walk's own
    // (0x0009F660) as (address, n).
    std::vector<std::pair<uint32_t, uint32_t>> seen() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const OrderedCall& c : calls_in_order({show_.get(), local_.get(), global_.get(), dump_.get(), drop_.get()})) {
            const uint32_t a = c.address;
            out.emplace_back(a, a == 0x0009F660 ? c.call.arg(2) : a == 0x0009F3D0 ? c.call.arg(1)
                                : a == 0x0009F220 ? c.call.arg(1) : c.call.arg(0));
        }
        return out;
    }
    std::unique_ptr<FakeFn> show_, local_, global_, dump_, drop_;
    std::vector<uint32_t> locals_;
    uint32_t dumped_ = 1;
};

TEST_F(ScriptShowVariables, OneVariableALocalElseTheGlobal) {
    const uint32_t state = state_with_calls(true), stack = rd32(state + 4);
    // The wanted name is planted by a call of its own and "hpx" begins with it, so the match has
    // to compare whole texts.
    const uint32_t a = text("a"), hp = text("hp"), hpx = text("hpx"), hp_wanted = text("hp");
    locals_ = {a, hp, hpx};
    const uint32_t D = 0x0009E850, W = 0x0009F660, P = 0x0009F220, G = 0x0009F3D0, S = 0x000E47D0;
    const uint32_t pop = 0xFFFFFFFE;
    GuestCall(0x0009EF30).args({hp_wanted}).pops(0).run();
    // The walk does not end at the match: it goes on to the 0 at index 4, dropping one value after
    // each local. Since a local matched, the global push is not called.
    EXPECT_EQ(seen(), (std::vector<std::pair<uint32_t, uint32_t>>{
                          {W, 1}, {P, pop}, {W, 2}, {D, hp_wanted}, {P, pop}, {W, 3}, {P, pop}, {W, 4}}));
    ASSERT_FALSE(local_->calls.empty());
    EXPECT_EQ(local_->calls[0].arg(0), state);
    EXPECT_EQ(rd32(local_->calls[0].arg(1) + 56), stack + 16);  // the innermost call
    for (uint32_t dumped : {1u, 0u}) {
        for (FakeFn* f : {show_.get(), local_.get(), global_.get(), dump_.get(), drop_.get()}) f->calls.clear();
        dumped_ = dumped;
        // "h" begins both "hp" and "hpx", so a comparison by prefix would wrongly find a local.
        // The whole walk fails first, and only then is the global pushed, dumped and dropped.
        const uint32_t wanted = text("h");  // no local is named so
        GuestCall(0x0009EF30).args({wanted}).pops(0).run();
        std::vector<std::pair<uint32_t, uint32_t>> expected = {
            {W, 1}, {P, pop}, {W, 2}, {P, pop}, {W, 3}, {P, pop}, {W, 4}, {G, wanted}, {D, wanted}, {P, pop}};
        // The message for a variable that is not found comes after the drop, so the stack is level
        // again even when the dump fails.
        if (dumped == 0) expected.push_back({S, 0x0017A638});
        EXPECT_EQ(seen(), expected) << dumped;
    }
}

TEST_F(ScriptShowVariables, EveryLocalOfTheInnermostCall) {
    state_with_calls(true);
    const uint32_t a = text("a"), b = text("b");
    locals_ = {a, b};
    GuestCall(0x0009F030).pops(0).run();
    const uint32_t pop = 0xFFFFFFFE;
    EXPECT_EQ(seen(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x0009F660, 1}, {0x0009E850, a}, {0x0009F220, pop},
                                                                  {0x0009F660, 2}, {0x0009E850, b}, {0x0009F220, pop},
                                                                  {0x0009F660, 3}}));
}

TEST_F(ScriptShowVariables, WithoutACallOrAState) {
    // A loaded script with no call running and no script at all must look alike: one message from
    // each callback, and no walk, dump or drop.
    for (bool loaded : {true, false}) {
        if (loaded) {
            state_with_calls(false);
        } else {
            wr32(g_script_state, 0);
        }
        for (FakeFn* f : {show_.get(), local_.get(), global_.get(), dump_.get(), drop_.get()}) f->calls.clear();
        GuestCall(0x0009EF30).args({text("x")}).pops(0).run();
        GuestCall(0x0009F030).pops(0).run();
        EXPECT_EQ(seen(), (std::vector<std::pair<uint32_t, uint32_t>>{{0x000E47D0, 0x0017A638}, {0x000E47D0, 0x0017A64C}}))
            << loaded;
    }
}

}  // namespace
