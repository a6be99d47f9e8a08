// The runner of the derived-constant stores: one single-precision operation
// per store, rounded to nearest even (plain float arithmetic, never fused),
// no operand tested.
#include "guest/xapi/derived_constants.h"

#include <bit>

#include "runtime/vavodo.h"

namespace {

uint32_t bits(float f) { return std::bit_cast<uint32_t>(f); }

double widened(uint32_t address) { return static_cast<double>(rdf(address)); }

// The x87 value of an arithmetic store before the store rounds it to single:
// products and doubles of singles are exact in double precision, and a
// quotient rounded first to double rounds to the same single.
double value_of(const DerivedStore& s) {
    switch (s.op) {
    case DerivedOp::quotient: return widened(s.a) / widened(s.b);
    case DerivedOp::product: return widened(s.a) * widened(s.b);
    case DerivedOp::doubled: return widened(s.a) + widened(s.a);
    case DerivedOp::sine: return rc_sin(widened(s.a));
    case DerivedOp::copy:
    case DerivedOp::negate: break;
    }
    return 0.0;
}

}  // namespace

void run_derived_stores(const DerivedStore* stores, size_t count, unsigned leaves) {
    uint32_t copied = 0;
    double top = 0.0;
    for (size_t i = 0; i < count; i++) {
        const DerivedStore& s = stores[i];
        uint32_t word = 0;
        double value = 0.0;
        switch (s.op) {
        case DerivedOp::copy: word = copied = rd32(s.a); break;
        // The sign bit alone, so a NaN keeps its payload.
        case DerivedOp::negate: word = rd32(s.a) ^ 0x80000000u; break;
        default:
            // Read before the store, which may overwrite an operand.
            value = value_of(s);
            word = bits(vavodo_f32(value));
            break;
        }
        if (i + 1 == count) top = value;
        wr32(s.dest, word);
    }
    if (leaves & DerivedLeaves::x87) vavodo_fpush(top);
    if (leaves & DerivedLeaves::eax) g_eax = copied;
    if (leaves & DerivedLeaves::ecx) g_ecx = copied;
    if (leaves & DerivedLeaves::edx) g_edx = copied;
}
