// The machine event dispatch: handler names by event and sub-id, the
// argument variants through the image's two tables, errors and the
// unhandled and missing cases.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "script_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Fixture that runs the dispatch routine against a planted script state. The dispatch turns an
// event id into a handler name, looks it up in the machine named by the object, and pushes
// arguments by the id's variant. The handler is a fake that records what it was given, so the
// tests compare values as the script would see them.
class ScriptEventDispatch : public ScriptBench {
protected:
    // A machine "guard" with one handler under `handler` (a C closure at a
    // fake's code address); names of events 0..24 "E<i>", of 9 and 10
    // "N9_<k>" and "N10_<k>".
    void SetUp() override {
        ScriptBench::SetUp();
        for (uint32_t i = 0; i < 25; i++) ImagePlanter().u32(g_script_event_names + 4 * i, text("E" + std::to_string(i)));
        for (uint32_t k = 0; k < 3; k++) {
            ImagePlanter().u32(g_script_event9_names + 4 * k, text("N9_" + std::to_string(k)));
            ImagePlanter().u32(g_script_event10_names + 4 * k, text("N10_" + std::to_string(k)));
        }
        ImagePlanter().cstr(0x0017A860, "%.*s");
        cells_ = heap(8, 4);
        // The fake's code address is written into the first cell, where state_with reads it back
        // to build the closure.
        FakeVtable(cells_).slot(0, handler_);
        // The record is taken inside the handler because nothing of it outlasts the dispatch:
        // afterwards the self global is 0 and the stack is back at its old top.
        handler_.args(0).body([this](const FakeCall& c) {
            // At entry the return address is at esp, so the handler's first argument, the script
            // state, is at esp + 4.
            const uint32_t s = rd32(c.esp + 4);
            self_seen_ = rd32(g_script_self);
            seen_.clear();
            // The arguments run from the base at offset 16 up to the top at offset 0, 8 bytes each
            // with the tag first. A span of 32 bytes gives four entries.
            for (uint32_t slot = rd32(s + 16); slot < rd32(s); slot += 8) seen_.push_back({rd32(slot), rd32(slot + 4)});
            if (raise_) vavodo_call_cdecl(sub_0009FEC0, 0x00012345, {s, raise_});
            g_eax = 0;
        });
        // Made after the fixture's set-up, which clears the test overrides.
        print_ = std::make_unique<FakeFn>(0x000E3CA0, 0);
        traceback_ = std::make_unique<FakeFn>(0x0009E290, 0);
        print_->args(2);
        traceback_->args(1);
    }
    // The variant of `id`: index k in the byte table, the address in the dword table.
    void variant(uint32_t id, uint32_t k, uint32_t address) {
        // For variant(3, 6, address) this writes 6 at 0x0009EED3, and the next line writes the
        // address at 0x0009EEC0. The dword table ends where the byte table begins, 40 bytes on, so
        // k must stay below 10.
        wr8(0x0009EED0 + id, static_cast<uint8_t>(k));
        wr32(0x0009EEA8 + 4 * k, address);
    }
    uint32_t state_with(const std::string& handler) {
        ScriptImageBuilder b(64, 16, 8);
        const Ref name = b.string("guard"), h = b.string(handler);
        const Ref machine = b.table(8);
        // The key must sit in the node its hash selects for a lookup to find it. The mask 7
        // belongs to a table of 8 nodes, so the size and the mask have to change together.
        b.set_node(machine, test_name_hash(handler) & 7, Value::string(h), Value::function(b.c_closure(rd32(cells_))));
        b.set_node(b.globals(), test_name_hash("guard") & 7, Value::string(name), Value::table(machine));
        b.string("other");
        // The stack starts empty, with its top at its base. The tests rely on this when they
        // compare the state's words 0 and 4 to show that nothing was left behind.
        b.set_top(0);
        machine_ = 0;
        const uint32_t state = plant(b);
        machine_ = b.at(machine);
        wr32(g_script_state, state);
        return state;
    }
    uint32_t object(const std::string& name) {
        const uint32_t o = heap(64, 4);
        // The dispatch finds the machine by the name text that offset 24 of the object points to.
        wr32(o + 24, text(name));
        return o;
    }
    uint32_t dispatch(uint32_t object, uint32_t id, uint32_t event) {
        return GuestCall(0x0009E9D0).args({object, id, event}).pops(0).result(Result::Eax).run().eax;
    }

