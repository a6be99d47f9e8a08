// The font table: loading fonts from the front end's package area or from
// memory, installing (relocating) a font image and making its texture, the
// range and glyph lookups, the metrics (line height, advance, the width of a
// string's first line) and the bracket of text drawing on the render
// interface.
#include "guest/text/font_access.h"
#include "guest/text/font_table.h"
#include "runtime/vavodo.h"

using namespace text;

namespace {

void clear_entry(uint32_t entry) {
    wr32(entry + FontTable::kImage, 0);
    wr32(entry + FontTable::kTexture, 0);
}

// What every successful load leaves: font 0 current, opaque white.
void after_load() {
    wr32(kFlushWord, 0);
    wr32(kCurrentFont, 0);
    wr32(kTextColour, kOpaqueWhite);
}

// The package area's resource queries, (index, kind) cdecl.
uint32_t resource_count(uint32_t kind, uint32_t ra) {
    vavodo_call_cdecl(sub_000D3A10, ra, {kind});
    return g_eax;
}
uint32_t resource_query(vavodo_fn query, uint32_t i, uint32_t kind, uint32_t ra) {
    vavodo_call_cdecl(query, ra, {i, kind});
    return g_eax;
}

// A render interface slot on the entry's texture record; eax the slot's answer.
void texture_slot(uint32_t entry, uint32_t slot, bool with_zero, uint32_t ra) {
    const uint32_t texture = rd32(entry + FontTable::kTexture);
    if (with_zero)
        vavodo_vcall_args(rd32(kRenderInterface), slot, ra, {texture, 0});
    else
        vavodo_vcall_args(rd32(kRenderInterface), slot, ra, {texture});
}

// A tail jump into `routine` with the current font's entry in ecx; a
// current font outside the table answers 0.
void jump_on_current_entry(vavodo_fn routine) {
    const uint32_t entry = current_font_entry();
    if (entry == 0) {
        g_eax = 0;
        vavodo_ret();
        return;
    }
    g_ecx = entry;
    vavodo_jump(routine);
}

}  // namespace

// Reloads fonts 0 to 3 from package area kind 1: al 1 when all four loaded.
// A missing font ends the reload; the entries after it keep what they held.
void sub_0003F120() {
    clear_entry(FontTable::entry(0));
    for (uint32_t font = 0; font < kPackageFonts; font++) {
        g_ecx = FontTable::entry(font);
        vavodo_call_args(sub_0003F5E0, 0x0003F121, {font});
        if ((g_eax & 0xFF) == 0) {
            vavodo_set_al(0);
            vavodo_ret();
            return;
        }
        clear_entry(FontTable::entry(font + 1));
    }
    after_load();
    vavodo_set_al(1);
    vavodo_ret();
}

// ecx entry; (font): al 1 when the area holds a type-800 resource of that id.
// The count is asked again on every pass; the first id read is not used.
void sub_0003F5E0() {
    const uint32_t entry = g_ecx, font = vavodo_arg(0);
    for (uint32_t i = 0; static_cast<int32_t>(i) < static_cast<int32_t>(resource_count(kFrontEndAreaKind, 0x0003F5E1));
         i++) {
        const uint32_t data = resource_query(sub_000D3BB0, i, kFrontEndAreaKind, 0x0003F5E2);
        resource_query(sub_000D3B00, i, kFrontEndAreaKind, 0x0003F5E3);
        if (resource_query(sub_000D3B50, i, kFrontEndAreaKind, 0x0003F5E4) != kFontResourceType) continue;
        if (resource_query(sub_000D3B00, i, kFrontEndAreaKind, 0x0003F5E5) != font) continue;
        g_ecx = entry;
        vavodo_call_args(sub_0003F4B0, 0x0003F5E6, {data, 1});
        vavodo_set_al(1);
        vavodo_ret(4);
        return;
    }
    vavodo_set_al(0);
    vavodo_ret(4);
}

// (font, image, flag): installs an image already in memory into the font's
// entry; eax 1. A font number outside the table installs nothing.
void sub_0003F180() {
    const uint32_t entry = font_entry(vavodo_arg(0)), image = vavodo_arg(1), flag = vavodo_arg(2);
    if (entry != 0) {
        g_ecx = entry;
        vavodo_call_args(sub_0003F4B0, 0x0003F181, {image, flag});
        after_load();
    }
    g_eax = 1;
    vavodo_ret();
}

