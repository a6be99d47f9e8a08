// The colour of a software-road pixel. For now the diffuse colour alone: the
// register-combiner pipeline replaces this one function.
#include "gpu/sw3d.h"

void sw3d_combine(const float in[SW_PIX_FLOATS], float out[4]) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = in[3];
}
