// Calls of every callee kind with their result movement, numbered commands,
// hooks, error raises and the protected run.
#include <memory>
#include <string>
#include <vector>

#include "script_bench.h"
#include "support/expected_report.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// A C function whose code address is planted in guest memory: it pushes
// `results` numbers 100, 101, ... and answers `answer` in eax.
struct CFunction {
    FakeFn fake{0, 0};
    uint32_t code = 0;
    CFunction(uint32_t cell, uint32_t results, uint32_t answer) {
        fake.args(1).body([results, answer](const FakeCall& c) {
            const uint32_t state = c.arg(0);
            for (uint32_t i = 0; i < results; i++) {
                const uint32_t top = rd32(state);
                wr32(top, kTagNumber);
                wr32(top + 4, ScriptBench_bits(100.0f + static_cast<float>(i)));
                wr32(state, top + 8);
            }
            g_eax = answer;
        });
        FakeVtable(cell).slot(0, fake);
        code = rd32(cell);
    }
    static uint32_t ScriptBench_bits(float f) {
        uint32_t w;
        std::memcpy(&w, &f, 4);
        return w;
    }
};

class ScriptCalls : public ScriptBench {
protected:
    // A state whose stack holds a function slot at 0 and two arguments.
    uint32_t slot(uint32_t state, uint32_t i) const { return rd32(state + 4) + 8 * i; }
    void call(uint32_t state, uint32_t func, int32_t wanted) {
        GuestCall(0x000A02E0).args({state, func, static_cast<uint32_t>(wanted)}).pops(0).run();
    }
};

TEST_F(ScriptCalls, NonFunctionsAreNotCalled) {
    struct Case {
        int32_t tag;
        uint32_t payload;
    } cases[] = {{kTagNumber, 0x3F800000}, {kTagTable, 0x00700000}, {kTagNil, 0}};
    for (const Case& c : cases) {
        ScriptImageBuilder b;
        b.stack_value(0, Value::raw(c.tag, c.payload));
        b.stack_value(1, Value::number(1.0f));
        b.set_top(2);
        const uint32_t state = plant(b);
        call(state, slot(state, 0), -1);
        EXPECT_EQ(rd32(state), slot(state, 2)) << c.tag;
        EXPECT_EQ(tag_at(slot(state, 0)), c.tag);
        EXPECT_EQ(rd32(slot(state, 0) + 4), c.payload);
        // The protected call of it: status 0, the stack kept.
        EXPECT_EQ(GuestCall(0x000A05E0).args({state, 1, 0xFFFFFFFF}).pops(0).result(Result::Eax).run().eax, 0u);
        EXPECT_EQ(rd32(state), slot(state, 2)) << c.tag;
    }
}

TEST_F(ScriptCalls, CFunctionResultsAgainstWanted) {
    struct Case {
        uint32_t results;
        int32_t wanted;
        uint32_t top;  // slots above the function slot's own
        uint32_t nils;  // of them, filled with nil
    } cases[] = {
        {0, -1, 0, 0}, {2, -1, 2, 0}, {3, -1, 3, 0}, {2, 0, 0, 0}, {3, 0, 0, 0},
        {2, 2, 2, 0}, {3, 2, 2, 0}, {0, 2, 2, 2}, {2, 3, 3, 1}, {3, 3, 3, 0},
    };
    for (const Case& c : cases) {
        ScriptImageBuilder b;
        const uint32_t cell = heap(4, 4);
        CFunction fn(cell, c.results, c.results);
        const Ref cl = b.c_closure(fn.code);
        b.stack_value(0, Value::function(cl));
        b.stack_value(1, Value::number(7.0f));
        b.set_top(2);
        b.set_c_base(0);
        const uint32_t state = plant(b);
        call(state, slot(state, 0), c.wanted);
        ASSERT_EQ(fn.fake.calls.size(), 1u);
        // The callee saw its base at the argument, the state as its one argument.
        EXPECT_EQ(fn.fake.calls[0].arg(0), state);
        EXPECT_EQ(rd32(state), slot(state, c.top)) << c.results << " " << c.wanted;
        for (uint32_t i = 0; i < c.top; i++) {
            if (i < c.top - c.nils) {
                EXPECT_EQ(rd32(slot(state, i) + 4), bits(100.0f + static_cast<float>(i))) << c.results << " " << c.wanted;
            } else {
                EXPECT_EQ(tag_at(slot(state, i)), kTagNil) << c.results << " " << c.wanted << " " << i;
            }
        }
        EXPECT_EQ(rd32(state + 16), slot(state, 0)) << "the C base comes back";
    }
}

