// The scene render step (every pass over the scene lists in its fixed
// order, the water, the lists emptied and the counters rolled over), the
// reflected scene draw through a view mirrored about a water plane, and the
// scene start-up.
#include "guest/scene/render_view.h"
#include "guest/scene/scene_lists.h"
#include "runtime/vavodo.h"

using namespace scene;

namespace {

constexpr uint32_t kMinusOneF = 0xBF800000;
constexpr uint32_t kReflectedLocals = 0x730;
constexpr uint32_t kReflectedView = 0x40;  // the copied view, after the mirror matrix

}  // namespace

// (view) cdecl: eax and ecx 0 on return.
void sub_000522E0() {
    const uint32_t view = vavodo_arg(0);
    vavodo_frame f{{VAVODO_SAVE_ESI, VAVODO_SAVE_EDI, VAVODO_SAVE_END, VAVODO_SAVE_END}, 0, 0, 0, 0, 0};
    vavodo_frame_enter(&f);
    vavodo_call(sub_00051E10, 0x000522E1);
    const uint32_t shadows = rd32(kSceneShadowsOn);
    if (shadows != 0) {
        g_eax = shadows;
        vavodo_call_cdecl(sub_000515A0, 0x000522E2, {view});
    }
    vavodo_call(sub_000491C0, 0x000522E3);
    vavodo_call_cdecl(sub_000506B0, 0x000522E4, {view, 0});
    vavodo_call_cdecl(sub_00050B40, 0x000522E5, {view, 0});
    vavodo_call_cdecl(sub_00050FC0, 0x000522E6, {view});
    vavodo_call_cdecl(sub_000517F0, 0x000522E7, {view, SceneLists::kBatchSet1, 0});
    vavodo_call_cdecl(sub_00051130, 0x000522E8, {view});
    vavodo_call_cdecl(sub_00051340, 0x000522E9, {view});
    vavodo_call_cdecl(sub_000517F0, 0x000522EA, {view, SceneLists::kBatchSet2, 1});
    vavodo_call(sub_0004B570, 0x000522EB);
    vavodo_call(sub_00051B20, 0x000522EC);
    for (uint32_t w = 0; w < SceneStats::kWords; w++) {
        wr32(SceneStats::kPrevious + 4 * w, rd32(SceneStats::kCurrent + 4 * w));
        wr32(SceneStats::kCurrent + 4 * w, 0);
    }
    g_eax = 0;
    g_ecx = 0;
    vavodo_frame_leave(&f, 0);
}

// (source view, plane height f32) cdecl: the lists drawn again through a
// copy of the view mirrored about z = h, with the reduced pass list; the
// lists are emptied, the counters not rolled over.
void sub_00052370() {
    const uint32_t source = vavodo_arg(0);
    const float h = vavodo_argf(1);
    vavodo_frame f{{VAVODO_SAVE_END, VAVODO_SAVE_END, VAVODO_SAVE_END, VAVODO_SAVE_END}, kReflectedLocals, 1, 0, 0, 0};
    vavodo_frame_enter(&f);
    const uint32_t mirror = f.local(0), view = f.local(kReflectedView);
    vavodo_call(sub_00051E10, 0x00052371);
    g_ecx = view;
    vavodo_call_args(sub_00025180, 0x00052372, {source});
    set_identity(mirror);
    wr32(element(mirror, 2, 2), kMinusOneF);
    wrf(element(mirror, 3, 2), vavodo_f32(2.0 * static_cast<double>(h)));
    g_ecx = view;
    vavodo_call_args(sub_0004EFA0, 0x00052373, {mirror});
    vavodo_call_cdecl(sub_000506B0, 0x00052374, {view, 1});
    vavodo_call_cdecl(sub_00050B40, 0x00052375, {view, 1});
    vavodo_call_cdecl(sub_000517F0, 0x00052376, {view, SceneLists::kBatchSet1, 0});
    vavodo_call_cdecl(sub_00051340, 0x00052377, {view});
    vavodo_call_cdecl(sub_000517F0, 0x00052378, {view, SceneLists::kBatchSet2, 0});
    vavodo_call(sub_00051B20, 0x00052379);
    vavodo_frame_leave(&f, 0);
}

// The scene start-up: pools built, lists emptied, shadows on.
void sub_000522C0() {
    g_ecx = SceneLists::kAddress;
    vavodo_call(sub_0004FCD0, 0x000522C1);
    vavodo_call(sub_00051B20, 0x000522C2);
    wr32(kSceneShadowsOn, 1);
    vavodo_ret();
}
