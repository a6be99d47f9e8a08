// What the font, layout and drawing routines share: the table entry of a
// font number (refused outside the table), the glyph lookup of an entry
// through its translated routine, and a glyph's advance (0 for none: a
// control unit before any glyph or after a unit without one adds nothing).
#pragma once
#include <cstdint>

#include "guest/text/font_table.h"
#include "runtime/vavodo.h"

namespace text {

// The entry of `font`, or 0 when the number lies outside the table.
inline uint32_t font_entry(uint32_t font) {
    if (font >= FontTable::kEntries) {
        VAVODO_LOG_ONCE("[TEXT] font %u outside the font table (0 to 4): refused\n", font);
        return 0;
    }
    return FontTable::entry(font);
}

inline uint32_t current_font_entry() { return font_entry(rd32(kCurrentFont)); }

// The glyph record of `unit` in the entry (sub_0003F550), 0 for none.
inline uint32_t lookup_glyph(uint32_t entry, uint32_t unit, uint32_t ra) {
    g_ecx = entry;
    vavodo_call_args(sub_0003F550, ra, {unit});
    return g_eax;
}

inline uint32_t glyph_advance(uint32_t glyph) { return glyph != 0 ? rd16(glyph + Glyph::kAdvance) : 0; }

}  // namespace text
