// The row and block drivers' shared steps: the time-stamp statistics voting,
// after every row pair, whether aligning the destination or the chroma
// phase converts faster.
#include "guest/film/conversion_state.h"
#include "runtime/vavodo.h"

using namespace film;

// Time-stamp statistics: only while the phase word at 0x8D8F6C measures.
void sub_00141A00() {
    using namespace phase;
    const uint32_t at = rd32(blit::kPhaseWordAt), word = rd32(at);
    if (word & kMeasuring) {
        const uint32_t t = static_cast<uint32_t>(vavodo_rdtsc()) - rd32(blit::kPairTime);
        wr32(blit::kPairTime, t);
        if ((word & kPhaseFirstOrReference) == 0) {
            wr32(at, (word & 0xFF) | (t << kTimeShift) | kPhaseFirstOrReference);
        } else {
            const uint32_t f = (word >> kCounterShift) & kCounterMask;
            if (t < (word >> kTimeShift))
                wr32(at, f > 0 ? f * 8 - 8 : kDecided | kPhaseFirstOrReference);
            else
                wr32(at, f == kCounterMask ? kDecided : (f * 8 + 8) & 0xFF);
        }
    }
    vavodo_ret();
}
