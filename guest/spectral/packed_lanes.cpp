// The kernels' arithmetic path: found once from the processor's features;
// a relaxed atomic, since several guest threads run transforms.
#include "guest/spectral/packed_lanes.h"

#include <atomic>

#include "platform/cpu_features.h"

namespace spectral {

namespace {

std::atomic<uint8_t> s_forced{0};

}  // namespace

Lanes widest_lanes() {
    static const Lanes s_widest = plat_cpu_has_avx() ? Lanes::Four : Lanes::Two;
    return s_widest;
}

Lanes lanes() {
    const uint8_t forced = s_forced.load(std::memory_order_relaxed);
    return forced != 0 ? static_cast<Lanes>(forced) : widest_lanes();
}

void use_lanes(Lanes path) {
    s_forced.store(static_cast<uint8_t>(path), std::memory_order_relaxed);
}

}  // namespace spectral
