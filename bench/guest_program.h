// Benchmarks that call translated guest routines: the guest span mapped with
// its apertures and the program's routine table bound, once per program; and
// the graphics library's created device planted around a push-buffer ring.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "bench/guest_span.h"
#include "guest/d3d/d3d_device.h"
#include "runtime/address_space.h"
#include "runtime/program/program_table.h"
#include "tests/support/device_ring.h"

namespace bench_guest {

// False when the host refuses the memory; a table that does not bind is a
// broken build, not a host refusal, so that aborts.
inline bool map_guest_program() {
    static bool done = false;
    if (done) return true;
    if (!map_guest_memory(true)) return false;
    vavodo_bind_program();
    if (!vavodo_dispatch_init()) abort();
    return done = true;
}

// The created device around its ring is planted as the front-end tests plant it.
using vavodo_test::kFenceRing;
using vavodo_test::kNotifier;
using vavodo_test::kRingStart;
using vavodo_test::plant_device_ring;

}  // namespace bench_guest
