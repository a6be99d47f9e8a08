// The group pass (weapon groups: one texture per group, every node drawn by
// the group's object with its own colour, then the group freed), the
// third-list pass (alpha-tested, the view's world-to-screen matrix in the
// vertex constants) and the additive pass (the fifth list, blended
// additively, no texture bind).
#include "guest/render/fog.h"
#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/scene_lists.h"
#include "runtime/vavodo.h"

using namespace scene;

namespace {

constexpr uint32_t kGroupHandler = 0x001080B8, kListHandler = 0x00108098;
constexpr uint32_t kGroupSlot = 0x0C, kThirdSlot = 0x10, kAdditiveSlot = 0x08;

// Locals of the list passes, from the lowest local byte.
constexpr uint32_t kScreen = 0x00, kViewMatrix = 0x40, kFog = 0x80, kFogCopy = 0x90, kListLocals = 0xA0;

// The group pass builds an identity matrix in its frame at entry.
constexpr uint32_t kIdentity = 0x00, kGroupLocals = 0x40;

// The world-to-screen matrix into registers 0 to 3, the fog constant into
// register 4, the world view matrix's first rows into registers 6 and 7.
void load_view_constants(const vavodo_frame& f, uint32_t view, uint32_t ra) {
    const uint32_t m = f.local(kScreen);
    g_ecx = view;
    vavodo_call(sub_0004EB20, ra);
    guest_copy_words(m, g_eax, 16);
    vavodo_call_args(sub_000FF344, ra + 1, {m, m});
    g_ecx = 0;
    g_edx = m;
    vavodo_call(sub_00116AA0, ra + 2);
    scene_fog_and_view_constants(f.local(kFog), f.local(kFogCopy), f.local(kViewMatrix), ra + 3);
}

void alpha_test_states(uint32_t ra) {
    render::write_render_state(render::kMethodAlphaTestEnable, 1, render::kAlphaTestEnable, ra);
    render::write_render_state(0x0004033C, 0x204, 0x00124478, ra + 1);
    render::write_render_state(0x00040340, 0, 0x00124484, ra + 2);
}

}  // namespace

// (view) cdecl: draws and frees every open group.
void sub_00050FC0() {
    const uint32_t view = vavodo_arg(0);
    ScenePassFrame frame;
    scene_pass_open(&frame, kGroupLocals, true, kGroupHandler, 14, 0x00050FC1);
    const uint32_t identity = frame.f.local(kIdentity);
    set_identity(identity);
    for (uint32_t group = rd32(SceneLists::kOpenGroups); group != 0; group = rd32(SceneLists::kOpenGroups)) {
        const uint32_t material = rd32(group + SceneGroup::kMaterial);
        if (material != 0) {
            const uint32_t t = scene_texture(material), object = rd32(group + SceneGroup::kObject);
            scene_stat_add(SceneStats::kModelKeys);
            vavodo_call_args(sub_00117AD0, 0x00050FC3, {0, t + kTextureHeader});
            for (uint32_t node = rd32(group + SceneGroup::kNodes); node != 0;
                 node = rd32(node + SceneGroupNode::kNext)) {
                scene_stat_add(SceneStats::kGroupNodes);
                g_ecx = object;
                vavodo_call_args(sub_00028E20, 0x00050FC4, {node + SceneGroupNode::kColour});
                g_ecx = object;
                vavodo_call_args(sub_00028F20, 0x00050FC5,
                                 {rd32(node + SceneGroupNode::kRecordCount), node + SceneGroupNode::kRecords});
                vavodo_vcall_args(object, kGroupSlot, 0x00050FC6, {view, node, t});
            }
        }
        wr32(SceneLists::kOpenGroups, rd32(group + SceneGroup::kNext));
        vavodo_call_cdecl(sub_00050090, 0x00050FC7, {group});
    }
    scene_pass_close(&frame, 0x00050FC8);
}

// (view) cdecl: the third model list, alpha-tested; leaves alpha testing on.
void sub_00051130() {
    const uint32_t view = vavodo_arg(0);
    ScenePassFrame frame;
    scene_pass_open(&frame, kListLocals, true, kListHandler, 14, 0x00051131);
    alpha_test_states(0x00051133);
    scene_stage_defaults(1);
    scene_dirty(2);
    load_view_constants(frame.f, view, 0x00051136);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(SceneLists::kKeyCount)); i++) {
        const uint32_t head = rd32(SceneLists::kThirdList + 4 * i);
        if (head == 0) continue;
        const uint32_t key = SceneLists::kKeyTable + SceneKey::kBytes * i;
        const uint32_t t = scene_texture(rd32(key + SceneKey::kMaterial));
        const uint32_t second = rd32(key + SceneKey::kSecond);
        const uint32_t u = second != 0 ? scene_texture(second) : 0;
        scene_stat_add(SceneStats::kThirdKeys);
        vavodo_call_args(sub_00117AD0, 0x0005113E, {0, t + kTextureHeader});
        for (uint32_t node = head; node != 0; node = rd32(node + SceneModelNode::kNext)) {
            vavodo_vcall_args(rd32(node + SceneModelNode::kModel), kThirdSlot, 0x0005113F, {view, node, t, u});
            scene_stat_add(SceneStats::kThirdNodes);
        }
    }
    scene_pass_close(&frame, 0x00051140);
}

// (view) cdecl: the fifth model list, blended additively; leaves blending
// off.
void sub_00051340() {
    const uint32_t view = vavodo_arg(0);
    ScenePassFrame frame;
    scene_pass_open(&frame, kListLocals, true, kListHandler, 14, 0x00051341);
    alpha_test_states(0x00051343);
    render::write_render_state(render::kMethodBlendEquation, 0x8006, render::kBlendEquation, 0x00051346);
    render::write_render_state(render::kMethodBlendEnable, 1, render::kBlendEnable, 0x00051347);
    render::write_render_state(render::kMethodBlendSource, 1, render::kBlendSource, 0x00051348);
    render::write_render_state(render::kMethodBlendDestination, 1, render::kBlendDestination, 0x00051349);
    wr32(kSecondTextureShadow, 1);
    scene_stage_defaults(1);
    scene_dirty(0x3002);
    load_view_constants(frame.f, view, 0x0005134A);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(SceneLists::kKeyCount)); i++) {
        const uint32_t head = rd32(SceneLists::kAdditiveList + 4 * i);
        if (head == 0) continue;
        const uint32_t second = rd32(SceneLists::kKeyTable + SceneKey::kBytes * i + SceneKey::kSecond);
        const uint32_t u = second != 0 ? scene_texture(second) : 0;
        scene_stat_add(SceneStats::kThirdKeys);
        for (uint32_t node = head; node != 0; node = rd32(node + SceneModelNode::kNext)) {
            vavodo_vcall_args(rd32(node + SceneModelNode::kModel), kAdditiveSlot, 0x00051352, {view, node, u});
            scene_stat_add(SceneStats::kAdditiveNodes);
        }
    }
    render::write_render_state(render::kMethodBlendEnable, 0, render::kBlendEnable, 0x00051353);
    scene_dirty(0x3000);
    wr32(kSecondTextureShadow, 0);
    scene_pass_close(&frame, 0x00051354);
}
