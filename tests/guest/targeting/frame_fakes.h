// Bodies of two fakes the whole-frame targeting tests share: the object
// walk of the engagement pass over a fixed list of objects, and the aim
// table's pair-record clear.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/guest_memory.h"
#include "support/fake_fn.h"

namespace vavodo_test {

// The walk's answer in eax: for the first pass's type mask the first of
// `objects` (after 0) or the successor of the one given; 0 past the last
// and for every other mask.
inline void walk_objects(const std::vector<uint32_t>& objects, const FakeCall& c) {
    g_eax = 0;
    if (c.arg(1) != 0x0080000E) return;
    if (c.arg(0) == 0) {
        g_eax = objects.empty() ? 0 : objects[0];
        return;
    }
    for (size_t i = 0; i + 1 < objects.size(); i++)
        if (objects[i] == c.arg(0)) g_eax = objects[i + 1];
}

// Every slot of the 128 pair records of the table at ecx empty.
inline void clear_pair_records(const FakeCall& c) {
    for (uint32_t k = 0; k < 128 * 8; k++) {
        const uint32_t s = c.ecx + 0x460 + 20 * k;
        wrf(s, -1.0f);
        wr32(s + 4, 0xFFFFFFFF);
        wr32(s + 16, 0);
    }
}

}  // namespace vavodo_test
