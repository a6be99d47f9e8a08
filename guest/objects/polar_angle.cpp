// The game's heading of a 2-D vector: per octant a linear function of the
// ratio of the smaller to the larger coordinate, scaled by one factor. All of
// it in double from the single-precision inputs and constants, read from the
// image at each call.
#include "runtime/vavodo.h"

namespace {
const uint32_t kZ = 0x18AC58;       // reference of the sign and equality tests
const uint32_t kE = 0x18AC38;       // full-ratio term of the mirrored octants
const uint32_t kUnit = 0x170450;    // octant unit, first factor of K
const uint32_t kTurn = 0x1D9968;    // turn length, second factor of K (game data)
const uint32_t kOffPN = 0x17044C;   // u above, v not above, au >= av
const uint32_t kOffPNL = 0x18AC54;  // u above, v not above, au < av
const uint32_t kOffNP = 0x18AC50;   // u not above, v above, au >= av
const uint32_t kOffNPL = 0x18AC9C;  // u not above, v above, au < av
const uint32_t kOffNN = 0x170444;   // neither above, au >= av
const uint32_t kOffNNL = 0x170448;  // neither above, au < av

double image(uint32_t address) {
    return static_cast<double>(rdf(address));
}
}  // namespace

// v = [esp+4], u = [esp+8]; cdecl. One x87 push of the angle. ax = the
// status-word image of the last comparison: u == Z, then v == Z when u was
// equal; otherwise the step order sign tests, P, Q and last L. The image
// carries the top at entry (the comparisons' own loads are not modelled).
void sub_000189F0() {
    const double v = vavodo_argf(0), u = vavodo_argf(1);
    const double z = image(kZ);
    if (vavodo_fcom(u, z) == 0 && vavodo_fcom(v, z) == 0) {
        vavodo_set_ax(vavodo_fstsw());
        vavodo_fpush(z);
        vavodo_ret();
        return;
    }
    const double au = vavodo_fcom(u, z) == -1 ? -u : u;
    const double av = vavodo_fcom(v, z) == -1 ? -v : v;
    const bool p = vavodo_fcom(u, z) == 1;
    const bool q = vavodo_fcom(v, z) == 1;
    const bool l = vavodo_fcom(au, av) == -1;
    vavodo_set_ax(vavodo_fstsw());
    const double e = image(kE);
    double sum;
    if (p && q) sum = l ? e + (e - au / av) : av / au;
    else if (p) sum = l ? image(kOffPNL) + au / av : image(kOffPN) + (e - av / au);
    else if (q) sum = l ? image(kOffNPL) + au / av : image(kOffNP) + (e - av / au);
    else sum = l ? image(kOffNNL) + (e - au / av) : image(kOffNN) + av / au;
    const double k = image(kUnit) * image(kTurn);
    vavodo_fpush(k * sum);
    vavodo_ret();
}
