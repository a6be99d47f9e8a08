// The menu list's operations: construct, clear, append, selection, next and
// previous with their wrap and scroll rules, the setters and the draw.
// Methods: this in ecx, stack arguments popped by the callee.
#include "guest/app/menu_list.h"

#include "guest/app/menu_quad.h"
#include "runtime/vavodo.h"

using app::MenuList;

namespace {

const uint32_t kShadowColour = 0x1BB290;  // word: the rows' shadow colour
const uint32_t kCursorTexture = 0x4AB464; // word: front-end picture 4
const uint32_t kAlignX = 0x3A7820, kAlignY = 0x3A7824, kTextColour = 0x3A783C, kTextBox = 0x3A7840;

uint32_t count(uint32_t list) { return rd32(list + MenuList::kCount); }
uint32_t rows(uint32_t list) { return rd32(list + MenuList::kVisibleRows); }
bool enabled(uint32_t list, uint32_t i) { return rd8(list + MenuList::kEnabled + i) != 0; }

// Item texts, enabled bytes and colours to their empty values; selection,
// first row and count 0, five visible rows.
void reset_items(uint32_t list) {
    for (uint32_t i = 0; i < MenuList::kCapacity; i++) {
        wr32(list + MenuList::kTexts + 4 * i, 0);
        wr8(list + MenuList::kEnabled + i, 1);
        wr32(list + MenuList::kColours + 4 * i, 0xFFFFFFFF);
    }
    wr32(list + MenuList::kSelected, 0);
    wr32(list + MenuList::kFirstVisible, 0);
    wr32(list + MenuList::kCount, 0);
    wr32(list + MenuList::kVisibleRows, 5);
}

void text_box(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    wr32(kTextBox, x);
    wr32(kTextBox + 4, y);
    wr32(kTextBox + 8, w);
    wr32(kTextBox + 12, h);
}

}  // namespace

// ecx list: eax the list.
void sub_000D0450() {
    const uint32_t list = g_ecx;
    reset_items(list);
    wr8(list + MenuList::kCursorShown, 1);
    wr8(list + MenuList::kHighlight, 0);
    wr32(list + MenuList::kFont, 1);
    g_eax = list;
    vavodo_ret();
}

// ecx list. Keeps the cursor, highlight and font settings.
void sub_000D04B0() {
    reset_items(g_ecx);
    vavodo_ret();
}

// ecx list; (text): al 1, or 0 when the list is full; pops 4.
void sub_000D0510() {
    const uint32_t list = g_ecx, text = vavodo_arg(0);
    const uint32_t n = count(list);
    if (n >= MenuList::kCapacity) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr32(list + MenuList::kTexts + 4 * n, text);
    wr8(list + MenuList::kEnabled + n, 1);
    wr32(list + MenuList::kColours + 4 * n, 0xFFFFFFFF);
    wr32(list + MenuList::kCount, n + 1);
    wr32(list + MenuList::kSelected, 0);
    wr32(list + MenuList::kFirstVisible, 0);
    g_eax = 1;
    vavodo_ret(4);
}

// ecx list: eax the selected index.
void sub_000D0560() {
    g_eax = rd32(g_ecx + MenuList::kSelected);
    vavodo_ret();
}

// ecx list; (n): al 1 when item n is now selected; pops 4. The selected
// item becomes the top row unless that leaves empty rows below.
void sub_000D0570() {
    const uint32_t list = g_ecx, n = vavodo_arg(0);
    const uint32_t c = count(list);
    if (n >= c || !enabled(list, n)) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    wr32(list + MenuList::kSelected, n);
    const uint32_t r = rows(list);
    uint32_t first = 0;
    if (n >= r) first = n < c - r ? n : c - r;
    wr32(list + MenuList::kFirstVisible, first);
    g_eax = 1;
    vavodo_ret(4);
}

// ecx list; (n, colour): eax n; pops 8.
void sub_000D05D0() {
    const uint32_t list = g_ecx, n = vavodo_arg(0), colour = vavodo_arg(1);
    if (n < count(list)) wr32(list + MenuList::kColours + 4 * n, colour);
    g_eax = n;
    vavodo_ret(8);
}

// ecx list: eax the new selection. Only the first step wraps, and only a
// list that fits its window; the scan ends on the last item.
void sub_000D05F0() {
    const uint32_t list = g_ecx, c = count(list);
    uint32_t selected = rd32(list + MenuList::kSelected);
    if (c != 0) {
        const uint32_t r = rows(list);
        do {
            selected++;
            if (selected == c) {
                selected = c > r ? c - 1 : 0;
            } else if (selected >= rd32(list + MenuList::kFirstVisible) + r) {
                wr32(list + MenuList::kFirstVisible, rd32(list + MenuList::kFirstVisible) + 1);
            }
            wr32(list + MenuList::kSelected, selected);
        } while (!enabled(list, selected) && selected != c - 1);
    }
    g_eax = selected;
    vavodo_ret();
}