TEST_F(ScriptCalls, CFunctionSeesItsFrame) {
    ScriptImageBuilder b;
    const uint32_t cell = heap(4, 4);
    FakeFn fake(0, 0);
    uint32_t base = 0, tag = 0;
    fake.args(1).body([&](const FakeCall& c) {
        base = rd32(c.arg(0) + 16);
        tag = rd32(rd32(c.arg(0) + 4));
        g_eax = 0;
    });
    FakeVtable(cell).slot(0, fake);
    b.stack_value(0, Value::function(b.c_closure(rd32(cell))));
    b.set_top(1);
    const uint32_t state = plant(b);
    call(state, slot(state, 0), 0);
    EXPECT_EQ(base, slot(state, 1));
    EXPECT_EQ(tag, static_cast<uint32_t>(kTagMark));  // the slot marks the running call
}

TEST_F(ScriptCalls, UnresolvedCAddressGivesNoResults) {
    ScriptImageBuilder b;
    b.stack_value(0, Value::function(b.c_closure(0x00000000)));
    b.set_top(1);
    const uint32_t state = plant(b);
    ExpectedReport lost("[ICALL] Failed to resolve VA 0x00000000");
    call(state, slot(state, 0), 1);
    EXPECT_EQ(rd32(state), slot(state, 1));
    EXPECT_EQ(tag_at(slot(state, 0)), kTagNil);
}

TEST_F(ScriptCalls, ScriptFunctionGoesToTheMachine) {
    ScriptImageBuilder b;
    const Ref proto = b.proto({0});
    const Ref cl = b.script_closure(proto);
    b.stack_value(0, Value::function(cl));
    b.set_top(1);
    const uint32_t state = plant(b);
    FakeFn vm(0x000B5400, 0);
    vm.args(3).body([&](const FakeCall& c) {
        // Two results above the base.
        const uint32_t s = c.arg(0), top = rd32(s);
        wr32(top, kTagNumber);
        wr32(top + 4, bits(5.0f));
        wr32(top + 8, kTagNumber);
        wr32(top + 12, bits(6.0f));
        wr32(s, top + 16);
        g_eax = top;
    });
    call(state, slot(state, 0), -1);
    ASSERT_EQ(vm.calls.size(), 1u);
    EXPECT_EQ(vm.calls[0].arg(1), b.at(cl));
    EXPECT_EQ(vm.calls[0].arg(2), slot(state, 1));
    EXPECT_EQ(rd32(state), slot(state, 2));
    EXPECT_EQ(rd32(slot(state, 0) + 4), bits(5.0f));
    EXPECT_EQ(rd32(slot(state, 1) + 4), bits(6.0f));
}

TEST_F(ScriptCalls, NumberedCommands) {
    const uint32_t table = 0x001755E0;
    struct Case {
        float number;
        int32_t called;  // record number whose handler runs, -1 none
    } cases[] = {{0.0f, 0}, {499.0f, 499}, {500.0f, -1}, {-1.0f, -1}, {2.9f, 2}};
    for (const Case& c : cases) {
        ScriptImageBuilder b;
        b.stack_value(0, Value::number(c.number));
        b.stack_value(1, Value::number(1.0f));
        b.set_top(2);
        const uint32_t state = plant(b);
        wr32(state + 24, 500);
        wr32(state + 28, table);
        std::vector<std::unique_ptr<FakeFn>> handlers;
        uint32_t info[5] = {};
        uint32_t closure_word = 0, is_c = 0;
        for (uint32_t n : {0u, 2u, 499u, 500u}) {
            auto f = std::make_unique<FakeFn>(0, 0);
            f->args(1).body([&, n](const FakeCall& call) {
                const uint32_t s = call.arg(0);
                const uint32_t ci = rd32(rd32(s + 16) - 8 + 4);
                for (uint32_t k = 0; k < 5; k++) info[k] = rd32(ci + 4 * k);
                closure_word = rd32(info[0]);
                is_c = rd16(info[0] + 12);
                const uint32_t top = rd32(s);
                wr32(top, kTagNumber);
                wr32(top + 4, bits(static_cast<float>(n)));
                wr32(s, top + 8);
                g_eax = 1;
            });
            FakeVtable(table + 40 * n + 36).slot(0, *f);
            handlers.push_back(std::move(f));
        }
        if (c.called < 0) testing::internal::CaptureStderr();
        GuestCall(0x000A0100).args({state, slot(state, 0), 1}).pops(0).run();
        size_t ran = 0;
        for (auto& f : handlers) ran += f->calls.size();
        if (c.called < 0) {
            const std::string log = testing::internal::GetCapturedStderr();
            EXPECT_EQ(ran, 0u) << c.number;
            // One line per process: the first number outside the table reports it.
            if (c.number == 500.0f) {
                EXPECT_NE(log.find("[SCRIPT] command number 500 outside the table"), std::string::npos) << log;
            }
            EXPECT_EQ(tag_at(slot(state, 0)), kTagNil) << "one wanted result, none given";
        } else {
            EXPECT_EQ(ran, 1u) << c.number;
            EXPECT_EQ(rd32(slot(state, 0) + 4), bits(static_cast<float>(c.called))) << c.number;
            EXPECT_EQ(closure_word, rd32(table + 40 * c.called + 36));
            EXPECT_EQ(is_c, 1u);
            EXPECT_EQ(info[1], 0u);
            EXPECT_EQ(info[2], 0xFFFFFFFFu);
            EXPECT_EQ(info[3], static_cast<uint32_t>(c.called));
            EXPECT_EQ(info[4], 0xFFFFFFFFu);
        }
        EXPECT_EQ(rd32(state), slot(state, 1)) << c.number;
    }
}

