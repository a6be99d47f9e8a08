// The menu panel: the two-choice and table fills, the panel draw (title,
// framed box, list, row icons), the framed box of 32-pixel tiles and its
// one-quad helper.
#include "guest/app/menu_panel.h"

#include "guest/app/menu_element.h"
#include "guest/app/menu_list.h"
#include "guest/app/menu_quad.h"
#include "guest/app/string_text.h"
#include "runtime/vavodo.h"

using app::MenuList;
using app::MenuPanel;
using app::PanelTables;
using app::string_text;
using app::TextState;

namespace {

const uint32_t kTitleShadowColour = 0x1B1510;
const uint32_t kWhite = 0xFFFFFFFF;

uint32_t picture(uint32_t n) { return rd32(PanelTables::kPictures + 4 * n); }

uint32_t item_entry(uint32_t panel_id, uint32_t k) {
    return rd32(PanelTables::kPanelRows + PanelTables::kRowBytes * panel_id + 4 * k);
}

void append(uint32_t panel, uint32_t text, uint32_t ra) {
    g_ecx = panel;
    vavodo_call_args(sub_000D0510, ra, {text});
}

void text_box(int32_t x, int32_t y, int32_t w, int32_t h) {
    wr32(TextState::kBox, static_cast<uint32_t>(x));
    wr32(TextState::kBox + 4, static_cast<uint32_t>(y));
    wr32(TextState::kBox + 8, static_cast<uint32_t>(w));
    wr32(TextState::kBox + 12, static_cast<uint32_t>(h));
}

struct Point {
    int32_t x, y, u, v;
};

// One tile of picture `entry` through the quad helper, its corners on the
// stack; skipped while the picture is not loaded.
void tile(uint32_t entry, Point near, Point far) {
    const uint32_t texture = picture(entry);
    if (texture == 0) return;
    const uint32_t mark = g_esp;
    const uint32_t corners = vavodo_locals(24, 4);
    const app::Corner n{static_cast<uint32_t>(near.x), static_cast<uint32_t>(near.y), kWhite,
                        static_cast<uint32_t>(near.u), static_cast<uint32_t>(near.v)};
    const app::Corner f{static_cast<uint32_t>(far.x), static_cast<uint32_t>(far.y), kWhite,
                        static_cast<uint32_t>(far.u), static_cast<uint32_t>(far.v)};
    wr32(corners, n.xy());
    wr32(corners + 4, n.colour);
    wr32(corners + 8, n.uv());
    wr32(corners + 12, f.xy());
    wr32(corners + 16, f.colour);
    wr32(corners + 20, f.uv());
    vavodo_call_cdecl(sub_000C92D0, 0x000C9371, {texture, corners, corners + 12});
    vavodo_locals_release(mark);
}

}  // namespace

// ecx panel: cleared, title 62, the texts of ids 60 and 61.
void sub_000C9200() {
    const uint32_t panel = g_ecx;
    g_ecx = panel;
    vavodo_call(sub_000D04B0, 0x000C9201);
    wr32(panel + MenuPanel::kTitleId, 62);
    append(panel, string_text(60, 0x000C9202), 0x000C9203);
    append(panel, string_text(61, 0x000C9204), 0x000C9205);
    vavodo_ret();
}

// ecx panel; (panel id); pops 4. Items from the panel table's row.
void sub_000C9240() {
    const uint32_t panel = g_ecx, id = vavodo_arg(0);
    wr8(panel + MenuPanel::kIconsShown, 1);
    wr32(panel + MenuPanel::kPanelId, id);
    g_ecx = panel;
    vavodo_call(sub_000D04B0, 0x000C9241);
    wr32(panel + MenuPanel::kTitleId, 0);
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t e = item_entry(id, k);
        if (e == 0xFFFFFFFF) continue;
        const uint32_t text = string_text(rd32(PanelTables::kItems + PanelTables::kItemBytes * e + 4), 0x000C9242);
        append(panel, text, 0x000C9243);
    }
    if (id == 1) wr32(panel + MenuPanel::kTitleId, 956);
    g_ecx = panel;
    vavodo_call_args(sub_000D06C0, 0x000C9244, {0});
    g_ecx = panel;
    vavodo_call_args(sub_000D06D0, 0x000C9245, {0});
    vavodo_ret(4);
}

