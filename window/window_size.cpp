/*
 * Takes a valid explicit size unclamped; otherwise derives height first, then width from the
 * aspect.
 */
#include "window/window_size.h"

#include <cstdio>
#include <cstdlib>

void fb_client_size(const char* size_setting, const char* aspect_setting, int work_width, int work_height,
                    int dpi_scale100, int* width, int* height) {
    int w = 0, h = 0;
    if (size_setting && sscanf(size_setting, "%dx%d", &w, &h) == 2 && w >= 160 && h >= 120) {
        *width = w;
        *height = h;
        return;
    }
    double aspect = aspect_setting ? atof(aspect_setting) : 0;
    // Negated so that NaN also falls back, like the 0 from missing or unparsable text.
    if (!(aspect >= 1 && aspect <= 6)) aspect = 4.0 / 3.0;
    h = 960 * dpi_scale100 / 100;
    if (h > work_height * 85 / 100) h = work_height * 85 / 100;
    if (h < 480) h = 480;
    w = static_cast<int>(h * aspect + 0.5);
    // Shrinking height again can undercut 480: a 1920x1080 work area at aspect 6 gives 1824x304.
    if (w > work_width * 95 / 100) {
        w = work_width * 95 / 100;
        h = static_cast<int>(w / aspect);
    }
    *width = w;
    *height = h;
}
