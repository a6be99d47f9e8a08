// The options screen's value display: the row labels, the two volume bars,
// the choice marks of rows 2 to 5 and the row cursor.
#include "guest/screens/level_select.h"
#include "guest/screens/options_screen.h"

#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = OptionsScreen;
using E = OptionsElements;
using app::MenuElement;

constexpr uint32_t kLabelColour = 0xFF9C978C, kCurrentColour = 0xFF77EAF8;
// Bar length = int(k0 + k1 * (k2 * volume)); the cursor's constants.
constexpr uint32_t kBarBase = 0x00173F44, kBarScale = 0x00173F48, kVolumeScale = 0x001705A4;
constexpr uint32_t kEffectsScale = 0x00173F4C, kRowStep = 0x00173F2C;
constexpr uint32_t kRowTops[] = {0x00173F40, 0x00173F3C, 0x00173F38, 0x00173F34, 0x00173F30};
constexpr uint32_t kRowFactors[] = {0x0018AC50, 0x00170444, 0x00170448};  // rows 3, 4, 5
constexpr uint32_t kChoiceX[] = {223, 341, 467};

// The current row's pair of mark pictures (slots 3 and 2), or the others' (5 and 4).
struct Marks {
    uint32_t first, second;
};

Marks marks_for(uint32_t self, uint32_t row) {
    const bool current = rd32(self + S::kRow) == row;
    return {rd32(E::picture(current ? 3 : 5)), rd32(E::picture(current ? 2 : 4))};
}

// The guest runtime's rounding conversion.
int32_t to_int(double v, uint32_t ra) {
    vavodo_fpush(v);
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

double volume(vavodo_fn get, uint32_t ra) {
    vavodo_call(get, ra);
    return vavodo_fpop();
}

int32_t bar_length(double v, uint32_t ra) {
    return to_int(rdf(kBarBase) + rdf(kBarScale) * (rdf(kVolumeScale) * v), ra);
}

// Pairs `first`.. of a row's choices: each pair takes the row's pictures
// and only the chosen pair is shown.
void show_choice(uint32_t self, uint32_t row, uint32_t first, uint32_t pairs, uint32_t chosen) {
    const Marks m = marks_for(self, row);
    for (uint32_t p = 0; p < pairs; p++) {
        const uint32_t a = E::at(first + 2 * p), b = E::at(first + 2 * p + 1);
        wr32(a + MenuElement::kPicture, m.first);
        wr32(b + MenuElement::kPicture, m.second);
        wr8(a + MenuElement::kOn, p == chosen ? 1 : 0);
        wr8(b + MenuElement::kOn, p == chosen ? 1 : 0);
    }
}

void volume_bar(uint32_t self, uint32_t row, uint32_t a, uint32_t b, vavodo_fn get, uint32_t ra) {
    const Marks m = marks_for(self, row);
    wr32(E::at(a) + MenuElement::kPicture, m.first);
    wr32(E::at(b) + MenuElement::kPicture, m.second);
    const int32_t n = bar_length(volume(get, ra), ra + 1);
    wr32(E::at(a) + MenuElement::kX, static_cast<uint32_t>(n));
    wr32(E::at(b) + MenuElement::kX, static_cast<uint32_t>(n));
}

uint32_t three_way_x(uint32_t value) { return kChoiceX[value < 2 ? value : 2]; }

bool switch_on() { return rd8(E::kSwitch) != 0; }

bool vibration_on(uint32_t ra) {
    vavodo_call_cdecl(sub_0001F870, ra, {0xFFFFFFFFu});
    return (g_eax & 0xFF) != 0;
}

uint32_t difficulty(uint32_t ra) {
    vavodo_call(sub_000D2390, ra);
    return g_eax & 0xFF;
}

uint32_t sound_mode(uint32_t ra) {
    vavodo_call(sub_000C3590, ra);
    return g_eax;
}

}  // namespace

// ecx this. Row 2: the sound mode's marks 7..12.
void sub_0007A700() {
    const uint32_t self = g_ecx;
    const uint32_t m = sound_mode(0x0007A701);
    if (m <= 2) show_choice(self, 2, 7, 3, m);
    vavodo_ret();
}

