// Resource headers: the game's and the device's reference counts, release
// and destruction with the freeing of the data by type, the type query,
// relocation, buffer locking and the contiguous allocation resource data
// lives in.
#include "guest/d3d/d3d_device.h"

using namespace d3d;

namespace {

// Common word fields.
constexpr uint32_t kExternal = 0x0000FFFF, kInternal = 0x00780000, kInternalStep = 0x00080000;
constexpr uint32_t kTypeMask = 0x00070000, kSurfaceType = 0x00050000;
constexpr uint32_t kOwnsOrNotOwned = 0x80000000;
constexpr uint32_t kLiveCounts = 0x0078FFFF;
constexpr uint32_t kTrackedObjects = 0x0012492C;

uint32_t type_of(uint32_t common) { return (common >> 16) & 7; }

// A surface's parent texture, or 0.
uint32_t parent_of_surface(uint32_t resource) {
    return (rd32(resource) & kTypeMask) == kSurfaceType ? rd32(resource + 20) : 0;
}

void destroy(uint32_t resource, uint32_t return_address) {
    vavodo_call_args(sub_00118ED0, return_address, {resource});
}

}  // namespace

// AddRef (resource): eax = the new external count, edx = the new Common;
// pops 4.
void sub_00118FF0() {
    const uint32_t resource = vavodo_arg(0);
    if ((rd32(resource) & 0x7FFFF) == kSurfaceType && rd32(resource + 20) != 0)
        vavodo_call_args(sub_00118FF0, 0x00118FF1, {rd32(resource + 20)});
    const uint32_t common = rd32(resource) + 1;
    wr32(resource, common);
    g_eax = common & kExternal;
    g_edx = common;
    vavodo_ret(4);
}

