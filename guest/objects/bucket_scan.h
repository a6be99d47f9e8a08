// The bucket search shared by the object database's walk and the level
// registry's walk: the first non-empty head of `mask` above the index at
// `index_at` (read as signed 16-bit), stored there as 32-bit; at the end the
// index becomes 32 and the answer is 0.
#pragma once
#include <cstdint>

#include "runtime/vavodo.h"

inline uint32_t next_bucket_head(uint32_t table, uint32_t mask, uint32_t index_at) {
    int32_t i = static_cast<int16_t>(rd16(index_at));
    for (;;) {
        // Bits above i; none from 31 up (and all for an index below 0).
        const uint32_t above = i >= 31 ? 0 : i < 0 ? mask : mask & ~((2u << i) - 1);
        if (above == 0) {
            wr32(index_at, 32);
            return 0;
        }
        const uint32_t j = vavodo_bsf(above, 32);
        const uint32_t head = rd32(table + 4 * j);
        if (head) {
            wr32(index_at, j);
            return head;
        }
        i = static_cast<int32_t>(j);
    }
}
