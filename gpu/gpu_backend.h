// Helpers the files of the Direct3D 11 back end share among themselves.
#pragma once

// g_rsx, g_rsy from g_rsf and g_aspect, held by rs_fit.
void gpu_set_factors();
// The presenter lost the device: the software rasteriser draws from now on.
void gpu_device_lost();
// Tests: every object the back end made released and every table, cache,
// counter and setting back to its start value (the device itself stays the
// test's).
void gpu_backend_reset_for_tests();
void gpu_settings_reset_for_tests();
