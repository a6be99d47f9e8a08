// The handler mask of a game object's machine.
#include <string>

#include "script_bench.h"

using namespace vavodo_test;

namespace VAVODO_TEST_FILE {
using namespace script;

// Checks the guest routine that turns an object's script name into a mask, with bit i set when the
// machine table holds a function under event name i. Each test plants an image whose globals hold
// the machine, points the script state at it and calls the routine on a heap object. The cases
// cover single handlers, the two end bits together, and objects that lead to no machine, where the
// mask is 0.
class ScriptEventMask : public ScriptBench {};

TEST_F(ScriptEventMask, EachHandlerNameAlone) {
    // The 25 handler names, planted as texts in the image's name table.
    std::string names[25];
    for (uint32_t i = 0; i < 25; i++) {
        // Names run from "On3" for bit 0 to "On171" for bit 24.
        names[i] = "On" + std::to_string(i * 7 + 3);
        ImagePlanter().u32(g_script_event_names + 4 * i, text(names[i]));
    }
    // A fresh image per bit keeps the previous handler out of the table.
    for (uint32_t bit = 0; bit < 25; bit++) {
        ScriptImageBuilder b(32, 16, 8);
        Ref strings[25];
        for (uint32_t i = 0; i < 25; i++) strings[i] = b.string(names[i]);
        const Ref machine_name = b.string("guard");
        const Ref machine = b.table(32);
        // The handler of `bit` is a function; a neighbour's name holds a number.
        const Ref fn = b.c_closure(0x10);
        auto home = [&](uint32_t i) { return test_name_hash(names[i]) & 31; };
        b.set_node(machine, home(bit), Value::string(strings[bit]), Value::function(fn));
        // Bit 24 wraps round to name 0.
        const uint32_t other = (bit + 1) % 25;
        // Skipped when both names share a node, since the number would replace the function under
        // test.
        if (home(other) != home(bit)) b.set_node(machine, home(other), Value::string(strings[other]), Value::number(1.0f));
        b.set_node(b.globals(), test_name_hash("guard") & 7, Value::string(machine_name), Value::table(machine));
        b.set_top(0);
        const uint32_t state = plant(b);
        wr32(g_script_state, state);
        const uint32_t object = heap(64, 4);
        wr32(object + 24, text("guard"));
        // The neighbour's number must not set its bit: for bit 3, the mask is 8 although name 4 is
        // present.
        EXPECT_EQ(GuestCall(0x0009E0B0).args({object}).pops(0).result(Result::Eax).run().eax, 1u << bit) << bit;
        EXPECT_EQ(rd32(state), rd32(state + 4)) << "the stack is as it was";
    }
}

TEST_F(ScriptEventMask, FirstAndLastEvents) {
    for (uint32_t i = 0; i < 25; i++) ImagePlanter().u32(g_script_event_names + 4 * i, text("Ev" + std::to_string(i)));
    ScriptImageBuilder b(32, 16, 8);
    const Ref first = b.string("Ev0"), last = b.string("Ev24"), name = b.string("guard");
    // The middle names exist as strings in the image but have no node in the machine, so their
    // bits stay 0.
    for (uint32_t i = 1; i < 24; i++) b.string("Ev" + std::to_string(i));
    const Ref machine = b.table(32);
    // On a shared node the second handler would replace the first and bit 0 would be lost.
    ASSERT_NE(test_name_hash("Ev0") & 31, test_name_hash("Ev24") & 31);
    b.set_node(machine, test_name_hash("Ev0") & 31, Value::string(first), Value::function(b.c_closure(0x10)));
    b.set_node(machine, test_name_hash("Ev24") & 31, Value::string(last), Value::function(b.c_closure(0x20)));
    b.set_node(b.globals(), test_name_hash("guard") & 7, Value::string(name), Value::table(machine));
    b.set_top(0);
    wr32(g_script_state, plant(b));
    const uint32_t object = heap(64, 4);
    wr32(object + 24, text("guard"));
    // Bit 0 is 0x00000001 and bit 24 is 0x01000000.
    EXPECT_EQ(GuestCall(0x0009E0B0).args({object}).pops(0).result(Result::Eax).run().eax, 0x01000001u);
}

TEST_F(ScriptEventMask, NoMachine) {
    ScriptImageBuilder b;
    const Ref name = b.string("crate");
    // The name resolves to a global, but its value is a number and so has no handlers to look up.
    b.set_node(b.globals(), test_name_hash("crate") & 7, Value::string(name), Value::number(3.0f));
    b.set_top(0);
    const uint32_t state = plant(b);
    wr32(g_script_state, state);
    const uint32_t object = heap(64, 4);
    EXPECT_EQ(GuestCall(0x0009E0B0).args({object}).pops(0).result(Result::Eax).run().eax, 0u);  // no script name
    wr32(object + 24, text("crate"));
    EXPECT_EQ(GuestCall(0x0009E0B0).args({object}).pops(0).result(Result::Eax).run().eax, 0u);  // not a table
    EXPECT_EQ(rd32(state), rd32(state + 4));
    // A null object is answered with an empty mask too.
    EXPECT_EQ(GuestCall(0x0009E0B0).args({0}).pops(0).result(Result::Eax).run().eax, 0u);
}

}  // namespace
