// The level-select map's texts and panel elements: hiding every place
// marker and accent, and the hero line of the place panel.
#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

constexpr uint32_t kMarkerIndexes = PlaceMarker::kTable + PlaceMarker::kElementIndex;
constexpr uint32_t kMarkerEnd = PlaceMarker::kTable + 16 * LevelEntry::kCount + PlaceMarker::kElementIndex;
constexpr uint32_t kFirstAccent = 28, kAccents = 10;

constexpr uint32_t kSeparator = 0x00173E3C;
constexpr uint32_t kTitleTable = 0x000746D0, kRankTable = 0x000746E0;
constexpr uint32_t kHeroLine = 0x0042D5C8, kHeroLineUnits = 128;
constexpr uint32_t kHeroRowsShown[] = {0x0042D5B4, 0x0042D690, 0x0042D76C, 0x0042D848};
constexpr uint32_t kSeparatorBytes = 256;

void append(uint32_t source, uint32_t ra) { vavodo_call_cdecl(sub_000C9150, ra, {kHeroLine, source}); }

// ecx the element array. Entry 0x000744C0: esi the first marker's index
// word, the saved esi above the return address.
void body_000744B0(int at) {
    switch (at) {
    case 0: break;
    case 1: goto markers;
    }
    vavodo_push32(g_esi);
    g_esi = kMarkerIndexes;
markers:
    VAVODO_LABEL(0x000744C0);
    for (; g_esi < kMarkerEnd; g_esi += 16) show_map_element(rd32(PlaceElements::at(rd32(g_esi))), 0, 0x000744B1);
    for (uint32_t k = 0; k < kAccents; k++) show_map_element(rd32(PlaceElements::at(kFirstAccent + k)), 0, 0x000744B2);
    g_esi = vavodo_pop32();
    vavodo_ret();
}

}  // namespace

void sub_000744B0() { body_000744B0(0); }
void sub_000744C0() { body_000744B0(1); }

// ecx this; eax what the last append left. The panel's hero line: the
// hero's title, separator, string 29, separator and the hero's rank text
// (string 83 while the hero has not beaten level 12).
void sub_000745A0() {
    const uint32_t self = g_ecx;
    for (uint32_t k = 0; k < 4; k++) wr8(kHeroRowsShown[k], k == 0 ? 1 : 0);
    const int32_t place = static_cast<int32_t>(rd32(self + LevelSelectScreen::kPlace));
    const uint32_t slot = place == 22 ? 0 : place == 24 ? 1 : place == 26 ? 2 : 3;
    const uint32_t title_case = rd32(kTitleTable + 4 * slot);
    uint32_t title = 0;
    switch (title_case) {
    case 0x000745EC: title = 116; break;
    case 0x000745F5: title = 117; break;
    case 0x000745FE: title = 118; break;
    case 0x00074607: title = 119; break;
    default: vavodo_ijump(title_case); return;
    }
    const uint32_t hero = slot + 1;
    vavodo_call_cdecl(sub_000C90D0, 0x000745A2, {kHeroLine, app::string_text(title, 0x000745A1), kHeroLineUnits});
    vavodo_call_cdecl(sub_000D2440, 0x000745A3, {12, hero});
    const uint32_t rank = g_eax;
    const uint32_t mark = g_esp;
    const uint32_t separator = vavodo_locals(kSeparatorBytes, 4);
    vavodo_call_cdecl(sub_000C9080, 0x000745A4, {kSeparator, separator});
    append(separator, 0x000745A5);
    append(app::string_text(29, 0x000745A6), 0x000745A7);
    append(separator, 0x000745A8);
    vavodo_call_cdecl(sub_000D2420, 0x000745A9, {LevelSelectProgress::kFourthHeroLevel, hero});
    if ((g_eax & 0xFF) == 1) {
        if (rank <= 3) {
            const uint32_t rank_case = rd32(kRankTable + 4 * rank);
            uint32_t id = 0;
            switch (rank_case) {
            case 0x00074693: id = 450; break;
            case 0x0007469A: id = 451; break;
            case 0x000746A1: id = 452; break;
            case 0x000746A8: id = 453; break;
            default: vavodo_ijump(rank_case); return;  // the case runs on this frame
            }
            append(app::string_text(id, 0x000745AA), 0x000745AB);
        }
    } else {
        append(app::string_text(83, 0x000745AC), 0x000745AD);
    }
    vavodo_locals_release(mark);
    vavodo_ret();
}
