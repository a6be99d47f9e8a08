// What the Direct3D 11 files of the Windows side share among themselves.
#pragma once

class plat_d3d_device;
struct plat_d3d_texture;

// The ID3D11Device behind a device this side opened (not add-referenced);
// null for any other device.
void* plat_d3d_win32_device(plat_d3d_device* device);
// Hands out an ID3D11Texture2D (its reference passes to the handle).
plat_d3d_texture* plat_d3d_win32_wrap_texture(void* texture);
