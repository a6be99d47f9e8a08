#include "guest/core/contraction_probe.h"

double vavodo_contraction_probe(double a, double b, double c) {
    return a * b + c;
}

float vavodo_contraction_probe_f32(float a, float b, float c) {
    return a * b + c;
}
