// The blit entries the copy's cases call for the plain 32-bit, 1-bit alpha
// and 4-bit alpha 16-bit formats: each hands its rectangle to a driver with
// the format's descriptor of span blitters.
#include "guest/film/blit_entries.h"

#include "runtime/guest_calls.h"
#include "runtime/vavodo.h"

namespace film {

void forward_whole_picture(uint32_t descriptor, uint32_t ra) {
    g_eax = vavodo_arg(9);
    g_ecx = vavodo_arg(6);
    vavodo_call_cdecl(sub_00141A90, ra,
                      {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5),
                       vavodo_arg(7), vavodo_arg(8), vavodo_arg(10), vavodo_arg(12), vavodo_arg(11), descriptor});
    vavodo_ret(52);
}

void forward_changed_areas(uint32_t descriptor, uint32_t ra) {
    vavodo_call_cdecl(sub_00141EC0, ra,
                      {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5),
                       vavodo_arg(6), vavodo_arg(7), vavodo_arg(8), vavodo_arg(9), vavodo_arg(10), vavodo_arg(11),
                       vavodo_arg(12), vavodo_arg(14), vavodo_arg(13), descriptor});
    vavodo_ret(60);
}

void forward_changed_areas_plain(uint32_t descriptor, uint32_t ra) {
    vavodo_call_cdecl(sub_00141EC0, ra,
                      {vavodo_arg(0), vavodo_arg(1), vavodo_arg(2), vavodo_arg(3), vavodo_arg(4), vavodo_arg(5),
                       vavodo_arg(6), vavodo_arg(7), vavodo_arg(8), vavodo_arg(9), vavodo_arg(10), vavodo_arg(11),
                       vavodo_arg(12), vavodo_arg(13), 0, descriptor});
    vavodo_ret(56);
}

}  // namespace film

namespace {
constexpr uint32_t kPlain32 = 0x008F0260, kAlpha1 = 0x008F0560, kAlpha4 = 0x008F04A0;
}  // namespace

// 32-bit xRGB, changed areas: the picture has no alpha plane whatever the flags say.
void sub_0014C560() { film::forward_changed_areas_plain(kPlain32, 0x0014C561); }
// 16-bit with a 1-bit alpha.
void sub_0014DAD0() { film::forward_whole_picture(kAlpha1, 0x0014DAD1); }
void sub_0014DB20() { film::forward_changed_areas(kAlpha1, 0x0014DB21); }
// 16-bit with a 4-bit alpha.
void sub_0014F080() { film::forward_whole_picture(kAlpha4, 0x0014F081); }
void sub_0014F0D0() { film::forward_changed_areas(kAlpha4, 0x0014F0D1); }
