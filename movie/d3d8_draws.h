// The movie device's four draw methods. Before each accepted draw the
// shaders, the combiners and the state objects are prepared; vertices given
// by pointer go through one dynamic 4 MiB ring.
#pragma once
#include <cstdint>

#include "movie/d3d8_device.h"

uint32_t dev_DrawPrimitive(d3d8_device_object* self, uint32_t type, uint32_t start_vertex, uint32_t primitives);
uint32_t dev_DrawIndexedPrimitive(d3d8_device_object* self, uint32_t type, uint32_t minimum_index,
                                  uint32_t vertex_count, uint32_t start_index, uint32_t primitives);
uint32_t dev_DrawPrimitiveUP(d3d8_device_object* self, uint32_t type, uint32_t primitives, const void* vertices,
                             uint32_t stride);
uint32_t dev_DrawIndexedPrimitiveUP(d3d8_device_object* self, uint32_t type, uint32_t minimum_index,
                                    uint32_t vertex_count, uint32_t primitives, const void* indices,
                                    uint32_t index_format, const void* vertices, uint32_t stride);

// The ring's size and its next write offset (a multiple of 16).
inline constexpr uint32_t D3D8_UP_RING_BYTES = 0x400000;
uint32_t d3d8_up_ring_offset();
// Releases the ring and resets its offset (the device's release).
void d3d8_up_ring_release();
