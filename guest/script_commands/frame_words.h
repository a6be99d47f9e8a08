// Words a command keeps in its own guest frame and passes by address, and
// numbers pushed as raw float bits (sound handles travel through scripts
// that way).
#pragma once
#include <cstdint>

#include "guest/script_commands/command_frame.h"

namespace script_commands {

// Four words in the handler's frame for as long as this lives (give it a
// scope that ends before the handler returns).
struct FrameVec4 {
    uint32_t mark, at;
    FrameVec4(uint32_t x, uint32_t y, uint32_t z, uint32_t w) : mark(g_esp), at(vavodo_locals(16, 16)) {
        wr32(at, x);
        wr32(at + 4, y);
        wr32(at + 8, z);
        wr32(at + 12, w);
    }
    ~FrameVec4() { vavodo_locals_release(mark); }
    FrameVec4(const FrameVec4&) = delete;
    FrameVec4& operator=(const FrameVec4&) = delete;
};

// A number whose 32-bit float pattern is `bits`, pushed unchanged.
inline void push_bits(CommandFrame& f, uint32_t bits) {
    vavodo_call_cdecl(sub_0009F350, f.next_ra(), {f.state(), bits});
}

}  // namespace script_commands
