/*
 * Passes logarithms and other doubles to the guest's truncation routine on the x87 stack and takes
 * the integer from eax; the reverb send builds on that conversion, while mix-bin lists are written
 * straight into guest stack memory.
 */
#include "guest/sound/levels.h"

#include "guest/sound/engine_layout.h"
#include "runtime/vavodo.h"

namespace sound {

int32_t decibels(double factor, uint32_t ra) {
    if (!(factor > static_cast<double>(rdf(kDecibelFloor)))) return kBelowFloor;
    vavodo_fpush(static_cast<double>(rdf(kDecibelScale)) * rc_log10(factor));
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

double natural_log(double x) {
    constexpr double kLn2 = 0.6931471805599453;
    return rc_log2(x) * kLn2;
}

int32_t truncated(double x, uint32_t ra) {
    vavodo_fpush(x);
    vavodo_call(sub_000FF7BC, ra);
    return static_cast<int32_t>(g_eax);
}

int32_t clamp_level(int32_t level) {
    if (level < -9999) return kSilent;
    return level > 0 ? 0 : level;
}

int32_t reverb_send(int32_t front_left, int32_t front_right, uint32_t ra) {
    const double send = static_cast<double>(rdf(kEffectsMaster)) * static_cast<double>(rdf(kReverbSend));
    // A send at or below the floor still adds its -6400, so with a quieter front level of -3600
    // the sum is -10000 and the result kSilent.
    const int32_t level = decibels(send, ra) + (front_left < front_right ? front_left : front_right);
    return level < -9999 ? kSilent : level;
}

uint32_t push_mix_bins(std::initializer_list<MixBin> bins) {
    const uint32_t count = static_cast<uint32_t>(bins.size());
    // Two bins take 24 bytes: the 8-byte header, then pairs at +8 and +16. The caller must save
    // esp beforehand to release them.
    const uint32_t list = vavodo_locals(8 + 8 * count, 4);
    wr32(list, count);
    wr32(list + 4, list + 8);
    uint32_t pair = list + 8;
    for (const MixBin& b : bins) {
        wr32(pair, b.bin);
        wr32(pair + 4, static_cast<uint32_t>(b.level));
        pair += 8;
    }
    return list;
}

}  // namespace sound
