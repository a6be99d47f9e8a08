// The alpha-tested model passes over the first (one material) and second
// (two materials) model lists: one texture bind per key, every model drawn
// through its slot, a model standing in water drawn again mirrored into the
// reflection map, and in reflection mode each model's shade darkened around
// its draw.
#include "guest/render/fog.h"
#include "guest/render/render_state.h"
#include "guest/scene/scene_lists.h"
#include "runtime/vavodo.h"

using namespace scene;

namespace {

constexpr uint32_t kHandler = 0x00108098;
constexpr uint32_t kHalf = 0x0018AC34;  // K_half: the reflection mode's darkening
constexpr uint32_t kModelShade = 0x574;
constexpr uint32_t kMinusOneF = 0xBF800000;

// Locals, from the lowest local byte.
constexpr uint32_t kWork = 0x00;       // identity, then the mirror
constexpr uint32_t kNodeCopy = 0x40;   // the node's matrix, then mirrored
constexpr uint32_t kProduct = 0x80;
constexpr uint32_t kViewMatrix = 0xC0;
constexpr uint32_t kSaved = 0x100;     // the model's shade
constexpr uint32_t kDarkened = 0x110;
constexpr uint32_t kFog = 0x120;
constexpr uint32_t kFogCopy = 0x130;
constexpr uint32_t kConstants = 0x140;  // register 17
constexpr uint32_t kLocalBytes = 0x150;

struct Pass {
    bool two;           // the second list: slot +0x04 with U, stages 1 and 2
    uint32_t list;
    uint32_t slot;
    uint32_t ra;        // the pass's own address: placeholders count from it
};

void set_cull(uint32_t mode, uint32_t ra) { vavodo_call_args(sub_00114F20, ra, {mode}); }

void set_shade(uint32_t model, uint32_t shade, uint32_t ra) {
    g_ecx = model;
    vavodo_call_args(sub_00028E20, ra, {shade});
}

// The model's copy of the picked lights takes (count, records) and pops
// both: the model's own routine defines the call.
void pick_records(uint32_t model, uint32_t node, uint32_t ra) {
    g_ecx = model;
    vavodo_call_args(sub_00028F20, ra, {rd32(node + SceneModelNode::kRecordCount), node + SceneModelNode::kRecords});
}

void draw(const Pass& p, uint32_t model, uint32_t view, uint32_t matrix, uint32_t t, uint32_t u, uint32_t ra) {
    if (p.two)
        vavodo_vcall_args(model, p.slot, ra, {view, matrix, t, u});
    else
        vavodo_vcall_args(model, p.slot, ra, {view, matrix, t});
}

// The node's mirrored copy about its water height, drawn into the
// reflection map with culling off and fog off; both put back after.
void draw_mirrored(const Pass& p, const vavodo_frame& f, uint32_t view, uint32_t node, uint32_t t, uint32_t u) {
    const uint32_t model = rd32(node + SceneModelNode::kModel), work = f.local(kWork);
    vavodo_call(sub_00049340, p.ra + 20);
    scene_stat_add(SceneStats::kMirrored);
    g_ecx = work;
    vavodo_call_args(sub_000237A0, p.ra + 21, {2, 2});
    wr32(g_eax, kMinusOneF);
    g_ecx = work;
    vavodo_call_args(sub_000237A0, p.ra + 22, {3, 2});
    wrf(g_eax, vavodo_f32(2.0 * static_cast<double>(rdf(node + SceneModelNode::kWaterHeight))));
    vavodo_call_args(sub_000FF246, p.ra + 23, {f.local(kProduct), f.local(kNodeCopy), work});
    guest_copy_words(f.local(kNodeCopy), f.local(kProduct), 16);
    vavodo_call(sub_00049250, p.ra + 24);
    set_cull(0x901, p.ra + 25);
    pick_records(model, node, p.ra + 26);
    const uint8_t fog = rd8(render::FogState::kOn);
    wr8(render::FogState::kOn, 0);
    draw(p, model, view, f.local(kNodeCopy), t, u, p.ra + 27);
    wr8(render::FogState::kOn, fog);
    vavodo_call(sub_000492C0, p.ra + 28);
    set_cull(0, p.ra + 29);
}

void run_pass(const Pass& p) {
    const uint32_t view = vavodo_arg(0);
    const bool reflection = (vavodo_arg(1) & 0xFF) != 0;
    ScenePassFrame frame;
    scene_pass_open(&frame, kLocalBytes, true, kHandler, 14, p.ra + 1);
    const vavodo_frame& f = frame.f;
    vavodo_call(sub_000E1DE0, p.ra + 3);
    if (p.two) set_cull(0, p.ra + 4);
    if (!p.two) {
        const uint32_t c = f.local(kConstants);
        wrf(c, 0.0f);
        wrf(c + 4, 1.0f);
        wrf(c + 8, 2.0f);
        wrf(c + 12, 4.0f);
        g_ecx = 17;
        g_edx = c;
        vavodo_call(sub_00116A40, p.ra + 5);
    }
    render::write_render_state(render::kMethodAlphaTestEnable, 1, render::kAlphaTestEnable, p.ra + 6);
    render::write_render_state(0x0004033C, 0x204, 0x00124478, p.ra + 7);
    render::write_render_state(0x00040340, 0, 0x00124484, p.ra + 8);
    if (!p.two) set_cull(0, p.ra + 9);
    if (p.two) {
        scene_stage_defaults(1);
        scene_stage_defaults(2);
        wr32(kSecondTextureShadow, 1);
        scene_dirty(0x3006);
    } else {
        for (uint32_t s = 0; s < 3; s++) scene_stage_defaults(s);
        scene_dirty(7);
    }
    scene_fog_and_view_constants(f.local(kFog), f.local(kFogCopy), f.local(kViewMatrix), p.ra + 10);

    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(SceneLists::kKeyCount)); i++) {
        const uint32_t head = rd32(p.list + 4 * i);
        if (head == 0) continue;
        const uint32_t key = SceneLists::kKeyTable + SceneKey::kBytes * i;
        scene_stat_add(SceneStats::kModelKeys);
        const uint32_t t = scene_texture(rd32(key + SceneKey::kMaterial));
        const uint32_t u = p.two ? scene_texture(rd32(key + SceneKey::kSecond)) : 0;
        vavodo_call_args(sub_00117AD0, p.ra + 15, {0, t + kTextureHeader});
        for (uint32_t node = head; node != 0; node = rd32(node + SceneModelNode::kNext)) {
            const uint32_t model = rd32(node + SceneModelNode::kModel);
            scene_stat_add(SceneStats::kModelNodes);
            set_identity(f.local(kWork));
            guest_copy_words(f.local(kSaved), model + kModelShade, 4);
            if (reflection) {
                for (uint32_t c = 0; c < 16; c += 4)
                    wrf(f.local(kDarkened) + c,
                        vavodo_f32(static_cast<double>(rdf(f.local(kSaved) + c)) * static_cast<double>(rdf(kHalf))));
                set_shade(model, f.local(kDarkened), p.ra + 16);
            }
            pick_records(model, node, p.ra + 17);
            draw(p, model, view, node, t, u, p.ra + 18);
            if (reflection) set_shade(model, f.local(kSaved), p.ra + 19);
            guest_copy_words(f.local(kNodeCopy), node + SceneModelNode::kMatrix, 16);
            if (rd8(node + SceneModelNode::kReflected) == 0) continue;
            vavodo_call(sub_00049350, p.ra + 30);
            if (g_eax & 0xFF) draw_mirrored(p, f, view, node, t, u);
        }
    }
    if (p.two) {
        scene_dirty(0x3000);
        wr32(kSecondTextureShadow, 0);
    }
    scene_pass_close(&frame, p.ra + 31);
}

}  // namespace

// (view, mode byte) cdecl: the first model list, slot +0x00 (view, matrix,
// T).
void sub_000506B0() {
    run_pass({false, SceneLists::kSingleList, 0x00, 0x000506B0});
}

// (view, mode byte) cdecl: the second model list, slot +0x04 (view, matrix,
// T, U).
void sub_00050B40() {
    run_pass({true, SceneLists::kTwoList, 0x04, 0x00050B40});
}
