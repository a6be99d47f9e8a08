// Level helpers shared by the engine's routines: the decibel conversion of a
// linear factor, the clamp to the library's range, and the mix-bin lists the
// DirectSound library takes, built on the guest stack.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace sound {

// trunc(S × log10 factor) with S the float at 0x6B2D14 (read at each call)
// and the truncation through the guest runtime, called with return address
// `ra`; -6400 when the factor is not above the floor at 0x17AFE4 or is NaN.
int32_t decibels(double factor, uint32_t ra);

// The natural logarithm as the x87 forms it (ln 2 × log2 x).
double natural_log(double x);

// x truncated toward zero through the guest runtime's conversion, called
// with return address `ra`; its low 32 bits.
int32_t truncated(double x, uint32_t ra);

// A level limited to [-10000, 0].
int32_t clamp_level(int32_t level);

// The reverb send of a voice or stream: the decibels of the effects master
// factor × the environment's send factor, plus the quieter front level,
// limited below at -10000.
int32_t reverb_send(int32_t front_left, int32_t front_right, uint32_t ra);

struct MixBin {
    uint32_t bin;
    int32_t level;
};

// Places a mix-bin list {count, pointer to the pairs} followed by its pairs
// on the guest stack below esp and returns its guest address; the caller
// releases it with vavodo_locals_release(mark) once the calls are made.
uint32_t push_mix_bins(std::initializer_list<MixBin> bins);

}  // namespace sound
