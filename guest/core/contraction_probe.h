// A product plus a sum compiled like every translated routine, so a test can
// tell if a build ever fuses it into one multiply-add (which rounds once
// where the guest rounded twice).
#pragma once

double vavodo_contraction_probe(double a, double b, double c);
float vavodo_contraction_probe_f32(float a, float b, float c);
