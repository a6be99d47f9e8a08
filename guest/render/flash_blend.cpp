// The two overlays drawn last in a frame: the flash, a dim grey added over
// the screen in a random half of the frames while its time runs down, and
// the frame blend, the frame shown last blended over the one being drawn
// while its amount is above zero. With the amount's setter and its debug
// value.
#include "guest/feedback/distortion.h"
#include "guest/feedback/distortion_steps.h"
#include "guest/render/screen_pass.h"
#include "runtime/vavodo.h"

using namespace render;
using namespace render::screen_pass;

namespace {

constexpr uint32_t kFlashSeed = 0x0018D280;      // u32
constexpr uint32_t kAlphaScale = 0x00170458;     // f32: fade to an alpha byte
constexpr uint32_t kBlendBase = 0x001706A4;      // f32
constexpr uint32_t kBlendSlope = 0x001706A8;     // f32
constexpr uint32_t kBlendValueName = 0x0017068C;  // the debug value's name in the image
constexpr uint32_t kFlashColour = 0x7F3F3F3F;
constexpr uint32_t kFlashShows = 49;  // remainders up to this one flash
constexpr uint32_t kAlphaOperation = 16, kAlphaArgument = 18;  // stage-0 words
constexpr uint32_t kPointFilter = 1, kSelectFirstArgument = 2, kDiffuse = 0;

bool above_zero(uint32_t address) { return rdf(address) > rdf(feedback::kZeroConst); }

}  // namespace

// Flash: counts its time down while above zero and flickers a grey over the
// 640x480 screen in half of those frames.
void sub_00022670() {
    if (!above_zero(feedback::FlashTime)) {
        vavodo_ret();
        return;
    }
    wrf(feedback::FlashTime,
        vavodo_f32(static_cast<double>(rdf(feedback::FlashTime)) - rdf(feedback::kFrameSeconds)));
    const uint32_t seed = random_next(rd32(kFlashSeed));
    wr32(kFlashSeed, seed);
    if (seed % 100 > kFlashShows) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(4 * ScreenVertex::kColourBytes, 4);
    const float corners[4][2] = {{0, 0}, {0, 480}, {640, 0}, {640, 480}};
    for (uint32_t k = 0; k < 4; k++)
        screen_vertex(v + ScreenVertex::kColourBytes * k, corners[k][0], corners[k][1], kFlashColour);
    reset_state(0x00022671);
    vertex_shader(kVsScreen, 0x00022672);
    depth_off(0x00022673);
    no_culling(0x00022675);
    write_render_state(kMethodBlendEnable, 1, kBlendEnable, 0x00022676);
    write_render_state(kMethodBlendSource, 0x302, kBlendSource, 0x00022677);
    write_render_state(kMethodBlendDestination, 1, kBlendDestination, 0x00022678);
    bind_stage0(0, 0x00022679);
    draw(kTriangleStrip, 4, v, ScreenVertex::kColourBytes, 0x0002267A);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// The filler before the flash falls into it.
void sub_0002266E() { vavodo_jump(sub_00022670); }

// Frame blend: the frame shown last over the one being drawn, its opacity
// from the amount (the low byte of the truncated value, unclamped).
void sub_00022840() {
    const float amount = rdf(feedback::FrameBlendAmount);
    if (!(amount > rdf(feedback::kZeroConst))) {
        vavodo_ret();
        return;
    }
    const uint32_t mark = g_esp;
    const uint32_t v = vavodo_locals(0x84, 4);
    const uint32_t header = v + 4 * ScreenVertex::kTexturedBytes;
    const double opacity = rdf(kAlphaScale) * (rdf(kBlendBase) + static_cast<double>(rdf(kBlendSlope)) * amount);
    const uint32_t colour = static_cast<uint32_t>(feedback::truncated(opacity, 0x0002287A)) << 24 | 0x00FFFFFF;
    const float corners[4][2] = {{0, 0}, {0, 480}, {640, 0}, {640, 480}};
    for (uint32_t k = 0; k < 4; k++)
        textured_vertex(v + ScreenVertex::kTexturedBytes * k, corners[k][0], corners[k][1], colour, corners[k][0],
                        corners[k][1]);
    reset_state(0x00022841);
    vertex_shader(kVsScreenTextured, 0x00022842);
    depth_off(0x00022843);
    no_culling(0x00022845);
    write_render_state(kMethodBlendEnable, 1, kBlendEnable, 0x00022846);
    d3d::raise_dirty(0x801);
    clamped_stage0(kPointFilter);
    wr32(stage_word(0, kAlphaOperation), kSelectFirstArgument);
    wr32(stage_word(0, kAlphaArgument), kDiffuse);
    vavodo_call_cdecl(sub_000E0500, 0x00022847, {header});
    bind_stage0(header, 0x00022848);
    draw(kTriangleStrip, 4, v, ScreenVertex::kTexturedBytes, 0x00022849);
    bind_stage0(0, 0x0002284A);
    vavodo_locals_release(mark);
    vavodo_ret();
}

// (amount): the frame blend amount; eax = the amount.
void sub_00022830() {
    g_eax = vavodo_arg(0);
    wr32(feedback::FrameBlendAmount, g_eax);
    vavodo_ret();
}

// Publishes the frame blend amount as a debug value from 0 to 1 in steps of
// 0.1; eax as the publisher leaves it.
void sub_00022810() {
    vavodo_call_cdecl(sub_000E4DC0, 0x00022811,
                      {kBlendValueName, feedback::FrameBlendAmount, 0, kOneBits, vavodo_bits(0.1f)});
    vavodo_ret();
}
