// The level-select place panel: the texts, frame, place text and hit
// boxes of the place under the cursor, its hero rows and the two mode
// markers.
#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"

#include "guest/script/case_rank.h"
#include "guest/text/string_tables.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

constexpr uint32_t kSeparator = 0x00173E3C;
constexpr uint32_t kSeparatorBytes = 256;
constexpr uint32_t kElementBytes = 220;
constexpr uint32_t kRowShown = 0x0042D5B4, kRowLine = 0x0042D5C8, kRowUnits = 128;
constexpr uint32_t kRowCases = 0x0007540C, kResultCases = 0x0007541C;
constexpr uint32_t kRowsBegin = 0x00075250, kRowsCode = 0x0007540C;

constexpr uint32_t kFirstMarkerPicture = 0x0043066C, kFirstMarkerColour = 0x004306B0;
constexpr uint32_t kSecondMarkerPicture = 0x00430824, kSecondMarkerColour = 0x00430868;
constexpr uint32_t kHeroName = 0x00430958;
constexpr uint32_t kHighlighted = 0xFF4DDAF4, kPlain = 0xFF678192;


constexpr uint32_t kPanelTexts[] = {0x0042D330, 0x0042D40C, 0x0042D4E8};
constexpr uint32_t kFrameIds[] = {0x001B1EE4, 0x001B1F04};
constexpr uint32_t kHitBoxShown = 0x00429B44, kFirstHitBox = 30, kLastHitBox = 63;

void hide_hero_rows() {
    for (uint32_t r = 0; r < 4; r++) wr8(kRowShown + kElementBytes * r, 0);
}

void panel_text(uint32_t k, uint32_t id, uint32_t ra) { wr32(kPanelTexts[k], app::string_text(id, ra)); }

// The frame, the place's text element and its hit boxes.
void frame_and_hit_boxes(uint32_t self) {
    const uint32_t place = rd32(self + LevelSelectScreen::kPlace);
    const bool map_place = static_cast<int32_t>(place) < 12;
    for (uint32_t k = 0; k < 2; k++)
        show_map_element(rd32(kFrameIds[k]), (k == 1) == map_place ? 1u : 0u, 0x00076446);
    restart_effect_at_place(map_place ? 29u : 28u, place, 0x00076447);
    for (uint32_t e = kFirstHitBox; e <= kLastHitBox; e++) wr8(kHitBoxShown + kElementBytes * e, 0);
    const uint32_t first = rd32(LevelEntry::at(place) + LevelEntry::kFirstHitBox);
    const uint32_t count = rd32(LevelEntry::at(place) + LevelEntry::kHitBoxes);
    for (uint32_t n = 0; n < count; n++) wr8(kHitBoxShown + kElementBytes * (first + n), 1);
}

// ecx this. Entry 0x000765C0 (an unavailable place): ecx 28 x place, esi
// this, the saved esi above the return address. Entry 0x000764BC (the third
// text, the hero rows hidden, the frame and hit boxes): esi this, the third
// text's id pushed above the saved esi.
void body_00076440(int at) {
    switch (at) {
    case 0: break;
    case 1: goto unavailable;
    case 2: goto third_text;
    }
    vavodo_push32(g_esi);
    g_esi = g_ecx;
    {
        const uint32_t self = g_esi;
        const int32_t place = static_cast<int32_t>(rd32(self + LevelSelectScreen::kPlace));
        const uint32_t p = static_cast<uint32_t>(place);
        const bool ordinary = place < 12 && rd32(LevelEntry::at(p) + LevelEntry::kKind) == 1;
        const bool fixed_hero = place == 12 || place == 22 || place == 24 || place == 26;
        bool open = false;
        if (ordinary) {
            const uint32_t level = rd32(LevelEntry::at(p) + LevelEntry::kLevelNumber);
            wr32(self + LevelSelectScreen::kLevel, level);
            open = place_available(level, 0x00076441);
        } else {
            if (!fixed_hero) wr32(self + LevelSelectScreen::kLevel, 0xFFFFFFFFu);
            open = place_available(p, 0x00076442);
        }
        if (!open) {
            g_ecx = 28 * p;
            goto unavailable;
        }
        panel_text(0, rd32(PlaceTexts::at(p, 2)), 0x00076443);
        panel_text(1, rd32(PlaceTexts::at(p, 3)), 0x00076443);
        if (ordinary || fixed_hero) {
            panel_text(2, 0, 0x00076443);
            g_ecx = self;
            if (ordinary) {
                vavodo_call(sub_00075250, 0x00076444);
            } else {
                vavodo_call(sub_000745A0, 0x00076445);
            }
        } else {
            vavodo_push32(rd32(PlaceTexts::at(p, 4)));
            goto third_text;
        }
        goto common;
    }
unavailable:
    VAVODO_LABEL(0x000765C0);
    {
        const uint32_t texts = PlaceTexts::kTable + g_ecx;
        panel_text(0, rd32(texts), 0x00076448);
        panel_text(1, rd32(texts + 4), 0x00076448);
        vavodo_push32(rd32(texts + 20));
    }
third_text:
    VAVODO_LABEL(0x000764BC);
    g_ecx = text::kGameTexts;
    vavodo_call(sub_0003FA60, 0x00076449);  // its id pushed above
    wr32(kPanelTexts[2], g_eax);
    hide_hero_rows();
common:
    frame_and_hit_boxes(g_esi);
    g_esi = vavodo_pop32();
    vavodo_ret();
}

}  // namespace

