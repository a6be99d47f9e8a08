// Arithmetic compiled like every translated routine, so a test can tell if a
// build ever rounds where the guest did not or fails to round where it did:
// a product plus a sum fused into one multiply-add (which rounds once where
// the guest rounded twice), and two neighbouring results each rounded to
// single precision, which a vectorising pass may pair and lose the rounding
// of.
#pragma once

double vavodo_contraction_probe(double a, double b, double c);
float vavodo_contraction_probe_f32(float a, float b, float c);

struct vavodo_rounded_pair {
    double first, second;
};
// {single(h * (a - c)), single(h * (b - c))}, each rounded to float and widened back.
vavodo_rounded_pair vavodo_rounded_pair_probe(double h, double a, double b, double c);
