// Arguments and results of translated routines.
//
// vavodo_arg(k) reads [esp + 4 + 4k]: the stack as the routine sees it at its
// entry, with the return address at [esp]. Read the arguments before the body
// moves esp. The kernel's bridge_arg(k) reads [esp + 4k] instead, because the
// thunk dispatcher has already popped the return address: never mix the two.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/guest_context.h"
#include "runtime/guest_memory.h"

// The k-th stack argument (k = 0 is the first), as a word and as a float.
inline uint32_t vavodo_arg(uint32_t k) {
    return rd32(g_esp + 4 + 4 * k);
}
inline float vavodo_argf(uint32_t k) {
    return rdf(g_esp + 4 + 4 * k);
}
// Writes the caller's argument slot, for a body that stores into its own argument.
inline void vavodo_set_arg(uint32_t k, uint32_t v) {
    wr32(g_esp + 4 + 4 * k, v);
}

// The return address at [esp] at entry.
inline uint32_t vavodo_caller_ra() {
    return rd32(g_esp);
}

// Partial register results keep the upper bits of eax.
inline void vavodo_set_al(uint8_t v) {
    g_eax = (g_eax & ~0xFFu) | v;
}
inline void vavodo_set_ax(uint16_t v) {
    g_eax = (g_eax & ~0xFFFFu) | v;
}
inline void vavodo_set_eax_edx(uint64_t v) {
    g_eax = static_cast<uint32_t>(v);
    g_edx = static_cast<uint32_t>(v >> 32);
}

// A float argument as the word pushed for it.
inline uint32_t vavodo_bits(float f) {
    uint32_t w;
    std::memcpy(&w, &f, sizeof w);
    return w;
}
