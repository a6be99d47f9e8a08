// The frames of the method hooks: one per nested game method, so that each
// post closes the frame its own pre opened.
#include "mods/coop/coop_hooks.h"

#include <cstdlib>
#include <cstring>

#include "runtime/env.h"
#include "runtime/placeholders.h"

namespace {

struct hook_frame {
    uint32_t self, guest_fn;
};
hook_frame s_frames[kCoopHookFrames];  // not per player: frames of the call in progress

hook_frame frame_at(int d) {
    return d >= 0 && d < kCoopHookFrames ? s_frames[d] : hook_frame{0, 0};
}

}  // namespace

int coop_p1d;
coop_hook_probe_fn coop_hook_probe;

void mk_coop_p1_pre(uint32_t self, uint32_t guest_fn) {
    if (coop_p1d >= 0 && coop_p1d < kCoopHookFrames) s_frames[coop_p1d] = {self, guest_fn};
    ++coop_p1d;
    if (coop_hook_probe) {
        const hook_frame f = frame_at(coop_p1d - 1);
        coop_hook_probe(0, f.self, f.guest_fn);
    }
}

uint32_t mk_coop_p1_post() {
    // A post without its pre has no frame to close.
    if (coop_p1d <= 0) return 0;
    const hook_frame f = frame_at(coop_p1d - 1);
    if (coop_hook_probe) coop_hook_probe(1, f.self, f.guest_fn);
    --coop_p1d;
    return 0;
}

float coop_dmg_scale() {
    if (const char* v = mk_getenv("MK_COOP_DMGSCALE")) return static_cast<float>(std::atof(v));
    switch (mk_coop_setting(0)) {
    case 0: return 0.75f;
    case 2:
    case 3: return 1.75f;
    default: return 1.0f;
    }
}

void coop_hooks_reset_for_tests() {
    coop_p1d = 0;
    std::memset(s_frames, 0, sizeof s_frames);
    coop_hook_probe = nullptr;
}
