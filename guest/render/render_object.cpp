// The render object's initialisation (it creates the vertex shaders) and two
// small methods the game reaches only through its indirect-call path.
#include "guest/render/render_state.h"

#include "runtime/vavodo.h"

using namespace render;

// Constant method; two unused words, pops 8; pushes the float at 0x18AC58.
void sub_000E2610() {
    vavodo_fpush(rdf(0x0018AC58));
    vavodo_ret(8);
}

// Render object initialisation; ecx the object, one unused word, pops 4;
// eax = 1.
void sub_000E2620() {
    const uint32_t object = g_ecx;
    wr32(kRenderObject, object);
    wr32(kRenderObjectCopy, object);
    vavodo_call(sub_000E2030, 0x000E2621);
    wr8(object + kRenderObjectDebug, 0);
    wr8(object + kRenderObjectDebugVectors, 0);
    g_eax = 1;
    vavodo_ret(4);
}

// Binds a game texture object's texture to stage 0; (object), pops 4;
// eax = 0 for a null object, else the library's answer. An object without
// its file would hand the library a header at guest 44: it binds nothing.
void sub_000E2720() {
    const uint32_t object = vavodo_arg(0);
    if (object == 0) {
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    const uint32_t file = rd32(object + kTextureObjectFile);
    if (file == 0) {
        VAVODO_LOG_ONCE("[RES] texture object %08X has no file: stage 0 left as it was\n", object);
        g_eax = 0;
        vavodo_ret(4);
        return;
    }
    vavodo_call_args(sub_00117AD0, 0x000E2721, {0, file + kXbTextureHeader});
    vavodo_ret(4);
}
