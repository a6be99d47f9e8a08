// MachineBench: a script image whose machine "Guard" answers OnSpawn with a
// planted handler, run through the real event dispatch, machine and
// commands (numbered C functions in g_script_cfunctions).
//
//   const uint32_t state = plant_guard(b, handler);
//   GuestCall(0x0009E9D0).args({actor, 0, heap(64, 4)}) ...
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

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

    // Commands called by number: the flag floats planted (-2.5 the
    // no-number value, 1.25 the equal form's), command n at function slot
    // n (`handlers[0]` unused), an object database, the object search over
    // the objects `object` makes, and the debug print faked.
    void commands(const std::vector<uint32_t>& handlers) {
        ImagePlanter().f32(0x0018AC58, -2.5f).f32(0x0018AC38, 1.25f).cstr(0x0017AC3C, "hero");
        wr8(0x0009EED0 + 0, 1);
        wr32(0x0009EEA8 + 4, 0x0009EAE4);
        for (uint32_t n = 1; n < handlers.size(); n++) wr32(script::g_script_cfunctions + 40 * n + 36, handlers[n]);
        wr32(0x008D2484, heap(0x84 + 4 * 2048, 4));
        search_ = std::make_unique<FakeFn>(0x00098F30, 4);
        print_ = std::make_unique<FakeFn>(0x000E3CA0, 0);
        search_->args(1).body([this](const FakeCall& c) { g_eax = objects_.count(c.arg(0)) ? objects_[c.arg(0)] : 0; });
        print_->args(2);
    }
    // A zeroed object named `name` for the search.
    uint32_t object(const std::string& name) {
        const uint32_t o = heap(0x600, 16);
        for (uint32_t k = 0; k < 0x600; k += 4) wr32(o + k, 0);
        wr32(o + 20, test_name_hash(name));
        objects_[test_name_hash(name)] = o;
        return o;
    }
    // The actor's OnSpawn through the real event dispatch; its eax.
    uint32_t spawn(uint32_t actor) {
        return GuestCall(0x0009E9D0).args({actor, 0, heap(64, 4)}).pops(0).result(Result::Eax).run().eax;
    }
    // The address of global `name`'s value.
    uint32_t global_value(uint32_t state, const std::string& name) {
        return GuestCall(0x000B4F90).args({state, text(name)}).pops(0).result(Result::Eax).run().eax;
    }

    std::map<uint32_t, uint32_t> objects_;
    std::unique_ptr<FakeFn> search_, print_;
};

}  // namespace vavodo_test
