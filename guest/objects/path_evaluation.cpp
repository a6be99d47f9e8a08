// Four-component tracks over 40-byte keys (value and tangent): pass the keys
// the time covers, then blend between the from-key and the to-key by the
// case the image's blend table gives for the track's kind: shortest-arc,
// spherical or cubic Hermite.
#include "guest/objects/path_evaluation.h"

#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"

using namespace spline_track;

namespace {

const uint32_t kOne = 0x18AC38;
const uint32_t kThree = 0x18AC50;
const uint32_t kBlendTable = 0x1D424;  // four code addresses, by kind - 2

}  // namespace

// The cubic Hermite weights of a segment fraction t, rounded where the
// guest stored them; g = c3 t^2 and d = 2 t^3 are the guest's two stored
// intermediates.
HermiteWeights hermite_weights(float t) {
    HermiteWeights w;
    const double td = t;
    w.t2 = vavodo_f32(td * td);
    w.t3 = vavodo_f32(td * (td * td));
    w.g = vavodo_f32(static_cast<double>(w.t2) * static_cast<double>(rdf(kThree)));
    w.d = w.t3 + w.t3;
    w.h11 = w.t3 - w.t2;
    w.h01 = w.g - w.d;
    w.h10 = vavodo_f32(td + (static_cast<double>(w.t3) - 2.0 * static_cast<double>(w.t2)));
    w.h00 = vavodo_f32(static_cast<double>(rdf(kOne)) + (static_cast<double>(w.d) - static_cast<double>(w.g)));
    return w;
}

void jump_to_blend(uint32_t target, uint32_t track, uint32_t index) {
    g_esi = track;
    g_edx = 0;
    g_eax = index;
    vavodo_ijump(target);
}

void store_hermite_weights(const HermiteWeights& w, uint32_t powers, uint32_t intermediates) {
    wrf(powers, w.t2);
    wrf(powers + 4, w.t3);
    wrf(intermediates, w.g);
    wrf(intermediates + 4, w.d);
}

std::array<uint32_t, 4> scale_hermite_terms(vavodo_fn scale, const HermiteWeights& w,
                                            const std::array<HermiteTerm, 4>& terms) {
    const float weights[4] = {w.h11, w.h01, w.h10, w.h00};
    std::array<uint32_t, 4> results{};
    for (uint32_t i = 0; i < 4; i++) {
        vavodo_call_cdecl(scale, terms[i].return_address, {terms[i].out, vavodo_bits(weights[i]), terms[i].in});
        results[i] = g_eax;
    }
    return results;
}

// Passes the keys the time covers (steps shared with the three-component
// tracks, by stride and value width). Returns false when the track is at
// its end or no key has been passed yet: nothing to blend.
bool pass_keys(uint32_t track, float dt, uint32_t stride, uint32_t value_words) {
    uint32_t to = rd32(track + kTo);
    if (to == 0) return false;
    const double sum = static_cast<double>(rdf(track + kTime)) + static_cast<double>(dt);
    wrf(track + kTime, vavodo_f32(sum));
    // Unordered counts as less: a NaN passes no key.
    if (sum >= static_cast<double>(rdf(to + kKeyDuration))) {
        for (;;) {
            wrf(track + kTime, rdf(track + kTime) - rdf(to + kKeyDuration));
            if (rd16(track + kRemaining) == 0) {
                guest_copy_words(track + kValue, to + kKeyValue, value_words);
                wr32(track + kReported, to);
                wr32(track + kTo, 0);
                wr32(track + kFrom, 0);
                return false;
            }
            wr32(track + kFrom, to);
            to += stride;
            wr32(track + kTo, to);
            wr16(track + kRemaining, static_cast<uint16_t>(rd16(track + kRemaining) - 1));
            guest_copy_words(track + kValue, rd32(track + kFrom) + kKeyValue, value_words);
            if (!(rdf(track + kTime) >= rdf(to + kKeyDuration))) break;
        }
    }
    return rd32(track + kFrom) != 0;
}

