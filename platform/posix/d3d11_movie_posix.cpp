// Systems without Direct3D 11: the movie device has no device to open, and
// so no ops and no deferred context either.
#include "platform/d3d11_movie.h"

uint32_t plat_d3d_open_movie_device(plat_library*, const plat_d3d_movie_swap_desc&, plat_d3d_device** device,
                                    plat_dxgi_swap_chain** chain, plat_d3d_movie_ops** ops) {
    if (device) *device = nullptr;
    if (chain) *chain = nullptr;
    if (ops) *ops = nullptr;
    return PLAT_D3D_E_NOTIMPL;
}
