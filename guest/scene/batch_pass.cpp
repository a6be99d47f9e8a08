// The batch list pass: the sprite and text elements of one batch list set,
// per key one texture (two with a second material) and one vertex shader
// chosen by fog and texture count, every node handed to the text and sprite
// batch routine, then the render object's slot with each of the key's
// materials.
#include "guest/render/fog.h"
#include "guest/render/render_state.h"
#include "guest/scene/scene_lists.h"
#include "runtime/vavodo.h"

using namespace scene;

namespace {

constexpr uint32_t kHandler = 0x001080D8;
constexpr uint32_t kMaterialSlot = 0x3C;
constexpr uint32_t kFogRegister = 100;

// Locals, from the lowest local byte.
constexpr uint32_t kFog = 0x00, kFogCopy = 0x10, kLocalBytes = 0x20;

// Shaders by fog mode and texture count: fog off, fog mode 0, fog mode
// non-zero; one texture, two textures.
constexpr uint32_t kShaders[3][2] = {{30, 58}, {31, 59}, {32, 60}};

uint32_t choose_shader(const vavodo_frame& f, bool two) {
    if (!rd8(render::FogState::kOn)) return kShaders[0][two];
    scene_dirty(render::FogState::kDirtyBit);
    wr32(kFogEnableShadow, 1);
    g_eax = f.local(kFog);
    vavodo_call_cdecl(sub_000E1C20, 0x000517F5, {f.local(kFog)});
    guest_copy_words(f.local(kFogCopy), f.local(kFog), 4);
    g_ecx = kFogRegister;
    g_edx = f.local(kFogCopy);
    vavodo_call(sub_00116A40, 0x000517F6);
    vavodo_call(sub_000E1C10, 0x000517F7);
    return kShaders[g_eax != 0 ? 2 : 1][two];
}

void draw_node(uint32_t view, uint32_t node, bool two) {
    const uint32_t element = rd32(node + SceneBatchNode::kElement), owner = rd32(node + SceneBatchNode::kOwner);
    g_ecx = element;
    vavodo_call_args(sub_0003D950, 0x000517F9,
                     {rd32(node + SceneBatchNode::kRecordCount), node + SceneBatchNode::kRecords});
    uint32_t kind_byte = 0;
    if (owner != 0 && rd32(owner + game_object::kKindCode) == BatchOwner::kByteKind)
        kind_byte = rd8(owner + BatchOwner::kKindByte);
    g_ecx = view;
    vavodo_call(sub_0004EB20, 0x000517FA);
    const uint32_t screen = g_eax;
    const uint32_t words = node + SceneBatchNode::kWords;
    g_ecx = element;
    vavodo_call_args(sub_0003E410, 0x000517FB,
                     {view, rd32(node + SceneBatchNode::kWordD), owner, node, screen, rd32(words), rd32(words + 4),
                      rd32(words + 8), rd32(words + 12), rd32(node + SceneBatchNode::kWordB),
                      rd32(node + SceneBatchNode::kWordC), kind_byte, two ? 1u : 0u,
                      rd32(node + SceneBatchNode::kWordE), 0});
    scene_stat_add(SceneStats::kBatchNodes);
}

}  // namespace

// (view, list set, blend byte) cdecl: blend 0 draws the set alpha-tested,
// otherwise blended.
void sub_000517F0() {
    const uint32_t view = vavodo_arg(0), lists = vavodo_arg(1);
    const bool blend = (vavodo_arg(2) & 0xFF) != 0;
    ScenePassFrame frame;
    scene_pass_open(&frame, kLocalBytes, false, kHandler, 6, 0x000517F1);
    vavodo_call(sub_000E1DE0, 0x000517F3);
    scene_stage_defaults(1);
    scene_dirty(2);
    vavodo_call_args(sub_00114F20, 0x000517F4, {0});
    if (blend)
        render::write_render_state(render::kMethodBlendEnable, 1, render::kBlendEnable, 0x000517F2);
    else
        render::write_render_state(render::kMethodAlphaTestEnable, 1, render::kAlphaTestEnable, 0x000517F2);
    for (uint32_t v = 0; static_cast<int32_t>(v) < static_cast<int32_t>(rd32(SceneLists::kBatchKeyCount)); v++) {
        const uint32_t head = rd32(lists + 4 * v);
        if (head == 0) continue;
        scene_stat_add(SceneStats::kBatchKeys);
        const uint32_t material = rd32(SceneLists::kBatchKeys + 4 * v);
        vavodo_call_args(sub_00117AD0, 0x000517F8, {0, scene_texture(material) + kTextureHeader});
        const uint32_t second = rd32(SceneLists::kBatchSecondKeys + 4 * v);
        const bool two = second != 0;
        if (two) vavodo_call_args(sub_00117AD0, 0x000517FC, {1, scene_texture(second) + kTextureHeader});
        vavodo_call_cdecl(sub_000E2000, 0x000517FD, {choose_shader(frame.f, two)});
        if (two) {
            scene_dirty(0x3000);
            wr32(kSecondTextureShadow, 1);
        }
        for (uint32_t node = head; node != 0; node = rd32(node + SceneBatchNode::kNext)) draw_node(view, node, two);
        const uint32_t render_object = rd32(render::kRenderObject);
        vavodo_vcall_args(render_object, kMaterialSlot, 0x000517FE, {material});
        if (two) vavodo_vcall_args(render_object, kMaterialSlot, 0x000517FF, {second});
        if (two) {
            scene_dirty(0x3000);
            wr32(kSecondTextureShadow, 0);
        }
    }
    if (blend)
        render::write_render_state(render::kMethodBlendEnable, 0, render::kBlendEnable, 0x00051800);
    else
        render::write_render_state(render::kMethodAlphaTestEnable, 0, render::kAlphaTestEnable, 0x00051800);
    scene_pass_close(&frame, 0x00051801);
}
