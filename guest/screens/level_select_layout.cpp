// The level-select screen's one-time layout of its menu records: the map
// records' pictures, which rank rows and place rows show, and the two
// positions measured after the panel's last text. The text-buffer records'
// pictures and the records' text pointers stay as their templates set them:
// which record receives which is not known here.
#include "guest/app/menu_element.h"
#include "guest/app/string_text.h"
#include "guest/screens/level_select.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

constexpr uint32_t kMapRecords = 0x00429B20, kPanelRecords = 0x0042E198;
constexpr uint32_t kMeasuredText = 140, kMeasuredFont = 0;

uint32_t record(uint32_t block, uint32_t i) { return block + app::MenuElement::kBytes * i; }
void show(uint32_t i, bool on) { wr8(record(kMapRecords, i) + app::MenuElement::kOn, on ? 1 : 0); }

bool level_byte(uint32_t level, uint32_t hero, uint32_t ra) {
    vavodo_call_cdecl(sub_000D2420, ra, {level, hero});
    return (g_eax & 0xFF) == 1;
}
bool available(uint32_t place, uint32_t ra) {
    vavodo_call_cdecl(sub_000739A0, ra, {place});
    return (g_eax & 0xFF) != 0;
}

}  // namespace

// ecx the screen (not read).
void sub_00074750() {
    // Pictures of the first 30 map records: asset entries 0, 38..53, 55..67.
    uint32_t entry = 0;
    for (uint32_t i = 0; i < 30; i++) {
        wr32(record(kMapRecords, i) + app::MenuElement::kPicture, rd32(FrontEndAssetSlots::at(entry)));
        entry = entry == 0 ? 38 : entry == 53 ? 55 : entry + 1;
    }
    show(1, true);
    show(2, true);
    for (uint32_t level = 2; level <= 10; level++) {
        bool any = false;
        for (uint32_t hero = 1; hero <= 3 && !any; hero++) any = level_byte(level, hero, 0x00074751);
        show(level + 1, any);
    }
    const bool place7 = available(7, 0x00074752);
    for (uint32_t i = 17; i <= 20; i++) show(i, place7);
    show(21, level_byte(LevelSelectProgress::kFourthHeroLevel, 4, 0x00074753));
    const bool place6 = available(6, 0x00074754);
    for (uint32_t i = 22; i <= 25; i++) show(i, place6);
    const bool place4 = available(4, 0x00074755);
    for (uint32_t i = 26; i <= 29; i++) show(i, place4);
    const uint32_t text = app::string_text(kMeasuredText, 0x00074756);
    vavodo_call_cdecl(sub_0003EEA0, 0x00074757, {kMeasuredFont, text});
    const uint32_t width = g_eax;
    const uint32_t x0 = rd32(record(kPanelRecords, 35) + app::MenuElement::kX);
    wr32(record(kPanelRecords, 37) + app::MenuElement::kX, x0 + 3 + width);
    wr32(record(kPanelRecords, 38) + app::MenuElement::kX, x0 + 35 + width);
    vavodo_ret();
}
