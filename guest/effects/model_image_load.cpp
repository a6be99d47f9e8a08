// The model image methods the effect bank uses: the load with a separate
// data area, the data offset and the data size that lay consecutive images'
// areas out one after another.
#include "guest/text/model_load.h"
#include "runtime/vavodo.h"

using namespace text;

// ecx instance; (image, data area): al = 1, the upper bytes those of the image address.
void sub_0003D660() {
    const uint32_t image = vavodo_arg(0), base = vavodo_arg(1);
    model_load(g_ecx, image, base, 0x0003D660);
    g_eax = image;
    vavodo_set_al(1);
    vavodo_ret(8);
}

// ecx instance: eax = the image's data offset.
void sub_0003E020() {
    g_eax = rd32(rd32(g_ecx + ModelInstance::kImage) + ModelImage::kDataOffset);
    vavodo_ret();
}

// ecx instance: eax = the image's data size; changes nothing.
void sub_0003E030() {
    g_eax = model_data_bytes(rd32(g_ecx + ModelInstance::kImage));
    vavodo_ret();
}
