// The cloth module's patch array: allocated from the game pool when a
// level's world is set up, six words of every record cleared for the
// generator to fill.
#include "guest/vecmath/cloth_layout.h"
#include "runtime/vavodo.h"

using namespace cloth;

namespace {

void record_empty_module() {
    wr32(kPatchCount, 0);
    wr32(kPatchArray, 0);
}

}  // namespace

// (count: i32): no result; cdecl.
void sub_0001E890() {
    const int32_t count = static_cast<int32_t>(vavodo_arg(0));
    if (count <= 0) {
        record_empty_module();
        vavodo_ret();
        return;
    }
    wr32(kPatchCount, static_cast<uint32_t>(count));
    vavodo_call_cdecl(sub_000E6B50, 0x0001E891, {static_cast<uint32_t>(count) << 6});
    const uint32_t array = g_eax;
    if (array == 0) {
        // Clearing the records at guest 0 would wreck the bottom of the
        // window; a level without cloth is the sound answer.
        mk_dbg("[CLOTH] no memory for %d patches\n", count);
        record_empty_module();
        vavodo_ret();
        return;
    }
    wr32(kPatchArray, array);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t patch = rd32(kPatchArray) + kPatchSize * static_cast<uint32_t>(i);
        for (uint32_t field : {kParticles, kSprings, kSpringCount, kColumns, kRows, kTexture}) wr32(patch + field, 0);
    }
    vavodo_ret();
}
