// Special-move meters per player and the rating gauge.
#include "mods/coop_hud/meters.h"

#include <cstring>

#include "mods/coop/coop_pp.h"
#include "mods/coop/coop_slots.h"
#include "runtime/contiguous_memory.h"
#include "runtime/guest_memory.h"

uint8_t coop_gm_p2a[kMeterBytes];
uint32_t coop_gm_p2s[kMeterWords];
int32_t coop_gm_lv;
int32_t coop_p2_meter_ok;
COOP_PP_GLOBAL(uint8_t, coop_gmx_a[kMeterBytes], {});
COOP_PP_GLOBAL(uint32_t, coop_gmx_s[kMeterWords], {});
COOP_PP_GLOBAL(int32_t, coop_gmx_lv, 0);
COOP_PP_GLOBAL(int32_t, coop_gmx_ok, 0);
uint32_t coop_p2rec_mem_[3];

namespace {
constexpr uint32_t kNoRecordBlock = 0x004BB300;
}  // namespace

uint32_t coop_p2rec_va() {
    uint32_t& block = coop_p2rec_mem_[coop_slot_cur];
    if (!block) {
        block = xbox_ContiguousAlloc(kRecordBlockBytes, 16);
        if (block) vavodo_fill(block, 0, kRecordBlockBytes);
    }
    return block ? block : kNoRecordBlock;
}

void coop_rec_gauge(uint32_t, int32_t* fill, int32_t* span) {
    *fill = 0;
    *span = 1;
}

uint32_t coop_px_meter_el(int, int, uint32_t) { return 0; }
uint32_t coop_p2_meter_el(int, uint32_t) { return 0; }
int mk_coop_p2_gauge_on() { return 0; }

void coop_hud_meters_reset_for_tests() {
    std::memset(coop_gm_p2a, 0, sizeof coop_gm_p2a);
    std::memset(coop_gm_p2s, 0, sizeof coop_gm_p2s);
    coop_gm_lv = coop_p2_meter_ok = 0;
}
