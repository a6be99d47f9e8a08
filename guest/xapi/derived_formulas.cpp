// The derived constants given as formulas rather than single operations:
// worked in double precision from single operands widened exactly, rounded
// once at each store. And the entry that stores an x87 product.
#include "runtime/vavodo.h"

namespace {

inline constexpr uint32_t kU = 0x0018AC38;
inline constexpr uint32_t kM = 0x0017056C;

double at(uint32_t address) { return static_cast<double>(rdf(address)); }

void store_single(uint32_t address, double value) { wrf(address, vavodo_f32(value)); }

}  // namespace

// The Lagrange denominators over the node sets x (two), y (three), z (four).
void sub_00109590() {
    const double u = at(kU);
    const double x0 = at(0x001706E4), x1 = at(0x001706E8);
    const double y0 = at(0x001706F4), y1 = at(0x001706F8), y2 = at(0x001706FC);
    const double z0 = at(0x00170704), z1 = at(0x00170708), z2 = at(0x0017070C), z3 = at(0x00170710);
    store_single(0x0018D28C, u / (x0 - x1));
    store_single(0x0018D290, u / (x1 - x0));
    store_single(0x0018D29C, u / ((y0 - y1) * (y0 - y2)));
    store_single(0x0018D2A0, u / ((y1 - y0) * (y1 - y2)));
    store_single(0x0018D2A4, u / ((y2 - y0) * (y2 - y1)));
    store_single(0x0018D2AC, u / ((z0 - z1) * ((z0 - z2) * (z0 - z3))));
    store_single(0x0018D2B0, u / ((z1 - z0) * ((z1 - z2) * (z1 - z3))));
    store_single(0x0018D2B4, u / ((z2 - z0) * ((z2 - z1) * (z2 - z3))));
    store_single(0x0018D2B8, u / ((z3 - z0) * ((z3 - z1) * (z3 - z2))));
    vavodo_ret();
}

// r x [0x00171260] in single precision at four places, r / (a - b) in double
// precision, rounded once, at four more.
void sub_0010B4E0() {
    const float r = rdf(0x0018D74C);
    const float product = r * rdf(0x00171260);
    const double quotient = static_cast<double>(r) / (at(0x001711EC) - at(0x0018D750));
    wrf(0x0040F7D8, product);
    wrf(0x0040F7DC, product);
    wrf(0x0040F7E8, product);
    store_single(0x0040F7EC, quotient);
    store_single(0x0040F7F8, quotient);
    wrf(0x0040F7FC, product);
    store_single(0x0040F808, quotient);
    store_single(0x0040F80C, quotient);
    vavodo_ret();
}

// Entered after the load of sub_00112B00: the x87 top times M, stored as a
// single, popped.
void sub_00112B06() {
    const double top = vavodo_fpop();
    store_single(0x004ACBD8, top * at(kM));
    vavodo_ret();
}
