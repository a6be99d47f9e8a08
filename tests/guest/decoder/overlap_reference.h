// The overlap-add of whole blocks on the host, in double with the guest's
// roundings: the x87 integer conversion under a rounding field, the 16-bit
// saturation and the 17-bit clamp of the tail, and for a block of N samples
// whose neighbours are as long as it is (phases ending at N/2, N and N, the
// tail at 2N) the tail it leaves and the PCM it gives over the tail before.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace vavodo_test {

// The x87 conversion: `rounding` 0 to nearest with ties to even, 1 down, 2
// up, 3 toward zero; NaN and values outside 32 bits give 0x80000000.
inline int32_t x87_int(double v, uint32_t rounding = 0) {
    const double r = rounding == 1   ? std::floor(v)
                     : rounding == 2 ? std::ceil(v)
                     : rounding == 3 ? std::trunc(v)
                                     : std::nearbyint(v);
    if (!(r >= -2147483648.0 && r < 2147483648.0)) return INT32_MIN;
    return static_cast<int32_t>(r);
}
inline int32_t sat16(int64_t i) { return i < -32768 ? -32768 : i > 32767 ? 32767 : static_cast<int32_t>(i); }
inline int32_t clamp17(int32_t i) { return i < -65536 ? -65536 : i > 65535 ? 65535 : i; }

// The tail a whole block leaves: the signal back from its middle under the
// window from its end, then forwards under the window further back, negated.
inline std::vector<int32_t> block_tail(const std::vector<float>& signal, const std::vector<float>& window) {
    const size_t N = signal.size();
    std::vector<int32_t> tail;
    auto put = [&](double x) { tail.push_back(clamp17(x87_int(static_cast<float>(x)))); };
    for (size_t k = 0; k < N / 2; k++)
        put(static_cast<double>(window[N - 1 - k]) * static_cast<double>(signal[N / 2 - 1 - k]));
    for (size_t k = 0; k < N / 2; k++)
        put(static_cast<double>(signal[k]) * -static_cast<double>(window[N / 2 - 1 - k]));
    return tail;
}

// The PCM of a whole block through the table window: tail value p plus the
// window's value p times the signal read forwards from its middle, then
// backwards from its end, the sum rounded once to single precision.
inline std::vector<int32_t> block_pcm(const std::vector<float>& signal, const std::vector<float>& window,
                                      const std::vector<int32_t>& tail) {
    const size_t N = signal.size();
    std::vector<int32_t> pcm;
    for (size_t p = 0; p < N; p++) {
        const float s = p < N / 2 ? signal[N / 2 + p] : signal[3 * N / 2 - 1 - p];
        const double v = tail[p] + static_cast<double>(window[p]) * static_cast<double>(s);
        pcm.push_back(sat16(x87_int(static_cast<float>(v))));
    }
    return pcm;
}

}  // namespace vavodo_test
