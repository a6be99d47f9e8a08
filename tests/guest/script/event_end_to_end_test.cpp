// A machine event through the real dispatch, protected call and virtual
// machine: the handler of a machine table `Guard` updates a global and
// calls a numbered command; a second handler raises a type error that the
// dispatch reports, and the machine runs normally afterwards.
#include <memory>
#include <string>

#include "vm_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Checks what dispatched events leave behind in the guest state and in the printed log. The
// fixture plants the message formats and puts a fake at the print routine that appends lines to a
// log. The test builds an image with the globals and both handlers, plants it, then sets the state
// pointer, the event names and the object's script name that lead the dispatch to a handler. It
// dispatches ids 0, 1 and 0 again on one state, so `count` and the recorded command calls
// accumulate between them.
class ScriptEventEndToEnd : public VmBench {
protected:
    void SetUp() override {
        VmBench::SetUp();
        plant_debug_tables();
        ImagePlanter()
            .cstr(0x0017A5E4, "error: %s")
            .cstr(0x0017A474, "traceback:")
            .cstr(0x0017A830, "attempt to %s %s `%s' (a %s value)")
            .cstr(0x0017A810, "attempt to %s a %s value")
            .cstr(0x0017A43C, "global")
            .cstr(0x0017A860, "%.*s")
            .cstr(0x0017AD88, "index");
        for (uint32_t id : {0u, 1u}) {
            wr8(0x0009EED0 + id, 2);
        }
        wr32(0x0009EEA8 + 8, 0x0009EAE4);
        print_ = std::make_unique<FakeFn>(0x000E3CA0, 0);
        // The second argument is read only for the error format; another line, such as
        // "traceback:", is logged as its bare format text.
        print_->args(2).body([this](const FakeCall& c) {
            std::string line = guest_text(c.arg(0));
            if (line == "error: %s") line = "error: " + guest_text(c.arg(1));
            log_.push_back(line);
        });
    }
    std::unique_ptr<FakeFn> print_;
    std::vector<std::string> log_;
};

TEST_F(ScriptEventEndToEnd, HandlerRunsACommandAndAnErrorIsReported) {
    // Command 7: reads a number and a text, answers one result.
    FakeFn command(0, 0);
    // The cell serves as a one-slot table: the word read back from it below goes into the record
    // of command 7.
    const uint32_t cell = heap(4, 4);
    FakeVtable(cell).slot(0, command);
    struct Seen {
        float number;
        std::string text;
    };
    std::vector<Seen> seen;
    command.args(1).body([&](const FakeCall& c) {
        const uint32_t s = c.arg(0);
        const float n = static_cast<float>(GuestCall(0x0009F2A0).args({s, 1}).pops(0).result(Result::X87).run().st0);
        const uint32_t t = GuestCall(0x0009F2E0).args({s, 2}).pops(0).result(Result::Eax).run().eax;
        seen.push_back({n, guest_text(t)});
        GuestCall(0x0009F350).args({s, bits(1.0f)}).pops(0).run();
        // One result, the 1.0 just pushed; the script's call keeps none of it.
        g_eax = 1;
    });
    // Records are 40 bytes apart, so this writes at 40 * 7 + 36 = 316 from the table's start.
    wr32(g_script_cfunctions + 40 * 7 + 36, rd32(cell));

    ScriptImageBuilder b(64, 16, 16);
    const Ref count = b.string("count"), hello = b.string("hello"), guard = b.string("Guard"), speed = b.string("speed");
    // `self` takes stack slot 0, so the 7 lands in slot 1, the call's first operand, with its two
    // arguments above it.
    const Ref x = b.string("x"), on_spawn = b.string("OnSpawn"), on_hit = b.string("OnHit");
    // OnSpawn(self): count = count + 1.5; command 7(count, "hello")
    const Ref good = b.proto(code({I(op::GETGLOBAL, 0), I(op::PUSHNUM, 0), I(op::ADD), I(op::SETGLOBAL, 0),
                                   I(op::PUSHINT, operand_s(7)), I(op::GETGLOBAL, 0), I(op::PUSHSTRING2, 1),
                                   I(op::CALLNUMBERED, operand_ab(1, 0)), I(op::END)}),
                             1);
    // The order here gives the operands above: 0 is `count`, 1 is "hello".
    b.set_strings(good, {count, hello});
    b.set_numbers(good, {1.5f});
    // OnHit(self): speed.x, with speed a number
    const Ref bad = b.proto(code({I(op::GETGLOBAL, 0), I(op::GETDOTTED, 1), I(op::END)}), 1);
    b.set_strings(bad, {speed, x});
    const Ref machine = b.table(4);
    // A node goes at its name's hash masked by the table size less one; two names sharing a node
    // would overwrite each other.
    b.set_node(machine, test_name_hash("OnSpawn") & 3, Value::string(on_spawn), Value::function(b.script_closure(good)));
    b.set_node(machine, test_name_hash("OnHit") & 3, Value::string(on_hit), Value::function(b.script_closure(bad)));
    ASSERT_NE(test_name_hash("OnSpawn") & 3, test_name_hash("OnHit") & 3);
    b.set_node(b.globals(), test_name_hash("count") & 15, Value::string(count), Value::number(2.0f));
    b.set_node(b.globals(), test_name_hash("Guard") & 15, Value::string(guard), Value::table(machine));
    b.set_node(b.globals(), test_name_hash("speed") & 15, Value::string(speed), Value::number(5.0f));
    b.set_top(0);
    const uint32_t state = plant(b);
    wr32(state + ScriptState::kCFunctionCount, 500);
    wr32(state + ScriptState::kCFunctions, g_script_cfunctions);
    // The dispatch is passed no state, so it has to find it through this pointer.
    wr32(g_script_state, state);
    wr32(g_script_event_names + 0, text("OnSpawn"));
    wr32(g_script_event_names + 4, text("OnHit"));

    const uint32_t object = heap(64, 4);
    wr32(object + kObjectScriptName, text("Guard"));
    auto dispatch = [&](uint32_t id) {
        return GuestCall(0x0009E9D0).args({object, id, heap(64, 4)}).pops(0).result(Result::Eax).run().eax;
    };
    auto global_count = [&] {
        // The call answers a value's address; the number lies 4 bytes in, after the tag.
        return rdf(GuestCall(0x000B4F90).args({state, text("count")}).pops(0).result(Result::Eax).run().eax + 4);
    };

    // 2.0 + 1.5 = 3.5, stored before the command's argument is read, so the command sees the new
    // value.
    EXPECT_EQ(dispatch(0), 0u);
    EXPECT_EQ(global_count(), 3.5f);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 3.5f);
    EXPECT_EQ(seen[0].text, "hello");
    EXPECT_EQ(rd32(state), rd32(state + 4));
    EXPECT_EQ(rd32(g_script_self), 0u);
    EXPECT_TRUE(log_.empty());

    // A handler that fails still answers 0 and leaves the stack empty.
    EXPECT_EQ(dispatch(1), 0u);
    EXPECT_EQ(log_, (std::vector<std::string>{"error: attempt to index global `speed' (a type2 value)", "traceback:"}));
    EXPECT_EQ(rd32(state), rd32(state + 4));
    EXPECT_EQ(rd32(g_script_self), 0u);

    log_.clear();
    EXPECT_EQ(dispatch(0), 0u);
    // 3.5 + 1.5 = 5.0: the failed event between did not disturb the global.
    EXPECT_EQ(global_count(), 5.0f);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(log_.empty());
    EXPECT_EQ(rd32(state), rd32(state + 4));
}

}  // namespace