TEST_F(ScriptCalls, HooksAroundCallsAndLines) {
    ImagePlanter().cstr(0x0017A8E8, "call").cstr(0x0017A8E0, "ncall").cstr(0x0017A8D8, "return").cstr(0x0017A8B4, "line");
    ScriptImageBuilder b;
    const uint32_t cells = heap(8, 4);
    CFunction fn(cells, 1, 1);
    b.stack_value(0, Value::function(b.c_closure(fn.code)));
    b.set_top(1);
    const uint32_t state = plant(b);
    FakeFn hook(0, 0);
    std::vector<std::string> events;
    std::vector<uint32_t> lines, allowed, slots;
    hook.args(2).body([&](const FakeCall& c) {
        const uint32_t s = c.arg(0), info = c.arg(1);
        events.push_back(guest_text(rd32(info)));
        lines.push_back(rd32(info + 4));
        slots.push_back(rd32(info + 56));
        allowed.push_back(rd32(s + 72));
        // Pushes that must be discarded, and a nested hook that must not run.
        const uint32_t top = rd32(s);
        wr32(top, kTagNumber);
        wr32(s, top + 8);
        GuestCall(0x000A0040).args({s, 0, 9, rd32(cells + 4)}).pops(0).run();
    });
    FakeVtable(cells + 4).slot(0, hook);
    wr32(state + 64, rd32(cells + 4));
    const uint32_t c_base = rd32(state + 16);
    call(state, slot(state, 0), 1);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "call");
    EXPECT_EQ(events[1], "return");
    EXPECT_EQ(slots[0], slot(state, 0));
    EXPECT_EQ(allowed[0], 0u);
    EXPECT_EQ(rd32(state + 72), 1u);
    EXPECT_EQ(rd32(state + 16), c_base);
    EXPECT_EQ(rd32(state), slot(state, 1));  // the hook's pushes are gone
    EXPECT_EQ(rd32(slot(state, 0) + 4), bits(100.0f));

    // A numbered command: its own event name before the call.
    events.clear();
    wr32(state + 24, 500);
    wr32(state + 28, 0x001755E0);
    FakeVtable(0x001755E0 + 40 * 3 + 36).slot(0, fn.fake);
    wr32(slot(state, 0), kTagNumber);
    wr32(slot(state, 0) + 4, bits(3.0f));
    GuestCall(0x000A0100).args({state, slot(state, 0), 0}).pops(0).run();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0], "ncall");
    EXPECT_EQ(events[1], "return");

    // The line hook, and no hook while hooks are not allowed.
    events.clear();
    GuestCall(0x000A0040).args({state, slot(state, 0), 12, rd32(cells + 4)}).pops(0).run();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], "line");
    EXPECT_EQ(lines.back(), 12u);
    wr32(state + 72, 0);
    GuestCall(0x000A0040).args({state, slot(state, 0), 12, rd32(cells + 4)}).pops(0).run();
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(ScriptCalls, ErrorBuffersCycle) {
    ImagePlanter().cstr(0x0017A860, "E:%.*s").cstr(0x0017A868, "(none)").cstr(0x0017A878, "no message");
    ScriptImageBuilder b;
    const uint32_t state = plant(b);
    for (int i = 0; i < 5; i++) {
        const std::string m = "m" + std::to_string(i);
        GuestCall(0x0009FEC0).args({state, text(m)}).pops(0).run();
    }
    EXPECT_EQ(guest_text(g_script_error_buffers), "E:m4");
    EXPECT_EQ(guest_text(g_script_error_buffers + 256), "E:m1");
    EXPECT_EQ(GuestCall(0x0009FF40).pops(0).result(Result::Eax).run().eax, 1u);
    EXPECT_EQ(GuestCall(0x0009FF20).args({0}).pops(0).result(Result::Eax).run().eax, g_script_error_buffers);
    EXPECT_EQ(GuestCall(0x0009FF20).args({1}).pops(0).result(Result::Eax).run().eax, 0x0017A878u);
    EXPECT_EQ(GuestCall(0x0009FF20).args({0xFFFFFFFF}).pops(0).result(Result::Eax).run().eax, 0x0017A878u);
    GuestCall(0x0009FEC0).args({state, 0}).pops(0).run();
    EXPECT_EQ(guest_text(g_script_error_buffers + 256), "E:(none)");
    // A message is cut at 255 characters by the format's precision.
    GuestCall(0x0009FEC0).args({state, text(std::string(400, 'y'))}).pops(0).run();
    EXPECT_EQ(guest_text(g_script_error_buffers + 512).size(), 2u + 253u);
}

