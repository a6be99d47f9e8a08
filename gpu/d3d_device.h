// The Direct3D 11 device of the back end. Null until device bring-up opens
// it (tests open a fake or the host's device and set it themselves).
#pragma once

class plat_d3d_device;
extern plat_d3d_device* g_dev;
