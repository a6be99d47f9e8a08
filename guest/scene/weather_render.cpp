// The weather's render pass: blending on, depth writes off, the view's
// world-to-screen matrix in the vertex-shader constants, then the kind's
// particles with their shaders and the library's cached states.
#include "guest/d3d/push_words.h"
#include "guest/render/render_state.h"
#include "guest/scene/render_view.h"
#include "guest/scene/view_math.h"
#include "guest/scene/weather.h"
#include "runtime/vavodo.h"

namespace {

using render::stage_word;
using scene::RenderView;
using scene::WeatherState;

constexpr uint32_t kStageDirty = 0x800;
constexpr uint32_t kPointSpriteDirty = 0x900;
// The cached words stand 4 bytes apart in order of state number, so state 119 is the word right
// after state 118.
constexpr uint32_t kPointSpriteEnable = render::state_word(118);  // 0x124568
constexpr uint32_t kPointScaleEnable = render::state_word(119);   // 0x12456C
constexpr uint32_t kStreakShader = 39;
constexpr uint32_t kPointShader = 33;
// The 64-byte matrix loaded here takes four 16-byte constants, 96 to 99, so the point scale at 100
// follows right behind it.
constexpr uint32_t kMatrixConstant = 96;
constexpr uint32_t kPointScaleConstant = 100;
constexpr uint32_t kSpriteStage = 3;

// A zero byte stops both particle passes before they touch a state; sub_0004D890 has by then
// already set blending, depth writes and the matrix.
bool drawing() { return rd8(scene::kWeatherDrawSwitch) != 0; }

void select_shader(uint32_t id, uint32_t return_address) {
    vavodo_call_cdecl(sub_000E2000, return_address, {id});
}

void point_sprites(uint32_t on) {
    wr32(kPointSpriteEnable, on);
    d3d::raise_dirty(kPointSpriteDirty);
    wr32(kPointScaleEnable, on);
}

// The point shader with its scale: element (0, 0) of projection x screen.
void point_scale(uint32_t view, uint32_t ra) {
    // One mark serves both blocks: releasing to it gives back the matrix, the constant and any
    // alignment padding together.
    const uint32_t mark = g_esp;
    const uint32_t a = vavodo_locals(64, 16);
    const uint32_t c = vavodo_locals(16, 16);
    // The product is built in a copy, since multiply_into gets the same address as target and
    // first factor and would otherwise change the view's own projection.
    guest_copy_words(a, view + RenderView::kProjection, 16);
    scene::multiply_into(a, a, view + RenderView::kScreen, ra);
    // Only the first word of the product is used; the other three are zeroed because the constant
    // is loaded as four floats.
    wr32(c + 0, rd32(a));
    wr32(c + 4, 0);
    wr32(c + 8, 0);
    wr32(c + 12, 0);
    select_shader(kPointShader, ra + 1);
    // The constant's number and the data's address travel in ecx and edx, so c has to stay
    // allocated until the call is back.
    g_ecx = kPointScaleConstant;
    g_edx = c;
    vavodo_call(sub_00116A40, ra + 2);
    vavodo_locals_release(mark);
}

}  // namespace

// (view): streak weather, the streaks and then the splashes; pops 0.
void sub_0004CFE0() {
    const uint32_t view = vavodo_arg(0);
    if (!drawing()) {
        vavodo_ret();
        return;
    }
    // The count is compared as signed, so zero or a negative value skips the shader and state
    // changes as well as the draw.
    if (static_cast<int32_t>(rd32(WeatherState::kDrops.used)) > 0) {
        select_shader(kStreakShader, 0x0004CFE1);
        wr32(stage_word(0, 12), 1);
        d3d::raise_dirty(kStageDirty);
        wr32(stage_word(0, 16), 1);
        vavodo_call_cdecl(sub_0004BC20, 0x0004CFE2, {view});
        wr32(stage_word(1, 12), 4);
        d3d::raise_dirty(kStageDirty);
        wr32(stage_word(1, 16), 4);
    }
    if (static_cast<int32_t>(rd32(WeatherState::kSplashes.used)) > 0) {
        // The helper uses three return addresses, 0x0004CFE3 to 0x0004CFE5, which is why the
        // splash builder's call continues at 0x0004CFE6.
        point_scale(view, 0x0004CFE3);
        point_sprites(1);
        vavodo_call_cdecl(sub_0004BDE0, 0x0004CFE6, {view});
        // Sprites are switched off again after the splashes, so that later draws do not inherit
        // them.
        point_sprites(0);
    }
    vavodo_ret();
}

// (view): sprite weather, the drops as textured point sprites; pops 0.
void sub_0004D130() {
    const uint32_t view = vavodo_arg(0);
    if (!drawing()) {
        vavodo_ret();
        return;
    }
    if (static_cast<int32_t>(rd32(WeatherState::kDrops.used)) > 0) {
        point_scale(view, 0x0004D131);
        wr32(kPointSpriteEnable, 1);
        wr32(kPointScaleEnable, 1);
        d3d::raise_dirty(kPointSpriteDirty);
        // The sprite entry is filled only by the set-up of kind 1 and is zero for kind 0, so this
        // pass relies on the kind check in sub_0004D890.
        vavodo_call_args(sub_00117AD0, 0x0004D134, {kSpriteStage, rd32(WeatherState::kSpriteEntry) + 0x2C});
        wr32(stage_word(3, 12), 4);
        wr32(stage_word(3, 16), 4);
        wr32(stage_word(3, 14), 2);
        wr32(stage_word(3, 15), 0);
        wr32(stage_word(3, 18), 2);
        d3d::raise_dirty(kStageDirty);
        wr32(stage_word(3, 19), 0);
        vavodo_call_cdecl(sub_0004C0B0, 0x0004D135, {view});
        // Handing stage 3 a zero after the draw takes the sprite's texture off it again.
        vavodo_call_args(sub_00117AD0, 0x0004D136, {kSpriteStage, 0});
        wr32(kPointSpriteEnable, 0);
        wr32(kPointScaleEnable, 0);
        d3d::raise_dirty(kPointSpriteDirty);
    }
    vavodo_ret();
}

// (view): the weather pass; pops 0.
void sub_0004D890() {
    const uint32_t view = vavodo_arg(0);
    vavodo_call(sub_000E1DE0, 0x0004D891);
    render::write_render_state(render::kMethodBlendEnable, 1, render::kBlendEnable, 0x0004D892);
    render::write_render_state(render::kMethodDepthWriteEnable, 0, render::kDepthWriteEnable, 0x0004D893);
    const uint32_t mark = g_esp;
    const uint32_t local = vavodo_locals(64, 16);
    // The next call reads and writes the same block, so it works on a local copy and the view's
    // matrix stays as it was.
    guest_copy_words(local, view + RenderView::kWorldToScreen, 16);
    vavodo_call_args(sub_000FF344, 0x0004D894, {local, local});
    g_ecx = kMatrixConstant;
    g_edx = local;
    vavodo_call(sub_00116AA0, 0x0004D895);
    // A kind other than 0 or 1 draws no particles, though the render states and the matrix
    // constants are already set.
    const uint32_t kind = rd32(WeatherState::kKind);
    if (kind == 0) vavodo_call_cdecl(sub_0004CFE0, 0x0004D896, {view});
    else if (kind == 1) vavodo_call_cdecl(sub_0004D130, 0x0004D897, {view});
    vavodo_locals_release(mark);
    vavodo_ret();
}
