// Key reports (the value of the key passed last, once per key) and the
// stepping of scalar tracks over their 12-byte keys, linear or eased.
#include "guest/objects/path_evaluation.h"
#include "guest/objects/spline_track.h"
#include "runtime/vavodo.h"

using namespace spline_track;

namespace {

// The common head of the three reports: returns the key to deliver, or 0
// when nothing is new. eax holds from with al as the answer.
uint32_t report_key(uint32_t track) {
    const uint32_t from = rd32(track + kFrom), reported = rd32(track + kReported);
    g_eax = from;
    if (from == reported) {
        vavodo_set_al(0);
        return 0;
    }
    return from != 0 ? from : reported;
}

void report_done(uint32_t track) {
    wr32(track + kReported, rd32(track + kFrom));
    vavodo_set_al(1);
    vavodo_ret(4);
}

}  // namespace

// ecx track; (out: u32): *out = the key's first value word; al 1 when a
// key was delivered; pops 4.
void sub_0001CB50() {
    const uint32_t track = g_ecx, out = vavodo_arg(0);
    const uint32_t key = report_key(track);
    if (key == 0) {
        vavodo_ret(4);
        return;
    }
    wr32(out, rd32(key + kKeyValue));
    report_done(track);
}

// ecx track; (out: Vec4): out = (the key's x, y, z, 1.0); pops 4.
void sub_0001CD00() {
    const uint32_t track = g_ecx, out = vavodo_arg(0);
    const uint32_t key = report_key(track);
    if (key == 0) {
        vavodo_ret(4);
        return;
    }
    const uint32_t x = rd32(key + kKeyValue), y = rd32(key + kKeyValue + 4), z = rd32(key + kKeyValue + 8);
    wr32(out + 4, y);
    wr32(out, x);
    wrf(out + 12, 1.0f);
    wr32(out + 8, z);
    report_done(track);
}

// ecx track; (out: Vec4): out = the key's four value words; pops 4.
void sub_0001CD50() {
    const uint32_t track = g_ecx, out = vavodo_arg(0);
    const uint32_t key = report_key(track);
    if (key == 0) {
        vavodo_ret(4);
        return;
    }
    uint32_t v[4];
    for (uint32_t i = 0; i < 4; i++) v[i] = rd32(key + kKeyValue + 4 * i);
    wr32(out + 4, v[1]);
    wr32(out, v[0]);
    wr32(out + 8, v[2]);
    wr32(out + 12, v[3]);
    report_done(track);
}

// Scalar step. ecx track; (dt: f32); pops 4. Passes every key whose
// duration the time covers, then interpolates within the segment the time
// ends in; the value is untouched until the first key is reached.
void sub_0001CDA0() {
    const uint32_t track = g_ecx;
    if (!pass_keys(track, vavodo_argf(0), kScalarKeyStride, 1)) {
        vavodo_ret(4);
        return;
    }
    const uint32_t from = rd32(track + kFrom), to = rd32(track + kTo);
    double f = static_cast<double>(rdf(track + kTime)) / static_cast<double>(rdf(to + kKeyDuration));
    vavodo_set_arg(0, vavodo_bits(vavodo_f32(f)));
    if (rd32(to + kKeyEase) == 2) {
        vavodo_call_cdecl(sub_000F8930, 0x0001CDA1, {vavodo_arg(0), vavodo_bits(0.0f), vavodo_bits(1.0f)});
        f = vavodo_fpop();
    }
    const double a = rdf(from + kKeyValue), b = rdf(to + kKeyValue);
    wrf(track + kValue, vavodo_f32(a + (b - a) * f));
    vavodo_ret(4);
}
