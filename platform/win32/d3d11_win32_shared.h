// What the Direct3D 11 files of the Windows side share among themselves.
#pragma once
#include <cstdint>

class plat_d3d_device;
struct plat_d3d_texture;
struct plat_d3d_srv;
struct plat_d3d_rtv;
struct plat_d3d_dsv;
struct plat_d3d_vertex_shader;
struct plat_d3d_pixel_shader;
struct plat_d3d_buffer;

// The ID3D11Device behind a device this side opened (not add-referenced);
// null for any other device.
void* plat_d3d_win32_device(plat_d3d_device* device);
// Its immediate context (not add-referenced); null for any other device.
void* plat_d3d_win32_context(plat_d3d_device* device);
// Hands out an ID3D11Texture2D (its reference passes to the handle).
plat_d3d_texture* plat_d3d_win32_wrap_texture(void* texture);
// A device and immediate context as one device (both references pass to it).
plat_d3d_device* plat_d3d_win32_wrap_device(void* device, void* context, uint32_t feature_level);

// Handles of this side and the objects behind them (references pass to
// the handle; the object is not add-referenced when read back). A texture
// handle may hold a 2D or a 3D texture: read back as an ID3D11Resource.
void* plat_d3d_win32_resource(plat_d3d_texture* texture);
plat_d3d_srv* plat_d3d_win32_wrap_srv(void* view);
plat_d3d_rtv* plat_d3d_win32_wrap_rtv(void* view);
plat_d3d_dsv* plat_d3d_win32_wrap_dsv(void* view);
// The object behind a handle this side made (not add-referenced; null for
// null), for recording on another context than the device's own.
void* plat_d3d_win32_com(plat_d3d_rtv* view);
void* plat_d3d_win32_com(plat_d3d_dsv* view);
void* plat_d3d_win32_com(plat_d3d_srv* view);
void* plat_d3d_win32_com(plat_d3d_vertex_shader* shader);
void* plat_d3d_win32_com(plat_d3d_pixel_shader* shader);
void* plat_d3d_win32_com(plat_d3d_buffer* buffer);
