// The twiddle and cosine table builders. Their two inner entries are reached
// by nothing, so the bodies are semantic: they keep no guest frame (nothing
// reads the locals the guest keeps there) and leave the x87 stack as found.
#include "guest/spectral/spectral_areas.h"
#include "runtime/vavodo.h"

using namespace spectral;

namespace {

// The base angle of both builders: the x87 arctangent of the image's
// argument over one.
double base_angle() { return rc_atan2(rdd(SpecAtanArg), 1.0); }

}  // namespace

// Twiddle table: ecx nw, eax the index area, edi the table area. Plain return.
void sub_000124C0() {
    const int32_t nw = static_cast<int32_t>(g_ecx);
    const uint32_t index = g_eax, w = g_edi;
    wr32(index + kTwiddleCount, static_cast<uint32_t>(nw));
    wr32(index + kCosineCount, 1);
    if (nw < 3) {
        vavodo_ret();
        return;
    }
    const uint32_t count = static_cast<uint32_t>(nw);
    int32_t nwh = nw >> 1;
    wr32(w, kOneBits);
    const double delta = vavodo_f32(base_angle() / nwh);
    const float r = vavodo_f32(rc_cos(delta * nwh));
    wrf(w + 4, r);
    if (count >= 8) {
        store(w, 2, rdd(SpecHalfD) / rc_cos(2 * delta));
        store(w, 3, rdd(SpecHalfD) / rc_cos(static_cast<double>(rdf(SpecSixF)) * delta));
    }
    if (count >= 10) {
        for (int32_t j = 4; j < nwh; j += 4) {
            const double x = delta * j;
            const double x3 = static_cast<double>(rdf(SpecTripleF)) * x;
            store(w, j, rc_cos(x));
            store(w, j + 1, rc_sin(x));
            store(w, j + 2, rc_cos(x3));
            store(w, j + 3, rc_sin(x3));
        }
    }
    if (count < 6) {
        vavodo_ret();
        return;
    }
    // Each further level is level 0 of a table half as long, made from the
    // level before it.
    uint32_t nw0 = 0;
    int32_t previous;
    do {
        const uint32_t nw1 = nw0 + static_cast<uint32_t>(nwh);
        previous = nwh;
        nwh >>= 1;
        wr32(w + 4 * nw1, kOneBits);
        wrf(w + 4 * (nw1 + 1), r);
        if (previous >= 8) {
            const double half = rdf(SpecHalfF);
            store(w, nw1 + 2, half / rdf(w + 4 * (nw0 + 4)));
            store(w, nw1 + 3, half / rdf(w + 4 * (nw0 + 6)));
        }
        if (previous >= 10) {
            for (int32_t j = 4; j < nwh; j += 4)
                for (uint32_t k = 0; k < 4; k++)
                    wr32(w + 4 * (nw1 + j + k), rd32(w + 4 * (nw0 + 2 * j + k)));
        }
        nw0 = nw1;
    } while (previous > 5);
    vavodo_ret();
}

// Cosine table: edx nc, eax the index area, esi the table (the table area
// + 4·nw). Plain return.
void sub_00012620() {
    const int32_t nc = static_cast<int32_t>(g_edx);
    const uint32_t index = g_eax, c = g_esi;
    wr32(index + kCosineCount, static_cast<uint32_t>(nc));
    if (nc < 2) {
        vavodo_ret();
        return;
    }
    const int32_t nch = nc >> 1;
    const double delta = vavodo_f32(base_angle() / nch);
    const double middle = rc_cos(delta * nch);
    store(c, 0, middle);
    store(c, nch, static_cast<double>(rdf(SpecHalfF)) * middle);
    for (int32_t j = 1; j < nch; j++) {
        const double x = delta * j;
        store(c, j, rdd(SpecHalfD) * rc_cos(x));
        store(c, nc - j, rdd(SpecHalfD) * rc_sin(x));
    }
    vavodo_ret();
}
