// The LightInfo copy from a light descriptor: kind, colour, range and
// position words as they are; the index stays. Registration, the global
// lights' setters and the LightInfo method share it.
#pragma once
#include <cstdint>

#include "guest/render/render_records.h"
#include "runtime/vavodo.h"

namespace render {

inline void copy_light_desc(uint32_t info, uint32_t desc) {
    wr32(info + LightInfo::kKind, rd32(desc + LightDesc::kKind));
    for (uint32_t k = 0; k < 4; k++) wr32(info + LightInfo::kRed + 4 * k, rd32(desc + LightDesc::kRed + 4 * k));
    for (uint32_t k = 0; k < 4; k++) wr32(info + LightInfo::kX + 4 * k, rd32(desc + LightDesc::kPosition + 4 * k));
}

}  // namespace render
