// What the host processor runs beyond the x86-64 baseline (SSE2), for code
// that picks a wider arithmetic path at run time.
#pragma once

// Whether AVX instructions run here: the processor has them and the system
// saves their registers across thread switches.
bool plat_cpu_has_avx();
