// Benchmarks that call translated guest routines: the guest span mapped with
// its apertures and the program's routine table bound, once per program; the
// manual table with a benchmark's stand-ins; and the graphics library's
// created device planted around a push-buffer ring.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <vector>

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

// The program's manual table with a benchmark's stand-ins (kernel services
// at free code addresses) added in address order, bound; `manual` keeps the
// table for as long as it is bound.
inline void set_manual_with(std::vector<vavodo_entry>& manual, std::initializer_list<vavodo_entry> stand_ins) {
    size_t count = 0;
    const vavodo_entry* program = vavodo_program_manual(&count);
    manual.assign(program, program + count);
    manual.insert(manual.end(), stand_ins.begin(), stand_ins.end());
    std::sort(manual.begin(), manual.end(),
              [](const vavodo_entry& a, const vavodo_entry& b) { return a.address < b.address; });
    vavodo_set_manual(manual.data(), manual.size());
}

// The created device around its ring is planted as the front-end tests plant it.
using vavodo_test::kFenceRing;
using vavodo_test::kNotifier;
using vavodo_test::kRingStart;
using vavodo_test::plant_device_ring;

}  // namespace bench_guest
