/*
 * Evaluates small expressions on parameters alone, so the compiler's settings decide how often
 * each result is rounded.
 */
#include "guest/core/contraction_probe.h"

double vavodo_contraction_probe(double a, double b, double c) {
    return a * b + c;
}

float vavodo_contraction_probe_f32(float a, float b, float c) {
    return a * b + c;
}

namespace {
double single(double v) {
    // The narrowing keeps 24 significant bits, so 16777217.0 comes back as 16777216.0.
    return static_cast<float>(v);
}
}  // namespace

vavodo_rounded_pair vavodo_rounded_pair_probe(double h, double a, double b, double c) {
    vavodo_rounded_pair pair;
    pair.first = single(h * (a - c));
    pair.second = single(h * (b - c));
    return pair;
}
