// Kernel queues, device queues and APCs (accepted, never delivered).
#pragma once

// Tests only: the once-per-process notices are said again.
void queues_apc_reset_for_tests();
