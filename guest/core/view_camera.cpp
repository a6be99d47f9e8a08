// The game view's camera update, once per frame for an owner whose view
// lies at +0x2090: the current camera record's look-at and field of view
// normally; the free camera's step and view while the free-camera switch
// is on.
#include "guest/spawning/game_object.h"
#include "runtime/vavodo.h"

namespace {

// Each frame takes one of two paths, chosen by the byte at kFreeCameraOn. When it is zero, the
// view gets copies of two points from the camera record, and the field-of-view calls run only if
// the requested value differs from the one in use. Otherwise the followed object's position and
// the frame time go to the free camera, whose results are written back to the camera record before
// the view is pointed. Both paths share one 32-byte stack block.
constexpr uint32_t kFreeCameraOn = 0x4B8B50, kFollowPlayerOnly = 0x4B8B46;
constexpr uint32_t kPlayer = 0x43B15C, kFollowHolder = 0x43B160, kCamera = 0x43B164;
constexpr uint32_t kFreeCamera = 0x4B8330, kFreeCameraView = 0x4B8450, kFreeCameraScale = 0x4B8B7C;
constexpr uint32_t kFrameSeconds = 0x4B8BC0;  // the measured frame length
constexpr uint32_t kFovFactorA = 0x17C0B4, kFovFactorB = 0x17056C, kPerspectiveParam = 0x17C0B8;
constexpr uint32_t kViewStateView = 0x4B8174, kViewStateA = 0x4B8198, kViewStateB = 0x4B819C;
constexpr uint32_t kViewStateFlag = 0x4B81A0;
constexpr uint32_t kOwnerView = 0x2090;

// Camera record fields.
constexpr uint32_t kFovInUse = 0x00, kFovAsked = 0x04, kPointQ = 0x40, kPointP = 0x50, kFreeHeight = 0x60;
constexpr uint32_t kUseAlternative = 0x8D, kFreeStill = 0x8E, kAltQ = 0x90, kAltP = 0xA0;

void copy16(uint32_t to, uint32_t from) {
    for (uint32_t i = 0; i < 4; i++) wr32(to + 4 * i, rd32(from + 4 * i));
}

}  // namespace

// (owner): points the owner's view for one frame; pops 4.
void sub_000E3060() {
    const uint32_t view = vavodo_arg(0) + kOwnerView;
    const uint32_t camera = rd32(kCamera);
    // Taken before the locals are reserved, so the release can restore the stack before the return
    // pops the argument.
    const uint32_t mark = g_esp;
    const uint32_t locals = vavodo_locals(32, 4);
    if (rd8(kFreeCameraOn) == 0) {
        // One byte switches both points together: offsets 0xA0 and 0x90 replace 0x50 and 0x40.
        const bool alternative = rd8(camera + kUseAlternative) != 0;
        const uint32_t p = locals, q = locals + 16;
        copy16(p, camera + (alternative ? kAltP : kPointP));
        copy16(q, camera + (alternative ? kAltQ : kPointQ));
        g_ecx = view;
        vavodo_call_args(sub_0004EA80, 0x000E3061, {p, q});
        const float asked = rdf(camera + kFovAsked);
        if (!(rdf(camera + kFovInUse) == asked)) {  // a NaN counts as changed
            // Storing the request makes later frames skip this block until it changes; a NaN never
            // compares equal, so it repeats every frame.
            wrf(camera + kFovInUse, asked);
            const float fov = vavodo_f32(static_cast<double>(asked) * rdf(kFovFactorA) * rdf(kFovFactorB));
            g_ecx = view;
            vavodo_call_args(sub_0004E890, 0x000E3062,
                             {vavodo_bits(fov), rd32(kPerspectiveParam), rd32(view), rd32(view + 4)});
            wr32(kViewStateView, view);
            wr32(kViewStateA, 0);
            wr32(kViewStateB, 0);
            vavodo_call_cdecl(sub_000E19E0, 0x000E3063, {view});
            wr8(kViewStateFlag, 0);
        }
    } else {
        const uint32_t holder = rd32(kFollowHolder);
        uint32_t followed;
        // The player-only byte is tested first, so holder is not dereferenced when it is set; a
        // zero link also falls back to the player.
        if (rd8(kFollowPlayerOnly) != 0 || rd32(holder + 0x98) == 0)
            followed = rd32(kPlayer);
        else
            followed = rd32(holder + 0x98);
        copy16(locals, followed + game_object::kPosition);
        g_ecx = kFreeCamera;
        vavodo_call_args(sub_0004F830, 0x000E3064, {locals});
        g_ecx = kFreeCamera;
        vavodo_call_args(sub_0004FBD0, 0x000E3065, {rd32(kFrameSeconds)});
        // Read after the step, so the byte reflects this frame.
        wr8(camera + kFreeStill, rd32(kFreeCamera + 0x04) == 0 ? 1 : 0);
        wrf(camera + kFreeHeight,
            vavodo_f32(static_cast<double>(rdf(kFreeCamera + 0x1C)) * rdf(kFreeCameraScale)));
        g_ecx = view;
        vavodo_call_args(sub_000E2F30, 0x000E3066, {kFreeCameraView});
    }
    vavodo_locals_release(mark);
    vavodo_ret(4);
}
