// The extra heroes' synthesised shot sounds: four kinds made at 16000 Hz
// from oscillators, filtered noise and envelopes, normalised to a peak of
// 26000. Deterministic: the same kind gives the same samples on every host
// (single-precision steps, the program's own sine and power helpers).
#pragma once
#include <cstdint>

// The 16-bit samples of shot kind 0 to 3 (C heap, the caller frees), their
// count in `count`; null for another kind or a failed allocation.
int16_t* synth_shot(int kind, uint64_t* count);