    // The payload is kept as raw bits: a number is compared through bits(), a table by its
    // address.
    struct Seen {
        uint32_t tag, payload;
    };
    FakeFn handler_{0, 0};
    std::unique_ptr<FakeFn> print_, traceback_;
    std::vector<Seen> seen_;
    uint32_t cells_ = 0, machine_ = 0, self_seen_ = 0, raise_ = 0;
};

TEST_F(ScriptEventDispatch, FloatsVariantReachesTheHandler) {
    variant(3, 6, 0x0009ED75);
    const uint32_t state = state_with("E3");
    const uint32_t guard = object("guard"), event = heap(64, 4);
    wr32(event + 20, bits(1.5f));
    wr32(event + 24, bits(2.5f));
    wr32(event + 28, bits(3.5f));
    wr32(g_script_dispatch_count, 7);
    // The upper half is cut before the id is used, so 0xFFFF0003 is event 3 and selects "E3".
    EXPECT_EQ(dispatch(guard, 0xFFFF0003, event), 0u);  // the id is 16 bits
    ASSERT_EQ(handler_.calls.size(), 1u);
    EXPECT_EQ(self_seen_, guard);
    EXPECT_EQ(rd32(g_script_self), 0u);
    EXPECT_EQ(rd32(g_script_dispatch_count), 8u);
    // Four values are the machine's table, passed first as with a method call, and the three
    // floats from offsets 20, 24 and 28 of the event.
    ASSERT_EQ(seen_.size(), 4u);
    EXPECT_EQ(seen_[0].tag, static_cast<uint32_t>(kTagTable));
    EXPECT_EQ(seen_[0].payload, machine_);
    EXPECT_EQ(seen_[1].payload, bits(1.5f));
    EXPECT_EQ(seen_[3].payload, bits(3.5f));
    EXPECT_EQ(rd32(state), rd32(state + 4));
    EXPECT_EQ(print_->calls.size(), 0u);
}

TEST_F(ScriptEventDispatch, SubIdNamesAndTheirArguments) {
    struct Case {
        uint32_t id, sub;
        const char* handler;
        uint32_t variant;
        // The count includes the machine's table. Both events pass only three values for sub-id 2,
        // while sub-id 0 of event 9 passes seven and sub-id 1 of event 10 passes five.
        size_t values;
    } cases[] = {
        {9, 2, "N9_2", 0x0009EB46, 3}, {9, 0, "N9_0", 0x0009EB46, 7}, {10, 1, "N10_1", 0x0009ECBE, 5},
        {10, 2, "N10_2", 0x0009ECBE, 3},
    };
    for (const Case& c : cases) {
        variant(c.id, 3, c.variant);
        state_with(c.handler);
        const uint32_t guard = object("guard"), other = object("other"), event = heap(64, 4);
        wr32(event + 4, other);
        // This word is an integer and reaches the script converted, as 42.0f, whereas the 0.5f at
        // offset 36 is already a float and goes through unchanged.
        wr32(event + 24, 42);
        wr32(event + 28, c.sub);
        // The word is read as signed, so the handler gets -1.0f and not 4294967295.
        wr32(event + 32, 0xFFFFFFFF);
        wr32(event + 36, bits(0.5f));
        wr32(event + 48, 0);
        handler_.calls.clear();
        dispatch(guard, c.id, event);
        ASSERT_EQ(handler_.calls.size(), 1u) << c.handler;
        ASSERT_EQ(seen_.size(), c.values) << c.handler;
        EXPECT_EQ(seen_[1].tag, static_cast<uint32_t>(kTagString)) << c.handler;
        EXPECT_EQ(seen_[2].payload, bits(42.0f)) << c.handler;
        if (c.values >= 5) {
            EXPECT_EQ(seen_[3].payload, bits(0.0f));
            EXPECT_EQ(seen_[4].payload, bits(-1.0f));
        }
        if (c.values == 7) {
            EXPECT_EQ(seen_[5].payload, bits(0.5f));
            EXPECT_EQ(seen_[6].tag, static_cast<uint32_t>(kTagNil));
        }
    }
}

