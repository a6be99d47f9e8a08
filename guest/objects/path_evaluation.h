// Steps shared by the evaluations of the keyed tracks: passing the keys the
// elapsed time covers, the (eased) segment fraction and the cubic Hermite
// weights, each rounded where the guest rounds.
#pragma once
#include <array>
#include <cstdint>

#include "runtime/dispatch.h"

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

// A blend-table entry the evaluation does not know: the dispatch takes it
// from here, with esi the track, edx 0 and eax the table index.
void jump_to_blend(uint32_t target, uint32_t track, uint32_t index);

// Stores t^2 and t^3 at `powers` and g, d at `intermediates`, as the guest
// keeps them in its frame.
void store_hermite_weights(const HermiteWeights& w, uint32_t powers, uint32_t intermediates);

// One scaled term of a Hermite blend: the vector at `in` times its weight
// into `out`, the call returning to `return_address`.
struct HermiteTerm {
    uint32_t out, in, return_address;
};

// The four terms m1 h11, p1 h01, m0 h10, p0 h00 in the guest's order, each
// through the cdecl `scale` (out, weight, in); returns the four results.
std::array<uint32_t, 4> scale_hermite_terms(vavodo_fn scale, const HermiteWeights& w,
                                            const std::array<HermiteTerm, 4>& terms);
