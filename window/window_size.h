// The game window's first client size.
#pragma once

// From VAVODO_WINDOW_SIZE ("<w>x<h>", at least 160 x 120) when given, else
// 960 lines scaled by the display scaling, kept within 85 % of the work
// area's height and 95 % of its width, at the aspect VAVODO_ASPECT (1 to 6;
// 4/3 otherwise).
void fb_client_size(const char* size_setting, const char* aspect_setting, int work_width, int work_height,
                    int dpi_scale100, int* width, int* height);
