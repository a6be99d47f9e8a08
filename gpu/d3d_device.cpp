/*
 * Holds the shared Direct3D device pointer, null until bring-up sets it.
 */
#include "gpu/d3d_device.h"

plat_d3d_device* g_dev;