TEST_F(ScriptEventDispatch, MissingMachineHandlerAndUnhandledIds) {
    variant(4, 0, 0x0009EAE4);
    variant(5, 1, 0x0009EE70);
    // The machine has a handler for E3 alone, so event 4 finds the machine but no handler. That
    // case is silent, unlike an object whose machine does not exist.
    const uint32_t state = state_with("E3");
    // No handler under E4: silent.
    EXPECT_EQ(dispatch(object("guard"), 4, heap(64, 4)), 0u);
    EXPECT_EQ(handler_.calls.size(), 0u);
    EXPECT_EQ(print_->calls.size(), 0u);
    // No machine.
    const uint32_t nobody = object("nobody");
    EXPECT_EQ(dispatch(nobody, 4, heap(64, 4)), 0u);
    ASSERT_EQ(print_->calls.size(), 1u);
    EXPECT_EQ(print_->calls[0].arg(0), 0x0017A5F8u);
    EXPECT_EQ(print_->calls[0].arg(1), rd32(nobody + 24));
    // The report variant, the last valid id's neighbour 25 and a sub-id past 2.
    for (uint32_t id : {5u, 25u}) {
        print_->calls.clear();
        EXPECT_EQ(dispatch(object("guard"), id, heap(64, 4)), 0u) << id;
        ASSERT_EQ(print_->calls.size(), 1u) << id;
        EXPECT_EQ(print_->calls[0].arg(0), 0x0017A5A8u);
        EXPECT_EQ(print_->calls[0].arg(1), id);
    }
    EXPECT_EQ(rd32(state), rd32(state + 4));
    EXPECT_EQ(rd32(g_script_self), 0u);
}

TEST_F(ScriptEventDispatch, HandlerErrorIsReportedAndTheStackRestored) {
    variant(3, 0, 0x0009EAE4);
    const uint32_t state = state_with("E3");
    raise_ = text("boom");
    // With the count at 1 the message goes to the second buffer. Buffers are 256 bytes apart,
    // hence the address g_script_error_buffers + 256 below.
    wr32(g_script_error_buffer_count, 1);
    // An error leaves the handler without the returns that would bring the depth down, so the
    // dispatch has to set it to 0 itself; 9 makes that visible.
    wr32(g_script_call_depth, 9);
    EXPECT_EQ(dispatch(object("guard"), 3, heap(64, 4)), 0u);
    EXPECT_EQ(rd32(g_script_call_depth), 0u);
    ASSERT_EQ(print_->calls.size(), 1u);
    EXPECT_EQ(print_->calls[0].arg(0), 0x0017A5E4u);
    EXPECT_EQ(print_->calls[0].arg(1), g_script_error_buffers + 256);  // the buffer just written
    EXPECT_EQ(guest_text(print_->calls[0].arg(1)), "boom");
    ASSERT_EQ(traceback_->calls.size(), 1u);
    EXPECT_EQ(traceback_->calls[0].arg(0), 2u);
    EXPECT_EQ(rd32(state), rd32(state + 4));
}

