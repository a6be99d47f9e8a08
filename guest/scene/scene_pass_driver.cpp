// The world draw's lists opened and run: the buckets reset and the
// secondary list opened before the draw-tree walks, then the driver's
// passes over the buckets (only when some bucket was used) between the
// profile markers, and last the secondary quads.
#include "guest/scene/scene_lists.h"
#include "guest/scene/world_buckets.h"
#include "runtime/vavodo.h"

using scene::ProjectionEntry;
using scene::SecondaryDrawList;
using scene::WorldDrawBuckets;

namespace {

constexpr uint32_t kHandler = 0x00108078;
constexpr uint32_t kProfileMarkArgument = 4;

void open_secondary(uint32_t argument, uint32_t view) {
    if (rd8(SecondaryDrawList::kEnable) == 0) {
        g_eax &= ~0xFFu;
        return;
    }
    wr32(SecondaryDrawList::kArgument, argument);
    wr32(SecondaryDrawList::kUsedCount, 0);
    wr32(SecondaryDrawList::kView, view);
}

}  // namespace

// cdecl (list argument, view): the buckets listed as used emptied, the
// lists open.
void sub_00048400() {
    const uint32_t argument = vavodo_arg(0), view = vavodo_arg(1);
    const uint32_t used = rd32(WorldDrawBuckets::kUsedArray), heads = rd32(WorldDrawBuckets::kHeads);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(WorldDrawBuckets::kUsedCount)); i++)
        wr32(heads + 4 * rd32(used + 4 * i), 0);
    wr32(WorldDrawBuckets::kAlphaHead, 0);
    wr32(WorldDrawBuckets::kUsedCount, 0);
    wr32(WorldDrawBuckets::kView, view);
    wr8(WorldDrawBuckets::kOpen, 1);
    wr32(ProjectionEntry::kCountWord, 0);
    open_secondary(argument, view);
    vavodo_ret();
}

// cdecl (list argument, view).
void sub_00048C60() {
    open_secondary(vavodo_arg(0), vavodo_arg(1));
    vavodo_ret();
}

// No arguments: the scene passes of one world draw.
void sub_00048380() {
    const uint32_t record = vavodo_seh_link(kHandler, 0xFFFFFFFF);
    const uint32_t cull = rd8(WorldDrawBuckets::kCullSwitch) != 0 ? WorldDrawBuckets::kCullClockwise
                                                                    : WorldDrawBuckets::kCullNone;
    wr32(WorldDrawBuckets::kCullMode, cull);
    g_eax = cull;
    vavodo_icall(scene::kSceneMarkBegin, 0x00048381);
    vavodo_push32(kProfileMarkArgument);
    vavodo_icall(scene::kSceneMarkPhase, 0x00048382);
    g_esp += 4;
    vavodo_seh_state(record, 0);
    if (static_cast<int32_t>(rd32(WorldDrawBuckets::kUsedCount)) > 0) {
        g_eax = rd32(WorldDrawBuckets::kUsedCount);
        vavodo_call(sub_000471F0, 0x00048383);
        vavodo_call(sub_00047E10, 0x00048384);
        vavodo_call(sub_00048000, 0x00048385);
        vavodo_call(sub_00047950, 0x00048386);
    }
    wr8(WorldDrawBuckets::kOpen, 0);
    vavodo_seh_state(record, 0xFFFFFFFF);
    vavodo_icall(scene::kSceneMarkEnd, 0x00048387);
    g_ecx = rd32(record);
    vavodo_seh_unlink(record);
    g_esp = record + 12;
    vavodo_ret();
}

// The driver, then the quad pass, whose return is this one's.
void sub_00048420() {
    vavodo_call(sub_00048380, 0x00048425);
    vavodo_jump(sub_00048F30);
}