// (texture, near corner address, far corner address): one textured quad.
void sub_000C92D0() {
    const uint32_t texture = vavodo_arg(0), near = vavodo_arg(1), far = vavodo_arg(2);
    app::view_begin_texture(texture, 0, 0x000C92D1, 0x000C92D2);
    vavodo_call_cdecl(sub_000E1680, 0x000C92D3,
                      {texture, rd32(near), rd32(near + 4), rd32(near + 8), rd32(far), rd32(far + 4), rd32(far + 8), 0});
    app::view_end_texture(texture, 0x000C92D4);
    vavodo_ret();
}

// (x, y, w, h): the frame's corners (picture 0), top and bottom edges (3),
// left and right edges (1) and inside (2) in 32-pixel tiles; each run ends
// with a closing tile that carries the whole texture.
void sub_000C9370() {
    const int32_t x = static_cast<int32_t>(vavodo_arg(0)), y = static_cast<int32_t>(vavodo_arg(1));
    const int32_t w = static_cast<int32_t>(vavodo_arg(2)), h = static_cast<int32_t>(vavodo_arg(3));
    const int32_t iw = w - 64 < 0 ? 0 : w - 64, ih = h - 64 < 0 ? 0 : h - 64;
    // The first column and row offsets that fail the full-tile test.
    int32_t end_i = 0, end_j = 0;
    while (end_i <= iw - 32) end_i += 32;
    while (end_j <= ih - 32) end_j += 32;

    tile(0, {x + 32, y, 32, 0}, {x, y + 32, 0, 32});
    tile(0, {x + 32, y + h - 33, 32, 32}, {x, y + h - 1, 0, 0});
    tile(0, {x + w, y, 0, 0}, {x + w - 32, y + 32, 32, 32});
    tile(0, {x + w, y + h - 33, 0, 32}, {x + w - 32, y + h - 1, 32, 0});

    for (int32_t i = 0; i < end_i; i += 32) tile(3, {x + 64 + i, y, 32, 0}, {x + 32 + i, y + 32, 0, 32});
    tile(3, {x + 33 + iw, y, 32, 0}, {x + 32 + end_i, y + 32, 0, 32});
    for (int32_t i = 0; i < end_i; i += 32) tile(3, {x + 64 + i, y + h - 33, 32, 32}, {x + 32 + i, y + h - 1, 0, 0});
    tile(3, {x + 33 + iw, y + h - 33, 32, 32}, {x + 32 + end_i, y + h - 1, 0, 0});

    for (int32_t j = 0; j < end_j; j += 32) tile(1, {x + 32, y + 32 + j, 32, 0}, {x, y + 64 + j, 0, 32});
    tile(1, {x + 32, y + 32 + end_j, 32, 0}, {x, y + 32 + ih, 0, 32});
    for (int32_t j = 0; j < end_j; j += 32) tile(1, {x + w, y + 32 + j, 0, 0}, {x + w - 32, y + 64 + j, 32, 32});
    tile(1, {x + w, y + 32 + end_j, 0, 0}, {x + w - 32, y + 32 + ih, 32, 32});

    auto inside_row = [&](int32_t top, int32_t bottom) {
        for (int32_t i = 0; i < end_i; i += 32) tile(2, {x + 32 + i, top, 0, 0}, {x + 64 + i, bottom, 32, 32});
        tile(2, {x + 32 + end_i, top, 0, 0}, {x + 33 + iw, bottom, 32, 32});
    };
    for (int32_t j = 0; j < end_j; j += 32) inside_row(y + 32 + j, y + 64 + j);
    inside_row(y + 32 + end_j, y + 32 + ih);
    vavodo_ret();
}