// Release (resource): eax = the new external count; the last release
// destroys it unless the device still holds it. Pops 4.
void sub_00119030() {
    const uint32_t resource = vavodo_arg(0);
    const uint32_t external = rd32(resource) & kExternal;
    if (external == 0) {
        // Subtracting would borrow from the type bits, and a later destroy
        // would free the resource as another type.
        VAVODO_LOG_ONCE("[D3D] release of resource 0x%08X without a reference; ignored\n", resource);
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    if (external == 1) {
        const uint32_t parent = parent_of_surface(resource);
        if (parent != 0) vavodo_call_args(sub_00119030, 0x00119031, {parent});
        if (rd32(resource) & kInternal)
            wr32(resource, rd32(resource) - 1);
        else
            destroy(resource, 0x00119032);
        g_eax = 0;
    } else {
        const uint32_t common = rd32(resource) - 1;
        wr32(resource, common);
        g_eax = common & kExternal;
    }
    vavodo_ret(4);
}

// Takes an internal reference (resource): eax = the resource; pops 4.
void sub_00118FB0() {
    const uint32_t resource = vavodo_arg(0);
    const uint32_t parent = parent_of_surface(resource);
    if (!(rd32(resource) & kInternal) && parent != 0) wr32(parent, rd32(parent) + kInternalStep);
    wr32(resource, rd32(resource) + kInternalStep);
    g_eax = resource;
    vavodo_ret(4);
}

// Drops an internal reference (resource); pops 4.
void sub_00119140() {
    const uint32_t resource = vavodo_arg(0);
    if ((rd32(resource) & kInternal) == kInternalStep) {
        const uint32_t parent = parent_of_surface(resource);
        if (parent != 0) {
            wr32(parent, rd32(parent) - kInternalStep);
            if ((rd32(parent) & kLiveCounts) == 0) destroy(parent, 0x00119141);
        }
        if (rd32(resource) & kExternal)
            wr32(resource, rd32(resource) - kInternalStep);
        else
            destroy(resource, 0x00119142);
    } else {
        wr32(resource, rd32(resource) - kInternalStep);
    }
    vavodo_ret(4);
}

// Held by the device (resource): eax = 1 or 0, ecx = the resource; pops 4.
void sub_00118F70() {
    const uint32_t resource = vavodo_arg(0);
    const uint32_t parent = parent_of_surface(resource);
    g_eax = (rd32(resource) & kInternal) || (parent != 0 && (rd32(parent) & kInternal)) ? 1 : 0;
    g_ecx = resource;
    vavodo_ret(4);
}

// The resource type number (resource); for a surface also ecx = the
// resource, edx = its dimensionality bits. Pops 4.
void sub_00119080() {
    const uint32_t resource = vavodo_arg(0);
    const uint32_t type = type_of(rd32(resource));
    const uint32_t dimension = rd32(resource + 12) & 0xF0;
    switch (type) {
    case 0: g_eax = 6; break;
    case 1: g_eax = 7; break;
    case 2: g_eax = 8; break;
    case 3: g_eax = 9; break;
    case 4: g_eax = (rd32(resource + 12) & 4) ? 5 : dimension < 0x30 ? 3 : 4; break;
    case 5:
        g_eax = dimension < 0x30 ? 1 : 2;
        g_ecx = resource;
        g_edx = dimension;
        break;
    default: g_eax = 10; break;
    }
    vavodo_ret(4);
}

// Destroys (resource): waits for the GPU unless it is a texture level that
// owns no memory, drops its tracked objects, frees its data by type and the
// header. Pops 4.
void sub_00118ED0() {
    const uint32_t resource = vavodo_arg(0);
    const uint32_t common = rd32(resource);
    if ((common & (kOwnsOrNotOwned | kTypeMask)) != kSurfaceType)
        vavodo_call_args(sub_0011AC10, 0x00118ED1, {resource});
    vavodo_call_args(sub_00118E80, 0x00118ED2, {resource});
    const uint32_t data = rd32(resource + 4);
    uint32_t freed = 0;
    bool frees = true;
    switch (type_of(common)) {
    case 1:
    case 6: frees = false; break;
    case 2:
        frees = !(common & kOwnsOrNotOwned);
        freed = data;
        break;
    case 5:
        frees = (common & kOwnsOrNotOwned) != 0;
        freed = data | 0x80000000u;
        break;
    default: freed = data | 0x80000000u; break;
    }
    if (frees) vavodo_kernel_call(kSlotContiguousFree, 0x00118ED3, {freed});
    vavodo_call_args(sub_000FDE03, 0x00118ED4, {resource});
    vavodo_ret(4);
}

// Drops the tracked objects of a resource (resource): each matching record
// is unlinked, its object's third function called with the object, and the
// record freed. Pops 4.
void sub_00118E80() {
    const uint32_t resource = vavodo_arg(0);
    uint32_t link = kTrackedObjects;  // the word that points at `record`
    uint32_t record = rd32(link);
    while (record != 0) {
        const uint32_t next = rd32(record);
        if (rd32(record + 4) == resource) {
            wr32(link, next);
            if (rd8(record + 28) & 1) {
                const uint32_t object = rd32(record + 32);
                vavodo_icall_args(rd32(rd32(object) + 8), 0x00118E81, {object});
            }
            vavodo_call_args(sub_000FDE03, 0x00118E82, {record});
        } else {
            link = record;
        }
        record = next;
    }
    vavodo_ret(4);
}

// Relocates the data address (resource, base): eax = the new Data; pops 8.
void sub_00119110() {
    const uint32_t resource = vavodo_arg(0), base = vavodo_arg(1);
    uint32_t data = rd32(resource + 4) + base;
    if (type_of(rd32(resource)) != 2) data &= 0x0FFFFFFF;
    wr32(resource + 4, data);
    g_eax = data;
    vavodo_ret(8);
}

// Locks a vertex or index buffer (resource, flags): eax = the CPU address
// of its data. Pops 8.
void sub_001191B0() {
    const uint32_t resource = vavodo_arg(0), flags = vavodo_arg(1);
    if (!(flags & 0x10)) {
        const uint32_t d = device();
        if (rd32(d + kPut) >= rd32(d + kLimit)) vavodo_call(sub_0011ABA0, 0x001191B1);
        const uint32_t put = rd32(d + kPut);
        wr32(put, 0x00041710);
        wr32(put + 4, 0);
        wr32(d + kPut, put + 8);
    }
    if (!(flags & 0xA0)) vavodo_call_args(sub_0011AC90, 0x001191B2, {resource});
    g_eax = rd32(resource + 4) | 0x80000000u;
    vavodo_ret(8);
}

// Contiguous memory for resource data (size, alignment): eax = the CPU
// address or 0. Pops 8.
void sub_00119200() {
    g_eax = vavodo_kernel_call(kSlotContiguousAlloc, 0x00119201, {vavodo_arg(0), 0, 0x07FFFFFF, vavodo_arg(1), 0x404});
    vavodo_ret(8);
}
