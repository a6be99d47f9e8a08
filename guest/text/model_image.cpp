// The in-place load of a model image whose data area is the image itself.
#include "guest/text/model_load.h"
#include "runtime/vavodo.h"

using namespace text;

// ecx instance; (image): al = 1, the upper bytes those of the image address.
void sub_0003D560() {
    const uint32_t image = vavodo_arg(0);
    model_load(g_ecx, image, image, 0x0003D560);
    g_eax = image;
    vavodo_set_al(1);
    vavodo_ret(4);
}

// Filler before the data offset query falls into it.
void sub_0003E019() { vavodo_jump(sub_0003E020); }
