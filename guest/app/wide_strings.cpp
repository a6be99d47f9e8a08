// The menu texts' UTF-16 helpers: widening of 8-bit strings (by sign
// extension, as the game does), length, bounded and plain copies, append,
// and a number as UTF-16 text. Caller-cleaned; null addresses tolerated as
// each routine says.
#include "runtime/vavodo.h"

namespace {

const uint32_t kNumberFormat = 0x17B4CC;  // the image's format of a number text

void widen(uint32_t source, uint32_t destination) {
    for (uint32_t i = 0;; i++) {
        const uint8_t b = rd8(source + i);
        wr16(destination + 2 * i, static_cast<uint16_t>(static_cast<int16_t>(static_cast<int8_t>(b))));
        if (b == 0) return;
    }
}

uint32_t wide_length(uint32_t s) {
    uint32_t n = 0;
    while (rd16(s + 2 * n) != 0) n++;
    return n;
}

void wide_copy(uint32_t destination, uint32_t source) {
    for (uint32_t i = 0;; i++) {
        const uint16_t u = rd16(source + 2 * i);
        wr16(destination + 2 * i, u);
        if (u == 0) return;
    }
}

}  // namespace

// (source, destination): widens source, its zero included.
void sub_000C9080() {
    const uint32_t source = vavodo_arg(0), destination = vavodo_arg(1);
    if (source != 0 && destination != 0) widen(source, destination);
    vavodo_ret();
}

// (string): eax its units before the zero unit.
void sub_000C90B0() {
    g_eax = wide_length(vavodo_arg(0));
    vavodo_ret();
}

// (destination, source, maximum units with the zero): always terminated.
// A maximum of 0 leaves no room even for the zero unit: nothing is written
// (the game's count would run on through the whole window).
void sub_000C90D0() {
    const uint32_t destination = vavodo_arg(0), source = vavodo_arg(1), maximum = vavodo_arg(2);
    if (destination != 0 && source != 0) {
        if (maximum == 0) {
            VAVODO_LOG_ONCE("[APP] bounded text copy to 0x%08X with room for 0 units: nothing written\n", destination);
        } else {
            uint32_t i = 0;
            for (; i < maximum - 1; i++) {
                const uint16_t u = rd16(source + 2 * i);
                wr16(destination + 2 * i, u);
                if (u == 0) break;
            }
            if (i == maximum - 1) wr16(destination + 2 * i, 0);
        }
    }
    vavodo_ret();
}

// (destination, source): copies source with its zero unit.
void sub_000C9120() {
    const uint32_t destination = vavodo_arg(0), source = vavodo_arg(1);
    if (destination != 0 && source != 0) wide_copy(destination, source);
    vavodo_ret();
}

// (destination, source): appends source after destination's last unit.
void sub_000C9150() {
    const uint32_t destination = vavodo_arg(0), source = vavodo_arg(1);
    if (destination != 0 && source != 0) wide_copy(destination + 2 * wide_length(destination), source);
    vavodo_ret();
}

// (destination, value): the value formatted by the image's format into a
// 512-byte buffer on the stack, then widened into destination when it is
// not 0.
void sub_000C91A0() {
    const uint32_t destination = vavodo_arg(0), value = vavodo_arg(1);
    const uint32_t mark = g_esp;
    const uint32_t buffer = vavodo_locals(512, 4);
    vavodo_call_cdecl(sub_000FF763, 0x000C91A1, {buffer, kNumberFormat, value});
    if (destination != 0) widen(buffer, destination);
    vavodo_locals_release(mark);
    vavodo_ret();
}
