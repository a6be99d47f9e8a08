// The in-game film's state as the sound engine's neighbours keep it: the two
// work blocks, the playing byte in both senses, the draw factor and the
// selection word that only 0 or -1 replace once set.
#include "guest/sound/interface_globals.h"
#include "runtime/vavodo.h"

using namespace sound;

namespace {

uint32_t reserve(uint32_t bytes, uint32_t ra) {
    vavodo_call_cdecl(sub_000E6D30, ra, {bytes, film::kBlockAlign});
    if (g_eax == 0) VAVODO_LOG_ONCE("[FILM] work block of %u bytes not reserved\n", bytes);
    return g_eax;
}

}  // namespace

// eax = 1 when no film plays; cl = the playing byte.
void sub_000E94C0() {
    const uint8_t playing = rd8(film::kPlaying);
    g_ecx = (g_ecx & ~0xFFu) | playing;
    g_eax = playing == 0 ? 1 : 0;
    vavodo_ret();
}

// al = the playing byte.
void sub_000E94D0() {
    vavodo_set_al(rd8(film::kPlaying));
    vavodo_ret();
}

// (factor): the film draw factor; eax = its bits.
void sub_000E94E0() {
    g_eax = vavodo_arg(0);
    wr32(film::kDrawFactor, g_eax);
    vavodo_ret();
}

// (value): taken while the word is free, or when value is 0 or -1; eax = value.
void sub_000E94F0() {
    const uint32_t value = vavodo_arg(0);
    if (rd32(film::kSelection) == 0xFFFFFFFFu || value - 1 >= 0xFFFFFFFEu) wr32(film::kSelection, value);
    g_eax = value;
    vavodo_ret();
}

// The two work blocks from the pool's second arena; eax = the second one.
// A failed reservation leaves its pointer 0 (its users test it) and logs.
void sub_000E9510() {
    wr32(film::kLargeBlockSize, film::kLargeBytes);
    wr32(film::kLargeBlock, reserve(film::kLargeBytes, 0x000E9511));
    wr32(film::kSecondBlock, reserve(film::kSecondBytes, 0x000E9512));
    wr32(film::kSelection, 0xFFFFFFFFu);
    g_eax = rd32(film::kSecondBlock);
    vavodo_ret();
}
