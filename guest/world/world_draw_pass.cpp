// The world draw of one frame: the area bookkeeping cleared, the areas
// chosen (every area, the flagged ones, or the portal walk from the
// player's area) and drawn, the always-drawn area drawn with the full view,
// the areas seen stamped, then the generated geometry.
#include "guest/scene/scene_lists.h"
#include "guest/world/world_block.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

const uint32_t kHandler = 0x00108058;
const uint32_t kPhase = 5;
const uint32_t kPortalOutlines = 0x0018D700;  // u8
const uint32_t kAlwaysDrawn = 0x00171078;     // the area name
const uint32_t kActiveObjects = 0x00408B50, kRootWord = 0x00408B9C;
const uint32_t kRootWordOffset = 0x54;
const uint32_t kOne = 0x3F800000, kZero = 0;
// The +0x5C record: a point, the slot number of its texture animation and a word.
const uint32_t kRecordSlot = 0x0C, kRecordWord = 0x10;
const uint32_t kSlotBytes = 16;

// The caller's area index, or 0 when it lies outside the world's areas (it
// comes from the player's area word, which a collision tag can set).
int32_t checked_area(uint32_t w, int32_t index) {
    const int32_t n = static_cast<int32_t>(rd32(w + World::kAreaCount));
    if (index >= 0 && index < n) return index;
    VAVODO_LOG_ONCE("[WORLD] world drawn from area %d of %d: area 0 taken\n", index, n);
    return 0;
}

uint32_t area_at(uint32_t w, uint32_t i) { return rd32(rd32(w + World::kAreas) + 4 * i); }

// One area drawn through its tree and noted as visible: the area routine,
// whose light-list record stands for the driver's own.
void draw_area(uint32_t a, uint32_t view, uint32_t ra) {
    g_ecx = a;
    vavodo_call_args(sub_00044A70, ra, {view});
}

void record_view(uint32_t view, uint32_t index, uint32_t ra) {
    vavodo_call_cdecl(sub_00042580, ra, {index});
    if (g_eax != 0) {
        const uint32_t list = g_eax;
        g_ecx = view;
        vavodo_call_args(sub_0004EC90, ra + 1, {list});
    }
}

}  // namespace

// this = World, (area index, view, all-areas byte): the frame's areas drawn,
// the world's render passes run; pops 12.
void sub_00045430() {
    const uint32_t w = g_ecx, view = vavodo_arg(1), all = vavodo_arg(2) & 0xFF;
    const int32_t index = checked_area(w, static_cast<int32_t>(vavodo_arg(0)));
    vavodo_call_cdecl(sub_00048400, 0x00045431, {rd32(w + World::kAnimSlotCount), view});
    const bool flagged = rd8(WorldGlobals::kSwitchesOn) != 0;
    if (all) {
        for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(w + World::kAreaCount)); i++)
            draw_area(area_at(w, i), view, 0x00045432);
    } else if (flagged) {
        for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(w + World::kAreaCount)); i++) {
            if (rd8(rd32(WorldGlobals::kSwitches) + i) == 0) continue;
            draw_area(area_at(w, i), view, 0x00045435);
            record_view(view, i, 0x00045436);
        }
    } else {
        g_ecx = w;
        vavodo_call_args(sub_00044AC0, 0x00045438, {area_at(w, static_cast<uint32_t>(index)), 0, view, 0, 0});
    }
    vavodo_call(sub_000D3BA0, 0x00045439);
    wr32(kActiveObjects, g_eax);
    wr32(kRootWord, rd32(rd32(w + World::kTree) + kRootWordOffset));
    if (rd8(kPortalOutlines) != 0) {
        for (uint32_t k = 0; static_cast<int32_t>(k) < static_cast<int32_t>(rd32(w + World::kPortalCount)); k++) {
            const uint32_t p = rd32(w + World::kPortals) + WorldPortal::kBytes * k;
            for (uint32_t t : {WorldPortal::kTriangle0, WorldPortal::kTriangle1}) {
                g_ecx = p + t;
                vavodo_call_args(sub_00093520, 0x0004543A, {view, kOne, kOne, kZero, kOne});
            }
        }
    }
    if (!flagged) {
        for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(rd32(w + World::kAreaCount)); i++) {
            const uint32_t a = area_at(w, i);
            vavodo_call_cdecl(sub_001012E4, 0x0004543B, {a + WorldArea::kName, kAlwaysDrawn});
            if (g_eax != 0) continue;
            draw_area(a, view, 0x0004543C);
            record_view(view, rd32(a + WorldArea::kIndex), 0x0004543F);
            break;
        }
    }
    const uint32_t r = rd32(w + World::kDrawRecord);
    if (r != 0) {
        const uint32_t slot = rd32(r + kRecordSlot);
        if (slot < rd32(w + World::kAnimSlotCount)) {
            const uint32_t state = rd32(rd32(w + World::kAnimSlots) + kSlotBytes * slot + World::kAnimSlotState);
            vavodo_call_cdecl(sub_000237C0, 0x00045441,
                              {state, rd32(r), rd32(r + 4), rd32(r + 8), kOne, rd32(r + kRecordWord), 0});
        } else {
            VAVODO_LOG_ONCE("[WORLD] world record names animation slot %u of %u\n", slot, rd32(w + World::kAnimSlotCount));
        }
    }
    vavodo_call_cdecl(sub_000E47D0, 0x00045442, {view});
    vavodo_call_cdecl(sub_00048420, 0x00045443, {rd32(w + World::kAnimSlots)});
    vavodo_ret(12);
}

// (area index, view, all-areas byte): the world drawn for one frame. cdecl.
void sub_00045720() {
    const uint32_t given = vavodo_arg(0), view = vavodo_arg(1), all = vavodo_arg(2);
    const uint32_t record = vavodo_seh_link(kHandler, 0xFFFFFFFF);
    const int32_t index = checked_area(rd32(WorldGlobals::kWorld), static_cast<int32_t>(given));
    vavodo_icall(scene::kSceneMarkBegin, 0x00045721);
    vavodo_push32(kPhase);
    vavodo_icall(scene::kSceneMarkPhase, 0x00045722);
    g_esp += 4;
    vavodo_seh_state(record, 0);
    g_ecx = WorldGlobals::kBitSets;
    vavodo_call(sub_000442C0, 0x00045723);
    wr32(WorldGlobals::kVisibleCount, 0);
    g_ecx = rd32(WorldGlobals::kWorld);
    vavodo_call_args(sub_00045430, 0x00045724, {static_cast<uint32_t>(index), view, all});
    const uint32_t w = rd32(WorldGlobals::kWorld);
    g_ecx = WorldGlobals::kSeenTable;
    vavodo_call_args(sub_00044350, 0x00045725, {area_at(w, static_cast<uint32_t>(index)), w});
    vavodo_call_cdecl(sub_0001F440, 0x00045726, {view});
    vavodo_seh_state(record, 0xFFFFFFFF);
    vavodo_icall(scene::kSceneMarkEnd, 0x00045727);
    vavodo_seh_unlink(record);
    g_esp = record + 12;
    vavodo_ret();
}