// ecx list: eax the new selection. Wraps to the bottom only a list that fits
// its window; the scan ends on item 0.
void sub_000D0660() {
    const uint32_t list = g_ecx, c = count(list);
    uint32_t selected = rd32(list + MenuList::kSelected);
    if (c != 0) {
        const uint32_t r = rows(list);
        do {
            if (selected == 0) {
                if (c <= r) selected = c - 1;
            } else {
                selected--;
                if (selected < rd32(list + MenuList::kFirstVisible)) wr32(list + MenuList::kFirstVisible, selected);
            }
            wr32(list + MenuList::kSelected, selected);
        } while (selected != 0 && !enabled(list, selected));
    }
    g_eax = selected;
    vavodo_ret();
}

// ecx list; (byte): al the byte; pops 4.
void sub_000D06C0() {
    const uint8_t b = static_cast<uint8_t>(vavodo_arg(0));
    wr8(g_ecx + MenuList::kCursorShown, b);
    vavodo_set_al(b);
    vavodo_ret(4);
}

// ecx list; (byte): al the byte; pops 4.
void sub_000D06D0() {
    const uint8_t b = static_cast<uint8_t>(vavodo_arg(0));
    wr8(g_ecx + MenuList::kHighlight, b);
    vavodo_set_al(b);
    vavodo_ret(4);
}

// ecx list; (rows): eax rows; pops 4.
void sub_000D06E0() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + MenuList::kVisibleRows, g_eax);
    vavodo_ret(4);
}

// ecx list; (font): eax font; pops 4.
void sub_000D06F0() {
    g_eax = vavodo_arg(0);
    wr32(g_ecx + MenuList::kFont, g_eax);
    vavodo_ret(4);
}

// ecx list; (x, y); pops 8. Each visible row's shadow one pixel right and
// down, then its text; the cursor sprite left of the selected row.
void sub_000D0700_gen() {
    const uint32_t list = g_ecx, x = vavodo_arg(0), y = vavodo_arg(1);
    const uint32_t font = rd32(list + MenuList::kFont);
    vavodo_call_cdecl(sub_0003ED40, 0x000D0701, {font});
    vavodo_call(sub_0003ED90, 0x000D0702);
    wr32(kAlignX, 1);
    wr32(kAlignY, 4);
    const uint32_t spacing = MenuList::row_spacing(font);
    const uint32_t c = count(list), first = rd32(list + MenuList::kFirstVisible);
    const uint32_t end = c <= rows(list) ? c : first + rows(list);
    for (uint32_t i = first; static_cast<int32_t>(i) < static_cast<int32_t>(end); i++) {
        const uint32_t ry = y + (i - first) * spacing, text = rd32(list + MenuList::kTexts + 4 * i);
        wr32(kTextColour, rd32(kShadowColour));
        text_box(x + 1, ry + 1, 500, spacing);
        vavodo_call(sub_0003EDB0, 0x000D0703);
        vavodo_call_cdecl(sub_0003F1C0, 0x000D0704, {text});
        vavodo_call(sub_0003F4A0, 0x000D0705);
        text_box(x, ry, 500, spacing);
        uint32_t colour = rd32(list + MenuList::kColours + 4 * i);
        if (rd8(list + MenuList::kEnabled + i) != 1)
            colour = MenuList::kGrey;
        else if (i == rd32(list + MenuList::kSelected) && rd8(list + MenuList::kHighlight) != 0)
            colour = MenuList::kHighlightColour;
        wr32(kTextColour, colour);
        vavodo_call(sub_0003EDB0, 0x000D0706);
        vavodo_call_cdecl(sub_0003F1C0, 0x000D0707, {text});
        vavodo_call(sub_0003F4A0, 0x000D0708);
    }
    vavodo_call(sub_0003EDD0, 0x000D0709);
    const uint32_t texture = rd32(kCursorTexture);
    if (rd8(list + MenuList::kCursorShown) != 0 && texture != 0) {
        const uint32_t row = (rd32(list + MenuList::kSelected) - first) & 0xFFFF;
        const int32_t lift = (25 - static_cast<int32_t>(spacing)) >> 1;
        const int16_t top = static_cast<int16_t>(y + static_cast<uint32_t>(static_cast<int16_t>(row)) * spacing -
                                                 static_cast<uint32_t>(lift));
        const uint32_t t = static_cast<uint32_t>(static_cast<int32_t>(top));
        app::view_begin_texture(texture, 0, 0x000D070A, 0x000D070B);
        app::screen_quad(texture, {x - 38, t, 0xFFFFFFFF, 0, 0}, {x - 5, t + 24, 0xFFFFFFFF, 32, 32}, 0, 0x000D070C);
        app::view_end_texture(texture, 0x000D070D);
    }
    vavodo_ret(8);
}
