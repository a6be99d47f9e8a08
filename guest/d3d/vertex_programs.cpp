// Vertex-program words into the push buffer: the program window of method
// 0xB00 takes at most 32 words a block.
#include "guest/d3d/push_words.h"

using namespace d3d;

// (destination, source, count): eax = the address after the last word;
// pops 12. A count of 0 writes the lone header.
void sub_001165F0() {
    const uint32_t destination = vavodo_arg(0);
    uint32_t source = vavodo_arg(1), count = vavodo_arg(2);
    PushWords w(destination);
    for (;;) {
        const uint32_t h = count < 32 ? count : 32;
        w((h << 18) | 0xB00);
        for (uint32_t k = 0; k < h; k++, source += 4) w(rd32(source));
        const uint32_t before = count;
        count -= h;
        if (h == before) break;
    }
    g_eax = w.at();
    vavodo_ret(12);
}
