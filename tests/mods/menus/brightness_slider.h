// The Display page open with its Brightness slider selected and the page
// scrolled so that the slider stands sixth, at y 45 + 52 * 6: the slider
// tests of the option input and of the pointer start there.
#pragma once
#include "mods/menus/option_pages.h"

namespace vavodo_test {

// The slider's row.
inline const opt_row* open_brightness_slider() {
    open_page(kPageDisplay);
    s_sel = 14;  // "Brightness:"
    s_top = 8;
    return &rows(nullptr)[14];
}

}  // namespace vavodo_test