// ecx panel; (x, y); pops 8. The button icon of each item entry of the
// panel's row, the big icon 7 at twice the size.
void sub_000C9A10() {
    const uint32_t panel = g_ecx, x = vavodo_arg(0), y = vavodo_arg(1);
    const uint32_t id = rd32(panel + MenuPanel::kPanelId);
    for (uint32_t k = 0; k < 4; k++) {
        const uint32_t e = item_entry(id, k);
        if (e == 0xFFFFFFFF) continue;
        const uint32_t icon = rd32(PanelTables::kItems + PanelTables::kItemBytes * e);
        const bool big = icon == 7;
        const uint32_t nx = big ? x - 55 : x - 35, ny = big ? y + 30 * k - 6 : y + 30 * k + 6;
        const uint32_t size = big ? 50 : 25, uv = big ? 64 : 32;
        const uint32_t texture = picture(icon);
        if (texture == 0) continue;
        app::view_begin_texture(texture, 0, 0x000C9A11, 0x000C9A12);
        app::screen_quad(texture, {nx, ny, kWhite, 0, 0}, {nx + size, ny + size, kWhite, uv, uv}, 0, 0x000C9A13);
        app::view_end_texture(texture, 0x000C9A14);
    }
    vavodo_ret(8);
}

// ecx panel: the title laid out in font 1, the framed box centred round the
// title and the rows, the title drawn twice (shadow, white), then the list
// and the icons.
void sub_000C9B60() {
    const uint32_t panel = g_ecx;
    uint32_t title = 0;
    if (rd32(panel + MenuPanel::kTitleId) != 0)
        title = string_text(rd32(panel + MenuPanel::kTitleId), 0x000C9B61);
    else
        title = rd32(panel + MenuPanel::kTitleText);
    int32_t lines = 0;
    if (title != 0) {
        vavodo_call_cdecl(sub_0003ED40, 0x000C9B62, {1});
        wr32(TextState::kAlignX, 1);
        wr32(TextState::kAlignY, 3);
        wr8(TextState::kWrap, 1);
        text_box(185, 0, 270, 60);
        vavodo_call(sub_0003EDB0, 0x000C9B63);
        vavodo_call_cdecl(sub_0003F1C0, 0x000C9B64, {title});
        lines = static_cast<int32_t>(rd32(TextState::kLineCount));
    }
    vavodo_call_cdecl(sub_0003ED50, 0x000C9B65, {1});
    const int32_t lh = static_cast<int32_t>(g_eax);
    const int32_t count = static_cast<int32_t>(rd32(panel + MenuPanel::kList + MenuList::kCount));
    const int32_t d = lh * lines + 30 * count;
    const int32_t top = (420 - d) / 2;
    vavodo_call_cdecl(sub_000C9370, 0x000C9B66,
                      {120, static_cast<uint32_t>(top), 400, static_cast<uint32_t>(d + 60)});
    if (title != 0) {
        vavodo_call(sub_0003ED90, 0x000C9B67);
        wr32(TextState::kColour, rd32(kTitleShadowColour));
        text_box(186, top + 31, 270, lh * lines);
        vavodo_call(sub_0003F4A0, 0x000C9B68);
        wr32(TextState::kColour, kWhite);
        text_box(185, top + 30, 270, lh * lines);
        vavodo_call(sub_0003F4A0, 0x000C9B69);
        vavodo_call(sub_0003EDD0, 0x000C9B6A);
        wr8(TextState::kWrap, 0);
    }
    const uint32_t rows_y = static_cast<uint32_t>(top + lh * lines + 30);
    if (count != 0) {
        g_ecx = panel;
        vavodo_call_args(sub_000D0700, 0x000C9B6B, {200, rows_y});
    }
    if (rd8(panel + MenuPanel::kIconsShown) != 0) {
        g_ecx = panel;
        vavodo_call_args(sub_000C9A10, 0x000C9B6C, {200, rows_y});
    }
    vavodo_ret();
}
