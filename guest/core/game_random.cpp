// The game's random source: a 32-bit linear congruential generator whose
// seed lives in guest memory, answering as an integer and as a scaled float.
#include "runtime/vavodo.h"

namespace {
const uint32_t kSeed = 0x1D80A0;   // seed word, from the game image
const uint32_t kScale = 0x184BAC;  // float scale constant of the game image
}  // namespace

// No arguments; eax = ecx = r; one x87 push of r x scale.
void sub_000F8980() {
    uint32_t seed = rd32(kSeed) * 435898247u + 938284287u;
    wr32(kSeed, seed);
    uint32_t r = seed & 0x7FFFFFFFu;
    // The product is formed in double precision from the float constant.
    vavodo_fpush(static_cast<double>(r) * static_cast<double>(rdf(kScale)));
    g_eax = g_ecx = r;
    vavodo_ret();
}