// The dispatch's three lines over formats of the image: a format whose
// directives do not take the line's value (a text for the script name and
// the error, an integer for the id) is left out and logged once, and the
// dispatch goes on as with a sound one (the traceback after an error, the
// stack as it was).
TEST_F(ScriptEventDispatch, LinesWhoseFormatsDoNotTakeTheirValuesAreLeftOut) {
    variant(3, 0, 0x0009EAE4);
    enum Case { kNoMachine, kUnhandled, kError };
    // Indexed by Case, so the addresses must keep the order of the enum.
    const uint32_t formats[3] = {0x0017A5F8, 0x0017A5A8, 0x0017A5E4};
    const struct {
        Case c;
        const char* format;
        bool printed;
    } rows[] = {
        {kNoMachine, "no machine %s", true}, {kNoMachine, "no machine %d", false}, {kNoMachine, "%s in %s", false},
        {kUnhandled, "unhandled %d", true},  {kUnhandled, "unhandled %s", false},  {kUnhandled, "%d%n", false},
        {kError, "error %s", true},          {kError, "error %s at %d", false},   {kError, "%f", false},
    };
    // The capture spans all rows because a format is logged only the first time it fails; the
    // second bad row for the same address adds nothing to look for.
    testing::internal::CaptureStderr();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.format);
        ImagePlanter().cstr(formats[row.c], row.format);
        const uint32_t state = state_with("E3");
        raise_ = row.c == kError ? text("boom") : 0;
        wr32(g_script_error_buffer_count, 1);
        print_->calls.clear();
        traceback_->calls.clear();
        const uint32_t guard = object(row.c == kNoMachine ? "nobody" : "guard");
        // Each case needs its own way in: an object without a machine, the id 25 past the names,
        // or event 3 with a handler that raises.
        EXPECT_EQ(dispatch(guard, row.c == kUnhandled ? 25 : 3, heap(64, 4)), 0u);
        ASSERT_EQ(print_->calls.size(), row.printed ? 1u : 0u);
        if (row.printed) {
            EXPECT_EQ(print_->calls[0].arg(0), formats[row.c]);
        }
        // The traceback depends on the error alone and follows even when the error's own line was
        // left out.
        EXPECT_EQ(traceback_->calls.size(), row.c == kError ? 1u : 0u);
        EXPECT_EQ(rd32(state), rd32(state + 4)) << "the stack as it was";
    }
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* line : {"0017A5F8 does not take (s)", "0017A5A8 does not take (i)", "0017A5E4 does not take (s)"})
        EXPECT_NE(log.find(std::string("[SCRIPT] report format at ") + line), std::string::npos) << line << "\n" << log;
}

TEST_F(ScriptEventDispatch, NoOtherObjectAndASubIdPastTheNames) {
    // The variant of an other object and a number: a 0 object passes the
    // image's empty name text.
    ImagePlanter().cstr(0x001718FC, "");
    variant(4, 5, 0x0009EB06);
    const uint32_t state = state_with("E4");
    const uint32_t guard = object("guard"), event = heap(64, 4);
    // The other object is 0, so its name cannot be read from offset 24. The handler still gets
    // three values, which keeps the number in its usual place.
    wr32(event + 4, 0);
    wr32(event + 24, 6);
    dispatch(guard, 4, event);
    ASSERT_EQ(handler_.calls.size(), 1u);
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_[2].payload, bits(6.0f));
    // Event 9 with sub-id 3 names no handler: the unhandled line with the
    // id, the stack as found.
    variant(9, 3, 0x0009EB46);
    // The machine does have a handler for sub-id 2, so a sub-id of 3 that was clamped to the last
    // name would call it and fail the test.
    state_with("N9_2");
    handler_.calls.clear();
    print_->calls.clear();
    wr32(event + 28, 3);
    dispatch(guard, 9, event);
    EXPECT_TRUE(handler_.calls.empty());
    ASSERT_EQ(print_->calls.size(), 1u);
    EXPECT_EQ(print_->calls[0].arg(0), 0x0017A5A8u);
    EXPECT_EQ(print_->calls[0].arg(1), 9u);
    EXPECT_EQ(rd32(g_script_self), 0u);
    (void)state;
}

TEST_F(ScriptEventDispatch, NoScriptLoadedTouchesNoStack) {
    variant(3, 0, 0x0009EAE4);
    wr32(g_script_state, 0);
    // A value other than 0 is planted so that the check below can tell a cleared self from one
    // that was never written.
    wr32(g_script_self, 0x1234);
    const uint32_t guard = object("guard");
    testing::internal::CaptureStderr();
    EXPECT_EQ(dispatch(guard, 3, heap(64, 4)), 0u);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rd32(g_script_self), 0u);
    EXPECT_EQ(handler_.calls.size(), 0u);
    EXPECT_EQ(print_->calls.size(), 0u);
    char line[96];
    std::snprintf(line, sizeof line, "[SCRIPT] event 3 for %08X with no script loaded", guard);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // The routine at 0x0009E0B0 is run directly as well, and must answer 0 for an object while no
    // state is loaded.
    EXPECT_EQ(GuestCall(0x0009E0B0).args({guard}).pops(0).result(Result::Eax).run().eax, 0u);
}

}  // namespace
