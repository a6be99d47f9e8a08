// Developer switches of the per-draw path: the blend histogram, the draw
// dumps, the software road's batch line, and the shape lines and checks of
// the processor transform road. None is on by default; only the shape
// checks that drop draws change what is drawn. Render thread only.
#pragma once
#include <cstdint>

// At the start of every draw, before its batch number is incremented.
void sw3d_blend_stats();  // VAVODO_BLEND_STATS
void sw3d_diag();         // VAVODO_DIAG_BATCH, VAVODO_VP_DUMP
// After a draw of the software road: the batch line (VAVODO_BATCHLOG); the
// draw's pixel count and colour sums are reset either way.
void sw3d_batch_line();

// Shape lines of a draw on the card roads that is no head-up display piece
// (VAVODO_BATCH_SHAPES); transforms the `count` slotted vertices.
void draw_shape_lines(uint32_t count);
// Shape checks on the processor transform road after the transform
// (VAVODO_BIGTRI); true when the draw must not be drawn.
bool draw_shape_checks(uint32_t count);

// Instructions of the program from program_start up to its final flag.
uint32_t diag_program_length();

// Tests: forget the switches (read again on the next draw), tables and counters.
void draw_diag_reset_for_tests();
