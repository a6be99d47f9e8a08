// One frame of a playing cutscene: the camera's position, rotation and
// field-of-view tracks, the screen tracks, every present cast member, the
// user's character pinned to the scene's position when the scene asks, then
// the effect, object and light entries. Offsets are the cinematic object's
// (cutscene_layout.h).
#include "guest/objects/cutscene_layout.h"
#include "runtime/vavodo.h"

using namespace cutscene;

namespace {

const uint32_t kZero = 0x0018AC58;
const uint32_t kUserCharacter = 0x0043B15C;

}  // namespace

// ecx the cinematic object; (dt); pops 4; eax the light count last read.
// The cast step reads dt from edi, where this routine keeps it; the caller's
// edi comes back. Every count is read again before each round, so a step
// that adds or removes entries changes how many run.
void sub_00019FF0() {
    const uint32_t o = g_ecx, dt = vavodo_arg(0), caller_edi = g_edi;
    g_ecx = o + kPositionTrack;
    vavodo_call_args(sub_0001D440, 0x00019FF1, {dt});
    g_ecx = o + kAimTrack;
    vavodo_call_args(sub_0001D0C0, 0x00019FF2, {dt});
    g_ecx = o + kFovTrack;
    vavodo_call_args(sub_0001CDA0, 0x00019FF3, {dt});
    g_ecx = o + kFadeTrack;
    vavodo_call_args(sub_00017830, 0x00019FF4, {dt});

    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(o + kCastCount)); i++) {
        const uint32_t e = o + kCastTable + kCastSize * i;
        if ((rd32(e + kCastFlags) & 1) == 0) continue;
        const uint32_t first_frame = rdf(o + kWaitClock) == rdf(kZero) ? 1u : 0u;
        g_edi = dt;
        g_ecx = e;
        vavodo_call_args(sub_00018D80, 0x00019FF5, {dt, first_frame});
    }
    g_edi = caller_edi;

    if (rd8(o + kFlags) & kFlagPlayerCast) {
        const uint32_t user = rd32(kUserCharacter);
        if (user == 0) {
            // Without a user's character there is nothing to pin, and the
            // call through the word at guest 0 would leave its arguments.
            VAVODO_LOG_ONCE("[CINE] no user's character to pin\n");
        } else {
            const uint32_t after = g_esp;
            vavodo_push32(rd32(o + kSavedPosition + 8));
            vavodo_push32(rd32(o + kSavedPosition + 4));
            vavodo_push32(rd32(o + kSavedPosition));
            g_ecx = user;
            vavodo_vcall(user, 0x28, 0x00019FF6);
            g_esp = after;
        }
    }

    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(o + kEffectCount)); i++) {
        g_ecx = o + kEffectTable + kEffectSize * i;
        vavodo_call_args(sub_00018C40, 0x00019FF7, {dt});
    }
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(o + kPropCount)); i++) {
        g_ecx = o + kPropTable + kPropSize * i;
        vavodo_call_args(sub_000197F0, 0x00019FF8, {dt});
    }
    uint32_t lights = 0;
    for (uint32_t i = 0;; i++) {
        lights = rd32(o + kRenderCount);
        if (static_cast<int32_t>(i) >= static_cast<int32_t>(lights)) break;
        g_ecx = o + kRenderTable + kRenderSize * i;
        vavodo_call_args(sub_00018D00, 0x00019FF9, {dt});
    }
    g_eax = lights;
    vavodo_ret(4);
}