TEST_F(ScriptCalls, RaiseWithoutRecoveryPushesTheErrorFunction) {
    ImagePlanter().cstr(0x0017A8A4, "_ERRORMESSAGE").cstr(0x0017A860, "%.*s");
    ScriptImageBuilder b;
    const Ref name = b.string("_ERRORMESSAGE");
    const Ref cl = b.c_closure(0x00123450);
    b.set_node(b.globals(), test_name_hash("_ERRORMESSAGE") & 7, Value::string(name), Value::function(cl));
    b.set_top(0);
    const uint32_t state = plant(b);
    GuestCall(0x0009FEC0).args({state, text("oops")}).pops(0).run();
    EXPECT_EQ(rd32(state), slot(state, 1));
    EXPECT_EQ(tag_at(slot(state, 0)), kTagFunction);
    EXPECT_EQ(rd32(slot(state, 0) + 4), b.at(cl));
    // Status 4 pushes nothing.
    GuestCall(0x000A04D0).args({state, 4}).pops(0).run();
    EXPECT_EQ(rd32(state), slot(state, 1));
    // The remnant itself, the state in esi: one more copy.
    g_esi = state;
    GuestCall(0x0009FFB0).args({text("not read")}).pops(0).run();
    EXPECT_EQ(rd32(state), slot(state, 2));
    EXPECT_EQ(rd32(slot(state, 1) + 4), b.at(cl));
    // Without that global, or when it is no function, nothing is pushed.
    wr32(b.at(b.node(b.globals(), test_name_hash("_ERRORMESSAGE") & 7)) + 8, kTagNumber);
    GuestCall(0x0009FFB0).args({0}).pops(0).run();
    EXPECT_EQ(rd32(state), slot(state, 2));
}

TEST_F(ScriptCalls, AFullStackOutsideAProtectedRunPushesTheErrorFunctionOnce) {
    // The limit already raised: a push at the last slot breaks with status
    // 5, whose remnant pushes the error function onto the same full stack
    // and breaks again; that break pushes nothing and the push is dropped.
    ImagePlanter().cstr(0x0017A8A4, "_ERRORMESSAGE");
    ScriptImageBuilder b(8);
    const Ref name = b.string("_ERRORMESSAGE");
    const Ref cl = b.c_closure(0x00123450);
    b.set_node(b.globals(), test_name_hash("_ERRORMESSAGE") & 7, Value::string(name), Value::function(cl));
    b.set_top(7);
    b.put32(ScriptState::kStackSize, 4);
    const uint32_t state = plant(b);
    GuestCall(0x0009F320).args({state}).pops(0).run();
    EXPECT_EQ(rd32(state), slot(state, 7));
    EXPECT_EQ(rd32(state + ScriptState::kStackLast), slot(state, 7));
    EXPECT_EQ(tag_at(slot(state, 7)), kTagFunction);  // the remnant's copy, written before its push was dropped
}

