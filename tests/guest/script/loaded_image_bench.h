// States loaded as the level build loads them: the relocatable form of a
// ScriptImageBuilder image written at a chunk, the chunk's size noted, then
// the loader; the interpreter then reads the image's data only inside it.
#pragma once
#include "guest/script/script_state.h"
#include "vm_bench.h"

namespace vavodo_test {

class LoadedImageBench : public VmBench {
protected:
    static const uint32_t kHeader = 0x00640000;

    // Loads `b` from a chunk of exactly its size; the state's address (0
    // when the loader refused it).
    uint32_t load(ScriptImageBuilder& b) {
        b.relocatable(kHeader);
        wr32(script::g_script_state, 0);
        script::script_image_extent(kHeader, b.relocatable_bytes());
        GuestCall(0x0009F1A0).args({kHeader}).pops(0).result(Result::Eax).run();
        return rd32(script::g_script_state);
    }
    // Loads `b` and runs `closure` on a frame with no arguments.
    Results run_loaded(ScriptImageBuilder& b, Ref closure) {
        const uint32_t state = load(b);
        EXPECT_EQ(state, b.base());
        const uint32_t stack = rd32(state + script::ScriptState::kStack);
        const uint32_t info = heap(script::ScriptCallInfo::kBytes, 4);
        for (uint32_t k = 0; k < script::ScriptCallInfo::kBytes; k += 4) wr32(info + k, 0);
        wr32(info, b.at(closure));
        wr32(stack, script::kTagMark);
        wr32(stack + 4, info);
        wr32(state + script::ScriptState::kTop, stack + 8);
        return run(Frame{state, b.at(closure), stack + 8, info});
    }
};

}  // namespace vavodo_test
