// The sweep record every character embeds at +0x170: 304 bytes, assigned as
// 76 dwords in ascending order.
#pragma once
#include <cstdint>

namespace sweep_record {
constexpr uint32_t kBytes = 304;
}  // namespace sweep_record
