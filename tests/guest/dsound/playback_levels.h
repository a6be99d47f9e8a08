// What the audio processor emulation makes of a library level: the gain of
// a slot's attenuation and a mix bin's headroom, and the sample the frame
// pass writes for it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vavodo_test {

// The emulation's gain for a 12-bit attenuation in 1/64 dB and a mix bin
// headroom of h: 10^(attenuation / -1280) / 2^h.
inline float gain(uint32_t attenuation, uint32_t h) {
    const float a = static_cast<float>(std::pow(10.0, static_cast<double>(static_cast<float>(attenuation) / -1280.0f)));
    return a / static_cast<float>(1u << h);
}
// The library's attenuation of a slot for a level in hundredths of a dB.
inline uint32_t attenuation(int32_t level) { return static_cast<uint32_t>(-level) * 64 / 100; }

// The output of one channel for a normalised sample: the voice's gain, the
// sum in the bin, the conversion of the frame pass.
inline int16_t output(float sample, float gain) {
    return static_cast<int16_t>(std::clamp(sample * gain, -1.0f, 1.0f) * 32767.0f);
}
inline float normalised(int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); }

}  // namespace vavodo_test
