// Steps shared by the evaluations of the keyed tracks: passing the keys the
// elapsed time covers, the (eased) segment fraction and the cubic Hermite
// weights, each rounded where the guest rounds.
#pragma once
#include <cstdint>

// Adds dt to the track's time and passes every key it covers (keys `stride`
// bytes apart, `value_words` value words copied from each passed key). At
// the last key the value becomes that key's and the track ends. Returns
// whether there is a segment to interpolate: a key has been passed and the
// track has not ended.
bool pass_keys(uint32_t track, float dt, uint32_t stride, uint32_t value_words);

// time / to.duration in single precision; through the smoothstep (called
// with the given return address) when the to-key's ease word is 2.
float segment_fraction(uint32_t track, uint32_t smoothstep_return);

struct HermiteWeights {
    float t2, t3;  // t^2 and t^3
    float g, d;    // c3 t^2 and 2 t^3
    float h00, h10, h01, h11;
};
HermiteWeights hermite_weights(float t);
