// Vertex and index buffers of the movie device: a system copy that Lock
// hands out and Unlock uploads whole.
#pragma once
#include <cstdint>

struct plat_d3d_buffer;
struct d3d8_device_object;
struct d3d8_buffer;

// Interface table, slot order of the console's buffer interfaces.
struct d3d8_buffer_vtbl {
    uint32_t (*QueryInterface)(d3d8_buffer* self, const void* iid, void** out);
    uint32_t (*AddRef)(d3d8_buffer* self);
    uint32_t (*Release)(d3d8_buffer* self);
    uint32_t (*GetDevice)(d3d8_buffer* self, d3d8_device_object** out);
    uint32_t (*SetPriority)(d3d8_buffer* self, uint32_t priority);
    uint32_t (*GetPriority)(d3d8_buffer* self);
    void (*PreLoad)(d3d8_buffer* self);
    uint32_t (*GetType)(d3d8_buffer* self);
    uint32_t (*Lock)(d3d8_buffer* self, uint32_t offset, uint32_t size, uint8_t** out, uint32_t flags);
    uint32_t (*Unlock)(d3d8_buffer* self);
    uint32_t (*GetDesc)(d3d8_buffer* self, void* desc);
};

struct d3d8_buffer {
    const d3d8_buffer_vtbl* vtbl;
    int32_t ref;
    plat_d3d_buffer* buffer;
    uint32_t length;
    uint32_t format;  // vertex buffer: its vertex format; index buffer: 101 or 102
    uint32_t usage;
    uint8_t* system;
    uint32_t locked;
};

extern const d3d8_buffer_vtbl g_vb_vtbl;
extern const d3d8_buffer_vtbl g_ib_vtbl;

uint32_t d3d8_CreateVertexBufferImpl(uint32_t length, uint32_t usage, uint32_t fvf, d3d8_buffer** out);
uint32_t d3d8_CreateIndexBufferImpl(uint32_t length, uint32_t usage, uint32_t format, d3d8_buffer** out);
