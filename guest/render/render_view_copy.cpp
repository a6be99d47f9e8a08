// The frame code's render view copy (guest/render/view_copy.h): the view,
// its view volume and the volume's 124-byte records; a copy onto itself
// changes nothing.
#include "guest/render/view_copy.h"
#include "runtime/vavodo.h"

using render::ViewCopy;

// A 124-byte record.
void sub_000E2650() { ViewCopy::method(ViewCopy::record); }

// A view volume.
void sub_000E2820() {
    ViewCopy::method([](uint32_t dst, uint32_t src) { ViewCopy::volume(dst, src, sub_000E2650, 0x000E2821); });
}

// A render view.
void sub_000E2F30() {
    ViewCopy::method([](uint32_t dst, uint32_t src) { ViewCopy::view(dst, src, sub_000E2820, 0x000E2F31); });
}
