/*
 * Finds or makes the input layout for a program and a set of descriptor words, keeping plain and
 * ring layouts in separate caches of the entry. Both public functions go through cached_layout,
 * which searches first and creates only on a miss. The cache owns what it returns: no reference is
 * added for the caller, and a later miss may release the layout.
 */
#include "gpu/raw_layout.h"

#include <cstring>
#include <vector>

#include "gpu/d3d_device.h"
#include "gpu/hwvp.h"
#include "gpu/raw_format.h"
#include "platform/d3d11_host.h"

namespace {

constexpr uint32_t kSlots = 8;

plat_d3d_input_layout* cached_layout(hwvp_entry* e, const uint32_t* desc, bool ring) {
    hwvp_layout_cache& c = ring ? e->ring_layouts : e->layouts;
    const std::vector<uint8_t>& code = ring ? e->ring_bytecode : e->bytecode;
    const uint32_t n = e->n_inputs > 16 ? 16 : e->n_inputs;
    const size_t key_bytes = size_t{n} * 4;
    for (uint32_t s = 0; s < c.fill && s < kSlots; s++)
        if (memcmp(c.desc[s], desc, key_bytes) == 0) return c.layout[s];
    if (!g_dev || code.empty()) return nullptr;

    // One element per input; the ring variant adds the constant-set number.
    plat_d3d_input_element el[17];
    for (uint32_t k = 0; k < n; k++)
        el[k] = {"TEXCOORD", k, raw_desc_format(desc[k]), raw_desc_slot(desc[k]), raw_desc_offset(desc[k]),
                 PLAT_D3D_INPUT_PER_VERTEX, 0};
    uint32_t count = n;
    if (ring) el[count++] = {"CBASE", 0, PLAT_DXGI_FORMAT_R32_UINT, 2, 0, PLAT_D3D_INPUT_PER_INSTANCE, 1};

    uint32_t s;
    if (c.fill < kSlots) {
        s = c.fill++;
    } else {
        // Once all eight slots are filled they are replaced in turn, whether recently used or not:
        // the first replacement takes slot 0, the ninth slot 0 again.
        s = c.next++ % kSlots;
        if (c.layout[s]) c.layout[s]->release();
    }
    c.layout[s] = nullptr;
    plat_d3d_input_layout* layout = nullptr;
    if (g_dev->create_input_layout(el, count, code.data(), code.size(), &layout) || !layout) {
        // A key of all ones never matches, so the failed slot is never
        // handed out; the next such draw tries again in another slot.
        memset(c.desc[s], 0xFF, sizeof c.desc[s]);
        return nullptr;
    }
    memset(c.desc[s], 0, sizeof c.desc[s]);
    memcpy(c.desc[s], desc, key_bytes);
    c.layout[s] = layout;
    return layout;
}

}  // namespace

plat_d3d_input_layout* raw_layout(hwvp_entry* e, const uint32_t* desc) {
    return cached_layout(e, desc, false);
}

plat_d3d_input_layout* raw_layout_p(hwvp_entry* e, const uint32_t* desc) {
    return cached_layout(e, desc, true);
}
