// The credits roll: initialisation, the box and speed, appending entries,
// measuring an entry by laying it out in the text box with the current
// wrap, scrolling the top out and the bottom in, the step and the drawing
// of the visible entries in a clipped box. The entries live in the credits
// screen object, which has room for 1024.
#include "guest/text/credits_roll.h"

#include "guest/text/font_table.h"
#include "guest/text/guest_int.h"
#include "guest/text/text_box.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

using R = CreditsRoll;
using E = CreditsEntry;
constexpr uint32_t kBox = TextBox::kAddress;
constexpr uint32_t kMaxRefills = 4096;  // far more than any step's distance needs

int32_t i32(uint32_t at) { return static_cast<int32_t>(rd32(at)); }

// An entry index inside the room, or a logged refusal.
bool in_room(int32_t index) {
    if (index >= 0 && index < static_cast<int32_t>(R::kMaxEntries)) return true;
    VAVODO_LOG_ONCE("[TEXT] credits roll entry %d outside its room: not measured\n", index);
    return false;
}

// The height of entry `index` in pixels (sub_0003F6C0), as the x87 loads it.
double height_of(uint32_t roll, int32_t index, uint32_t ra) {
    g_ecx = roll;
    vavodo_call_args(sub_0003F6C0, ra, {R::entry(roll, static_cast<uint32_t>(index))});
    return static_cast<int32_t>(g_eax);
}

void scroll_top(uint32_t roll, float d, uint32_t ra) {
    g_ecx = roll;
    vavodo_call_args(sub_0003F8B0, ra, {vavodo_bits(d)});
}

void advance_bottom(uint32_t roll, float d, uint32_t ra) {
    g_ecx = roll;
    vavodo_call_args(sub_0003F930, ra, {vavodo_bits(d)});
}

void select_font(uint32_t font, uint32_t ra) { vavodo_call_cdecl(sub_0003ED40, ra, {font}); }

void set_box(int32_t left, int32_t top, int32_t width, int32_t height) {
    wr32(kBox + TextBox::kLeft, static_cast<uint32_t>(left));
    wr32(kBox + TextBox::kTop, static_cast<uint32_t>(top));
    wr32(kBox + TextBox::kWidth, static_cast<uint32_t>(width));
    wr32(kBox + TextBox::kHeight, static_cast<uint32_t>(height));
}

}  // namespace

// ecx roll: no entries, top offset 0.0, a window of entry 0 alone.
void sub_0003F660() {
    const uint32_t roll = g_ecx;
    wr32(roll + R::kCount, 0);
    wrf(roll + R::kTopOffset, 0.0f);
    wr32(roll + R::kWindow, 1);
    wr32(roll + R::kFirstVisible, 0);
    wr32(roll + R::kStarted, 1);
    vavodo_ret();
}

// ecx roll; (position: left, top; size: width, height): the box; the
// lead-in starts at the height.
void sub_0003F680() {
    const uint32_t roll = g_ecx, position = vavodo_arg(0), size = vavodo_arg(1);
    wr32(roll + R::kLeft, rd32(position));
    wr32(roll + R::kTop, rd32(position + 4));
    wr32(roll + R::kWidth, rd32(size));
    wr32(roll + R::kHeight, rd32(size + 4));
    wrf(roll + R::kLeadIn, vavodo_f32(static_cast<double>(i32(size + 4))));
    vavodo_ret(8);
}

// ecx roll; (speed word): the speed and its copy.
void sub_0003F6B0() {
    const uint32_t roll = g_ecx, speed = vavodo_arg(0);
    wr32(roll + R::kSpeed, speed);
    wr32(roll + R::kSpeedSet, speed);
    vavodo_ret(4);
}

// ecx roll; (text, colour, font): appends an entry; the second one sets the
// bottom distance to its height. A roll whose room is full keeps its entries.
void sub_0003F760() {
    const uint32_t roll = g_ecx, text = vavodo_arg(0), colour = vavodo_arg(1), font = vavodo_arg(2);
    const uint32_t n = rd32(roll + R::kCount);
    if (n >= R::kMaxEntries) {
        VAVODO_LOG_ONCE("[TEXT] credits roll full\n");
        vavodo_ret(12);
        return;
    }
    const uint32_t entry = R::entry(roll, n);
    wr32(entry + E::kFont, font);
    wr32(entry + E::kColour, colour);
    wr32(entry + E::kText, text);
    if (n == 1) wrf(roll + R::kBottomLeft, vavodo_f32(height_of(roll, 1, 0x0003F761)));
    wr32(roll + R::kCount, n + 1);
    vavodo_ret(12);
}

// ecx roll; (entry): its height, the lines its text lays out in the roll's
// width (at least one) times its font's line height. The text box keeps the
// lines; the current font is put back.
void sub_0003F6C0() {
    const uint32_t roll = g_ecx, entry = vavodo_arg(0);
    const uint32_t noted = rd32(kCurrentFont), font = rd32(entry + E::kFont), text = rd32(entry + E::kText);
    select_font(font, 0x0003F6C1);
    vavodo_call_cdecl(sub_0003ED50, 0x0003F6C2, {font});
    const int32_t h = static_cast<int32_t>(g_eax);
    set_box(i32(roll + R::kLeft), i32(roll + R::kTop), i32(roll + R::kWidth), mul32(3, h));
    vavodo_call(sub_0003EDB0, 0x0003F6C3);
    int32_t lines = 1;
    if (text != 0) {
        vavodo_call_cdecl(sub_0003F1C0, 0x0003F6C4, {text});
        const int32_t count = i32(kBox + TextBox::kLineCount);
        if (count > 1) lines = count;
    }
    select_font(noted, 0x0003F6C5);
    g_eax = static_cast<uint32_t>(mul32(lines, h));
    vavodo_ret(4);
}

