// Diagnostics of the graphics front end, all written to the log: frame
// statistics on flips, method and change histograms, the pushbuffer
// inventory and the executor report. None of them changes the emulation.
#pragma once
#include <cstdint>

// Frame-time bucket: 0 up to 20 ms, 1 up to 37, 2 up to 54, 3 above.
int nv2a_fps_bucket(double ms);
void nv2a_frame_stats_on_flip();
void nv2a_hist_method(uint32_t subchannel, uint32_t method);
void nv2a_hist_change(uint32_t method);
// Inline words dropped at the buffer cap (reported at most once a second).
void nv2a_inline_loss_note(uint32_t lost);

void nv2a_pb_exec_report();
void nv2a_pb_scan_report();
const char* nv2a_method_name(uint32_t method);

// Tests only.
void nv2a_diag_reset_for_tests();
