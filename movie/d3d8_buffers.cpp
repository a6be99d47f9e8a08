/*
 * Makes vertex and index buffers out of a zeroed system copy and a Direct3D 11 buffer of the asked
 * length. Both kinds share their functions and differ in the bind flag and in the number GetType
 * reports. Lock hands out a pointer into the system copy and marks the buffer locked; Unlock
 * clears the mark and uploads the copy. The last Release gives back the Direct3D 11 buffer, the
 * copy and the record together, so a pointer from Lock must not be used after it.
 */
#include "movie/d3d8_buffers.h"

#include <cstdlib>
#include <new>

#include "movie/d3d8_device.h"
#include "movie/d3d8_results.h"
#include "platform/d3d11_host.h"

namespace {

uint32_t vb_QueryInterface(d3d8_buffer*, const void*, void**) { return D3D8_E_NOINTERFACE; }
uint32_t vb_AddRef(d3d8_buffer* self) { return static_cast<uint32_t>(d3d8_ref_add(&self->ref)); }

uint32_t vb_Release(d3d8_buffer* self) {
    const int32_t count = d3d8_ref_drop(&self->ref);
    if (count <= 0) {
        // The Direct3D 11 buffer goes first, while the record that points to it still exists.
        if (self->buffer) self->buffer->release();
        std::free(self->system);
        std::free(self);
    }
    return static_cast<uint32_t>(count);
}

uint32_t vb_GetDevice(d3d8_buffer*, d3d8_device_object** out) {
    if (out) *out = xbox_GetD3DDevice();
    return D3D8_OK;
}
uint32_t vb_SetPriority(d3d8_buffer*, uint32_t) { return 0; }
uint32_t vb_GetPriority(d3d8_buffer*) { return 0; }
void vb_PreLoad(d3d8_buffer*) {}
uint32_t vb_GetType(d3d8_buffer*) { return 6; }
uint32_t ib_GetType(d3d8_buffer*) { return 7; }

uint32_t vb_Lock(d3d8_buffer* self, uint32_t offset, uint32_t size, uint8_t** out, uint32_t) {
    if (!out) return D3D8_E_INVALIDARG;
    // Locks do not nest: a second Lock fails until Unlock has cleared the mark.
    if (self->locked) return D3D8_E_FAIL;
    // The caller writes through the pointer: the range must lie inside the
    // copy (size 0 means up to the end).
    if (offset > self->length || uint64_t{offset} + size > self->length) return D3D8_E_INVALIDARG;
    *out = self->system + offset;
    self->locked = 1;
    return D3D8_OK;
}

uint32_t vb_Unlock(d3d8_buffer* self) {
    if (!self->locked) return D3D8_E_FAIL;
    // The mark is cleared before the upload, so the buffer can be locked again even when there is
    // no context to upload with.
    self->locked = 0;
    plat_d3d_device* context = d3d8_GetD3D11Context();
    if (context && self->buffer) context->update_buffer(self->buffer, self->system);
    return D3D8_OK;
}

uint32_t vb_GetDesc(d3d8_buffer*, void*) { return D3D8_E_NOTIMPL; }

uint32_t create_buffer(const d3d8_buffer_vtbl* vtbl, uint32_t bind, uint32_t length, uint32_t usage,
                       uint32_t format, d3d8_buffer** out) {
    if (!out) return D3D8_E_INVALIDARG;
    auto* self = static_cast<d3d8_buffer*>(std::calloc(1, sizeof(d3d8_buffer)));
    // A length of 0 still asks for one byte, so that a null result can mean nothing but a lack of
    // memory.
    uint8_t* system = static_cast<uint8_t*>(std::calloc(length ? length : 1, 1));
    if (!self || !system) {
        std::free(self);
        std::free(system);
        return D3D8_E_OUTOFMEMORY;
    }
    plat_d3d_device* device = d3d8_GetD3D11Device();
    if (!device) {
        std::free(self);
        std::free(system);
        return D3D8_E_FAIL;
    }
    const plat_d3d_buffer_desc desc = {length, PLAT_D3D_USAGE_DEFAULT, bind, 0, 0, 0};
    if (const uint32_t rc = device->create_buffer(desc, nullptr, &self->buffer)) {
        std::free(self);
        std::free(system);
        return rc;
    }
    // The record is filled after the last step that can fail, and `out` stays untouched on every
    // error.
    self->vtbl = vtbl;
    self->ref = 1;
    self->length = length;
    self->format = format;
    self->usage = usage;
    self->system = system;
    *out = self;
    return D3D8_OK;
}

}  // namespace

const d3d8_buffer_vtbl g_vb_vtbl = {vb_QueryInterface, vb_AddRef,   vb_Release, vb_GetDevice,
                                    vb_SetPriority,    vb_GetPriority, vb_PreLoad, vb_GetType,
                                    vb_Lock,           vb_Unlock,   vb_GetDesc};
const d3d8_buffer_vtbl g_ib_vtbl = {vb_QueryInterface, vb_AddRef,   vb_Release, vb_GetDevice,
                                    vb_SetPriority,    vb_GetPriority, vb_PreLoad, ib_GetType,
                                    vb_Lock,           vb_Unlock,   vb_GetDesc};

uint32_t d3d8_CreateVertexBufferImpl(uint32_t length, uint32_t usage, uint32_t fvf, d3d8_buffer** out) {
    return create_buffer(&g_vb_vtbl, PLAT_D3D_BIND_VERTEX_BUFFER, length, usage, fvf, out);
}

uint32_t d3d8_CreateIndexBufferImpl(uint32_t length, uint32_t usage, uint32_t format, d3d8_buffer** out) {
    return create_buffer(&g_ib_vtbl, PLAT_D3D_BIND_INDEX_BUFFER, length, usage, format, out);
}
