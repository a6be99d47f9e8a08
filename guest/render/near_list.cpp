// The near list's insert: a candidate light is appended while the list has
// room; once it is full it replaces the pair with the smallest stored
// distance below the search's start value, when it lies nearer still.
#include "guest/render/render_records.h"

#include "runtime/vavodo.h"

using render::LightActor;
using render::NearList;
using render::RenderRecordSet;

namespace {

const uint32_t kSearchStart = 0x00170618;  // f32: the search's starting minimum

}  // namespace

// ecx NearList; (p.x, p.y, p.z, p.w, candidate, max); pops 24. No result;
// the x87 stack as found.
void sub_00022CB0() {
    const uint32_t list = g_ecx, cand = vavodo_arg(4);
    const int32_t max = static_cast<int32_t>(vavodo_arg(5));
    const int32_t count = static_cast<int32_t>(rd32(list + NearList::kCount));
    const uint32_t pos = cand + game_object::kPosition;
    const float dx = vavodo_f32(static_cast<double>(vavodo_argf(0)) - rdf(pos));
    const float dy = vavodo_f32(static_cast<double>(vavodo_argf(1)) - rdf(pos + 4));
    const float dz = vavodo_f32(static_cast<double>(vavodo_argf(2)) - rdf(pos + 8));
    const double xx = vavodo_f32(static_cast<double>(dx) * dx), yy = vavodo_f32(static_cast<double>(dy) * dy),
                 zz = vavodo_f32(static_cast<double>(dz) * dz);
    const float d = vavodo_f32(std::sqrt(static_cast<double>(vavodo_f32(vavodo_f32(xx + yy) + zz))));
    const uint32_t rec = RenderRecordSet::record(rd32(cand + LightActor::kIndex));

    if (count < 0) {
        VAVODO_LOG_ONCE("[LIGHT] near list 0x%08X holds count %d; candidate dropped\n", list, count);
    } else if (count <= 2 && count < max) {
        wr32(list + NearList::kRecords + 4 * static_cast<uint32_t>(count), rec);
        wrf(list + NearList::kDistances + 4 * static_cast<uint32_t>(count), d);
        wr32(list + NearList::kCount, static_cast<uint32_t>(count + 1));
    } else {
        if (max > static_cast<int32_t>(NearList::kPairs))
            VAVODO_LOG_ONCE("[LIGHT] near list searched with max %d; only its %u pairs are read\n", max,
                            NearList::kPairs);
        const int32_t pairs = max < static_cast<int32_t>(NearList::kPairs) ? max : NearList::kPairs;
        double best = rdf(kSearchStart);
        int32_t idx = -1;
        for (int32_t k = 0; k < pairs; k++) {
            const double dk = rdf(list + NearList::kDistances + 4 * static_cast<uint32_t>(k));
            if (dk < best) {  // false for a NaN on either side; equal keeps the lower index
                best = dk;
                idx = k;
            }
        }
        if (idx >= 0 && best > d) {
            wr32(list + NearList::kRecords + 4 * static_cast<uint32_t>(idx), rec);
            wrf(list + NearList::kDistances + 4 * static_cast<uint32_t>(idx), d);
        }
    }
    vavodo_ret(24);
}
