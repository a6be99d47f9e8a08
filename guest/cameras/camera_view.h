// The camera stack the switches push and pop, and the view's defaults.
#pragma once
#include <cstdint>

namespace cameras {

struct CameraStack {
    static constexpr uint32_t kEntries = 0x00420720;  // 8 x u32
    static constexpr uint32_t kSlots = 8;
    static constexpr uint32_t kCount = 0x00420740;    // i32
};

// The default field of view of a set-up view.
constexpr uint32_t kDefaultFov = 0x004206A4;

}  // namespace cameras
