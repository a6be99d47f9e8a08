// A convex polygon clipped to the six planes of a view record: the edge step
// per edge and plane, alternating between the caller's point list and the
// record's own buffer, so that the sixth pass ends in the caller's list.
#include "guest/core/view_record.h"
#include "runtime/vavodo.h"

using namespace view_record;

// ecx view; (count, points, cut): eax = the points left in the caller's list,
// or 0 when fewer than three are; the cut byte and +0x40D say plane 0 cut
// it; pops 12.
void sub_000F7DD0() {
    const uint32_t view = g_ecx, count = vavodo_arg(0), points = vavodo_arg(1), cut = vavodo_arg(2);
    // A convex polygon gains at most one point per plane: the record's ten
    // points hold the passes of at most five. A larger one would overrun
    // the buffer into the bytes after it, so it is refused untouched.
    if (count > kBufferPoints / 2) {
        VAVODO_LOG_ONCE("[CLIP] polygon of %u points refused\n", count);
        wr32(view + kOutCount, 0);
        g_eax = 0;
        vavodo_ret(12);
        return;
    }
    wr32(view + kOutCount, count);
    wr8(view + kCrossed, 0);
    wr8(cut, 0);
    wr32(view + kOutNext, view + kBuffer);
    uint32_t source = points;
    const uint32_t mark = g_esp;
    const uint32_t normal = vavodo_locals(16, 4);
    const double sign = rdf(kSign);
    for (uint32_t k = 0; k < 6; k++) {
        const uint32_t pl = plane(view, k);
        const uint32_t n = rd32(view + kOutCount), destination = rd32(view + kOutNext);
        wr32(view + kOutCount, 0);
        for (uint32_t c = 0; c < 4; c++) wrf(normal + 4 * c, vavodo_f32(sign * rdf(pl + 4 * c)));
        const uint32_t distance = rd32(pl + kPlaneD) ^ 0x80000000u;  // -d
        uint32_t last = source;
        for (uint32_t i = 0; i + 1 < n; i++) {
            g_ecx = view;
            vavodo_call_args(sub_000F7D20, 0x000F7DD1, {normal, distance, source + 16 * i, source + 16 * (i + 1)});
            last = source + 16 * (i + 1);
        }
        g_ecx = view;
        vavodo_call_args(sub_000F7D20, 0x000F7DD2, {normal, distance, last, source});
        if (rd32(view + kOutCount) == 0) {
            vavodo_locals_release(mark);
            g_eax = 0;
            vavodo_ret(12);
            return;
        }
        if (k == 0 && rd8(view + kCrossed)) {
            wr8(view + kFirstCut, 1);
            wr8(cut, 1);
        }
        wr32(view + kOutNext, source);
        source = destination;
    }
    vavodo_locals_release(mark);
    const uint32_t left = rd32(view + kOutCount);
    if (left > 2) {
        g_eax = left;
    } else {
        wr32(view + kOutCount, 0);
        g_eax = 0;
    }
    vavodo_ret(12);
}
