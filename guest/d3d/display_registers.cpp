// The two display registers the vertical-blank routine programs when a swap
// completes: the display start address and the DAC's gamma ramp.
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

// The emulation reads the display registers from its own thread.
void port_store32(uint32_t address, uint32_t v) { __atomic_store_n(gptr<uint32_t>(address), v, __ATOMIC_RELEASE); }
void port_store8(uint32_t address, uint8_t v) { __atomic_store_n(gptr<uint8_t>(address), v, __ATOMIC_RELAXED); }

}  // namespace

// ecx = the record; (physical address): programs the display start unless it
// is held. In field display the address moves back by half a line (the odd
// field of a frame) or a whole line (the field of the other scan type).
// Pops 4.
void sub_0011C4A0() {
    const uint32_t g = g_ecx, address = vavodo_arg(0);
    if (rd32(g + kDisplayStartHeld) == 0) {
        const uint32_t flags = rd32(g + kModeFlags), scan = rd32(g + kDisplayMode) >> 30;
        const uint32_t pitch = rd32(g + kDisplayPitch);
        const bool even_field = rd32(g + kFieldParity) == 0;
        uint32_t start = address;
        if ((flags & (1u << 24)) && scan != 2 && even_field)
            start -= pitch >> 1;
        else if ((flags & (1u << 21)) && scan == 2 && even_field)
            start -= pitch;
        port_store32(rd32(g + kNvBase) + 0x600800, start);
    }
    vavodo_ret(4);
}

// ecx = the record; (ramp: 256 red, 256 green, 256 blue bytes): loads the
// ramp into the DAC's palette, an entry's three bytes in turn. The status
// read before every eighth entry paces the writes on the console. Pops 4.
void sub_0011C522_gen() {
    const uint32_t g = g_ecx, ramp = vavodo_arg(0);
    const uint32_t nv = rd32(g + kNvBase);
    port_store8(nv + 0x6813C8, 0);
    for (uint32_t i = 0; i < 256; i++) {
        if ((i & 7) == 0) (void)reg_poll(nv, 0x3240);
        port_store8(nv + 0x6813C9, rd8(ramp + i));
        port_store8(nv + 0x6813C9, rd8(ramp + 256 + i));
        port_store8(nv + 0x6813C9, rd8(ramp + 512 + i));
    }
    vavodo_ret(4);
}
