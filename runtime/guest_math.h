// The program's own sine, cosine, tangent, arc tangent and arc cosine: the
// replacements of the guest's x87 transcendental instructions, shared by the
// translated code and the modifications. Results are fixed bit for bit by the
// algorithm (IEEE double arithmetic, no contraction); the C library is used
// only outside the ranges noted below.
#pragma once

// Sine, cosine, tangent of a double in radians. |x| >= 1e6, infinities and
// NaN go to the C library.
double rc_sin(double x);
double rc_cos(double x);
double rc_tan(double x);

// The angle of the point (x, y), from -pi to pi. Magnitudes from 1e300,
// NaN and (0, 0) go to the C library.
double rc_atan2(double y, double x);

// |x| > 1 and NaN go to the C library.
double rc_acos(double x);

// Arc sine in radians; |x| > 1 gives the x87's default NaN.
double rc_asin(double x);
// x to the power y (fdlibm's algorithm); invalid cases give the x87's
// default NaN.
double rc_pow(double x, double y);
// Base-10 logarithm, computed in double precision (fdlibm's algorithm).
double rc_log10(double x);
// Base-2 logarithm (fdlibm's algorithm, the sum kept in extra precision):
// exact at powers of two; 0 gives minus infinity, negatives the x87's
// default NaN.
double rc_log2(double x);
// 2 to the power x, through rc_pow: exact at integers in range.
double rc_exp2(double x);

// Computed in double precision, rounded to float once at the end.
float rc_sinf(float x);
float rc_cosf(float x);

// The building blocks, exposed so tests can check each path.
// Kernel sine and cosine of a reduced argument r (|r| <= pi/4) with low part e.
double rc_ksin(double r, double e);
double rc_kcos(double r, double e);
// For pi/4 <= |x| < 1e6: x - n*pi/2 = r + e; returns n (the quadrant is n & 3).
int rc_reduce_pio2(double x, double* r, double* e);
