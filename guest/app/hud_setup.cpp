// The HUD's set-up at level start: the groups copied from their templates,
// the drawing switch published, the show flags and HUD globals reset, the
// fade made black; then the level's HUD pictures loaded and handed to the
// health bar, the experience bar and the panels, and the health bar laid
// out for the hero's health upgrades. Caller-cleaned.
#include "guest/app/game_progress.h"
#include "guest/app/hud.h"
#include "guest/app/menu_quad.h"
#include "guest/app/package_area.h"
#include "runtime/vavodo.h"

using app::Hud;
using app::LevelState;
using app::MenuElement;
using app::PackageArea;
using app::TextTable;

namespace {

constexpr uint32_t kDirectory = PackageArea::kShared + PackageArea::kTable;  // package area kind 0
constexpr uint32_t kLoadTexture = 11 * 4;                                   // the view's slot

// Words cleared at level start (the eight-word tables of the panels apart).
constexpr uint32_t kClearedWords[] = {
    0x4A72C8, 0x4A32F4, 0x4A32F8, 0x4A79C0, 0x4A0390, 0x4A6C80, 0x4A7E60, 0x4A79BC, 0x4A6CA4,
    0x4A1AD0, 0x4A82BC, 0x4A8488, 0x4A5EA8, 0x4A55E0, 0x4A90C8, 0x4A84B4, 0x4A3750, 0x4A848C,
    0x4A7E18, 0x4A79B4, 0x4A7E14, 0x4A5EA4, 0x4A62FC, 0x4A374C, 0x4A7E3C, 0x4A72C4, 0x4A79B8,
    0x4A82B4, 0x4A6CBC, 0x4A32FC, 0x4A5598, 0x4A90CC, 0x4A6C7C, 0x4A55B8};
constexpr uint32_t kPanelTables[] = {0x4A3754, 0x4A8490, 0x4A55C0, 0x4A5A34, 0x4A7E40, 0x4A7E1C, 0x4A6C84};

void set_on(uint32_t component, uint32_t n, uint8_t on) { wr8(Hud::item(component, n) + MenuElement::kOn, on); }

void set_picture(uint32_t component, uint32_t n, uint32_t pic) {
    wr32(Hud::item(component, n) + MenuElement::kPicture, rd32(Hud::picture(pic)));
}

// The level's type-350 resources as textures, by their picture index.
void load_pictures() {
    for (uint32_t n = 0; n < Hud::kPictureCount; n++) wr32(Hud::picture(n), 0);
    const int32_t count = static_cast<int32_t>(rd32(kDirectory + TextTable::kCount));
    const uint32_t base = rd32(kDirectory + TextTable::kBuffer), entries = rd32(kDirectory + TextTable::kEntries);
    for (int32_t i = 0; i < count; i++) {
        const uint32_t entry = entries + TextTable::kEntryBytes * static_cast<uint32_t>(i);
        if (rd32(entry + TextTable::kType) != Hud::kPictureType) continue;
        const uint32_t index = rd32(entry + TextTable::kKey);
        if (index >= Hud::kPictureCount) {  // the level's data: its table holds 114
            VAVODO_LOG_ONCE("[HUD] picture index %d outside 0-113\n", static_cast<int32_t>(index));
            continue;
        }
        vavodo_vcall_args(rd32(app::kCurrentView), kLoadTexture, 0x000CCC11,
                          {base + rd32(entry + TextTable::kOffset)});
        wr32(Hud::picture(index), g_eax);
    }
}

void give_pictures() {
    set_picture(0, 7, 7);
    set_picture(0, 8, 7);
    set_picture(0, 0, 1);
    set_picture(0, 16, 0);
    set_picture(0, 24, 6);
    const uint32_t bar[][2] = {{0, 24}, {1, 12}, {2, 12}, {3, 21}, {4, 10}, {5, 22}, {6, 20},
                               {7, 26}, {8, 25}, {9, 27}, {10, 23}, {11, 14}, {12, 28}, {13, 15}};
    for (const auto& [n, pic] : bar) set_picture(1, n, pic);
    for (uint32_t c = 2; c <= 6; c++) {
        set_picture(c, 0, 29);
        set_picture(c, 1, 7);
        set_picture(c, 2, 7);
    }
    for (uint32_t n = 7; n <= 14; n++) set_on(1, n, 0);
    const uint32_t dial = Hud::item(1, 5);
    wr32(dial + MenuElement::kSweep, 0);
    const double start = static_cast<double>(rdf(Hud::kStartAngleFactor)) * rdf(Hud::kFullPie) -
                         rdd(Hud::kMeterStartAngle);
    wr32(dial + MenuElement::kStartAngle, vavodo_bits(vavodo_f32(start)));
}

// Rows A (items 0..6), B (9..15) and C (16..22) of the health bar: one
// segment per upgrade, the last one's end pieces, the extra width in item 9.
void lay_out_upgrades() {
    vavodo_call(sub_000CCA50, 0x000CCC12);
    const uint32_t t = g_eax;
    wr32(Hud::kHealthExtraWidth, 0);
    if (t == 0) {
        for (uint32_t k = 1; k <= 6; k++) {
            set_on(0, k, 0);
            set_on(0, 9 + k, 0);
            set_on(0, 16 + k, 0);
        }
        set_on(0, 9, 0);
        return;
    }
    const uint32_t last = t < 6 ? t : 6;  // the upgrade routine answers 0 to 6
    for (uint32_t k = 6; k > last; k--) {
        set_on(0, k, 0);
        set_on(0, 9 + k, 0);
        set_on(0, 16 + k, 0);
    }
    for (uint32_t k = last; k >= 1; k--) {
        set_on(0, k, 1);
        set_on(0, 9 + k, 1);
        set_on(0, 16 + k, 1);
        set_picture(0, k, k == last ? 3 : 5);
        set_picture(0, 9 + k, k == last ? 2 : 4);
    }
    const uint32_t width = 28 + 27 * (last - 1);
    wr32(Hud::kHealthExtraWidth, width);
    const uint32_t item9 = Hud::item(0, 9);
    wr32(item9 + MenuElement::kW, width);
    set_picture(0, 9, Hud::kBarPicture);
    set_on(0, 9, 1);
}

}  // namespace