// The segment fraction, eased through the smoothstep when the to-key asks.
float segment_fraction(uint32_t track, uint32_t smoothstep_return) {
    const uint32_t to = rd32(track + kTo);
    float t = rdf(track + kTime) / rdf(to + kKeyDuration);
    if (rd32(to + kKeyEase) == 2) {
        vavodo_call_cdecl(sub_000F8930, smoothstep_return, {vavodo_bits(t), vavodo_bits(0.0f), vavodo_bits(1.0f)});
        t = vavodo_f32(vavodo_fpop());
    }
    return t;
}

// ecx track; (dt: f32); pops 4. The frame keeps the guest's layout where
// callees receive addresses in it: E = entry esp - 0xB8, [E] the caller's esi.
void sub_0001D0C0() {
    const uint32_t track = g_ecx, entry = g_esp;
    const float dt = vavodo_argf(0);
    const uint32_t e = entry - 0xB8;
    g_esp = e;
    wr32(e, g_esi);
    if (pass_keys(track, dt, kQuatKeyStride, 4)) {
        const float t = segment_fraction(track, 0x0001D18F);
        wrf(e + 4, t);
        const uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rd16(track + kKind))) - 2);
        const uint32_t from = rd32(track + kFrom), to = rd32(track + kTo);
        if (k <= 3) {
            const uint32_t target = rd32(kBlendTable + 4 * k);
            switch (target) {
            case 0x0001D1AD:  // shortest-arc blend
                guest_copy_words(e + 0x20, from + kKeyValue, 4);
                guest_copy_words(e + 0x48, to + kKeyValue, 4);
                vavodo_call_cdecl(sub_000F84B0, 0x0001D204, {e + 0x20, e + 0x48, vavodo_bits(t), e + 0x10});
                guest_copy_words(track + kValue, e + 0x10, 4);
                break;
            case 0x0001D3A1:  // spherical blend
                guest_copy_words(e + 0x10, from + kKeyValue, 4);
                guest_copy_words(e + 0x30, to + kKeyValue, 4);
                vavodo_call_cdecl(sub_000F8680, 0x0001D3F8, {e + 0x10, e + 0x30, vavodo_bits(t), e + 0x20});
                guest_copy_words(track + kValue, e + 0x20, 4);
                break;
            case 0x0001D21C: {  // cubic Hermite blend: ((h00 p0 + h10 m0) + h01 p1) + h11 m1
                guest_copy_words(e + 0x30, from + kKeyValue, 4);     // p0
                guest_copy_words(e + 0x48, from + kKeyTangent4, 4);  // m0
                guest_copy_words(e + 0x20, to + kKeyValue, 4);       // p1
                guest_copy_words(e + 0x10, to + kKeyTangent4, 4);    // m1
                const HermiteWeights w = hermite_weights(t);
                store_hermite_weights(w, e + 0x08, e + 0x40);
                const auto [r1, r2, r3, r4] = scale_hermite_terms(sub_0001CC50, w,
                                                                  {{{e + 0x58, e + 0x10, 0x0001D2D9},
                                                                    {e + 0x78, e + 0x20, 0x0001D2FB},
                                                                    {e + 0x98, e + 0x48, 0x0001D323},
                                                                    {e + 0x68, e + 0x30, 0x0001D348}}});
                vavodo_call_cdecl(sub_0001CC80, 0x0001D359, {e + 0x88, r4, r3});
                const uint32_t r5 = g_eax;
                vavodo_call_cdecl(sub_0001CC80, 0x0001D36A, {e + 0xA8, r5, r2});
                const uint32_t r6 = g_eax;
                vavodo_call_cdecl(sub_0001CC80, 0x0001D378, {e + 0x30, r6, r1});
                guest_copy_words(track + kValue, e + 0x30, 4);
                break;
            }
            default:
                jump_to_blend(target, track, k);
                return;
            }
        }
    }
    g_esi = rd32(e);
    g_esp = entry;
    vavodo_ret(4);
}
