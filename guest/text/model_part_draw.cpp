// One part of a model drawn for the scene passes: streams, transforms,
// textures and pixel shader, the specular half vector, the light block and
// the tint, one indexed strip; for an Entity, the reflective surface under
// it kept up to date and the part drawn again mirrored across its plane.
#include "guest/spawning/game_object.h"
#include "guest/text/model_draw.h"
#include "guest/text/model_image.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

// Object fields.
constexpr uint32_t kPlaneHeight = 0x2C0, kSurface = 0x2C4, kTimer = 0x2C8;
constexpr uint32_t kSlotDrawRecord = 0x88;
constexpr uint32_t kSearchScale = 0x00170AAC;  // image constant
// Placed in the object's plane height before each surface search.
constexpr uint32_t kLargest = 0x7F7FFFFF;      // the largest f32
constexpr uint32_t kOneBits = 0x3F800000, kMinusOneBits = 0xBF800000;
// Fourth word of the second scene colour, overwritten after the light set-up.
constexpr uint32_t kSecondColourW = LightBlock::kSecondColour + 12;

// Locals.
constexpr uint32_t kM = 0, kW = 0x40, kT = 0x80, kScratch = 0xC0, kR = 0x100, kV = 0x140, kAdd = 0x150, kP = 0x160,
                   kUv = 0x170, kTint = 0x180, kRecord = 0x190, kLocalBytes = 0x190 + 0x130;

void copy16(uint32_t to, uint32_t from) {
    for (uint32_t w = 0; w < 64; w += 4) wr32(to + w, rd32(from + w));
}

}  // namespace