// ecx this. Row 3: marks 13/14 for the switch set, 15/16 for it clear.
void sub_0007A7C0() {
    show_choice(g_ecx, 3, 13, 2, switch_on() ? 0 : 1);
    vavodo_ret();
}

// ecx this. Row 4: marks 17/18 for vibration on, 19/20 for off.
void sub_0007A830() {
    const uint32_t self = g_ecx;
    show_choice(self, 4, 17, 2, vibration_on(0x0007A831) ? 0 : 1);
    vavodo_ret();
}

// ecx this. Row 5: the difficulty's marks 21..26.
void sub_0007A8B0() {
    const uint32_t self = g_ecx;
    const uint32_t d = difficulty(0x0007A8B1);
    if (d <= 2) show_choice(self, 5, 21, 3, d);
    vavodo_ret();
}

// ecx this. The cursor beside the current row's value, by the screen the
// options return to.
void sub_0007A540() {
    const uint32_t self = g_ecx;
    const uint32_t row = rd32(self + S::kRow);
    const double s = rdf(kRowStep);
    int32_t x = 0, y = 0;
    switch (row) {
    case 0:
        x = 234 - to_int(rdf(kEffectsScale) * (rdf(kVolumeScale) * volume(sub_000C3130, 0x0007A541)), 0x0007A542);
        y = 26;
        break;
    case 1:
        x = bar_length(volume(sub_000C30E0, 0x0007A543), 0x0007A544);
        y = to_int(rdf(kRowTops[0]) - s, 0x0007A545);
        break;
    case 2:
        x = static_cast<int32_t>(three_way_x(sound_mode(0x0007A546)));
        y = to_int(rdf(kRowTops[1]) - 2.0 * s, 0x0007A545);
        break;
    case 3:
        x = switch_on() ? 223 : 341;
        y = to_int(rdf(kRowTops[2]) - rdf(kRowFactors[0]) * s, 0x0007A545);
        break;
    case 4:
        x = vibration_on(0x0007A547) ? 223 : 341;
        y = to_int(rdf(kRowTops[3]) - rdf(kRowFactors[1]) * s, 0x0007A545);
        break;
    case 5:
        x = static_cast<int32_t>(three_way_x(difficulty(0x0007A548)));
        y = to_int(rdf(kRowTops[4]) - rdf(kRowFactors[2]) * s, 0x0007A545);
        break;
    default:
        vavodo_ret();  // no row, no place
        return;
    }
    const uint32_t at_x = static_cast<uint32_t>(x + 30), at_y = static_cast<uint32_t>(y + 23);
    const uint32_t back_to = rd32(self + S::kReturnTo);
    g_ecx = LevelSelectProgress::kElementArray;
    if (back_to == 4)
        vavodo_call_args(sub_000CB590, 0x0007A549, {30, at_x, at_y});
    else if (back_to == 1)
        vavodo_call_args(sub_000CB720, 0x0007A54A, {45, at_x, at_y});
    vavodo_ret();
}

// ecx this. Nothing off page 0.
void sub_0007A9C0() {
    const uint32_t self = g_ecx;
    if (rd32(self + S::kPage) != 0) {
        vavodo_ret();
        return;
    }
    const uint32_t row = rd32(self + S::kRow);
    for (uint32_t k = 0; k < S::kRows; k++)
        wr32(E::at(E::kLabel + k) + MenuElement::kColour, k == row ? kCurrentColour : kLabelColour);
    volume_bar(self, 0, 1, 5, sub_000C3130, 0x0007A9C1);
    volume_bar(self, 1, 2, 6, sub_000C30E0, 0x0007A9C3);
    for (vavodo_fn f : {sub_0007A700, sub_0007A7C0, sub_0007A830, sub_0007A8B0}) {
        g_ecx = self;
        vavodo_call(f, 0x0007A9C5);
    }
    if (rd8(self + S::kInGame) == 0) {
        g_ecx = self;
        vavodo_call(sub_0007A540, 0x0007A9C6);
    }
    vavodo_ret();
}
