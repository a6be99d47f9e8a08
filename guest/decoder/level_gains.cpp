// Coded levels to linear gains: the frame and noise gains over four ranges of
// the level, and a band's gain in the band-level mode from its distance below
// the channel's loudest band. Both leave the gain on the x87 stack.
#include <cmath>

#include "guest/decoder/codec_calls.h"

using namespace decoder;

namespace {
const uint32_t kLowScale = 0x00185D98, kNegativeScale = 0x00185D9C, kMantissas = 0x001633B8,
               kExponents = 0x00163600, kPowerBase = 0x0018AC70, kPowerStep = 0x0017429C,
               kBandSteps = 0x00163218;
const int32_t kTableTop = 145, kLowTop = 17, kLargestDistance = 71;
}  // namespace

// (level): the gain pushed on the x87 stack; pops 4.
void sub_0015412B() {
    const int32_t level = static_cast<int32_t>(vavodo_arg(0));
    if (level < 0) {
        const uint32_t k = ((0u - static_cast<uint32_t>(level)) >> 3) + 1;
        vavodo_fpush(static_cast<double>(rdf(kNegativeScale)) / std::ldexp(1.0, static_cast<int>(k)));
    } else if (level <= kLowTop) {
        vavodo_fpush(static_cast<double>(rdf(kLowScale)) * std::ldexp(1.0, (level >> 3) + 1));
    } else if (level <= kTableTop) {
        vavodo_fpush(static_cast<double>(rdf(kMantissas + 4 * static_cast<uint32_t>(level))) *
                     static_cast<double>(rdf(kExponents + 4 * static_cast<uint32_t>(level >> 3))));
    } else {
        vavodo_fpush(rdd(kPowerBase));
        vavodo_fpush(static_cast<double>(rdf(kPowerStep)) * static_cast<double>(level));
        vavodo_call(sub_001002D4, 0x0015412C);
    }
    vavodo_ret(4);
}

// (value pointer, channel, band k): value * t[d] / 2^(d >> 2) pushed on the
// x87 stack, d the band's distance below the channel's largest level
// (at most 71); eax the value pointer; pops 12.
void sub_0015419C() {
    const uint32_t value = vavodo_arg(0), channel = vavodo_arg(1), k = vavodo_arg(2);
    int32_t d = rds32(channel + channel_record::kBandLevelMax) -
                rds32(rd32(channel + channel_record::kBandLevels) + 4 * k);
    if (d > kLargestDistance) d = kLargestDistance;
    const int32_t divisor = static_cast<int32_t>(1u << ((d >> 2) & 31));
    vavodo_fpush(static_cast<double>(rdf(value)) * static_cast<double>(rdf(kBandSteps + 4 * static_cast<uint32_t>(d))) /
                 static_cast<double>(divisor));
    g_eax = value;
    vavodo_ret(12);
}