// HUD pictures and the health-upgrade layout.
void sub_000CCC10() {
    load_pictures();
    give_pictures();
    lay_out_upgrades();
    vavodo_ret();
}

// HUD set-up at level start.
void sub_000CF4B0() {
    for (uint32_t c : Hud::kCopyOrder)
        vavodo_call_cdecl(sub_000C88A0, 0x000CF4B1,
                          {Hud::kGroups[c].templ, Hud::kGroups[c].live, Hud::kGroups[c].items, MenuElement::kBytes});
    wr8(Hud::kDrawing, 1);
    vavodo_call_cdecl(sub_000E4E00, 0x000CF4B2, {Hud::kDrawingName, Hud::kDrawing});
    for (uint32_t c = 0; c < Hud::kComponents; c++) wr8(Hud::kShowFlags + c, c < 2 ? 1 : 0);
    const uint32_t level = rd32(LevelState::kNumber);
    for (uint32_t n = 24; n <= 26; n++) set_on(0, n, level != 0 && level != 1 ? 1 : 0);
    for (uint32_t table : kPanelTables)
        for (uint32_t i = 0; i < 8; i++) wr32(table + 4 * i, 0);
    for (uint32_t a : kClearedWords) wr32(a, 0);
    wr8(Hud::kCounterReached, 0);
    wr8(Hud::kIndicatorForced, 0);
    wr32(Hud::kIndicatorSeenB, 0xFFFFFFFF);
    wr32(Hud::kIndicatorSeenA, 0xFFFFFFFF);
    wr32(Hud::kBlinkClock, rd32(Hud::kBlinkPeriod));
    wr32(Hud::kMeterScale, vavodo_bits(100.0f));
    wr32(Hud::kLetterboxState, Hud::kOff);
    wr32(Hud::kLetterboxDuration, rd32(Hud::kLetterboxTime));
    wr32(Hud::kVillagersLeft, 8);
    wr32(Hud::kProgressNumber, 1);
    g_ecx = Hud::kFade;
    vavodo_call_args(sub_0003EBE0, 0x000CF4B3, {0, 0, 0});
    vavodo_call(sub_000CCC10, 0x000CF4B4);
    vavodo_ret();
}
