// rand: the common linear congruential generator of the C runtimes,
// seed = seed * 214013 + 2531011 (mod 2^32), result (seed >> 16) & 0x7FFF,
// 0 ... 32767. The seed starts at 1 and is one word for the whole process,
// so that netplay can set it (crt_srand) and get the same sequence.
#include "guest/crt/crt.h"
#include "runtime/vavodo.h"

namespace {

uint32_t s_seed = 1;

}  // namespace

void crt_srand(uint32_t seed) {
    __atomic_store_n(&s_seed, seed, __ATOMIC_RELAXED);
}

uint32_t crt_rand_seed() {
    return __atomic_load_n(&s_seed, __ATOMIC_RELAXED);
}

void sub_0010011D() {
    uint32_t seed = __atomic_load_n(&s_seed, __ATOMIC_RELAXED), next;
    do {
        next = seed * 214013u + 2531011u;
    } while (!__atomic_compare_exchange_n(&s_seed, &seed, next, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED));
    g_eax = (next >> 16) & 0x7FFF;
    vavodo_ret();
}
