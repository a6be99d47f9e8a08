// Three-component tracks over 32-byte keys (position and tangent). Kind 5
// walks its curve at even speed: from the start, in small parameter steps,
// summing chord lengths until the length the time asks for; the other kinds
// pass keys and blend linearly or by cubic Hermite as the image's blend
// table says.
#include "guest/objects/path_evaluation.h"
#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"

using namespace spline_track;

namespace {

const uint32_t kZero = 0x18AC58;
const uint32_t kOne = 0x18AC38;
const uint32_t kStepFactor = 0x18AC34;
const uint32_t kTolerance = 0x1705D0;  // double
const uint32_t kBlendTable = 0x1D700;  // four code addresses, by kind - 2
const uint32_t kFirstStep = 0x3B03126F;  // 0.002, an immediate of the code

// A key's three words with w = 1.0 as the blend's input vector.
void point_with_w(uint32_t to, uint32_t from) {
    guest_copy_words(to, from, 3);
    wrf(to + 12, 1.0f);
}

float f(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

}  // namespace

// The arc-length walk. ecx a kind-5 track; (dt: f32); pops 4. Frame
// F = entry esp - 0x70, [F] the track; the curve queries write into it.
void sub_0001CE60() {
    const uint32_t track = g_ecx, entry = g_esp;
    const float dt = vavodo_argf(0);
    const uint32_t fr = entry - 0x70;
    g_esp = fr;
    wr32(fr, track);
    const uint32_t to = rd32(track + kTo);
    if (to != 0) {
        const float time = rdf(track + kTime) + dt;
        wrf(track + kTime, time);
        if (time > rdf(track + kTotal)) {
            // Run out: the last point of the curve, the key before the last.
            const int32_t remaining = static_cast<int16_t>(rd16(track + kRemaining));
            const uint32_t last = to + static_cast<uint32_t>(32 * remaining);
            guest_copy_words(track + kValue, last - 24, 3);
            wr32(track + kFrom, 0);
            wr32(track + kTo, 0);
        } else {
            const uint32_t arc = rd32(track + kArcTable);
            const double u = static_cast<double>(time) / static_cast<double>(rdf(track + kTotal));
            const float target = vavodo_f32(static_cast<double>(rdf(track + kLengthScale)) * u);
            float acc = 0, prev_acc = 0, param = f(kFirstStep), step = f(kFirstStep);
            wrf(fr + 0x10, target);
            wr32(fr + 0x18, fr + 0x40);
            g_ecx = arc;
            vavodo_call_args(sub_0001C330, 0x0001CF17, {fr + 0x20, vavodo_bits(0.0f)});
            if (target > rdf(kZero)) {
                for (;;) {
                    if (!(param < rdf(kOne))) break;
                    g_ecx = arc;
                    vavodo_call_args(sub_0001C330, 0x0001CF5B, {fr + 0x60, vavodo_bits(param)});
                    guest_copy_words(fr + 0x30, fr + 0x60, 4);
                    float d[4];
                    for (uint32_t i = 0; i < 4; i++) {
                        d[i] = rdf(fr + 0x30 + 4 * i) - rdf(fr + 0x20 + 4 * i);
                        wrf(fr + 0x40 + 4 * i, d[i]);
                    }
                    const float chord = std::sqrt((d[1] * d[1] + d[0] * d[0]) + d[2] * d[2]);
                    wrf(fr + 0x1C, chord);
                    const double sum = static_cast<double>(acc) + static_cast<double>(chord);
                    acc = vavodo_f32(sum);
                    if (sum > static_cast<double>(target)) {
                        const double miss = static_cast<double>(acc) - static_cast<double>(target);
                        if (std::fabs(miss) < rdd(kTolerance)) {
                            param = step + rdf(kOne);
                        } else {
                            // Overshot: back to the previous length with a smaller step.
                            acc = prev_acc;
                            const float step_old = step;
                            step = step * rdf(kStepFactor);
                            param = vavodo_f32(static_cast<double>(step) +
                                               (static_cast<double>(param) - static_cast<double>(step_old)));
                        }
                    } else {
                        param = step + param;
                    }
                    guest_copy_words(fr + 0x20, fr + 0x30, 4);
                    prev_acc = acc;
                    if (!(acc < target)) break;
                }
            }
            wrf(fr + 0x04, acc);
            wrf(fr + 0x08, param);
            wrf(fr + 0x0C, step);
            wrf(fr + 0x14, prev_acc);
            guest_copy_words(track + kValue, fr + 0x20, 3);
        }
    }
    g_esp = entry;
    vavodo_ret(4);
}

// ecx track; (dt: f32); pops 4. Frame E = entry esp - 0x88, [E] the
// caller's esi; the blend's vectors live in it at the guest's offsets.
void sub_0001D440() {
    const uint32_t track = g_ecx, entry = g_esp, dt_bits = vavodo_arg(0);
    const uint32_t e = entry - 0x88;
    g_esp = e;
    wr32(e, g_esi);
    if (rd16(track + kKind) == 5) {
        g_ecx = track;
        vavodo_call_args(sub_0001CE60, 0x0001D45D, {dt_bits});
    } else if (pass_keys(track, f(dt_bits), kPathKeyStride, 3)) {
        const float t = segment_fraction(track, 0x0001D523);
        wrf(e + 4, t);
        const uint32_t j = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(rd16(track + kKind))) - 2);
        const uint32_t from = rd32(track + kFrom), to = rd32(track + kTo);
        if (j <= 3) {
            const uint32_t target = rd32(kBlendTable + 4 * j);
            switch (target) {
            case 0x0001D6B4: {  // linear blend
                const double s = static_cast<double>(rdf(kOne)) - static_cast<double>(t);
                for (uint32_t c = 0; c < 12; c += 4) {
                    const double a = rdf(from + kKeyValue + c), b = rdf(to + kKeyValue + c);
                    wrf(track + kValue + c, vavodo_f32(b * t + a * s));
                }
                break;
            }
            case 0x0001D541: {  // cubic Hermite blend, w = 1.0 in every input
                point_with_w(e + 0x18, from + kKeyValue);     // p0
                point_with_w(e + 0x28, to + kKeyTangent3);    // m1
                point_with_w(e + 0x38, from + kKeyTangent3);  // m0
                point_with_w(e + 0x48, to + kKeyValue);       // p1
                const HermiteWeights w = hermite_weights(t);
                store_hermite_weights(w, e + 0x08, e + 0x10);
                const auto [r1, r2, r3, r4] = scale_hermite_terms(sub_0001CBD0, w,
                                                                  {{{e + 0x58, e + 0x28, 0x0001D602},
                                                                    {e + 0x28, e + 0x48, 0x0001D626},
                                                                    {e + 0x48, e + 0x38, 0x0001D650},
                                                                    {e + 0x78, e + 0x18, 0x0001D67D}}});
                g_ecx = r4;
                vavodo_call_args(sub_0001CB90, 0x0001D687, {e + 0x38, r3});
                g_ecx = g_eax;  // r5
                vavodo_call_args(sub_0001CB90, 0x0001D68E, {e + 0x68, r2});
                g_ecx = g_eax;  // r6
                vavodo_call_args(sub_0001CB90, 0x0001D695, {e + 0x18, r1});
                guest_copy_words(track + kValue, e + 0x18, 3);
                break;
            }
            default:
                jump_to_blend(target, track, j);
                return;
            }
        }
    }
    g_esi = rd32(e);
    g_esp = entry;
    vavodo_ret(4);
}