// ecx roll; (distance: f32): scrolls the top; each entry that has scrolled
// out entirely leaves the window and hands what is left to the next.
void sub_0003F8B0() {
    const uint32_t roll = g_ecx;
    float d = vavodo_argf(0);
    do {
        const int32_t first = i32(roll + R::kFirstVisible);
        if (!in_room(first)) break;
        const float top = vavodo_f32(static_cast<double>(rdf(roll + R::kTopOffset)) + d);
        wrf(roll + R::kTopOffset, top);
        d = vavodo_f32(top - height_of(roll, first, 0x0003F8B1));
        if (top >= height_of(roll, first, 0x0003F8B2)) {
            wr32(roll + R::kFirstVisible, static_cast<uint32_t>(first + 1));
            wr32(roll + R::kWindow, static_cast<uint32_t>(sub32(i32(roll + R::kWindow), 1)));
            wrf(roll + R::kTopOffset, 0.0f);
        }
    } while (d > 0.0f);
    vavodo_ret(4);
}

// ecx roll; (distance: f32): advances the bottom; each time the bottom
// distance runs out it is refilled from the last entry in the window, and
// the window grows while entries are left.
void sub_0003F930() {
    const uint32_t roll = g_ecx;
    float d = vavodo_argf(0);
    for (uint32_t refills = 0;; refills++) {
        if (refills == kMaxRefills) {
            VAVODO_LOG_ONCE("[TEXT] credits roll: bottom advance stopped after %u refills\n", kMaxRefills);
            break;
        }
        const float bottom = vavodo_f32(static_cast<double>(rdf(roll + R::kBottomLeft)) - d);
        wrf(roll + R::kBottomLeft, bottom);
        d = -bottom;
        if (bottom <= 0.0f) {
            const int32_t first = i32(roll + R::kFirstVisible), window = i32(roll + R::kWindow);
            const int32_t last = sub32(add32(first, window), 1);
            if (!in_room(last)) break;
            wrf(roll + R::kBottomLeft, vavodo_f32(height_of(roll, last, 0x0003F931)));
            const int32_t n = i32(roll + R::kCount);
            if (window < n && add32(first, window) < n) wr32(roll + R::kWindow, static_cast<uint32_t>(window + 1));
        }
        if (!(d > 0.0f)) break;
    }
    vavodo_ret(4);
}

// ecx roll; (unused): one step of the lead-in, the top and the bottom by
// the speed; al 1 while an entry is visible.
void sub_0003F9A0_gen() {
    const uint32_t roll = g_ecx;
    const float speed = rdf(roll + R::kSpeed), lead = rdf(roll + R::kLeadIn);
    if (lead > 0.0f) {
        const float left = vavodo_f32(static_cast<double>(lead) - speed);
        wrf(roll + R::kLeadIn, left);
        if (left < 0.0f) scroll_top(roll, -left, 0x0003F9A1);
    } else {
        scroll_top(roll, speed, 0x0003F9A2);
    }
    advance_bottom(roll, rdf(roll + R::kSpeed), 0x0003F9A3);
    vavodo_set_al(i32(roll + R::kWindow) > 0 ? 1 : 0);
    vavodo_ret(4);
}

// ecx roll: draws the visible entries from the lead-in down, centred and
// word-wrapped, clipped to the box.
void sub_0003F7B0() {
    const uint32_t roll = g_ecx;
    const int32_t left = i32(roll + R::kLeft), top = i32(roll + R::kTop);
    const int32_t width = i32(roll + R::kWidth), height = i32(roll + R::kHeight);
    vavodo_fpush(static_cast<double>(rdf(roll + R::kLeadIn)) + top - rdf(roll + R::kTopOffset));
    vavodo_call(sub_000FF7BC, 0x0003F7B1);
    int32_t y = static_cast<int32_t>(g_eax);
    wr8(kWordWrap, 1);
    wr32(kBox + TextBox::kAlignX, 0);
    wr32(kBox + TextBox::kAlignY, 0);
    vavodo_call_cdecl(sub_000E1300, 0x0003F7B2,
                      {static_cast<uint32_t>(left), static_cast<uint32_t>(top), static_cast<uint32_t>(add32(left, width)),
                       static_cast<uint32_t>(add32(top, height))});
    for (int32_t i = i32(roll + R::kFirstVisible); i < add32(i32(roll + R::kFirstVisible), i32(roll + R::kWindow)); i++) {
        if (!in_room(i)) break;
        const uint32_t entry = R::entry(roll, static_cast<uint32_t>(i));
        select_font(rd32(entry + E::kFont), 0x0003F7B3);
        vavodo_call(sub_0003ED90, 0x0003F7B4);
        const int32_t h = static_cast<int32_t>(height_of(roll, i, 0x0003F7B5));
        set_box(i32(roll + R::kLeft), y, i32(roll + R::kWidth), h);
        vavodo_call(sub_0003EDB0, 0x0003F7B6);
        wr32(kTextColour, rd32(entry + E::kColour));
        if (const uint32_t text = rd32(entry + E::kText); text != 0) {
            vavodo_call_cdecl(sub_0003F1C0, 0x0003F7B7, {text});
            vavodo_call(sub_0003F4A0, 0x0003F7B8);
        }
        y = add32(y, h);
        vavodo_call(sub_0003EDD0, 0x0003F7B9);
    }
    vavodo_call(sub_000E1340, 0x0003F7BA);
    vavodo_ret();
}

// A jump into the draw.
void sub_0003F7A3() { vavodo_jump(sub_0003F7B0); }
