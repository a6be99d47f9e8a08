// The point of a triangle nearest to a point, by the seven regions of the
// triangle's edge parameters (s, t): inside, beyond an edge, beyond a
// vertex. Z and O of the image serve as zero and one throughout; every
// comparison is ordered, so a NaN takes the branch after "otherwise".
#include "guest/world/collision_vector.h"
#include "runtime/vavodo.h"

using namespace world;

namespace {

const uint32_t kZ = 0x0018AC58, kO = 0x0018AC38;

}  // namespace

// ecx triangle (three vertex slots); (P, &Q): Q on all four lanes; eax Q; pops 8.
void sub_000406A0() {
    const uint32_t tri = g_ecx, p_at = vavodo_arg(0), q_out = vavodo_arg(1);
    const Vec4 a = load4(tri), b = load4(tri + 0x10), c = load4(tri + 0x20), p = load4(p_at);
    const Vec4 e0 = sub4(b, a), e1 = sub4(c, a), dv = sub4(a, p);
    const double a00 = dot3(e0, e0), a01 = dot3(e0, e1), a11 = dot3(e1, e1), b0 = dot3(e0, dv),
                 b1 = dot3(e1, dv);
    const double z = rdf(kZ), o = rdf(kO);

    float det = vavodo_f32(a00 * a11 - a01 * a01);
    if (det < z) det = -det;
    double s = vavodo_f32(a01 * b1 - a11 * b0), t = vavodo_f32(a01 * b0 - a00 * b1);
    const double denom = a11 + (a00 - (a01 + a01));
    // t from the edge A→C with s = Z; s from the edge A→B with t = Z.
    auto edge_t = [&] { return !(b1 < z) ? z : (!(-b1 < a11) ? o : -b1 / a11); };
    // Regions 2 and 6, beyond vertex C (p = s, q = t) or B (p = t, q = s):
    // on the edge B–C when tmp1 is above tmp0, else on the edge through A.
    // The sum that goes through the scratch slot comes in rounded: tmp1 in
    // region 2, tmp0 in region 6.
    auto beyond_vertex = [&](double tmp0, double tmp1, double bq, double aqq, double& p, double& q) {
        if (tmp1 > tmp0) {
            const double numer = tmp1 - tmp0;
            p = !(numer < denom) ? o : numer / denom;
            q = o - p;
        } else {
            p = z;
            q = tmp1 <= z ? o : (!(bq < z) ? z : -bq / aqq);
        }
    };
    auto edge_s = [&] { return !(b0 < z) ? z : (!(-b0 < a00) ? o : -b0 / a00); };

    if (s + t <= det) {
        if (s < z && t < z) {  // region 4
            if (b0 < z) {
                t = z;
                s = edge_s();
            } else {
                s = z;
                t = edge_t();
            }
        } else if (s < z) {  // region 3
            s = z;
            t = edge_t();
        } else if (t < z) {  // region 5
            t = z;
            s = edge_s();
        } else {  // region 0
            const double r = vavodo_f32(o / det);
            s *= r;
            t *= r;
        }
    } else if (s < z) {  // region 2
        beyond_vertex(a01 + b0, vavodo_f32(a11 + b1), b1, a11, s, t);
    } else if (t < z) {  // region 6
        beyond_vertex(vavodo_f32(a01 + b1), a00 + b0, b0, a00, t, s);
    } else {  // region 1
        const double numer = vavodo_f32(((a11 + b1) - a01) - b0);
        s = numer <= z ? z : (!(numer < denom) ? o : numer / denom);
        t = o - s;
    }

    // (A + s E0) + t E1, the partial products kept in single precision.
    const Vec4 se0 = {vavodo_f32(s * e0.x), vavodo_f32(s * e0.y), vavodo_f32(s * e0.z), vavodo_f32(s * e0.w)};
    const Vec4 te1 = {vavodo_f32(t * e1.x), vavodo_f32(t * e1.y), vavodo_f32(t * e1.z), vavodo_f32(t * e1.w)};
    store4(q_out, add4(add4(a, se0), te1));
    g_eax = q_out;
    vavodo_ret(8);
}
