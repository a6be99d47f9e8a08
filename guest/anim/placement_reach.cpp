// Whether each of two characters can reach its placement of a paired move:
// a walkable path over its active target record's grid (after taking both
// characters out of the record's list), or else a clear sweep of its own
// radius. Both halves always run.
#include <cstdint>

#include "guest/anim/draw_library.h"
#include "guest/anim/paired_move.h"
#include "runtime/vavodo.h"

using namespace anim;
namespace po = anim::pair_object;
namespace cq = anim::collision_query;

namespace {

constexpr uint32_t kRaise = 0x18AC9C;  // h: the sweep runs this high above the positions
constexpr uint32_t kSweepWord = 0x0080008E;

// One half: mover M (its position copied at `from`), partner Q, placement C.
bool reaches(uint32_t mover, uint32_t partner, uint32_t place, uint32_t from, uint32_t ra) {
    g_ecx = target_records::kTable;
    vavodo_call_args(sub_0005CC70, ra, {rd32(mover + po::kTargetIndex)});
    const uint32_t rec = g_eax;
    g_ecx = rec;
    vavodo_call(sub_0005C940, ra + 1);
    if ((g_eax & 0xFF) != 0) {
        g_ecx = rec;
        vavodo_call_args(sub_0005C200, ra + 2, {mover});
        g_ecx = rec;
        vavodo_call_args(sub_0005ADB0, ra + 3, {partner + game_object::kPosition});
        if ((g_eax & 0xFF) != 0) {
            g_ecx = rec;
            vavodo_call_args(sub_0005C200, ra + 4, {partner});
        }
        g_ecx = rec;
        vavodo_call(sub_0005C280, ra + 5);
        g_ecx = rec;
        vavodo_call_args(sub_0005ADB0, ra + 6, {place});
        if ((g_eax & 0xFF) == 0) return false;
        g_ecx = rec;
        vavodo_call_args(sub_0005D240, ra + 7, {from, place});
        return (g_eax & 0xFF) != 0;
    }
    const uint32_t mark = g_esp;
    const uint32_t q = vavodo_locals(cq::kBytes, 16);
    for (uint32_t i = 0; i < cq::kBytes; i += 4) wr32(q + i, 0);
    const float h = rdf(kRaise);
    const float mx = rdf(from), my = rdf(from + 4), mz = vavodo_f32(double(rdf(from + 8)) + h);
    const float cx = rdf(place), cy = rdf(place + 4), cz = rdf(place + 8) + h;
    put_vec4(q + cq::kStart, mx, my, mz, 1.0f);
    put_vec4(q + cq::kEnd, cx, cy, cz, 1.0f);
    put_vec4(q + cq::kDelta, cx - mx, cy - my, vavodo_f32(double(cz) - mz), 0.0f);
    const float r = rdf(mover + po::kRadius);
    wrf(q + cq::kRadius, r);
    wrf(q + cq::kRadiusSquared, r * r);
    wr32(q + cq::kMover, mover);
    wr32(q + cq::kPartner, partner);
    wr32(q + cq::kWord, kSweepWord);
    wr32(q + cq::kMask, 0);
    wr32(q + cq::kGroup, 0xFFFFFFFF);
    vavodo_call_cdecl(sub_00069A30, ra + 8, {q});
    const bool clear = (rd32(q + cq::kFlags) & cq::kHit) == 0;
    vavodo_locals_release(mark);
    return clear;
}

}  // namespace

// (A, B, CA, CB): al = 1 when A can reach CA and B can reach CB; the caller
// removes the arguments.
void sub_000266A0() {
    const uint32_t a = vavodo_arg(0), b = vavodo_arg(1), ca = vavodo_arg(2), cb = vavodo_arg(3);
    const uint32_t mark = g_esp;
    const uint32_t from = vavodo_locals(32, 16);
    guest_copy_words(from, a + game_object::kPosition, 4);
    guest_copy_words(from + 16, b + game_object::kPosition, 4);
    const bool first = reaches(a, b, ca, from, 0x000266A1);
    const bool second = reaches(b, a, cb, from + 16, 0x000266A1);
    vavodo_locals_release(mark);
    vavodo_set_al(first && second ? 1 : 0);
    vavodo_ret();
}
