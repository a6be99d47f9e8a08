// The bounds of the per-player section.
#include <cstdint>

#include "mods/coop/coop_pp.h"

// One object always in the section (kept even unused), so that its bounds
// exist before any per-player variable does.
COOP_PP_SECTION __attribute__((used)) constinit unsigned char coop_pp_anchor = 0;

#if defined(_WIN32)

// First and last in `.cps`; the per-slot bytes lie between them.
__attribute__((section(".cps$a"), used)) constinit unsigned char coop_sec_a = 1;
__attribute__((section(".cps$z"), used)) constinit unsigned char coop_sec_z = 1;

unsigned char* coop_pp_begin() {
    return &coop_sec_a + 1;
}
unsigned char* coop_pp_end() {
    return &coop_sec_z;
}

#else

extern "C" unsigned char __start_cps[];
extern "C" unsigned char __stop_cps[];

unsigned char* coop_pp_begin() {
    return __start_cps;
}
unsigned char* coop_pp_end() {
    return __stop_cps;
}

#endif