// ecx instance; (view, part, object, entry, VP, red, green, blue, light
// alpha, second texture, uv, flip byte, lit byte, alpha, flat byte).
void sub_0003E410() {
    const uint32_t instance = g_ecx;
    const uint32_t view = vavodo_arg(0), object = vavodo_arg(2), entry = vavodo_arg(3), vp = vavodo_arg(4);
    const int32_t index = static_cast<int32_t>(vavodo_arg(1));
    const uint32_t red = vavodo_arg(5), green = vavodo_arg(6), blue = vavodo_arg(7), light_alpha = vavodo_arg(8);
    // The two alphas go separate ways: light_alpha scales the scene colours in sub_0003DA80, while
    // alpha becomes the fourth word of the tint register.
    const uint32_t second = vavodo_arg(9), uv = vavodo_arg(10), alpha = vavodo_arg(13), flat = vavodo_arg(14);
    // Only the low byte of each flag argument counts, so 0x100 reads as false.
    const bool flip = (vavodo_arg(11) & 0xFF) != 0, lit = (vavodo_arg(12) & 0xFF) != 0;
    const uint32_t image = rd32(instance + ModelInstance::kImage);
    // With three parts, index 3 returns here. No locals have been taken yet, so there is nothing
    // to release, but the 15 arguments (60 bytes) must still be popped.
    if (index >= static_cast<int32_t>(rd32(image + ModelImage::kPartCount))) {
        vavodo_ret(60);
        return;
    }
    const uint32_t part = rd32(image + ModelImage::part(static_cast<uint32_t>(index)));
    const uint32_t mark = g_esp;
    const uint32_t f = vavodo_locals(kLocalBytes, 16);
    bind_part_streams(part, 0x0003E411);

    // M is a local copy because the motion step below works through its address. An object with a
    // holder supplies its own matrix, otherwise the caller's entry does.
    copy16(f + kM, rd32(object + game_object::kHolder) != 0 ? object + game_object::kMatrix : entry);
    if (rd32(object + game_object::kFlags) & game_object::flag::kMotionPending) {
        g_ecx = f + kM;
        vavodo_call_args(sub_0002B840, 0x0003E413, {object + game_object::kMotion});
    }
    // W stays in the locals to the end: the registers at 0x68, the half vector, the surface search
    // and the mirrored draw all read it.
    vavodo_call_args(sub_000FF246, 0x0003E414, {f + kW, object + game_object::kAuxMatrix, f + kM});
    vavodo_call_args(sub_000FF246, 0x0003E415, {f + kT, f + kW, vp});
    load_matrix_transposed(0x60, f + kT, f + kScratch, 0x0003E416);

    // Unlit shaders are the lit ones plus 8. The flip picks a different shader only with a second
    // texture: flipped and unlit gives 17, while without that texture it stays 15.
    uint32_t shader = lit ? 7 : 15;
    if (second != 0) {
        // The second texture takes stage 2 when lit and stage 1 when not.
        vavodo_call_args(sub_00117AD0, 0x0003E418, {lit ? 2u : 1u, second + 0x2C});
        shader = !flip ? (lit ? 8 : 16) : (lit ? 9 : 17);
    }
    vavodo_call_cdecl(sub_000E1FC0, 0x0003E419, {shader});
    if (second != 0) {
        wr32(f + kUv, rd32(uv));
        // The flip negates the second coordinate: (0.25, 0.5) is loaded as (0.25, -0.5, 0, 0).
        wrf(f + kUv + 4, flip ? -rdf(uv + 4) : rdf(uv + 4));
        wr32(f + kUv + 8, 0);
        wr32(f + kUv + 12, 0);
        set_vs_register(0x65, f + kUv, 0x0003E41A);
    }
    load_matrix_transposed(0x68, f + kW, f + kScratch, 0x0003E41B);

    // Unlit draws leave register 0x67 as it was.
    if (lit) {
        g_ecx = view;
        vavodo_call(sub_0004EB10, 0x0003E41D);
        const uint32_t camera = g_eax;
        vavodo_call_cdecl(sub_00043FD0, 0x0003E41E, {f + kAdd});
        half_vector(f + kV, camera, f + kW, f + kAdd, 0x0003E41F);
        set_vs_register(0x67, f + kV, 0x0003E421);
    }

    g_ecx = instance;
    vavodo_call_args(sub_0003DA80, 0x0003E422, {object, red, green, blue, light_alpha, static_cast<uint32_t>(index), flat});
    // Must sit between the set-up and the register load: sub_0003DA80 has just multiplied this
    // word by light_alpha, or set it to light_alpha in flat mode, and the shader is to receive
    // 1.0.
    wr32(kSecondColourW, kOneBits);
    load_light_registers(0x0003E423);
    wr32(f + kTint, red);
    wr32(f + kTint + 4, green);
    wr32(f + kTint + 8, blue);
    wr32(f + kTint + 12, alpha);
    set_vs_register(0x66, f + kTint, 0x0003E424);
    draw_part_strip(part, 0x0003E425);

    if ((rd32(object + game_object::kClassFlags) & game_object::class_flag::kEntity) != 0) {
        // The timer belongs to the object but drops on each call, hence once per part drawn,
        // whichever branch follows.
        wrf(object + kTimer, vavodo_f32(static_cast<double>(rdf(object + kTimer)) - rdf(kFrameTime)));
        vavodo_call(sub_00049630, 0x0003E426);
        const uint32_t parent = rd32(object + game_object::kHolder);
        if ((g_eax & 0xFF) == 0) {
            // A zero surface also rules out the mirrored draw below.
            wr32(object + kSurface, 0);
        } else if (parent != 0 &&
                   (rd32(parent + game_object::kClassFlags) & game_object::class_flag::kCharacter) != 0) {
            // An object held by a character takes over its holder's surface instead of searching
            // for one.
            wr32(object + kSurface, rd32(parent + kSurface));
        } else if (rdf(object + kTimer) < 0.0f) {
            g_ecx = object;
            vavodo_vcall(object, kSlotDrawRecord, 0x0003E427);
            const uint32_t record = g_eax;
            g_ecx = f + kRecord;
            vavodo_call_args(sub_0003D760, 0x0003E428, {record});
            // r is half the side of the square searched around W's position. With a scale of 2 and
            // a record value of 1.5, r is 3, and x = 10 gives 7 to 13.
            const double r = static_cast<double>(rdf(kSearchScale)) * rdf(f + kRecord + 0x128);
            wr32(object + kPlaneHeight, kLargest);
            for (uint32_t w = 0; w < 3; w++) wr32(f + kP + 4 * w, rd32(f + kW + 0x30 + 4 * w));
            wr32(f + kP + 12, kOneBits);
            const double x = rdf(f + kP), y = rdf(f + kP + 4);
            // The search gets the address of the plane height, the four bounds as f32 bits and the
            // previous surface. Its result replaces that surface, zero included.
            vavodo_call_cdecl(sub_000494B0, 0x0003E429,
                              {object + kPlaneHeight, f + kP, vavodo_bits(vavodo_f32(x - r)), vavodo_bits(vavodo_f32(y - r)),
                               vavodo_bits(vavodo_f32(x + r)), vavodo_bits(vavodo_f32(y + r)), rd32(object + kSurface)});
            wr32(object + kSurface, g_eax);
            vavodo_call(sub_000F8980, 0x0003E42A);
            // The new delay comes back on the x87 stack and has to be popped. A delay of 0.25 with
            // a frame time of 0.125 reaches -0.125 on the third later call, which searches again;
            // exactly 0 does not.
            wrf(object + kTimer, vavodo_f32(vavodo_fpop()));
        }
        // The surface may date from an earlier call, since it is kept while the timer runs.
        if (rd32(object + kSurface) != 0) {
            vavodo_call(sub_00049350, 0x0003E42B);
            if ((g_eax & 0xFF) != 0) {
                // R mirrors z across the plane: word 10 (byte 40) is -1 and word 14 (byte 56) is
                // twice the height, so z becomes 2h - z. With h = 3, a point at z = 5 lands at 1.
                write_identity(f + kR);
                wr32(f + kR + 40, kMinusOneBits);
                wrf(f + kR + 56, vavodo_f32(2.0 * rdf(object + kPlaneHeight)));
                // R is both operand and result: W goes in first, then the view's matrix, and the
                // outcome replaces T at register 0x60.
                g_ecx = f + kR;
                vavodo_call_args(sub_0001FF10, 0x0003E42C, {f + kW});
                vavodo_call(sub_00049340, 0x0003E42D);
                vavodo_call(sub_00049250, 0x0003E42E);
                g_ecx = view;
                vavodo_call(sub_0004EB20, 0x0003E42F);
                const uint32_t view_projection = g_eax;
                g_ecx = f + kR;
                vavodo_call_args(sub_000278C0, 0x0003E430, {view_projection});
                load_matrix_transposed(0x60, f + kR, f + kScratch, 0x0003E431);
                vavodo_call_args(sub_00114F20, 0x0003E433, {0x901});
                draw_part_strip(part, 0x0003E434);
                // Sets the fixed value 0x900 after the mirrored strip instead of restoring a saved
                // one, so a caller's different setting would not survive.
                vavodo_call_args(sub_00114F20, 0x0003E435, {0x900});
                vavodo_call(sub_000492C0, 0x0003E436);
            }
        }
    }
    // g_esp must be back at its entry value before vavodo_ret pops the arguments.
    vavodo_locals_release(mark);
    vavodo_ret(60);
}
