// The reader's fill percentage, as the decode, the advance's refill and the
// read service's query measure it: a buffer of size 0 counts as full.
#pragma once
#include <cstdint>

#include "guest/film/film_layout.h"
#include "runtime/vavodo.h"

namespace film {

inline uint32_t reader_fill_percent(uint32_t f, uint32_t site) {
    return vavodo_div32u(atomic_load32(f + reader::kBufferFilled) * 100 + 100, atomic_load32(f + reader::kBufferSize) + 1,
                         site);
}

// Services the reader once when the film streams, the reader is not exhausted
// and its buffer is at most 74 % full; without its lock, yields (unless the
// film never services its reader). The calls return to ra .. ra + 3.
void read_ahead(uint32_t f, uint32_t lock_word, uint32_t ra);
}  // namespace film
