// Frame dumps of the presenter: the guest surface written back for the
// window's own dumps (VAVODO_FB_DUMP), and the back buffer written as a
// bitmap on request (screenshots) or every P presents (VAVODO_PRESENT_DUMP).
// Render thread.
#pragma once
#include <cstdint>

// Writes the shown surface back to guest memory on the first present and
// every N-th after it while VAVODO_FB_DUMP is set.
void present_fb_readback(uint32_t address, uint32_t pitch, bool have_surface);
// Serves a pending screenshot request, else the periodic dump, from the
// back buffer as drawn so far.
void present_dumps();
// Writes the back buffer as a top-down 32-bit bitmap; false (with its line
// logged and no file left) when it could not be read or written.
bool present_dump_back_buffer(const char* name);
void present_dump_reset_for_tests();
