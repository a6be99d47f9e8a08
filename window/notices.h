// The small overlay pictures besides the menu: notices (bottom right, one at a
// time from a queue of eight), the banner (top centre), the panel (a centred
// text table) and the frame counter (top left). Setters run on the game
// thread, renderers on the render thread; both under the overlay lock.
#pragma once
#include <cstdint>

// Queues a notice; the ninth while eight wait is dropped.
void xbox_ToastShow3(const char* title, const char* text, const char* detail);
void xbox_ToastShow(const char* title, const char* text);
// An empty or null title removes the banner.
void xbox_BannerSet(const char* title, const char* text);
// Lines split by '\n', cells by '|', a leading '#' marks a heading; empty or
// null removes the panel.
void xbox_PanelSet(const char* text);

// Renderers: 1 with a picture to draw (top-down BGRA, valid until the next
// call) at (x, y) on the back buffer, 0 with nothing. `version` changes
// whenever the pixels were redrawn.
int xbox_ToastRender(int screen_w, int screen_h, const uint32_t** pixels, int* width, int* height, int* version,
                     int* x, int* y);
int xbox_BannerRender(int screen_w, int screen_h, const uint32_t** pixels, int* width, int* height, int* version,
                      int* x, int* y);
int xbox_PanelRender(int screen_w, int screen_h, const uint32_t** pixels, int* width, int* height, int* version,
                     int* x, int* y);
int xbox_FpsRender(int screen_w, int screen_h, const uint32_t** pixels, int* width, int* height, int* version,
                   int* x, int* y);

// Word wrap into at most three lines of at most 127 characters each.
int wrap3(const char* text, int width, char lines[3][128]);

// Tests only: forgets every notice, the banner, the panel and the counter.
void notices_reset_for_tests();
