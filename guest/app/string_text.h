// The game's text of a string id, through the game's string set.
#pragma once
#include <cstdint>

#include "guest/text/string_tables.h"
#include "runtime/vavodo.h"

namespace app {

inline uint32_t string_text(uint32_t id, uint32_t ra) {
    g_ecx = text::kGameTexts;
    vavodo_call_args(sub_0003FA60, ra, {id});
    return g_eax;
}

}  // namespace app
