// The render-state slots and the generic render-state setter: simple states
// go out at once as one method, deferred states raise a dirty bit for the
// flush, special states have setters of their own. The slot arrays and the
// dirty word are a fixed interface the game's own code writes inline.
#include "guest/d3d/d3d_device.h"

using namespace d3d;

namespace {

constexpr uint32_t kDirtyWord = 0x0012418C;
constexpr uint32_t kRenderStateSlots = 0x00124390;
constexpr uint32_t kSimpleStateMethods = 0x0018AA58;
constexpr uint32_t kDeferredStateMasks = 0x0018A838;
constexpr uint32_t kSpecialStateSetters = 0x00122BC8;
constexpr int32_t kFirstDeferred = 92, kFirstSpecial = 136, kStates = 166;

}  // namespace

// (n, v): render state n = v; pops 8.
void sub_00114B20() {
    const int32_t n = static_cast<int32_t>(vavodo_arg(0));
    const uint32_t v = vavodo_arg(1);
    // No caller passes another number; one that did would index the tables
    // far outside the library's data.
    if (n < 0 || n >= kStates) {
        VAVODO_LOG_ONCE("[D3D] render state %d does not exist; ignored\n", n);
        vavodo_ret(8);
        return;
    }
    const uint32_t slot = kRenderStateSlots + 4 * static_cast<uint32_t>(n);
    if (n < kFirstDeferred) {
        g_ecx = rd32(kSimpleStateMethods + 4 * static_cast<uint32_t>(n));
        g_edx = v;
        vavodo_call(sub_00114AF0, 0x00114B21);
        wr32(slot, v);
    } else if (n < kFirstSpecial) {
        wr32(kDirtyWord, rd32(kDirtyWord) | rd32(kDeferredStateMasks + 4 * static_cast<uint32_t>(n)));
        wr32(slot, v);
    } else {
        // The setter pops its argument and stores its own slot.
        g_edx = v;
        vavodo_icall_args(rd32(kSpecialStateSetters + 4 * static_cast<uint32_t>(n)), 0x00114B22, {v});
    }
    vavodo_ret(8);
}
