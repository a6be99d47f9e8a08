// The channel pool as the play paths use it: a free channel taken from the
// stack, and a channel record found by its id.
#pragma once

#include <cstdint>

#include "runtime/guest_context.h"

namespace sound {

constexpr uint32_t kNoChannel = 0xFFFFFFFFu;

// The channel at stack[taken] (taken is increased first), or kNoChannel when
// none is free, the entry is 0 or its id negative.
uint32_t take_free_channel();

// The record whose id is `id`, searched two stack entries per step from
// position 0; 0 when none has it.
uint32_t find_channel(uint32_t id);

// The effects master factor × the class factor (classed) or the ordinary
// sounds' two factors, in double precision.
double sound_factor(bool classed);

// The four speaker levels of the volume conversion (volume, pan and balance
// bits, conversion flag); esi, edi and ebx carry its arguments, so callers
// keep them with SavedRegisters.
struct Levels {
    uint32_t fl, fr, bl, br;
};
Levels convert(float volume, uint32_t pan, uint32_t balance, uint8_t flag, uint32_t ra);

// The callee-saved registers the conversions are handed arguments in, put
// back when the routine ends.
struct SavedRegisters {
    uint32_t ebx = g_ebx, esi = g_esi, edi = g_edi;
    ~SavedRegisters() {
        g_ebx = ebx;
        g_esi = esi;
        g_edi = edi;
    }
};

}  // namespace sound
