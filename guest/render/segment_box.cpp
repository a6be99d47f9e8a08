// The segment (or swept sphere) against a six-plane box: the guest's
// calling form, its exception frame and profiling markers around the shared
// arithmetic.
#include "guest/render/collidable.h"
#include "guest/render/collision_primitives.h"
#include "runtime/vavodo.h"

using namespace render::collide;

namespace {

constexpr uint32_t kZero = 0x0018AC58, kOne = 0x0018AC38, kParallel = 0x0017BDEC;
constexpr uint32_t kMarkerEnter = 0x000E6080, kMarker = 0x000E60B0, kMarkerLeave = 0x000E6AC0;
constexpr uint32_t kMarkerNumber = 8;
// The routine's handler record is not named; the record keeps the chain's
// shape for the crash report and the stack scans.
constexpr uint32_t kHandler = 0;

void leave(uint32_t frame, uint32_t marker_ra, bool hit) {
    vavodo_icall(kMarkerLeave, marker_ra);
    vavodo_seh_unlink(frame);
    g_esp = frame + 12;
    vavodo_set_al(hit ? 1 : 0);
    vavodo_ret();
}

}  // namespace

// (origin, motion, radius, box, normalOut, fractionOut) cdecl: al = 1 when
// the box is entered. *normalOut follows every growth of the entry
// parameter, also on a miss; *fractionOut is written on a hit only.
void sub_000DE380() {
    const uint32_t origin = vavodo_arg(0), motion = vavodo_arg(1), box = vavodo_arg(3);
    const uint32_t normal_out = vavodo_arg(4), fraction_out = vavodo_arg(5);
    const float radius = vavodo_argf(2);
    const uint32_t frame = vavodo_seh_link(kHandler, 0xFFFFFFFF);
    vavodo_icall(kMarkerEnter, 0x000DE381);
    const uint32_t before = g_esp;
    vavodo_push32(kMarkerNumber);
    vavodo_icall(kMarker, 0x000DE382);
    g_esp = before;

    g_ecx = motion;
    vavodo_call(sub_0001CC10, 0x000DE383);
    const float length = vavodo_f32(vavodo_fpop());
    if (length == rdf(kZero)) return leave(frame, 0x000DE384, false);

    const BoxConstants k{rdf(kZero), rdf(kOne), rdf(kParallel)};
    const BoxEntry entry = segment_box_entry(load_vec4(origin), load_vec4(motion), length, radius, load_box(box), k);
    if (entry.entry_plane >= 0) {
        const uint32_t normal = box + render::collidable::box_normal(static_cast<uint32_t>(entry.entry_plane));
        for (uint32_t i = 0; i < 16; i += 4) wr32(normal_out + i, rd32(normal + i));
    }
    if (entry.hit) wrf(fraction_out, entry.fraction);
    leave(frame, 0x000DE385, entry.hit);
}
