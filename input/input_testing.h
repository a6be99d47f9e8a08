// Tests only: puts the whole input layer back to its state at process start
// (tables, caches, hooks, the neighbour services and the environment caches),
// so one test program can vary settings and switches between tests.
#pragma once

void xbox_input_reset_for_tests();

// Tests only: the graphics settings rows are built again at the next read
// (from the display-mode list the host offers then).
void xbox_gfx_reset_for_tests();