void sub_00076440() { body_00076440(0); }
void sub_000765C0() { body_00076440(1); }
void sub_000764BC() { body_00076440(2); }

// ecx this: one row per hero with its name and its result on the place;
// the fourth row only once the fourth hero is won, the first two places
// show the first row alone.
void sub_00075250() {
    const uint32_t self = g_ecx;
    const uint32_t place = rd32(self + LevelSelectScreen::kPlace);
    const uint32_t rows = level_select_hero_count(0x00075251);
    const bool four = rows == 4;
    if (!four) wr8(kRowShown + kElementBytes * 3, 0);
    for (uint32_t r = 0; r < rows; r++) {
        const uint32_t hero = r + 1, shown = kRowShown + kElementBytes * r, line = kRowLine + kElementBytes * r;
        wr8(shown, 1);
        const uint32_t row_case = rd32(kRowCases + 4 * r);
        const int32_t row = script::case_rank(kRowCases, 4, row_case, kRowsBegin, kRowsCode, 4);
        if (row < 0) {
            vavodo_ijump(row_case);
            return;
        }
        const uint32_t name = row == 0 ? (place == 0 ? 119 : 116) : 116 + static_cast<uint32_t>(row);
        vavodo_call_cdecl(sub_000C90D0, 0x00075254, {line, app::string_text(name, 0x00075253), kRowUnits});
        vavodo_call_cdecl(sub_000D2440, 0x00075255, {place & 0xFF, hero});
        const uint32_t result = g_eax;
        const uint32_t mark = g_esp;
        const uint32_t separator = vavodo_locals(kSeparatorBytes, 4);
        vavodo_call_cdecl(sub_000C9080, 0x00075256, {kSeparator, separator});
        vavodo_call_cdecl(sub_000C9150, 0x00075257, {line, separator});
        vavodo_call_cdecl(sub_000C9150, 0x00075259, {line, app::string_text(29, 0x00075258)});
        vavodo_call_cdecl(sub_000C9150, 0x0007525A, {line, separator});
        if (hero_beat_level(place, hero, 0x0007525B)) {
            if (result <= 3) {
                const uint32_t result_case = rd32(kResultCases + 4 * result);
                const int32_t k = script::case_rank(kResultCases, 4, result_case, kRowsBegin, kRowsCode, 4);
                if (k < 0) {
                    vavodo_ijump(result_case);  // the case runs on this frame
                    return;
                }
                vavodo_call_cdecl(sub_000C9150, 0x0007525D, {line, app::string_text(450 + static_cast<uint32_t>(k), 0x0007525C)});
            }
        } else {
            vavodo_call_cdecl(sub_000C9150, 0x0007525F, {line, app::string_text(83, 0x0007525E)});
        }
        vavodo_locals_release(mark);
        if (r > 0 && place <= 1) wr8(shown, 0);
    }
    vavodo_ret();
}

// ecx this: the place picture (modes 0 and 1) or the hero's name (mode 2),
// then both mode markers, highlighted in modes 3 and 4.
void sub_000763B0() {
    const uint32_t self = g_ecx;
    const int32_t mode = static_cast<int32_t>(rd32(self + LevelSelectScreen::kPanelMode));
    if (mode == 0 || mode == 1) {
        g_ecx = self;
        vavodo_call(sub_00074EE0, 0x000763B1);
    } else if (mode == 2) {
        wr32(kHeroName, app::string_text(116 + rd32(self + LevelSelectScreen::kHeroSlot), 0x000763B2));
    }
    wr32(kFirstMarkerPicture, rd32(FrontEndAssetSlots::at(mode == 3 ? 34 : 33)));
    wr32(kFirstMarkerColour, mode == 3 ? kHighlighted : kPlain);
    wr32(kSecondMarkerPicture, rd32(FrontEndAssetSlots::at(mode == 4 ? 36 : 35)));
    wr32(kSecondMarkerColour, mode == 4 ? kHighlighted : kPlain);
    vavodo_ret();
}