// ecx entry; (image, flag): relocates the image in place (once per copy: a
// second install of the same memory adds the address again) and makes its
// texture through the render interface; al 1 whatever the slot answered.
void sub_0003F4B0() {
    const uint32_t entry = g_ecx, image = vavodo_arg(0), flag = vavodo_arg(1);
    wr32(entry + FontTable::kImage, image);
    wr32(image + FontImage::kRanges, rd32(image + FontImage::kRanges) + image);
    wr32(image + FontImage::kTextureImage, rd32(image + FontImage::kTextureImage) + image);
    const uint32_t ranges = rd32(image + FontImage::kRanges), count = rd16(image + FontImage::kRangeCount);
    for (uint32_t r = 0; r < count; r++) {
        const uint32_t at = ranges + FontRange::kBytes * r + FontRange::kGlyphs;
        wr32(at, rd32(at) + image);
    }
    vavodo_vcall_args(rd32(kRenderInterface), kSlotMakeTexture, 0x0003F4B1,
                      {rd32(image + FontImage::kTextureImage), 0, flag});
    wr32(entry + FontTable::kTexture, g_eax);
    vavodo_set_al(1);
    vavodo_ret(8);
}

// ecx entry; (character, low 16 bits): the first range that holds it, or 0.
void sub_0003F510() {
    const uint32_t entry = g_ecx, c = vavodo_arg(0) & 0xFFFF;
    const uint32_t image = rd32(entry + FontTable::kImage);
    g_eax = 0;
    if (image != 0) {
        const uint32_t ranges = rd32(image + FontImage::kRanges), count = rd16(image + FontImage::kRangeCount);
        for (uint32_t r = 0; r < count; r++) {
            const uint32_t range = ranges + FontRange::kBytes * r;
            const uint32_t first = rd32(range + FontRange::kFirst);
            if (c >= first && c < first + rd32(range + FontRange::kCount)) {
                g_eax = range;
                break;
            }
        }
    }
    vavodo_ret(4);
}

// ecx entry; (character): its glyph record, or 0.
void sub_0003F550() {
    const uint32_t entry = g_ecx, c = vavodo_arg(0) & 0xFFFF;
    g_ecx = entry;
    vavodo_call_args(sub_0003F510, 0x0003F551, {c});
    const uint32_t range = g_eax;
    if (range != 0)
        g_eax = rd32(range + FontRange::kGlyphs) + Glyph::kBytes * (c - rd32(range + FontRange::kFirst));
    vavodo_ret(4);
}

// (font): eax the line height, ecx the image; an empty entry (or a number
// outside the table) answers 0 with ecx 0.
void sub_0003ED50() {
    const uint32_t entry = font_entry(vavodo_arg(0));
    const uint32_t image = entry != 0 ? rd32(entry + FontTable::kImage) : 0;
    g_eax = image != 0 ? rd16(image + FontImage::kLineHeight) : 0;
    g_ecx = image;
    vavodo_ret();
}

// (font, character): the glyph's advance, 0 without a glyph.
void sub_0003ED60() {
    const uint32_t entry = font_entry(vavodo_arg(0)), c = vavodo_arg(1);
    g_eax = entry != 0 ? glyph_advance(lookup_glyph(entry, c, 0x0003ED61)) : 0;
    vavodo_ret();
}

// (font, string): the width of the string's first line. A carriage return
// and a unit without a glyph add nothing; another control unit adds the
// advance of the glyph found last, none before the first glyph or after a
// miss.
void sub_0003EEA0() {
    const uint32_t entry = font_entry(vavodo_arg(0));
    uint32_t p = vavodo_arg(1), width = 0, glyph = 0;
    for (; entry != 0; p += 2) {
        const uint16_t u = rd16(p);
        if (u == kCarriageReturn) continue;
        if (u >= kFirstPrintable) {
            glyph = lookup_glyph(entry, u, 0x0003EEA1);
            if (glyph == 0) continue;
        } else if (u == kEnd || u == kLineFeed) {
            break;
        }
        width += glyph_advance(glyph);
    }
    g_eax = width;
    vavodo_ret();
}

// (font): makes it the current font; eax the number.
void sub_0003ED40() {
    const uint32_t font = vavodo_arg(0);
    wr32(kCurrentFont, font);
    g_eax = font;
    vavodo_ret();
}

// Begins and ends text on the current font: sub_0003F580 and sub_0003F5C0
// on its entry, as tail jumps.
void sub_0003ED90() { jump_on_current_entry(sub_0003F580); }
void sub_0003EDD0() { jump_on_current_entry(sub_0003F5C0); }

// ecx entry: the render interface's begin, flush and end of text with the
// entry's texture record; eax the slot's answer.
void sub_0003F580() {
    texture_slot(g_ecx, kSlotBeginText, true, 0x0003F581);
    vavodo_ret();
}
void sub_0003F5A0() {
    texture_slot(g_ecx, kSlotFlushText, false, 0x0003F5A1);
    vavodo_ret();
}
void sub_0003F5C0() {
    texture_slot(g_ecx, kSlotEndText, false, 0x0003F5C1);
    vavodo_ret();
}

// Forgets font 4; eax 0. Its filler bytes fall into it.
void sub_0003ED30() {
    clear_entry(FontTable::entry(4));
    g_eax = 0;
    vavodo_ret();
}
void sub_0003ED2E() { vavodo_jump(sub_0003ED30); }