TEST_F(ScriptCalls, ProtectedRunsUnwindToTheInnermost) {
    ImagePlanter().cstr(0x0017A860, "%.*s");
    ScriptImageBuilder b(16);
    const uint32_t cells = heap(8, 4);
    b.set_top(2);
    const uint32_t state = plant(b);
    const uint32_t message = text("inner failed");
    FakeFn inner(0, 0), outer(0, 0);
    FakeVtable(cells).slot(0, inner);
    FakeVtable(cells + 4).slot(0, outer);
    uint32_t inner_status = 0xFF, after_inner = 0, inner_data = 0;
    // The raising function records nothing and raises without a GuestCall:
    // the break skips its host frame, which must hold no allocation.
    inner.args(0).body([&](const FakeCall& c) {
        const uint32_t s = rd32(c.esp + 4);
        inner_data = rd32(c.esp + 8);
        wr32(s + 72, 0);                 // changed by the run
        wr32(s, rd32(s) + 40);           // top raised
        wr32(s + 8, rd32(s + 8) + 320);  // limit raised as an overflow does
        vavodo_call_cdecl(sub_0009FEC0, 0x00012345, {s, message});
        after_inner = 1;  // never reached
    });
    outer.args(2).body([&](const FakeCall& c) {
        const uint32_t s = c.arg(0);
        inner_status = GuestCall(0x000A0530).args({s, rd32(cells), 0x99}).pops(0).result(Result::Eax).run().eax;
        g_eax = 0;
    });
    const uint32_t top = rd32(state), last = rd32(state + 8);
    const uint32_t status = GuestCall(0x000A0530).args({state, rd32(cells + 4), 0x77}).pops(0).result(Result::Eax).run().eax;
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(inner_status, 1u);
    EXPECT_EQ(after_inner, 0u);
    EXPECT_EQ(inner_data, 0x99u);
    EXPECT_EQ(outer.calls.at(0).arg(1), 0x77u);
    EXPECT_EQ(rd32(state), top);
    EXPECT_EQ(rd32(state + 8), last);
    EXPECT_EQ(rd32(state + 72), 1u);
    EXPECT_EQ(rd32(state + 20), 0u);  // the chain is empty again
    EXPECT_EQ(guest_text(g_script_error_buffers), "inner failed");
}

TEST_F(ScriptCalls, StackRoomAndTop) {
    ImagePlanter().cstr(0x0017A860, "%.*s").cstr(0x0017A894, "stack overflow");
    ScriptImageBuilder b(8);
    b.set_top(2);
    const uint32_t state = plant(b), stack = rd32(state + 4);
    // Room: 5 slots lie between top (2) and last (7): n = 4 is fine.
    GuestCall(0x0009FF50).args({state, 4}).pops(0).run();
    EXPECT_EQ(rd32(state + 8), stack + 7 * 8);
    // n = 5 is an overflow: the limit rises by 40 slots and the error is raised.
    GuestCall(0x0009FF50).args({state, 5}).pops(0).run();
    EXPECT_EQ(rd32(state + 8), stack + 47 * 8);
    EXPECT_EQ(guest_text(g_script_error_buffers), "stack overflow");
    EXPECT_EQ(rd32(g_script_error_buffer_count), 1u);
    // With the limit raised a second overflow breaks with status 5, no message.
    wr32(state, stack + 47 * 8);
    GuestCall(0x0009FF50).args({state, 1}).pops(0).run();
    EXPECT_EQ(rd32(g_script_error_buffer_count), 1u);
    EXPECT_EQ(rd32(state + 8), stack + 47 * 8);

    // Setting the top: lower only, or fill with nil.
    wr32(state, stack + 3 * 8);
    wr32(state + 8, stack + 7 * 8);
    GuestCall(0x0009FFF0).args({state, stack, 1}).pops(0).run();
    EXPECT_EQ(rd32(state), stack + 8);
    wr32(stack + 16, kTagNumber);
    GuestCall(0x0009FFF0).args({state, stack, 4}).pops(0).run();
    EXPECT_EQ(rd32(state), stack + 4 * 8);
    EXPECT_EQ(tag_at(stack + 16), kTagNil);
    EXPECT_EQ(tag_at(stack + 24), kTagNil);
}

}  // namespace
