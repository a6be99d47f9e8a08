// MachineBench: a script image whose machine "Guard" answers OnSpawn with a
// planted handler, run through the real event dispatch, machine and
// commands (numbered C functions in g_script_cfunctions).
//
//   const uint32_t state = plant_guard(b, handler);
//   GuestCall(0x0009E9D0).args({actor, 0, heap(64, 4)}) ...
#pragma once
#include "../script/vm_bench.h"

namespace vavodo_test {

class MachineBench : public VmBench {
protected:
    // The image planted with `handler` as the OnSpawn handler of the machine
    // named "Guard", and the C functions and event names the dispatch uses.
    uint32_t plant_guard(ScriptImageBuilder& b, Ref handler) {
        const Ref guard = b.string("Guard"), on_spawn = b.string("OnSpawn");
        const Ref machine = b.table(4);
        b.set_node(machine, test_name_hash("OnSpawn") & 3, Value::string(on_spawn), Value::function(b.script_closure(handler)));
        b.set_node(b.globals(), test_name_hash("Guard") & 15, Value::string(guard), Value::table(machine));
        b.set_top(0);
        const uint32_t state = plant(b);
        wr32(state + script::ScriptState::kCFunctionCount, 500);
        wr32(state + script::ScriptState::kCFunctions, script::g_script_cfunctions);
        wr32(script::g_script_state, state);
        wr32(script::g_script_event_names, text("OnSpawn"));
        return state;
    }
};

}  // namespace vavodo_test
