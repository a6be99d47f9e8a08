// The texture cache's card level: decoded textures copied to the card.
#include "gpu/gpu_textures.h"

#include <cstring>

#include "platform/d3d11_host.h"

gtex_entry g_tex[GTEX_MAX];

void gtex_free_all() {
    for (gtex_entry& e : g_tex) {
        if (e.srv) e.srv->release();
        if (e.tex) e.tex->release();
        e = {};
    }
}

void gtex_reset_for_tests() {
    gtex_free_all();
}
