// The movie device's state methods (transforms, render and stage states,
// textures, streams, indices, viewport, material, lights, shader handles,
// gamma ramp, palettes), the accessors through which the shaders read that
// state, and its translation into Direct3D 11 state objects before a draw.
#pragma once
#include <cstdint>

#include "movie/d3d8_device.h"

struct d3d8_texture;
struct d3d8_buffer;

// Bindings of textures and streams. The device holds no reference to them:
// callers keep them alive while bound.
namespace d3d8_bind {
extern d3d8_texture* g_cur_textures[4];
extern d3d8_buffer* g_cur_vb;
extern uint32_t g_cur_vb_stride;
extern d3d8_buffer* g_cur_ib;
extern uint32_t g_cur_ib_base_vertex;
}  // namespace d3d8_bind

uint32_t dev_SetTransform(d3d8_device_object* self, uint32_t index, const float* matrix);
uint32_t dev_GetTransform(d3d8_device_object* self, uint32_t index, float* out);
uint32_t dev_SetRenderState(d3d8_device_object* self, uint32_t index, uint32_t value);
uint32_t dev_GetRenderState(d3d8_device_object* self, uint32_t index, uint32_t* out);
uint32_t dev_SetTextureStageState(d3d8_device_object* self, uint32_t stage, uint32_t type, uint32_t value);
uint32_t dev_GetTextureStageState(d3d8_device_object* self, uint32_t stage, uint32_t type, uint32_t* out);
uint32_t dev_SetTexture(d3d8_device_object* self, uint32_t stage, d3d8_texture* texture);
uint32_t dev_GetTexture(d3d8_device_object* self, uint32_t stage, d3d8_texture** out);
uint32_t dev_SetStreamSource(d3d8_device_object* self, uint32_t stream, d3d8_buffer* buffer, uint32_t stride);
uint32_t dev_GetStreamSource(d3d8_device_object* self, uint32_t stream, d3d8_buffer** out, uint32_t* stride);
uint32_t dev_SetIndices(d3d8_device_object* self, d3d8_buffer* buffer, uint32_t base_vertex);
uint32_t dev_GetIndices(d3d8_device_object* self, d3d8_buffer** out, uint32_t* base_vertex);
uint32_t dev_SetViewport(d3d8_device_object* self, const d3d8_viewport* viewport);
uint32_t dev_GetViewport(d3d8_device_object* self, d3d8_viewport* out);
uint32_t dev_SetMaterial(d3d8_device_object* self, const d3d8_material* material);
uint32_t dev_GetMaterial(d3d8_device_object* self, d3d8_material* out);
uint32_t dev_SetLight(d3d8_device_object* self, uint32_t index, const d3d8_light* light);
uint32_t dev_GetLight(d3d8_device_object* self, uint32_t index, d3d8_light* out);
uint32_t dev_LightEnable(d3d8_device_object* self, uint32_t index, int32_t enable);
uint32_t dev_SetVertexShader(d3d8_device_object* self, uint32_t handle);
uint32_t dev_GetVertexShader(d3d8_device_object* self, uint32_t* out);
uint32_t dev_SetVertexShaderConstant(d3d8_device_object* self, int32_t first, const void* data, uint32_t count);
uint32_t dev_SetPixelShader(d3d8_device_object* self, uint32_t handle);
uint32_t dev_GetPixelShader(d3d8_device_object* self, uint32_t* out);
uint32_t dev_SetPixelShaderConstant(d3d8_device_object* self, uint32_t first, const void* data, uint32_t count);
uint32_t dev_SetGammaRamp(d3d8_device_object* self, uint32_t flags, const void* ramp);
uint32_t dev_GetGammaRamp(d3d8_device_object* self, void* out);
uint32_t dev_SetPalette(d3d8_device_object* self, uint32_t palette, const uint32_t* entries);

// State for the other families (no reference added).
const uint32_t* d3d8_GetRenderStates();
const uint32_t* d3d8_GetTSS(uint32_t stage);
d3d8_texture* d3d8_GetStageTexture(uint32_t stage);
const float* d3d8_GetTransform(uint32_t index);
const d3d8_light* d3d8_GetLight(uint32_t index);
uint32_t d3d8_GetLightEnable(uint32_t index);
const d3d8_material* d3d8_GetMaterial();
uint32_t d3d8_GetCurrentFVF();
uint32_t d3d8_GetNumLights();

// Render and stage states into Direct3D 11 state objects. Blend and
// rasterizer states are made again only when their hash changes, the
// depth-stencil state only when its description does; samplers at every
// draw.
uint32_t d3d8_states_init();
void d3d8_states_apply();
void d3d8_states_apply_sampler(uint32_t stage);
void d3d8_states_shutdown();

// The inverse of a row-major 4 x 4 matrix (the transpose when it has none).
void mat4_inverse(float* out, const float* in);
