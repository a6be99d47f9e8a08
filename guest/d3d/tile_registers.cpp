// Framebuffer tile registers: each of the eight tiles and compression slots
// lives twice, in the framebuffer unit and in the graphics engine (directly
// and through the RDI port), and is written with the FIFO drained and the
// engine idle until both copies read back equal.
#include "guest/d3d/gpu_hardware.h"

using namespace d3d;

namespace {

void wait_idle(uint32_t g, uint32_t return_address) { call_gpu(sub_0012142B, g, return_address); }

}  // namespace

// ecx = the record; (index, offset, size, pitch, flags, Z start tag, Z
// offset): programs a tile and, with flag bit 31, its compression; eax 1;
// pops 28.
void sub_0011EA5F() {
    const uint32_t g = g_ecx, i = vavodo_arg(0), offset = vavodo_arg(1), size = vavodo_arg(2),
                   pitch = vavodo_arg(3), flags = vavodo_arg(4), z_tag = vavodo_arg(5), z_offset = vavodo_arg(6);
    const uint32_t nv = rd32(g + kNvBase);
    const uint32_t mark = g_esp;
    const uint32_t saved = vavodo_locals(4, 4);
    call_gpu_args(sub_0011E74A, g, 0x0011EA60, {saved});
    const uint32_t limit = offset + size - 1;
    const uint32_t tile = offset | 1 | ((flags & 1) ? 2 : 0);
    const uint32_t fb = nv + 0x100240 + 16 * i, gr = nv + 0x400900 + 16 * i;
    do {
        wait_idle(g, 0x0011EA61);
        wr32(fb + 4, limit);
        wr32(fb + 8, pitch);
        wr32(gr + 4, limit);
        wr32(gr + 8, pitch);
        wr32(gr, tile);
        wr32(fb, tile);
        rdi_write(nv, 0xEA0010 + 4 * i, tile);
        rdi_write(nv, 0xEA0030 + 4 * i, limit);
        rdi_write(nv, 0xEA0050 + 4 * i, pitch);
    } while (rd32(fb) != rd32(gr) || rd32(fb + 8) != rd32(gr + 8) || ((rd32(fb + 4) ^ rd32(gr + 4)) & ~0x3FFFu) != 0);
    if (flags & 0x80000000) {
        const uint32_t z = ((z_tag >> 2) + 0x80000000) | ((flags & 0x4000000) ? 0x4000000 : 0);
        do {
            wait_idle(g, 0x0011EA62);
            wr32(nv + 0x100300 + 4 * i, z);
            wr32(nv + 0x400980 + 4 * i, z);
            rdi_write(nv, 0xEA0090 + 4 * i, z);
        } while (rd32(nv + 0x100300 + 4 * i) != rd32(nv + 0x400980 + 4 * i));
        if (z_offset != 0) {
            const uint32_t s = i | z_offset | 0x80000000;
            do {
                wait_idle(g, 0x0011EA63);
                wr32(nv + 0x100324, s);
                wr32(nv + 0x4009A0, s);
            } while (rd32(nv + 0x100324) != rd32(nv + 0x4009A0));
        }
    }
    wr32(nv + 0x3220, rd32(saved));
    vavodo_locals_release(mark);
    g_eax = 1;
    vavodo_ret(28);
}

// ecx = the record; (index, clear offset): turns a tile and its compression
// off, and with a nonzero second argument the compression offset; eax 1;
// pops 8.
void sub_0011EC4D() {
    const uint32_t g = g_ecx, i = vavodo_arg(0), clear_offset = vavodo_arg(1);
    const uint32_t nv = rd32(g + kNvBase);
    const uint32_t mark = g_esp;
    const uint32_t saved = vavodo_locals(4, 4);
    call_gpu_args(sub_0011E74A, g, 0x0011EC4E, {saved});
    const uint32_t fb = nv + 0x100240 + 16 * i, gr = nv + 0x400900 + 16 * i;
    do {
        wait_idle(g, 0x0011EC4F);
        wr32(fb, 0);
        wr32(gr, 0);
        rdi_write(nv, 0xEA0010 + 4 * i, 0);
    } while (rd32(fb) != rd32(gr));
    wr32(nv + 0x100300 + 4 * i, 0);
    wr32(nv + 0x400980 + 4 * i, 0);
    rdi_write(nv, 0xEA0090 + 4 * i, 0);
    if (clear_offset != 0) {
        wr32(nv + 0x100324, 0);
        wr32(nv + 0x4009A0, 0);
    }
    wr32(nv + 0x3220, rd32(saved));
    vavodo_locals_release(mark);
    g_eax = 1;
    vavodo_ret(8);
}
