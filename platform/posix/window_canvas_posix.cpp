#include "platform/window_canvas.h"

// Headless: the overlay pictures get their fills only.
bool plat_draw_text(uint32_t*, int, int, int, int, int, int, const char16_t*, const plat_text_style&) {
    return false;
}
