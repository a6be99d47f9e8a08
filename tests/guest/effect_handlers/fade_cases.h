// The fade cases that the fades and the fading movers share: a particle's
// age and lifespan, the record's fade-in end A and fade-out start B, and the
// factor of the base value expected (K1 at 1.0 unless the case plants it odd).
#pragma once
#include <cmath>

namespace handler_test {

struct FadeCase {
    const char* name;
    float age, lifespan, a, b;
    bool odd_one;  // K1 1.25
    float factor;  // of the base value
};

// K0 is planted at 0.0625 by the bench: B = 0.9375 makes K1 - B equal to it.
inline const FadeCase kFadeCases[] = {
    {"inside the fade-in", 0.125f, 1, 0.25f, 0.75f, false, 0.5f},
    {"t exactly A: the full value", 0.25f, 1, 0.25f, 0.75f, false, 1},
    {"t exactly B: no fade-out", 0.75f, 1, 0.25f, 0.75f, false, 1},
    {"inside the fade-out", 0.875f, 1, 0.25f, 0.75f, false, 0.5f},
    {"K1 - B equal to K0: f = K1", 0.96875f, 1, 0.25f, 0.9375f, false, 0},
    {"age and lifespan 0: the full value", 0, 0, 0.25f, 0.75f, false, 1},
    {"past K1: negative, not clamped", 1.5f, 1, 0.25f, 0.75f, false, -2},
    {"overlapping spans: the fade-out wins", 0.375f, 1, 0.75f, 0.25f, false, 5.0f / 6.0f},
    {"K1 odd: f over K1 - B, V = Vb (K1 - f)", 1, 1, 0.25f, 0.75f, true, 0.75f},
    {"lifespan 2 scales t", 1.75f, 2, 0.25f, 0.75f, false, 0.5f},
};

}  // namespace handler_test
