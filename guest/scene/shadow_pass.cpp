// The stencil shadow pass: every shadow caster draws its volume, the
// projected elements of the third batch set nearer than the limit are drawn
// while their switch is on, and the shadowed pixels are darkened with one
// full-screen shade whose strength the world may supply.
#include "guest/scene/scene_lists.h"
#include "runtime/vavodo.h"

using namespace scene;

namespace {

constexpr uint32_t kShadowSlot = 0x14;
constexpr uint32_t kDefaultShade = 45;

// Locals, from the lowest local byte.
constexpr uint32_t kA = 0x00, kB = 0x40, kP = 0x80, kPoint = 0xC0, kProjected = 0xD0, kShade = 0xE0;
constexpr uint32_t kLocalBytes = 0xF0;

// The element of a third-set node, drawn projected when its owner's place
// lies nearer than the limit in the swapped view.
void draw_projected(const vavodo_frame& f, uint32_t view, uint32_t swapped, uint32_t node) {
    const uint32_t owner = rd32(node + SceneBatchNode::kOwner), element = rd32(node + SceneBatchNode::kElement);
    guest_copy_words(f.local(kB), owner + game_object::kMatrix, 16);
    guest_copy_words(f.local(kA), owner + game_object::kAuxMatrix, 16);
    vavodo_call_args(sub_000FF246, 0x000515A5, {f.local(kP), f.local(kA), f.local(kB)});
    guest_copy_words(f.local(kB), f.local(kP), 16);
    guest_copy_words(f.local(kPoint), f.local(kP) + 0x30, 3);
    wr32(f.local(kPoint) + 12, kOneBits);
    vavodo_call_args(sub_000FF200, 0x000515A6, {f.local(kProjected), f.local(kPoint), swapped});
    if (!(rdf(f.local(kProjected) + 8) < rdf(SceneLists::kProjectedLimit))) return;
    g_ecx = element;
    vavodo_call_args(sub_0003D950, 0x000515A7,
                     {rd32(node + SceneBatchNode::kRecordCount), node + SceneBatchNode::kRecords});
    g_ecx = element;
    g_edx = view;
    vavodo_call_args(sub_0003E9E0, 0x000515A8, {view, owner});
}

}  // namespace

// (view) cdecl.
void sub_000515A0() {
    const uint32_t view = vavodo_arg(0);
    vavodo_frame f{{VAVODO_SAVE_EBX, VAVODO_SAVE_ESI, VAVODO_SAVE_EDI, VAVODO_SAVE_END}, kLocalBytes, 1, 0, 0, 0};
    vavodo_frame_enter(&f);
    g_ecx = view;
    vavodo_call(sub_0004EAF0, 0x000515A1);
    const uint32_t swapped = g_eax;
    vavodo_call(sub_000E1DE0, 0x000515A2);
    vavodo_call(sub_0002F7A0, 0x000515A3);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(SceneLists::kKeyCount)); i++) {
        for (uint32_t node = rd32(SceneLists::kShadowList + 4 * i); node != 0;
             node = rd32(node + SceneModelNode::kNext)) {
            vavodo_vcall_args(rd32(node + SceneModelNode::kModel), kShadowSlot, 0x000515A4, {view, node});
            scene_stat_add(SceneStats::kShadowCasters);
        }
    }
    if (rd8(SceneLists::kProjectedOn)) {
        for (uint32_t u = 0; static_cast<int32_t>(u) < static_cast<int32_t>(rd32(SceneLists::kBatchKeyCount)); u++) {
            for (uint32_t node = rd32(SceneLists::kBatchSet3 + 4 * u); node != 0;
                 node = rd32(node + SceneBatchNode::kNext))
                draw_projected(f, view, swapped, node);
        }
    }
    vavodo_call(sub_0002F970, 0x000515A9);
    const uint32_t shade = f.local(kShade);
    g_eax = shade;
    vavodo_call_cdecl(sub_00044050, 0x000515AA, {shade});
    if ((g_eax & 0xFF) == 0) wr32(shade, kDefaultShade);
    const uint32_t n = rd32(shade);
    g_ecx = n;
    g_edx = 2 * n;
    vavodo_call_cdecl(sub_0002FFD0, 0x000515AB, {2 * n});
    vavodo_frame_leave(&f, 0);
}
