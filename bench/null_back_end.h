// The Direct3D 11 back end on a device that does nothing, for benchmarks:
// guest memory mapped, `noise_bytes` of random words at `surface` (so that
// memory checks see real contents), the device and the back end's constant
// buffers in place.
#pragma once

#include <cstdint>
#include <random>

#include "bench/guest_span.h"
#include "bench/null_d3d_device.h"
#include "gpu/d3d_device.h"
#include "runtime/guest_memory.h"

namespace bench_d3d {

inline bool start_null_back_end(NullDevice& device, uint32_t surface, uint32_t noise_bytes) {
    if (!bench_guest::map_guest_memory(false)) return false;
    std::mt19937 rng(5);
    for (uint32_t i = 0; i < noise_bytes; i += 4) wr32(surface + i, rng());
    g_dev = g_ctx = &device;
    g_cb_vs = gpu_cbuf(16);
    g_cb_ps = gpu_cbuf(GPU_PSC_BYTES);
    g_cb_cl = gpu_cbuf(16);
    return true;
}

}  // namespace bench_d3d
