// The level-select hero labels: a text and a counter over each figure of
// the room, placed at the projected anchor of the figure and faded by the
// room item's float.
#include "guest/screens/level_select.h"
#include "guest/screens/level_select_calls.h"
#include "runtime/vavodo.h"

using namespace screens;

namespace {

using S = LevelSelectScreen;

constexpr uint32_t kElementBytes = 220;
// The two blocks lie 0x370 bytes apart, which is 4 x 220, so four text elements fit before the
// counters begin and the figure index must stay within 0..3.
constexpr uint32_t kLabels = 0x0042DAB8, kCounters = 0x0042DE28;
constexpr uint32_t kX = 0x08, kY = 0x0C, kColour = 0x20, kSecondOn = 0x30, kText = 0x34, kBuffer = 0x38,
                   kSecondColour = 0xC0;
constexpr uint32_t kFigureHeroes = 0x001A40F4;
constexpr uint32_t kRoom = 0x0049F440, kRenderView = 0x0049F444;
constexpr uint32_t kFadeScale = 0x00173E60;
constexpr uint32_t kXScale = 0x00173E5C, kXOffset = 0x0018AC38, kXShift = 0x001705F8;
constexpr uint32_t kYOffset = 0x00173E54, kYScale = 0x00173E58;
constexpr int32_t kAlwaysCounted = 14;
constexpr uint32_t kLocked = 80, kBeaten = 81, kCounted = 700;
constexpr uint32_t kRa = 0x00075431;

// The integer toward zero, through the runtime's conversion.
int32_t truncate(double v, uint32_t ra) {
    // The argument travels on the runtime's floating-point stack, so it has to be pushed before
    // the call; the integer comes back in eax.
    vavodo_fpush(v);
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

float element_of(uint32_t matrix, uint32_t row, uint32_t column) {
    g_ecx = matrix;
    vavodo_call_args(sub_000237A0, kRa + 2, {row, column});
    return rdf(g_eax);
}

void place(uint32_t element, uint32_t colour, int32_t x, int32_t y, uint32_t fade) {
    wr32(element + kColour, colour);
    wr32(element + kX, static_cast<uint32_t>(x));
    wr32(element + kY, static_cast<uint32_t>(y));
    // The second colour is used only from a fade of 201 up. It carries the fade in its top byte
    // over a mid grey: 255 gives 0xFF808080.
    if (fade < 201) {
        wr8(element + kSecondOn, 0);
    } else {
        wr8(element + kSecondOn, 1);
        wr32(element + kSecondColour, (fade << 24) + 0x808080);
    }
    g_ecx = element;
    vavodo_call(sub_000C8940, kRa + 3);
}

void label(uint32_t self, uint32_t i) {
    const uint32_t text_element = kLabels + kElementBytes * i, counter = kCounters + kElementBytes * i;
    const int32_t level = static_cast<int32_t>(rd32(self + S::kLevel));
    const uint32_t hero = rd32(kFigureHeroes + 8 * i);
    const int32_t highest = static_cast<int32_t>(highest_available_place(self, kRa));
    uint32_t id = kCounted;
    // Signed comparison, since the panel code stores 0xFFFFFFFF as the level for some places.
    // Level 14 skips both the locked and the beaten text, so it keeps the counted one.
    if (level > highest && level != kAlwaysCounted) {
        id = kLocked;
    } else if (hero_beat_level(static_cast<uint32_t>(level), hero, kRa + 1)) {
        // The beaten text appears only while no hero has beaten the last level; after that, a
        // beaten level shows its count again.
        const bool last = any_hero_beat_level(LevelSelectProgress::kLastLevel, kRa + 1);
        if (!last && level != kAlwaysCounted) id = kBeaten;
    }
    wr32(text_element + kText, app::string_text(id, kRa + 4));
    if (id == kCounted) {
        vavodo_call_cdecl(sub_000D2610, kRa + 5, {i + 1});
        vavodo_call_cdecl(sub_000C91A0, kRa + 6, {counter + kBuffer, g_eax + 1});
    } else {
        // A zero first unit leaves the buffer an empty string, so no count from an earlier pass
        // remains under a locked or beaten text.
        wr16(counter + kBuffer, 0);
    }

    const uint32_t mark = g_esp;
    const uint32_t matrix = vavodo_locals(64, 16), first = vavodo_locals(16, 4), second = vavodo_locals(16, 4),
                   anchor = vavodo_locals(16, 4);
    g_ecx = kRoom;
    vavodo_call_args(sub_000CA670, kRa + 7, {first, i});
    g_ecx = kRoom;
    vavodo_call_args(sub_000CAA50, kRa + 8, {second, i});
    for (uint32_t k = 0; k < 3; k++)
        wrf(anchor + 4 * k, vavodo_f32(static_cast<double>(rdf(first + 4 * k)) + rdf(second + 4 * k)));
    // Starts from the identity matrix: indices 0, 5, 10 and 15 are the diagonal.
    for (uint32_t k = 0; k < 16; k++) wrf(matrix + 4 * k, k % 5 == 0 ? 1.0f : 0.0f);
    g_ecx = matrix;
    vavodo_call_args(sub_0002B840, kRa + 9, {anchor});
    g_ecx = rd32(kRenderView);
    vavodo_call(sub_0004EAF0, kRa + 10);
    vavodo_call_args(sub_000FF246, kRa + 11, {matrix, matrix, g_eax});
    g_ecx = rd32(kRenderView);
    vavodo_call(sub_0004EB00, kRa + 12);
    vavodo_call_args(sub_000FF246, kRa + 13, {matrix, matrix, g_eax});
    const double px = element_of(matrix, 3, 0), py = element_of(matrix, 3, 1), pw = element_of(matrix, 3, 3);
    // The matrix lives in these stack locals, so they are released only after its elements have
    // been read.
    vavodo_locals_release(mark);

    g_ecx = kRoom;
    vavodo_call_args(sub_000CA460, kRa + 14, {i});
    const double item = vavodo_fpop();
    // Only the low byte is kept, so a scaled value of 256 would wrap to 0.
    const uint32_t fade = static_cast<uint32_t>(truncate(item * rdf(kFadeScale), kRa + 15)) & 0xFF;
    const uint32_t colour = (fade << 24) + 0xFFFFFF;
    const int32_t x = truncate(rdf(kXScale) * (rdf(kXOffset) + px / pw) - rdf(kXShift), kRa + 16);
    // The vertical axis is flipped: a py / pw of 0 lands at offset plus scale, and 1 lands at the
    // offset alone.
    const int32_t y =
        truncate(static_cast<double>(rdf(kYOffset)) + rdf(kYScale) - rdf(kYScale) * py / pw, kRa + 17);
    place(text_element, colour, x, y, fade);
    place(counter, colour, x, y + 20, fade);
}

}  // namespace

// ecx this: one label and counter per figure.
void sub_00075430_gen() {
    // Saved first because the calls made for each figure overwrite ecx.
    const uint32_t self = g_ecx;
    const uint32_t figures = level_select_hero_count(0x00075432);
    for (uint32_t i = 0; i < figures; i++) label(self, i);
    vavodo_ret();
}
